#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/chrono.h"
#include "operations/export_support.h"

class CCategoryTable;
class CCourse;
class CRimboDoc;
class CRunner;

// The customer's exports that the specials dialog starts: the cycling federation's results
// sheet, the press results and the Triathlon-Liga file.

// ---------------------------------------------------------------------------------------------
// Cycling results

/// The keys of section "Tumi" that shape the cycling results; each is written with its
/// default at the first use.
struct UciExportSettings {
  bool handleLaps = true;
  bool useGap = true;
  bool roundOutputTimes = true;
  bool roundOutputLower = true;
  bool roundRunnerGap = true;
  /// The same-time gap; an unreadable or empty setting gives one second (logged).
  CChrono gap;
};
UciExportSettings ReadUciExportSettings();

/// The user fields the cycling sheet reads, found by their labels (upper-cased): -1 when none.
struct UciColumns {
  int heat = -1;
  int phase = -1;
  int uciId = -1;
  int teamCode = -1;
  /// "SPRINT.POINTS.<n>" fields, in field order.
  std::vector<int> sprints;
};
UciColumns FindUciColumns();

/// The lines of the cycling sheet of one race (every race: null), runner after runner in list
/// order: it keeps the same-time reference and the time each rider was given.
class CUciResultWriter {
 public:
  CUciResultWriter(const CRimboDoc& doc, const CCourse* race, bool sprint,
                   UciExportSettings settings, UciColumns columns);
  static std::string Header(bool sprint, const UciColumns& columns);
  /// The line of the runner without its line end; nothing for a runner of another race.
  std::optional<std::string> Line(const CRunner& runner, int32_t& replaced);

 private:
  std::string FormatTime(const CChrono& time) const;
  std::string ResultOf(const CRunner& runner, const CChrono& raceTime);
  std::string GapOf(const CRunner& runner) const;

  const CRimboDoc& m_doc;
  const CCourse* m_race;
  bool m_sprint;
  UciExportSettings m_settings;
  UciColumns m_columns;
  int32_t m_position = 0;
  // The same-time reference: the previous arrived rider's race time and laps, and the text the
  // group he finished in was given.
  bool m_hasReference = false;
  int64_t m_referenceMs = 0;
  int32_t m_referenceLaps = 0;
  std::string m_referenceText;
  // With the sprint columns: the time each rider was given, read back from his result text, and
  // the first runner of each bib.
  std::unordered_map<const CRunner*, CChrono> m_given;
  std::unordered_map<int32_t, const CRunner*> m_byBib;
};

/// Writes the cycling sheet of `race` (null: every runner), the questions answered.
[[nodiscard]] RunnerExportOutcome ExportUciResults(CRimboDoc& doc, const std::string& path,
                                                   CCourse* race, uint32_t generation, bool sprint);
/// "Export UCI stuff": race, file, sprint question, then the sheet. With Ctrl+A the birth years
/// are shifted instead, with Ctrl+S the start passings scattered.
void TumiExportUciStuff(CRimboDoc& doc);
/// Adds `delta` to every birth year given (a year that would leave 1 to 9999 is kept, logged);
/// how many runners changed.
int32_t ShiftBirthYears(CRimboDoc& doc, int32_t delta);
/// The start passings of every runner with a race (passings on its race's start detectors).
int32_t CountStartPassings(const CRimboDoc& doc);
/// Moves each of those passings later by 0 to 3 s and 0 to 999 ms drawn from `random`.
int32_t ScatterStartPassings(CRimboDoc& doc, std::mt19937& random);
/// The random source of the scatter; a test fixes it.
void SetStartScatterRandom(std::function<std::mt19937()> make);

// ---------------------------------------------------------------------------------------------
// Press results

/// The press line of an arrived runner at `place`, without its line end.
std::string FormatPressLine(const CRunner& runner, const CCategoryTable& categories, int32_t place,
                            bool birthYears, int32_t& replaced);
std::string PressHeader(bool birthYears);
/// Writes the arrived runners of `race`, those whose organisation matches `pattern` when one
/// is given (case counts).
[[nodiscard]] RunnerExportOutcome ExportGermanResults(CRimboDoc& doc, const std::string& path,
                                                      CCourse* race, uint32_t generation,
                                                      bool birthYears, const std::string& pattern);
/// "Export Press stuff"; with Ctrl+Shift the registration service's data are cleared instead,
/// after a question.
void TumiExportPressStuff(CRimboDoc& doc);

// ---------------------------------------------------------------------------------------------
// Triathlon-Liga

/// The finishers' status word, "finished" unless set (the key is created at the first use).
std::string GetTriathlonLigaFinishedWord();
/// The line of a runner of `race`; the time in whole seconds with `wholeSeconds`.
std::string FormatTriathlonLigaLine(const CRunner& runner, const CCourse& race,
                                    const std::string& finished, bool wholeSeconds,
                                    int32_t& replaced);
/// One file for the races in their order: one header, then each race's runners in list order.
[[nodiscard]] RunnerExportOutcome WriteTriathlonLiga(CRimboDoc& doc, const std::string& path,
                                                     const std::vector<CCourse*>& races,
                                                     uint32_t generation);
/// "Export New Triathlon Liga": races, file, then the file.
void TumiExportTriathlonLiga(CRimboDoc& doc);
