#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The consistency test of a competition and its report "CheckData.txt", and the purge of
// runners entered twice.

/// The report: the log-files folder followed by "/CheckData.txt".
std::string GetCheckDataPath();
/// An empty text creates or empties the report (telling the user when it cannot be created);
/// any other text is appended with a line end. The report is a text file: CR LF line ends.
void AppendCheckDataLine(std::string_view text);
/// The text reduced to its last `n` lines.
std::string KeepLastLines(std::string_view text, int n);

/// The counters of one consistency test, in the order of its summary.
struct CheckDataCounters {
  int32_t registered = 0;
  int32_t withoutBib = 0;
  int32_t arrived = 0;
  int32_t clubWithoutLicence = 0;
  int32_t recordedTimes = 0;
  int32_t reservedTimes = 0;
  int32_t duplicateNames = 0;
  int32_t duplicateBibs = 0;
  /// Licence lines: each pair is reported from both sides.
  int32_t duplicateLicenceLines = 0;
  int32_t withoutRace = 0;
  int32_t arrivedRaceNotStarted = 0;
  int32_t arrivedBeforeStart = 0;
  int32_t category = 0;
  int32_t racesWithoutRunner = 0;
  int32_t splitAnomalies = 0;
  int32_t other = 0;
  int32_t firstNames = 0;
  /// Every line written by a check.
  int32_t anomalies = 0;
};

/// The summary shown at the end of the test; the split-time line only for a competition with
/// detectors.
std::string FormatCheckDataSummary(const CheckDataCounters& counters, bool withDetectors);
