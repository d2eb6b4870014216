#pragma once

#include <string>

// The competition document: the one open competition of the process.
class CRimboDoc {
 public:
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

  /// Ranks the runners again.
  void RecomputeRunnerRanks();
  /// The competition-settings dialog.
  void OnCompetParam();
  /// The online-registration download.
  void OnSpiDownload();
  /// The first-name check over the runners.
  void CheckFirstNames();

  /// Detections after midnight get 24 hours more, up to the limit hour.
  bool m_bAfterMidnight = false;
  int m_nMidnightLimitHour = 0;
  /// The competition's nation code for runners without one.
  std::string m_strNation;

 private:
  std::string m_strPathName;
  bool m_bModified = false;
};

/// The one document; null before it exists.
extern CRimboDoc* g_pCurrentDoc;
