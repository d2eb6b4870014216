/*
 * Turns a bib typed at the console into a finish time, in two steps. CheckConsoleBib picks the
 * pending time and runs the refusals without giving anything; then GiveConsoleTime or
 * GiveConsoleTimeCrossMode, matching the mode of the check, consumes the pushed time and writes
 * the runner's time. The BibAssignment carried between them holds plain pointers into the
 * document, so the giving step looks the pushed time up again before reading it.
 * BuildConsoleResultLine then formats a runner and a time as one result line.
 */
#include "timing/console_bibs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "detections/result_lines.h"
#include "model/category_table.h"
#include "model/coul_item.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/temp_files.h"

namespace {

// Whether the time is still one of the competition's pushed times: an assignment checked
// earlier may name a time given since, which is gone and must not be read.
bool HoldsPushedTime(CRimboDoc& doc, const CPushedTime* time) {
  const CPushedTimeList& times = doc.GetPushedTimes();
  // Compares addresses only and never dereferences `time`, which may already be dangling.
  return std::any_of(times.begin(), times.end(),
                     [time](const auto& item) { return item.get() == time; });
}

bool RemovePushedTime(CRimboDoc& doc, const CPushedTime* time) {
  CPushedTimeList& times = doc.GetPushedTimes();
  const auto at = std::find_if(times.begin(), times.end(),
                               [time](const auto& item) { return item.get() == time; });
  // Leaves before anything is changed, so a false return means that the reservations are untouched
  // too.
  if (at == times.end()) return false;
  // A reservation never outlives its time.
  std::erase_if(doc.GetReservedTimes(), [time](const auto& r) { return r->m_pPushedTime == time; });
  // The pointer must not be read after this, which is why callers copy m_time beforehand.
  times.erase(at);
  return true;
}

}  // namespace

// Accepts blanks around the number and one leading plus: " +42 " gives 42. "12a", "+ 5", "0", "-3"
// and a number too large for int32_t all give nullopt.
std::optional<int32_t> ParseConsoleBib(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // std::from_chars takes no plus sign, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// Returns the first match, or null. The lane's bib is widened rather than `bib` narrowed, so a
// large number can't match by being cut.
const CCoulItem* FindLaneEntryByBib(CRimboDoc& doc, int32_t bib) {
  for (const auto& item : doc.GetLaneItems())
    if (int32_t{item->m_wBib} == bib) return item.get();
  return nullptr;
}

// The order of the tests decides which refusal is reported when several apply. Only
// ControlBibMismatch and LaterControlBib can be waived through `confirmed`; the other tests are
// run again on each call.
BibAssignment CheckConsoleBib(CRimboDoc& doc, CTimesConsoleModel& model, int32_t bib,
                              bool crossMode, const BibConfirmations& confirmed) {
  BibAssignment a;
  a.bib = bib;
  // Comes before the pending line is read, so that the index and the lines it points into belong
  // to the same fill.
  model.Refill();
  const int32_t pendingLine = model.GetNextPendingLine();
  CPushedTime* pending =
      pendingLine >= 0 ? model.GetLines()[static_cast<size_t>(pendingLine)].time : nullptr;
  // In cross mode a missing time is no refusal. With a pending control bib of 12, typing 12 takes
  // that time, while typing 15 leaves a.time null and the runner is later placed behind the last
  // finisher.
  if (crossMode) {
    if (pending != nullptr && (pending->m_wControlBib == 0 || pending->m_wControlBib == bib))
      a.time = pending;
  } else {
    // This return is what lets the later tests outside cross mode dereference `pending` without
    // checking it.
    if (pending == nullptr) {
      a.check = BibCheck::NoPendingTime;
      return a;
    }
    a.time = pending;
  }
  // Hands back what was found so far along with the reason, such as the runner or the conflicting
  // control bib.
  const auto refuse = [&a](BibCheck check) {
    a.check = check;
    return a;
  };
  if (bib <= 0) return refuse(BibCheck::InvalidBib);
  const CRunnerList& runners = doc.GetRunnerList();
  const auto found = std::find_if(runners.begin(), runners.end(),
                                  [bib](const auto& r) { return r->m_nBib == bib; });
  if (found == runners.end()) return refuse(BibCheck::UnknownRunner);
  a.runner = found->get();
  if (a.runner->IsClassified()) {
    const CCoulItem* lane = FindLaneEntryByBib(doc, bib);
    if (lane != nullptr && lane->m_bEntered == 1) a.lane = lane;
    return refuse(BibCheck::Classified);
  }
  const CCourse* race = a.runner->m_pCourse;
  if (race == nullptr) return refuse(BibCheck::NoRace);
  if (!crossMode) {
    // Pending control bib 12 and typed bib 15 stop here until confirmed; a control bib of 0 means
    // none was recorded and passes.
    if (pending->m_wControlBib != 0 && pending->m_wControlBib != bib && !confirmed.controlBib) {
      a.controlBib = pending->m_wControlBib;
      return refuse(BibCheck::ControlBibMismatch);
    }
    if (!confirmed.laterControlBib) {
      const auto& lines = model.GetLines();
      // Starts after the pending line: a match further down means this bib has its own time
      // coming, so taking the pending one needs a confirmation.
      for (size_t i = static_cast<size_t>(pendingLine) + 1; i < lines.size(); ++i)
        if (lines[i].time->m_wControlBib == bib) return refuse(BibCheck::LaterControlBib);
    }
  }
  if (!race->HasStartTime()) return refuse(BibCheck::RaceNotStarted);
  if (!crossMode) {
    // A single detector is noted in the result; with several, the choice can't be made from the
    // bib alone.
    if (race->GetDetectorCount() > 1) return refuse(BibCheck::SeveralDetectors);
    if (race->GetDetectorCount() == 1) a.detector = race->GetDetector(0).m_strId;
  }
  // A time equal to the start passes; only an earlier one is refused.
  if (a.time != nullptr && a.time->m_time < race->m_startTime)
    return refuse(BibCheck::StartAfterTime);
  return a;
}

// Returns false with the document unchanged if the check wasn't Ok or the pushed time has gone
// since.
bool GiveConsoleTime(CRimboDoc& doc, const BibAssignment& checked) {
  if (checked.check != BibCheck::Ok || checked.runner == nullptr || checked.time == nullptr)
    return false;
  if (!HoldsPushedTime(doc, checked.time)) return false;
  // Copied out first, since the removal below may destroy the pushed time.
  const CChrono time = checked.time->m_time;
  if (!RemovePushedTime(doc, checked.time)) return false;
  checked.runner->SetRawTime(time);
  doc.RecomputeRunnerRanks();
  checked.runner->UpdatePersonalRecordFlag();
  return true;
}

// The latest official time among the race's classified runners, or the race's start time when
// there are none yet: finishers at 10:40:00 and 10:42:05 give 10:42:05.
CChrono GetRaceLastTime(const CRimboDoc& doc, const CCourse& race) {
  std::optional<CChrono> last;
  for (const auto& runner : doc.GetRunnerList()) {
    if (runner->m_pCourse != &race || !runner->IsClassified()) continue;
    const CChrono official = runner->GetOfficialTime();
    if (!last || *last < official) last = official;
  }
  return last ? *last : race.m_startTime;
}

// Sets the official time where GiveConsoleTime sets the raw one, and accepts a null time.
bool GiveConsoleTimeCrossMode(CRimboDoc& doc, const BibAssignment& checked) {
  if (checked.check != BibCheck::Ok || checked.runner == nullptr ||
      checked.runner->m_pCourse == nullptr)
    return false;
  if (checked.time != nullptr) {
    if (!HoldsPushedTime(doc, checked.time)) return false;
    const CChrono time = checked.time->m_time;
    if (!RemovePushedTime(doc, checked.time)) return false;
    checked.runner->SetOfficialTime(time);
    return true;
  }
  // Right behind the race's last finisher: the same time, one day count further, so that
  // bibs typed in a row keep their order.
  const CChrono last = GetRaceLastTime(doc, *checked.runner->m_pCourse);
  checked.runner->SetOfficialTime(last);
  // Read back after SetOfficialTime, so that whatever that call did to the raw time is kept and
  // only the day count differs: a last count of 0 becomes 1.
  CChrono raw = checked.runner->GetRawTime();
  raw.SetDayCount(last.GetDayCount() + 1);
  checked.runner->SetRawTime(raw);
  return true;
}

// Fields are positional and each ends with a backslash, the last included, so adding or moving one
// shifts those behind it. A runner without a race still gets a full line.
std::string BuildConsoleResultLine(const CRimboDoc& doc, const CRunner& runner,
                                   const CChrono& time) {
  std::string line = "RES:1 ";
  const auto field = [&line](std::string_view text) {
    line += text;
    line += '\\';
  };
  const auto number = [&field](int32_t value) { field(std::to_string(value)); };
  const CCourse* race = runner.m_pCourse;
  field("07");
  field(MakeUniqueId());
  field("1");
  char distance[64];
  // Three decimals, so 10 is written "10.000"; no race gives "0.000".
  std::snprintf(distance, sizeof distance, "%.3lf", race != nullptr ? race->m_dDistance : 0.0);
  field(distance);
  field(ToResultField(runner.GetNation().empty() ? doc.GetNation() : runner.GetNation()));
  field(ToResultRaceField(race != nullptr ? race->m_strName : std::string()));
  number(runner.m_wGeneralRank);
  number(runner.m_wCategoryRank);
  number(runner.m_wSexRank);
  number(runner.m_nBib);
  field(ToResultField(runner.m_strLastName));
  field(ToResultField(runner.m_strFirstName));
  field(ToResultField(GetSexLabel(runner.m_wSex)));
  const CCategoryTable& categories =
      race != nullptr ? race->GetCategories(doc.GetCategories()) : doc.GetCategories();
  field(ToResultField(runner.GetCategoryAbbreviation(categories)));
  field(ToResultField(runner.GetCategoryName(categories)));
  field(ToResultField(runner.GetTeamName()));
  const CChrono start = race != nullptr ? race->m_startTime : CChrono();
  // Net time: 10:45:00 with a 10:00:00 start and a five-minute handicap leaves 40 minutes.
  field((time - start - runner.GetHandicap()).FormatHMS());
  field("xx");
  field("3");
  // Empty fields still write their separator, which holds the positions of those that follow.
  field("");
  field("");
  // The count goes ahead of the user fields, telling how many come before the marker name.
  field("#U" + std::to_string(CRunner::kUserFieldCount));
  for (int i = 0; i < CRunner::kUserFieldCount; ++i) field(ToResultField(runner.GetUserField(i)));
  field(ToResultField(runner.GetMarkerName()));
  return line;
}
