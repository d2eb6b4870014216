/*
 * Runs a small modal dialog that edits three backyard values of a race: the loop interval and two
 * labels. EditBackyardParameters copies them from the CCourse into the dialog's public fields,
 * DoModal shows them through OnInitDialog, and OnOK reads the edits back into the same fields. The
 * race is written only when DoModal returns IDOK. ParseBackyardInterval is the one gate for the
 * interval text.
 */
#include "dialogs/dlg_backyard_param.h"

#include <algorithm>

#include "controls/app_message_box.h"
#include "model/course.h"
#include "services/globals.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

const char* BackyardParamLang(const char* en, const char* fr) { return g_bLangFR ? fr : en; }

ui::DialogTemplate BackyardTemplate() {
  using ui::ControlKind;
  using D = CDlgBackyardParam;
  ui::DialogTemplate t;
  t.id = D::IDD;
  t.caption = "Paramètres course Backyard";
  t.size = {280, 80};
  // Each entry holds kind, id, text, style, row, column, column span, row span and rectangle. The
  // captions use id -1 because no code addresses them.
  t.controls = {
      {ControlKind::Static, -1, "Délai entre 2 départs :", 0, 0, 0, 1, 1, {7, 9, 190, 17}},
      {ControlKind::Edit, D::IDC_INTERVAL, "", 0, 0, 1, 1, 1, {195, 7, 273, 19}},
      {ControlKind::Static, -1, "Label #U pour le temps de la dernière boucle :", 0, 1, 0, 1, 1,
       {7, 25, 190, 33}},
      {ControlKind::Edit, D::IDC_LAST_LOOP_LABEL, "", 0, 1, 1, 1, 1, {195, 23, 273, 35}},
      {ControlKind::Static, -1, "Label #U pour le temps total de course :", 0, 2, 0, 1, 1,
       {7, 41, 190, 49}},
      {ControlKind::Edit, D::IDC_BACKYARD_TIME_LABEL, "", 0, 2, 1, 1, 1, {195, 39, 273, 51}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 0, 1, 1, {160, 59, 213, 73}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 3, 1, 1, 1, {220, 59, 273, 73}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(BackyardTemplate);

// Serves both labels with one message, so the focus that OnOK sets next is what tells the user
// which edit is empty.
void ReportEmptyLabel() {
  AppMessageBox(BackyardParamLang("Label for competition free field cannot be empty!",
                     "Le label pour le champ personn&lisé ne peut être vide !"),
                ui::MB_OK);
}

}  // namespace

bool ParseBackyardInterval(std::string_view text, CChrono& interval) {
  text = TrimWhiteSpace(text);
  // Hours, minutes and seconds: "01:15" would read as minutes and seconds.
  const auto separators = std::count_if(text.begin(), text.end(), [](char c) { return c == ':' || c == '.'; });
  if (text.empty() || separators < 2) return false;
  // Parsing goes into a local so that the caller's interval keeps its value when the text is
  // refused.
  CChrono parsed;
  if (!parsed.ParseHundredths(text)) return false;
  interval = parsed;
  return true;
}

CDlgBackyardParam::CDlgBackyardParam() : ui::Dialog(BackyardTemplate()) {}

bool CDlgBackyardParam::OnInitDialog() {
  SetItemText(IDC_INTERVAL, m_loopInterval.FormatHMSTruncated());
  SetItemText(IDC_LAST_LOOP_LABEL, m_strLastLoopLabel);
  SetItemText(IDC_BACKYARD_TIME_LABEL, m_strBackyardTimeLabel);
  return true;
}

void CDlgBackyardParam::OnOK() {
  // Held in a local because the label checks below can still refuse; the fields are checked from
  // top to bottom and the first bad one ends the attempt with the dialog still open.
  CChrono interval;
  if (!ParseBackyardInterval(GetItemText(IDC_INTERVAL), interval)) {
    AppMessageBox(BackyardParamLang("Time period between two backyard departures is invalid!",
                       "L'intervalle de temps entre deux départs est invalide !"),
                  ui::MB_OK);
    SetFocusItem(IDC_INTERVAL);
    return;
  }
  const std::string lastLoop = GetItemText(IDC_LAST_LOOP_LABEL);
  if (lastLoop.empty()) {
    ReportEmptyLabel();
    SetFocusItem(IDC_LAST_LOOP_LABEL);
    return;
  }
  // The trimmed text is copied into a string within this statement, while the text it was taken
  // from still exists. A label of blanks alone becomes empty and is refused.
  const std::string backyardTime(TrimWhiteSpace(GetItemText(IDC_BACKYARD_TIME_LABEL)));
  if (backyardTime.empty()) {
    ReportEmptyLabel();
    SetFocusItem(IDC_BACKYARD_TIME_LABEL);
    return;
  }
  m_loopInterval = interval;
  m_strLastLoopLabel = lastLoop;
  m_strBackyardTimeLabel = backyardTime;
  EndDialog(ui::IDOK);
}

bool EditBackyardParameters(CCourse& race) {
  // A value added to this dialog has to be copied twice here, into the dialog before DoModal and
  // back into the race after it.
  CDlgBackyardParam dlg;
  dlg.m_loopInterval = race.m_loopInterval;
  dlg.m_strLastLoopLabel = race.m_strLastLoopLabel;
  dlg.m_strBackyardTimeLabel = race.m_strBackyardTimeLabel;
  if (dlg.DoModal() != ui::IDOK) return false;
  race.m_loopInterval = dlg.m_loopInterval;
  race.m_strLastLoopLabel = dlg.m_strLastLoopLabel;
  race.m_strBackyardTimeLabel = dlg.m_strBackyardTimeLabel;
  return true;
}
