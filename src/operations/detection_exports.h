#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/doc_records.h"
#include "model/chrono.h"
#include "model/runner_list.h"
#include "operations/export_support.h"

class CCourse;
class CRimboDoc;

// Detection files made from the passings of one race: the relay export (every relay runner
// becomes a competitor of an individual laps race), the chunk export (laps measure the
// stretches between two detectors only), and the passings of a race's detectors written out or
// removed from the race list's menu.

/// The work table of the two exports: one record per bib (its key), in the order in which the
/// bibs first appeared; a bib is found again through an index, whatever the number of bibs.
class CTmpRunnerTable {
 public:
  /// Appends the detection to the bib's record, the record made first when the bib is new.
  /// The table grows with the race: no bib is ever left out.
  void FindOrAddTmpRunner(int32_t bib, const CChrono& time, const std::string& detector);
  /// Empties the table.
  void FreeTmpRunners();
  std::span<const std::unique_ptr<CTmpRunner>> GetRecords() const {
    return {m_records.data(), m_count};
  }
  size_t GetCount() const { return m_count; }

 private:
  std::vector<std::unique_ptr<CTmpRunner>> m_records;
  size_t m_count = 0;
  TmpRunnerIndex m_index;
};

/// The relay gathering: for each runner of `race` in list order, each of its passings on
/// `from` credited to the bib recorded with the passing, as the leg's duration (from the team's
/// previous passing on `from`, or from the race start for the first).
void GatherRelayDetections(const CCourse& race, const CRunnerList& runners, const std::string& from,
                           CTmpRunnerTable& table);
/// The chunk gathering: table A receives every passing of the race's runners (race clock);
/// table B the chunks from a passing on `from` to the next on `to` (with `from` equal to `to`,
/// each two neighbouring passings), each under `as`.
void GatherChunkDetections(const CCourse& race, const CRunnerList& runners, const std::string& from,
                           const std::string& to, const std::string& as, CTmpRunnerTable& passings,
                           CTmpRunnerTable& chunks);
/// The lines of a detection file from a table: for each record, its detections accumulated,
/// "%04d\t<as>\t<bib>\t01\t<sum>", numbered on from `number`. With `log`, each step of a sum
/// is also given as "<bib> : <sum> + <chunk> --> <new sum>".
std::vector<std::string> MakeAccumulatedLines(const CTmpRunnerTable& table, const std::string& as,
                                              int32_t& number,
                                              std::vector<std::string>* log = nullptr);

/// The relay export's dialog: the detector ids offered, the preset From and As given and the
/// choice given back; false on Cancel.
using RelayDetectionsDialog = std::function<bool(const std::vector<std::string>& detectors,
                                                 std::string& from, std::string& as)>;
/// The chunk export's dialog: From, To and As presets and the option box; false on Cancel.
using ChunkDetectionsDialog =
    std::function<bool(const std::vector<std::string>& detectors, std::string& from,
                       std::string& to, std::string& as, bool& useDetected)>;
/// Installed by the dialog layer at start-up (tests install doubles); without one the export
/// ends before asking anything.
void SetRelayDetectionsDialog(RelayDetectionsDialog dialog);
void SetChunkDetectionsDialog(ChunkDetectionsDialog dialog);
/// Whether each dialog is installed (the race menu greys an export without its dialog).
bool HasRelayDetectionsDialog();
bool HasChunkDetectionsDialog();

/// The relay detections export of a started relay race: the dialog, the file, then the file
/// written under the competition lock. Called with the lock free.
void ExportRelayDetections(CRimboDoc& doc, CCourse* race);
/// The chunk detections export of a started race. Called with the lock free.
void ExportChunkDetections(CRimboDoc& doc, CCourse* race);

// ---------------------------------------------------------------------------------------------
// The passings of a race's detectors.

/// The detector filter of every detector.
inline constexpr const char* kAnyDetector = "<any>";

/// The passings stored for the runners of `race` (of every race with none) on `detector` (every
/// passing for kAnyDetector), race times or not: those RemoveRacePassings deletes.
int32_t CountStoredPassings(const CRunnerList& runners, const CCourse* race,
                            const std::string& detector);
/// Deletes those passings of the competition's runners, as a change of many runners; each runner
/// keeps its other passings in their order. How many.
int32_t RemoveRacePassings(CRimboDoc& doc, const CCourse* race, const std::string& detector);
/// The lines of the detection file of those passings, by ascending time:
/// "%04d\t<detector>\t<bib>\t01\t<time>".
std::vector<std::string> MakeRacePassingLines(const CRunnerList& runners, const CCourse* race,
                                              const std::string& detector);
/// Writes the lines, each ended by CR LF, through a replacement file; false when the file
/// could not be made or written whole (the previous file stays).
[[nodiscard]] bool WriteDetectionLines(const std::string& path,
                                       const std::vector<std::string>& lines,
                                       RunnerExportOutcome& outcome);
