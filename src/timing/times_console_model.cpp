/*
 * Presents the competition's pushed times as numbered console lines and carries out the edits on
 * them. Refill rebuilds the lines from the lists, and edits that change the times or reservations
 * go to those lists first, with the lines brought into step afterwards. A line holds a plain
 * pointer to a time the list owns, so after a change made elsewhere Refill must run before line
 * texts or colours are read. Reservations point at their time in the same way and are erased with
 * it.
 */
#include "timing/times_console_model.h"

#include <algorithm>
#include <cstdio>

#include "model/course.h"
#include "model/runner.h"
#include "operations/keypad_capture.h"

namespace {

constexpr const char* kBeforeStartText = "??:??:??.??";

constexpr ui::Color kWhite = ui::Rgb(255, 255, 255);
constexpr ui::Color kBlack = ui::Rgb(0, 0, 0);
constexpr ui::Color kReservedColor = ui::Rgb(192, 0, 0);
constexpr ui::Color kControlBibColor = ui::Rgb(0, 128, 0);
constexpr ui::Color kSelectedBack = ui::Rgb(0, 0, 128);

}  // namespace

bool IsConsoleRace(const CCourse& race) {
  return race.HasStartTime() && (!race.HasDetectors() || race.IsClassicDetectorRace());
}

// With 11 classified runners and three times, the second reserved under 13, the lines get 12, -13
// and 14. Pending numbers follow the classified count, while a reserved line keeps the number
// stored in its reservation.
void CTimesConsoleModel::Refill() {
  m_lines.clear();
  if (m_pTimes == nullptr) return;
  int32_t counter = 0;
  if (m_pRunners != nullptr)
    counter = static_cast<int32_t>(std::count_if(m_pRunners->begin(), m_pRunners->end(),
                                                 [](const auto& r) { return r->IsClassified(); }));
  m_lines.reserve(m_pTimes->size());
  for (const auto& time : *m_pTimes) {
    ++counter;
    const CReservedChrono* reservation = FindReservation(time.get());
    m_lines.push_back(
        {time.get(), reservation != nullptr ? -int32_t{reservation->m_wNumber} : counter});
  }
}

// Reads the lines as last filled, so callers that need current numbers refill first.
int32_t CTimesConsoleModel::GetNextPendingLine() const {
  for (size_t i = 0; i < m_lines.size(); ++i)
    if (m_lines[i].number > 0) return static_cast<int32_t>(i);
  return -1;
}

// Matches by address, not by time value, so two captures of the same instant keep separate
// reservations.
CReservedChrono* CTimesConsoleModel::FindReservation(const CPushedTime* time) const {
  if (m_pReservations == nullptr || time == nullptr) return nullptr;
  for (const auto& reservation : *m_pReservations)
    if (reservation->m_pPushedTime == time) return reservation.get();
  return nullptr;
}

bool CTimesConsoleModel::Contains(const CPushedTime* time) const {
  return m_pTimes != nullptr &&
         std::any_of(m_pTimes->begin(), m_pTimes->end(),
                     [time](const auto& item) { return item.get() == time; });
}

std::string CTimesConsoleModel::GetTimeText(const CChrono& time, const CCourse* race) {
  // A time equal to the start also falls through to the before-start text, since the comparison is
  // strict.
  if (race == nullptr) return time.FormatClockTimeFractionDays();
  // An unset start sorts after every time: the time then reads as before the start.
  if (time > race->m_startTime) return (time - race->m_startTime).Format();
  return kBeforeStartText;
}

std::string CTimesConsoleModel::GetLineText(int32_t line, const CCourse* race) const {
  if (line < 0 || line >= GetLineCount()) return {};
  const TimesConsoleLine& l = m_lines[static_cast<size_t>(line)];
  const std::string time = GetTimeText(l.time->m_time, race);
  char text[160];
  // Three digits are a minimum width: 7 prints as 007 and 1234 in full. The sign only picks the
  // form, so -12 prints as (012).
  if (l.number >= 0)
    std::snprintf(text, sizeof text, "%03d> %s", l.number, time.c_str());
  else
    std::snprintf(text, sizeof text, "(%03d) %s", -l.number, time.c_str());
  std::string result = text;
  if (l.time->m_wControlBib != 0) {
    std::snprintf(text, sizeof text, " (%03d)", int{l.time->m_wControlBib});
    result += text;
  }
  return result;
}

bool CTimesConsoleModel::GetLineColors(int32_t line, bool selected, ui::Color& text,
                                       ui::Color& back) const {
  if (line < 0 || line >= GetLineCount()) return false;
  const TimesConsoleLine& l = m_lines[static_cast<size_t>(line)];
  ui::Color kind = kBlack;
  ui::Color selectedBack = kSelectedBack;
  // A reservation takes precedence over a control bib. When selected, either kind keeps its own
  // colour as the background under white text.
  if (l.number < 0) {
    kind = selectedBack = kReservedColor;
  } else if (l.time->m_wControlBib != 0) {
    kind = selectedBack = kControlBibColor;
  }
  text = selected ? kWhite : kind;
  back = selected ? selectedBack : kWhite;
  return true;
}

std::vector<CPushedTime*> CTimesConsoleModel::AddTimes(int32_t count, const CChrono& time) {
  std::vector<CPushedTime*> added;
  if (m_pTimes == nullptr || count <= 0) return added;
  Refill();
  int32_t counter = 0;
  if (m_pRunners != nullptr)
    counter = static_cast<int32_t>(std::count_if(m_pRunners->begin(), m_pRunners->end(),
                                                 [](const auto& r) { return r->IsClassified(); }));
  // Continues after the lines already there: 11 classified runners and 2 lines make the first new
  // number 14.
  counter += GetLineCount();
  CChrono working = time;
  for (int32_t i = 0; i < count; ++i) {
    auto pushed = std::make_unique<CPushedTime>(working, uint16_t{0});
    // Stepping after each copy gives the first one exactly the captured time; three copies from
    // .000 carry .000, .001 and .002.
    AdvanceOneMillisecond(working);
    added.push_back(pushed.get());
    // The plain pointer is recorded before ownership moves into the list; the move does not
    // relocate the time itself, so it stays valid.
    m_lines.push_back({pushed.get(), ++counter});
    m_pTimes->push_back(std::move(pushed));
  }
  return added;
}

CTimesConsoleModel::DeleteResult CTimesConsoleModel::DeleteLine(int32_t line, int32_t& select) {
  select = -1;
  if (m_pTimes == nullptr || line < 0 || line >= GetLineCount()) return DeleteResult::Nothing;
  CPushedTime* time = m_lines[static_cast<size_t>(line)].time;
  const bool reserved = m_lines[static_cast<size_t>(line)].number < 0;
  // Compares addresses only, so a line whose time has already left the list is detected without
  // reading through its pointer.
  if (!Contains(time)) {
    // The line was older than the list: show the list as it is now.
    Refill();
    select = GetLineCount() - 1;
    return DeleteResult::Nothing;
  }
  if (reserved) {
    // The reservation is looked up first: without it nothing changes, so that the list and
    // the competition do not part.
    CReservedChronoList* reservations = m_pReservations;
    const auto owns = [time](const auto& r) { return r->m_pPushedTime == time; };
    if (reservations == nullptr ||
        std::none_of(reservations->begin(), reservations->end(), owns)) {
      Refill();
      select = std::min(line, GetLineCount() - 1);
      return DeleteResult::LostReservation;
    }
    std::erase_if(*reservations, owns);
  } else if (m_pReservations != nullptr) {
    // A reservation must never outlive its time.
    std::erase_if(*m_pReservations, [time](const auto& r) { return r->m_pPushedTime == time; });
  }
  std::erase_if(*m_pTimes, [time](const auto& item) { return item.get() == time; });
  Refill();
  if (GetLineCount() > 0) select = line > 0 ? std::min(line - 1, GetLineCount() - 1) : 0;
  return DeleteResult::Deleted;
}

int32_t CTimesConsoleModel::DuplicateLine(int32_t line) {
  if (m_pTimes == nullptr || line < 0 || line >= GetLineCount()) return -1;
  CPushedTime* time = m_lines[static_cast<size_t>(line)].time;
  const auto at = std::find_if(m_pTimes->begin(), m_pTimes->end(),
                               [time](const auto& item) { return item.get() == time; });
  if (at == m_pTimes->end()) {
    Refill();
    return -1;
  }
  const auto inserted =
      m_pTimes->insert(at + 1, std::make_unique<CPushedTime>(time->m_time, uint16_t{0}));
  Refill();
  // Refill makes one line per time in list order, so the place in the list is the line number. It
  // leaves the times list alone, which keeps the iterator valid.
  return static_cast<int32_t>(inserted - m_pTimes->begin());
}

int32_t CTimesConsoleModel::ReserveNextPending() {
  if (m_pReservations == nullptr) return 0;
  Refill();
  const int32_t line = GetNextPendingLine();
  if (line < 0) return 0;
  const TimesConsoleLine& l = m_lines[static_cast<size_t>(line)];
  // Copied out because the Refill below clears the lines and leaves the reference dangling.
  // Pending numbers are above 0, so 0 is free to mean that nothing waits.
  const int32_t number = l.number;
  m_pReservations->push_back(
      std::make_unique<CReservedChrono>(static_cast<uint16_t>(number), l.time));
  Refill();
  return number;
}

CTimesConsoleModel::ReleaseResult CTimesConsoleModel::ReleaseReservation(int32_t line) {
  if (m_pReservations == nullptr || line < 0 || line >= GetLineCount() ||
      m_lines[static_cast<size_t>(line)].number >= 0)
    return ReleaseResult::Nothing;
  const CPushedTime* time = m_lines[static_cast<size_t>(line)].time;
  const auto owns = [time](const auto& r) { return r->m_pPushedTime == time; };
  // The time is only compared by address, so an outdated line matches nothing and ends as
  // NoReservation, with the lines refilled either way.
  const size_t removed = std::erase_if(*m_pReservations, owns);
  Refill();
  return removed != 0 ? ReleaseResult::Released : ReleaseResult::NoReservation;
}

CTimesConsoleModel::ControlDue CTimesConsoleModel::GetControlDue() const {
  ControlDue due;
  if (m_pTimes == nullptr) return due;
  int32_t count = 0;
  // Walks the competition's list directly and needs no refill. For pending, reserved, pending,
  // then pending with control bib 45, it returns bib 45 and count 2; a control bib on a reserved
  // time is passed over.
  for (const auto& time : *m_pTimes) {
    if (FindReservation(time.get()) != nullptr) continue;
    if (time->m_wControlBib != 0) {
      due.bib = time->m_wControlBib;
      due.count = count;
      return due;
    }
    ++count;
  }
  return due;
}

CTimesConsoleModel::ControlBibResult CTimesConsoleModel::SetControlBib(int32_t line, int32_t bib) {
  // The time must still be in the list before it is written to.
  if (line < 0 || line >= GetLineCount() || !Contains(m_lines[static_cast<size_t>(line)].time))
    return ControlBibResult::NoLine;
  if (bib < 0 || bib > 0xFFFF) return ControlBibResult::OutOfRange;
  CPushedTime* time = m_lines[static_cast<size_t>(line)].time;
  // Zero is exempt because many lines may go without a control bib. The line itself is skipped, so
  // setting its present bib again succeeds; reserved lines count as carriers too.
  if (bib != 0)
    for (const TimesConsoleLine& other : m_lines)
      if (other.time != time && other.time->m_wControlBib == bib)
        return ControlBibResult::AlreadyInList;
  time->m_wControlBib = static_cast<uint16_t>(bib);
  return ControlBibResult::Set;
}

CChrono CTimesConsoleModel::CutToHundredths(const CChrono& reading) {
  CChrono cut = reading;
  const int32_t days = cut.GetDayCount();
  // Integer division drops the last digit, so 457 ms becomes 450. The day count is read before
  // this call and put back after it, so the result keeps the day of the reading.
  cut.SetTime(0, 0, reading.GetSecondsField(), reading.GetMilliseconds() / 10 * 10);
  cut.SetDayCount(days);
  return cut;
}

std::string CTimesConsoleModel::GetClockLabelText(const CCourse* race, const CChrono& now) {
  if (race == nullptr) return now.FormatClockTime();
  if (!race->HasStartTime()) return ".. .. ..";
  // At the very instant of the start the placeholder is still shown.
  if (race->m_startTime < now) return (now - race->m_startTime).FormatHMSTruncated();
  return kBeforeStartText;
}

void InsertPushedTimesInOrder(CPushedTimeList& times, const CChrono& arrival, int32_t count) {
  // After every time equal to the arrival: before the first later one, at the end when the
  // last is not later.
  auto at = times.end();
  // Checking the last time first spares the search for the usual late arrival, and the empty test
  // must precede back(). Adding 20 to 10, 20, 20, 30 goes in before 30.
  if (!times.empty() && arrival < times.back()->m_time)
    at = std::find_if(times.begin(), times.end(),
                      [&arrival](const auto& item) { return arrival < item->m_time; });
  std::vector<std::unique_ptr<CPushedTime>> copies;
  for (int32_t i = 0; i < count; ++i) copies.push_back(std::make_unique<CPushedTime>(arrival, 0));
  // One insertion of the whole block keeps the copies together and uses the position only once, as
  // inserting may invalidate it. A count of 0 or less inserts nothing.
  times.insert(at, std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
}
