/*
 * Lets the user pick a sheet model and a group of runners, then prints a page for each runner
 * chosen. OnInitDialog fills the lists from the document and the settings, and the presets set
 * beforehand decide what is selected. "Imprimer" runs OnOK, which stores the model list, builds a
 * RunnerFilter in ReadFilter, takes new copies of the runners, narrows them with SelectRunners and
 * hands the result to the document. Races and clubs travel as addresses in the list item data. The
 * window place, browse folder and designer path are file-level state that outlives the dialog.
 */
#include "certificates/dlg_print_runner.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/paths.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

using DlgPrintRunner = CDlgPrintRunner;

CRunPosition g_printRunnerPosition;
std::string g_browseFolder;
std::string g_designer;

// The club list's values besides the clubs themselves.
constexpr intptr_t kAllClubs = -1;
// Club entries carry the address of their CTeam as item data. 0 casts to a null pointer, while -1
// is no address, so ReadFilter must test for it before the cast.
constexpr intptr_t kNoClub = 0;

// The two radio buttons need consecutive ids (1360 and 1361), because CheckRadioButton is given
// them as a range. The hint under the bib ranges starts hidden until ShowRangeChoice shows it.
ui::DialogTemplate PrintRunnerTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgPrintRunner::IDD;
  t.caption = "Impression Fiches Individuelles Coureurs";
  t.size = {330, 262};
  t.controls = {
      {ControlKind::GroupBox, -1, " Modèle ", 0, 0, 0, 4, 2, {7, 4, 323, 44}},
      {ControlKind::Static, -1, "Fichier :", 0, 0, 0, 1, 1, {14, 17, 46, 25}},
      {ControlKind::ComboEdit, DlgPrintRunner::IDC_MODEL, "", ui::CS_EXPAND, 0, 1, 2, 1, {48, 15, 296, 25}},
      {ControlKind::PushButton, DlgPrintRunner::IDC_BROWSE, "...", 0, 0, 3, 1, 1, {300, 15, 316, 25}},
      {ControlKind::PushButton, DlgPrintRunner::IDC_NEW_TEMPLATE, "Nouveau...", 0, 1, 1, 1, 1,
       {196, 28, 252, 40}},
      {ControlKind::PushButton, DlgPrintRunner::IDC_EDIT_MODEL, "Editer...", 0, 1, 2, 1, 1,
       {256, 28, 316, 40}},
      {ControlKind::GroupBox, -1, "Coureurs", 0, 2, 0, 4, 3, {7, 48, 323, 110}},
      {ControlKind::RadioButton, DlgPrintRunner::IDC_ALL, "Tous les coureurs", ui::CS_GROUP, 2, 0, 2, 1,
       {14, 59, 120, 69}},
      {ControlKind::RadioButton, DlgPrintRunner::IDC_BIBS, "Coureurs de dossard", 0, 3, 0, 1, 1,
       {14, 72, 100, 82}},
      {ControlKind::Edit, DlgPrintRunner::IDC_RANGES, "", ui::CS_MULTILINE | ui::CS_EXPAND, 3, 1, 3, 1,
       {104, 72, 316, 92}},
      {ControlKind::Static, DlgPrintRunner::IDC_RANGES_HINT,
       "Saisissez des tranches de dossard sous la forme 12/101-150/200-210/253", ui::CS_HIDDEN,
       4, 1, 3, 1, {104, 95, 316, 105}},
      {ControlKind::GroupBox, -1, " Filtres supplémentaires ", 0, 5, 0, 4, 7,
       {7, 114, 323, 234}},
      {ControlKind::Static, -1, "Course", 0, 5, 0, 1, 1, {14, 126, 60, 134}},
      {ControlKind::ComboDropList, DlgPrintRunner::IDC_RACE, "", 0, 5, 1, 3, 1, {64, 124, 316, 134}},
      {ControlKind::Static, -1, "et", 0, 6, 0, 1, 1, {14, 138, 30, 146}},
      {ControlKind::Static, -1, "Club", 0, 7, 0, 1, 1, {14, 150, 60, 158}},
      {ControlKind::ComboDropList, DlgPrintRunner::IDC_CLUB, "", 0, 7, 1, 3, 1, {64, 148, 316, 158}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_MEN, "Hommes", 0, 8, 0, 1, 1, {14, 164, 80, 174}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_WOMEN, "Femmes", 0, 8, 1, 1, 1, {84, 164, 150, 174}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_MIXED, "Mixte", 0, 8, 2, 1, 1, {154, 164, 220, 174}},
      {ControlKind::Static, -1, "et", 0, 8, 3, 1, 1, {224, 164, 240, 174}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_LICENSED, "Licenciés", 0, 9, 0, 1, 1, {14, 178, 80, 188}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_UNLICENSED, "Non licenciés", 0, 9, 1, 1, 1,
       {84, 178, 160, 188}},
      {ControlKind::Static, -1, "et", 0, 9, 3, 1, 1, {224, 178, 240, 188}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_ARRIVED, "Arrivés", 0, 10, 0, 1, 1, {14, 192, 80, 202}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_NOT_ARRIVED, "Non arrivés", 0, 10, 1, 1, 1,
       {84, 192, 150, 202}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_STOPPED, "Abandon", 0, 10, 2, 1, 1, {154, 192, 220, 202}},
      {ControlKind::CheckBox, DlgPrintRunner::IDC_DISQUALIFIED, "Disqualifiés", 0, 10, 3, 1, 1,
       {224, 192, 300, 202}},
      {ControlKind::Static, -1, "Organisme", 0, 11, 0, 1, 1, {14, 208, 60, 216}},
      {ControlKind::ComboEdit, DlgPrintRunner::IDC_ORGANISATION, "", ui::CS_SORT, 11, 1, 1, 1,
       {64, 206, 160, 216}},
      {ControlKind::Static, -1, "Sponsor", 0, 11, 2, 1, 1, {166, 208, 200, 216}},
      {ControlKind::ComboEdit, DlgPrintRunner::IDC_SPONSOR, "", ui::CS_SORT, 11, 3, 1, 1, {204, 206, 316, 216}},
      {ControlKind::DefPushButton, ui::IDOK, "Imprimer", 0, 12, 2, 1, 1, {214, 242, 264, 256}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 12, 3, 1, 1, {270, 242, 320, 256}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(PrintRunnerTemplate);

// Compares the last four characters, ignoring case: "Fiche.RTF" gives ".rtf" and matches. The
// length is tested first because size() is unsigned: for a path of three characters, size() - 4
// would wrap to a huge position and substr would throw.
bool IsRtfModel(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".rtf";
}

std::string PrintRunnerUpper(std::string text) {
  MakeUpper(text);
  return text;
}

// Entries in the order of their names, ignoring case (the same name keeps its order).
std::vector<std::pair<std::string, intptr_t>> SortedByName(
    std::vector<std::pair<std::string, intptr_t>> entries) {
  // Upper case serves only for the comparison; the entries keep their spelling. "alpha", "Beta",
  // "ALPHA" becomes "alpha", "ALPHA", "Beta".
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return PrintRunnerUpper(a.first) < PrintRunnerUpper(b.first);
  });
  return entries;
}

// Starts a helper program without waiting; a failed start is told.
void StartHelper(const std::vector<std::string>& argv) {
  // A result of 0 means the program started. argv[0] also names the program in the message, so the
  // list must not be empty.
  if (platform::SpawnProcess(argv, false) == 0) return;
  static_cast<void>(AppMessageBox("Impossible de lancer \"" + argv[0] + "\".",
                                  ui::MB_ICONEXCLAMATION));
}

}  // namespace

// The two model handlers keep m_strModel in step with the combo box, since OnEditModel and
// OnBrowse work from the member and not from the control.
CDlgPrintRunner::CDlgPrintRunner() : ui::Dialog(PrintRunnerTemplate()) {
  OnClicked(IDC_BROWSE, [this] { OnBrowse(); });
  OnClicked(IDC_NEW_TEMPLATE, [this] { OnNewTemplate(); });
  OnClicked(IDC_EDIT_MODEL, [this] { OnEditModel(); });
  OnClicked(IDC_ALL, [this] { ShowRangeChoice(); });
  OnClicked(IDC_BIBS, [this] {
    ShowRangeChoice();
    SetFocusItem(IDC_RANGES);
  });
  On(IDC_MODEL, ui::Notify::TextChanged, [this] { m_strModel = GetItemText(IDC_MODEL); });
  On(IDC_MODEL, ui::Notify::SelChanged, [this] {
    const int32_t index = GetCurSel(IDC_MODEL);
    if (index >= 0) m_strModel = GetString(IDC_MODEL, index);
  });
}

CDlgPrintRunner::~CDlgPrintRunner() = default;

void CDlgPrintRunner::SetDesignerProgram(std::string path) { g_designer = std::move(path); }

std::string CDlgPrintRunner::GetDesignerProgram() {
  return g_designer.empty() ? GetProgramFolder() + "/Lumadrex" : g_designer;
}

std::vector<std::string> CDlgPrintRunner::NewTemplateCommand() {
  return {GetDesignerProgram(), "--newfile"};
}

std::vector<std::string> CDlgPrintRunner::EditTemplateCommand(const std::string& model) {
  // "--" ends the switches: a model named "--ping" is a file.
  return {GetDesignerProgram(), "--", model};
}

void CDlgPrintRunner::ForgetPosition() {
  g_printRunnerPosition.Forget();
  g_browseFolder.clear();
}

bool CDlgPrintRunner::OnInitDialog() {
  g_printRunnerPosition.Place(*this);
  // Races and clubs by name after their "all" entries, which always come first. The names are
  // read under the lock (a detection may add a club at any moment), the lists filled after.
  if (m_pDoc != nullptr) {
    std::vector<std::pair<std::string, intptr_t>> races;
    std::vector<std::pair<std::string, intptr_t>> clubs;
    std::vector<std::string> markers;
    std::vector<std::string> sponsors;
    {
      // The lock lasts to the end of this block. Races and clubs are kept as plain addresses that
      // the dialog does not own; for markers and sponsors the name is enough, because the filter
      // receives them as text.
      CDocLocker lock("CDlgPrintRunner");
      for (const auto& race : m_pDoc->GetRaceList())
        races.emplace_back(race->m_strName, reinterpret_cast<intptr_t>(race.get()));
      for (const auto& club : m_pDoc->GetTeamList())
        clubs.emplace_back(club->m_strName, reinterpret_cast<intptr_t>(club.get()));
      for (const auto& marker : m_pDoc->GetMarkerList()) markers.push_back(marker->m_strName);
      for (const auto& sponsor : m_pDoc->GetSponsorList()) sponsors.push_back(sponsor->m_strName);
    }
    // With a single race there is no "all" entry, so row 0 is that race and the filter names it.
    // With two or more, row 0 has the value 0, which ReadFilter turns into a null race.
    if (races.size() > 1) AddEntry(IDC_RACE, "<<" + LoadResString(33351, "Toutes les Courses") + ">>", 0);
    for (const auto& [name, value] : SortedByName(std::move(races))) AddEntry(IDC_RACE, name, value);
    AddEntry(IDC_CLUB, "<<" + LoadResString(33350, "Tous les Clubs") + ">>", kAllClubs);
    AddEntry(IDC_CLUB, "<" + GetIndividualString() + ">", kNoClub);
    for (const auto& [name, value] : SortedByName(std::move(clubs))) AddEntry(IDC_CLUB, name, value);
    for (const std::string& name : markers) AddString(IDC_ORGANISATION, name);
    for (const std::string& name : sponsors) AddString(IDC_SPONSOR, name);
  }
  SetCurSel(IDC_RACE, 0);
  SetCurSel(IDC_CLUB, 0);
  SetItemText(IDC_ORGANISATION, m_strOrganisation);
  SetItemText(IDC_SPONSOR, m_strSponsor);

  // A missing or negative count gives an empty list, and a large one is capped at kMaxModels. A
  // count of 3 reads RM0, RM1 and RM2. A path whose file is gone is left out, so the next
  // RememberModels writes the list without it.
  const int32_t count = GetSettingInt(kModelsSection, "ModelsCount", 0);
  for (int32_t i = 0; i < std::min(count, kMaxModels); ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "RM%d", i);
    const std::string path = GetSettingString(kModelsSection, key, "");
    if (!path.empty() && platform::FileExists(path)) AddString(IDC_MODEL, path);
  }
  // The last model is shown even if its file no longer exists; OnEditModel looks for the file
  // before opening it.
  m_strModel = GetSettingString(kModelsSection, "LastModel", "");
  SetItemText(IDC_MODEL, m_strModel);

  for (const int32_t id : {IDC_MEN, IDC_WOMEN, IDC_MIXED, IDC_LICENSED, IDC_UNLICENSED,
                           IDC_ARRIVED, IDC_NOT_ARRIVED, IDC_STOPPED, IDC_DISQUALIFIED})
    CheckButton(id, 1);

  // A bib preset wins over a range preset: bib 42 with the ranges "1-10" selects the bib choice
  // and shows "42". With neither, all runners are selected.
  if (m_nBib != 0) {
    CheckRadioButton(IDC_ALL, IDC_BIBS, IDC_BIBS);
    SetItemText(IDC_RANGES, std::to_string(m_nBib));
  } else if (m_strRanges.empty()) {
    CheckRadioButton(IDC_ALL, IDC_BIBS, IDC_ALL);
  } else {
    CheckRadioButton(IDC_ALL, IDC_BIBS, IDC_BIBS);
    SetItemText(IDC_RANGES, m_strRanges);
  }
  ShowRangeChoice();
  // The preset race is found by its address, so it must be the very object held in the document's
  // race list. If no row matches, row 0 stays selected.
  if (m_pRace != nullptr) {
    for (int32_t i = 0; i < GetCount(IDC_RACE); ++i)
      if (GetItemData(IDC_RACE, i) == reinterpret_cast<intptr_t>(m_pRace)) SetCurSel(IDC_RACE, i);
  }
  return true;
}

// Works out both states from the bib radio button alone, so it can be called after any change.
// Disabling the field does not clear the ranges typed in it.
void CDlgPrintRunner::ShowRangeChoice() {
  const bool ranges = GetCheck(IDC_BIBS) != 0;
  EnableItem(IDC_RANGES, ranges);
  ShowItem(IDC_RANGES_HINT, ranges);
}

void CDlgPrintRunner::OnBrowse() {
  if (g_browseFolder.empty()) g_browseFolder = GetProgramFolder();
  std::string path = m_strModel;
  if (!PromptForFileByExtension(
          path, g_browseFolder, true, "Sélectionnez un fichier modèle",
          "Fichiers Lumadrex (*.tarn)\t*.tarn\tFichiers RTF (*.rtf)\t*.rtf\tTous les fichiers\t*.*",
          0))
    return;
  const std::string upper = PrintRunnerUpper(path);
  // Older entries for the same path go before it is inserted at the top. The loop runs backwards
  // because a deletion shifts the rows after it, and a forward loop would skip one.
  for (int32_t i = GetCount(IDC_MODEL) - 1; i >= 0; --i)
    if (PrintRunnerUpper(GetString(IDC_MODEL, i)) == upper) DeleteString(IDC_MODEL, i);
  InsertString(IDC_MODEL, 0, path);
  m_strModel = path;
  SetItemText(IDC_MODEL, path);
}

void CDlgPrintRunner::OnNewTemplate() { StartHelper(NewTemplateCommand()); }

// An empty path or a missing file ends here without a message. An RTF model opens in the system's
// default program, any other file in the designer.
void CDlgPrintRunner::OnEditModel() {
  if (m_strModel.empty() || !platform::FileExists(m_strModel)) return;
  if (IsRtfModel(m_strModel)) {
    if (platform::OpenWithDefaultApp(m_strModel) != 0)
      static_cast<void>(AppMessageBox("Impossible d'ouvrir \"" + m_strModel + "\".",
                                      ui::MB_ICONEXCLAMATION));
    return;
  }
  StartHelper(EditTemplateCommand(m_strModel));
}

// Stores the model list, then refreshes the members from the controls. ReadFilter takes the
// organisation and sponsor from those members, so OnOK must call this first. The models are
// therefore remembered even when the filter is then refused.
void CDlgPrintRunner::RememberModels() {
  // With 12 rows, RM0 to RM9 are written and the last two rows are dropped. With fewer rows than
  // before, old higher keys stay in the settings, but ModelsCount keeps them from being read.
  const int32_t count = std::min(GetCount(IDC_MODEL), kMaxModels);
  static_cast<void>(WriteSettingInt(kModelsSection, "ModelsCount", count));
  for (int32_t i = 0; i < count; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "RM%d", i);
    static_cast<void>(WriteSettingString(kModelsSection, key, GetString(IDC_MODEL, i)));
  }
  m_strModel = GetItemText(IDC_MODEL);
  m_strOrganisation = GetItemText(IDC_ORGANISATION);
  m_strSponsor = GetItemText(IDC_SPONSOR);
  static_cast<void>(WriteSettingString(kModelsSection, "LastModel", m_strModel));
}

// Stops at the first problem, so there is at most one message per attempt. After false the filter
// may be half filled and must not be used.
bool CDlgPrintRunner::ReadFilter(RunnerFilter& filter) {
  filter.useRanges = GetCheck(IDC_BIBS) != 0;
  if (filter.useRanges) {
    // Parsed only when the bib choice is active, so badly formed text left in the disabled field
    // does not block a print of all runners.
    switch (ParseBibRanges(GetItemText(IDC_RANGES), filter.ranges)) {
      case BibRangesResult::Ok:
        break;
      case BibRangesResult::BadlyFormed:
        static_cast<void>(AppMessageBox(
            LoadResString(32951, "La liste des dossard à exclure est mal formulée !\nCorrigez la "
                                 "et recommencez..."),
            ui::MB_ICONEXCLAMATION));
        return false;
      case BibRangesResult::TooMany: {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Trop de coureurs sélectionnés pour cette opération (max: %d)\nToo many "
                      "runners for this operation (max: %d)\n",
                      static_cast<int>(kMaxBibRanges), static_cast<int>(kMaxBibRanges));
        static_cast<void>(AppMessageBox(text, ui::MB_ICONEXCLAMATION));
        return false;
      }
    }
  }
  const int32_t race = GetCurSel(IDC_RACE);
  const int32_t club = GetCurSel(IDC_CLUB);
  if (race < 0 || club < 0) return false;
  // Any one sex is a choice: "Mixte" alone prints the mixed runners.
  if (GetCheck(IDC_MEN) == 0 && GetCheck(IDC_WOMEN) == 0 && GetCheck(IDC_MIXED) == 0) {
    ShowControlBalloon(*this, 32881, IDC_MEN);
    return false;
  }
  if (GetCheck(IDC_LICENSED) == 0 && GetCheck(IDC_UNLICENSED) == 0) {
    ShowControlBalloon(*this, 32882, IDC_LICENSED);
    return false;
  }
  // Each checked box adds its own bit: Hommes, Licenciés and Arrivés alone give kFilterMen |
  // kFilterLicensed | kFilterArrived. Unlike sex and licence, the four arrival boxes may all be
  // clear, and flags then holds none of their bits.
  const std::pair<int32_t, uint32_t> boxes[] = {
      {IDC_MEN, kFilterMen},           {IDC_WOMEN, kFilterWomen},
      {IDC_LICENSED, kFilterLicensed}, {IDC_UNLICENSED, kFilterUnlicensed},
      {IDC_ARRIVED, kFilterArrived},   {IDC_NOT_ARRIVED, kFilterNotArrived},
      {IDC_DISQUALIFIED, kFilterDisqualified}, {IDC_STOPPED, kFilterStopped},
      {IDC_MIXED, kFilterMixed}};
  filter.flags = 0;
  for (const auto& [id, flag] : boxes)
    if (GetCheck(id) != 0) filter.flags |= flag;
  filter.race = reinterpret_cast<const CCourse*>(GetItemData(IDC_RACE, race));
  const intptr_t clubValue = GetItemData(IDC_CLUB, club);
  // "All clubs" and "no club" both give a null club, and oneClub tells them apart: -1 gives false,
  // 0 gives true with a null club, and an address gives true with that club.
  filter.oneClub = clubValue != kAllClubs;
  filter.club = filter.oneClub ? reinterpret_cast<const CTeam*>(clubValue) : nullptr;
  filter.organisation = m_strOrganisation;
  filter.sponsor = m_strSponsor;
  return true;
}

// The returns before EndDialog leave the dialog open so that the choices can be corrected.
// Answering no to the page question still closes it, without a print.
void CDlgPrintRunner::OnOK() {
  RememberModels();
  RunnerFilter filter;
  if (!ReadFilter(filter)) return;
  // The runners as they are now, copied under a short lock: detections that came while the
  // dialog was open are in their ranks.
  m_copies.clear();
  {
    ui::WaitCursor wait;
    // If the copier fails, a partly filled list is thrown away, and the empty choice then ends in
    // the "no runner" message.
    if (m_makeCopies && !m_makeCopies(m_copies)) m_copies.clear();
  }
  // Plain pointers for SelectRunners; m_copies keeps the ownership. It must stay filled, and the
  // dialog object alive, until the print call at the end has returned.
  std::vector<CRunner*> runners;
  runners.reserve(m_copies.size());
  for (const auto& copy : m_copies) runners.push_back(copy.get());
  const std::vector<CRunner*> chosen = SelectRunners(runners, filter);
  if (chosen.empty()) {
    static_cast<void>(AppMessageBox(
        LoadResString(33285, "Aucun coureur n'est concerné par votre sélection !"),
        ui::MB_ICONEXCLAMATION));
    return;
  }
  g_printRunnerPosition.Remember(*this);
  // A single runner prints without a question; two or more need a yes. The count is passed twice,
  // once for runners and once for pages.
  bool print = chosen.size() == 1;
  if (!print) {
    const int count = static_cast<int>(chosen.size());
    const std::string question = FormatResString(
        33286, "%d sont coureurs concernés par votre sélection!\n\nImprimer ces %d pages ?",
        count, count);
    print = AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
  }
  // The dialog is closed before the print: the run shows its own progress.
  EndDialog(ui::IDOK);
  if (print && m_pDoc != nullptr) m_pDoc->PrintRunnersWithModel(chosen, m_strModel);
}

void CDlgPrintRunner::OnCancel() {
  g_printRunnerPosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}
