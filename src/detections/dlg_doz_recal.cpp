/*
 * Works out a new reference time for a detector from the time one runner should show there, and
 * runs the dialog that collects the bib, the time and the kind of time. OnOK passes the fields to
 * the computation under the document lock, then either reports a refusal and stays open, or stores
 * the formatted reference and closes. The document, race and detector are held by const reference,
 * so applying the result is left to the caller. Successive dialogs share the last window position
 * through one variable, which both OK and Cancel write.
 */
#include "detections/dlg_doz_recal.h"

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"

namespace {

// Where the dialog was last closed, for the rest of the run.
std::optional<platform::Rect> g_lastPosition;

ui::DialogTemplate RecalTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgDozRecal::IDD;
  t.caption = "Recalage de Détecteur sur coureur";
  t.size = {300, 150};
  t.controls = {
      {ControlKind::Static, CDlgDozRecal::IDC_EXPLANATION, "", 0, 0, 0, 3, 1, {7, 7, 290, 17}},
      {ControlKind::Static, -1, "Dossard :", 0, 1, 0, 1, 1, {7, 24, 80, 34}},
      {ControlKind::Edit, CDlgDozRecal::IDC_BIB, "", ui::CS_NUMBER, 1, 1, 1, 1, {85, 22, 140, 34}},
      {ControlKind::PushButton,
       CDlgDozRecal::IDC_FIRST_DETECTED,
       "<<< Premier détecté",
       0,
       1,
       2,
       1,
       1,
       {150, 22, 230, 34}},
      {ControlKind::RadioButton,
       CDlgDozRecal::IDC_CHIP_TIME,
       "Son Top Chrono au passage du détecteur, c'est-à-dire sans prise en compte de son "
       "handicap éventuel",
       ui::CS_GROUP,
       2,
       0,
       3,
       1,
       {7, 42, 290, 52}},
      {ControlKind::RadioButton,
       CDlgDozRecal::IDC_OFFICIAL_TIME,
       "Son Temps Officiel, c'est-à-dire après que vous ayez pris en compte son handicap "
       "éventuel",
       0,
       3,
       0,
       3,
       1,
       {7, 56, 290, 66}},
      {ControlKind::Static, CDlgDozRecal::IDC_TIME_LABEL, "Top Chrono Détection ::", 0, 4, 0, 1,
       1, {7, 76, 80, 86}},
      {ControlKind::Edit, CDlgDozRecal::IDC_TIME, "", 0, 4, 1, 1, 1, {85, 74, 160, 86}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 5, 1, 1, 1, {185, 130, 235, 144}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 5, 2, 1, 1, {240, 130, 290, 144}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(RecalTemplate);

// The reference time keeps its default value here, so a caller has to test nRefusal before using
// it.
DetectorRetimingResult Refuse(int32_t refusal, int32_t focus) {
  DetectorRetimingResult r;
  r.nRefusal = refusal;
  r.nFocus = focus;
  return r;
}

}  // namespace

// Checks run from the bib to the time, and the first failure decides both the message and the
// control to focus. Example: the race starts at 10:00:00, the runner shows 00:05:00 and 00:04:50
// is typed. The difference is -10 s, so a reference of 10:00:00 becomes 10:00:10.
DetectorRetimingResult ComputeDetectorRetiming(const CRimboDoc& doc, const CCourse& race,
                                               const CDozDetector& detector,
                                               const DetectorRetimingInput& input) {
  // Bib 0 stands for no runner and is refused without a lookup.
  const CRunner* runner = input.nBib == 0 ? nullptr : doc.FindRunnerByNumber(input.nBib);
  if (runner == nullptr) return Refuse(32905, CDlgDozRecal::IDC_BIB);
  if (runner->m_pCourse != &race) return Refuse(32989, CDlgDozRecal::IDC_BIB);

  // The runner's time at the detector now, from the race start. The reference it was computed
  // with is the one the new reference replaces: the dialog may run on a working copy of the
  // detector whose reference the timekeeper already edited.
  CChrono current;
  CChrono usedReference = detector.m_referenceTime;
  // A detector without an identifier has no passing to look up. The runner's own time is used
  // instead, and the detector's reference stays the one to correct.
  if (detector.m_strId.empty()) {
    if (!runner->GetRawTime().IsSet()) return Refuse(33100, CDlgDozRecal::IDC_BIB);
    current = input.bOfficialTime ? runner->GetCompensatedTime() : runner->GetRawTime();
  } else {
    int32_t pass = 1;
    int32_t number = 0;
    if (!runner->GetDetectorPassTime(detector.m_strId, pass, current, number,
                                     input.bOfficialTime)) {
      return Refuse(33100, CDlgDozRecal::IDC_BIB);
    }
    int32_t first = 1;
    CChrono reference;
    // If no timed passing is found, the detector's own reference set above remains in use.
    if (runner->FindTimedPassing(detector.m_strId, first, nullptr, &reference) != nullptr) {
      usedReference = reference;
    }
  }
  // Both branches deliver a time that still includes the race start. Taking it off here makes it
  // comparable with the duration typed in the dialog.
  current = current - race.m_startTime;

  CChrono typed;
  if (!typed.ParseAuto(input.strTime)) return Refuse(32937, CDlgDozRecal::IDC_TIME);
  // Text that parses but yields an unset time passes the check above, and is accepted just for a
  // start detector.
  if (!typed.IsSet() && !detector.IsStart()) return Refuse(33102, CDlgDozRecal::IDC_TIME);

  const CChrono difference = typed - current;
  DetectorRetimingResult r;
  // The sign is reversed because a later reference shortens the times counted from it: to add 10 s
  // to the runner, the reference moves 10 s back.
  r.referenceTime = usedReference - difference;
  return r;
}

CDlgDozRecal::CDlgDozRecal(const CRimboDoc& doc, const CCourse& race, const CDozDetector& detector)
    : ui::Dialog(RecalTemplate()), m_doc(doc), m_race(race), m_detector(detector) {
  m_strExplanation = LoadResString(33124, "Handicap détecteur") + " " + detector.m_strId;
  OnClicked(IDC_CHIP_TIME, [this] { OnChipTime(); });
  OnClicked(IDC_OFFICIAL_TIME, [this] { OnOfficialTime(); });
  OnClicked(IDC_FIRST_DETECTED, [this] { OnFirstDetected(); });
}

void CDlgDozRecal::ForgetPosition() { g_lastPosition.reset(); }

std::optional<platform::Rect> CDlgDozRecal::GetRememberedPosition() { return g_lastPosition; }

bool CDlgDozRecal::OnInitDialog() {
  // Just the top left corner is reused, while the size comes from the window as created. With a
  // remembered left of 400 and a width of 300, the right edge lands at 700.
  if (g_lastPosition) {
    platform::Rect r = GetWindowRect();
    const int32_t cx = r.right - r.left;
    const int32_t cy = r.bottom - r.top;
    MoveWindow({g_lastPosition->left, g_lastPosition->top, g_lastPosition->left + cx,
                g_lastPosition->top + cy});
  } else {
    CenterWindow();
  }
  SetItemInt(IDC_BIB, m_nBib);
  SetItemText(IDC_TIME, m_strTime);
  SetItemText(IDC_EXPLANATION, m_strExplanation);
  EnableItem(IDC_BIB, true);
  SetFocusItem(IDC_BIB);
  SetEditSel(IDC_BIB, 0, -1);
  // Live detections change the passings meanwhile: what the dialog shows is read under the lock.
  bool passed = false;
  // Without an identifier there is nothing to search for, so the button stays hidden and the lock
  // is not taken.
  if (!m_detector.m_strId.empty()) {
    CDocLocker lock("CDlgDozRecal::OnInitDialog");
    passed = m_race.HasPassings(m_doc.GetRunnerList(), m_detector.m_strId);
  }
  ShowItem(IDC_FIRST_DETECTED, passed);
  OnChipTime();
  // By the usual dialog convention, false says that the focus was already set here and must not be
  // moved to the first control.
  return false;
}

void CDlgDozRecal::OnChipTime() {
  CheckButton(IDC_CHIP_TIME, 1);
  CheckButton(IDC_OFFICIAL_TIME, 0);
  SetItemText(IDC_TIME_LABEL, LoadResString(32341, "Top Chrono Détection :") + ":");
}

void CDlgDozRecal::OnOfficialTime() {
  CheckButton(IDC_OFFICIAL_TIME, 1);
  CheckButton(IDC_CHIP_TIME, 0);
  SetItemText(IDC_TIME_LABEL, LoadResString(32308, "Temps Officiel") + ":");
}

// Both fields are emptied first, so when nobody passed the dialog shows bib 0 and no time, which
// OnOK would then refuse.
void CDlgDozRecal::OnFirstDetected() {
  m_nBib = 0;
  m_strTime.clear();
  // The race's first runner stands in when nobody passed: only a real passing counts here.
  {
    CDocLocker lock("CDlgDozRecal::OnFirstDetected");
    if (m_race.HasPassings(m_doc.GetRunnerList(), m_detector.m_strId)) {
      int32_t number = 0;
      const CRunner* first =
          m_race.FindFirstAtDetector(m_doc.GetRunnerList(), m_detector.m_strId, 1, number);
      if (first != nullptr) {
        m_nBib = first->m_nBib;
        // Zero is a sensible proposal at the start line, and the computation accepts it for start
        // detectors.
        if (m_detector.IsStart()) m_strTime = "00:00:00.0";
      }
    }
  }
  SetItemInt(IDC_BIB, m_nBib);
  SetItemText(IDC_TIME, m_strTime);
  EnableItem(IDC_TIME, true);
  SetFocusItem(IDC_TIME);
  SetEditSel(IDC_TIME, 0, -1);
}

void CDlgDozRecal::OnOK() {
  bool ok = false;
  const int32_t bib = GetItemInt(IDC_BIB, &ok);
  // A bib that can't be read as a number gets no message: the focus returns to the field and the
  // dialog stays open.
  if (!ok) {
    SetFocusItem(IDC_BIB);
    return;
  }
  m_nBib = bib;
  m_strTime = GetItemText(IDC_TIME);
  DetectorRetimingInput input;
  input.nBib = m_nBib;
  input.strTime = m_strTime;
  input.bOfficialTime = GetCheck(IDC_OFFICIAL_TIME) != 0;
  DetectorRetimingResult r;
  {
    // The refusal's box comes after the lock is released.
    CDocLocker lock("CDlgDozRecal::OnOK");
    r = ComputeDetectorRetiming(m_doc, m_race, m_detector, input);
  }
  if (r.nRefusal != 0) {
    // The refusal number is also the number of the string to load. The texts below are handed over
    // as its fallback, and the default case serves 33102.
    const char* fallback = "";
    switch (r.nRefusal) {
      case 32905: fallback = "Numéro de dossard invalide !"; break;
      case 32989: fallback = "Le coureur spécifié n'est pas engagé dans cette course !"; break;
      case 33100: fallback = "Le coureur spécifié doit avoir un temps sur ce détecteur !"; break;
      case 32937: fallback = "Temps invalide\nLe format est hh:mm:ss.ct ou hh.mm.ss.ct"; break;
      default: fallback = "Les temps à 0 ne peuvent concerner\nque les détecteurs de départ !";
    }
    static_cast<void>(AppMessageBox(LoadResString(r.nRefusal, fallback), ui::MB_ICONWARNING));
    SetFocusItem(r.nFocus);
    // For these two refusals the text itself is at fault, so it is selected and the next keystroke
    // replaces it.
    if (r.nRefusal == 32905 || r.nRefusal == 32937) SetEditSel(r.nFocus, 0, -1);
    return;
  }
  // Written on success alone, so the caller should read it after OK and not after a cancel.
  m_strResult = r.referenceTime.Format();
  RememberPosition();
  EndDialog(ui::IDOK);
}

void CDlgDozRecal::OnCancel() {
  RememberPosition();
  EndDialog(ui::IDCANCEL);
}

void CDlgDozRecal::RememberPosition() { g_lastPosition = GetWindowRect(); }
