#pragma once

#include <cstdint>
#include <string>

#include "model/chrono.h"
#include "platform/geometry.h"
#include "ui/dialog.h"

struct HandicapDialogValues;

/// "Handicap Coureur": the handicap given to the selected runners, typed or built with the
/// buttons (last value, plus or minus a step, zero, time since the race start), the same for
/// all or growing by the step from one runner to the next, assigned or added. It only collects
/// the choices; the command applies them. The last value and step are kept in the settings.
class CDlgRunnerHandicapNew : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 30729;
  static constexpr int32_t IDC_RUNNERS = 1459;
  static constexpr int32_t IDC_SAME_FOR_ALL = 1640;
  static constexpr int32_t IDC_INCREMENT_EACH = 1641;
  static constexpr int32_t IDC_VALUE_LABEL = 1637;
  static constexpr int32_t IDC_VALUE = 1643;
  static constexpr int32_t IDC_LAST_VALUE = 1420;
  static constexpr int32_t IDC_ADD_STEP = 1422;
  static constexpr int32_t IDC_SUBTRACT_STEP = 1421;
  static constexpr int32_t IDC_ZERO = 1401;
  static constexpr int32_t IDC_TOP_CHRONO = 1656;
  static constexpr int32_t IDC_STEP = 1423;
  static constexpr int32_t IDC_STEP_LABEL = 1638;
  static constexpr int32_t IDC_ASSIGN = 1692;
  static constexpr int32_t IDC_ADD_TO_CURRENT = 1398;
  static constexpr int32_t IDC_LONG_DISPLAY = 1425;

  CDlgRunnerHandicapNew();

  // In and out, as the command gives and reads them.
  std::string m_strValue;
  std::string m_strRunners;
  int32_t m_nRunnerCount = 0;
  CChrono m_raceStart;
  bool m_bIncrementEach = false;
  bool m_bAssign = true;
  std::string m_strStep;

  /// The values of the command in, and back after IDOK.
  void LoadValues(const HandicapDialogValues& values);
  void StoreValues(HandicapDialogValues& values) const;

 protected:
  explicit CDlgRunnerHandicapNew(bool penalty);
  bool OnInitDialog() override;
  void OnOK() override;

  /// A time of the value or step field: true with the time and its text written by display
  /// mode; false with a balloon at the field.
  bool ReadTimeField(int32_t id, CChrono& time, std::string& text);
  std::string FormatTime(const CChrono& time) const;
  void SetValue(const CChrono& value);
  void OnLastValue();
  void OnAddStep();
  virtual void OnSubtractStep();
  void OnZero();
  void OnTopChrono();
  void OnIncrementEach();
  void OnSameForAll();

  const bool m_bPenalty;
  const char* m_pSection;
  const char* m_pLastKey;
  std::string m_strLastValue;
  bool m_bLongDisplay = false;
  platform::Rect m_placeA{};
  platform::Rect m_placeB{};
};

/// "Pénalité Coureur": the same for the penalty, which may become negative (a warning only);
/// no time since the race start.
class CDlgRunnerPenaltyNew : public CDlgRunnerHandicapNew {
 public:
  static constexpr int32_t IDD = 30730;
  static constexpr int32_t IDC_VALUE_LABEL = 1642;

  CDlgRunnerPenaltyNew();

 protected:
  void OnSubtractStep() override;
};

/// The handicap (or penalty) dialog over the command's values: true on OK, the values taken.
bool RunRunnerHandicapDialog(HandicapDialogValues& values, bool penalty);
