#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrono.h"

// The photo-finish system's files: the event file (".evt"), which describes the heats and their
// entrants, and the result file (".lif") of one heat. Both are comma-separated text; a field
// that holds a comma is written in double quotes.

/// Longest line read, in bytes; a longer line is reported and not read.
constexpr size_t kLynxMaxLine = 2048;

/// The fields of one line: cut at every comma outside double quotes (a doubled quote inside
/// quotes stands for one); consecutive commas give empty fields, a trailing comma none.
std::vector<std::string> SplitLynxLine(std::string_view line);
/// The field read as an integer ("%d"); `fallback` when empty, unreadable or missing.
int32_t GetFieldInt(const std::vector<std::string>& fields, size_t index, int32_t fallback);
/// The field read as a decimal number ("." or "," as separator); `fallback` when empty,
/// unreadable or missing.
double GetFieldDouble(const std::vector<std::string>& fields, size_t index, double fallback);
/// The field trimmed at both ends; `fallback` when missing.
void GetFieldText(std::string& text, const std::vector<std::string>& fields, size_t index,
                  std::string_view fallback = {});

/// A result time: plain seconds ("75.3"), "m:ss.hh" or "h:mm:ss.hh"; the decimals are a
/// fraction of a second, however many. False when the text is no time.
[[nodiscard]] bool ParseLynxResultTime(std::string_view text, CChrono& time);
/// A time of day "hh:mm:ss" with any number of decimals ("10:30:00.1234"), or "hh:mm". False
/// when the text is no time of day.
[[nodiscard]] bool ParseLynxTimeOfDay(std::string_view text, CChrono& time);

/// The status words that stand in the place or the time field of a result.
enum class LynxStatus { None, Disqualified, DidNotStart, DidNotFinish, NotPlaced };
/// The status of a word (any case): DQ, DNS, DNF, AB (gave up), NP (not placed).
LynxStatus ParseLynxStatus(std::string_view word);

/// What one import did, for its log line and for the caller.
struct LynxImportReport {
  int32_t matched = 0;
  int32_t created = 0;
  int32_t refused = 0;
  int32_t racesCreated = 0;
  int32_t clubsCreated = 0;
  /// One text per line that could not be used, with its line number.
  std::vector<std::string> problems;

  /// Whether the file brought nothing into the competition: no runner, race or club.
  bool TookNothing() const {
    return matched == 0 && created == 0 && racesCreated == 0 && clubsCreated == 0;
  }
};
