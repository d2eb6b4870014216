/*
 * Turns two bibs into a confirmed request to exchange times. RunPermuteDialog gives the window the
 * proposed bibs and the runner list, and OnOK then works in two stages: under the document lock it
 * finds both runners and copies what it needs, and once the lock is released it shows its balloons
 * and questions from those copies. A failed check keeps the window open on the field concerned,
 * while a declined question closes it as a cancel. The request is filled in only after the checks
 * and the question have passed.
 */
#include "timing/dlg_permute.h"

#include <string>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"

namespace {

CRunPosition g_permutePosition;

constexpr const char* kPermuteSettings = "Settings";
constexpr const char* kSwapBibsKey = "PermuteTimes.BPermuteBibs";
constexpr const char* kPermuteBeforeStartText = "??:??:??.??";

ui::DialogTemplate PermuteTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgPermute::IDD;
  t.caption = "Permutation de termps";
  t.size = {230, 80};
  t.controls = {
      {ControlKind::Static, -1, "Permuter les temps des coureurs", 0, 0, 0, 1, 1, {7, 9, 110, 17}},
      {ControlKind::Edit, CDlgPermute::IDC_FIRST, "", ui::CS_NUMBER, 0, 1, 1, 1, {112, 7, 145, 19}},
      {ControlKind::Static, -1, "et", ui::CS_CENTER, 0, 2, 1, 1, {148, 9, 160, 17}},
      {ControlKind::Edit, CDlgPermute::IDC_SECOND, "", ui::CS_NUMBER, 0, 3, 1, 1,
       {163, 7, 196, 19}},
      {ControlKind::CheckBox, CDlgPermute::IDC_SWAP_BIBS, "Permuter également leur dossard", 0, 1,
       0, 4, 1, {7, 28, 200, 38}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 2, 1, 1, {110, 58, 160, 72}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 3, 1, 1, {170, 58, 220, 72}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(PermuteTemplate);

// Linear search: the first runner with this bib wins, and nullptr means none has it. The pointer
// belongs to the list, so OnOK uses it only while it holds the lock.
const CRunner* FindByBib(const CRunnerList& runners, int32_t bib) {
  for (const auto& runner : runners)
    if (runner->m_nBib == bib) return runner.get();
  return nullptr;
}

// True when the runner's time would fall before the start of the other runner's race.
bool PermuteArrivesBeforeStart(const CRunner& runner, const CRunner& other) {
  // The test crosses the two runners, because the exchange would give this time to the other one.
  // With a finish at 10:05:00 and the other's race started at 10:30:00 the result is true. A
  // runner without a finish, or an other runner without a course or a start time, gives false, and
  // so does a finish exactly at the start.
  return runner.IsClassified() && other.m_pCourse != nullptr && other.m_pCourse->HasStartTime() &&
         runner.GetOfficialTime() < other.m_pCourse->m_startTime;
}

// What the questions show of a runner, read under the lock.
struct PermutedRunner {
  std::string raceTime;
  std::string lastName;
  std::string fullName;
  std::string bibText;
  // Two or more for both runners bring up the question whether to exchange all or only the last.
  size_t passings = 0;
};

// Copies everything into strings of its own, so the result stays usable after the lock is released
// and the runner has changed.
PermutedRunner Describe(const CRunner& runner) {
  return {runner.GetRaceTimeText(kPermuteBeforeStartText), runner.m_strLastName,
          runner.GetFullNameFirstLast(false), runner.GetRawBibText(), runner.m_passings.size()};
}

// The meaning given here to YES and NO must stay in step with OnOK, which turns YES into
// allPassings = true and NO into false.
std::string SeveralDetectionsQuestion(const PermutedRunner& a, const PermutedRunner& b) {
  std::string text = g_bLangFR ? "Ces coureurs ont plusieurs détections.\n"
                               : "Those runners have several detections.\n";
  for (const PermutedRunner* r : {&a, &b}) text += "\t\t" + r->fullName + " " + r->bibText + "\n";
  text += "\n";
  text += g_bLangFR
              ? "Souhaitez-vous permuter toutes les détections ?\n    - Répondez OUI pour "
                "intervertir TOUTES les détections\n    - Répondez NON pour n'intervertir que la "
                "DERNIERE détection"
              : "Do you want to permute them all?\n    - Answer YES to permute ALL runner "
                "detections\n    - Answer NO to only permute the LAST runner detections";
  return text;
}

}  // namespace

CDlgPermute::CDlgPermute() : ui::Dialog(PermuteTemplate()) {}

void CDlgPermute::ForgetPlace() { g_permutePosition.Forget(); }

void CDlgPermute::FocusField(int32_t id) {
  // The field is enabled before it takes the focus, and its whole text is selected so that typing
  // replaces it.
  EnableItem(id, true);
  SetFocusItem(id);
  SetEditSel(id, 0, -1);
}

bool CDlgPermute::OnInitDialog() {
  g_permutePosition.Place(*this);
  // A bib of 0 stands for no proposal, so the field is left empty rather than showing 0.
  if (m_nFirstBib != 0) SetItemInt(IDC_FIRST, m_nFirstBib);
  if (m_nSecondBib != 0) SetItemInt(IDC_SECOND, m_nSecondBib);
  // With the first bib already proposed, the second is the one left to type.
  FocusField(m_nFirstBib != 0 ? IDC_SECOND : IDC_FIRST);
  // The box starts ticked until a choice has been saved; OnOK saves it once the exchange is
  // confirmed.
  CheckButton(IDC_SWAP_BIBS, GetSettingBool(kPermuteSettings, kSwapBibsKey, true) != 0 ? 1 : 0);
  return false;
}

void CDlgPermute::OnOK() {
  bool okFirst = false;
  bool okSecond = false;
  const int32_t first = GetItemInt(IDC_FIRST, &okFirst);
  const int32_t second = GetItemInt(IDC_SECOND, &okSecond);
  const bool swapBibs = GetCheck(IDC_SWAP_BIBS) != 0;
  // A field that does not read as a number counts as bib 0. Its lookup is skipped below, so it
  // ends in the same "not found" balloon, showing 0.
  m_nFirstBib = okFirst ? first : 0;
  m_nSecondBib = okSecond ? second : 0;

  // What the checks and the questions need, read with the competition locked; the questions
  // are asked once it is free.
  bool foundA = false;
  bool foundB = false;
  bool earlyA = false;
  bool earlyB = false;
  PermutedRunner a;
  PermutedRunner b;
  // Without a runner list both found flags stay false, and the window answers as for an unknown
  // first bib.
  if (m_pRunners != nullptr) {
    CDocLocker lock("OnPermute");
    const CRunner* runnerA = okFirst ? FindByBib(*m_pRunners, first) : nullptr;
    const CRunner* runnerB = okSecond ? FindByBib(*m_pRunners, second) : nullptr;
    foundA = runnerA != nullptr;
    foundB = runnerB != nullptr;
    // Each time is tested against the other runner's course, so neither test can run until both
    // runners are known.
    if (foundA && foundB) {
      earlyA = PermuteArrivesBeforeStart(*runnerA, *runnerB);
      earlyB = PermuteArrivesBeforeStart(*runnerB, *runnerA);
      a = Describe(*runnerA);
      b = Describe(*runnerB);
    }
  }
  const struct {
    bool found;
    int32_t index;
    int32_t bib;
    int32_t field;
  } fields[] = {{foundA, 1, m_nFirstBib, IDC_FIRST}, {foundB, 2, m_nSecondBib, IDC_SECOND}};
  // One balloon at a time, first field first: if both bibs are unknown, the second is reported
  // only after the first has been corrected.
  for (const auto& f : fields) {
    if (f.found) continue;
    ShowControlBalloonText(
        *this, FormatResString(32928, "Coureur %d Numéro %d non référencé...", f.index, f.bib),
        f.field);
    FocusField(f.field);
    return;
  }
  if (earlyA || earlyB) {
    const int32_t field = earlyA ? IDC_FIRST : IDC_SECOND;
    ShowControlBalloonText(
        *this,
        FormatResString(32929,
                        "Le coureur numéro %d (%s) serait arrivé avant le départ de sa course...",
                        earlyA ? first : second, (earlyA ? a : b).lastName.c_str()),
        field);
    FocusField(field);
    return;
  }
  bool allPassings = true;
  // The choice between all and last makes sense only if both runners have several passings. With 3
  // and 1 the plain confirmation is shown and allPassings stays true; with 3 and 2 the three-way
  // question is asked.
  if (a.passings < 2 || b.passings < 2) {
    const std::string question = FormatResString(
        32930, "Permuter les temps\n       %s pour %s (%d)      \n       %s pour %s (%d)      \n",
        a.raceTime.c_str(), a.lastName.c_str(), first, b.raceTime.c_str(), b.lastName.c_str(),
        second);
    if (AppMessageBox(question, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK) {
      EndDialog(ui::IDCANCEL);
      return;
    }
  } else {
    // The second button is the default, so Enter alone answers NO and exchanges only the last
    // detections.
    const int answer = AppMessageBox(SeveralDetectionsQuestion(a, b),
                                     ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);
    if (answer != ui::IDYES && answer != ui::IDNO) {
      EndDialog(ui::IDCANCEL);
      return;
    }
    allPassings = answer == ui::IDYES;
  }
  m_request = PermuteRequest{first, second, allPassings, swapBibs};
  // The tick is kept for the next opening only when the exchange is confirmed. The result of the
  // write is ignored, so a failure to save does not hold up the exchange.
  static_cast<void>(WriteSettingBool(kPermuteSettings, kSwapBibsKey, swapBibs));
  g_permutePosition.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgPermute::OnCancel() {
  g_permutePosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

std::optional<PermuteRequest> RunPermuteDialog(CRimboDoc& doc, int32_t first, int32_t second) {
  CDlgPermute dlg;
  dlg.SetBibs(first, second);
  // The window keeps the address of the document's list, not a copy, so the document must outlive
  // the modal run.
  dlg.SetRunnerList(&doc.GetRunnerList());
  dlg.SetDocument(&doc);
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.GetRequest();
}
