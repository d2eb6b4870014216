/*
 * Edits two settings, the kind of podium alert and the list of watched bibs, in a modal window.
 * Opening loads both from the settings into the controls; OK reads the controls back, passes the
 * bib text through ParseBibList, stores both values and closes. Both values stay in the dialog's
 * members until RunAlertsDialog copies them out. On Cancel nothing is written and the caller's
 * strings keep their values.
 */
#include "timing/dlg_alerts.h"

#include <vector>

#include "detections/desktop_alerts.h"
#include "services/logging.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"

namespace {

constexpr const char* kAlertsSection = "Alerts";

ui::DialogTemplate AlertsTemplate() {
  using ui::ControlKind;
  using D = CDlgAlerts;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Alertes détections";
  t.size = {300, 170};
  t.controls = {
      {ControlKind::GroupBox, -1, "Alertes podium", 0, 0, 0, 2, 4, {7, 7, 293, 66}},
      {ControlKind::RadioButton, D::IDC_PODIUM_NONE, "Aucune", ui::CS_GROUP, 1, 0, 2, 1,
       {14, 19, 286, 29}},
      {ControlKind::RadioButton, D::IDC_PODIUM_GENDER,
       "Arrivée podium par genre (1er, 2ème et 3ème Masc. , Fem. ou Mixte)", 0, 2, 0, 2, 1,
       {14, 33, 286, 43}},
      {ControlKind::RadioButton, D::IDC_PODIUM_CATEGORY, "Arrivée podium par catégorie", 0, 3, 0,
       2, 1, {14, 47, 286, 57}},
      {ControlKind::Static, -1, "Alertes sur les dossards suivants :", 0, 4, 0, 2, 1,
       {7, 72, 293, 80}},
      {ControlKind::Edit, D::IDC_NUMBERS, "", ui::CS_MULTILINE | ui::CS_EXPAND, 5, 0, 2, 1,
       {7, 83, 293, 140}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 6, 0, 1, 1, {180, 149, 230, 163}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 6, 1, 1, 1, {240, 149, 290, 163}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(AlertsTemplate);

// A failed write is only logged: OnOK goes on, so the window still closes and the caller still
// gets the new values, even if they were not stored.
void WriteAlertSetting(const char* key, const std::string& value) {
  if (!WriteSettingString(kAlertsSection, key, value))
    LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot save setting %s", "Impossible d'enregistrer le paramètre %s",
               key);
}

}  // namespace

CDlgAlerts::CDlgAlerts() : ui::Dialog(AlertsTemplate()) {}

bool CDlgAlerts::OnInitDialog() {
  m_strNumbers = GetSettingString(kAlertsSection, "Numbers", "");
  m_strPodium = GetSettingString(kAlertsSection, "Podium", "");
  if (!m_strNumbers.empty()) {
    // The parsed numbers are dropped here and in OnOK; it is the text in m_strNumbers that goes on
    // to the control and the settings.
    std::vector<int32_t> bibs;
    ParseBibList(m_strNumbers, bibs);
  }
  SetItemText(IDC_NUMBERS, m_strNumbers);
  // Any stored value other than "GENDER" or "CATEGORY", the empty default included, shows as
  // "Aucune".
  const int32_t radio = m_strPodium == "GENDER"     ? IDC_PODIUM_GENDER
                        : m_strPodium == "CATEGORY" ? IDC_PODIUM_CATEGORY
                                                    : IDC_PODIUM_NONE;
  // The range works because the three radio ids follow each other, 1646 to 1648, with "Aucune"
  // last.
  CheckRadioButton(IDC_PODIUM_GENDER, IDC_PODIUM_NONE, radio);
  return true;
}

void CDlgAlerts::OnOK() {
  // "Aucune" is not read: when neither of the other two is checked, the kind is the empty string.
  m_strPodium = GetCheck(IDC_PODIUM_GENDER) != 0     ? "GENDER"
                : GetCheck(IDC_PODIUM_CATEGORY) != 0 ? "CATEGORY"
                                                     : "";
  m_strNumbers = GetItemText(IDC_NUMBERS);
  std::vector<int32_t> bibs;
  ParseBibList(m_strNumbers, bibs);
  WriteAlertSetting("Numbers", m_strNumbers);
  WriteAlertSetting("Podium", m_strPodium);
  EndDialog(ui::IDOK);
}

bool RunAlertsDialog(std::string& podium, std::string& numbers) {
  CDlgAlerts dlg;
  if (dlg.DoModal() != ui::IDOK) return false;
  podium = dlg.GetPodium();
  numbers = dlg.GetNumbers();
  return true;
}
