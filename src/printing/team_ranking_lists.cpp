/*
 * Prints three lists grouped by team: the team ranking, the triathlon team ranking and the result
 * sheets of chosen clubs. Each list keeps its state in a static run: the begin step copies the
 * runners, puts the rows in order, lays out the columns and estimates the pages. The page step
 * then draws blocks from the run's cursor and the end step frees the copies. Since the cursor only
 * moves on through shared state, a begin step has to come first and the pages have to follow in
 * order. The exported functions supply column layouts, team header lines and the question about
 * substitutes.
 */
#include "printing/team_ranking_lists.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "operations/team_ranking.h"
#include "operations/triathlon_teams.h"
#include "printing/column_keywords.h"
#include "printing/page_model.h"
#include "printing/print_frame.h"
#include "printing/print_items.h"
#include "printing/ranking_lists.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

// Lines kept free on a page of teams (each team adds its header and headings) and of sheets.
constexpr int32_t kTeamPageReserve = 12;
constexpr int32_t kSheetPageReserve = 8;

// One run of a team list, from its begin step to its end step.
struct TeamRun {
  // Holds the row pointers and the cursor. For the club sheets it also owns the runner copies,
  // which for the two team rankings live in `work`.
  CListPrintRun rows;
  // The clubs and runners ranked, copies taken under the lock; the rows point into them.
  std::unique_ptr<CTeamRankingWork> work;
  // Read from the competition once by PrepareRun, so that every page of a run follows the same
  // rules.
  TeamRankingRules rules;
  CPrintColumnList layout;
  RunnerTextOptions options;
  const CCourse* race = nullptr;
  RankingPageTexts texts;
  bool separateSexes = false;
  // Width in characters of the time cell in the team header lines, set by PrepareRun from the
  // measured widths. The triathlon list uses it for its time column too.
  int32_t timeWidth = 11;
};

// Each list has one run, which must outlive the separate calls for begin, page and end. It is
// shared by every frame, so a list can serve only one print at a time.
TeamRun& TeamRankingRun() {
  static TeamRun run;
  return run;
}
TeamRun& TriathlonRun() {
  static TeamRun run;
  return run;
}
TeamRun& ClubSheetsRun() {
  static TeamRun run;
  return run;
}

// A pattern held by the frame counts only while the competition offers the selection. Otherwise
// the result is empty, which the club sheets take as no filter.
std::string OrganisationFilter(const CRimboDoc& doc, const CPrintFrame& frame) {
  return doc.m_bOfferMarkerSelection != 0 ? frame.GetOrganisationFilter() : std::string();
}

// The rows are reset before the work is freed because they point into its copies. Rules, options,
// texts and widths stay behind, and PrepareRun overwrites them at the next start.
void EndRun(TeamRun& run) {
  run.rows.Reset();
  run.work.reset();
  run.layout.clear();
  run.race = nullptr;
}

// What every list prepares alike: the copies, taken in short holds of the lock, the widths of
// their columns and the texts of title and footer (the statistics of the runners as copied).
void PrepareRun(TeamRun& run, CPrintFrame& frame, CRimboDoc& doc, bool copyClubs) {
  // Clearing first also covers a run whose end step was not reached, so no rows of an earlier
  // print remain.
  EndRun(run);
  run.race = frame.GetPrintRace();
  if (copyClubs) {
    run.work = std::make_unique<CTeamRankingWork>(doc);
  } else {
    run.rows.CopyRunnersInShortHolds(doc);
  }
  // The copies have one of two owners: the work when clubs are copied as well, the row run
  // otherwise.
  const CRunnerList& copies = copyClubs ? run.work->Runners() : run.rows.GetCopies();
  // The widths go into the shared page model. This has to precede the time width below and the
  // column layouts made by the begin steps, which read them back.
  GetPageModel().SetMeasuredWidths(MeasureListWidths(copies, doc.m_bWholeSeconds));
  run.rules = TeamRankingRules::FromCompetition(doc);
  run.options = MakePrintTextOptions(doc, run.race);
  run.separateSexes = doc.m_bSeparateSexes != 0;
  run.texts = MakeRankingPageTexts(doc, copies, run.race, OrganisationFilter(doc, frame));
  // Unlike the general ranking, these titles name the distance only with the timed section,
  // for a race timed from a detector.
  if (run.race == nullptr || !run.race->IsTimedFromDetector()) run.texts.timedTitle.clear();
  // Cross-country times get four more characters: a measured width of 8 becomes 12.
  run.timeWidth = GetPageModel().GetMeasuredWidths().time + (run.rules.crossCountry ? 4 : 0);
}

// A new run of a list: its copies and texts made under the lock. Null (one empty page)
// without a competition.
CRimboDoc* StartRun(TeamRun& run, CPrintFrame& frame, ui::PrintInfo& info, bool copyClubs) {
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) {
    // The previous run is dropped here too, so the page step finds no rows of a competition that
    // is gone.
    EndRun(run);
    info.SetMaxPage(1);
    return nullptr;
  }
  PrepareRun(run, frame, *doc, copyClubs);
  return doc;
}

std::string FormatTeamTime(const CRimboDoc& doc, const CChrono& time) {
  return doc.m_bWholeSeconds != 0 ? time.FormatHMS() : time.Format();
}

std::string NumberText(int32_t value) { return std::to_string(value); }

// Draws a line of cells in the bold font; y moves one line and a quarter down, then a rule.
void BoldRow(ui::Surface& dc, const platform::Rect& r, int32_t& y, const CPrintLine& line) {
  // With a line height of 40 the row takes 40 + 10, then the rule is drawn and 10 more follow, so
  // y moves 60 in all. The normal font is selected again at once because the runner rows that
  // follow rely on it.
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  model.SelectBoldFont(dc);
  model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, 0, true, &line.GetItems());
  model.SelectNormalFont(dc);
  y += lh + lh / 4;
  DrawPrintRule(dc, r.left, r.right, y);
  y += lh / 4;
}

// The second title line's end and the page frame; y at the top of the body.
void TeamPageHeader(TeamRun& run, ui::Surface& dc, ui::PrintInfo& info, std::string title) {
  // Builds two title lines: the race on the first, then the list's own title with the organisation
  // and the timed section appended. Either of the appended texts may be empty.
  title = run.texts.raceTitle + "\n" + title + run.texts.organisationTitle + run.texts.timedTitle;
  GetPageModel().PrintPageHeader(dc, info, run.race, title, run.texts.footer, run.texts.logo,
                                 false);
}

// The rows of a block from the cursor, each formatted by `formatRow`, while the next runner
// belongs to the block (`sameBlock`) and a line still fits; a rule closes the block. True when
// the next block follows on this page, false at the page's bottom or the list's end.
template <typename FormatRow, typename SameBlock>
bool DrawBlockRows(CListPrintRun& rows, ui::Surface& dc, const platform::Rect& r, int32_t& y,
                   FormatRow formatRow, SameBlock sameBlock) {
  // The cursor must stand on a row when this is called, as the first one is drawn without a check.
  // At least one row is therefore consumed per call, which keeps the page loops moving forward.
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  CPrintLine line;
  while (true) {
    // This pointer stays usable after the cursor advances, since it refers to a copy owned by the
    // run. It is needed below to compare the row just drawn with the next one.
    CRunner* runner = rows.GetCurrent();
    formatRow(*runner, line);
    model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, rows.GetCursor(), false,
                             &line.GetItems());
    y += lh;
    rows.Advance();
    const CRunner* next = rows.GetCurrent();
    // A block cut at the bottom goes on under its header on the next page.
    const bool bottom = next == nullptr || y + lh + q >= r.bottom;
    // With a line height of 40 and a bottom at 1000, another row is drawn only while y + 50 is
    // below 1000, so 949 is the last y that lets one follow.
    if (!bottom && sameBlock(*next, *runner)) continue;
    y += q;
    DrawPrintRule(dc, r.left, r.right, y);
    // After a false result at the bottom, y plus one line has reached the edge, so the callers'
    // loop conditions fail by themselves and no second header is started.
    return !bottom;
  }
}

// --- Team ranking -----------------------------------------------------------------------------

// The team block of a runner's row: its sex in kind 1, else the whole team.
bool SameTeamBlock(const TeamRankingRules& rules, const CRunner& a, const CRunner& b) {
  // In kind 1 one team can form several blocks, one per sex, each with its own header and rank. In
  // the other kinds the team alone decides.
  return a.m_pTeam == b.m_pTeam && (rules.kind != 1 || rules.BlockOf(a) == rules.BlockOf(b));
}

// Cross mode without substitutes: a member's printed rank is the points its place in the
// ranking gives; the last member of a team shows none.
int32_t CrossRankOfTeam(int32_t members, int32_t teamRank) {
  // With 5 members the first team gets 4 * 0 + 1 = 1, the second 4 * 1 + 1 = 5 and the third 9.
  // Each team thus takes up four places, one fewer than its members.
  return (members - 1) * (teamRank - 1) + 1;
}

// Ranks the copies held by the work and fills the rows with pointers to them, so the work has to
// live until the last page is drawn.
void BeginPrintTeamRanking(CPrintFrame& frame, ui::Surface&, ui::PrintInfo& info) {
  TeamRun& run = TeamRankingRun();
  CRimboDoc* doc = StartRun(run, frame, info, true);
  if (doc == nullptr) return;
  CCourse* race = frame.GetPrintRace();
  std::vector<CRunner*>& items = run.rows.GetItems();
  const int32_t ranked =
      ComputeTeamRanking(*doc, race, run.work->Runners(), run.work->Teams(), items,
                         doc->m_wTeamRankLimit, frame.GetOptions().substituteDetections != 0,
                         OrganisationFilter(*doc, frame));
  CPageModel& model = GetPageModel();
  run.layout = BuildTeamRankingColumns(*doc, race, model.GetMeasuredWidths());
  // At least one line is assumed, because the next statement divides by this number on however
  // small a page.
  const int32_t lines = std::max(1, model.LinesPerPage(info, kTeamPageReserve));
  // An estimate that counts five lines per ranked team for header, headings and spacing. With 10
  // teams, 50 runners and 40 lines it gives (50 + 50) / 40 + 1 = 3 pages.
  info.SetMaxPage((5 * ranked + run.rows.GetCount()) / lines + 1);
}

// Cross-country competitions are titled by points whatever the criterion says, so that test comes
// before the switch. A criterion without a case of its own is titled by time.
std::string TeamRankingTitle(const TeamRankingRules& rules) {
  std::string title =
      SpaceOutText(rules.kind == 2 ? "CLASSEMENT PAR EQUIPES MIXTES" : "CLASSEMENT PAR EQUIPES");
  std::string by;
  if (rules.crossCountry || rules.rankBy == 2) {
    by = "PAR POINTS";
  } else {
    switch (rules.rankBy) {
      case 32:
        by = "PAR PASSAGES";
        break;
      case 4:
        by = "PAR PREMIER ARRIVE";
        break;
      case 8:
        by = "PAR DERNIER ARRIVE";
        break;
      case 16:
        by = "PAR AVANT-DERNIER ARRIVE";
        break;
      default:
        by = "PAR TEMPS";
        break;
    }
  }
  return title + "  -  " + SpaceOutText(by);
}

// Draws as many team blocks as fit, starting where the previous page stopped. A block cut there
// gets its header and column headings again, because each pass of the loop begins with them.
void PrintPageTeamRanking(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  TeamRun& run = TeamRankingRun();
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return;
  CListPrintRun& rows = run.rows;
  BeginListPage(frame, dc, info, rows);
  TeamPageHeader(run, dc, info, TeamRankingTitle(run.rules));
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  const platform::Rect r = info.drawRect;
  const TeamRankingRules& rules = run.rules;
  const bool crossRanks = rules.CrossMode() == 79;
  int32_t y = r.top;
  CPrintLine line;
  while (!rows.AtEnd() && y + 4 * lh < r.bottom) {
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    const CRunner& first = *rows.GetCurrent();
    // Only kind 1 counts the members per sex. The other kinds use block 0, which stands for the
    // whole team.
    const int32_t members = rules.BlockSize(rules.kind == 1 ? rules.BlockOf(first) : 0);
    BuildTeamHeaderLine(*doc, rules, run.race, first, members, run.timeWidth, line);
    BoldRow(dc, r, y, line);
    // Without a runner the same layout yields the column headings, so headings and rows cannot
    // drift apart.
    FormatColumnText(*doc, run.options, nullptr, run.layout, &line);
    BoldRow(dc, r, y, line);
    const bool nextBlock = DrawBlockRows(
        rows, dc, r, y,
        [&](CRunner& runner, CPrintLine& row) {
          // The printed rank is written into the runner's copy just before its row is formatted,
          // which leaves the competition's own runner unchanged. With a size of 5, a member whose
          // ranking value is 5 gets 0 and the others share the team's number, for example 5 each
          // for the second team. The size test guards the modulo, and the clamp keeps the result
          // within 16 bits.
          if (crossRanks && runner.m_pTeam != nullptr) {
            const int32_t block = rules.BlockOf(runner);
            const int32_t size = rules.BlockSize(block);
            runner.m_wGeneralRank =
                size > 0 && runner.m_wTeamRankingValue % size == 0
                    ? 0
                    : static_cast<uint16_t>(std::clamp(
                          CrossRankOfTeam(size, runner.m_pTeam->TeamRank(block)), 0, 0xFFFF));
          }
          FormatColumnText(*doc, run.options, &runner, run.layout, &row);
        },
        [&rules](const CRunner& next, const CRunner& last) {
          return SameTeamBlock(rules, next, last);
        });
    // The gap is added only between two blocks on the same page. After a false result the page or
    // the list is finished.
    if (nextBlock) y += 2 * lh;
  }
  rows.EndPage(info);
}

// --- Triathlon team ranking ---------------------------------------------------------------------

CPrintColumnList TriathlonColumns(const CRimboDoc& doc, const CCourse* race,
                                  const MeasuredWidths& widths, int32_t timeWidth,
                                  bool separateSexes) {
  CPrintColumnList layout;
  AddPrintColumnById(layout, "RG-GAL", 33036, 4, 0, 0);
  AddPrintColumnById(layout, "NAME", 33035, DefaultNameColumnWidth(doc, race, 30), -1, 0);
  if (ShowsLicenceColumn(doc, race) && widths.licence > 0) {
    AddPrintColumnById(layout, "LICENSE", 33038, widths.licence, -1, 0);
  }
  AddPrintColumnById(layout, "NUMBER", 33039, widths.bib, -1, 0);
  AddPrintColumnById(layout, "CHRONO", 33040, timeWidth, -1, 0);
  AddPrintColumnById(layout, "RG-CAT", 33036, 4, 1, 0);
  AddPrintColumnById(layout, "CAT-ABRV-AND-SEX", 33046, g_nCategoryAbbrevWidth + 1, -1, 0);
  if (!separateSexes) {
    AddPrintColumnById(layout, "RG-SEX", 33036, 4, 1, 0);
    AddPrintColumnById(layout, "SEX", 33047, 3, -1, 0);
  } else {
    // The headers already name the sex when the sexes are ranked apart, so a blank gap of two
    // characters replaces the sex rank and the sex.
    AddPrintColumn(layout, "", "", 2, -1, 0);
  }
  if (doc.m_bPrintAverage != 0) AddPrintColumnById(layout, "AVG", 33041, 7, -1, 0);
  if (doc.m_bPrintMarker != 0 && widths.organisation > 0) {
    AddPrintColumnById(layout, "ORG", 33050, widths.organisation, -1, 0);
  }
  // Without a chosen race the rows may come from different ones, so each row names its own.
  if (race == nullptr) AddPrintColumn(layout, "RACE", "Course", 30, -1, 0);
  return layout;
}

// Replaces the first entry with the keyword, or adds one if there is none, so a caller need not
// know whether the text was already made.
void SetLineText(CLineInfoList& texts, const std::string& keyword, std::string text) {
  for (CLineInfo& info : texts) {
    if (info.m_strKeyword == keyword) {
      info.m_strText = std::move(text);
      return;
    }
  }
  AddLineInfo(texts, keyword, std::move(text));
}

// A member of a triathlon team: "* " before the name of a substitute, its race time as the data
// lines write it.
void TriathlonRunnerLine(const CRimboDoc& doc, const TeamRun& run, const CRunner& runner,
                         CPrintLine& line) {
  // The general texts come first and the entries that differ in this list are then replaced. The
  // cells are built last, as they take their content from these texts.
  CLineInfoList texts = MakeRunnerLineInfos(doc, runner, run.options, &run.layout);
  if (runner.m_bTeamSubstitute != 0) {
    // The pointer refers into the list that is about to change. The new string is complete before
    // SetLineText overwrites the entry, so the old name is still intact when it is read.
    const std::string* name = FindLineInfo(texts, "NAME");
    SetLineText(texts, "NAME", "* " + (name != nullptr ? *name : std::string()));
  }
  SetLineText(texts, "CHRONO", doc.m_bWholeSeconds != 0
                                   ? runner.GetRaceTimeSecondsText("??:??:??")
                                   : runner.GetRaceTimeText("??:??:??.??"));
  // This text shows only when no single race is chosen, because TriathlonColumns adds the RACE
  // column just in that case.
  if (runner.m_pCourse == nullptr) SetLineText(texts, "RACE", "Pas de course");
  line.Reset(PrintLineColor(&runner, g_bColorPrinting));
  BuildColumnCells(run.layout, &texts, &line);
}

void BeginPrintTriathlonTeamRanking(CPrintFrame& frame, ui::Surface&, ui::PrintInfo& info) {
  TeamRun& run = TriathlonRun();
  PrintRunOptions& options = frame.GetOptions();
  // The request for a data file holds for one print. It is cleared ahead of the early returns, so
  // a start without a competition or without teams does not leave it set for the next print.
  const bool writeLines = options.triathlonCsv;
  options.triathlonCsv = false;
  CRimboDoc* doc = StartRun(run, frame, info, true);
  if (doc == nullptr) return;
  CCourse* race = frame.GetPrintRace();
  std::vector<CRunner*>& items = run.rows.GetItems();
  const int32_t teams = BuildTriathlonTeamRanking(*doc, race, run.work->Runners(),
                                                  run.work->Teams(), items,
                                                  OrganisationFilter(*doc, frame));
  CPageModel& model = GetPageModel();
  run.layout = TriathlonColumns(*doc, race, model.GetMeasuredWidths(), run.timeWidth,
                                run.separateSexes);
  // With no team to show, the user is told and one page remains. The data file is skipped as well,
  // even if it was requested.
  if (items.empty()) {
    frame.ShowMessage("Aucune équipe (complète) n'est arrivée...",
                      ui::MB_ICONINFORMATION);
    info.SetMaxPage(1);
    return;
  }
  const int32_t lines = std::max(1, model.LinesPerPage(info, kTeamPageReserve));
  info.SetMaxPage((5 * teams + run.rows.GetCount()) / lines + 1);
  if (writeLines) {
    // The file is asked once the competition is free again.
    frame.AfterRelease(
        [text = FormatTriathlonTeamCsv(*doc, items)] { SaveTriathlonTeamCsv(text); });
  }
}

void PrintPageTriathlonTeamRanking(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  TeamRun& run = TriathlonRun();
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return;
  CListPrintRun& rows = run.rows;
  BeginListPage(frame, dc, info, rows);
  TeamPageHeader(run, dc, info,
                 SpaceOutText("CLASSEMENT PAR EQUIPES") + "  -  " +
                     SpaceOutText("TRIATHLON"));
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  const platform::Rect r = info.drawRect;
  int32_t y = r.top;
  CPrintLine line;
  // A page may hold several teams. Each pass draws one block with its header and headings, and a
  // team cut at the bottom is taken up by the first pass of the next page.
  while (!rows.AtEnd() && y + 4 * lh < r.bottom) {
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    BuildTriathlonTeamHeaderLine(*doc, run.race, *rows.GetCurrent(), run.timeWidth, line);
    BoldRow(dc, r, y, line);
    // The headings use no ranking colour, so the line is reset to 0 before the cells are built
    // without texts.
    line.Reset(0);
    BuildColumnCells(run.layout, nullptr, &line);
    BoldRow(dc, r, y, line);
    const bool nextBlock = DrawBlockRows(
        rows, dc, r, y,
        [&](const CRunner& runner, CPrintLine& row) { TriathlonRunnerLine(*doc, run, runner, row); },
        [](const CRunner& next, const CRunner& last) { return next.m_pTeam == last.m_pTeam; });
    if (nextBlock) y += 2 * lh;
  }
  rows.EndPage(info);
}

// --- Club result sheets -------------------------------------------------------------------------

void BeginPrintClubSheets(CPrintFrame& frame, ui::Surface&, ui::PrintInfo& info) {
  TeamRun& run = ClubSheetsRun();
  // The clubs are not copied here. The runner copies keep pointing at the competition's own clubs,
  // which the selection below and the page titles depend on.
  CRimboDoc* doc = StartRun(run, frame, info, false);
  if (doc == nullptr) return;
  // The copies were taken in short holds; the rest reads the clubs and the races.
  CDocLocker lock("BeginPrintClubSheets");
  CCourse* race = frame.GetPrintRace();
  CRunnerList& copies = run.rows.GetCopies();
  doc->ComputeRaceSplitTimes(race, &copies, true);
  const CCourseList& races = doc->GetRaceList();
  // The sort by time comes last because the rows of each club are collected in the order it
  // leaves.
  for (const int32_t kind : {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime}) {
    static_cast<void>(ZelSortRunners(races, copies, kind, nullptr));
  }
  CPageModel& model = GetPageModel();
  run.layout = BuildClubSheetColumns(*doc, race, model.GetMeasuredWidths());
  const int32_t lines = std::max(1, model.LinesPerPage(info, kSheetPageReserve));
  const std::string filter = OrganisationFilter(*doc, frame);
  const std::vector<std::string>& chosen = frame.GetOptions().clubSheetClubs;
  std::vector<CRunner*>& items = run.rows.GetItems();
  int32_t pages = 0;
  for (const auto& club : doc->GetTeamList()) {
    // Clubs are chosen by name, so two clubs with the same name are both printed, each on its own
    // sheets.
    if (std::find(chosen.begin(), chosen.end(), club->m_strName) == chosen.end()) continue;
    int32_t printed = 0;
    for (const auto& copy : copies) {
      // Comparing addresses works because the copied runner still refers to the club object in the
      // document's list.
      if (copy->m_pTeam != club.get() || !IsSelectedForRanking(*doc, *copy, race)) continue;
      if (!filter.empty() && !MatchWildcard(filter, copy->GetMarkerName())) continue;
      items.push_back(copy.get());
      ++printed;
    }
    // Each club starts a new page, so pages are counted per club: 45 runners at 40 lines give 45 /
    // 40 + 1 = 2. A chosen club with no runner left after the filters adds no page.
    if (printed > 0) pages += printed / lines + 1;
  }
  info.SetMaxPage(std::max(1, pages));
}

void PrintPageClubSheets(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  TeamRun& run = ClubSheetsRun();
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return;
  CListPrintRun& rows = run.rows;
  BeginListPage(frame, dc, info, rows);
  std::string title = SpaceOutText("RESULTATS CLUB") + "  -  ";
  // The title names the club of the row under the cursor, so it has to be built before any row is
  // drawn. With no rows left it stays without a club.
  if (!rows.AtEnd() && rows.GetCurrent()->m_pTeam != nullptr) {
    title += rows.GetCurrent()->m_pTeam->m_strName;
  }
  title = run.texts.raceTitle + "\n" + title + run.texts.timedTitle;
  CPageModel& model = GetPageModel();
  model.PrintPageHeader(dc, info, run.race, title, run.texts.footer, run.texts.logo, false);
  // Only a real print of a single race records the file and race as the last ranking; a preview
  // leaves these options alone.
  if (!info.preview && run.race != nullptr) {
    PrintRunOptions& options = frame.GetOptions();
    options.lastRankingFile = doc->GetPathName();
    options.lastRankingRace = run.race->m_strName;
  }
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  const platform::Rect r = info.drawRect;
  int32_t y = r.top;
  CPrintLine line;
  bool pageEnds = false;
  // The body runs at most once per page. A following club sets the flag, a full page leaves less
  // than two lines, and the end of the list stops the cursor.
  while (!rows.AtEnd() && !pageEnds && y + 2 * lh < r.bottom) {
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    FormatColumnText(*doc, run.options, nullptr, run.layout, &line);
    BoldRow(dc, r, y, line);
    // Every club starts a page of its own.
    pageEnds = DrawBlockRows(
        rows, dc, r, y,
        [&](const CRunner& runner, CPrintLine& row) {
          FormatColumnText(*doc, run.options, &runner, run.layout, &row);
        },
        [](const CRunner& next, const CRunner& last) { return next.m_pTeam == last.m_pTeam; });
  }
  rows.EndPage(info);
}

// The runs are static, so without these end steps the copies would stay in memory until the next
// print of the same list.
void EndPrintTeamRanking(CPrintFrame&, ui::Surface&, ui::PrintInfo&) { EndRun(TeamRankingRun()); }
void EndPrintTriathlonTeamRanking(CPrintFrame&, ui::Surface&, ui::PrintInfo&) {
  EndRun(TriathlonRun());
}
void EndPrintClubSheets(CPrintFrame&, ui::Surface&, ui::PrintInfo&) { EndRun(ClubSheetsRun()); }

}  // namespace

// The columns appear in the order they are added. The licence and organisation columns need a
// measured width above zero as well as their option, so a list without such data spends no room on
// them.
CPrintColumnList GetDefaultTeamRankingColumns(const CRimboDoc& doc, const CCourse* printRace,
                                              const MeasuredWidths& widths, bool separateSexes) {
  CPrintColumnList layout;
  const bool crossCountry = TeamRankingRules::FromCompetition(doc).crossCountry;
  AddPrintColumnById(layout, "RG-GAL-OR-STATUS", 33036, 4, 0, 0);
  AddPrintColumn(layout, "TEAM-SUBSTITUTE-MARK", "", 2, 1, 0);
  AddPrintColumnById(layout, "NAME", 33035, DefaultNameColumnWidth(doc, printRace, 30), -1, 0);
  if (ShowsLicenceColumn(doc, printRace) && widths.licence > 0) {
    AddPrintColumnById(layout, "LICENSE", 33038, widths.licence, -1, 0);
  }
  AddPrintColumnById(layout, "NUMBER", 33039, widths.bib, 1, 0);
  AddPrintColumn(layout, "", "", 1, 1, 0);
  // The time column is 9 characters wide for whole seconds and 10 otherwise, or 13 and 14 in a
  // cross-country competition.
  AddPrintColumnById(layout, "CHRONO", 33040,
                     (doc.m_bWholeSeconds != 0 ? 9 : 10) + (crossCountry ? 4 : 0), -1, 0);
  AddPrintColumnById(layout, "RG-CAT", 33036, 4, 1, 0);
  AddPrintColumnById(layout, "CAT-ABRV-AND-SEX", 33046, g_nCategoryAbbrevWidth + 1, -1, 0);
  // The sex rank and the sex are left out when the sexes are separated.
  if (!separateSexes) {
    AddPrintColumnById(layout, "RG-SEX", 33036, 4, 1, 0);
    AddPrintColumnById(layout, "SEX", 33047, 3, -1, 0);
  }
  if (doc.m_bPrintAverage != 0) AddPrintColumnById(layout, "AVG", 33041, 5, -1, 0);
  if (doc.m_bPrintMarker != 0 && widths.organisation > 0) {
    AddPrintColumnById(layout, "ORG", 33050, widths.organisation, -1, 0);
  }
  return layout;
}

CPrintColumnList BuildTeamRankingColumns(CRimboDoc& doc, const CCourse* printRace,
                                         const MeasuredWidths& widths) {
  // The default layout is built on every call and handed over as the alternative to the
  // competition's own columns.
  return GetCompetitionColumnsOr(
      doc, kPrintTeamRanking,
      GetDefaultTeamRankingColumns(doc, printRace, widths, doc.m_bSeparateSexes != 0));
}

// Unlike the team ranking, a sheet always carries the sex columns, whether or not the competition
// separates the sexes.
CPrintColumnList GetDefaultClubSheetColumns(const CRimboDoc& doc, const CCourse* printRace,
                                            const MeasuredWidths& widths) {
  CPrintColumnList layout;
  const bool crossCountry = TeamRankingRules::FromCompetition(doc).crossCountry;
  AddPrintColumnById(layout, "RG-GAL-OR-STATUS", 33036, 4, 0, 0);
  AddPrintColumn(layout, "QUALIFIED", "", widths.status, 0, 0);
  AddPrintColumnById(layout, "NAME", 33035, DefaultNameColumnWidth(doc, printRace, 20), -1, 0);
  // The configured short label takes precedence as the heading; the resource text serves only when
  // that label is empty.
  AddPrintColumn(layout, "NATION",
                 g_strNationShortLabel.empty() ? LoadResString(33037, "Nat")
                                               : g_strNationShortLabel,
                 4, 0, 0);
  if (ShowsLicenceColumn(doc, printRace) && widths.licence > 0) {
    AddPrintColumnById(layout, "LICENSE", 33038, widths.licence, -1, 0);
  }
  AddPrintColumnById(layout, "NUMBER", 33039, widths.bib, -1, 0);
  AddPrintColumnById(layout, "YEAR", 33044, 2, -1, 0);
  AddPrintColumnById(layout, "RG-CAT-OR-STATUS", 33036, 4, 1, 0);
  AddPrintColumnById(layout, "CAT-ABRV-AND-SEX", 33046, g_nCategoryAbbrevWidth + 1, -1, 0);
  AddPrintColumnById(layout, "RG-SEX-OR-STATUS", 33036, 4, 1, 0);
  AddPrintColumnById(layout, "SEX", 33047, 3, -1, 0);
  AddPrintColumnById(layout, "CHRONO", 33040,
                     (doc.m_bWholeSeconds != 0 ? 8 : 9) + (crossCountry ? 4 : 0), -1, 0);
  if (doc.m_bPrintAverage != 0) AddPrintColumnById(layout, "AVG", 33041, 5, -1, 0);
  if (doc.m_bPrintMarker != 0 && widths.organisation > 0) {
    AddPrintColumnById(layout, "ORG", 33050, widths.organisation, -1, 0);
  }
  return layout;
}

CPrintColumnList BuildClubSheetColumns(CRimboDoc& doc, const CCourse* printRace,
                                       const MeasuredWidths& widths) {
  return GetCompetitionColumnsOr(doc, kPrintClubSheets,
                                 GetDefaultClubSheetColumns(doc, printRace, widths));
}

void BuildTeamHeaderLine(const CRimboDoc& doc, const TeamRankingRules& rules,
                         const CCourse* printRace, const CRunner& first, int32_t members,
                         int32_t timeWidth, CPrintLine& line) {
  line.Reset(0);
  const int32_t block = rules.kind == 1 ? rules.BlockOf(first) : 0;
  // A runner without a team still gets a header line, filled from this empty team. It is static so
  // that the references and pointers taken from it below remain valid.
  static const CTeam kNoTeam;
  const CTeam& team = first.m_pTeam != nullptr ? *first.m_pTeam : kNoTeam;
  const bool average = rules.IsAverageMode();
  const CChrono* shown = &team.TeamTime(block);
  // The number of race distances covered by the time shown. A total over 4 members at a distance
  // of 10 is averaged over 40, while the time of a single arrival counts one distance.
  int32_t count = members;
  // Cross-country keeps the team's total time even if a criterion by arrival is set, in line with
  // the title by points.
  if (!rules.crossCountry) {
    switch (rules.rankBy) {
      case 4:
        shown = &team.FirstArrivalTime(block);
        count = 1;
        break;
      case 8:
        shown = &team.LastArrivalTime(block);
        count = 1;
        break;
      case 16:
        shown = &team.LastButOneArrivalTime(block);
        count = 1;
        break;
      default:
        break;
    }
  }
  // The average mode divides over a single distance, whatever the switch chose. It must come after
  // the switch to have the last word.
  if (average) count = 1;
  line.AddItem(FormatOrdinal(team.TeamRank(block), block == 1 || block == 2 ? 1 : 0), 5, 0);
  if (rules.kind == 1) line.AddItem(GetSexTitle(block), 11, 0);
  line.AddItem(team.m_strName, 35, 0);
  line.AddItem(LoadResString(33040, "Temps"), 5, 0);
  line.AddItem(FormatTeamTime(doc, *shown), timeWidth, 0);
  line.AddItem("", 5, 0);
  if (doc.m_bPrintAverage != 0) {
    line.AddItem(LoadResString(33041, "Moy."), 5, 0);
    const double distance = printRace != nullptr ? printRace->m_dDistance : 0.0;
    line.AddItem(shown->FormatAverage(distance * count), 10, 0);
  }
  // In this mode the team's total time takes the place of points or passages, so the line ends
  // here.
  if (average) {
    line.AddItem("++ ", 7, 0);
    line.AddItem(FormatTeamTime(doc, team.TeamTotalTime(block)), timeWidth, 0);
    return;
  }
  const bool passings = !rules.crossCountry && rules.rankBy == 32;
  line.AddItem(passings ? "Passages" : "Points", 7, 0);
  if (passings) {
    line.AddItem(NumberText(team.PassingsTotal(block)), 5, 0);
  } else if (rules.CrossMode() == 79) {
    // The shared rank is counted for every member but the last, which matches the rows below: the
    // second team of 5 has 5 * 4 = 20 points.
    const int32_t size = rules.BlockSize(block);
    line.AddItem(NumberText(CrossRankOfTeam(size, team.TeamRank(block)) * (size - 1)), 5, 0);
  } else if (team.TeamPoints(block) == team.GeneralRankSum(block)) {
    // One number is enough when the points equal the sum of the general ranks. When they differ
    // both are shown, as in "18 (25)", in a wider cell.
    line.AddItem(NumberText(team.TeamPoints(block)), 5, 0);
  } else {
    line.AddItem(NumberText(team.TeamPoints(block)) + " (" +
                     NumberText(team.GeneralRankSum(block)) + ")",
                 9, 0);
  }
}

void BuildTriathlonTeamHeaderLine(const CRimboDoc& doc, const CCourse* printRace,
                                  const CRunner& first, int32_t timeWidth, CPrintLine& line) {
  line.Reset(0);
  static const CTeam kNoTeam;
  const CTeam& team = first.m_pTeam != nullptr ? *first.m_pTeam : kNoTeam;
  // The block comes from the team's own sex and not from the first runner's, so the header does
  // not depend on which member comes first.
  const int32_t block = GetTeamGroupOfSex(team.TriathlonSex());
  line.AddItem(FormatOrdinal(team.TeamRank(block), block == 1 || block == 2 ? 1 : 0), 5, 0);
  line.AddItem(GetSexTitle(block), 11, 0);
  line.AddItem(team.m_strName, 35, 0);
  line.AddItem(LoadResString(33040, "Temps"), 5, 0);
  line.AddItem(FormatTeamTime(doc, team.TeamTime(block)), timeWidth, 0);
  line.AddItem("", 5, 0);
  if (doc.m_bPrintAverage != 0) {
    line.AddItem(LoadResString(33041, "Moy."), 5, 0);
    const double distance = printRace != nullptr ? printRace->m_dDistance : 0.0;
    // The team time is set against one race distance, with no multiplication by the members as in
    // the other team header.
    line.AddItem(team.TeamTime(block).FormatAverage(distance), 10, 0);
  }
}

void AskSubstituteDetections(CPrintFrame& frame) {
  // Cleared before any return, so an earlier yes cannot carry over to a print for which the
  // question is not asked. BeginPrintTeamRanking reads the answer, so this has to run before it.
  frame.GetOptions().substituteDetections = 0;
  const CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return;
  TeamRankingRules rules;
  {
    CDocLocker lock("AskSubstituteDetections");
    // The rules are copied inside the block so that the lock is released before the message box
    // waits for the user.
    rules = TeamRankingRules::FromCompetition(*doc);
  }
  // The question is asked only for an ungrouped ranking by passages in a competition with
  // substitutes. In the other cases the option stays 0.
  if (rules.substitutes <= 0 || rules.grouped || rules.rankBy != 32) return;
  const std::string question =
      g_bLangFR ? LoadResString(33702,
                                "Prendre en compte les détections des coureurs remplaçants dans "
                                "le calcul du score des équipes ?")
                : std::string("Take into account detections of replacement runners when "
                              "computing team scores?");
  if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES)
    frame.GetOptions().substituteDetections = 1;
}

void InstallTeamRankingLists(CPrintFrame& frame) {
  // No page-count dry run for these lists: their pages raise the count as they go.
  // Each list copies the runners (the team rankings the clubs too) in short holds of the lock;
  // the team rankings rank the copies without it, the club sheets in one hold after the copy.
  frame.SetKind(kPrintTeamRanking,
                {BeginPrintTeamRanking, PrintPageTeamRanking, EndPrintTeamRanking, {}, true});
  frame.SetKind(kPrintTriathlonTeamRanking, {BeginPrintTriathlonTeamRanking,
                                             PrintPageTriathlonTeamRanking,
                                             EndPrintTriathlonTeamRanking,
                                             {},
                                             true});
  frame.SetKind(kPrintClubSheets,
                {BeginPrintClubSheets, PrintPageClubSheets, EndPrintClubSheets, {}, true});
}
