#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/rimbo_doc.h"
#include "timing/times_console_model.h"

class CCoulItem;
class CRunner;

/// What the finish console found on a typed bib, in the order it looks.
enum class BibCheck {
  Ok,
  NoPendingTime,       // normal mode: no time waits for a bib
  InvalidBib,          // not a positive 32-bit number
  UnknownRunner,       // no runner has the bib
  Classified,          // the runner has arrived already
  NoRace,              // the runner is in no race
  ControlBibMismatch,  // question: the pending time carries another control bib
  LaterControlBib,     // question: the bib is the control bib of a later time
  RaceNotStarted,
  SeveralDetectors,
  StartAfterTime,      // the race started after the time
};

/// Told on the bib field of the finish console and of the times typed with bibs when the
/// runner of a bib is in no race.
inline constexpr const char* kRunnerWithoutRaceText =
    "Ce coureur n'est inscrit dans aucune course !";

/// The timekeeper's answers to the two questions of a bib against a control bib.
struct BibConfirmations {
  bool controlBib = false;
  bool laterControlBib = false;
};

/// The outcome of the checks of a typed bib, with what the messages and the assignment need.
struct BibAssignment {
  BibCheck check = BibCheck::Ok;
  int32_t bib = 0;
  CRunner* runner = nullptr;
  /// The time to give: the first pending one (cross mode: null when none can be used).
  CPushedTime* time = nullptr;
  /// The control bib of the pending time (ControlBibMismatch).
  uint16_t controlBib = 0;
  /// A taken exit-lane entry of the bib (Classified), or null.
  const CCoulItem* lane = nullptr;
  /// The race's only detector, when it has one.
  std::optional<std::string> detector;
};

/// A typed bib: a positive 32-bit number, nothing else (no cutting to 16 bits).
std::optional<int32_t> ParseConsoleBib(std::string_view text);

/// The first exit-lane entry of the bib, or null.
const CCoulItem* FindLaneEntryByBib(CRimboDoc& doc, int32_t bib);

/// Checks a bib against the first pending time of the console (the model refilled first).
/// The questions count as passed when confirmed. The competition is locked by the caller.
BibAssignment CheckConsoleBib(CRimboDoc& doc, CTimesConsoleModel& model, int32_t bib,
                              bool crossMode, const BibConfirmations& confirmed);

/// Gives the checked time to the runner (no detector): his raw time, the rankings again, his
/// personal record, and the time leaves the pushed times. False when the time is gone.
bool GiveConsoleTime(CRimboDoc& doc, const BibAssignment& checked);

/// Cross mode: the used time, or else the last time of the race one day count further, becomes
/// the runner's official time; a used time leaves the pushed times. False when it is gone.
bool GiveConsoleTimeCrossMode(CRimboDoc& doc, const BibAssignment& checked);

/// The last time of a race: the largest official time of its classified runners, its start
/// when none has arrived.
CChrono GetRaceLastTime(const CRimboDoc& doc, const CCourse& race);

/// The line result monitors receive for a runner timed at the finish console: "RES:1 " then
/// the record's fields, each ended by a backslash, every competition text made safe for its
/// field. `time` is the clock reading the runner got.
std::string BuildConsoleResultLine(const CRimboDoc& doc, const CRunner& runner,
                                   const CChrono& time);
