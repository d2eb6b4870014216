// The race times as a detections file, and the results for the ski federation (FFSki): one
// line per runner of the competition, written through the frame of the runner exports.

#include "operations/runner_exports.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/detection_files.h"
#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/export_support.h"
#include "operations/export_text_options.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

// Both commands run in two stages: a CRimboDoc handler asks its questions with the competition
// unlocked, then a Write function fills a RunnerExport with callbacks and hands it to
// RunRunnerExport. The generation number read with the race travels along, because a race pointer
// held across a dialog may no longer be valid. The callbacks share local variables: the copied
// callback has to set the race of the copy before a line callback uses it. The prompt and the last
// folders are kept between commands, the prompt behind its own mutex.
std::mutex g_promptMutex;
DetectorIdPrompt g_detectorIdPrompt;
// The folders chosen at the previous use of each command, for the run of the program.
std::string g_strDozExportFolder;
std::string g_strFfsExportFolder;

// The generation of the races, read with the competition locked.
uint32_t RaceGeneration(CRimboDoc& doc) {
  CDocLocker lock("RaceGeneration");
  return doc.GetRaceGeneration();
}

// Only the first mark is replaced, and a text without the mark comes back unchanged: "%d / %d"
// with "%d" and "12" gives "12 / %d".
std::string Replace(std::string text, const char* mark, const std::string& value) {
  const size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, std::char_traits<char>::length(mark), value);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Times as a detections file

void SetDetectorIdPrompt(DetectorIdPrompt prompt) {
  std::lock_guard lock(g_promptMutex);
  g_detectorIdPrompt = std::move(prompt);
}

// Races are compared by address, so the runner and the race must come from the same copy of the
// competition; a race of the live document would not match a runner of the copy.
bool IsWrittenToDetectionsFile(const CRunner& runner, const CCourse& race) {
  return runner.m_pCourse == &race && race.m_startTime.IsSet() && runner.IsClassified();
}

// Four digits are a minimum width, not a limit: 7 becomes "0007" and 10000 stays "10000". Number
// 7, detector "A1" and bib 123 give "0007", "A1", "123", "01" and the time, separated by tabs.
std::string FormatDetectionsFileLine(int32_t number, const std::string& detector, int32_t bib,
                                     const CChrono& raceTime) {
  char head[32];
  std::snprintf(head, sizeof head, "%04" PRId32, number);
  return std::string(head) + '\t' + detector + '\t' + std::to_string(bib) + "\t01\t" +
         raceTime.Format();
}

void CRimboDoc::OnExportAsDozInput() {
  CCourse* race = nullptr;
  if (!ChooseRace(GetSelectedRace(), race) || race == nullptr) return;
  // Kept to recognise, after each dialog, whether the race pointer still belongs to the current
  // set of races.
  const uint32_t generation = RaceGeneration(*this);
  DetectorIdPrompt prompt;
  {
    std::lock_guard lock(g_promptMutex);
    // The prompt is copied and then called outside the mutex, so a dialog left open does not block
    // SetDetectorIdPrompt.
    prompt = g_detectorIdPrompt;
  }
  // Calling an empty std::function would throw, so a prompt that is not installed ends the command
  // here.
  if (!prompt) return;
  const std::optional<std::string> detector = prompt(*this);
  if (!detector) return;
  // The id goes into every line as it is: one the reader would cut is refused.
  std::string reason;
  if (!CheckDetectorIdText(*detector, reason)) {
    AppMessageBox(reason, ui::MB_ICONEXCLAMATION);
    return;
  }
  bool gone = false;
  bool started = false;
  {
    // The race may have gone while the prompt was open.
    CDocLocker lock("OnExportAsDozInput");
    // The generation is compared before the pointer is used: when it differs, the && below skips
    // HasStartTime on a race that may be gone.
    gone = GetRaceGeneration() != generation;
    started = !gone && race->HasStartTime();
  }
  // The results were taken under the lock, but the messages are shown after its release, so the
  // competition is not held while a box is open.
  if (gone) {
    RunnerExportOutcome outcome;
    outcome.status = RunnerExportOutcome::kRaceGone;
    static_cast<void>(TellExportOutcome(*this, {}, outcome, {}));
    return;
  }
  if (!started) {
    AppMessageBox(LoadResString(33233, "La course n'est pas encore partie !"),
                  ui::MB_ICONEXCLAMATION);
    return;
  }
  std::string path;
  if (!AskExportFile(path, g_strDozExportFolder, LoadResString(32847, "Exporter sous..."), "doz"))
    return;

  // The file dialog was open without the lock too, so the run gets the generation read at the
  // start, not a fresh one.
  const RunnerExportOutcome outcome =
      WriteDetectionsFile(*this, path, race, generation, *detector);
  static_cast<void>(TellExportOutcome(*this, path, outcome, LoadResString(33229, "Export terminé")));
}

RunnerExportOutcome WriteDetectionsFile(CRimboDoc& doc, const std::string& path, CCourse* race,
                                        uint32_t generation, const std::string& detector) {
  RunnerExport run;
  run.lockLabel = "OnExportAsDozInput";
  run.path = path;
  run.race = race;
  run.raceGeneration = generation;
  // Raised only for a line that is written: if the second of three runners is skipped, the other
  // two get 0001 and 0002, without a gap.
  int32_t number = 0;
  // The race in the copy that the lines are written from.
  const CCourse* only = nullptr;
  run.copied = [&only](CRimboDoc&, const CCourse* copied) { only = copied; };
  run.line = [&](const CRunner& runner, int32_t&) -> std::optional<std::string> {
    // This test must come before the subtraction below, which needs a start time that is set.
    if (!IsWrittenToDetectionsFile(runner, *only)) return std::nullopt;
    // An official time of 10:42:05 with a start at 10:00:00 gives a race time of 42 min 5 s.
    return FormatDetectionsFileLine(++number, detector, runner.m_nBib,
                                    runner.GetOfficialTime() - only->m_startTime);
  };
  const RunnerExportOutcome outcome = RunRunnerExport(doc, run);
  return outcome;
}

// ---------------------------------------------------------------------------------------------
// FFSki results

bool PassesFfsFilter(const CRunner& runner, FfsExportRun& run) {
  const CChrono official = runner.GetOfficialTime();
  // Bit 0x01 bypasses every test below, and 0x04 takes precedence over 0x10. With none of the
  // three, the arrival must be strictly later than the last exported one: after 10:30:00, a runner
  // at 10:30:00 is left out and one at 10:30:01 passes.
  if (!(run.options & 0x01)) {
    if (!runner.IsClassified()) return false;
    if (run.options & 0x04) {
      if (!runner.IsQualified("")) return false;
    } else if (!(run.options & 0x10)) {
      // Since the last export: before any export, every arrival is new.
      if (run.lastExported.IsSet() && !(official > run.lastExported)) return false;
    }
  }
  // Reached only by runners that passed, so one filtered out cannot move the mark. Keeping the
  // maximum makes the order of the runners irrelevant: 10:31 then 10:29 leaves 10:31.
  if ((run.options & 0x02) && (!run.latest.IsSet() || official > run.latest)) run.latest = official;
  return true;
}

std::string FormatFfsLine(const CRunner& runner, const CCourse& race,
                          const CCategoryTable& categories, int32_t& replaced) {
  // Each helper adds the tab that ends its field, so an empty value still holds its column.
  const auto field = [&replaced](std::string_view text) {
    return CleanExportField(text, replaced) + '\t';
  };
  const auto number = [](int64_t value) { return std::to_string(value) + '\t'; };
  // The race time, or zeros for a runner not arrived or a race not started.
  CChrono time;
  if (race.m_startTime.IsSet() && runner.IsClassified())
    time = runner.GetOfficialTime() - race.m_startTime;
  std::string line;
  line.reserve(160);
  line += field(runner.Details().m_strLicense);
  line += GetSexInitial(runner.m_wSex);
  line += '\t';
  line += field(runner.m_strLastName);
  line += field(runner.m_strFirstName);
  line += number(runner.m_wBirthYear);
  line += field(runner.Details().m_strAddress1);
  line += field(runner.Details().m_strAddress2);
  line += field(runner.Details().m_strZipCode);
  line += field(runner.Details().m_strTown);
  // The 10th field stays empty; without this tab the phone and all that follows would move one
  // column left.
  line += '\t';
  line += field(runner.Details().m_strPhone);
  line += field(runner.Details().m_strEmail);
  line += number(runner.m_nBib);
  line += field(runner.m_strNation);
  line += '\t';
  // A runner without a team gets an empty 16th field. The four tabs after it leave fields 17 to 20
  // empty, which puts the category in the 21st.
  line += field(runner.m_pTeam != nullptr ? std::string_view(runner.m_pTeam->m_strName) : "");
  line += "\t\t\t\t";
  line += field(runner.GetCategoryName(categories));
  // Whole kilometres, the fraction cut off.
  line += number(static_cast<int64_t>(race.m_dDistance));
  // The 23rd and last field, so no tab follows it.
  line += time.Format();
  return line;
}

void CRimboDoc::OnExportFFS() {
  ExportTextChoice choice;
  choice.optionWord = GetExportOptionWord();
  if (!AskExportTextOptions(*this, choice)) return;
  // Stored before the file is chosen: cancelling the file dialog keeps the new options.
  SetExportOptionWord(choice.optionWord);
  CCourse* race = choice.race;
  uint32_t generation = 0;
  {
    CDocLocker lock("OnExportFFS");
    // With a single race, "every race" becomes that race. Runners without a race are then passed
    // over by the race test in WriteFfsFile and not counted in withoutRace.
    if (race == nullptr && m_courses.size() == 1) race = m_courses.front().get();
    generation = GetRaceGeneration();
  }
  std::string path;
  if (!AskExportFile(path, g_strFfsExportFolder, LoadResString(32847, "Exporter sous..."), "txt"))
    return;

  int32_t withoutRace = 0;
  const RunnerExportOutcome outcome =
      WriteFfsFile(*this, path, race, generation, choice.optionWord, withoutRace);
  std::string text;
  if (choice.optionWord & 0x02) {
    CChrono last;
    {
      CDocLocker lock("OnExportFFS");
      // Read again after the run, since the written callback may have moved it.
      last = m_lastExportedTime;
    }
    text = LoadResString(33238, "Coureurs exportés : %d\nHeure de la dernière arrivée exportée: %s");
    text = Replace(Replace(text, "%d", std::to_string(outcome.lines)), "%s",
                   last.FormatClockTimeFraction());
  } else {
    text = LoadResString(33229, "Export terminé");
  }
  if (withoutRace > 0) {
    text += g_bLangFR ? "\n" + std::to_string(withoutRace) + " coureur(s) sans course non exporté(s)"
                      : "\n" + std::to_string(withoutRace) + " runner(s) without a race not exported";
  }
  static_cast<void>(TellExportOutcome(*this, path, outcome, text));
}

RunnerExportOutcome WriteFfsFile(CRimboDoc& doc, const std::string& path, CCourse* race,
                                 uint32_t generation, uint16_t options, int32_t& withoutRace) {
  FfsExportRun state;
  state.options = options;
  withoutRace = 0;
  RunnerExport run;
  run.lockLabel = "OnExportFFS";
  run.path = path;
  run.race = race;
  run.raceGeneration = generation;
  // The previous mark is taken into the run's state, so the filter compares all runners with the
  // same value while the new maximum gathers in latest.
  run.started = [&] { state.lastExported = doc.m_lastExportedTime; };
  // The race and the categories of the copy that the lines are written from.
  const CCourse* only = nullptr;
  const CCategoryTable* categories = nullptr;
  run.copied = [&](CRimboDoc& copy, const CCourse* copied) {
    only = copied;
    categories = &copy.m_categories;
  };
  run.line = [&](const CRunner& runner, int32_t& replaced) -> std::optional<std::string> {
    // The parameter only tells whether one race was asked for; the comparison uses its counterpart
    // in the copy, where the runners point.
    if (race != nullptr && runner.m_pCourse != only) return std::nullopt;
    // All races: a runner without one has no start or distance to write.
    if (runner.m_pCourse == nullptr) {
      ++withoutRace;
      return std::nullopt;
    }
    // Comes after the race tests because the filter also records the latest time: a runner of
    // another race must not advance it.
    if (!PassesFfsFilter(runner, state)) return std::nullopt;
    return FormatFfsLine(runner, *runner.m_pCourse, *categories, replaced);
  };
  run.written = [&] {
    // Only a file written whole moves the last exported arrival.
    if (state.latest.IsSet()) doc.m_lastExportedTime = state.latest;
    // Set even when latest is unset, as it is without option 0x02.
    doc.SetModifiedFlag(true);
  };
  const RunnerExportOutcome outcome = RunRunnerExport(doc, run);
  return outcome;
}
