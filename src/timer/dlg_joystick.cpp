/*
 * Lets the timekeeper pick a game pad button by pressing it, and flashes an icon when the chosen
 * button is pressed. The button, the waiting flag and a pointer to the open dialog sit in one
 * record for the process, which the static accessors read. RunJoystickDialog seeds the button from
 * its caller, publishes the dialog for the length of DoModal, and on OK copies the button back and
 * writes the setting. Meanwhile OnJoystickPress either records a press as the choice or compares
 * it with the current one.
 */
#include "timer/dlg_joystick.h"

#include <chrono>
#include <thread>

#include "services/masked_bitmap.h"
#include "timer/timer_services.h"
#include "timer/trace_log.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace vantorix {

namespace {

struct JoystickChoice {
  int32_t button = 1;
  bool selecting = false;
  CDlgJoystick* open = nullptr;
};

// Built at the first call and kept until the process ends, so the chosen button outlives each
// dialog.
JoystickChoice& Choice() {
  static JoystickChoice choice;
  return choice;
}

ui::DialogTemplate JoystickTemplate() {
  using ui::ControlKind;
  using D = CDlgJoystick;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = LangText("Paramétrage Joystick", "Joystick set-up");
  t.size = {250, 100};
  t.controls = {
      {ControlKind::Static,
       -1,
       LangText("Appuyez sur Sélection pour définir le bouton du Joystick qui va permettre "
                "d'enregistrer des Tops Chronos",
                "Click the Selection button to define the Gamepad button\nto be used for "
                "timekeeping"),
       0,
       0,
       0,
       3,
       1,
       {7, 7, 243, 27}},
      {ControlKind::PushButton,
       D::IDC_SELECT,
       LangText("Sélection", "Selection"),
       0,
       1,
       0,
       1,
       1,
       {7, 34, 67, 48}},
      {ControlKind::Static,
       D::IDC_PROMPT,
       LangText("Appuyez maintenant sur le bouton du Joystick qui va enregistrer les Tops Chronos",
                "Press now your selected Gamepad button "),
       ui::CS_CENTER | ui::CS_HIDDEN,
       1,
       1,
       1,
       1,
       {72, 32, 215, 52}},
      {ControlKind::Picture, D::IDC_ICON, "", ui::CS_HIDDEN, 1, 2, 1, 1, {220, 32, 240, 52}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 1, 1, 1, {135, 79, 185, 93}},
      {ControlKind::PushButton, ui::IDCANCEL, LangText("Annuler", "Cancel"), 0, 2, 2, 1, 1,
       {190, 79, 240, 93}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(JoystickTemplate);

}  // namespace

CDlgJoystick::CDlgJoystick() : ui::Dialog(JoystickTemplate()) {
  OnClicked(IDC_SELECT, [this] { OnSelect(); });
}

CDlgJoystick::~CDlgJoystick() {
  // Clears the pointer only if it is this dialog's, so another dialog published meanwhile stays
  // reachable.
  if (Choice().open == this) Choice().open = nullptr;
}

int32_t CDlgJoystick::GetChosenButton() { return Choice().button; }
void CDlgJoystick::SetChosenButton(int32_t button) { Choice().button = button; }
bool CDlgJoystick::IsSelecting() { return Choice().selecting; }
CDlgJoystick* CDlgJoystick::GetOpenDialog() { return Choice().open; }

bool CDlgJoystick::OnInitDialog() {
  MaskedBitmap icon;
  if (MaskedBitmapLoadIconResource(icon, 111)) {
    // The look is read, changed and set back so that its other attributes are kept.
    ui::ControlLook look = GetControlLook(IDC_ICON);
    look.picture = icon.GetPicture();
    SetControlLook(IDC_ICON, look);
  }
  return true;
}

void CDlgJoystick::OnSelect() {
  Choice().selecting = true;
  EnableItem(IDC_SELECT, false);
  ShowItem(IDC_PROMPT, true);
}

void CDlgJoystick::OnJoystickPress(uint32_t pressed) {
  JoystickChoice& choice = Choice();
  if (choice.selecting) {
    int32_t button = 0;
    // The lowest bit set wins when several buttons go down together: pressed = 6 (bits 1 and 2)
    // gives button 2.
    for (int32_t i = 1; i <= 32 && button == 0; ++i)
      if (pressed & (uint32_t{1} << (i - 1))) button = i;
    // Without a button in the mask the wait goes on; otherwise the press becomes the choice and
    // falls through to the flash as its confirmation.
    if (button == 0) return;
    choice.button = button;
    choice.selecting = false;
    EnableItem(IDC_SELECT, true);
    ShowItem(IDC_PROMPT, false);
  } else if (choice.button < 1 || choice.button > 32 ||
             (pressed & (uint32_t{1} << (choice.button - 1))) == 0) {
    return;
  }
  Flash();
}

void CDlgJoystick::Flash() {
  ++m_nFlashes;
  ShowItem(IDC_ICON, true);
  // The messages are pumped so that the icon can be painted before the sleep, which blocks this
  // thread for 100 ms.
  for (int i = 0; i < 5; ++i) ui::PumpMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ShowItem(IDC_ICON, false);
}

bool RunJoystickDialog(ui::Window* parent, int32_t& joystickButton) {
  CDlgJoystick dlg;
  JoystickChoice& choice = Choice();
  choice.button = joystickButton;
  choice.open = &dlg;
  const int result = dlg.DoModal(parent);
  choice.open = nullptr;
  if (result != ui::IDOK) return false;
  joystickButton = choice.button;
  if (!WriteSettingInt("Settings", "JoystickButton", choice.button))
    LogLine(0, "Impossible d'écrire le fichier de configuration " + GetSettingsFile());
  return true;
}

}  // namespace vantorix
