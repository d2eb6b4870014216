#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/competition_contents.h"
#include "model/category_table.h"
#include "model/competition_options.h"
#include "model/runner_list.h"

class CCourse;

/// The competition document: the one open competition of the process; it owns the
/// competition's objects, which are what its competition file holds.
class CRimboDoc : public CCompetitionContents, public ICompetitionOptions {
 public:
  /// Becomes the current document.
  CRimboDoc();
  ~CRimboDoc() override;
  CRimboDoc(const CRimboDoc&) = delete;
  CRimboDoc& operator=(const CRimboDoc&) = delete;

  /// Empties the competition for a new one.
  virtual bool OnNewDocument();
  /// Opens a competition file; false (with a message) when it cannot be read.
  virtual bool OnOpenDocument(const std::string& path);

  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
  bool IsModified() const { return m_bModified; }
  const std::string& GetPathName() const { return m_strPathName; }

  CCourseList& GetCourseList() { return m_courses; }
  const CCourseList& GetCourseList() const { return m_courses; }
  CRunnerList& GetRunnerList() { return m_runners; }
  const CRunnerList& GetRunnerList() const override { return m_runners; }
  CTeamList& GetTeamList() { return m_teams; }
  const CTeamList& GetTeamList() const { return m_teams; }

  /// Clears every runner's ranks, then ranks them by category, sex and overall time (kinds 3,
  /// 6 and 2, leaving the list in general order); runners without an official time get no
  /// rank. Stamps the races and recounts the teams. Times are not recomputed first.
  void RecomputeRunnerRanks();
  /// The last text shown in the status line.
  const std::string& GetStatusText() const { return m_strStatusText; }

  /// True when no race has detectors but, at most, the one classic detector with a single
  /// passing.
  bool IsClassicTimingOnly() const override;

  // What the records read of the open competition.
  const CCategoryTable& GetCategories() const override { return m_categories; }
  const std::string& GetNation() const override { return m_strNation; }
  bool IsWholeSeconds() const override { return m_bWholeSeconds != 0; }
  bool HasRegionPrefix() const override { return m_bRegionPrefix != 0; }
  bool HasDetections() const override { return m_bHasDetections != 0; }

  /// The competition-settings dialog.
  void OnCompetParam();
  /// The online-registration download.
  void OnSpiDownload();
  /// The first-name check over the runners.
  void CheckFirstNames();

  /// Team names in templates and prints get "[" region "] " before them.
  int32_t m_bRegionPrefix = 0;

 private:
  void ShowStatusText(std::string text) { m_strStatusText = std::move(text); }

  std::string m_strStatusText;
  std::string m_strPathName;
  bool m_bModified = false;
};

/// The current document; null before the first one exists.
extern CRimboDoc* g_pCurrentDoc;

/// The bib that the chip translation gives to a chip missing from the chip table (0: none): the
/// open competition's value, stored in its file.
extern std::atomic<uint16_t> g_wDefaultChipBib;
