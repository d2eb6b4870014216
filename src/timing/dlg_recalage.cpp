/*
 * Derives a new race start from the instant OK is pressed, by taking the typed elapsed time off
 * the clock reading. OnInitDialog shows the proposed text, OnOK reads, parses and subtracts, and
 * the caller picks up m_newStart after IDOK. A time that cannot be parsed leaves the window open,
 * and the next press takes a fresh reading.
 */
#include "timing/dlg_recalage.h"

#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "services/res_strings.h"
#include "timing/race_start.h"
#include "ui/dialog_templates.h"

namespace {

// Where the window was last closed, for the rest of the run.
CRunPosition g_position;

ui::DialogTemplate RecalageTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgRecalage::IDD;
  t.caption = "Recalage de courses";
  t.size = {260, 150};
  t.controls = {
      {ControlKind::Static,
       -1,
       "Convenez avec un autre chronométreur d'un prochain Top Chrono officiel,\net du temps de "
       "course qui sera alors écoulé.",
       0,
       0,
       0,
       3,
       1,
       {7, 7, 253, 25}},
      {ControlKind::Static,
       -1,
       "Tapez alors ci-dessous ce temps au format habituel : 0:10:30.0",
       0,
       1,
       0,
       3,
       1,
       {7, 28, 253, 36}},
      {ControlKind::Static, -1, "Top Chrono à : ", 0, 2, 0, 1, 1, {7, 42, 70, 50}},
      {ControlKind::Edit, CDlgRecalage::IDC_ELAPSED, "", 0, 2, 1, 1, 1, {72, 40, 150, 52}},
      {ControlKind::Static,
       -1,
       "Au TOP, cliquez sur OK, ou appuyez sur Entrée",
       0,
       3,
       0,
       3,
       1,
       {7, 58, 253, 66}},
      {ControlKind::Static,
       -1,
       "Attention ! Cette action est irréversible !",
       0,
       4,
       0,
       3,
       1,
       {7, 70, 253, 78}},
      {ControlKind::Static,
       -1,
       "Notez que vous pouvez également mettre un Top Chrono à 0:0:0.0 pour demander\nun "
       "départ de la course au moment de la validation par OK",
       0,
       5,
       0,
       3,
       1,
       {7, 84, 253, 102}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 6, 1, 1, 1, {145, 128, 195, 142}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 6, 2, 1, 1, {200, 128, 250, 142}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RecalageTemplate);

}  // namespace

CDlgRecalage::CDlgRecalage() : ui::Dialog(RecalageTemplate()) {}

void CDlgRecalage::ForgetPosition() { g_position.Forget(); }

std::optional<platform::Rect> CDlgRecalage::GetRememberedPosition() { return g_position.Get(); }

bool CDlgRecalage::OnInitDialog() {
  g_position.Place(*this);
  SetItemText(IDC_ELAPSED, m_strElapsed);
  SetFocusItem(IDC_ELAPSED);
  return false;
}

void CDlgRecalage::OnOK() {
  // The press is the signal: the clock is read before anything else.
  const CChrono reading = RaceStartCore::ReadClock();
  m_strElapsed = GetItemText(IDC_ELAPSED);
  CChrono elapsed;
  // On a refusal m_newStart is left alone, while m_strElapsed already holds the rejected text.
  if (!elapsed.ParseAuto(m_strElapsed)) {
    ShowControlBalloonText(
        *this, LoadResString(32937, "Temps invalide\nLe format est hh:mm:ss.ct ou hh.mm.ss.ct"),
        IDC_ELAPSED);
    return;
  }
  // A press at 14:10:30.0 with 0:10:30.0 typed gives a start of 14:00:00.0. With 0:0:0.0 the start
  // is the reading itself, so the race starts at the press.
  m_newStart = reading - elapsed;
  g_position.Remember(*this);
  EndDialog(ui::IDOK);
}

// The place is kept on Cancel as on OK, but m_newStart is not written, so the caller must test the
// result of the window before using it.
void CDlgRecalage::OnCancel() {
  g_position.Remember(*this);
  EndDialog(ui::IDCANCEL);
}
