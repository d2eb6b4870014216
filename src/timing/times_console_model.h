#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/chrono.h"
#include "model/pushed_time.h"
#include "model/runner_list.h"
#include "ui/ui_types.h"

class CCourse;

/// One line of the finish console: a captured time and its arrival number (above 0: waiting
/// for a bib; below 0: reserved, minus the reservation number).
struct TimesConsoleLine {
  CPushedTime* time = nullptr;
  int32_t number = 0;
};

/// The captured times of the finish console as the timekeeper sees them: numbered on from the
/// count of classified runners, in the order of the competition's pushed times. The numbers are
/// never stored: every refill computes them again. The model works on the competition's lists
/// and is used with the competition locked.
class CTimesConsoleModel {
 public:
  /// The console's lists (not owned).
  void SetLists(const CRunnerList* runners, CPushedTimeList* times,
                CReservedChronoList* reservations) {
    m_pRunners = runners;
    m_pTimes = times;
    m_pReservations = reservations;
  }

  /// Numbers the pushed times again from the classified count; a reserved time takes minus
  /// its reservation number but still uses up a position.
  void Refill();
  const std::vector<TimesConsoleLine>& GetLines() const { return m_lines; }
  int32_t GetLineCount() const { return static_cast<int32_t>(m_lines.size()); }
  /// The first line waiting for a bib; -1 when none waits.
  int32_t GetNextPendingLine() const;

  /// The reservation of a pushed time; null when it is not reserved.
  CReservedChrono* FindReservation(const CPushedTime* time) const;

  /// A captured time as seen from a race: the race time, "??:??:??.??" before its start; with
  /// no race, the clock time of the capture.
  static std::string GetTimeText(const CChrono& time, const CCourse* race);
  /// "012> 00:31:02.45", "(003) 00:31:02.45", each followed by " (045)" for a control bib.
  std::string GetLineText(int32_t line, const CCourse* race) const;
  /// Colours of a line: reserved dark red, with a control bib green, else black (selected:
  /// white on navy). False for a line that does not exist.
  bool GetLineColors(int32_t line, bool selected, ui::Color& text, ui::Color& back) const;

  /// Appends `count` captured times, one millisecond apart from `time` on, numbered on;
  /// returns the new times in order.
  std::vector<CPushedTime*> AddTimes(int32_t count, const CChrono& time);

  enum class DeleteResult { Nothing, Deleted, LostReservation };
  /// Deletes the time of a line with its reservation and numbers again; `select` gets the line
  /// to select then (the one before, the new first when the first went, -1 when none remain).
  /// A reserved time whose reservation is gone is left as it is (LostReservation).
  DeleteResult DeleteLine(int32_t line, int32_t& select);
  /// Inserts a copy of a line's time right after it, without control bib and not reserved;
  /// returns the copy's line, -1 for a line that does not exist.
  int32_t DuplicateLine(int32_t line);

  /// Reserves the first pending time under its arrival number; returns that number, 0 when
  /// no time waits.
  int32_t ReserveNextPending();
  enum class ReleaseResult { Nothing, Released, NoReservation };
  /// Makes a reserved line's time pending again (it takes back its arrival number).
  ReleaseResult ReleaseReservation(int32_t line);

  /// The control bib that comes first among the unreserved times and how many unreserved
  /// times come before it; bib 0 when none carries one.
  struct ControlDue {
    uint16_t bib = 0;
    int32_t count = 0;
  };
  ControlDue GetControlDue() const;

  enum class ControlBibResult { Set, NoLine, OutOfRange, AlreadyInList };
  /// Sets the control bib of a line's time (1 to 65535; 0 removes it); a bib another line
  /// carries already is refused.
  ControlBibResult SetControlBib(int32_t line, int32_t bib);

  /// The clock reading of a capture: the milliseconds cut down to hundredths.
  static CChrono CutToHundredths(const CChrono& reading);
  /// The race clock under the console: the race time "hh:mm:ss", "??:??:??.??" for a start
  /// ahead, ".. .. .." for a race not started; with no race, the clock time of now.
  static std::string GetClockLabelText(const CCourse* race, const CChrono& now);

 private:
  bool Contains(const CPushedTime* time) const;

  const CRunnerList* m_pRunners = nullptr;
  CPushedTimeList* m_pTimes = nullptr;
  CReservedChronoList* m_pReservations = nullptr;
  std::vector<TimesConsoleLine> m_lines;
};

/// The races the console shows its times against: started, with no detector or only the
/// classic one.
bool IsConsoleRace(const CCourse& race);

/// Inserts `count` copies of an arrival into a list kept in ascending time order, after the
/// times equal to it; the copies stay together.
void InsertPushedTimesInOrder(CPushedTimeList& times, const CChrono& arrival, int32_t count);
