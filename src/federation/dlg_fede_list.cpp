/*
 * Lets the user pick one licensee of a federation file and copies the choice into m_result.
 * Opening only prepares the controls: a short timer runs OnLoadTimer, which reads and sorts the
 * shared licensee list, then gives the box its row count. The box asks GetCellText and
 * GetCellColors for what it draws, and both go through RunnerAt, so a row number is an index into
 * that list. A change of file, master club option or filter passes through StartReload, which
 * empties the list and sets the same timer. Typing sets another timer, whose handler moves the
 * selection to the name searched.
 */
#include "federation/dlg_fede_list.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/run_position.h"
#include "federation/dlg_fede_team.h"
#include "federation/dlg_ffa_filter.h"
#include "model/category_table.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

using DlgFedeList = CDlgFedeList;

constexpr const char* kFedeListSection = "Settings";

// The dialog opens where the last one of this run was closed.
CRunPosition g_fedeListPlace;

// ResetDetails blanks exactly these texts, so a detail added to the template must be added here
// too, or it would keep the previous licensee's value after a reset.
constexpr int32_t kDetailTexts[] = {DlgFedeList::IDC_LAST_NAME, DlgFedeList::IDC_FIRST_NAME,   DlgFedeList::IDC_BIRTH_DATE,
                                    DlgFedeList::IDC_LICENSE,   DlgFedeList::IDC_CLUB,         DlgFedeList::IDC_SEX,
                                    DlgFedeList::IDC_DEPARTMENT, DlgFedeList::IDC_ADDRESS,     DlgFedeList::IDC_CLUB_CODE,
                                    DlgFedeList::IDC_NATION,    DlgFedeList::IDC_RUNNER_ID,    DlgFedeList::IDC_LICENSE_TYPE};
constexpr int32_t kPhaseTexts[] = {DlgFedeList::IDC_PHASE_LOAD, DlgFedeList::IDC_PHASE_SORT,
                                   DlgFedeList::IDC_PHASE_FILL};

ui::DialogTemplate FedeListTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgFedeList::IDD;
  t.caption = "Fichiers de coureurs";
  t.size = {470, 300};
  t.controls = {
      {ControlKind::Static, -1, "Fichier:", 0, 0, 0, 1, 1, {7, 9, 40, 17}},
      {ControlKind::ComboDropList, DlgFedeList::IDC_FILES, "", 0, 0, 1, 3, 1, {42, 7, 290, 100}},
      {ControlKind::Static, -1, "Chercher :", 0, 1, 0, 1, 1, {7, 26, 40, 34}},
      {ControlKind::Edit, DlgFedeList::IDC_SEARCH, "", 0, 1, 1, 3, 1, {42, 24, 290, 36}},
      {ControlKind::ListControl, DlgFedeList::IDC_LIST, "", ui::CS_EXPAND, 2, 0, 4, 12, {7, 42, 290, 240}},
  };
  // The chosen licensee, beside the list.
  const struct {
    const char* label;
    int32_t id;
    int32_t rows;
  } details[] = {{"Nom :", DlgFedeList::IDC_LAST_NAME, 1},         {"Prénom :", DlgFedeList::IDC_FIRST_NAME, 1},
                 {"Naissance :", DlgFedeList::IDC_BIRTH_DATE, 1},  {"Licence :", DlgFedeList::IDC_LICENSE, 1},
                 {"Club :", DlgFedeList::IDC_CLUB, 1},             {"Code club :", DlgFedeList::IDC_CLUB_CODE, 1},
                 {"Sexe :", DlgFedeList::IDC_SEX, 1},              {"Département :", DlgFedeList::IDC_DEPARTMENT, 1},
                 {"Nation :", DlgFedeList::IDC_NATION, 1},         {"Identifiant :", DlgFedeList::IDC_RUNNER_ID, 1},
                 {"Type licence :", DlgFedeList::IDC_LICENSE_TYPE, 1}, {"Adresse :", DlgFedeList::IDC_ADDRESS, 3}};
  // Each detail takes as many grid rows as it has text lines: the eleven single ones fill rows 0
  // to 10 and the address 11 to 13, ending level with the list, so the bottom controls start at
  // row 14. In drawn units the address begins at 9 + 11 * 16 = 185 and is 24 high.
  int32_t row = 0;
  int32_t top = 9;
  for (const auto& d : details) {
    t.controls.push_back({ControlKind::Static, -1, d.label, 0, row, 4, 1, 1, {298, top, 350, top + 8}});
    t.controls.push_back({ControlKind::Static, d.id, "", ui::CS_FIXEDSIZE, row, 5, 1, d.rows,
                          {352, top, 463, top + 8 * d.rows}});
    row += d.rows;
    top += 16 * d.rows;
  }
  const ui::ControlDesc bottom[] = {
      {ControlKind::CheckBox, DlgFedeList::IDC_MASTER_CLUB, "Afficher club maître", 0, 14, 0, 2, 1,
       {7, 246, 140, 256}},
      {ControlKind::PushButton, DlgFedeList::IDC_FILTER, "Filtre...", 0, 14, 2, 1, 1, {150, 244, 200, 258}},
      {ControlKind::CheckBox, DlgFedeList::IDC_IMPORT_ADDRESS, "Importer l'adresse du coureur s'il en a une", 0,
       14, 4, 2, 1, {298, 246, 463, 256}},
      {ControlKind::Static, DlgFedeList::IDC_PHASE_LOAD, "Chargement du fichier", ui::CS_FIXEDSIZE, 15, 0, 1, 1,
       {7, 262, 95, 270}},
      {ControlKind::Static, DlgFedeList::IDC_PHASE_SORT, "Tri des coureurs", ui::CS_FIXEDSIZE, 15, 1, 1, 1,
       {100, 262, 190, 270}},
      {ControlKind::Static, DlgFedeList::IDC_PHASE_FILL, "Initialisation de la liste", ui::CS_FIXEDSIZE, 15, 2, 2,
       1, {195, 262, 290, 270}},
      {ControlKind::Static, DlgFedeList::IDC_COUNT, "", ui::CS_FIXEDSIZE, 16, 0, 4, 1, {7, 280, 290, 288}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 16, 4, 1, 1, {352, 278, 404, 292}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 16, 5, 1, 1, {410, 278, 463, 292}},
  };
  t.controls.insert(t.controls.end(), std::begin(bottom), std::end(bottom));
  return t;
}
RIMBO_DIALOG_TEMPLATE(FedeListTemplate);

// The last three characters in capitals, without looking for a dot: "lists/a.ljk" gives "LJK". A
// path of three characters or fewer is taken whole, which keeps the subtraction from wrapping
// below zero.
std::string Extension(const std::string& path) {
  std::string tail = path.substr(path.size() > 3 ? path.size() - 3 : 0);
  MakeUpper(tail);
  return tail;
}

// The option acts where club names are completed from the club list.
bool HasMasterClubs(const std::string& path) {
  const std::string extension = Extension(path);
  return extension == "TXT" || extension == "LJK" || extension == "ZIP";
}

// The national file is read only through the first letters of the names.
bool IsNationalFile(const std::string& path) {
  std::string name = GetFileNamePart(path);
  MakeUpper(name);
  return name == "LICFFA.TXT" || name == "LICFFA.LJK";
}

std::string SexText(uint16_t sex) {
  switch (sex) {
    case 1:
      return LoadResString(33203, "Féminin");
    case 2:
      return LoadResString(33317, "Mixte");
    default:
      return LoadResString(33202, "Masculin");
  }
}

std::string Unknown() { return "<" + LoadResString(33093, "inconnu") + ">"; }

}  // namespace

CDlgFedeList::CDlgFedeList() : ui::Dialog(FedeListTemplate()) {
  // The files the program knows, each ".ljk" with its ".zip" twin: made once for the run.
  static_cast<void>(GetOfferedFederationFiles());
  On(IDC_FILES, ui::Notify::SelChanged, [this] { OnFileChange(); });
  On(IDC_SEARCH, ui::Notify::TextChanged, [this] { SetTimer(kSearchTimer, kSearchDelayMs); });
  OnClicked(IDC_MASTER_CLUB, [this] { OnMasterClub(); });
  OnClicked(IDC_FILTER, [this] { OnFilter(); });
}

CDlgFedeList::~CDlgFedeList() { OnDestroy(); }

void CDlgFedeList::ForgetPosition() { g_fedeListPlace.Forget(); }

// Both calls capture this dialog, while the licensee list outlives it; left in place, they could
// later run on a destroyed object. The destructor comes here too, and a second run only clears
// them again.
void CDlgFedeList::OnDestroy() {
  CLicenseeList& list = GetLicenseeList();
  list.SetProgressCall({});
  list.SetFilterQuestion({});
}

bool CDlgFedeList::OnInitDialog() {
  g_fedeListPlace.PlaceCentredOn(*this, GetFederationCentreArea());
  CLicenseeList& list = GetLicenseeList();
  // Progress is written to the same line as the licensee count, which ResetDetails puts back after
  // the load.
  list.SetProgressCall([this](const std::string& text) { SetItemText(IDC_COUNT, text); });
  // The list asks for a name filter through this call: the filter dialog starts from the current
  // text, and an empty optional reports that the user cancelled.
  list.SetFilterQuestion([this](const std::string& current) -> std::optional<std::string> {
    CDlgFfaFilter filter;
    filter.SetFilter(current);
    if (filter.DoModal(this) != ui::IDOK) return std::nullopt;
    return filter.GetFilter();
  });

  ui::ListControl& box = GetList(IDC_LIST);
  box.SetRowSource(this);
  box.SetHeaderVisible(false);
  box.SetMultipleSelection(false);
  box.SetFixedRowHeight(kRowHeight);
  if (box.GetColumnCount() == 0) {
    // Name, sex, birth date and club, in average character widths.
    const int32_t average =
        std::max(1, box.GetTextExtent("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ").cx / 52);
    // Widths follow the font through the mean width of the 52 letters, at least 1 so that no
    // column vanishes: an extent of 364 gives 7, and the name column 35 * 7 = 245.
    box.InsertColumn(0, {"Nom", 35 * average, ui::ListAlign::Left, 0});
    box.InsertColumn(1, {"Sexe", 3 * average, ui::ListAlign::Left, 1});
    box.InsertColumn(2, {"Naissance", 17 * average, ui::ListAlign::Left, 2});
    box.InsertColumn(3, {"Club", 40 * average, ui::ListAlign::Left, 3});
  }
  box.onSelectionChanged = [this] { ShowDetails(GetList(IDC_LIST).GetFirstSelectedRow()); };
  box.onDoubleClick = [this](int32_t row) {
    if (row >= 0) OnOK();
  };
  box.SetItemCount(0);

  ShowItem(IDC_LIST, false);
  // A list still loaded from the last opening keeps its name filter; a new load asks again.
  if (list.GetCount() == 0) {
    list.SetNameFilter({});
    ShowPhases(true);
  } else {
    ShowPhases(false);
  }

  m_strSelectedFile = GetSettingString(kFedeListSection, "RegionFile", "");
  m_bUseMasterTeams = GetSettingBool(kFedeListSection, "UseMasterTeams", true) != 0;
  m_bImportAddress = GetSettingBool(kFedeListSection, "BImportRunnerListAddress", true) != 0;
  list.SetUseMasterTeams(m_bUseMasterTeams);
  CheckButton(IDC_IMPORT_ADDRESS, m_bImportAddress ? 1 : 0);

  m_paths.clear();
  ResetContent(IDC_FILES);
  int32_t selected = -1;
  for (FoundFederationFile& file : FindOfferedFederationFiles()) {
    // Combo items and m_paths grow together, so an item's index is also its path's; the path is
    // compared before it is moved away.
    const int32_t index = AddString(IDC_FILES, file.text);
    if (selected < 0 && file.path == m_strSelectedFile) selected = index;
    m_paths.push_back(std::move(file.path));
  }
  // A remembered file that is no longer offered gives way to the first one; -1 stays only when
  // there is no file.
  if (selected < 0 && !m_paths.empty()) selected = 0;
  m_strSelectedFile = selected >= 0 ? m_paths[static_cast<size_t>(selected)] : std::string();
  SetCurSel(IDC_FILES, selected);

  m_bNoFile = m_paths.empty();
  if (m_bNoFile) {
    // With no file the three phase texts serve as one message, and as no load timer is set, they
    // stay on screen and the list remains hidden.
    SetItemText(IDC_PHASE_LOAD, LoadResString(33205, "Aucun fichier de coureurs"));
    SetItemText(IDC_PHASE_SORT, LoadResString(33206, "n'a été trouvé"));
    SetItemText(IDC_PHASE_FILL, LoadResString(33207, "Consultez le fichier d'aide (F1)"));
    ShowPhases(true);
    ShowItem(IDC_MASTER_CLUB, false);
  } else {
    ShowItem(IDC_MASTER_CLUB, HasMasterClubs(m_strSelectedFile));
    CheckButton(IDC_MASTER_CLUB, m_bUseMasterTeams ? 1 : 0);
    // Set even when the list is still loaded: OnLoadTimer then skips the reading and only fills
    // the box.
    SetTimer(kLoadTimer, kLoadDelayMs);
  }
  ShowItem(IDC_FILTER, IsNationalFile(m_strSelectedFile));
  ResetDetails();
  // 400 ms against 200 for the load lets the rows come first; OnSearchTimer selects nothing while
  // the box is empty.
  if (!m_strInitialSearch.empty()) SetTimer(kInitialSearchTimer, kInitialSearchDelayMs);
  SetFocusItem(IDC_SEARCH);
  return false;
}

void CDlgFedeList::ShowPhases(bool show) {
  for (int32_t id : kPhaseTexts) {
    ShowItem(id, show);
    // Greyed until their phase comes.
    EnableItem(id, false);
  }
}

// Each timer is killed before its handler runs, which makes it fire once and leaves alone any
// timer the handler sets, such as the search started at the end of a load.
void CDlgFedeList::OnTimer(uint32_t id) {
  if (id == kLoadTimer) {
    KillTimer(kLoadTimer);
    OnLoadTimer();
  } else if (id == kSearchTimer) {
    KillTimer(kSearchTimer);
    OnSearchTimer(false);
  } else if (id == kInitialSearchTimer) {
    KillTimer(kInitialSearchTimer);
    OnSearchTimer(true);
  }
}

void CDlgFedeList::OnLoadTimer() {
  CLicenseeList& list = GetLicenseeList();
  // An empty list is the sign that a file must be read.
  if (list.GetCount() == 0) {
    list.ClearRunnerList();
    EnableItem(IDC_PHASE_LOAD, true);
    if (!m_strSelectedFile.empty() && m_pDoc != nullptr) list.LoadRunnerFile(m_strSelectedFile, *m_pDoc);
    EnableItem(IDC_PHASE_SORT, true);
    list.SortRunnerList();
  }
  EnableItem(IDC_PHASE_FILL, true);
  // The box asks for the rows on screen only: no item is made per licensee.
  ui::ListControl& box = GetList(IDC_LIST);
  box.SetItemCount(static_cast<int32_t>(list.GetCount()));
  ResetDetails();
  box.ClearSelection();
  box.SetTopRow(0);
  SetFocusItem(IDC_SEARCH);
  for (int32_t phase : kPhaseTexts) ShowItem(phase, false);

  if (!m_strLicenseToSelect.empty()) {
    const CFedeRunnerList& runners = list.GetRunners();
    for (size_t i = 0; i < runners.size(); ++i) {
      // The first licensee with this licence is taken, and its last name goes into the edit fully
      // selected, so that the next key typed replaces it. When none matches, nothing is selected
      // and the edit is left as it was.
      if (runners[i]->m_strLicense != m_strLicenseToSelect) continue;
      SelectRow(static_cast<int32_t>(i), 2);
      SetItemText(IDC_SEARCH, runners[i]->m_strLastName);
      SetEditSel(IDC_SEARCH, 0, -1);
      SetFocusItem(IDC_SEARCH);
      break;
    }
  }
  ShowItem(IDC_LIST, true);
  // Handled last so that it wins over the licence above: the text goes back into the edit and the
  // search timer moves the selection 300 ms later.
  if (m_savedSearch) {
    SetItemText(IDC_SEARCH, *m_savedSearch);
    m_savedSearch.reset();
    SetTimer(kSearchTimer, kSearchDelayMs);
  }
}

void CDlgFedeList::OnSearchTimer(bool initial) {
  if (initial) {
    SetItemText(IDC_SEARCH, m_strInitialSearch);
  }
  const std::string text = GetItemText(IDC_SEARCH);
  const CLicenseeList& list = GetLicenseeList();
  // The list can be loaded while the box has no rows yet, so the smaller count decides which rows
  // may be selected.
  const size_t count = std::min(list.GetCount(), static_cast<size_t>(GetList(IDC_LIST).GetItemCount()));
  if (count > 0) {
    size_t row = list.FindFirstAtOrAfter(text);
    // A name beyond the last one selects the last row: with 500 rows, a result of 500 becomes 499.
    if (row >= count) row = count - 1;
    SelectRow(static_cast<int32_t>(row), 3);
  }
  if (initial) {
    const auto end = static_cast<int32_t>(text.size());
    SetEditSel(IDC_SEARCH, end, end);
  }
}

void CDlgFedeList::SelectRow(int32_t row, int32_t above) {
  ui::ListControl& box = GetList(IDC_LIST);
  // With 3 rows above, row 10 puts row 7 at the top, and row 1 puts row 0 there.
  box.SetTopRow(std::max(0, row - above));
  box.SetFocusedRow(row);
  box.SelectRow(row);
  ShowDetails(row);
}

// Null for a row outside the list, negative ones included. The licensee stays owned by the list,
// so the pointer must not be followed once the list is cleared or reloaded; OnOK copies what it
// needs.
const CFedeRunner* CDlgFedeList::RunnerAt(int32_t row) const {
  const CFedeRunnerList& runners = GetLicenseeList().GetRunners();
  if (row < 0 || static_cast<size_t>(row) >= runners.size()) return nullptr;
  return runners[static_cast<size_t>(row)].get();
}

void CDlgFedeList::ResetDetails() {
  for (int32_t id : kDetailTexts) SetItemText(id, "");
  const size_t count = GetLicenseeList().GetCount();
  char text[32];
  std::snprintf(text, sizeof text, "%d ", static_cast<int>(count));
  SetItemText(IDC_COUNT, text + LoadResString(32962, "Coureurs"));
}

void CDlgFedeList::ShowDetails(int32_t row) {
  const CFedeRunner* r = RunnerAt(row);
  if (r == nullptr) return;
  SetItemText(IDC_LAST_NAME, r->m_strLastName);
  SetItemText(IDC_FIRST_NAME, r->m_strFirstName);
  SetItemText(IDC_CLUB, r->m_strClubName);
  SetItemText(IDC_LICENSE, r->m_strLicense);
  SetItemText(IDC_LICENSE_TYPE, r->m_strLicenseType);
  SetItemText(IDC_NATION, r->m_strNation);
  SetItemText(IDC_RUNNER_ID, r->m_strExtraText);
  SetItemText(IDC_SEX, SexText(r->m_wSex));
  SetItemText(IDC_ADDRESS, r->m_strAddress1 + "\n" + r->m_strZipCode + " " + r->m_strTown + "\n" +
                               r->m_strCountry);
  const std::string code = LoadResString(33204, "Code");
  // A club without a number shows its code as unknown; a licensee without a club is shown as an
  // individual in the code's place.
  if (!r->m_strClubName.empty()) {
    SetItemText(IDC_CLUB_CODE, r->m_strClubNumber.empty() ? code + " " + Unknown()
                                                            : code + " " + r->m_strClubNumber);
  } else {
    SetItemText(IDC_CLUB_CODE, "<" + GetIndividualString() + ">");
    SetItemText(IDC_CLUB, "");
  }
  SetItemText(IDC_BIRTH_DATE, r->GetBirthDateText(g_bLangFR, '/'));
  // 0 stands for an unknown department; the others get at least two digits: 1 gives "01", 974
  // gives "974".
  if (r->m_wDepartment != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", r->m_wDepartment);
    SetItemText(IDC_DEPARTMENT, text);
  } else {
    SetItemText(IDC_DEPARTMENT, Unknown());
  }
}

std::string CDlgFedeList::GetCellText(int32_t row, int32_t subItem) const {
  const CFedeRunner* r = RunnerAt(row);
  if (r == nullptr) return {};
  switch (subItem) {
    case 0:
      return r->m_strLastName + " " + r->m_strFirstName;
    case 1:
      return std::string(1, GetSexInitial(r->m_wSex));
    case 2:
      return r->GetBirthDateText(g_bLangFR, '/');
    default:
      return r->m_strClubName;
  }
}

// Returns false for a row without a licensee and leaves both colours untouched. Otherwise the sex
// picks the colour: blue for 0, pink for 1, green for the rest. A selected row has white text on
// that colour, in a darker pink for 1.
bool CDlgFedeList::GetCellColors(int32_t row, int32_t /*subItem*/, bool selected, ui::Color& text,
                                 ui::Color& back) const {
  const CFedeRunner* r = RunnerAt(row);
  if (r == nullptr) return false;
  constexpr ui::Color kWhite = ui::Rgb(255, 255, 255);
  ui::Color colour = ui::Rgb(0, 128, 0);
  ui::Color selectedBack = colour;
  if (r->m_wSex == 0) {
    colour = selectedBack = ui::Rgb(0, 0, 128);
  } else if (r->m_wSex == 1) {
    colour = ui::Rgb(255, 0, 192);
    selectedBack = ui::Rgb(192, 0, 128);
  }
  text = selected ? kWhite : colour;
  back = selected ? selectedBack : kWhite;
  return true;
}

// m_strSelectedFile must already name the file to read. The list is emptied before the timer is
// set, otherwise OnLoadTimer would take it as loaded and read nothing.
void CDlgFedeList::StartReload() {
  GetLicenseeList().ClearRunnerList();
  GetList(IDC_LIST).SetItemCount(0);
  ResetDetails();
  ShowItem(IDC_MASTER_CLUB, HasMasterClubs(m_strSelectedFile));
  CheckButton(IDC_MASTER_CLUB, m_bUseMasterTeams ? 1 : 0);
  ShowItem(IDC_LIST, false);
  ShowPhases(true);
  SetTimer(kLoadTimer, kLoadDelayMs);
}

void CDlgFedeList::OnFileChange() {
  const int32_t index = GetCurSel(IDC_FILES);
  if (index < 0 || static_cast<size_t>(index) >= m_paths.size()) return;
  const std::string& path = m_paths[static_cast<size_t>(index)];
  // Choosing the same file again reads nothing; OnMasterClub clears the current path to get past
  // this test.
  if (path == m_strSelectedFile) return;
  m_savedSearch = GetItemText(IDC_SEARCH);
  m_strSelectedFile = path;
  ShowItem(IDC_FILTER, IsNationalFile(m_strSelectedFile));
  StartReload();
}

void CDlgFedeList::OnMasterClub() {
  const CFedeRunner* selected = RunnerAt(GetList(IDC_LIST).GetFirstSelectedRow());
  // The licence is copied now because the reload empties the list; afterwards the pointer is only
  // compared with null.
  if (selected != nullptr) m_strLicenseToSelect = selected->m_strLicense;
  m_bUseMasterTeams = !m_bUseMasterTeams;
  GetLicenseeList().SetUseMasterTeams(m_bUseMasterTeams);
  CheckButton(IDC_MASTER_CLUB, m_bUseMasterTeams ? 1 : 0);
  // The same file again, read with the other option.
  m_strSelectedFile.clear();
  OnFileChange();
  // The licensee chosen comes back by its licence: the search typed would move off it.
  if (selected != nullptr) m_savedSearch.reset();
}

void CDlgFedeList::OnFilter() {
  CLicenseeList& list = GetLicenseeList();
  CDlgFfaFilter filter;
  filter.SetFilter(list.GetNameFilter());
  if (filter.DoModal(this) != ui::IDOK) return;
  list.SetNameFilter(filter.GetFilter());
  StartReload();
}

// Cancel passes false, so the address option is stored only by OK, while the file and master club
// choices are stored either way. A failed write is reported and the remaining ones are still
// tried.
void CDlgFedeList::SaveSettings(bool withImportAddress) {
  if (withImportAddress) {
    m_bImportAddress = ui::Dialog::GetCheck(IDC_IMPORT_ADDRESS) != 0;
    if (!WriteSettingBool(kFedeListSection, "BImportRunnerListAddress", m_bImportAddress))
      ReportSettingNotSaved(kFedeListSection, "BImportRunnerListAddress");
  }
  if (!WriteSettingString(kFedeListSection, "RegionFile", m_strSelectedFile))
    ReportSettingNotSaved(kFedeListSection, "RegionFile");
  if (!WriteSettingInt(kFedeListSection, "UseMasterTeams", m_bUseMasterTeams ? 1 : 0))
    ReportSettingNotSaved(kFedeListSection, "UseMasterTeams");
}

void CDlgFedeList::OnOK() {
  // Saved before the selection is checked, so the choices are stored even if the dialog stays open
  // for want of a licensee.
  SaveSettings(true);
  const CFedeRunner* r = RunnerAt(GetList(IDC_LIST).GetFirstSelectedRow());
  if (r == nullptr) {
    if (m_bNoFile) {
      OnCancel();
      return;
    }
    AppMessageBox(LoadResString(32843, "Aucun coureur n'est sélectionné !"), ui::MB_OK | ui::MB_ICONWARNING);
    return;
  }
  m_result = *r;
  m_strResultBirthDate = r->GetBirthDateText(g_bLangFR, '/');
  g_fedeListPlace.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgFedeList::OnCancel() {
  SaveSettings(false);
  // The result is blank but for the last name, which carries the search text to the caller.
  m_result = CFedeRunner();
  m_result.m_strLastName = GetItemText(IDC_SEARCH);
  m_strResultBirthDate.clear();
  g_fedeListPlace.Remember(*this);
  EndDialog(ui::IDCANCEL);
}
