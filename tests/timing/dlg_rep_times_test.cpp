/*
 * Follows the arrival chart from the runners' times to the printed page. Runners are reduced to
 * whole minutes and a sex code, grouped in bands of 1 to 10 minutes, and that histogram feeds the
 * hover text, the drawing on screen and the print. The first tests call these steps directly; the
 * later ones open the window in a headless interface, play clicks and selections, and read the
 * drawing operations from a recording surface. The chosen width is kept in the settings, while the
 * window's place is held by the class and has to be forgotten before each test.
 */
#include "timing/dlg_rep_times.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "model/course.h"
#include "model/runner.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "printer/printer_routines.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/pdf_surface.h"
#include "ui/recording_surface.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using platform::Point;
using platform::Rect;

// Each runner is a pair of minutes since the start and sex code; code 1 is what the histogram
// counts as a woman.
RepTimesInput Input(std::vector<RepTimesRunner> runners, bool started = true) {
  RepTimesInput input;
  input.raceName = "Semi";
  input.raceStarted = started;
  input.runners = std::move(runners);
  return input;
}

TEST(RepTimesHistogram, BandsOfWMinutesCountAllRunnersAndTheWomen) {
  struct Case {
    std::vector<RepTimesRunner> runners;
    int32_t width;
    bool built;
    std::vector<int32_t> all, women;
    int32_t maxCount;
    const char* why;
  };
  // The number of bands is the latest minute divided by the width, plus one: with 10 minutes and a
  // width of 5 that is 10 / 5 + 1 = 3, and minute 3 with a width of 1 gives 4 bands, three of them
  // empty. A latest minute of 0 builds nothing, like an empty list or a width outside 1 to 10, and
  // the counts then stay empty.
  const Case kCases[] = {
      {{{0, 0}, {4, 1}, {5, 0}, {9, 1}, {10, 0}},
       5,
       true,
       {2, 2, 1},
       {1, 1, 0},
       2,
       "0-4 and 5-9 fill two bands; 10 minutes opens a third"},
      {{{-3, 1}, {0, 0}, {7, 0}}, 5, true, {2, 1}, {1, 0}, 2, "before the start counts in band 0"},
      {{{3, 2}, {3, 0}, {3, 0}},
       1,
       true,
       {0, 0, 0, 3},
       {0, 0, 0, 0},
       3,
       "one-minute bands; a mixed code is no woman"},
      {{}, 5, false, {}, {}, 0, "no classified runner"},
      {{{0, 0}, {0, 1}}, 5, false, {}, {}, 0, "the latest arrived within the first minute"},
      {{{12, 0}}, 11, false, {}, {}, 0, "a width outside 1 to 10"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    RepTimesHistogram histogram;
    EXPECT_EQ(BuildRepTimesHistogram(Input(c.runners), c.width, histogram), c.built);
    EXPECT_EQ(histogram.all, c.all);
    EXPECT_EQ(histogram.women, c.women);
    EXPECT_EQ(histogram.maxCount, c.maxCount);
    EXPECT_EQ(histogram.bands, static_cast<int32_t>(c.all.size()));
  }
  RepTimesHistogram histogram;
  EXPECT_FALSE(BuildRepTimesHistogram(Input({{12, 0}}, false), 5, histogram)) << "not started";
}

TEST(RepTimesHistogram, TheCopyTakesTheClassifiedRunnersOfTheRace) {
  CCourse race;
  race.m_strName = "Semi";
  race.m_startTime.SetTime(9, 0, 0, 0);
  CCourse other;
  other.m_startTime.SetTime(9, 0, 0, 0);
  // Declared after the two races its runners point to, so the runners are destroyed first.
  CRunnerList runners;
  auto add = [&](CCourse& in, int h, int m, int s, uint16_t sex, bool dsq = false) {
    auto runner = std::make_unique<CRunner>();
    runner->m_pCourse = &in;
    CChrono time;
    time.SetTime(h, m, s, 0);
    runner->SetRawTime(time);
    runner->m_wSex = sex;
    runner->m_bDisqualified = dsq ? 1 : 0;
    runners.push_back(std::move(runner));
  };
  // Seconds are cut off, not rounded: 09:04:59 less the 09:00:00 start counts as minute 4.
  add(race, 9, 4, 59, 0);
  add(race, 8, 59, 0, 1);  // before the start
  add(other, 9, 30, 0, 0);
  add(race, 9, 30, 0, 0, true);
  add(race, 9, 10, 0, 1);
  runners.push_back(std::make_unique<CRunner>());  // no race, no time
  const RepTimesInput input = MakeRepTimesInput(race, runners);
  EXPECT_EQ(input.raceName, "Semi");
  EXPECT_TRUE(input.raceStarted);
  EXPECT_EQ(input.subtitle, "") << "a race without detectors";
  // Three of the six remain, in list order: the runner of the other race, the disqualified one and
  // the one without race or time are left out. The arrival at 08:59:00 stays, raised from before
  // the start to minute 0.
  ASSERT_EQ(input.runners.size(), 3u);
  EXPECT_EQ(input.runners[0].minutes, 4);
  EXPECT_EQ(input.runners[1].minutes, 0);
  EXPECT_EQ(input.runners[1].sex, 1);
  EXPECT_EQ(input.runners[2].minutes, 10);
}

TEST(RepTimesScales, StepsOfTheCountAndTimeAxes) {
  // The count axis has ten steps. A count of 11 needs a step of 2, for a top of 20; 23 would pass
  // that top, so the step becomes 5 and the top 50. For the large counts listed the step is a
  // tenth of the count with the remainder dropped, so 5001 still gives 500 and its top label,
  // 5000, lies just under the count.
  const std::pair<int32_t, int32_t> kCounts[] = {{1, 1},  {7, 1},      {10, 1},     {11, 2},
                                                 {23, 5}, {5000, 500}, {5001, 500}, {6000, 600}};
  for (const auto& [count, step] : kCounts) EXPECT_EQ(RepTimesCountStep(count), step) << count;
  EXPECT_EQ(RepTimesCountStep(7) * 10, 10) << "top label";
  EXPECT_EQ(RepTimesCountStep(23) * 10, 50);
  EXPECT_EQ(RepTimesCountStep(6000) * 10, 6000);
  // In each pair the minutes divided by the step stay within 16: 16 minutes still go by ones, 17
  // need a step of 2, and 720 / 45 and 800 / 50 both give exactly 16.
  const std::pair<int32_t, int32_t> kMinutes[] = {{15, 1},  {16, 1},   {17, 2},
                                                  {95, 10}, {720, 45}, {800, 50}};
  for (const auto& [minutes, step] : kMinutes)
    EXPECT_EQ(RepTimesMinuteStep(minutes), step) << minutes;
}

TEST(RepTimesHover, TheBandUnderThePointer) {
  g_bLangFR = true;
  RepTimesHistogram histogram;
  ASSERT_TRUE(BuildRepTimesHistogram(Input({{0, 0}, {4, 1}, {5, 0}, {10, 0}}), 5, histogram));
  const Rect plot{10, 10, 310, 110};  // 100 pixels per band
  // The band is the distance from the left edge over the band's width: x = 10 gives band 0, x =
  // 110 gives (110 - 10) / 100 = 1, and x = 309 gives 2. The right edge itself, 310, is already
  // outside.
  EXPECT_EQ(RepTimesHoverText(histogram, plot, {10, 50}), "0-4mn: 2 coureurs");
  EXPECT_EQ(RepTimesHoverText(histogram, plot, {110, 50}), "5-9mn: 1 coureurs");
  EXPECT_EQ(RepTimesHoverText(histogram, plot, {309, 109}), "10-14mn: 1 coureurs");
  EXPECT_EQ(RepTimesHoverText(histogram, plot, {310, 50}), "") << "outside";
  EXPECT_EQ(RepTimesHoverText(histogram, plot, {50, 5}), "");
  // The histogram is built again in the same object, so the counts of the first build must not
  // survive. The latest minute is 2, which gives three one-minute bands, and x = 250 falls in the
  // last of them.
  ASSERT_TRUE(BuildRepTimesHistogram(Input({{0, 0}, {2, 1}}), 1, histogram));
  EXPECT_EQ(RepTimesHoverText(histogram, plot, {250, 50}), "2ème mn: 1 coureurs");
  EXPECT_EQ(RepTimesHoverText(RepTimesHistogram{}, plot, {250, 50}), "Aucun coureur arrivé");
}

TEST(RepTimesPrint, TheChartIsCentredFourFifthsWideOrHalfHigh) {
  PrinterPageMetrics metrics;
  metrics.offsetX = 100;
  metrics.offsetY = 120;
  metrics.printableWidth = 4800;
  metrics.printableHeight = 6600;
  // In portrait the width leads: 4800 x 4 / 5 = 3840, and the height follows as 269 x 3840 / 549 =
  // 1881, so the shape of the chart is kept. The rectangle starts at 100 + 480 = 580 across and
  // 120 + 2359 = 2479 down; the page offsets are added after centring.
  const Rect portrait = RepTimesPrintRect({549, 269}, metrics);
  EXPECT_EQ(portrait.Width(), 3840);
  EXPECT_EQ(portrait.Height(), 269 * 3840 / 549);
  EXPECT_EQ(portrait.left, 100 + (4800 - 3840) / 2);
  EXPECT_EQ(portrait.top, 120 + (6600 - portrait.Height()) / 2);
  metrics.landscape = true;
  metrics.printableWidth = 6600;
  metrics.printableHeight = 4800;
  // In landscape the height leads, half of 4800, and the width becomes 549 x 2400 / 269 = 4898.
  // The left edge is then 100 + 851 = 951 and the top 120 + 1200 = 1320.
  const Rect landscape = RepTimesPrintRect({549, 269}, metrics);
  EXPECT_EQ(landscape.Height(), 2400);
  EXPECT_EQ(landscape.Width(), 549 * 2400 / 269);
  EXPECT_EQ(landscape.left, 100 + (6600 - landscape.Width()) / 2);
  EXPECT_EQ(landscape.top, 120 + (4800 - 2400) / 2);
}

class RepTimesDialogTest : public ::testing::Test {
 protected:
  RepTimesDialogTest() : m_path("PATH", m_bin.Path().string()) {
    g_bLangFR = true;
    // The place of the last window is kept by the class, not by the object, so without this call a
    // test would open its window where an earlier test closed one.
    CDRepTimes::ForgetPlace();
  }
  // An answer or dialog still queued here means that a window or message the test expected did not
  // appear.
  ~RepTimesDialogTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  // Runners at 0, 4, 5 (a woman), 9 and 10 minutes.
  static RepTimesInput FiveRunners() {
    RepTimesInput input = Input({{0, 0}, {4, 0}, {5, 1}, {9, 0}, {10, 0}});
    input.subtitle = "TEMPS OFFICIELS - Départ-Arrivée - 21.100 km";
    return input;
  }

  // Opens the chart and plays it.
  void Run(const RepTimesInput& input, const std::function<void(CDRepTimes&)>& play) {
    CDRepTimes dlg;
    // The input has to be set before the window opens, since the script already finds the title,
    // the list and the histogram filled.
    dlg.SetInput(input);
    m_ui.QueueDialog(CDRepTimes::IDD, [&](ui::Dialog& d) {
      play(static_cast<CDRepTimes&>(d));
      if (!d.HasEnded()) d.PressEscape();
    });
    dlg.DoModal();
  }

  fs::path Prints() const { return m_root.Path() / "Taluvek" / "Rimbo" / "Prints"; }

  testkit::DataRoot m_root;
  testkit::TempDir m_bin;
  // Must stay after m_bin, whose path the constructor hands to it: members are initialised in the
  // order they are declared. With PATH set to that folder, a program called by name is looked for
  // there alone.
  testkit::ScopedEnv m_path;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

TEST_F(RepTimesDialogTest, TheWindowShowsTheRaceAndTheWidthStepsWithTheClicks) {
  Run(FiveRunners(), [](CDRepTimes& d) {
    EXPECT_EQ(d.GetWindowText(), "Répartition des arrivées - Semi");
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_SUBTITLE),
              "TEMPS OFFICIELS - Départ-Arrivée - 21.100 km");
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_PRINT), "Imprimer");
    EXPECT_EQ(d.GetItemText(ui::IDCANCEL), "Quitter");
    ASSERT_EQ(d.GetCount(CDRepTimes::IDC_WIDTH), 10);
    EXPECT_EQ(d.GetString(CDRepTimes::IDC_WIDTH, 0), "1 mn");
    EXPECT_EQ(d.GetString(CDRepTimes::IDC_WIDTH, 9), "10 mn");
    // The list index is the width less one, so index 4 stands for 5 minutes.
    EXPECT_EQ(d.GetCurSel(CDRepTimes::IDC_WIDTH), 4) << "5 minutes by default";
    EXPECT_EQ(d.GetHistogram().bands, 3);
    const Rect plot = d.GetPlotRect();
    const Point inside{plot.left + 1, plot.top + 5};
    EXPECT_TRUE(d.UserAreaMouse(CDRepTimes::IDC_CHART, ui::AreaMouse::Move, inside));
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_HOVER), "0-4mn: 2 coureurs");
    EXPECT_TRUE(d.UserAreaMouse(CDRepTimes::IDC_CHART, ui::AreaMouse::Move, {2, 2}));
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_HOVER), "");

    // Right clicks down to one minute, where another changes nothing.
    for (int i = 0; i < 4; ++i)
      d.UserAreaMouse(CDRepTimes::IDC_CHART, ui::AreaMouse::RightDown, inside);
    // Four right clicks take the width from 5 down to 1. The hover text checked next changed
    // without a new pointer move, so a click also refreshes it.
    EXPECT_EQ(d.GetWidth(), 1);
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_HOVER), "0ème mn: 1 coureurs");
    d.UserAreaMouse(CDRepTimes::IDC_CHART, ui::AreaMouse::RightDown, inside);
    EXPECT_EQ(d.GetWidth(), 1);
    EXPECT_EQ(d.GetCurSel(CDRepTimes::IDC_WIDTH), 0);
    EXPECT_EQ(d.GetHistogram().bands, 11);

    // Left clicks up to ten minutes, where another changes nothing.
    for (int i = 0; i < 12; ++i)
      d.UserAreaMouse(CDRepTimes::IDC_CHART, ui::AreaMouse::LeftDown, inside);
    // Nine of the twelve clicks go from 1 to 10 and the other three do nothing. With 10 minutes
    // per band, minutes 0, 4, 5 and 9 share band 0, hence four runners in the hover text.
    EXPECT_EQ(d.GetWidth(), 10);
    EXPECT_EQ(d.GetCurSel(CDRepTimes::IDC_WIDTH), 9);
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_HOVER), "0-9mn: 4 coureurs");

    EXPECT_TRUE(d.UserSelect(CDRepTimes::IDC_WIDTH, 2));
    EXPECT_EQ(d.GetWidth(), 3);
    // The latest arrival is at minute 10: 10 / 3 + 1 = 4 bands.
    EXPECT_EQ(d.GetHistogram().bands, 4);
  });
  // The width chosen last comes back, also after a restart (the settings file).
  EXPECT_EQ(GetSettingInt("Settings", "RepTimes", 0), 3);
  Run(FiveRunners(), [](CDRepTimes& d) { EXPECT_EQ(d.GetCurSel(CDRepTimes::IDC_WIDTH), 2); });
}

TEST_F(RepTimesDialogTest, TheFirstOpeningIsCentredTheNextOnesWhereTheLastClosed) {
  platform::Rect first;
  Run(FiveRunners(), [&](CDRepTimes& d) {
    first = d.GetWindowRect();
    const platform::Rect screen = ui::GetWorkArea();
    // Halving the sizes may lose half a pixel on either side, hence the tolerance of 1.
    EXPECT_NEAR(first.left + first.Width() / 2, screen.left + screen.Width() / 2, 1);
    EXPECT_NEAR(first.top + first.Height() / 2, screen.top + screen.Height() / 2, 1);
    // Moved and made 100 pixels narrower, so that the next opening can tell the two apart: the
    // position is remembered, the changed size is not.
    d.MoveWindow({40, 30, 40 + first.Width() - 100, 30 + first.Height()});
  });
  Run(FiveRunners(), [&](CDRepTimes& d) {
    const platform::Rect again = d.GetWindowRect();
    EXPECT_EQ(again.left, 40);
    EXPECT_EQ(again.top, 30);
    EXPECT_EQ(again.Width(), first.Width()) << "the size is the window's own";
    d.UserClick(ui::IDCANCEL);
  });
}

TEST_F(RepTimesDialogTest, AStoredWidthOutsideTheListSelectsNothing) {
  // Written before the window opens, because the width is read from the settings at that moment.
  // 12 matches none of the ten items, so nothing is selected and no histogram is built until the
  // user picks a width.
  ASSERT_TRUE(WriteSettingInt("Settings", "RepTimes", 12));
  Run(FiveRunners(), [](CDRepTimes& d) {
    EXPECT_EQ(d.GetCurSel(CDRepTimes::IDC_WIDTH), -1);
    EXPECT_EQ(d.GetHistogram().maxCount, 0);
    d.UserAreaMouse(CDRepTimes::IDC_CHART, ui::AreaMouse::LeftDown, {50, 50});
    EXPECT_EQ(d.GetCurSel(CDRepTimes::IDC_WIDTH), -1) << "a click with nothing selected";
    EXPECT_TRUE(d.UserSelect(CDRepTimes::IDC_WIDTH, 4));
    EXPECT_EQ(d.GetHistogram().bands, 3);
  });
}

TEST_F(RepTimesDialogTest, NoClassifiedRunnerLeavesAnEmptyFrame) {
  Run(Input({}), [](CDRepTimes& d) {
    d.UserAreaMouse(CDRepTimes::IDC_CHART, ui::AreaMouse::Move, {50, 50});
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_HOVER), "Aucun coureur arrivé");
    ui::RecordingSurface surface;
    d.PaintArea(CDRepTimes::IDC_CHART, surface);
    // Only the frame is drawn: without a histogram there are no bars, no axes and no labels.
    ASSERT_EQ(surface.Ops().size(), 1u);
    EXPECT_EQ(surface.Ops()[0].kind, "rect");
  });
}

// The chart area is 579 x 299 pixels: the plot (10, 10)-(559, 279), 549 x 269.
TEST_F(RepTimesDialogTest, TheChartIsDrawnAtTheComputedPlaces) {
  Run(FiveRunners(), [](CDRepTimes& d) {
    ASSERT_EQ(d.GetPlotRect(), (Rect{10, 10, 559, 279}));
    ui::RecordingSurface surface;
    d.PaintArea(CDRepTimes::IDC_CHART, surface);
    const std::vector<ui::DrawOp> rects = surface.OpsOf("rect");
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[0].rect, (Rect{0, 0, 579, 299})) << "the frame";
    EXPECT_EQ(rects[0].brush.color, ui::Rgb(255, 255, 255));
    // All runners: 2, 2 and 1 of at most 2, bands 183 pixels wide.
    EXPECT_EQ(rects[1].rect, (Rect{10, 10, 193, 279}));
    EXPECT_EQ(rects[2].rect, (Rect{193, 10, 376, 279}));
    // The last band holds 1 runner of at most 2, so its bar is 269 / 2 = 134 pixels high and
    // starts at 279 - 134 = 145. The bars of all runners come first and the women's bar last, so
    // that it lies on top.
    EXPECT_EQ(rects[3].rect, (Rect{376, 145, 559, 279}));
    EXPECT_TRUE(rects[1].brush.pattern) << "a pattern on screen";
    EXPECT_EQ(rects[1].pen.color, ui::Rgb(0, 0, 128));
    // The woman, over the second band.
    EXPECT_EQ(rects[4].rect, (Rect{193, 145, 376, 279}));
    EXPECT_EQ(rects[4].pen.color, ui::Rgb(128, 0, 128));
    EXPECT_NE(rects[4].brush.pattern, rects[1].brush.pattern);

    const std::vector<ui::DrawOp> lines = surface.OpsOf("line");
    ASSERT_GE(lines.size(), 2u);
    // Both axes run 5 pixels past the plot: the count axis starts at 5 instead of 10 and the time
    // axis ends at 564 instead of 559.
    EXPECT_EQ(lines[0].points, (std::vector<Point>{{10, 5}, {10, 279}})) << "count axis";
    EXPECT_EQ(lines[1].points, (std::vector<Point>{{10, 279}, {564, 279}})) << "time axis";
    // Counts: step 1 up to 10, S = 1345: only 2 (y 10), 1 (y 144) and 0 (y 279) lie in the
    // plot.
    EXPECT_EQ(lines[2].points, (std::vector<Point>{{7, 10}, {562, 10}}));
    // Half of 269 is 134.5, which is rounded apart for the lines and the bars: the line for 1 lies
    // at 144 and the top of a bar of 1 at 145.
    EXPECT_EQ(lines[3].points, (std::vector<Point>{{7, 144}, {562, 144}}));
    EXPECT_EQ(lines[4].points, (std::vector<Point>{{7, 279}, {562, 279}}));
    // Minutes: T = 15, step 1, U = 585: ticks at l x 585 / 16 + 10, 15 of them fit.
    ASSERT_EQ(lines.size(), 5u + 15u);
    // The first tick is at 585 / 16 + 10 = 46 and the fifteenth at 15 x 585 / 16 + 10 = 558; a
    // sixteenth would fall at 595, beyond the plot's right edge. The list is thus 2 axes, 3 count
    // lines and 15 ticks.
    EXPECT_EQ(lines[5].points, (std::vector<Point>{{46, 282}, {46, 279}}));
    EXPECT_EQ(lines[19].points, (std::vector<Point>{{558, 282}, {558, 279}}));
    const std::vector<std::string> texts = surface.Texts();
    ASSERT_EQ(texts.size(), 3u + 15u);
    EXPECT_EQ(texts[0], " 2 ");
    EXPECT_EQ(texts[2], " 0 ");
    EXPECT_EQ(texts[3], "1");
    EXPECT_EQ(texts[17], "15") << "no unit on screen";
    EXPECT_EQ(surface.OpsOf("text")[0].font.face, "Arial");
  });
}

TEST_F(RepTimesDialogTest, ThePrintedPageHasSolidBarsTheHeadingAndTheUnit) {
  Run(FiveRunners(), [](CDRepTimes& d) {
    // Two-minute bands: 10 / 2 + 1 = 6 of them, covering 12 minutes.
    d.UserSelect(CDRepTimes::IDC_WIDTH, 1);  // 2 minutes
    PrinterPageMetrics metrics;
    metrics.offsetX = metrics.offsetY = 100;
    metrics.pageWidth = 4761;
    metrics.pageHeight = 6816;
    metrics.printableWidth = 4561;
    metrics.printableHeight = 6616;
    ui::RecordingSurface recording({4761, 6816});
    recording.SetPrinting(true);
    d.DrawPrintedPage(recording, metrics);
    const std::vector<std::string> texts = recording.Texts();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Arrivées");
    // The four heading lines are drawn after the chart, so they are counted from the end of the
    // texts, and the time labels come just before them.
    const std::vector<std::string> heading(texts.end() - 4, texts.end());
    EXPECT_EQ(heading, (std::vector<std::string>{"Semi", "Répartition des arrivées",
                                                 "TEMPS OFFICIELS - Départ-Arrivée - 21.100 km",
                                                 "(tranches de 2 minutes)"}));
    // T = 12 minutes: the ticks 1 to 12, the last with the unit.
    EXPECT_EQ(texts[texts.size() - 5], "12mn");
    EXPECT_EQ(texts[texts.size() - 6], "11");
    const std::vector<ui::DrawOp> rects = recording.OpsOf("rect");
    ASSERT_FALSE(rects.empty());
    // On paper the first rectangle is already a bar, with a solid brush; the white frame that
    // comes first on screen is not drawn.
    EXPECT_FALSE(rects[0].brush.pattern);
    EXPECT_EQ(rects[0].brush.color, ui::Rgb(192, 192, 255));
    EXPECT_EQ(rects.back().brush.color, ui::Rgb(255, 225, 255));
    // The chart: four fifths of the printable width, centred.
    const Rect chart = RepTimesPrintRect({549, 269}, metrics);
    EXPECT_EQ(rects[0].rect.left, chart.left);
    EXPECT_EQ(rects.back().rect.bottom, chart.bottom);

    // The same page through cairo: the first bar is filled with the printed colour.
    auto image = ui::PdfSurface::CreateImage({4961, 7016}, 0.1, 100);
    ASSERT_TRUE(image);
    d.DrawPrintedPage(*image, metrics);
    // The first band holds 1 runner of at most 2, so its bar fills only the lower half of the
    // chart. The point lies 190 / 269 of the way down and 40 / 549 across, and a band is 549 / 6,
    // about 91, units wide: inside the bar and clear of its edges.
    const Point inBar{chart.left + (50 - 10) * chart.Width() / 549,
                      chart.top + (200 - 10) * chart.Height() / 269};
    EXPECT_EQ(image->GetPixel(inBar), ui::Rgb(192, 192, 255));
    EXPECT_EQ(image->GetPixel({chart.left - 100, chart.top + 100}), ui::Rgb(255, 255, 255));
  });
}

TEST_F(RepTimesDialogTest, ImprimerWritesOnePdfPageAndASecondPrintAFileOfItsOwn) {
  // A stand-in for lp: each call writes its arguments.
  const fs::path lp = m_bin.Path() / "lp";
  // The script adds one line per call, so the order and the number of the print jobs can both be
  // read back. It uses only the shell's own echo, which works although PATH holds no other folder.
  testkit::WriteFile(lp,
                     "#!/bin/sh\necho \"$@\" >> \"" + (m_bin.Path() / "calls").string() + "\"\n");
  // Without the execute permission the file could not be started as a program.
  fs::permissions(lp, fs::perms::owner_all);
  Run(FiveRunners(), [](CDRepTimes& d) {
    EXPECT_TRUE(d.UserClick(CDRepTimes::IDC_PRINT));
    EXPECT_TRUE(d.UserClick(CDRepTimes::IDC_PRINT));
  });
  // Both prints have the same title; the second file takes the suffix -2 so that the first is not
  // overwritten.
  const fs::path first = Prints() / platform::ToFsPath("Répartition des arrivées.pdf");
  const fs::path second = Prints() / platform::ToFsPath("Répartition des arrivées-2.pdf");
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  const std::string pdf = testkit::ReadFile(first);
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // The character after Page must not be an s, so that the page tree's /Pages entry is not counted
  // as a page.
  static const std::regex page(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 1);
  static const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, box));
  // The size of an A4 sheet in portrait, in points of 1/72 inch: 210 mm / 25.4 x 72 = 595.28 and
  // 297 mm / 25.4 x 72 = 841.89.
  EXPECT_NEAR(std::stod(m[1]), 595.28, 0.01);
  EXPECT_NEAR(std::stod(m[2]), 841.89, 0.01);
  // The arguments reach lp in UTF-8, so the expected title is converted before it is compared with
  // the recorded calls.
  const std::string job = platform::Cp1252ToUtf8("-t Répartition des arrivées -- ");
  EXPECT_EQ(testkit::ReadFile(m_bin.Path() / "calls"),
            job + first.string() + "\n" + job + second.string() + "\n");
}

TEST_F(RepTimesDialogTest, AFolderThatCannotBeWrittenPrintsNothing) {
  // The folder has to exist before it can be made read-only.
  fs::create_directories(Prints());
  testkit::ReadOnlyFolder readOnly(Prints());
  // One failed print shows two messages in this order; the fixture's destructor would report
  // either of them if it did not appear.
  m_ui.QueueAnswer(ui::IDOK, "Cannot get printer device context.");
  m_ui.QueueAnswer(ui::IDOK, "Error #42637\nCannot locate printer");
  Run(FiveRunners(), [](CDRepTimes& d) { EXPECT_TRUE(d.UserClick(CDRepTimes::IDC_PRINT)); });
  EXPECT_TRUE(fs::is_empty(Prints()));
}

}  // namespace
