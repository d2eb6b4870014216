/*
 * Checks the sheets that list a runner's passings at the race's detectors. Passings are added to a
 * runner, BuildRunnerDetectionItems turns them into rows with race time, lap and best mark, and
 * CPrintFrame lays the rows out on a recording surface. A print job runs in a fixed order: runners
 * and type are set, OnBeginPrinting works out the pages, OnPrint draws one of them, OnEndPrinting
 * closes the job. The last test prints to a PDF and compares its text with a stored copy.
 */
#include "printing/runner_detections_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "platform/files.h"
#include "print_fixture.h"
#include "printing/print_frame.h"
#include "ui/recording_surface.h"

namespace {

CChrono RunnerDetectionsPrintAt(int h, int m, int s) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// A race started at 09:00 with the detectors "LAP" and "ARR", their reference the start.
class RunnerDetectionsPrintTest : public printtest::PrintTest {
 protected:
  // The base set-up comes first, since the document and the settings used below belong to it. The
  // detection print is installed on the frame before a job can ask for its type.
  void SetUp() override {
    PrintTest::SetUp();
    Set("BUnderlinedPrinting", "0");
    InstallRunnerDetectionsPrint(m_frame);
    m_frame.SetDocument(&m_doc);
    m_doc.m_bWholeSeconds = 0;
    m_race = AddRace("Boucles");
    m_race->m_startTime = RunnerDetectionsPrintAt(9, 0, 0);
    m_race->m_wDetectorCount = 2;
    // Both reference times equal the start, so a passing at 09:05 shows a race time of 5 minutes
    // at either detector.
    for (int i = 0; i < 2; ++i) {
      CDozDetector& detector = m_race->GetDetector(i);
      detector.m_strId = i == 0 ? "LAP" : "ARR";
      detector.m_wRole = i == 0 ? CDozDetector::kRoleIntermediate : CDozDetector::kRoleArrival;
      detector.m_referenceTime = RunnerDetectionsPrintAt(9, 0, 0);
    }
  }
  void TearDown() override {
    // Closes a job that the test left open, before the base fixture is taken down; a test that
    // ended its own job is not ended twice.
    if (m_frame.IsBegun()) m_frame.OnEndPrinting(*m_surface, m_info);
    PrintTest::TearDown();
  }

  // A runner with `count` passings at `detector`, one every `lap` minutes from 09:00.
  CRunner* Runner(int32_t bib, int count, int lap = 5, const std::string& detector = "LAP") {
    // Passings count from 1, so the first falls one lap after the start: with laps of 5 minutes,
    // at 09:05, 09:10 and so on. The first name matches the one that Heading writes.
    CRunner* runner = AddRunner(m_race, bib);
    runner->m_strFirstName = "Jean";
    for (int i = 1; i <= count; ++i)
      Passing(*runner, RunnerDetectionsPrintAt(9, 0, 0) + RunnerDetectionsPrintAt(0, 0, 0),
              detector, i * lap);
    return runner;
  }
  // Minutes count from 09:00 and may exceed an hour: 70 becomes 10:10.
  static void Passing(CRunner& runner, const CChrono&, const std::string& detector, int minutes) {
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(
        RunnerDetectionsPrintAt(9 + minutes / 60, minutes % 60, 0), detector, runner.m_nBib));
  }
  // Starts a job for these runners. Each key pairs the runner's address with its bib, read here,
  // so the pointers must still be valid. PrintInfo is made anew so that no page count remains from
  // an earlier job.
  void Begin(const std::vector<CRunner*>& runners) {
    std::vector<PrintRunnerKey> keys;
    for (const CRunner* runner : runners) keys.push_back({runner, runner->m_nBib});
    m_frame.SetDetectionRunners(keys);
    m_frame.SetType(kPrintRunnerDetections);
    m_info = ui::PrintInfo();
    m_info.drawRect = {0, 0, m_surface->GetSize().cx, m_surface->GetSize().cy};
    m_frame.OnBeginPrinting(*m_surface, m_info);
  }
  // Draws one page of the job opened by Begin and returns its texts. The surface is cleared first;
  // without that, texts of an earlier page would be found too.
  std::vector<std::string> PageTexts(int32_t page) {
    m_surface->Clear();
    m_info.currentPage = page;
    m_info.drawRect = {0, 0, m_surface->GetSize().cx, m_surface->GetSize().cy};
    m_frame.OnPrint(*m_surface, m_info);
    return m_surface->Texts();
  }
  // The x of each text that ends with ">", the passing numbers, by number.
  std::vector<std::pair<std::string, platform::Rect>> Numbers(int32_t page) {
    PageTexts(page);
    std::vector<std::pair<std::string, platform::Rect>> numbers;
    for (const ui::DrawOp& op : m_surface->OpsOf("text")) {
      if (!op.text.empty() && op.text.back() == '>') numbers.emplace_back(op.text, op.rect);
    }
    return numbers;
  }
  // The runner part of a sheet's heading.
  static std::string Heading(const CRunner& runner) {
    // Has to match the printed heading exactly, blanks included, as the tests look for the whole
    // string.
    return "  -  " + runner.GetBibText() + " : Jean " + runner.m_strLastName + "  -   " +
           runner.GetTeamNameWithRegion() + "  -   Boucles";
  }
  static int Columns(const std::vector<std::pair<std::string, platform::Rect>>& numbers) {
    std::vector<int32_t> lefts;
    // Right-aligned: a column's numbers end at one x.
    for (const auto& number : numbers) lefts.push_back(number.second.right);
    // unique removes only neighbouring duplicates, so the positions have to be sorted first; what
    // remains is one position per column.
    std::sort(lefts.begin(), lefts.end());
    return static_cast<int>(std::unique(lefts.begin(), lefts.end()) - lefts.begin());
  }

  CPrintFrame m_frame;
  // Held by pointer so that a test can put a sheet of another size in its place between two jobs.
  std::unique_ptr<ui::RecordingSurface> m_surface =
      std::make_unique<ui::RecordingSurface>(platform::Size{1000, 1400});
  ui::PrintInfo m_info;
  CCourse* m_race = nullptr;
};

TEST_F(RunnerDetectionsPrintTest, PassingsRunDownOneTwoOrThreeColumns) {
  struct Case {
    int passings;
    int columns;
    int rows;
  };
  // Rows are rounded up: 11 passings in two columns need 6 rows, so number 7 heads the second
  // column; 21 in three columns need 7, and number 8 heads it.
  for (const Case& c : {Case{10, 1, 10}, Case{11, 2, 6}, Case{21, 3, 7}}) {
    SCOPED_TRACE(c.passings);
    // Empties the runner list, as the next case enters bib 1 again and must find only its own
    // passings.
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    CRunner* runner = Runner(1, c.passings);
    Begin({runner});
    const auto numbers = Numbers(1);
    ASSERT_EQ(numbers.size(), static_cast<size_t>(c.passings));
    EXPECT_EQ(Columns(numbers), c.columns);
    // Down the first column first: number rows + 1 starts the second column on the first row.
    if (c.columns > 1) {
      const auto second = std::find_if(numbers.begin(), numbers.end(), [&c](const auto& n) {
        return n.first == std::to_string(c.rows + 1) + ">";
      });
      ASSERT_NE(second, numbers.end());
      const auto first = std::find_if(numbers.begin(), numbers.end(),
                                      [](const auto& n) { return n.first == "1>"; });
      EXPECT_EQ(second->second.top, first->second.top);
      EXPECT_GT(second->second.left, first->second.left);
    }
    // The job ends inside the loop because the next case begins a new one on the same frame.
    m_frame.OnEndPrinting(*m_surface, m_info);
  }
}

TEST_F(RunnerDetectionsPrintTest, OneDetectorInTheHeadingSeveralOnEachRow) {
  CRunner* one = Runner(1, 2);
  std::vector<CPrintChronoItem> items = BuildRunnerDetectionItems(m_doc, *one);
  // When all passings share one detector, its name goes into the heading once and the rows leave
  // it out.
  EXPECT_EQ(GetCommonDetector(items), "LAP");
  Begin({one});
  std::vector<std::string> texts = PageTexts(1);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Det: LAP" + Heading(*one)), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), RunnerDetectionsPrintAt(0, 5, 0).Format()),
            texts.end());
  m_frame.OnEndPrinting(*m_surface, m_info);

  CRunner* two = Runner(2, 1);
  // One passing at another detector is enough: the common name becomes empty, each row names its
  // own detector, and the heading loses its "Det:" part.
  Passing(*two, {}, "ARR", 12);
  EXPECT_EQ(GetCommonDetector(BuildRunnerDetectionItems(m_doc, *two)), "");
  Begin({two});
  texts = PageTexts(1);
  EXPECT_NE(
      std::find(texts.begin(), texts.end(), "ARR : " + RunnerDetectionsPrintAt(0, 12, 0).Format()),
      texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), Heading(*two)), texts.end());
}

TEST_F(RunnerDetectionsPrintTest, LapsTheFirstIsItsRaceTimeAndTheEarliestOfEqualsIsBest) {
  CRunner* runner = AddRunner(m_race, 3);
  // With the arrival at 27 the laps last 6, 5, 5, 6 and 5 minutes. A lap runs from the previous
  // passing whatever its detector, so the last one goes from LAP at 22 to ARR at 27.
  for (const int minutes : {6, 11, 16, 22}) Passing(*runner, {}, "LAP", minutes);
  Passing(*runner, {}, "ARR", 27);
  runner->m_passings.push_back(
      std::make_unique<CIntermChrono>(RunnerDetectionsPrintAt(9, 8, 0), "OTHER", 3));
  const std::vector<CPrintChronoItem> items = BuildRunnerDetectionItems(m_doc, *runner);
  ASSERT_EQ(items.size(), 5u) << "a passing at a detector of another race is left out";
  // The first passing has none before it, so its lap counts from the start and equals its race
  // time.
  EXPECT_EQ(items[0].lap, items[0].time);
  EXPECT_EQ(items[0].time, RunnerDetectionsPrintAt(0, 6, 0).Format());
  EXPECT_EQ(items[2].lap, RunnerDetectionsPrintAt(0, 5, 0).Format());
  std::vector<int> best;
  for (const CPrintChronoItem& item : items) {
    EXPECT_EQ(item.bib, -1) << "no bib outside relays";
    if (item.best) best.push_back(item.number);
  }
  EXPECT_EQ(best, std::vector<int>{2}) << "laps of 5 minutes end passings 2, 3 and 5";
  Begin({runner});
  const std::vector<std::string> texts = PageTexts(1);
  // The plus sign introduces the lap, and the star marks the best one.
  EXPECT_NE(
      std::find(texts.begin(), texts.end(), "+" + RunnerDetectionsPrintAt(0, 5, 0).Format() + "*"),
      texts.end());
  // rfind with position 0 tests only the beginning of the text, so this looks for rows that start
  // with a bib.
  const bool numbered = std::any_of(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.rfind("n°", 0) == 0; });
  EXPECT_FALSE(numbered);
}

TEST_F(RunnerDetectionsPrintTest, ARelayShowsTheBibDetected) {
  m_race->m_nRaceType = CCourse::kRelay;
  CRunner* runner = Runner(4, 2);
  // The second passing carries bib 41 while the runner has bib 4; in a relay the row must show the
  // number detected. It is changed before the items are built, since they take it from the
  // passing.
  runner->m_passings[1]->m_nNumber = 41;
  const std::vector<CPrintChronoItem> items = BuildRunnerDetectionItems(m_doc, *runner);
  EXPECT_EQ(items[1].bib, 41);
  Begin({runner});
  const std::vector<std::string> texts = PageTexts(1);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "n°41"), texts.end());
}

TEST_F(RunnerDetectionsPrintTest, ASheetARunnerLongSheetsContinueAndDeletedRunnersGetNone) {
  CRunner* a = Runner(1, 2);
  CRunner* b = Runner(2, 70, 1);
  CRunner* c = Runner(3, 3);
  Begin({a, b, c});
  EXPECT_EQ(m_info.GetMaxPage(), 3) << "70 passings fit a tall page";
  // The job has to end on the surface it began on, so this comes before the surface is replaced.
  m_frame.OnEndPrinting(*m_surface, m_info);

  m_surface = std::make_unique<ui::RecordingSurface>(platform::Size{1000, 400});
  Begin({a, b, c});
  // One page for a, two for b and one for c. Pages 2 and 3 are therefore those of b, and their
  // numbers together must make up all 70.
  ASSERT_EQ(m_info.GetMaxPage(), 4) << "70 passings take two shorter pages";
  const auto first = Numbers(2);
  const auto second = Numbers(3);
  EXPECT_EQ(first.size() + second.size(), 70u);
  EXPECT_FALSE(second.empty());
  std::vector<std::string> texts = PageTexts(3);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Det: LAP" + Heading(*b)), texts.end())
      << "the heading again on the next page";
  for (const int32_t page : {2, 3}) {
    for (const ui::DrawOp& op : m_surface->OpsOf("text")) EXPECT_LE(op.rect.bottom, 400) << page;
  }
  m_frame.OnEndPrinting(*m_surface, m_info);

  // A runner deleted once chosen gets no sheet.
  std::vector<PrintRunnerKey> keys{{a, 1}, {b, 2}, {c, 3}};
  {
    const CRunner* leaving = m_doc.GetRunnerList()[1].get();
    static_cast<void>(
        m_doc.TakeRunnersOut([leaving](const CRunner& r) { return &r == leaving; }));
  }
  // A new runner may be given the address just freed. The key would then match by address, but its
  // bib is 2 and the new runner has 5.
  static_cast<void>(Runner(5, 1));
  m_surface = std::make_unique<ui::RecordingSurface>(platform::Size{1000, 1400});
  // The steps of Begin are repeated by hand, because Begin reads the bib through each pointer and
  // b can no longer be read.
  m_frame.SetDetectionRunners(keys);
  m_frame.SetType(kPrintRunnerDetections);
  m_info = ui::PrintInfo();
  m_info.drawRect = {0, 0, 1000, 1400};
  m_frame.OnBeginPrinting(*m_surface, m_info);
  // One sheet each for a and c on the tall paper; neither the deleted runner nor bib 5 adds one.
  EXPECT_EQ(m_info.GetMaxPage(), 2);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

TEST_F(RunnerDetectionsPrintTest, ThePrintedSheetReadsBack) {
  // Holds the clock still until the test ends, so that nothing taken from it can differ from the
  // stored text.
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  CRunner* runner = Runner(7, 12, 4);
  runner->m_strLastName = "Martin";
  // Twelve passings every 4 minutes end at 09:48, and this one at 09:50 is the thirteenth. It also
  // brings in a second detector, so the rows name theirs.
  Passing(*runner, {}, "ARR", 50);
  m_doc.SetPathName((m_dir / "Hiver.zel").string());
  PrintRunnerDetections(m_frame, *runner);
  // Named after the competition, the list and the runner printed.
  const fs::path pdf = m_root.Path() / "Taluvek" / "Rimbo" / "Prints" /
                       platform::ToFsPath("Foulées d'Hiver - Détections coureurs - Dossard 7.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::optional<std::string> text = printtest::PdfText(pdf);
  // The text is read through the optional below, so an unreadable PDF has to stop the test here.
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, testkit::ReadFile(testkit::DataDir() / "printing" / "runner_detections.txt"));
  printtest::SavePageArtifact(pdf, "runner_detections");
}

}  // namespace
