#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/category_table.h"
#include "model/chrono.h"
#include "model/coul_item.h"
#include "model/cumulation_entry.h"
#include "model/ori_desc.h"
#include "model/pr_perso.h"
#include "model/pushed_time.h"
#include "model/runner_list.h"
#include "model/sponsor.h"

/// The competition's settings and values, apart from its lists: a plain value that a copy of
/// the competition takes whole.
struct CCompetitionValues {
  /// The competition's categories table.
  CCategoryTable m_categories;
  int32_t m_bCategoriesBySex = 0;

  /// The competition's nation code for runners without one (at most three letters).
  std::string m_strNation;
  std::string m_strCompetitionName;
  uint16_t m_wTeamRunnerCount = 5;
  uint16_t m_wMenTeamRunnerCount = 5;
  uint16_t m_wWomenTeamRunnerCount = 5;
  uint16_t m_wMixedTeamRunnerCount = 5;
  int32_t m_nSubstituteCount = 0;
  int32_t m_bSeparateSexes = 0;
  int32_t m_bPageBreakBetweenSexes = 0;
  int32_t m_bPageBreakBetweenCategories = 0;
  /// Landscape for print types 2, 4, 5 and 1.
  std::array<int32_t, 4> m_landscapeByPrintType{};
  /// Times in templates and prints are rounded up to the second.
  int32_t m_bWholeSeconds = 1;
  int32_t m_nTeamGenderMode = 0;
  int32_t m_bOfferMarkerSelection = 0;
  int32_t m_bPrintMarker = 0;
  int32_t m_bPrintOriginInClubName = 1;
  int32_t m_bIncludeGaveUp = 0;
  int32_t m_bIncludeDisqualified = 0;
  int32_t m_bPrintLicenceNumber = 1;
  int32_t m_bIncludeNonStarters = 0;
  int32_t m_bPrintAverage = 1;
  int32_t m_bHideNamesRefusingPublication = 0;
  /// Version of the file last read; the version written after a save.
  uint16_t m_wFileVersion = 0xEF76;
  /// Set once the last block of a file has been read.
  int32_t m_bLoaded = 0;
  CChrono m_lastExportedTime;
  uint16_t m_wLaneCount = 0;
  int32_t m_bLanesCarryBibs = 0;
  uint16_t m_wTeamSortKind = 1;
  uint16_t m_wTeamTieBreak = 0;
  int32_t m_bPointsFromGeneralRank = 1;
  int32_t m_bExtraRunnersAsTeams = 0;
  int32_t m_bFfaQualifiersFile = 0;
  std::string m_strFileText1;
  std::string m_strFileText2;
  uint16_t m_wCategoryRankLimit = 0;
  uint16_t m_wTeamRankLimit = 0;
  std::string m_strTown;
  std::string m_strPostalCode;
  std::string m_strCompetitionDate;
  /// Set once a race of the competition has detectors.
  int32_t m_bHasDetections = 0;
  int32_t m_bBgExportActive = 0;
  int32_t m_nBgExportPeriod = 180;
  int32_t m_nBgExportContent = 24;
  std::string m_strBgExportPath = "C:\\Rimbo-Background-Export.txt";
  int32_t m_bBgImportDetActive = 0;
  int32_t m_nBgImportDetPeriod = 180;
  std::string m_strBgImportDetFolder = "C:\\Rimbo-Background-Import-Det";
  int32_t m_bBgImportRegActive = 0;
  int32_t m_nBgImportRegPeriod = 300;
  /// Layout number and column text of print types 2, 4, 5, 6 and 1.
  std::array<int32_t, 5> m_printLayoutNumbers{};
  std::array<std::string, 5> m_printLayoutTexts;
  int32_t m_bFirstNameRequired = 1;
  /// The online registration platform's set-up: seven package keys, then the registrations
  /// post and the results post.
  std::array<std::string, 9> m_platformSettings;
  std::string m_strFftriEventKey;
  std::array<int32_t, 2> m_cumulateFilesChoice{};
  /// The runner column by which runners are matched between files.
  std::string m_strIdentifierColumns = "NUMBER";
  /// Highest bib accepted from detections; 0 for no limit.
  uint16_t m_wMaxBibNumber = 0;
  uint32_t m_dwBackgroundColour = 0;
  std::string m_strCompetitionNotes;
  /// Detections after midnight get 24 hours more, below the limit hour. A file older than the
  /// setting opens with the limit every newer file writes by default.
  bool m_bAfterMidnight = false;
  int m_nMidnightLimitHour = 24;

  // Values that the program applies process-wide while this is the open competition: the file
  // keeps them with the competition, and reading a second competition never changes the open
  // one's.
  /// Least delay in seconds between two detections of one runner.
  double m_dMinDetectionInterval = 60.0;
  int32_t m_bAverageAsPace = 0;
  /// Bib given to a chip missing from the chip table; 0 for none.
  uint16_t m_wDefaultChipBib = 0;
  /// The 25 runner additional-information definitions.
  std::array<COriDesc, 25> m_userFieldDescs;
};

/// What the competition file holds: the competition's lists and settings, with the values of a
/// new competition. The document is one; a file is read into a fresh one first, so that a file
/// refused half-way leaves the open competition as it was.
class CCompetitionContents : public CCompetitionValues {
 public:
  /// The competition-file version this program writes.
  static constexpr uint16_t kCurrentFileVersion = 0xEF80;
  /// Print types that have a column layout, in the order of the layout members.
  static constexpr std::array<int32_t, 5> kLayoutPrintTypes = {2, 4, 5, 6, 1};

  CCompetitionContents();
  virtual ~CCompetitionContents();
  CCompetitionContents(const CCompetitionContents&) = delete;
  CCompetitionContents& operator=(const CCompetitionContents&) = delete;
  CCompetitionContents(CCompetitionContents&&) noexcept;
  CCompetitionContents& operator=(CCompetitionContents&&) noexcept;

  /// The layout number and text of a print type (1, 2, 4, 5 or 6); false for another type.
  [[nodiscard]] bool GetPrintLayoutSlot(int32_t printType, int32_t*& number, std::string*& text);
  /// "%d§%d§%sµ" for the print types 1, 2, 4, 5 and 6.
  std::string GetPrintLayoutsText();
  /// Stores every "type§number§textµ" part whose type has a layout; other parts are ignored.
  void SetPrintLayoutsFromText(std::string_view text);

  // Lists. Runners point to races, teams, markers and sponsors: those lists go first.
  CCourseList m_courses;
  CTeamList m_teams;
  CTeamList m_markers;
  std::vector<std::unique_ptr<CSponsor>> m_sponsors;
  CRunnerList m_runners;
  std::vector<std::unique_ptr<CPushedTime>> m_pushedTimes;
  std::vector<std::unique_ptr<CReservedChrono>> m_reservedTimes;
  std::vector<std::unique_ptr<CCoulItem>> m_laneItems;
  std::vector<std::unique_ptr<CPrPerso>> m_customPrints;
  std::vector<std::unique_ptr<CCumulationEntry>> m_cumulationEntries;
};
