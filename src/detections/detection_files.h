#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/runner_list.h"

class CChrono;
class CDozResultItem;
class CRimboDoc;

// Detection files: the passings written by chip-timing systems (their native records, uRTime
// and CT01 exports, exports with ISO 8601 times) and by the timing program, read into
// detection records for the detection import.

using CDozResultList = std::vector<std::unique_ptr<CDozResultItem>>;

/// One line of a detection file as read: detector, number (chip or bib, as written), time text
/// and kind (0 passing, 1 runner stopped, 2 runner disqualified).
struct DetectionFileRecord {
  std::string strDetector;
  std::string strNumber;
  std::string strTime;
  int32_t nKind = 0;
  /// The number must begin with a decimal integer (uRTime and CT01 forms).
  bool bNumericNumber = false;
};

/// A runner to mark stopped (kind 1) or disqualified (kind 2) once the import goes ahead.
struct DetectionRunnerMark {
  int32_t nBib = 0;
  int32_t nKind = 0;
};

/// Whether a detector id may be written into a detection line or a detections file: not empty,
/// without a blank, a parenthesis, a tab or any other control character (each would split or
/// end the line's fields). False with the reason for the user in `reason`.
[[nodiscard]] bool CheckDetectorIdText(std::string_view id, std::string& reason);

/// True for the header line of a uRTime checkpoint export.
bool IsUrTimeHeader(std::string_view line);
bool ParseUrTimeRecord(std::string_view line, DetectionFileRecord& record);
bool ParseCt01Record(std::string_view line, DetectionFileRecord& record);
bool ParseSemicolonRecord(std::string_view line, bool useUrTimeChrono, DetectionFileRecord& record);
/// The ISO time ("date T time Z", in UTC) becomes the local time of day.
bool ParseIsoTimeRecord(std::string_view line, DetectionFileRecord& record);
/// The blank-separated form, also the argument form of the detection link's "AddDozTime".
bool NativeDetectionRecord(std::string_view line, DetectionFileRecord& record);

/// Result of LoadDetectionFile.
constexpr int kLoadDetectionsDone = 0;
constexpr int kLoadDetectionsFailed = 1;
constexpr int kLoadDetectionsDeclined = 77;

/// Reads a detection file into `list` (records owned by the caller). `forcedDetector`, when not
/// empty, replaces every record's detector. The stopped and disqualified records of existing
/// runners go to `marks`: nothing changes in the competition until the caller applies them.
/// `silent` turns questions into skipped lines and message boxes into log lines; with
/// `deferredBoxes`, the message boxes are handed back there for the caller to show once it has
/// released the competition lock (the unknown-detector question is still asked). Returns 0 when
/// the file was read to its end, 1 when it cannot be opened, is empty, is not ANSI or holds no
/// line of any detection-record form (told once), 77 when the user declined a detector. A pipe, a
/// device or a file over kMaxDetectionFileBytes is refused, told naming the file.
/// The caller holds the competition lock.
int LoadDetectionFile(CRimboDoc& doc, const std::string& path, CDozResultList& list,
                      const std::string& forcedDetector, std::vector<DetectionRunnerMark>& marks,
                      bool silent, std::vector<std::string>* deferredBoxes = nullptr);
/// The largest detection file read: far more than the detections of any race.
constexpr uint64_t kMaxDetectionFileBytes = uint64_t{32} << 20;
/// Reads a detection file's bytes, with no competition lock held: only a regular file, of at
/// most kMaxDetectionFileBytes. False otherwise, with the reason naming the file in `refusal`
/// (empty when the file cannot be opened).
[[nodiscard]] bool ReadDetectionFile(const std::string& path, std::string& bytes,
                                     std::string& refusal);
/// LoadDetectionFile on the bytes that ReadDetectionFile read from `path`.
int LoadDetectionText(CRimboDoc& doc, const std::string& path, std::string_view text,
                      CDozResultList& list, const std::string& forcedDetector,
                      std::vector<DetectionRunnerMark>& marks, bool silent,
                      std::vector<std::string>* deferredBoxes = nullptr);
/// Marks the runners and counts those whose flag was not set yet; logs each.
void ApplyDetectionRunnerMarks(CRimboDoc& doc, const std::vector<DetectionRunnerMark>& marks,
                               int32_t& stopped, int32_t& disqualified);
void FreeDetectionList(CDozResultList& list);

/// Asks which of the competition's detectors stands for an unknown one; false when cancelled.
/// `races` are the competition's races, whose detectors are offered with their roles.
using DetectorChooser = std::function<bool(const std::string& text, const CCourseList& races,
                                           std::string& chosen)>;
/// Installs the chooser shown when the competition has several detectors (the dialog of the
/// application; none: the question counts as cancelled).
void SetDetectorChooser(DetectorChooser chooser);

/// The distinct detector identifiers of the races, in order of first appearance (all of them,
/// however many).
std::vector<std::string> CollectDetectorIds(const CRimboDoc& doc);
std::vector<std::string> CollectDetectorIds(const CCourseList& races);

/// A string-table format ("%s" or "%d" once) with its argument in place: a text from outside
/// never becomes a format.
std::string FillFormatArgument(std::string format, std::string_view value);

/// The bib of a relay team that a runner's number on that detector stands for. `bib` always
/// receives a value (the number itself when not translated); `message` an error text when an
/// individual runner is not expected on the detector. Nonzero when translated.
int TranslateRunnerNumber(const CRimboDoc& doc, const std::string& detector, int32_t number,
                          int32_t& bib, std::string& message);

/// A time of day (a race start, the time of an ISO 8601 record): the time forms of the program
/// ("10:15:22.45", "10.15.22", tenths or thousandths), but never negative, minutes and seconds
/// under 60 and at most 24:00:00. False for anything else (`time` cleared): a reader that sends
/// "-10:00:00" or "25:61:99" has a fault, and its time would rank a runner.
[[nodiscard]] bool ParseTimeOfDay(std::string_view text, CChrono& time);
/// The time of a detection sent on the link or written in a plain detection file: as
/// ParseTimeOfDay, but the hours run from 0 to 95. A timing program that ran past midnight adds
/// 24 hours per day passed ("25:03:07.45" is 1:03:07.45 the next morning), three days at most.
[[nodiscard]] bool ParseDetectionTime(std::string_view text, CChrono& time);
