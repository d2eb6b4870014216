/*
 * Runs the entry form of a runner, either to edit one or to type in several in a row.
 * RunRunnerDialog hands over the document and its lists, LoadFromRunner copies the runner into
 * m_entry, and OnInitDialog shows that copy. Handlers keep club, race, sex and category in m_entry
 * current, since other fields depend on them; ControlsToData collects most of the rest. OnOK
 * checks and commits the entry, then closes, or for new runners clears the entry and runs
 * OnInitDialog again for the next one. List items carry raw pointers to clubs and races. Document
 * lists are copied under a lock before controls are filled from them.
 */
#include "dialogs/dlg_runner.h"

#include <algorithm>
#include <cstdio>

#include "controls/run_position.h"
#include "dialogs/dlg_merge.h"
#include "dialogs/dlg_runner_internal.h"
#include "dialogs/dlg_select_nation.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/reference_lists.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

// Remembered by the whole program, on the user-interface thread: every opening of the dialog
// proposes the bib after the last one typed, in the race last typed, where the dialog was left.
int32_t g_nLastBib = 0;
// Held by name rather than as a pointer, so it stays harmless if the race is gone at the next
// opening: FillRaceList looks it up and falls back when it is not found.
std::string g_strLastRaceName;
CRunPosition g_runnerPosition;

// Lays the form out on a grid given by row and column, apart from the information list and the
// buttons, whose rectangles are written by hand.
ui::DialogTemplate RunnerTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgRunner::IDD;
  t.caption = "Coureur";
  t.size = {501, 331};
  // Six columns of 80 units, rows of 13: the place each control had in the original window.
  auto add = [&t](ControlKind kind, int32_t id, const char* text, uint32_t style, int32_t row,
                  int32_t col, int32_t span = 1) {
    // Row 2, column 1, span 1 gives left 86, top 32, right 162 and bottom 43. The 4 units taken
    // off the width leave a gap before the next column.
    const int32_t left = 6 + col * 80;
    const int32_t top = 6 + row * 13;
    t.controls.push_back(
        {kind, id, text, style, row, col, span, 1, {left, top, left + span * 80 - 4, top + 11}});
  };
  auto group = [&t](const char* text, int32_t row, int32_t rows) {
    // A frame spans all six columns and starts 4 units above its first row: row 5 with 3 rows runs
    // from 67 to 106.
    t.controls.push_back({ControlKind::GroupBox,
                          -1,
                          text,
                          0,
                          row,
                          0,
                          6,
                          rows,
                          {2, 2 + row * 13, 499, 2 + (row + rows) * 13}});
  };
  auto label = [&add](const char* text, int32_t row, int32_t col) {
    add(ControlKind::Static, -1, text, 0, row, col);
  };
  using CDlg = CDlgRunner;
  group("&Identification", 0, 5);
  add(ControlKind::Static, CDlg::IDC_LAST_NAME_LABEL, "Nom :", 0, 0, 0);
  add(ControlKind::Edit, CDlg::IDC_LAST_NAME, "", 0, 0, 1, 2);
  add(ControlKind::Static, CDlg::IDC_FIRST_NAME_LABEL, "Prénom :", 0, 0, 3);
  add(ControlKind::Edit, CDlg::IDC_FIRST_NAME, "", 0, 0, 4, 2);
  label("Sexe :", 1, 0);
  add(ControlKind::ComboDropList, CDlg::IDC_SEX, "", 0, 1, 1);
  add(ControlKind::Static, CDlg::IDC_NATION_LABEL, "Nationalité :", 0, 1, 2);
  add(ControlKind::Edit, CDlg::IDC_NATION, "", ui::CS_CENTER, 1, 3);
  add(ControlKind::PushButton, CDlg::IDC_CHOOSE_NATION, "...", 0, 1, 4);
  label("Né(e) le :", 2, 0);
  add(ControlKind::Edit, CDlg::IDC_BIRTH_DATE, "", 0, 2, 1);
  add(ControlKind::Static, -1, "jj/mm/aaaa", ui::CS_GREYED, 2, 2);
  label("Catégorie :", 2, 3);
  add(ControlKind::ComboDropList, CDlg::IDC_CATEGORY, "", 0, 2, 4, 2);
  label("N° &Licence :", 3, 0);
  add(ControlKind::Edit, CDlg::IDC_LICENSE, "", 0, 3, 1);
  label("Type:", 3, 2);
  add(ControlKind::ComboDropList, CDlg::IDC_LICENSE_TYPE, "", 0, 3, 3);
  add(ControlKind::CheckBox, CDlg::IDC_LICENSE_WITHOUT_NUMBER,
      "Licencié mais n° de licence inconnu", 0, 3, 4, 2);
  label("&Pass Comp.:", 4, 0);
  add(ControlKind::Edit, CDlg::IDC_COMPETITION_PASS, "", 0, 4, 1);
  label("RID", 4, 2);
  add(ControlKind::Static, CDlg::IDC_RUNNER_ID, "", 0, 4, 3);
  add(ControlKind::Static, CDlg::IDC_CATEGORY_ICON, "(!)", ui::CS_HIDDEN, 4, 4);
  add(ControlKind::Static, CDlg::IDC_CATEGORY_WARNING,
      "Incompatibilité de l'année de naissance et de la catégorie ?", ui::CS_HIDDEN, 4, 5);
  group("&Adresse", 5, 3);
  label("Adresse :", 5, 0);
  add(ControlKind::Edit, CDlg::IDC_ADDRESS1, "", 0, 5, 1, 2);
  add(ControlKind::Edit, CDlg::IDC_ADDRESS2, "", 0, 5, 3, 3);
  label("Code :", 6, 0);
  add(ControlKind::Edit, CDlg::IDC_ZIP_CODE, "", 0, 6, 1);
  label("Ville :", 6, 2);
  add(ControlKind::Edit, CDlg::IDC_TOWN, "", 0, 6, 3);
  label("Etat :", 6, 4);
  add(ControlKind::Edit, CDlg::IDC_STATE, "", 0, 6, 5);
  label("Pays :", 7, 0);
  add(ControlKind::Edit, CDlg::IDC_COUNTRY, "", 0, 7, 1);
  label("Tel :", 7, 2);
  add(ControlKind::Edit, CDlg::IDC_PHONE, "", 0, 7, 3);
  label("e-mail :", 7, 4);
  add(ControlKind::Edit, CDlg::IDC_EMAIL, "", 0, 7, 5);
  group(" &Compétition ", 8, 3);
  label("Club :", 8, 0);
  add(ControlKind::ComboDropList, CDlg::IDC_CLUB, "", ui::CS_SORT, 8, 1, 2);
  add(ControlKind::PushButton, CDlg::IDC_NEW_CLUB, "Nouveau...", 0, 8, 3);
  label("Organisme :", 8, 4);
  add(ControlKind::ComboEdit, CDlg::IDC_MARKER, "", ui::CS_SORT, 8, 5);
  label("Course :", 9, 0);
  add(ControlKind::ComboDropList, CDlg::IDC_RACE, "", ui::CS_SORT, 9, 1, 2);
  add(ControlKind::PushButton, CDlg::IDC_NEW_RACE, "Nouveau...", 0, 9, 3);
  label("Sponsor :", 9, 4);
  add(ControlKind::ComboEdit, CDlg::IDC_SPONSOR, "", ui::CS_SORT, 9, 5);
  add(ControlKind::CheckBox, CDlg::IDC_DISQUALIFIED, "Dis&qualifié", 0, 10, 0);
  add(ControlKind::CheckBox, CDlg::IDC_STOPPED, "A&bandon", 0, 10, 1);
  add(ControlKind::CheckBox, CDlg::IDC_STARTED, "Partant", 0, 10, 2);
  label("Palmarès :", 10, 3);
  add(ControlKind::Edit, CDlg::IDC_AWARDS, "", ui::CS_MULTILINE, 10, 4, 2);
  group("&Dossard et Temps", 11, 2);
  label("Numéro :", 11, 0);
  add(ControlKind::Edit, CDlg::IDC_BIB, "", 0, 11, 1);
  label("Temps :", 11, 2);
  add(ControlKind::Edit, CDlg::IDC_TIME, "", 0, 11, 3);
  add(ControlKind::Static, CDlg::IDC_REFERENCE, "(référence)", 0, 11, 4, 2);
  add(ControlKind::CheckBox, CDlg::IDC_PAID, "Cotisation pa&yée", 0, 12, 0);
  add(ControlKind::CheckBox, CDlg::IDC_INVITED, "In&vité", 0, 12, 1);
  add(ControlKind::CheckBox, CDlg::IDC_MEDICAL, "Certif. &Médical", 0, 12, 2);
  add(ControlKind::CheckBox, CDlg::IDC_PUBLICATION, "Autor. Publication", 0, 12, 3);
  add(ControlKind::CheckBox, CDlg::IDC_SEND_RESULTS, "Demande d'envoi des classements", 0, 12, 4,
      2);
  group("&Organisation", 13, 1);
  t.controls.push_back({ControlKind::ListControl,
                        CDlg::IDC_INFO_LIST,
                        "List1",
                        ui::CS_EXPAND,
                        13,
                        0,
                        6,
                        1,
                        {8, 182, 493, 292}});
  // The row number places the buttons in the grid, while their rectangles start at 300 instead of
  // the 188 that row 14 would give, because the list above ends at 292.
  const int32_t buttons = 14;
  const struct {
    ControlKind kind;
    int32_t id;
    const char* text;
  } row[] = {{ControlKind::PushButton, CDlg::IDC_FILES, "<<<  &Fichiers..."},
             {ControlKind::PushButton, CDlg::IDC_PASTE, "<<<  Presse Papier"},
             {ControlKind::PushButton, CDlg::IDC_SAVE, "Sauvegarder"},
             {ControlKind::PushButton, CDlg::IDC_LOCK_MODE, "Verrouillage champs"},
             {ControlKind::DefPushButton, ui::IDOK, "OK"},
             {ControlKind::PushButton, ui::IDCANCEL, "Annuler"}};
  // The bound has to equal the number of entries in the array above.
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t left = 6 + i * 80;
    t.controls.push_back(
        {row[i].kind, row[i].id, row[i].text, 0, buttons, i, 1, 1, {left, 300, left + 76, 314}});
  }
  return t;
}
RIMBO_DIALOG_TEMPLATE(RunnerTemplate);

// The longest value, -2147483648, takes 11 characters and the closing zero, so 16 are enough.
std::string FormatInt(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

// Used on the awards text both when it is loaded and when it is saved, so quotes typed in the
// field do not reach the runner.
std::string WithoutQuotes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}

// The label read as a caption: trailing blanks and colons gone.
std::string CaptionStem(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
  // "Coureur :" gives "Coureur", to which the two-name mode adds its number; a text of blanks and
  // colons alone gives an empty one.
  return text;
}

// A 16 x 16 picture from rows of characters: '.' transparent, others from the palette.
ui::Picture IconFromRows(const char* const (&rows)[16],
                         const std::array<std::pair<char, uint32_t>, 4>& palette) {
  ui::Picture picture;
  picture.width = 16;
  picture.height = 16;
  // Pixels start at 0, fully transparent, so a character that is not in the palette stays
  // transparent too.
  picture.argb.assign(256, 0);
  for (size_t y = 0; y < 16; ++y) {
    // A row shorter than 16 characters ends at its zero and leaves the rest transparent. Pixels
    // are stored row by row: x 2 of row 1 is index 18.
    for (size_t x = 0; x < 16 && rows[y][x] != '\0'; ++x) {
      for (const auto& [code, argb] : palette)
        if (rows[y][x] == code) picture.argb[y * 16 + x] = argb;
    }
  }
  return picture;
}

// A padlock: its shackle, closed or open, over the body both share.
ui::Picture Padlock(const std::array<const char*, 7>& shackle) {
  // These 9 rows follow the 7 of the shackle to make the 16 that IconFromRows requires.
  static constexpr std::array<const char*, 9> kBody = {
      "..kkkkkkkkkkkk..", "..kyyyyyyyyyyk..", "..kyyyyKKyyyyk..",
      "..kyyyyKKyyyyk..", "..kyyyyyKyyyyk..", "..kyyyyyKyyyyk..",
      "..kyyyyyyyyyyk..", "..kkkkkkkkkkkk..", "................"};
  const char* rows[16];
  std::copy(shackle.begin(), shackle.end(), rows);
  std::copy(kBody.begin(), kBody.end(), rows + shackle.size());
  return IconFromRows(rows,
                      {{{'k', 0xFF404040u}, {'y', 0xFFE0B020u}, {'K', 0xFF202020u}, {'.', 0u}}});
}

// The lock button's padlock.
ui::Picture LockIcon() {
  return Padlock({"................", ".....kkkkkk.....", "....kk....kk....", "...kk......kk...",
                  "...k........k...", "...k........k...", "...k........k..."});
}

// The save button's disk.
ui::Picture SaveIcon() {
  static const char* const rows[16] = {
      "................", ".kkkkkkkkkkkkkk.", ".kbbwwwwwwwwbbk.", ".kbbwwwwwwwwbbk.",
      ".kbbwwwwwwwwbbk.", ".kbbwwwwwwwwbbk.", ".kbbbbbbbbbbbbk.", ".kbbbbbbbbbbbbk.",
      ".kbbkkkkkkkkbbk.", ".kbbkwwkkkkkbbk.", ".kbbkwwkkkkkbbk.", ".kbbkwwkkkkkbbk.",
      ".kbbkkkkkkkkbbk.", ".kkkkkkkkkkkkkk.", "................", "................"};
  return IconFromRows(rows,
                      {{{'k', 0xFF303030u}, {'b', 0xFF3060C0u}, {'w', 0xFFF0F0F0u}, {'.', 0u}}});
}

// An upper-case edit: what is typed is shown in capitals, the caret where it was.
void KeepUpperCase(ui::Dialog& dlg, int32_t id) {
  std::string text = dlg.GetItemText(id);
  const std::string typed = text;
  MakeUpperAnsi(text);
  // Setting the text can raise the change notification that led here. The second pass finds the
  // text already in capitals and stops at this test.
  if (text == typed) return;
  // Read before the text is replaced, since replacing it may move the caret.
  const platform::Point sel = dlg.GetEditSel(id);
  dlg.SetItemText(id, text);
  dlg.SetEditSel(id, sel.x, sel.y);
}

// The names and objects of a competition list, copied under a short lock: the competition's
// lists grow from other threads.
template <typename List>
auto CopyNamed(const List* list) {
  // The names are copies, but the objects are plain pointers still owned by the document. The lock
  // covers this copy alone and is released before the slower filling of the controls. A null list
  // gives an empty result.
  std::vector<std::pair<std::string, typename List::value_type::element_type*>> named;
  if (list != nullptr) {
    CDocLocker lock("NewRunner");
    for (const auto& item : *list) named.emplace_back(item->m_strName, item.get());
  }
  return named;
}

// The names into the list control, each with its object.
template <typename T>
void AddNamed(ui::Dialog& dlg, int32_t id, const std::vector<std::pair<std::string, T*>>& named) {
  for (const auto& [name, item] : named) {
    // The object is attached at the index AddString returns, because a sorted list may put the
    // name anywhere, not at the end.
    const int32_t at = dlg.AddString(id, name);
    dlg.SetItemData(id, at, reinterpret_cast<intptr_t>(item));
  }
}

}  // namespace

namespace runner_dialog {

// The pointer over an unlocked field: a click locks it.
ui::Picture LockCursor() { return LockIcon(); }

// The pointer over a locked field: the padlock open, a click unlocks it.
ui::Picture UnlockCursor() {
  return Padlock({".....kkkkkk.....", "....kk....kk....", "...kk......kk...", "...k........k...",
                  "...k............", "...k............", "...k............"});
}

}  // namespace runner_dialog

// Connects the controls to their handlers. Handlers that refill a list or apply a rule read
// m_entry, so those for race, sex and club first store the new choice there.
CDlgRunner::CDlgRunner() : ui::Dialog(RunnerTemplate()) {
  // OnInitDialog runs again after each new runner; this flag lets it do its one-time work on the
  // first pass only.
  m_bFirstInitDone = false;
  OnClicked(IDC_SAVE, [this] { OnSaveCompetition(); });
  OnClicked(IDC_LOCK_MODE, [this] { OnLockMode(); });
  On(IDC_RACE, ui::Notify::SelChanged, [this] { OnRaceChanged(); });
  On(IDC_CLUB, ui::Notify::SelChanged, [this] { OnClubChanged(); });
  On(IDC_SEX, ui::Notify::SelChanged, [this] { OnSexChanged(); });
  // Two runners' names are typed as they are; one runner's last name in capitals.
  On(IDC_LAST_NAME, ui::Notify::TextChanged, [this] {
    if (!g_bUseTwoNames) KeepUpperCase(*this, IDC_LAST_NAME);
  });
  On(IDC_NATION, ui::Notify::TextChanged, [this] { KeepUpperCase(*this, IDC_NATION); });
  On(IDC_FIRST_NAME, ui::Notify::TextChanged, [this] { OnFirstNameChanged(); });
  On(IDC_BIRTH_DATE, ui::Notify::TextChanged, [this] { OnBirthDateChanged(); });
  On(IDC_CATEGORY, ui::Notify::SelChanged, [this] { UpdateCategoryWarning(); });
  On(IDC_LICENSE_TYPE, ui::Notify::SelChanged, [this] { OnLicenseTypeChanged(); });
  OnClicked(IDC_LICENSE_WITHOUT_NUMBER, [this] { OnLicenseWithoutNumber(); });
  On(IDC_LICENSE, ui::Notify::TextChanged, [this] { OnLicenseNumberChanged(); });
  OnClicked(IDC_NEW_CLUB, [this] { OnNewClub(); });
  OnClicked(IDC_NEW_RACE, [this] { OnNewRace(); });
  OnClicked(IDC_PASTE, [this] { OnPasteCard(); });
  OnClicked(IDC_FILES, [this] { OnLicenseeLookup(); });
  On(IDC_ZIP_CODE, ui::Notify::TextChanged, [this] { OnPostcodeChanged(); });
  OnClicked(IDC_CHOOSE_NATION, [this] {
    // Brings what has been typed into m_entry first, so the chooser opens on the nation now in the
    // field.
    ControlsToData();
    CDlgSelectNation chooser;
    chooser.m_strNation = m_entry.nation;
    // Cancelling, or leaving with no nation, keeps the field as it is.
    if (chooser.DoModal() == ui::IDOK && !chooser.m_strNation.empty()) {
      m_entry.nation = chooser.m_strNation;
      SetItemText(IDC_NATION, m_entry.nation);
    }
  });
}

CDlgRunner::~CDlgRunner() = default;

int32_t CDlgRunner::GetLastBib() { return g_nLastBib; }

// Puts the values that survive the dialog back to their first state; a last bib of 0 means that no
// number is proposed.
void CDlgRunner::ForgetRemembered() {
  g_nLastBib = 0;
  g_strLastRaceName.clear();
  g_runnerPosition.Forget();
  runner_dialog::g_bLockMode = false;
}

// The race's name also replaces the remembered one, because FillRaceList tries the name first. A
// null race leaves the remembered name in force.
void CDlgRunner::SetDefaultRace(CCourse* race) {
  m_pDefaultRace = race;
  if (race != nullptr) g_strLastRaceName = race->m_strName;
}

// Resets the entry to the document's defaults and moves the numbering on. After bib 41, g_nLastBib
// becomes 41 and 42 is proposed; with bib 0 the remembered number is left alone and nothing is
// proposed here.
void CDlgRunner::ClearForNewRunner() {
  const int32_t bib = m_entry.bib;
  // The whole entry is replaced, club and race included, so whatever the next runner should keep
  // has to be saved by the caller beforehand.
  m_entry = CRunnerEntry{};
  m_entry.nation = m_pDoc != nullptr ? m_pDoc->m_strNation : std::string();
  m_entry.category = 8;
  m_entry.runnerId = MakeRunnerId();
  if (bib != 0) {
    g_nLastBib = bib;
    m_entry.bib = bib + 1;
  }
  for (int i = 0; i < CRunnerEntry::kUserFieldCount; ++i)
    m_entry.userFields[static_cast<size_t>(i)] =
        m_pDoc != nullptr ? m_pDoc->m_userFieldDescs[static_cast<size_t>(i)].m_strDefault
                          : std::string();
  // A new runner has no time: any text typed in is one to write.
  m_strLoadedTime.clear();
}

// Copies the runner into m_entry, or prepares a blank entry for a null runner. The dialog then
// works on the copy, and the runner keeps its values until SaveToRunner. The document has to be
// set first, since default nation, default user fields and cross mode come from it.
void CDlgRunner::LoadFromRunner(CRunner* runner) {
  m_pRunner = runner;
  if (runner == nullptr) {
    ClearForNewRunner();
    m_bBibProposed = true;
    // Starts from the last bib remembered in this run, so a dialog opened again carries on the
    // numbering.
    if (g_nLastBib != 0) m_entry.bib = g_nLastBib + 1;
    return;
  }
  // The detection thread writes the runner's times and adds runners while the dialog opens:
  // the runner is copied under the lock.
  CDocLocker lock("NewRunner");
  CRunnerEntry& e = m_entry;
  e.lastName = runner->m_strLastName;
  e.firstName = runner->m_strFirstName;
  e.sex = runner->m_wSex;
  e.category = runner->GetCategory();
  e.bib = runner->m_nBib;
  e.nation = runner->m_strNation;
  e.phone = runner->Details().m_strPhone;
  e.birthDate = runner->GetBirthDateText(g_bLangFR, '/');
  e.license = runner->Details().m_strLicense;
  e.licenseType = runner->Details().m_strLicenseType;
  e.competitionPass = runner->Details().m_strCompetitionPass;
  e.address1 = runner->Details().m_strAddress1;
  e.address2 = runner->Details().m_strAddress2;
  e.zipCode = runner->Details().m_strZipCode;
  e.town = runner->Details().m_strTown;
  e.state = runner->Details().m_strState;
  e.country = runner->Details().m_strCountry;
  e.sendResults = runner->m_bSendResults;
  e.club = runner->m_pTeam;
  e.race = runner->m_pCourse;
  e.marker = runner->GetMarkerName();
  e.awards = WithoutQuotes(runner->Details().m_strAwards);
  e.sponsor = runner->GetSponsorName();
  e.runnerId = runner->Details().m_strRunnerId;
  e.email = runner->Details().m_strEmail;
  e.paid = runner->m_bPaid;
  e.invited = runner->m_bInvited;
  e.disqualified = runner->m_bDisqualified;
  e.stopped = runner->m_bStopped;
  e.medicalCertificate = runner->m_bMedicalCertificate;
  e.publicationAllowed = runner->m_bPublicationAllowed;
  e.started = runner->m_bStarted;
  for (int i = 0; i < CRunnerEntry::kUserFieldCount; ++i)
    e.userFields[static_cast<size_t>(i)] = runner->GetUserField(i);
  e.timeText.clear();
  e.reference.clear();
  const CCourse* race = runner->m_pCourse;
  // The time can be shown only as a duration since the race's start, so without a race, a start
  // time or an official time the field stays empty.
  if (race != nullptr && race->HasStartTime() && runner->HasOfficialTime()) {
    // The runner holds a clock time and the form shows the elapsed one: a start at 10:00:00 and an
    // official time of 10:42:30 show 42 min 30 s. SaveToRunner adds the start back.
    const CChrono time = runner->GetOfficialTime() - race->m_startTime;
    if (m_pDoc != nullptr && m_pDoc->m_bLanesCarryBibs != 0) {
      // In cross mode the day count is the place behind an equal time.
      int32_t days = 0;
      // GetTimeText gives the place through its argument: 0 shows as the reference, 1 as "+ 1
      // place" and 3 as "+ 3 places".
      e.timeText = time.GetTimeText(days);
      if (days == 0) {
        e.reference = LoadResString(33003, "Référence");
      } else {
        e.reference = "+ " + FormatInt(days) + " " +
                      (days > 1 ? LoadResString(33002, "places") : LoadResString(33001, "place"));
      }
    } else {
      e.timeText = time.Format();
    }
  }
  // SaveToRunner compares the field with this text to tell whether the user changed the time.
  m_strLoadedTime = e.timeText;
  // Set only for a runner without a bib, who is offered the next number. OnOK moves the remembered
  // bib on in that case, so correcting a runner who already has one does not disturb the
  // numbering.
  m_bBibProposed = e.bib == 0;
  if (m_bBibProposed && g_nLastBib != 0) e.bib = g_nLastBib + 1;
}

// Writes the whole entry to the runner, for a new one as well as an edited one. It reads m_entry
// and not the controls, so ControlsToData and the other collecting steps of OnOK have to run
// before it.
void CDlgRunner::SaveToRunner(CRunner& runner) const {
  const CRunnerEntry& e = m_entry;
  runner.m_strLastName = e.lastName;
  runner.m_strFirstName = e.firstName;
  runner.m_wSex = static_cast<uint16_t>(e.sex);
  runner.SetCategory(static_cast<uint16_t>(e.category));
  SetRunnerBib(runner, e.bib);
  runner.m_strNation = e.nation;
  runner.SetDetail(&CRunnerDetails::m_strPhone, e.phone);
  int day = 0, month = 0, year = 0;
  // An empty or unreadable date clears day, month and year together, so a date parsed halfway is
  // not stored.
  if (e.birthDate.empty() || !ParseDate(e.birthDate, day, month, year)) day = month = year = 0;
  runner.m_wBirthYear = static_cast<uint16_t>(year);
  runner.m_wBirthMonth = static_cast<uint16_t>(month);
  runner.m_wBirthDay = static_cast<uint16_t>(day);
  runner.SetDetail(&CRunnerDetails::m_strLicense, e.license);
  runner.SetDetail(&CRunnerDetails::m_strLicenseType, e.licenseType);
  runner.SetDetail(&CRunnerDetails::m_strCompetitionPass, e.competitionPass);
  runner.SetDetail(&CRunnerDetails::m_strAddress1, e.address1);
  runner.SetDetail(&CRunnerDetails::m_strAddress2, e.address2);
  runner.SetDetail(&CRunnerDetails::m_strZipCode, e.zipCode);
  runner.SetDetail(&CRunnerDetails::m_strTown, e.town);
  runner.SetDetail(&CRunnerDetails::m_strState, e.state);
  runner.SetDetail(&CRunnerDetails::m_strCountry, e.country);
  runner.m_bSendResults = e.sendResults;
  runner.m_pTeam = e.club;
  runner.m_pCourse = e.race;
  // Marker and sponsor are typed as free text and turned into objects of the document. An empty
  // name removes the link; without a document the runner's links stay as they are.
  if (m_pDoc != nullptr) {
    runner.m_pMarker = e.marker.empty() ? nullptr : m_pDoc->AddMarkerByName(e.marker);
    runner.m_pSponsor = e.sponsor.empty() ? nullptr : m_pDoc->AddSponsorByName(e.sponsor);
  }
  runner.SetDetail(&CRunnerDetails::m_strRunnerId, e.runnerId);
  runner.SetDetail(&CRunnerDetails::m_strAwards, WithoutQuotes(e.awards));
  runner.SetDetail(&CRunnerDetails::m_strEmail, e.email);
  runner.m_bPaid = e.paid;
  runner.m_bInvited = e.invited;
  runner.m_bDisqualified = e.disqualified;
  runner.m_bStopped = e.stopped;
  runner.m_bMedicalCertificate = e.medicalCertificate;
  runner.m_bPublicationAllowed = e.publicationAllowed;
  runner.m_bStarted = e.started;
  // The text shows hundredths (or thousandths) and, in cross mode, no place: written back
  // unchanged it would cut the time. Only a text the user changed is written.
  if (e.timeText != m_strLoadedTime) {
    CChrono time;
    // An emptied or zero field removes the raw time. Any other text needs a race with a start time
    // and has to parse to a set time; if not, the runner's time stays as it was.
    if (IsZeroOrEmptyTime(e.timeText)) {
      runner.ClearRawTime();
    } else if (e.race != nullptr && e.race->HasStartTime() &&
               time.ParseAuto(TrimWhiteSpace(e.timeText)) && time.IsSet()) {
      // The reverse of loading: 42 min 30 s typed for a race started at 10:00:00 stores 10:42:30.
      runner.SetOfficialTime(e.race->m_startTime + time);
    }
  }
  for (int i = 0; i < CRunnerEntry::kUserFieldCount; ++i)
    runner.SetUserField(i, e.userFields[static_cast<size_t>(i)]);
}

// Shows the plain fields. Sex, category, club, race, licence type, marker and sponsor are absent,
// because their lists have to be filled before something can be selected; OnInitDialog sees to
// them.
void CDlgRunner::DataToControls() {
  const CRunnerEntry& e = m_entry;
  SetItemText(IDC_LAST_NAME, e.lastName);
  SetItemText(IDC_FIRST_NAME, e.firstName);
  SetItemText(IDC_NATION, e.nation);
  SetItemText(IDC_BIRTH_DATE, e.birthDate);
  SetItemText(IDC_LICENSE, e.license);
  SetItemText(IDC_COMPETITION_PASS, e.competitionPass);
  SetItemText(IDC_RUNNER_ID, e.runnerId);
  SetItemText(IDC_ADDRESS1, e.address1);
  SetItemText(IDC_ADDRESS2, e.address2);
  SetItemText(IDC_ZIP_CODE, e.zipCode);
  SetItemText(IDC_TOWN, e.town);
  SetItemText(IDC_STATE, e.state);
  SetItemText(IDC_COUNTRY, e.country);
  SetItemText(IDC_PHONE, e.phone);
  SetItemText(IDC_EMAIL, e.email);
  CheckButton(IDC_SEND_RESULTS, e.sendResults != 0 ? 1 : 0);
  SetItemText(IDC_AWARDS, e.awards);
  CheckButton(IDC_DISQUALIFIED, e.disqualified != 0 ? 1 : 0);
  CheckButton(IDC_STOPPED, e.stopped != 0 ? 1 : 0);
  CheckButton(IDC_STARTED, e.started != 0 ? 1 : 0);
  SetItemInt(IDC_BIB, e.bib);
  SetItemText(IDC_TIME, e.timeText);
  SetItemText(IDC_REFERENCE, e.reference);
  CheckButton(IDC_PAID, e.paid != 0 ? 1 : 0);
  CheckButton(IDC_INVITED, e.invited != 0 ? 1 : 0);
  CheckButton(IDC_MEDICAL, e.medicalCertificate != 0 ? 1 : 0);
  CheckButton(IDC_PUBLICATION, e.publicationAllowed != 0 ? 1 : 0);
}

// Reads the controls back into m_entry, except bib, club, race and licence type. Club and race are
// kept current by their own handlers, and OnOK reads the licence type.
void CDlgRunner::ControlsToData() {
  CRunnerEntry& e = m_entry;
  e.lastName = GetItemText(IDC_LAST_NAME);
  e.firstName = GetItemText(IDC_FIRST_NAME);
  // No selection gives a negative index, which would be a wrong sex, so it counts as 0.
  e.sex = std::max(GetCurSel(IDC_SEX), 0);
  e.nation = GetItemText(IDC_NATION);
  e.birthDate = GetItemText(IDC_BIRTH_DATE);
  e.license = GetItemText(IDC_LICENSE);
  e.competitionPass = GetItemText(IDC_COMPETITION_PASS);
  e.address1 = GetItemText(IDC_ADDRESS1);
  e.address2 = GetItemText(IDC_ADDRESS2);
  e.zipCode = GetItemText(IDC_ZIP_CODE);
  e.town = GetItemText(IDC_TOWN);
  e.state = GetItemText(IDC_STATE);
  e.country = GetItemText(IDC_COUNTRY);
  e.phone = GetItemText(IDC_PHONE);
  e.email = GetItemText(IDC_EMAIL);
  e.sendResults = GetCheck(IDC_SEND_RESULTS) != 0 ? 1 : 0;
  e.marker = GetItemText(IDC_MARKER);
  e.sponsor = GetItemText(IDC_SPONSOR);
  e.awards = GetItemText(IDC_AWARDS);
  e.disqualified = GetCheck(IDC_DISQUALIFIED) != 0 ? 1 : 0;
  e.stopped = GetCheck(IDC_STOPPED) != 0 ? 1 : 0;
  e.started = GetCheck(IDC_STARTED) != 0 ? 1 : 0;
  e.timeText = GetItemText(IDC_TIME);
  e.paid = GetCheck(IDC_PAID) != 0 ? 1 : 0;
  e.invited = GetCheck(IDC_INVITED) != 0 ? 1 : 0;
  e.medicalCertificate = GetCheck(IDC_MEDICAL) != 0 ? 1 : 0;
  e.publicationAllowed = GetCheck(IDC_PUBLICATION) != 0 ? 1 : 0;
  const int32_t category = GetCurSel(IDC_CATEGORY);
  // Without a selection the category already in the entry is kept.
  if (category >= 0) e.category = category;
}

// Rebuilds the club list from the document and selects the entry's club by pointer, because
// sorting decides where each name stands.
void CDlgRunner::FillClubList() {
  const auto clubs = CopyNamed(m_pClubs);
  // The window's list takes the clubs in one go: there may be thousands.
  const ui::ItemsUpdate update(*this, IDC_CLUB);
  ResetContent(IDC_CLUB);
  // This entry stands for a runner without a club. Its item data is 0, which reads back as a null
  // pointer, so the search below selects it when m_entry.club is null.
  const int32_t individual = AddString(IDC_CLUB, "<" + GetIndividualString() + ">");
  SetItemData(IDC_CLUB, individual, 0);
  AddNamed(*this, IDC_CLUB, clubs);
  int32_t selected = -1;
  for (int32_t i = 0; i < GetCount(IDC_CLUB); ++i)
    if (reinterpret_cast<CTeam*>(GetItemData(IDC_CLUB, i)) == m_entry.club) selected = i;
  SetCurSel(IDC_CLUB, selected);
}

// Selects the first race it can find in this order: the entry's own, the one last used by name,
// the default race, then the first row. Where the entry had no race, it is given the one selected.
void CDlgRunner::FillRaceList() {
  const auto races = CopyNamed(m_pRaces);
  const ui::ItemsUpdate update(*this, IDC_RACE);
  ResetContent(IDC_RACE);
  AddNamed(*this, IDC_RACE, races);
  // Compares pointers and not names, so two races of the same name are not confused.
  const auto select = [this](const CCourse* race) {
    for (int32_t i = 0; i < GetCount(IDC_RACE); ++i) {
      if (reinterpret_cast<const CCourse*>(GetItemData(IDC_RACE, i)) == race) {
        SetCurSel(IDC_RACE, i);
        return true;
      }
    }
    return false;
  };
  // A race already chosen is kept, and the remembered one is not considered.
  if (m_entry.race != nullptr) {
    select(m_entry.race);
    return;
  }
  if (races.empty()) {
    // An empty race list is reported only when the entry has a last name, so opening a blank form
    // stays quiet.
    if (!m_entry.lastName.empty()) RefuseNoRace(*this);
    return;
  }
  // Gives a negative index when the remembered race is no longer in the list, for instance after
  // it was renamed.
  const int32_t last =
      g_strLastRaceName.empty() ? -1 : FindStringExact(IDC_RACE, g_strLastRaceName);
  if (last >= 0) {
    SetCurSel(IDC_RACE, last);
  } else {
    CCourse* race = m_pDefaultRace != nullptr ? m_pDefaultRace : races.front().second;
    if (!select(race)) SetCurSel(IDC_RACE, 0);
  }
  // Taken from the selected row, so the entry and the list agree whichever way the row was found.
  m_entry.race = reinterpret_cast<CCourse*>(GetItemData(IDC_RACE, GetCurSel(IDC_RACE)));
}

// The names depend on sex and race, so the list is rebuilt whenever one of them changes. The
// selection is restored from m_entry.category, which is why callers store the current selection
// there first.
void CDlgRunner::FillCategoryCombo() {
  const ui::ItemsUpdate update(*this, IDC_CATEGORY);
  ResetContent(IDC_CATEGORY);
  if (m_pDoc == nullptr) return;
  const CCategoryTable& table = RunnerCategoryTable(m_pDoc->GetCategories(), m_entry.race);
  // The list is not sorted, so a row's index is its category number, which is how ControlsToData
  // reads it back.
  for (int i = 0; i < 25; ++i)
    AddString(IDC_CATEGORY, table.GetName(static_cast<uint16_t>(m_entry.sex), i));
  SetCurSel(IDC_CATEGORY, m_entry.category);
}

// Tells that the race takes its time from a detector, which the reference text shows as calculated
// instead of official.
bool CDlgRunner::TimeDisabledByRace() const {
  return m_entry.race != nullptr && m_entry.race->HasDetectors() &&
         m_entry.race->IsTimedFromDetector();
}

void CDlgRunner::UpdateTimeAndReference() {
  const CCourse* race = m_entry.race;
  // A race without detectors leaves the reference text untouched.
  if (race == nullptr || !race->HasDetectors()) return;
  std::string reference = TimeDisabledByRace() ? LoadResString(33085, "Calculé") + " - "
                                               : LoadResString(33086, "Officiel") + " - ";
  if (race->IsToArrival()) {
    reference += LoadResString(33087, "Arrivée");
  } else {
    char distance[32];
    // A timed distance of 12.5 gives "12.500 km", so an official time there reads "Officiel -
    // 12.500 km".
    std::snprintf(distance, sizeof distance, "%.3lf km", race->GetTimedDistance());
    reference += distance;
  }
  m_entry.reference = reference;
  SetItemText(IDC_REFERENCE, reference);
}

// Runs when the dialog opens and again for every further new runner, so it resets each list before
// filling it. The race list comes before the categories, since FillRaceList may choose the race
// whose category table is then shown.
bool CDlgRunner::OnInitDialog() {
  g_runnerPosition.Place(*this);
  DataToControls();
  // Hidden and disabled by default; the new runner mode below brings the button back.
  ShowItem(IDC_SAVE, false);
  EnableItem(IDC_SAVE, false);
  const std::string nationLabel =
      !g_strNationLongLabel.empty() ? g_strNationLongLabel : LoadResString(33420, "Nationalité");
  SetItemText(IDC_NATION_LABEL, nationLabel + " :");
  if (g_bUseTwoNames) {
    const std::string stem = CaptionStem(LoadResString(32315, "Coureur"));
    SetItemText(IDC_LAST_NAME_LABEL, stem + " 1 :");
    SetItemText(IDC_FIRST_NAME_LABEL, stem + " 2 :");
  }
  ShowItem(IDC_CATEGORY_ICON, false);
  ShowItem(IDC_CATEGORY_WARNING, false);
  ResetContent(IDC_SEX);
  AddString(IDC_SEX, LoadResString(32999, "Masc."));
  AddString(IDC_SEX, LoadResString(33000, "Fém."));
  AddString(IDC_SEX, LoadResString(33315, "Mixte"));
  SetCurSel(IDC_SEX, m_entry.sex);
  FillClubList();
  FillRaceList();
  FillCategoryCombo();
  // A licence text starting with "?" stands for a licensed runner whose number is unknown. The
  // form shows this as the ticked box with an empty number.
  if (!m_entry.license.empty() && m_entry.license.front() == '?') {
    CheckButton(IDC_LICENSE_WITHOUT_NUMBER, 1);
    m_entry.license.clear();
    SetItemText(IDC_LICENSE, "");
  }
  ResetContent(IDC_LICENSE_TYPE);
  int32_t licenseType = -1;
  for (const auto& type : GetLicenseTypes()) {
    const int32_t at = AddString(IDC_LICENSE_TYPE, type->m_strLabel);
    // An existing runner is matched by its licence code, a new one by the empty code. The first
    // match wins, and without a match the first row is selected.
    if (licenseType < 0 &&
        type->m_strCode == (m_pRunner != nullptr ? m_entry.licenseType : std::string()))
      licenseType = at;
  }
  SetCurSel(IDC_LICENSE_TYPE, licenseType >= 0 ? licenseType : 0);
  if (IsNewRunnerMode()) {
    ShowItem(IDC_SAVE, true);
    EnableItem(IDC_SAVE, true);
    // In this mode OK stores a runner and keeps the form open, and the other button leaves it, so
    // both get other captions.
    SetItemText(ui::IDOK, LoadResString(33083, "Valider"));
    SetItemText(ui::IDCANCEL, LoadResString(33084, "Quitter"));
  }
  std::vector<std::string> markers;
  std::vector<std::string> sponsors;
  if (m_pDoc != nullptr) {
    CDocLocker lock("NewRunner");
    for (const auto& marker : m_pDoc->GetMarkerList()) markers.push_back(marker->m_strName);
    for (const auto& sponsor : m_pDoc->GetSponsorList()) sponsors.push_back(sponsor->m_strName);
  }
  ResetContent(IDC_MARKER);
  ResetContent(IDC_SPONSOR);
  for (const std::string& marker : markers) AddString(IDC_MARKER, marker);
  for (const std::string& sponsor : sponsors) AddString(IDC_SPONSOR, sponsor);
  // Set after the lists are filled. The text may be a name that is not in the list, which
  // SaveToRunner adds to the document.
  SetItemText(IDC_MARKER, m_entry.marker);
  SetItemText(IDC_SPONSOR, m_entry.sponsor);
  UpdateTimeAndReference();
  // The locks are loaded once per dialog, but applied on every pass, because the controls have
  // just been refilled and the race may differ.
  if (!m_bFirstInitDone) LoadFieldLocks();
  ApplyFieldLocks();
  if (!m_bFirstInitDone) {
    const auto tip = [this](int32_t id, int stringId, const char* text) {
      // The current look is fetched and put back with one field changed, so the control's other
      // settings survive. The pictures below are set the same way.
      ui::ControlLook look = GetControlLook(id);
      look.tooltip = LoadResString(stringId, text);
      SetControlLook(id, std::move(look));
    };
    tip(IDC_FILES, 32303, "Accès aux fichiers externes (F12)...");
    tip(IDC_PASTE, 32340, "Coller une inscription depuis le Presse-Papier (F11)");
    tip(IDC_LOCK_MODE, 32352, "Verrouillage des champs...");
    tip(IDC_SAVE, 32305, "Sauvegarde des données");
    for (const auto& [id, icon] :
         {std::pair{IDC_LOCK_MODE, LockIcon()}, std::pair{IDC_SAVE, SaveIcon()}}) {
      ui::ControlLook look = GetControlLook(id);
      look.picture = icon;
      SetControlLook(id, std::move(look));
    }
    // The town field gets its own key callback here, which is why the loop below passes over it.
    m_townEdit.SubclassDlgItem(IDC_TOWN, *this);
    m_townEdit.onDialogKey = [this](int32_t key) { return OnDialogKey(key); };
    // F11 and F12 wherever the keyboard is, also on a locked button's neighbours.
    for (const ui::ControlState& c : GetControls())
      if (c.desc.id > 0 && c.desc.id != IDC_TOWN)
        SetKeyHook(c.desc.id, [this](int32_t key) { return OnDialogKey(key); });
    SetupInfoList();
  }
  // The towns already typed are offered; the detection thread adds runners at any moment, so
  // they are copied under a short lock (at every opening and after every "Valider").
  std::vector<std::string> towns;
  if (m_pRunners != nullptr) {
    CDocLocker lock("NewRunner");
    for (const auto& runner : *m_pRunners)
      if (!runner->Details().m_strTown.empty()) towns.push_back(runner->Details().m_strTown);
  }
  // Emptied first, since the pass after each stored runner would otherwise add the whole list
  // again.
  m_townEdit.RemoveAllCandidates();
  for (const std::string& town : towns) m_townEdit.AddCandidate(town);
  FillInfoList();
  UpdateCategoryWarning();
  m_bFirstInitDone = true;
  SetFocusItem(IDC_LAST_NAME);
  return false;
}

// Stores the race first, because the locks, the time reference, the category names and the birth
// date rule all depend on it.
void CDlgRunner::OnRaceChanged() {
  const int32_t sel = GetCurSel(IDC_RACE);
  if (sel < 0) {
    m_entry.race = nullptr;
    return;
  }
  m_entry.race = reinterpret_cast<CCourse*>(GetItemData(IDC_RACE, sel));
  ApplyFieldLocks();
  UpdateTimeAndReference();
  // Saved before the refill, which drops the selection and restores it from the entry.
  const int32_t category = GetCurSel(IDC_CATEGORY);
  if (category >= 0) m_entry.category = category;
  FillCategoryCombo();
  ApplyBirthDateRule();
}

void CDlgRunner::OnClubChanged() {
  const int32_t sel = GetCurSel(IDC_CLUB);
  // The row for individuals carries 0, so choosing it gives a null club, as does having no
  // selection.
  m_entry.club = sel < 0 ? nullptr : reinterpret_cast<CTeam*>(GetItemData(IDC_CLUB, sel));
}

// Category names differ by sex: the current category is stored, the list is rebuilt with the new
// names, and the birth date rule is applied to the result.
void CDlgRunner::OnSexChanged() {
  m_entry.sex = std::max(GetCurSel(IDC_SEX), 0);
  const int32_t category = GetCurSel(IDC_CATEGORY);
  if (category >= 0) m_entry.category = category;
  FillCategoryCombo();
  ApplyBirthDateRule();
}

// Collects, checks, then commits. A refusal by CheckBeforeSave or Commit returns with the dialog
// open and nothing remembered, so the user can correct the entry.
void CDlgRunner::OnOK() {
  ControlsToData();
  if (!CheckBeforeSave()) return;
  // The licence list is unsorted and was filled in the order of GetLicenseTypes, so its index
  // leads straight to the type's code. An index out of range gives an empty code.
  const int32_t type = GetCurSel(IDC_LICENSE_TYPE);
  const auto& types = GetLicenseTypes();
  m_entry.licenseType = type >= 0 && static_cast<size_t>(type) < types.size()
                            ? types[static_cast<size_t>(type)]->m_strCode
                            : std::string();
  StoreInfoValues();
  if (!Commit()) return;
  if (m_bBibProposed) g_nLastBib = m_entry.bib;
  // Stored before the entry is cleared: the next runner starts with no race, and FillRaceList
  // finds this one again by its name.
  if (m_entry.race != nullptr) g_strLastRaceName = m_entry.race->m_strName;
  RememberRect();
  SaveFieldLocks();
  if (!IsNewRunnerMode()) {
    WriteColumnWidths();
    EndDialog(ui::IDOK);
    return;
  }
  // The next runner keeps the club and the fee-paid flag of this one, and is offered the next bib.
  CTeam* const club = m_entry.club;
  const int32_t paid = m_entry.paid;
  ClearForNewRunner();
  m_bBibProposed = true;
  ClearInfoList();
  // Put back before OnInitDialog, which fills the club list and the fee box from the entry.
  m_entry.club = club;
  m_entry.paid = paid;
  OnInitDialog();
  SetFocusItem(IDC_LAST_NAME);
}

// Builds a runner from the entry and gives it to the document. It needs a document: m_pDoc is used
// without a test.
void CDlgRunner::CreateRunner() {
  auto runner = std::make_unique<CRunner>();
  // SaveToRunner leaves the time alone when the field is unchanged, so the raw time is cleared
  // here first.
  runner->ClearRawTime();
  SaveToRunner(*runner);
  // Taken before the move, which hands ownership to the document and leaves the local pointer
  // empty.
  CRunner* const added = runner.get();
  static_cast<void>(m_pDoc->InsertObject(std::move(runner)));
  // Ranks are recomputed only when the new runner is classified; another one does not change them.
  if (added->IsClassified()) m_pDoc->RecomputeRunnerRanks();
  if (m_pView != nullptr && m_pView->HasMainView() && m_pView->GetViewType() == 0)
    m_pView->AddItemRow(*added);
  m_pDoc->SetModifiedFlag(true);
  // RunRunnerDialog reads this count to tell its caller whether runners were added.
  ++m_nCommitted;
}

void CDlgRunner::RememberRect() { g_runnerPosition.Remember(*this); }

// Drops the entry being typed, but runners stored earlier by OK stay in the document. Position,
// locks and column widths are kept on this way out too.
void CDlgRunner::OnCancel() {
  RememberRect();
  SaveFieldLocks();
  WriteColumnWidths();
  EndDialog(ui::IDCANCEL);
}

// Saves the competition without leaving the form, in new runner mode only. The entry still being
// typed is not part of it, since it joins the document at OK.
void CDlgRunner::OnSaveCompetition() {
  if (m_pDoc == nullptr || !IsNewRunnerMode()) return;
  bool saved = false;
  {
    // The inner block ends the wait cursor as soon as the save is over.
    ui::WaitCursor wait;
    static_cast<void>(m_pDoc->RefreshViewIfShowing(0));
    saved = m_pDoc->SaveQuietly();
  }
  // After a failed save the document stays marked as modified.
  if (saved) m_pDoc->SetModifiedFlag(false);
}

// Refills the list, so that a club just created is in it, and selects it. The closing
// OnClubChanged takes the entry's club from the selected row, so a club missing from the list ends
// as null.
void CDlgRunner::SelectClub(CTeam* club) {
  m_entry.club = club;
  FillClubList();
  if (club != nullptr) {
    const int32_t at = FindStringExact(IDC_CLUB, club->m_strName);
    if (at >= 0) SetCurSel(IDC_CLUB, at);
  }
  OnClubChanged();
}

void CDlgRunner::OnNewClub() {
  if (m_pDoc == nullptr) return;
  const int32_t previous = GetCurSel(IDC_CLUB);
  CTeam* const previousClub = m_entry.club;
  // The cast gives null when no club was created, and the former selection and club are then put
  // back.
  auto* club = dynamic_cast<CTeam*>(m_pDoc->NewObject(CItem::kTeam));
  if (club == nullptr) {
    m_entry.club = previousClub;
    SetCurSel(IDC_CLUB, previous);
    return;
  }
  SelectClub(club);
}

void CDlgRunner::OnNewRace() {
  if (m_pDoc == nullptr) return;
  const int32_t previous = GetCurSel(IDC_RACE);
  CCourse* const previousRace = m_entry.race;
  auto* race = dynamic_cast<CCourse*>(m_pDoc->NewObject(CItem::kRace));
  if (race == nullptr) {
    SetCurSel(IDC_RACE, previous);
    // The race goes back with its row; if no row was selected before, the entry has no race
    // either.
    m_entry.race = previous >= 0 ? previousRace : nullptr;
    return;
  }
  // Set before the refill, so FillRaceList keeps to this race instead of the remembered one.
  // OnRaceChanged then updates everything that depends on it.
  m_entry.race = race;
  FillRaceList();
  const int32_t at = FindStringExact(IDC_RACE, race->m_strName);
  if (at >= 0) SetCurSel(IDC_RACE, at);
  OnRaceChanged();
}

bool RunRunnerDialog(CRimboDoc& doc, CRunner* runner, CCourse* defaultRace) {
  CDlgRunner dlg;
  // Set before LoadFromRunner, which takes a new runner's defaults from the document.
  dlg.SetDocument(&doc);
  dlg.SetClubList(&doc.GetTeamList());
  dlg.SetRaceList(&doc.GetRaceList());
  dlg.SetRunnerList(&doc.GetRunnerList());
  dlg.LoadFromRunner(runner);
  if (runner == nullptr) {
    dlg.SetView(doc.GetWindows());
    // Comes before DoModal, because OnInitDialog uses the default race to fill the race list. An
    // edited runner has no use for it.
    dlg.SetDefaultRace(defaultRace);
  }
  const int result = dlg.DoModal();
  // Each runner typed in was added by its own OK; an edited runner was written by OK.
  if (runner == nullptr) return dlg.GetCommittedCount() > 0;
  return result == ui::IDOK;
}

bool CObjectDialogs::EditRunner(CRimboDoc& doc, CRunner* runner, CCourse* defaultRace) {
  return RunRunnerDialog(doc, runner, defaultRace);
}
