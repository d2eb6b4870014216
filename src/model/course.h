#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/category_table.h"
#include "model/chrono.h"
#include "model/doz_detector.h"
#include "model/interm_desc.h"
#include "model/item.h"
#include "model/runner_list.h"
#include "model/tri_classement.h"

/// Reads an excluded-bib text ("12/101-150/200-201/253": numbers and ranges separated by "/", ","
/// or ";", other characters ignored) into ordered ranges. False, leaving the ranges untouched, for a
/// range of three ends or more ranges than a race keeps.
[[nodiscard]] bool ParseExcludedBibText(std::string_view text,
                                        std::vector<std::pair<int32_t, int32_t>>& ranges);

/// Counts of a race's runners, as the race list and the statistics line show them.
struct RaceStatistics {
  int32_t m_nRegistered = 0;
  int32_t m_nStarted = 0;
  int32_t m_nArrived = 0;
  int32_t m_nDisqualified = 0;
  int32_t m_nAbandoned = 0;
};

/// One race of the competition: individual, relay or backyard loop race. It holds its
/// detectors and split definitions, the timed section, and the race's own rules (excluded
/// bibs, relay numbering, refusal of detections, backyard interval, qualifying times, its own
/// categories).
class CCourse : public CItem {
 public:
  static constexpr int kMaxDetectors = 50;
  static constexpr int kSplitCount = 75;
  /// Most ranges an excluded-bib list may hold.
  static constexpr size_t kMaxExcludedRanges = 500;
  // Race types.
  static constexpr int32_t kIndividual = 0;
  static constexpr int32_t kRelay = 1;
  static constexpr int32_t kBackyard = 3;
  /// Competition-file version from which the distance is an 8-byte double.
  static constexpr uint16_t kVersionDoubleDistance = 0xEF80;

  CCourse();
  CCourse(const CCourse&) = delete;
  CCourse& operator=(const CCourse&) = delete;
  ~CCourse() override = default;

  static const platform::SerialClass classCCourse;
  const platform::SerialClass& GetRuntimeClass() const override { return classCCourse; }

  /// Copies every field of the other race except the scheduled refusal time.
  virtual void CopyFrom(const CCourse& other);
  /// The race's base record in the competition file: name, distance, start time. Loading
  /// reads the distance as a 4-byte float from files older than 0xEF80.
  virtual void SerializeBase(platform::Archive& ar, uint16_t fileVersion);

  bool GetCellText(int32_t column, std::string& text) const override;
  bool GetCellImage(int32_t column, const MaskedBitmap*& image,
                    platform::Size& size) const override;
  /// Bitmap resource a cell shows (309, 337 or 291); 0 for none.
  int32_t GetCellBitmapId(int32_t column) const;
  int32_t Compare(const CAppListItemData& other, int32_t column, bool ascending) const override;
  bool GetCellColors(int32_t row, int32_t column, bool selected, uint32_t& textColor,
                     uint32_t& backColor) const override;

  // Queries on the race alone.
  bool HasStartTime() const { return m_startTime.IsSet(); }
  bool HasDetectors() const { return m_wDetectorCount != 0; }
  bool IsClassicDetectorRace() const;
  bool IsSingleClassicArrival() const;
  /// The race's own table when it has one, else the given one.
  const CCategoryTable& GetCategories(const CCategoryTable& defaultTable) const;
  bool IsFromStart() const;
  bool IsToArrival() const;
  bool IsTimedFromDetector() const { return m_timedSection.m_nFromDetector >= 0; }
  void ResetTimedSection() { m_timedSection.Reset(); }
  /// Index of the first detector in use with exactly that identifier, or -1.
  int32_t GetDetectorIndex(std::string_view id) const;
  const CDozDetector* FindDetector(std::string_view id) const;
  /// The first detector in use with the start role; index -1, empty identifier and unset time
  /// when none.
  const CDozDetector* FindStartDetector(int32_t& index, std::string& id, CChrono& time) const;
  const CDozDetector* FindArrivalDetector(int32_t& index, std::string& id, CChrono& time) const;
  /// The first lap detector with its maximum passings (1 when none).
  const CDozDetector* FindLapDetector(int32_t& index, std::string& id, int32_t& passings,
                                      CChrono& time) const;
  /// "60000", "120000" or "240000" from "6h", "12h" or "24h" in the name of a lap race.
  bool GuessDurationFromName(std::string& duration) const;
  /// The section of the first definition whose label equals the text, ignoring case.
  bool FindSplitDefinition(std::string_view label, CIntermDesc& section) const;
  /// Rebuilds the excluded ranges from the excluded-bib text; false, after the malformed-list
  /// message, leaving the ranges as they were.
  [[nodiscard]] bool ParseExcludedBibs();
  /// False when the bib is not 0 and lies in an excluded range.
  bool IsBibAllowed(int32_t bib) const;
  /// Team bib of a relay member's bib under the race's numbering; 0 for a race that is not
  /// a relay.
  int32_t GetRelayTeamBib(int32_t memberBib) const;

  // Distances in km.
  double GetPassDistance(int32_t detector, int32_t pass) const;
  double GetToSideDistance(int32_t detector, int32_t pass) const;
  double GetDistanceBetween(int32_t fromDetector, int32_t fromPass, int32_t toDetector,
                            int32_t toPass) const;
  double GetSplitDistance(const CIntermDesc& section) const;
  double GetTimedDistance() const;
  double GetDetectorDistance(std::string_view id, int32_t pass) const;
  /// Distance of the '+' splits of a time expression less that of its '-' splits; a term that
  /// names no definition adds nothing.
  double GetSplitExpressionDistance(std::string_view expression) const;

  // Questions over a runner list; only the runners of this race count.
  /// Registered, started, arrived, disqualified and stopped runners, of a marker matching the
  /// wildcard filter when it is not empty.
  RaceStatistics ComputeStatistics(const CRunnerList& runners, std::string_view markerFilter) const;
  /// "R:%d S:%d A:%d DSQ:%d DNF:%d" ("I:%d D:%d ..." in French).
  std::string GetStatisticsText(const CRunnerList& runners, std::string_view markerFilter) const;
  /// The runner with the earliest time at that passing of the detector (the race's first runner
  /// when none has one) and the number of its passing; null when the race has no runner.
  const CRunner* FindFirstAtDetector(const CRunnerList& runners, std::string_view id, int32_t pass,
                                     int32_t& number) const;
  /// The most passings, timed or not, that a runner of the race has at the detector.
  int32_t GetMaxPassingsAtDetector(const CRunnerList& runners, std::string_view id) const;
  /// Whether a runner of the race has a passing (at that detector when the identifier is
  /// not empty).
  bool HasPassings(const CRunnerList& runners, std::string_view id) const;
  /// Recomputes each runner's results and personal-record flag, in list order.
  void RecomputeRunnerResults(const CRunnerList& runners) const;

  // Texts.
  /// "%d%s%03d km": whole kilometres, the decimal separator, the metres.
  std::string GetDistanceText() const;
  std::string GetTimedSectionLabel() const;
  std::string GetDetectorNamesText() const;
  std::string GetDetectorTimesText() const;

  const std::vector<std::pair<int32_t, int32_t>>& GetExcludedRanges() const {
    return m_excludedRanges;
  }
  /// A slot of the detector table, in use or not, to set up; an index outside the table
  /// throws std::out_of_range.
  CDozDetector& GetDetector(int index) { return m_detectors.at(static_cast<size_t>(index)); }
  const CDozDetector& GetDetector(int index) const {
    return m_detectors.at(static_cast<size_t>(index));
  }
  /// Moves whenever the detectors change, and is no other race's: what refused a runner's
  /// passings kept aside, which are offered again once it has moved. A copy of the race keeps
  /// it, as it keeps the detectors.
  uint32_t GetDetectorsStamp() const { return m_nDetectorsStamp; }
  /// Moves the stamp: whoever changes the detectors of a race in the competition calls it.
  void NoteDetectorsChanged() { m_nDetectorsStamp = NextDetectorsStamp(); }
  /// Detectors in use: the stored count, never more than the table holds.
  int32_t GetDetectorCount() const { return std::min<int32_t>(m_wDetectorCount, kMaxDetectors); }
  /// The detector in use at that index; null for any index outside 0 to GetDetectorCount() - 1.
  /// Every index read from a record (section ends, passing points) goes through here.
  const CDozDetector* GetDetectorInUse(int32_t index) const;

  std::string m_strName;
  int32_t m_nSpare = 0;
  /// 1 for a race made from an online-registration package: the service knows it by its
  /// name, which the race dialog then leaves as it is.
  int32_t m_bOnlineRegistration = 0;
  double m_dDistance = 0.0;
  /// Clock reading of the start; unset while the race has not started.
  CChrono m_startTime;
  std::string m_strPlannedDeparture;
  /// Bibs never given to runners of this race, like "12/101-150/200-201/253".
  std::string m_strExcludedBibs;
  int32_t m_nBibOffset = 0;
  std::string m_strSpare1;
  std::string m_strSpare2;
  int32_t m_nRaceType = kIndividual;
  std::string m_strRelayMembersFile;
  int32_t m_nRelayNumbering = 2;
  int32_t m_bRelaySharedChip = 0;
  uint16_t m_wDetectorCount = 0;
  CIntermDesc m_timedSection;
  CIntermDesc m_savedTimedSection;
  std::string m_strTimeExpression;
  std::array<CTriClassement, kSplitCount> m_splits;
  int32_t m_nSpareCount = 0;
  int32_t m_bIgnoreAllDetections = 0;
  /// Time of day from which every detection is refused; emptied once it has passed.
  std::string m_strRefusalTime;
  /// When the scheduled refusal was set, for a race not started: the time counts from there.
  /// Not kept in the file: unknown, it becomes the moment the program first sees the time.
  std::optional<std::chrono::system_clock::time_point> m_refusalSetAt;
  int32_t m_bForbidRunnerCreation = 0;
  CChrono m_loopInterval;
  std::string m_strLastLoopLabel = "Last.Loop";
  std::string m_strBackyardTimeLabel = "Backyard.Time";
  /// By category index, then sex.
  std::array<std::array<CChrono, 3>, 25> m_qualifyingTimes;
  /// The race's own categories; none means the competition's table applies.
  std::unique_ptr<CCategoryTable> m_pCategories;
  /// Tick count when the race was built or last ranked.
  uint32_t m_dwChangeStamp = 0;
  /// The term of the time expression last reported as naming no split definition; not stored.
  std::string m_strReportedBadTerm;

 private:
  /// A stamp no race has had in this run.
  static uint32_t NextDetectorsStamp();

  std::vector<std::pair<int32_t, int32_t>> m_excludedRanges;
  std::vector<CDozDetector> m_detectors;
  uint32_t m_nDetectorsStamp = NextDetectorsStamp();
};

/// Reads a race written with its class information (null for a null reference).
platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CCourse>& course);
