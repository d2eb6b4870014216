/*
 * Prints the general ranking and the ranking by category, and supplies their column layouts,
 * titles and the test of who is listed. A begin step copies the runners, filters and ranks the
 * copies, collects pointers to the chosen ones and sets the page count. The page steps then walk
 * those pointers with a cursor that carries on from one page to the next, and the end step
 * releases the rows. Each ranking keeps its state in a static run of its own. Handicaps,
 * categories and marks are changed on the copies, so preparation must finish before a page is
 * drawn.
 */
#include "printing/ranking_lists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "printing/column_keywords.h"
#include "printing/page_model.h"
#include "printing/print_frame.h"
#include "printing/print_items.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"

namespace {

constexpr int32_t kRankingListsPageReserve = 8;

struct RankingRun {
  // Holds the copies, the list of items to print and the cursor. The items point into the copies,
  // so they must be collected anew whenever the copies are replaced.
  CListPrintRun rows;
  CPrintColumnList layout;
  RunnerTextOptions options;
  // Not owned, and reset when the run ends. Null is accepted: the titles then name no race and the
  // footer stays empty.
  const CCourse* race = nullptr;
  RankingPageTexts texts;
  // General ranking.
  bool separate = false;
  // Set only together with separate, so code that tests this flag need not test the other.
  bool pageBreak = false;
  // Category ranking.
  bool podiumExclusion = false;
  // The number of runners listed per category and sex; 0 means no limit.
  int32_t categoryLimit = 0;
  bool categoryBreak = false;
};

// Kept apart from the category run, so that beginning or ending one ranking leaves the rows of the
// other alone.
RankingRun& GeneralRun() {
  static RankingRun run;
  return run;
}
RankingRun& CategoryRun() {
  static RankingRun run;
  return run;
}

std::string DecimalSeparator() {
  std::string separator = LoadResString(10000, ".");
  return separator.empty() ? std::string(".") : separator;
}

bool RankingListsIsOrganisationFiltered(const CRimboDoc& doc, const CPrintFrame& frame) {
  // A filter text alone is not enough: the document must also offer the marker selection,
  // otherwise the filter is ignored.
  return doc.m_bOfferMarkerSelection != 0 && !frame.GetOrganisationFilter().empty();
}

// The marks of the copies outside the organisation filter.
void MarkOtherOrganisations(const CRimboDoc& doc, const CPrintFrame& frame, CRunnerList& copies) {
  const bool filtered = RankingListsIsOrganisationFiltered(doc, frame);
  for (const auto& copy : copies) {
    // A mark of 1 leaves the copy out of the list. The mark is written even when no filter
    // applies, so that no earlier value can hide a runner.
    copy->m_bRankingMark =
        filtered && !MatchWildcard(frame.GetOrganisationFilter(), copy->GetMarkerName()) ? 1 : 0;
  }
}

// What both lists prepare alike: the copies, taken in short holds of the lock, the widths of
// their columns and the texts of the title and footer, read from the copies as taken.
void RankingListsPrepareRun(RankingRun& run, CPrintFrame& frame, CRimboDoc& doc) {
  run.rows.Reset();
  run.layout.clear();
  run.race = frame.GetPrintRace();
  // The copies must exist before the widths are measured and the texts are made, since both are
  // worked out from them.
  run.rows.CopyRunnersInShortHolds(doc);
  const CRunnerList& copies = run.rows.GetCopies();
  // Stored in the page model, from where the begin steps read the widths again when they build
  // their column layout.
  GetPageModel().SetMeasuredWidths(MeasureListWidths(copies, doc.m_bWholeSeconds));
  run.options = MakePrintTextOptions(doc, run.race);
  // The footer statistics are made at this point, before the begin steps clear handicaps, replace
  // categories or rank the copies.
  run.texts = MakeRankingPageTexts(
      doc, copies, run.race,
      RankingListsIsOrganisationFiltered(doc, frame) ? frame.GetOrganisationFilter() : std::string());
}

int32_t TimeWidth(const CRimboDoc& doc) {
  // Whole seconds save one place. With fractions and the cross-country setting on, the width is 10
  // + 4 = 14.
  return (doc.m_bWholeSeconds != 0 ? 9 : 10) +
         (GetSettingBool("Settings", "CrossCountryFlag", false) ? 4 : 0);
}

// The heading row of a block, in the bold font, between two rules; y moves past them.
void RankingListsHeadingRow(CRimboDoc& doc, RankingRun& run, ui::Surface& dc, const platform::Rect& r,
                int32_t& y, CPrintLine& line) {
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  model.SelectBoldFont(dc);
  // Passing no runner asks for the column headings instead of a runner's values. The headings use
  // the same layout as the rows, so the two line up.
  FormatColumnText(doc, run.options, nullptr, run.layout, &line);
  model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, 0, true, &line.GetItems());
  model.SelectNormalFont(dc);
  // With a line height of 20 the rule lies 25 below the top of the headings and the first row
  // starts at 30.
  y += lh + lh / 4;
  DrawPrintRule(dc, r.left, r.right, y);
  y += lh / 4;
}

// The row of the runner at the cursor; y moves past it.
void RunnerRow(CRimboDoc& doc, RankingRun& run, ui::Surface& dc, const platform::Rect& r,
               int32_t& y, CPrintLine& line) {
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  // There must be a runner at the cursor. The cursor is not moved here; the page loops advance it
  // themselves after the row.
  FormatColumnText(doc, run.options, run.rows.GetCurrent(), run.layout, &line);
  model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, run.rows.GetCursor(), false,
                           &line.GetItems());
  y += lh;
}

void GroupTitle(ui::Surface& dc, const platform::Rect& r, int32_t& y, const std::string& title) {
  // Takes as much height as a heading row: one line, then a quarter line on either side of the
  // rule.
  const int32_t lh = GetPageModel().GetLineHeight();
  dc.DrawText(title, platform::Rect{r.left, y, r.right, y + lh}, ui::DT_CENTER | ui::DT_SINGLELINE);
  y += lh + lh / 4;
  DrawPrintRule(dc, r.left, r.right, y);
  y += lh / 4;
}

// --- General ranking -----------------------------------------------------------------------

void BeginPrintGeneralRanking(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  RankingRun& run = GeneralRun();
  CRimboDoc* doc = frame.GetDocument();
  // Without a document the old rows are dropped and one page is announced; the page step then
  // returns without drawing.
  if (doc == nullptr) {
    run.rows.Reset();
    info.SetMaxPage(1);
    return;
  }
  PrintRunOptions& options = frame.GetOptions();
  RankingListsPrepareRun(run, frame, *doc);
  run.separate = options.separateSexes != 0;
  run.pageBreak = run.separate && options.pageBreakBetweenSexes != 0;
  CRunnerList& copies = run.rows.GetCopies();
  if (options.ignoreHandicap != 0) {
    // Must happen before the split times are computed and the copies ranked. Only the copies lose
    // their handicap.
    for (const auto& copy : copies) copy->ClearHandicap();
  }
  MarkOtherOrganisations(*doc, frame, copies);
  CCourse* race = frame.GetPrintRace();
  doc->ComputeRaceSplitTimes(race, &copies, true);
  // Puts the copies in printing order. The loop below depends on it, because the limit keeps the
  // first runners it meets.
  RankPrintCopies(*doc, copies, race, run.separate);

  const PrintRange& range = options.range;
  const bool fromRunner = range.fromRunner && range.startTime.IsSet();
  const int32_t limit = range.limitOn ? options.rankingLimit : 0;
  std::array<int32_t, 3> perSex{};
  std::vector<CRunner*>& items = run.rows.GetItems();
  for (const auto& copy : copies) {
    // Reset before the tests, so that a copy left out of the list ends with 0.
    copy->m_wTeamRankingValue = 0;
    if (copy->m_bRankingMark != 0 || !IsSelectedForRanking(*doc, *copy, race)) continue;
    // Values above 2 share the third counter, which keeps the index inside the array.
    const size_t sex = std::min<size_t>(copy->m_wSex, 2);
    // A start time takes precedence over the limit: runners with an earlier official time are
    // skipped, and the limit is not looked at.
    if (fromRunner) {
      if (!(copy->GetOfficialTime() >= range.startTime)) continue;
    } else if (limit > 0) {
      // The limit applies to each sex when they are listed apart. A limit of 10 can then give 10
      // men and 10 women, but 10 runners in all in a common list.
      const int32_t taken = run.separate ? perSex[sex] : static_cast<int32_t>(items.size());
      if (taken >= limit) continue;
    }
    items.push_back(copy.get());
    ++perSex[sex];
    // Taken after the push, so the first runner listed gets 1. The cap keeps the value within 16
    // bits instead of letting it wrap round to 0.
    copy->m_wTeamRankingValue = static_cast<uint16_t>(std::min<size_t>(items.size(), 0xFFFF));
  }

  CPageModel& model = GetPageModel();
  run.layout = GetPrintColumnsGeneralRanking(*doc, race, model.GetMeasuredWidths(), run.separate);
  const int32_t lines = model.LinesPerPage(info, kRankingListsPageReserve);
  const int32_t count = run.rows.GetCount();
  // A first estimate from the number of rows, made before the pages are counted by CountPages.
  int32_t pages = 1;
  if (!run.separate) {
    pages = count / lines + 1;
  } else if (run.pageBreak) {
    pages = 0;
    // Each sex starts on a new page, so its pages are worked out apart, and a sex without runners
    // gets none. At 40 lines, 50 men and 10 women give 2 + 1 = 3 pages.
    for (const int32_t n : perSex) {
      if (n > 0) pages += n / lines + 1;
    }
    pages = std::max(pages, 1);
  } else {
    int32_t sexes = 0;
    for (const int32_t n : perSex) sexes += n > 0 ? 1 : 0;
    // Four lines are allowed for the title and headings of each sex. With 90 runners, two sexes
    // and 40 lines this gives (90 + 8) / 36 + 1 = 3 pages.
    pages = (count + 4 * sexes) / std::max(1, lines - 4) + 1;
  }
  info.SetMaxPage(pages);
  if (frame.CountPages(dc, info) > 0) {
    // The page range chosen applies once the pages are counted.
    const int32_t pagesCounted = info.GetMaxPage();
    // The first page must be set before the last, whose lower bound it is. With 5 pages counted, a
    // choice of 3 to 9 becomes 3 to 5, and a last page before the first becomes the first page
    // itself.
    info.SetMinPage(std::clamp(range.firstPage, 1, pagesCounted));
    info.SetMaxPage(std::clamp(range.lastPage, info.GetMinPage(), pagesCounted));
    run.rows.SetRangeEnd(info.GetMaxPage());
  }
}

void PrintPageGeneralRanking(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  RankingRun& run = GeneralRun();
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return;
  CListPrintRun& rows = run.rows;
  // Has to come before the title is built, because the title may name the sex of the runner at the
  // cursor.
  BeginListPage(frame, dc, info, rows);
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  std::string title =
      run.texts.raceTitle + "\n" + SpaceOutText(LoadResString(33058, "CLASSEMENT GENERAL"));
  title += run.texts.organisationTitle;
  // On pages given to one sex the title carries its name, so no group title is printed in the
  // body. The end test matters because there is no current runner after the last one.
  if (run.pageBreak && !rows.AtEnd()) {
    title += "  -  " + SpaceOutText(GetSexTitle(rows.GetCurrent()->m_wSex));
  }
  title += run.texts.timedTitle;
  model.PrintPageHeader(dc, info, run.race, title, run.texts.footer, run.texts.logo, false);
  PrintRunOptions& options = frame.GetOptions();
  // Read after the header has been printed, when the print info holds the area left for the body.
  const platform::Rect r = info.drawRect;
  const int32_t reserve = run.pageBreak ? 2 : 3;
  int32_t y = r.top;
  CPrintLine line;
  bool pageEnds = false;
  // Each turn prints one block: headings, preceded by a group title when the sexes share a page,
  // then rows. A block is begun only with more than four line heights left, which avoids starting
  // one at the very foot of the page.
  while (!rows.AtEnd() && !pageEnds && y + reserve * lh < r.bottom && y + 4 * lh < r.bottom) {
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    if (run.separate && !run.pageBreak) {
      GroupTitle(dc, r, y, GetSexTitle(rows.GetCurrent()->m_wSex));
    }
    RankingListsHeadingRow(*doc, run, dc, r, y, line);
    // The first row of a block is drawn without a test for room, so each block moves the cursor on
    // by at least one runner and the loops cannot stand still.
    while (true) {
      CRunner* runner = rows.GetCurrent();
      RunnerRow(*doc, run, dc, r, y, line);
      // A preview leaves these values alone. Otherwise each row overwrites them, so after the page
      // they describe the last runner printed.
      if (!info.preview) {
        options.lastStartBib = runner->m_nBib;
        options.lastFirstPage = info.currentPage;
      }
      rows.Advance();
      const CRunner* next = rows.GetCurrent();
      // The next row needs its own line and a quarter line for the closing rule: with a line
      // height of 20, y + 25 must stay above the bottom. If not, the cursor already stands on the
      // runner who opens the next page.
      if (next == nullptr || y + q + lh >= r.bottom) {
        y += q;
        DrawPrintRule(dc, r.left, r.right, y);
        break;
      }
      // A change of sex closes the block. With page breaks it also ends the page; otherwise the
      // outer loop opens the next block below if there is room.
      if (run.separate && next->m_wSex != runner->m_wSex) {
        y += q;
        DrawPrintRule(dc, r.left, r.right, y);
        pageEnds = run.pageBreak;
        break;
      }
    }
  }
  if (!info.preview && run.race != nullptr) {
    options.lastRankingFile = doc->GetPathName();
    options.lastRankingRace = run.race->m_strName;
  }
  rows.EndPage(info);
}

// --- Category ranking ----------------------------------------------------------------------

bool SameGroup(const CRunner& a, const CRunner& b) {
  // The begin step counts groups with this test and the page step splits blocks with it, so a
  // change here affects both the page count and the layout.
  return a.GetCategory() == b.GetCategory() && a.m_wSex == b.m_wSex;
}

// The category and sex of a group: as the categories table writes the name above the group's
// rows, in upper case in the title of a page given to the group.
std::string GroupName(const RankingRun& run, const CRunner& runner, bool upperCase) {
  std::string name = runner.GetCategoryName(run.options.Categories());
  if (upperCase) MakeUpperAnsi(name);
  return name + " - " + GetSexTitle(runner.m_wSex);
}

void BeginPrintCategoryRanking(CPrintFrame& frame, ui::Surface&, ui::PrintInfo& info) {
  RankingRun& run = CategoryRun();
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) {
    run.rows.Reset();
    info.SetMaxPage(1);
    return;
  }
  const PrintRunOptions& options = frame.GetOptions();
  RankingListsPrepareRun(run, frame, *doc);
  // Both the option and a count above zero are needed; with a count of zero nobody is excluded and
  // the title does not mention the podium.
  run.podiumExclusion = options.excludeGeneralPodium != 0 && options.excludeCount > 0;
  run.categoryLimit = doc->m_wCategoryRankLimit;
  run.categoryBreak = doc->m_bPageBreakBetweenCategories != 0;
  CRunnerList& copies = run.rows.GetCopies();
  MarkOtherOrganisations(*doc, frame, copies);
  if (GetSettingBool("Settings", "BUsePodiumCategory", false)) {
    for (const auto& copy : copies) {
      // Must come before the sorts and the grouping, which go by the category stored in the copy.
      copy->SetCategory(static_cast<uint16_t>(copy->GetRankingCategory(doc->GetCategories())));
    }
  }
  CCourse* race = frame.GetPrintRace();
  doc->ComputeRaceSplitTimes(race, &copies, true);
  const CCourseList& races = doc->GetRaceList();
  // The sort by category comes last and so decides the main order. The loop below compares a copy
  // with the first runner of the current group only, so runners of one group have to stand next to
  // each other.
  static_cast<void>(ZelSortRunners(races, copies, RunnerSortBySex, nullptr));
  static_cast<void>(ZelSortRunners(races, copies, RunnerSortByTime, nullptr));
  static_cast<void>(ZelSortRunners(
      races, copies,
      GetSettingBool("Settings", "BSortCategoryAgeFirst", false) ? RunnerSortByCategoryAndSex
                                                                 : RunnerSortByCategory,
      nullptr));

  CPageModel& model = GetPageModel();
  const int32_t lines = model.LinesPerPage(info, kRankingListsPageReserve);
  std::vector<CRunner*>& items = run.rows.GetItems();
  const CRunner* groupFirst = nullptr;
  int32_t position = 0;
  int32_t groups = 0;
  int32_t breakPages = 0;
  for (const auto& copy : copies) {
    copy->m_wTeamRankingValue = 0;
    if (!IsSelectedForRanking(*doc, *copy, race)) continue;
    if (copy->m_bRankingMark != 0) continue;
    // With a count of 3, ranks 1 to 3 within the sex are left out, and so is rank 0; rank 4 stays.
    // As this test comes before the positions are counted, the first runner kept in a category
    // gets position 1.
    if (run.podiumExclusion &&
        (copy->m_wSexRank == 0 || copy->m_wSexRank <= options.excludeCount)) {
      continue;
    }
    // Starts a new group at the first runner kept or when category or sex changes. Only runners
    // who passed the tests above get here, so a category left empty by them is not counted.
    if (groupFirst == nullptr || !SameGroup(*groupFirst, *copy)) {
      groupFirst = copy.get();
      position = 0;
      ++groups;
    }
    ++position;
    // Position keeps counting past the limit, but those runners are neither listed nor given a
    // value, and add no pages.
    if (run.categoryLimit > 0 && position > run.categoryLimit) continue;
    items.push_back(copy.get());
    copy->m_wTeamRankingValue = static_cast<uint16_t>(std::min(position, 0xFFFF));
    // Counts the extra pages of long groups. At 40 lines, positions 41 and 81 each add one, so a
    // group of 81 takes 3 pages together with the one counted in groups.
    if (position >= 2 && position % lines == 1) ++breakPages;
  }
  run.layout = GetPrintColumnsCategoryRanking(*doc, race, model.GetMeasuredWidths());
  const int32_t count = run.rows.GetCount();
  // Without page breaks five lines are allowed per group: 3 groups with 60 runners at 40 lines
  // give (15 + 60) / 36 + 1 = 3 pages. No count by CountPages follows here, unlike in the general
  // ranking.
  info.SetMaxPage(run.categoryBreak ? std::max(1, groups + breakPages)
                                    : (5 * groups + count) / std::max(1, lines - 4) + 1);
}

void PrintPageCategoryRanking(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  RankingRun& run = CategoryRun();
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return;
  CListPrintRun& rows = run.rows;
  BeginListPage(frame, dc, info, rows);
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  std::string title =
      run.texts.raceTitle + "\n" + SpaceOutText(LoadResString(33059, "CLASSEMENT PAR CATEGORIES"));
  if (run.podiumExclusion) title += "  - " + LoadResString(33654, "PODIUM") + " ";
  title += run.texts.organisationTitle;
  if (run.categoryLimit > 0) {
    title += "   " + FormatResString(33064, "(%d coureurs / catégorie)", run.categoryLimit);
  }
  // When a page belongs to one group, its name goes into the page title in upper case; otherwise
  // it stands above the rows of the group.
  if (run.categoryBreak && !rows.AtEnd()) {
    title += "       " + GroupName(run, *rows.GetCurrent(), true);
  }
  title += run.texts.timedTitle;
  model.PrintPageHeader(dc, info, run.race, title, run.texts.footer, run.texts.logo, false);
  const platform::Rect r = info.drawRect;
  const int32_t reserve = run.categoryBreak ? 2 : 3;
  int32_t y = r.top;
  CPrintLine line;
  bool pageEnds = false;
  while (!rows.AtEnd() && !pageEnds && y + reserve * lh < r.bottom && y + 4 * lh < r.bottom) {
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    if (!run.categoryBreak) GroupTitle(dc, r, y, GroupName(run, *rows.GetCurrent(), false));
    RankingListsHeadingRow(*doc, run, dc, r, y, line);
    while (true) {
      CRunner* runner = rows.GetCurrent();
      RunnerRow(*doc, run, dc, r, y, line);
      rows.Advance();
      const CRunner* next = rows.GetCurrent();
      const bool same = next != nullptr && SameGroup(*next, *runner);
      // With page breaks, the same group goes on while there is room, and a new group ends the
      // page even if there is room left. When the page is full, pageEnds need not be set: the
      // outer loop's own test for room fails as well.
      if (run.categoryBreak) {
        if (next != nullptr && y + q + lh < r.bottom) {
          if (same) continue;
          y += q;
          DrawPrintRule(dc, r.left, r.right, y);
          pageEnds = true;
          break;
        }
        y += q;
        DrawPrintRule(dc, r.left, r.right, y);
        break;
      }
      // Without page breaks a row needs only its own line height here, as no quarter line is put
      // before the closing rule.
      if (same && y + lh < r.bottom) continue;
      DrawPrintRule(dc, r.left, r.right, y);
      // Two empty lines separate a finished group from the next. A group that continues on the
      // next page gets none, since the page is full then.
      if (!same) y += 2 * lh;
      break;
    }
  }
  rows.EndPage(info);
}

void RankingListsEndRun(RankingRun& run) {
  run.rows.Reset();
  run.layout.clear();
  // Cleared because the race belongs to the document and is only borrowed for the run. The texts
  // and options stay until the next begin step replaces them.
  run.race = nullptr;
}

void EndPrintGeneralRanking(CPrintFrame&, ui::Surface&, ui::PrintInfo&) {
  RankingListsEndRun(GeneralRun());
}
void EndPrintCategoryRanking(CPrintFrame&, ui::Surface&, ui::PrintInfo&) {
  RankingListsEndRun(CategoryRun());
}

}  // namespace

// The leading rank follows the way the list is divided: the rank within the sex when the sexes are
// listed apart, the overall rank otherwise. Licence and organisation columns appear only when they
// are wanted and a width above zero was measured for them; the average depends on the document's
// setting alone.
CPrintColumnList GetDefaultColumnsGeneralRanking(const CRimboDoc& doc, const CCourse* printRace,
                                                 const MeasuredWidths& widths,
                                                 bool separateSexes) {
  CPrintColumnList layout;
  const bool licence = ShowsLicenceColumn(doc, printRace);
  AddPrintColumnById(layout, separateSexes ? "RG-SEX-OR-STATUS" : "RG-GAL-OR-STATUS", 33036, 4,
                     0, 0);
  AddPrintColumn(layout, "QUALIFIED", "", widths.status, 0, 0);
  AddPrintColumnById(layout, "NAME", 33035, DefaultNameColumnWidth(doc, printRace, 20), -1, 0);
  AddPrintColumn(layout, "NATION", "", 4, 0, 0);
  if (licence && widths.licence > 0) {
    AddPrintColumnById(layout, "LICENSE", 33038, widths.licence, -1, 0);
  }
  AddPrintColumnById(layout, "NUMBER", 33039, widths.bib, -1, 0);
  AddPrintColumnById(layout, "YEAR", 33044, 2, -1, 0);
  AddPrintColumnById(layout, "RG-CAT-OR-STATUS", 33036, 4, 1, 0);
  AddPrintColumnById(layout, "CAT-ABRV-AND-SEX", 33046, g_nCategoryAbbrevWidth + 1, -1, 0);
  // In a common list the rank within the sex and the sex itself need columns of their own. With
  // separate sexes the first column and the group or page title already give them.
  if (!separateSexes) {
    AddPrintColumnById(layout, "RG-SEX-OR-STATUS", 33036, 4, 1, 0);
    AddPrintColumnById(layout, "SEX", 33047, 3, -1, 0);
  }
  AddPrintColumnById(layout, "CHRONO", 33040, TimeWidth(doc), -1, 0);
  if (doc.m_bPrintAverage != 0) AddPrintColumnById(layout, "AVG", 33041, 5, -1, 0);
  if (doc.m_bPrintMarker != 0 && widths.organisation > 0) {
    AddPrintColumnById(layout, "ORG", 33050, widths.organisation, -1, 0);
  }
  AddPrintColumnById(layout, "TEAM", 33042, 50, -1, 0);
  return layout;
}

// Starts with the index within the group; the overall rank comes later, beside the time. There are
// no category or sex columns, because the rows are grouped by both and the group's name is
// printed.
CPrintColumnList GetDefaultColumnsCategoryRanking(const CRimboDoc& doc, const CCourse* printRace,
                                                  const MeasuredWidths& widths) {
  CPrintColumnList layout;
  const bool licence = ShowsLicenceColumn(doc, printRace);
  AddPrintColumnById(layout, "INDEX", 33036, 4, 0, 0);
  AddPrintColumn(layout, "QUALIFIED", "", widths.status, 0, 0);
  AddPrintColumnById(layout, "NAME", 33035, DefaultNameColumnWidth(doc, printRace, 20), -1, 0);
  AddPrintColumn(layout, "NATION", "", 4, 0, 0);
  if (licence && widths.licence > 0) {
    AddPrintColumnById(layout, "LICENSE", 33038, widths.licence, -1, 0);
  }
  AddPrintColumnById(layout, "NUMBER", 33039, widths.bib, 1, 0);
  // An empty column, one wide, that keeps the number apart from the ranking column after it.
  AddPrintColumn(layout, "", "", 1, 1, 0);
  AddPrintColumnById(layout, "RG-GAL-OR-STATUS", 33045, 4, 0, 0);
  AddPrintColumnById(layout, "CHRONO", 33040, TimeWidth(doc), -1, 0);
  if (doc.m_bPrintAverage != 0) AddPrintColumnById(layout, "AVG", 33041, 5, -1, 0);
  if (doc.m_bPrintMarker != 0 && widths.organisation > 0) {
    AddPrintColumnById(layout, "ORG", 33050, widths.organisation, -1, 0);
  }
  AddPrintColumnById(layout, "TEAM", 33042, 50, -1, 0);
  return layout;
}

CPrintColumnList GetPrintColumnsGeneralRanking(CRimboDoc& doc, const CCourse* printRace,
                                               const MeasuredWidths& widths, bool separateSexes) {
  // The default layout is built in any case and handed over as the one to fall back on.
  return GetCompetitionColumnsOr(
      doc, kPrintGeneralRanking,
      GetDefaultColumnsGeneralRanking(doc, printRace, widths, separateSexes));
}

CPrintColumnList GetPrintColumnsCategoryRanking(CRimboDoc& doc, const CCourse* printRace,
                                                const MeasuredWidths& widths) {
  return GetCompetitionColumnsOr(doc, kPrintCategoryRanking,
                                 GetDefaultColumnsCategoryRanking(doc, printRace, widths));
}

// Joins competition, race with its distance in brackets, and date with " - ". Without a race or a
// date that part is dropped together with its dash.
std::string MakeRankingRaceTitle(const CRimboDoc& doc, const CCourse* printRace) {
  std::string title = doc.m_strCompetitionName;
  if (printRace != nullptr) {
    title += " - " + printRace->m_strName + " (" + printRace->GetDistanceText() + ")";
  }
  if (!doc.m_strCompetitionDate.empty()) title += " - " + FormatDateLong(doc.m_strCompetitionDate);
  return title;
}

std::string MakeTimedSectionTitle(const CCourse* printRace) {
  // Races without detectors add nothing to the title, not even the distance.
  if (printRace == nullptr || !printRace->HasDetectors()) return {};
  std::string title;
  if (printRace->IsTimedFromDetector()) {
    title += " - " + LoadResString(32938, "TEMPS CALCULES") + " - " +
             printRace->GetTimedSectionLabel();
  }
  char number[64];
  // The distance is added whether or not the time runs from a detector; only the label above
  // depends on that. A distance of 12.5 gives " - 12.500 km", with the point replaced when the
  // string table has another separator.
  std::snprintf(number, sizeof number, "%.3lf", printRace->GetTimedDistance());
  std::string distance(number);
  const std::string separator = DecimalSeparator();
  if (separator != ".") {
    const size_t dot = distance.find('.');
    if (dot != std::string::npos) distance.replace(dot, 1, separator);
  }
  return title + " - " + distance + " km";
}

RankingPageTexts MakeRankingPageTexts(const CRimboDoc& doc, const CRunnerList& runners,
                                      const CCourse* printRace,
                                      const std::string& organisationFilter) {
  RankingPageTexts texts;
  texts.raceTitle = MakeRankingRaceTitle(doc, printRace);
  texts.timedTitle = MakeTimedSectionTitle(printRace);
  // An empty filter means that no organisation was chosen, so callers pass an empty string when
  // the filter does not apply.
  if (!organisationFilter.empty()) {
    texts.organisationTitle = SpaceOutText(" - ORG: " + organisationFilter);
  }
  if (printRace != nullptr) {
    texts.footer = printRace->GetStatisticsText(runners, organisationFilter);
    texts.logo = printRace->HasDetectors();
  }
  return texts;
}

std::string GetSexTitle(int32_t sex) {
  // Also serves values above 1, so a sex outside the two known codes is titled as mixed.
  if (sex == 0) return LoadResString(33056, "MASCULIN");
  if (sex == 1) return LoadResString(33057, "FEMININ");
  return LoadResString(33318, "MIXTE");
}

bool IsSelectedForRanking(const CRimboDoc& doc, const CRunner& runner, const CCourse* race) {
  // Number 0 is never listed. The race is compared by address, so with no race given only runners
  // without a race can pass.
  if (runner.m_nBib == 0 || runner.m_pCourse != race) return false;
  std::string reason;
  // A classified runner must also pass CheckResult, whose reason text is not used here. Those who
  // stopped, were disqualified or did not start are listed only if the document's matching option
  // is on.
  return (runner.IsClassified() && runner.CheckResult(reason)) ||
         (runner.m_bStopped != 0 && doc.m_bIncludeGaveUp != 0) ||
         (runner.m_bDisqualified != 0 && doc.m_bIncludeDisqualified != 0) ||
         (runner.m_bStarted == 0 && doc.m_bIncludeNonStarters != 0);
}

void RankPrintCopies(const CRimboDoc& doc, CRunnerList& copies, const CCourse* printRace,
                     bool separateSexes) {
  const bool backyard = printRace != nullptr && printRace->m_nRaceType == CCourse::kBackyard;
  // The first argument is a flag made from the number 1 and not the address of an object, so it
  // must not be dereferenced. It is null for other races.
  const CSortContext context(backyard ? reinterpret_cast<const void*>(uintptr_t{1}) : nullptr, 2,
                             backyard ? 1 : 0);
  const CCourseList& races = doc.GetRaceList();
  static_cast<void>(ZelSortRunners(races, copies, RunnerSortByCategory, &context));
  // The last sort sets the main order: time for a common list, sex when the sexes are listed
  // apart. In the second case the page step needs all runners of one sex in a row, because it
  // starts a new block at each change.
  for (const int32_t kind : separateSexes ? std::array{RunnerSortByTime, RunnerSortBySex}
                                          : std::array{RunnerSortBySex, RunnerSortByTime}) {
    static_cast<void>(ZelSortRunners(races, copies, kind, &context));
  }
}

void InstallRankingLists(CPrintFrame& frame) {
  // Runs the frame's page count for the general ranking, whose page range can only be applied to
  // counted pages.
  const auto countPages = [](CPrintFrame& f, ui::Surface& dc, ui::PrintInfo& info) {
    f.CountPages(dc, info);
  };
  // Both copy the runners in short holds of the lock and rank the copies without it.
  frame.SetKind(kPrintGeneralRanking, {BeginPrintGeneralRanking, PrintPageGeneralRanking,
                                       EndPrintGeneralRanking, countPages, true});
  // No dry run for the ranking by category.
  frame.SetKind(kPrintCategoryRanking, {BeginPrintCategoryRanking, PrintPageCategoryRanking,
                                        EndPrintCategoryRanking, {}, true});
}
