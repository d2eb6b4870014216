/*
 * Turns one runner's detector passings into display lines and edits them in a working copy. The
 * constructor fills the working list, and BuildLines derives laps, pass ranks and warnings from it
 * on every call, so no derived value goes stale after an edit. The clean-up checks and selections
 * read the output of BuildLines. Working passings come first there in list order, so a selected
 * 0-based line is also a position in the working list, which is what DeleteLines expects. An edit
 * shifts those positions, so a selection has to be taken again after one.
 */
#include "timing/runner_detections_model.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/text_utils.h"

bool CIntermDetectionItem::IsStartLine() const { return (wFlags & CDozDetector::kRoleStart) != 0; }
bool CIntermDetectionItem::IsFinishLine() const {
  return (wFlags & CDozDetector::kRoleArrival) != 0;
}
bool CIntermDetectionItem::IsIntermediate() const {
  return (wFlags & CDozDetector::kRoleIntermediate) != 0;
}

// The runner is held by reference and must outlive the model. The first-reference flag is settled
// here once; later additions and deletions do not compute it again.
CRunnerDetectionsModel::CRunnerDetectionsModel(const CRunner& runner,
                                               const std::vector<CIntermChrono>& passings)
    : m_runner(runner) {
  bool firstReference = false;
  m_passings = SelectRacePassings(runner, passings, firstReference);
  m_bFirstReference = firstReference;
}

bool CRunnerDetectionsModel::IsRelay() const {
  return m_runner.m_pCourse != nullptr && m_runner.m_pCourse->m_nRaceType == CCourse::kRelay;
}

const CDozDetector* CRunnerDetectionsModel::FindDetector(std::string_view id) const {
  return m_runner.m_pCourse != nullptr ? m_runner.m_pCourse->FindDetector(id) : nullptr;
}

CChrono CRunnerDetectionsModel::RaceTime(const CIntermChrono& passing) const {
  return GetPassingElapsedTime(m_runner, passing);
}

LapStatistics CRunnerDetectionsModel::ComputeLapStatistics() const {
  return ::ComputeLapStatistics(m_runner, m_passings, m_bFirstReference);
}

std::vector<CIntermDetectionItem> CRunnerDetectionsModel::BuildLines() const {
  const LapStatistics stats = ComputeLapStatistics();
  std::vector<CIntermDetectionItem> lines;
  lines.reserve(m_passings.size());
  // Tells a second finish from a legitimate one. With a minimum of 2 on an intermediate detector,
  // the sequence finish, first pass there, finish raises no warning, because the first pass clears
  // the flag again.
  bool finishMet = false;
  // The passing the next lap runs from; none: the lap runs from the start.
  const CIntermChrono* previous = nullptr;
  for (size_t i = 0; i < m_passings.size(); ++i) {
    const CIntermChrono& passing = m_passings[i];
    CIntermDetectionItem line;
    line.nIndex = static_cast<int32_t>(i) + 1;
    line.strDetector = passing.m_strDetector;
    const CChrono raceTime = RaceTime(passing);
    // Tested before the handicap comes off: a passing 3 minutes after the start is not flagged for
    // a runner with a 5 minute handicap.
    line.bWarning = raceTime.IsNegative();
    const CChrono runnerTime = m_bUseHandicap ? raceTime - m_runner.GetHandicap() : raceTime;
    line.strTime = m_bShowRunnerTimes ? runnerTime.Format() : passing.m_time.Format();
    const bool endsNoLap = EndsNoLap(m_runner, passing, m_bFirstReference);
    // Runner times of 10:00 and 21:30 without handicap give laps of 10:00 and 11:30. Later laps
    // subtract raw detector times, so the handicap only enters a lap that runs from the start.
    line.strLap = previous == nullptr || endsNoLap ? runnerTime.Format()
                                                   : (passing.m_time - previous->m_time).Format();
    if (!endsNoLap) previous = &passing;
    line.bBest = line.nIndex == stats.nBestPosition;
    line.nBib = IsRelay() ? passing.m_nNumber : -1;
    if (const CDozDetector* detector = FindDetector(passing.m_strDetector)) {
      line.wFlags = detector->m_wRole;
      if (detector->IsFinish()) {
        if (finishMet) line.bWarning = true;
        finishMet = true;
      }
      if (detector->IsIntermediate()) {
        line.nPassNumber = 0;
        // Counts up to and including this passing, so the first one on a detector has rank 1.
        for (size_t j = 0; j <= i; ++j)
          if (m_passings[j].m_strDetector == passing.m_strDetector) ++line.nPassNumber;
        line.nMinimum = detector->m_nMinPassings;
        line.nMaximum = detector->m_nMaxPassings;
        line.bActsAsFinish = detector->m_bUseLastPassingAsArrival != 0;
        // With a minimum of 2 and a maximum of 3, rank 1 reopens the finish, ranks 2 and 3 change
        // nothing and rank 4 is flagged.
        if (line.nPassNumber > line.nMaximum) {
          line.bWarning = true;
        } else if (line.nPassNumber < line.nMinimum) {
          // The runner still owes passings here: a finish after them is not a second one.
          finishMet = false;
        }
      }
    }
    lines.push_back(std::move(line));
  }
  // These lines keep role bits of 0, so the clean-up checks pass over them, and their positions
  // lie past the end of the working list, where DeleteLines finds nothing to remove.
  for (const CIntermChrono& passing : m_notCounted) {
    CIntermDetectionItem line;
    line.nIndex = static_cast<int32_t>(lines.size()) + 1;
    line.strDetector = passing.m_strDetector;
    line.strTime = passing.m_time.Format();
    line.strLap = g_bLangFR ? "non compté" : "not counted";
    line.bWarning = true;
    line.bNotCounted = true;
    lines.push_back(std::move(line));
  }
  return lines;
}

bool CRunnerDetectionsModel::CanCleanStartLine() const {
  const std::vector<CIntermDetectionItem> lines = BuildLines();
  return std::count_if(lines.begin(), lines.end(),
                       [](const CIntermDetectionItem& l) { return l.IsStartLine(); }) > 1;
}

bool CRunnerDetectionsModel::CanCleanFinishLine() const {
  const std::vector<CIntermDetectionItem> lines = BuildLines();
  int32_t finishes = 0;
  for (const CIntermDetectionItem& line : lines) {
    if (line.IsFinishLine()) ++finishes;
    // One such pass is enough, even with no passing on a finish line.
    if (line.IsAboveMaximum() && line.bActsAsFinish) return true;
  }
  return finishes > 1;
}

std::vector<int32_t> CRunnerDetectionsModel::SelectUselessStarts() const {
  const std::vector<CIntermDetectionItem> lines = BuildLines();
  std::vector<int32_t> selected;
  bool kept = false;
  // Only the latest start-line passing counts as the runner's start.
  for (size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].IsStartLine()) continue;
    if (kept)
      selected.push_back(static_cast<int32_t>(i));
    else
      kept = true;
  }
  // The backward walk collects in descending order. Start lines at 0, 2 and 5 keep 5 and collect
  // 2, 0, returned as 0, 2.
  std::reverse(selected.begin(), selected.end());
  return selected;
}

std::vector<int32_t> CRunnerDetectionsModel::SelectUselessFinishes() const {
  const std::vector<CIntermDetectionItem> lines = BuildLines();
  std::vector<int32_t> selected;
  bool kept = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const CIntermDetectionItem& line = lines[i];
    if (line.IsFinishLine()) {
      if (kept)
        selected.push_back(static_cast<int32_t>(i));
      else
        kept = true;
    } else if (line.IsAboveMaximum() && line.bActsAsFinish) {
      // Selected whether or not a finish has been kept, and it never becomes the kept finish
      // itself.
      selected.push_back(static_cast<int32_t>(i));
    }
  }
  return selected;
}

void CRunnerDetectionsModel::DeleteLines(const std::vector<int32_t>& lines) {
  // The set makes order and repeats in the argument irrelevant; positions outside the list match
  // nothing.
  const std::set<int32_t> doomed(lines.begin(), lines.end());
  std::vector<CIntermChrono> kept;
  kept.reserve(m_passings.size());
  for (size_t i = 0; i < m_passings.size(); ++i)
    if (doomed.count(static_cast<int32_t>(i)) == 0) kept.push_back(std::move(m_passings[i]));
  m_passings = std::move(kept);
}

bool CRunnerDetectionsModel::CanAdd(std::string_view time, std::string_view detector,
                                    std::string_view bib) const {
  // Checks presence only; AddPassing may still refuse the same texts.
  return !time.empty() && !detector.empty() && (!IsRelay() || !bib.empty());
}

// Every check comes before the insertion, so a refusal leaves the working list unchanged.
AddPassingResult CRunnerDetectionsModel::AddPassing(std::string_view timeText,
                                                    std::string_view detectorText,
                                                    std::string_view bibText) {
  CChrono time;
  if (!time.ParseAuto(timeText) || !time.IsSet()) return AddPassingResult::InvalidTime;
  // The identifier edit writes capitals, as the detectors are named.
  std::string id(detectorText);
  MakeUpperAnsi(id);
  const CDozDetector* detector = FindDetector(id);
  if (detector == nullptr) return AddPassingResult::UnknownDetector;
  int32_t number = m_runner.m_nBib;
  if (IsRelay()) {
    // Read as "%d" reads it (leading digits), but a number beyond 32 bits is refused, never cut.
    const std::string_view bib = TrimWhiteSpace(bibText);
    int32_t typed = 0;
    // Text after the digits is ignored, so "12a" gives 12, while "0" and "+5" are refused.
    const auto [end, error] = std::from_chars(bib.data(), bib.data() + bib.size(), typed);
    if (error != std::errc() || end == bib.data() || typed < 1) return AddPassingResult::InvalidBib;
    number = typed;
  }
  if (m_bShowRunnerTimes) {
    // A runner time becomes the detector's time of day.
    time = time + detector->m_referenceTime;
    // A typed 0:30:00 with a reference time of 10:00:00 and a handicap of 0:05:00 is stored as
    // 10:35:00.
    if (m_bUseHandicap) time = time + m_runner.GetHandicap();
  }
  // Relies on the list being sorted by time and keeps it so; the laps and pass ranks of BuildLines
  // depend on that order.
  const auto at = std::find_if(m_passings.begin(), m_passings.end(),
                               [&time](const CIntermChrono& p) { return !(p.m_time < time); });
  m_passings.insert(at, CIntermChrono(time, id, number));
  return AddPassingResult::Added;
}
