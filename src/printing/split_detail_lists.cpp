/*
 * Prints three lists that show a runner's time and rank at a series of points: split detail, stage
 * detail and cumulated splits. A begin step per list copies the runners, computes or sorts their
 * results and picks the rows; shared code then counts the pages and draws them through the list's
 * row builder. A builder given a null runner makes the heading, so headings and rows pass through
 * the same assembly and keep the same columns. Each list keeps its state in a static DetailRun
 * until the end step. Column widths sit in the shared page model and have to be measured before a
 * row is built.
 */
#include "printing/split_detail_lists.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "printing/column_keywords.h"
#include "printing/page_model.h"
#include "printing/print_frame.h"
#include "printing/print_items.h"
#include "printing/ranking_lists.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

constexpr int32_t kSplitDetailListsPageReserve = 8;
// Index of the whole race's entry in the split results, the stage counters and the stage maxima,
// next to the entries of the single points.
constexpr size_t kWholeRace = 75;

// --- Rows ------------------------------------------------------------------------------------

// One point of a row: the heading's label, the runner's time and rank there.
struct PointTexts {
  std::string label;
  std::string time;
  std::string rank;
  // Without a rank the point takes two cells instead of three. Heading and runner rows must agree
  // on it, or the columns after it would shift.
  bool ranked = true;
  bool red = false;
};

// The texts of a row, heading or runner, in cell order.
struct RowTexts {
  std::string rank;
  std::string name;
  std::string nation;
  std::string licence;
  std::string bib;
  std::string categoryRank;
  std::string category;
  std::string time;
  // Drawn in the missing-stage color when the runner has fewer stages than the maximum.
  bool timeRed = false;
  // Whether the row has an average cell at all; averageText may be empty while the cell is still
  // there.
  bool average = false;
  std::string averageText;
  std::vector<PointTexts> points;
  std::string organisation;
  std::string club;
  int32_t nameWidth = 18;
};

std::string SplitDetailListsNumber(int32_t value) {
  // Large enough for -2147483648 and its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

std::string SplitDetailListsTimeText(const CRimboDoc& doc, const CChrono& time) {
  // A time that is not set gives an empty cell rather than a zero time.
  if (!time.IsSet()) return {};
  return doc.m_bWholeSeconds != 0 ? time.FormatHMS() : time.Format();
}

bool LicenceShown(const CRimboDoc& doc) {
  // The option alone is not enough: a measured width of 0 drops the column as well. The
  // organisation column follows the same rule.
  return doc.m_bPrintLicenceNumber != 0 && GetPageModel().GetMeasuredWidths().licence > 0;
}
bool OrganisationShown(const CRimboDoc& doc) {
  return doc.m_bPrintMarker != 0 && GetPageModel().GetMeasuredWidths().organisation > 0;
}

// The rank cell of a runner without a rank: why it has none.
std::string StatusText(const CRunner& runner) {
  // The order of the tests decides: a runner both stopped and disqualified shows as stopped. A
  // dash stands for one who started and has neither mark, and the last text is for runners who did
  // not start.
  if (runner.m_bStopped != 0) return LoadResString(33385, "ABD");
  if (runner.m_bDisqualified != 0) return LoadResString(33386, "DSQ");
  if (runner.m_bStarted != 0) return "-";
  return LoadResString(33389, "DNS");
}

std::string RankOrStatus(const CRunner& runner, int32_t rank) {
  // Rank 0 means that the runner has no rank.
  return rank != 0 ? SplitDetailListsNumber(rank) : StatusText(runner);
}

// The heading texts every detail list shares.
void HeadingTexts(const CRimboDoc& doc, RowTexts& texts) {
  texts.rank = LoadResString(33036, "Clt");
  texts.name = LoadResString(33035, "Nom - Prénom");
  texts.licence = LoadResString(33038, "Licence");
  texts.bib = LoadResString(33039, "Doss.");
  texts.categoryRank = LoadResString(33036, "Clt");
  texts.category = LoadResString(33046, "Cat");
  texts.time = LoadResString(33040, "Temps");
  texts.averageText = LoadResString(33041, "Moy.");
  texts.organisation = LoadResString(33050, "Org.");
  texts.club = LoadResString(33042, "Club");
  static_cast<void>(doc);
}

// The runner texts every detail list shares.
void RunnerTexts(const CRimboDoc& doc, const CRunner& runner, bool region, RowTexts& texts) {
  texts.name = runner.GetFullName(doc.m_bHideNamesRefusingPublication != 0);
  // The nation is left empty for runners of the competition's own nation.
  texts.nation = runner.m_strNation != doc.GetNation() ? runner.m_strNation : std::string();
  texts.licence = runner.Details().m_strLicense;
  texts.bib = runner.GetBibText();
  texts.category = runner.GetCategoryAbbreviation(doc.GetCategories()) + GetSexLabel(runner.m_wSex);
  texts.organisation = runner.GetMarkerName();
  texts.club = region ? runner.GetTeamNameWithRegion() : runner.GetTeamName();
}

// The texts a row of the split and stage lists starts from: the heading's, or the runner's.
RowTexts SplitRowTexts(const CRimboDoc& doc, const CRunner* runner) {
  RowTexts t;
  // This follows the option alone, not the measured width that LicenceShown also asks for.
  t.nameWidth = doc.m_bPrintLicenceNumber != 0 ? 18 : 21;
  t.average = doc.m_bPrintAverage != 0;
  if (runner == nullptr) {
    HeadingTexts(doc, t);
  } else {
    RunnerTexts(doc, *runner, doc.m_bPrintOriginInClubName != 0, t);
  }
  return t;
}

// The cells of a row: the points that do not fit in a line's cells are left out, the last
// first, and counted.
std::vector<PrintCell> AssembleRow(const DetailRowContext& context, const CRunner* runner,
                                   const RowTexts& t) {
  const CRimboDoc& doc = *context.doc;
  const MeasuredWidths& widths = GetPageModel().GetMeasuredWidths();
  const ui::Color color = PrintLineColor(runner, context.colorPrinting);
  const bool licence = LicenceShown(doc);
  const bool organisation = OrganisationShown(doc);
  std::vector<PrintCell> cells;
  // One color is chosen for the whole row; a cell flagged red replaces it with the missing-stage
  // color.
  const auto add = [&cells, color](std::string text, int32_t width, uint32_t flags,
                                   bool red = false) {
    cells.push_back(MakePrintItem(std::move(text), width, flags, red ? kMissingStageColor : color));
  };
  // Ten cells are in every row: rank, name, nation, bib, category rank, category, spacer, time,
  // closing bar and club. A cell added below must be counted here too, or the row could exceed
  // kMaxPrintCells.
  const int32_t fixed = 10 + (licence ? 1 : 0) + (t.average ? 1 : 0) + (organisation ? 1 : 0);
  int32_t room = kMaxPrintCells - fixed;
  size_t fitting = 0;
  for (const PointTexts& point : t.points) {
    // A point needs a bar, a time and, if ranked, a rank. With 20 cells of room and ranked points,
    // six fit and use 18; the seventh needs 3 and finds 2. The loop stops there even if a later
    // point needs less, so the points printed are an unbroken run from the first.
    const int32_t need = point.ranked ? 3 : 2;
    if (need > room) break;
    room -= need;
    ++fitting;
  }
  // The count goes out through the context, so that CountRunPages can read it after building a
  // heading.
  if (context.leftOut != nullptr)
    *context.leftOut = static_cast<int32_t>(t.points.size() - fitting);

  add(t.rank, 4, runner != nullptr ? ui::DT_CENTER : 0);
  add(t.name, t.nameWidth, 0);
  add(t.nation, 4, ui::DT_CENTER);
  if (licence) add(t.licence, widths.licence, 0);
  add(t.bib, widths.bib, 0);
  add(t.categoryRank, 4, ui::DT_RIGHT);
  add(t.category, g_nCategoryAbbrevWidth + 1, 0);
  add("", 2, 0);
  add(t.time, widths.time, 0, t.timeRed);
  if (t.average) add(t.averageText, 5, 0);
  // Cells are added in the order and number counted above, limited to the points found to fit.
  for (size_t i = 0; i < fitting; ++i) {
    const PointTexts& point = t.points[i];
    add("|", 1, ui::DT_CENTER);
    add(point.time, widths.time, 0, point.red);
    if (point.ranked) add(point.rank, 4, ui::DT_RIGHT, point.red);
  }
  add("|", 1, ui::DT_CENTER);
  if (organisation) add(t.organisation, widths.organisation, 0);
  add(t.club, 50, 0);
  return cells;
}

// A split slot with an empty label or a lone dash is not in use and gets no column.
bool IsSplitInUse(const CTriClassement& split) {
  return !split.m_strLabel.empty() && split.m_strLabel != "-";
}

}  // namespace

std::vector<PrintCell> BuildSplitDetailCells(const DetailRowContext& context,
                                             const CRunner* runner) {
  const CRimboDoc& doc = *context.doc;
  RowTexts t = SplitRowTexts(doc, runner);
  if (runner != nullptr) {
    const CTriChrono& whole = runner->m_splitResults[kWholeRace];
    // With the sexes separated the rank within the sex is shown. A rank of 0 falls through to the
    // status text, so a stopped runner shows why the place is missing.
    t.rank = RankOrStatus(*runner, context.separateSexes ? whole.m_nSexRank : whole.m_nRank);
    t.categoryRank = whole.m_time.IsSet() ? SplitDetailListsNumber(whole.m_nCategoryRank) : "-";
    t.time = SplitDetailListsTimeText(doc, whole.m_time);
    if (t.average) {
      // There are three outcomes: empty without a time, a dash for a runner who has a time but is
      // not classified or whose average cannot be computed, and otherwise the average.
      t.averageText = "-";
      if (!whole.m_time.IsSet()) {
        t.averageText.clear();
      } else if (runner->IsClassified()) {
        double distance = 0;
        CChrono raceTime;
        std::string average;
        std::string passings;
        if (runner->ComputeAverage(distance, raceTime, average, passings, 0)) {
          t.averageText = average;
        }
      }
    }
  }
  if (context.race != nullptr) {
    for (size_t i = 0; i < static_cast<size_t>(CCourse::kSplitCount); ++i) {
      const CTriClassement& split = context.race->m_splits[i];
      // Heading and runner rows skip the same slots, so the printed columns close up while i
      // remains the slot's index in the runner's results.
      if (!IsSplitInUse(split)) continue;
      PointTexts point;
      point.ranked = split.m_bShowRunnerRank != 0;
      if (runner == nullptr) {
        point.label = split.m_strLabel;
        point.time = split.m_strLabel;
        point.rank = LoadResString(33036, "Clt");
      } else {
        const CTriChrono& at = runner->m_splitResults[i];
        const int32_t rank = context.separateSexes ? at.m_nSexRank : at.m_nRank;
        point.time = SplitDetailListsTimeText(doc, at.m_time);
        // A point the runner has no time at shows an empty time and a dash for the rank.
        point.rank = at.m_time.IsSet() && rank != 0 ? SplitDetailListsNumber(rank) : "-";
      }
      t.points.push_back(std::move(point));
    }
  }
  return AssembleRow(context, runner, t);
}

std::vector<PrintCell> BuildStageDetailCells(const DetailRowContext& context,
                                             const CRunner* runner) {
  const CRimboDoc& doc = *context.doc;
  RowTexts t = SplitRowTexts(doc, runner);
  if (runner != nullptr) {
    // Unlike the split detail, this list takes the place from the runner's general ranking and not
    // from the whole-race split result.
    const int32_t rank = context.separateSexes ? runner->m_wSexRank : runner->m_wGeneralRank;
    t.rank = RankOrStatus(*runner, rank);
    CChrono raceTime;
    // Without an official time or a race, raceTime keeps its initial value, and the texts below
    // test it with IsSet.
    if (runner->HasOfficialTime() && runner->m_pCourse != nullptr) {
      raceTime = runner->GetOfficialTime() - runner->m_pCourse->m_startTime;
    }
    t.categoryRank = raceTime.IsSet() ? SplitDetailListsNumber(runner->m_wCategoryRank) : "-";
    t.time = SplitDetailListsTimeText(doc, raceTime);
    if (t.average) {
      // Follows the same three cases as the split detail: no time gives an empty text, an
      // unclassified runner a dash.
      t.averageText = !raceTime.IsSet()        ? std::string()
                      : runner->IsClassified() ? runner->GetAverageTextForRaceDistance()
                                               : std::string("-");
    }
  }
  size_t index = 0;
  // GetCumulationEntries is not a const method, hence the cast; the entries are just read here.
  for (const auto& entry : const_cast<CRimboDoc&>(doc).GetCumulationEntries()) {
    PointTexts point;
    if (runner == nullptr) {
      // The results are found by position, so index has to advance with every entry. Entries past
      // kStageCount have no stored result and get a blank time and a dash, which keeps the row as
      // long as the heading.
      point.time = entry->m_strStageLabel;
      point.rank = LoadResString(33036, "Clt");
    } else if (index < static_cast<size_t>(CRunner::kStageCount)) {
      const CFullChrono& stage = runner->m_stageResults[index];
      point.time = SplitDetailListsTimeText(doc, stage.m_time);
      point.rank =
          stage.m_time.IsSet() && stage.m_nRank != 0 ? SplitDetailListsNumber(stage.m_nRank) : "-";
    } else {
      point.rank = "-";
    }
    t.points.push_back(std::move(point));
    ++index;
  }
  return AssembleRow(context, runner, t);
}

std::vector<PrintCell> BuildCumulatedSplitCells(const DetailRowContext& context,
                                                const CRunner* runner) {
  const CRimboDoc& doc = *context.doc;
  // Starts from empty texts instead of SplitRowTexts, so average stays false and this list has no
  // average column.
  RowTexts t;
  t.nameWidth = 18;
  if (runner == nullptr) {
    HeadingTexts(doc, t);
    t.nation = "Nat";
  } else {
    RunnerTexts(doc, *runner, true, t);
    const CFullChrono& whole = runner->m_wholeCumulation;
    // No status text is needed here, since the begin step lists runners with a cumulated time and
    // no others.
    t.rank = SplitDetailListsNumber(context.separateSexes ? whole.m_nSexRank : whole.m_nRank);
    t.categoryRank =
        whole.m_time.IsSet() ? SplitDetailListsNumber(whole.m_nCategoryRank) : std::string();
    t.time = SplitDetailListsTimeText(doc, whole.m_time);
    // A runner counted in 3 stages where the maximum is 4 gets a red time. The maxima come from
    // ComputeCumulatedSplitTimes, which has to run before the rows are built.
    t.timeRed = runner->m_stageCounters[kWholeRace] < context.maxStages[kWholeRace];
  }
  if (context.race != nullptr) {
    for (size_t i = 0; i < static_cast<size_t>(CCourse::kSplitCount); ++i) {
      const CTriClassement& split = context.race->m_splits[i];
      // Splits left out of the ranking get no column here, although the split detail would show
      // them.
      if (split.m_bIncludeInRanking == 0 || !IsSplitInUse(split)) continue;
      PointTexts point;
      if (runner == nullptr) {
        point.time = split.m_strLabel;
        point.rank = LoadResString(33036, "Clt");
      } else {
        const CTriChrono& at = runner->m_splitResults[i];
        point.time = SplitDetailListsTimeText(doc, at.m_time);
        // The point keeps its three cells even when its rank is not to be shown; the rank cell
        // then stays empty.
        if (at.m_time.IsSet() && split.m_bShowRunnerRank != 0 && at.m_nRank != 0) {
          point.rank = SplitDetailListsNumber(at.m_nRank);
        }
        point.red = runner->m_stageCounters[i] < context.maxStages[i];
      }
      t.points.push_back(std::move(point));
    }
  }
  return AssembleRow(context, runner, t);
}

namespace {

// --- Runs ------------------------------------------------------------------------------------

using RowBuilder = std::function<std::vector<PrintCell>(const DetailRowContext&, const CRunner*)>;

// The state of one list from its begin step to its end step. The context's leftOut pointer refers
// to the member of the same run, so a prepared run must not be copied or moved elsewhere.
struct DetailRun {
  CListPrintRun rows;
  DetailRowContext context;
  RowBuilder build;
  std::string raceTitle;
  std::string listTitle;
  std::string organisationTitle;
  std::string footer;
  bool logo = false;
  int32_t leftOut = 0;
};

// Gives each list its own static run, so preparing one does not disturb another. A type other than
// the first two gets the cumulated run, so callers must pass one of the three list types.
DetailRun& RunOf(int32_t type) {
  static DetailRun split;
  static DetailRun stage;
  static DetailRun cumulated;
  return type == kPrintSplitDetail ? split : type == kPrintStageDetail ? stage : cumulated;
}

// The status line while the list prepares; empty: the default text.
void Status(const CRimboDoc& doc, const std::string& text) {
  // A competition without windows has no status line, and the text is then dropped.
  if (IDocumentWindows* windows = doc.GetWindows()) windows->SetStatusText(text);
}

bool SplitDetailListsIsOrganisationFiltered(const CRimboDoc& doc, const CPrintFrame& frame) {
  // The filter counts when the competition offers the choice and the frame holds a filter text;
  // either alone leaves the list complete.
  return doc.m_bOfferMarkerSelection != 0 && !frame.GetOrganisationFilter().empty();
}

// What the three lists prepare alike: the copies, taken in short holds of the lock, the widths
// of their columns, the texts of the title and footer (the statistics of the runners as
// copied), the copies' organisation marks.
void SplitDetailListsPrepareRun(DetailRun& run, CPrintFrame& frame, CRimboDoc& doc,
                                const std::string& listTitle) {
  run.rows.Reset();
  run.leftOut = 0;
  const CCourse* race = frame.GetPrintRace();
  // The context starts afresh so that the stage maxima of an earlier print do not carry over.
  run.context = DetailRowContext{};
  run.context.doc = &doc;
  run.context.race = race;
  run.context.separateSexes = doc.m_bSeparateSexes != 0;
  run.context.colorPrinting = g_bColorPrinting;
  run.context.leftOut = &run.leftOut;
  // The copies come first because the widths, the footer and the marks below are all worked out
  // from them.
  run.rows.CopyRunnersInShortHolds(doc);
  const CRunnerList& copies = run.rows.GetCopies();
  // AssembleRow reads these widths back from the page model, so measuring another list in between
  // would change this one's columns.
  GetPageModel().SetMeasuredWidths(MeasureListWidths(copies, doc.m_bWholeSeconds));
  const bool filtered = SplitDetailListsIsOrganisationFiltered(doc, frame);
  run.footer = race != nullptr ? race->GetStatisticsText(
                                     copies,
                                     filtered ? frame.GetOrganisationFilter() : std::string())
                               : std::string();
  // A mark of 1 takes a copy out of the list: the begin steps skip it when they pick the rows. The
  // marks are set on the copies, so the competition's runners keep their own.
  for (const auto& copy : copies) {
    copy->m_bRankingMark =
        filtered && !MatchWildcard(frame.GetOrganisationFilter(), copy->GetMarkerName()) ? 1 : 0;
  }
  run.raceTitle = MakeRankingRaceTitle(doc, race);
  run.listTitle = SpaceOutText(listTitle);
  run.organisationTitle =
      filtered ? SpaceOutText(" - ORG: " + frame.GetOrganisationFilter()) : std::string();
  run.logo = race != nullptr && race->HasDetectors();
}

// A new run of the list: null (one empty page) without a competition.
CRimboDoc* SplitDetailListsStartRun(DetailRun& run, CPrintFrame& frame, ui::PrintInfo& info,
                    const std::string& listTitle, RowBuilder build) {
  CRimboDoc* doc = frame.GetDocument();
  // Cleared before the check, so that without a competition the page step finds no rows of an
  // earlier print.
  run.rows.Reset();
  if (doc == nullptr) {
    info.SetMaxPage(1);
    return nullptr;
  }
  SplitDetailListsPrepareRun(run, frame, *doc, listTitle);
  run.build = std::move(build);
  return doc;
}

// The page count as the rows stand (raised by the pages when short), the dry run, the range.
void CountRunPages(DetailRun& run, CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  // The begin steps have already returned when there is no document, so the pointer is not null
  // here.
  CRimboDoc& doc = *frame.GetDocument();
  // Every row has the points of the heading: the points a line cannot hold are told once.
  static_cast<void>(run.build(run.context, nullptr));
  if (run.leftOut > 0) {
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "Split detail: %d points do not fit in a printed line and are left out",
               "Détail des temps : %d points ne tiennent pas dans une ligne imprimée et sont omis",
               run.leftOut);
  }
  // At least one line a page, because the count is used as a divisor below.
  const int32_t lines =
      std::max(1, GetPageModel().LinesPerPage(info, kSplitDetailListsPageReserve));
  int32_t pages = 0;
  if (run.context.separateSexes) {
    // With the sexes separated each starts on a new page. At 40 lines a page, 85 and 30 runners
    // take 85 / 40 + 1 = 3 and 30 / 40 + 1 = 1 pages, four in all. An exact multiple counts one
    // page more than its rows fill.
    std::array<int32_t, 3> perSex{};
    // Sex values from 2 up share one slot, the same grouping as in the sort and at the page
    // breaks.
    for (const CRunner* runner : run.rows.GetItems()) ++perSex[std::min<size_t>(runner->m_wSex, 2)];
    for (const int32_t n : perSex) {
      if (n > 0) pages += n / lines + 1;
    }
  } else {
    pages = run.rows.GetCount() / lines + 1;
  }
  info.SetMaxPage(std::max(1, pages));
  Status(doc, LoadResString(33008, "Préparation de l'impression"));
  // The page maximum has to be set before this trial run, and it may be different afterwards, so
  // it is read again below.
  const bool counted = frame.CountPages(dc, info) > 0;
  Status(doc, {});
  if (counted) {
    const PrintRange& range = frame.GetOptions().range;
    // The chosen last page can lower the maximum but not raise it, and at least one page remains.
    info.SetMaxPage(std::min(info.GetMaxPage(), std::max(1, range.lastPage)));
  }
}

// Whether a copy of the print race takes part, from the start runner on when asked.
bool TakesPart(const CRimboDoc& doc, CPrintFrame& frame, const CRunner& copy) {
  if (copy.m_bRankingMark != 0 || !IsSelectedForRanking(doc, copy, frame.GetPrintRace())) {
    return false;
  }
  // The start limit applies when it is asked for and a start time is set. A runner with exactly
  // the start time stays in the list.
  const PrintRange& range = frame.GetOptions().range;
  return !(range.fromRunner && range.startTime.IsSet()) ||
         copy.GetOfficialTime() >= range.startTime;
}

// A race timed by hand has no split results to compute: the result of the whole race comes
// from each copy's official result, ranked among the copies as the general ranking ranks them.
// A runner who stopped or was disqualified has no result: its row shows why.
void FillResultsTimedByHand(const CRimboDoc& doc, CRunnerList& copies, const CCourse& race,
                            bool separateSexes) {
  // Ranking has to come first, because the loop below copies the ranks it leaves on the runners.
  RankPrintCopies(doc, copies, &race, separateSexes);
  for (const auto& copy : copies) {
    // Copies of other races and those taken out by the organisation filter keep the split results
    // they have.
    if (copy->m_pCourse != &race || copy->m_bRankingMark != 0) continue;
    if (!copy->IsClassified()) {
      // Removing the entry keeps an earlier whole-race result from printing beside the runner's
      // status.
      copy->m_splitResults.Erase(kWholeRace);
      continue;
    }
    CTriChrono& whole = copy->m_splitResults[kWholeRace];
    // The official time is a time of day, so the start of the race is taken off: 10:45:00 after a
    // 9:30:00 start gives 1:15:00.
    whole.m_time = copy->GetOfficialTime() - race.m_startTime;
    whole.m_nRank = copy->m_wGeneralRank;
    whole.m_nSexRank = copy->m_wSexRank;
    whole.m_nCategoryRank = copy->m_wCategoryRank;
  }
}

void BeginPrintSplitDetail(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  DetailRun& run = RunOf(kPrintSplitDetail);
  CRimboDoc* doc = SplitDetailListsStartRun(run, frame, info, LoadResString(33061, "DETAIL TEMPS  INTERMEDIAIRES"),
                            BuildSplitDetailCells);
  if (doc == nullptr) return;
  CRunnerList& copies = run.rows.GetCopies();
  // The rows keep the competition's order (its last ranking): the computation of the split
  // results, which sorts the copies, does not change it.
  std::vector<CRunner*> order;
  order.reserve(copies.size());
  // The pointers stay good while the list is sorted, since sorting moves the owning pointers and
  // not the runners they own.
  for (const auto& copy : copies) order.push_back(copy.get());
  CCourse* race = frame.GetPrintRace();
  // A race without detectors has its results filled in by hand; a null race goes to the split
  // computation like one with detectors.
  if (race != nullptr && !race->HasDetectors()) {
    // The step runs without the frame's lock (see InstallSplitDetailLists).
    CDocLocker lock("BeginPrintSplitDetail");
    FillResultsTimedByHand(*doc, copies, *race, run.context.separateSexes);
  } else {
    doc->ComputeRaceSplitTimes(race, &copies, true);
  }
  std::vector<CRunner*>& items = run.rows.GetItems();
  // Walks the saved order, not the copies, whose order the computation may have changed.
  for (CRunner* copy : order) {
    if (TakesPart(*doc, frame, *copy)) items.push_back(copy);
  }
  if (run.context.separateSexes) {
    // A page holds one sex: the sexes grouped, each in the competition's order.
    std::stable_sort(items.begin(), items.end(), [](const CRunner* a, const CRunner* b) {
      // Values from 2 up count as one group, exactly as PrintDetailPage compares them. A different
      // grouping here would scatter a group over several short pages.
      return std::min<uint16_t>(a->m_wSex, 2) < std::min<uint16_t>(b->m_wSex, 2);
    });
  }
  CountRunPages(run, frame, dc, info);
}

void BeginPrintStageDetail(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  DetailRun& run = RunOf(kPrintStageDetail);
  CRimboDoc* doc = SplitDetailListsStartRun(run, frame, info, LoadResString(33061, "DETAIL TEMPS  INTERMEDIAIRES"),
                            BuildStageDetailCells);
  if (doc == nullptr) return;
  // The copies were taken in short holds; the rest sorts the competition's own list.
  CDocLocker lock("BeginPrintStageDetail");
  // The competition's own list takes the category order, as the stage ranks read it.
  Status(*doc, LoadResString(32861, "Tri par Catégorie..."));
  static_cast<void>(doc->SortRunners(RunnerSortByCategory, nullptr));
  CRunnerList& copies = run.rows.GetCopies();
  const CCourseList& races = doc->GetRaceList();
  // The kind sorted last decides the main order: with separate sexes the sex sort comes last and
  // brings each sex together for the page breaks, otherwise the time sort does.
  const int32_t first = run.context.separateSexes ? RunnerSortByTime : RunnerSortBySex;
  const int32_t second = run.context.separateSexes ? RunnerSortBySex : RunnerSortByTime;
  for (const int32_t kind : {first, second}) {
    Status(*doc, kind == RunnerSortByTime ? LoadResString(32863, "Tri par Temps...")
                                          : LoadResString(32862, "Tri par Sexe..."));
    static_cast<void>(ZelSortRunners(races, copies, kind, nullptr));
  }
  Status(*doc, {});
  // The rows are picked after both sorts, so they follow the final order of the copies.
  std::vector<CRunner*>& items = run.rows.GetItems();
  for (const auto& copy : copies) {
    if (TakesPart(*doc, frame, *copy)) items.push_back(copy.get());
  }
  CountRunPages(run, frame, dc, info);
}

void BeginPrintCumulatedSplits(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  DetailRun& run = RunOf(kPrintCumulatedSplits);
  CRimboDoc* doc =
      SplitDetailListsStartRun(run, frame, info, LoadResString(33265, "CUMUL DES TEMPS"), BuildCumulatedSplitCells);
  if (doc == nullptr) return;
  // The copies were taken in short holds; the rest reads the races of the stages.
  CDocLocker lock("BeginPrintCumulatedSplits");
  CRunnerList& copies = run.rows.GetCopies();
  CCourse* race = frame.GetPrintRace();
  // Fills the cumulated results of the copies and the stage maxima in the context, on which the
  // red marks depend. The order of the copies, the start runner and the row choice below rely on
  // it too.
  doc->ComputeCumulatedSplitTimes(race, &doc->GetRaceList(), &copies, run.context.maxStages);
  if (run.context.separateSexes) {
    static_cast<void>(
        ZelSortRunners(doc->GetRaceList(), copies, RunnerSortByCumulatedTimeSex, nullptr));
  }
  // From the start runner on: the list is in cumulated order (more stages first, then the
  // cumulated time), so the start runner's place is found by its cumulated race, not by the
  // time of this stage alone.
  const PrintRange& range = frame.GetOptions().range;
  const CFullChrono* from = nullptr;
  // A start bib of 0 means that no start runner was chosen. If the bib is not found with a
  // cumulated time in this race, from stays null and the list is complete.
  if (range.fromRunner && range.startBib != 0) {
    for (const auto& copy : copies) {
      if (copy->m_nBib == range.startBib && copy->m_pCourse == race &&
          copy->m_wholeCumulation.m_time.IsSet()) {
        from = &copy->m_wholeCumulation;
        break;
      }
    }
  }
  std::vector<CRunner*>& items = run.rows.GetItems();
  for (const auto& copy : copies) {
    // Copies without a bib, of another race or taken out by the organisation filter get no row.
    if (copy->m_nBib == 0 || copy->m_pCourse != race || copy->m_bRankingMark != 0) continue;
    const CFullChrono& cumulated = copy->m_wholeCumulation;
    if (!cumulated.m_time.IsSet()) continue;
    // With a start runner at 3 stages and 2:00:00, a runner with 4 stages or with 3 stages and
    // 1:50:00 comes before and is left out. An equal result stays, so the start runner is the
    // first to be kept, and runners with fewer stages stay whatever their time.
    if (from != nullptr && cumulated.m_nStages >= from->m_nStages &&
        (cumulated.m_nStages > from->m_nStages || cumulated.m_time < from->m_time)) {
      continue;
    }
    items.push_back(copy.get());
  }
  CountRunPages(run, frame, dc, info);
}

void PrintDetailPage(DetailRun& run, CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  CListPrintRun& rows = run.rows;
  // Taken before the margins and the header change info, so that pages laid out for measuring
  // start from the same rectangle as this one.
  const ui::PrintInfo pageStart = info;
  rows.PositionPage(info.currentPage, [&frame, &dc, &pageStart](int32_t page) {
    LayOutPagesForMeasure(frame, dc, pageStart, page, page);
  });
  CPageModel& model = GetPageModel();
  const int32_t unit = model.GetCharUnit();
  info.drawRect.left += 4 * unit;
  info.drawRect.right -= 4 * unit;
  std::string title = run.raceTitle + "\n" + run.listTitle + run.organisationTitle;
  // A page holds one sex, so the first runner on it gives the title. Past the last row there is no
  // current runner to ask.
  if (run.context.separateSexes && !rows.AtEnd()) {
    title += "  -  " + SpaceOutText(GetSexTitle(rows.GetCurrent()->m_wSex));
  }
  model.PrintPageHeader(dc, info, run.context.race, title, run.footer, run.logo, false);
  // Read after the header is printed, because the rows may use only the part of the rectangle the
  // header leaves.
  const platform::Rect r = info.drawRect;
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  int32_t y = r.top;
  bool pageEnds = false;
  // A heading is begun if there is a line and a half of room. When the inner loop stops for lack
  // of room, y + lh has reached the bottom and this test fails too, so a page gets one heading.
  while (!rows.AtEnd() && !pageEnds && y + lh / 2 + lh < r.bottom) {
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    model.SelectBoldFont(dc);
    std::vector<PrintCell> cells = run.build(run.context, nullptr);
    model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, 0, true, &cells);
    model.SelectNormalFont(dc);
    y += lh + q;
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    while (true) {
      // Not null here: the outer loop has checked that rows remain, and the inner one goes round
      // again just when there is a next runner.
      const CRunner* runner = rows.GetCurrent();
      cells = run.build(run.context, runner);
      model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, rows.GetCursor(), false, &cells);
      y += lh;
      rows.Advance();
      const CRunner* next = rows.GetCurrent();
      // Keeps room for another row and the gap before the closing rule. With a line of 40, a gap
      // of 10 and the bottom at 1000, another row follows while y is below 950. The first row
      // under the heading is drawn without this test, so a page that has begun a heading moves on
      // by at least one row.
      if (next == nullptr || y + q + lh >= r.bottom) {
        y += q;
        DrawPrintRule(dc, r.left, r.right, y);
        break;
      }
      // The next runner belongs to another sex and opens the next page, under a title of its own.
      if (run.context.separateSexes &&
          std::min<uint16_t>(next->m_wSex, 2) != std::min<uint16_t>(runner->m_wSex, 2)) {
        y += q;
        DrawPrintRule(dc, r.left, r.right, y);
        // Needed because there may be room left, and the outer loop would otherwise begin a second
        // heading on this page.
        pageEnds = true;
        break;
      }
    }
  }
  rows.EndPage(info);
}

// The run is static and outlives the print, so its rows and its pointers to the competition and
// the race are dropped here; they might not be valid at the next print.
void EndDetailRun(DetailRun& run) {
  run.rows.Reset();
  run.context.doc = nullptr;
  run.context.race = nullptr;
}

// The three lists differ in their begin step alone. The page and end steps keep the type and find
// the run through RunOf, so the type given here must be the one whose run the begin step fills.
PrintKind MakeKind(int32_t type, PrintKind::Step begin) {
  return {
      std::move(begin),
      [type](CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
        PrintDetailPage(RunOf(type), frame, dc, info);
      },
      [type](CPrintFrame&, ui::Surface&, ui::PrintInfo&) { EndDetailRun(RunOf(type)); },
      [](CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) { frame.CountPages(dc, info); },
      true};
}

}  // namespace

void InstallSplitDetailLists(CPrintFrame& frame) {
  // Each list copies the runners in short holds of the lock. The split detail works on the
  // copies without it (the split results take the lock themselves); the others also sort or
  // read the competition's own list, in one hold after the copy.
  frame.SetKind(kPrintSplitDetail, MakeKind(kPrintSplitDetail, BeginPrintSplitDetail));
  frame.SetKind(kPrintStageDetail, MakeKind(kPrintStageDetail, BeginPrintStageDetail));
  frame.SetKind(kPrintCumulatedSplits, MakeKind(kPrintCumulatedSplits, BeginPrintCumulatedSplits));
}
