/*
 * Turns a competition into the bytes of its file and back, block after block in a fixed order with
 * no block lengths to skip by, so the writing and reading halves must pass through the same fields
 * in step. A save writes the current layout; a load also takes older ones, asking a table of first
 * versions which fields the bytes hold and giving defaults for the rest. The reader fills separate
 * contents, tying runners to clubs and races read earlier through maps of names. After a
 * successful read alone are these contents moved into the document, under the competition lock,
 * and what was noted on the way is told afterwards or handed to the caller. A save to disk streams
 * into a replacement file that takes the old one's place once it is whole.
 */
#include "document/zel_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "document/competition_contents.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/team.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

using platform::Archive;

// The version that a save writes and the highest one the reader accepts. Raising it needs an entry
// in kKnownVersions as well: ZelLayout finds no features for a word outside that list, so files
// just saved would be read back as if they held none of the optional fields.
constexpr uint16_t kVersion = CCompetitionContents::kCurrentFileVersion;
// Written just before the identifier columns. The reader takes the columns when the text in front
// of them equals this one exactly, and otherwise keeps "NUMBER", so another text here would make
// the columns of existing files be ignored.
constexpr std::string_view kIdentifierMark = "20260420-MARK";
// Stands in a runner's record for "no club". Runners refer to their club by name, so a real club
// with this name could not be told from it: CheckClubName refuses the name and ReadTeams logs a
// club that has it.
constexpr std::string_view kNoTeam = "<NoTeam>";
/// In place of a passing's second detector text: the passing is kept, not counted.
constexpr std::string_view kSetAsideMark = "<NotCounted>";
// Stands in a runner's record for "no race". A runner read with it is kept, logged and counted,
// and its race pointer stays null.
constexpr std::string_view kNoCourse = "<NoCourse>";
// Separates the parts of one user-field definition, while the next constant closes the definition.
// OriDescsText takes both characters out of the texts it joins: one typed by a user would move
// every part after it.
constexpr char kPartSeparator = '\xA7';    // "§"
constexpr char kRecordSeparator = '\xB5';  // "µ"
// Bound of the loops that copy the user-field definitions between the program's table and a
// competition. The arrays of definitions handled here have 25 places, so the two numbers change
// together.
constexpr int kRunnerUserFieldCount = 25;
// Written in front of the definitions although it is fixed for this program: a reader with another
// number of places can then step over a surplus or clear the places left, as ReadRaceSplits does.
constexpr int32_t kFileSplitCount = CCourse::kSplitCount;
// Plays the same part for the stage records of a runner: the stored count may differ from this
// one, and ReadStageRecords drops what has no place and empties what the file does not fill.
constexpr int32_t kFileStageCount = CRunner::kStageCount;

// The least bytes that one element of each list takes in the file: a count that the bytes left
// cannot hold is refused before anything is allocated for it.
constexpr size_t kMinCumulationEntry = 10;
constexpr size_t kMinCustomPrint = 87;
constexpr size_t kMinClub = 106;
constexpr size_t kMinMarker = 81;
constexpr size_t kMinRace = 2700;
constexpr size_t kMinRunner = 140;
// Two texts of at least one byte each, a 32-bit number and a time of 12 bytes: 1 + 1 + 4 + 12 =
// 18. Before the second text and the number were stored, 1 + 12 = 13 is the bound that
// ReadPassings gives.
constexpr size_t kMinPassing = 18;
// A label of at least one byte, four 32-bit numbers, two flag bytes and the byte of bits: 1 + 16 +
// 2 + 1 = 20. Files without the byte of bits get 19.
constexpr size_t kMinSplit = 20;
// A time of 12 bytes with its day count and two 32-bit numbers: 12 + 4 + 4 = 20, the record size
// that ReadStageRecords also works out for itself.
constexpr size_t kMinStage = 20;
// A time of 12 bytes and the 16-bit control bib. The oldest files have neither day count nor bib,
// which leaves the 10 bytes that ReadTimes gives as their minimum.
constexpr size_t kMinPushedTime = 14;
// Two 16-bit words: the place of the pushed time in its list, and the reserved number.
constexpr size_t kMinReservedTime = 4;
constexpr size_t kMinLaneItem = 10;
// Detector places that kept a time of each runner before passings were stored.
constexpr int kOldDetectorTimes = 10;

// --- Format versions ----------------------------------------------------------------------------

// Every version the program ever wrote, newest first. A word missing from this list (and not
// above the current version) is read with the fields that every version has.
constexpr uint16_t kKnownVersions[] = {
    0xEF80, 0xEF78, 0xEF77, 0xEF76, 0xEF75, 0xEF74, 0xEF73, 0xEF72, 0xEF71, 0xEF70, 0xEF69,
    0xEF68, 0xEF67, 0xEF66, 0xEF65, 0xEF64, 0xEF63, 0xEF62, 0xEF61, 0xEF60, 0xEF59, 0xEF58,
    0xEF57, 0xEF56, 0xEF55, 0xEF54, 0xEF53, 0xEF52, 0xEF51, 0xEF50, 0xEF42, 0xEF41, 0xEF40,
    0xEF27, 0xEF26, 0xEF25, 0xEF24, 0xEF23, 0xEF22, 0xEF21, 0xEF20, 0xEF15, 0xEF14, 0xEF13,
    0xEF12, 0xEF11, 0xEF10, 0xEF0F, 0xEF0E, 0xEF0D, 0xEF0C, 0xEF0B, 0xEF0A, 0xEF09, 0xEF08,
    0xEF07, 0xEF06, 0xEF05, 0xEF04, 0xEF03, 0xEF02};

// What a file may hold, block by block. Each one is present from the version given in
// kFeatureVersions; an older file lacks it and the reader gives the value its default.
enum class Has : uint8_t {
  // Time records.
  DayCount,
  // Blocks 2 to 5, items 1 to 10, and block 5 onward.
  Header,
  FfaQualifiersFile,
  FileTexts,
  TownAndDate,
  // A single byte that current files still carry, written as 1, although TeamOrderWord decides the
  // order once it is present. The reader must consume it all the same.
  LegacyTeamOrder,
  TeamOrderWord,
  CategoryRankLimit,
  LanesCarryBibs,
  IdentifierColumns,
  RoundUpToSecond,
  AverageAsPace,
  DefaultNation,
  Detectors,
  // Block 6.
  CustomPrints,
  PrintMarkerFilter,
  PrintSponsorFilter,
  PrintSection,
  PrintLayout,
  // Blocks 7 and 8.
  LastExportedTime,
  CompetitionName,
  SexTeamSizes,
  RankingBits,
  PageBreakBetweenCategories,
  OfferMarkerSelection,
  // Block 9 and the categories of other blocks.
  CategoryYears,
  // Eight men's entries and nothing for women: the first form in which categories were stored in
  // the file.
  CategoryEntries,
  // Entries start at place 1, so place 0 is not in the file and keeps what the table's reset gave
  // it.
  CategoriesFromOne,
  CategoriesFromZero,
  // Brings the flag for categories by sex and a table of the women's own. Files before it have the
  // men's table copied to the other sexes.
  CategoryTable1,
  Categories25,
  // Ten reserved words in each category entry. ThreeSexes later puts the ranking category into the
  // first of them, which is why the two cases in ReadCategoryEntry take the same number of words.
  CategoryReserved,
  // Adds the mixed table, the mixed team size and the ranking categories. It also raises the
  // number of qualifying times per category from two to three, so it changes the length of several
  // blocks at once.
  ThreeSexes,
  // Blocks 10 and 11.
  ClubReserved,
  FederationCode,
  PhoneFax,
  InTeamRanking,
  ClubEmail,
  MarkersBlock,
  // Block 12.
  RaceSettings,
  ExcludedBibs,
  MinDetectionInterval,
  FiftyDetectors,
  SplitDefinitions,
  SplitBits,
  AgainstClockWords,
  ThirdRaceWord,
  RaceValueWord,
  QualifyingTimes,
  RaceCategories,
  // Makes the minimum detection interval an eight-byte real; ReadRace takes four bytes for it in
  // files that are older but already have the field.
  DoubleReals,
  // Block 13.
  RunnerSettings,
  LicenceType,
  StateCountry,
  PhoneAwards,
  MedicalCertificate,
  MarkedStarted,
  DisqualifiedGaveUp,
  Handicap,
  Passings,
  PassingSecondText,
  PassingBib,
  Ranks,
  SexRank,
  SendResults,
  RunnerMarker,
  RunnerSponsor,
  EmailAndPass,
  Paid,
  Invited,
  Nation,
  FurtherTexts,
  RunnerId,
  SpareFlag,
  QualifiedMark,
  StageRecords,
  // Blocks 14 to 17.
  ControlBib,
  ReservedTimes,
  ExitLanes,
  Trailer,
  // Number of features, which sizes the bit set and the table of the compile-time check. It has to
  // stay last: a feature put after it would fall outside both.
  Count
};

// One step of the format's history: the field is present from this version on, in each later
// version that kKnownVersions lists.
struct FeatureVersion {
  Has feature;
  uint16_t from;
};

// The one table of the format's history: the first version that carries each field.
constexpr FeatureVersion kFeatureVersions[] = {
    {Has::DayCount, 0xEF10},
    {Has::Header, 0xEF73},
    {Has::FfaQualifiersFile, 0xEF24},
    {Has::FileTexts, 0xEF26},
    {Has::TownAndDate, 0xEF22},
    {Has::LegacyTeamOrder, 0xEF21},
    {Has::TeamOrderWord, 0xEF67},
    {Has::CategoryRankLimit, 0xEF12},
    {Has::LanesCarryBibs, 0xEF10},
    {Has::IdentifierColumns, 0xEF14},
    {Has::RoundUpToSecond, 0xEF0F},
    {Has::AverageAsPace, 0xEF40},
    {Has::DefaultNation, 0xEF15},
    {Has::Detectors, 0xEF20},
    {Has::CustomPrints, 0xEF08},
    {Has::PrintMarkerFilter, 0xEF40},
    {Has::PrintSponsorFilter, 0xEF67},
    {Has::PrintSection, 0xEF69},
    {Has::PrintLayout, 0xEF73},
    {Has::LastExportedTime, 0xEF05},
    {Has::CompetitionName, 0xEF02},
    {Has::SexTeamSizes, 0xEF06},
    {Has::RankingBits, 0xEF06},
    {Has::PageBreakBetweenCategories, 0xEF71},
    {Has::OfferMarkerSelection, 0xEF69},
    {Has::CategoryYears, 0xEF06},
    {Has::CategoryEntries, 0xEF03},
    {Has::CategoriesFromOne, 0xEF04},
    {Has::CategoriesFromZero, 0xEF40},
    {Has::CategoryTable1, 0xEF57},
    {Has::Categories25, 0xEF66},
    {Has::CategoryReserved, 0xEF73},
    {Has::ThreeSexes, 0xEF75},
    {Has::ClubReserved, 0xEF73},
    {Has::FederationCode, 0xEF14},
    {Has::PhoneFax, 0xEF13},
    {Has::InTeamRanking, 0xEF07},
    {Has::ClubEmail, 0xEF67},
    {Has::MarkersBlock, 0xEF73},
    {Has::RaceSettings, 0xEF73},
    {Has::ExcludedBibs, 0xEF59},
    {Has::MinDetectionInterval, 0xEF42},
    {Has::FiftyDetectors, 0xEF54},
    {Has::SplitDefinitions, 0xEF52},
    {Has::SplitBits, 0xEF56},
    {Has::AgainstClockWords, 0xEF05},
    {Has::ThirdRaceWord, 0xEF0A},
    {Has::RaceValueWord, 0xEF65},
    {Has::QualifyingTimes, 0xEF11},
    {Has::RaceCategories, 0xEF68},
    {Has::DoubleReals, 0xEF80},
    {Has::RunnerSettings, 0xEF73},
    {Has::LicenceType, 0xEF74},
    {Has::StateCountry, 0xEF72},
    {Has::PhoneAwards, 0xEF63},
    {Has::MedicalCertificate, 0xEF60},
    {Has::MarkedStarted, 0xEF69},
    {Has::DisqualifiedGaveUp, 0xEF58},
    {Has::Handicap, 0xEF53},
    {Has::Passings, 0xEF50},
    {Has::PassingSecondText, 0xEF62},
    {Has::PassingBib, 0xEF76},
    {Has::Ranks, 0xEF09},
    {Has::SexRank, 0xEF67},
    {Has::SendResults, 0xEF41},
    {Has::RunnerMarker, 0xEF40},
    {Has::RunnerSponsor, 0xEF63},
    {Has::EmailAndPass, 0xEF66},
    {Has::Paid, 0xEF0D},
    {Has::Invited, 0xEF14},
    {Has::Nation, 0xEF15},
    {Has::FurtherTexts, 0xEF23},
    {Has::RunnerId, 0xEF62},
    {Has::SpareFlag, 0xEF25},
    {Has::QualifiedMark, 0xEF27},
    {Has::StageRecords, 0xEF61},
    {Has::ControlBib, 0xEF0E},
    {Has::ReservedTimes, 0xEF0B},
    {Has::ExitLanes, 0xEF0C},
    {Has::Trailer, 0xEF64},
};

// Counts the table's entries per feature while compiling. A forgotten feature leaves a count of 0
// and a doubled one gives 2; a version that is not in kKnownVersions would never be met by
// ZelLayout's walk, so its field would be skipped without a word. Each of the three stops the
// build through the assertion below.
constexpr bool EveryFeatureHasOneVersion() {
  std::array<int, static_cast<size_t>(Has::Count)> seen{};
  for (const FeatureVersion& entry : kFeatureVersions) {
    ++seen[static_cast<size_t>(entry.feature)];
    bool known = false;
    for (uint16_t version : kKnownVersions) known = known || version == entry.from;
    if (!known) return false;
  }
  for (int count : seen) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(EveryFeatureHasOneVersion(), "each field is listed once, from a version that exists");

/// The fields a file of one version holds. The file's version sets the features of its own
/// version and of every older version of the list; a word in a gap of the list sets none.
class ZelLayout {
 public:
  // Walks the list from the file's version to the oldest and collects the features of each version
  // on the way. For 0xEF04 these are CategoriesFromOne, then CategoryEntries from 0xEF03 and
  // CompetitionName from 0xEF02. The walk relies on the list being ordered newest first.
  explicit ZelLayout(uint16_t version) : m_version(version) {
    const uint16_t* const end = std::end(kKnownVersions);
    const uint16_t* const at = std::find(std::begin(kKnownVersions), end, version);
    if (at == end) return;
    for (const uint16_t* older = at; older != end; ++older) {
      for (const FeatureVersion& entry : kFeatureVersions) {
        if (entry.from == *older) m_features.set(static_cast<size_t>(entry.feature));
      }
    }
  }

  bool operator()(Has feature) const { return m_features[static_cast<size_t>(feature)]; }
  uint16_t Version() const { return m_version; }
  // True for exactly the version that a save writes. It selects the larger minimum sizes for
  // counts and lets NameDetectorPlaces return at once, so a file a single version older already
  // goes the way of the old ones.
  bool IsCurrent() const { return m_version == kVersion; }
  /// Categories per table.
  int CategoryCount() const { return (*this)(Has::Categories25) ? 25 : 12; }
  /// Detector records stored for every race.
  int DetectorRecords() const { return (*this)(Has::FiftyDetectors) ? CCourse::kMaxDetectors : 10; }
  /// Tables of each category: 0 men, 1 women, and 2 mixed in files that know three sexes.
  uint16_t SexTables() const { return (*this)(Has::ThreeSexes) ? 3 : 2; }
  /// First category of the competition table and of qualifying times in the file.
  int FirstCategory() const { return (*this)(Has::CategoriesFromZero) ? 0 : 1; }

 private:
  uint16_t m_version;
  std::bitset<static_cast<size_t>(Has::Count)> m_features;
};

/// A file the reader refuses: the message names what was wrong.
struct ZelRefusal {
  // Given to the user as it stands: LoadCompetitionContents copies it into its error text.
  std::string message;
};

// --- Small helpers of both directions -----------------------------------------------------------

void WriteReserved(Archive& ar, int words, int longs, int texts) {
  // The typed literals fix the widths: a plain 0 would be an int and take four bytes where the
  // format has two. Words, then longs, then texts is the order that SkipReserved expects, so a
  // reserved group that mixes them otherwise needs several calls.
  for (int i = 0; i < words; ++i) ar << uint16_t{0};
  for (int i = 0; i < longs; ++i) ar << int32_t{0};
  for (int i = 0; i < texts; ++i) ar << std::string_view();
}

// Reads and drops the values instead of jumping over them, since the length of a text is known
// from its own bytes. What stands there is not checked for being zero.
void SkipReserved(Archive& ar, int words, int longs, int texts) {
  uint16_t word = 0;
  int32_t value = 0;
  std::string text;
  for (int i = 0; i < words; ++i) ar >> word;
  for (int i = 0; i < longs; ++i) ar >> value;
  for (int i = 0; i < texts; ++i) ar >> text;
}

// Narrows the flag to one byte on purpose: the 32-bit flag itself would take four bytes in the
// file and shift everything after it. Where the format has a 16-bit word, the callers widen the
// result explicitly.
uint8_t AsByte(int32_t flag) { return flag != 0 ? 1 : 0; }

// Hands back the byte as stored, not reduced to 0 or 1. ReadTeamSizesAndRanking depends on that:
// it takes a group of bits and the team gender mode through this function.
int32_t ReadByteFlag(Archive& ar) {
  uint8_t value = 0;
  ar >> value;
  return value;
}

std::string ReadText(Archive& ar) {
  std::string text;
  ar >> text;
  return text;
}

// "\" becomes a blank and the name is trimmed: how club, marker and runner-club names are stored.
void CleanClubName(std::string& name) {
  // Clubs and the runners' references to them must pass through the same cleaning, on saving and
  // on reading, because a club is looked up by its whole name: "A\B" with a trailing blank becomes
  // "A B" on both sides, and the two still meet.
  std::replace(name.begin(), name.end(), '\\', ' ');
  TrimBlanks(name);
}

std::string WithoutChar(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

// A line of the log or a box in the program's language.
__attribute__((format(printf, 1, 3))) __attribute__((format(printf, 2, 3))) std::string LogFormat(
    const char* english, const char* french, ...) {
  // A longer text is cut at 1023 bytes. One list of arguments serves both languages, so the two
  // formats must hold the same conversions in the same order; the attributes let the compiler
  // check each of them.
  char text[1024];
  va_list args;
  va_start(args, french);
  std::vsnprintf(text, sizeof text, g_bLangFR ? french : english, args);
  va_end(args);
  return text;
}

// --- Writing ------------------------------------------------------------------------------------

void WriteTime(Archive& ar, const CChrono& time) { const_cast<CChrono&>(time).Serialize(ar); }

// Joins label, default and allowed values of each definition and closes it with the record mark:
// label "Size", default "M" and allowed "S,M,L" give "Size§M§S,M,Lµ". An empty definition still
// writes its two separators and the mark, so later definitions keep their places.
std::string OriDescsText(const std::array<COriDesc, 25>& descs) {
  std::string text;
  for (const COriDesc& desc : descs) {
    for (const std::string* part : {&desc.m_strLabel, &desc.m_strDefault, &desc.m_strAllowed}) {
      text += WithoutChar(WithoutChar(*part, kPartSeparator), kRecordSeparator);
      // Comparing addresses tells the third part from the first two even when the texts are equal;
      // no separator follows it, since the record mark does.
      if (part != &desc.m_strAllowed) text += kPartSeparator;
    }
    text += kRecordSeparator;
  }
  return text;
}

// Definitions are filled from the front by position. A text with fewer items leaves the remaining
// definitions as they were, and items past the 25th are ignored.
void ParseOriDescs(std::string_view text, std::array<COriDesc, 25>& descs) {
  std::vector<std::string> items;
  SplitString(text, std::string_view(&kRecordSeparator, 1), items);
  for (size_t i = 0; i < items.size() && i < descs.size(); ++i) descs[i].FromString(items[i]);
}

// The ranking category is stored one higher, so that -1 fits into an unsigned word: -1 becomes 0
// and index 3 becomes 4. The reader takes the 1 off again.
void WriteCategoryEntry(Archive& ar, const CCategoryTable& table, uint16_t sex, int index) {
  ar << table.GetName(sex, index) << table.GetAbbreviation(sex, index)
     << table.GetYearFrom(sex, index) << table.GetYearTo(sex, index)
     << static_cast<uint16_t>(table.GetRankingCategory(sex, index) + 1);
  // Nine words here and the ranking word above make the ten that were reserved before that word
  // existed, so the entry kept its length.
  WriteReserved(ar, 9, 10, 10);
}

// Goes through the sexes one after the other, with the by-sex flag between the men's and the
// women's table. Older files have the flag in that same spot, and ReadCategories expects it there
// in both of its paths.
void WriteCategories(Archive& ar, const CCompetitionContents& c) {
  ar << static_cast<uint16_t>(c.m_categories.UseBirthYears() ? 1 : 0);
  for (uint16_t sex = 0; sex < 3; ++sex) {
    if (sex == 1) ar << AsByte(c.m_bCategoriesBySex);
    for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
      WriteCategoryEntry(ar, c.m_categories, sex, i);
    }
  }
}

// Trims a copy of the label, so the race's own definition is not changed by a save. The four
// numbers name the section: from which detector and pass to which detector and pass.
void WriteSplitBinary(Archive& ar, const CTriClassement& split) {
  std::string label = split.m_strLabel;
  TrimBlanks(label);
  ar << label << split.m_section.m_nFromDetector << split.m_section.m_nFromPass
     << split.m_section.m_nToDetector << split.m_section.m_nToPass
     << AsByte(split.m_bIncludeInRanking) << AsByte(split.m_bShowRunnerRank);
  // Three flags share one byte: 0x01, 0x10 and 0x20. A definition with the last two set and the
  // first clear is written as 0x30.
  uint8_t bits = 0;
  if (split.m_bSpare != 0) bits |= 0x01;
  if (split.m_bLogicaActualTime != 0) bits |= 0x10;
  if (split.m_bIncludePenalties != 0) bits |= 0x20;
  ar << bits;
}

// Packs the loop interval and two labels into one text, separated by backslashes, which
// ReadRaceSettings splits again. An interval that goes beyond a day gets its day count appended,
// as in " +01" for one day.
std::string BackyardText(const CCourse& race) {
  std::string loop = race.m_loopInterval.FormatHMSTruncated();
  if (race.m_loopInterval.GetDayCount() != 0) {
    char days[16];
    std::snprintf(days, sizeof days, " +%02d", static_cast<int>(race.m_loopInterval.GetDayCount()));
    loop += days;
  }
  return loop + "\\" + race.m_strLastLoopLabel + "\\" + race.m_strBackyardTimeLabel;
}

// The minimum detection interval belongs to the competition but is written into each race's
// record. On reading, each race sets the competition's value again, so the one of the last race
// stays.
void WriteRace(Archive& ar, CCourse& race, double minInterval) {
  race.SerializeBase(ar, kVersion);
  // Flags that are one byte elsewhere take 16-bit words in this group. The casts are therefore
  // part of the format, not mere conversions.
  ar << static_cast<uint16_t>(race.m_nRelayNumbering) << static_cast<uint16_t>(race.m_bRelaySharedChip)
     << static_cast<uint16_t>(AsByte(race.m_bIgnoreAllDetections))
     << static_cast<uint16_t>(AsByte(race.m_bForbidRunnerCreation));
  WriteReserved(ar, 6, 0, 0);
  ar << race.m_nRaceType << race.m_nBibOffset;
  WriteReserved(ar, 0, 8, 0);
  // The split definitions go into the file twice, as one text here and in binary form below. The
  // reader applies the text after the binary form, so where both are present the text has the last
  // word.
  ar << race.m_strRelayMembersFile << JoinSplitDefinitionTexts(race.m_splits);
  ar << race.m_strPlannedDeparture << race.m_strTimeExpression;
  // The save resets the timed section of a race with detectors, so that the file holds full-race
  // results, after keeping it in the saved copy: that copy is the race's section.
  ar << BackyardText(race)
     << (race.HasDetectors() ? race.m_savedTimedSection : race.m_timedSection).ToText();
  ar << race.m_strSpare1 << race.m_strSpare2;
  WriteReserved(ar, 0, 0, 2);
  // The count says how many detectors are in use, yet all the kMaxDetectors records follow
  // whatever it is. The reader takes the number of records from the version and uses the count for
  // the race alone.
  ar << race.m_strExcludedBibs << minInterval << race.m_wDetectorCount;
  for (int i = 0; i < CCourse::kMaxDetectors; ++i) {
    race.GetDetector(i).SerializeFileRecord(ar, kVersion);
  }
  // Closes the detector records. The reader consumes both values without looking at them, but
  // their three bytes must be there.
  ar << uint8_t{255} << uint16_t{0};
  ar << kFileSplitCount;
  for (const CTriClassement& split : race.m_splits) WriteSplitBinary(ar, split);
  WriteReserved(ar, 3, 0, 0);
  ar << static_cast<uint16_t>(race.m_nSpareCount);
  // Goes category by category, with the times of the sexes together inside each one:
  // ReadQualifyingTimes nests its loops the same way.
  for (const auto& times : race.m_qualifyingTimes) {
    for (const CChrono& time : times) WriteTime(ar, time);
  }
  // A zero word ends the record of a race without categories of its own; the reader returns on it
  // without expecting a table.
  if (!race.m_pCategories) {
    ar << uint16_t{0};
    return;
  }
  const CCategoryTable& table = *race.m_pCategories;
  ar << uint16_t{1} << static_cast<uint16_t>(table.UseBirthYears() ? 1 : 0);
  // Ordered by category first, unlike the competition's table, which goes sex by sex. Inside a
  // category come the names and years of the three sexes, and after them their three ranking words
  // together.
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    for (uint16_t sex = 0; sex < 3; ++sex) {
      ar << table.GetName(sex, i) << table.GetAbbreviation(sex, i) << table.GetYearFrom(sex, i)
         << table.GetYearTo(sex, i);
    }
    for (uint16_t sex = 0; sex < 3; ++sex) {
      ar << static_cast<uint16_t>(table.GetRankingCategory(sex, i) + 1);
    }
    // Seven words: with the three ranking words above they make up the ten of the older layout.
    WriteReserved(ar, 7, 10, 10);
  }
}

void WriteRunner(Archive& ar, CRunner& runner) {
  // The trimming changes the runner itself, not a copy, so a save leaves the runner's texts
  // trimmed in the contents it was given.
  runner.TrimTexts();
  runner.SerializeBase(ar, kVersion);
  // The birthday is packed as month * 100 + day: 14 July gives 714, which the reader takes apart
  // with / 100 and % 100. The permission to publish is stored inverted, so that a zero word means
  // it is given.
  ar << static_cast<uint16_t>(runner.m_wBirthMonth * 100 + runner.m_wBirthDay)
     << static_cast<uint16_t>(runner.m_bPublicationAllowed != 0 ? 0 : 1)
     << static_cast<uint16_t>(AsByte(runner.m_bRefusesDetections));
  WriteReserved(ar, 7, 10, 0);
  // Two texts are written here: + binds more tightly than <<, so the manual and the automatic
  // penalty are joined by a backslash before they reach the archive.
  ar << runner.GetUserFieldsText()
     << runner.m_manualPenalty.Format() + "\\" + runner.m_autoPenalty.Format();
  WriteReserved(ar, 0, 0, 8);
  const CRunnerDetails& details = runner.Details();
  ar << details.m_strLicenseType << details.m_strState << details.m_strCountry
     << details.m_strPhone;
  ar << WithoutChar(details.m_strAwards, '"');
  ar << AsByte(runner.m_bMedicalCertificate) << AsByte(runner.m_bStarted)
     << AsByte(runner.m_bDisqualified) << AsByte(runner.m_bStopped);
  WriteTime(ar, runner.m_handicap);
  // The passings kept aside follow the counted ones, their detector's second copy replaced by
  // a mark: a reader that skips that copy counts them as passings, none is lost.
  const std::vector<CIntermChrono> aside = GetPassingsAside(runner);
  // One count covers both groups, because the reader has a single loop for them: three counted
  // passings and one kept aside give 4, and the mark in the second text tells the last one apart.
  ar << static_cast<int32_t>(runner.m_passings.size() + aside.size());
  for (const auto& passing : runner.m_passings) {
    ar << passing->m_strDetector.str() << passing->m_strDetector.str() << passing->m_nNumber;
    WriteTime(ar, passing->m_time);
  }
  for (const CIntermChrono& passing : aside) {
    ar << passing.m_strDetector.str() << kSetAsideMark << passing.m_nNumber;
    WriteTime(ar, passing.m_time);
  }
  ar << runner.m_wGeneralRank << runner.m_wCategoryRank << runner.m_wSexRank;
  // The club's name is the runner's link to it, so it is cleaned here the same way as in
  // WriteTeam. For a club of the list that has been done already and changes nothing; a club
  // outside the list gets the same form.
  if (runner.m_pTeam != nullptr) {
    CleanClubName(runner.m_pTeam->m_strName);
    ar << runner.m_pTeam->m_strName;
  } else {
    ar << kNoTeam;
  }
  ar << (runner.m_pCourse != nullptr ? std::string_view(runner.m_pCourse->m_strName) : kNoCourse);
  ar << AsByte(runner.m_bSendResults);
  ar << (runner.m_pMarker != nullptr ? runner.m_pMarker->m_strName : std::string())
     << (runner.m_pSponsor != nullptr ? runner.m_pSponsor->m_strName : std::string());
  ar << details.m_strEmail << details.m_strCompetitionPass;
  WriteReserved(ar, 0, 0, 4);
  ar << AsByte(runner.m_bPaid) << AsByte(runner.m_bInvited) << runner.m_strNation;
  for (const std::string& text : details.m_freeTexts) ar << text;
  ar << details.m_strRunnerId << runner.m_nSpareFlag << runner.m_bQualifiedMark;
  // Each place is written, empty or not, and no index is stored: a stage is known by its position
  // alone, so leaving one out would move the later ones.
  ar << kFileStageCount;
  // Read through the const table: a stage the runner has not is written empty, not stored.
  const auto& stages = runner.m_stageResults;
  for (size_t i = 0; i < stages.size(); ++i) {
    const CFullChrono& stage = stages[i];
    WriteTime(ar, stage.m_time);
    ar << stage.m_nRank << stage.m_nStages;
  }
}

void WriteTeam(Archive& ar, CTeam& team, bool marker) {
  // Cleans the name in the club itself, since the runners written later look for exactly this
  // form.
  CleanClubName(team.m_strName);
  team.Serialize(ar);
  // Clubs have their large reserved group between the base record and the texts, markers have it
  // at the very end. The two records hold the same fields but cannot be read for one another.
  if (!marker) WriteReserved(ar, 10, 10, 10);
  ar << team.m_strFedCode << team.m_strPhone << team.m_strFax << team.m_bInTeamRanking
     << team.m_strEmail;
  if (marker) {
    WriteReserved(ar, 10, 10, 10);
  } else {
    WriteReserved(ar, 0, 5, 5);
  }
}

/// What a save shows on the status line as it goes; empty text: the default text again.
using SaveStatus = std::function<void(const std::string&)>;

// The order of the statements is the file format: moving one changes every file written. The
// contents are also altered on the way, since the version word, the detections flag, trimmed texts
// and cleaned club names are stored back into them. That is why they are taken by non-const
// reference and why a published document is locked by WriteDocument.
void WriteContents(Archive& ar, CCompetitionContents& c, const SaveStatus& status) {
  c.m_wFileVersion = kVersion;
  ar << kVersion;
  // Block 2: header words.
  ar << c.m_wDefaultChipBib << static_cast<uint16_t>(AsByte(c.m_bExtraRunnersAsTeams))
     << c.m_wMaxBibNumber << c.m_wTeamRankLimit;
  // Two settings of different imports share the word: the lowest bit is m_bBgImportDetActive, the
  // fifteen above it m_nBgImportRegPeriod. Active with a period of 300 gives 1 + 600 = 601, and
  // 601 >> 1 is 300 again.
  ar << static_cast<uint16_t>((c.m_bBgImportDetActive != 0 ? 1 : 0) |
                              ((c.m_nBgImportRegPeriod & 0x7FFF) << 1));
  // The counterpart has its flag at the top instead: a period of 180 that is active gives 180 +
  // 32768 = 32948. Both periods are masked to fifteen bits, so a value above 32767 loses its upper
  // part.
  ar << static_cast<uint16_t>((c.m_nBgImportDetPeriod & 0x7FFF) |
                              (c.m_bBgImportRegActive != 0 ? 0x8000 : 0));
  // The landscape flags take the low bits in the order of the array; a fifth one would run into
  // 0x10, which has a meaning of its own. The bit 0x20 is set when points do not come from the
  // general rank, so a zero word means that they do.
  uint16_t printWord = 0;
  for (size_t i = 0; i < c.m_landscapeByPrintType.size(); ++i) {
    if (c.m_landscapeByPrintType[i] != 0) printWord |= static_cast<uint16_t>(1u << i);
  }
  if (c.m_bHideNamesRefusingPublication != 0) printWord |= 0x10;
  if (c.m_bPointsFromGeneralRank == 0) printWord |= 0x20;
  ar << printWord;
  // The high byte is 24 or 0, and the low byte is the distance from the limit hour to 24. A limit
  // of 3 with the after-midnight flag set gives 24 and 21, the word 0x1815; the reader gets 24 -
  // 21 = 3 back.
  const int shift = c.m_bAfterMidnight ? 24 : 0;
  ar << static_cast<uint16_t>(((shift & 0xFF) << 8) | ((24 - c.m_nMidnightLimitHour) & 0xFF));
  ar << uint16_t{0} << uint16_t{0};

  // Block 3: background export and print options.
  int32_t printBits = 0;
  // Some of these bits say yes and some say no: 0x02, 0x10, 0x20 and 0x40 are set when their
  // option is off. A zero word therefore reads as these four on and the three inclusions off, and
  // ReadHeader must invert the same four.
  if (c.m_bIncludeNonStarters != 0) printBits |= 0x01;
  if (c.m_bFirstNameRequired == 0) printBits |= 0x02;
  if (c.m_bIncludeDisqualified != 0) printBits |= 0x04;
  if (c.m_bIncludeGaveUp != 0) printBits |= 0x08;
  if (c.m_bPrintLicenceNumber == 0) printBits |= 0x10;
  if (c.m_bPrintOriginInClubName == 0) printBits |= 0x20;
  if (c.m_bPrintAverage == 0) printBits |= 0x40;
  ar << static_cast<int32_t>(AsByte(c.m_bBgExportActive)) << c.m_nBgExportPeriod
     << c.m_nBgExportContent << printBits;

  // Block 4: stage cumulation.
  ar << static_cast<int32_t>(c.m_cumulationEntries.size());
  // Without entries the block is the count alone. The two file choices are left out as well, and
  // ReadCumulation returns before them on a count of 0.
  if (!c.m_cumulationEntries.empty()) {
    ar << c.m_cumulateFilesChoice[0] << c.m_cumulateFilesChoice[1];
    for (const auto& entry : c.m_cumulationEntries) {
      ar << entry->m_strStagePath << entry->m_strAddedOn << entry->m_strStageName
         << entry->m_strStageDate << entry->m_strKeyColumnText << entry->m_strStageLabel
         << entry->m_nKeyColumnIndex;
    }
  }

  // Block 5: competition texts and settings.
  ar << static_cast<int32_t>(c.m_dwBackgroundColour);
  WriteReserved(ar, 0, 4, 0);
  ar << c.m_strBgExportPath << OriDescsText(c.m_userFieldDescs) << c.GetPrintLayoutsText()
     << c.m_strFftriEventKey << c.m_strBgImportDetFolder << c.m_strCompetitionNotes;
  WriteReserved(ar, 0, 0, 4);
  ar << AsByte(c.m_bPrintMarker) << AsByte(c.m_bFfaQualifiersFile) << c.m_strFileText1
     << c.m_strFileText2 << c.m_strTown << c.m_strPostalCode << c.m_strCompetitionDate;
  // The leading 1 fills the old one-byte order. In the word after it the low byte is the sort kind
  // and the high byte the tie-break, which is kept in memory already shifted: kind 1 with
  // tie-break 0x0200 is written as 0x0201.
  ar << uint8_t{1}
     << static_cast<uint16_t>((c.m_wTeamSortKind & 0xFF) | (c.m_wTeamTieBreak & 0xFF00))
     << c.m_wCategoryRankLimit << AsByte(c.m_bLanesCarryBibs);
  ar << kIdentifierMark << c.m_strIdentifierColumns;
  WriteReserved(ar, 0, 0, 2);
  ar << AsByte(c.m_bWholeSeconds) << AsByte(c.m_bAverageAsPace) << c.m_strNation;
  // Raises the flag when a race has detectors, but does not clear it when none has: a flag that
  // was already set stays set.
  for (const auto& race : c.m_courses) {
    if (race->m_wDetectorCount != 0) c.m_bHasDetections = 1;
  }
  ar << AsByte(c.m_bHasDetections);

  // Block 6: custom prints.
  ar << static_cast<uint16_t>(c.m_customPrints.size());
  for (const auto& print : c.m_customPrints) {
    ar << print->m_strTitle << print->m_nFilter << print->m_strMarkerFilter
       << print->m_strSponsorFilter << print->m_strFromDetector << print->m_strToDetector
       << print->m_nFromPass << print->m_nToPass << static_cast<uint16_t>(print->m_nRelayRunner)
       << static_cast<uint16_t>(print->m_nRunnerLimit)
       << static_cast<uint16_t>(AsByte(print->m_bLandscape));
    WriteReserved(ar, 7, 10, 0);
    // An empty layout text is how the file says that a print has none. The reader sets
    // m_bHasLayoutText from the text alone.
    ar << print->m_strTimeAdjustment
       << (print->m_bHasLayoutText != 0 ? print->m_strLayoutText : std::string());
    WriteReserved(ar, 0, 0, 8);
  }

  // Block 7.
  WriteTime(ar, c.m_lastExportedTime);
  ar << c.m_strCompetitionName << c.m_wTeamRunnerCount << c.m_wMenTeamRunnerCount
     << c.m_wWomenTeamRunnerCount << c.m_wMixedTeamRunnerCount;

  // Block 8: ranking options.
  uint8_t rankingBits = 0;
  // The second bit is inverted: it is set when no page break is wanted between the sexes, so a
  // zero byte stands for one.
  if (c.m_bSeparateSexes != 0) rankingBits |= 0x01;
  if (c.m_bPageBreakBetweenSexes == 0) rankingBits |= 0x02;
  ar << rankingBits << AsByte(c.m_bPageBreakBetweenCategories)
     << static_cast<uint8_t>(c.m_nTeamGenderMode) << AsByte(c.m_bOfferMarkerSelection);

  // Blocks 9 to 12.
  WriteCategories(ar, c);
  status(LoadResString(33145, "Sauvegarde des clubs...."));
  // Clubs, markers and races must come before the runners, whose records only name them. The
  // reader's maps have to be filled by the time a runner's names are looked up.
  ar << static_cast<uint16_t>(c.m_teams.size());
  for (const auto& team : c.m_teams) WriteTeam(ar, *team, false);
  ar << static_cast<uint16_t>(c.m_markers.size());
  for (const auto& marker : c.m_markers) WriteTeam(ar, *marker, true);
  status(LoadResString(33146, "Sauvegarde des courses...."));
  ar << static_cast<uint16_t>(c.m_courses.size());
  for (const auto& race : c.m_courses) WriteRace(ar, *race, c.m_dMinDetectionInterval);

  // Block 13: runners, the share written so far on the status line (told when it changes).
  ar << static_cast<uint16_t>(c.m_runners.size());
  const std::string runnersText = LoadResString(33147, "Sauvegarde des coureurs :") + " ";
  const int runnerCount = static_cast<int>(c.m_runners.size());
  std::string shown;
  int written = 0;
  for (const auto& runner : c.m_runners) {
    WriteRunner(ar, *runner);
    std::string percent = FormatPercent(++written, runnerCount);
    if (percent != shown) {
      shown = std::move(percent);
      status(runnersText + shown);
    }
  }

  status(LoadResString(33148, "Sauvegarde des temps...."));
  // Blocks 14 and 15: pushed and reserved times.
  ar << static_cast<uint16_t>(c.m_pushedTimes.size());
  std::unordered_map<const CPushedTime*, uint16_t> positions;
  for (const auto& pushed : c.m_pushedTimes) {
    // The size of the map before the insertion is the place of the pushed time in the file: 0 for
    // the first, 1 for the second. The reserved times below refer to pushed times by this place,
    // as a pointer means nothing in a file.
    positions.emplace(pushed.get(), static_cast<uint16_t>(positions.size()));
    WriteTime(ar, pushed->m_time);
    ar << pushed->m_wControlBib;
  }
  // Collected before anything is written because the count goes in front of the pairs and must not
  // include the ones left out.
  std::vector<std::pair<uint16_t, uint16_t>> reserved;
  for (const auto& item : c.m_reservedTimes) {
    // A reserved time whose pushed time is gone has nothing to refer to: it is not written.
    const auto found = positions.find(item->m_pPushedTime);
    if (found != positions.end()) reserved.emplace_back(found->second, item->m_wNumber);
  }
  ar << static_cast<uint16_t>(reserved.size());
  for (const auto& [position, number] : reserved) ar << position << number;

  // Block 16: exit lanes.
  ar << c.m_wLaneCount << static_cast<uint16_t>(c.m_laneItems.size());
  // Each item's own ten-byte record, without class information, as every version stores it.
  for (const auto& item : c.m_laneItems) item->Serialize(ar);

  // Block 17: trailer.
  for (const std::string& text : c.m_platformSettings) ar << text;
  // The empty text has a place of its own in the trailer, which the reader steps over between the
  // platform settings and the substitute count.
  ar << std::string_view() << c.m_nSubstituteCount;
  WriteReserved(ar, 0, 4, 0);
}

// --- Reading ------------------------------------------------------------------------------------

class ZelReader {
 public:
  // Keeps references, so the archive, the contents and the notes must outlive the reader. One
  // reader serves one file: its maps, its count of runners without a race and its
  // against-the-clock flag are not reset between reads.
  ZelReader(Archive& ar, CCompetitionContents& c, ZelReadNotes& notes)
      : m_ar(ar), m_c(c), m_notes(notes) {}

  void Read();
  // Names the block that was being read when an exception ended the reading, for the message about
  // a damaged file. It points to string literals, so it is still valid in the handler.
  const char* GetBlock() const { return m_block; }

 private:
  [[noreturn]] void Refuse(const std::string& allocationMessage, const std::string& what) const;
  /// Refuses a count that the bytes left cannot hold.
  void CheckCount(int64_t count, size_t minSize, const char* allocationMessage,
                  const char* what) const;
  size_t BytesLeft() const { return m_ar.GetBytesLeft(); }
  /// The least bytes an element takes: the current layout's, or the oldest layout's.
  size_t MinSize(size_t current, size_t oldest) const {
    // For all versions but the current one the bound of the oldest layout is used. It is loose for
    // those in between, but a genuine file from the middle of the history is then not refused for
    // being shorter than today's records.
    return m_has.IsCurrent() ? current : oldest;
  }

  void ReadHeader();
  void ReadCumulation();
  void ReadSettings();
  void ReadTeamOrder();
  void ReadCustomPrints();
  void ReadTeamSizesAndRanking();
  void ReadCategories();
  void ReadCategoryEntry(uint16_t sex, int index);
  void SetDefaultCategoryNames(int count);
  void ReadTeams(bool markers);
  void ReadRace(CCourse& race);
  void ReadRaceSettings(CCourse& race, std::string& splitsText);
  void ReadRaceDetectors(CCourse& race);
  void ReadRaceSplits(CCourse& race);
  void ReadQualifyingTimes(CCourse& race);
  void ReadRaceCategories(CCourse& race);
  void ReadRunner(CRunner& runner);
  void ReadRunnerSettings(CRunner& runner);
  void ReadPassings(CRunner& runner);
  void ReadStageRecords(CRunner& runner);
  void NameDetectorPlaces(CRunner& runner) const;
  void ReadTimes();
  CTeam* FindOrAddMarker(const std::string& name);
  CSponsor* FindOrAddSponsor(const std::string& name);

  Archive& m_ar;
  CCompetitionContents& m_c;
  ZelReadNotes& m_notes;
  // Without features until Read has the version word: 0 is not a known version. Each question
  // about a field must therefore come after that assignment.
  ZelLayout m_has{0};
  const char* m_block = "version";
  // Names of the markers that custom prints filter on. The prints come before the markers in the
  // file, so the names wait here until ReadTeams has read the markers and can add those that are
  // absent.
  std::vector<std::string> m_printMarkers;
  // These maps point to objects owned by the lists of the contents. The lists hold unique
  // pointers, so the objects keep their addresses while the lists grow. A name met twice keeps its
  // first object, as emplace does not replace an entry.
  std::unordered_map<std::string, CTeam*> m_clubsByName;
  std::unordered_map<std::string, CCourse*> m_racesByName;
  std::unordered_map<std::string, CTeam*> m_markersByName;
  std::unordered_map<std::string, CSponsor*> m_sponsorsByName;
  int32_t m_nRunnersWithoutRace = 0;
  bool m_bRaceAgainstClock = false;
  /// Texts read only to be parsed: the buffer is reused from runner to runner.
  std::string m_text;
};

// Leaves the reading by exception from any depth. The contents are then only partly filled;
// ReadIntoDocument drops them and the document keeps its competition.
void ZelReader::Refuse(const std::string& allocationMessage, const std::string& what) const {
  throw ZelRefusal{allocationMessage + "\n(" + what + ")"};
}

void ZelReader::CheckCount(int64_t count, size_t minSize, const char* allocationMessage,
                           const char* what) const {
  // Zero and negative counts pass: the loops of the callers read no element for them.
  if (count <= 0) return;
  // Divides the bytes left instead of multiplying the count, so that a huge count cannot overflow.
  // With 100 bytes left and at least 18 for each passing, 100 / 18 gives 5: five are accepted and
  // six refused, before any memory is reserved for them.
  if (static_cast<uint64_t>(count) > BytesLeft() / minSize) {
    Refuse(allocationMessage, std::string(m_block) + ": " + std::to_string(count) + " " + what +
                                  ", " + std::to_string(BytesLeft()) + " bytes left");
  }
}

void ZelReader::ReadHeader() {
  m_block = "header";
  // Eight words, then two zero words.
  uint16_t words[10] = {};
  // All ten words are taken at once and interpreted afterwards. The last two are not used, but
  // reading them brings the archive to the next block.
  for (uint16_t& word : words) m_ar >> word;
  m_c.m_wDefaultChipBib = words[0];
  m_c.m_bExtraRunnersAsTeams = words[1] != 0 ? 1 : 0;
  m_c.m_wMaxBibNumber = words[2];
  m_c.m_wTeamRankLimit = words[3];
  m_c.m_bBgImportDetActive = words[4] & 1;
  m_c.m_nBgImportRegPeriod = words[4] >> 1;
  // A stored 0 is replaced here, and by 180 for the other import below, so neither period is 0
  // after a read.
  if (m_c.m_nBgImportRegPeriod == 0) m_c.m_nBgImportRegPeriod = 300;
  m_c.m_nBgImportDetPeriod = words[5] & 0x7FFF;
  if (m_c.m_nBgImportDetPeriod == 0) m_c.m_nBgImportDetPeriod = 180;
  m_c.m_bBgImportRegActive = (words[5] & 0x8000) != 0 ? 1 : 0;
  for (size_t i = 0; i < m_c.m_landscapeByPrintType.size(); ++i) {
    m_c.m_landscapeByPrintType[i] = (words[6] >> i) & 1;
  }
  m_c.m_bHideNamesRefusingPublication = (words[6] & 0x10) != 0 ? 1 : 0;
  m_c.m_bPointsFromGeneralRank = (words[6] & 0x20) != 0 ? 0 : 1;
  // Any non-zero high byte counts as after midnight, although a save writes 24 there.
  m_c.m_bAfterMidnight = (words[7] >> 8) != 0;
  m_c.m_nMidnightLimitHour = 24 - (words[7] & 0xFF);

  m_block = "background export";
  int32_t values[4] = {};
  for (int32_t& value : values) m_ar >> value;
  m_c.m_bBgExportActive = values[0] != 0 ? 1 : 0;
  // As with the import periods, a stored 0 is replaced by a default here and for the export's
  // content below.
  m_c.m_nBgExportPeriod = values[1] != 0 ? values[1] : 60;
  m_c.m_nBgExportContent = values[2] != 0 ? values[2] : 24;
  const int32_t bits = values[3];
  m_c.m_bIncludeNonStarters = bits & 0x01;
  m_c.m_bFirstNameRequired = (bits & 0x02) != 0 ? 0 : 1;
  m_c.m_bIncludeDisqualified = (bits & 0x04) != 0 ? 1 : 0;
  m_c.m_bIncludeGaveUp = (bits & 0x08) != 0 ? 1 : 0;
  m_c.m_bPrintLicenceNumber = (bits & 0x10) != 0 ? 0 : 1;
  m_c.m_bPrintOriginInClubName = (bits & 0x20) != 0 ? 0 : 1;
  m_c.m_bPrintAverage = (bits & 0x40) != 0 ? 0 : 1;
}

void ZelReader::ReadCumulation() {
  m_block = "stage cumulation";
  int32_t count = 0;
  m_ar >> count;
  // Returns before the two file choices, which are stored only when there are entries.
  if (count <= 0) return;
  m_ar >> m_c.m_cumulateFilesChoice[0] >> m_c.m_cumulateFilesChoice[1];
  CheckCount(count, kMinCumulationEntry, "Error #545\nSerialization : Can't allocate stage",
             "stage entries");
  for (int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<CCumulationEntry>();
    m_ar >> entry->m_strStagePath >> entry->m_strAddedOn >> entry->m_strStageName >>
        entry->m_strStageDate >> entry->m_strKeyColumnText >> entry->m_strStageLabel >>
        entry->m_nKeyColumnIndex;
    // An entry stored without this text gets the date and time of the present read, so none is
    // left with it empty.
    if (entry->m_strAddedOn.empty()) {
      entry->m_strAddedOn = GetCurrentDateText() + GetCurrentTimeText();
    }
    m_c.m_cumulationEntries.push_back(std::move(entry));
  }
}

void ZelReader::ReadSettings() {
  m_block = "competition settings";
  if (m_has(Has::Header)) {
    int32_t colour = 0;
    m_ar >> colour;
    // 0 keeps the colour the contents started with: the program's start-up colour.
    if (colour != 0) m_c.m_dwBackgroundColour = static_cast<uint32_t>(colour);
    SkipReserved(m_ar, 0, 4, 0);
    m_ar >> m_c.m_strBgExportPath;
    ParseOriDescs(ReadText(m_ar), m_c.m_userFieldDescs);
    m_c.SetPrintLayoutsFromText(ReadText(m_ar));
    m_ar >> m_c.m_strFftriEventKey >> m_c.m_strBgImportDetFolder >> m_c.m_strCompetitionNotes;
    SkipReserved(m_ar, 0, 0, 4);
    m_c.m_bPrintMarker = ReadByteFlag(m_ar);
  }
  // From here on each field is given its default when the version lacks it, and otherwise read in
  // the order of block 5. The default is set even if the contents already hold a value, so nothing
  // from before the read shows through.
  m_c.m_bFfaQualifiersFile = m_has(Has::FfaQualifiersFile) ? ReadByteFlag(m_ar) : 0;
  m_c.m_strFileText1.clear();
  m_c.m_strFileText2.clear();
  if (m_has(Has::FileTexts)) m_ar >> m_c.m_strFileText1 >> m_c.m_strFileText2;
  m_c.m_strTown.clear();
  m_c.m_strPostalCode.clear();
  m_c.m_strCompetitionDate.clear();
  if (m_has(Has::TownAndDate)) {
    m_ar >> m_c.m_strTown >> m_c.m_strPostalCode >> m_c.m_strCompetitionDate;
  }
  ReadTeamOrder();
  m_c.m_wCategoryRankLimit = 0;
  if (m_has(Has::CategoryRankLimit)) m_ar >> m_c.m_wCategoryRankLimit;
  m_c.m_bLanesCarryBibs = m_has(Has::LanesCarryBibs) ? ReadByteFlag(m_ar) : 0;
  m_c.m_strIdentifierColumns = "NUMBER";
  if (m_has(Has::IdentifierColumns)) {
    // Both texts are read before the mark is compared: leaving the second one unread when the mark
    // differs would shift all the fields after it.
    const std::string mark = ReadText(m_ar);
    const std::string columns = ReadText(m_ar);
    if (mark == kIdentifierMark) {
      std::vector<std::string> parts;
      SplitString(columns, std::string_view(&kRecordSeparator, 1), parts);
      // Only the part in front of the first record separator is used; the rest of the text is
      // dropped.
      if (!parts.empty()) m_c.m_strIdentifierColumns = parts[0];
    }
  }
  m_c.m_bWholeSeconds = 1;
  if (m_has(Has::RoundUpToSecond)) {
    SkipReserved(m_ar, 0, 0, 2);
    m_c.m_bWholeSeconds = ReadByteFlag(m_ar);
  }
  m_c.m_bAverageAsPace = m_has(Has::AverageAsPace) ? ReadByteFlag(m_ar) : 0;
  m_c.m_strNation.clear();
  if (m_has(Has::DefaultNation)) m_ar >> m_c.m_strNation;
  m_c.m_bHasDetections = m_has(Has::Detectors) ? ReadByteFlag(m_ar) : 0;
}

void ZelReader::ReadTeamOrder() {
  // The sort kind and tie-break of the team ranking: a word from 0xEF67; before, a byte saying
  // points (0) or time (any other value); before that byte, time.
  uint8_t legacy = 1;
  // Has to be read even when the word follows and overrules it, since a newer file carries both.
  if (m_has(Has::LegacyTeamOrder)) m_ar >> legacy;
  if (m_has(Has::TeamOrderWord)) {
    uint16_t order = 0;
    m_ar >> order;
    m_c.m_wTeamSortKind = order & 0xFF;
    m_c.m_wTeamTieBreak = order & 0xFF00;
  } else {
    // A stored 0 becomes sort kind 2 and any other value kind 1. A file that is older than the
    // byte keeps the initial 1 and gets kind 1 as well.
    m_c.m_wTeamSortKind = legacy == 0 ? 2 : 1;
    m_c.m_wTeamTieBreak = 0;
  }
}

void ZelReader::ReadCustomPrints() {
  m_block = "custom prints";
  if (!m_has(Has::CustomPrints)) return;
  uint16_t count = 0;
  m_ar >> count;
  CheckCount(count, MinSize(kMinCustomPrint, 5), "Error #546\nSerialization : Can't allocate print",
             "custom prints");
  for (uint16_t i = 0; i < count; ++i) {
    auto print = std::make_unique<CPrPerso>();
    m_ar >> print->m_strTitle >> print->m_nFilter;
    print->m_strMarkerFilter.clear();
    print->m_strSponsorFilter.clear();
    if (m_has(Has::PrintMarkerFilter)) m_ar >> print->m_strMarkerFilter;
    if (m_has(Has::PrintSponsorFilter)) m_ar >> print->m_strSponsorFilter;
    if (m_has(Has::PrintSection)) {
      m_ar >> print->m_strFromDetector >> print->m_strToDetector >> print->m_nFromPass >>
          print->m_nToPass;
    } else {
      // A print without a stored section runs from the first pass at "DEP." to the first pass at
      // "ARR.".
      print->m_strFromDetector = "DEP.";
      print->m_strToDetector = "ARR.";
      print->m_nFromPass = 1;
      print->m_nToPass = 1;
    }
    if (m_has(Has::PrintLayout)) {
      uint16_t relay = 0, limit = 0, landscape = 0;
      m_ar >> relay >> limit >> landscape;
      print->m_nRelayRunner = relay;
      print->m_nRunnerLimit = limit;
      print->m_bLandscape = landscape != 0 ? 1 : 0;
      SkipReserved(m_ar, 7, 10, 0);
      m_ar >> print->m_strTimeAdjustment >> print->m_strLayoutText;
      print->m_bHasLayoutText = print->m_strLayoutText.empty() ? 0 : 1;
      SkipReserved(m_ar, 0, 0, 8);
    }
    // Older prints had no runner bits past the sexes and states: they selected every runner.
    if (!m_has(Has::PrintSection)) print->m_nFilter |= 0x1FE00;
    // A filter that names neither starters nor non-starters would leave nobody to print, so it is
    // taken to mean both.
    if ((print->m_nFilter & (CPrPerso::kFilterStarters | CPrPerso::kFilterNonStarters)) == 0) {
      print->m_nFilter |= CPrPerso::kFilterStarters | CPrPerso::kFilterNonStarters;
    }
    // When a file knows two sexes, a print for men and women meant everyone, so the mixed runners
    // are added to it. A print for men alone or women alone stays as it is.
    if (!m_has(Has::ThreeSexes) &&
        (print->m_nFilter & (CPrPerso::kMen | CPrPerso::kWomen)) ==
            (CPrPerso::kMen | CPrPerso::kWomen)) {
      print->m_nFilter |= CPrPerso::kMixed;
    }
    if (m_has(Has::MarkersBlock)) m_printMarkers.push_back(print->m_strMarkerFilter);
    // The result is not needed here: the call is made so that the sponsor is in the list. An empty
    // filter adds nothing.
    FindOrAddSponsor(print->m_strSponsorFilter);
    m_c.m_customPrints.push_back(std::move(print));
  }
}

// The men's, women's and mixed team sizes have no default here: where the version lacks them, the
// values that the contents were created with stay.
void ZelReader::ReadTeamSizesAndRanking() {
  m_block = "last export and team sizes";
  m_c.m_lastExportedTime.Clear();
  if (m_has(Has::LastExportedTime)) m_c.m_lastExportedTime.Serialize(m_ar);
  m_c.m_strCompetitionName.clear();
  m_c.m_wTeamRunnerCount = 5;
  if (m_has(Has::CompetitionName)) m_ar >> m_c.m_strCompetitionName >> m_c.m_wTeamRunnerCount;
  if (m_has(Has::SexTeamSizes)) m_ar >> m_c.m_wMenTeamRunnerCount >> m_c.m_wWomenTeamRunnerCount;
  if (m_has(Has::ThreeSexes)) m_ar >> m_c.m_wMixedTeamRunnerCount;

  m_block = "ranking options";
  if (m_has(Has::RankingBits)) {
    const int32_t rankingBits = ReadByteFlag(m_ar);
    m_c.m_bSeparateSexes = rankingBits & 0x01;
    m_c.m_bPageBreakBetweenSexes = (rankingBits & 0x02) != 0 ? 0 : 1;
  }
  if (m_has(Has::PageBreakBetweenCategories)) m_c.m_bPageBreakBetweenCategories = ReadByteFlag(m_ar);
  // RankingBits is asked a second time because a byte of a newer version was placed between the
  // two that belong to it. Joining both reads under one test would take them in the wrong order.
  if (m_has(Has::RankingBits)) m_c.m_nTeamGenderMode = ReadByteFlag(m_ar);
  m_c.m_bOfferMarkerSelection = m_has(Has::OfferMarkerSelection) ? ReadByteFlag(m_ar) : 0;
}

// The years are set even when the file has none, to 0 and 0. What follows them depends on the
// version: a ranking word with nine reserved words, ten reserved words, or nothing.
void ZelReader::ReadCategoryEntry(uint16_t sex, int index) {
  std::string name, abbreviation;
  uint16_t from = 0, to = 0;
  m_ar >> name >> abbreviation;
  if (m_has(Has::CategoryYears)) m_ar >> from >> to;
  m_c.m_categories.SetName(sex, index, name);
  m_c.m_categories.SetAbbreviation(sex, index, abbreviation);
  m_c.m_categories.SetYears(sex, index, from, to);
  if (m_has(Has::ThreeSexes)) {
    uint16_t ranking = 0;
    m_ar >> ranking;
    m_c.m_categories.SetRankingCategory(sex, index, static_cast<int32_t>(ranking) - 1);
    SkipReserved(m_ar, 9, 10, 10);
  } else if (m_has(Has::CategoryReserved)) {
    // The word that later holds the ranking category is reserved here.
    SkipReserved(m_ar, 10, 10, 10);
  }
}

// Takes the names and abbreviations of the men's table from the program's defaults for today's
// date. The years of those defaults are not copied; ReadCategories then spreads the men's table to
// the other sexes.
void ZelReader::SetDefaultCategoryNames(int count) {
  CCategoryTable defaults;
  const platform::LocalTime today = platform::LocalNow();
  defaults.LoadDefaults(today.year, today.month, today.day);
  for (int i = 0; i < count; ++i) {
    m_c.m_categories.SetName(0, i, defaults.GetName(0, i));
    m_c.m_categories.SetAbbreviation(0, i, defaults.GetAbbreviation(0, i));
  }
}

void ZelReader::ReadCategories() {
  m_block = "categories";
  // Reset first, since older files do not fill all the places of the table and the rest must not
  // hold earlier values.
  m_c.m_categories.Reset();
  uint16_t useYears = 0;
  if (m_has(Has::CategoryYears)) m_ar >> useYears;
  m_c.m_categories.SetUseBirthYears(useYears != 0);
  const int count = m_has.CategoryCount();
  if (m_has(Has::ThreeSexes)) {
    for (uint16_t sex = 0; sex < 3; ++sex) {
      if (sex == 1) m_c.m_bCategoriesBySex = ReadByteFlag(m_ar);
      for (int i = 0; i < count; ++i) ReadCategoryEntry(sex, i);
    }
    return;
  }
  // Men's table, then the women's (or a copy of the men's); the mixed table is the men's.
  if (m_has(Has::CategoriesFromZero)) {
    // The tests go from the newest form to the oldest, because a newer file also has the older
    // features: asked the other way round, CategoryEntries would be true for almost all of them
    // and read eight entries.
    for (int i = 0; i < count; ++i) ReadCategoryEntry(0, i);
  } else if (m_has(Has::CategoriesFromOne)) {
    // In these versions a table has 12 categories, so this reads the eleven entries 1 to 11.
    for (int i = 1; i < count; ++i) ReadCategoryEntry(0, i);
  } else if (m_has(Has::CategoryEntries)) {
    for (int i = 0; i < 8; ++i) ReadCategoryEntry(0, i);
  } else {
    SetDefaultCategoryNames(count);
  }
  m_c.m_bCategoriesBySex = 0;
  if (m_has(Has::CategoryTable1)) {
    m_c.m_bCategoriesBySex = ReadByteFlag(m_ar);
    for (int i = 0; i < count; ++i) ReadCategoryEntry(1, i);
  }
  // Starts at the mixed table when the women's was read and at the women's when it was not, so a
  // table from the file is not overwritten by the copy of the men's.
  for (uint16_t sex = m_has(Has::CategoryTable1) ? 2 : 1; sex < 3; ++sex) {
    for (int i = 0; i < count; ++i) {
      m_c.m_categories.SetName(sex, i, m_c.m_categories.GetName(0, i));
      m_c.m_categories.SetAbbreviation(sex, i, m_c.m_categories.GetAbbreviation(0, i));
      m_c.m_categories.SetYears(sex, i, m_c.m_categories.GetYearFrom(0, i),
                                m_c.m_categories.GetYearTo(0, i));
    }
  }
}

void ZelReader::ReadTeams(bool markers) {
  m_block = markers ? "markers" : "clubs";
  // Returns before the count, as a file without the block has no word for it. No marker names are
  // waiting then either: ReadCustomPrints collects them under the same condition.
  if (markers && !m_has(Has::MarkersBlock)) return;
  uint16_t count = 0;
  m_ar >> count;
  const char* message = markers ? "Error #541\nSerialization : Can't allocate marker"
                                : "Error #541\nSerialization : Can't allocate team";
  CheckCount(count, markers ? kMinMarker : MinSize(kMinClub, 5), message,
             markers ? "markers" : "clubs");
  CTeamList& list = markers ? m_c.m_markers : m_c.m_teams;
  for (uint16_t i = 0; i < count; ++i) {
    auto team = std::make_unique<CTeam>();
    team->Serialize(m_ar);
    CleanClubName(team->m_strName);
    if (markers) {
      // These fields are read without asking for their versions: the markers block is newer than
      // each of them, so a file that has markers has them all.
      m_ar >> team->m_strFedCode >> team->m_strPhone >> team->m_strFax >>
          team->m_bInTeamRanking >> team->m_strEmail;
      SkipReserved(m_ar, 10, 10, 10);
      m_markersByName.emplace(team->m_strName, team.get());
      list.push_back(std::move(team));
      continue;
    }
    if (m_has(Has::ClubReserved)) SkipReserved(m_ar, 10, 10, 10);
    // A club starts from empty texts and takes part in the team ranking by default. Each field is
    // then read if the version has it, in the order of the file.
    team->m_strFedCode.clear();
    team->m_strPhone.clear();
    team->m_strFax.clear();
    team->m_strEmail.clear();
    team->m_bInTeamRanking = 1;
    if (m_has(Has::FederationCode)) m_ar >> team->m_strFedCode;
    if (m_has(Has::PhoneFax)) m_ar >> team->m_strPhone >> team->m_strFax;
    if (m_has(Has::InTeamRanking)) m_ar >> team->m_bInTeamRanking;
    if (m_has(Has::ClubEmail)) {
      m_ar >> team->m_strEmail;
      SkipReserved(m_ar, 0, 5, 5);
    }
    // Runners find their club by name: a second club of one name, or a club named as the
    // mark of "no club", cannot keep runners. Reported so that the timekeeper can rename it.
    if (team->m_strName == kNoTeam) {
      m_notes.m_logLines.push_back(
          LogFormat("A club is named \"%s\": its runners are read without a club",
                    "Un club s'appelle \"%s\" : ses coureurs sont lus sans club",
                    team->m_strName.c_str()));
    } else if (!m_clubsByName.emplace(team->m_strName, team.get()).second) {
      m_notes.m_logLines.push_back(
          LogFormat("Two clubs are named \"%s\": the runners of both go to the first",
                    "Deux clubs s'appellent \"%s\" : les coureurs des deux vont au premier",
                    team->m_strName.c_str()));
    }
    list.push_back(std::move(team));
  }
  if (markers) {
    // Done after the file's own markers, so that a filter finds the marker already read and adds
    // one only when no marker has the name. The filter is trimmed for the search, while the print
    // keeps its text.
    for (const std::string& name : m_printMarkers) {
      std::string trimmed = name;
      TrimBlanks(trimmed);
      FindOrAddMarker(trimmed);
    }
  }
}

// Adds the marker to the contents as well as to the map, so one that only a runner or a print
// names still gets a record. An empty name stands for no marker and gives null.
CTeam* ZelReader::FindOrAddMarker(const std::string& name) {
  if (name.empty()) return nullptr;
  const auto found = m_markersByName.find(name);
  if (found != m_markersByName.end()) return found->second;
  auto marker = std::make_unique<CTeam>();
  marker->m_strName = name;
  // Taken before the unique pointer is moved into the list: the variable is empty after that,
  // while the object stays where it is.
  CTeam* added = marker.get();
  m_c.m_markers.push_back(std::move(marker));
  m_markersByName.emplace(name, added);
  return added;
}

// The file has no block for sponsors, so this function builds their whole list from the names met
// in custom prints and runners. Equal names give the same object.
CSponsor* ZelReader::FindOrAddSponsor(const std::string& name) {
  if (name.empty()) return nullptr;
  const auto found = m_sponsorsByName.find(name);
  if (found != m_sponsorsByName.end()) return found->second;
  auto sponsor = std::make_unique<CSponsor>(name);
  CSponsor* added = sponsor.get();
  m_c.m_sponsors.push_back(std::move(sponsor));
  m_sponsorsByName.emplace(name, added);
  return added;
}

// Consumes one record whatever becomes of it: ReadRaceSplits also calls it with a definition that
// it throws away, to step over those for which the race has no place.
void ReadSplitBinary(Archive& ar, CTriClassement& split, bool hasBits) {
  std::string label;
  int32_t numbers[4] = {};
  uint8_t display = 0, second = 0, bits = 0x01;
  ar >> label;
  for (int32_t& number : numbers) ar >> number;
  ar >> display >> second;
  // Before the bits byte, a definition had the first flag set and the other two clear.
  if (hasBits) ar >> bits;
  split.Reset(label);
  split.m_section = CIntermDesc(numbers[0], numbers[1], numbers[2], numbers[3]);
  split.m_bIncludeInRanking = display;
  split.m_bShowRunnerRank = second;
  split.m_bSpare = bits & 0x01;
  split.m_bLogicaActualTime = (bits & 0x10) != 0 ? 1 : 0;
  split.m_bIncludePenalties = (bits & 0x20) != 0 ? 1 : 0;
}

// Hands the text of the split definitions back instead of applying it: the binary definitions are
// read later and would overwrite it. ReadRace applies the text once they are in.
void ZelReader::ReadRaceSettings(CCourse& race, std::string& splitsText) {
  uint16_t words[4] = {};
  for (uint16_t& word : words) m_ar >> word;
  race.m_nRelayNumbering = words[0];
  race.m_bRelaySharedChip = words[1];
  race.m_bIgnoreAllDetections = words[2] != 0 ? 1 : 0;
  race.m_bForbidRunnerCreation = words[3] != 0 ? 1 : 0;
  SkipReserved(m_ar, 6, 0, 0);
  m_ar >> race.m_nRaceType >> race.m_nBibOffset;
  SkipReserved(m_ar, 0, 8, 0);
  m_ar >> race.m_strRelayMembersFile >> splitsText;
  m_ar >> race.m_strPlannedDeparture >> race.m_strTimeExpression;
  {
    std::vector<std::string> parts;
    SplitString(ReadText(m_ar), "\\", parts);
    CChrono loop;
    // Parsed into a time of its own, so a text that cannot be read leaves the race with its
    // default loop interval. The labels below likewise keep their defaults when their part is
    // empty or absent.
    if (!parts.empty() && loop.ParseAuto(parts[0])) race.m_loopInterval = loop;
    if (parts.size() > 1 && !parts[1].empty()) race.m_strLastLoopLabel = parts[1];
    if (parts.size() > 2 && !parts[2].empty()) race.m_strBackyardTimeLabel = parts[2];
  }
  CIntermDesc section;
  // Sets the section in use and the saved one alike. A text that does not give a section leaves
  // both as they were.
  if (section.FromText(ReadText(m_ar))) {
    race.m_timedSection = section;
    race.m_savedTimedSection = section;
  }
  m_ar >> race.m_strSpare1;
  race.m_strSpare2 = GetField(ReadText(m_ar), 0, '\\');
  SkipReserved(m_ar, 0, 0, 2);
}

void ZelReader::ReadRaceDetectors(CCourse& race) {
  // Clears all the places, including those beyond the ten records that older files hold.
  for (int i = 0; i < CCourse::kMaxDetectors; ++i) race.GetDetector(i).Reset();
  race.m_wDetectorCount = 0;
  if (!m_has(Has::Detectors)) return;
  m_ar >> race.m_wDetectorCount;
  // The detectors in use are among the records the file holds for the race.
  const int records = m_has.DetectorRecords();
  // The records that follow are as many as the version says, not as many as this count. A larger
  // count would claim detectors that the file has no record for, so the whole file is refused.
  if (race.m_wDetectorCount > records) {
    Refuse("Error #542\nserialization : Can't allocate races",
           "race " + race.m_strName + ": " + std::to_string(race.m_wDetectorCount) + " detectors");
  }
  for (int i = 0; i < records; ++i) {
    race.GetDetector(i).SerializeFileRecord(m_ar, m_has.Version());
  }
  // Closing values of the detector records: consumed, not compared.
  uint8_t mark = 0;
  uint16_t zero = 0;
  m_ar >> mark >> zero;
}

void ZelReader::ReadRaceSplits(CCourse& race) {
  // Nothing is stored in this case, not even a count, and each place gets the label "-", like the
  // places that a shorter list leaves over.
  if (!m_has(Has::SplitDefinitions)) {
    for (CTriClassement& split : race.m_splits) split.Reset("-");
    return;
  }
  int32_t splitCount = 0;
  m_ar >> splitCount;
  CheckCount(splitCount, MinSize(kMinSplit, 19), "Error #542\nserialization : Can't allocate races",
             "split-time definitions");
  const bool hasBits = m_has(Has::SplitBits);
  // Runs to the larger of the two counts so that both ends come out right. A list shorter than the
  // race's places has the rest reset, and a longer one has its surplus read and dropped, so the
  // archive stands at the next field in either case.
  for (int32_t i = 0; i < std::max(splitCount, kFileSplitCount); ++i) {
    if (i < kFileSplitCount && i >= splitCount) {
      race.m_splits[static_cast<size_t>(i)].Reset("-");
    } else if (i < kFileSplitCount) {
      ReadSplitBinary(m_ar, race.m_splits[static_cast<size_t>(i)], hasBits);
    } else {
      CTriClassement ignored;
      ReadSplitBinary(m_ar, ignored, hasBits);
    }
  }
  if (splitCount > kFileSplitCount) {
    const std::string text =
        FormatResString(33321,
                        "Cette compétition a été créée avec au maximum %d définitions\n de "
                        "temps intermédiaires et cette version de logiciel n'en supporte "
                        "qu'au plus %d.\nLes définitions de temps intermédiaires "
                        "supplémentaires sont ignorées...\n",
                        static_cast<int>(splitCount), static_cast<int>(kFileSplitCount));
    m_notes.m_messages.push_back(text);
  }
}

void ZelReader::ReadQualifyingTimes(CCourse& race) {
  // All the times are cleared first, because older files fill only part of the table: place 0 and
  // the mixed column may not be in them.
  for (auto& times : race.m_qualifyingTimes) {
    for (CChrono& time : times) time.Clear();
  }
  if (!m_has(Has::QualifyingTimes)) return;
  // Category-major: for each category the time of each sex table.
  const uint16_t tables = m_has.SexTables();
  for (int i = m_has.FirstCategory(); i < m_has.CategoryCount(); ++i) {
    for (uint16_t sex = 0; sex < tables; ++sex) {
      race.m_qualifyingTimes[static_cast<size_t>(i)][sex].Serialize(m_ar);
    }
  }
}

void ZelReader::ReadRaceCategories(CCourse& race) {
  race.m_pCategories.reset();
  if (!m_has(Has::RaceCategories)) return;
  uint16_t hasCategories = 0;
  m_ar >> hasCategories;
  if (hasCategories == 0) return;
  auto table = std::make_unique<CCategoryTable>();
  table->Reset();
  uint16_t useYears = 0;
  m_ar >> useYears;
  table->SetUseBirthYears(useYears != 0);
  const uint16_t tables = m_has.SexTables();
  // Uses the full number of categories without asking the version: categories per race came after
  // the larger tables, so no file with this block has the smaller size.
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    for (uint16_t sex = 0; sex < tables; ++sex) {
      std::string name, abbreviation;
      uint16_t from = 0, to = 0;
      m_ar >> name >> abbreviation >> from >> to;
      table->SetName(sex, i, name);
      table->SetAbbreviation(sex, i, abbreviation);
      table->SetYears(sex, i, from, to);
    }
    if (m_has(Has::CategoryReserved)) {
      // Three ranking-category words; files before three sexes stored none yet.
      for (uint16_t sex = 0; sex < 3; ++sex) {
        uint16_t ranking = 0;
        // The word is consumed in either case, but its value is used only for files that store a
        // ranking category in it.
        m_ar >> ranking;
        if (m_has(Has::ThreeSexes)) {
          table->SetRankingCategory(sex, i, static_cast<int32_t>(ranking) - 1);
        }
      }
      SkipReserved(m_ar, 7, 10, 10);
    }
    // Files with two sexes get a mixed table equal to the men's, as the competition's own table
    // does.
    if (tables < 3) {
      table->SetName(2, i, table->GetName(0, i));
      table->SetAbbreviation(2, i, table->GetAbbreviation(0, i));
      table->SetYears(2, i, table->GetYearFrom(0, i), table->GetYearTo(0, i));
    }
  }
  // Given to the race only when complete; if the reading stops midway, the unfinished table is
  // freed by its own pointer.
  race.m_pCategories = std::move(table);
}

void ZelReader::ReadRace(CCourse& race) {
  race.SerializeBase(m_ar, m_has.Version());
  std::string splitsText;
  if (m_has(Has::RaceSettings)) ReadRaceSettings(race, splitsText);
  race.m_strExcludedBibs.clear();
  if (m_has(Has::ExcludedBibs)) m_ar >> race.m_strExcludedBibs;
  if (!m_has(Has::MinDetectionInterval)) {
    m_c.m_dMinDetectionInterval = 15.0;
  } else if (m_has(Has::DoubleReals)) {
    m_ar >> m_c.m_dMinDetectionInterval;
  } else {
    // Before the eight-byte form the interval was a four-byte real. Its bits are read as an
    // integer and reinterpreted, not converted, and the value is then widened.
    uint32_t bits = 0;
    m_ar >> bits;
    m_c.m_dMinDetectionInterval = static_cast<double>(std::bit_cast<float>(bits));
  }
  ReadRaceDetectors(race);
  ReadRaceSplits(race);
  // Comes after the binary definitions on purpose: applied earlier, the text would be overwritten
  // by them. An empty text, or a version without one, leaves the binary definitions as read.
  if (!splitsText.empty()) ApplySplitDefinitionTexts(splitsText, race.m_splits);
  // A first word other than 0 marked a race against the clock, which is no longer handled.
  uint16_t againstClock = 0, zero = 0;
  // A save writes zeros for these two words and for the third one below, so the against-the-clock
  // flag is raised by older files. It is only noted here, and one message is given at the end
  // however many races had it.
  if (m_has(Has::AgainstClockWords)) m_ar >> againstClock >> zero;
  if (againstClock != 0) m_bRaceAgainstClock = true;
  if (m_has(Has::ThirdRaceWord)) m_ar >> zero;
  uint16_t spareCount = 0;
  if (m_has(Has::RaceValueWord)) m_ar >> spareCount;
  race.m_nSpareCount = spareCount;
  ReadQualifyingTimes(race);
  ReadRaceCategories(race);
}

// A penalty's text into the cleared time; the text of no penalty, as a save writes it for most
// runners, leaves it cleared without being parsed.
void ReadPenalty(std::string_view text, CChrono& penalty) {
  // The caller must have cleared the penalty: an empty text, a zero text and one that cannot be
  // parsed all return without a word about it.
  if (text.empty() || text == "00:00:00.00" || text == "00:00:00.000") return;
  static_cast<void>(penalty.ParseAuto(text));
}

void ZelReader::ReadRunnerSettings(CRunner& runner) {
  uint16_t birth = 0, noPublication = 0, refusesDetections = 0;
  m_ar >> birth >> noPublication >> refusesDetections;
  runner.m_wBirthMonth = birth / 100;
  runner.m_wBirthDay = birth % 100;
  runner.m_bPublicationAllowed = noPublication != 0 ? 0 : 1;
  runner.m_bRefusesDetections = refusesDetections != 0 ? 1 : 0;
  SkipReserved(m_ar, 7, 10, 0);
  // Both texts go through the reader's own buffer: most runners' are longer than a string
  // holds without taking memory.
  m_ar >> m_text;
  // Must be done before the next read: the penalties are read into the same buffer and replace
  // this text.
  runner.SetUserFieldsFromText(m_text);
  runner.m_manualPenalty.Clear();
  runner.m_autoPenalty.Clear();
  m_ar >> m_text;
  // A view into the reused buffer, so nothing else may be read into m_text until both penalties
  // are parsed.
  const std::string_view penalties = m_text;
  const size_t cut = penalties.find('\\');
  // Without a backslash, find gives npos and the whole text is taken as the manual penalty, while
  // the automatic one stays cleared.
  ReadPenalty(penalties.substr(0, cut), runner.m_manualPenalty);
  if (cut != std::string_view::npos) ReadPenalty(penalties.substr(cut + 1), runner.m_autoPenalty);
  SkipReserved(m_ar, 0, 0, 8);
}

void ZelReader::ReadPassings(CRunner& runner) {
  if (m_has(Has::Passings)) {
    int32_t passings = 0;
    m_ar >> passings;
    CheckCount(passings, MinSize(kMinPassing, 13), "Error #543\nSerialization : Can't allocate runner",
               "passings");
    // The test keeps a negative count from turning into a huge unsigned one. The upper bound has
    // already been checked against the bytes left.
    if (passings > 0) runner.m_passings.reserve(static_cast<size_t>(passings));
    std::string detector;
    for (int32_t i = 0; i < passings; ++i) {
      auto passing = std::make_unique<CIntermChrono>();
      m_ar >> detector;
      passing->m_strDetector = detector;
      bool aside = false;
      if (m_has(Has::PassingSecondText)) {
        m_ar >> m_text;
        aside = m_text == kSetAsideMark;
      }
      // The runner's own bib is the default for files that store no number with the passing, so
      // the base record with the bib must have been read before the passings.
      passing->m_nNumber = runner.m_nBib;
      if (m_has(Has::PassingBib)) m_ar >> passing->m_nNumber;
      passing->m_time.Serialize(m_ar);
      if (aside)
        SetPassingAside(runner, std::move(passing));
      else
        runner.m_passings.push_back(std::move(passing));
    }
    return;
  }
  // Before passings, a competition with detectors kept one time per detector place: each time
  // that is set is a passing at that place, named by the place until the race is known.
  if (!m_has(Has::Detectors) || m_c.m_bHasDetections == 0) return;
  for (int place = 0; place < kOldDetectorTimes; ++place) {
    CChrono time;
    // Read before it is tested: a place without a time takes its bytes in the file as well.
    time.Serialize(m_ar);
    if (!time.IsSet()) continue;
    char text[16];
    std::snprintf(text, sizeof text, ">>%d", place);
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, text, runner.m_nBib));
  }
}

// Turns the passing name ">>3" into the identifier that the runner's race gives its detector 3.
// Names of another form and numbers outside the race's places are left as they are, as are all
// passings of a runner without a race.
void ZelReader::NameDetectorPlaces(CRunner& runner) const {
  // Older files name a passing by its detector place (">>3") where the race was not known yet.
  if (m_has.IsCurrent() || runner.m_pCourse == nullptr) return;
  for (const auto& passing : runner.m_passings) {
    int place = -1;
    // The prefix is compared first, so that ordinary names do not reach the number parser. place
    // starts at -1, and the range is checked before the number is used as an index.
    if (passing->m_strDetector.compare(0, 2, ">>") != 0 ||
        std::sscanf(passing->m_strDetector.c_str(), ">>%d", &place) != 1 || place < 0 ||
        place >= CCourse::kMaxDetectors) {
      continue;
    }
    passing->m_strDetector = runner.m_pCourse->GetDetector(place).m_strId;
  }
}

namespace {

// Collects all the bits with OR and tests once at the end, with no early return, which is what
// lets the loop be widened. The second loop takes the up to seven bytes left over. An empty view
// counts as all zeros.
bool IsAllZeros(std::string_view bytes) {
  // Eight bytes at a time: the compiler makes one wide comparison of the loop.
  uint64_t any = 0;
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= bytes.size(); at += sizeof(uint64_t)) {
    uint64_t word = 0;
    // Copied with memcpy because the bytes can start at any address; reading them through a cast
    // pointer would be undefined for a misaligned word.
    std::memcpy(&word, bytes.data() + at, sizeof word);
    any |= word;
  }
  for (; at < bytes.size(); ++at) any |= static_cast<unsigned char>(bytes[at]);
  return any == 0;
}

}  // namespace

void ZelReader::ReadStageRecords(CRunner& runner) {
  int32_t stages = 0;
  m_ar >> stages;
  CheckCount(stages, kMinStage, "Error #543\nSerialization : Can't allocate runner",
             "stage records");
  // A record of zeros is an empty stage, as most of a runner's are: passed over unread.
  const size_t recordSize = (m_ar.IsDayCountPresent() ? 12 : 10) + 2 * sizeof(int32_t);
  // Most runners have run no stage at all: their records are looked at in one go.
  if (stages > 0 && stages <= kFileStageCount) {
    // With the day count present a record takes 12 + 8 = 20 bytes, so ten stages would make one
    // block of 200. The condition above keeps a larger count from a file out of this shortcut;
    // such a count goes through the loop.
    const size_t blockSize = static_cast<size_t>(stages) * recordSize;
    if (IsAllZeros(m_ar.Peek(blockSize))) {
      m_ar.Skip(blockSize);
      // The whole table is emptied, so the result is the same as erasing each stage in the loop
      // below.
      runner.m_stageResults.Clear();
      return;
    }
  }
  // Covers the stored records and the runner's places, whichever are more. Records beyond the
  // places are consumed, and places beyond the records are emptied.
  for (int32_t i = 0; i < std::max(stages, kFileStageCount); ++i) {
    if (i < stages && IsAllZeros(m_ar.Peek(recordSize))) {
      m_ar.Skip(recordSize);
      runner.m_stageResults.Erase(static_cast<size_t>(i));
      continue;
    }
    if (i >= stages) {
      runner.m_stageResults.Erase(static_cast<size_t>(i));
      continue;
    }
    // Read into a local first, so that a record without a place can be consumed without touching
    // the runner's table.
    CFullChrono stage;
    stage.m_time.Serialize(m_ar);
    m_ar >> stage.m_nRank >> stage.m_nStages;
    if (i >= kFileStageCount) continue;
    // Only the stages a runner has take memory.
    if (stage.m_time.IsSet() || stage.m_nRank != 0 || stage.m_nStages != 0)
      runner.m_stageResults[static_cast<size_t>(i)] = stage;
    else
      runner.m_stageResults.Erase(static_cast<size_t>(i));
  }
}

// Reads one runner in exactly the order of WriteRunner. Some steps also depend on earlier ones:
// passings use the bib, and their detector places can be named only once the race is found.
void ZelReader::ReadRunner(CRunner& runner) {
  runner.SerializeBase(m_ar, m_has.Version());
  if (m_has(Has::RunnerSettings)) ReadRunnerSettings(runner);
  // A text read empty makes no block of rarely used texts.
  const auto read = [&](LazyText CRunnerDetails::*text) { runner.SetDetail(text, ReadText(m_ar)); };
  if (m_has(Has::LicenceType)) read(&CRunnerDetails::m_strLicenseType);
  if (m_has(Has::StateCountry)) {
    read(&CRunnerDetails::m_strState);
    read(&CRunnerDetails::m_strCountry);
  }
  if (m_has(Has::PhoneAwards)) {
    read(&CRunnerDetails::m_strPhone);
    read(&CRunnerDetails::m_strAwards);
  }
  if (m_has(Has::MedicalCertificate)) runner.m_bMedicalCertificate = ReadByteFlag(m_ar);
  // Files older than this flag have each runner read as started.
  runner.m_bStarted = m_has(Has::MarkedStarted) ? ReadByteFlag(m_ar) : 1;
  runner.m_bDisqualified = 0;
  runner.m_bStopped = 0;
  if (m_has(Has::DisqualifiedGaveUp)) {
    runner.m_bDisqualified = ReadByteFlag(m_ar);
    runner.m_bStopped = ReadByteFlag(m_ar);
  }
  runner.m_handicap.Clear();
  if (m_has(Has::Handicap)) runner.m_handicap.Serialize(m_ar);
  // The race is not known at this point of the record, which is why old passings get a place name
  // first and NameDetectorPlaces is called further down.
  ReadPassings(runner);
  runner.m_wGeneralRank = 0;
  runner.m_wCategoryRank = 0;
  if (m_has(Has::Ranks)) m_ar >> runner.m_wGeneralRank >> runner.m_wCategoryRank;
  if (m_has(Has::SexRank)) m_ar >> runner.m_wSexRank;
  runner.m_wSexRank = 0;

  std::string club = ReadText(m_ar);
  CleanClubName(club);
  runner.m_pTeam = nullptr;
  // A name that no club of the file has also leaves the runner without a club. The maps hold
  // cleaned names, so this one had to be cleaned first.
  if (club != kNoTeam) {
    const auto found = m_clubsByName.find(club);
    if (found != m_clubsByName.end()) runner.m_pTeam = found->second;
  }
  std::string race = ReadText(m_ar);
  TrimBlanks(race);
  if (!race.empty() && race[0] == '?') race.insert(0, "X");
  runner.m_pCourse = nullptr;
  if (race == kNoCourse) {
    // Kept without a race: dropping the runner would lose a registration.
    ++m_nRunnersWithoutRace;
    m_notes.m_logLines.push_back(LogFormat(
        "Runner #%d (%s %s) is saved without a race: kept without a race",
        "Le coureur de dossard #%d (%s %s) est enregistré sans course : il est gardé sans course",
        static_cast<int>(runner.m_nBib), runner.m_strLastName.c_str(),
        runner.m_strFirstName.c_str()));
  } else {
    const auto found = m_racesByName.find(race);
    if (found != m_racesByName.end()) runner.m_pCourse = found->second;
  }
  // The passings kept aside came before the race: they were refused by it as saved.
  NoteRaceOfPassingsAside(runner);
  // Needs the race set just above, since the detector names come from it.
  NameDetectorPlaces(runner);
  runner.m_bSendResults = m_has(Has::SendResults) ? ReadByteFlag(m_ar) : 0;
  runner.m_pMarker = m_has(Has::RunnerMarker) ? FindOrAddMarker(ReadText(m_ar)) : nullptr;
  runner.m_pSponsor = m_has(Has::RunnerSponsor) ? FindOrAddSponsor(ReadText(m_ar)) : nullptr;
  // Both are emptied before the version is asked, so that a file without them does not leave other
  // values in place.
  runner.SetDetail(&CRunnerDetails::m_strEmail, {});
  runner.SetDetail(&CRunnerDetails::m_strCompetitionPass, {});
  if (m_has(Has::EmailAndPass)) {
    read(&CRunnerDetails::m_strEmail);
    read(&CRunnerDetails::m_strCompetitionPass);
    SkipReserved(m_ar, 0, 0, 4);
  }
  runner.m_bPaid = m_has(Has::Paid) ? ReadByteFlag(m_ar) : 0;
  runner.m_bInvited = m_has(Has::Invited) ? ReadByteFlag(m_ar) : 0;
  runner.m_strNation.clear();
  if (m_has(Has::Nation)) m_ar >> runner.m_strNation;
  if (m_has(Has::FurtherTexts)) {
    for (size_t i = 0; i < runner.Details().m_freeTexts.size(); ++i) {
      // Read even when it turns out empty, to keep in step with the file. An empty text is stored
      // only if the runner already has its block of details, so that it can clear a value without
      // creating the block.
      std::string text = ReadText(m_ar);
      if (!text.empty() || runner.HasDetails())
        runner.EditDetails().m_freeTexts[i] = std::move(text);
    }
  }
  if (m_has(Has::RunnerId)) read(&CRunnerDetails::m_strRunnerId);
  runner.m_nSpareFlag = 0;
  runner.m_bQualifiedMark = 0;
  if (m_has(Has::SpareFlag)) m_ar >> runner.m_nSpareFlag;
  if (m_has(Has::QualifiedMark)) m_ar >> runner.m_bQualifiedMark;
  if (m_has(Has::StageRecords)) ReadStageRecords(runner);
  runner.TrimTexts();
}

// The pushed times must be complete before the reserved ones, which refer to them by their place
// in the list.
void ZelReader::ReadTimes() {
  m_block = "pushed times";
  uint16_t count = 0;
  m_ar >> count;
  CheckCount(count, MinSize(kMinPushedTime, 10), "Error #544\nserialization : Can't allocate times",
             "pushed times");
  for (uint16_t i = 0; i < count; ++i) {
    auto pushed = std::make_unique<CPushedTime>();
    pushed->m_time.Serialize(m_ar);
    pushed->m_wControlBib = 0;
    if (m_has(Has::ControlBib)) m_ar >> pushed->m_wControlBib;
    m_c.m_pushedTimes.push_back(std::move(pushed));
  }
  m_block = "reserved times";
  if (m_has(Has::ReservedTimes)) {
    m_ar >> count;
    CheckCount(count, kMinReservedTime, "Error #544\nserialization : Can't allocate times",
               "reserved times");
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t position = 0, number = 0;
      m_ar >> position >> number;
      CPushedTime* pushed = nullptr;
      if (!m_c.m_pushedTimes.empty()) {
        // A place beyond the list is brought back to the last pushed time: with three of them,
        // place 5 gives the one at index 2. With none at all the reserved number points to
        // nothing, and a later save leaves it out.
        pushed = m_c.m_pushedTimes[std::min<size_t>(position, m_c.m_pushedTimes.size() - 1)].get();
      }
      m_c.m_reservedTimes.push_back(std::make_unique<CReservedChrono>(number, pushed));
    }
  }
  m_block = "exit lanes";
  if (m_has(Has::ExitLanes)) {
    m_ar >> m_c.m_wLaneCount >> count;
    CheckCount(count, kMinLaneItem, "Error #589\nserialization : Can't allocate couloir",
               "lane items");
    for (uint16_t i = 0; i < count; ++i) {
      auto item = std::make_unique<CCoulItem>();
      item->Serialize(m_ar);
      m_c.m_laneItems.push_back(std::move(item));
    }
  }
}

// Runs through the blocks in the order of WriteContents, setting the loaded flag only at the very
// end, so that contents left half read by an exception are not marked as loaded.
void ZelReader::Read() {
  m_c.m_bLoaded = 0;
  uint16_t version = 0;
  m_ar >> version;
  m_c.m_wFileVersion = version;
  // The fields of a later version are unknown here and would put all that follows out of step, so
  // nothing beyond the version word is read.
  if (version > kVersion) {
    char tail[128];
    std::snprintf(tail, sizeof tail, "\n\nVersion fichier ZEL : %04X\nVersion Rimbo(-Pro) : %04X",
                  static_cast<unsigned>(version), static_cast<unsigned>(kVersion));
    throw ZelRefusal{
        LoadResString(33149,
                      "Ce fichier de course a été enregistré\navec une version ultérieure de "
                      "Rimbo\nProcurez-vous cette version et essayez de nouveau...\nLa dernière "
                      "version est téléchargeable sur Internet à l'adresse :\n"
                      "    https://www.rimbo-chrono.fr/telechargement") +
        tail};
  }
  // The list is ordered newest first, so its last element is the oldest version.
  if (version < kKnownVersions[std::size(kKnownVersions) - 1]) {
    // Below the oldest version there never was a competition file: such a file is something
    // else, and opening it as an empty competition would let a save overwrite it.
    char text[256];
    std::snprintf(text, sizeof text,
                  g_bLangFR ? "Ce fichier n'est pas un fichier de compétition (version %04X)"
                            : "This file is not a competition file (version %04X)",
                  static_cast<unsigned>(version));
    throw ZelRefusal{text};
  }
  // From here on m_has answers for this file. It must be set before the day-count switch and the
  // first block, which both depend on it.
  m_has = ZelLayout(version);
  // Time records carry their day count only from the version that added it.
  m_ar.SetDayCountPresent(m_has(Has::DayCount));
  if (m_has(Has::Header)) {
    ReadHeader();
    ReadCumulation();
  }
  ReadSettings();
  ReadCustomPrints();
  ReadTeamSizesAndRanking();
  ReadCategories();
  ReadTeams(false);
  ReadTeams(true);

  m_block = "races";
  uint16_t count = 0;
  m_ar >> count;
  CheckCount(count, MinSize(kMinRace, 15), "Error #542\nserialization : Can't allocate races",
             "races");
  for (uint16_t i = 0; i < count; ++i) {
    auto race = std::make_unique<CCourse>();
    ReadRace(*race);
    // The first race of a name keeps it: runners that name a second one of the same name are tied
    // to the first.
    m_racesByName.emplace(race->m_strName, race.get());
    m_c.m_courses.push_back(std::move(race));
  }

  m_block = "runners";
  m_ar >> count;
  CheckCount(count, MinSize(kMinRunner, 20), "Error #543\nSerialization : Can't allocate runner",
             "runners");
  // The count has been checked against the bytes left, so this cannot be made to ask for room that
  // the file could not fill.
  m_c.m_runners.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    auto runner = std::make_unique<CRunner>(true);
    ReadRunner(*runner);
    m_c.m_runners.push_back(std::move(runner));
  }
  // One closing line with the total, in addition to the line that ReadRunner logs for each of
  // these runners.
  if (m_nRunnersWithoutRace != 0) {
    m_notes.m_logLines.push_back(LogFormat("%d runners without a race were read",
                                           "%d coureurs sans course ont été lus",
                                           static_cast<int>(m_nRunnersWithoutRace)));
  }
  ReadTimes();
  m_block = "trailer";
  if (m_has(Has::Trailer)) {
    for (std::string& text : m_c.m_platformSettings) m_ar >> text;
    SkipReserved(m_ar, 0, 0, 1);
    m_ar >> m_c.m_nSubstituteCount;
    SkipReserved(m_ar, 0, 4, 0);
  }
  // Noted once for the whole file and shown after the read, not here: this may be running on a
  // thread other than the window's.
  if (m_bRaceAgainstClock) {
    m_notes.m_information.push_back(
        g_bLangFR ? "Cette version de Rimbo ne prend plus en compte les courses contre la montre "
                    "\"historiques\"\nUtilisez désormais le handicap des coureurs pour gérer les "
                    "courses avec des départs différés..."
                  : "This version of Rimbo no more handle races against time as it used to do.\n"
                    "Please use runner handicap to deal with delayed departures...");
  }
  m_c.m_bLoaded = 1;
}

// The name part of a stored path, which may come from Windows ("\") or from here ("/").
std::string ZelFileFileNamePart(const std::string& path) {
  // Both separators are looked for, so "C:\Club\relay.txt" and "/home/club/relay.txt" both give
  // "relay.txt". A path without either is a name already.
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Helps a competition that was moved together with its relay file: when the stored path no longer
// exists, a file of the same name beside the competition takes its place. A race whose file
// exists, or for which none is found, keeps its path.
void RelinkRelayFiles(CCompetitionContents& c, const std::string& folder, ZelReadNotes& notes) {
  if (folder.empty()) return;
  for (const auto& race : c.m_courses) {
    const std::string& old = race->m_strRelayMembersFile;
    if (old.empty() || platform::FileExists(old)) continue;
    const std::string name = ZelFileFileNamePart(old);
    if (name.empty()) continue;
    const std::string candidate = folder + "/" + name;
    if (!platform::FileExists(candidate)) continue;
    const std::string text =
        FormatResString(33450,
                        "La référence au fichier des coureurs a été modifiée.\nLa course "
                        "[%s] dans votre fichier référençait le fichier :\n      %s   \nqui "
                        "n'existe pas.\n\nLa course référence désormais le fichier "
                        "suivant :\n      %s   \n",
                        race->m_strName.c_str(), old.c_str(), candidate.c_str());
    notes.m_messages.push_back(text);
    // Comes after the message is built: old refers to this very text, so assigning first would
    // show the new path as the old one too.
    race->m_strRelayMembersFile = candidate;
  }
}

// Which program-wide values the open competition lends to the contents being built.
void TakeProcessValues(const CRimboDoc& doc, CCompetitionContents& c) {
  // The program-wide values are the valid ones while the document is the open competition;
  // otherwise its own are used. They are starting values for the contents: the chip bib is
  // replaced by a file that has the header, and the interval by each race that is read.
  const bool current = g_pCurrentDoc == &doc;
  c.m_dMinDetectionInterval = current ? g_dMinDetectionDelta.load() : doc.m_dMinDetectionInterval;
  c.m_bAverageAsPace = current ? g_bAveragesAsPace.load() : doc.m_bAverageAsPace;
  c.m_wDefaultChipBib = current ? g_wDefaultChipBib.load() : doc.m_wDefaultChipBib;
}

}  // namespace

// --- Entry points -------------------------------------------------------------------------------

bool LoadCompetitionContents(CCompetitionContents& contents, std::string_view bytes,
                             const std::string& folder, std::string& error, ZelReadNotes& notes) {
  // The archive reads straight from the caller's bytes without owning them, so they must stay
  // alive until the call returns.
  Archive ar(Archive::Borrowed{}, bytes);
  return LoadCompetitionContents(contents, ar, folder, error, notes);
}

bool LoadCompetitionContents(CCompetitionContents& contents, Archive& ar,
                             const std::string& folder, std::string& error, ZelReadNotes& notes) {
  // Declared outside the try block so that the handler can still ask it which block was being
  // read.
  ZelReader reader(ar, contents, notes);
  try {
    reader.Read();
  } catch (const ZelRefusal& refusal) {
    // The contents are left partly filled on each failing return, and the caller must not use
    // them. The error text is set in all three handlers.
    error = refusal.message;
    return false;
  } catch (const platform::ArchiveError& e) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  g_bLangFR ? "Le fichier de compétition est endommagé (%s) :\n%s"
                            : "The competition file is damaged (%s):\n%s",
                  reader.GetBlock(), e.what());
    error = text;
    return false;
  } catch (const std::bad_alloc&) {
    error = g_bLangFR ? "Mémoire insuffisante pour lire le fichier de compétition"
                      : "Not enough memory to read the competition file";
    return false;
  }
  // Done only after a complete read, as it goes through all the races and may change them and add
  // messages.
  RelinkRelayFiles(contents, folder, notes);
  return true;
}

namespace {

// The read itself: the document takes the file's competition, nothing is told yet. The
// competition replaced goes to `replaced` when given, else it is freed here.
bool ReadIntoDocument(CRimboDoc& doc, Archive& ar, const std::string& folder, std::string& error,
                      ZelReadNotes& notes,
                      std::unique_ptr<CCompetitionContents>* replaced = nullptr) {
  // Contents start with the start-up colour: a colour of 0 in the file stands for it.
  CCompetitionContents contents;
  // Must come before the reading, which then overwrites those values that the file holds.
  TakeProcessValues(doc, contents);
  // The reading touches nothing but the new contents: on a thread of its own, the window stays
  // painted and answers meanwhile (a large file takes a good part of a second).
  bool loaded = false;
  // The competition lock is not held during the read: detections go on arriving in the document
  // until the finished contents are exchanged below.
  ui::RunWhileWindowAnswers(
      [&] { loaded = LoadCompetitionContents(contents, ar, folder, error, notes); });
  // Nothing of the document has been changed so far, so a failed read leaves its competition as it
  // was.
  if (!loaded) return false;

  // Held for the exchange, the bib index and the program-wide values together, so that another
  // thread taking the lock cannot meet the new runners with the old index or settings.
  CDocLocker lock("ReadZEL");
  // The competition replaced leaves the document whole and is freed once the bib index was
  // built again without it: its runners then have no entry to take out of it.
  CCompetitionContents& held = doc;
  // held is the document seen as its contents alone, so the two moves exchange the competition and
  // leave the document's other members, such as its windows, in place.
  auto old = std::make_unique<CCompetitionContents>(std::move(held));
  held = std::move(contents);
  // Built now rather than by the first detection after the open.
  IndexRunnerBibs(doc.m_runners);
  // For a competition read beside the open one the program-wide values are left alone: they belong
  // to the open one.
  if (g_pCurrentDoc == &doc) {
    // These values apply to the whole program while this competition is open.
    g_dMinDetectionDelta = doc.m_dMinDetectionInterval;
    g_bAveragesAsPace = doc.m_bAverageAsPace;
    g_wDefaultChipBib = doc.m_wDefaultChipBib;
    for (int i = 0; i < kRunnerUserFieldCount; ++i) {
      GetOriDesc(i) = doc.m_userFieldDescs[static_cast<size_t>(i)];
    }
  }
  doc.SetModifiedFlag(false);
  // When not handed out, the old contents are freed as this function returns, and still under the
  // lock, since old was declared after it and is destroyed first. A caller that takes them can
  // free them later without holding detections up.
  if (replaced != nullptr) *replaced = std::move(old);
  return true;
}

}  // namespace

// Called once the document is filled and the exchange's lock is released: a message box waits for
// the user, and detections would otherwise wait with it.
void TellCompetitionNotes(const CRimboDoc& doc, const ZelReadNotes& notes) {
  for (const std::string& line : notes.m_logLines) {
    // The line goes in as an argument of "%s", not as the format itself, because it can hold a
    // club's or runner's name with a percent sign in it.
    LogMessage(LOG_WARNING, "%s", "%s", line.c_str());
  }
  for (const std::string& message : notes.m_messages) {
    ui::MessageBox(message, g_strAppTitle, ui::MB_OK | ui::MB_ICONEXCLAMATION);
  }
  for (const std::string& message : notes.m_information) {
    ui::MessageBox(message, g_strAppTitle, ui::MB_OK | ui::MB_ICONINFORMATION);
  }
  // Told after the competition was taken over, so the file is open all the same; the message is
  // informative.
  if (doc.m_bLanesCarryBibs != 0) {
    ui::MessageBox(g_bLangFR ? "Cette version de Rimbo ne prend plus en compte les courses de type "
                               "\"Cross\"\nUtilisez une version plus ancienne pour ouvrir ce "
                               "fichier..."
                             : "This version of Rimbo no more handle races of type \"Cross\"\n"
                               "Please open this file with a less recent software release...",
                   g_strAppTitle, ui::MB_OK | ui::MB_ICONINFORMATION);
  }
}

namespace {

// The read and what it has to say: told at once, or handed over in `untold`.
bool ReadAndTell(CRimboDoc& doc, Archive& ar, const std::string& folder, std::string& error,
                 ZelReadNotes* untold, std::unique_ptr<CCompetitionContents>* replaced) {
  // With untold given, the notes are left there for the caller and no box or log line comes from
  // here. The caller can pass them to TellCompetitionNotes when it suits.
  if (untold != nullptr) return ReadIntoDocument(doc, ar, folder, error, *untold, replaced);
  ZelReadNotes notes;
  // A failed read returns its error and the notes gathered up to then are dropped: they would
  // describe a competition that was not opened.
  if (!ReadIntoDocument(doc, ar, folder, error, notes, replaced)) return false;
  TellCompetitionNotes(doc, notes);
  return true;
}

}  // namespace

// Unlike the read from a path, this one tells the notes in any case and then also gives them to
// the caller who asks.
bool ReadCompetitionBytes(CRimboDoc& doc, std::string_view bytes, const std::string& folder,
                          std::string& error, ZelReadNotes* notesOut) {
  Archive ar(Archive::Borrowed{}, bytes);
  ZelReadNotes notes;
  if (!ReadIntoDocument(doc, ar, folder, error, notes)) return false;
  TellCompetitionNotes(doc, notes);
  // Moved only after they were told, since the move leaves the local notes without their texts.
  if (notesOut != nullptr) *notesOut = std::move(notes);
  return true;
}

bool ReadCompetitionFile(CRimboDoc& doc, const std::string& path, std::string& error,
                         ZelReadNotes* untold, std::unique_ptr<CCompetitionContents>* replaced) {
  const std::string cannotOpen =
      (g_bLangFR ? "Impossible d'ouvrir le fichier\n" : "Cannot open the file\n") + path;
  const size_t cut = path.find_last_of('/');
  // A bare file name has no slash and belongs to the current folder, hence ".". The folder is
  // where RelinkRelayFiles looks for a relay file.
  const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
  // Read in pieces rather than mapped: a file on a removable disk that goes, or one rewritten in
  // place by another program, must give an error, not end the program (a mapped page that can no
  // longer be read raises SIGBUS). Never held whole either: a file of a hundred megabytes would
  // stand beside the competition it becomes, and the one it replaces, while it is read.
  platform::FileSource file(path);
  if (!file.IsOpen()) {
    error = cannotOpen;
    return false;
  }
  if (!file.IsRegular()) {
    // No size to read up to: read to its end first.
    const std::optional<std::string> bytes = platform::ReadWholeFile(path);
    if (!bytes) {
      error = cannotOpen;
      return false;
    }
    // Borrows the text read above, which is declared first and therefore outlives the archive.
    Archive ar(Archive::Borrowed{}, *bytes);
    return ReadAndTell(doc, ar, folder, error, untold, replaced);
  }
  // The size is given beforehand because CheckCount compares each count with the bytes left, and
  // in a stream these cannot be known from what has arrived. The file is captured by reference and
  // must outlive the archive.
  Archive ar([&file](char* into, size_t room) { return file.Read(into, room); }, file.GetSize());
  if (ReadAndTell(doc, ar, folder, error, untold, replaced)) return true;
  // A file that could not be read to its end is no damaged file.
  if (file.Failed()) error = cannotOpen;
  return false;
}

// The opposite direction of the exchange in ReadIntoDocument: while a competition is open, its
// current values are those of the program, and they must be brought back before it is written or
// copied for a file.
void TakeProgramWideValues(CCompetitionContents& into) {
  into.m_dMinDetectionInterval = g_dMinDetectionDelta;
  into.m_bAverageAsPace = g_bAveragesAsPace;
  into.m_wDefaultChipBib = g_wDefaultChipBib;
  for (int i = 0; i < kRunnerUserFieldCount; ++i) {
    into.m_userFieldDescs[static_cast<size_t>(i)] = GetOriDesc(i);
  }
}

namespace {

// The document into a storing archive, under the competition lock: the program-wide values the
// open competition lends first, then every block. A free-standing competition (a working copy,
// a file read beside the open one) is nobody else's: it is written without the lock.
void WriteDocument(CRimboDoc& doc, Archive& ar) {
  // Held to the end of the function, so the values taken below and all the blocks belong to one
  // moment. It is empty when LockIfPublished finds that no lock is needed.
  const std::optional<CDocLocker> lock = doc.LockIfPublished("SaveZEL");
  // Changes the document's own fields, so it has to follow the lock, and it has to precede
  // WriteContents, which writes those fields.
  if (g_pCurrentDoc == &doc) TakeProgramWideValues(doc);
  IDocumentWindows* windows = doc.GetWindows();
  // A competition without windows is written silently; the pointer is captured by value and tested
  // at each call.
  const SaveStatus status = [windows](const std::string& text) {
    if (windows != nullptr) windows->SetStatusText(text);
  };
  WriteContents(ar, doc, status);
  // An empty text brings the default text back to the status line.
  status({});
}

// A file goes out through a buffer of this size, reused, instead of being built whole.
constexpr size_t kStreamBuffer = 1 << 20;

/// Thrown by the file sink when the disk refuses bytes: the writer stops at once.
struct WriteStopped {};

}  // namespace

// Builds the whole file in memory and leaves the list sizes to the caller: CanWriteCompetition is
// not called here. The room reserved is an estimate and not a limit: 2 races and 500 runners
// without clubs give 16384 + 12000 + 1024000 = 1052384 bytes.
std::string BuildCompetitionBytes(CRimboDoc& doc) {
  Archive ar;
  // About what each record takes, so that the file is not copied as it grows.
  ar.Reserve(16384 + doc.m_courses.size() * 6000 + doc.m_runners.size() * 2048 +
             (doc.m_teams.size() + doc.m_markers.size()) * 160);
  WriteDocument(doc, ar);
  return ar.TakeBytes();
}

bool CanWriteCompetition(const CRimboDoc& doc, std::string& error) {
  // Lists are counted with 16 bits in the file: a longer list cannot be stored whole.
  const std::pair<size_t, const char*> counts[] = {
      {doc.m_customPrints.size(), "custom prints"}, {doc.m_teams.size(), "clubs"},
      {doc.m_markers.size(), "markers"},           {doc.m_courses.size(), "races"},
      {doc.m_runners.size(), "runners"},           {doc.m_pushedTimes.size(), "pushed times"},
      {doc.m_reservedTimes.size(), "reserved times"}, {doc.m_laneItems.size(), "lane items"}};
  for (const auto& [count, what] : counts) {
    // A count of 65536 would be written as 0, and the reader would take the first record for the
    // start of the next block. Stage entries and passings are not in the list above because their
    // counts take 32 bits.
    if (count > 0xFFFF) {
      error = LogFormat("The competition holds %d %s: a competition file holds at most 65535",
                        "La compétition contient %d %s : un fichier de compétition en contient au "
                        "plus 65535",
                        static_cast<int>(count), what);
      return false;
    }
  }
  return true;
}

// Works in a fixed order: the counts are checked, the temporary file is written, written is
// called, and the commit with beforeRename comes last. The document's lock is held only inside
// WriteDocument, so neither callback runs under the lock taken there.
bool WriteCompetitionFile(CRimboDoc& doc, const std::string& path, std::string& error,
                          const std::function<bool(const std::string&)>& beforeRename,
                          const std::function<void()>& written) {
  // Checked before the temporary file is made, so a competition that is too long touches nothing
  // on the disk.
  if (!CanWriteCompetition(doc, error)) return false;
  // Streamed into the temporary file that replaces the old one only once it is whole: a failure
  // anywhere leaves the old file as it was and removes the temporary one.
  platform::ReplacementFile out(path);
  bool whole = false;
  if (out.IsOpen()) {
    Archive ar;
    ar.SetSink(
        [&out](std::string_view bytes) {
          // Throwing is the way out of the middle of WriteContents, which does not test its
          // writes. The type is caught just below and does not leave this function.
          if (!out.Write(bytes)) throw WriteStopped{};
        },
        kStreamBuffer);
    try {
      WriteDocument(doc, ar);
      // Sends the part still in the buffer. It can meet a full disk just like the writes before
      // it, so it belongs inside the try block, and whole is set only after it.
      ar.Flush();
      whole = true;
    } catch (const WriteStopped&) {
      whole = false;
    }
  }
  // Called whether the writing succeeded or not, when the document is no longer being read and
  // before the file is put in place. A caller that waits for the document to be free can therefore
  // rely on it in both cases.
  if (written) written();
  if (whole && out.Commit(beforeRename)) return true;
  // One message serves all the failures of the file: not opened, stopped while writing, or not
  // committed. The system's reason comes from the replacement file.
  error = (g_bLangFR ? "Impossible d'enregistrer le fichier\n" : "Cannot save the file\n") +
          path + "\n" + out.Error().message();
  return false;
}

// Gives a name the form it will have in the file, so that a caller can show or compare it
// beforehand.
std::string StoredClubName(std::string_view name) {
  std::string stored(name);
  CleanClubName(stored);
  return stored;
}

// Names are compared in their stored form, since that is what the file keeps: "A\B" and "A B" look
// different but would be one club after a save. The comparison is exact, so upper and lower case
// count as different.
bool CheckClubName(const CTeamList& teams, std::string_view name, const CTeam* self,
                   std::string& error) {
  std::string stored(name);
  CleanClubName(stored);
  if (stored == kNoTeam) {
    error = LogFormat("A club cannot be named \"%s\": that name stands for \"no club\"",
                      "Un club ne peut pas s'appeler \"%s\" : ce nom signifie \"sans club\"",
                      stored.c_str());
    return false;
  }
  for (const auto& team : teams) {
    // Skips the club being renamed, which would otherwise clash with its own name. With a null
    // self, as for a new club, each club of the list is compared.
    if (team.get() == self) continue;
    // Cleans a copy, so that checking a name does not alter the clubs already in the list.
    std::string other = team->m_strName;
    CleanClubName(other);
    if (other == stored) {
      error = LogFormat("A club named \"%s\" already exists",
                        "Un club nommé \"%s\" existe déjà", stored.c_str());
      return false;
    }
  }
  return true;
}
