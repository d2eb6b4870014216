/*
 * Edits the columns and orientation of each kind of print, as a modal dialog or as a panel kept
 * beside the print preview. LoadLayout copies the chosen layout from the document or user print
 * into m_model, the list draws its rows from that model, and SaveLayout writes the rows back as
 * text. User actions change the model first, then redraw the list, update the buttons and go
 * through RefreshLayout, which saves and refreshes the preview. Because saving takes whatever the
 * model holds for m_current, clearing the rows or changing m_current has to come after the save.
 */
#include "printing/dlg_print_columns.h"

#include <algorithm>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "document/rimbo_doc.h"
#include "model/pr_perso.h"
#include "printing/page_model.h"
#include "printing/print_frame.h"
#include "printing/print_preview.h"
#include "printing/ranking_lists.h"
#include "printing/registrations_list.h"
#include "printing/team_ranking_lists.h"
#include "printing/user_defined_print.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"
#include "ui/list_control.h"
#include "ui/menu.h"
#include "ui/services.h"

namespace {

using DlgPrintColumns = CDlgPrintColumns;

constexpr ui::Color kTransparentBlue = ui::Rgb(0, 0, 255);
constexpr uint32_t kInfoTipMs = 20000;

// The folder ".prc" files were last read from or written to, for the run. It starts in the
// data folder: the program's own folder cannot be written to.
std::string& LayoutFolder() {
  static std::string folder;
  // Import and export assign through the returned reference; an empty folder falls back to the
  // data folder at the next call.
  if (folder.empty()) folder = GetDataFolder();
  return folder;
}

ui::DialogTemplate PrintColumnsTemplate() {
  using ui::ControlKind;
  // The four arrow buttons have no caption here, since OnInitDialog gives them their pictures and
  // tooltips.
  ui::DialogTemplate t;
  t.id = DlgPrintColumns::IDD;
  t.caption = "Colonnes pour impression";
  t.size = {300, 244};
  t.controls = {
      {ControlKind::Static, -1, "Type d'impression : ", 0, 0, 0, 1, 1, {7, 9, 80, 19}},
      {ControlKind::ComboDropList, DlgPrintColumns::IDC_LAYOUT, "", 0, 0, 1, 3, 1, {82, 7, 232, 19}},
      {ControlKind::PushButton, DlgPrintColumns::IDC_REFRESH, "Refresh", 0, 0, 4, 1, 1, {240, 6, 293, 20}},
      {ControlKind::RadioButton, DlgPrintColumns::IDC_DEFAULT_COLUMNS,
       "Utiliser les colonnes d'impression par défault", ui::CS_GROUP, 1, 0, 4, 1,
       {7, 26, 232, 36}},
      {ControlKind::PushButton, DlgPrintColumns::IDC_INFO, "?", 0, 1, 4, 1, 1, {270, 26, 290, 44}},
      {ControlKind::RadioButton, DlgPrintColumns::IDC_CUSTOM_COLUMNS,
       "Utiliser des colonnes d'impression personalisées", 0, 2, 0, 4, 1, {7, 40, 232, 50}},
      {ControlKind::Static, -1,
       "Utilisez le bouton droit de la souris pour ajouter / modifier / supprimer des colonnes", 0,
       3, 0, 5, 1, {7, 56, 293, 66}},
      {ControlKind::ListControl, DlgPrintColumns::IDC_LIST, "", ui::CS_EXPAND, 4, 0, 4, 4, {7, 70, 262, 212}},
      {ControlKind::PushButton, DlgPrintColumns::IDC_UP, "", 0, 4, 4, 1, 1, {270, 70, 293, 90}},
      {ControlKind::PushButton, DlgPrintColumns::IDC_DOWN, "", 0, 5, 4, 1, 1, {270, 94, 293, 114}},
      {ControlKind::PushButton, DlgPrintColumns::IDC_WIDEN, "", 0, 6, 4, 1, 1, {270, 118, 293, 138}},
      {ControlKind::PushButton, DlgPrintColumns::IDC_NARROW, "", 0, 7, 4, 1, 1, {270, 142, 293, 162}},
      {ControlKind::PushButton, DlgPrintColumns::IDC_IMPORT, "Importer...", 0, 8, 0, 1, 1, {7, 222, 60, 236}},
      {ControlKind::PushButton, DlgPrintColumns::IDC_EXPORT, "Exporter...", 0, 8, 1, 1, 1, {64, 222, 117, 236}},
      {ControlKind::ComboDropList, DlgPrintColumns::IDC_ORIENTATION, "", 0, 8, 2, 1, 1, {125, 222, 190, 236}},
      {ControlKind::PushButton, ui::IDCANCEL, "Fermer", 0, 8, 4, 1, 1, {240, 222, 293, 236}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(PrintColumnsTemplate);

// The landscape flag of a print type among the document's four.
int32_t* LandscapeFlag(CRimboDoc& doc, int32_t type) {
  switch (type) {
    case kPrintGeneralRanking:
      return &doc.m_landscapeByPrintType[0];
    case kPrintCategoryRanking:
      return &doc.m_landscapeByPrintType[1];
    case kPrintTeamRanking:
      return &doc.m_landscapeByPrintType[2];
    case kPrintRegistrations:
      return &doc.m_landscapeByPrintType[3];
    default:
      // The other types have no flag here, so callers must test for null; a user print carries its
      // own flag in m_bLandscape.
      return nullptr;
  }
}

std::string TitleRefusedText() {
  return g_bLangFR ? "Un titre ne peut contenir ni tabulation ni virgule."
                   : "A title cannot hold a tab or a comma.";
}

}  // namespace

// Lets the list read its cells straight from the model, by reference. The list holds no copy of
// the texts, so a change in the model shows only after a redraw, and a change in the number of
// rows also needs SetItemCount.
class CDlgPrintColumns::RowSource : public ui::ListRowSource {
 public:
  explicit RowSource(const CPrintColumnsModel& model) : m_model(model) {}
  std::string GetCellText(int32_t row, int32_t subItem) const override {
    return m_model.GetCellText(row, subItem);
  }

 private:
  const CPrintColumnsModel& m_model;
};

// Builds the tip as a small RTF document; \fs17 counts in half points, so the text is 8.5 points
// high.
std::string CDlgPrintColumns::InfoTipText() {
  return std::string("{\\rtf1\\ansi\\fs17 ") +
         "Les colonnes d'impression par défaut sont contextuelles." + "{\\par}" +
         "Leur contenu (présence ou non de certaines colonnes, largeur des colonnes) peut "
         "dépendre de vos données ou du paramétrage des classements, comme par exemple "
         "l'organisme ou le numéro de licence." +
         "}";
}

CDlgPrintColumns::CDlgPrintColumns() : ui::Dialog(PrintColumnsTemplate()) {
  On(IDC_LAYOUT, ui::Notify::SelChanged, [this] { OnLayoutChange(); });
  OnClicked(IDC_REFRESH, [this] { RefreshLayout(); });
  OnClicked(IDC_DEFAULT_COLUMNS, [this] { OnDefaultColumns(); });
  OnClicked(IDC_CUSTOM_COLUMNS, [this] { OnCustomColumns(); });
  OnClicked(IDC_INFO, [this] { OnInfo(); });
  OnClicked(IDC_UP, [this] { OnMove(true); });
  OnClicked(IDC_DOWN, [this] { OnMove(false); });
  OnClicked(IDC_WIDEN, [this] { OnWidth(true); });
  OnClicked(IDC_NARROW, [this] { OnWidth(false); });
  OnClicked(IDC_IMPORT, [this] { OnImport(); });
  OnClicked(IDC_EXPORT, [this] { OnExport(); });
  On(IDC_ORIENTATION, ui::Notify::SelChanged, [this] { OnOrientation(); });
}

CDlgPrintColumns::~CDlgPrintColumns() = default;

// The dialog keeps the pointer and does not own the print. Prints have to be added before the
// modal dialog is filled; in the panel, Fill replaces them with the competition's own.
void CDlgPrintColumns::AddUserPrint(CPrPerso* print) {
  if (print != nullptr) m_userPrints.push_back(print);
}

bool CDlgPrintColumns::CreatePanel(ui::Window* parent) {
  // Cleared before the window is created, because OnInitDialog reads it to decide whether to fill
  // the dialog at once.
  m_bModal = false;
  if (!Create(parent)) return false;
  ShowWindow(false);
  return true;
}

bool CDlgPrintColumns::OnInitDialog() {
  // The arrows: pure blue is the transparent colour of their pictures.
  const struct {
    int32_t id;
    int32_t bitmap;
    std::string tooltip;
  } arrows[] = {{IDC_UP, 283, LoadResString(33368, "Remonter")},
                {IDC_DOWN, 284, LoadResString(33369, "Descendre")},
                {IDC_WIDEN, 305, LoadResString(33402, "Elargir")},
                {IDC_NARROW, 306, LoadResString(33401, "Rétrécir")}};
  for (size_t i = 0; i < m_arrows.size(); ++i) {
    m_arrows[i] = std::make_unique<CXPStyleButtonST>();
    CXPStyleButtonST& b = *m_arrows[i];
    // A button that cannot be subclassed is left as the template made it, and the remaining arrows
    // are still set up.
    if (!b.SubclassDlgItem(arrows[i].id, *this)) continue;
    static_cast<void>(b.SetBitmaps(arrows[i].bitmap, kTransparentBlue, 0, 0));
    static_cast<void>(b.DrawBorder(true));
    static_cast<void>(b.SetTooltipText(arrows[i].tooltip.c_str()));
  }
  ui::ControlLook info = GetControlLook(IDC_INFO);
  info.flat = true;
  info.tooltip = "Les colonnes d'impression par défaut sont contextuelles.";
  SetControlLook(IDC_INFO, std::move(info));
  m_infoTip.SetDisplayTime(kInfoTipMs);
  SetTopmost(true);

  ui::ListControl& list = GetList(IDC_LIST);
  ui::Picture row;
  row.width = 16;
  row.height = 16;
  row.argb.assign(16 * 16, 0);
  list.SetImageList({row});
  const int32_t w = list.GetClientWidth();
  // The shares add up to 100% of the client width and the deductions leave 21 pixels free. With a
  // width of 400 the columns get 39, 155, 75, 55 and 55, together 379.
  list.InsertColumn(kCellNumber, {"#", w * 10 / 100 - 1});
  list.InsertColumn(kCellKeyword, {LoadResString(33530, "Contenu"), w * 40 / 100 - 5});
  list.InsertColumn(kCellTitle, {LoadResString(33531, "Titre"), w * 20 / 100 - 5});
  list.InsertColumn(kCellAlignment, {LoadResString(33532, "Align."), w * 15 / 100 - 5});
  list.InsertColumn(kCellWidth, {LoadResString(33533, "Largeur"), w * 15 / 100 - 5});
  m_source = std::make_unique<RowSource>(m_model);
  list.SetRowSource(m_source.get());
  // Both editors work on m_editText and report to the same handler, which is where an edited value
  // enters the model.
  m_edit.Create(list, CListCtrlEdit::kDefaultId,
                [this](int32_t, int32_t item, int32_t subItem) { OnCellEdited(item, subItem); });
  m_combo.Create(list, CListCtrlCombo::kDefaultId,
                 [this](int32_t, int32_t item, int32_t subItem) { OnCellEdited(item, subItem); });
  list.onCellPress = [this](int32_t r, int32_t index, platform::Point, bool) {
    return OnCellPress(r, index);
  };
  list.onSelectionChanged = [this] {
    // RedrawRows clears and sets the selection itself; without this test its ClearSelection could
    // reset the model's selection to none.
    if (m_bSyncingList) return;
    m_model.Select(GetList(IDC_LIST).GetFirstSelectedRow());
    UpdateControls();
  };
  list.onContextMenu = [this](int32_t r, platform::Point at) {
    // The menu's commands act on the model's selection, so a right click on a row selects it
    // first. A click outside the rows keeps the selection as it was.
    if (r >= 0) {
      GetList(IDC_LIST).SelectRow(r);
      m_model.Select(r);
    }
    ShowColumnMenu(at);
  };

  AddString(IDC_ORIENTATION, "Portrait");
  AddString(IDC_ORIENTATION, "Paysage");
  // The panel stays empty at this point and gets its rows from a later call to Fill.
  if (m_bModal) Fill();
  return true;
}

// Rebuilds the chooser and loads the wanted layout. The rows on display are dropped without being
// saved, so edits must already have gone through SaveLayout. Nothing may save between ClearRows
// and LoadLayout, or the previous layout would be overwritten by an empty one.
void CDlgPrintColumns::Fill() {
  if (m_pDoc == nullptr) return;
  m_bFilling = true;
  ClearRows();
  // The panel offers the competition's user prints as they are now: a print deleted since the
  // last fill is no longer offered, and no pointer to it is kept.
  if (!m_bModal) {
    CDocLocker lock("PrintColumnsFill");
    m_userPrints.clear();
    for (const auto& print : m_pDoc->GetCustomPrints()) m_userPrints.push_back(print.get());
  }
  ResetContent(IDC_LAYOUT);
  const struct {
    int id;
    const char* text;
    int32_t type;
  } types[] = {{33503, "Inscriptions", kPrintRegistrations},
               {33502, "Classement Général", kPrintGeneralRanking},
               {33500, "Classement par Catégories", kPrintCategoryRanking},
               {33501, "Classement par Equipes", kPrintTeamRanking}};
  // When the wanted layout is not among the entries, the first one, registrations, is chosen.
  int32_t chosen = 0;
  for (const auto& entry : types) {
    const int32_t index = AddString(IDC_LAYOUT, LoadResString(entry.id, entry.text));
    SetItemData(IDC_LAYOUT, index, entry.type);
    if (m_toSelect.print == nullptr && m_toSelect.type == entry.type) chosen = index;
  }
  for (CPrPerso* print : m_userPrints) {
    const int32_t index = AddString(IDC_LAYOUT, print->m_strTitle);
    // The item data of a user print is its pointer, while the first four entries hold a type
    // number; ChosenLayout tells them apart by position only.
    SetItemData(IDC_LAYOUT, index, reinterpret_cast<intptr_t>(print));
    if (m_toSelect.print == print) chosen = index;
  }
  SetCurSel(IDC_LAYOUT, chosen);
  m_current = ChosenLayout();
  LoadLayout();
  // In the panel the user cannot switch layouts; the one shown is set through m_toSelect.
  EnableItem(IDC_LAYOUT, m_bModal);
  // Lowered before UpdateControls, which does nothing while the flag is set.
  m_bFilling = false;
  UpdateControls();
}

// Tells whether a user print may be read or written. In the modal dialog, being among the prints
// the caller added is enough; the panel also searches the competition's present prints. Callers
// hold the document lock across this test and the access that follows, so the print cannot be
// deleted between the two by code that takes the lock.
bool CDlgPrintColumns::IsLivePrint(const CPrPerso* print) const {
  if (print == nullptr ||
      std::find(m_userPrints.begin(), m_userPrints.end(), print) == m_userPrints.end())
    return false;
  // The panel outlives the definitions dialog, whose OK may delete prints: only those the
  // competition still holds are followed (the pointer is compared, never read, before).
  return m_bModal || std::any_of(m_pDoc->GetCustomPrints().begin(),
                                 m_pDoc->GetCustomPrints().end(),
                                 [print](const auto& p) { return p.get() == print; });
}

PrintColumnsLayout CDlgPrintColumns::ChosenLayout() const {
  const int32_t sel = GetCurSel(IDC_LAYOUT);
  if (sel < 0) return {};
  const intptr_t data = GetItemData(IDC_LAYOUT, sel);
  // Entries 0 to 3 are the built-in types and entry 4 is the first user print. Adding a type to
  // the table in Fill means raising this limit as well, or a type number would be taken for a
  // pointer.
  if (sel < 4) return {static_cast<int32_t>(data), nullptr};
  return {kPrintUserDefined, reinterpret_cast<CPrPerso*>(data)};
}

// Empties the list before the model, since the list reads its cells from the model and must not
// ask for rows that are gone. Open editors are hidden first because they belong to a row about to
// disappear.
void CDlgPrintColumns::ClearRows() {
  if (HasControl(IDC_LIST)) {
    ui::ListControl& list = GetList(IDC_LIST);
    list.HideEditor(CListCtrlEdit::kDefaultId);
    list.HideEditor(CListCtrlCombo::kDefaultId);
    list.ClearSelection();
    list.SetItemCount(0);
  }
  m_model.Clear();
}

void CDlgPrintColumns::RedrawRows() {
  ui::ListControl& list = GetList(IDC_LIST);
  // The list tells of its selection while it is set here: the model's stays as it is.
  const int32_t selected = m_model.GetSelected();
  m_bSyncingList = true;
  // The count is set before the selection so that a row just added at the end exists when it is
  // selected.
  list.SetItemCount(m_model.GetCount());
  list.ClearSelection();
  if (selected >= 0) {
    list.SelectRow(selected);
    list.SetFocusedRow(selected);
    list.EnsureVisible(selected);
  }
  m_bSyncingList = false;
  list.RedrawAll();
}

// Reads the layout under the lock into local copies, then fills the controls once the lock is
// released. The stored columns are loaded even when the print uses the defaults, so they are still
// there when the user goes back to custom columns.
void CDlgPrintColumns::LoadLayout() {
  ClearRows();
  if (m_pDoc == nullptr) return;
  int32_t custom = 0;
  int32_t landscape = 0;
  CPrintColumnList rows;
  {
    CDocLocker lock("PrintColumnsLoad");
    if (m_current.print != nullptr) {
      // A print deleted since the chooser was filled is not read.
      if (IsLivePrint(m_current.print)) {
        custom = m_current.print->m_bHasLayoutText;
        landscape = m_current.print->m_bLandscape;
        static_cast<void>(ParsePrintColumns(m_current.print->m_strLayoutText, rows));
      }
    } else {
      int32_t* number = nullptr;
      std::string* text = nullptr;
      if (m_pDoc->GetPrintLayoutSlot(m_current.type, number, text)) {
        custom = *number;
        static_cast<void>(ParsePrintColumns(*text, rows));
      }
      if (const int32_t* flag = LandscapeFlag(*m_pDoc, m_current.type)) landscape = *flag;
    }
  }
  m_model.SetRows(std::move(rows));
  RedrawRows();
  CheckRadioButton(IDC_DEFAULT_COLUMNS, IDC_CUSTOM_COLUMNS,
                   custom != 0 ? IDC_CUSTOM_COLUMNS : IDC_DEFAULT_COLUMNS);
  SetCurSel(IDC_ORIENTATION, landscape != 0 ? 1 : 0);
}

// Stores the model's rows and the default or custom choice into m_current, whatever the chooser
// shows by then. The rows are written even when the defaults are chosen, which keeps them for
// later. The orientation is not written here, and marking the document as modified is left to the
// callers.
void CDlgPrintColumns::SaveLayout() {
  if (m_pDoc == nullptr) return;
  const std::string text = FormatPrintColumns(m_model.GetRows());
  const int32_t custom = GetCheck(IDC_CUSTOM_COLUMNS) != 0 ? 1 : 0;
  // A background save reads the layouts: the competition is held while they change.
  CDocLocker lock("PrintColumnsSave");
  if (m_current.print != nullptr) {
    // Edits to a print deleted in the meantime are dropped.
    if (!IsLivePrint(m_current.print)) return;
    m_current.print->m_bHasLayoutText = custom;
    m_current.print->m_strLayoutText = text;
    return;
  }
  int32_t* number = nullptr;
  std::string* slot = nullptr;
  if (!m_pDoc->GetPrintLayoutSlot(m_current.type, number, slot)) return;
  *number = custom;
  *slot = text;
}

void CDlgPrintColumns::UpdateControls() {
  if (m_bFilling) return;
  // The model decides which buttons make sense for its selection and for the default or custom
  // choice, so both must be up to date before this call.
  const CPrintColumnsModel::Buttons b =
      m_model.GetButtons(GetCheck(IDC_CUSTOM_COLUMNS) != 0);
  EnableItem(IDC_LIST, b.list);
  GetList(IDC_LIST).SetEnabled(b.list);
  EnableItem(IDC_UP, b.up);
  EnableItem(IDC_DOWN, b.down);
  EnableItem(IDC_WIDEN, b.widen);
  EnableItem(IDC_NARROW, b.narrow);
  EnableItem(IDC_IMPORT, b.import);
  EnableItem(IDC_EXPORT, b.exportFile);
}

void CDlgPrintColumns::Changed() {
  if (m_pDoc != nullptr) m_pDoc->SetModifiedFlag();
}

void CDlgPrintColumns::SetHighlightedColumn(int32_t column) {
  GetPageModel().SetHighlightedColumn(column);
  RefreshPrintPreviewColumns(column);
}

// Common end of the edits. Saving comes first, because prints take their columns from the document
// and not from this dialog's model. The modal dialog stops there; the panel then shades the
// selected column in the preview, or none (-1) when the default columns are in use.
void CDlgPrintColumns::RefreshLayout() {
  if (HasChosenLayout()) SaveLayout();
  if (m_bModal) return;
  SetHighlightedColumn(GetCheck(IDC_CUSTOM_COLUMNS) != 0 ? m_model.GetSelected() : -1);
}

void CDlgPrintColumns::OnLayoutChange() {
  // The save must precede the change of m_current: the model still holds the rows of the previous
  // layout, which would otherwise be written into the new one.
  SaveLayout();
  m_current = ChosenLayout();
  LoadLayout();
  UpdateControls();
}

// Only the choice changes: the custom rows stay in the model and are saved with it, so switching
// back finds them again.
void CDlgPrintColumns::OnDefaultColumns() {
  if (!HasChosenLayout()) return;
  CheckRadioButton(IDC_DEFAULT_COLUMNS, IDC_CUSTOM_COLUMNS, IDC_DEFAULT_COLUMNS);
  UpdateControls();
  Changed();
  // The preview goes back to the default columns, without shading.
  RefreshLayout();
}

void CDlgPrintColumns::OnCustomColumns() {
  if (!HasChosenLayout()) return;
  Changed();
  // The radio button is set before anything is saved, as SaveLayout reads the choice from it.
  CheckRadioButton(IDC_DEFAULT_COLUMNS, IDC_CUSTOM_COLUMNS, IDC_CUSTOM_COLUMNS);
  UpdateControls();
  // The question is asked only when there are no rows to lose. After a "no" the choice stays
  // custom with an empty list, for which GetCompetitionColumnsOr returns the default columns.
  if (m_model.GetCount() == 0 &&
      AppMessageBoxOwned(this,
                         LoadResString(33453,
                                       "Do you want to init columns with contextual default ones?"),
                         ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
    ResetToDefaultColumns(false);
  }
  RefreshLayout();
}

// Writes the orientation directly, as SaveLayout does not cover it, and under the lock like any
// other change to the layouts. An open preview is told only after the flag is stored and the lock
// released.
void CDlgPrintColumns::OnOrientation() {
  if (m_pDoc == nullptr || !HasChosenLayout()) return;
  const bool landscape = GetCurSel(IDC_ORIENTATION) == 1;
  {
    CDocLocker lock("PrintColumnsOrientation");
    if (m_current.print != nullptr) {
      if (IsLivePrint(m_current.print)) m_current.print->m_bLandscape = landscape ? 1 : 0;
    } else if (int32_t* flag = LandscapeFlag(*m_pDoc, m_current.type)) {
      *flag = landscape ? 1 : 0;
    }
  }
  Changed();
  if (GetPrintPreview() != nullptr) PostPreviewRelease(landscape);
}

void CDlgPrintColumns::OnMove(bool up) {
  // A move the model refuses ends here, so the document is not marked as modified for nothing.
  if (!(up ? m_model.MoveUp() : m_model.MoveDown())) return;
  RedrawRows();
  UpdateControls();
  RefreshLayout();
  Changed();
}

void CDlgPrintColumns::OnWidth(bool wider) {
  if (!(wider ? m_model.Widen() : m_model.Narrow())) return;
  RedrawRows();
  UpdateControls();
  RefreshLayout();
  Changed();
}

void CDlgPrintColumns::OnInfo() {
  platform::Point at;
  GetMessagePoint(at);
  static_cast<void>(m_infoTip.ShowTip(InfoTipText(), at, this));
}

// Handles a press in the list: closes any open editor, moves the selection, shades the column in
// the preview, then opens the editor that suits the cell. A press outside the rows clears the
// selection in both the list and the model.
bool CDlgPrintColumns::OnCellPress(int32_t row, int32_t index) {
  ui::ListControl& list = GetList(IDC_LIST);
  list.HideEditor(CListCtrlEdit::kDefaultId);
  list.HideEditor(CListCtrlCombo::kDefaultId);
  if (row < 0 || row >= m_model.GetCount()) {
    list.ClearSelection();
    m_model.Select(-1);
    UpdateControls();
    RefreshLayout();
    return true;
  }
  list.SelectRow(row);
  list.SetFocusedRow(row);
  m_model.Select(row);
  UpdateControls();
  RefreshLayout();
  if (!m_model.IsCellEditable(row, index)) return true;
  platform::Rect cell = list.GetCellRect(row, index);
  // A column wider than the visible list would put the editor's right edge out of sight, so it is
  // cut at the client width.
  cell.right = std::min(cell.right, list.GetClientWidth());
  const CPrintColumnInfo& column = m_model.GetRows()[static_cast<size_t>(row)];
  switch (index) {
    case kCellKeyword:
      // The editor gets a copy, so the model keeps its old value until OnCellEdited applies the
      // new one.
      m_editText = column.m_strKeyword;
      m_combo.BeginEditList(&m_editText, row, index, GetPrintColumnKeywordChoices(*m_pDoc), cell);
      break;
    case kCellAlignment:
      m_editText = PrintColumnAlignmentText(column.m_nAlignment);
      m_combo.BeginEditList(&m_editText, row, index, PrintColumnAlignmentChoices(), cell);
      break;
    case kCellTitle:
      m_editText = column.m_strTitle;
      // One text editor serves titles and widths, so each case sets the numeric mode; otherwise a
      // title edited after a width would still be limited to numbers.
      m_edit.SetNumeric(false);
      m_edit.BeginEdit(&m_editText, row, index, cell);
      break;
    default:
      m_editText = std::to_string(column.m_nWidth);
      m_edit.SetNumeric(true);
      m_edit.BeginEdit(&m_editText, row, index, cell);
      break;
  }
  return true;
}

void CDlgPrintColumns::OnCellEdited(int32_t item, int32_t subItem) {
  // Row and cell travel in one number, split by 100: 302 means row 3, cell 2.
  const int32_t code = PrintColumnsEditCode(item, subItem);
  const int32_t row = code / 100;
  const int32_t cell = code % 100;
  // Escape in a text editor keeps the old value: nothing changed.
  if ((cell == kCellTitle || cell == kCellWidth) && m_edit.IsCancelled()) {
    GetList(IDC_LIST).RedrawRows(row, row);
    return;
  }
  // ApplyEdit checks the text before it enters the model. A refused title gets a balloon; the
  // redraw below then shows what the model holds.
  if (m_model.ApplyEdit(row, cell, m_editText) == CPrintColumnsModel::EditResult::Refused &&
      cell == kCellTitle) {
    ShowControlBalloonText(*this, TitleRefusedText(), IDC_LIST);
  }
  GetList(IDC_LIST).RedrawRows(row, row);
  RefreshLayout();
  Changed();
}

void CDlgPrintColumns::ShowColumnMenu(platform::Point) {
  ui::Menu menu;
  const auto item = [this, &menu](int32_t command, int id, const char* fallback) {
    menu.AppendItem(command, LoadResString(id, fallback), m_model.IsCommandEnabled(command));
  };
  item(kInsertColumnAtEnd, 33403, "Insert column data at end");
  item(kInsertSeparatorAtEnd, 33404, "Insert separator at end");
  menu.AppendSeparator();
  item(kInsertColumnBefore, 33405, "Insert column data before");
  item(kInsertSeparatorBefore, 33406, "Insert separator before");
  menu.AppendSeparator();
  item(kInsertColumnAfter, 33407, "Insert column data after");
  item(kInsertSeparatorAfter, 33408, "Insert separator after");
  menu.AppendSeparator();
  item(kRemoveColumn, 33409, "Remove column");
  menu.AppendSeparator();
  item(kResetToDefaultColumns, 33414, "Reset to default contextual columns");
  platform::Point at;
  GetMessagePoint(at);
  at.x += 4;
  at.y += 5;
  const int32_t command = ui::TrackPopupMenu(menu, at, this);
  // Zero means the menu was closed without a choice.
  if (command == 0) return;
  // The reset is handled here and not by the model, as the default columns depend on the document.
  if (command == kResetToDefaultColumns) {
    ResetToDefaultColumns(true);
  } else if (!m_model.RunCommand(command)) {
    return;
  }
  RedrawRows();
  UpdateControls();
  RefreshLayout();
  Changed();
}

// Replaces the rows by the default columns of the current layout. `ask` is false when
// OnCustomColumns has already put the question. The new rows are not stored here: both callers go
// through RefreshLayout afterwards.
void CDlgPrintColumns::ResetToDefaultColumns(bool ask) {
  if (!HasChosenLayout() || m_pDoc == nullptr) return;
  if (ask && AppMessageBoxOwned(
                 this,
                 LoadResString(33483,
                               "This will clear the print column list you have defined (if any) "
                               "and reset it to the default contextual ones.\nDo you want to "
                               "proceed?"),
                 ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
    return;
  }
  ClearRows();
  CPrintColumnList rows;
  {
    CDocLocker lock("PrintColumnsDefaults");
    // Widths are measured on the runners present now, under the lock that protects them. The
    // result becomes ordinary rows with fixed widths, which do not follow runners entered later.
    const MeasuredWidths widths =
        MeasureListWidths(m_pDoc->GetRunnerList(), m_pDoc->m_bWholeSeconds != 0);
    const bool separateSexes = m_pDoc->m_bSeparateSexes != 0;
    if (m_current.print != nullptr) {
      // A print that is gone yields no columns, leaving the list empty.
      if (IsLivePrint(m_current.print))
        rows = GetDefaultColumnsUserDefined(*m_pDoc, *m_current.print, nullptr, widths);
    } else {
      switch (m_current.type) {
        case kPrintRegistrations:
          rows = GetDefaultColumnsRegistrations(nullptr, widths);
          break;
        case kPrintGeneralRanking:
          rows = GetDefaultColumnsGeneralRanking(*m_pDoc, nullptr, widths, separateSexes);
          break;
        case kPrintCategoryRanking:
          rows = GetDefaultColumnsCategoryRanking(*m_pDoc, nullptr, widths);
          break;
        case kPrintTeamRanking:
          rows = GetDefaultTeamRankingColumns(*m_pDoc, nullptr, widths, separateSexes);
          break;
        case kPrintClubSheets:
          rows = GetDefaultClubSheetColumns(*m_pDoc, nullptr, widths);
          break;
        default:
          break;
      }
    }
  }
  m_model.SetRows(std::move(rows));
  RedrawRows();
  Changed();
  UpdateControls();
}

void CDlgPrintColumns::OnImport() {
  std::string path;
  std::string folder = LayoutFolder();
  // A negative result or an empty path means no file was chosen, and neither the rows nor the
  // remembered folder change.
  if (PromptForFileExOwned(
          this, path, folder, true,
          g_bLangFR ? "Fichier configuration Classement" : "Ranking configuration file",
          g_bLangFR ? "Fichier de configuration (*.prc)\t*.prc\t"
                    : "Configuration file (*.prc)\t*.prc\t",
          1, 1, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY) < 0 ||
      path.empty()) {
    return;
  }
  // Remembered before the file is read, so that after a failure the next prompt opens in the same
  // folder.
  LayoutFolder() = folder;
  // The rows stay as they are unless the file reads: closing must not store an empty layout
  // because a file could not be opened.
  CPrintColumnList rows;
  if (!LoadPrintColumnsFile(path, rows)) {
    AppMessageBoxOwned(this, FormatResString(33132, "Erreur ouverture fichier\n%s", path.c_str()),
                       ui::MB_ICONEXCLAMATION);
    return;
  }
  // The imported columns replace the present ones; they are not added to them.
  ClearRows();
  m_model.SetRows(std::move(rows));
  RedrawRows();
  UpdateControls();
  RefreshLayout();
  Changed();
}

void CDlgPrintColumns::OnExport() {
  std::string path;
  std::string folder = LayoutFolder();
  if (PromptForFileExOwned(
          this, path, folder, false,
          g_bLangFR ? "Fichier configuration impression" : "Print Columns configuration file",
          g_bLangFR ? "Fichier de configuration (*.prc)\t*.prc\t"
                    : "Configuration file (*.prc)\t*.prc\t",
          1, 1, OFN_HIDEREADONLY) < 0 ||
      path.empty()) {
    return;
  }
  LayoutFolder() = folder;
  path = PrintColumnsFilePath(path);
  // Writes the rows as the model holds them. The competition is not touched, so it is not marked
  // as modified.
  if (!SavePrintColumnsFile(path, m_model.GetRows())) {
    AppMessageBoxOwned(this, FormatResString(33132, "Erreur ouverture fichier\n%s", path.c_str()),
                       ui::MB_ICONEXCLAMATION);
  }
}

// Closing keeps the edits, as the dialog has no button to discard them. The save comes before
// ClearRows, which would otherwise leave an empty layout to store. The panel is only hidden,
// keeping its rows and its window, and the shading is removed in both modes.
void CDlgPrintColumns::OnCancel() {
  if (HasChosenLayout()) SaveLayout();
  GetPageModel().SetHighlightedColumn(-1);
  if (!m_bModal) {
    RefreshPrintPreviewColumns(-1);
    ShowWindow(false);
    return;
  }
  ClearRows();
  EndDialog(ui::IDCANCEL);
}

void RunPrintColumnsDialog(CRimboDoc& doc) {
  CDlgPrintColumns dlg;
  dlg.SetDocument(&doc);
  static_cast<void>(dlg.DoModal());
}

// Opens the dialog on the layout of `edited`, which must be among `prints`, or the chooser falls
// back to its first entry. The selection is set before DoModal because the dialog is filled while
// it opens. The prints remain the caller's and are changed in place, so the result is true however
// the dialog was closed.
bool RunUserPrintColumnsDialog(CRimboDoc& doc, const std::vector<CPrPerso*>& prints,
                               CPrPerso& edited) {
  CDlgPrintColumns dlg;
  dlg.SetDocument(&doc);
  for (CPrPerso* print : prints) dlg.AddUserPrint(print);
  dlg.SelectLayout({kPrintUserDefined, &edited});
  static_cast<void>(dlg.DoModal());
  return true;
}
