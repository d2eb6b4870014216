#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCourse;

/// The competition document: the one open competition of the process; it owns the
/// competition's objects.
class CRimboDoc {
 public:
  /// Becomes the current document.
  CRimboDoc();
  virtual ~CRimboDoc();
  CRimboDoc(const CRimboDoc&) = delete;
  CRimboDoc& operator=(const CRimboDoc&) = delete;

  /// Empties the competition for a new one.
  virtual bool OnNewDocument();
  /// Opens a competition file; false (with a message) when it cannot be read.
  virtual bool OnOpenDocument(const std::string& path);

  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  bool IsModified() const { return m_bModified; }
  const std::string& GetPathName() const { return m_strPathName; }

  std::vector<std::unique_ptr<CCourse>>& GetCourseList() { return m_courses; }
  const std::vector<std::unique_ptr<CCourse>>& GetCourseList() const { return m_courses; }

  /// True when no race has detectors but, at most, the one classic detector with a single
  /// passing.
  bool IsClassicTimingOnly() const;

  /// Ranks the runners again.
  void RecomputeRunnerRanks();
  /// The competition-settings dialog.
  void OnCompetParam();
  /// The online-registration download.
  void OnSpiDownload();
  /// The first-name check over the runners.
  void CheckFirstNames();

  /// Set once a race of the competition has detectors.
  int32_t m_bHasDetections = 0;
  /// Detections after midnight get 24 hours more, up to the limit hour.
  bool m_bAfterMidnight = false;
  int m_nMidnightLimitHour = 0;
  /// The competition's nation code for runners without one.
  std::string m_strNation;

 private:
  std::vector<std::unique_ptr<CCourse>> m_courses;
  std::string m_strPathName;
  bool m_bModified = false;
};

/// The current document; null before the first one exists.
extern CRimboDoc* g_pCurrentDoc;

/// Two detections of one runner on one detector at most this many seconds apart count as one;
/// the earlier time wins. A competition value: reading a competition file sets it.
extern std::atomic<double> g_dMinDetectionDelta;
