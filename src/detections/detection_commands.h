#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CRimboDoc;

// The detection command interpreter: gives one line of the detection link its meaning, runs it
// on the open competition and hands back what the answer is built from.

/// Return codes of ExecuteDetectionCommand.
constexpr int kDetCmdDone = 105;
constexpr int kDetCmdFailed = 106;
constexpr int kDetCmdNoRaceOrRunner = 102;
constexpr int kDetCmdUnknown = 103;
constexpr int kDetCmdSuspended = 301;

/// Status of a bad argument, an invalid time, a race not found or already started.
constexpr int32_t kDetStatusBadArguments = 104;
/// Status of a chip the chip table does not know.
constexpr int32_t kDetStatusChipNotFound = 202;

/// Runs one command line (LF removed, CR kept). `command` is the caller's copy: blanks are
/// written into it. `reply` receives the reply text, `code` the command code (0 when none),
/// `status` why it failed (-98 when no handler said). Returns 105, 106, 102, 103 or 301. Takes
/// the competition lock itself where it reads or changes the competition.
/// With `bibNumbers` the runner token of a detection is a bib, never translated as a chip.
int ExecuteDetectionCommand(std::string& command, std::string& reply, int32_t& code,
                            int32_t& status, bool bibNumbers = false);

/// How many commands of the link changed more than the runner of one detection (a runner
/// stopped, a race started or re-timed, its detections switched on or off), each counted once
/// done: the windows drop what they kept of the runners when it moves.
int64_t GetCompetitionWideDetectionChangeCount();

/// The detection record of "AddDozTime" and "AddDozClock" pushed into the competition; 1 when
/// handled, 0 when refused (`status` says why). With `bibNumbers` the runner token is a bib
/// (a positive 32-bit number), not a chip code.
int AddDozTimeCommand(std::string_view arguments, std::string& reply, int32_t& status,
                      bool bibNumbers = false);
/// "SetDNF": chip, detector, a third token; 1 when the runner is marked, else 0.
int SetDnfCommand(std::string_view arguments, std::string& reply, int32_t& status);
/// "StartRace": a race name in double quotes and a time of day.
int StartRace(std::string_view arguments, std::string& reply, int32_t& status);
/// "SetRaceTime": a race name in double quotes and the time the race has been running.
int SetRaceTime(std::string_view arguments, std::string& reply, int32_t& status);
/// The passings held as earlier than their started race's start that the after-midnight shift
/// (a time of day below the competition's limit hour, 24 hours added) would have taken: their
/// number; with `apply` they are shifted, their runners recomputed and the competition ranked.
/// The caller holds the competition.
int32_t ShiftEarlyPassingsOverMidnight(CRimboDoc& doc, bool apply);
/// "EnableDetections" / "DisableDetections" (the word given) on a race named in double quotes.
int EnableOrDisableDetections(std::string_view arguments, std::string_view word,
                              std::string& reply, int32_t& status);

/// The answer line (without CRLF) of a command: "NFO:%d %s", the bare reply of an accepted
/// detection, or "ERR:%d %s[ : %s]" with the escaped command as received. Empty: nothing is
/// sent.
std::string BuildDetectionAnswer(std::string_view receivedCommand, int result, int32_t code,
                                 int32_t status, const std::string& reply);
