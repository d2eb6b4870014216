/*
 * Lets the user bring the results of stage files into the open competition and choose how they are
 * added up. Adding or updating a stage loads its file as a separate document, exports that to a
 * temporary text file, imports the text into the open document and deletes it, then offers to
 * cumulate. One index ties together a cumulation entry, its list row and the stage's results, so
 * the three must change in step. Entries and settings are changed under the competition lock,
 * which is released before message boxes open. Choices go into the document at once, so closing
 * has nothing left to store.
 */
#include "federation/dlg_cumulate_files.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "model/cumulation_entry.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/temp_files.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"
#include "ui/list_control.h"
#include "ui/picture.h"

namespace {

using DlgCumulateFiles = CDlgCumulateFiles;

// The number of user fields a runner has: the matching combo offers each one.
constexpr int32_t kUserFields = 25;

// Both combos start empty here; OnInitDialog fills them, and the order it uses is what the item
// numbers in the functions below stand for.
ui::DialogTemplate CumulateFilesTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgCumulateFiles::IDD;
  t.caption = "Cumul de courses";
  t.size = {420, 226};
  t.controls = {
      {ControlKind::Static, -1, "Données importées", 0, 0, 0, 3, 1, {7, 4, 200, 12}},
      {ControlKind::ListControl, DlgCumulateFiles::IDC_LIST, "", ui::CS_EXPAND, 1, 0, 3, 5, {7, 14, 350, 150}},
      {ControlKind::PushButton, DlgCumulateFiles::IDC_ADD, "Ajouter...", 0, 1, 3, 1, 1, {356, 14, 413, 28}},
      {ControlKind::PushButton, DlgCumulateFiles::IDC_REMOVE, "Supprimer", 0, 2, 3, 1, 1, {356, 32, 413, 46}},
      {ControlKind::PushButton, DlgCumulateFiles::IDC_UPDATE, "Mettre à jour", 0, 3, 3, 1, 1,
       {356, 50, 413, 64}},
      {ControlKind::PushButton, DlgCumulateFiles::IDC_CUMULATE, "Cumuler !", 0, 4, 3, 1, 1, {356, 80, 413, 94}},
      {ControlKind::Static, -1, "Résultats à prendre en compte :", 0, 6, 0, 1, 1,
       {7, 160, 120, 170}},
      {ControlKind::ComboDropList, DlgCumulateFiles::IDC_SCORING, "", 0, 6, 1, 1, 1, {124, 158, 300, 170}},
      {ControlKind::Static, -1, "Rapprochement par ", 0, 7, 0, 1, 1, {7, 180, 120, 190}},
      {ControlKind::ComboDropList, DlgCumulateFiles::IDC_KEY, "", 0, 7, 1, 1, 1, {124, 178, 300, 190}},
      {ControlKind::PushButton, DlgCumulateFiles::IDC_KEY_HELP, "", 0, 7, 2, 1, 1, {304, 176, 320, 192}},
      {ControlKind::PushButton, ui::IDOK, "OK", ui::CS_HIDDEN, 8, 2, 1, 1, {300, 205, 352, 219}},
      {ControlKind::PushButton, ui::IDCANCEL, "Fermer", 0, 8, 3, 1, 1, {356, 205, 413, 219}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(CumulateFilesTemplate);

// The folder of the last stage file chosen, for the rest of the run.
std::string& LastStageFolder() {
  static std::string folder;
  return folder;
}

// Local time as 14 digits from year down to second, so that 9:05:07 in the morning ends in 090507.
// ShortImportMoment reads this layout back.
std::string NowMoment() {
  const platform::LocalTime now = platform::LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, "%4d%02d%02d%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

// A blue disc with a white question mark: the matching key explained.
ui::Picture CumulateFilesHelpPicture() {
  constexpr int32_t kSide = 16;
  ui::Picture p;
  p.width = p.height = kSide;
  p.argb.assign(kSide * kSide, 0x00000000);
  static const char* const kMark[] = {"      ", " #### ", "#    #", "    # ", "   #  ", "   #  ",
                                      "      ", "   #  "};
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      // Doubled coordinates put the centre, which lies between pixels 7 and 8, on whole numbers: x
      // = 7 gives -1 and x = 8 gives 1. The radius is 15 in these units, hence 225. At x = 0, dx
      // is -15 and dy is never 0, so the disc covers pixels 1 to 14.
      const int32_t dx = 2 * x - 15;
      const int32_t dy = 2 * y - 15;
      if (dx * dx + dy * dy <= 225) p.argb[static_cast<size_t>(y) * kSide + x] = 0xFF2A5DB0;
    }
  // Drawn after the disc, since it overwrites its pixels. The 6 by 8 mark starts at column 5,
  // which centres it in 16, and at row 3; its first row is blank, so white shows from row 4 to row
  // 10.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 6; ++x)
      if (kMark[y][x] == '#') p.argb[static_cast<size_t>(y + 3) * kSide + x + 5] = 0xFFFFFFFF;
  return p;
}

}  // namespace

// Gives the time alone for today ("14h05"), "Hier" or "Yesterday" before it for the day before,
// and day/month otherwise. The year is not shown. A text that does not parse is returned as it
// came.
std::string ShortImportMoment(const std::string& moment, const platform::LocalTime& now,
                              bool fr) {
  if (moment.empty()) return {};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  // The minutes end at the twelfth character; seconds after them are not needed and are ignored.
  if (moment.size() < 12 ||
      std::sscanf(moment.c_str(), "%4d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute) != 5)
    return moment;
  platform::LocalTime before = now;
  // On the first of a month this makes day 0, so the value cannot be compared as it stands; the
  // round trip through a time point is there to give a real calendar date.
  before.day -= 1;
  // Noon keeps the result on the right day when the clocks change: an hour more or less cannot
  // cross midnight.
  before.hour = 12;
  const platform::LocalTime yesterday =
      platform::ToLocalTime(std::chrono::system_clock::time_point(
          std::chrono::seconds(platform::FromLocalTime(before))));
  std::string text;
  // Today leaves the text empty, which also skips the blank before the time.
  if (year == now.year && month == now.month && day == now.day) {
  } else if (year == yesterday.year && month == yesterday.month && day == yesterday.day) {
    text = fr ? "Hier" : "Yesterday";
  } else {
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d", day, month);
    text = date;
  }
  if (!text.empty()) text += ' ';
  char time[16];
  std::snprintf(time, sizeof time, "%02dh%02d", hour, minute);
  return text + time;
}

// The inverse of MatchingKeyOfItem: "#U1" is item 3 and "#U25" is item 27, after the three fixed
// keys. An unknown key gives -1.
int32_t MatchingKeyItem(const std::string& key) {
  if (key == "NUMBER") return 0;
  if (key == "NAME") return 1;
  if (key == "ORG") return 2;
  if (key.size() > 2 && key.starts_with("#U")) {
    int32_t n = 0;
    for (size_t i = 2; i < key.size(); ++i) {
      // Testing n before it grows keeps a long run of digits from overflowing: n is at most 25
      // when multiplied, so it reaches 259 at most, and the next digit is refused.
      if (key[i] < '0' || key[i] > '9' || n > kUserFields) return -1;
      n = n * 10 + (key[i] - '0');
    }
    if (n >= 1 && n <= kUserFields) return n + 2;
  }
  return -1;
}

// Empty for an item outside the list, the case of no selection included; OnKeyChange then leaves
// the document's key alone.
std::string MatchingKeyOfItem(int32_t item) {
  switch (item) {
    case 0:
      return "NUMBER";
    case 1:
      return "NAME";
    case 2:
      return "ORG";
    default:
      if (item >= 3 && item < 3 + kUserFields) return "#U" + std::to_string(item - 2);
      return {};
  }
}

// How many of a runner's best stages count. With 5 stages, choices 0 to 3 give 5, 4, 3 and 1. With
// 2 stages, choice 2 gives 0, and with one stage -1, so the caller must test for a positive
// result.
int32_t BestStageCount(int32_t choice, int32_t stages) {
  if (choice >= 0 && choice <= 2) return stages - choice;
  if (choice == 3) return 1;
  return 0;
}

// Keeps no copy of the cells: they are read from the document whenever the list asks, so a redraw
// is enough after a change in an entry. The number of rows is told to the list separately, with
// SetItemCount. The document must outlive this object.
class CDlgCumulateFiles::RowSource : public ui::ListRowSource {
 public:
  explicit RowSource(CRimboDoc& doc) : m_doc(doc) {}
  std::string GetCellText(int32_t row, int32_t subItem) const override {
    const auto& entries = m_doc.GetCumulationEntries();
    // The list can hold a row count larger than the entries for a moment: OnRemove erases the
    // entry before it sets the new count.
    if (row < 0 || static_cast<size_t>(row) >= entries.size()) return {};
    const CCumulationEntry& e = *entries[static_cast<size_t>(row)];
    switch (subItem) {
      case kFile:
        return e.m_strStagePath;
      case kCompetition:
        return e.m_strStageName;
      case kDate:
        return FormatDateLong(e.m_strStageDate);
      case kResult:
        return e.m_strKeyColumnText;
      case kImported:
        // Worked out against the clock at each request, so an import shown by its time alone gains
        // "Yesterday" at the first redraw after midnight.
        return ShortImportMoment(e.m_strAddedOn, platform::LocalNow(), g_bLangFR);
      case kLabel:
        return e.m_strStageLabel;
      default:
        return {};
    }
  }

 private:
  CRimboDoc& m_doc;
};

// Connects the handlers only; the list and the combos are filled in OnInitDialog, once the
// controls exist.
CDlgCumulateFiles::CDlgCumulateFiles(CRimboDoc& doc)
    : ui::Dialog(CumulateFilesTemplate()), m_doc(doc) {
  OnClicked(IDC_ADD, [this] { OnAdd(); });
  OnClicked(IDC_REMOVE, [this] { OnRemove(); });
  OnClicked(IDC_UPDATE, [this] { OnUpdate(); });
  OnClicked(IDC_CUMULATE, [this] { OnCumulate(); });
  OnClicked(IDC_KEY_HELP, [this] { OnKeyHelp(); });
  OnClicked(ui::IDOK, [this] { EndDialog(ui::IDOK); });
  On(IDC_SCORING, ui::Notify::SelChanged, [this] { OnScoringChange(); });
  On(IDC_KEY, ui::Notify::SelChanged, [this] { OnKeyChange(); });
}

// Defined after RowSource because destroying an object through a unique_ptr needs its complete
// type.
CDlgCumulateFiles::~CDlgCumulateFiles() = default;

bool CDlgCumulateFiles::OnInitDialog() {
  const bool fr = g_bLangFR;
  ui::ListControl& list = GetList(IDC_LIST);
  // The widths share the list in elevenths, 3 + 2 + 1 + 2 + 1 + 2, each less 2. A width of 550
  // gives 148, 98, 48, 98, 48 and 98, which is 538 and so fits without scrolling.
  const int32_t w = list.GetClientWidth();
  list.InsertColumn(kFile, {LoadResString(33550, "Fichier"), 3 * w / 11 - 2});
  list.InsertColumn(kCompetition, {LoadResString(33551, "Compétition"), 2 * w / 11 - 2});
  list.InsertColumn(kDate, {LoadResString(33552, "Date"), w / 11 - 2});
  list.InsertColumn(kResult, {LoadResString(33553, "Résultat"), 2 * w / 11 - 2});
  list.InsertColumn(kImported, {LoadResString(33604, "Importé"), w / 11 - 2});
  list.InsertColumn(kLabel, {LoadResString(33600, "Label"), 2 * w / 11 - 2});
  // The dialog owns the source and the list gets a bare pointer, so m_source must stay alive while
  // the list may ask for cells. It is set before the count, which is what gives the list rows to
  // ask about.
  m_source = std::make_unique<RowSource>(m_doc);
  list.SetRowSource(m_source.get());
  list.SetItemCount(m_doc.GetCumulationCount());
  m_edit.Create(list, CListCtrlEdit::kDefaultId,
                [this](int32_t, int32_t item, int32_t subItem) { OnCellEdited(item, subItem); });
  list.onCellPress = [this](int32_t row, int32_t index, platform::Point, bool) {
    return OnCellPress(row, index);
  };
  list.onSelectionChanged = [this] { UpdateButtons(); };

  static_cast<void>(m_scoring.SubclassDlgItem(IDC_SCORING, *this));
  // The position of each choice is its meaning: BestStageCount works from it and the document
  // stores it. Reordering these lines would change what saved competitions ask for.
  AddString(IDC_SCORING, LoadResString(33650, fr ? "Toutes les courses" : "All results"));
  AddString(IDC_SCORING, LoadResString(33651, fr ? "Toutes sauf la moins bonne" : "All but worst"));
  AddString(IDC_SCORING,
            LoadResString(33652, fr ? "Toutes sauf les 2 moins bonnes" : "All but 2 worst"));
  AddString(IDC_SCORING, fr ? "Meilleur temps seulement" : "Best result only");
  // The best result alone stands apart from the choices that drop the worst.
  m_scoring.AddSeparator(2);
  SetCurSel(IDC_SCORING, m_doc.m_cumulateFilesChoice[0]);

  // The same order as in MatchingKeyItem and MatchingKeyOfItem: three fixed keys as items 0 to 2,
  // then user field n as item n + 2.
  AddString(IDC_KEY, fr ? "N° de dossard" : "Runner bib number");
  AddString(IDC_KEY, fr ? "Identité coureur" : "Runner name");
  AddString(IDC_KEY, fr ? "Organisme" : "Organization");
  for (int32_t n = 1; n <= kUserFields; ++n) AddString(IDC_KEY, "#U" + std::to_string(n));
  SetCurSel(IDC_KEY, MatchingKeyItem(m_doc.m_strIdentifierColumns));

  if (m_help.SubclassDlgItem(IDC_KEY_HELP, *this)) {
    static_cast<void>(m_help.SetIcons(CumulateFilesHelpPicture(), std::nullopt));
    static_cast<void>(m_help.SetFlat(true));
    static_cast<void>(m_help.DrawTransparent());
  }
  UpdateButtons();
  return true;
}

// Reads the list, not the document, so SetItemCount and any change of selection must come before
// this call.
void CDlgCumulateFiles::UpdateButtons() {
  ui::ListControl& list = GetList(IDC_LIST);
  const bool selected = list.GetFirstSelectedRow() >= 0;
  EnableItem(IDC_CUMULATE, list.GetItemCount() > 0);
  EnableItem(IDC_REMOVE, selected);
  EnableItem(IDC_UPDATE, selected);
}

// Returns the path of a temporary text file, which the caller must delete, or an empty string on
// failure. Name, date and town are filled as soon as the stage has loaded, even if the export then
// fails.
std::string CDlgCumulateFiles::ExportStage(const std::string& path, std::string& name,
                                           std::string& date, std::string& town) {
  // The stage is read into a document of its own: the open competition keeps its runner
  // fields and everything else.
  std::unique_ptr<CRimboDoc> stage = m_doc.LoadDocument(path);
  if (!stage) return {};
  name = stage->m_strCompetitionName;
  date = stage->m_strCompetitionDate;
  town = stage->m_strTown;
  // An empty name skips the export, so written stays 0 and the failure branch below handles this
  // case too.
  const std::string text = MakeTempFileName("txt", "Cml");
  std::string error;
  int32_t written = 0;
  // The stage is this dialog's alone: the export takes the lock for its own short holds.
  if (!text.empty()) written = stage->ExportAsText(text, nullptr, 8, 273, error);
  // The stage is freed before a message box can open, so a whole loaded competition is not kept in
  // memory while the user reads it. What is needed of it was copied above.
  stage->DeleteAllObjects();
  stage.reset();
  // Writing nothing counts as failure: the temporary file goes, and the box shows the export's own
  // message or, when that is empty, a general one.
  if (written == 0) {
    if (!text.empty()) static_cast<void>(platform::RemoveFile(text));
    AppMessageBoxOwned(this, error.empty() ? LoadResString(33132, "Erreur ouverture fichier") : error,
                       ui::MB_ICONEXCLAMATION);
    return {};
  }
  return text;
}

void CDlgCumulateFiles::OnAdd() {
  std::string path;
  std::string folder = LastStageFolder();
  if (!PromptForFile(path, folder, true,
                     LoadResString(33454, "Cumuler un  fichier de course..."), "ZEL  *.zel",
                     "*.zel", 0))
    return;
  LastStageFolder() = folder;
  auto entry = std::make_unique<CCumulationEntry>();
  entry->m_nKeyColumnIndex = -1;
  std::string name, date, town;
  const std::string text = ExportStage(path, name, date, town);
  if (text.empty()) return;
  entry->m_strStagePath = path;
  entry->m_strAddedOn = NowMoment();
  entry->m_strStageName = name;
  entry->m_strStageDate = date;
  // The count is taken before the new entry is added, so the first stage is labelled from 0.
  entry->m_strStageLabel =
      CCumulationEntry::MakeStageLabel(town, static_cast<size_t>(m_doc.GetCumulationCount()));
  int32_t column = -1;
  std::string columnName;
  // The index the new stage will have: with 3 rows it is 3, counted from 0. It must equal the
  // place push_back gives the entry below.
  const int32_t stage = GetList(IDC_LIST).GetItemCount();
  // The import runs before the entry is stored, so a refused one leaves no entry without results.
  const bool ok = m_doc.ImportStageResults(this, text, stage, column, columnName);
  // Done whatever the import returned, since the text has no use after it.
  static_cast<void>(platform::RemoveFile(text));
  if (ok) {
    entry->m_nKeyColumnIndex = column;
    entry->m_strKeyColumnText = columnName;
    {
      CDocLocker lock("CumulateFiles");
      m_doc.GetCumulationEntries().push_back(std::move(entry));
    }
    GetList(IDC_LIST).SetItemCount(m_doc.GetCumulationCount());
    GetList(IDC_LIST).RedrawAll();
  }
  UpdateButtons();
  m_doc.SetModifiedFlag();
  AskToCumulate();
}

void CDlgCumulateFiles::OnUpdate() {
  const int32_t row = GetList(IDC_LIST).GetFirstSelectedRow();
  if (row < 0 || row >= m_doc.GetCumulationCount()) return;
  const bool fr = g_bLangFR;
  if (AppMessageBoxOwned(this,
                         fr ? "Vraiment mettre à jour cet import ?"
                            : "Really update this import entry?",
                         ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;
  CCumulationEntry& entry = *m_doc.GetCumulationEntries()[static_cast<size_t>(row)];
  const std::string path = entry.m_strStagePath;
  if (!platform::FileExists(path)) {
    AppMessageBoxOwned(this,
                       FormatString(fr ? "Le fichier n'existe pas :\n\t%s"
                                       : "File does not exist:\n\t%s",
                                    path.c_str()),
                       ui::MB_ICONEXCLAMATION);
    return;
  }
  std::string name, date, town;
  const std::string text = ExportStage(path, name, date, town);
  if (text.empty()) return;
  // Starts from the column the stage already has, where OnAdd starts from -1; the import may
  // change both values.
  int32_t column = entry.m_nKeyColumnIndex;
  std::string columnName = entry.m_strKeyColumnText;
  const std::string moment = NowMoment();
  // The row serves as the stage number, so the import addresses the existing stage instead of the
  // next free one.
  const bool ok = m_doc.ImportStageResults(this, text, row, column, columnName);
  static_cast<void>(platform::RemoveFile(text));
  // A refused import has told why and changed no stage: the entry keeps its moment.
  if (!ok) return;
  {
    CDocLocker lock("CumulateFiles");
    auto& entries = m_doc.GetCumulationEntries();
    // The lock was not held during the import, so the row is checked and the entry looked up again
    // here.
    if (static_cast<size_t>(row) < entries.size()) {
      CCumulationEntry& again = *entries[static_cast<size_t>(row)];
      // Only the moment and the column are renewed. The label stays, as the user may have typed
      // it.
      again.m_strAddedOn = moment;
      again.m_nKeyColumnIndex = column;
      again.m_strKeyColumnText = columnName;
    }
  }
  GetList(IDC_LIST).RedrawRows(row, row);
  UpdateButtons();
  m_doc.SetModifiedFlag();
  AskToCumulate();
}

void CDlgCumulateFiles::OnRemove() {
  ui::ListControl& list = GetList(IDC_LIST);
  const int32_t row = list.GetFirstSelectedRow();
  if (row < 0 || row >= m_doc.GetCumulationCount()) return;
  if (AppMessageBoxOwned(this,
                         g_bLangFR ? "Vraiment supprimer cet import ?"
                                   : "Really remove this import entry?",
                         ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
    return;
  {
    // Covers the erase alone. Later entries move down by one, so the stage's results must be taken
    // out with the same index, which the next call does.
    CDocLocker lock("CumulateFiles");
    auto& entries = m_doc.GetCumulationEntries();
    if (static_cast<size_t>(row) < entries.size()) entries.erase(entries.begin() + row);
  }
  m_doc.RemoveCumulationStage(row);
  // The old row now shows the following entry, or lies past the end. Without a selection,
  // UpdateButtons turns off Remove and Update, so a second click cannot hit that entry.
  list.ClearSelection();
  list.SetItemCount(m_doc.GetCumulationCount());
  list.RedrawAll();
  UpdateButtons();
  m_doc.SetModifiedFlag();
  AskToCumulate();
}

void CDlgCumulateFiles::OnCumulate() {
  const int32_t choice = GetCurSel(IDC_SCORING);
  if (choice < 0) return;
  // Dropping 2 stages out of 2 leaves 0, and the method then returns without cumulating.
  const int32_t count = BestStageCount(choice, m_doc.GetCumulationCount());
  if (count <= 0) return;
  m_doc.CumulateBestStages(count);
}

// The common end of adding, updating, removing and changing the scoring. It goes through
// OnCumulate, so the same checks hold as for the button.
void CDlgCumulateFiles::AskToCumulate() {
  if (AppMessageBoxOwned(this,
                         LoadResString(33653, g_bLangFR ? "Souhaitez-vous cumuler maintenant ?"
                                                        : "Cumulate now?"),
                         ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES)
    OnCumulate();
}

void CDlgCumulateFiles::OnScoringChange() {
  const int32_t choice = GetCurSel(IDC_SCORING);
  if (choice < 0) return;
  {
    CDocLocker lock("CumulateFiles");
    // Element 0 is the one OnInitDialog restores. OnCumulate reads the combo, not this value.
    m_doc.m_cumulateFilesChoice[0] = choice;
  }
  m_doc.SetModifiedFlag();
  AskToCumulate();
}

// Stages already imported are not matched again here, and no cumulation is offered.
void CDlgCumulateFiles::OnKeyChange() {
  const std::string key = MatchingKeyOfItem(GetCurSel(IDC_KEY));
  if (key.empty()) return;
  {
    CDocLocker lock("CumulateFiles");
    m_doc.m_strIdentifierColumns = key;
  }
  // The key is saved with the competition: a changed one must not be lost at closing.
  m_doc.SetModifiedFlag();
}

void CDlgCumulateFiles::OnKeyHelp() {
  // Read from the document, not the combo; the two agree because OnKeyChange stores a choice at
  // once. A key other than "NUMBER" and "NAME" gets the last text, user fields included.
  const std::string& key = m_doc.m_strIdentifierColumns;
  const bool fr = g_bLangFR;
  std::string text;
  if (key == "NUMBER")
    text = fr ? "Rapprochement par numéro de dossard :\n\nun coureur d'un fichier d'étape prend le "
                "temps du coureur de même dossard dans ce fichier de cumul.\nLes dossards doivent "
                "donc être uniques avant d'ajouter les étapes."
              : "Matching by bib number:\n\na runner of a stage file gets the time of the runner "
                "with the same bib in this cumulation file.\nBibs must therefore be unique before "
                "stages are added.";
  else if (key == "NAME")
    text = fr ? "Rapprochement par identité :\n\nun coureur d'un fichier d'étape prend le temps du "
                "coureur de même nom, prénom, sexe et date de naissance dans ce fichier de cumul."
              : "Matching by runner name:\n\na runner of a stage file gets the time of the runner "
                "with the same surname, first name, sex and birth date in this cumulation file.";
  else
    text = fr ? "Rapprochement par organisme (ou champ utilisateur) :\n\nun coureur d'un fichier "
                "d'étape prend le temps du coureur de même organisme (ou champ) dans ce fichier de "
                "cumul.\nLe sexe est vérifié : un écart peut faire de ce participant un "
                "participant mixte."
              : "Matching by organisation (or user field):\n\na runner of a stage file gets the "
                "time of the runner with the same organisation (or field) in this cumulation "
                "file.\nThe sex is checked: a difference can turn the participant into a mixed-sex "
                "participant.";
  AppMessageBoxOwned(this, text, ui::MB_ICONINFORMATION);
}

bool CDlgCumulateFiles::OnCellPress(int32_t row, int32_t index) {
  ui::ListControl& list = GetList(IDC_LIST);
  // An open label editor is put away first, as m_editText serves one edit at a time and is
  // overwritten below.
  list.HideEditor(CListCtrlEdit::kDefaultId);
  if (row < 0 || row >= m_doc.GetCumulationCount()) return false;
  list.SelectRow(row);
  list.SetFocusedRow(row);
  UpdateButtons();
  if (index != kLabel) return true;
  platform::Rect cell = list.GetCellRect(row, index);
  // A column wider than the view would otherwise let the editor run past the list's right edge.
  cell.right = std::min(cell.right, list.GetClientWidth());
  // A member, not a local: the editor gets its address and goes on using it after this method has
  // returned.
  m_editText = m_doc.GetCumulationEntries()[static_cast<size_t>(row)]->m_strStageLabel;
  m_edit.BeginEdit(&m_editText, row, index, cell);
  return true;
}

void CDlgCumulateFiles::OnCellEdited(int32_t item, int32_t subItem) {
  if (subItem != kLabel || m_edit.IsCancelled()) return;
  {
    CDocLocker lock("CumulateFiles");
    auto& entries = m_doc.GetCumulationEntries();
    // The entry may be gone by the time the edit ends. Returning here releases the lock and leaves
    // the document unmarked, as nothing changed.
    if (item < 0 || static_cast<size_t>(item) >= entries.size()) return;
    entries[static_cast<size_t>(item)]->m_strStageLabel = m_editText;
  }
  // The labels are saved with the competition, as the key is.
  m_doc.SetModifiedFlag();
  GetList(IDC_LIST).RedrawRows(item, item);
}
