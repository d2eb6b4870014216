/*
 * Finds how far a race has to move for one runner's time to become the one the timekeeper typed.
 * The window gathers the bib, the time and the kind of time, and OnOK passes them to
 * ComputeRunnerCorrection under the document lock. That function works only from its arguments and
 * returns either a correction or a refusal with the field to fix. OnOK shows a refusal after the
 * lock is released and keeps the window open; on success it stores the correction for
 * GetCorrection.
 */
#include "timing/dlg_redef_time.h"

#include "controls/app_message_box.h"
#include "controls/run_position.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

// Where the window was last closed, for the rest of the run.
CRunPosition g_redefTimePosition;

ui::DialogTemplate RedefTimeTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgRedefTime::IDD;
  t.caption = "Recalage sur coureur";
  t.size = {300, 170};
  t.controls = {
      {ControlKind::Static,
       -1,
       "Cette action va vous permettre de recaler l'heure de départ de la course sur le temps "
       "d'un coureur.",
       0,
       0,
       0,
       3,
       1,
       {7, 7, 293, 17}},
      {ControlKind::Static,
       CDlgRedefTime::IDC_SUBJECT,
       "",
       ui::CS_HIDDEN,
       1,
       0,
       3,
       1,
       {7, 19, 293, 27}},
      {ControlKind::Static,
       -1,
       "Saisissez le numéro d'un coureur, et :",
       0,
       2,
       0,
       1,
       1,
       {7, 31, 140, 39}},
      {ControlKind::Edit, CDlgRedefTime::IDC_BIB, "", 0, 2, 1, 1, 1, {145, 29, 200, 41}},
      {ControlKind::RadioButton,
       CDlgRedefTime::IDC_RAW_TIME,
       "Son Top Chrono au franchissement de la ligne d'arrivée, c'est-à-dire sans prise en "
       "compte de son handicap éventuel",
       ui::CS_GROUP,
       3,
       0,
       3,
       1,
       {7, 46, 293, 56}},
      {ControlKind::RadioButton,
       CDlgRedefTime::IDC_OFFICIAL_TIME,
       "Son Temps Officiel, c'est-à-dire après que vous ayez pris en compte son handicap "
       "éventuel",
       0,
       4,
       0,
       3,
       1,
       {7, 60, 293, 70}},
      {ControlKind::Static,
       CDlgRedefTime::IDC_TIME_LABEL,
       "Top Chrono Arrivée:",
       0,
       5,
       0,
       1,
       1,
       {7, 78, 140, 86}},
      {ControlKind::Edit, CDlgRedefTime::IDC_TIME, "", 0, 5, 1, 1, 1, {145, 76, 220, 88}},
      {ControlKind::Static,
       -1,
       "Tous les temps des coureurs de cette course en seront affectés, mais les écarts seront "
       "respectés.",
       0,
       6,
       0,
       3,
       1,
       {7, 94, 293, 104}},
      {ControlKind::Static,
       -1,
       "Note : Si le coureur référencé n'a pas de handicap, ces temps sont équivalents...",
       0,
       7,
       0,
       3,
       1,
       {7, 108, 293, 118}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 8, 1, 1, 1, {185, 150, 235, 164}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 8, 2, 1, 1, {240, 150, 290, 164}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RedefTimeTemplate);

// The correction keeps its default value here, so callers must look at nRefusal before using it.
RunnerCorrectionResult RedefTimeRefuse(int32_t refusal, int32_t focus) {
  RunnerCorrectionResult r;
  r.nRefusal = refusal;
  r.nFocus = focus;
  return r;
}

// The refusal -1 has no string number and falls to the default branch, where the text is chosen by
// language. Any other unlisted number, 0 included, would get that same text, so call this only for
// a real refusal.
std::string RefusalText(int32_t refusal) {
  switch (refusal) {
    case 32905:
      return LoadResString(32905, "Numéro de dossard invalide !");
    case 32989:
      return LoadResString(32989, "Le coureur spécifié n'est pas engagé dans cette course !");
    case 32937:
      return LoadResString(32937, "Temps invalide\nLe format est hh:mm:ss.ct ou hh.mm.ss.ct");
    case 33101:
      return LoadResString(33101, "Le temps spécifié est invalide !\n(Chrono non démarré)");
    default:
      return g_bLangFR ? "Ce coureur n'a pas de temps d'arrivée !"
                       : "This runner has no finish time!";
  }
}

}  // namespace

// The checks run from the bib to the typed time, and the first failure is returned: with both
// fields wrong, the bib is the one reported.
RunnerCorrectionResult ComputeRunnerCorrection(const CRimboDoc& doc, const CCourse& race,
                                               const RunnerCorrectionInput& input) {
  // Ten digits that do not fit 32 bits are no bib either.
  int32_t bib = 0;
  // Bib 0 is refused as well, so the "0" placed in the field at opening cannot pass for a runner.
  if (!ParseDigitsToInt(input.strBib, bib) || bib == 0)
    return RedefTimeRefuse(32905, CDlgRedefTime::IDC_BIB);
  const CRunner* runner = doc.FindRunnerByNumber(bib);
  if (runner == nullptr) return RedefTimeRefuse(32905, CDlgRedefTime::IDC_BIB);
  // Courses are compared by address, so the race passed in must be the very object the runners
  // point to, not a copy. A runner without a course is refused here too.
  if (runner->m_pCourse != &race) return RedefTimeRefuse(32989, CDlgRedefTime::IDC_BIB);
  // Without a finish time the measured time would be the start itself, and the race would
  // move by decades.
  if (!runner->IsClassified()) return RedefTimeRefuse(-1, CDlgRedefTime::IDC_BIB);
  // Both variants are moments on the same scale as the race start; subtracting the start turns
  // them into a race time.
  const CChrono finish = input.bOfficialTime ? runner->GetCompensatedTime() : runner->GetRawTime();
  const CChrono measured = finish - race.m_startTime;

  CChrono typed;
  if (!typed.ParseAuto(input.strTime)) return RedefTimeRefuse(32937, CDlgRedefTime::IDC_TIME);
  // A text can parse and still leave the time unset; that case has its own refusal, apart from the
  // format error.
  if (!typed.IsSet()) return RedefTimeRefuse(33101, CDlgRedefTime::IDC_TIME);

  RunnerCorrectionResult r;
  // With a start at 10:00:00 and a finish at 11:02:00, the measured time is 1:02:00; typing
  // 1:00:00 gives a correction of minus 0:02:00. It is positive when the true time is longer than
  // the measured one.
  r.correction = typed - measured;
  return r;
}

CDlgRedefTime::CDlgRedefTime() : ui::Dialog(RedefTimeTemplate()) {
  // A click goes through the same method that sets the opening state, so the buttons and the label
  // beside the time field change together.
  OnClicked(IDC_RAW_TIME, [this] { OnRawTimeChoice(); });
  OnClicked(IDC_OFFICIAL_TIME, [this] { OnOfficialTimeChoice(); });
}

void CDlgRedefTime::ForgetPosition() { g_redefTimePosition.Forget(); }

std::optional<platform::Rect> CDlgRedefTime::GetRememberedPosition() {
  return g_redefTimePosition.Get();
}

bool CDlgRedefTime::OnInitDialog() {
  g_redefTimePosition.Place(*this);
  SetItemText(IDC_SUBJECT, m_strSubject);
  SetItemText(IDC_BIB, "0");
  SetItemText(IDC_TIME, "");
  EnableItem(IDC_BIB, true);
  // The window opens on the raw time, whichever choice was made the last time.
  OnRawTimeChoice();
  SetFocusItem(IDC_BIB);
  SetEditSel(IDC_BIB, 0, -1);
  return false;
}

// Both buttons are set explicitly so that exactly one is on. OnOK reads only the official one and
// takes its absence to mean the raw time.
void CDlgRedefTime::OnRawTimeChoice() {
  CheckButton(IDC_RAW_TIME, 1);
  CheckButton(IDC_OFFICIAL_TIME, 0);
  SetItemText(IDC_TIME_LABEL, LoadResString(32307, "Top Chrono Arrivée") + ":");
}

void CDlgRedefTime::OnOfficialTimeChoice() {
  CheckButton(IDC_OFFICIAL_TIME, 1);
  CheckButton(IDC_RAW_TIME, 0);
  SetItemText(IDC_TIME_LABEL, LoadResString(32308, "Temps Officiel") + ":");
}

void CDlgRedefTime::OnOK() {
  // SetDoc and SetRace must both have been called before the window runs; otherwise OK does
  // nothing and the window stays open without a message.
  if (m_pDoc == nullptr || m_pRace == nullptr) return;
  RunnerCorrectionInput input;
  input.strBib = GetItemText(IDC_BIB);
  input.strTime = GetItemText(IDC_TIME);
  input.bOfficialTime = GetCheck(IDC_OFFICIAL_TIME) != 0;
  RunnerCorrectionResult r;
  {
    // Detections move the runner's time meanwhile; the refusal's box comes after the lock.
    CDocLocker lock("CDlgRedefTime::OnOK");
    // The result holds plain values and no pointer to the runner, so it can be used once the lock
    // is gone.
    r = ComputeRunnerCorrection(*m_pDoc, *m_pRace, input);
  }
  if (r.nRefusal != 0) {
    static_cast<void>(AppMessageBox(RefusalText(r.nRefusal), ui::MB_OK));
    // The refusal names the field at fault; its text is selected so that the correction can be
    // typed over it.
    SetFocusItem(r.nFocus);
    SetEditSel(r.nFocus, 0, -1);
    return;
  }
  // Reached only without a refusal, so neither a refused attempt nor Cancel changes m_correction.
  m_correction = r.correction;
  g_redefTimePosition.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgRedefTime::OnCancel() {
  g_redefTimePosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}
