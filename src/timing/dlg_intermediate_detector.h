#pragma once

#include <cstdint>

#include "model/doz_detector.h"
#include "ui/dialog.h"

/// "Détecteur intermédiaire": how many passings a runner may and must make at an intermediate
/// detector, where its first passing lies and where the following ones lie (one step each lap,
/// a fixed step, or a list), and its four options. It edits its own copy of the detector.
class CDlgIntermediateDetector : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 195;
  static constexpr int32_t IDC_IDENTIFIER = 1290;
  static constexpr int32_t IDC_MAX_PASSINGS = 1291;
  static constexpr int32_t IDC_MAX_SPIN = 1292;
  static constexpr int32_t IDC_STEP_MODE = 1293;
  static constexpr int32_t IDC_LIST_MODE = 1294;
  static constexpr int32_t IDC_LIST = 1295;
  static constexpr int32_t IDC_DISTANCE = 1296;
  static constexpr int32_t IDC_STEP = 1297;
  static constexpr int32_t IDC_MIN_PASSINGS = 1298;
  static constexpr int32_t IDC_MIN_SPIN = 1299;
  static constexpr int32_t IDC_SAME_MODE = 1300;
  static constexpr int32_t IDC_FIRST_AS_REFERENCE = 1396;
  static constexpr int32_t IDC_COUNTS_AS_FINISH = 1397;
  static constexpr int32_t IDC_IGNORE_ABOVE_MAX = 1398;
  static constexpr int32_t IDC_RESULT_MONITOR = 1399;
  static constexpr int32_t IDC_LIST_HINT = 1408;
  static constexpr int32_t IDC_LIST_LABEL = 1705;
  static constexpr int32_t IDC_STEP_LABEL = 1706;
  /// Passings a runner may make at one detector: the distance table holds one entry fewer.
  static constexpr int32_t kMaxPassings = 9999;

  CDlgIntermediateDetector();

  /// The detector to edit, copied in before the dialog opens.
  void SetDetector(const CDozDetector& detector);
  /// The edited copy, after OK.
  void GetDetector(CDozDetector& detector) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnMode(int32_t id);
  void OnMaxChanged();
  void EnableFollowing(bool enable);
  void Refuse(int stringId, const char* defaultText, int32_t focusId);

  CDozDetector m_detector;
  bool m_bInitialised = false;
};
