/*
 * Asks which of the races' detectors is meant and shows the roles of the one selected. Opening the
 * dialog lists the identifiers collected from the races and selects the first; from then on
 * OnSelchangeDetector keeps m_strDetector and the role text in step with the current line. OK
 * needs no handler here, as ChooseDetector simply reads the m_strDetector left by the last change.
 */
#include "dialogs/dlg_select_detector.h"

#include "detections/detection_files.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"

namespace {

ui::DialogTemplate SelectDetectorTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgSelectDetector::IDD;
  t.caption = "Sélection de détecteur";
  t.size = {300, 190};
  t.controls = {
      {ControlKind::Static, CDlgSelectDetector::IDC_MESSAGE, "", ui::CS_CENTER, 0, 0, 2, 1, {7, 7, 293, 33}},
      {ControlKind::Static, -1, "Détecteur", 0, 1, 0, 1, 1, {7, 40, 100, 50}},
      {ControlKind::Static, -1, "Rôle(s)", 0, 1, 1, 1, 1, {107, 40, 293, 50}},
      {ControlKind::ListBox, CDlgSelectDetector::IDC_DETECTORS, "", ui::CS_EXPAND, 2, 0, 1, 1, {7, 52, 100, 162}},
      {ControlKind::Edit, CDlgSelectDetector::IDC_ROLES, "", ui::CS_MULTILINE | ui::CS_READONLY | ui::CS_EXPAND, 2, 1, 1, 1,
       {107, 52, 293, 162}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 0, 1, 1, {183, 169, 235, 183}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 3, 1, 1, 1, {241, 169, 293, 183}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SelectDetectorTemplate);

}  // namespace

// Goes through the detectors of each race and adds a block per match, so a detector that is both
// start and finish of one race gives two blocks, each repeating the race's name. An identifier no
// race uses gives the first line alone.
std::string BuildDetectorRoleText(const CCourseList& races, const std::string& detector) {
  std::string text = LoadResString(33400, "Détecteur") + " : " + detector + "\r\n";
  for (const auto& race : races) {
    for (int32_t i = 0; i < race->GetDetectorCount(); ++i) {
      const CDozDetector& d = race->GetDetector(i);
      if (d.m_strId != detector) continue;
      std::string role;
      // The first test that holds decides the role, and a detector that passes none of the three
      // is reported as the starting grid.
      if (d.IsStart())
        role = LoadResString(33396, "Ligne de départ");
      else if (d.IsIntermediate())
        role = LoadResString(33397, "Détecteur intermédiaire");
      else if (d.IsFinish())
        role = LoadResString(33398, "Ligne d'arrivée");
      else
        role = LoadResString(33399, "Grille de départ");
      // The four spaces after the line break indent the role under its race.
      text += "** " + LoadResString(33081, "Course") + " : " + race->m_strName + "\r\n    ";
      text += LoadResString(33395, "Rôle") + " : " + role + "\r\n";
    }
  }
  return text;
}

CDlgSelectDetector::CDlgSelectDetector() : ui::Dialog(SelectDetectorTemplate()) {
  On(IDC_DETECTORS, ui::Notify::SelChanged, [this] { OnSelchangeDetector(); });
}

bool CDlgSelectDetector::OnInitDialog() {
  // The look is read, given a white background and written back, so its other settings are kept.
  ui::ControlLook look = GetControlLook(IDC_ROLES);
  look.backColor = ui::Rgb(255, 255, 255);
  SetControlLook(IDC_ROLES, look);
  SetItemText(IDC_MESSAGE, m_strMessage);
  ResetContent(IDC_DETECTORS);
  if (m_pRaces != nullptr) {
    for (const std::string& id : CollectDetectorIds(*m_pRaces)) AddString(IDC_DETECTORS, id);
  }
  SetCurSel(IDC_DETECTORS, 0);
  // Called directly so that the identifier and roles are set from the start, without counting on
  // SetCurSel to raise SelChanged. When there is no current line it clears both.
  OnSelchangeDetector();
  return true;
}

void CDlgSelectDetector::OnSelchangeDetector() {
  const int32_t line = GetCurSel(IDC_DETECTORS);
  if (line < 0) {
    m_strDetector.clear();
    SetItemText(IDC_ROLES, "");
    return;
  }
  m_strDetector = GetString(IDC_DETECTORS, line);
  SetItemText(IDC_ROLES, m_pRaces != nullptr ? BuildDetectorRoleText(*m_pRaces, m_strDetector) : "");
}

// `chosen` is written on OK alone. True can come with an empty `chosen`, when no line was
// selected, so callers have to allow for that.
bool ChooseDetector(const std::string& text, const CCourseList& races, std::string& chosen) {
  CDlgSelectDetector dlg;
  dlg.m_strMessage = text;
  dlg.SetRaceList(&races);
  if (dlg.DoModal() != ui::IDOK) return false;
  chosen = dlg.m_strDetector;
  return true;
}
