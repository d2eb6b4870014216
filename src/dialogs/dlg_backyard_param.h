#pragma once

#include <string>

#include "model/chrono.h"
#include "ui/dialog.h"

/// "Paramètres course Backyard": the time between two departures of a backyard race and the
/// labels of the two user fields that show a runner's last loop and total time. Works on a
/// copy that the caller reads back after OK.
class CDlgBackyardParam : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 325;
  static constexpr int32_t IDC_INTERVAL = 1632;
  static constexpr int32_t IDC_LAST_LOOP_LABEL = 1633;
  static constexpr int32_t IDC_BACKYARD_TIME_LABEL = 1634;

  CDlgBackyardParam();

  CChrono m_loopInterval;
  std::string m_strLastLoopLabel;
  std::string m_strBackyardTimeLabel;

 protected:
  bool OnInitDialog() override;
  /// Refuses an interval that is not hours, minutes and seconds and an empty label; the
  /// values change only when all three are right.
  void OnOK() override;
};

/// Whether a text is a backyard loop interval: hours, minutes and seconds (hundredths
/// allowed), read into `interval`.
bool ParseBackyardInterval(std::string_view text, CChrono& interval);

class CCourse;

/// The backyard values of a race in the dialog; they replace the race's after OK only. True on
/// OK.
bool EditBackyardParameters(CCourse& race);
