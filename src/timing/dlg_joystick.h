#pragma once

#include <cstdint>

#include "ui/dialog.h"

/// "Configuration du Joystick": the timekeeper chooses the push-button of the box on the
/// joystick port that records a time by pressing it. While the dialog is open the presses come
/// here instead of recording times. The export button stays unused in this program.
class CDlgJoystick : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 181;
  static constexpr int32_t IDC_SELECT_CHRONO = 1223;
  static constexpr int32_t IDC_CHRONO_PROMPT = 1224;
  static constexpr int32_t IDC_CHRONO_ICON = 1225;
  static constexpr int32_t IDC_SELECT_EXPORT = 1226;
  static constexpr int32_t IDC_EXPORT_PROMPT = 1227;
  static constexpr int32_t IDC_EXPORT_ICON = 1228;
  static constexpr int32_t IDC_EXPORT_ENABLE = 1448;

  CDlgJoystick();

  // The buttons, one set for the process: 1 to 32, 0 for none.
  static void SetChronoButton(int32_t button);
  static void SetExportButton(int32_t button);
  static int32_t GetChronoButton();
  static int32_t GetExportButton();

  /// Buttons newly pressed (bit n - 1 for button n); on the user-interface thread.
  void OnJoystickButtons(uint32_t pressed);
  /// How many times an icon flashed (IDC_CHRONO_ICON or IDC_EXPORT_ICON).
  int32_t GetFlashCount(int32_t iconId) const;
  /// How long a flash shows its icon, in milliseconds (100).
  void SetFlashMs(int32_t ms) { m_nFlashMs = ms; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnSelectChrono();
  void OnSelectExport();
  void OnExportEnable();
  void Flash(int32_t iconId);

  int32_t m_nChronoFlashes = 0;
  int32_t m_nExportFlashes = 0;
  int32_t m_nFlashMs = 100;
};

/// The joystick set-up as the main window runs it: the dialog on the two buttons, taking the
/// presses while open; true and the chosen buttons on OK.
bool RunJoystickSetupDialog(int32_t& timeButton, int32_t& exportButton);
