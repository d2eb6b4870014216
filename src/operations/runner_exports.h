#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/chrono.h"
#include "operations/export_support.h"

class CCategoryTable;
class CCourse;
class CRimboDoc;
class CRunner;

// The exports that write one line per runner: the race times as a detections file, and the
// results for the ski federation (FFSki).

// ---------------------------------------------------------------------------------------------
// Times as a detections file

/// The detector-id prompt ("Export en fichier de détections"), installed by the dialog layer:
/// the id typed, nothing on Cancel. Without it the command is cancelled at once.
using DetectorIdPrompt = std::function<std::optional<std::string>(CRimboDoc& doc)>;
void SetDetectorIdPrompt(DetectorIdPrompt prompt);

/// Whether the runner's race time goes to the detections file of `race`: a runner of that race,
/// the race started, the runner classified.
bool IsWrittenToDetectionsFile(const CRunner& runner, const CCourse& race);
/// "0001\t<detector>\t<bib>\t01\t<race time>": one detection of the file, numbered over the
/// lines written.
std::string FormatDetectionsFileLine(int32_t number, const std::string& detector, int32_t bib,
                                     const CChrono& raceTime);
/// Writes the detections file of `race` on `detector`, the questions answered (`generation`
/// read with the race chosen).
[[nodiscard]] RunnerExportOutcome WriteDetectionsFile(CRimboDoc& doc, const std::string& path,
                                                      CCourse* race, uint32_t generation,
                                                      const std::string& detector);

// ---------------------------------------------------------------------------------------------
// FFSki results

/// What the FFSki export keeps across its runners: the option word of the text export, the
/// competition's last exported arrival as it was, and what the run found.
struct FfsExportRun {
  uint16_t options = 0x0011;
  CChrono lastExported;
  /// The latest official time written (with 0x02).
  CChrono latest;
};

/// Whether the runner passes the options: 0x01 everyone; else classified, then with 0x04
/// qualified, else with 0x20 arrived after the last exported arrival (an unset one is before
/// every arrival). The latest official time is kept with 0x02.
bool PassesFfsFilter(const CRunner& runner, FfsExportRun& run);
/// The 23 tab-separated fields of the runner; the race gives the start and distance.
std::string FormatFfsLine(const CRunner& runner, const CCourse& race,
                          const CCategoryTable& categories, int32_t& replaced);
/// Writes the FFSki file of `race` (null: every race) with the option word; `withoutRace`
/// counts the runners left out for having no race.
[[nodiscard]] RunnerExportOutcome WriteFfsFile(CRimboDoc& doc, const std::string& path,
                                               CCourse* race, uint32_t generation,
                                               uint16_t options, int32_t& withoutRace);
