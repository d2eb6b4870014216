/*
 * Lets the user pick joystick buttons by pressing them, and confirms presses by flashing an icon.
 * A click on a selection button marks a choice as pending, and the next non-empty button mask
 * given to OnJoystickButtons settles it. With nothing pending, a press of a button already chosen
 * just flashes its icon. The choices and pending flags sit in one process-wide object, so
 * RunJoystickSetupDialog must fill it before DoModal and read it back after OK.
 */
#include "timing/dlg_joystick.h"

#include <chrono>
#include <thread>

#include "controls/app_message_box.h"
#include "operations/keypad_capture.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

// The two pending flags are never set together, because each selection handler returns early while
// the other choice is pending. OnJoystickButtons relies on this to know which choice a press
// settles.
struct JoystickButtons {
  int32_t chrono = 1;
  int32_t exportButton = 0;
  bool chronoPending = false;
  bool exportPending = false;
};

// Being local to the function, the object is built on the first call, and the static setters can
// use it before a dialog exists.
JoystickButtons& Buttons() {
  static JoystickButtons buttons;
  return buttons;
}

// The lowest button whose bit is set; 0 for none.
int32_t LowestButton(uint32_t pressed) {
  // A mask of binary 0110 gives button 2, even though button 3 is down too. The shifted 1 is
  // unsigned so that button 32, a shift by 31, stays well defined.
  for (int32_t button = 1; button <= 32; ++button)
    if (pressed & (1u << (button - 1))) return button;
  return 0;
}

// The range is tested before the shift: button 0, meaning none, would shift by -1, which is
// undefined. As a result 0 matches no press.
bool HasButton(uint32_t pressed, int32_t button) {
  return button >= 1 && button <= 32 && (pressed & (1u << (button - 1))) != 0;
}

// The prompts and icons are created hidden; the selection handlers reveal the prompts and Flash
// reveals the icons.
ui::DialogTemplate JoystickTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgJoystick::IDD;
  t.caption = "Configuration du Joystick";
  t.size = {260, 150};
  t.controls = {
      {ControlKind::Static,
       -1,
       "Appuyez sur Sélection pour définir le bouton du Joystick qui va permettre "
       "d'enregistrer des Tops Chronos",
       0,
       0,
       0,
       3,
       1,
       {7, 7, 253, 27}},
      {ControlKind::PushButton,
       CDlgJoystick::IDC_SELECT_CHRONO,
       "Sélection Chrono",
       0,
       1,
       0,
       1,
       1,
       {7, 32, 77, 46}},
      {ControlKind::Static,
       CDlgJoystick::IDC_CHRONO_PROMPT,
       "Appuyez maintenant sur le bouton du Joystick qui va enregistrer les Tops Chronos",
       ui::CS_CENTER | ui::CS_HIDDEN,
       1,
       1,
       1,
       1,
       {82, 30, 220, 50}},
      {ControlKind::Picture,
       CDlgJoystick::IDC_CHRONO_ICON,
       "",
       ui::CS_HIDDEN,
       1,
       2,
       1,
       1,
       {225, 30, 245, 50}},
      {ControlKind::Static, -1, "Mode Chrono seulement", 0, 2, 0, 1, 1, {7, 60, 77, 70}},
      {ControlKind::CheckBox,
       CDlgJoystick::IDC_EXPORT_ENABLE,
       "Activer\nl'export\ndes temps",
       0,
       2,
       1,
       1,
       1,
       {82, 56, 140, 86}},
      {ControlKind::PushButton,
       CDlgJoystick::IDC_SELECT_EXPORT,
       "Sélection Export",
       0,
       3,
       0,
       1,
       1,
       {7, 92, 77, 106}},
      {ControlKind::Static,
       CDlgJoystick::IDC_EXPORT_PROMPT,
       "Appuyez maintenant sur le bouton du Joystick qui va provoquer l'export",
       ui::CS_CENTER | ui::CS_HIDDEN,
       3,
       1,
       1,
       1,
       {82, 90, 220, 110}},
      {ControlKind::Picture,
       CDlgJoystick::IDC_EXPORT_ICON,
       "",
       ui::CS_HIDDEN,
       3,
       2,
       1,
       1,
       {225, 90, 245, 110}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 4, 2, 1, 1, {145, 129, 195, 143}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 4, 3, 1, 1, {200, 129, 250, 143}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(JoystickTemplate);

}  // namespace

CDlgJoystick::CDlgJoystick() : ui::Dialog(JoystickTemplate()) {
  OnClicked(IDC_SELECT_CHRONO, [this] { OnSelectChrono(); });
  OnClicked(IDC_SELECT_EXPORT, [this] { OnSelectExport(); });
  OnClicked(IDC_EXPORT_ENABLE, [this] { OnExportEnable(); });
}

void CDlgJoystick::SetChronoButton(int32_t button) { Buttons().chrono = button; }
void CDlgJoystick::SetExportButton(int32_t button) { Buttons().exportButton = button; }
int32_t CDlgJoystick::GetChronoButton() { return Buttons().chrono; }
int32_t CDlgJoystick::GetExportButton() { return Buttons().exportButton; }

// The chosen buttons are left alone here, since the caller stored them before DoModal and they are
// what OK hands back.
bool CDlgJoystick::OnInitDialog() {
  // A choice left pending by an earlier opening does not carry over.
  Buttons().chronoPending = false;
  Buttons().exportPending = false;
  // The export part stays off in this program.
  CheckButton(IDC_EXPORT_ENABLE, 0);
  EnableItem(IDC_EXPORT_ENABLE, false);
  EnableItem(IDC_SELECT_EXPORT, false);
  return true;
}

// The selection button stays disabled and the prompt visible until OnJoystickButtons receives a
// press and restores both.
void CDlgJoystick::OnSelectChrono() {
  JoystickButtons& buttons = Buttons();
  if (buttons.exportPending) return;
  buttons.chronoPending = true;
  EnableItem(IDC_SELECT_CHRONO, false);
  ShowItem(IDC_CHRONO_PROMPT, true);
}

void CDlgJoystick::OnSelectExport() {
  JoystickButtons& buttons = Buttons();
  if (buttons.chronoPending) return;
  buttons.exportPending = true;
  EnableItem(IDC_SELECT_EXPORT, false);
  ShowItem(IDC_EXPORT_PROMPT, true);
}

// Unticking the box also abandons a pending export choice. Left pending, it would make
// OnSelectChrono return at once and would capture the next press.
void CDlgJoystick::OnExportEnable() {
  if (GetCheck(IDC_EXPORT_ENABLE) != 0) {
    EnableItem(IDC_SELECT_EXPORT, true);
    return;
  }
  Buttons().exportPending = false;
  EnableItem(IDC_SELECT_EXPORT, false);
  ShowItem(IDC_EXPORT_PROMPT, false);
  ShowItem(IDC_EXPORT_ICON, false);
}

// Pending choices are tested before the chosen buttons, so a press that answers a prompt is taken
// as the new choice, whatever button was set before. When a mask holds both chosen buttons and
// nothing is pending, only the chrono icon flashes.
void CDlgJoystick::OnJoystickButtons(uint32_t pressed) {
  JoystickButtons& buttons = Buttons();
  if (buttons.chronoPending) {
    const int32_t button = LowestButton(pressed);
    // An empty mask is no answer: the choice stays pending and the prompt stays up.
    if (button == 0) return;
    buttons.chrono = button;
    // Cleared before Flash, which pumps messages: a press handled during the pump must find this
    // choice settled, or it would overwrite it.
    buttons.chronoPending = false;
    EnableItem(IDC_SELECT_CHRONO, true);
    ShowItem(IDC_CHRONO_PROMPT, false);
    Flash(IDC_CHRONO_ICON);
  } else if (buttons.exportPending) {
    const int32_t button = LowestButton(pressed);
    if (button == 0) return;
    buttons.exportButton = button;
    buttons.exportPending = false;
    EnableItem(IDC_SELECT_EXPORT, true);
    ShowItem(IDC_EXPORT_PROMPT, false);
    Flash(IDC_EXPORT_ICON);
  } else if (HasButton(pressed, buttons.chrono)) {
    Flash(IDC_CHRONO_ICON);
  } else if (GetCheck(IDC_EXPORT_ENABLE) != 0 && HasButton(pressed, buttons.exportButton)) {
    Flash(IDC_EXPORT_ICON);
  }
}

// Runs on the caller's thread and blocks it for m_nFlashMs. The messages are pumped first so that
// the icon can be painted before the sleep; otherwise it could be hidden again without having been
// seen.
void CDlgJoystick::Flash(int32_t iconId) {
  // The conditional yields the counter itself, not a copy, so the increment lands in the member.
  ++(iconId == IDC_CHRONO_ICON ? m_nChronoFlashes : m_nExportFlashes);
  ShowItem(iconId, true);
  for (int i = 0; i < 5; ++i) ui::PumpMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(m_nFlashMs));
  ShowItem(iconId, false);
}

int32_t CDlgJoystick::GetFlashCount(int32_t iconId) const {
  return iconId == IDC_CHRONO_ICON   ? m_nChronoFlashes
         : iconId == IDC_EXPORT_ICON ? m_nExportFlashes
                                     : 0;
}

// Equal buttons are refused only while export is on, and the dialog then stays open. With export
// off the export button becomes 0, so chrono 3 and export 3 are accepted and come back as 3 and 0.
void CDlgJoystick::OnOK() {
  JoystickButtons& buttons = Buttons();
  const bool exportOn = GetCheck(IDC_EXPORT_ENABLE) != 0;
  if (exportOn && buttons.chrono == buttons.exportButton) {
    static_cast<void>(AppMessageBoxOwned(
        this, "Erreur configuration Joystick\nLes boutons sont les mêmes....", ui::MB_ICONWARNING));
    return;
  }
  if (!exportOn) buttons.exportButton = 0;
  EndDialog(ui::IDOK);
}

// On cancel the caller's two variables keep their values. The shared object may still hold a
// button picked meanwhile, but the next run overwrites it from its arguments.
bool RunJoystickSetupDialog(int32_t& timeButton, int32_t& exportButton) {
  CDlgJoystick dialog;
  // The presses go to the dialog while it is open, and record times again once it is gone.
  struct PressRoute {
    // The receiver holds a reference to the dialog. The route is declared after the dialog and so
    // destroyed before it, which removes the receiver on both return paths while the dialog still
    // exists.
    explicit PressRoute(CDlgJoystick& dlg) {
      SetJoystickPressReceiver([&dlg](uint32_t pressed) { dlg.OnJoystickButtons(pressed); });
    }
    ~PressRoute() { SetJoystickPressReceiver({}); }
  } route(dialog);
  CDlgJoystick::SetChronoButton(timeButton);
  CDlgJoystick::SetExportButton(exportButton);
  if (dialog.DoModal() != ui::IDOK) return false;
  timeButton = CDlgJoystick::GetChronoButton();
  exportButton = CDlgJoystick::GetExportButton();
  return true;
}
