/*
 * Keeps the detections recorded in this process and writes them as tab-separated text. The list
 * owns its records, and its methods take one recursive mutex, so they can be called from several
 * threads. The pointers handed out by GetAt remain the list's property: a caller that goes on
 * using one holds LockRecordedDetections meanwhile.
 */
#include "timer/doz_result.h"

#include <algorithm>

#include "platform/files.h"

namespace vantorix {

// Five fields separated by tabs, the fourth a constant 1, with no line end: number 12, detector 31
// and bib 105 give 12, 31, 105, 1 and the time.
std::string FormatDetectionRecord(const CDozResult& record) {
  return std::to_string(record.m_nNumber) + "\t" + record.m_strDetector + "\t" + record.m_strBib +
         "\t1\t" + record.m_strTime;
}

std::unique_lock<std::recursive_mutex> CRecordedDetections::LockRecordedDetections() const {
  // The mutex is recursive, so a thread holding this lock can still call the other methods.
  return std::unique_lock<std::recursive_mutex>(m_lock);
}

void CRecordedDetections::AddRecordedDetection(std::unique_ptr<CDozResult> record) {
  if (!record) return;
  std::scoped_lock lock(m_lock);
  m_records.push_back(std::move(record));
}

// Finds the record by address, not by content, and hands its ownership to the caller; null when it
// is not in the list.
std::unique_ptr<CDozResult> CRecordedDetections::RemoveRecordedDetection(const CDozResult* record) {
  std::scoped_lock lock(m_lock);
  const auto it = std::find_if(m_records.begin(), m_records.end(),
                               [record](const auto& r) { return r.get() == record; });
  if (it == m_records.end()) return nullptr;
  std::unique_ptr<CDozResult> unlinked = std::move(*it);
  m_records.erase(it);
  return unlinked;
}

void CRecordedDetections::ClearRecordedDetections() {
  std::scoped_lock lock(m_lock);
  m_records.clear();
}

int32_t CRecordedDetections::CountRecordedDetections() const {
  std::scoped_lock lock(m_lock);
  return static_cast<int32_t>(m_records.size());
}

bool CRecordedDetections::IsBibRecorded(std::string_view bib) const {
  std::scoped_lock lock(m_lock);
  return std::any_of(m_records.begin(), m_records.end(),
                     [bib](const auto& r) { return r->m_strBib == bib; });
}

const CDozResult* CRecordedDetections::GetAt(int32_t index) const {
  std::scoped_lock lock(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_records.size()) return nullptr;
  // The address survives additions, since the vector moves its unique_ptrs and not the records;
  // removing or clearing ends the list's hold on it.
  return m_records[static_cast<size_t>(index)].get();
}

CDozResult* CRecordedDetections::GetAt(int32_t index) {
  std::scoped_lock lock(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_records.size()) return nullptr;
  return m_records[static_cast<size_t>(index)].get();
}

// The export's lines end in LF alone, as the run file's: both are read back as detection files.
bool CRecordedDetections::ExportRecordedDetections(std::string_view path) const {
  std::string bytes;
  {
    // The lock covers building the text and is released before the file is written, so a slow disk
    // does not hold up recording.
    std::scoped_lock lock(m_lock);
    int32_t position = 0;
    for (const auto& r : m_records) {
      // Lines are numbered from 1 by their place in the list, not by m_nNumber, and a sixth field
      // is 2 for a nonzero mark, otherwise 1.
      bytes += std::to_string(++position) + "\t" + r->m_strDetector + "\t" + r->m_strBib + "\t1\t" +
               r->m_strTime + "\t" + (r->m_nMark != 0 ? "2" : "1") + "\n";
    }
  }
  return platform::ReplaceFileAtomically(path, bytes);
}

CRecordedDetections& RecordedDetectionList() {
  static CRecordedDetections list;
  return list;
}

}  // namespace vantorix
