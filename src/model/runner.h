#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrono.h"
#include "model/interm_chrono.h"
#include "model/item.h"
#include "model/lazy_list.h"
#include "model/lazy_text.h"
#include "model/ori_desc.h"
#include "model/runner_list.h"
#include "model/sparse_array.h"
#include "model/tri_chrono.h"

class CCategoryTable;
class CCourse;
class CDeltaChronos;
class CFullRanges;
class CIntermDesc;
class CDozDetector;
class CDozResultItem;
class CSponsor;
class CTeam;

/// What a runner's arrival is: the arrival or lap detector, the number and time of the arrival
/// passing and the runner's timed passings on that detector.
struct ArrivalInfo {
  const CDozDetector* m_pDetector = nullptr;
  int32_t m_nNumber = 0;
  int32_t m_nPassingCount = 0;
  CChrono m_time;

  void Reset();
  bool HasDetector() const { return m_pDetector != nullptr; }
  bool IsArrival() const;
};

/// Passings a runner keeps without counting them (model/passings_aside.h), and what refused
/// them: they are offered again once that has changed.
struct CPassingsAside {
  std::vector<CIntermChrono> m_passings;
  /// The detectors stamp (CCourse::GetDetectorsStamp) of the race that last refused them; 0
  /// while no race has judged them.
  uint32_t m_nRefusedBy = 0;
  /// Set when the runner's mark (stopped, disqualified, refusing detections) refused them.
  bool m_bMarked = false;
};

/// The texts most runners leave empty, two working values, the working lists of the text export
/// and the passings kept aside. A runner holds them in one block of its own, made when the first
/// of them is written: a runner without any costs one null pointer, not one per text.
struct CRunnerDetails {
  LazyText m_strLicense;
  LazyText m_strLicenseType;
  LazyText m_strAddress1;
  LazyText m_strAddress2;
  LazyText m_strZipCode;
  LazyText m_strTown;
  LazyText m_strState;
  LazyText m_strCountry;
  std::array<LazyText, 3> m_freeTexts;
  LazyText m_strPhone;
  LazyText m_strAwards;
  LazyText m_strRunnerId;
  LazyText m_strEmail;
  LazyText m_strCompetitionPass;
  LazyText m_strCategoryName;
  LazyText m_strCategoryAbbreviation;
  /// Two working values, copied with the texts.
  int32_t m_nWorkValue1 = 0;
  int32_t m_nWorkValue2 = 0;
  /// Working lists the text export fills with related runners; not owned.
  LazyList<void*> m_workList1;
  LazyList<void*> m_workList2;
  /// The runner's passings kept aside; only model/passings_aside.h reads and writes them.
  CPassingsAside m_aside;

  /// Every text and working value of the other block; the working lists and the passings kept
  /// aside stay as they are.
  void CopyTexts(const CRunnerDetails& other);
  /// The texts the organiser types, in their order in the runner's record.
  std::array<LazyText*, 16> TypedTexts();
};

/// One registered runner of the competition: identity, race, team, bib, flags, times, the
/// passings recorded at the race's detectors, the ranks written by the ranking, the split and
/// stage results and 25 user fields.
class CRunner : public CItem {
 public:
  static constexpr int kUserFieldCount = 25;
  static constexpr int kSplitResultCount = 76;
  static constexpr int kStageCount = 76;
  /// Separator of the user fields in their text form.
  static constexpr char kUserFieldSeparator = '\xB5';  // "µ"

  /// A new runner; unless keepEmpty, user field i takes the default value of additional-
  /// information definition i.
  explicit CRunner(bool keepEmpty = false);
  CRunner(const CRunner&) = delete;
  CRunner& operator=(const CRunner&) = delete;
  ~CRunner() override;

  /// Class "CRunner", schema 10; its factory builds a runner with the definitions' defaults.
  static const platform::SerialClass classCRunner;
  const platform::SerialClass& GetRuntimeClass() const override { return classCRunner; }

  // Record.
  /// Copies every field but the working pointer lists and the spare value; the other runner's
  /// passings are appended as copies. Stage results and counters only without withoutStages.
  /// The copies of the passings are made in passings taken from the end of `sparePassings`
  /// while there are any (made beforehand, so that a copy under the lock allocates little).
  virtual void CopyFrom(const CRunner& other, bool withoutStages = false,
                        std::vector<std::unique_ptr<CIntermChrono>>* sparePassings = nullptr);
  /// Removes leading and trailing blanks from every text the organiser types.
  virtual void TrimTexts();
  /// The base archive record of the competition file; loading understands every older
  /// file version.
  virtual void SerializeBase(platform::Archive& ar, uint16_t fileVersion);

  // User fields.
  std::string GetUserFieldsText() const;
  void SetUserFieldsFromText(std::string_view text);
  std::string GetUserField(int index) const;
  std::string GetUserFieldByLabel(std::string_view label) const;
  void SetUserField(int index, std::string_view text);
  int32_t GetUserFieldInt(int index) const;
  int32_t GetUserFieldIntByLabel(std::string_view label) const;
  void SetUserFieldInt(int index, int32_t number);
  /// Display value: computed for the race's last-loop and backyard labels, "Det.Points" and
  /// "$" followed by a split label; else the stored value.
  std::string GetUserFieldText(int index, bool wholeSeconds) const;
  CChrono GetPersonalBestTime() const;

  // The rarely used texts (licence, address, phone, e-mail, ...) and the working lists.
  /// Every one empty while the runner has none: reading makes no block.
  const CRunnerDetails& Details() const { return m_pDetails ? *m_pDetails : NoDetails(); }
  /// The same to change, the block made when the runner has none.
  CRunnerDetails& EditDetails();
  /// Stores one of the texts; an empty text on a runner without a block makes none.
  void SetDetail(LazyText CRunnerDetails::*text, std::string value);
  /// True when the runner holds the block.
  bool HasDetails() const { return m_pDetails != nullptr; }

  // Categories: the race's own table replaces the given one when the race has one.
  uint16_t GetCategory() const { return m_wCategory; }
  void SetCategory(uint16_t index) { m_wCategory = index; }
  const CCategoryTable& GetCategoryTable(const CCategoryTable& table) const;
  std::string GetCategoryName(const CCategoryTable& table) const;
  std::string GetCategoryAbbreviation(const CCategoryTable& table) const;
  int32_t GetRankingCategory(const CCategoryTable& table) const;
  std::string GetRankingCategoryName(const CCategoryTable& table) const;
  std::string GetRankingCategoryAbbreviation(const CCategoryTable& table) const;
  int32_t GetCategoryChoice(bool ranking, const CCategoryTable& table) const;
  std::string GetCategoryNameChoice(bool ranking, const CCategoryTable& table) const;
  std::string GetCategoryAbbreviationChoice(bool ranking, const CCategoryTable& table) const;
  void CacheCategoryTexts(const CCategoryTable& table);
  void ClearCategoryTexts();
  /// -1 without birth years, 2 when no category holds the year, 0 when the runner's own
  /// category is the first that does, 1 when another one is.
  int32_t CheckCategory(const CCategoryTable& table) const;
  int32_t UpdateCategoryFromBirthYear(const CCategoryTable& table);

  // Times.
  const CChrono& GetRawTime() const { return m_rawTime; }
  void SetRawTime(const CChrono& time) { m_rawTime = time; }
  void ClearRawTime() { m_rawTime.Clear(); }
  const CChrono& GetHandicap() const { return m_handicap; }
  void SetHandicap(const CChrono& time) { m_handicap = time; }
  void ClearHandicap() { m_handicap.Clear(); }
  bool HasHandicap() const { return m_handicap.IsSet(); }
  /// Raw time - handicap + manual penalty (the automatic penalty is not added).
  CChrono GetOfficialTime() const;
  void SetOfficialTime(const CChrono& time);
  CChrono GetCompensatedTime() const;
  void SetCompensatedTime(const CChrono& time);
  bool HasOfficialTime() const;
  void ClearTimes();
  void ClearRanks();
  int32_t GetRaceMinutes() const;

  // Status.
  bool IsClassified() const;
  bool IsArrived(bool useMaximum) const;
  double GetDistanceDone() const;
  bool IsQualified(std::string_view nation) const;

  // Birth date.
  std::string GetBirthYearText() const;
  std::string GetBirthYearTwoDigits() const;
  std::string GetBirthDateText(bool dayFirst, char separator) const;
  std::string FormatBirthDate(std::string_view mask) const;
  std::string GetBirthDateIso() const;
  std::string GetBirthDateIsoText() const;

  // Names, team, nation, bib.
  std::string GetLastNameText(bool mask) const;
  std::string GetFirstNameText(bool mask) const;
  std::string GetFullName(bool mask) const;
  std::string GetFullNameFirstLast(bool mask) const;
  /// The identity key that matches runners across stage-result files (option 1: birth date,
  /// option 2: sex).
  std::string GetFileBaseName(int32_t options) const;
  const std::string& GetNation() const { return m_strNation; }
  std::string GetTeamName() const;
  std::string GetRegionCode() const;
  std::string GetTeamNameWithRegion() const;
  int32_t GetBibInRace() const;
  std::string GetBibText() const;
  std::string GetRawBibText() const;
  std::string FormatBibText(int32_t number) const;

  // Passings and times at the race's detectors.
  int32_t CountDetections(std::string_view id, bool limit) const;
  int32_t CountPassingsAtDetector(std::string_view id) const;
  /// -1: every passing; otherwise those whose detector has any of the role bits.
  int32_t CountPassings(int32_t roleMask) const;
  int32_t CountNonStartPassings() const;
  double GetPassingScore() const;
  int32_t GetDetectionPoints(std::string_view id, bool bonus) const;
  /// The n-th timed passing at the detector (n = -1: the last, and n becomes its number).
  CIntermChrono* FindTimedPassing(std::string_view id, int32_t& pass, const CDozDetector** detector,
                                  CChrono* referenceTime) const;
  CChrono GetDetectorHandicap(std::string_view id) const;
  /// Race start + (passing time - detector reference time): the order of the passing list.
  bool GetPassingRaceTime(const CIntermChrono& passing, CChrono& time) const;
  bool GetDetectorPassTime(std::string_view id, int32_t& pass, CChrono& time, int32_t& number,
                           bool lessHandicap) const;
  CChrono GetLastLapTime(std::string_view id) const;
  int32_t GetBestLap(std::string_view id, CChrono& best, CChrono& average) const;
  CIntermChrono* FindStartPassing(CChrono& referenceTime) const;
  bool GetStartPassingTime(CChrono& time, bool& early) const;
  bool GetIndividualStartTime(CChrono& time, bool lessHandicap) const;
  bool HasStartDetection() const;
  /// A passing earlier than the race's start on a detector other than a start line: it stays
  /// among the passings but is no race time, no lap and no arrival.
  bool HasPassingBeforeStart() const;
  bool IsMarkedStarted() const { return m_bStarted != 0; }
  CIntermChrono* FindArrivalPassing(const CDozDetector** detector, int32_t& lapCount,
                                    bool& isArrival) const;
  bool GetArrivalRaceTime(CChrono& time, bool& isArrival) const;
  bool GetArrivalInfo(ArrivalInfo& info, bool lessHandicap) const;
  int32_t GetExportLapCount() const;

  // Split times and race time.
  /// Race-clock time of the section (race start + end - start) with the passing count, the
  /// detector and the passing number at its end; false, with the reason, when an end is
  /// missing.
  bool ComputeSplitTime(const CIntermDesc& section, CChrono& time, int32_t& count,
                        std::string& detector, int32_t& number, std::string& error) const;
  /// Duration between two points (detector index and pass; -1 the race start or the finish),
  /// every passing less the handicap; unset when not available.
  CChrono GetTimeBetweenPassings(int32_t fromDetector, int32_t fromPass, int32_t toDetector,
                                 int32_t toPass) const;
  /// Sums of the '+' and the '-' splits of an expression ("Swim/-T1£Bike") and their passing
  /// count; false, with the term in `missingTerm` when asked, at the first term that names no
  /// split definition.
  bool ComputeSplitExpression(std::string_view expression, CChrono& plus, CChrono& minus,
                              int32_t& count, std::string* missingTerm = nullptr) const;
  /// Official time, lap count, end point and end number from the passings, the timed section,
  /// the penalties and the race's time expression.
  void RecomputeResults();
  /// Writes "O" or "N" in the user field "PRECORD" (empty when it cannot tell); true when the
  /// personal best "PBT" is beaten.
  bool UpdatePersonalRecordFlag();
  /// The split result of the first definition marked for Logica.
  bool GetLogicaActualTime(CChrono& time) const;
  /// The split result of the first definition from the start detector to the finish.
  bool GetStartToFinishSplitTime(CChrono& time) const;
  /// Ranks and gaps at a section among the runners of the race; the leader, or null when the
  /// runner has no time there.
  const CRunner* ComputeSplitRanks(const CRunnerList& runners, bool excludeStopped,
                                   bool excludeDisqualified, const CIntermDesc& section,
                                   CChrono& time, CFullRanges& ranks, CDeltaChronos& gaps) const;
  /// Ranks and gaps at a passing of a detector; equal times share the rank.
  bool ComputePassingRanks(const CRunnerList& runners, bool excludeStopped,
                           bool excludeDisqualified, bool fromIndividualStart,
                           std::string_view detector, int32_t pass, CChrono& time,
                           CFullRanges& ranks, CDeltaChronos& gaps) const;
  /// Time, ranks and gaps at the split definition of that label.
  bool GetSplitResultByLabel(const CRunnerList& runners, std::string_view label, CChrono& time,
                             CFullRanges& ranks, CDeltaChronos& gaps) const;

  // Result texts and checks.
  /// Official time - race start; the fallback when the official time is before the start.
  std::string GetRaceTimeText(std::string_view beforeStart) const;
  /// The same in whole seconds.
  std::string GetRaceTimeSecondsText(std::string_view beforeStart) const;
  /// Speed, or pace per km with the competition's option, over the race's timed distance.
  std::string GetAverageText() const;
  /// The same over the race's own distance.
  std::string GetAverageTextForRaceDistance() const;
  /// Distance covered (km), race time, average and passings texts; false when not classified,
  /// the race has not started or no distance is known.
  bool ComputeAverage(double& distance, CChrono& raceTime, std::string& average,
                      std::string& passings, int32_t extraLaps) const;
  /// Timed distance of the runner's race in km; 0 without race.
  double GetRaceDistance() const;
  std::string GetGeneralRankText(bool ordinal) const;
  std::string GetCategoryRankText(bool ordinal) const;
  std::string GetSexRankText(bool ordinal) const;
  /// The runner's position in the list being printed.
  std::string GetPrintRankText(bool ordinal) const;
  /// "Finisher", "DNF", "DSQ" or "DNS".
  std::string GetStatusText() const;
  std::string GetMarkerName() const;
  std::string GetSponsorName() const;
  /// True when the runner's time can stand as a result; else the reason.
  bool CheckResult(std::string& reason) const;
  /// 0 valid, 1 missing passings, 2 too many passings on a detector, 3 more than one arrival
  /// passing; the reason stays "OK" for a valid result.
  int32_t CheckDetections(std::string& reason) const;
  /// The field named by a matching keyword ("NAME", "NUMBER", "#U3", "##label", ...), upper
  /// case without accents; empty for an unknown keyword.
  std::string GetFieldByKeyword(std::string_view keyword) const;

  // List cells, gaps and template keywords.
  /// The text of a column of the runner list; always true.
  bool GetCellText(int32_t column, std::string& text) const override;
  /// True with a 16 x 16 place when the column shows a picture or an empty place.
  bool GetCellImage(int32_t column, const MaskedBitmap*& image,
                    platform::Size& size) const override;
  /// Bitmap resource a cell shows; 0 for an empty place, -1 when the cell has no picture.
  int32_t GetCellBitmapId(int32_t column) const;
  /// The column's order: ranking comparisons, cell texts ignoring case, flags, passings.
  int32_t Compare(const CAppListItemData& other, int32_t column, bool ascending) const override;
  bool GetSortKey(int32_t column, CAppListSortKey& key) const override;
  /// Colours by status and sex; odd unselected rows a little darker. Always true.
  bool GetCellColors(int32_t row, int32_t column, bool selected, uint32_t& textColor,
                     uint32_t& backColor) const override;
  /// Laps behind or "+ " and the gap; empty without a gap.
  std::string GetGapToFirstText() const;
  std::string GetGapToFirstOfSexText() const;
  std::string GetGapToFirstOfCategoryText() const;
  std::string GetGapToPreviousText() const;
  /// The text of a template keyword ("[FNAME]", "#U3", "#U_<label>", "CHRONO_<label>", ...);
  /// empty for a keyword outside the vocabulary.
  std::string GetTemplateKeywordText(std::string_view keyword, const CCategoryTable& table) const;

  // Detections and clean-up.
  /// Stores a detection as a passing, replaces one or refuses it; returns an IR_ status.
  int32_t AddDetection(const CDozResultItem& detection, CIntermChrono** passing,
                       const CDozDetector** detector, CChrono& replacedTime, int32_t& count);
  bool ArePassingsSorted() const;
  void SortPassings();
  int32_t AlignEarlyStartDetection(bool apply);
  int32_t RemoveUselessStartDetections(bool apply);
  int32_t RemoveExtraIntermediateDetections(bool apply);
  int32_t RemoveUselessArrivalDetections(bool apply);
  int32_t SetArrivalTime(const CChrono& time);
  int32_t RemoveArrivalTime();

  // Fields. The ranking reads and writes these for every runner several times a sort: they
  // come first and together, so that each visit costs as few memory fetches as possible. A
  // time of 12 bytes and the 4-byte field that follows it make 16.
  /// Set: the runner is left out of the sort and gets no rank.
  int32_t m_bRankingMark = 0;
  /// 0 male, 1 female, 2 mixed.
  uint16_t m_wSex = 0;
  uint16_t m_wCategory = 7;
  int32_t m_nBib = 0;
  uint16_t m_wGeneralRank = 0;
  uint16_t m_wCategoryRank = 0;
  uint16_t m_wSexRank = 0;
  CCourse* m_pCourse = nullptr;
  CTeam* m_pTeam = nullptr;
  /// Clock reading of the finish as recorded.
  CChrono m_rawTime;
  int32_t m_nLapCount = 0;
  CChrono m_handicap;
  int32_t m_bDisqualified = 0;
  CChrono m_manualPenalty;
  int32_t m_bStopped = 0;
  CChrono m_autoPenalty;
  int32_t m_bStarted = 1;
  CChrono m_gapToFirst;
  int32_t m_nLapsBehindFirst = 0;
  CChrono m_gapToFirstOfSex;
  int32_t m_nLapsBehindFirstOfSex = 0;
  CChrono m_gapToFirstOfCategory;
  int32_t m_nLapsBehindFirstOfCategory = 0;
  CChrono m_gapToPrevious;
  int32_t m_nLapsBehindPrevious = 0;
  /// Bibs of the race's first, the first of the sex, the first of the sex and category.
  std::array<int32_t, 3> m_rankingResults{};
  /// No ranking field: it fills the room before the texts.
  int32_t m_nSpareValue = 0;

  // The other fields, packed by size. The texts most runners leave empty are in Details().
  std::string m_strLastName;
  /// "-" means that the runner has no first name.
  std::string m_strFirstName;
  std::string m_strNation;
  std::string m_strEndPoint;
  CTeam* m_pMarker = nullptr;
  CTeam* m_pNationTeam = nullptr;
  CSponsor* m_pSponsor = nullptr;
  /// Owned; kept in order of the passings' order times.
  std::vector<std::unique_ptr<CIntermChrono>> m_passings;
  /// Split results stored only for the entries the runner has; others read unset.
  SparseArray<CTriChrono, kSplitResultCount> m_splitResults;
  /// User fields stored only when not empty; others read empty.
  SparseArray<std::string, kUserFieldCount> m_userFields;
  /// Stage results and counters stored only for the stages the runner has.
  SparseArray<CFullChrono, kStageCount> m_stageResults;
  SparseArray<int32_t, kStageCount> m_stageCounters;
  double m_dPointsValue = 0.0;
  /// On a work copy of a race's runners: the competition's runner it was copied from.
  const CRunner* m_pCopiedFrom = nullptr;
  CFullChrono m_wholeCumulation;
  int32_t m_nEndNumber = 0;
  CChrono m_furtherTime;
  /// Kept by the bib index of the competition's list (runner_bib_index.h): the bib the runner
  /// was seen with and the build that saw it (0: none). Never copied.
  int32_t m_nIndexedBib = 0;
  uint32_t m_nBibIndexGeneration = 0;
  // Yes/no marks, a byte each (0: no).
  uint8_t m_bRefusesDetections = 0;
  uint8_t m_bOfInterest = 0;
  uint8_t m_bSendResults = 0;
  uint8_t m_bPaid = 0;
  uint8_t m_bInvited = 0;
  uint8_t m_nSpareFlag = 0;
  uint8_t m_bQualifiedMark = 0;
  uint8_t m_bPublicationAllowed = 1;
  uint8_t m_bMedicalCertificate = 0;
  uint8_t m_bTeamSubstitute = 0;
  uint16_t m_wBirthYear = 0;
  uint16_t m_wBirthMonth = 0;
  uint16_t m_wBirthDay = 0;
  uint16_t m_wTeamRankingValue = 0;
  uint16_t m_wRankingResult = 0;

 private:
  static const CRunnerDetails& NoDetails();

  /// Null until one of the rarely used texts or lists is written.
  std::unique_ptr<CRunnerDetails> m_pDetails;

  /// The passing's detector in the runner's race; null without one.
  const CDozDetector* FindPassingDetector(const CIntermChrono& passing) const;
  /// A timed passing that can be a race time at its detector (null: not in the race).
  static bool IsRacePassing(const CIntermChrono& passing, const CDozDetector* detector);
  /// Race start + (time - reference - detector handicap) of a passing at its detector.
  CChrono ToRaceClock(const CIntermChrono& passing, const CDozDetector& detector) const;
  /// Removes and deletes the passing at that position.
  void ErasePassing(size_t index);
};

/// Appends the signed terms of a split expression: pieces between "£" and "/", each trimmed,
/// given "+" unless it starts with "+" or "-"; empty pieces are dropped.
void ParseSplitExpression(std::string_view expression, std::vector<std::string>& terms);

// The program-wide table of the 25 additional-information definitions.

/// Empties the three texts of the 25 definitions.
void ResetOriDescs();
/// Label "§" default "§" allowed values "µ", for each of the 25 definitions.
std::string OriDescsToText();
void OriDescsFromText(std::string_view text);
/// Index of the first definition whose label equals the text ignoring case; -1 when none.
int FindUserFieldIndex(std::string_view label);
/// Definition index (0 to 24).
COriDesc& GetOriDesc(int index);
/// For the calling thread only: the runners read `descs` in place of the program-wide table
/// (the definitions copied with the competition a writer works on without the lock); null: the
/// program-wide table again. Returns the thread's previous choice.
std::array<COriDesc, CRunner::kUserFieldCount>* SetThreadOriDescs(
    std::array<COriDesc, CRunner::kUserFieldCount>* descs);

/// Reads a runner written with its class information: null for a null reference; an object of
/// another class stops the archive.
platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CRunner>& runner);
