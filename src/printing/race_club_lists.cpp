/*
 * Prints the list of races and the list of clubs, and builds the distance and remark texts of the
 * race rows. Both lists run as callbacks installed in the print frame. The begin step copies names
 * and counts out of the document into one shared ListRun and sets the page count, a page step
 * prints the slice of rows that belongs to its page number, and the end step empties the run. The
 * page steps take their rows from the run and do not go back to the document, so the begin step
 * must come first.
 */
#include "printing/race_club_lists.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "printing/page_model.h"
#include "printing/print_frame.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"

namespace {

constexpr uint32_t kRaceClubListsLeft = ui::DT_LEFT;
constexpr uint32_t kCentred = ui::DT_CENTER;
// Lines a race list page keeps for its frame, headings and rules.
constexpr int32_t kRaceListReserve = 13;
// Lines a club list page keeps.
constexpr int32_t kClubListReserve = 8;

struct RaceRow {
  std::string name;
  std::string distance;
  int32_t registered = 0;
  int32_t started = 0;
  int32_t abandoned = 0;
  int32_t disqualified = 0;
  int32_t arrived = 0;
  std::string remarks;
};

struct ClubRow {
  std::string name;
  std::string code;
  int32_t classified = 0;
  int32_t members = 0;
  bool inTeamRanking = false;
};

// What a run of a list prepared in its begin step; the pages print from it.
struct ListRun {
  std::string competition;
  std::vector<RaceRow> races;
  std::vector<ClubRow> clubs;
  // Used both for the page count and for the first row of a page; the two agree only while they
  // read the same value.
  int32_t linesPerPage = 1;
};

// Both lists use this one instance, so beginning one list discards the rows of the other. Only one
// run can be in progress at a time.
ListRun& RaceClubListsRun() {
  static ListRun run;
  return run;
}

// A count as the cells show it; `blank` puts a blank before it.
std::string RaceClubListsNumber(int32_t value, bool blank = false) {
  return (blank ? " " : "") + std::to_string(value);
}

void RaceClubListsRule(ui::Surface& dc, int32_t left, int32_t right, int32_t y) {
  // SelectPen hands back the pen that was selected before; it is put back below so that the
  // caller's drawing goes on with its own pen.
  const ui::Pen pen = dc.SelectPen({0, 1, ui::PenStyle::Solid});
  dc.DrawLine({left, y}, {right, y});
  dc.SelectPen(pen);
}

// Draws the heading cells at y (bold font selected), the rule under them, and selects the
// normal font; the top of the first row.
int32_t RaceClubListsHeadingRow(ui::Surface& dc, const platform::Rect& r, int32_t y) {
  // The cells must already be in the page model when this is called. With a line height of 20 and
  // y at 100, the rule is drawn at 120 and the first row starts at 125.
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  model.DrawPrintLine(dc, {r.left, y, r.right, y + lh}, 0, true);
  y += lh;
  RaceClubListsRule(dc, r.left, r.right, y);
  model.SelectNormalFont(dc);
  return y + lh / 4;
}

size_t FirstRow(const ui::PrintInfo& info, const ListRun& run) {
  // Pages count from 1: with 40 lines a page, page 3 starts at index 80. The clamp comes before
  // the cast because a negative page number would turn into a huge size_t.
  return static_cast<size_t>(std::max(0, info.currentPage - 1)) *
         static_cast<size_t>(run.linesPerPage);
}

// The page frame of a list with the competition's name and the list's name spaced out; the
// body is left in the print info.
void ListPageFrame(ui::Surface& dc, ui::PrintInfo& info, int stringId, const char* name) {
  CPageModel& model = GetPageModel();
  // The side margins are taken off before the header is printed. Callers must read info.drawRect
  // only after this call, or they would get the area that still includes the header.
  info.drawRect.left += 2 * model.GetCharUnit();
  info.drawRect.right -= 3 * model.GetCharUnit();
  const std::string title =
      RaceClubListsRun().competition + "\n" + SpaceOutText(LoadResString(stringId, name));
  model.PrintPageHeader(dc, info, nullptr, title, "", false, false);
}

void BeginPrintRaceList(CPrintFrame& frame, ui::Surface&, ui::PrintInfo& info) {
  ListRun& run = RaceClubListsRun();
  // Rows of an earlier run are dropped first, so without a document the list is empty and prints
  // as one page with headings only.
  run = {};
  CRimboDoc* doc = frame.GetDocument();
  if (doc) {
    // The counts of every race in one pass over the runners, the one hold of the lock this
    // list takes (the frame takes none for it: see InstallRaceAndClubLists).
    CDocLocker lock("BeginPrintRaceList");
    run.competition = doc->m_strCompetitionName;
    // Holds indexes and not pointers to rows, because the vector may move its rows as it grows.
    std::unordered_map<const CCourse*, size_t> rowOf;
    for (const auto& race : doc->GetRaceList()) {
      RaceRow row;
      row.name = race->m_strName;
      row.distance = FormatRaceDistance(race->m_dDistance);
      row.remarks = MakeRaceRemarks(*race);
      // The size before the push is the index the new row is about to get, so these two lines must
      // stay in this order.
      rowOf.emplace(race.get(), run.races.size());
      run.races.push_back(std::move(row));
    }
    for (const auto& runner : doc->GetRunnerList()) {
      if (!runner) continue;
      const auto found = rowOf.find(runner->m_pCourse);
      // A runner without a race, or with one that is not in the race list, is counted in no row.
      if (found == rowOf.end()) continue;
      RaceRow& row = run.races[found->second];
      // The counts overlap: a runner who started and then stopped adds one to registered, started
      // and abandoned. The columns are therefore not meant to add up to the number registered.
      ++row.registered;
      if (runner->m_bStarted) ++row.started;
      if (runner->m_bStopped) ++row.abandoned;
      if (runner->m_bDisqualified) ++row.disqualified;
      if (runner->IsClassified()) ++row.arrived;
    }
  }
  // The rows go on over further pages when one page does not hold them.
  run.linesPerPage = GetPageModel().LinesPerPage(info, kRaceListReserve);
  const auto races = static_cast<int32_t>(run.races.size());
  // Rounds up: with 40 lines a page, 40 races give 79 / 40 = 1 page and 41 give 80 / 40 = 2. The
  // lower bound keeps one page for an empty list.
  info.SetMaxPage(std::max(1, (races + run.linesPerPage - 1) / run.linesPerPage));
}

// Lays out the headings as well as the rows, which keeps the columns under their headings. The
// texts come in column order: name, distance, the five counts, remarks.
void RaceListCells(const std::array<std::string, 8>& texts, ui::Color color) {
  CPageModel& model = GetPageModel();
  model.ResetPrintCells(color);
  model.AddPrintCell(texts[0], 25, kRaceClubListsLeft);
  for (size_t i = 1; i < 7; ++i) {
    model.AddPrintCell("|", 1, 0);
    model.AddPrintCell(texts[i], i == 1 ? 8 : 7, kCentred);
  }
  model.AddPrintCell("|", 1, 0);
  model.AddPrintCell(texts[7], 100, kRaceClubListsLeft);
}

void PrintPageRaceList(CPrintFrame&, ui::Surface& dc, ui::PrintInfo& info) {
  CPageModel& model = GetPageModel();
  const ListRun& run = RaceClubListsRun();
  ListPageFrame(dc, info, 33462, "LISTE DES COURSES");
  const platform::Rect r = info.drawRect;
  const int32_t lh = model.GetLineHeight();
  RaceClubListsRule(dc, r.left, r.right, r.top);
  // Three empty lines are left between the top rule and the headings: with a line height of 20 the
  // headings start 65 below r.top.
  int32_t y = r.top + lh / 4 + 3 * lh;
  model.SelectBoldFont(dc);
  RaceListCells({LoadResString(33043, "Course"), LoadResString(33073, "Distance"),
                 LoadResString(32324, "Inscrits"), LoadResString(32351, "Partants"),
                 g_bLangFR ? "Abandons" : "DNF", "DSQ", LoadResString(32319, "Arrivés"),
                 LoadResString(33074, "Remarques")},
                0);
  y = RaceClubListsHeadingRow(dc, r, y);
  const size_t first = FirstRow(info, run);
  // Stops at a full page or at the last race. If the first index already lies past the end, no row
  // is printed.
  for (size_t i = first; i < run.races.size() && i < first + run.linesPerPage; ++i) {
    const RaceRow& row = run.races[i];
    RaceListCells({row.name, row.distance, RaceClubListsNumber(row.registered, true), RaceClubListsNumber(row.started, true),
                   RaceClubListsNumber(row.abandoned, true), RaceClubListsNumber(row.disqualified, true),
                   RaceClubListsNumber(row.arrived, true), row.remarks},
                  0);
    model.DrawPrintLine(dc, {r.left, y, r.right, y + lh}, static_cast<int32_t>(i + 1), false);
    y += lh;
  }
  // This rule has a fixed place near the bottom of the body, however few rows the page holds.
  RaceClubListsRule(dc, r.left, r.right, r.bottom - 2 * lh);
}

void BeginPrintClubList(CPrintFrame& frame, ui::Surface&, ui::PrintInfo& info) {
  ListRun& run = RaceClubListsRun();
  run = {};
  run.linesPerPage = GetPageModel().LinesPerPage(info, kClubListReserve);
  CRimboDoc* doc = frame.GetDocument();
  if (doc) {
    run.competition = doc->m_strCompetitionName;
    CountTeamMembers(doc->GetRunnerList(), doc->GetTeamList());
    SortTeams(doc->GetRunnerList(), doc->GetTeamList(), 3, nullptr);
    // Rows are taken after the counting and sorting calls, so they follow the order the team list
    // has then. The number printed for a club is its index here plus one.
    for (const auto& team : doc->GetTeamList()) {
      ClubRow row;
      row.name = team->m_strName;
      row.code = team->m_strFedCode;
      row.classified = team->m_wClassifiedMembers;
      row.members = team->m_wMembers;
      row.inTeamRanking = team->m_bInTeamRanking != 0;
      run.clubs.push_back(std::move(row));
    }
  }
  info.SetMaxPage(static_cast<int32_t>(run.clubs.size()) / run.linesPerPage + 1);
}

void PrintPageClubList(CPrintFrame&, ui::Surface& dc, ui::PrintInfo& info) {
  CPageModel& model = GetPageModel();
  const ListRun& run = RaceClubListsRun();
  ListPageFrame(dc, info, 33464, "LISTE DES CLUBS");
  const platform::Rect r = info.drawRect;
  const int32_t lh = model.GetLineHeight();
  RaceClubListsRule(dc, r.left, r.right, r.top);
  int32_t y = r.top + lh / 4;
  model.SelectBoldFont(dc);
  model.ResetPrintCells(0);
  model.AddPrintCell("", 5, kCentred);
  model.AddPrintCell("|", 1, 0);
  model.AddPrintCell(LoadResString(33042, "Club"), 25, kRaceClubListsLeft);
  model.AddPrintCell("|", 1, 0);
  model.AddPrintCell(LoadResString(32319, "Arrivés"), 8, kCentred);
  model.AddPrintCell("|", 1, 0);
  model.AddPrintCell(LoadResString(32324, "Inscrits"), 8, kCentred);
  model.AddPrintCell("|", 1, 0);
  model.AddPrintCell(LoadResString(33049, "Code"), 15, kRaceClubListsLeft);
  model.AddPrintCell("|", 1, 0);
  model.AddPrintCell(LoadResString(33810, "Inclus dans le classement par équipe"), 100,
                     kRaceClubListsLeft);
  y = RaceClubListsHeadingRow(dc, r, y);
  const size_t first = FirstRow(info, run);
  for (size_t i = first; i < run.clubs.size() && i < first + run.linesPerPage; ++i) {
    const ClubRow& club = run.clubs[i];
    model.ResetPrintCells(0);
    // The number comes from the index in the whole list, so it runs on over the pages: with 40
    // lines a page, page 2 starts at 41.
    model.AddPrintCell(RaceClubListsNumber(static_cast<int32_t>(i + 1)), 5, kCentred);
    model.AddPrintCell("|", 1, 0);
    model.AddPrintCell(club.name, 25, kRaceClubListsLeft);
    model.AddPrintCell("|", 1, 0);
    model.AddPrintCell(RaceClubListsNumber(club.classified), 8, kCentred);
    model.AddPrintCell("|", 1, 0);
    model.AddPrintCell(RaceClubListsNumber(club.members), 8, kCentred);
    model.AddPrintCell("|", 1, 0);
    model.AddPrintCell(club.code, 15, kRaceClubListsLeft);
    model.AddPrintCell("|", 1, 0);
    model.AddPrintCell(
        club.inTeamRanking ? LoadResString(33053, "Oui") : LoadResString(33054, "Non"), 8,
        kCentred);
    model.DrawPrintLine(dc, {r.left, y, r.right, y + lh}, static_cast<int32_t>(i), false);
    y += lh;
  }
  // Unlike in the race list, the closing rule follows the last row printed.
  y += lh / 4;
  RaceClubListsRule(dc, r.left, r.right, y);
}

// Serves both lists, since they share the run.
void EndList(CPrintFrame&, ui::Surface&, ui::PrintInfo&) { RaceClubListsRun() = {}; }

}  // namespace

std::string FormatRaceDistance(double distance) {
  // With 12.5 the text becomes " 12.500 km", or " 12,500 km" when the string table gives a comma.
  // An empty table entry falls back to a point.
  char number[64];
  std::snprintf(number, sizeof number, "%.3lf", distance);
  std::string separator = LoadResString(10000, ".");
  if (separator.empty()) separator = ".";
  std::string text(number);
  const size_t dot = text.find('.');
  // If the C locale already writes another decimal sign, no point is found and the number stays as
  // it was formatted.
  if (dot != std::string::npos) text.replace(dot, 1, separator);
  return " " + text + " km";
}

std::string MakeRaceRemarks(const CCourse& race) {
  std::string remarks;
  // The classic text needs exactly one detector as well as the classic setting. Other races with
  // detectors get the general electronic text, and races without detectors get neither.
  if (race.GetDetectorCount() == 1 && race.IsClassicDetectorRace()) {
    std::string classic = LoadResString(33295, "Gestion %s Classic");
    // Cuts the placeholder with the blank after it, three characters, so "Gestion %s Classic"
    // becomes "Gestion Classic". A translation without that placeholder is used unchanged.
    const size_t at = classic.find("%s ");
    if (at != std::string::npos) classic.erase(at, 3);
    remarks += "[" + classic + "]    ";
  } else if (race.HasDetectors()) {
    remarks += "[" + LoadResString(33294, "Gestion Electronique") + "]    ";
  }
  if (race.m_pCategories) remarks += "[" + LoadResString(32325, "Catégories Spécifiques") + "]";
  if (race.HasStartTime()) {
    remarks +=
        FormatResString(32977, "Démarrée à %s", race.m_startTime.FormatClockTimeFraction().c_str());
  } else {
    remarks += LoadResString(32978, "Pas encore partie");
  }
  return remarks;
}

void InstallRaceAndClubLists(CPrintFrame& frame) {
  // The race list reads no list widths and counts under a hold of its own.
  frame.SetKind(kPrintRaceList, {BeginPrintRaceList, PrintPageRaceList, EndList, {}, true});
  // The last flag is left out here, and BeginPrintClubList takes no CDocLocker of its own as the
  // race list does; change the two together. The empty fourth entry means that neither list has a
  // dry run to count its pages.
  frame.SetKind(kPrintClubList, {BeginPrintClubList, PrintPageClubList, EndList, {}});
}
