/*
 * Edits the workstation's five detection settings through three pairs of radio buttons and two
 * check boxes. RunDetectionsOptionsDialog copies the caller's values into m_values, OnInitDialog
 * turns them into button states, and OnCommand writes a choice back into m_values as it is made.
 * The buttons are not read again at closing, so m_values has to follow the screen at every click.
 * The caller's values are overwritten only after IDOK, so cancelling needs no undo.
 */
#include "timing/dlg_detections_options.h"
#include "ui/dialog_templates.h"

namespace {

using DlgDetectionsOptions = CDlgDetectionsOptions;

// CS_GROUP stands on the first button of each radio pair and on the first check box. A new pair
// needs more than its lines here: its buttons exclude each other through kRadios and OnInitDialog.
ui::DialogTemplate DetectionsOptionsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgDetectionsOptions::IDD;
  t.caption = "Options des Détections";
  t.size = {280, 230};
  t.controls = {
      {ControlKind::Static, -1,
       "Ces paramètres modifient le comportement par défaut du programme à la réception d'une "
       "détection.\nIls sont enregistrés sur ce poste, et non dans le fichier de la "
       "compétition.",
       0, 0, 0, 2, 1, {7, 7, 273, 30}},
      {ControlKind::GroupBox, -1, "Détection sur COURSE NON DEMARREE", 0, 1, 0, 2, 2,
       {7, 34, 273, 68}},
      {ControlKind::RadioButton, DlgDetectionsOptions::IDC_NOT_STARTED_START, "Démarrer la course automatiquement",
       ui::CS_GROUP, 1, 0, 2, 1, {15, 44, 265, 54}},
      {ControlKind::RadioButton, DlgDetectionsOptions::IDC_NOT_STARTED_IGNORE, "Ignorer la détection", 0, 2, 0, 2,
       1, {15, 56, 265, 66}},
      {ControlKind::GroupBox, -1, "Détection sur COUREUR INCONNU", 0, 3, 0, 2, 2,
       {7, 72, 273, 106}},
      {ControlKind::RadioButton, DlgDetectionsOptions::IDC_UNKNOWN_CREATE,
       "Créer un coureur automatiquement (si une course l'accepte)", ui::CS_GROUP, 3, 0, 2, 1,
       {15, 82, 265, 92}},
      {ControlKind::RadioButton, DlgDetectionsOptions::IDC_UNKNOWN_IGNORE, "Ignorer la détection", 0, 4, 0, 2, 1,
       {15, 94, 265, 104}},
      {ControlKind::GroupBox, -1, "Détection sur DETECTEUR INCONNU pour le coureur", 0, 5, 0, 2,
       2, {7, 110, 273, 144}},
      {ControlKind::RadioButton, DlgDetectionsOptions::IDC_DETECTOR_OTHER_RACE,
       "Essayer de trouver une autre course qui accepte le coureur", ui::CS_GROUP, 5, 0, 2, 1,
       {15, 120, 265, 130}},
      {ControlKind::RadioButton, DlgDetectionsOptions::IDC_DETECTOR_IGNORE, "Ignorer la détection", 0, 6, 0, 2, 1,
       {15, 132, 265, 142}},
      {ControlKind::GroupBox, -1, "Refuser les détections pour les coureurs :", 0, 7, 0, 2, 2,
       {7, 148, 273, 182}},
      {ControlKind::CheckBox, DlgDetectionsOptions::IDC_REFUSE_ARRIVED, "Arrivés", ui::CS_GROUP, 7, 0, 2, 1,
       {15, 158, 265, 168}},
      {ControlKind::CheckBox, DlgDetectionsOptions::IDC_REFUSE_DNS, "Marqués comme non-partant (DNS)", 0, 8, 0, 2, 1,
       {15, 170, 265, 180}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 9, 0, 1, 1, {160, 208, 210, 222}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 9, 1, 1, 1, {220, 208, 270, 222}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(DetectionsOptionsTemplate);

}  // namespace

CDlgDetectionsOptions::CDlgDetectionsOptions() : ui::Dialog(DetectionsOptionsTemplate()) {}

// The button to check comes first, the one to clear second. Only the buttons change, so the caller
// has to keep m_values in step.
void CDlgDetectionsOptions::SetPair(int32_t on, int32_t off) {
  CheckButton(on, 1);
  CheckButton(off, 0);
}

bool CDlgDetectionsOptions::OnInitDialog() {
  const DetectionOptions& v = m_values;
  // True means refuse, so it selects the second button of the pair, "Ignorer la détection".
  if (v.refuseForNonStartedRaces)
    SetPair(IDC_NOT_STARTED_IGNORE, IDC_NOT_STARTED_START);
  else
    SetPair(IDC_NOT_STARTED_START, IDC_NOT_STARTED_IGNORE);
  // This flag runs the other way: true selects the first button, the one that creates a runner.
  if (v.autoCreateRunners)
    SetPair(IDC_UNKNOWN_CREATE, IDC_UNKNOWN_IGNORE);
  else
    SetPair(IDC_UNKNOWN_IGNORE, IDC_UNKNOWN_CREATE);
  // Negative again: true forbids looking for another race, so it selects the ignoring button.
  if (v.cannotChangeRunnerRace)
    SetPair(IDC_DETECTOR_IGNORE, IDC_DETECTOR_OTHER_RACE);
  else
    SetPair(IDC_DETECTOR_OTHER_RACE, IDC_DETECTOR_IGNORE);
  CheckButton(IDC_REFUSE_ARRIVED, v.refuseForArrived ? 1 : 0);
  CheckButton(IDC_REFUSE_DNS, v.refuseForDNS ? 1 : 0);
  // The focus on the chosen button of the first pair: a radio button that takes the focus is
  // chosen.
  SetFocusItem(v.refuseForNonStartedRaces ? IDC_NOT_STARTED_IGNORE : IDC_NOT_STARTED_START);
  // False, by the Windows convention for this handler, tells that the focus is already placed.
  return false;
}

// The notification code is not looked at for the buttons handled here, so a radio is chosen by any
// notification that carries its id.
bool CDlgDetectionsOptions::OnCommand(int32_t id, ui::Notify code) {
  DetectionOptions& v = m_values;
  // Each radio sets its value, itself and clears its partner.
  struct Radio {
    int32_t id;
    int32_t partner;
    bool DetectionOptions::*member;
    bool value;
  };
  // The value column holds the sense of each flag. Choosing IDC_UNKNOWN_IGNORE, for example,
  // stores false in autoCreateRunners, checks that button and clears IDC_UNKNOWN_CREATE.
  static constexpr Radio kRadios[] = {
      {IDC_NOT_STARTED_START, IDC_NOT_STARTED_IGNORE, &DetectionOptions::refuseForNonStartedRaces,
       false},
      {IDC_NOT_STARTED_IGNORE, IDC_NOT_STARTED_START, &DetectionOptions::refuseForNonStartedRaces,
       true},
      {IDC_UNKNOWN_CREATE, IDC_UNKNOWN_IGNORE, &DetectionOptions::autoCreateRunners, true},
      {IDC_UNKNOWN_IGNORE, IDC_UNKNOWN_CREATE, &DetectionOptions::autoCreateRunners, false},
      {IDC_DETECTOR_OTHER_RACE, IDC_DETECTOR_IGNORE, &DetectionOptions::cannotChangeRunnerRace,
       false},
      {IDC_DETECTOR_IGNORE, IDC_DETECTOR_OTHER_RACE, &DetectionOptions::cannotChangeRunnerRace,
       true},
  };
  for (const Radio& radio : kRadios) {
    if (radio.id != id) continue;
    v.*radio.member = radio.value;
    SetPair(radio.id, radio.partner);
    return true;
  }
  if (id == IDC_REFUSE_ARRIVED) {
    // The new state is read from the box itself, so it must have toggled before this runs.
    v.refuseForArrived = GetCheck(id) != 0;
    return true;
  }
  if (id == IDC_REFUSE_DNS) {
    v.refuseForDNS = GetCheck(id) != 0;
    return true;
  }
  // OK and Cancel match nothing above and are left to the base class.
  return ui::Dialog::OnCommand(id, code);
}

bool RunDetectionsOptionsDialog(DetectionOptions& values) {
  CDlgDetectionsOptions dlg;
  // The values go in before DoModal because OnInitDialog reads them while the dialog opens.
  dlg.m_values = values;
  if (dlg.DoModal() != ui::IDOK) return false;
  values = dlg.m_values;
  return true;
}
