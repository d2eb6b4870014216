#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCourse;
class CRimboDoc;

// The split-time commands of one race with detectors: its ranking at every split written to
// "exptri.txt", the cumulation of a stage's times into the runners' cumulation records, and
// the reset of those records. The race is timed on each split in turn, under the competition
// lock, and always put back on its own section.

/// Command ids; in no built-in menu.
constexpr int32_t ID_EXPORT_TRI_CLT = 33262;
constexpr int32_t ID_CUMULATE_STAGE = 33263;
constexpr int32_t ID_RESET_CUMUL = 33268;

/// The name of the ranking file, in the data folder.
inline constexpr const char* kTriRankingFileName = "exptri.txt";

/// The race is ranked at each split, each runner's split records filled (time from the start
/// and general rank), then ranked on its whole course; the lines of the ranking file (header
/// first, without line ends) are given back. The caller holds the competition lock.
std::vector<std::string> RankRaceAtSplits(CRimboDoc& doc, CCourse& race);
/// The stage's times at each split and at the finish added to the cumulation records of the
/// race's runners; a runner without a time somewhere keeps that record as it was. Then the
/// race's runners lose their times (not their cumulation records) and the race its start. The
/// caller holds the competition lock.
void CumulateRaceStage(CRimboDoc& doc, CCourse& race);

/// The three commands: their questions first, then the work under the lock.
void OnExportTriClt(CRimboDoc& doc);
void OnCumulate(CRimboDoc& doc);
void OnResetCumul(CRimboDoc& doc);
