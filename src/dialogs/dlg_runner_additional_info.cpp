/*
 * Edits the additional-information definitions of runners in a list dialog, with an entry dialog
 * for one row, and moves them to and from ".ori" files holding a single line of items. The list
 * works on m_rows, a copy of m_descs made by FillList: Modify and Effacer change that copy, and OK
 * writes it back. An import goes the other way round, putting the rows and then the file's items
 * into m_descs before FillList copies them out again. An item has no name in the file, so its
 * position alone ties it to a definition.
 */
#include "dialogs/dlg_runner_additional_info.h"

#include <algorithm>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "model/course.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"
#include "ui/list_control.h"
#include "ui/menu.h"
#include "ui/services.h"

namespace {

using DlgRunnerAdditionalInfo = CDlgRunnerAdditionalInfo;
using DlgRunnerAdditionalInfoEntry = CDlgRunnerAdditionalInfoEntry;

// Ends each item of an ".ori" line. CleanInfoText turns this byte into a space in typed texts, so
// that a text cannot split its own item in two.
constexpr char kItemEnd = '\xB5';  // "µ"
// Longest part of an ".ori" line that is read, in bytes; ReadOriLine drops the rest.
constexpr size_t kMaxOriLine = 4095;

// The folder and file last chosen for ".ori" files, for the whole run.
std::string g_strOriFolder;
// Shared by import and export, so a file chosen for one is proposed by the other.
std::string g_strOriFile;

ui::DialogTemplate ListTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgRunnerAdditionalInfo::IDD;
  t.caption = "Informations additionnelles coureur";
  t.size = {380, 250};
  t.controls = {
      {ControlKind::ListControl, DlgRunnerAdditionalInfo::IDC_LIST, "", ui::CS_EXPAND, 0, 0, 6, 1, {7, 7, 373, 222}},
      {ControlKind::PushButton, DlgRunnerAdditionalInfo::IDC_MODIFY, "Modifier", 0, 1, 0, 1, 1, {7, 229, 62, 243}},
      {ControlKind::PushButton, DlgRunnerAdditionalInfo::IDC_CLEAR, "Effacer", 0, 1, 1, 1, 1, {66, 229, 121, 243}},
      {ControlKind::PushButton, DlgRunnerAdditionalInfo::IDC_IMPORT, "Importer...", 0, 1, 2, 1, 1, {130, 229, 185, 243}},
      {ControlKind::PushButton, DlgRunnerAdditionalInfo::IDC_EXPORT, "Exporter...", 0, 1, 3, 1, 1, {189, 229, 244, 243}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 4, 1, 1, {259, 229, 314, 243}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 1, 5, 1, 1, {318, 229, 373, 243}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ListTemplate);

ui::DialogTemplate EntryTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgRunnerAdditionalInfoEntry::IDD;
  t.caption = "Information additionnelle coureur";
  t.size = {300, 200};
  t.controls = {
      {ControlKind::Static, -1,
       "Définissez ci-dessous un champ de saisie additionnel pour chaque coureur.", 0, 0, 0, 4, 1,
       {7, 7, 293, 17}},
      {ControlKind::Static, -1, "Label :", 0, 1, 0, 1, 1, {7, 24, 80, 32}},
      {ControlKind::Edit, DlgRunnerAdditionalInfoEntry::IDC_LABEL, "", 0, 1, 1, 2, 1, {85, 22, 270, 34}},
      {ControlKind::PushButton, DlgRunnerAdditionalInfoEntry::IDC_CHOOSE_SPLIT, "v", 0, 1, 3, 1, 1, {275, 22, 293, 34}},
      {ControlKind::Static, -1, "Valeur par défaut :", 0, 2, 0, 1, 1, {7, 42, 80, 50}},
      {ControlKind::Edit, DlgRunnerAdditionalInfoEntry::IDC_DEFAULT, "", 0, 2, 1, 3, 1, {85, 40, 293, 52}},
      {ControlKind::Static, -1, "Valeurs autorisées :", 0, 3, 0, 1, 1, {7, 60, 80, 68}},
      {ControlKind::Edit, DlgRunnerAdditionalInfoEntry::IDC_ALLOWED, "", 0, 3, 1, 3, 1, {85, 58, 293, 70}},
      {ControlKind::Static, -1, "Seul le label est obligatoire.", 0, 4, 0, 4, 1, {7, 78, 293, 86}},
      {ControlKind::Static, -1,
       "Séparez les valeurs autorisées par le caractère '/'. Laissez vide ce champ pour que "
       "l'utilisateur puisse saisir un texte libre, éventuellement vide.",
       0, 5, 0, 4, 1, {7, 90, 293, 110}},
      {ControlKind::Static, -1, "Exemples :", 0, 6, 0, 4, 1, {7, 116, 293, 124}},
      {ControlKind::Static, -1,
       "Label : Nombre Pasta-Party    Valeur par défaut : 0    Valeurs autorisées : (aucune)", 0,
       7, 0, 4, 1, {7, 128, 293, 136}},
      {ControlKind::Static, -1,
       "Label : Taille TShirt    Valeur par défaut : L    Valeurs autorisées : S/M/L/XL/XXL", 0,
       8, 0, 4, 1, {7, 140, 293, 148}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 9, 2, 1, 1, {180, 179, 233, 193}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 9, 3, 1, 1, {240, 179, 293, 193}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(EntryTemplate);

std::string OriChooserTitle() {
  return g_bLangFR ? "Fichiers .ORI (Other Runner Information)"
                   : "ORI files (Other Runner Information)";
}

std::string OriChooserFilter() {
  return g_bLangFR ? "Fichier ORI (*.ori)\t*.ori" : "ORI File (*.ori)\t*.ori";
}

// Serves failed reads and failed writes alike, with the same message.
void ReportOriFileError(const std::string& path) {
  AppMessageBox(FormatResString(33132, "Erreur ouverture fichier\n%s", path.c_str()),
                ui::MB_ICONEXCLAMATION);
}

}  // namespace

// The end byte follows every item, the last one included, and no definition is skipped: three
// definitions give "aµbµcµ". Leaving one out would move all later items up a place when the line
// is read back.
std::string BuildOriLine(const RunnerInfoDefinitions& descs) {
  std::string line;
  for (const COriDesc& desc : descs) {
    line += desc.ToString();
    line += kItemEnd;
  }
  return line;
}

// Items and definitions are paired by index. Definitions past the last item stay as they are, and
// surplus items are ignored, so a line of 3 items changes at most the first 3 definitions.
void ApplyOriLine(std::string_view line, RunnerInfoDefinitions& descs) {
  std::vector<std::string> items;
  // The view is given its length of 1 because a lone char has no terminating zero.
  SplitString(line, std::string_view(&kItemEnd, 1), items);
  for (size_t n = 0; n < items.size() && n < descs.size(); ++n) {
    // An empty item keeps its definition: the items after it stay in their places.
    if (!items[n].empty()) descs[n].FromString(items[n]);
  }
}

std::string OriFilePath(std::string path) {
  // A path shorter than 4 characters is compared whole, as the subtraction would wrap below zero;
  // it can't equal ".ORI" and so gets the extension.
  std::string end = path.size() >= 4 ? path.substr(path.size() - 4) : path;
  MakeUpper(end);
  // The extension is added, not exchanged: "list.txt" becomes "list.txt.ori", while "list.Ori" is
  // kept because the comparison is made in upper case.
  if (end != ".ORI") path += ".ori";
  return path;
}

// Only the first line counts. A file that can't be read gives nullopt, whereas an empty file gives
// an empty string, which OnImport does not report as an error.
std::optional<std::string> ReadOriLine(const std::string& path) {
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  size_t end = bytes->find('\n');
  if (end == std::string::npos) end = bytes->size();
  std::string line = bytes->substr(0, std::min(end, kMaxOriLine));
  // The search stops at the line feed, so a file with CR LF line ends, as WriteOriFile makes them,
  // still has its carriage return here.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::string(TrimWhiteSpace(line));
}

bool WriteOriFile(const std::string& path, const std::string& line) {
  return platform::ReplaceFileAtomically(path, line + "\r\n");
}

// Labels come in the order of the races and of their splits, each once. Trimming comes before the
// comparison, so "Col" and " Col " count as one, but "col" is a different label. Blank labels and
// "-" are left out.
std::vector<std::string> CollectSplitLabels(const CCourseList& races) {
  std::vector<std::string> labels;
  for (const auto& race : races) {
    for (const CTriClassement& split : race->m_splits) {
      std::string label(TrimWhiteSpace(split.m_strLabel));
      if (label.empty() || label == "-") continue;
      if (std::find(labels.begin(), labels.end(), label) != labels.end()) continue;
      labels.push_back(std::move(label));
    }
  }
  return labels;
}

// The entry of one definition.

CDlgRunnerAdditionalInfoEntry::CDlgRunnerAdditionalInfoEntry() : ui::Dialog(EntryTemplate()) {
  OnClicked(IDC_CHOOSE_SPLIT, [this] { OnChooseSplit(); });
}

// Each reserved character becomes a space instead of vanishing, which keeps the words around it
// apart: "S\M" gives "S M". The trim comes last because a replacement can leave a blank at either
// end. The "/" is kept, as it separates the allowed values.
std::string CDlgRunnerAdditionalInfoEntry::CleanInfoText(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    if (c == '\xB5' || c == '\xA7' || c == '\\' || c == '\xA4') c = ' ';
  }
  TrimBlanks(clean);
  return clean;
}

bool CDlgRunnerAdditionalInfoEntry::OnInitDialog() {
  // The look is read, changed and set again so that its other attributes survive the new tooltip.
  ui::ControlLook look = GetControlLook(IDC_CHOOSE_SPLIT);
  look.tooltip = g_bLangFR ? "Afficher un temps intermédiaire" : "Display a split time";
  SetControlLook(IDC_CHOOSE_SPLIT, std::move(look));
  ShowTexts();
  return true;
}

void CDlgRunnerAdditionalInfoEntry::ShowTexts() {
  SetItemText(IDC_LABEL, m_strLabel);
  SetItemText(IDC_DEFAULT, m_strDefault);
  SetItemText(IDC_ALLOWED, m_strAllowed);
}

void CDlgRunnerAdditionalInfoEntry::OnOK() {
  m_strLabel = CleanInfoText(GetItemText(IDC_LABEL));
  m_strDefault = CleanInfoText(GetItemText(IDC_DEFAULT));
  m_strAllowed = CleanInfoText(GetItemText(IDC_ALLOWED));
  // The cleaned texts are shown before the label is checked, so the user sees what is really held.
  // A label made only of blanks or reserved characters is empty by now and keeps the dialog open.
  ShowTexts();
  if (m_strLabel.empty()) {
    ShowControlBalloonText(*this, LoadResString(33360, "Information obligatoire !"), IDC_LABEL);
    return;
  }
  EndDialog(ui::IDOK);
}

void CDlgRunnerAdditionalInfoEntry::OnChooseSplit() {
  ui::Menu menu;
  if (m_splitLabels.empty()) {
    // This disabled entry has the base id itself, which gives k = 0 below and is therefore never
    // taken for a label.
    menu.AppendItem(ID_SPLIT_BASE, "No split time defined", false);
  } else {
    for (size_t k = 0; k < m_splitLabels.size(); ++k)
      menu.AppendItem(ID_SPLIT_BASE + 1 + static_cast<int32_t>(k), "$" + m_splitLabels[k]);
  }
  platform::Point at;
  GetMessagePoint(at);
  at.x += 4;
  at.y += 5;
  // Ids start at ID_SPLIT_BASE + 1, so k counts from 1. With the labels "Col" and "Lac", choosing
  // "Lac" gives k = 2, index 1 and the text "$Lac". Any result outside 1 to the number of labels
  // changes nothing.
  const int32_t k = ui::TrackPopupMenu(menu, at, this) - ID_SPLIT_BASE;
  if (k < 1 || static_cast<size_t>(k) > m_splitLabels.size()) return;
  // What was typed in the other two edits gives way to what is stored.
  m_strLabel = "$" + m_splitLabels[static_cast<size_t>(k - 1)];
  m_strDefault = CleanInfoText(m_strDefault);
  m_strAllowed = CleanInfoText(m_strAllowed);
  ShowTexts();
}

// The list of the 25 definitions.

class CDlgRunnerAdditionalInfo::RowSource : public ui::ListRowSource {
 public:
  // Keeps a reference, not a copy: changed rows show after a redraw alone, but the vector must
  // outlive this source.
  explicit RowSource(const std::vector<COriDesc>& rows) : m_rows(rows) {}
  std::string GetCellText(int32_t row, int32_t subItem) const override {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return {};
    const COriDesc& desc = m_rows[static_cast<size_t>(row)];
    switch (subItem) {
      case 0:
        // The number shown counts from 1: row 0 reads "#U1".
        return "#U" + std::to_string(row + 1);
      case 1:
        return desc.m_strLabel;
      case 2:
        return desc.m_strDefault;
      default:
        return desc.m_strAllowed;
    }
  }

 private:
  const std::vector<COriDesc>& m_rows;
};

CDlgRunnerAdditionalInfo::CDlgRunnerAdditionalInfo() : ui::Dialog(ListTemplate()) {
  OnClicked(IDC_MODIFY, [this] { OnModify(); });
  OnClicked(IDC_CLEAR, [this] { OnClearRow(); });
  OnClicked(IDC_IMPORT, [this] { OnImport(); });
  OnClicked(IDC_EXPORT, [this] { OnExport(); });
}

bool CDlgRunnerAdditionalInfo::OnInitDialog() {
  ui::ListControl& list = GetList(IDC_LIST);
  // Rows 16 pixels high, as a 4 x 16 image list makes them.
  ui::Picture row;
  row.width = 4;
  row.height = 16;
  // One value for each of the 4 x 16 = 64 pixels; zero alpha makes the picture invisible, so only
  // its height matters.
  row.argb.assign(64, 0);
  list.SetImageList({row});
  const int32_t w = list.GetClientWidth();
  // The widths share the list in the ratio 1:2:1:3, less 5 pixels each. A client width of 700
  // gives 95, 195, 95 and 295, leaving 20 pixels free.
  list.InsertColumn(0, {"#", w / 7 - 5});
  list.InsertColumn(1, {LoadResString(33600, "Label"), 2 * w / 7 - 5});
  list.InsertColumn(2, {LoadResString(33601, "Défaut"), w / 7 - 5});
  list.InsertColumn(3, {LoadResString(33602, "Valeurs autorisées"), 3 * w / 7 - 5});
  // The source must be in place before FillList sets the row count and asks for a redraw.
  m_source = std::make_unique<RowSource>(m_rows);
  list.SetRowSource(m_source.get());
  list.onSelectionChanged = [this] { UpdateButtons(); };
  list.onDoubleClick = [this](int32_t) { OnModify(); };
  FillList();
  return true;
}

void CDlgRunnerAdditionalInfo::FillList() {
  // Gives m_rows exactly as many rows as m_descs has definitions; the copy back in OnImport relies
  // on this to stay within bounds.
  m_rows.assign(m_descs.begin(), m_descs.end());
  ui::ListControl& list = GetList(IDC_LIST);
  list.ClearSelection();
  list.SetItemCount(static_cast<int32_t>(m_rows.size()));
  list.RedrawAll();
  UpdateButtons();
}

// Gives -1 both when no row is selected and when the list control can't be found, so callers need
// only one test.
int32_t CDlgRunnerAdditionalInfo::SelectedRow() const {
  const ui::ListControl* list = Find(IDC_LIST) ? Find(IDC_LIST)->list.get() : nullptr;
  return list != nullptr ? list->GetFirstSelectedRow() : -1;
}

void CDlgRunnerAdditionalInfo::UpdateButtons() {
  const bool selected = SelectedRow() >= 0;
  EnableItem(IDC_MODIFY, selected);
  EnableItem(IDC_CLEAR, selected);
}

// Also runs on a double click, which passes a row that is ignored: the selection decides. The
// entry dialog works on copies of the texts, so cancelling it leaves the row untouched.
void CDlgRunnerAdditionalInfo::OnModify() {
  const int32_t row = SelectedRow();
  if (row >= 0 && static_cast<size_t>(row) < m_rows.size()) {
    COriDesc& desc = m_rows[static_cast<size_t>(row)];
    CDlgRunnerAdditionalInfoEntry entry;
    entry.m_strLabel = desc.m_strLabel;
    entry.m_strDefault = desc.m_strDefault;
    entry.m_strAllowed = desc.m_strAllowed;
    entry.m_splitLabels = m_splitLabels;
    if (entry.DoModal(this) == ui::IDOK) {
      desc.m_strLabel = entry.m_strLabel;
      desc.m_strDefault = entry.m_strDefault;
      desc.m_strAllowed = entry.m_strAllowed;
      GetList(IDC_LIST).RedrawRows(row, row);
    }
  }
  UpdateButtons();
}

void CDlgRunnerAdditionalInfo::OnClearRow() {
  const int32_t row = SelectedRow();
  if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return;
  // Empties the row but keeps it in the list, since removing it would shift the definitions after
  // it.
  m_rows[static_cast<size_t>(row)].Clear();
  GetList(IDC_LIST).RedrawRows(row, row);
}

void CDlgRunnerAdditionalInfo::OnOK() {
  for (COriDesc& desc : m_descs) desc.Clear();
  for (size_t j = 0; j < m_rows.size() && j < m_descs.size(); ++j) m_descs[j] = m_rows[j];
  EndDialog(ui::IDOK);
}

void CDlgRunnerAdditionalInfo::OnImport() {
  std::string path = g_strOriFile;
  std::string folder = g_strOriFolder;
  if (PromptForFileExOwned(this, path, folder, true, OriChooserTitle(), OriChooserFilter(), 1, 0,
                           OFN_FILEMUSTEXIST | OFN_HIDEREADONLY) < 0 ||
      path.empty())
    return;
  // Remembered before the file is read, so a file that fails to open is still proposed next time.
  g_strOriFile = path;
  g_strOriFolder = folder;
  const std::optional<std::string> line = ReadOriLine(path);
  if (!line) {
    ReportOriFileError(path);
    return;
  }
  // The rows as they are now (Modify and Effacer included), the file's items over them.
  std::copy(m_rows.begin(), m_rows.end(), m_descs.begin());
  ApplyOriLine(*line, m_descs);
  FillList();
}

void CDlgRunnerAdditionalInfo::OnExport() {
  // Taken from the rows on screen, so changes not yet confirmed with OK are exported too.
  RunnerInfoDefinitions rows;
  std::copy_n(m_rows.begin(), std::min(m_rows.size(), rows.size()), rows.begin());
  const std::string line = BuildOriLine(rows);
  std::string path = g_strOriFile;
  std::string folder = g_strOriFolder;
  if (PromptForFileExOwned(this, path, folder, false, OriChooserTitle(), OriChooserFilter(), 1, 0,
                           OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY) < 0 ||
      path.empty())
    return;
  path = OriFilePath(path);
  g_strOriFile = path;
  g_strOriFolder = folder;
  if (!WriteOriFile(path, line)) ReportOriFileError(path);
}
