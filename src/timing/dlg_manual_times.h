#pragma once

#include <cstdint>
#include <string>

#include "model/runner_list.h"
#include "timing/times_console_model.h"
#include "ui/dialog.h"

/// "Saisie manuelle de temps": a race time typed for a started race becomes `count` finish
/// clock times (the race's start plus the time), inserted in time order into the console's
/// pushed times. On OK the times are in the list. Called with the competition free; the
/// insertion takes the lock "OnChrono".
class CDlgManualTimes : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 165;
  static constexpr int32_t IDC_RACE = 193;
  static constexpr int32_t IDC_TIME = 194;
  static constexpr int32_t IDC_COUNT = 195;

  CDlgManualTimes();

  void SetRaces(const CCourseList* races) { m_pRaces = races; }
  void SetTimesList(CPushedTimeList* times) { m_pTimes = times; }
  /// The next opening is centred again.
  static void ForgetPlace();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  const CCourseList* m_pRaces = nullptr;
  CPushedTimeList* m_pTimes = nullptr;
};

/// "Nombre de temps": how many times "x Temps" captures (5 at opening).
class CDlgGetNbTimes : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 118;
  static constexpr int32_t IDC_COUNT = 142;

  CDlgGetNbTimes();
  int32_t GetCount() const { return m_nCount; }
  static void ForgetPlace();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  int32_t m_nCount = 5;
};
