/*
 * Prints the list of registered runners in three steps that share one static run. The begin step
 * copies the runners, marks those outside the chosen organisation, computes the split results,
 * sorts, picks the rows and fixes the columns and titles. The page step draws a heading block and
 * as many rows as fit, and the end step drops the copies. The begin step must come first, since
 * the pages take their rows, columns and texts from what it stored.
 */
#include "printing/registrations_list.h"

#include <string>
#include <utility>

#include "document/document_host.h"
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
#include "services/text_utils.h"

namespace {

// Any other value means bib order. The random order is also sorted by bib before it is shuffled.
constexpr int32_t kSortByName = 0;
constexpr int32_t kSortRandom = 2;
// Lines a page keeps for its frame, headings and rules.
constexpr int32_t kRegistrationsListPageReserve = 8;

// What a run prepared from its copies; the pages print from it alone.
struct RegistrationsRun {
  // Its items are plain pointers into the copies it owns, so they are valid only while those
  // copies live.
  CListPrintRun rows;
  CPrintColumnList layout;
  RunnerTextOptions options;
  // Null when the runners of all races are printed.
  const CCourse* race = nullptr;
  std::string title;
  std::string footer;
};

// The begin, page and end steps pass their state through this one instance, so one print runs at a
// time.
RegistrationsRun& RegistrationsListRun() {
  static RegistrationsRun run;
  return run;
}

std::optional<uint32_t>& DrawSeed() {
  static std::optional<uint32_t> seed;
  return seed;
}

std::string SortText(int32_t order) {
  if (order == kSortByName) return LoadResString(33279, "Alphabétique");
  if (order == kSortRandom) return g_bLangFR ? "Ordre Aléatoire" : "Random Order";
  return LoadResString(33280, "Dossard");
}

void BeginPrintRegistrations(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  RegistrationsRun& run = RegistrationsListRun();
  // Cleared before the document is tested, so that a print without a document keeps no rows,
  // columns or race from the one before.
  run.rows.Reset();
  run.layout.clear();
  run.race = nullptr;
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) {
    info.SetMaxPage(1);
    return;
  }
  const PrintRunOptions& options = frame.GetOptions();
  const int32_t order = options.registrationsOrder;
  CCourse* race = frame.GetPrintRace();
  run.race = race;
  CRunnerList& copies = run.rows.GetCopies();
  // The runners copied in short holds of the lock; the rest works on the copies without it.
  run.rows.CopyRunnersInShortHolds(*doc);
  CPageModel& model = GetPageModel();
  // Measured over all the copies, before the filter applies. These widths decide further down
  // which optional columns the default layout gets.
  model.SetMeasuredWidths(MeasureListWidths(copies, doc->m_bWholeSeconds));
  const std::string& organisation = frame.GetOrganisationFilter();
  const bool filtered = doc->m_bOfferMarkerSelection != 0 && !organisation.empty();
  // The race's statistics of the runners as copied.
  run.footer =
      race != nullptr ? race->GetStatisticsText(copies, filtered ? organisation : "") : std::string();

  // Marks first: the split ranks count the filtered organisation's runners only.
  for (const auto& copy : copies) {
    // The same mark keeps the copy out of the rows below. Without a filter it is cleared on each
    // copy, whatever the runner carried when copied.
    copy->m_bRankingMark = filtered && !MatchWildcard(organisation, copy->GetMarkerName()) ? 1 : 0;
  }
  if (race != nullptr) {
    doc->ComputeRaceSplitTimes(race, &copies, true);
  } else {
    doc->ComputeRaceSplitTimesForRaces(doc->GetRaceList(), &copies, true);
  }
  // The split results leave the copies in ranking order: the list's own order comes after.
  IDocumentWindows* windows = doc->GetWindows();
  if (windows != nullptr) {
    windows->SetStatusText(order != kSortByName ? LoadResString(32866, "Tri des Coureurs...")
                                                : LoadResString(32864, "Tri par Nom..."));
  }
  // The random order starts from bib order too, so that a fixed seed shuffles the same runners
  // from the same starting order.
  static_cast<void>(ZelSortRunners(doc->GetRaceList(), copies,
                                   order != kSortByName ? RunnerSortByBib : RunnerSortByName,
                                   nullptr));
  if (windows != nullptr) windows->SetStatusText({});

  std::vector<CRunner*>& items = run.rows.GetItems();
  items.reserve(copies.size());
  for (const auto& copy : copies) {
    if (copy->m_bRankingMark != 0 || copy->m_nBib == 0) continue;
    if (race != nullptr && copy->m_pCourse != race) continue;
    items.push_back(copy.get());
    // The row's number from 1, capped at 65535 to fit in 16 bits. It is given before the shuffle,
    // so in a draw a runner keeps the place held in bib order.
    copy->m_wTeamRankingValue = static_cast<uint16_t>(std::min<size_t>(items.size(), 0xFFFF));
  }
  if (order == kSortRandom) {
    std::mt19937 generator(DrawSeed() ? *DrawSeed() : std::random_device{}());
    ShuffleRegistrationItems(items, generator);
    // The cut must follow the shuffle: a draw of 3 among 50 would otherwise keep the 3 lowest bibs
    // each time. A negative limit counts as 0 and leaves no row.
    const auto limit = static_cast<size_t>(std::max(0, options.registrationsLimit));
    if (items.size() > limit) items.resize(limit);
  }

  run.layout = GetPrintColumnsRegistrations(*doc, race, model.GetMeasuredWidths());
  run.options = MakePrintTextOptions(*doc, race);
  run.title = doc->m_strCompetitionName;
  if (race != nullptr) run.title += " - " + race->m_strName;
  run.title += "\n" + SpaceOutText(LoadResString(33063, "INSCRIPTIONS")) + " / " + SortText(order);

  const int32_t linesPerPage = model.LinesPerPage(info, kRegistrationsListPageReserve);
  // The division rounds down, hence the added page: at 40 lines a page, 95 rows give 95 / 40 + 1 =
  // 3 and an empty list gives 1.
  info.SetMaxPage(run.rows.GetCount() / linesPerPage + 1);
  frame.CountPages(dc, info);
}

void PrintPageRegistrations(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  RegistrationsRun& run = RegistrationsListRun();
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) return;
  CListPrintRun& rows = run.rows;
  BeginListPage(frame, dc, info, rows);
  CPageModel& model = GetPageModel();
  const int32_t lh = model.GetLineHeight();
  const int32_t q = lh / 4;
  model.PrintPageHeader(dc, info, run.race, run.title, run.footer, false, false);
  const platform::Rect r = info.drawRect;
  int32_t y = r.top;
  CPrintLine line;
  // The body runs at most once a page: the inner loop stops either at the last row or with too
  // little room left for another heading block.
  while (!rows.AtEnd() && y + lh / 2 + lh < r.bottom) {
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    model.SelectBoldFont(dc);
    FormatColumnText(*doc, run.options, nullptr, run.layout, &line);
    model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, 0, true, &line.GetItems());
    model.SelectNormalFont(dc);
    y += lh + q;
    DrawPrintRule(dc, r.left, r.right, y);
    y += q;
    while (!rows.AtEnd()) {
      FormatColumnText(*doc, run.options, rows.GetCurrent(), run.layout, &line);
      model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, rows.GetCursor(), false,
                               &line.GetItems());
      y += lh;
      rows.Advance();
      // Tested after a row is drawn, so a heading is followed by at least one row. With a line
      // height of 40 and a bottom of 1000, a row ending at 955 is the last, as 955 + 10 + 40
      // passes 1000.
      if (y + q + lh >= r.bottom) break;
    }
    y += q;
    DrawPrintRule(dc, r.left, r.right, y);
  }
  rows.EndPage(info);
}

void EndPrintRegistrations(CPrintFrame&, ui::Surface&, ui::PrintInfo&) {
  RegistrationsRun& run = RegistrationsListRun();
  run.rows.Reset();
  run.layout.clear();
  run.race = nullptr;
}

}  // namespace

CPrintColumnList GetDefaultColumnsRegistrations(const CCourse* printRace,
                                                const MeasuredWidths& widths) {
  CPrintColumnList layout;
  AddPrintColumnById(layout, "NAME", 33035, 25, -1, 0);
  AddPrintColumn(layout, "NATION", "", 4, 0, 0);
  AddPrintColumnById(layout, "NUMBER", 33039, widths.bib, -1, 0);
  AddPrintColumnById(layout, "YEAR", 33044, 2, -1, 0);
  AddPrintColumnById(layout, "CAT-ABRV-AND-SEX", 33046, g_nCategoryAbbrevWidth + 1, -1, 0);
  if (widths.licence > 0) AddPrintColumnById(layout, "LICENSE", 33038, widths.licence, -1, 0);
  if (widths.organisation > 0) {
    AddPrintColumnById(layout, "ORG", 33050, widths.organisation, -1, 0);
  }
  if (widths.handicap > 0) AddPrintColumnById(layout, "HANDICAP", 33068, widths.handicap, -1, 0);
  // The handicap column takes its width from the team column: a handicap of 6 leaves 24 for the
  // team, and the two together stay at 30.
  AddPrintColumnById(layout, "TEAM", 33042, 30 - widths.handicap, -1, 0);
  if (printRace == nullptr) AddPrintColumnById(layout, "RACE", 33043, 25, -1, 0);
  AddPrintColumnById(layout, "PAID-OR-INVITED", 33356, 10, 0, 0);
  AddPrintColumnById(layout, "MEDICAL", 33267, 10, 0, 0);
  return layout;
}

CPrintColumnList GetPrintColumnsRegistrations(CRimboDoc& doc, const CCourse* printRace,
                                              const MeasuredWidths& widths) {
  return GetCompetitionColumnsOr(doc, kPrintRegistrations,
                                 GetDefaultColumnsRegistrations(printRace, widths));
}

void ShuffleRegistrationItems(std::vector<CRunner*>& items, std::mt19937& generator) {
  // With no row, size() - 1 would wrap round to a huge index.
  if (items.size() < 2) return;
  for (size_t i = items.size() - 1; i > 0; --i) {
    // The range includes i itself, so a row may stay in place. Three rows draw among 3, then among
    // 2, which makes the 6 possible orders equally likely.
    std::uniform_int_distribution<size_t> draw(0, i);
    std::swap(items[i], items[draw(generator)]);
  }
}

// The seed stays in force until it is set again. Each print builds a new generator from it, so the
// same runners come out in the same order.
void SetRegistrationsDrawSeed(std::optional<uint32_t> seed) { DrawSeed() = seed; }

void InstallRegistrationsList(CPrintFrame& frame) {
  frame.SetKind(
      kPrintRegistrations,
      {BeginPrintRegistrations, PrintPageRegistrations, EndPrintRegistrations,
       [](CPrintFrame& f, ui::Surface& dc, ui::PrintInfo& info) { f.CountPages(dc, info); },
       true});
}
