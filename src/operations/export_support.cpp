// What the result exports share: text files and the work list of runner copies.

#include "operations/export_support.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "detections/result_lines.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/tri_classement.h"
#include "operations/export_text_options.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"

// ---------------------------------------------------------------------------------------------
// CExportTextFile

namespace {
// Lines are gathered up to this size before they reach the file.
constexpr size_t kExportBufferSize = 65536;
}  // namespace

CExportTextFile::CExportTextFile() = default;

CExportTextFile::~CExportTextFile() = default;

// Starts from an empty buffer and a cleared failure flag, so one object can write several files in
// turn. When the file does not open, m_file goes back to null: IsOpen is then false and later puts
// are ignored.
bool CExportTextFile::Create(const std::string& path) {
  m_buffer.clear();
  m_failed = false;
  m_file = std::make_unique<platform::ReplacementFile>(platform::NormalizeSeparators(path));
  if (m_file->IsOpen()) return true;
  m_file.reset();
  return false;
}

bool CExportTextFile::IsOpen() const { return m_file != nullptr; }

// The size is checked after the append, so the buffer may pass the limit by one piece before it is
// written. The bytes go out as they are, without line-end conversion.
void CExportTextFile::PutRaw(std::string_view bytes) {
  if (m_file == nullptr || bytes.empty()) return;
  m_buffer.append(bytes);
  if (m_buffer.size() >= kExportBufferSize) Flush();
}

// Each "\n" becomes "\r\n", so callers end lines with "\n" alone: "a\r\n" would come out as
// "a\r\r\n".
void CExportTextFile::Put(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  PutRaw(out);
}

// A failure sticks: after one refused write the later buffers are dropped without being tried, and
// Close reports it. The buffer is emptied either way, so it cannot grow after a failure.
bool CExportTextFile::Flush() {
  if (!m_failed && !m_buffer.empty() && !m_file->Write(m_buffer)) m_failed = true;
  m_buffer.clear();
  return !m_failed;
}

// Commit is reached only when every buffered byte was accepted, so a partly written file is not
// put in place. A second Close finds no file and repeats the recorded result.
bool CExportTextFile::Close() {
  if (m_file == nullptr) return !m_failed;
  const bool ok = Flush() && m_file->Commit();
  m_file.reset();
  if (!ok) m_failed = true;
  return ok;
}

void CExportTextFile::Discard() {
  m_file.reset();
  m_buffer.clear();
}

// ---------------------------------------------------------------------------------------------
// CExportWorkList

CExportWorkList::CExportWorkList(CRimboDoc& doc, bool undoTeamSwap)
    : m_doc(doc), m_runners(m_copies) {
  // Undone before the copying, so that the copies are taken from the runners as they stand
  // afterwards.
  if (undoTeamSwap) m_doc.UndoTeamInversion();
  CRimboDoc::CopyRunnerList(m_doc.GetRunnerList(), m_runners);
}

// Works on the document's own runners: m_copies stays empty and the destructor has no runner to
// delete.
CExportWorkList::CExportWorkList(CRimboDoc& copy, OwnRunners)
    : m_doc(copy), m_runners(copy.GetOwnRunnerList()) {}

CExportWorkList::~CExportWorkList() {
  // Before the deletion: restoring recomputes the results of m_runners, which may be the very
  // copies deleted next.
  RestoreSections();
  CRimboDoc::DeleteItemList(m_copies);
}

// The runners may be copies but the races are the document's own, so their timed sections stay
// changed until RestoreSections. Each race has a single place for its saved section: a second call
// before restoring would save the whole course over the real section.
void CExportWorkList::UseWholeRaces(const std::function<void(CCourse&)>& afterRace) {
  for (const auto& race : m_doc.GetRaceList()) {
    if (!race->HasDetectors()) continue;
    race->m_savedTimedSection = race->m_timedSection;
    race->ResetTimedSection();
    race->RecomputeRunnerResults(m_runners);
    m_changedRaces.push_back(race.get());
    m_restored = false;
    if (afterRace) afterRace(*race);
  }
}

// Ranks by category, sex and time, then optionally by race, a pass without a status text of its
// own. Status texts need both the caller's wish and a main view, and the last one is cleared at
// the end.
void CExportWorkList::Rank(bool statusTexts, bool byRace) {
  IDocumentWindows* windows = m_doc.GetWindows();
  const bool show = statusTexts && windows != nullptr && windows->HasMainView();
  struct Pass {
    int32_t kind;
    int stringId;
    const char* text;
  };
  static constexpr Pass kPasses[] = {
      {RunnerSortByCategory, 32861, "Tri par Catégorie..."},
      {RunnerSortBySex, 32862, "Tri par Sexe..."},
      {RunnerSortByTime, 32863, "Tri par Temps..."},
  };
  for (const Pass& pass : kPasses) {
    if (show) windows->SetStatusText(LoadResString(pass.stringId, pass.text));
    ZelSortRunners(m_doc.GetRaceList(), m_runners, pass.kind, nullptr);
  }
  if (byRace) ZelSortRunners(m_doc.GetRaceList(), m_runners, RunnerSortByRace, nullptr);
  if (show) windows->SetStatusText({});
}

// Returns true only when at least one race was put back. The flag makes a repeated call harmless,
// as when the destructor follows an explicit call. Results are recomputed after each section
// returns, so that the runners' times match it again.
bool CExportWorkList::RestoreSections() {
  if (m_restored) return false;
  m_restored = true;
  for (CCourse* race : m_changedRaces) {
    race->m_timedSection = race->m_savedTimedSection;
    race->RecomputeRunnerResults(m_runners);
  }
  const bool any = !m_changedRaces.empty();
  m_changedRaces.clear();
  return any;
}

// Copies the document and sets `copied` to the counterpart of `race`, found by its position in the
// list because the copy's races are other objects. It stays null for a null or unlisted race, and
// belongs to the returned copy: it must not be used after that is destroyed.
std::unique_ptr<CRimboDoc> TakeExportCopy(CRimboDoc& doc, const std::string& label,
                                          const CCourse* race, CCourse*& copied,
                                          const std::function<void()>& beforeCopy) {
  const ExportTextStages stages = GetExportTextStages();
  copied = nullptr;
  return doc.TakeWorkingCopy(label, beforeCopy, [&](CRimboDoc& copy) {
    const auto& races = doc.GetRaceList();
    for (size_t i = 0; race != nullptr && i < races.size(); ++i)
      if (races[i].get() == race) copied = copy.GetRaceList()[i].get();
    if (stages.copied) stages.copied();
  });
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string FormatDecimalComma(double value, int decimals) {
  // Works in whole units of the last decimal: 1.05 with 2 decimals gives scale 100 and 105 units,
  // written as 105 / 100 and 105 % 100 padded to two digits, "1,05".
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const bool negative = value < 0;
  // Rounded as a whole first: 3725.996 s reads 3726,00, never 3725,100.
  const auto units = static_cast<int64_t>(std::llround(std::fabs(value) * static_cast<double>(scale)));
  char buffer[64];
  // The sign is written only when something is left after rounding: -0.001 with 2 decimals reads
  // "0,00", not "-0,00".
  std::snprintf(buffer, sizeof buffer, "%s%" PRId64 ",%0*" PRId64, negative && units != 0 ? "-" : "",
                units / scale, decimals, units % scale);
  return buffer;
}

std::string FormatTimeOrEmpty(const CChrono& time) { return time.IsSet() ? time.Format() : ""; }

// A label of "-" counts as no label, as in FindRaceBySplitLabel.
bool IsDisplayedSplit(const CTriClassement& split) {
  return !split.m_strLabel.empty() && split.m_strLabel != "-" && split.m_bIncludeInRanking != 0;
}

// The result is an index into all of m_splits, hidden ones included, not a position among the
// displayed ones. Case is ignored and the first match wins; -1 when there is none.
int32_t FindDisplayedSplit(const CCourse& race, std::string_view label) {
  for (size_t i = 0; i < race.m_splits.size(); ++i) {
    const CTriClassement& split = race.m_splits[i];
    if (IsDisplayedSplit(split) && EqualsNoCase(split.m_strLabel, label))
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Only dots after the last separator count: "C:\out.d\race" gets the extension, while "race.v2"
// already has a dot and stays as it is.
std::string WithDefaultExtension(const std::string& path, std::string_view extension) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot != std::string::npos) return path;
  return path + std::string(extension);
}

// Null covers a refused choice, no race and a race that cannot be exported individually; the
// caller cannot tell them apart.
CCourse* ChooseIndividualRaceToExport(CRimboDoc& doc) {
  CCourse* race = nullptr;
  if (!doc.ChooseRace(doc.GetSelectedRace(), race) || race == nullptr) return nullptr;
  return CanExportIndividualRace(*race) ? race : nullptr;
}

bool AskExportFile(std::string& path, std::string& folder, const std::string& title,
                   const std::string& extension) {
  // The extension comes without its dot, which is added here for the pattern and again below for
  // the default extension.
  const std::string pattern = "*." + extension;
  // The box proposes a name: an empty one leaves the timekeeper to invent one every time.
  if (path.empty() && g_pCurrentDoc != nullptr) {
    // The lock covers only the making of the name and is released before the file box opens, so it
    // is not held while the user decides.
    CDocLocker lock("AskExportFile");
    path = g_pCurrentDoc->MakeProposedFileName(extension);
  }
  if (!PromptForFile(path, folder, false, title, pattern, pattern, OFN_HIDEREADONLY)) return false;
  path = WithDefaultExtension(path, "." + extension);
  return true;
}

// Each character is replaced one for one, so the length stays the same and "\r\n" gives two blanks
// and counts twice. `replaced` is added to, never reset, which lets a caller total it over a whole
// file.
std::string CleanExportField(std::string_view text, int32_t& replaced) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') {
      c = ' ';
      ++replaced;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The frame of the runner exports

std::string FormatExportProgress(int32_t done, int32_t total) {
  // Multiplied in 64 bits, as done * 100 could overflow 32. The division truncates, 1 of 3 giving
  // 33, so 100 appears only once all are done; a total of 0 also reads 100.
  const int32_t percent = total > 0 ? static_cast<int32_t>(int64_t{done} * 100 / total) : 100;
  return LoadResString(32917, "Export en cours") + " " + CDlgProgress::FormatPercent(percent);
}

bool BeginLockedExport(CRimboDoc& doc, const CCourse* race, uint32_t generation,
                       bool& recomputeCopy) {
  recomputeCopy = false;
  if (race != nullptr) {
    // The race chosen may have gone while the questions were on screen.
    const auto& races = doc.GetRaceList();
    // Only addresses are compared: `race` may already be destroyed and must not be dereferenced
    // here. The generation is checked too, since a new race could occupy the same address.
    const bool listed = std::any_of(races.begin(), races.end(),
                                    [&](const auto& r) { return r.get() == race; });
    if (!listed || doc.GetRaceGeneration() != generation) return false;
  }
  // The export puts every race with detectors back on its whole course. Where each is there
  // already, the competition has nothing to change: the copy is recomputed instead, with the
  // lock free. A race timed on part of its course is put back in the competition itself.
  const auto& races = doc.GetRaceList();
  recomputeCopy = std::none_of(races.begin(), races.end(), [](const auto& r) {
    return r->HasDetectors() && r->m_timedSection != CIntermDesc();
  });
  IDocumentWindows* windows = doc.GetWindows();
  const bool mainView = windows != nullptr && windows->HasMainView();
  if (mainView) windows->SetStatusText(LoadResString(33231, "Recalcul des temps et classements..."));
  if (recomputeCopy) return true;
  // Reached only when some race with detectors is timed on part of its course; the view is
  // refreshed only if the recomputing reports true.
  if (doc.RecomputeDetectorRaces() && mainView) windows->RefreshView(true);
  return true;
}

void RecomputeExportCopy(CRimboDoc& doc, CRimboDoc& copy) {
  // When the copy reports nothing recomputed, the competition needs no ranking either and is left
  // alone.
  if (!copy.RecomputeDetectorRaces()) return;
  IDocumentWindows* windows = doc.GetWindows();
  if (windows != nullptr && windows->HasMainView()) {
    RankCompetitionAfterExport(doc);
    return;
  }
  // Without a view nobody ranks the competition later: it is recomputed now, as the export
  // always left it.
  static_cast<void>(doc.RecomputeDetectorRaces());
}

void RankCompetitionAfterExport(CRimboDoc& doc) {
  // The ranking of 60,000 runners holds the lock longer than a detection may wait: the view's
  // re-ranking does it once the detections pause, as after a detection.
  IDocumentWindows* windows = doc.GetWindows();
  if (windows != nullptr && windows->HasMainView()) {
    windows->RestartRecomputeTimer(g_nDirectRecomputeInactive * 1000);
    return;
  }
  doc.RecomputeRunnerRanks();
}

// Calls the hooks in a fixed order: `started` under the lock before the copy, `copied` once the
// copy is recomputed, `line` per runner, then `written` only for a committed file, and `finished`.
// `finished` also follows a cancelled or failed export, but not a race that has gone, because
// `started` did not run then.
RunnerExportOutcome RunRunnerExport(CRimboDoc& doc, const RunnerExport& run) {
  RunnerExportOutcome outcome;
  IDocumentWindows* windows = doc.GetWindows();
  const bool mainView = windows != nullptr && windows->HasMainView();
  // The progress shows from the start: the recomputing and the copy come before the first line.
  ui::WaitCursor wait;
  CDlgProgress progress(32917);
  const bool shown = progress.Create(nullptr);
  if (shown) {
    progress.SetRange(0, 100);
    progress.EnableCancel(true);
    // A total of 1 makes this read 0 percent; a total of 0 would read 100.
    progress.SetStatus(FormatExportProgress(0, 1));
    progress.SetPos(0);
  }
  // What the lines read is copied under a short hold of the lock; the lines are written from
  // the copy, so detections keep arriving meanwhile.
  bool gone = false;
  bool recomputeCopy = false;
  CCourse* race = nullptr;
  // From here `race` is the copy's race, the one that goes with the copied runners; run.race
  // belongs to the competition.
  const std::unique_ptr<CRimboDoc> copy = TakeExportCopy(doc, run.lockLabel, run.race, race, [&] {
    doc.UndoTeamInversion();
    gone = !BeginLockedExport(doc, run.race, run.raceGeneration, recomputeCopy);
    if (!gone && run.started) run.started();
  });
  const ExportTextStages stages = GetExportTextStages();
  // Under the lock again: what a written export advances, what `started` changed put back.
  const auto finish = [&](bool written) {
    CDocLocker lock(run.lockLabel);
    if (written && run.written) run.written();
    if (run.finished) run.finished();
    if (mainView) windows->SetStatusText({});
  };
  if (gone) {
    outcome.status = RunnerExportOutcome::kRaceGone;
    return outcome;
  }
  const CWorkingCopyScope scope(*copy);
  if (recomputeCopy) RecomputeExportCopy(doc, *copy);
  if (run.copied) run.copied(*copy, race);
  CExportTextFile file;
  if (!file.Create(run.path)) {
    if (shown) progress.DestroyWindow();
    finish(false);
    outcome.status = RunnerExportOutcome::kCreateFailed;
    return outcome;
  }
  file.Put(run.header);
  const CRunnerList& runners = copy->GetRunnerList();
  const auto total = static_cast<int32_t>(runners.size());
  int32_t reached = 0;
  int32_t percent = 0;
  // Catches a cancel made during the copy and recomputing, before any runner is written.
  bool cancelled = shown && progress.IsCancelled();
  for (const auto& runner : runners) {
    if (cancelled) break;
    // Counts runners that yield no line as well, so the percentage still reaches 100.
    ++reached;
    // The window changes with its percentage only: a rewrite costs more than a line.
    const auto now = static_cast<int32_t>(int64_t{reached} * 100 / total);
    // Cancelling is looked at here too, so at most 100 times: with 60,000 runners, once every 600.
    if (shown && now != percent) {
      percent = now;
      progress.SetStatus(FormatExportProgress(reached, total));
      progress.SetPos(percent);
      cancelled = progress.IsCancelled();
      if (cancelled) break;
    }
    std::optional<std::string> line = run.line(*runner, outcome.replaced);
    if (!line) continue;
    line->push_back('\n');
    file.Put(*line);
    if (++outcome.lines == 1 && stages.writing) stages.writing();
  }
  if (shown) progress.DestroyWindow();
  if (cancelled) {
    // Cancelled, the export leaves no file of part of the runners: the previous one stays,
    // and nothing a written export advances moves.
    file.Discard();
    finish(false);
    // Clears the counts along with the lines dropped, so TellExportOutcome logs no replacements
    // for a file that was not written.
    outcome = RunnerExportOutcome{};
    outcome.status = RunnerExportOutcome::kCancelled;
    return outcome;
  }
  const bool closed = file.Close();
  // `written` depends on the result of Close: a failed last flush or commit must not advance what
  // a finished export advances.
  finish(closed);
  if (!closed) outcome.status = RunnerExportOutcome::kWriteFailed;
  return outcome;
}

void TellExportCancelled() {
  AppMessageBox(g_bLangFR ? "Export annulé" : "Export cancelled", ui::MB_ICONINFORMATION);
}

// Returns true only for a written file. An empty `success` suppresses the box, for callers that
// want no message.
bool TellExportOutcome(CRimboDoc& doc, const std::string& path,
                       const RunnerExportOutcome& outcome, const std::string& success) {
  if (outcome.replaced > 0) {
    LogMessage(LOG_WINDOW, "Export to %s: %d tab or line-end characters replaced by blanks",
               "Export vers %s : %d tabulations ou fins de ligne remplacées par des blancs",
               path.c_str(), outcome.replaced);
  }
  switch (outcome.status) {
    case RunnerExportOutcome::kRaceGone:
      AppMessageBox(g_bLangFR ? "La course choisie n'existe plus : rien n'a été exporté."
                              : "The race chosen no longer exists: nothing was exported.",
                    ui::MB_ICONEXCLAMATION);
      break;
    case RunnerExportOutcome::kCreateFailed:
      AppMessageBox(MakeCreateFileError(path), ui::MB_OK);
      break;
    case RunnerExportOutcome::kCancelled:
      TellExportCancelled();
      break;
    case RunnerExportOutcome::kWriteFailed:
      AppMessageBox(MakeWriteFileError(path), ui::MB_ICONEXCLAMATION);
      break;
    case RunnerExportOutcome::kWritten:
      if (!success.empty()) AppMessageBox(success, ui::MB_ICONINFORMATION);
      break;
  }
  if (IDocumentWindows* windows = doc.GetWindows(); windows != nullptr && windows->HasMainView())
    windows->FocusList();
  return outcome.status == RunnerExportOutcome::kWritten;
}
