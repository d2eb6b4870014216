/*
 * Prints a sheet of detector passings for each chosen runner, in columns and over as many pages as
 * needed. The begin step turns the runners into texts and a table of pages held in one static run;
 * the page step looks its entry up by page number and draws it; the end step empties the run. The
 * begin step has to come first, since it alone fills the table. Whether all passings share a
 * detector decides if its name stands once in the heading or on every row.
 */
#include "printing/runner_detections_print.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/lap_statistics.h"
#include "model/runner.h"
#include "printing/page_model.h"
#include "printing/print_frame.h"
#include "printing/print_items.h"
#include "printer/printer_routines.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/pdf_surface.h"

namespace {

// One runner's sheet, its texts taken at the begin step: the pages print from them alone.
struct DetectionSheet {
  std::vector<CPrintChronoItem> items;
  std::string heading;
  int32_t columns = 1;
  int32_t rows = 0;
};

// A printed page: its sheet and the first row it prints.
struct SheetPage {
  size_t sheet = 0;
  int32_t firstRow = 0;
};

struct DetectionsRun {
  std::vector<DetectionSheet> sheets;
  std::vector<SheetPage> pages;
  std::string title;
  // Borrowed from the frame at the begin step and read by each page header, so the race must stay
  // alive until the end step.
  const CCourse* race = nullptr;
};

// The run is one static object shared by the three steps, so one print of this kind can be in
// progress at a time.
DetectionsRun& Run() {
  static DetectionsRun run;
  return run;
}

std::string Number(int32_t value) {
  // Sixteen characters hold the longest 32-bit value, 11 with its sign, and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

std::string MakeHeading(const CRunner& runner, const std::string& common) {
  std::string heading;
  if (!common.empty()) heading += "Det: " + common;
  heading += "  -  " + runner.GetBibText();
  heading += " : " + runner.m_strFirstName + " " + runner.m_strLastName;
  heading += "  -   " + runner.GetTeamNameWithRegion();
  heading += "  -   " + (runner.m_pCourse != nullptr ? runner.m_pCourse->m_strName : std::string());
  return heading;
}

// The heading block above the rows: its height on a page whose body starts at 0.
int32_t BlockHeight(int32_t lh) { return lh / 4 + 3 * lh + lh + lh / 4 + lh / 4; }

// The rows a page body holds under the heading block: the body is measured on a sheet like
// the printer's with the same page frame.
int32_t MeasureRowsPerPage(CPrintFrame& frame, ui::Surface& dc, const ui::PrintInfo& info,
                           const DetectionsRun& run) {
  CPageModel& model = GetPageModel();
  const platform::Size size = dc.GetSize();
  // A surface compatible with the printer's is tried first, then a PDF surface turned the same
  // way. With neither, one row a page still gives a finite page count.
  std::unique_ptr<ui::Surface> measure = dc.CreateCompatible(size.cx, size.cy);
  if (!measure) measure = ui::PdfSurface::CreatePdf(size.cx > size.cy, kPrinterMargin);
  if (!measure) return 1;
  // The page model is shared: it is set up for the measuring surface here and for dc again below,
  // so the real pages do not print with the trial's parameters.
  model.RestorePrintFont(dc);
  model.InitParams(*measure, ui::PdfSurface::kDotsPerInch);
  ui::PrintInfo measured = info;
  measured.currentPage = 1;
  model.PrintPageHeader(*measure, measured, run.race, run.title, std::string(), false, false);
  const int32_t lh = std::max(1, model.GetLineHeight());
  // With a line height of 40 the block takes 10 + 120 + 40 + 10 + 10 = 190, so a body of 2190
  // holds 2000 / 40 = 50 rows.
  const int32_t body = measured.drawRect.bottom - measured.drawRect.top - BlockHeight(lh);
  model.RestorePrintFont(*measure);
  model.InitParams(dc, ui::PdfSurface::kDotsPerInch);
  static_cast<void>(frame);
  // The result must be at least 1, or the loop in the begin step that lays out the pages would not
  // advance.
  return std::max(1, body / lh);
}

void BeginPrintRunnerDetections(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
  DetectionsRun& run = Run();
  run = DetectionsRun{};
  CRimboDoc* doc = frame.GetDocument();
  if (doc == nullptr) {
    info.SetMaxPage(1);
    return;
  }
  run.race = frame.GetPrintRace();
  run.title =
      doc->m_strCompetitionName + "\n" + SpaceOutText(LoadResString(33460, "DETECTIONS COUREURS"));
  // The runners chosen are looked up again: one deleted since gets no sheet.
  for (const PrintRunnerKey& key : frame.GetDetectionRunners()) {
    const CRunner* runner = nullptr;
    for (const auto& candidate : doc->GetRunnerList()) {
      // The address is compared without being followed, and the bib has to match too, because a
      // new runner may stand at the address of a deleted one.
      if (candidate.get() == key.key && candidate->m_nBib == key.bib) {
        runner = candidate.get();
        break;
      }
    }
    if (runner == nullptr) continue;
    DetectionSheet sheet;
    sheet.items = BuildRunnerDetectionItems(*doc, *runner);
    sheet.heading = MakeHeading(*runner, GetCommonDetector(sheet.items));
    const auto count = static_cast<int32_t>(sheet.items.size());
    // Rows are rounded up: 25 passings take 3 columns of (25 + 2) / 3 = 9 rows.
    sheet.columns = count <= 10 ? 1 : count <= 20 ? 2 : 3;
    sheet.rows = (count + sheet.columns - 1) / sheet.columns;
    run.sheets.push_back(std::move(sheet));
  }
  const int32_t rowsPerPage = MeasureRowsPerPage(frame, dc, info, run);
  for (size_t i = 0; i < run.sheets.size(); ++i) {
    int32_t row = 0;
    // Testing at the end gives a runner without passings one page with its heading. With 50 rows a
    // page, a sheet of 120 rows gets pages starting at rows 0, 50 and 100.
    do {
      run.pages.push_back({i, row});
      row += rowsPerPage;
    } while (row < run.sheets[i].rows);
  }
  info.SetMaxPage(std::max<int32_t>(1, static_cast<int32_t>(run.pages.size())));
}

void PrintPageRunnerDetections(CPrintFrame&, ui::Surface& dc, ui::PrintInfo& info) {
  DetectionsRun& run = Run();
  CPageModel& model = GetPageModel();
  const int32_t unit = model.GetCharUnit();
  info.drawRect.left += 2 * unit;
  info.drawRect.right -= 3 * unit;
  model.PrintPageHeader(dc, info, run.race, run.title, std::string(), false, false);
  const size_t index = static_cast<size_t>(std::max(1, info.currentPage) - 1);
  // A page past the table gets the page header alone, as happens when no sheet was made.
  if (index >= run.pages.size()) return;
  const SheetPage& page = run.pages[index];
  const DetectionSheet& sheet = run.sheets[page.sheet];
  const platform::Rect r = info.drawRect;
  const int32_t lh = model.GetLineHeight();
  int32_t y = r.top;
  DrawPrintRule(dc, r.left, r.right, y);
  // From here to the first row, the steps of y add up to BlockHeight. Both must change together:
  // each page's first row was fixed from that height, and rows that miss the bottom of this page
  // are not carried over.
  y += lh / 4 + 3 * lh;
  model.SelectBoldFont(dc);
  const std::vector<PrintCell> heading{MakePrintItem(sheet.heading, 120, 0, 0)};
  model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, 0, true, &heading);
  model.SelectNormalFont(dc);
  y += lh + lh / 4;
  DrawPrintRule(dc, r.left, r.right - (r.right - r.left) / 3, y);
  y += lh / 4;
  const bool common = !GetCommonDetector(sheet.items).empty();
  for (int32_t row = page.firstRow; row < sheet.rows && y + lh <= r.bottom; ++row) {
    std::vector<PrintCell> cells;
    for (int32_t column = 0; column < sheet.columns; ++column) {
      // Passings run down the columns: with 9 rows, row 2 of column 1 is index 1 * 9 + 2 = 11. The
      // last column may be short, and its missing cells are skipped.
      const auto at = static_cast<size_t>(column * sheet.rows + row);
      if (at >= sheet.items.size()) continue;
      const CPrintChronoItem& item = sheet.items[at];
      cells.push_back(MakePrintItem(Number(item.number) + ">", 4, ui::DT_RIGHT, 0));
      std::string text = common ? item.time : item.detector + " : " + item.time;
      const auto width = static_cast<int32_t>(text.size());
      cells.push_back(MakePrintItem(std::move(text), width, 0, 0));
      cells.push_back(MakePrintItem(
          item.lap.empty() ? std::string() : "+" + item.lap + (item.best ? "*" : " "), 10, 0, 0));
      if (item.bib != -1) {
        cells.push_back(MakePrintItem("n°" + Number(item.bib), 5, 0, 0));
      } else {
        cells.push_back(MakePrintItem(std::string(), 2, 0, 0));
      }
    }
    model.DrawPrintLineItems(dc, {r.left, y, r.right, y + lh}, row, false, &cells);
    y += lh;
  }
}

void EndPrintRunnerDetections(CPrintFrame&, ui::Surface&, ui::PrintInfo&) {
  Run() = DetectionsRun{};
}

}  // namespace

std::vector<CPrintChronoItem> BuildRunnerDetectionItems(const CRimboDoc& doc,
                                                        const CRunner& runner) {
  // The passings are copied, so choosing and ordering them leaves the runner's own list as it is.
  std::vector<CIntermChrono> passings;
  passings.reserve(runner.m_passings.size());
  for (const auto& passing : runner.m_passings) passings.push_back(*passing);
  bool firstReference = false;
  passings = SelectRacePassings(runner, passings, firstReference);
  // The statistics need the same passings and the same firstReference that the selection gave.
  const LapStatistics laps = ComputeLapStatistics(runner, passings, firstReference);
  const bool relay =
      runner.m_pCourse != nullptr && runner.m_pCourse->m_nRaceType == CCourse::kRelay;
  const auto text = [&doc](const CChrono& time) {
    return doc.m_bWholeSeconds != 0 ? time.FormatHMS() : time.Format();
  };
  std::vector<CPrintChronoItem> items;
  items.reserve(passings.size());
  for (size_t i = 0; i < passings.size(); ++i) {
    const CIntermChrono& passing = passings[i];
    CPrintChronoItem& item = items.emplace_back();
    item.number = static_cast<int32_t>(i) + 1;
    item.detector = passing.m_strDetector;
    item.time = text(GetPassingElapsedTime(runner, passing) - runner.GetHandicap());
    // The first passing has no predecessor, so its lap is its race time. Later laps subtract two
    // passing times directly, and the handicap plays no part in them.
    item.lap = i == 0 ? item.time : text(passing.m_time - passings[i - 1].m_time);
    // Both positions count from 1; the page step marks this lap with a star.
    item.best = item.number == laps.nBestPosition;
    if (relay) item.bib = passing.m_nNumber;
  }
  return items;
}

std::string GetCommonDetector(const std::vector<CPrintChronoItem>& items) {
  std::string common;
  for (const CPrintChronoItem& item : items) {
    // The first item is known by its address, not by common being empty, so an unnamed first
    // detector is still compared with the others.
    if (&item == &items.front()) {
      common = item.detector;
    } else if (item.detector != common) {
      return {};
    }
  }
  return common;
}

void PrintRunnerDetections(CPrintFrame& frame, const CRunner& runner) {
  // The runner is passed as address and bib, which the begin step looks up again in the
  // competition's list.
  frame.SetDetectionRunners({PrintRunnerKey{&runner, runner.m_nBib}});
  frame.PrintType(kPrintRunnerDetections);
}

void InstallRunnerDetectionsPrint(CPrintFrame& frame) {
  frame.SetKind(
      kPrintRunnerDetections,
      {BeginPrintRunnerDetections, PrintPageRunnerDetections, EndPrintRunnerDetections, {}});
}
