// A runner's result as lists, prints and exports show it: race time, average, distance, ranks
// and status; whether its passings make a valid result; and its fields looked up by keyword.

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "model/competition_options.h"
#include "model/course.h"
#include "model/detection_status.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

// Takes its argument by value, so the caller's string stays as it was. GetFieldByKeyword folds
// both the keyword and the user field labels here, which makes their comparison blind to case and
// accents.
std::string Folded(std::string text) {
  MakeUpperNoAccent(text);
  return text;
}

// The plain form is blank when the general rank is 0, whichever rank was passed. The ordinal form
// makes no such test and formats the rank as given, with a separate form for sex code 1.
std::string RankText(uint16_t rank, bool ordinal, const CRunner& runner) {
  if (ordinal) return FormatOrdinal(rank, runner.m_wSex == 1 ? 1 : 0);
  return runner.m_wGeneralRank != 0 ? std::to_string(rank) : std::string();
}

std::string WithDetector(int nID, const char* builtIn, const std::string& id) {
  return LoadBuiltInResString(nID, builtIn) + " [" + id + "]";
}

// Without a competition, whole seconds are the default.
bool WholeSecondsOption() {
  const ICompetitionOptions* competition = GetCompetitionOptions();
  return competition == nullptr || competition->IsWholeSeconds();
}

}  // namespace

// The race is tested first because the later tests read through it. An official time earlier than
// the start gives the caller's own text instead of a negative duration.
std::string CRunner::GetRaceTimeText(std::string_view beforeStart) const {
  if (m_pCourse == nullptr) return "<err>";
  if (!m_pCourse->HasStartTime() || !IsClassified()) return "00:00:00.00";
  const CChrono official = GetOfficialTime();
  if (official < m_pCourse->m_startTime) return std::string(beforeStart);
  return (official - m_pCourse->m_startTime).Format();
}

// Same tests in the same order as GetRaceTimeText; only the zero text and the final format differ,
// so a change to one belongs in both.
std::string CRunner::GetRaceTimeSecondsText(std::string_view beforeStart) const {
  if (m_pCourse == nullptr) return "<err>";
  if (!m_pCourse->HasStartTime() || !IsClassified()) return "00:00:00";
  const CChrono official = GetOfficialTime();
  if (official < m_pCourse->m_startTime) return std::string(beforeStart);
  return (official - m_pCourse->m_startTime).FormatHMS();
}

namespace {

// Reads the race without testing it: both callers must have ruled out a null m_pCourse. The
// placeholder for a time before the start is chosen before classification is looked at, so it wins
// over the zero text.
std::string AverageOver(const CRunner& runner, double distance) {
  const bool pace = g_bAveragesAsPace != 0;
  const CChrono official = runner.GetOfficialTime();
  const CChrono& start = runner.m_pCourse->m_startTime;
  if (official < start) return pace ? "?'??" : "?.??";
  if (runner.IsClassified()) {
    const CChrono raceTime = official - start;
    return pace ? raceTime.FormatPace(distance) : raceTime.FormatAverage(distance);
  }
  return pace ? "0'00" : "0.00";
}

}  // namespace

std::string CRunner::GetAverageText() const {
  if (m_pCourse == nullptr) return "<err>";
  return AverageOver(*this, GetRaceDistance());
}

// Divides by the race's full distance, where GetAverageText takes the timed distance from
// GetRaceDistance.
std::string CRunner::GetAverageTextForRaceDistance() const {
  if (m_pCourse == nullptr) return "<err>";
  return AverageOver(*this, m_pCourse->m_dDistance);
}

double CRunner::GetRaceDistance() const {
  return m_pCourse != nullptr ? m_pCourse->GetTimedDistance() : 0.0;
}

// True means that distance, raceTime and average are all filled in. On false, raceTime is
// untouched and average is empty, but distance and passings may already hold values.
bool CRunner::ComputeAverage(double& distance, CChrono& raceTime, std::string& average,
                             std::string& passings, int32_t extraLaps) const {
  distance = -1;
  average.clear();
  passings.clear();
  if (!IsClassified()) return false;
  if (m_pCourse->HasDetectors()) {
    const int32_t to = m_pCourse->m_timedSection.m_nToDetector;
    int32_t laps = 0;
    int32_t point = to;
    // -1 stands for no chosen end detector: an arrival detector is looked for first, and a lap
    // detector only if there is none.
    if (to == -1) {
      std::string id;
      CChrono reference;
      if (m_pCourse->FindArrivalDetector(point, id, reference) != nullptr) {
        // An arrival counts once at most: three detections there still give 1, and none gives 0.
        laps = std::min(CountDetections(id, true), 1);
      } else {
        int32_t most = 1;
        static_cast<void>(m_pCourse->FindLapDetector(point, id, most, reference));
        // extraLaps counts only in this branch: 4 detections and an extraLaps of 1 give 5 laps.
        laps = CountDetections(id, true) + extraLaps;
      }
    } else if (m_pCourse->GetDetectorInUse(to) != nullptr) {
      // The pass number comes from the race's settings, not from the runner's own detections.
      laps = m_pCourse->m_timedSection.m_nToPass;
    }
    if (laps != 0) passings = std::to_string(laps);
    distance = m_pCourse->GetToSideDistance(point, laps);
  } else {
    distance = m_pCourse->m_dDistance;
    passings = HasOfficialTime() ? "1" : "0";
  }
  // Written as a negated test so that a NaN distance is refused along with zero and negative ones,
  // before anything is divided by it.
  if (!m_pCourse->HasStartTime() || !(distance > 0)) return false;
  raceTime = GetOfficialTime() - m_pCourse->m_startTime;
  average =
      g_bAveragesAsPace != 0 ? raceTime.FormatPace(distance) : raceTime.FormatAverage(distance);
  return true;
}

std::string CRunner::GetGeneralRankText(bool ordinal) const {
  return RankText(m_wGeneralRank, ordinal, *this);
}

std::string CRunner::GetCategoryRankText(bool ordinal) const {
  return RankText(m_wCategoryRank, ordinal, *this);
}

std::string CRunner::GetSexRankText(bool ordinal) const {
  return RankText(m_wSexRank, ordinal, *this);
}

std::string CRunner::GetPrintRankText(bool ordinal) const {
  return RankText(m_wTeamRankingValue, ordinal, *this);
}

// The order decides when several flags are set: a runner both stopped and disqualified shows DNF.
// DNS is simply what remains when no other case applies.
std::string CRunner::GetStatusText() const {
  if (IsClassified()) return "Finisher";
  if (m_bStopped != 0) return "DNF";
  if (m_bDisqualified != 0) return "DSQ";
  return "DNS";
}

std::string CRunner::GetMarkerName() const {
  return m_pMarker != nullptr ? m_pMarker->m_strName : std::string();
}

std::string CRunner::GetSponsorName() const {
  return m_pSponsor != nullptr ? m_pSponsor->m_strName : std::string();
}

// Stops at the first failure and leaves its text in reason; reason is empty when the result is
// valid.
bool CRunner::CheckResult(std::string& reason) const {
  reason.clear();
  if (!GetOfficialTime().IsSet()) {
    reason = "No chrono";
    return false;
  }
  if (m_pCourse == nullptr) {
    reason = "Internal error: No race";
    return false;
  }
  if (!m_pCourse->HasStartTime()) {
    reason = "Race is not started";
    return false;
  }
  // Lap minimums matter only when the timed section names no end detector (a negative index).
  if (!m_pCourse->HasDetectors() || m_pCourse->m_timedSection.m_nToDetector >= 0) return true;
  for (int32_t i = 0; i < m_pCourse->GetDetectorCount(); ++i) {
    const CDozDetector& detector = m_pCourse->GetDetector(i);
    if (!detector.IsLapDetector()) continue;
    const int32_t n = CountDetections(detector.m_strId, true);
    // No detection at all is accepted here. With a minimum of 3, counts of 0 and 3 pass while 1
    // and 2 fail.
    if (n != 0 && n < detector.m_nMinPassings) {
      reason = WithDetector(32976, "Manque de détections sur un détecteur...", detector.m_strId);
      return false;
    }
  }
  return true;
}

// Returns 0 with reason "OK", or the code of the first check that fails: 1 for no race or too few
// detections, 2 for too many on one intermediate or start detector, 3 for too many arrivals, and
// kCheckBeforeRaceStart. The order of the checks therefore decides which problem is reported.
int32_t CRunner::CheckDetections(std::string& reason) const {
  reason = "OK";
  // Every caller asks for a runner of a race; one without must not pass as valid.
  if (m_pCourse == nullptr) {
    reason = "Internal error: No race";
    return 1;
  }
  if (!m_pCourse->HasDetectors()) return 0;
  const bool started = m_pCourse->HasStartTime();
  const bool classified = IsClassified();
  const int32_t count = m_pCourse->GetDetectorCount();
  // Runs visit on the detectors that pass test, in index order; the first non-zero code ends the
  // loop and is returned.
  const auto detectors = [&](auto&& test, auto&& visit) -> int32_t {
    for (int32_t i = 0; i < count; ++i) {
      const CDozDetector& detector = m_pCourse->GetDetector(i);
      if (!test(detector)) continue;
      if (const int32_t code = visit(detector)) return code;
    }
    return 0;
  };
  const auto intermediate = [](const CDozDetector& d) { return d.IsIntermediate(); };

  int32_t code = detectors(intermediate, [&](const CDozDetector& d) -> int32_t {
    const int32_t n = CountDetections(d.m_strId, false);
    if (n > d.m_nMaxPassings) {
      reason = WithDetector(32974, "Trop de détections sur un détecteur...", d.m_strId);
      return 2;
    }
    // With a minimum of 2, one detection fails even for a runner not yet classified, while none
    // fails only for a classified one. Neither is tested before the race has started.
    if (started &&
        ((n == 0 && classified && d.m_nMinPassings != 0) || (n != 0 && n < d.m_nMinPassings))) {
      reason = WithDetector(32976, "Manque de détections sur un détecteur...", d.m_strId);
      return 1;
    }
    return 0;
  });
  if (code != 0) return code;

  int32_t arrivals = 0;
  detectors([](const CDozDetector& d) { return d.IsArrival(); },
            [&](const CDozDetector& d) -> int32_t {
              // Summed over all arrival detectors, so one detection on each of two gives 2 and
              // fails. Returning 0 keeps the loop going to the last one.
              arrivals += CountDetections(d.m_strId, false);
              return 0;
            });
  if (arrivals > 1) {
    reason = LoadBuiltInResString(32975, "Trop de détections d'arrivée...");
    return 3;
  }

  CChrono arrival;
  bool isArrival = false;
  // Once there is an arrival, the minimum holds without the conditions of the first pass: zero
  // detections now fail too, classified or not.
  if (GetArrivalRaceTime(arrival, isArrival)) {
    code = detectors(intermediate, [&](const CDozDetector& d) -> int32_t {
      if (CountDetections(d.m_strId, true) < d.m_nMinPassings) {
        reason = WithDetector(32976, "Manque de détections sur un détecteur...", d.m_strId);
        return 1;
      }
      return 0;
    });
    if (code != 0) return code;
  }

  code = detectors([](const CDozDetector& d) { return d.IsStart(); },
                   [&](const CDozDetector& d) -> int32_t {
                     // Counted per detector, unlike arrivals: one detection on each of two start
                     // detectors is accepted.
                     if (CountDetections(d.m_strId, true) > 1) {
                       reason = WithDetector(33455, "Trop de détections de départ...", d.m_strId);
                       return 2;
                     }
                     return 0;
                   });
  if (code != 0) return code;

  // A passing refused as earlier than the race's start (a race over midnight timed without the
  // after-midnight setting) leaves the runner without time or rank: it must be seen.
  if (started) {
    for (const auto& passing : m_passings) {
      const CDozDetector* detector = FindPassingDetector(*passing);
      // Passings that match no detector are skipped; the first early one found ends the check.
      if (detector != nullptr && detector->IsBeforeRaceStart(passing->m_time)) {
        reason = std::string(g_bLangFR ? "Détection antérieure au départ sur un détecteur..."
                                        : "Detection before the race's start on a detector...") +
                 " [" + detector->m_strId + "]";
        return kCheckBeforeRaceStart;
      }
    }
  }
  return 0;
}

// Square brackets around the keyword are optional. An unknown keyword gives an empty text, the
// same as a field with no value.
std::string CRunner::GetFieldByKeyword(std::string_view keyword) const {
  // The size test keeps front and back off an empty view. "[NAME]" has 6 characters, so 4 are kept
  // from index 1.
  if (keyword.size() >= 2 && keyword.front() == '[' && keyword.back() == ']') {
    keyword = keyword.substr(1, keyword.size() - 2);
  }
  const std::string key = Folded(std::string(keyword));
  std::string text;
  if (key == "NAME") {
    text = GetFullNameFirstLast(false);
  } else if (key == "NUMBER") {
    if (m_nBib != 0) text = std::to_string(m_nBib);
  } else if (key == "TEAM") {
    if (m_pTeam != nullptr) text = m_pTeam->m_strName;
  } else if (key == "ORG") {
    text = GetMarkerName();
  } else if (key == "RUNNERID") {
    text = Details().m_strRunnerId;
  } else if (key == "TOWN") {
    text = Details().m_strTown;
  } else if (key == "ZIPCODE") {
    text = Details().m_strZipCode;
  } else if (key == "ADDRESS1") {
    text = Details().m_strAddress1;
  } else if (key == "ADDRESS2") {
    text = Details().m_strAddress2;
  } else if (key == "STATE") {
    text = Details().m_strState;
  } else if (key == "COUNTRY") {
    text = Details().m_strCountry;
  } else if (key.starts_with("##")) {
    // A view into key, which must stay unchanged while the labels are compared. The first user
    // field with an equal label wins.
    const std::string_view label = std::string_view(key).substr(2);
    for (int i = 0; i < kUserFieldCount; ++i) {
      if (Folded(GetOriDesc(i).m_strLabel) == label) {
        text = GetUserFieldText(i, WholeSecondsOption());
        break;
      }
    }
  } else if (key.starts_with("#U")) {
    const char* first = key.data() + 2;
    const char* last = key.data() + key.size();
    int number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // Numbers start at 1: "#U3" reads index 2. "#U", "#U0", a number above kUserFieldCount or one
    // too large for an int leave the text empty. Parsing stops at the first non-digit, so "#U3X"
    // also reads field 3.
    if (error == std::errc() && end != first && number >= 1 && number <= kUserFieldCount) {
      text = GetUserFieldText(number - 1, WholeSecondsOption());
    }
  }
  // The value is folded too, so callers get names, towns and user fields in unaccented capitals.
  return Folded(std::move(text));
}
