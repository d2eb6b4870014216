#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/runner_list.h"
#include "operations/keypad_capture.h"
#include "timing/console_bibs.h"
#include "timing/times_console_model.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

class CCourse;

/// "Saisie des Arrivées", the finish console: the timekeeper captures finish times with the
/// buttons, Ctrl and a keypad digit or the push-button box, sees them numbered on from the
/// classified count, deletes or duplicates them, types times by hand and exchanges two
/// runners' times. Every change goes straight into the competition's lists under the lock
/// "OnChrono"; the list is refilled from the lists afterwards. While its modal run lasts the
/// console stands in g_pOpenTimesWindow, so that keypad and button times come to it.
class CDlgTimes : public ui::Dialog, public ITimeReceiver, private ui::ListRowSource {
 public:
  static constexpr int32_t IDD = 105;
  static constexpr int32_t IDC_BIB = 114;
  static constexpr int32_t IDC_ONE_TIME = 126;
  static constexpr int32_t IDC_TWO_TIMES = 127;
  static constexpr int32_t IDC_THREE_TIMES = 128;
  static constexpr int32_t IDC_FOUR_TIMES = 129;
  static constexpr int32_t IDC_SEVERAL_TIMES = 130;
  static constexpr int32_t IDC_TIMES = 131;
  static constexpr int32_t IDC_DELETE = 133;
  static constexpr int32_t IDC_DUPLICATE = 134;
  static constexpr int32_t IDC_CONTROL_BIB = 136;
  static constexpr int32_t IDC_MANUAL = 135;
  static constexpr int32_t IDC_NEXT_TIME = 137;
  static constexpr int32_t IDC_VALIDATE_BIB = 148;
  static constexpr int32_t IDC_SAVE = 160;
  static constexpr int32_t IDC_REFRESH_RANKING = 161;
  static constexpr int32_t IDC_NEXT_NUMBER = 162;
  static constexpr int32_t IDC_PERMUTE = 180;
  static constexpr int32_t IDC_RACE = 1003;
  static constexpr int32_t IDC_NEXT_CAPTION = 1004;
  static constexpr int32_t IDC_LAST_BIB_CAPTION = 1041;
  static constexpr int32_t IDC_LAST_BIB = 1051;
  static constexpr int32_t IDC_BIB_CAPTION = 1071;
  static constexpr int32_t IDC_CONTROL_TEXT = 1121;
  static constexpr int32_t IDC_CONTROL_NOW = 1122;
  static constexpr int32_t IDC_CONTROL_NEXT = 1123;
  static constexpr int32_t IDC_TIP = 1095;
  static constexpr int32_t IDC_NEW_RUNNER = 1380;
  static constexpr int32_t IDC_CLOCK = 1428;
  static constexpr int32_t IDC_TIP_ICON = 1429;
  static constexpr uint32_t kTipTimer = 6565;
  static constexpr uint32_t kClockTimer = 8559;
  static constexpr int32_t kRowHeight = 16;

  CDlgTimes();
  ~CDlgTimes() override;

  void SetRaceList(const CCourseList* races) { m_pRaces = races; }
  void SetRunnerList(const CRunnerList* runners) { m_pRunners = runners; }
  void SetChronoList(CPushedTimeList* times) { m_pTimes = times; }
  void SetReservedChronoList(CReservedChronoList* reservations) { m_pReservations = reservations; }
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }

  /// The modal run, standing in g_pOpenTimesWindow from its start to its end.
  int RunConsole();

  /// Appends `count` captured times, 1 ms apart from `time` on, and selects the last.
  void AddTimes(int32_t count, const CChrono& time) override;
  /// The times were exported: the focus goes back to the bib field.
  void AfterTimesExport();

  const CTimesConsoleModel& GetModel() const { return m_model; }
  /// The text of a line as the list shows it.
  std::string GetLineText(int32_t line) const;
  /// The race the times are shown against; null for the clock time.
  const CCourse* GetSelectedRace() const;
  /// The race clock as drawn at the foot of the window.
  const std::string& GetClockText() const { return m_strClock; }

  /// Forgets the place, the last bib, the tips and the times-assigned flag of the run.
  static void ForgetRunState();
  /// A bib was given to a captured time: closing refreshes the main view's lists.
  static void SetTimesAssigned(bool assigned);
  static bool AreTimesAssigned();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  /// Enter validates the bib field.
  void OnOK() override { OnValidateBib(); }
  void OnTimer(uint32_t id) override;
  void OnPaintArea(int32_t id, ui::Surface& surface) override;

 private:
  std::string GetCellText(int32_t row, int32_t subItem) const override;
  bool GetCellColors(int32_t row, int32_t subItem, bool selected, ui::Color& text,
                     ui::Color& back) const override;

  void OnCapture(int32_t count);
  /// The bib field: "?" reserves the first pending time, a bib takes it.
  void OnValidateBib();
  /// Normal mode: the checks, the questions asked with the competition free, then the time
  /// found again and given under the lock. True when the runner got the time.
  bool AssignBibToNextTime(int32_t bib);
  /// Cross mode: the first pending time when its control bib allows, else a place right
  /// behind the race's last finisher.
  bool AssignBibCrossMode(int32_t bib);
  /// Shows why a bib was refused (balloon or message).
  void ShowBibRefusal(const BibAssignment& checked);
  /// After a given bib: the field emptied, the last bib shown, the list numbered again.
  void AfterBibGiven(int32_t bib);
  /// The bib field enabled, focused and selected after a refusal.
  void RefuseBibField();
  void OnControlBib();
  void OnTimesDblClk();
  void UpdateControlIndicator();
  void OnAddSeveralTimes();
  void OnDelete();
  void OnDuplicate();
  void OnManualEntry();
  void OnSave();
  void OnRefreshRanking();
  void OnPermute();
  void OnNewRunner();
  void OnRaceChange();
  void OnNextTip();
  void UpdateClock();
  /// Numbers the times again and fills the list (the lock taken); selects `select`, the last
  /// line for -1.
  void RefreshTimesList(int32_t select = -1);
  /// The lines' texts and colours as the list shows them, from the model (the lock held).
  void CacheLines();
  void UpdateNextTime();
  void FocusBibField();
  void RefreshMainLists();
  bool IsCrossMode() const;
  /// In cross mode each new time's control bib is asked once the competition is free.
  void AskControlBibs(const std::vector<CPushedTime*>& added);

  const CCourseList* m_pRaces = nullptr;
  const CRunnerList* m_pRunners = nullptr;
  CPushedTimeList* m_pTimes = nullptr;
  CReservedChronoList* m_pReservations = nullptr;
  CRimboDoc* m_pDoc = nullptr;
  CTimesConsoleModel m_model;
  struct CachedLine {
    std::string text;
    ui::Color text0 = 0, back0 = 0, text1 = 0, back1 = 0;
  };
  std::vector<CachedLine> m_cache;
  std::string m_nextTimeText;
  std::string m_strClock;
  int32_t m_nNextNumber = 0;
};

/// The console of the command "Chronométrage automatique et arrivées..." on the document's
/// lists, run modally.
void RunTimesConsole(CRimboDoc& doc);
