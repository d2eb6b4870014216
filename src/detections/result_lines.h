#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/runner_list.h"

class CChrono;
class CFullRanges;
class CRunner;

// The lines that result monitors receive: runner records, the race clocks and the program
// information, and the broadcast settings that shape them.
//
// Fields of a line are ended by a backslash and podium entries joined by "§", lines ended by
// CRLF: a text that comes from the competition (names, teams, races, user fields, imports)
// never carries those bytes onto the wire. A backslash becomes "¤" (a blank in race names), a
// "§", CR or LF a blank.

// Broadcast settings, section "Broadcast-Settings" (the re-ranking delay in "Settings").
extern std::atomic<int32_t> g_nDirectRecomputeInactive;  ///< seconds, 0 to 300
extern std::atomic<bool> g_bBroadcastGlobalDist;
/// Split label for time kind 4; read and written under the competition lock.
extern std::string g_strUsedSplitTime;
extern std::atomic<bool> g_bRoundTimes;
extern std::atomic<bool> g_bDisplayDetectedRunner;
extern std::atomic<bool> g_bMaskRGPDRunners;
extern std::atomic<uint16_t> g_wBDTFlags;  ///< time shown: 1, 2, 4, 8 or 16
extern std::atomic<uint16_t> g_wBDDFlags;  ///< what is sent: 1, 2 or 4
extern std::atomic<uint16_t> g_wBDSFlags;  ///< time reference: 1 or 2
extern std::atomic<int32_t> g_nMaxBroadcastPodium;
extern std::atomic<int32_t> g_nMaxBroadcastPodiumPlus;

/// Reads the broadcast settings, each with the current value as its default (the first load
/// yields the built-in defaults). Nothing is written back.
void LoadBroadcastSettings();
/// Puts the built-in defaults back (tests).
void ResetBroadcastSettings();

/// A competition text made safe for one field of a result line.
std::string ToResultField(std::string_view text);
/// The same for a race name: a backslash becomes a blank.
std::string ToResultRaceField(std::string_view text);

/// Builds a runner record. `replyLine` always gets the reply variant (the answer of the
/// detection link); with `broadcast`, `broadcastLine` gets the variant for result monitors:
/// the bib in the race, masked names when asked, then the user fields, marker, optional
/// phone, e-mail and detection points, and the average. `shown` is the relay member shown
/// instead of the runner (names and team), `ranks` the ranks to show instead of the runner's
/// own; `distanceKm` and `passings` are used when above 0. The competition's default nation
/// and categories come from the open competition.
void BuildRunnerResultLine(bool broadcast, const CRunner& runner, const CRunner* shown,
                           std::string_view detector, std::string_view timeText, int32_t status,
                           double distanceKm, int32_t passings, const CFullRanges* ranks,
                           std::string* broadcastLine, std::string& replyLine);

/// The broadcast line BuildRunnerResultLine makes for `runner` shown as itself, without the
/// reply line (podium entries).
std::string BuildRunnerBroadcastLine(const CRunner& runner, std::string_view detector,
                                     std::string_view timeText, int32_t status, double distanceKm,
                                     int32_t passings);

/// The race-clocks line for the races at `now` (a clock reading): "NFO:8 " then, races in
/// name order, each name, a backslash and its running time, joined by backslashes.
std::string BuildRaceClocksLine(const CCourseList& races, const CChrono& now);
/// The program-information line: "NFO:30 Rimbo-Pro\4.60-u2111".
std::string BuildProgramInfoLine();
/// Sends the race clocks of the competition's races, at the current time, to the result
/// monitors.
void BroadcastRaceClocks(const CCourseList& races);
/// Sends the program-information line to the result monitors.
void BroadcastProgramInfo();
