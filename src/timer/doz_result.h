#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The detections of the timing program: each time taken becomes a CDozResult; those that got a
// bib are kept, in the order they came, in the one list of recorded detections that the export
// file is written from.

namespace vantorix {

class CDozResult {
 public:
  std::string m_strBib;       ///< as typed; empty while the time has no bib
  std::string m_strTime;      ///< the time's text
  std::string m_strDetector;  ///< the detector id at capture
  int32_t m_nMark = 0;        ///< nonzero: exported with state 2
  int32_t m_nNumber = 0;      ///< sequence number given at capture
  int32_t m_nSent = 0;        ///< 1 once its line left on the detection link
};

/// "number\tdetector\tbib\t1\ttime": the record as the detection file and the link carry it.
std::string FormatDetectionRecord(const CDozResult& record);

/// The recorded detections. Every operation takes the list's lock itself; a caller that walks
/// the list holds it through LockRecordedDetections.
class CRecordedDetections {
 public:
  /// Holds the list for the life of the returned lock (re-entrant on its thread).
  std::unique_lock<std::recursive_mutex> LockRecordedDetections() const;
  /// Appends a record at the end.
  void AddRecordedDetection(std::unique_ptr<CDozResult> record);
  /// Unlinks the record (by identity) and hands it back; null when it is not in the list.
  std::unique_ptr<CDozResult> RemoveRecordedDetection(const CDozResult* record);
  /// Deletes every record.
  void ClearRecordedDetections();
  int32_t CountRecordedDetections() const;
  /// Whether a record's bib is this text, byte for byte ("12" is not "012").
  bool IsBibRecorded(std::string_view bib) const;
  /// The record at a place, null past the end; valid while the list is locked.
  const CDozResult* GetAt(int32_t index) const;
  CDozResult* GetAt(int32_t index);
  /// Writes the export file: "position\tdetector\tbib\t1\ttime\tstate" and CR LF per record,
  /// positions from 1, state 2 for a marked record, else 1. The file is replaced whole; false,
  /// with the previous file kept, when it cannot be written.
  [[nodiscard]] bool ExportRecordedDetections(std::string_view path) const;

 private:
  mutable std::recursive_mutex m_lock;
  std::vector<std::unique_ptr<CDozResult>> m_records;
};

/// The program's one list.
CRecordedDetections& RecordedDetectionList();

}  // namespace vantorix
