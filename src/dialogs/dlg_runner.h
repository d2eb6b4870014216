#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ac_edit_ctrl.h"
#include "controls/list_ctrl_editors.h"
#include "dialogs/runner_card.h"
#include "dialogs/runner_checks.h"
#include "dialogs/runner_entry.h"
#include "dialogs/runner_field_rules.h"
#include "dialogs/runner_lookups.h"
#include "document/document_host.h"
#include "model/runner_list.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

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
  void SetRunnerList(const CRunnerList* runners) { m_pRunners = runners; }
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
  /// The checks of OK before the runner is written, with no lock held: the bib typed, the
  /// nation's length, then the entry checks in their order; false (the user told) keeps the
  /// dialog open.
  bool CheckBeforeSave();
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
  const CRunnerList* m_pRunners = nullptr;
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
