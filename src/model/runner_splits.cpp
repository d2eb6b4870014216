// A runner's time over a section of its race, its race time with penalties and the race's time
// expression, the personal-record flag, and its ranks and gaps at a split or a passing.

#include <cctype>

#include "model/course.h"
#include "model/passings_aside.h"
#include "model/delta_chronos.h"
#include "model/doz_detector.h"
#include "model/full_ranges.h"
#include "model/interm_desc.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/text_utils.h"

namespace {

// Last name followed by first name, byte by byte: the order of equal split times.
bool NameBefore(const CRunner& a, const CRunner& b) {
  // Joins the two names before comparing, so last name AB with first name C equals last name A
  // with first name BC.
  return (a.m_strLastName + a.m_strFirstName) < (b.m_strLastName + b.m_strFirstName);
}

// Adds one runner that is ahead to the ranks of self. The category rank moves only inside the same
// sex, so equal category codes of two sexes never meet. The callers start the ranks at 1.
void CountAhead(const CRunner& self, const CRunner& other, CFullRanges& ranks) {
  ++ranks.m_nGeneral;
  if (other.m_wSex == self.m_wSex) {
    ++ranks.m_nSex;
    if (other.m_wCategory == self.m_wCategory) ++ranks.m_nCategory;
  }
}

bool Excluded(const CRunner& runner, bool excludeStopped, bool excludeDisqualified) {
  return (excludeStopped && runner.m_bStopped != 0) ||
         (excludeDisqualified && runner.m_bDisqualified != 0);
}

}  // namespace

// Appends without clearing, so the caller passes an empty vector. Each new term is a sign and at
// least one more character, which ComputeSplitExpression needs when it reads term[0] and takes the
// rest as the label.
void ParseSplitExpression(std::string_view expression, std::vector<std::string>& terms) {
  std::vector<std::string> pieces;
  SplitString(expression, "£/", pieces);
  for (const std::string& piece : pieces) {
    // "Natation£ -T1" subtracts T1: the sign is read after the blanks that lead the piece.
    const std::string_view whole = TrimWhiteSpace(piece);
    if (!whole.empty() && (whole[0] == '+' || whole[0] == '-')) {
      const std::string_view rest = TrimWhiteSpace(whole.substr(1));
      if (!rest.empty()) terms.push_back(whole[0] + std::string(rest));
    } else if (!whole.empty()) {
      terms.push_back("+" + std::string(whole));
    }
  }
}

// Gives the end of a section as a time laid on the race start, not as a duration; callers subtract
// the race start to get one. A section with a from detector is measured between two passings, one
// without it takes the end time as it is.
bool CRunner::ComputeSplitTime(const CIntermDesc& given, CChrono& time, int32_t& count,
                               std::string& detector, int32_t& number, std::string& error) const {
  time.Clear();
  count = 0;
  detector.clear();
  number = m_nBib;
  if (m_pCourse == nullptr || !m_pCourse->HasDetectors()) {
    error = g_bLangFR ? "Aucun détecteur pour la course du coureur" : "No detector for runner race";
    return false;
  }
  // A pass of -1 (the last one) is resolved on a copy: the race's own section stays as edited.
  CIntermDesc section = given;
  const CChrono& raceStart = m_pCourse->m_startTime;
  // A negative to detector and a to pass of 0 both mean the finish. A named detector that is not
  // in use counts as a missing end passing.
  const bool toFinish = section.m_nToDetector < 0 || section.m_nToPass == 0;
  const CDozDetector* to = toFinish ? nullptr : m_pCourse->GetDetectorInUse(section.m_nToDetector);
  const auto missing = [&](const char* reason) {
    count = 0;
    detector.clear();
    number = 0;
    time.Clear();
    error = reason;
    return false;
  };

  if (section.m_nFromDetector >= 0) {
    const CDozDetector* from = m_pCourse->GetDetectorInUse(section.m_nFromDetector);
    CChrono start;
    bool haveStart = false;
    if (from != nullptr && from->IsStart()) {
      // Without an individual start the runner leaves at the race start plus its handicap:
      // 10:00:00 and 5 minutes give 10:05:00. The next line moves a start before the race start up
      // to it.
      if (!GetIndividualStartTime(start, false)) start = raceStart + m_handicap;
      if (start < raceStart) start = raceStart;
      haveStart = true;
    } else if (from != nullptr) {
      int32_t passNumber = 0;
      haveStart = GetDetectorPassTime(from->m_strId, section.m_nFromPass, start, passNumber, false);
    }
    CChrono end;
    bool haveEnd = false;
    int32_t endCount = 0;
    int32_t endNumber = 0;
    std::string endDetector;
    if (!toFinish) {
      if (to != nullptr) {
        haveEnd = GetDetectorPassTime(to->m_strId, section.m_nToPass, end, endNumber, false);
        endCount = 1;
        endDetector = to->m_strId;
      }
    } else {
      ArrivalInfo info;
      haveEnd = GetArrivalInfo(info, false) && info.HasDetector();
      if (haveEnd) {
        end = info.m_time;
        endCount = info.m_pDetector->IsArrival() ? 1 : info.m_nPassingCount;
        endDetector = info.m_pDetector->m_strId;
        endNumber = info.m_nNumber;
      }
    }
    if (!haveEnd) return missing("No 'to' chrono");
    if (!haveStart) return missing("No 'from' chrono");
    // With a race start of 10:00:00, a section start of 10:05:00 and an end of 10:45:00 the result
    // is 10:40:00, and subtracting the race start again gives the 40 minutes.
    time = raceStart + (end - start);
    count = endCount;
    detector = endDetector;
    number = endNumber;
    return true;
  }

  if (!toFinish) {
    int32_t passNumber = 0;
    if (to == nullptr ||
        !GetDetectorPassTime(to->m_strId, section.m_nToPass, time, passNumber, true)) {
      return missing("No 'to' chrono");
    }
    number = passNumber;
    // Read after the lookup, because a pass of -1 has by then been replaced in the copy by the
    // actual one.
    count = section.m_nToPass;
    detector = to->m_strId;
    return true;
  }
  ArrivalInfo info;
  if (!GetArrivalInfo(info, true) || !info.HasDetector()) return missing("No 'to' chrono");
  time = info.m_time;
  count = info.m_pDetector->IsArrival() ? 1 : info.m_nPassingCount;
  detector = info.m_pDetector->m_strId;
  number = info.m_nNumber;
  return true;
}

CChrono CRunner::GetTimeBetweenPassings(int32_t fromDetector, int32_t fromPass, int32_t toDetector,
                                        int32_t toPass) const {
  if (m_bDisqualified != 0 || m_bStopped != 0) return {};
  if (m_pCourse == nullptr || !m_pCourse->HasDetectors()) return {};
  const int32_t detectorCount = m_pCourse->GetDetectorCount();
  // Only indexes past the end are refused. Negative ones are valid and mean the race start on the
  // from side and the finish on the to side.
  if (fromDetector >= detectorCount || toDetector >= detectorCount) return {};
  const CChrono& raceStart = m_pCourse->m_startTime;
  const bool toFinish = toDetector < 0 || toPass == 0;
  int32_t number = 0;

  CChrono end;
  if (toFinish) {
    ArrivalInfo info;
    // A finish taken at a detector that is not an arrival does not count here, while
    // ComputeSplitTime accepts it.
    if (!GetArrivalInfo(info, true) || !info.HasDetector() || !info.m_pDetector->IsArrival()) {
      return {};
    }
    end = info.m_time;
  } else if (!GetDetectorPassTime(m_pCourse->GetDetector(toDetector).m_strId, toPass, end, number,
                                  true)) {
    return {};
  }

  if (fromDetector < 0) return end - raceStart;
  const CDozDetector& from = m_pCourse->GetDetector(fromDetector);
  CChrono start;
  if (!GetDetectorPassTime(from.m_strId, fromPass, start, number, true)) {
    // Without a start passing the runner left with the race; its handicap is already taken
    // from the end, so it counts once, as in the section time.
    if (!toFinish || !from.IsStart()) return {};
    start = raceStart;
  }
  return end - start;
}

// Sums the signed split durations into plus and minus: the terms +Bike and -T1 with 60 and 2
// minutes give a plus of 60 and a minus of 2. An unknown label stops the loop with the earlier
// terms already added, so the sums are usable only after true.
bool CRunner::ComputeSplitExpression(std::string_view expression, CChrono& plus, CChrono& minus,
                                     int32_t& count, std::string* missingTerm) const {
  count = 0;
  plus.Clear();
  minus.Clear();
  if (expression.empty() || m_pCourse == nullptr) return false;
  std::vector<std::string> terms;
  ParseSplitExpression(expression, terms);
  for (const std::string& term : terms) {
    const char sign = term[0];
    const std::string_view name = std::string_view(term).substr(1);
    const CTriClassement* definition = nullptr;
    for (const CTriClassement& split : m_pCourse->m_splits) {
      if (EqualsNoCase(TrimWhiteSpace(split.m_strLabel), name)) {
        definition = &split;
        break;
      }
    }
    if (definition == nullptr) {
      if (missingTerm != nullptr) *missingTerm = std::string(name);
      return false;
    }
    CChrono time;
    int32_t splitCount = 0, number = 0;
    std::string detector, error;
    // Stays unset when the runner has no time for this section. The term then brings a count of 0,
    // and the expression still succeeds.
    CChrono d;
    if (ComputeSplitTime(definition->m_section, time, splitCount, detector, number, error)) {
      d = time - m_pCourse->m_startTime;
    }
    if (sign == '+') {
      plus = plus + d;
      count += splitCount;
    } else {
      minus = minus + d;
      count -= splitCount;
    }
  }
  return true;
}

void CRunner::RecomputeResults() {
  if (m_pCourse == nullptr || !m_pCourse->HasDetectors()) return;
  // Passings set aside under another race or mark may count now.
  static_cast<void>(ReconsiderPassingsAside(*this));
  if (!ArePassingsSorted()) SortPassings();

  CChrono plus, minus;
  int32_t expressionCount = 0;
  if (!m_pCourse->m_strTimeExpression.empty()) {
    std::string term;
    if (!ComputeSplitExpression(m_pCourse->m_strTimeExpression, plus, minus, expressionCount,
                                &term)) {
      // A half-applied expression would give a plausible but wrong race time: leave it out
      // and tell the timekeeper once per race and term.
      plus.Clear();
      minus.Clear();
      expressionCount = 0;
      // The reported term is kept on the race, which its runners share, so one mistake is logged
      // once and not for each runner. A successful expression clears it, and the same term is then
      // reported again if it breaks later.
      if (m_pCourse->m_strReportedBadTerm != term) {
        m_pCourse->m_strReportedBadTerm = term;
        LogMessage(LOG_ERROR | LOG_WINDOW,
                   "Race '%s': the time expression term '%s' names no split definition; race "
                   "times are computed without the expression",
                   "Course '%s' : le terme '%s' de l'expression de temps ne correspond à aucun "
                   "temps intermédiaire ; les temps sont calculés sans l'expression",
                   m_pCourse->m_strName.c_str(), term.c_str());
      }
    } else {
      m_pCourse->m_strReportedBadTerm.clear();
    }
  }

  CChrono time;
  int32_t count = 0, number = 0;
  std::string detector, error;
  if (ComputeSplitTime(m_pCourse->m_timedSection, time, count, detector, number, error)) {
    if (m_manualPenalty.IsSet()) time = time + m_manualPenalty;
    if (m_autoPenalty.IsSet()) time = time + m_autoPenalty;
  }
  // No time must leave no official time, whatever handicap and penalty the runner has.
  if (time.IsSet()) {
    SetOfficialTime(time);
  } else {
    ClearRawTime();
  }
  m_nLapCount = count + expressionCount + GetUserFieldIntByLabel("Stayers.FreeLaps");
  m_strEndPoint = detector;
  m_nEndNumber = number;
  // Corrects the official time only when there is one. From 11:00:00, a plus of 10 minutes and a
  // minus of 2 minutes lead to 11:08:00.
  if (plus.IsSet() && GetOfficialTime().IsSet()) SetOfficialTime(GetOfficialTime() + plus);
  if (minus.IsSet() && GetOfficialTime().IsSet()) SetOfficialTime(GetOfficialTime() - minus);
}

// Writes O when the personal best is beaten, N when it is not, and an empty text when there is
// nothing to compare. The result is true only for O, so the field alone tells N from empty.
bool CRunner::UpdatePersonalRecordFlag() {
  const int field = FindUserFieldIndex("PRECORD");
  if (field < 0) return false;
  const CChrono best = GetPersonalBestTime();
  if (m_pCourse == nullptr || !m_pCourse->HasStartTime() || !best.IsSet()) {
    SetUserField(field, "");
    return false;
  }
  const CChrono& raceStart = m_pCourse->m_startTime;
  CChrono d;
  if (m_pCourse->HasDetectors()) {
    CIntermDesc section(-1, 1, -1, 1);
    bool penalties = true;
    for (const CTriClassement& split : m_pCourse->m_splits) {
      if (split.m_strLabel != "PBT") continue;
      section = split.m_section;
      penalties = split.m_bIncludePenalties != 0;
      break;
    }
    CChrono time;
    int32_t count = 0, number = 0;
    std::string detector, error;
    if (!ComputeSplitTime(section, time, count, detector, number, error)) {
      SetUserField(field, "");
      return false;
    }
    d = time - raceStart;
    if (penalties) {
      if (m_manualPenalty.IsSet()) d = d + m_manualPenalty;
      if (m_autoPenalty.IsSet()) d = d + m_autoPenalty;
    }
  } else {
    const CChrono official = GetOfficialTime();
    if (!official.IsSet()) {
      SetUserField(field, "");
      return false;
    }
    d = official - raceStart;
  }
  // Equalling the best is not enough: with a best of 40:00, a section of 39:30 plus a penalty of
  // 30 seconds makes 40:00 and gives N.
  const bool beaten = d.IsSet() && d < best;
  SetUserField(field, beaten ? "O" : "N");
  return beaten;
}

// Takes the stored result of the first flagged split; slot i of m_splitResults belongs to
// definition i of the race. True means that such a split is defined, the time itself is not
// tested.
bool CRunner::GetLogicaActualTime(CChrono& time) const {
  if (m_pCourse == nullptr || !m_pCourse->HasDetectors()) return false;
  for (size_t slot = 0; slot < m_pCourse->m_splits.size(); ++slot) {
    if (m_pCourse->m_splits[slot].m_bLogicaActualTime == 0) continue;
    time = m_splitResults[slot].m_time;
    return true;
  }
  return false;
}

// Looks for a stored split from the start detector to the finish and computes nothing. The race
// needs a start and an arrival detector; of several starts the last is used.
bool CRunner::GetStartToFinishSplitTime(CChrono& time) const {
  if (m_pCourse == nullptr) return false;
  int32_t start = -1;
  bool arrival = false;
  for (int32_t i = 0; i < m_pCourse->GetDetectorCount(); ++i) {
    const CDozDetector& detector = m_pCourse->GetDetector(i);
    if (detector.IsStart()) start = i;
    if (detector.IsArrival()) arrival = true;
  }
  if (start < 0 || !arrival) return false;
  const CIntermDesc wanted(start, 1, -1, 1);
  for (size_t slot = 0; slot < m_pCourse->m_splits.size(); ++slot) {
    if (m_pCourse->m_splits[slot].m_section != wanted) continue;
    time = m_splitResults[slot].m_time;
    return true;
  }
  return false;
}

// Ranks this runner by section time within its race and returns the leader, or nullptr when this
// runner has no time to rank. Equal times are ordered by name. With 30:00 against 28:00, 29:00 and
// 31:00 the general rank is 3, and the gaps are taken to 28:00 and 29:00.
const CRunner* CRunner::ComputeSplitRanks(const CRunnerList& runners, bool excludeStopped,
                                          bool excludeDisqualified, const CIntermDesc& section,
                                          CChrono& time, CFullRanges& ranks,
                                          CDeltaChronos& gaps) const {
  time.Clear();
  ranks.Reset();
  if (Excluded(*this, excludeStopped, excludeDisqualified)) return nullptr;
  if (m_pCourse == nullptr || !m_pCourse->HasStartTime()) return nullptr;
  const auto at = [&section](const CRunner& runner) {
    return runner.GetTimeBetweenPassings(section.m_nFromDetector, section.m_nFromPass,
                                         section.m_nToDetector, section.m_nToPass);
  };
  const CChrono t = at(*this);
  time = t;
  if (!t.IsSet()) return nullptr;
  ranks.m_nGeneral = ranks.m_nSex = ranks.m_nCategory = 1;
  CChrono best = t;
  CChrono ahead;
  const CRunner* leader = this;
  for (const auto& other : runners) {
    if (other.get() == this || other->m_pCourse != m_pCourse) continue;
    if (Excluded(*other, excludeStopped, excludeDisqualified)) continue;
    const CChrono r = at(*other);
    if (!r.IsSet()) continue;
    if (!(r < t || (r == t && NameBefore(*other, *this)))) continue;
    CountAhead(*this, *other, ranks);
    if (r < best) {
      best = r;
      leader = other.get();
    }
    // Keeps the latest of the times placed ahead, that of the runner directly in front.
    if (!ahead.IsSet() || ahead < r) ahead = r;
  }
  gaps.m_first = gaps.Gap(t, best);
  if (ahead.IsSet()) gaps.m_second = gaps.Gap(t, ahead);
  return leader;
}

// Ranks by the time at one passing of a detector. Equal times share a rank here: with 20:00
// against 18:00 and another 20:00 the general rank is 2. The exclusion flags and the ranking mark
// are tested on the other runners, not on this one.
bool CRunner::ComputePassingRanks(const CRunnerList& runners, bool excludeStopped,
                                  bool excludeDisqualified, bool fromIndividualStart,
                                  std::string_view detector, int32_t pass, CChrono& time,
                                  CFullRanges& ranks, CDeltaChronos& gaps) const {
  time.Clear();
  ranks.Reset();
  if (m_pCourse == nullptr || !m_pCourse->HasStartTime()) return false;
  const auto at = [&](const CRunner& runner, CChrono& value) {
    // Each runner gets its own copy of the pass, because the lookup can replace -1 by that
    // runner's last pass, which must not reach the next runner.
    int32_t ownPass = pass;
    int32_t number = 0;
    if (!runner.GetDetectorPassTime(detector, ownPass, value, number, true)) return false;
    CChrono start;
    if (fromIndividualStart && runner.GetIndividualStartTime(start, true)) {
      value = value - start;
    } else {
      value = value - runner.m_pCourse->m_startTime;
    }
    return true;
  };
  CChrono t;
  if (!at(*this, t)) return false;
  time = t;
  ranks.m_nGeneral = ranks.m_nSex = ranks.m_nCategory = 1;
  CChrono best = t;
  CChrono ahead;
  for (const auto& other : runners) {
    if (other.get() == this || other->m_pCourse != m_pCourse || other->m_bRankingMark != 0) {
      continue;
    }
    if (Excluded(*other, excludeStopped, excludeDisqualified)) continue;
    CChrono q;
    if (!at(*other, q)) continue;
    if (q < best) best = q;
    if (q < t) {
      CountAhead(*this, *other, ranks);
      if (!ahead.IsSet() || ahead < q) ahead = q;
    }
  }
  // Both gaps need somebody ahead. With a rank of 1 they keep the values the caller passed in.
  if (ranks.m_nGeneral != 1) {
    gaps.m_first = gaps.Gap(t, best);
    gaps.m_second = gaps.Gap(t, ahead);
  }
  return true;
}

// Stopped and disqualified runners are excluded from the ranking. When the label is unknown or
// there is no time, the ranks and gaps stay as they were.
bool CRunner::GetSplitResultByLabel(const CRunnerList& runners, std::string_view label,
                                    CChrono& time, CFullRanges& ranks, CDeltaChronos& gaps) const {
  time.Clear();
  if (m_pCourse == nullptr) return false;
  CIntermDesc section;
  if (!m_pCourse->FindSplitDefinition(label, section)) return false;
  time = GetTimeBetweenPassings(section.m_nFromDetector, section.m_nFromPass, section.m_nToDetector,
                                section.m_nToPass);
  if (!time.IsSet()) return false;
  return ComputeSplitRanks(runners, true, true, section, time, ranks, gaps) != nullptr;
}
