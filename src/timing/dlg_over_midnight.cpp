#include "timing/dlg_over_midnight.h"

#include "services/globals.h"
#include "services/settings.h"

namespace {

ui::DialogTemplate OverMidnightTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgOverMidnight::IDD;
  t.caption = "Courses au-delà de minuit...";
  t.size = {220, 70};
  t.controls = {
      {ControlKind::CheckBox,
       CDlgOverMidnight::IDC_SWITCH,
       "Ajouter 24 heures aux détections après minuit",
       0,
       0,
       0,
       2,
       1,
       {7, 7, 210, 17}},
      {ControlKind::Static, -1, "Heure limite :", 0, 1, 0, 1, 1, {7, 24, 80, 34}},
      {ControlKind::Edit,
       CDlgOverMidnight::IDC_LIMIT,
       "",
       ui::CS_NUMBER,
       1,
       1,
       1,
       1,
       {85, 22, 120, 34}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 0, 1, 1, {110, 50, 160, 64}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 1, 1, 1, {165, 50, 215, 64}},
  };
  return t;
}

ui::DialogTemplate TranslationTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgDetectorTranslation::IDD;
  t.caption = "Substitution de détecteur";
  t.size = {200, 70};
  t.controls = {
      {ControlKind::Static, -1, "Détecteur :", 0, 0, 0, 1, 1, {7, 9, 70, 19}},
      {ControlKind::Edit, DlgDetectorTranslation::IDC_FROM, "", 0, 0, 1, 1, 1, {75, 7, 190, 19}},
      {ControlKind::Static, -1, "Remplacé par :", 0, 1, 0, 1, 1, {7, 26, 70, 36}},
      {ControlKind::Edit, DlgDetectorTranslation::IDC_TO, "", 0, 1, 1, 1, 1, {75, 24, 190, 36}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 0, 1, 1, {90, 50, 140, 64}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 1, 1, 1, {145, 50, 195, 64}},
  };
  return t;
}

}  // namespace

CDlgOverMidnight::CDlgOverMidnight() : ui::Dialog(OverMidnightTemplate()) {}

bool CDlgOverMidnight::OnInitDialog() {
  CheckButton(IDC_SWITCH, m_bAfterMidnight ? 1 : 0);
  SetItemInt(IDC_LIMIT, m_nLimitHour);
  return true;
}

void CDlgOverMidnight::OnOK() {
  bool ok = false;
  const int hour = GetItemInt(IDC_LIMIT, &ok);
  if (!ok || hour < 0 || hour > 23) {
    SetFocusItem(IDC_LIMIT);
    return;
  }
  m_bAfterMidnight = GetCheck(IDC_SWITCH) != 0;
  m_nLimitHour = hour;
  EndDialog(ui::IDOK);
}

DlgDetectorTranslation::DlgDetectorTranslation() : ui::Dialog(TranslationTemplate()) {}

bool DlgDetectorTranslation::OnInitDialog() {
  SetItemText(IDC_FROM, GetSettingString("DetectorsTranslation", "From.1", ""));
  SetItemText(IDC_TO, GetSettingString("DetectorsTranslation", "To.1", ""));
  return true;
}

void DlgDetectorTranslation::OnOK() {
  g_strDetectorFrom = GetItemText(IDC_FROM);
  g_strDetectorTo = GetItemText(IDC_TO);
  // The pair applies to this run whatever happens; the user learns when it will not outlive it.
  if (!WriteSettingString("DetectorsTranslation", "From.1", g_strDetectorFrom))
    ReportSettingNotSaved("DetectorsTranslation", "From.1");
  else if (!WriteSettingString("DetectorsTranslation", "To.1", g_strDetectorTo))
    ReportSettingNotSaved("DetectorsTranslation", "To.1");
  EndDialog(ui::IDOK);
}
