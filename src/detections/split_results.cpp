// Per-split results of the runners, stage cumulation at the splits and automatic penalties.

#include "detections/split_results.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>

#include "controls/app_message_box.h"
#include "controls/message_box_dialog.h"
#include "detections/timed_section_guard.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "platform/files.h"
#include "services/doc_lock_rules.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

// Times a race on one section after another and stores what comes out in its runners' split
// entries, either for this stage alone or added to earlier stages. A guard sets the race's timed
// section, the results are recomputed, the race's runners are sorted in place, and the times and
// ranks are copied into the entry before the next section overwrites them. The whole race is done
// last, into the entry after the splits. The other half reads a penalty text into rules, turns
// them into automatic penalties per race and recomputes. Both halves work on the document's shared
// runners and races, so the order of recomputing, penalty removal, sorting and copying matters.
constexpr size_t kWholeRaceEntry = CRunner::kSplitResultCount - 1;
// The remembered answer of the penalty-file warnings.
constexpr uint32_t kPenaltyWarningId = 877;
// Longer rule lines are cut to this many characters before they are split into fields.
constexpr size_t kMaxRuleLine = 1023;
constexpr size_t kMaxWarningShown = 256;

__attribute__((format_arg(1))) __attribute__((format_arg(2))) const char* SplitResultsLang(const char* en,
                                                                               const char* fr) {
  return g_bLangFR ? fr : en;
}

// Puts the value in by hand rather than through printf, so a percent sign in a split's label stays
// plain text: "Tri %s..." with "10%" gives "Tri 10%...". A format without "%s" comes back
// unchanged and the value is dropped.
std::string SplitResultsFormatText(const std::string& format, const std::string& value) {
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + value + format.substr(at + 2);
}

bool IsDefinedSplit(const CTriClassement& split) {
  return !split.m_strLabel.empty() && split.m_strLabel != "-";
}

// The plain pointers stay good while the list is sorted, because a sort moves the owning pointers
// between places and not the runners themselves. They do not outlive the list's runners.
std::vector<CRunner*> RunnersOfRace(const CRunnerList& runners, const CCourse* race) {
  std::vector<CRunner*> kept;
  for (const auto& runner : runners)
    if (runner->m_pCourse == race) kept.push_back(runner.get());
  return kept;
}

// The ranking marks of the race's runners while the race is ranked on a section: a runner
// without a time there is left out of the sort. The marks go back as they were.
class RankingMarksGuard {
 public:
  // Must be made after the race is set on the section to rank, since the mark is taken from the
  // official time of that moment: 0 with a time, 1 without. The old mark is saved before anything
  // is changed.
  explicit RankingMarksGuard(const std::vector<CRunner*>& runners) {
    m_saved.reserve(runners.size());
    for (CRunner* runner : runners) {
      m_saved.emplace_back(runner, runner->m_bRankingMark);
      runner->ClearRanks();
      runner->m_bRankingMark = runner->HasOfficialTime() ? 0 : 1;
    }
  }
  // Puts back the marks but not the ranks, so the ranks of the sort can still be read once the
  // guard is gone.
  ~RankingMarksGuard() {
    for (const auto& [runner, mark] : m_saved) runner->m_bRankingMark = mark;
  }
  RankingMarksGuard(const RankingMarksGuard&) = delete;
  RankingMarksGuard& operator=(const RankingMarksGuard&) = delete;

 private:
  std::vector<std::pair<CRunner*, int32_t>> m_saved;
};

// Penalties out of the official times while a split that excludes them is ranked.
class PenaltiesRemoved {
 public:
  // Keeps a reference to the vector, which must outlive the guard and hold the same runners until
  // the penalties are put back. With active false both ends do nothing.
  PenaltiesRemoved(const std::vector<CRunner*>& runners, bool active)
      : m_runners(runners), m_active(active) {
    if (m_active) RemovePenaltiesFromTimes(m_runners);
  }
  ~PenaltiesRemoved() {
    if (m_active) RestorePenaltiesToTimes(m_runners);
  }
  PenaltiesRemoved(const PenaltiesRemoved&) = delete;
  PenaltiesRemoved& operator=(const PenaltiesRemoved&) = delete;

 private:
  const std::vector<CRunner*>& m_runners;
  const bool m_active;
};

// Sorts the race's runners among themselves, in the places they hold in the list: the runners
// of other races are neither moved nor ranked.
// The places of the race's runners in the list; a sort among themselves keeps them.
std::vector<size_t> RaceSlots(const CRunnerList& list, const CCourse* race) {
  // Positions come out in ascending order, which is what lets a sorted subset be put back as a
  // sorted sequence.
  std::vector<size_t> slots;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->m_pCourse == race) slots.push_back(i);
  return slots;
}

// Sorts the runners in the race's places in the list (RaceSlots) by each of the kinds in
// turn, as successive sorts would: the general order reads each runner once for all of them.
void SortRaceRunnersInTurn(const CCourseList& races, CRunnerList& list,
                           const std::vector<size_t>& slots, std::span<const int32_t> kinds) {
  if (slots.empty()) return;
  const auto sort = [&races, kinds](CRunnerList& runners) {
    // A non-zero return means the general sort has dealt with all the kinds at once. On zero the
    // kinds are sorted one after the other, in the order given, so the last one decides the final
    // order.
    if (ZelSortRunnersGeneral(races, runners, kinds, {}) != 0) return;
    for (const int32_t kind : kinds) static_cast<void>(ZelSortRunners(races, runners, kind, nullptr));
  };
  // When the race holds the whole list nothing needs to be set aside, and the list is sorted
  // directly.
  if (slots.size() == list.size()) {
    sort(list);
    return;
  }
  CRunnerList subset;
  // Reserving first means that no push below has to allocate, so the moves cannot stop halfway for
  // lack of memory.
  subset.reserve(slots.size());
  // The runners go back to the list whatever the sort does: the list owns them.
  struct PutBack {
    CRunnerList& list;
    CRunnerList& subset;
    const std::vector<size_t>& slots;
    ~PutBack() {
      // The k-th runner of the sorted subset takes the k-th place of the race. With slots 1, 3 and
      // 4 the best runner lands at 1 and the third at 4, while 0 and 2 keep their runners of other
      // races.
      for (size_t k = 0; k < subset.size(); ++k) list[slots[k]] = std::move(subset[k]);
    }
  } putBack{list, subset, slots};
  // From here until putBack is destroyed the race's places in the list hold moved-from pointers.
  // putBack is declared after the subset, so it is destroyed first and still finds the runners
  // there.
  for (size_t i : slots) subset.push_back(std::move(list[i]));
  sort(subset);
}

void SortRaceRunners(const CCourseList& races, CRunnerList& list, const CCourse* race,
                     int32_t kind) {
  const int32_t kinds[] = {kind};
  SortRaceRunnersInTurn(races, list, RaceSlots(list, race), kinds);
}

// Entry `index` from the runner's official time on the section the race is timed on now.
void FillSplitEntry(CRunner& runner, size_t index, bool withRanks) {
  // Without a time the entry is erased, so that a result of an earlier computation does not
  // linger.
  if (!runner.HasOfficialTime()) {
    runner.m_splitResults.Erase(index);
    return;
  }
  CTriChrono& entry = runner.m_splitResults[index];
  // Official times are on the race clock, so the start is taken off: a start at 10:00:00 and an
  // official time of 10:45:00 store 0:45:00.
  entry.m_time = runner.GetOfficialTime() - runner.m_pCourse->m_startTime;
  // Unranked entries get 0 for the three ranks instead of whatever the runner's fields last held.
  entry.m_nRank = withRanks ? runner.m_wGeneralRank : 0;
  entry.m_nSexRank = withRanks ? runner.m_wSexRank : 0;
  entry.m_nCategoryRank = withRanks ? runner.m_wCategoryRank : 0;
}

std::string SplitStatusText(const std::string& label) {
  return std::string(SplitResultsLang("Split: ", "Interm: ")) +
         SplitResultsFormatText(LoadResString(33031, "Tri %s..."), label);
}

// Adds this stage to the earlier stages' cumulation at `index` into the working cumulation.
void CumulateStage(CRunner& runner, size_t index, std::array<int32_t, 76>& maxStages) {
  // A runner with no earlier result at this index starts from an empty time and no stage.
  const CFullChrono* earlier = runner.m_stageResults.Find(index);
  CChrono time = earlier != nullptr ? earlier->m_time : CChrono();
  int32_t stages = earlier != nullptr ? earlier->m_nStages : 0;
  // A runner without a time today keeps the earlier sum and stage count. With one, two stages in
  // 3:10:00 plus 1:05:00 today become three stages in 4:15:00.
  if (runner.HasOfficialTime()) {
    time = time + (runner.GetOfficialTime() - runner.m_pCourse->m_startTime);
    ++stages;
  }
  // The working cumulation is one per runner and is overwritten for each split, so the caller must
  // sort on it and copy it out before cumulating the next index.
  runner.m_wholeCumulation.m_time = time;
  runner.m_wholeCumulation.m_nStages = stages;
  runner.m_stageCounters[index] = stages;
  // The maximum only grows here, so the array gathers the highest stage count over the runners and
  // races passed with it. The caller sets its starting values, and the index must stay below 76.
  maxStages[index] = std::max(maxStages[index], stages);
}

std::string NormalizeRuleLine(std::string_view line) {
  std::string text(TrimWhiteSpace(line));
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

std::string LineNumberSuffix(int32_t lineNumber) {
  // The longest text, with an eleven-character number, takes 19 characters and the closing zero.
  char text[32];
  std::snprintf(text, sizeof text, " (line %d)", lineNumber);
  return text;
}

}  // namespace

// --- Split descriptors --------------------------------------------------------------------------

bool ParsePassingDescriptor(std::string_view text, std::string& name, int32_t& pass) {
  // The name is emptied even when the text turns out not to read, whereas the pass is written only
  // on success.
  name.clear();
  if (text.empty()) return false;
  // The first colon splits the text, so an identifier cannot contain one: "A:B:1" leaves "B:1" as
  // the number and fails.
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view number = text.substr(colon + 1);
  // Like "%d": an optional sign, then at least one digit; what follows is not read.
  size_t digits = 0;
  if (!number.empty() && (number[0] == '-' || number[0] == '+')) digits = 1;
  const size_t first = digits;
  // Reading stops after nine digits, which keeps the value within an int and std::stoi from
  // throwing: "MID:1234567890" gives pass 123456789, and "MID:2x" gives 2.
  while (digits < number.size() && number[digits] >= '0' && number[digits] <= '9' &&
         digits - first < 9)
    ++digits;
  // A lone sign or no digit at all, as in "MID:" or "MID:-", is refused.
  if (digits == first) return false;
  pass = std::stoi(std::string(number.substr(0, digits)));
  name = std::string(text.substr(0, colon));
  return true;
}

int32_t ResolveDetectorName(std::string_view name, const CCourse* race) {
  // Tested before the empty name, so even the race start does not resolve in a race without
  // detectors.
  if (race == nullptr || !race->HasDetectors()) return -2;
  if (name.empty()) return -1;
  for (int32_t i = 0; i < race->GetDetectorCount(); ++i)
    if (race->GetDetector(i).m_strId == name) return i;
  return -2;
}

bool CRelativeIntermDesc::Parse(std::string_view from, std::string_view to) {
  // The passes are read into locals and stored once both descriptors have been read. The names are
  // written directly, so after a failure they may already be changed.
  int32_t fromPass = 0, toPass = 0;
  if (!ParsePassingDescriptor(from, m_strFromName, fromPass)) return false;
  if (!ParsePassingDescriptor(to, m_strToName, toPass)) return false;
  m_nFromPass = fromPass;
  m_nToPass = toPass;
  return true;
}

bool CRelativeIntermDesc::Resolve(const CCourse* race) {
  const int32_t from = ResolveDetectorName(m_strFromName, race);
  const int32_t to = ResolveDetectorName(m_strToName, race);
  // Only -2 is a failure, as -1 is the race start and is stored like an index. On failure the
  // indexes of the previous race stay in place, so the result must be checked before the section
  // is used.
  if (from == -2 || to == -2) return false;
  m_nFromDetector = from;
  m_nToDetector = to;
  return true;
}

// --- Penalties ----------------------------------------------------------------------------------

void RemovePenaltiesFromTimes(const std::vector<CRunner*>& runners) {
  for (CRunner* runner : runners) {
    // Both penalties are taken off as one sum. A runner without an official time is left alone,
    // since there is nothing to subtract from.
    const CChrono penalty = runner->m_manualPenalty + runner->m_autoPenalty;
    const CChrono official = runner->GetOfficialTime();
    if (penalty.IsSet() && official.IsSet()) runner->SetOfficialTime(official - penalty);
  }
}

// Reads the penalties again rather than remembering what was removed, so they must not change
// between the two calls, and the official times must not be recomputed in between.
void RestorePenaltiesToTimes(const std::vector<CRunner*>& runners) {
  for (CRunner* runner : runners) {
    const CChrono penalty = runner->m_manualPenalty + runner->m_autoPenalty;
    const CChrono official = runner->GetOfficialTime();
    if (penalty.IsSet() && official.IsSet()) runner->SetOfficialTime(official + penalty);
  }
}

void RemovePenaltiesFromTimes(const CRunnerList& runners) {
  std::vector<CRunner*> all;
  for (const auto& runner : runners) all.push_back(runner.get());
  RemovePenaltiesFromTimes(all);
}

void RestorePenaltiesToTimes(const CRunnerList& runners) {
  std::vector<CRunner*> all;
  for (const auto& runner : runners) all.push_back(runner.get());
  RestorePenaltiesToTimes(all);
}

std::vector<CPenaltyRule> ParsePenaltyRules(std::string_view text,
                                            std::vector<std::string>& warnings) {
  std::vector<CPenaltyRule> rules;
  int32_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // The last line may lack its line feed; the text then becomes empty and the loop ends after
    // it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before any line is skipped, so that the number in a warning is the one a text editor
    // shows.
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > kMaxRuleLine) raw = raw.substr(0, kMaxRuleLine);
    // The test comes before trimming, so the mark counts only in the first column.
    if (!raw.empty() && (raw.front() == ';' || raw.front() == '#')) continue;
    const std::string line = NormalizeRuleLine(raw);
    if (line.empty()) continue;
    std::vector<std::string> fields;
    SplitString(line, " ", fields);
    // Several blanks in a row give empty fields, which would shift the columns if they stayed.
    std::erase_if(fields, [](const std::string& field) { return field.empty(); });
    // Padding to four lets the code below index fields 0 to 3 without a check, a missing one
    // reading as empty. Fields after the fourth are ignored.
    fields.resize(std::max<size_t>(fields.size(), 4));

    CPenaltyRule rule;
    rule.m_strLine = line;
    if (!rule.m_section.Parse(fields[0], fields[1])) {
      warnings.push_back("Error decoding intermediate descriptors: " + line +
                         LineNumberSuffix(lineNumber));
      continue;
    }
    if (!rule.m_minTime.ParseAuto(fields[2])) {
      warnings.push_back("Error decoding minTime in line: " + line + LineNumberSuffix(lineNumber));
      continue;
    }
    // The fourth field is optional: a line of two descriptors and a time is an overtime rule.
    if (fields[3].empty() || fields[3] == "<overtime>") {
      rule.m_strKind = CPenaltyRule::kOvertime;
    } else if (rule.m_penalty.ParseAuto(fields[3])) {
      rule.m_strKind = CPenaltyRule::kConstant;
    } else {
      warnings.push_back("Error decoding penalty in line: " + line + LineNumberSuffix(lineNumber));
      continue;
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

PenaltyCounts ApplyPenaltyRules(CRimboDoc& doc, std::vector<CPenaltyRule>& rules,
                                std::vector<std::string>& reports) {
  CDocLocker lock("LoadPenaltyDescriptionFile");
  PenaltyCounts counts;
  for (const auto& race : doc.GetRaceList()) {
    // Races without a start time are passed over whole, and their runners keep the automatic
    // penalties they have.
    if (!race->HasStartTime()) continue;
    for (CPenaltyRule& rule : rules) {
      // The resolved indexes and this flag belong to the race of the current turn and are set
      // again for the next one, which is why the rules are not const.
      rule.m_bApplicable = rule.m_section.Resolve(race.get());
      if (!rule.m_bApplicable)
        reports.push_back("Can't apply penalty rule [" + rule.m_strLine + "] to race " +
                          race->m_strName);
    }
    for (const auto& runner : doc.GetRunnerList()) {
      if (runner->m_pCourse != race.get()) continue;
      // Starting from nothing makes a second load replace the penalties of the first instead of
      // adding to them, and drops those of runners that no rule catches any more.
      runner->m_autoPenalty.Clear();
      for (const CPenaltyRule& rule : rules) {
        if (!rule.m_bApplicable) continue;
        CChrono time;
        int32_t count = 0, number = 0;
        std::string detector, error;
        if (!runner->ComputeSplitTime(rule.m_section, time, count, detector, number, error) ||
            !time.IsSet())
          continue;
        const CChrono split = time - race->m_startTime;
        // Strictly slower: a split equal to the minimum gets no penalty.
        if (!(split > rule.m_minTime)) continue;
        // Penalties of several rules add up. With a minimum of 45:00 and a split of 47:30, an
        // overtime rule adds 2:30 and a constant rule of 5:00 adds 5:00.
        runner->m_autoPenalty =
            runner->m_autoPenalty + (rule.IsOvertime() ? split - rule.m_minTime : rule.m_penalty);
        ++counts.m_nPenalties;
      }
      if (runner->m_autoPenalty.IsSet()) ++counts.m_nRunners;
    }
    // Once per race, after all its runners have their penalties, so that the results are worked
    // out from the complete set.
    doc.RecomputeRaceResults(*race, nullptr);
  }
  return counts;
}

// Returns false only when the file is missing or cannot be read. Malformed lines and rules that do
// not apply are reported, and the remaining rules still count.
bool CRimboDoc::ApplyPenaltyDescriptionFile(const std::string& path) {
  if (!platform::FileExists(path)) {
    AppMessageBox("Penalty description file not found...", ui::MB_ICONEXCLAMATION);
    return false;
  }
  const std::optional<std::string> text = platform::ReadWholeFile(path);
  if (!text) {
    AppMessageBox("Cannot open penalty description file...", ui::MB_ICONEXCLAMATION);
    return false;
  }
  // The warnings of this file show again, even where the user asked not to see them.
  SettingMayStayUnsaved(
      DeleteSetting(kMessageBoxesSection, CMessageBoxDialog::MakeAnswerKey(kPenaltyWarningId)));
  std::vector<std::string> warnings;
  std::vector<CPenaltyRule> rules = ParsePenaltyRules(*text, warnings);
  for (const std::string& warning : warnings) {
    // The text goes in as an argument, not as the format, because it quotes the file and may
    // contain percent signs. The log gets it whole, the box below only its first 256 characters.
    LogMessage(LOG_WINDOW | LOG_WARNING, "%s", "%s", warning.c_str());
    AppMessageBox(warning.substr(0, kMaxWarningShown),
                  ui::MB_ICONWARNING | ui::MBX_REMEMBER_MESSAGE, kPenaltyWarningId);
  }
  std::vector<std::string> reports;
  const PenaltyCounts counts = ApplyPenaltyRules(*this, rules, reports);
  for (const std::string& report : reports)
    LogMessage(LOG_WINDOW | LOG_WARNING, "%s", "%s", report.c_str());
  {
    // ApplyPenaltyRules has given up its own lock on returning, so a new one is taken for the
    // refresh and released before the closing message waits for the user.
    CDocLocker lock("LoadPenaltyDescriptionFile");
    // Without a main view to refresh, the ranks are recomputed directly.
    if (m_pWindows != nullptr && m_pWindows->HasMainView())
      m_pWindows->RefreshView(false);
    else
      RecomputeRunnerRanks();
  }
  char message[128];
  if (counts.m_nPenalties == 0)
    std::snprintf(message, sizeof message, "No penalty applied");
  else
    std::snprintf(message, sizeof message, "%d penalties applied to %d runners",
                  counts.m_nPenalties, counts.m_nRunners);
  AppMessageBox(message, ui::MB_ICONINFORMATION);
  return true;
}

void CRimboDoc::LoadPenaltyDescriptionFile() {
  ui::FileDialogOptions options;
  options.title = "Penalty description file";
  options.filter = "TXT  *.txt|*.txt||";
  options.defaultExt = "txt";
  const std::optional<std::string> path = ui::PromptForFile(options);
  // No path means that no file was chosen, and nothing is changed.
  if (!path) return;
  static_cast<void>(ApplyPenaltyDescriptionFile(*path));
}

// --- Passage detail -----------------------------------------------------------------------------

void ComputeRunnerPassageDetail(const CRunner& runner, int32_t number, int32_t limit,
                                CDetectionDetail& detail) {
  // The detail is reset before the race is checked, so a runner without a race gets zero sums and
  // not those of the previous call.
  detail.m_firstSum.Clear();
  detail.m_secondSum.Clear();
  detail.m_nFirstCount = 0;
  detail.m_nSecondCount = 0;
  detail.m_nNumber = number;
  if (runner.m_pCourse == nullptr) return;
  CChrono previous;
  bool hasPrevious = false;
  for (size_t position = 0; position < runner.m_passings.size(); ++position) {
    const CIntermChrono& passing = *runner.m_passings[position];
    CChrono raceClock;
    // A passing without a race time is skipped without touching the previous time, so the next lap
    // runs from the last usable passing. It still takes up a position for the limit.
    if (!runner.GetPassingRaceTime(passing, raceClock)) continue;
    const CChrono elapsed = raceClock - runner.m_pCourse->m_startTime;
    const CChrono lap = hasPrevious ? elapsed - previous : elapsed;
    // Done before the number is compared, since a lap runs from the passing before it, whatever
    // number that one carries. Passings at 10, 25 and 45 minutes with numbers 1, 2 and 1 give
    // number 1 a sum of 10 + 20 = 30 minutes; with limit 1 the first sum is 10.
    previous = elapsed;
    hasPrevious = true;
    if (passing.m_nNumber != number) continue;
    if (limit >= 0 && static_cast<int64_t>(position) <= limit) {
      detail.m_firstSum = detail.m_firstSum + lap;
      ++detail.m_nFirstCount;
    }
    detail.m_secondSum = detail.m_secondSum + lap;
    ++detail.m_nSecondCount;
  }
}

// --- Split results of the document --------------------------------------------------------------

void CRimboDoc::ComputeRaceSplitTimes(CCourse* race, CRunnerList* runners, bool withRanks) {
  ComputeRaceSplitTimesIn(m_courses, race, runners, withRanks);
}

void CRimboDoc::ComputeRaceSplitTimesIn(const CCourseList& sortRaces, CCourse* race,
                                        CRunnerList* runners, bool withRanks) {
  // Without a list the document's own runners are used, and sorted.
  CRunnerList& list = runners != nullptr ? *runners : m_runners;
  if (race == nullptr || list.empty() || !race->HasDetectors()) return;
  // A free-standing competition (a working copy, a file read beside the open one) is nobody
  // else's: its writer computes without holding the detections back.
  const std::optional<CDocLocker> lock = LockIfPublished("ComputeRaceSplitTimes");
  ComputeRaceSplitTimesAt(sortRaces, *race, list, RaceSlots(list, race), withRanks, false);
}

// Takes no lock itself. The slots must be the race's current places in this list, and they stay
// right throughout because the sorts keep the race's runners within them. Pass recomputed as true
// only when the runners' results already match the race's own section.
void CRimboDoc::ComputeRaceSplitTimesAt(const CCourseList& sortRaces, CCourse& raceRef,
                                        CRunnerList& list, const std::vector<size_t>& slots,
                                        bool withRanks, bool recomputed) {
  CCourse* const race = &raceRef;
  std::vector<CRunner*> kept;
  kept.reserve(slots.size());
  for (const size_t i : slots) kept.push_back(list[i].get());
  TimedSectionGuard section(*this, *race, list);

  for (size_t i = 0; i < static_cast<size_t>(CCourse::kSplitCount); ++i) {
    const CTriClassement& split = race->m_splits[i];
    if (!IsDefinedSplit(split)) continue;
    // Recomputes the official times on the split, so it has to come before the penalties are
    // removed and the marks are set, as both work on those times.
    section.Set(split.m_section);
    // Lives until the end of the turn, so the entry filled below also holds the time without
    // penalties, and they are back before the next section is set.
    const PenaltiesRemoved penalties(kept, split.m_bIncludePenalties == 0);
    {
      // Made even when no ranking is wanted, which also clears the ranks. The block ends before
      // the entries are filled: the marks are back by then, the new ranks remain.
      const RankingMarksGuard marks(kept);
      if (withRanks) {
        ShowStatusText(SplitStatusText(split.m_strLabel));
        const int32_t kinds[] = {RunnerSortByTime, RunnerSortBySex, RunnerSortByCategory};
        SortRaceRunnersInTurn(sortRaces, list, slots, kinds);
      }
    }
    for (CRunner* runner : kept) FillSplitEntry(*runner, i, withRanks);
  }

  // The whole race, always ranked, the list left in the order of the ranking options; results
  // just recomputed on the race's own section and left there are not recomputed again.
  if (!recomputed || section.IsChanged()) section.Restore();
  {
    const RankingMarksGuard marks(kept);
    ShowStatusText(LoadResString(32861, "Tri par Catégorie..."));
    // The last kind gives the list its final order: by sex when the sexes are kept apart,
    // otherwise by time.
    const int32_t kinds[3] = {RunnerSortByCategory,
                              m_bSeparateSexes ? RunnerSortByTime : RunnerSortBySex,
                              m_bSeparateSexes ? RunnerSortBySex : RunnerSortByTime};
    SortRaceRunnersInTurn(sortRaces, list, slots, kinds);
  }
  // Ranks are stored here whatever the caller asked for the splits.
  for (CRunner* runner : kept) FillSplitEntry(*runner, kWholeRaceEntry, true);
  ShowStatusText({});
}

void CRimboDoc::ComputeRaceSplitTimesForRaces(CCourseList& races, CRunnerList* runners,
                                              bool withRanks) {
  // Inside an outer hold (a broken rule, told) nobody comes in between the races.
  const bool letIn = RequireDocLockFree("The split results of every race");
  for (const auto& race : races) {
    // The races walked are also the ones handed to the sort, where the single-race call uses the
    // document's own.
    ComputeRaceSplitTimesIn(races, race.get(), runners, withRanks);
    // Each race is a hold of its own: the detections come in between.
    if (letIn) LetDocLockWaitersIn();
  }
}

void CRimboDoc::ComputeCumulatedSplitTimes(CCourse* race, CCourseList* races,
                                           CRunnerList* runners,
                                           std::array<int32_t, 76>& maxStages) {
  if (race == nullptr || races == nullptr || runners == nullptr || !race->HasDetectors()) return;
  CDocLocker lock("ComputeCumulatedSplitTimes");
  const std::vector<CRunner*> kept = RunnersOfRace(*runners, race);
  TimedSectionGuard section(*this, *race, *runners);

  for (size_t i = 0; i < static_cast<size_t>(CCourse::kSplitCount); ++i) {
    const CTriClassement& split = race->m_splits[i];
    // A free slot ("-") is shown in no ranking, whatever its flag says.
    if (split.m_bIncludeInRanking == 0 || !IsDefinedSplit(split)) continue;
    section.Set(split.m_section);
    // All the runners are cumulated before the sort, which compares them by that sum.
    for (CRunner* runner : kept) CumulateStage(*runner, i, maxStages);
    ShowStatusText(SplitStatusText(split.m_strLabel));
    SortRaceRunners(*races, *runners, race, RunnerSortByCumulatedTime);
    for (CRunner* runner : kept) {
      // A split gets the cumulated time and the general rank; the sex and category ranks are
      // written for the whole race only.
      CTriChrono& entry = runner->m_splitResults[i];
      entry.m_time = runner->m_wholeCumulation.m_time;
      entry.m_nRank = runner->m_wholeCumulation.m_nRank;
    }
  }

  // A default section, not the saved one, is timed for the whole-race cumulation.
  section.Set(CIntermDesc());
  for (CRunner* runner : kept) CumulateStage(*runner, kWholeRaceEntry, maxStages);
  // The order matters: the cumulated time comes last, so the list is left in that order.
  const std::pair<int32_t, int> sorts[] = {{RunnerSortByCumulatedTimeCategory, 32861},
                                           {RunnerSortByCumulatedTimeSex, 32862},
                                           {RunnerSortByTime, 32863},
                                           {RunnerSortByCumulatedTime, 32863}};
  for (const auto& [kind, text] : sorts) {
    ShowStatusText(LoadResString(text, text == 32861   ? "Tri par Catégorie..."
                                       : text == 32862 ? "Tri par Sexe..."
                                                       : "Tri par Temps..."));
    SortRaceRunners(*races, *runners, race, kind);
  }
  // Copied after the four sorts, when the general, sex and category ranks can be read together.
  for (CRunner* runner : kept) {
    CTriChrono& entry = runner->m_splitResults[kWholeRaceEntry];
    entry.m_time = runner->m_wholeCumulation.m_time;
    entry.m_nRank = runner->m_wholeCumulation.m_nRank;
    entry.m_nSexRank = runner->m_wholeCumulation.m_nSexRank;
    entry.m_nCategoryRank = runner->m_wholeCumulation.m_nCategoryRank;
  }
  // Restoring here lets a failure reach the caller; the guard's destructor then has nothing left
  // to do.
  section.Restore();
  ShowStatusText({});
}

void CRimboDoc::ComputeCumulatedSplitTimesForRaces(CCourseList& races, CRunnerList* runners,
                                                   std::array<int32_t, 76>& maxStages) {
  // One array serves the races in turn, so it ends with the highest stage counts over all of them.
  // The lock is taken anew for each race.
  for (const auto& race : races) ComputeCumulatedSplitTimes(race.get(), &races, runners, maxStages);
}
