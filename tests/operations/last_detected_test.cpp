/*
 * Checks the command that reports, for each detector of each started race, which runner passed
 * there last. The fixture holds a document filled by hand with races, runners and passings, a
 * headless user interface that takes its answers from a queue, and a capture of the log. A test
 * queues the answer first, runs the command, then compares the message box with the log, or calls
 * the line builder directly. The last test runs the command while a second thread pushes
 * detections into the same document.
 */
#include "operations/last_detected.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

CChrono LastDetectedAt(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

// The log window as the test sees it: the lines it was handed, without their line ends.
class LastDetectedLogLines : public ILogWindowOutput {
 public:
  void EnsureCreated() override {}
  // The mutex lets one thread post lines while another reads them. Trailing line ends are stripped
  // first, on the method's own copy, so the lock covers just the append.
  void PostLine(uint16_t /*flags*/, std::string line) override {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::scoped_lock lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  // The texts after the time stamps the logging puts in front.
  std::vector<std::string> Lines() {
    std::scoped_lock lock(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class LastDetectedTest : public ::testing::Test {
 protected:
  LastDetectedTest() {
    g_bLangFR = false;
    SetLogWindowOutput(&m_log);
    m_doc.SetWindows(&m_windows);
  }
  // The log output is a global pointer to a member of this fixture, so it is reset here, before
  // that member is destroyed. An answer still in the queue means the command asked fewer questions
  // than the test expected, and fails the test.
  ~LastDetectedTest() override {
    SetLogWindowOutput(nullptr);
    g_bLangFR = m_bWasFrench;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
  // The list holds owning pointers, so the returned reference stays valid when later races are
  // added. A race made with started false keeps its start time unset, which the report shows as
  // "not started yet".
  CCourse& Race(const std::string& name, std::vector<std::string> detectors, bool started = true) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse& race = *m_doc.GetRaceList().back();
    race.m_strName = name;
    if (started) race.m_startTime = LastDetectedAt(9, 0, 0);
    for (size_t i = 0; i < detectors.size(); ++i)
      race.GetDetector(static_cast<int>(i)).m_strId = detectors[i];
    race.m_wDetectorCount = static_cast<uint16_t>(detectors.size());
    return race;
  }
  CRunner& Runner(int32_t bib, const char* last, const char* first, CCourse& race) {
    // The next line takes the last runner of the list, so this helper relies on AddRunner
    // appending.
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_nBib = bib;
    runner.m_strLastName = last;
    runner.m_strFirstName = first;
    runner.m_pCourse = &race;
    return runner;
  }
  // Passings are stored in call order, not sorted by time.
  static void Pass(CRunner& runner, const char* detector, const CChrono& time) {
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, detector, runner.m_nBib));
  }
  // The lines of the check in the log, between its separators included.
  std::vector<std::string> Logged() {
    // Cuts whatever stands before the known texts, so that time stamps don't enter the comparison.
    // A line without "Race ", "-- Det" or a run of five dashes is dropped. The texts looked for
    // are the English ones, so this works only while the language is English.
    std::vector<std::string> lines;
    for (const std::string& line : m_log.Lines()) {
      const size_t at = line.find("-----");
      const size_t text = line.find("Race ") != std::string::npos    ? line.find("Race ")
                          : line.find("-- Det") != std::string::npos ? line.find("-- Det")
                                                                     : at;
      if (text != std::string::npos) lines.push_back(line.substr(text));
    }
    return lines;
  }

  // Members are initialised before the constructor body runs, so this still reads the language
  // that the body then overwrites.
  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  LastDetectedLogLines m_log;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  CRimboDoc m_doc;
};

// With no race to report the box is still shown, and the log gets the two separators with nothing
// between them.
TEST_F(LastDetectedTest, WithoutRacesTheBoxIsEmpty) {
  m_ui.QueueAnswer(ui::IDOK);
  m_doc.OnLocateLastDetected();
  ASSERT_EQ(m_ui.Questions().size(), 1u);
  EXPECT_EQ(m_ui.Questions()[0].text, "");
  const std::string separator(50, '-');
  EXPECT_EQ(Logged(), (std::vector<std::string>{separator, separator}));
}

TEST_F(LastDetectedTest, EveryDetectorNamesTheRunnerSeenThereLast) {
  CCourse& ten = Race("10 km", {"S", "I1", "A"});
  // A race that has not started gives one line and none for its detectors, so "A" of this race is
  // absent from the expected lines.
  Race("5 km", {"A"}, false);
  Race("Relais", {"X", "Y", "Z"});
  CRunner& first = Runner(7, "DURAND", "Luc", ten);
  CRunner& second = Runner(12, "PETIT", "Anne", ten);
  CRunner& third = Runner(3, "MOREAU", "Léa", ten);
  Pass(first, "S", LastDetectedAt(9, 0, 1));
  Pass(first, "I1", LastDetectedAt(9, 20, 0));
  Pass(first, "I1", LastDetectedAt(9, 40, 0));   // a later lap: the last passing counts
  Pass(second, "I1", LastDetectedAt(9, 40, 0));  // the same time later in the list: the first stays
  Pass(second, "S", LastDetectedAt(9, 0, 3));
  Pass(third, "a", LastDetectedAt(10, 0, 0));  // another case: not the detector "A"
  Pass(third, "S", LastDetectedAt(9, 0, 2));
  m_ui.QueueAnswer(ui::IDOK);
  m_doc.OnLocateLastDetected();
  const std::vector<std::string> expected = {
      "Race 10 km : ",
      "-- Detector S : last runner at " + LastDetectedAt(9, 0, 3).Format() + " : 12 - PETIT Anne",
      "-- Detector I1 : last runner at " + LastDetectedAt(9, 40, 0).Format() + " : 7 - DURAND Luc",
      "-- Detector A : no runner on this detector",
      "Race 5 km not started yet",
      "Race Relais : ",
      "-- Detector X : no runner on this detector",
      "-- Detector Y : no runner on this detector",
      "-- Detector Z : no runner on this detector",
  };
  // The box holds the same lines as the log, each closed by a line end, the last one too.
  std::string box;
  for (const std::string& line : expected) box += line + "\n";
  ASSERT_EQ(m_ui.Questions().size(), 1u);
  EXPECT_EQ(m_ui.Questions()[0].text, box);
  std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), expected.size() + 2);
  // The log opens with a separator, so expected line i is logged line i + 1.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(logged[i + 1], expected[i]);
  EXPECT_TRUE(m_windows.commands.empty());
  // Identifiers are compared with their case: the passing at "a" is found under "a", while "A"
  // gives back a time that is not set.
  EXPECT_EQ(GetLastPassingAtDetector(third, "a"), LastDetectedAt(10, 0, 0));
  EXPECT_FALSE(GetLastPassingAtDetector(third, "A").IsSet());
}

// The last argument of the builder picks the language of the lines: true gives French here, false
// gives English in the next test.
TEST_F(LastDetectedTest, FrenchLines) {
  g_bLangFR = true;
  CCourse& race = Race("Trail", {"A"});
  Race("Rando", {}, false);
  Pass(Runner(5, "BON", "Jean", race), "A", LastDetectedAt(10, 1, 2));
  const std::vector<std::string> lines =
      BuildLastDetectedLines(m_doc.GetRaceList(), m_doc.GetRunnerList(), true);
  EXPECT_EQ(lines, (std::vector<std::string>{"Course Trail : ",
                                             "-- Detecteur A : dernier coureur à " +
                                                 LastDetectedAt(10, 1, 2).Format() + " : 5 - BON Jean",
                                             "Course Rando : pas encore démarrée..."}));
}

TEST_F(LastDetectedTest, TwoDetectorsOfOneIdentifierNameTheSameRunner) {
  CCourse& loop = Race("Boucle", {"A", "B", "A"});
  Pass(Runner(4, "TOUR", "Paul", loop), "A", LastDetectedAt(9, 30, 0));
  const std::vector<std::string> lines =
      BuildLastDetectedLines(m_doc.GetRaceList(), m_doc.GetRunnerList(), false);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], lines[3]);
  EXPECT_EQ(lines[1], "-- Detector A : last runner at " + LastDetectedAt(9, 30, 0).Format() +
                          " : 4 - TOUR Paul");
}

TEST_F(LastDetectedTest, MoreThanTwentyFiveLinesOpenTheLogWindow) {
  // Each race gives a header and six detectors, so four races make 4 x 7 = 28 lines. No answer is
  // queued, because the command must post a window command instead of asking.
  for (int r = 0; r < 4; ++r) Race("R" + std::to_string(r), {"1", "2", "3", "4", "5", "6"});
  m_doc.OnLocateLastDetected();
  EXPECT_TRUE(m_ui.Questions().empty());
  EXPECT_EQ(Logged().size(), 28u + 2u);
  EXPECT_EQ(m_windows.commands, (std::vector<int32_t>{33920}));
}

// The check reads the passings under the lock while a client pushes detections.
TEST_F(LastDetectedTest, ReadsThePassingsWhileDetectionsArrive) {
  CCourse& race = Race("10 km", {"A"});
  for (int32_t bib = 1; bib <= 50; ++bib) Runner(bib, "R", "X", race);
  std::atomic<bool> stop{false};
  std::thread client([this, &stop] {
    for (int i = 0; !stop; ++i) {
      CDozResultItem item;
      // Cycles through the bibs created above: i = 0 gives 1, i = 49 gives 50 and i = 50 gives 1
      // again. The runners are all added before the thread starts, so the test itself never
      // changes the list beside it.
      item.m_nNumber = 1 + i % 50;
      item.m_nStoredNumber = item.m_nNumber;
      item.m_strDetectorId = "A";
      item.m_time = LastDetectedAt(9, 30, 0, i % 1000);
      std::string reply;
      int32_t status = 0;
      static_cast<void>(m_doc.PushDetection(item, reply, status));
    }
  });
  for (int i = 0; i < 50; ++i) {
    m_ui.QueueAnswer(ui::IDOK);
    m_doc.OnLocateLastDetected();
  }
  // The flag has to be raised before the join, as the client loop ends on nothing else.
  stop = true;
  client.join();
  EXPECT_EQ(m_ui.Questions().size(), 50u);
}

}  // namespace
