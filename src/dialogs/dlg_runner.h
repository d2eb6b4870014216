#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "controls/ac_edit_ctrl.h"
#include "controls/list_ctrl_editors.h"
#include "document/document_host.h"
#include "model/runner_list.h"
#include "platform/ini_file.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

class CCategoryTable;
class CCourse;
class CRimboDoc;
class CRunner;
class CTeam;
class COriDesc;

/// One row of the runner's additional-information list: the label and allowed values of its
/// definition, and the runner's value.
class COriEntry {
 public:
  virtual ~COriEntry() = default;
  /// Takes the definition's label, default value and allowed values ("/" apart; empty: free text).
  void AssignFrom(const COriDesc& desc);

  std::string m_strLabel;
  std::string m_strValue;
  std::string m_strAllowed;
};

/// The fields of a runner as the runner dialog edits them: the runner itself changes only when
/// the entry is committed.
struct CRunnerEntry {
  static constexpr int kUserFieldCount = 25;

  std::string lastName, firstName;
  int32_t sex = 0;
  int32_t category = 7;
  std::string nation;
  std::string birthDate;
  std::string license, licenseType, competitionPass;
  std::string runnerId;
  std::string address1, address2, zipCode, town, state, country;
  std::string phone, email;
  int32_t sendResults = 0;
  CTeam* club = nullptr;
  CCourse* race = nullptr;
  std::string marker, sponsor, awards;
  int32_t disqualified = 0, stopped = 0, started = 1;
  int32_t bib = 0;
  std::string timeText = "00:00:00.00";
  std::string reference;
  int32_t paid = 0, invited = 0, medicalCertificate = 0, publicationAllowed = 1;
  std::array<std::string, kUserFieldCount> userFields{};
};

class CDlgRunner;
/// One check of OK, run before the runner is committed and without the competition lock (it
/// may ask the user); false keeps the dialog open, the check having told the user why.
using RunnerEntryCheck = std::function<bool(CDlgRunner& dlg)>;
/// The checks OK runs, in their order; the first that fails ends OK. Filled with the
/// built-in checks; the checks of the entry rules replace or extend it.
std::vector<RunnerEntryCheck>& GetRunnerEntryChecks();
/// The built-in checks, in order: a birth date that reads as one, a last name (and a first name
/// when the competition wants one), a bib no other runner has, a race, a bib the race does not
/// exclude (or accepted), a first name the first-names list knows for the sex (or learned), no
/// runner of the same name and birth date (or accepted), a time that reads as one and only for a
/// race that has started, a category, and a category that fits the birth year (or accepted).
std::vector<RunnerEntryCheck> DefaultRunnerEntryChecks();

/// What a runner card gives: the fields the dialog takes from it. A card is text of key=value
/// lines (a registration e-mail, a web page): keys without regard to case, several names for a
/// field, "<...>" as no value.
struct CRunnerCard {
  std::string lastName, firstName, birthDate;
  int32_t sex = 0;
  std::optional<std::string> nation;
  std::string club, race, license;
  std::string address1, address2, zipCode, town, state, country, phone, email;
  int32_t paid = 0, publicationAllowed = 1, medicalCertificate = 0;
  std::string competitionPass;
};
/// Reads a card from the clipboard's text, in memory; nothing when it lacks a last name, a first
/// name or a birth date. A birth date "0" means none.
std::optional<CRunnerCard> ParseRunnerCard(std::string_view text);
/// The first non-empty value of the keys (alternatives apart with "-") in the card's lines; a
/// value "<...>" is empty; `def` when none has one.
std::string GetCardValue(std::string_view keys, const std::string& def,
                         const platform::IniDocument& card);

/// The towns of a postcode: what the town edit shows (empty: leave it) and what it proposes.
struct PostcodeTowns {
  std::string shown;
  std::vector<std::string> proposed;
};
/// The postcode file: lines postcode, tab, town; read once and again only when the file
/// changes. Lines of any length are read whole.
class CPostcodeFile {
 public:
  /// The towns of the code; reads the file first when it is new or changed. An unreadable
  /// or missing file has no towns.
  const std::vector<std::string>* Find(const std::string& path, const std::string& code);
  /// Reads the file's bytes into the table.
  void Parse(std::string_view bytes);

 private:
  std::string m_strPath;
  int64_t m_modified = -1;
  int64_t m_size = -1;
  std::unordered_map<std::string, std::vector<std::string>> m_towns;
};
/// The towns of a 4- or 5-character postcode: the runners' towns first (the last one shown),
/// then the file's (shown only when no runner had one). Nothing for another length.
std::optional<PostcodeTowns> LookupPostcodeTowns(const CRunnerList* runners,
                                                 const std::vector<std::string>* fileTowns,
                                                 const std::string& code);
/// "CodePost.txt" in the folder "Data" of the data folder.
std::string GetPostcodeFilePath();

/// A licensee chosen in the federation's licensee list.
struct CLicenseeChoice {
  std::string lastName, firstName;
  int32_t sex = 0;
  std::string license, licenseType, birthDate, clubName, clubCode, nation;
  bool withAddress = false;
  std::string address1, address2, zipCode, town, state, country, email, phone;
  std::string competitionPass;
  int32_t publicationAllowed = 1;
  /// The licensee's department number; 0 for none.
  int32_t department = 0;
};
/// The federation's licensee chooser: opened on the competition with the licence number and the
/// text searched; ui::IDOK with the licensee chosen, else ui::IDCANCEL (the last name typed
/// in `choice.lastName`, possibly).
using LicenseeChooser = std::function<int(CRimboDoc& doc, const std::string& license,
                                          const std::string& searchText, CLicenseeChoice& choice)>;
/// Installed by the federation dialogs; without one the look-up button and F12 do nothing.
void SetLicenseeChooser(LicenseeChooser chooser);
bool HasLicenseeChooser();

/// The category a birth year gives in a table for a sex: the first of the 25 whose bounds hold
/// the year (0 meaning open), categories without bounds skipped; -2 when none does.
int32_t CategoryForBirthYear(const CCategoryTable& table, uint16_t sex, int year);

/// A new runner id "VQZ-" YYMMDD HHMMSS and a three-digit counter of the run, when
/// "BGenerateRunnerIds" is set; empty otherwise.
std::string MakeRunnerId();
/// The counter starts again at 0 (a new run).
void ResetRunnerIdCounter();

/// The town edit of the runner dialog: completes towns, and leaves the dialog's own keys to it.
class CRunnerTownEdit : public CACEditCtrl {
 public:
  std::function<bool(int32_t key)> onDialogKey;

 protected:
  bool OnKeyDown(int32_t key) override {
    if (onDialogKey && onDialogKey(key)) return true;
    return CACEditCtrl::OnKeyDown(key);
  }
};

/// "Coureur": types in runners one after another (no runner given: each OK adds one and the
/// dialog stays open) or edits one runner.
class CDlgRunner : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 101;
  static constexpr int32_t IDC_LAST_NAME = 109;
  static constexpr int32_t IDC_FIRST_NAME = 112;
  static constexpr int32_t IDC_LAST_NAME_LABEL = 1406;
  static constexpr int32_t IDC_FIRST_NAME_LABEL = 1407;
  static constexpr int32_t IDC_SEX = 1013;
  static constexpr int32_t IDC_NATION_LABEL = 1387;
  static constexpr int32_t IDC_NATION = 1174;
  static constexpr int32_t IDC_CHOOSE_NATION = 1318;
  static constexpr int32_t IDC_BIRTH_DATE = 1597;
  static constexpr int32_t IDC_CATEGORY = 1001;
  static constexpr int32_t IDC_LICENSE = 1002;
  static constexpr int32_t IDC_LICENSE_TYPE = 1412;
  static constexpr int32_t IDC_LICENSE_WITHOUT_NUMBER = 1070;
  static constexpr int32_t IDC_COMPETITION_PASS = 1003;
  static constexpr int32_t IDC_RUNNER_ID = 1339;
  static constexpr int32_t IDC_ADDRESS1 = 1036;
  static constexpr int32_t IDC_ADDRESS2 = 1037;
  static constexpr int32_t IDC_ZIP_CODE = 120;
  static constexpr int32_t IDC_TOWN = 121;
  static constexpr int32_t IDC_STATE = 1404;
  static constexpr int32_t IDC_COUNTRY = 1405;
  static constexpr int32_t IDC_PHONE = 122;
  static constexpr int32_t IDC_EMAIL = 123;
  static constexpr int32_t IDC_SEND_RESULTS = 1259;
  static constexpr int32_t IDC_CLUB = 111;
  static constexpr int32_t IDC_NEW_CLUB = 116;
  static constexpr int32_t IDC_RACE = 113;
  static constexpr int32_t IDC_NEW_RACE = 117;
  static constexpr int32_t IDC_MARKER = 1257;
  static constexpr int32_t IDC_SPONSOR = 1333;
  static constexpr int32_t IDC_AWARDS = 1334;
  static constexpr int32_t IDC_DISQUALIFIED = 1319;
  static constexpr int32_t IDC_STOPPED = 1320;
  static constexpr int32_t IDC_STARTED = 1062;
  static constexpr int32_t IDC_BIB = 114;
  static constexpr int32_t IDC_TIME = 137;
  static constexpr int32_t IDC_REFERENCE = 1160;
  static constexpr int32_t IDC_PAID = 1119;
  static constexpr int32_t IDC_INVITED = 1173;
  static constexpr int32_t IDC_MEDICAL = 1328;
  static constexpr int32_t IDC_PUBLICATION = 1329;
  static constexpr int32_t IDC_INFO_LIST = 1524;
  static constexpr int32_t IDC_FILES = 119;
  static constexpr int32_t IDC_PASTE = 124;
  static constexpr int32_t IDC_SAVE = 160;
  static constexpr int32_t IDC_LOCK_MODE = 209;
  static constexpr int32_t IDC_CATEGORY_ICON = 1511;
  static constexpr int32_t IDC_CATEGORY_WARNING = 1512;

  /// The controls the operator can lock, in the bit order of the two lock settings.
  // clang-format off
  static constexpr std::array<int32_t, 35> kLockable = {
      IDC_BIB, IDC_TIME, IDC_BIRTH_DATE, IDC_LICENSE, IDC_PAID,                         // 0-4
      IDC_INVITED, IDC_NATION, IDC_MARKER, IDC_SPONSOR, IDC_DISQUALIFIED,               // 5-9
      IDC_STOPPED, IDC_MEDICAL, IDC_CATEGORY, IDC_FILES, IDC_LICENSE_WITHOUT_NUMBER,    // 10-14
      IDC_NEW_CLUB, IDC_NEW_RACE, IDC_RACE, IDC_CLUB, IDC_CHOOSE_NATION,                // 15-19
      IDC_AWARDS, IDC_ADDRESS1, IDC_ADDRESS2, IDC_ZIP_CODE, IDC_TOWN,                   // 20-24
      IDC_PHONE, IDC_SEND_RESULTS, IDC_EMAIL, IDC_STARTED, IDC_STATE,                   // 25-29
      IDC_COUNTRY, IDC_LICENSE_TYPE, IDC_INFO_LIST, IDC_COMPETITION_PASS, IDC_PUBLICATION};  // 30-34
  // clang-format on
  /// The dialog's own keys, whatever control has the keyboard: F11 pastes a runner card, F12
  /// looks up a licensee (window-system key codes).
  static constexpr int32_t kKeyF11 = 0x7A;
  static constexpr int32_t kKeyF12 = 0x7B;
  /// Width of the band left of a control where a click locks or unlocks it, in pixels.
  static constexpr int32_t kLockBand = 12;

  CDlgRunner();
  ~CDlgRunner() override;

  void SetDocument(CRimboDoc* doc) { m_pDoc = doc; }
  void SetClubList(CTeamList* clubs) { m_pClubs = clubs; }
  void SetRaceList(CCourseList* races) { m_pRaces = races; }
  void SetRunnerList(CRunnerList* runners) { m_pRunners = runners; }
  /// The main view, told of each runner added (none while a runner is edited).
  void SetView(IDocumentWindows* view) { m_pView = view; }
  /// The race proposed first; it also becomes the last race typed.
  void SetDefaultRace(CCourse* race);
  /// Fills the entry from the runner; none: a new runner, and the dialog types in runners.
  void LoadFromRunner(CRunner* runner);
  /// Writes the entry into the runner. The time is written only when its text was changed.
  void SaveToRunner(CRunner& runner) const;

  bool IsNewRunnerMode() const { return m_pRunner == nullptr; }
  CRunnerEntry& Entry() { return m_entry; }
  const CRunnerEntry& Entry() const { return m_entry; }
  CRunner* GetEditedRunner() const { return m_pRunner; }
  CRimboDoc* GetDocument() const { return m_pDoc; }
  /// Runners added by this opening.
  int32_t GetCommittedCount() const { return m_nCommitted; }
  /// Whether the operator locked the control (the race's own disabling of the time not counted).
  bool IsLockedByUser(int32_t id) const;
  bool IsLockMode() const;
  /// Whether a birth-year rule applies to the date and sex typed; `index` is the category the
  /// year gives (-2: none fits), -1 without a rule.
  bool ComputeCategoryFromBirthDate(int32_t& index) const;
  /// Takes a runner card from the clipboard; false (the dialog unchanged) without one.
  bool PasteRunnerCard();
  /// The town proposals the town edit holds now.
  const std::vector<std::string>& GetTownCandidates() const { return m_townEdit.GetCandidates(); }

  /// What the program remembers between openings: the last bib, the last race, the place.
  static int32_t GetLastBib();
  static void ForgetRemembered();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(uint32_t id) override;
  void OnMouseMove(platform::Point at, bool ctrl) override;
  void OnLButtonDown(platform::Point at, bool ctrl) override;

 private:
  void ClearForNewRunner();
  void DataToControls();
  void ControlsToData();
  void FillClubList();
  void FillRaceList();
  void FillCategoryCombo();
  void UpdateTimeAndReference();
  bool TimeDisabledByRace() const;
  void OnRaceChanged();
  void OnClubChanged();
  void OnSexChanged();
  void OnBirthDateChanged();
  void UpdateCategoryWarning();
  void OnLicenseTypeChanged();
  void OnFirstNameChanged();
  void OnLicenseWithoutNumber();
  void OnLicenseNumberChanged();
  void OnNewClub();
  void OnNewRace();
  void OnPasteCard();
  void OnLicenseeLookup();
  void OnPostcodeChanged();
  /// A key pressed in any control; true for the dialog's own keys.
  bool OnDialogKey(int32_t key);
  /// Selects the club of that name (exact) in the club list, adding the club when missing.
  void SelectClub(CTeam* club);
  /// The category list and warning after the sex or birth date changed.
  void ApplyBirthDateRule();
  /// The entry filled from a card or a licensee shown: sex, fields, categories; the bib typed
  /// stays.
  void ShowFilledIdentity();
  void OnSaveCompetition();
  void OnLockMode();
  /// Commits under the competition lock; false when another runner took the bib meanwhile or
  /// the runner edited is gone.
  bool Commit();
  void CreateRunner();
  void RememberRect();

  // Additional information.
  void SetupInfoList();
  void FillInfoList();
  void StoreInfoValues();
  void ClearInfoList();
  bool OnInfoCellPress(int32_t row);
  void OnInfoEdited(int32_t row);
  void WriteColumnWidths();

  // Field locks.
  void LoadFieldLocks();
  void ApplyFieldLocks();
  void SaveFieldLocks();
  /// The lockable control whose lock band holds the point; -1 for none.
  int32_t HitTestLockBand(platform::Point at) const;
  void SetLockCursor(int32_t id);

  CRimboDoc* m_pDoc = nullptr;
  CTeamList* m_pClubs = nullptr;
  CCourseList* m_pRaces = nullptr;
  CRunnerList* m_pRunners = nullptr;
  IDocumentWindows* m_pView = nullptr;
  CCourse* m_pDefaultRace = nullptr;
  CRunner* m_pRunner = nullptr;
  CRunnerEntry m_entry;
  /// The time text as loaded: the same text at saving leaves the runner's time as it was.
  std::string m_strLoadedTime;
  bool m_bBibProposed = false;
  bool m_bFirstInitDone = false;
  int32_t m_nCommitted = 0;
  std::bitset<kLockable.size()> m_locked;
  std::vector<COriEntry> m_infoRows;
  std::unique_ptr<ui::ListRowSource> m_infoSource;
  CListCtrlEdit m_infoEdit;
  CListCtrlCombo m_infoCombo;
  CRunnerTownEdit m_townEdit;
};

/// The runner dialog as the document opens it: a new runner typed in (runner null), or the
/// runner edited; true when a runner was edited or added.
bool RunRunnerDialog(CRimboDoc& doc, CRunner* runner, CCourse* defaultRace);
