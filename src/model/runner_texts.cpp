/*
 * Turns a runner into text, pictures and an order for the runner list, the prints and the
 * templates. One table, kRows, ties a list column or a keyword to the function that writes its
 * text, and the cell and keyword methods look rows up in it; user fields and ranked splits are
 * handled beside it. A row also picks its column's order, which exists twice: Compare reads two
 * runners directly, while GetSortKey reads one runner into a key with a comparison function and a
 * short numeric lead. A changed order has to be changed in both. RunnerTextOptions carries the
 * competition's settings to the text functions.
 */
#include "model/runner_texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "model/category_table.h"
#include "model/color_shades.h"
#include "model/competition_options.h"
#include "model/course.h"
#include "model/ori_desc.h"
#include "model/reference_lists.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/list_images.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

using TextFn = std::string (*)(const CRunner&, const RunnerTextOptions&);
using ImageFn = int32_t (*)(const CRunner&, const RunnerTextOptions&);

// Answers of an image function: no picture at all, or an empty 16 x 16 place; any other
// value is the bitmap resource shown.
constexpr int32_t kNoImage = -1;
constexpr int32_t kImagePlace = 0;

// Orders of the runner list's columns.
enum class SortRule {
  General,          // the general order of the ranking
  Names,            // last name, first name, birth date
  Bibs,             // bib, then names
  TextThenGeneral,  // cell texts ignoring case, then the general order
  TextThenBibs,     // cell texts ignoring case, then bibs
  PublicationFlag,  // flag clear before set
  StartedFlag,
  InterestFlag,
  PassingCounts,  // more passings first, then bibs
  Detections,     // valid passings first, then fewer passings, then bibs
  StartPassing,   // no start passing first, then the earlier one
  SexCategory,    // sex, category, general order
  Sex,            // sex, general order
  BirthDate,      // birth year, month, day, then sex, category and general order
  Teams,
  DetectionPoints,  // more points first, then bibs
};

constexpr uint32_t kList = kRunnerListColumn;
constexpr uint32_t kPrint = kRunnerPrintKeyword;
constexpr uint32_t kTemplate = kRunnerTemplateKeyword;
constexpr uint32_t kKeyword = kPrint | kTemplate;

// One runner text: a list column (id, order, picture), a keyword of the prints or templates
// (with a second spelling), or both when they show the same text.
struct RunnerTextRow {
  // The list columns 0 to 38 have one row each; keyword-only rows carry -1, which FindColumn
  // refuses to look up.
  int32_t column;
  // Null for rows of the list alone. A row with the print bit must have a keyword, since
  // GetRunnerPrintTexts builds a string from it without a test.
  const char* keyword;
  const char* alias;
  uint32_t uses;
  TextFn text;
  SortRule sort;
  ImageFn image;
};

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  // Output beyond 255 characters is cut and the buffer still ends with a zero, so this is for
  // numbers and not for names or other long texts.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Zero and negative numbers give an empty text: with a passings number of 1 the keyword PASS-1
// shows nothing, and with 0 the keyword PASS+1 shows 1.
std::string NumberOrEmpty(int32_t value) { return value > 0 ? Fmt("%d", value) : std::string(); }

std::string Mark(bool set, const std::string& mark) { return set ? mark : std::string(); }

// Handicap and penalties in the list: "-" for none.
std::string DashOr(const CChrono& time, bool truncated) {
  if (!time.IsSet()) return "-";
  return truncated ? time.FormatHMSTruncated() : time.Format();
}

// Times of prints and templates: whole seconds with the competition's option.
std::string TimeByOption(const CChrono& time, const RunnerTextOptions& o) {
  if (!time.IsSet()) return {};
  return o.m_bWholeSeconds ? time.FormatHMSTruncated() : time.Format();
}

std::string YesNo(bool yes) { return yes ? LoadResString(33053, "") : LoadResString(33054, ""); }

// Stopped before disqualified; a runner who started shows the given text.
std::string StatusOr(const CRunner& r, const std::string& startedText) {
  // A runner who is both stopped and disqualified shows the abandon code. The started flag is
  // looked at last, so a disqualified runner who never started still shows as disqualified.
  if (r.m_bStopped != 0) return g_strCodeAbandon;
  if (r.m_bDisqualified != 0) return g_strCodeDisqualified;
  if (r.m_bStarted != 0) return startedText;
  return g_strCodeNonStarter;
}

bool OtherNation(const CRunner& r, const RunnerTextOptions& o) {
  return r.m_strNation != o.m_strNation;
}

struct Average {
  double distance = -1.0;
  std::string average;
  std::string passings;
};

Average ComputeAverage(const CRunner& r) {
  Average a;
  CChrono raceTime;
  static_cast<void>(r.ComputeAverage(a.distance, raceTime, a.average, a.passings, 0));
  return a;
}

// The passings number of the average computation; a text that is no number counts as 0.
int32_t PassingsNumber(const CRunner& r) {
  return static_cast<int32_t>(std::strtol(ComputeAverage(r).passings.c_str(), nullptr, 10));
}

// Uses the same arguments as the sort key of the points column, so that the number shown and the
// order agree.
int32_t DetectionPoints(const CRunner& r) { return r.GetDetectionPoints("", true); }

// Passings at the end of the timed section (list column 15).
std::string SectionEndPassings(const CRunner& r, const RunnerTextOptions& o) {
  // Nothing is shown when detections are off or only classic timing is used; a dash, by contrast,
  // means that passings were looked for and none was found.
  if (!o.m_bDetections || o.m_bClassicTimingOnly || r.m_pCourse == nullptr) return {};
  const CCourse& race = *r.m_pCourse;
  const int32_t to = race.m_timedSection.m_nToDetector;
  const CDozDetector* end = race.GetDetectorInUse(to);
  // A timed section whose end gives no detector in use ends at the finish, and its passings are
  // counted under the identifier Arr.
  const bool toArrival = end == nullptr;
  const std::string id = toArrival ? std::string("Arr") : end->m_strId;
  const int32_t count = r.CountDetections(id, true);
  if (count > 0) return Fmt("%d", count);
  // With no passing counted at the arrival, a passing at another detector that stands in for it
  // supplies its lap number. A passing at the arrival itself is not used here, because the count
  // above has already answered for it.
  if (toArrival) {
    const CDozDetector* detector = nullptr;
    int32_t laps = 0;
    bool isArrival = false;
    if (r.FindArrivalPassing(&detector, laps, isArrival) != nullptr && !isArrival)
      return Fmt("%d", laps);
  }
  return "-";
}

std::string RankWithLabel(uint16_t rank, const std::string& label) {
  // The rank is padded to three places: rank 7 with the label M gives two blanks, 7, a blank, M
  // and a blank. An unranked runner keeps the label alone.
  return (rank != 0 ? Fmt("%3d ", rank) : std::string()) + label + " ";
}

std::string RaceTimeByOption(const CRunner& r, const RunnerTextOptions& o) {
  return o.m_bWholeSeconds ? r.GetRaceTimeSecondsText("??:??:??")
                           : r.GetRaceTimeText("??:??:??.??");
}

std::string SexPronoun(const CRunner& r, const RunnerTextOptions&) {
  // Only sex code 1 takes the feminine form; mixed and male both take the masculine one.
  if (g_bLangFR) return r.m_wSex == 1 ? "elle" : "il";
  return r.m_wSex == 1 ? "she" : "he";
}

// Pictures of the list cells.
int32_t PublicationImage(const CRunner& r, const RunnerTextOptions&) {
  return r.m_bPublicationAllowed != 0 ? 326 : kNoImage;
}
int32_t DetectionsImage(const CRunner& r, const RunnerTextOptions& o) {
  std::string reason;
  return (o.m_bDetections && r.CheckDetections(reason) != 0) ? 291 : kImagePlace;
}
int32_t StartPassingImage(const CRunner& r, const RunnerTextOptions&) {
  CChrono time;
  bool early = false;
  if (!r.GetStartPassingTime(time, early)) return kImagePlace;
  return early ? 324 : 294;
}
int32_t StartedImage(const CRunner& r, const RunnerTextOptions&) {
  return r.IsMarkedStarted() ? 310 : 309;
}
int32_t RaceTimeImage(const CRunner& r, const RunnerTextOptions&) {
  return r.m_bRefusesDetections != 0 ? 309 : kImagePlace;
}
int32_t CategoryImage(const CRunner& r, const RunnerTextOptions& o) {
  const int32_t check = r.CheckCategory(o.Categories());
  return (check == 1 || check == 2) ? 291 : kImagePlace;
}
int32_t RaceImage(const CRunner& r, const RunnerTextOptions&) {
  const CCourse* race = r.m_pCourse;
  if (race == nullptr) return kNoImage;
  // A race that ignores all its detections wins over one with a refusal time, since a cell has
  // room for one picture. Both are looked at only for races with detectors.
  if (race->HasDetectors() && race->m_bIgnoreAllDetections != 0) return 309;
  if (race->HasDetectors() && !race->m_strRefusalTime.empty()) return 337;
  return kImagePlace;
}
int32_t InterestImage(const CRunner& r, const RunnerTextOptions&) {
  return r.m_bOfInterest != 0 ? 338 : kImagePlace;
}

using R = const CRunner&;
using O = const RunnerTextOptions&;

// The table. Keyword rows follow the order of a printed line's texts.
const RunnerTextRow kRows[] = {
    // Columns of the runner list alone.
    {0, nullptr, nullptr, kList,
     [](R r, O) { return r.m_wGeneralRank != 0 ? Fmt("%03d ", r.m_wGeneralRank) : std::string(); },
     SortRule::General, nullptr},
    {1, nullptr, nullptr, kList, [](R r, O) { return r.m_strLastName + " " + r.m_strFirstName; },
     SortRule::Names, nullptr},
    {2, nullptr, nullptr, kList, [](R r, O) { return r.GetRawBibText() + " "; }, SortRule::Bibs,
     nullptr},
    {3, nullptr, nullptr, kList, [](R r, O) { return Mark(r.IsQualified(""), g_strMarkQualified); },
     SortRule::TextThenGeneral, nullptr},
    {4, nullptr, nullptr, kList,
     [](R r, O) { return Mark(r.m_bDisqualified != 0, g_strMarkDisqualified); },
     SortRule::TextThenGeneral, nullptr},
    {5, nullptr, nullptr, kList, [](R r, O) { return Mark(r.m_bStopped != 0, g_strMarkAbandon); },
     SortRule::TextThenGeneral, nullptr},
    {6, nullptr, nullptr, kList, [](R r, O) { return Mark(r.m_bPaid != 0, "X"); },
     SortRule::TextThenBibs, nullptr},
    {7, nullptr, nullptr, kList, [](R r, O) { return Mark(r.m_bInvited != 0, "X"); },
     SortRule::TextThenBibs, nullptr},
    {8, nullptr, nullptr, kList,
     [](R r, O) { return Mark(r.m_bPaid != 0 || r.m_bInvited != 0, "$"); },
     SortRule::TextThenBibs, nullptr},
    {9, nullptr, nullptr, kList, [](R r, O) { return Mark(r.m_bMedicalCertificate != 0, "X"); },
     SortRule::TextThenBibs, nullptr},
    {10, nullptr, nullptr, kList, [](R, O) { return std::string(); }, SortRule::PublicationFlag,
     PublicationImage},
    {12, nullptr, nullptr, kList,
     [](R r, O) {
       return r.Details().m_strLicenseType.empty() ? std::string() : GetLicenseTypeLabel(r.Details().m_strLicenseType);
     },
     SortRule::TextThenBibs, nullptr},
    {13, nullptr, nullptr, kList, [](R r, O) { return r.Details().m_strCompetitionPass.str(); },
     SortRule::TextThenBibs, nullptr},
    {14, nullptr, nullptr, kList,
     [](R r, O o) {
       if (!o.m_bDetections) return std::string("?");
       return r.m_pCourse != nullptr ? r.m_pCourse->GetTimedSectionLabel() : std::string("<err>");
     },
     SortRule::TextThenGeneral, nullptr},
    {15, nullptr, nullptr, kList, SectionEndPassings, SortRule::PassingCounts, nullptr},
    {16, nullptr, nullptr, kList, [](R r, O) { return NumberOrEmpty(r.CountPassings(-1)); },
     SortRule::Detections, DetectionsImage},
    {17, nullptr, nullptr, kList,
     [](R r, O) {
       CChrono time;
       bool early = false;
       return r.GetStartPassingTime(time, early) ? time.Format() : std::string();
     },
     SortRule::StartPassing, StartPassingImage},
    {18, nullptr, nullptr, kList, [](R, O) { return std::string(); }, SortRule::StartedFlag,
     StartedImage},
    {19, nullptr, nullptr, kList,
     [](R r, O) {
       // A race time needs both ends, the race start and the runner's official time. Without
       // either the cell stays empty, and the question marks passed to GetRaceTimeText are not
       // reached.
       const bool timed = r.m_pCourse != nullptr && r.m_pCourse->HasStartTime() &&
                          r.HasOfficialTime();
       return timed ? r.GetRaceTimeText("??:??:??.??") : std::string();
     },
     SortRule::General, RaceTimeImage},
    {20, nullptr, nullptr, kList, [](R r, O) { return DashOr(r.m_handicap, true); },
     SortRule::TextThenGeneral, nullptr},
    {21, nullptr, nullptr, kList, [](R r, O) { return DashOr(r.m_manualPenalty, true); },
     SortRule::TextThenGeneral, nullptr},
    {22, nullptr, nullptr, kList, [](R r, O) { return DashOr(r.m_autoPenalty, false); },
     SortRule::TextThenGeneral, nullptr},
    {23, nullptr, nullptr, kList,
     [](R r, O o) {
       return RankWithLabel(r.m_wCategoryRank, r.GetCategoryAbbreviation(o.Categories()));
     },
     SortRule::SexCategory, nullptr},
    {24, nullptr, nullptr, kList,
     [](R r, O) { return RankWithLabel(r.m_wSexRank, GetSexLabel(r.m_wSex)); }, SortRule::Sex,
     nullptr},
    {26, nullptr, nullptr, kList, [](R r, O) { return std::string(1, GetSexInitial(r.m_wSex)); },
     SortRule::Sex, nullptr},
    {31, nullptr, nullptr, kList,
     [](R r, O) { return r.m_pTeam != nullptr ? r.m_pTeam->m_strName : std::string(); },
     SortRule::Teams, nullptr},
    {32, nullptr, nullptr, kList,
     [](R r, O) {
       return r.m_pCourse != nullptr ? r.m_pCourse->m_strName : std::string("Pas de course !!!");
     },
     SortRule::TextThenBibs, RaceImage},
    {34, nullptr, nullptr, kList, [](R r, O) { return r.Details().m_strPhone.str(); }, SortRule::TextThenBibs,
     nullptr},
    {35, nullptr, nullptr, kList, [](R r, O) { return r.Details().m_strEmail.str(); }, SortRule::TextThenBibs,
     nullptr},
    {38, nullptr, nullptr, kList, [](R, O) { return std::string(); }, SortRule::InterestFlag,
     InterestImage},

    // Ranks and gaps.
    {-1, "INDEX", nullptr, kPrint, [](R r, O) { return r.GetPrintRankText(false); },
     SortRule::General, nullptr},
    {-1, "RG-GAL", nullptr, kKeyword, [](R r, O) { return r.GetGeneralRankText(false); },
     SortRule::General, nullptr},
    {-1, "RG-SEX", nullptr, kKeyword, [](R r, O) { return r.GetSexRankText(false); },
     SortRule::General, nullptr},
    {-1, "RG-CAT", nullptr, kKeyword, [](R r, O) { return r.GetCategoryRankText(false); },
     SortRule::General, nullptr},
    {-1, "RG-GAL-EME", nullptr, kTemplate, [](R r, O) { return r.GetGeneralRankText(true); },
     SortRule::General, nullptr},
    {-1, "RG-SEX-EME", nullptr, kTemplate, [](R r, O) { return r.GetSexRankText(true); },
     SortRule::General, nullptr},
    {-1, "RG-CAT-EME", nullptr, kTemplate, [](R r, O) { return r.GetCategoryRankText(true); },
     SortRule::General, nullptr},
    {-1, "CH-TO-FIRST", nullptr, kKeyword, [](R r, O) { return r.GetGapToFirstText(); },
     SortRule::General, nullptr},
    {-1, "CH-TO-FIRST-SEX", nullptr, kKeyword, [](R r, O) { return r.GetGapToFirstOfSexText(); },
     SortRule::General, nullptr},
    {-1, "CH-TO-FIRST-CAT", nullptr, kKeyword,
     [](R r, O) { return r.GetGapToFirstOfCategoryText(); }, SortRule::General, nullptr},
    {-1, "QUALIFIED", nullptr, kKeyword,
     [](R r, O) { return Mark(r.IsQualified(""), g_strCodeQualified); }, SortRule::General,
     nullptr},

    // Identity. Prints mask the names of runners who refused publication when the competition
    // asks for it; templates and the list show them as typed.
    {-1, "NAME", nullptr, kPrint, [](R r, O o) { return r.GetFullName(o.m_bMaskNames); },
     SortRule::General, nullptr},
    {-1, "NAME", nullptr, kTemplate, [](R r, O) { return r.GetFullNameFirstLast(false); },
     SortRule::General, nullptr},
    {-1, "LNAME", nullptr, kKeyword, [](R r, O o) { return r.GetLastNameText(o.m_bMaskNames); },
     SortRule::General, nullptr},
    {-1, "FNAME", nullptr, kKeyword, [](R r, O o) { return r.GetFirstNameText(o.m_bMaskNames); },
     SortRule::General, nullptr},
    {-1, "NATION-OR-EMPTY", nullptr, kKeyword,
     [](R r, O o) { return OtherNation(r, o) ? r.m_strNation : std::string(); },
     SortRule::General, nullptr},
    {-1, "FLAG-OR-EMPTY", nullptr, kKeyword,
     [](R r, O o) { return OtherNation(r, o) ? "@" + r.m_strNation : std::string(); },
     SortRule::General, nullptr},
    {29, "NATION", nullptr, kList | kKeyword, [](R r, O) { return r.m_strNation; },
     SortRule::TextThenBibs, nullptr},
    {-1, "FLAG", nullptr, kKeyword, [](R r, O) { return "@" + r.m_strNation; }, SortRule::General,
     nullptr},
    {11, "LICENSE", nullptr, kList | kKeyword, [](R r, O) { return r.Details().m_strLicense.str(); },
     SortRule::TextThenBibs, nullptr},
    {-1, "NUMBER", nullptr, kKeyword, [](R r, O) { return r.GetBibText(); }, SortRule::General,
     nullptr},
    {27, "YEAR", nullptr, kList | kKeyword, [](R r, O) { return r.GetBirthYearTwoDigits(); },
     SortRule::BirthDate, nullptr},
    {28, "BIRTHDATE", nullptr, kList | kKeyword,
     [](R r, O) { return r.GetBirthDateText(g_bLangFR, '/'); }, SortRule::BirthDate, nullptr},
    {-1, "CAT-ABRV-AND-SEX", nullptr, kKeyword,
     [](R r, O o) { return r.GetCategoryAbbreviation(o.Categories()) + GetSexLabel(r.m_wSex); },
     SortRule::General, nullptr},
    {25, "CAT-ABRV", nullptr, kList | kKeyword,
     [](R r, O o) { return r.GetCategoryAbbreviation(o.Categories()); }, SortRule::TextThenBibs,
     CategoryImage},
    {-1, "CAT-FULL", nullptr, kKeyword,
     [](R r, O o) { return r.GetCategoryName(o.Categories()); }, SortRule::General, nullptr},
    {-1, "SEX", nullptr, kKeyword, [](R r, O) { return GetSexLabel(r.m_wSex); },
     SortRule::General, nullptr},
    {-1, "SEX-PRONOUN", "SEX_PRONOUN", kTemplate, SexPronoun, SortRule::General, nullptr},

    // Times, averages and points.
    {-1, "CHRONO", nullptr, kKeyword, RaceTimeByOption, SortRule::General, nullptr},
    {-1, "MANUAL-PENALTY", nullptr, kKeyword,
     [](R r, O o) { return TimeByOption(r.m_manualPenalty, o); }, SortRule::General, nullptr},
    {-1, "AUTO-PENALTY", nullptr, kKeyword,
     [](R r, O o) { return TimeByOption(r.m_autoPenalty, o); }, SortRule::General, nullptr},
    {-1, "PENALTY", nullptr, kKeyword,
     [](R r, O o) { return TimeByOption(r.m_manualPenalty + r.m_autoPenalty, o); },
     SortRule::General, nullptr},
    {-1, "AVG", nullptr, kKeyword, [](R r, O) { return ComputeAverage(r).average; },
     SortRule::General, nullptr},
    {-1, "DISTANCE", nullptr, kKeyword,
     [](R r, O) {
       const double distance = ComputeAverage(r).distance;
       // A distance of 42.195 is written as 42.2 km; 0 and the initial -1 leave the text empty.
       return distance > 0 ? Fmt("%.1f km", distance) : std::string();
     },
     SortRule::General, nullptr},
    {-1, "PASS", nullptr, kPrint, [](R r, O) { return ComputeAverage(r).passings; },
     SortRule::General, nullptr},
    {-1, "PASS", nullptr, kTemplate, [](R r, O) { return NumberOrEmpty(PassingsNumber(r)); },
     SortRule::General, nullptr},
    {-1, "PASS+1", nullptr, kKeyword, [](R r, O) { return NumberOrEmpty(PassingsNumber(r) + 1); },
     SortRule::General, nullptr},
    {-1, "PASS-1", nullptr, kKeyword, [](R r, O) { return NumberOrEmpty(PassingsNumber(r) - 1); },
     SortRule::General, nullptr},
    {-1, "TOTAL-DET-POINTS", "DET-POINTS", kPrint,
     [](R r, O) { return Fmt("%d", DetectionPoints(r)); }, SortRule::General, nullptr},
    {37, "DET-POINTS", "TOTAL_DET-POINTS", kList | kTemplate,
     [](R r, O) { return NumberOrEmpty(DetectionPoints(r)); }, SortRule::DetectionPoints,
     nullptr},

    // Marker, team, sponsor, addresses.
    {30, "ORG", nullptr, kList | kKeyword, [](R r, O) { return r.GetMarkerName(); },
     SortRule::TextThenGeneral, nullptr},
    {-1, "RUNNERID", nullptr, kTemplate, [](R r, O) { return r.Details().m_strRunnerId.str(); },
     SortRule::General, nullptr},
    {-1, "TEAM", nullptr, kKeyword,
     [](R r, O o) { return o.m_bRegionPrefix ? r.GetTeamNameWithRegion() : r.GetTeamName(); },
     SortRule::General, nullptr},
    {-1, "TEAM-CODE", nullptr, kKeyword,
     [](R r, O) { return r.m_pTeam != nullptr ? r.m_pTeam->m_strFedCode : std::string(); },
     SortRule::General, nullptr},
    {-1, "TEAM-SUBSTITUTE-MARK", nullptr, kKeyword,
     [](R r, O) { return Mark(r.m_bTeamSubstitute != 0, "*"); }, SortRule::General, nullptr},
    {36, "SPONSOR", nullptr, kList | kKeyword, [](R r, O) { return r.GetSponsorName(); },
     SortRule::TextThenGeneral, nullptr},
    {33, "TOWN", nullptr, kList | kKeyword, [](R r, O) { return r.Details().m_strTown.str(); },
     SortRule::TextThenGeneral, nullptr},
    {-1, "ZIPCODE", nullptr, kTemplate, [](R r, O) { return r.Details().m_strZipCode.str(); }, SortRule::General,
     nullptr},
    {-1, "ADDRESS1", nullptr, kTemplate, [](R r, O) { return r.Details().m_strAddress1.str(); },
     SortRule::General, nullptr},
    {-1, "ADDRESS2", nullptr, kTemplate, [](R r, O) { return r.Details().m_strAddress2.str(); },
     SortRule::General, nullptr},
    {-1, "STATE", nullptr, kTemplate, [](R r, O) { return r.Details().m_strState.str(); }, SortRule::General,
     nullptr},
    {-1, "COUNTRY", nullptr, kTemplate, [](R r, O) { return r.Details().m_strCountry.str(); }, SortRule::General,
     nullptr},

    // Status and registration.
    {-1, "STOPPED", nullptr, kKeyword,
     [](R r, O) { return Mark(r.m_bStopped != 0, g_strCodeAbandon); },
     SortRule::General, nullptr},
    {-1, "DISQUALIFIED", nullptr, kKeyword,
     [](R r, O) { return Mark(r.m_bDisqualified != 0, g_strCodeDisqualified); },
     SortRule::General, nullptr},
    {-1, "STARTED", nullptr, kKeyword,
     [](R r, O) { return Mark(r.m_bStarted == 0, g_strCodeNonStarter); }, SortRule::General,
     nullptr},
    {-1, "HANDICAP", nullptr, kKeyword,
     [](R r, O) { return r.HasHandicap() ? r.m_handicap.FormatHMSTruncated() : std::string(); },
     SortRule::General, nullptr},
    {-1, "PAID", nullptr, kKeyword, [](R r, O) { return YesNo(r.m_bPaid != 0); },
     SortRule::General, nullptr},
    {-1, "INVITED", nullptr, kKeyword, [](R r, O) { return YesNo(r.m_bInvited != 0); },
     SortRule::General, nullptr},
    {-1, "PAID-OR-INVITED", nullptr, kKeyword,
     [](R r, O) { return YesNo(r.m_bPaid != 0 || r.m_bInvited != 0); }, SortRule::General,
     nullptr},
    {-1, "MEDICAL", nullptr, kKeyword, [](R r, O) { return YesNo(r.m_bMedicalCertificate != 0); },
     SortRule::General, nullptr},
    {-1, "RACE", nullptr, kKeyword,
     [](R r, O) { return r.m_pCourse != nullptr ? r.m_pCourse->m_strName : std::string(); },
     SortRule::General, nullptr},
    {-1, "AWARDS", nullptr, kKeyword, [](R r, O) { return r.Details().m_strAwards.str(); }, SortRule::General,
     nullptr},
    {-1, "STATUS", nullptr, kKeyword, [](R r, O) { return StatusOr(r, std::string()); },
     SortRule::General, nullptr},
    {-1, "RG-GAL-OR-STATUS", nullptr, kKeyword,
     [](R r, O) { return StatusOr(r, r.GetGeneralRankText(false)); }, SortRule::General, nullptr},
    {-1, "RG-SEX-OR-STATUS", nullptr, kKeyword,
     [](R r, O) { return StatusOr(r, r.GetSexRankText(false)); }, SortRule::General, nullptr},
    {-1, "RG-CAT-OR-STATUS", nullptr, kKeyword,
     [](R r, O) { return StatusOr(r, r.GetCategoryRankText(false)); }, SortRule::General,
     nullptr},
};

// The user fields follow the table's last column, 38: column 39 is field 0 and column 41 is field
// 2. A new table column above 38 would collide with them, because IsUserFieldColumn is asked
// first.
constexpr int32_t kFirstUserFieldColumn = 39;

const RunnerTextRow* FindColumn(int32_t column) {
  if (column < 0) return nullptr;
  for (const RunnerTextRow& row : kRows)
    if (row.column == column) return &row;
  return nullptr;
}

// The first row with the right use wins, so a keyword may have one row for prints and another for
// templates. In a print DET-POINTS is the second spelling of TOTAL-DET-POINTS and writes 0 for no
// points; in a template it has its own row and stays empty. The comparison is exact, so the key
// has to be in capitals.
const RunnerTextRow* FindKeyword(std::string_view key, RunnerTextUse use) {
  for (const RunnerTextRow& row : kRows) {
    if ((row.uses & use) == 0 || row.keyword == nullptr) continue;
    if (key == row.keyword || (row.alias != nullptr && key == row.alias)) return &row;
  }
  return nullptr;
}

}  // namespace

// Lists the keywords of a use in table order, both spellings included. A keyword with separate
// rows for prints and templates, such as NAME, appears once even when use holds both bits. User
// field and split keywords are not among them, as they come from no row.
std::vector<std::string> GetRunnerKeywords(RunnerTextUse use) {
  std::vector<std::string> keywords;
  const auto add = [&keywords](const char* keyword) {
    if (keyword != nullptr && std::find(keywords.begin(), keywords.end(), keyword) == keywords.end())
      keywords.emplace_back(keyword);
  };
  for (const RunnerTextRow& row : kRows) {
    if ((row.uses & use) == 0) continue;
    add(row.keyword);
    add(row.alias);
  }
  return keywords;
}

namespace {

bool IsUserFieldColumn(int32_t column) {
  return column >= kFirstUserFieldColumn &&
         column < kFirstUserFieldColumn + CRunner::kUserFieldCount;
}

// "#U1" to "#U25": the user field's index, else -1.
int UserFieldOfNumberKey(std::string_view key) {
  // The key is compared with each number written out, so #U3 gives index 2, while #U03 and #U0
  // match nothing.
  for (int i = 0; i < CRunner::kUserFieldCount; ++i)
    if (key == Fmt("#U%d", i + 1)) return i;
  return -1;
}

// A race given in the options takes the place of the runner's own. Callers use position i of its
// split definitions as slot i of the runner's m_splitResults, so the stored results have to belong
// to this race.
const CCourse* SplitRace(const CRunner& runner, const RunnerTextOptions& o) {
  const CCourse* race = o.m_pSplitRace != nullptr ? o.m_pSplitRace : runner.m_pCourse;
  return (race != nullptr && race->HasDetectors()) ? race : nullptr;
}

// Split definitions take part when they have a label and count in the rankings.
bool IsRankedSplit(const CTriClassement& split) {
  return !split.m_strLabel.empty() && split.m_strLabel != "-" && split.m_bIncludeInRanking != 0;
}

// An unset time is written as an empty text here but as a dash in SplitRankText, so the two
// keywords of one split differ when the runner has no time.
std::string SplitTimeText(const CTriChrono& entry, const RunnerTextOptions& o) {
  if (!entry.m_time.IsSet()) return {};
  return o.m_bWholeSeconds ? entry.m_time.FormatHMS() : entry.m_time.Format();
}

std::string SplitRankText(const CTriChrono& entry) {
  return entry.m_time.IsSet() ? Fmt("%d", entry.m_nRank) : std::string("-");
}

// "CHRONO_<label>" and "RG_<label>" of the ranked split definitions of the race.
bool FindSplitKeyword(const CRunner& runner, std::string_view key, const RunnerTextOptions& o,
                      std::string& text) {
  // The label is compared as typed, case included: a split named T1 answers to CHRONO_ and RG_
  // followed by T1 in angle brackets. When nothing fits, text stays as the caller left it.
  const CCourse* race = SplitRace(runner, o);
  if (race == nullptr) return false;
  for (size_t i = 0; i < race->m_splits.size(); ++i) {
    const CTriClassement& split = race->m_splits[i];
    if (!IsRankedSplit(split)) continue;
    const CTriChrono& entry = runner.m_splitResults[i];
    if (key == "CHRONO_<" + split.m_strLabel + ">") {
      text = SplitTimeText(entry, o);
      return true;
    }
    if (key == "RG_<" + split.m_strLabel + ">") {
      text = SplitRankText(entry);
      return true;
    }
  }
  return false;
}

std::string CellText(const CRunner& runner, int32_t column, const RunnerTextOptions& o) {
  if (IsUserFieldColumn(column))
    return runner.GetUserFieldText(column - kFirstUserFieldColumn, false);
  const RunnerTextRow* row = FindColumn(column);
  return row != nullptr ? row->text(runner, o) : std::string();
}

}  // namespace

// --- Options ---------------------------------------------------------------------------------

RunnerTextOptions RunnerTextOptions::FromDocument() {
  RunnerTextOptions o;
  const ICompetitionOptions* competition = GetCompetitionOptions();
  // Without a competition the options keep their defaults apart from the nation, so texts can
  // still be written.
  if (competition == nullptr) {
    o.m_strNation = g_strDefaultNation;
    return o;
  }
  // The categories are borrowed from the competition and not copied, so the options must not
  // outlive it; the flags are a snapshot of this moment.
  o.m_pCategories = &competition->GetCategories();
  o.m_strNation = competition->GetNation();
  o.m_bWholeSeconds = competition->IsWholeSeconds();
  o.m_bRegionPrefix = competition->HasRegionPrefix();
  o.m_bDetections = competition->HasDetections();
  o.m_bClassicTimingOnly = competition->IsClassicTimingOnly();
  return o;
}

const CCategoryTable& RunnerTextOptions::Categories() const {
  if (m_pCategories != nullptr) return *m_pCategories;
  // Built at the first request, on a const object, and kept in the options, so the returned
  // reference lasts as long as they do. Two threads must not share one options object before this
  // has happened.
  if (!m_fallbackCategories) m_fallbackCategories.emplace();
  return *m_fallbackCategories;
}

// --- Keyword vocabularies ----------------------------------------------------------------------

bool GetRunnerKeywordText(const CRunner& runner, std::string_view key, RunnerTextUse use,
                          const RunnerTextOptions& options, std::string& text) {
  // Cleared first, so an unknown keyword leaves an empty text along with the false result. The
  // table is asked before user fields and splits.
  text.clear();
  if (const RunnerTextRow* row = FindKeyword(key, use)) {
    text = row->text(runner, options);
    return true;
  }
  if (const int field = UserFieldOfNumberKey(key); field >= 0) {
    text = runner.GetUserFieldText(field, options.m_bWholeSeconds);
    return true;
  }
  return FindSplitKeyword(runner, key, options, text);
}

// Writes the print texts at once in a fixed order: table rows, user fields, then ranked splits. A
// second spelling gets its own pair with the same text, computed once. Rows of the list alone are
// passed over, which also keeps their null keywords away from the pairs.
std::vector<std::pair<std::string, std::string>> GetRunnerPrintTexts(
    const CRunner& runner, const RunnerTextOptions& options) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const RunnerTextRow& row : kRows) {
    if ((row.uses & kPrint) == 0) continue;
    const std::string text = row.text(runner, options);
    texts.emplace_back(row.keyword, text);
    if (row.alias != nullptr) texts.emplace_back(row.alias, text);
  }
  for (int i = 0; i < CRunner::kUserFieldCount; ++i)
    texts.emplace_back(Fmt("#U%d", i + 1), runner.GetUserFieldText(i, options.m_bWholeSeconds));
  if (const CCourse* race = SplitRace(runner, options)) {
    for (size_t i = 0; i < race->m_splits.size(); ++i) {
      const CTriClassement& split = race->m_splits[i];
      if (!IsRankedSplit(split)) continue;
      const CTriChrono& entry = runner.m_splitResults[i];
      texts.emplace_back("CHRONO_<" + split.m_strLabel + ">", SplitTimeText(entry, options));
      texts.emplace_back("RG_<" + split.m_strLabel + ">", SplitRankText(entry));
    }
  }
  return texts;
}

// --- The runner's side -------------------------------------------------------------------------

bool CRunner::GetCellText(int32_t column, std::string& text) const {
  // The options are read again for each cell, so a changed competition setting shows the next time
  // the text is asked for. The answer is true even for an unknown column, whose text is empty.
  text = CellText(*this, column, RunnerTextOptions::FromDocument());
  return true;
}

int32_t CRunner::GetCellBitmapId(int32_t column) const {
  const RunnerTextRow* row = FindColumn(column);
  if (row == nullptr || row->image == nullptr) return kNoImage;
  return row->image(*this, RunnerTextOptions::FromDocument());
}

// There are three outcomes: kNoImage gives false, kImagePlace gives true with a null image and a
// size of 16 by 16, and a resource gives true with its own size. A resource for which GetListImage
// returns null ends like the empty place.
bool CRunner::GetCellImage(int32_t column, const MaskedBitmap*& image, platform::Size& size) const {
  const int32_t bitmap = GetCellBitmapId(column);
  image = bitmap > 0 ? GetListImage(bitmap) : nullptr;
  size = image != nullptr ? image->GetSize() : platform::Size{16, 16};
  return bitmap != kNoImage;
}

bool CRunner::GetCellColors(int32_t row, int32_t /*column*/, bool selected, uint32_t& textColor,
                            uint32_t& backColor) const {
  uint32_t color = 0x008000;  // mixed
  uint32_t selectedBack = 0x008000;
  // The status is tested before the sex, so a stopped or disqualified runner is grey in the list
  // whichever sex it has. Sex codes other than 0 and 1 keep the mixed colours set at the start.
  if (m_bDisqualified != 0 || m_bStopped != 0) {
    color = selectedBack = 0x808080;
  } else if (m_wSex == 0) {
    color = selectedBack = 0x800000;
  } else if (m_wSex == 1) {
    color = 0xC000FF;
    selectedBack = 0x8000C0;
  }
  if (selected) {
    textColor = 0xFFFFFF;
    backColor = selectedBack;
  } else {
    textColor = color;
    backColor = g_clrListBackground;
    if (row % 2 == 1) backColor = DarkenColor(backColor, 10);
  }
  return true;
}

// --- Order of the list's columns -----------------------------------------------------------

namespace {

int32_t RunnerTextsSign(int64_t value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Case-insensitive comparison of the C library's collation ("C" locale: byte order once
// lower-cased).
int32_t CompareTextsNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast to unsigned char is required: tolower is undefined for a negative char, which
    // accented letters would be where char is signed.
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With the common part equal the shorter text comes first: ab before abc. The sizes are made
  // signed before the subtraction, since 2 - 3 in size_t would wrap to a huge positive number.
  return RunnerTextsSign(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()));
}

bool HasDetectionFault(const CRunner& r) {
  std::string reason;
  return r.CheckDetections(reason) != 0;
}

int32_t CompareStartPassings(const CRunner& a, const CRunner& b) {
  const bool hasA = a.HasStartDetection(), hasB = b.HasStartDetection();
  if (hasA != hasB) return hasA ? 1 : -1;
  if (!hasA) return 0;
  CChrono timeA, timeB;
  bool early = false;
  static_cast<void>(a.GetStartPassingTime(timeA, early));
  static_cast<void>(b.GetStartPassingTime(timeB, early));
  return timeA < timeB ? -1 : timeB < timeA ? 1 : 0;
}

// The parts are compared from year to day, so a part of 0 comes before any filled one. Runners
// with the same birth date go on to sex, category and the general order.
int32_t CompareBirthDates(const CRunner& a, const CRunner& b) {
  if (a.m_wBirthYear != b.m_wBirthYear) return RunnerTextsSign(a.m_wBirthYear - b.m_wBirthYear);
  if (a.m_wBirthMonth != b.m_wBirthMonth) return RunnerTextsSign(a.m_wBirthMonth - b.m_wBirthMonth);
  if (a.m_wBirthDay != b.m_wBirthDay) return RunnerTextsSign(a.m_wBirthDay - b.m_wBirthDay);
  return CompareSexCategoryGeneral(nullptr, a, b);
}

int32_t CompareUserFieldColumn(const CRunner& a, const CRunner& b, int index) {
  if (a.GetUserFieldText(index, false).empty() && b.GetUserFieldText(index, false).empty())
    return CompareBibs(nullptr, a, b);
  const int32_t field = index;
  // The context only points at field, so field has to live until the comparison has returned.
  const CSortContext context(&field, CSortContext::kUserField, 0);
  return CompareUserField(&context, a, b);
}

// Orders two runners by reading both anew for this pair, where GetSortKey works from stored
// values. A rule changed here needs the same change in the matching comparison of keys and in the
// lead built for it.
int32_t CompareColumn(const CRunner& a, const CRunner& b, int32_t column) {
  if (IsUserFieldColumn(column))
    return CompareUserFieldColumn(a, b, column - kFirstUserFieldColumn);
  const RunnerTextRow* row = FindColumn(column);
  // A column without a row sorts as text, and since CellText is empty for it on both sides, the
  // general order decides.
  const SortRule rule = row != nullptr ? row->sort : SortRule::TextThenGeneral;
  // Takes the second comparison as a function so that it runs only when the first one ties.
  const auto thenBy = [](int32_t first, auto next) { return first != 0 ? first : next(); };
  switch (rule) {
    case SortRule::General:
      return CompareGeneral(nullptr, a, b);
    case SortRule::Names:
      return CompareRunnerNames(nullptr, a, b);
    case SortRule::Bibs:
      return CompareBibs(nullptr, a, b);
    case SortRule::TextThenGeneral:
    case SortRule::TextThenBibs: {
      const RunnerTextOptions options = RunnerTextOptions::FromDocument();
      const int32_t byText =
          CompareTextsNoCase(CellText(a, column, options), CellText(b, column, options));
      if (byText != 0) return byText;
      return rule == SortRule::TextThenGeneral ? CompareGeneral(nullptr, a, b)
                                               : CompareBibs(nullptr, a, b);
    }
    case SortRule::PublicationFlag:
      // The difference of two flags is -1, 0 or 1, and a clear flag comes first. Runners with
      // equal flags tie; no second criterion follows.
      return RunnerTextsSign((a.m_bPublicationAllowed != 0) - (b.m_bPublicationAllowed != 0));
    case SortRule::StartedFlag:
      return RunnerTextsSign((a.m_bStarted != 0) - (b.m_bStarted != 0));
    case SortRule::InterestFlag:
      return RunnerTextsSign((a.m_bOfInterest != 0) - (b.m_bOfInterest != 0));
    case SortRule::PassingCounts:
      return thenBy(ComparePassingCounts(nullptr, a, b),
                    [&] { return CompareBibs(nullptr, a, b); });
    case SortRule::Detections: {
      const bool faultA = HasDetectionFault(a), faultB = HasDetectionFault(b);
      // A detection fault weighs more than the number of passings: a runner with a fault and 1
      // passing follows one without a fault and 9.
      if (faultA != faultB) return faultA ? 1 : -1;
      return thenBy(RunnerTextsSign(a.CountPassings(-1) - b.CountPassings(-1)),
                    [&] { return CompareBibs(nullptr, a, b); });
    }
    case SortRule::StartPassing:
      return CompareStartPassings(a, b);
    case SortRule::SexCategory:
      return CompareSexCategoryGeneral(nullptr, a, b);
    case SortRule::Sex:
      return CompareSexGeneral(nullptr, a, b);
    case SortRule::BirthDate:
      return CompareBirthDates(a, b);
    case SortRule::Teams:
      return CompareTeams(nullptr, a, b);
    case SortRule::DetectionPoints:
      return thenBy(CompareDetectionPoints(nullptr, a, b),
                    [&] { return CompareBibs(nullptr, a, b); });
  }
  return 0;
}

}  // namespace

// --- Sort keys of the list's columns -----------------------------------------------------------

namespace {

// Places of a runner's fields in its sort key.
enum : size_t {
  // Places 0 to 11 in the key's numbers. The comparisons read them by these names, so each order
  // has to fill in the values that its comparison looks at.
  kKeyTimeSet,
  kKeyStarted,
  kKeyDisqualified,
  kKeyStopped,
  kKeyLapsOrPoints,
  kKeyDays,
  kKeyMilliseconds,
  kKeyBirthYear,
  kKeyBirthMonth,
  kKeyBirthDay,
  kKeyBib,
  // What an order reads before the general order: the sex (the highest code first) and the
  // category in one number, or the club's address (whether two runners share one).
  kKeyGroup,
};
// The orders that do not end in the general order keep their own values where the general
// order's are.
enum : size_t {
  // These share places 0 to 6 with the general order, so one key can hold either set but not both.
  // An order that falls back to CompareGeneralKeys must leave them alone.
  kKeyOwn = kKeyTimeSet,  // a flag, a count, points, whether a value is there
  kKeyOwnSecond,          // a second count; whether a user field is all digits
  kKeyOwnNumber,          // a user field's number
  kKeyOwnParsed,          // whether a user field reads as a time
  kKeyOwnTimeSet,         // a time of the order's own, as CChrono orders times
  kKeyOwnDays,
  kKeyOwnMilliseconds,
};
// The birth date and bib start at place 7 and serve both kinds of order; the own values end at 6
// and must not grow into them.
static_assert(size_t{kKeyOwnMilliseconds} < size_t{kKeyBirthYear}, "the general order's places");
// kKeyGroup is the highest place in use, so the array needs at least 12 numbers.
static_assert(kKeyGroup < std::tuple_size_v<decltype(CAppListSortKey::numbers)>);
enum : size_t { kKeyText, kKeyLastName, kKeyFirstName };

// Compares and does not subtract, because the difference of two 64-bit values can overflow.
int32_t KeyLess(int64_t a, int64_t b) { return a == b ? 0 : (a < b ? -1 : 1); }
int32_t KeyMore(int64_t a, int64_t b) { return a == b ? 0 : (a > b ? -1 : 1); }
int32_t KeyText(const std::string& a, const std::string& b) {
  const int r = a.compare(b);  // unsigned byte order
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The same steps as CompareRunnerNames.
int32_t CompareNameKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  // Plain byte order is enough here, because FillNameKey has already removed case and accents.
  if (const int32_t r = KeyText(a.texts[kKeyLastName], b.texts[kKeyLastName])) return r;
  if (const int32_t r = KeyText(a.texts[kKeyFirstName], b.texts[kKeyFirstName])) return r;
  for (size_t i : {kKeyBirthYear, kKeyBirthMonth, kKeyBirthDay}) {
    if (const int32_t r = KeyLess(a.numbers[i], b.numbers[i])) return r;
  }
  return 0;
}

// CompareBibs.
int32_t CompareBibKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  if (const int32_t r = KeyLess(a.numbers[kKeyBib], b.numbers[kKeyBib])) return r;
  return CompareNameKeys(a, b);
}

// CompareGeneral without a sort context: status, laps (or detection points), official time,
// names.
int32_t CompareGeneralKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  const auto& x = a.numbers;
  const auto& y = b.numbers;
  // Who started matters only between two runners without a time. Against a timed runner the flag
  // is passed over, which is why GeneralLead puts the two groups into separate lead classes.
  if (x[kKeyTimeSet] == 0 && y[kKeyTimeSet] == 0) {
    if (const int32_t r = KeyMore(x[kKeyStarted], y[kKeyStarted])) return r;
  }
  // Status comes before performance: of two timed runners, a disqualified one with 12 laps is
  // placed after one with 10 laps who is not disqualified.
  if (const int32_t r = KeyLess(x[kKeyDisqualified], y[kKeyDisqualified])) return r;
  if (const int32_t r = KeyLess(x[kKeyStopped], y[kKeyStopped])) return r;
  if (const int32_t r = KeyMore(x[kKeyLapsOrPoints], y[kKeyLapsOrPoints])) return r;
  // A set time before an unset one, then by day, then by the signed time.
  if (const int32_t r = KeyMore(x[kKeyTimeSet], y[kKeyTimeSet])) return r;
  if (const int32_t r = KeyLess(x[kKeyDays], y[kKeyDays])) return r;
  if (const int32_t r = KeyLess(x[kKeyMilliseconds], y[kKeyMilliseconds])) return r;
  return CompareNameKeys(a, b);
}

int32_t CompareTextGeneralKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  // GetSortKey stores the text in lower case, so the byte order here ignores case.
  if (const int32_t r = KeyText(a.texts[kKeyText], b.texts[kKeyText])) return r;
  return CompareGeneralKeys(a, b);
}

int32_t CompareTextBibKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  if (const int32_t r = KeyText(a.texts[kKeyText], b.texts[kKeyText])) return r;
  return CompareBibKeys(a, b);
}

// A set time before an unset one, then by day, then by the signed time: CChrono's order.
void FillOwnTimeKey(const CChrono& time, CAppListSortKey& key) {
  key.numbers[kKeyOwnTimeSet] = time.IsSet() ? 1 : 0;
  key.numbers[kKeyOwnDays] = time.GetDayCount();
  key.numbers[kKeyOwnMilliseconds] = time.GetSignedMilliseconds();
}

int32_t CompareOwnTimeKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  if (const int32_t r = KeyMore(a.numbers[kKeyOwnTimeSet], b.numbers[kKeyOwnTimeSet])) return r;
  if (const int32_t r = KeyLess(a.numbers[kKeyOwnDays], b.numbers[kKeyOwnDays])) return r;
  return KeyLess(a.numbers[kKeyOwnMilliseconds], b.numbers[kKeyOwnMilliseconds]);
}

// A flag clear before set; runners of the same flag keep their order.
int32_t CompareFlagKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  return KeyLess(a.numbers[kKeyOwn], b.numbers[kKeyOwn]);
}

// More passings (or points) first, then bibs.
int32_t CompareMoreThenBibKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  if (const int32_t r = KeyMore(a.numbers[kKeyOwn], b.numbers[kKeyOwn])) return r;
  return CompareBibKeys(a, b);
}

// Valid passings first, then fewer passings, then bibs.
int32_t CompareDetectionKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  if (const int32_t r = KeyLess(a.numbers[kKeyOwn], b.numbers[kKeyOwn])) return r;
  if (const int32_t r = KeyLess(a.numbers[kKeyOwnSecond], b.numbers[kKeyOwnSecond])) return r;
  return CompareBibKeys(a, b);
}

// No start passing first; between two that have one, the earlier.
int32_t CompareStartPassingKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  if (const int32_t r = KeyLess(a.numbers[kKeyOwn], b.numbers[kKeyOwn])) return r;
  // Both sides are equal at this point, so looking at one is enough. Without a passing the stored
  // times mean nothing, and the runners tie.
  if (a.numbers[kKeyOwn] == 0) return 0;
  return CompareOwnTimeKeys(a, b);
}

// Sex (mixed, female, male), then the general order.
int32_t CompareSexKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  // The shift drops the category from the low 16 bits and leaves the sex alone.
  if (const int32_t r = KeyLess(a.numbers[kKeyGroup] >> 16, b.numbers[kKeyGroup] >> 16)) return r;
  return CompareGeneralKeys(a, b);
}

// Sex, category, then the general order.
int32_t CompareSexCategoryKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  if (const int32_t r = KeyLess(a.numbers[kKeyGroup], b.numbers[kKeyGroup])) return r;
  return CompareGeneralKeys(a, b);
}

// Birth year, month and day, then sex, category and the general order.
int32_t CompareBirthDateKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  for (size_t i : {kKeyBirthYear, kKeyBirthMonth, kKeyBirthDay}) {
    if (const int32_t r = KeyLess(a.numbers[i], b.numbers[i])) return r;
  }
  return CompareSexCategoryKeys(a, b);
}

// Runners with a club first; of one club in the general order, of two clubs by the clubs'
// names (two clubs of one name tie).
int32_t CompareTeamKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  // The group holds the club's address, 0 for none. It is only tested for equality; an order by
  // address could change from one run to the next, so different clubs go by name.
  const int64_t ta = a.numbers[kKeyGroup];
  const int64_t tb = b.numbers[kKeyGroup];
  if ((ta == 0) != (tb == 0)) return ta != 0 ? -1 : 1;
  if (ta == tb) return CompareGeneralKeys(a, b);
  return KeyText(a.texts[kKeyText], b.texts[kKeyText]);
}

// A user field's order: two empty fields by bibs; two numbers as numbers, two times as times,
// else the trimmed texts without case or accents.
int32_t CompareUserFieldKeys(const CAppListSortKey& a, const CAppListSortKey& b) {
  const auto& x = a.numbers;
  const auto& y = b.numbers;
  // Each of the three tests needs both fields to be of the same kind. A number against a text that
  // is neither a number nor a time drops to the last line and is compared as text.
  if (x[kKeyOwn] != 0 && y[kKeyOwn] != 0) return CompareBibKeys(a, b);
  if (x[kKeyOwnSecond] != 0 && y[kKeyOwnSecond] != 0)
    return KeyLess(x[kKeyOwnNumber], y[kKeyOwnNumber]);
  if (x[kKeyOwnParsed] != 0 && y[kKeyOwnParsed] != 0) return CompareOwnTimeKeys(a, b);
  return KeyText(a.texts[kKeyText], b.texts[kKeyText]);
}

void FillNameKey(const CRunner& r, CAppListSortKey& key) {
  // Folding happens once per runner here, not at each comparison of the sort. The sex, category
  // and club are not set here, as only some orders read them.
  key.texts[kKeyLastName] = FoldNoCaseNoAccent(r.m_strLastName);
  key.texts[kKeyFirstName] = FoldNoCaseNoAccent(r.m_strFirstName);
  key.numbers[kKeyBirthYear] = r.m_wBirthYear;
  key.numbers[kKeyBirthMonth] = r.m_wBirthMonth;
  key.numbers[kKeyBirthDay] = r.m_wBirthDay;
  key.numbers[kKeyBib] = r.m_nBib;
}

void FillSexCategoryKey(const CRunner& r, CAppListSortKey& key) {
  // The sex is turned round so that the highest code sorts first, and placed above the category:
  // sex 1 with category 12 gives 0xFFFE in the upper 16 bits and 12 in the lower. Category codes
  // must fit in 16 bits to stay clear of the sex.
  key.numbers[kKeyGroup] = int64_t{0xFFFF - r.m_wSex} << 16 | r.GetCategory();
}

void FillUserFieldKey(const CRunner& r, int index, CAppListSortKey& key) {
  std::string text = r.GetUserFieldText(index, false);
  // Noted before the blanks are trimmed, so a field holding only blanks does not count as empty.
  key.numbers[kKeyOwn] = text.empty() ? 1 : 0;
  TrimBlanks(text);
  const bool digits = IsAllDigits(text);
  key.numbers[kKeyOwnSecond] = digits ? 1 : 0;
  int32_t number = 0;
  // Digits that ParseDigitsToInt refuses are stored as -1 and so come before the numbers it
  // accepts.
  if (digits && !text.empty()) number = ParseDigitsToInt(text, number) ? number : -1;
  key.numbers[kKeyOwnNumber] = number;
  CChrono time;
  key.numbers[kKeyOwnParsed] = time.ParseHundredths(text) ? 1 : 0;
  FillOwnTimeKey(time, key);
  key.texts[kKeyText] = FoldNoCaseNoAccent(text);
}

void FillGeneralKey(const CRunner& r, CAppListSortKey& key) {
  const CChrono time = r.GetOfficialTime();
  key.numbers[kKeyTimeSet] = time.IsSet() ? 1 : 0;
  key.numbers[kKeyStarted] = r.m_bStarted != 0 ? 1 : 0;
  key.numbers[kKeyDisqualified] = r.m_bDisqualified != 0 ? 1 : 0;
  key.numbers[kKeyStopped] = r.m_bStopped != 0 ? 1 : 0;
  // Laps and points share one place, chosen by a global switch. The switch must hold still while
  // the keys of one sort are made, or laps would be compared with points.
  key.numbers[kKeyLapsOrPoints] =
      g_bHaveDetectorPoints ? r.GetDetectionPoints("", true) : r.m_nLapCount;
  key.numbers[kKeyDays] = time.GetDayCount();
  key.numbers[kKeyMilliseconds] = time.GetSignedMilliseconds();
}

// The words of a sort key's lead, filled in turn in the order the key's comparison reads its
// fields. A text that does not fit whole in its words (too long, or holding a zero byte) ends
// what the lead can tell: every later word is the largest, so that two such keys go on to the
// full comparison, and a text that is whole comes first when the words agree (it is the
// shorter text).
class LeadWords {
 public:
  // Clears all four words, so words an order does not fill are equal in its keys. It keeps a
  // reference, and a second LeadWords on the same key begins the lead afresh.
  explicit LeadWords(std::array<uint64_t, 4>& lead) : m_lead(lead) { m_lead.fill(0); }
  void Number(uint64_t value) {
    // Words beyond the fourth are dropped. Nothing is lost by it, because keys that agree in the
    // lead go on to the full comparison.
    if (m_next < m_lead.size()) m_lead[m_next++] = m_ended ? ~uint64_t{0} : value;
  }
  // Unsigned byte order of the text as far as `words` words go, shorter texts padded with
  // zeros (which sort first).
  void Text(std::string_view text, size_t words) {
    // A text gets no more words than are left: asked for 2 with 1 left, it takes 8 bytes.
    const size_t bytes = std::min(words, m_lead.size() - m_next) * 8;
    // A zero byte would look the same as the padding, so such a text does not count as whole.
    const bool whole = text.size() <= bytes && text.find('\0') == std::string_view::npos;
    for (size_t i = 0; i < bytes; ++i) {
      uint64_t& word = m_lead[m_next + i / 8];
      // The first character ends up in the highest byte, so comparing words compares texts: AB
      // becomes 0x4142000000000000. Eight shifts push out whatever the word held before.
      word = (word << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
      if (m_ended) word = ~uint64_t{0};
    }
    m_next += bytes / 8;
    // Set only after this text's words are written, so the part that did fit still takes part in
    // the lead; the words that follow become the largest value.
    m_ended = m_ended || !whole;
  }

 private:
  std::array<uint64_t, 4>& m_lead;
  size_t m_next = 0;
  bool m_ended = false;
};

// A signed 32-bit value as an unsigned number of the same order.
uint64_t Biased32(int64_t value) { return static_cast<uint64_t>(value - INT32_MIN); }
// Guards the packing in GeneralLead: a value outside 32 bits would run into the upper half of its
// word and spoil the order.
bool Fits32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// The general order's lead. Between two runners without a time the order starts with who
// started; otherwise with the status: runners with a time and runners without one are each a
// lead class of their own, and a runner of one against a runner of the other is compared whole.
// `before` are the words of the fields an order reads before the general order (sex, category).
void GeneralLead(CAppListSortKey& key, std::initializer_list<uint64_t> before = {}) {
  const auto& x = key.numbers;
  if (!Fits32(x[kKeyLapsOrPoints]) || !Fits32(x[kKeyDays]) || !Fits32(x[kKeyMilliseconds])) {
    key.leadClass = CAppListSortKey::kNoLead;
    return;
  }
  const bool timed = x[kKeyTimeSet] != 0;
  key.leadClass = timed ? 1 : 2;
  LeadWords lead(key.lead);
  // They come first because their order reads them first; each one leaves one word less for the
  // last name.
  for (uint64_t word : before) lead.Number(word);
  // Not started, disqualified and stopped take the bits 4, 2 and 1, in the order in which
  // CompareGeneralKeys tests them. A timed runner never gets the 4, as the started flag does not
  // count there. Below the status the laps are reversed: 10 laps give 0x7FFFFFF5 and 12 laps give
  // 0x7FFFFFF3, which sorts first.
  const uint64_t status = (timed ? 0u : (x[kKeyStarted] != 0 ? 0u : 4u)) |
                          (x[kKeyDisqualified] != 0 ? 2u : 0u) | (x[kKeyStopped] != 0 ? 1u : 0u);
  // Most laps (or points) first.
  lead.Number(status << 32 | (0xFFFFFFFFu - Biased32(x[kKeyLapsOrPoints])));
  // The day fills the upper half, so it outweighs the milliseconds. Whether there is a time needs
  // no bit, because the lead class tells it.
  lead.Number(Biased32(x[kKeyDays]) << 32 | Biased32(x[kKeyMilliseconds]));
  // Of the 16 bytes asked for, 16 are left in the plain general order, 8 after one word for the
  // sex, and none after birth date and sex.
  lead.Text(key.texts[kKeyLastName], 2);
}

// Last name, first name, birth date: the steps of CompareNameKeys.
void NameLead(const CAppListSortKey& key, LeadWords& lead) {
  lead.Text(key.texts[kKeyLastName], 2);
  lead.Text(key.texts[kKeyFirstName], 1);
  const auto& x = key.numbers;
  // Year, month and day are packed from high to low: 17 May 1980 is 1980 in the upper half, then 5
  // and 17 in 16 bits each.
  lead.Number(static_cast<uint64_t>(x[kKeyBirthYear]) << 32 |
              static_cast<uint64_t>(x[kKeyBirthMonth]) << 16 |
              static_cast<uint64_t>(x[kKeyBirthDay]));
}

std::string LowerText(std::string text) {
  // The same folding, character by character, as in CompareTextsNoCase, so key and direct
  // comparison agree on case.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Sex first (mixed, female, male: the highest code first), then the category.
uint64_t SexCategoryWord(const CAppListSortKey& key) {
  return static_cast<uint64_t>(key.numbers[kKeyGroup]);
}

// The key of the orders that read more than the runner's own fields (its passings, its
// detection check, its club, a user field's reading): each worked out once per sort, not at each
// of the sort's comparisons. False for the orders GetSortKey keys itself.
bool FillOwnOrderKey(const CRunner& r, SortRule rule, int32_t column, CAppListSortKey& key) {
  key.rowBytes = sizeof(CRunner);
  key.leadClass = 0;
  FillNameKey(r, key);
  LeadWords lead(key.lead);
  // The order's own word and the bib leave two words, which the last name takes; first name and
  // birth date are then left to the full comparison.
  const auto bibAndNames = [&] {
    lead.Number(Biased32(r.m_nBib));
    NameLead(key, lead);
  };
  if (IsUserFieldColumn(column)) {
    key.compare = CompareUserFieldKeys;
    FillUserFieldKey(r, column - kFirstUserFieldColumn, key);
    // Numbers, times and texts mixed have no one order for a lead.
    key.leadClass = CAppListSortKey::kNoLead;
    return true;
  }
  switch (rule) {
    case SortRule::PublicationFlag:
    case SortRule::StartedFlag:
    case SortRule::InterestFlag: {
      const bool set = rule == SortRule::PublicationFlag ? r.m_bPublicationAllowed != 0
                       : rule == SortRule::StartedFlag   ? r.m_bStarted != 0
                                                         : r.m_bOfInterest != 0;
      key.compare = CompareFlagKeys;
      key.numbers[kKeyOwn] = set ? 1 : 0;
      // The flag is the whole lead. Runners with equal flags tie in CompareFlagKeys, so a bib or
      // name added here would separate runners the order does not.
      lead.Number(static_cast<uint64_t>(key.numbers[kKeyOwn]));
      return true;
    }
    case SortRule::PassingCounts:
    case SortRule::DetectionPoints: {
      key.compare = CompareMoreThenBibKeys;
      key.numbers[kKeyOwn] = rule == SortRule::PassingCounts ? r.CountPassings(-1)
                                                             : r.GetDetectionPoints("", true);
      // Turned round because more comes first: 5 passings give 0x7FFFFFFA and 3 give 0x7FFFFFFC.
      lead.Number(0xFFFFFFFFu - Biased32(key.numbers[kKeyOwn]));
      bibAndNames();
      return true;
    }
    case SortRule::Detections: {
      key.compare = CompareDetectionKeys;
      key.numbers[kKeyOwn] = HasDetectionFault(r) ? 1 : 0;
      key.numbers[kKeyOwnSecond] = r.CountPassings(-1);
      // The fault sits above the 32 bits of the count, so 3 passings with a fault (0x180000003)
      // follow 9 without one (0x80000009).
      lead.Number(static_cast<uint64_t>(key.numbers[kKeyOwn]) << 32 |
                  Biased32(key.numbers[kKeyOwnSecond]));
      bibAndNames();
      return true;
    }
    case SortRule::StartPassing: {
      key.compare = CompareStartPassingKeys;
      key.numbers[kKeyOwn] = r.HasStartDetection() ? 1 : 0;
      CChrono time;
      bool early = false;
      // The time stays unset for a runner without a start passing; its time places are filled all
      // the same but never compared.
      if (key.numbers[kKeyOwn] != 0) static_cast<void>(r.GetStartPassingTime(time, early));
      FillOwnTimeKey(time, key);
      lead.Number(static_cast<uint64_t>(key.numbers[kKeyOwn]));
      // Without a passing the remaining words stay 0, so such runners tie in the lead as they do
      // in CompareStartPassingKeys.
      if (key.numbers[kKeyOwn] != 0) {
        // A set time first, then the day, then the time: the signed milliseconds in 64 bits.
        lead.Number((key.numbers[kKeyOwnTimeSet] != 0 ? uint64_t{0} : uint64_t{1}) << 32 |
                    Biased32(key.numbers[kKeyOwnDays]));
        // Flipping the top bit turns signed order into unsigned order: -1 becomes
        // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, so -1 still sorts first.
        lead.Number(static_cast<uint64_t>(key.numbers[kKeyOwnMilliseconds]) ^ (uint64_t{1} << 63));
      }
      return true;
    }
    case SortRule::Sex:
    case SortRule::SexCategory:
    case SortRule::BirthDate: {
      FillGeneralKey(r, key);
      FillSexCategoryKey(r, key);
      if (rule == SortRule::Sex) {
        key.compare = CompareSexKeys;
        // Only the sex goes into the lead: with the category in it, the lead would separate
        // runners whom CompareSexKeys orders by result.
        GeneralLead(key, {SexCategoryWord(key) >> 16});
      } else if (rule == SortRule::SexCategory) {
        key.compare = CompareSexCategoryKeys;
        GeneralLead(key, {SexCategoryWord(key)});
      } else {
        key.compare = CompareBirthDateKeys;
        const auto& x = key.numbers;
        GeneralLead(key, {static_cast<uint64_t>(x[kKeyBirthYear]) << 32 |
                              static_cast<uint64_t>(x[kKeyBirthMonth]) << 16 |
                              static_cast<uint64_t>(x[kKeyBirthDay]),
                          SexCategoryWord(key)});
      }
      return true;
    }
    case SortRule::Teams: {
      key.compare = CompareTeamKeys;
      FillGeneralKey(r, key);
      // An address and not a name tells whether two runners share a club, since two clubs can have
      // the same name. The key does not own the club, which has to stay where it is during the
      // sort.
      key.numbers[kKeyGroup] = static_cast<int64_t>(reinterpret_cast<intptr_t>(r.m_pTeam));
      if (r.m_pTeam != nullptr) key.texts[kKeyText] = r.m_pTeam->m_strName;
      // The club's name alone: runners of two clubs of one name tie, and runners of one club
      // are in the general order, which the lead cannot tell from the club's.
      lead.Number(r.m_pTeam != nullptr ? 0u : 1u);
      // The name is stored unfolded, so case and accents count; up to 24 bytes of it go into the
      // lead.
      lead.Text(key.texts[kKeyText], 3);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// The key has to order runners as CompareColumn does for the same column. The lead may tie where
// the comparison decides, but it must never decide the other way round. User fields and the orders
// with values of their own go to FillOwnOrderKey.
bool CRunner::GetSortKey(int32_t column, CAppListSortKey& key) const {
  const RunnerTextRow* row = IsUserFieldColumn(column) ? nullptr : FindColumn(column);
  const SortRule rule = row != nullptr ? row->sort : SortRule::TextThenGeneral;
  if (IsUserFieldColumn(column)) return FillOwnOrderKey(*this, rule, column, key);
  switch (rule) {
    case SortRule::Names:
      key.compare = CompareNameKeys;
      break;
    case SortRule::Bibs:
      key.compare = CompareBibKeys;
      break;
    case SortRule::General:
      key.compare = CompareGeneralKeys;
      FillGeneralKey(*this, key);
      break;
    case SortRule::TextThenGeneral:
      key.compare = CompareTextGeneralKeys;
      FillGeneralKey(*this, key);
      break;
    case SortRule::TextThenBibs:
      key.compare = CompareTextBibKeys;
      break;
    default:
      return FillOwnOrderKey(*this, rule, column, key);
  }
  key.rowBytes = sizeof(CRunner);
  key.leadClass = 0;
  // Has to come before the leads, which read the folded last name from the key.
  FillNameKey(*this, key);
  if (rule == SortRule::General) {
    GeneralLead(key);
    return true;
  }
  LeadWords lead(key.lead);
  if (rule == SortRule::TextThenGeneral || rule == SortRule::TextThenBibs) {
    key.texts[kKeyText] = LowerText(CellText(*this, column, RunnerTextOptions::FromDocument()));
    // After the text, the general order has no lead: equal texts are compared whole.
    lead.Text(key.texts[kKeyText], rule == SortRule::TextThenBibs ? 2 : 4);
  }
  if (rule == SortRule::Bibs || rule == SortRule::TextThenBibs) {
    // After 2 words of text the bib leaves one word for the last name; in the plain bib order it
    // leaves two for the last name and one for the first.
    lead.Number(Biased32(m_nBib));  // from the lowest negative bib up
  }
  if (rule != SortRule::TextThenGeneral) NameLead(key, lead);
  return true;
}

int32_t CRunner::Compare(const CAppListItemData& other, int32_t column, bool ascending) const {
  const auto* runner = dynamic_cast<const CRunner*>(&other);
  if (runner == nullptr) return 0;
  const int32_t result = CompareColumn(*this, *runner, column);
  // Descending order turns the sign round, so ties stay ties and the last criterion is reversed
  // along with the first.
  return ascending ? result : -result;
}

// --- Gaps ------------------------------------------------------------------------------------

namespace {

// Laps win over time: a runner 3 laps behind shows 3 with the word for laps, and the time appears
// only at 0 laps. An unset gap gives an empty text even when laps are known.
std::string GapText(const CChrono& gap, int32_t laps) {
  if (!gap.IsSet()) return {};
  if (laps == 0) return "+ " + gap.FormatShort(g_nDeltaTimeRoundingThreshold);
  const std::string format =
      std::abs(laps) > 1 ? LoadResString(33437, "%d Tours") : LoadResString(33438, "%d Tour");
  // The format comes from a string table the user may override: only its first "%d" is filled.
  const size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + Fmt("%d", laps) + format.substr(at + 2);
}

}  // namespace

std::string CRunner::GetGapToFirstText() const { return GapText(m_gapToFirst, m_nLapsBehindFirst); }

std::string CRunner::GetGapToFirstOfSexText() const {
  return GapText(m_gapToFirstOfSex, m_nLapsBehindFirstOfSex);
}

std::string CRunner::GetGapToFirstOfCategoryText() const {
  return GapText(m_gapToFirstOfCategory, m_nLapsBehindFirstOfCategory);
}

std::string CRunner::GetGapToPreviousText() const {
  return GapText(m_gapToPrevious, m_nLapsBehindPrevious);
}

// --- Template keywords -----------------------------------------------------------------------

std::string CRunner::GetTemplateKeywordText(std::string_view keyword,
                                            const CCategoryTable& table) const {
  std::string_view key = keyword;
  // The brackets are optional and are removed only as a pair.
  if (key.size() >= 2 && key.front() == '[' && key.back() == ']')
    key = key.substr(1, key.size() - 2);
  // Two forms of the key are kept: capitals for the table and the numbered user fields, the
  // spelling as typed for labels, which are compared with their case.
  std::string upper(key);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  RunnerTextOptions options = RunnerTextOptions::FromDocument();
  options.m_pCategories = &table;
  if (const RunnerTextRow* row = FindKeyword(upper, kRunnerTemplateKeyword))
    return row->text(*this, options);

  // A key that starts with #U ends here in any case: it gives either a user field's text or an
  // empty one, and never a split.
  if (upper.starts_with("#U")) {
    int field = UserFieldOfNumberKey(upper);
    // Runs only when the key was no number form, and stops at the first field with the label.
    // Fields without a label are skipped, or empty brackets would name one of them.
    for (int i = 0; field < 0 && i < kUserFieldCount; ++i) {
      const std::string& label = GetOriDesc(i).m_strLabel;
      if (!label.empty() && key == "#U_<" + label + ">") field = i;
    }
    return field >= 0 ? GetUserFieldText(field, options.m_bWholeSeconds) : std::string();
  }

  std::string text;
  // An unknown keyword gives an empty text; the caller cannot tell it from a known one without a
  // value.
  static_cast<void>(FindSplitKeyword(*this, key, options, text));
  return text;
}
