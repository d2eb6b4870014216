/*
 * Prints a list of runners that a CPrPerso definition selects, orders and lays out in columns,
 * with optional lines for passings. The menu command picks the definition, loads any relay
 * members' file and starts the frame's print, which runs the begin, page and end operations
 * installed here. The begin step copies the race and runners, then recomputes, ranks, sorts and
 * filters the copies into one shared UserPrintRun. Pages draw from that run by moving its position
 * forward, so begin must come first, and the end step empties it. The first page count is an
 * estimate that pages correct as they are laid out.
 */
#include "printing/user_defined_print.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "detections/split_results.h"
#include "document/doc_format.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/delta_chronos.h"
#include "model/full_ranges.h"
#include "model/interm_chrono.h"
#include "model/relays.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "printing/column_keywords.h"
#include "printing/page_model.h"
#include "printing/print_frame.h"
#include "printing/print_items.h"
#include "printing/print_option_dialogs.h"
#include "controls/app_message_box.h"
#include "services/doc_locker.h"
#include "services/logging.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

// Lines a page keeps for its frame, headings and rules.
constexpr int32_t kPageReserve = 8;

// The sort of each sort bit, in the dialog's order.
struct SortChoice {
  int32_t bit;
  int32_t kind;
  // True when the sort is given the ranking context made from the finish detector's text; the
  // other sorts get a null context.
  bool withContext;
};
// The order is also a priority: GetUserPrintSortBit returns the first entry whose bit is set, so a
// definition with both the name and the time bit is sorted by name.
constexpr std::array<SortChoice, 6> kSortChoices = {{
    {kUserPrintSortName, RunnerSortByName, false},
    {kUserPrintSortTime, RunnerSortByTime, false},
    {kUserPrintSortBib, RunnerSortByBib, false},
    {kUserPrintSortPassings, RunnerSortByPassingCount, true},
    {kUserPrintSortBestLap, RunnerSortByLapTime, true},
    {kUserPrintSortPoints, RunnerSortByPoints, false},
}};

// The entries of the definition dialog, in the program's language or as stored.
bool IsStartEntry(const std::string& text) {
  // An empty text is not a start entry, unlike in the two tests below: an empty "from" detector
  // means none, and an empty "to" detector means the finish.
  return text == "Départ" || text == LoadResString(32878, "Départ");
}
bool IsNoneEntry(const std::string& text) {
  return text.empty() || text == "<Aucun>" || text == LoadResString(32877, "<Aucun>");
}
bool IsFinishEntry(const std::string& text) {
  return text.empty() || text == "Arrivée" || text == LoadResString(32879, "Arrivée");
}

// Keywords whose plain form shows the printed runner (a relay member).
bool IsPrintedRunnerKeyword(std::string_view keyword) {
  // Keywords missing from this list keep describing the listed runner. On a relay line that prints
  // a member, NAME is thus the member's while TEAM is still read from the team's entry.
  static constexpr std::array<std::string_view, 11> kKeywords = {
      "NAME",    "LNAME",           "FNAME",         "NATION", "FLAG", "NATION-OR-EMPTY",
      "FLAG-OR-EMPTY", "LICENSE", "NUMBER", "YEAR", "BIRTHDATE"};
  return std::find(kKeywords.begin(), kKeywords.end(), keyword) != kKeywords.end();
}

// Keywords with "RUN-" and "REL-" forms.
bool HasRunnerForms(std::string_view keyword) {
  // The names are held without prefix, so the caller strips the four characters of "RUN-" or
  // "REL-" first. A prefixed keyword whose rest is not listed here is passed on whole to
  // GetRunnerKeywordText.
  static constexpr std::array<std::string_view, 15> kKeywords = {
      "NAME",     "NATION",   "FLAG",    "NATION-OR-EMPTY", "FLAG-OR-EMPTY",
      "CAT-ABRV", "CAT-FULL", "SEX",     "LICENSE",         "NUMBER",
      "ORG",      "TEAM",     "TEAM-CODE", "SPONSOR",       "TOWN"};
  return std::find(kKeywords.begin(), kKeywords.end(), keyword) != kKeywords.end();
}

std::string TimeText(const CChrono& time, bool wholeSeconds) {
  return wholeSeconds ? time.FormatHMS() : time.Format();
}

// The tests run in order of precedence: a stopped runner shows the abandon code even when also
// disqualified, and the rank appears only for a started runner with neither mark.
std::string StatusOr(const CRunner& runner, std::string rank) {
  if (runner.m_bStopped != 0) return g_strCodeAbandon;
  if (runner.m_bDisqualified != 0) return g_strCodeDisqualified;
  if (runner.m_bStarted != 0) return rank;
  return g_strCodeNonStarter;
}

// The texts of the timing keywords of one runner.
struct TimingTexts {
  // A text left empty means there is nothing to show, as for a distance of zero; PassNumber reads
  // an empty pass text as 0.
  std::string pass;
  std::string chrono;
  std::string distance;
  std::string average;
};

// Fills the timing texts in one of three ways: by best lap, by number of passings at the finish
// text, or by race time over the timed section. They are computed together because they share the
// same count, elapsed time and distance.
TimingTexts ComputeTimingTexts(const UserPrintRun& run, const CRunner& runner) {
  TimingTexts texts;
  const CCourse* race = runner.m_pCourse;
  const bool whole = run.options.m_bWholeSeconds;
  const int32_t n = runner.CountDetections(run.finishText, true);
  CChrono elapsed;
  if (race != nullptr) elapsed = runner.GetOfficialTime() - race->m_startTime;
  // The timed section's distance plus what the split expression adds or removes. It is 0 without a
  // race, which keeps the average, and in race time mode the distance, from being written.
  const double fullDistance =
      race != nullptr
          ? race->GetTimedDistance() + race->GetSplitExpressionDistance(race->m_strTimeExpression)
          : 0.0;
  double distance = 0.0;
  CChrono averaged = elapsed;
  if (run.BestLapMode()) {
    if (n > 0) texts.pass = FormatString("%d", n);
    CChrono best;
    CChrono average;
    if (n > 0 && runner.GetBestLap(run.finishText, best, average) > 0) {
      texts.chrono = TimeText(best, whole);
    }
    // The distance of one lap: if the detector's distance for n = 3 is 30 km, "10.0 km" is
    // printed. The n > 0 test also guards the division.
    if (n > 0 && race != nullptr) distance = race->GetDetectorDistance(run.finishText, n) / n;
    averaged = best;
    if (runner.IsClassified() && fullDistance > 0) {
      texts.average = run.doc != nullptr && run.doc->m_bAverageAsPace != 0
                          ? averaged.FormatPace(fullDistance)
                          : averaged.FormatAverage(fullDistance);
    }
  } else {
    if (run.PassingCountMode()) {
      // A count of 0 is printed here, while best lap mode leaves the cell empty; the time stays
      // empty at 0 in both.
      texts.pass = FormatString("%d", n);
      if (n > 0) texts.chrono = TimeText(elapsed, whole);
      if (race != nullptr) distance = race->GetDetectorDistance(run.finishText, n);
    } else {
      texts.chrono = whole ? runner.GetRaceTimeSecondsText("??:??:??")
                           : runner.GetRaceTimeText("??:??:??.??");
      distance = fullDistance;
    }
    // The average needs a classified runner and a positive distance; the second test also keeps a
    // zero distance out of the pace and speed computation.
    if (runner.IsClassified() && distance > 0) {
      texts.average = run.doc != nullptr && run.doc->m_bAverageAsPace != 0
                          ? elapsed.FormatPace(distance)
                          : elapsed.FormatAverage(distance);
    }
  }
  if (distance > 0) texts.distance = FormatString("%.1f km", distance);
  return texts;
}

// Reads back the number that ComputeTimingTexts wrote, for the PASS+1 and PASS-1 columns. "12"
// gives 1 * 10 + 2 = 12; an empty text or one with a character other than a digit gives 0.
int32_t PassNumber(const std::string& text) {
  int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Stopping above one million keeps the next multiplication within 32 bits: the largest value
    // carried on is 1000000, which can grow to 10000009 at most.
    if (value > 1000000) return 0;
  }
  return value;
}

}  // namespace

// Reduces the flags to a single sort bit, so later code can compare it with ==. A result of 0
// means no sort is chosen, and the list keeps the order left by the ranking sorts.
int32_t GetUserPrintSortBit(int32_t flags) {
  for (const SortChoice& choice : kSortChoices) {
    if ((flags & choice.bit) != 0) return choice.bit;
  }
  return 0;
}

// Tests the runner against groups of filter bits; one failed group rejects. Within a group the
// bits are alternatives, so a group with none of its bits set rejects all runners: with neither
// 0x800 nor 0x1000, for example, paid and unpaid runners both fail.
bool AdmitsUserPrintRunner(const CRunner& runner, int32_t flags) {
  const auto has = [flags](int32_t bit) { return (flags & bit) != 0; };
  // A sex value other than 0, 1 or 2 matches no bit and is rejected.
  const bool sex = (runner.m_wSex == 0 && has(0x1)) || (runner.m_wSex == 1 && has(0x2)) ||
                   (runner.m_wSex == 2 && has(0x20000));
  if (!sex) return false;
  if (!(runner.Details().m_strLicense.empty() ? has(0x8) : has(0x4))) return false;
  const bool classified = runner.IsClassified();
  // The four status bits overlap. 0x20 admits any runner who is not classified, whatever the
  // reason, while 0x100 alone admits the stopped ones and 0x80 alone the disqualified ones.
  const bool status = (classified && has(0x10)) || (!classified && has(0x20)) ||
                      (runner.m_bStopped != 0 && has(0x100)) ||
                      (runner.m_bDisqualified != 0 && has(0x80));
  if (!status) return false;
  if (!(runner.HasStartDetection() ? has(0x40) : has(0x40000))) return false;
  if (!(runner.m_bMedicalCertificate != 0 ? has(0x200) : has(0x400))) return false;
  if (!(runner.m_bPaid != 0 ? has(0x800) : has(0x1000))) return false;
  if (!(runner.m_bInvited != 0 ? has(0x2000) : has(0x4000))) return false;
  return runner.m_bStarted != 0 ? has(CPrPerso::kFilterStarters)
                                : has(CPrPerso::kFilterNonStarters);
}

// Takes the text first and the pattern second, the reverse of MatchWildcard; swapping them at a
// call would compile, as both are strings.
bool MatchFilterText(std::string_view text, std::string_view pattern) {
  return MatchWildcard(pattern, text);
}

// Finds the shortest time between successive timed passings, the first lap being counted from the
// race start. Elapsed times of 10:00, 19:30 and 29:30 make laps of 10:00, 9:30 and 10:00, so the
// result is 1. Without a race or a timed passing it is -1.
int32_t FindBestLapIndex(const CRunner& runner) {
  if (runner.m_pCourse == nullptr) return -1;
  int32_t best = -1;
  CChrono bestLap;
  CChrono previous;
  bool hasPrevious = false;
  int32_t index = 0;
  for (const auto& passing : runner.m_passings) {
    CChrono clock;
    if (runner.GetPassingRaceTime(*passing, clock)) {
      const CChrono elapsed = clock - runner.m_pCourse->m_startTime;
      const CChrono lap = hasPrevious ? elapsed - previous : elapsed;
      // The strict comparison keeps the earliest of equal laps.
      if (best < 0 || lap < bestLap) {
        best = index;
        bestLap = lap;
      }
      previous = elapsed;
      hasPrevious = true;
    }
    // Untimed passings are counted too, so the result is an index into m_passings and NextLine can
    // compare it directly with its own passing index.
    ++index;
  }
  return best;
}

// True when lines can show relay members. If the race names a members' file that was not opened
// this is false and the teams themselves are printed; if it names none, the runners of the open
// competition serve as members.
bool UserPrintRun::HasRelayMembers() const {
  return race != nullptr && race->m_nRaceType == CCourse::kRelay &&
         definition.m_nRelayRunner != kRelayTeam &&
         (relayDoc != nullptr || race->m_strRelayMembersFile.empty());
}

// Asked twice with the same answer expected: by the command, to load the file before any lock, and
// by the begin step, to decide whether the loaded file is used.
bool UserPrintRun::WantsMembersFile(const CCourse* printRace, const CPrPerso& definition) {
  return printRace != nullptr && printRace->m_nRaceType == CCourse::kRelay &&
         definition.m_nRelayRunner != kRelayTeam && !printRace->m_strRelayMembersFile.empty();
}

// Returns a borrowed pointer, owned by the members' document or by `copies`, so it must not be
// kept past Reset or the life of that document. A bib of 0 stands for no member.
const CRunner* UserPrintRun::FindMember(int32_t bib) const {
  if (bib == 0) return nullptr;
  if (relayDoc != nullptr) return relayDoc->FindRunnerByNumber(bib);
  // The open competition stands in: its runners as copied for the print.
  for (const auto& copy : copies) {
    if (copy->m_nBib == bib) return copy.get();
  }
  return nullptr;
}

// Empties what a begin step builds. The definition, the orientation and membersFile are left alone
// on purpose: they are set before BeginUserDefinedPrint calls this, and clearing them here would
// lose the print's input.
void UserPrintRun::Reset() {
  // The items point into the copies, so both lists must be emptied together.
  copies.clear();
  items.clear();
  raceCopy.clear();
  race = nullptr;
  relayDoc = nullptr;
  extraLines = 0;
  star = false;
  finishText.clear();
  sortBit = 0;
  layout.clear();
  title.clear();
  footer.clear();
  at = Position();
  pageStarts.clear();
}

// The single run of the program, through which the command and the begin, page and end steps share
// their state. Two user-defined prints can therefore not be under way at once.
UserPrintRun& GetUserPrintRun() {
  static UserPrintRun run;
  return run;
}

// Builds the layout from the kind of list, its sort and the document's print settings. A column
// whose value would have no use in that combination is left out, and the name column takes up some
// of the room.
CPrintColumnList GetDefaultColumnsUserDefined(const CRimboDoc& doc, const CPrPerso& definition,
                                              const CCourse* race, const MeasuredWidths& widths) {
  const int32_t flags = definition.m_nFilter;
  const bool ranking = (flags & kUserPrintKindRanking) != 0;
  const int32_t sort = GetUserPrintSortBit(flags);
  // A leading '*' in the finish detector asks for the passing count and distance columns;
  // BeginUserDefinedPrint reads the same mark.
  const bool star = !definition.m_strToDetector.empty() && definition.m_strToDetector[0] == '*';
  const bool passingCount = sort == kUserPrintSortPassings;
  const bool bestLap = sort == kUserPrintSortBestLap;
  const bool timeSort = sort == kUserPrintSortTime;
  const bool bothSexes = (flags & 0x3) == 0x3;
  const bool relay = race != nullptr && race->m_nRaceType == CCourse::kRelay;
  // Relay lists never show a licence; in other races a plain list does whenever the licences have
  // a width, and a ranking only if the document's setting is on.
  const bool licenceShown = !relay && (!ranking || doc.m_bPrintLicenceNumber != 0);

  CPrintColumnList layout;
  if (ranking && (timeSort || passingCount || bestLap)) {
    AddPrintColumnById(layout, "INDEX-OR-STATUS", 33036, 4, 0, 0);
  }
  AddPrintColumn(layout, "STATUS", " ", widths.status, 0, 0);
  // The width starts at 18 and gains 5 without the licence column and 5 more in a relay. As relays
  // never show the licence, a relay gets 28.
  AddPrintColumnById(layout, "NAME", 33035,
                     18 + (licenceShown ? 0 : 5) + (relay ? 5 : 0), -1, 0);
  AddPrintColumn(layout, "NATION-OR-EMPTY",
                 g_strNationShortLabel.empty() ? LoadResString(33037, "Nat")
                                               : g_strNationShortLabel,
                 4, 0, 0);
  if (widths.licence > 0 && licenceShown) {
    AddPrintColumnById(layout, "LICENSE", 33038, widths.licence, -1, 0);
  }
  AddPrintColumnById(layout, "NUMBER", 33039, widths.bib, -1, 0);
  AddPrintColumnById(layout, "YEAR", 33044, 2, -1, 0);
  if (passingCount || star) {
    AddPrintColumnById(layout, "PASS", 33055, 5, 0, 0);
    AddPrintColumnById(layout, "DISTANCE", 33073, 8, 0, 0);
  } else if (bestLap) {
    AddPrintColumnById(layout, "PASS", 33055, 5, 0, 0);
  }
  // Lists by passings or best lap get no rank columns: the rank columns are made for rankings in
  // another order.
  const bool ranks = ranking && !passingCount && !bestLap;
  if (ranks) {
    AddPrintColumnById(layout, "RG-GAL", 33045, 4, 1, 0);
    AddPrintColumnById(layout, "RG-CAT", 33036, 4, 1, 0);
  }
  AddPrintColumnById(layout, "CAT-ABRV-AND-SEX", 33046, g_nCategoryAbbrevWidth + 1, -1, 0);
  // In a ranking by time the sex rank is left out unless the filter bits of sexes 0 and 1 are both
  // set; with another sort the columns stay.
  if (ranks && (!timeSort || bothSexes)) {
    AddPrintColumnById(layout, "RG-SEX-OR-STATUS", 33036, 4, 1, 0);
    AddPrintColumnById(layout, "SEX", 33047, 3, -1, 0);
  }
  // Whole seconds need no room for the fraction, hence two characters fewer.
  const int32_t chronoWidth = doc.m_bWholeSeconds != 0 ? 7 : 9;
  AddPrintColumnById(layout, "CHRONO", 33040, chronoWidth, -1, 0);
  if (ranking && doc.m_bPrintAverage != 0) AddPrintColumnById(layout, "AVG", 33041, 5, -1, 0);
  if (doc.m_bPrintMarker != 0 && widths.organisation > 0) {
    AddPrintColumnById(layout, "ORG", 33050, widths.organisation, -1, 0);
  }
  AddPrintColumnById(layout, "TEAM", 33042, 50, -1, 0);
  return layout;
}

// The stored layout is used only when its flag is set and its text parses; a text that fails to
// parse gives the default columns instead of a print without any.
CPrintColumnList GetPrintColumnsUserDefined(const CRimboDoc& doc, const CPrPerso& definition,
                                            const CCourse* race, const MeasuredWidths& widths) {
  CPrintColumnList layout;
  if (definition.m_bHasLayoutText != 0 && ParsePrintColumns(definition.m_strLayoutText, layout)) {
    return layout;
  }
  return GetDefaultColumnsUserDefined(doc, definition, race, widths);
}

// Makes the keyword texts of one line. `runner` is the listed entry, from which times, ranks and
// status come, and `printed` is the person shown, the same runner or a relay member. The
// separation lets a line carry a member's name beside the team's result.
CLineInfoList MakeUserDefinedLineInfos(const UserPrintRun& run, const CRunner& runner,
                                       const CRunner& printed, int32_t lineNumber,
                                       const CPrintColumnList& layout) {
  CLineInfoList texts;
  bool timingMade = false;
  TimingTexts timing;
  // The timing texts are made at the first timing column and reused by the others, so a layout
  // without such columns costs no lap or distance computation.
  const auto timingTexts = [&]() -> const TimingTexts& {
    if (!timingMade) {
      timing = ComputeTimingTexts(run, runner);
      timingMade = true;
    }
    return timing;
  };
  for (const CPrintColumnInfo& column : layout) {
    if (column.m_bSeparator != 0) continue;
    std::string keyword = NormalizeColumnKeyword(column.m_strKeyword);
    // A keyword that occurs in several columns is computed once; the columns share its text.
    if (FindLineInfo(texts, keyword) != nullptr) continue;
    std::string text;
    bool known = true;
    if (keyword == "INDEX") {
      text = FormatString("%d", lineNumber);
    } else if (keyword == "INDEX-OR-STATUS") {
      if (runner.m_bDisqualified != 0) {
        text = g_strCodeDisqualified;
      } else if (runner.m_bStopped != 0) {
        text = g_strCodeAbandon;
      } else if (runner.m_bStarted != 0) {
        text = FormatString("%d", lineNumber);
      } else {
        text = g_strCodeNonStarter;
      }
      if (run.RankingKind() && text.empty() && runner.IsQualified("")) text = g_strCodeQualified;
    } else if (keyword == "RG-GAL-OR-STATUS") {
      text = StatusOr(runner, runner.GetGeneralRankText(false));
    } else if (keyword == "RG-CAT-OR-STATUS") {
      text = StatusOr(runner, runner.GetCategoryRankText(false));
    } else if (keyword == "RG-SEX-OR-STATUS") {
      text = StatusOr(runner, runner.GetSexRankText(false));
    } else if (keyword == "PASS") {
      text = timingTexts().pass;
    } else if (keyword == "CHRONO") {
      text = timingTexts().chrono;
    } else if (keyword == "DISTANCE") {
      text = timingTexts().distance;
    } else if (keyword == "AVG") {
      text = timingTexts().average;
    } else if (keyword == "PASS+1") {
      // A pass text of "3" gives 4. An empty one reads as 0 and gives 1.
      text = FormatString("%d", PassNumber(timingTexts().pass) + 1);
    } else if (keyword == "PASS-1") {
      const int32_t n = PassNumber(timingTexts().pass);
      // Below two passings the cell stays empty, so neither 0 nor a negative number is printed; a
      // pass text of "3" gives 2.
      if (n >= 2) text = FormatString("%d", n - 1);
    } else if (keyword == "DET-POINTS") {
      // The finish comes from the print's copy of the race, whose section was set by the
      // definition. Without such a detector the points are asked for with an empty id.
      const CDozDetector* finish =
          run.race != nullptr ? run.race->GetDetectorInUse(run.race->m_timedSection.m_nToDetector)
                              : nullptr;
      text = FormatString("%d", finish != nullptr
                                    ? runner.GetDetectionPoints(finish->m_strId, true)
                                    : runner.GetDetectionPoints("", true));
    } else if (keyword == "STATUS" || keyword == "TEAM-SUBSTITUTE-MARK") {
      // Not printed by these prints.
    } else if (keyword.rfind("RUN-", 0) == 0 && HasRunnerForms(keyword.substr(4))) {
      // "RUN-" forces the printed person and "REL-" the listed entry, whatever the plain keyword
      // would take: RUN-TEAM is read from the member, REL-NAME from the team.
      known = GetRunnerKeywordText(printed, keyword.substr(4), kRunnerPrintKeyword, run.options,
                                   text);
    } else if (keyword.rfind("REL-", 0) == 0 && HasRunnerForms(keyword.substr(4))) {
      known = GetRunnerKeywordText(runner, keyword.substr(4), kRunnerPrintKeyword, run.options,
                                   text);
    } else {
      known = GetRunnerKeywordText(IsPrintedRunnerKeyword(keyword) ? printed : runner, keyword,
                                   kRunnerPrintKeyword, run.options, text);
    }
    // A keyword that GetRunnerKeywordText does not know adds no entry, which differs from a known
    // keyword with an empty text.
    if (known) AddLineInfo(texts, std::move(keyword), std::move(text));
  }
  return texts;
}

// Formats the heading when `runner` is null, else the runner's own line. In a relay it first looks
// for the member to show in place of the team; when none is found the team stays on the line and
// the colour tells it apart.
void FormatUserDefinedLine(const UserPrintRun& run, const CRunner* runner, int32_t lineNumber,
                           const CPrintColumnList& layout, CPrintLine& line) {
  if (runner == nullptr) {
    line.Reset(0);
    BuildColumnCells(layout, nullptr, &line);
    return;
  }
  const CRunner* printed = runner;
  bool notFound = false;
  const int32_t relayRunner = run.definition.m_nRelayRunner;
  // The two passing modes keep the team on its own line, because NextLine prints the passings
  // below it.
  if (run.HasRelayMembers() && relayRunner != kRelayPassingLines &&
      relayRunner != kRelayGroupedPassings) {
    const CRunner* member = nullptr;
    if (relayRunner == kRelayDetectedMember) {
      // An end number equal to the team's own bib identifies no member, so it is not looked up and
      // the line is marked as not found.
      if (runner->m_nEndNumber != runner->m_nBib) member = run.FindMember(runner->m_nEndNumber);
    } else {
      // Here the mode value is itself the member's position in the team, from which the bib is
      // computed under the race's numbering.
      member = run.FindMember(
          ComputeRelayMemberBib(runner->m_nBib, relayRunner, run.race->m_nRelayNumbering));
    }
    if (member != nullptr) {
      printed = member;
    } else {
      notFound = true;
    }
  }
  ui::Color color = PrintLineColor(printed, g_bColorPrinting);
  if (notFound) color = g_bColorPrinting ? kUserPrintNotFoundColor : kUserPrintGreyColor;
  line.Reset(color);
  const CLineInfoList texts = MakeUserDefinedLineInfos(run, *runner, *printed, lineNumber, layout);
  BuildColumnCells(layout, &texts, &line);
}

// Formats one passing of a relay team. `member` may be null when the passing's number is unknown,
// and `detail` may be null when the member was derived from the order of passings; with both null
// the name and bib cells are left out.
void FormatRelayPassingLine(const UserPrintRun& run, const CRunner* member, const CChrono& lap,
                            const CChrono& raceTime, bool best, int32_t number,
                            const CDetectionDetail* detail, CPrintLine& line) {
  line.Reset(member != nullptr ? PrintLineColor(member, g_bColorPrinting) : 0);
  const bool whole = run.options.m_bWholeSeconds;
  line.AddItem(FormatString("%d  ", number), 5, ui::DT_RIGHT);
  if (member != nullptr || detail != nullptr) {
    line.AddItem(member != nullptr ? member->GetFullName(run.options.m_bMaskNames) : "????????",
                 23, 0);
    std::string bib = "???";
    if (member != nullptr) {
      bib = member->GetBibText();
    } else if (detail != nullptr) {
      // The number is padded to three digits after the prefix: 7 with the prefix "A" gives "A007".
      bib = FormatString("%s%03d", g_strBibPrefix.c_str(), detail->m_nNumber);
    }
    line.AddItem(bib, run.bibWidth, 0);
  }
  line.AddItem(TimeText(raceTime, whole) + (best ? " *" : ""), 10, 0);
  line.AddItem(TimeText(lap, whole), 10, 0);
  if (detail != nullptr) {
    const std::string pass = LoadResString(33055, "Pass.");
    // The 7 added to the label's length is the room for the counts: " 2/5 : " is seven characters,
    // so "Pass." takes 12 in all.
    line.AddItem(FormatString("%s %d/%d : ", pass.c_str(), detail->m_nFirstCount,
                              detail->m_nSecondCount),
                 static_cast<int32_t>(pass.size()) + 7, 0);
    line.AddItem(detail->m_firstSum.FormatHMS() + " / " + detail->m_secondSum.FormatHMS(), 20, 0);
  }
}

// Sets several passings side by side on one line. An untimed passing still adds its two time
// cells, empty, so that the passings after it stay in their columns.
void FormatGroupedPassingsLine(const UserPrintRun& run, const std::vector<GroupedPassing>& group,
                               CPrintLine& line) {
  line.Reset(0);
  const bool whole = run.options.m_bWholeSeconds;
  const int32_t width = whole ? 7 : 9;
  line.AddItem("", 8, 0);
  for (const GroupedPassing& passing : group) {
    line.AddItem(FormatString("Tr-%02d: ", passing.number), 6, ui::DT_RIGHT);
    line.AddItem(passing.timed ? TimeText(passing.lap, whole) : std::string(), width, 0);
    line.AddItem(passing.timed ? TimeText(passing.raceTime, whole) : std::string(), width, 0);
    line.AddItem(FormatString("Pl: %d", passing.place), 6, 0);
  }
}

void FormatErrorLine(const std::string& text, CPrintLine& line) {
  line.Reset(kUserPrintNotFoundColor);
  line.AddItem(text, 200, 0);
}

// Prepares the print: copies, split results, the definition's section, ranks, order, selection and
// page estimate, in that order, as each step uses the one before. The caller must have set
// run.definition, run.landscape and any run.membersFile. Without a race it leaves run.race null
// and maxPage 0, and the page step then draws nothing.
void BeginUserDefinedPrint(UserPrintRun& run, CRimboDoc& doc, const CCourse* printRace,
                           const std::string& organisation, int32_t linesPerPage,
                           int32_t& maxPage) {
  run.Reset();
  run.doc = &doc;
  run.organisation = organisation;
  maxPage = 0;
  if (printRace == nullptr) return;
  const CPrPerso& def = run.definition;

  // The print race and the runners as they are now: the print writes only these. The runners
  // are copied in short holds of the lock, the detections let in between.
  CopyRunnerListInShortHolds(doc, run.copies);
  const MeasuredWidths widths = MeasureListWidths(run.copies, doc.m_bWholeSeconds);
  GetPageModel().SetMeasuredWidths(widths);
  run.bibWidth = std::max(1, widths.bib);
  // Held in an optional so that it can be released around the split computation and taken again
  // afterwards.
  std::optional<CDocLocker> lock(std::in_place, "BeginUserDefinedPrint");
  // The copy sits in a list because the split and sort functions take a list of races; the
  // unique_ptr keeps run.race valid for as long as the list holds it.
  run.raceCopy.push_back(std::make_unique<CCourse>());
  CCourse* race = run.raceCopy.back().get();
  race->CopyFrom(*printRace);
  run.race = race;
  for (const auto& copy : run.copies) {
    if (copy->m_pCourse == printRace) {
      // The copied runners still point at the competition's race. Pointing them at the copy makes
      // their results follow the section set below, and lets the selection recognise them by
      // comparing with `race`.
      copy->m_pCourse = race;
    } else {
      // Another race's runner is never printed and takes no part in the ranks.
      copy->m_bRankingMark = 1;
    }
  }
  const bool filtered = doc.m_bOfferMarkerSelection != 0 && !organisation.empty();
  if (filtered) {
    for (const auto& copy : run.copies) {
      // Marked before the ranking sorts, so runners of other organisations do not count in the
      // ranks. The definition's own filters act after the ranks are made.
      if (!MatchWildcard(organisation, copy->GetMarkerName())) copy->m_bRankingMark = 1;
    }
  }
  run.options = MakePrintTextOptions(doc, race);
  // A members' file that could not be read leaves the teams printed.
  if (UserPrintRun::WantsMembersFile(printRace, def)) run.relayDoc = run.membersFile;

  // The split results at the race's own section (in holds of their own), then the
  // definition's section and expression.
  race->m_strTimeExpression.clear();
  // ComputeRaceSplitTimesForRaces takes holds of its own, so this one is given up first and
  // detections can be let in meanwhile.
  lock.reset();
  doc.ComputeRaceSplitTimesForRaces(run.raceCopy, &run.copies, true);
  lock.emplace("BeginUserDefinedPrint");
  race->m_strTimeExpression.clear();
  run.finishText = def.m_strToDetector;
  if (race->HasDetectors()) {
    race->m_strTimeExpression = def.m_strTimeAdjustment;
    CIntermDesc& section = race->m_timedSection;
    // An index of -1 stands for no chosen detector. It remains for a "none" start, for the finish
    // entry, for a '*' finish and for a start entry in a race without a start detector.
    section.m_nFromDetector = -1;
    section.m_nToDetector = -1;
    if (IsStartEntry(def.m_strFromDetector)) {
      int32_t index = -1;
      std::string id;
      CChrono time;
      if (race->FindStartDetector(index, id, time) != nullptr) section.m_nFromDetector = index;
    } else if (!IsNoneEntry(def.m_strFromDetector)) {
      section.m_nFromDetector = race->GetDetectorIndex(def.m_strFromDetector);
    }
    int32_t finishPass = def.m_nToPass;
    if (!run.finishText.empty() && run.finishText[0] == '*') {
      run.star = true;
      // What follows the '*' is the detector whose passings are counted: "*A" counts at "A". The
      // section itself keeps no finish detector and its finish pass becomes 0.
      run.finishText.erase(0, 1);
      finishPass = 0;
    } else if (!IsFinishEntry(run.finishText)) {
      section.m_nToDetector = race->GetDetectorIndex(run.finishText);
    }
    section.m_nFromPass = def.m_nFromPass;
    section.m_nToPass = finishPass;
    // The split results above were made with the race's own section. They are recomputed on the
    // copies now that the definition's section and expression are in place, before ranks or order
    // depend on them.
    race->RecomputeRunnerResults(run.copies);
  } else if (!run.finishText.empty() && run.finishText[0] == '*') {
    run.star = true;
    // Without detectors there is no section to set, but the mark must still go so that the text
    // can serve as a detector id.
    run.finishText.erase(0, 1);
  }

  // The ranks, then the definition's order.
  run.sortBit = GetUserPrintSortBit(def.m_nFilter);
  // Passings and best laps are compared at the finish detector, so these two sorts need its text;
  // with an empty text the ranking sorts get no context either.
  const std::string contextText =
      run.sortBit == kUserPrintSortPassings || run.sortBit == kUserPrintSortBestLap
          ? run.finishText
          : std::string();
  const CSortContext context(contextText.c_str(), CSortContext::kDetector, 0);
  const CSortContext* rankingContext = contextText.empty() ? nullptr : &context;
  // These sorts reorder the same list, so the definition's own sort has to follow them. Time comes
  // last and is thus the order kept when no sort bit is set.
  for (const int32_t kind : {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime}) {
    static_cast<void>(ZelSortRunners(run.raceCopy, run.copies, kind, rankingContext));
  }
  for (const SortChoice& choice : kSortChoices) {
    if (choice.bit != run.sortBit) continue;
    static_cast<void>(ZelSortRunners(run.raceCopy, run.copies, choice.kind,
                                     choice.withContext ? rankingContext : nullptr));
  }

  // The selection, in print order.
  const bool landscape = run.landscape;
  // The number of grouped passings on a line; NextLine uses the same 4 and 3, and the line count
  // below holds only while they agree.
  const int32_t perLine = landscape ? 4 : 3;
  for (const auto& copy : run.copies) {
    // A limit of 0 or less means no limit. It counts admitted runners in print order, so a limit
    // of 10 on a list by time prints the ten best who pass the filters.
    if (def.m_nRunnerLimit > 0 && static_cast<int32_t>(run.items.size()) >= def.m_nRunnerLimit) {
      break;
    }
    if (copy->m_bRankingMark != 0) continue;
    const bool selected =
        copy->m_pCourse == race && AdmitsUserPrintRunner(*copy, def.m_nFilter) &&
        (def.m_strMarkerFilter.empty() ||
         MatchFilterText(copy->GetMarkerName(), def.m_strMarkerFilter)) &&
        (def.m_strSponsorFilter.empty() ||
         MatchFilterText(copy->GetSponsorName(), def.m_strSponsorFilter));
    if (!selected) {
      // Marked only after the ranking sorts, so the ranks already given still count this runner: a
      // filtered list may show ranks 2, 5 and 9.
      copy->m_bRankingMark = 1;
      continue;
    }
    run.items.push_back(copy.get());
    const int32_t passings = copy->CountNonStartPassings();
    // Rounds the grouped lines up: 9 passings at 4 a line take (9 - 1) / 4 + 1 = 3 lines.
    // Ungrouped passings take one line each.
    run.extraLines += def.m_nRelayRunner == kRelayGroupedPassings
                          ? (passings - 1) / perLine + 1
                          : passings;
  }

  const int32_t n = static_cast<int32_t>(run.items.size());
  const int32_t lines = def.m_nRelayRunner == kRelayPassingLines ||
                                def.m_nRelayRunner == kRelayGroupedPassings
                            ? n + run.extraLines
                            : n;
  const int32_t perPage = std::max(1, linesPerPage);
  // Rounds up, so 95 lines at 40 a page give 2 + 1 = 3 pages. This is a first estimate; EndPage
  // raises or lowers it when the real line positions are known.
  maxPage = n == 0 ? 0 : lines / perPage + (lines % perPage != 0 ? 1 : 0);
}

namespace {

// Puts the previous pen back, so that later drawing on the surface is unaffected.
void Rule(ui::Surface& dc, int32_t left, int32_t right, int32_t y) {
  const ui::Pen pen = dc.SelectPen({0, 1, ui::PenStyle::Solid});
  dc.DrawLine({left, y}, {right, y});
  dc.SelectPen(pen);
}

// The definition as the competition holds it now, else the copy taken at the command.
const CPrPerso& CurrentDefinition(const CPrintFrame& frame, const UserPrintRun& run) {
  // The key is only compared with the prints the competition holds and never followed, so a print
  // deleted since the command falls through to the run's copy. The returned reference may belong
  // to the competition, so the caller must hold the lock while using it.
  if (const CRimboDoc* doc = frame.GetDocument()) {
    for (const auto& print : const_cast<CRimboDoc*>(doc)->GetCustomPrints()) {
      if (print.get() == frame.GetUserPrintKey()) return *print;
    }
  }
  return run.definition;
}

// A passing of -1 makes the next line a runner's own line. The previous time is cleared so that
// the next runner's first lap is not measured from this runner's last passing.
void NextItem(UserPrintRun& run) {
  ++run.at.cursor;
  run.at.ordinal = -1;
  run.at.passing = -1;
  run.at.previous.Clear();
  run.at.hasPrevious = false;
}

// Grouped passings are printed for any kind of race, single passing lines only when relay members
// can be looked up.
bool PassingLinesMode(const UserPrintRun& run) {
  const int32_t mode = run.definition.m_nRelayRunner;
  if (mode == kRelayGroupedPassings) return true;
  return mode == kRelayPassingLines && run.HasRelayMembers();
}

// The first passing at a detector of the race that is not a start detector: the passing lines
// begin there, and any passing after it is printed, one at no detector of the race as an error
// line (counting back from the end would skip passings before such a one).
int32_t FirstNonStartPassing(const CRunner& runner) {
  // Gives the number of passings when there is no race or no passing qualifies, an index that must
  // not be read. NextLine asks only when the runner has passings beyond the start.
  const CCourse* race = runner.m_pCourse;
  for (size_t i = 0; race != nullptr && i < runner.m_passings.size(); ++i) {
    const int32_t index = race->GetDetectorIndex(runner.m_passings[i]->m_strDetector);
    const CDozDetector* detector = race->GetDetectorInUse(index);
    if (detector != nullptr && !detector->IsStart()) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(runner.m_passings.size());
}

// The next line of the print from where the run stands: a runner's line or a passing line.
void NextLine(UserPrintRun& run, CPrintLine& line) {
  // Works as a small state machine on run.at: a negative passing prints the runner's line, another
  // value prints from that passing on. It moves the position past what it formatted, so a page may
  // end between two passings and the next page resumes there. The cursor must be below the number
  // of items.
  const CRunner& runner = *run.items[static_cast<size_t>(run.at.cursor)];
  if (run.at.passing < 0) {
    FormatUserDefinedLine(run, &runner, run.at.cursor + 1, run.layout, line);
    const int32_t nonStart = runner.CountNonStartPassings();
    if (PassingLinesMode(run) && nonStart > 0) {
      // The ordinal counts printed passing lines from 0, while `passing` is an index into
      // m_passings. With one start passing in front, the first line has ordinal 0 and passing 1.
      run.at.ordinal = 0;
      run.at.passing = FirstNonStartPassing(runner);
      run.at.previous.Clear();
      run.at.hasPrevious = false;
    } else {
      NextItem(run);
    }
    return;
  }
  const auto count = static_cast<int32_t>(runner.m_passings.size());
  const CCourse* race = runner.m_pCourse;
  const CChrono start = race != nullptr ? race->m_startTime : CChrono();
  if (run.definition.m_nRelayRunner == kRelayGroupedPassings) {
    const int32_t perLine = run.landscape ? 4 : 3;
    std::vector<GroupedPassing> group;
    for (int32_t k = 0; k < perLine && run.at.passing < count; ++k) {
      const CIntermChrono& passing = *runner.m_passings[static_cast<size_t>(run.at.passing)];
      GroupedPassing entry;
      entry.number = run.at.passing + 1;
      CChrono clock;
      if (runner.GetPassingRaceTime(passing, clock)) {
        entry.timed = true;
        entry.raceTime = clock - start - runner.m_handicap;
        // The previous time is zero at a runner's first passing, so the first lap is the whole
        // race time; race times of 10:00 and 19:30 give laps of 10:00 and 9:30.
        entry.lap = entry.raceTime - run.at.previous;
        run.at.previous = entry.raceTime;
        run.at.hasPrevious = true;
      }
      CChrono time;
      CFullRanges ranks;
      CDeltaChronos gaps;
      // The place is computed among the print's copies at this passing's detector; when no ranks
      // can be made the entry keeps its initial place.
      if (runner.ComputePassingRanks(run.copies, false, false, false, passing.m_strDetector,
                                     GetPassingOrdinal(runner.m_passings, &passing), time, ranks,
                                     gaps)) {
        entry.place = ranks.m_nGeneral;
      }
      group.push_back(entry);
      ++run.at.passing;
    }
    FormatGroupedPassingsLine(run, group, line);
    if (run.at.passing >= count) NextItem(run);
    return;
  }
  // One passing of a relay team.
  const CIntermChrono& passing = *runner.m_passings[static_cast<size_t>(run.at.passing)];
  // A passing under the team's own bib does not tell which member passed, so no lookup is made
  // here; the member is derived from the order of passings below.
  const CRunner* member =
      passing.m_nNumber != runner.m_nBib ? run.FindMember(passing.m_nNumber) : nullptr;
  CDetectionDetail detail;
  ComputeRunnerPassageDetail(runner, passing.m_nNumber, run.at.passing, detail);
  CChrono clock;
  // A passing without time leaves the previous time to the next lap.
  CChrono elapsed = run.at.previous;
  if (runner.GetPassingRaceTime(passing, clock)) {
    elapsed = clock - start - runner.m_handicap;
    const CChrono lap = elapsed - run.at.previous;
    const bool best = FindBestLapIndex(runner) == run.at.passing;
    if (member != nullptr) {
      FormatRelayPassingLine(run, member, lap, elapsed, best, run.at.ordinal + 1, &detail, line);
    } else if (passing.m_nNumber == runner.m_nBib) {
      // Takes the members in turn: the first printed passing, ordinal 0, belongs to position 1 of
      // the team, the next to position 2. No detail is passed on, since it was computed for the
      // team's bib.
      const CRunner* indexed = run.FindMember(ComputeRelayMemberBib(
          runner.m_nBib, run.at.ordinal + 1, race != nullptr ? race->m_nRelayNumbering : 2));
      FormatRelayPassingLine(run, indexed, lap, elapsed, best, run.at.passing + 1, nullptr,
                             line);
    } else {
      // The passing carries a bib that no member has. The line then shows question marks for the
      // name and the number from the detail, so that the passing is still seen.
      FormatRelayPassingLine(run, nullptr, lap, elapsed, best, run.at.passing + 1, &detail,
                             line);
    }
  } else {
    FormatErrorLine("No chrono found...", line);
  }
  if (run.at.passing + 1 < count) {
    ++run.at.ordinal;
    ++run.at.passing;
    // After an untimed passing this is still the last known time: with 10:00, no time and 30:00,
    // the third passing shows a lap of 20:00.
    run.at.previous = elapsed;
    run.at.hasPrevious = true;
  } else {
    NextItem(run);
  }
}

// Takes the name and distance text from the competition's race, but the section label and timed
// distance from the print's copy, because only the copy carries the definition's section.
std::string MakeTitle(const CRimboDoc& doc, const UserPrintRun& run, const CCourse* realRace) {
  std::string title = doc.m_strCompetitionName;
  if (realRace != nullptr) {
    title += " - " + realRace->m_strName + " (" + realRace->GetDistanceText() + ")";
    if (!doc.m_strCompetitionDate.empty()) {
      title += " - " + FormatDateLong(doc.m_strCompetitionDate);
    }
  }
  title += "\n" + run.definition.m_strTitle;
  if (doc.m_bOfferMarkerSelection != 0 && !run.organisation.empty()) {
    title += SpaceOutText(" - ORG: " + run.organisation);
  }
  const CCourse* race = run.race;
  if (race != nullptr && race->HasDetectors()) {
    if (race->IsTimedFromDetector()) {
      title += " - " + LoadResString(32938, "TEMPS CALCULES") + " - " +
               race->GetTimedSectionLabel();
    }
    // Lists by passings or best lap have a distance that depends on each runner's count, so no
    // common one is put in the title.
    if (run.sortBit != kUserPrintSortPassings && run.sortBit != kUserPrintSortBestLap) {
      std::string separator = LoadResString(10000, ".");
      if (separator.empty()) separator = ".";
      std::string distance = FormatString("%.3lf", race->GetTimedDistance());
      const size_t dot = distance.find('.');
      // The point is replaced by the language's separator: 10.5 km is formatted as "10.500" and
      // becomes "10,500" where the separator is a comma.
      if (dot != std::string::npos) distance.replace(dot, 1, separator);
      title += " - " + distance + " km";
    }
  }
  return title;
}

// Fills the shared run from the frame, then makes the columns, title and footer. The definition
// and orientation are stored first because BeginUserDefinedPrint reads both from the run.
void BeginPrintUserDefined(CPrintFrame& frame, ui::Surface&, ui::PrintInfo& info) {
  UserPrintRun& run = GetUserPrintRun();
  CRimboDoc* doc = frame.GetDocument();
  const CPrPerso* definition = frame.GetUserPrintDefinition();
  if (doc == nullptr || definition == nullptr) {
    run.Reset();
    info.SetMaxPage(0);
    return;
  }
  run.definition = *definition;
  run.landscape = frame.WantsLandscape();
  CCourse* printRace = frame.GetPrintRace();
  CPageModel& model = GetPageModel();
  int32_t maxPage = 0;
  BeginUserDefinedPrint(run, *doc, printRace, frame.GetOrganisationFilter(),
                        model.LinesPerPage(info, kPageReserve), maxPage);
  info.SetMaxPage(maxPage);
  if (printRace == nullptr) return;
  // Taken only now, since BeginUserDefinedPrint manages its own holds. It covers the look at the
  // competition's prints and the statistics over its runner list.
  CDocLocker lock("BeginPrintUserDefined");
  // The columns as the competition holds them now (the print may have been edited or deleted
  // since the command), the other values as copied then.
  CPrPerso columns = run.definition;
  const CPrPerso& current = CurrentDefinition(frame, run);
  columns.m_bHasLayoutText = current.m_bHasLayoutText;
  columns.m_strLayoutText = current.m_strLayoutText;
  run.layout = GetPrintColumnsUserDefined(*doc, columns, run.race, model.GetMeasuredWidths());
  run.title = MakeTitle(*doc, run, printRace);
  // The statistics are taken over the competition's runners, not over the print's copies, with the
  // marker filter as the only choice of the definition passed on.
  run.footer = printRace->GetStatisticsText(doc->GetRunnerList(), run.definition.m_strMarkerFilter);
}

// Sets run.at to where `page` begins. pageStarts[i] is the start of page i + 1; a start not yet
// known is found by laying out the pages before it, so pages can be asked for in any order.
void PositionPage(CPrintFrame& frame, ui::Surface& dc, const ui::PrintInfo& pageStart,
                  UserPrintRun& run, int32_t page) {
  const auto n = static_cast<int32_t>(run.items.size());
  if (run.pageStarts.empty()) run.pageStarts.push_back(UserPrintRun::Position());
  const auto wanted = static_cast<size_t>(std::max(1, page));
  while (run.pageStarts.size() < wanted) {
    const size_t known = run.pageStarts.size();
    if (run.pageStarts.back().cursor >= n) {
      // Pages past the end get a start at n, so that they draw no lines and need no measuring.
      UserPrintRun::Position end;
      end.cursor = n;
      run.pageStarts.push_back(end);
      continue;
    }
    // Measures the last page whose start is known, which relies on EndPage to add the next start.
    // With two starts known and page 4 wanted, page 2 is measured, then page 3.
    LayOutPagesForMeasure(frame, dc, pageStart, static_cast<int32_t>(known),
                          static_cast<int32_t>(known));
    // If measuring added no start, going on would loop forever; the last known start is used
    // instead.
    if (run.pageStarts.size() == known) break;
  }
  // Set after the loop because measuring moves run.at as well.
  run.at = run.pageStarts[std::min(wanted, run.pageStarts.size()) - 1];
}

// Records where the next page begins and corrects the page count, so it must run after the page's
// last line has moved run.at.
void EndPage(UserPrintRun& run, ui::PrintInfo& info) {
  const auto n = static_cast<int32_t>(run.items.size());
  const int32_t page = std::max(1, info.currentPage);
  // Only the first layout of a page adds the next start; printing the page again leaves the list
  // as it is.
  if (run.pageStarts.size() == static_cast<size_t>(page)) run.pageStarts.push_back(run.at);
  if (run.at.cursor < n) {
    // Runners remain, so at least one more page is needed even if the estimate said otherwise.
    if (info.GetMaxPage() <= page) info.SetMaxPage(page + 1);
    return;
  }
  // The list is finished: the count becomes the last page that began with a runner left. An
  // estimate of 5 drops to 3 if pages 1 to 3 began before the end. An empty list still gives 1.
  int32_t last = 1;
  for (size_t i = 0; i < run.pageStarts.size() && i < static_cast<size_t>(page); ++i) {
    if (run.pageStarts[i].cursor < n) last = static_cast<int32_t>(i) + 1;
  }
  info.SetMaxPage(last);
}

void PrintPageUserDefined(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  UserPrintRun& run = GetUserPrintRun();
  const CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr || run.race == nullptr) return;
  // Copied before the margins are changed below, because PositionPage lays out earlier pages from
  // it and they would otherwise be indented twice.
  const ui::PrintInfo pageStart = info;
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  info.drawRect.left += 2 * model.GetCharUnit();
  info.drawRect.right -= 3 * model.GetCharUnit();
  model.PrintPageHeader(dc, info, run.race, run.title, run.footer, run.race->HasDetectors(),
                        false);
  PositionPage(frame, dc, pageStart, run, info.currentPage);
  const auto n = static_cast<int32_t>(run.items.size());
  // Read after the page header has been printed, so the list starts from the rectangle as it
  // stands then.
  const platform::Rect r = info.drawRect;
  int32_t y = r.top;
  CPrintLine line;
  // The heading is drawn only if runners remain and there is room for it, which keeps a page past
  // the end free of an empty table.
  if (run.at.cursor < n && y + lh / 2 + lh < r.bottom) {
    Rule(dc, r.left, r.right, y);
    y += q;
    model.SelectBoldFont(dc);
    FormatUserDefinedLine(run, nullptr, 0, run.layout, line);
    model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, 0, true, &line.GetItems());
    model.SelectNormalFont(dc);
    y += lh + q;
    Rule(dc, r.left, r.right, y);
    y += q;
    int32_t index = 0;
    // The quarter line kept at the bottom leaves room for the closing rule.
    while (run.at.cursor < n && y + q + lh < r.bottom) {
      NextLine(run, line);
      model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, index++, false,
                               &line.GetItems());
      y += lh;
    }
    y += q;
    Rule(dc, r.left, r.right, y);
  }
  EndPage(run, info);
}

void EndPrintUserDefined(CPrintFrame&, ui::Surface&, ui::PrintInfo&) {
  // The members' file stays for the next copy of the same command.
  GetUserPrintRun().Reset();
}

}  // namespace

// The operations receive nothing but the frame, the surface and the print info, so what one
// prepares for the next goes through GetUserPrintRun.
void InstallUserDefinedPrint(CPrintFrame& frame) {
  frame.SetKind(
      kPrintUserDefined,
      {BeginPrintUserDefined, PrintPageUserDefined, EndPrintUserDefined,
       [](CPrintFrame& f, ui::Surface& dc, ui::PrintInfo& info) { f.CountPages(dc, info); },
       true});
}

// Gives the text of menu entry k, counted from 0. Without stored prints the first entry shows a
// placeholder and the others are empty, as are entries past the last print.
std::string GetPrintPersoEntryText(CRimboDoc* doc, int32_t k) {
  if (k < 0 || k >= kMaxPrintPersoEntries) return {};
  const size_t count = doc != nullptr ? doc->GetCustomPrints().size() : 0;
  if (count == 0) {
    return k == 0 ? LoadResString(32323, "<impression personnalisée>") : std::string();
  }
  if (static_cast<size_t>(k) >= count) return {};
  if (k == kMaxPrintPersoEntries - 1 && count > static_cast<size_t>(kMaxPrintPersoEntries)) {
    // Told once for each count: the menu is built again at every opening.
    static size_t told = 0;
    if (told != count) {
      told = count;
      static_cast<void>(LogMessage(
          LOG_WARNING, "OnUpdatePrintPersoList: %d user-defined prints, the first %d are listed",
          "OnUpdatePrintPersoList : %d impressions personnalisées, les %d premières sont listées",
          static_cast<int>(count), kMaxPrintPersoEntries));
    }
  }
  return doc->GetCustomPrints()[static_cast<size_t>(k)]->m_strTitle;
}

// Also disables the placeholder entry, since k = 0 is not below a count of 0, and disables the
// whole list while the competition has no runners.
bool IsPrintPersoEntryEnabled(CRimboDoc* doc, int32_t k) {
  return doc != nullptr && k >= 0 && static_cast<size_t>(k) < doc->GetCustomPrints().size() &&
         !doc->GetRunnerList().empty();
}

// Runs the print of a menu entry: the questions come first, then the members' file, then the print
// itself. Declining a question ends the command before anything is loaded.
void OnPrintPersoList(CPrintFrame& frame, int32_t id) {
  CRimboDoc* doc = frame.GetDocument();
  const int32_t k = id - ID_PRINT_PERSO_LIST;
  if (doc == nullptr || k < 0 || static_cast<size_t>(k) >= doc->GetCustomPrints().size()) {
    static_cast<void>(AppMessageBox("OnPrintPersoList: Perso Flags Not Found !!!", ui::MB_OK));
    return;
  }
  if (!frame.SelectPrintRaceAndOrganisation(false)) return;
  // The questions may have changed the competition's prints: looked up again.
  if (static_cast<size_t>(k) >= doc->GetCustomPrints().size()) return;
  const CPrPerso* print = doc->GetCustomPrints()[static_cast<size_t>(k)].get();
  frame.SetType(kPrintUserDefined);
  // The print is handed over both as the key that CurrentDefinition later compares and as the
  // definition whose values the begin step reads.
  frame.SetUserPrint(print, print);
  if (!AskCopies(frame)) return;
  const CPrPerso definition = *frame.GetUserPrintDefinition();

  // The members' file is read before any lock is taken: its messages may come on screen.
  std::unique_ptr<CRimboDoc> members;
  const CCourse* race = frame.GetPrintRace();
  if (UserPrintRun::WantsMembersFile(race, definition)) {
    members = doc->LoadDocument(race->m_strRelayMembersFile);
  }
  UserPrintRun& run = GetUserPrintRun();
  // The run only borrows the document; `members` owns it and has to outlive the call to PrintType.
  // A null pointer, when no file is wanted or it could not be loaded, is accepted.
  run.membersFile = members.get();

  // The job takes the print's title as its list name (CPrintFrame::GetJobName).
  frame.PrintType(kPrintUserDefined);
  // The run outlives this function but the document does not, so both borrowed pointers are
  // cleared before `members` is destroyed on return.
  run.membersFile = nullptr;
  run.relayDoc = nullptr;
}
