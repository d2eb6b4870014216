#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "timer/winkestrum_app.h"
#include "ui/dialog.h"

namespace vantorix {

/// The detectors the timekeeper chooses from: "31     CLASSIC", then the pieces of
/// "Settings"/"GKestrumExtendedDetectors" split at every "+" and "-", blanks around each piece
/// dropped. The setting is read (with its default) and written back.
std::vector<std::string> BuildDetectorList();
/// The detector id of a piece: its first blank-separated word ("31" for "31     CLASSIC");
/// empty for an empty piece.
std::string DetectorIdOfPiece(std::string_view piece);

/// A warning balloon titled "Vantorix" pointing into a control (two thirds across, half down),
/// closed after 4 s, then its sound.
void ShowFieldBalloon(ui::Dialog& dlg, const std::string& text, int32_t id);

/// "Configuration": the detector, the main program's address, the export file, how times are
/// taken, the rollover days, the sounds, the duplicate rule and the joystick button. It edits
/// a copy of the settings; the main window stores them when it closes with OK.
class CDlgConfig : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 132;
  static constexpr int32_t IDC_DETECTOR = 1004;
  static constexpr int32_t IDC_HOST = 1025;
  static constexpr int32_t IDC_PORT = 1022;
  static constexpr int32_t IDC_RECONNECT = 1024;
  static constexpr int32_t IDC_EXPORT_FILE = 1018;
  static constexpr int32_t IDC_BROWSE = 1019;
  static constexpr int32_t IDC_USE_DOZ_INPUT_TIME = 1010;
  static constexpr int32_t IDC_DAYS_TO_ADD = 1131;
  static constexpr int32_t IDC_BEEP_TIME = 1251;
  static constexpr int32_t IDC_BEEP_EXIT = 1252;
  static constexpr int32_t IDC_FORBID_DUPLICATES = 1032;
  static constexpr int32_t IDC_JOYSTICK = 1026;
  static constexpr int32_t IDC_LOGS = 1031;
  static constexpr int32_t IDC_CAUTION_TEXT = 1013;
  static constexpr int32_t IDC_CAUTION_ICON = 1014;
  static constexpr int32_t IDC_CONNECTION_GROUP = 1027;
  static constexpr uint32_t IDT_CAUTION = 7445;

  /// `settings` and `daysToAdd` are copied in; `joystickButton` is what button 1026 changes.
  CDlgConfig(const CKestrumSettings& settings, int32_t daysToAdd, int32_t& joystickButton);
  ~CDlgConfig() override;

  /// The values as accepted by OK.
  const CKestrumSettings& GetSettings() const { return m_settings; }
  int32_t GetDaysToAdd() const { return m_nDaysToAdd; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  /// The three fields of the connection, each refused with its balloon; false at the first.
  bool ValidateConnectionFields();
  void UpdateDetectorWarning();
  void OnBrowse();
  void OnLogs();

  CKestrumSettings m_settings;
  int32_t m_nDaysToAdd = 0;
  int32_t& m_nJoystickButton;
  std::vector<std::string> m_detectors;
};

}  // namespace vantorix
