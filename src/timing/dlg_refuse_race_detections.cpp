/*
 * Asks whether a race's detections are to be ignored at once or from a typed time, and returns
 * that choice with the moment of OK. Choose keeps the two buttons and the time field in step, at
 * opening and on later clicks. OnOK turns their state into m_later, which is empty for "now", and
 * m_okAt. RunRefuseRaceDetectionsDialog hands both to the caller after OK.
 */
#include "timing/dlg_refuse_race_detections.h"

#include "controls/app_message_box.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "ui/dialog_templates.h"

namespace {

using DlgRefuseRaceDetections = CDlgRefuseRaceDetections;

ui::DialogTemplate RefuseTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgRefuseRaceDetections::IDD;
  t.caption = "Ignorer les détections pour la course";
  t.size = {220, 120};
  t.controls = {
      {ControlKind::Static, DlgRefuseRaceDetections::IDC_RACE, "Course 1\nCourse 2\nCourse 3", ui::CS_CENTER, 0, 0, 2,
       1, {7, 7, 213, 30}},
      {ControlKind::RadioButton, DlgRefuseRaceDetections::IDC_NOW, "Maintenant", ui::CS_GROUP, 1, 0, 2, 1,
       {15, 36, 120, 46}},
      {ControlKind::RadioButton, DlgRefuseRaceDetections::IDC_LATER, "Plus tard, à :", 0, 2, 0, 1, 1,
       {15, 50, 80, 60}},
      {ControlKind::Edit, DlgRefuseRaceDetections::IDC_TIME, "", 0, 2, 1, 1, 1, {85, 48, 160, 60}},
      {ControlKind::Static, DlgRefuseRaceDetections::IDC_HINT,
       "Saisissez ci-dessus l'heure à laquelle les détections seront ignorées pour la course", 0,
       3, 0, 2, 1, {15, 64, 213, 84}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 4, 0, 1, 1, {105, 98, 155, 112}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 4, 1, 1, 1, {160, 98, 210, 112}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RefuseTemplate);

}  // namespace

CDlgRefuseRaceDetections::CDlgRefuseRaceDetections() : ui::Dialog(RefuseTemplate()) {}

// Choosing "now" disables the time field but does not clear it, so a typed time is still there on
// returning to "later".
void CDlgRefuseRaceDetections::Choose(bool later) {
  CheckButton(IDC_NOW, later ? 0 : 1);
  CheckButton(IDC_LATER, later ? 1 : 0);
  EnableItem(IDC_TIME, later);
  EnableItem(IDC_HINT, later);
}

bool CDlgRefuseRaceDetections::OnInitDialog() {
  ui::ControlLook look = GetControlLook(IDC_RACE);
  look.bold = true;
  SetControlLook(IDC_RACE, look);
  // Replaces the sample course names that the template carries.
  SetItemText(IDC_RACE, m_strRace);
  SetItemText(IDC_TIME, m_strRefusalTime);
  // A refusal time passed in opens the window on "later" with that time shown; an empty one opens
  // it on "now".
  const bool later = !m_strRefusalTime.empty();
  Choose(later);
  // The focus on the chosen way: a radio button that takes the focus is chosen.
  SetFocusItem(later ? IDC_TIME : IDC_NOW);
  return false;
}

bool CDlgRefuseRaceDetections::OnCommand(int32_t id, ui::Notify code) {
  // The notification code is not tested, so any notification from either button selects it. Other
  // controls go on to the base class.
  if (id == IDC_NOW || id == IDC_LATER) {
    Choose(id == IDC_LATER);
    return true;
  }
  return ui::Dialog::OnCommand(id, code);
}

void CDlgRefuseRaceDetections::OnOK() {
  // Cleared first, so that "now" gives an empty value whatever m_later held before.
  m_later.reset();
  if (GetCheck(IDC_LATER) != 0) {
    // The typed time as it reads, midnight ("00:00:00") a time like any other.
    CChrono time;
    if (!time.ParseHundredths(GetItemText(IDC_TIME))) {
      static_cast<void>(AppMessageBoxOwned(this, g_bLangFR ? "Heure invalide !" : "Invalid time!",
                                           ui::MB_OK | ui::MB_ICONWARNING));
      return;
    }
    // The optional keeps the two cases apart: "now" leaves it empty, while 00:00:00 typed under
    // "later" fills it with midnight.
    m_later = time;
  }
  // Read after the typed time has been accepted, so a refused press leaves no moment behind. It is
  // set for both choices.
  m_okAt = platform::GetClock().Now();
  EndDialog(ui::IDOK);
}

bool RunRefuseRaceDetectionsDialog(const std::string& race, const std::string& refusalTime,
                                   std::optional<CChrono>& later,
                                   std::chrono::system_clock::time_point& okAt) {
  CDlgRefuseRaceDetections dlg;
  dlg.m_strRace = race;
  dlg.m_strRefusalTime = refusalTime;
  // On Cancel the caller's later and okAt keep the values they had.
  if (dlg.DoModal() != ui::IDOK) return false;
  later = dlg.m_later;
  okAt = dlg.m_okAt;
  return true;
}
