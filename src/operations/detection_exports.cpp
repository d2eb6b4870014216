// Detection files made from a race's passings: the relay and chunk exports, and the passings
// of the race's detectors written out or removed.

#include "operations/detection_exports.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/detection_files.h"
#include "detections/doz_recompute.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "operations/export_text_options.h"
#include "operations/runner_exports.h"
#include "services/doc_locker.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/services.h"

namespace {

// Each export keeps its dialog's last answers under its own section, so that the relay and chunk
// presets do not overwrite each other.
constexpr const char* kRelaySection = "ExportRelayDetections";
constexpr const char* kChunkSection = "ExportDetections";

// Guards the two dialog hooks below. An export copies its hook out under this mutex and calls the
// copy with the mutex free, so a dialog that stays open does not block the setters or the Has
// functions.
std::mutex g_dialogMutex;
RelayDetectionsDialog g_relayDialog;
ChunkDetectionsDialog g_chunkDialog;
// The folder of each export's previous file, for the run of the program.
std::string g_strRelayFolder;
std::string g_strChunkFolder;

// The detector is compared by exact text; kAnyDetector matches every passing, whatever its
// detector. Counting, removing and listing all go through this test, so the three agree on which
// passings are meant.
bool Matches(const CIntermChrono& passing, const std::string& detector) {
  return detector == kAnyDetector || passing.m_strDetector == detector;
}

// A null race takes in every runner, those without a race too; with a race given, a runner whose
// m_pCourse is null is left out.
bool InScope(const CRunner& runner, const CCourse* race) {
  return race == nullptr || runner.m_pCourse == race;
}

// What the exports read of the race before asking: under the lock, the race looked up first.
struct RaceState {
  // While this is false the fields below keep their defaults, as the race was not read at all.
  bool listed = false;
  bool started = false;
  bool hasDetectors = false;
  bool hasPassings = false;
  // Taken in the same hold of the lock as the other fields. WriteExport hands it to
  // BeginLockedExport, so that a race pointer kept across the dialogs is not trusted on its
  // address alone.
  uint32_t generation = 0;
  std::vector<std::string> choices;
};

// The caller holds the competition lock. The pointer is only compared with the list's entries
// until it is found there, because a race already deleted must not be dereferenced.
RaceState ReadRace(CRimboDoc& doc, const CCourse* race) {
  RaceState state;
  const auto& races = doc.GetRaceList();
  state.listed = race != nullptr && std::any_of(races.begin(), races.end(),
                                                [&](const auto& r) { return r.get() == race; });
  if (!state.listed) return state;
  state.generation = doc.GetRaceGeneration();
  state.started = race->HasStartTime();
  state.hasDetectors = race->HasDetectors();
  // One passing is enough to answer the question, so the search stops at the first. The chunk
  // export alone asks for it; the relay export looks at hasDetectors instead.
  for (const auto& runner : doc.GetRunnerList()) {
    if (runner->m_pCourse == race && !runner->m_passings.empty()) {
      state.hasPassings = true;
      break;
    }
  }
  // The detectors a passing can be taken from: neither the start nor a start mark.
  for (int32_t k = 0; k < race->GetDetectorCount(); ++k) {
    const CDozDetector& detector = race->GetDetector(k);
    // A detector carrying either of the two start bits is left out, even when it has other roles
    // as well.
    if ((detector.m_wRole & (CDozDetector::kRoleStart | CDozDetector::kRoleStartMark)) == 0)
      state.choices.push_back(detector.m_strId);
  }
  return state;
}

// A setting that cannot be saved is reported and the export goes on, since the answers themselves
// are still in hand.
void WriteSetting(const char* section, const char* key, const std::string& value) {
  if (!WriteSettingString(section, key, value)) ReportSettingNotSaved(section, key);
}

// The target id goes into every line as it is: one the reader would cut is refused.
bool CheckTargetId(const std::string& id) {
  std::string reason;
  if (CheckDetectorIdText(id, reason)) return true;
  AppMessageBox(reason, ui::MB_ICONEXCLAMATION);
  return false;
}

// Under short holds of the lock the race found again and the competition copied; the detector
// races recomputed (on the copy, when the competition needs no change) and the lines made from
// the copy and written through a replacement file
// with the lock free.
RunnerExportOutcome WriteExport(
    CRimboDoc& doc, const CCourse* race, uint32_t generation, const std::string& path,
    const char* label,
    const std::function<std::vector<std::string>(const CRunnerList&, const CCourse&)>& makeLines) {
  // The status stays at its default unless a step below fails, and TellCreated reads it to choose
  // what to tell.
  RunnerExportOutcome outcome;
  ui::WaitCursor wait;
  bool gone = false;
  bool recomputeCopy = false;
  CCourse* only = nullptr;
  // The callback makes the check on the live race and sets both flags. The race pointer given in
  // must not be used with the copied runners: they point to the copy's races, and `only` comes
  // back as the race to compare them with.
  const std::unique_ptr<CRimboDoc> copy = TakeExportCopy(doc, label, race, only, [&] {
    gone = race == nullptr || !BeginLockedExport(doc, race, generation, recomputeCopy);
  });
  // Either sign ends the export before any file is touched: the check on the race failed, or the
  // copy holds no such race.
  if (gone || only == nullptr) {
    outcome.status = RunnerExportOutcome::kRaceGone;
    return outcome;
  }
  {
    // The scope covers both the recompute and the making of the lines, and ends with this block,
    // before the lock is taken again for the status bar.
    const CWorkingCopyScope scope(*copy);
    if (recomputeCopy) RecomputeExportCopy(doc, *copy);
    const std::vector<std::string> lines = makeLines(copy->GetRunnerList(), *only);
    const ExportTextStages stages = GetExportTextStages();
    if (!lines.empty() && stages.writing) stages.writing();
    // The result can be dropped because a failure is also recorded in `outcome`.
    static_cast<void>(WriteDetectionLines(path, lines, outcome));
  }
  CDocLocker lock(label);
  if (IDocumentWindows* windows = doc.GetWindows(); windows != nullptr && windows->HasMainView())
    windows->SetStatusText({});
  return outcome;
}

void TellCreated(CRimboDoc& doc, const std::string& path, const RunnerExportOutcome& outcome) {
  static_cast<void>(TellExportOutcome(
      doc, path, outcome, FormatString("%d detections created", static_cast<int>(outcome.lines))));
}

}  // namespace

// --- Work table ------------------------------------------------------------------------------

void CTmpRunnerTable::FindOrAddTmpRunner(int32_t bib, const CChrono& time,
                                         const std::string& detector) {
  // The leading :: is needed: inside the class the plain name finds this method, not the free
  // function of the same name. The largest size_t as the limit means that the table sets no bound
  // of its own on the number of bibs.
  static_cast<void>(::FindOrAddTmpRunner(bib, time, detector, m_records, m_count,
                                         std::numeric_limits<size_t>::max(), &m_index));
}

// The records, the count and the index are emptied together; an index left behind would lead a
// later bib to a record that no longer exists.
void CTmpRunnerTable::FreeTmpRunners() { ::FreeTmpRunners(m_records, m_count, &m_index); }

// --- Gathering -------------------------------------------------------------------------------

void GatherRelayDetections(const CCourse& race, const CRunnerList& runners, const std::string& from,
                           CTmpRunnerTable& table) {
  // With a start at 10:00 and passings on `from` at 10:20 by bib 11 and 10:45 by bib 12, bib 11 is
  // given 20 minutes and bib 12 is given 25. The legs follow the stored order of the passings,
  // which are not sorted here.
  for (const auto& runner : runners) {
    if (runner->m_pCourse != &race) continue;
    CChrono previous;
    bool hasPrevious = false;
    for (const auto& passing : runner->m_passings) {
      if (passing->m_strDetector != from) continue;
      CChrono t;
      // A passing without a race time is skipped and leaves `previous` as it was, so the next leg
      // runs from the last passing that had a time.
      if (!runner->GetPassingRaceTime(*passing, t)) continue;
      const CChrono leg = hasPrevious ? t - previous : t - race.m_startTime;
      // The bib comes from the passing and not from the runner: this is what splits one team's
      // passings among its members.
      table.FindOrAddTmpRunner(passing->m_nNumber, leg, passing->m_strDetector);
      previous = t;
      hasPrevious = true;
    }
  }
}

void GatherChunkDetections(const CCourse& race, const CRunnerList& runners, const std::string& from,
                           const std::string& to, const std::string& as, CTmpRunnerTable& passings,
                           CTmpRunnerTable& chunks) {
  // A first round regroups all passings by the bib they were recorded with, and the second
  // measures within each bib. Passings of one bib held by several runners therefore end up in one
  // record.
  for (const auto& runner : runners) {
    if (runner->m_pCourse != &race) continue;
    for (const auto& passing : runner->m_passings) {
      CChrono t;
      if (!runner->GetPassingRaceTime(*passing, t)) continue;
      passings.FindOrAddTmpRunner(passing->m_nNumber, t, passing->m_strDetector);
    }
  }
  // `chunks` must be another table than `passings`: adding to the table being walked could move
  // the records under this loop.
  for (const auto& owned : passings.GetRecords()) {
    const CTmpRunner& record = *owned;
    CChrono start;
    bool started = false;
    // The position restarts at each record, so an unpaired passing of one bib does not shift the
    // pairs of the next.
    int32_t k = 0;
    for (const auto& detection : record.m_detections) {
      ++k;
      if (from != to) {
        if (detection->m_strText == from) {
          // A later passing on the start detector replaces an earlier one.
          start = detection->m_time;
          started = true;
        } else if (detection->m_strText == to && started) {
          // An arrival counts only after a start, and closes it. With passings from 10:00, from
          // 10:05, to 10:20, to 10:30, one chunk of 15 minutes results: the second start replaces
          // the first and the last arrival finds none open.
          chunks.FindOrAddTmpRunner(record.m_nKey, detection->m_time - start, as);
          started = false;
        }
      } else if (k % 2 == 1) {
        start = detection->m_time;
        started = true;
      } else {
        chunks.FindOrAddTmpRunner(record.m_nKey, detection->m_time - start, as);
        started = false;
      }
    }
  }
}

std::vector<std::string> MakeAccumulatedLines(const CTmpRunnerTable& table, const std::string& as,
                                              int32_t& number, std::vector<std::string>* log) {
  std::vector<std::string> lines;
  for (const auto& record : table.GetRecords()) {
    // The sum starts again for each bib while `number` runs on through the file. Durations of 20
    // and 25 minutes become lines at 20 and 45 minutes, so that the file reads like passings on a
    // clock started at zero.
    CChrono sum;
    for (const auto& detection : record->m_detections) {
      const CChrono next = sum + detection->m_time;
      if (log != nullptr) {
        log->push_back(FormatString("%d : %s + %s --> %s", static_cast<int>(record->m_nKey),
                                    sum.Format().c_str(), detection->m_time.Format().c_str(),
                                    next.Format().c_str()));
      }
      sum = next;
      // The number is raised before use: a caller starting at 0 gets 1 on the first line, and
      // finds the last number used in `number` afterwards.
      lines.push_back(FormatDetectionsFileLine(++number, as, record->m_nKey, sum));
    }
  }
  return lines;
}

// --- Dialog hooks ----------------------------------------------------------------------------

void SetRelayDetectionsDialog(RelayDetectionsDialog dialog) {
  // Installing an empty function takes the dialog away again: the Has function then answers false
  // and the export stops before asking.
  std::lock_guard lock(g_dialogMutex);
  g_relayDialog = std::move(dialog);
}

void SetChunkDetectionsDialog(ChunkDetectionsDialog dialog) {
  std::lock_guard lock(g_dialogMutex);
  g_chunkDialog = std::move(dialog);
}

bool HasRelayDetectionsDialog() {
  std::lock_guard lock(g_dialogMutex);
  return static_cast<bool>(g_relayDialog);
}

bool HasChunkDetectionsDialog() {
  std::lock_guard lock(g_dialogMutex);
  return static_cast<bool>(g_chunkDialog);
}

// --- The two exports -------------------------------------------------------------------------

void ExportRelayDetections(CRimboDoc& doc, CCourse* race) {
  // A snapshot taken in one short hold of the lock. The messages and dialogs below work from it
  // with the lock free, so the race may change meanwhile; WriteExport checks it again.
  RaceState state;
  {
    CDocLocker lock("ExportRelayDetections");
    state = ReadRace(doc, race);
  }
  if (!state.listed) return;
  if (!state.started) {
    AppMessageBox(LoadResString(33233, "La course n'est pas encore partie !"),
                  ui::MB_ICONEXCLAMATION);
    return;
  }
  if (!state.hasDetectors) {
    AppMessageBox(LoadResString(33607, "Aucun détecteur n'est défini pour cette course."),
                  ui::MB_ICONEXCLAMATION);
    return;
  }
  RelayDetectionsDialog dialog;
  {
    std::lock_guard lock(g_dialogMutex);
    dialog = g_relayDialog;
  }
  if (!dialog) return;
  std::string from = GetSettingString(kRelaySection, "From", "");
  std::string as = GetSettingString(kRelaySection, "As", "");
  // Cancel leaves the stored presets as they were.
  if (!dialog(state.choices, from, as)) return;
  // Saved before the checks below, so that an answer refused as incomplete or unsuitable is
  // offered again the next time.
  WriteSetting(kRelaySection, "From", from);
  WriteSetting(kRelaySection, "As", as);
  if (from.empty() || as.empty()) {
    AppMessageBox(LoadResString(33608, "Spécifiez un détecteur..."), ui::MB_ICONEXCLAMATION);
    return;
  }
  if (!CheckTargetId(as)) return;
  std::string path;
  if (!AskExportFile(path, g_strRelayFolder, LoadResString(32847, "Exporter sous..."), "doz"))
    return;
  // The lines are made from the copied race and runners passed to the lambda, never from `doc` or
  // `race`, which may change while the lock is free.
  const RunnerExportOutcome outcome =
      WriteExport(doc, race, state.generation, path, "ExportRelayDetections",
                  [&](const CRunnerList& runners, const CCourse& copied) {
                    CTmpRunnerTable table;
                    GatherRelayDetections(copied, runners, from, table);
                    int32_t number = 0;
                    return MakeAccumulatedLines(table, as, number);
                  });
  TellCreated(doc, path, outcome);
}

void ExportChunkDetections(CRimboDoc& doc, CCourse* race) {
  RaceState state;
  {
    CDocLocker lock("ExportChunkDetectionsAsLaps");
    state = ReadRace(doc, race);
    // Done in the same hold as the read, and only for a race the export can go on with. It acts on
    // the competition itself, so the copy taken later by WriteExport already reflects it.
    if (state.listed && state.started && state.hasPassings) doc.UndoTeamInversion();
  }
  if (!state.listed) return;
  if (!state.started) {
    AppMessageBox(LoadResString(33233, "La course n'est pas encore partie !"),
                  ui::MB_ICONEXCLAMATION);
    return;
  }
  // A started race without a passing ends here without a message.
  if (!state.hasPassings) return;
  ChunkDetectionsDialog dialog;
  {
    std::lock_guard lock(g_dialogMutex);
    dialog = g_chunkDialog;
  }
  if (!dialog) return;
  std::string from = GetSettingString(kChunkSection, "From", "");
  std::string to = GetSettingString(kChunkSection, "To", "");
  std::string as = GetSettingString(kChunkSection, "As", "");
  bool useDetected = GetSettingBool(kChunkSection, "BUseDetected", true) != 0;
  if (!dialog(state.choices, from, to, as, useDetected)) return;
  // The answers are stored before they are checked, as in the relay export.
  if (!WriteSettingBool(kChunkSection, "BUseDetected", useDetected))
    ReportSettingNotSaved(kChunkSection, "BUseDetected");
  WriteSetting(kChunkSection, "From", from);
  WriteSetting(kChunkSection, "To", to);
  WriteSetting(kChunkSection, "As", as);
  if (from.empty() || to.empty() || as.empty()) {
    AppMessageBox(LangText("Invalid detectors (empty)", "Détecteurs invalides (vides)"),
                  ui::MB_ICONEXCLAMATION);
    return;
  }
  if (!CheckTargetId(as)) return;
  std::string path;
  if (!AskExportFile(path, g_strChunkFolder, LoadResString(32847, "Exporter sous..."), "doz"))
    return;
  const RunnerExportOutcome outcome =
      WriteExport(doc, race, state.generation, path, "ExportChunkDetectionsAsLaps",
                  [&](const CRunnerList& runners, const CCourse& copied) {
                    CTmpRunnerTable passings;
                    CTmpRunnerTable chunks;
                    // `passings` is only the working step between the two rounds; the file is made
                    // from `chunks` alone.
                    GatherChunkDetections(copied, runners, from, to, as, passings, chunks);
                    int32_t number = 0;
                    std::vector<std::string> log;
                    // The steps of each sum are collected first and logged once the lines are
                    // complete.
                    std::vector<std::string> lines = MakeAccumulatedLines(chunks, as, number, &log);
                    for (const std::string& line : log)
                      LogMessage(LOG_WINDOW, "%s", "%s", line.c_str());
                    return lines;
                  });
  TellCreated(doc, path, outcome);
}

// --- Passings of a race's detectors ----------------------------------------------------------

int32_t CountStoredPassings(const CRunnerList& runners, const CCourse* race,
                            const std::string& detector) {
  // Uses the same two tests as RemoveRacePassings, so the number found is the number a removal
  // would delete as long as the passings have not changed in between.
  int32_t count = 0;
  for (const auto& runner : runners) {
    if (!InScope(*runner, race)) continue;
    for (const auto& passing : runner->m_passings)
      if (Matches(*passing, detector)) ++count;
  }
  return count;
}

int32_t RemoveRacePassings(CRimboDoc& doc, const CCourse* race, const std::string& detector) {
  int32_t removed = 0;
  doc.ChangeEveryRunner([&](CRunner& runner) {
    if (!InScope(runner, race)) return;
    // The number erased is added up across the runners, since the callback is run for one runner
    // at a time.
    removed += static_cast<int32_t>(std::erase_if(
        runner.m_passings, [&](const auto& passing) { return Matches(*passing, detector); }));
  });
  return removed;
}

std::vector<std::string> MakeRacePassingLines(const CRunnerList& runners, const CCourse* race,
                                              const std::string& detector) {
  // These pointers lead into the runners' own passings: the runners must not change until the
  // lines are made.
  std::vector<const CIntermChrono*> passings;
  for (const auto& runner : runners) {
    if (!InScope(*runner, race)) continue;
    for (const auto& passing : runner->m_passings)
      if (Matches(*passing, detector)) passings.push_back(passing.get());
  }
  // The passings come in grouped by runner and are put in time order here. The sort is stable, so
  // passings with equal times keep the order of the runner list.
  std::stable_sort(passings.begin(), passings.end(), [](const auto* a, const auto* b) {
    return CompareChronoRecords(a->m_time, b->m_time) < 0;
  });
  std::vector<std::string> lines;
  lines.reserve(passings.size());
  int32_t number = 0;
  for (const CIntermChrono* passing : passings)
    lines.push_back(FormatDetectionsFileLine(++number, passing->m_strDetector, passing->m_nNumber,
                                             passing->m_time));
  return lines;
}

bool WriteDetectionLines(const std::string& path, const std::vector<std::string>& lines,
                         RunnerExportOutcome& outcome) {
  CExportTextFile file;
  if (!file.Create(path)) {
    outcome.status = RunnerExportOutcome::kCreateFailed;
    return false;
  }
  for (const std::string& line : lines) {
    file.Put(line);
    file.Put("\n");
  }
  // Closing tells whether the whole text was written, so success is not claimed before it. The
  // line count is set only after that and stays untouched on failure.
  if (!file.Close()) {
    outcome.status = RunnerExportOutcome::kWriteFailed;
    return false;
  }
  outcome.lines = static_cast<int32_t>(lines.size());
  return true;
}
