/*
 * Turns a race's runners into a bar chart of arrivals per band of minutes, on screen and on one
 * printed page. MakeRepTimesInput copies what the chart needs, BuildRepTimesHistogram counts that
 * copy into bands, and the drawing, hover text and printing read the histogram through the same
 * plot rectangle. A maxCount of 0 is the shared sign for nothing to draw. In the window, a new
 * band width from the list or from a mouse click rebuilds the histogram and repaints the chart.
 * SetInput has to come before DoModal, because OnInitDialog builds the first histogram from the
 * input.
 */
#include "timing/dlg_rep_times.h"

#include <algorithm>
#include <cstdio>

#include "controls/app_message_box.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/document_dialogs.h"
#include "printer/printer_routines.h"
#include "services/masked_bitmap.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

constexpr int kChartTitleString = 33151;  // "Répartition des arrivées"
constexpr int kBandsString = 33152;       // "tranches de %d minutes"
constexpr int kArrivalsString = 33153;    // "Arrivées"
constexpr int kOneMinuteString = 33154;   // "%dème mn: %d coureurs"
constexpr int kMinutesString = 33155;     // "%d-%dmn: %d coureurs"
constexpr int kNoArrivalString = 33156;   // "Aucun coureur arrivé"
constexpr int32_t kAllPatternBitmap = 133;
constexpr int32_t kWomenPatternBitmap = 150;
// The width list has one entry per minute from kMinWidth to kMaxWidth, so an entry's index is its
// width minus 1; the handlers below count on that.
constexpr int32_t kMinWidth = 1;
constexpr int32_t kMaxWidth = 10;
constexpr int32_t kDefaultWidth = 5;
constexpr size_t kSubtitlePrintMax = 119;

// The window's place for the rest of the run, once it was closed a first time.
std::optional<platform::Rect>& RememberedPlace() {
  // Shared by all windows of the class and empty until one has been closed, which is how
  // OnInitDialog knows that it has to centre the window.
  static std::optional<platform::Rect> place;
  return place;
}

ui::DialogTemplate RepTimesTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDRepTimes::IDD;
  t.caption = "Répartition des Arrivées";
  t.size = {400, 250};
  // The hover text takes the room left of the first row; the chart the rest of the window.
  t.controls = {
      {ControlKind::Static, -1, "Tranches de", 0, 0, 0, 1, 1, {7, 9, 50, 19}},
      {ControlKind::ComboDropList, CDRepTimes::IDC_WIDTH, "", 0, 0, 1, 1, 1, {55, 7, 105, 80}},
      {ControlKind::Static,
       CDRepTimes::IDC_HOVER,
       "",
       ui::CS_EXPAND,
       0,
       2,
       1,
       1,
       {115, 9, 393, 19}},
      {ControlKind::Static, CDRepTimes::IDC_SUBTITLE, "", 0, 1, 0, 3, 1, {7, 24, 393, 34}},
      {ControlKind::PaintArea,
       CDRepTimes::IDC_CHART,
       "",
       ui::CS_EXPAND,
       2,
       0,
       3,
       1,
       {7, 38, 393, 222}},
      {ControlKind::PushButton,
       CDRepTimes::IDC_PRINT,
       "Imprimer",
       0,
       3,
       0,
       1,
       1,
       {283, 229, 333, 243}},
      {ControlKind::DefPushButton, ui::IDCANCEL, "Quitter", 0, 3, 1, 1, 1, {343, 229, 393, 243}},
  };
  t.resizable = true;
  return t;
}
RIMBO_DIALOG_TEMPLATE(RepTimesTemplate);

// A bitmap that fails to load gives an empty picture, which the chart later takes as the order to
// fill the bars with a solid colour.
ui::Picture LoadPattern(int32_t resourceId) {
  MaskedBitmap bitmap;
  if (!MaskedBitmapLoadResource(bitmap, resourceId)) return {};
  return bitmap.GetPicture();
}

// Bars of one series: a rectangle per band, as high as its count against the highest count.
void DrawBars(ui::Surface& surface, const platform::Rect& plot, const std::vector<int32_t>& counts,
              int32_t maxCount) {
  const int64_t width = plot.Width();
  const int64_t height = plot.Height();
  const auto bands = static_cast<int64_t>(counts.size());
  // Multiplying before dividing makes the right edge of a bar equal to the left edge of the next,
  // so rounding leaves no gaps: 7 bands on 300 pixels start at 0, 42, 85 and so on. The 64-bit
  // width and height keep the products from overflowing.
  for (int64_t m = 0; m < bands; ++m) {
    const auto x1 = static_cast<int32_t>(width * m / bands + plot.left);
    const auto x2 = static_cast<int32_t>(width * (m + 1) / bands + plot.left);
    // With a height of 200 and a maxCount of 4, a count of 3 gives a bar 150 high. The caller
    // guarantees that maxCount is not 0.
    const auto y =
        static_cast<int32_t>(plot.bottom - height * counts[static_cast<size_t>(m)] / maxCount);
    surface.DrawRectangle({x1, y, x2, plot.bottom});
  }
}

}  // namespace

std::string RepTimesSubtitle(const CCourse& race) { return ArrivalsChartSubtitle(race); }

RepTimesInput MakeRepTimesInput(const CCourse& race, const CRunnerList& runners) {
  RepTimesInput input;
  input.raceName = race.m_strName;
  input.raceStarted = race.HasStartTime();
  input.subtitle = RepTimesSubtitle(race);
  for (const auto& runner : runners) {
    // The race is matched by address, so the runners must point to the very object passed in, not
    // to an equal copy.
    if (runner->m_pCourse != &race || !runner->IsClassified()) continue;
    input.runners.push_back({runner->GetRaceMinutes(), runner->m_wSex});
  }
  return input;
}

bool BuildRepTimesHistogram(const RepTimesInput& input, int32_t width, RepTimesHistogram& out) {
  // The reset comes before the checks, so a refused build leaves maxCount at 0 and no bars of an
  // earlier width stay behind.
  out = RepTimesHistogram{};
  out.width = width;
  if (!input.raceStarted || width < kMinWidth || width > kMaxWidth || input.runners.empty())
    return false;
  // The latest runner arrived last: race minutes grow with the official time.
  int32_t maxMinutes = 0;
  for (const RepTimesRunner& runner : input.runners)
    maxMinutes = std::max(maxMinutes, std::max(runner.minutes, 0));
  // With 0 as the highest minute there would be a single band, and the chart is refused instead.
  if (maxMinutes == 0) return false;
  out.maxMinutes = maxMinutes;
  // The extra band holds the remainder: with 47 minutes and a width of 5 there are 10 bands, and
  // the runner at 47 falls into band 9, minutes 45 to 49.
  out.bands = maxMinutes / width + 1;
  out.all.assign(static_cast<size_t>(out.bands), 0);
  out.women.assign(static_cast<size_t>(out.bands), 0);
  for (const RepTimesRunner& runner : input.runners) {
    // Uses the same clamp at 0 as the maximum above, so the index stays between 0 and bands - 1
    // for every runner.
    const auto band = static_cast<size_t>(std::max(runner.minutes, 0) / width);
    ++out.all[band];
    if (runner.sex == 1) ++out.women[band];
  }
  // Women are counted in both series, so the highest count of all runners also bounds theirs and
  // one scale serves both.
  out.maxCount = *std::max_element(out.all.begin(), out.all.end());
  return true;
}

int32_t RepTimesCountStep(int32_t maxCount) {
  // Takes the first step whose ten divisions reach the count: 37 skips 1, 2 (20 at most) and gets
  // 5, for an axis up to 50. Counts above 5000 get a tenth of themselves, rounded down.
  for (int32_t step : {1, 2, 5, 10, 15, 20, 25, 50, 75, 100, 200, 500})
    if (step * 10 >= maxCount) return step;
  return maxCount / 10;
}

int32_t RepTimesMinuteStep(int32_t totalMinutes) {
  // Same search with sixteen divisions: 50 minutes skip 2 (32 at most) and get 5, for an axis of
  // 80. Above 720 minutes the step is a sixteenth of the total.
  for (int32_t step : {1, 2, 5, 10, 15, 20, 25, 30, 45})
    if (step * 16 >= totalMinutes) return step;
  return totalMinutes / 16;
}

std::string RepTimesHoverText(const RepTimesHistogram& histogram, const platform::Rect& plot,
                              platform::Point at) {
  // The empty chart has its own text wherever the pointer is, and this test also keeps the code
  // below from indexing empty vectors.
  if (histogram.maxCount == 0) return LoadResString(kNoArrivalString, "Aucun coureur arrivé");
  // The right and bottom edges are outside: a point at plot.right would otherwise give the index
  // histogram.bands, one past the end.
  if (at.x < plot.left || at.x >= plot.right || at.y < plot.top || at.y >= plot.bottom ||
      plot.Width() <= 0)
    return {};
  // Reverses the division of the width made in DrawBars: on a 300 pixel plot with 10 bands, the
  // offset 299 gives 2990 / 300, band 9.
  const auto band =
      static_cast<int32_t>(int64_t{at.x - plot.left} * histogram.bands / plot.Width());
  const int32_t count = histogram.all[static_cast<size_t>(band)];
  const int32_t lo = band * histogram.width;
  const int32_t hi = (band + 1) * histogram.width - 1;
  // With a width of 1 the band covers a single minute and a range would repeat it. With a width of
  // 5, band 9 reads 45 to 49.
  if (lo == hi) return FormatResString(kOneMinuteString, "%dème mn: %d coureurs", lo, count);
  return FormatResString(kMinutesString, "%d-%dmn: %d coureurs", lo, hi, count);
}

// One side is set from the page and the other follows from the plot's proportions. A 600 by 300
// plot on a landscape page with a printable height of 2000 becomes 2000 by 1000. A plot without
// area gives an empty rectangle at the page's centre instead of a division by zero.
platform::Rect RepTimesPrintRect(platform::Size plot, const PrinterPageMetrics& metrics) {
  int32_t width = 0;
  int32_t height = 0;
  if (plot.cx > 0 && plot.cy > 0) {
    if (metrics.landscape) {
      height = metrics.printableHeight / 2;
      width = static_cast<int32_t>(int64_t{plot.cx} * height / plot.cy);
    } else {
      width = metrics.printableWidth / 5 * 4;
      height = static_cast<int32_t>(int64_t{plot.cy} * width / plot.cx);
    }
  }
  const int32_t left = metrics.offsetX + (metrics.printableWidth - width) / 2;
  const int32_t top = metrics.offsetY + (metrics.printableHeight - height) / 2;
  return {left, top, left + width, top + height};
}

void DrawRepTimesChart(ui::Surface& surface, const platform::Rect& plot,
                       const RepTimesHistogram& histogram, bool printing,
                       const RepTimesPatterns& patterns) {
  // Also protects the divisions by maxCount and by the total minutes further down.
  if (histogram.maxCount <= 0 || histogram.bands <= 0) return;
  ui::LogFont font;
  font.face = "Arial";
  font.height = 12;
  font.weight = 100;
  font.pitchAndFamily = 2;  // variable pitch
  const ui::LogFont oldFont = surface.SelectFont(font);
  const ui::Color oldText = surface.SetTextColor(ui::Rgb(0, 0, 0));
  const ui::Color oldBack = surface.SetBkColor(ui::Rgb(255, 255, 255));
  const ui::Pen oldPen = surface.SelectPen(ui::Pen{});
  // The brush is only read here, because the axes need no new one; the first SelectBrush comes
  // with the bars.
  const ui::Brush oldBrush = surface.GetBrush();
  const int32_t left = plot.left;
  const int32_t top = plot.top;
  const int32_t right = plot.right;
  const int32_t bottom = plot.bottom;
  const int32_t plotWidth = plot.Width();
  const int32_t plotHeight = plot.Height();

  // Axes.
  surface.DrawLine({left, top - 5}, {left, bottom});
  surface.DrawLine({left, bottom}, {right + 5, bottom});
  if (printing) surface.TextOut({left, top - 15}, LoadResString(kArrivalsString, "Arrivées"));

  // Counts: ten divisions up to the axis top.
  const int32_t countStep = RepTimesCountStep(histogram.maxCount);
  const int32_t axisTop = countStep * 10;
  // The height the whole axis would have at the scale of the bars, often more than the plot. For a
  // maxCount of 37 on 185 pixels, one arrival takes 5 pixels and the axis up to 50 takes 250.
  const auto scaleHeight =
      static_cast<int32_t>(static_cast<double>(plotHeight) / histogram.maxCount * axisTop);
  for (int32_t j = 0; j <= 10; ++j) {
    const int32_t y = bottom - scaleHeight + j * scaleHeight / 10;
    // Divisions above the plot are skipped. In the example of 250 pixels over a plot of 185, j = 0
    // to 2 fall out and the first line drawn is 35, 175 pixels above the bottom.
    if (y < top) continue;
    surface.DrawLine({left - 3, y}, {right + 3, y});
    surface.TextOut({left + 5, y - 5}, " " + std::to_string(axisTop - axisTop * j / 10) + " ");
  }

  // Minutes: sixteen divisions up to the axis end, as far as the plot goes.
  const int32_t totalMinutes = histogram.bands * histogram.width;
  const int32_t minuteStep = RepTimesMinuteStep(totalMinutes);
  const int32_t axisEnd = minuteStep * 16;
  // Stretched past the plot like the count axis. For 50 minutes on 400 pixels, the axis of 80
  // minutes is 640 wide, a tick comes every 40 pixels, and the tenth one, 50, lands on the right
  // edge.
  const auto scaleWidth =
      static_cast<int32_t>(static_cast<double>(plotWidth) / totalMinutes * axisEnd);
  for (int32_t l = 1; l <= 16; ++l) {
    const int32_t x = l * scaleWidth / 16 + left;
    if (x > right) break;
    surface.DrawLine({x, bottom + 3}, {x, bottom});
    // True when the next tick would pass the right edge; on paper that label carries the unit.
    const bool last = (l + 1) * scaleWidth / 16 + left > right;
    surface.TextOut({x, bottom + 3},
                    std::to_string(axisEnd * l / 16) + (printing && last ? "mn" : ""));
  }

  // Bars of all runners, then those of the women over them.
  const auto brushOf = [printing](const ui::Picture& pattern, ui::Color solid) {
    // Paper always gets the solid colour, even when a pattern was loaded.
    if (!printing && !pattern.IsEmpty()) return ui::PatternBrush(pattern);
    ui::Brush brush;
    brush.color = solid;
    return brush;
  };
  surface.SelectBrush(brushOf(patterns.all, ui::Rgb(192, 192, 255)));
  surface.SelectPen(ui::Pen{ui::Rgb(0, 0, 128), 1, ui::PenStyle::Solid});
  DrawBars(surface, plot, histogram.all, histogram.maxCount);
  surface.SelectBrush(brushOf(patterns.women, ui::Rgb(255, 225, 255)));
  surface.SelectPen(ui::Pen{ui::Rgb(128, 0, 128), 1, ui::PenStyle::Solid});
  // Drawn last and with the same maxCount, so the women's bar covers the lower part of the total
  // bar and what stays visible above it is the rest of the runners.
  DrawBars(surface, plot, histogram.women, histogram.maxCount);

  // The surface belongs to the caller, so the font, brush, pen and both colours taken at the start
  // go back.
  surface.SelectFont(oldFont);
  surface.SelectBrush(oldBrush);
  surface.SelectPen(oldPen);
  surface.SetTextColor(oldText);
  surface.SetBkColor(oldBack);
}

CDRepTimes::CDRepTimes() : ui::Dialog(RepTimesTemplate()) {
  // The stored width is taken without a range check here; OnInitDialog deals with a value outside
  // the list.
  m_nWidth = GetSettingInt("Settings", "RepTimes", kDefaultWidth);
  m_patterns.all = LoadPattern(kAllPatternBitmap);
  m_patterns.women = LoadPattern(kWomenPatternBitmap);
  On(IDC_WIDTH, ui::Notify::SelChanged, [this] { OnSelChangeWidth(); });
  OnClicked(IDC_PRINT, [this] { OnPrint(); });
}

CDRepTimes::~CDRepTimes() {
  // Runs however the window was closed, so the last width shown is kept after "Quitter" too.
  SettingMayStayUnsaved(WriteSettingInt("Settings", "RepTimes", m_nWidth));
}

bool CDRepTimes::OnInitDialog() {
  if (const std::optional<platform::Rect>& place = RememberedPlace()) {
    platform::Rect rect = GetWindowRect();
    // Moves the rectangle by the difference of the corners, so the remembered position is used but
    // the window keeps its present size.
    rect.Offset(place->left - rect.left, place->top - rect.top);
    MoveWindow(rect);
  } else {
    CenterWindow();
  }
  SetWindowText(LoadResString(kChartTitleString, "Répartition des arrivées") + " - " +
                m_input.raceName);
  SetItemText(IDC_SUBTITLE, m_input.subtitle);
  ResetContent(IDC_WIDTH);
  for (int32_t minutes = kMinWidth; minutes <= kMaxWidth; ++minutes)
    AddString(IDC_WIDTH, std::to_string(minutes) + " mn");
  // A stored width outside the list selects nothing: no chart until the user picks one.
  SetCurSel(IDC_WIDTH, m_nWidth >= kMinWidth && m_nWidth <= kMaxWidth ? m_nWidth - 1 : -1);
  // Called directly to build the first chart for the entry just selected.
  OnSelChangeWidth();
  return true;
}

bool CDRepTimes::BuildHistogram() {
  ui::WaitCursor wait;
  return BuildRepTimesHistogram(m_input, m_nWidth, m_histogram);
}

void CDRepTimes::OnSelChangeWidth() {
  const int32_t index = GetCurSel(IDC_WIDTH);
  // Without a selection m_nWidth stays as it was read, and the histogram is left alone.
  if (index < 0) return;
  m_nWidth = index + 1;
  BuildHistogram();
  InvalidateArea(IDC_CHART);
}

platform::Rect CDRepTimes::GetPlotRect() const {
  const platform::Rect area = GetControlClientRect(IDC_CHART);
  // The margins, 10 pixels at the left and top and 20 at the right and bottom, leave room for the
  // axis ends and the minute labels, which are drawn outside the plot.
  return {10, 10, area.Width() - 20, area.Height() - 20};
}

void CDRepTimes::DrawChart(ui::Surface& surface, bool printing) {
  DrawRepTimesChart(surface, GetPlotRect(), m_histogram, printing, m_patterns);
}

void CDRepTimes::OnPaintArea(int32_t id, ui::Surface& surface) {
  if (id != IDC_CHART) return;
  const platform::Rect area = GetControlClientRect(IDC_CHART);
  const ui::Pen oldPen = surface.SelectPen(ui::Pen{});
  const ui::Brush oldBrush = surface.SelectBrush(ui::Brush{});
  // Covers the whole area first, so nothing of the previous bars or labels remains when the chart
  // is redrawn or there is none to draw.
  surface.DrawRectangle({0, 0, area.Width(), area.Height()});
  surface.SelectPen(oldPen);
  surface.SelectBrush(oldBrush);
  if (m_histogram.maxCount > 0) DrawChart(surface, false);
}

void CDRepTimes::UpdateHoverText(platform::Point at) {
  m_strHover = RepTimesHoverText(m_histogram, GetPlotRect(), at);
  SetItemText(IDC_HOVER, m_strHover);
}

// Does the work of OnSelChangeWidth itself and then renews the hover text, since the band under a
// pointer that did not move has changed. A step past 1 or 10 minutes is ignored.
void CDRepTimes::StepWidth(int32_t delta, platform::Point at) {
  const int32_t index = GetCurSel(IDC_WIDTH);
  if (index < 0 || index + delta < 0 || index + delta > kMaxWidth - kMinWidth) return;
  SetCurSel(IDC_WIDTH, index + delta);
  m_nWidth = index + delta + 1;
  BuildHistogram();
  InvalidateArea(IDC_CHART);
  UpdateHoverText(at);
}

void CDRepTimes::OnAreaMouse(int32_t id, ui::AreaMouse what, platform::Point at) {
  if (id != IDC_CHART) return;
  switch (what) {
    case ui::AreaMouse::Move:
      UpdateHoverText(at);
      break;
    // The left button widens the bands by a minute and the right button narrows them.
    case ui::AreaMouse::LeftDown:
      StepWidth(+1, at);
      break;
    case ui::AreaMouse::RightDown:
      StepWidth(-1, at);
      break;
  }
}

void CDRepTimes::RememberPlace() { RememberedPlace() = GetWindowRect(); }

void CDRepTimes::ForgetPlace() { RememberedPlace().reset(); }

void CDRepTimes::OnOK() {
  RememberPlace();
  EndDialog(ui::IDOK);
}

void CDRepTimes::OnCancel() {
  RememberPlace();
  EndDialog(ui::IDCANCEL);
}

void CDRepTimes::OnPrint() {
  PrinterPageMetrics metrics;
  std::unique_ptr<CPrinterDC> dc = CreateDefaultPrinterDC(metrics);
  if (!dc) {
    static_cast<void>(
        AppMessageBoxOwned(this, "Error #42637\nCannot locate printer", ui::MB_ICONERROR));
    return;
  }
  const std::string title = LoadResString(kChartTitleString, "Répartition des arrivées");
  // The job must be open before the page is started. Both failures return before anything is
  // drawn, and the printer surface is released by its unique_ptr.
  if (!StartPrintJob(dc.get(), title)) {
    static_cast<void>(
        AppMessageBoxOwned(this, "Error #42638\nCannot start printing", ui::MB_ICONERROR));
    return;
  }
  PrinterStartPage(dc.get());
  ui::WaitCursor wait;
  DrawPrintedPage(dc->GetSurface(), metrics);
  static_cast<void>(EndPrintJob(dc.get()));  // a failed write was told by the job
}

void CDRepTimes::DrawPrintedPage(ui::Surface& surface, const PrinterPageMetrics& metrics) {
  // The chart centred on the page, stretched from the plot on screen.
  const platform::Rect plot = GetPlotRect();
  const platform::Rect chart = RepTimesPrintRect({plot.Width(), plot.Height()}, metrics);
  const ui::SurfaceMapping previous = surface.GetMapping();
  // Maps the plot's screen coordinates onto the chart's rectangle on the page, so the same drawing
  // code serves both. The old mapping has to return before the heading, which is placed in page
  // units.
  surface.SetMapping({plot.left, plot.top}, {plot.Width(), plot.Height()}, {chart.left, chart.top},
                     {chart.Width(), chart.Height()});
  DrawChart(surface, true);
  surface.SetMapping(previous);

  // Four centred lines above it: race, title, subtitle, band width.
  const platform::Point offset{metrics.offsetX, metrics.offsetY};
  const int32_t ox = metrics.offsetX;
  const int32_t oy = metrics.offsetY;
  const int32_t pw = metrics.printableWidth;
  // A single blank is drawn for the sake of the returned height, which spaces the heading lines.
  const int32_t lineHeight =
      DrawTextBox(surface, offset, " ", {ox, oy, pw, 0}, TB_BOLD, 16, nullptr, 1);
  constexpr uint16_t kHeadingStyle = TB_BOLD | TB_CENTER | TB_SINGLELINE;
  // Centres the four lines in the space above the chart: with 900 units free and lines of 100, the
  // first starts 250 below the printable top.
  int32_t top = oy + (chart.top - oy - 4 * lineHeight) / 2;
  std::string subtitle = GetItemText(IDC_SUBTITLE);
  if (subtitle.size() > kSubtitlePrintMax) subtitle.resize(kSubtitlePrintMax);
  const std::string bands =
      "(" + FormatResString(kBandsString, "tranches de %d minutes", m_nWidth) + ")";
  const std::string title = LoadResString(kChartTitleString, "Répartition des arrivées");
  for (const std::string& line : {m_input.raceName, title, subtitle, bands}) {
    DrawTextBox(surface, offset, line, {ox, top, ox + pw, 0}, kHeadingStyle, 16, nullptr, 1);
    top += lineHeight;
  }
}

void RunArrivalsChart(const RepTimesInput& input) {
  // The window works from its own copy of the input, and closing it, by whatever button, ends here
  // without a result.
  CDRepTimes dialog;
  dialog.SetInput(input);
  dialog.DoModal();
}
