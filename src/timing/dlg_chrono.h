#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/runner_list.h"
#include "platform/geometry.h"
#include "timing/race_start.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

class CCourse;
class CRimboDoc;

/// "Démarrage de Course": starts one or several races at the same instant, stops them, shows
/// their start and race clock, and moves a start to an official signal or by a runner's known
/// time. Questions are asked without the competition lock; the clock is read at the press.
class CDlgChrono : public ui::Dialog, private ui::ListRowSource {
 public:
  static constexpr int32_t IDD = 104;
  static constexpr int32_t IDC_RACES = 113;
  static constexpr int32_t IDC_START = 121;
  static constexpr int32_t IDC_RECAL = 122;
  static constexpr int32_t IDC_START_TIME = 123;
  static constexpr int32_t IDC_ELAPSED = 124;
  static constexpr int32_t IDC_HINT = 1168;
  static constexpr int32_t IDC_RECAL_RUNNER = 1199;
  static constexpr uint32_t kElapsedTimer = 8559;
  static constexpr uint32_t kHintTimer = 8560;
  static constexpr uint32_t kStateTimer = 8561;

  CDlgChrono();
  ~CDlgChrono() override;

  void SetRaceList(const CCourseList* races) { m_pRaces = races; }
  /// The race selected at opening; none allowed.
  void SetSelectedRace(const CCourse* race) { m_pSelectedRace = race; }
  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }

  /// Forgets where the window was last closed and where the hints stand.
  static void ForgetRunState();
  static std::optional<platform::Rect> GetRememberedPosition();
  /// The hint shown next (0 to 2).
  static int32_t GetHintCounter();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(uint32_t id) override;

 private:
  std::string GetCellText(int32_t row, int32_t subItem) const override;
  std::vector<CCourse*> GetSelectedRaces() const;
  void OnStart();
  void RecalRace();
  void OnRecalRunner();
  void UpdateRaceState();
  void UpdateElapsed();
  void UpdateHint();
  void RefreshViews();
  void AfterRealignment();
  /// The races still in the competition (under the lock).
  std::vector<CCourse*> KeepPresent(const std::vector<CCourse*>& races) const;
  void ReadSelection(const char* operation, std::vector<CCourse*>& races, RaceSelection& selection,
                     DetectionRaceCounts& counts) const;

  const CCourseList* m_pRaces = nullptr;
  const CCourse* m_pSelectedRace = nullptr;
  CRimboDoc* m_pDoc = nullptr;
  std::vector<CCourse*> m_lineRaces;
  std::vector<std::string> m_lineTexts;
};
