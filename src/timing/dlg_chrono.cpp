/*
 * Starts, stops and realigns the races selected in a list, while timers keep the elapsed time, the
 * hint and the state of the buttons current. A command reads the selection under the document
 * lock, releases it while questions or prompts are open, then takes it again and checks afresh
 * before RaceStartCore writes. The views and the buttons are refreshed once that lock is released.
 * The list lines hold plain race pointers, so races must pass through KeepPresent under the lock
 * before they are read or changed.
 */
#include "timing/dlg_chrono.h"

#include <array>

#include "controls/app_message_box.h"
#include "controls/run_position.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "services/sounds.h"
#include "timing/dlg_recalage.h"
#include "timing/dlg_redef_time.h"
#include "timing/race_start.h"
#include "ui/dialog_templates.h"

namespace {

// What outlives the window until the program ends: its place, and the hint shown next.
CRunPosition g_chronoPosition;
// Runs 0, 1, 2 and back to 0. UpdateHint moves it on after each use, so a reopened window
// continues with the following hint.
int32_t g_nHintCounter = 0;

ui::DialogTemplate ChronoTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgChrono::IDD;
  t.caption = "Démarrage de Course";
  t.size = {330, 200};
  t.controls = {
      {ControlKind::Static, -1, "Courses :", 0, 0, 0, 3, 1, {7, 7, 150, 15}},
      {ControlKind::ListControl,
       CDlgChrono::IDC_RACES,
       "",
       ui::CS_MULTISEL | ui::CS_EXPAND,
       1,
       0,
       3,
       1,
       {7, 18, 323, 100}},
      {ControlKind::PushButton,
       CDlgChrono::IDC_START,
       "Démarrer Chronomètre",
       0,
       2,
       0,
       1,
       1,
       {7, 106, 107, 120}},
      {ControlKind::PushButton,
       CDlgChrono::IDC_RECAL,
       "Recaler sur Top Chrono...",
       0,
       2,
       1,
       1,
       1,
       {115, 106, 215, 120}},
      {ControlKind::PushButton,
       CDlgChrono::IDC_RECAL_RUNNER,
       "Recaler sur Coureur...",
       0,
       2,
       2,
       1,
       1,
       {223, 106, 323, 120}},
      {ControlKind::Static, CDlgChrono::IDC_HINT, "", 0, 3, 0, 3, 1, {7, 126, 323, 150}},
      {ControlKind::Static, -1, "Heure de départ :", 0, 4, 0, 1, 1, {7, 156, 80, 164}},
      {ControlKind::Static,
       CDlgChrono::IDC_START_TIME,
       "000:00:00.00",
       0,
       4,
       1,
       1,
       1,
       {85, 156, 200, 164}},
      {ControlKind::Static, -1, "Temps écoulé :", 0, 5, 0, 1, 1, {7, 170, 80, 178}},
      {ControlKind::Static,
       CDlgChrono::IDC_ELAPSED,
       "00000:00:00",
       0,
       5,
       1,
       1,
       1,
       {85, 170, 200, 178}},
      {ControlKind::DefPushButton, ui::IDOK, "&Quitter", 0, 5, 2, 1, 1, {263, 178, 323, 192}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ChronoTemplate);

// Stopping has its own wording, for handicaps going back to 0. The other text speaks of handicaps
// being modified and serves both for a start and for a realignment.
std::string DetectorsQuestionText(bool stop) {
  return stop ? LoadResString(33366,
                              "Attention !\nDes courses sont gérées par un système de détection "
                              "électronique\nLe handicap de tous les détecteurs de ces courses va "
                              "être remis à 0\nEtes vous certain ?")
              : LoadResString(33364,
                              "Attention !\nDes courses sont gérées par un système de détection "
                              "électronique\nLe handicap de tous les détecteurs de ces courses va "
                              "être modifié.\nEtes vous certain ?");
}

// Waits for an answer, so callers must not hold the document lock. Anything but Yes counts as a
// refusal.
bool AskDetectorsQuestion(bool stop) {
  return AppMessageBox(DetectorsQuestionText(stop), ui::MB_YESNO | ui::MB_ICONQUESTION) ==
         ui::IDYES;
}

}  // namespace

CDlgChrono::CDlgChrono() : ui::Dialog(ChronoTemplate()) {
  OnClicked(IDC_START, [this] { OnStart(); });
  OnClicked(IDC_RECAL, [this] { RecalRace(); });
  OnClicked(IDC_RECAL_RUNNER, [this] { OnRecalRunner(); });
}

CDlgChrono::~CDlgChrono() = default;

// Clears both file-level values, so the next window has no remembered place and begins with the
// first hint.
void CDlgChrono::ForgetRunState() {
  g_chronoPosition.Forget();
  g_nHintCounter = 0;
}

std::optional<platform::Rect> CDlgChrono::GetRememberedPosition() { return g_chronoPosition.Get(); }

int32_t CDlgChrono::GetHintCounter() { return g_nHintCounter; }

bool CDlgChrono::OnInitDialog() {
  UpdateHint();
  g_chronoPosition.Place(*this);
  m_lineRaces.clear();
  m_lineTexts.clear();
  ui::ListControl& list = GetList(IDC_RACES);
  // The row source and the column are set up only once, so running the initialisation again on the
  // same list does not add a second column.
  if (list.GetColumnCount() == 0) {
    list.SetRowSource(this);
    list.InsertColumn(0, {"Course", 400, ui::ListAlign::Left, 0});
  }
  if (m_pRaces != nullptr) {
    // Both vectors are filled in step, so one row number finds the text and the race. The text is
    // copied under the lock, which lets GetCellText answer without it.
    CDocLocker lock("OnStart");
    for (const auto& race : *m_pRaces) {
      std::string line = race->HasDetectors() ? "[Detections] " : "";
      m_lineTexts.push_back(line + race->m_strName);
      m_lineRaces.push_back(race.get());
    }
  }
  list.SetItemCount(static_cast<int32_t>(m_lineRaces.size()));
  for (size_t line = 0; line < m_lineRaces.size(); ++line) {
    // A null preselected race matches no line, so no row is selected here.
    if (m_lineRaces[line] == m_pSelectedRace) {
      list.SelectRow(static_cast<int32_t>(line));
      list.SetFocusedRow(static_cast<int32_t>(line));
    }
  }
  // The callback is attached after the opening selection is made; the direct call that follows
  // sets up the buttons for it.
  list.onSelectionChanged = [this] { UpdateRaceState(); };
  UpdateRaceState();
  SetTimer(kElapsedTimer, 111);
  SetTimer(kHintTimer, 7000);
  // Repeats UpdateRaceState so that the buttons and the start time follow changes made outside
  // this window, such as a race being deleted.
  SetTimer(kStateTimer, 1000);
  SetFocusItem(IDC_RACES);
  // False goes with the focus having been placed by hand just above.
  return false;
}

std::string CDlgChrono::GetCellText(int32_t row, int32_t /*subItem*/) const {
  if (row < 0 || row >= static_cast<int32_t>(m_lineTexts.size())) return {};
  return m_lineTexts[static_cast<size_t>(row)];
}

// Returns the pointers as stored when the window opened, without checking that the races still
// exist. Callers must filter them with KeepPresent under the lock before reading through them.
std::vector<CCourse*> CDlgChrono::GetSelectedRaces() const {
  std::vector<CCourse*> races;
  const ui::ControlState* state = Find(IDC_RACES);
  if (state == nullptr || !state->list) return races;
  for (int32_t row : state->list->GetSelectedRows())
    if (row >= 0 && row < static_cast<int32_t>(m_lineRaces.size()))
      races.push_back(m_lineRaces[static_cast<size_t>(row)]);
  return races;
}

void CDlgChrono::UpdateRaceState() {
  std::vector<CCourse*> races = GetSelectedRaces();
  RaceStateView view;
  {
    // Only the filtering and the reading of the state need the lock; the controls are filled
    // afterwards from the copy in view.
    CDocLocker lock("OnStart");
    races = KeepPresent(races);
    view = RaceStartCore::GetStateView(races);
  }
  // Blanked here and filled in again by the next tick of the elapsed timer, so a time belonging to
  // the previous selection does not linger.
  SetItemText(IDC_ELAPSED, "");
  SetItemText(IDC_START_TIME, view.strStart);
  // The caption id decided by GetStateView also picks the text passed with it: 33090 to start,
  // 33091 to stop, any other id the neutral wording.
  const char* caption = view.nStartCaption == 33090   ? "Démarrer Chronomètre"
                        : view.nStartCaption == 33091 ? "Arrêter Chronomètre"
                                                      : "Démarrer/Arrêter";
  SetItemText(IDC_START, LoadResString(view.nStartCaption, caption));
  EnableItem(IDC_START, view.bStartEnabled);
  EnableItem(IDC_RECAL, view.bRecalEnabled);
  EnableItem(IDC_RECAL_RUNNER, view.bRecalRunnerEnabled);
}

void CDlgChrono::UpdateElapsed() {
  std::vector<CCourse*> races = GetSelectedRaces();
  // With nothing selected the field is cleared without taking the lock, which matters for a method
  // run on every tick.
  if (races.empty()) {
    SetItemText(IDC_ELAPSED, "");
    return;
  }
  std::string text;
  {
    CDocLocker lock("RaceTimer");
    races = KeepPresent(races);
    CChrono now;
    // The clock is read once the lock is held, so time spent waiting for the lock does not make
    // the displayed time late.
    now.SetToCurrentTimestamp();
    text = RaceStartCore::GetElapsedText(races, now);
  }
  SetItemText(IDC_ELAPSED, text);
}

void CDlgChrono::UpdateHint() {
  // The two fixed hints are loaded on the first call and kept. The third is built each time
  // because it shows the current date.
  static const std::array<std::string, 2> kHints = {
      LoadResString(33096, "Vous pouvez démarrer simultanément plusieurs courses..."),
      LoadResString(33097,
                    "Pour sélectionner plusieurs courses,\nmaintenez la touche Ctrl appuyée")};
  std::string hint;
  if (g_nHintCounter < 2) {
    hint = kHints[static_cast<size_t>(g_nHintCounter)];
  } else {
    CChrono today;
    today.SetToCurrentTimestamp();
    hint = FormatResString(33098, "Votre PC est-il à la bonne date ?\nPour moi il indique: %s",
                           today.FormatLongDate().c_str());
  }
  SetItemText(IDC_HINT, hint);
  // Wraps after the third hint: (2 + 1) % 3 gives 0. The value stays within 0 to 2, which keeps
  // the array index above valid.
  g_nHintCounter = (g_nHintCounter + 1) % 3;
}

// Called after the lock scopes of the commands have closed.
void CDlgChrono::RefreshViews() {
  if (m_pDoc == nullptr) return;
  static_cast<void>(m_pDoc->RefreshViewIfShowing(0));
  static_cast<void>(m_pDoc->RefreshViewIfShowing(1));
}

std::vector<CCourse*> CDlgChrono::KeepPresent(const std::vector<CCourse*>& races) const {
  // The lines keep their races for the window's life; one deleted meanwhile is passed over.
  if (m_pDoc == nullptr) return races;
  // The answer holds only while the caller keeps the lock. That is why the commands filter once
  // before their questions and again when they write.
  return RaceStartCore(*m_pDoc).KeepPresent(races);
}

// Takes the selected races in and gives back those still present. The state and the detection
// counts are worked out from that same filtered list under one lock, so the three results agree.
void CDlgChrono::ReadSelection(const char* operation, std::vector<CCourse*>& races,
                               RaceSelection& selection, DetectionRaceCounts& counts) const {
  CDocLocker lock(operation);
  races = KeepPresent(races);
  selection = RaceStartCore::GetSelection(races);
  counts = RaceStartCore::CountDetectionRaces(races);
}

// Uses m_pDoc unchecked: both callers have already returned when it is null.
void CDlgChrono::AfterRealignment() {
  RefreshViews();
  m_pDoc->UpdateRankingsTimestamp();
  UpdateRaceState();
}

void CDlgChrono::OnStart() {
  // The press is the start: the clock is read before any question.
  const CChrono reading = RaceStartCore::ReadClock();
  if (m_pDoc == nullptr) return;
  std::vector<CCourse*> races = GetSelectedRaces();
  RaceSelection selection;
  DetectionRaceCounts counts;
  ReadSelection("OnStart", races, selection, counts);
  // A selection with nothing in it, or with started and unstarted races together, has no single
  // action to carry out.
  if (selection.state == RaceSelectionState::None || selection.state == RaceSelectionState::Mixed)
    return;
  const bool stop = selection.state == RaceSelectionState::Started;
  // Detections go on meanwhile: nothing is locked while a question waits for the timekeeper.
  if (counts.CallsForQuestion() && !AskDetectorsQuestion(stop)) return;
  // Stopping asks its own question, even after the one about detectors, because it sets the
  // runners' times back to 0. No is the default button, so a stray Enter does not confirm it.
  if (stop) {
    const std::string text =
        races.size() == 1
            ? LoadResString(32804,
                            "Etes vous sûr de vouloir remettre à zéro le chronomètre de cette "
                            "course ?\nLa course sera considérée comme n'ayant pas été "
                            "démarrée\n et les temps des coureurs vont être remis à 0 !!!")
            : LoadResString(32805,
                            "Etes vous sûr de vouloir remettre à zéro le chronomètre de ces "
                            "courses ?\nElles seront considérées comme n'ayant pas été "
                            "démarrée\n et les temps des coureurs vont être remis à 0 !!!");
    if (AppMessageBox(text, ui::MB_YESNO | ui::MB_ICONERROR | ui::MB_DEFBUTTON2) != ui::IDYES)
      return;
  }
  {
    CDocLocker lock("OnStart");
    RaceStartCore core(*m_pDoc);
    races = core.KeepPresent(races);
    // Only what was asked about: a race whose state changed meanwhile is left alone.
    const RaceSelection now = RaceStartCore::GetSelection(races);
    // The state compared is that of the whole group, so a difference holds back the write for
    // every race in it.
    if (now.state == selection.state) {
      if (stop) {
        core.Stop(races);
      } else {
        // The start is the reading taken at the press: pressed at 10:00:00 and confirmed at
        // 10:00:08, the races start at 10:00:00.
        core.Start(races, reading);
      }
    }
  }
  // Done whether or not anything was written, so the window also shows a change that caused the
  // write to be skipped.
  RefreshViews();
  UpdateRaceState();
}

void CDlgChrono::RecalRace() {
  if (m_pDoc == nullptr) return;
  std::vector<CCourse*> races = GetSelectedRaces();
  RaceSelection selection;
  DetectionRaceCounts counts;
  ReadSelection("RecalRace", races, selection, counts);
  // Only started races have a start to move. The list is tested again because ReadSelection may
  // have removed deleted races from it.
  if (races.empty() || selection.state != RaceSelectionState::Started) return;
  if (counts.CallsForQuestion() && !AskDetectorsQuestion(false)) return;
  CDlgRecalage prompt;
  if (prompt.DoModal() != ui::IDOK) return;
  // The check and the writes see the same runners: one lock, taken once the prompt is gone.
  bool refused = false;
  {
    CDocLocker lock("RecalRace");
    RaceStartCore core(*m_pDoc);
    races = core.KeepPresent(races);
    // The whole group is checked before anything is written, so a refusal leaves every selected
    // race with its start unchanged.
    if (core.CanRealign(races, prompt.m_newStart)) {
      core.Realign(races, prompt.m_newStart);
    } else {
      refused = true;
    }
  }
  // The refusal is kept in a flag and told here, after the lock is released, so that the open
  // message box does not hold up others needing the competition.
  if (refused) {
    PlayErrorSound();
    static_cast<void>(AppMessageBox(
        LoadResString(33094,
                      "Le recalage de l'heure de départ pose problème\nDes courseurs seraient "
                      "arrivés avant d'être partis !\nOpération refusée..."),
        ui::MB_ICONWARNING));
    return;
  }
  AfterRealignment();
}

void CDlgChrono::OnRecalRunner() {
  if (m_pDoc == nullptr) return;
  const std::vector<CCourse*> races = GetSelectedRaces();
  // The correction comes from one runner's time and is applied to a single race, so several
  // selected races are not accepted.
  if (races.size() != 1) return;
  CCourse* race = races.front();
  bool started = false;
  bool otherDetectors = false;
  {
    CDocLocker lock("RecalRace");
    // This must come before race is read: the pointer dates from the opening of the window and its
    // race may have been deleted since.
    if (KeepPresent(races).empty()) return;
    started = race->HasStartTime();
    // Races with classic detectors are let through; other detector races are sent to the detection
    // settings by the message below.
    otherDetectors = race->HasDetectors() && !race->IsClassicDetectorRace();
  }
  if (!started) return;
  if (otherDetectors) {
    static_cast<void>(AppMessageBox(
        LoadResString(33095,
                      "Cette fonction est incompatible avec la détection électronique\nUtilisez "
                      "le recalage au niveau du paramétrage détection électronique..."),
        ui::MB_OK));
    return;
  }
  CDlgRedefTime dlg;
  dlg.SetDoc(m_pDoc);
  dlg.SetRace(race);
  dlg.SetDetector(nullptr);
  dlg.SetSubject(LoadResString(33092, "l'heure de départ de la course"));
  if (dlg.DoModal() != ui::IDOK) return;
  bool applied = false;
  {
    CDocLocker lock("RecalRace");
    // The prompt was open without the lock, so presence and start are checked again. The order
    // counts: race is read only once it is known to be present.
    if (!KeepPresent(races).empty() && race->HasStartTime())
      applied = RaceStartCore(*m_pDoc).ApplyRunnerCorrection(*race, dlg.GetCorrection());
  }
  // When the race has gone, is no longer started or the correction is not applied, the method ends
  // without a message and leaves the rankings timestamp alone.
  if (!applied) return;
  AfterRealignment();
}

void CDlgChrono::OnTimer(uint32_t id) {
  switch (id) {
    case kElapsedTimer:
      UpdateElapsed();
      break;
    case kHintTimer:
      UpdateHint();
      break;
    case kStateTimer:
      UpdateRaceState();
      break;
    default:
      break;
  }
}

void CDlgChrono::OnOK() {
  KillTimer(kElapsedTimer);
  // The place is taken before EndDialog, while the window is still open. OnCancel does the same,
  // so either way of closing is remembered.
  g_chronoPosition.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgChrono::OnCancel() {
  KillTimer(kElapsedTimer);
  g_chronoPosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}
