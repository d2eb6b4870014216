#pragma once

#include <cstdint>

#include "ui/dialog.h"

namespace vantorix {

/// The joystick's set-up: the timekeeper presses "Sélection", then the button of the game pad
/// that takes times. While the dialog is open the main window hands it every press instead of
/// taking a time.
class CDlgJoystick : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 181;
  static constexpr int32_t IDC_SELECT = 1028;
  static constexpr int32_t IDC_PROMPT = 1029;
  static constexpr int32_t IDC_ICON = 1030;

  CDlgJoystick();
  ~CDlgJoystick() override;

  /// The button chosen (1 to 32), for the process.
  static int32_t GetChosenButton();
  static void SetChosenButton(int32_t button);
  /// Whether "Sélection" waits for a press; it stays set when the dialog is cancelled first.
  static bool IsSelecting();
  /// The dialog while it is open; null otherwise.
  static CDlgJoystick* GetOpenDialog();

  /// Buttons newly pressed (bit 0 = button 1), handed over by the main window.
  void OnJoystickPress(uint32_t pressed);
  /// How many times icon 1030 flashed.
  int32_t GetFlashCount() const { return m_nFlashes; }

 protected:
  bool OnInitDialog() override;

 private:
  void OnSelect();
  void Flash();

  int32_t m_nFlashes = 0;
};

/// Button 1026 of the configuration: the dialog, run modally with the chosen button starting
/// from `joystickButton`; OK makes the choice `joystickButton` and stores it in
/// "Settings"/"JoystickButton". True on OK; Cancel keeps `joystickButton`.
bool RunJoystickDialog(ui::Window* parent, int32_t& joystickButton);

}  // namespace vantorix
