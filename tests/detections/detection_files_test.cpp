#include "detections/detection_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "detections/captured_log.h"
#include "detections/detection_import.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

CChrono DetectionFilesTime(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

// One record as the loader saw it.
struct Passing {
  int32_t bib;
  std::string detector;
  CChrono time;
  bool operator==(const Passing&) const = default;
};

void PrintTo(const Passing& p, std::ostream* os) {
  *os << p.bib << "@" << p.detector << " " << p.time.Format();
}

class DetectionFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogWindowOutput(&m_log);
    g_bLangFR = false;
    AddRace("10 km", {"31", "A"});
    for (int bib = 1; bib <= 3; ++bib) {
      m_doc.AddRunner(std::make_unique<CRunner>(true));
      CRunner& runner = *m_doc.GetRunnerList().back();
      runner.m_nBib = bib;
      runner.m_pCourse = m_doc.GetRaceList()[0].get();
      runner.m_strLastName = "RUNNER" + std::to_string(bib);
    }
  }
  void TearDown() override {
    g_bLangFR = true;
    SetDetectorChooser({});
    SetLogWindowOutput(nullptr);
  }
  void AddRace(const std::string& name, const std::vector<std::string>& detectors) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse& race = *m_doc.GetRaceList().back();
    race.m_strName = name;
    for (size_t i = 0; i < detectors.size(); ++i)
      race.GetDetector(static_cast<int>(i)).m_strId = detectors[i];
    race.m_wDetectorCount = static_cast<uint16_t>(detectors.size());
  }
  static std::string Fixture(const std::string& name) {
    return (testkit::DataDir() / "detections" / name).string();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (m_files / name).string();
    testkit::WriteFile(path, bytes);
    return path;
  }
  // Loads a file; the records as passings.
  int Load(const std::string& path, std::vector<Passing>& passings, bool silent = false,
           const std::string& forced = {}) {
    // As the import loads: under the lock, its boxes handed back and told once it is free.
    std::vector<std::string> boxes;
    int result = 0;
    {
      CDocLocker lock("test");
      CDozResultList list;
      m_marks.clear();
      result = LoadDetectionFile(m_doc, path, list, forced, m_marks, silent, &boxes);
      for (const auto& item : list) {
        EXPECT_EQ(item->m_nNumber, item->m_nStoredNumber);
        passings.push_back({item->m_nNumber, item->m_strDetectorId, item->m_time});
      }
    }
    for (const std::string& box : boxes) static_cast<void>(AppMessageBox(box, ui::MB_OK));
    return result;
  }
  CRunner& Runner(size_t i) { return *m_doc.GetRunnerList()[i]; }

  testkit::DataRoot m_root;
  testkit::TempDir m_files;
  testkit::ScopedClock m_clock{2026, 5, 12, 10, 0, 0};
  CapturedLog m_log;
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
  CRimboDoc m_doc;
  std::vector<DetectionRunnerMark> m_marks;
};

// Each record form, from a file as its writers make it.
TEST_F(DetectionFilesTest, TheFiveFormsLoadTheirRecords) {
  // Central European time, summer from the last Sunday of March: 2 hours ahead of UTC in May.
  const testkit::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    const char* file;
    std::vector<Passing> expected;
    const char* why;
  };
  const Case kCases[] = {
      {"urtime-checkpoints.csv",
       {{2, "31", DetectionFilesTime(10, 15, 22, 450)}, {3, "A", DetectionFilesTime(10, 20, 0)}},
       "a number that is no integer and a line of another form are skipped"},
      {"ct01-padded.txt",
       {{2, "31", DetectionFilesTime(10, 15, 22, 450)}, {3, "A", DetectionFilesTime(10, 20, 0)}},
       "blank-padded fields are trimmed, the detector upper-cased, control lines logged"},
      {"semicolon.csv",
       {{2, "31", DetectionFilesTime(10, 15, 22, 450)}, {1, "A", DetectionFilesTime(10, 21, 0)}},
       "13 fields carry a kind (runner 3 stopped), 14 fields do not"},
      {"iso-utc.csv",
       {{2, "31", DetectionFilesTime(10, 15, 22, 450)}, {3, "A", DetectionFilesTime(10, 20, 0)}},
       "a UTC time becomes local time"},
      {"native.txt",
       {{2, "31", DetectionFilesTime(10, 15, 22, 450)}, {3, "31", DetectionFilesTime(10, 20, 0)}, {1, "A", DetectionFilesTime(10, 30, 0)}},
       "five, three and seven fields"},
      {"native-utf8-bom.txt",
       {{2, "31", DetectionFilesTime(10, 15, 22, 450)}, {3, "31", DetectionFilesTime(10, 20, 0)}, {1, "A", DetectionFilesTime(10, 30, 0)}},
       "the UTF-8 byte-order mark is skipped"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::vector<Passing> passings;
    EXPECT_EQ(Load(Fixture(c.file), passings), kLoadDetectionsDone);
    EXPECT_EQ(passings, c.expected);
  }
  const std::string log = m_log.Text();
  EXPECT_NE(log.find("CT01 reader control line: CT01_33,1,newlocation"), std::string::npos);
  EXPECT_NE(log.find("CT01 reader control line: CT01_33,1,guntime"), std::string::npos);
  EXPECT_TRUE(m_backend.Questions().empty());
}

// The examples of docs/detection-files.md, as a timekeeper would copy them into a file: each one
// reads as the page says, bib 1234 then bib 57 at the finish "31".
TEST_F(DetectionFilesTest, TheExamplesOfTheFormatsPageReadAsItSays) {
  const testkit::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::string page = testkit::ReadFile(testkit::DataDir() / "../../docs/detection-files.md");
  std::vector<std::string> examples;
  for (size_t at = page.find("```\n"); at != std::string::npos;) {
    const size_t end = page.find("```\n", at + 4);
    ASSERT_NE(end, std::string::npos);
    examples.push_back(page.substr(at + 4, end - at - 4));
    at = page.find("```\n", end + 4);
  }
  ASSERT_EQ(examples.size(), 5u) << page;
  const std::vector<Passing> kTwo = {{1234, "31", DetectionFilesTime(10, 15, 22, 450)},
                                     {57, "31", DetectionFilesTime(10, 15, 30, 100)}};
  for (size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE(examples[i]);
    std::vector<Passing> passings;
    EXPECT_EQ(Load(Write("example" + std::to_string(i) + ".txt", examples[i]), passings),
              kLoadDetectionsDone);
    std::vector<Passing> expected = kTwo;
    if (i == 0) expected.push_back({88, "31", DetectionFilesTime(10, 16, 2, 500)});
    EXPECT_EQ(passings, expected);
  }
  EXPECT_EQ(m_log.Text().find("nvalid"), std::string::npos) << m_log.Text();
}

TEST_F(DetectionFilesTest, SpecialRecordsWaitUntilTheLoadWentThrough) {
  std::vector<Passing> passings;
  ASSERT_EQ(Load(Fixture("semicolon.csv"), passings), kLoadDetectionsDone);
  ASSERT_EQ(m_marks.size(), 1u);
  EXPECT_EQ(Runner(2).m_bStopped, 0) << "not before the import goes ahead";
  int32_t stopped = 0, disqualified = 0;
  ApplyDetectionRunnerMarks(m_doc, m_marks, stopped, disqualified);
  EXPECT_EQ(Runner(2).m_bStopped, 1);
  EXPECT_EQ(stopped, 1);
  ApplyDetectionRunnerMarks(m_doc, m_marks, stopped, disqualified);
  EXPECT_EQ(stopped, 1) << "a runner already stopped is not counted again";

  // A load that the user declines on a later unknown detector marks nobody.
  const std::string path = Write("declined.csv",
                                 "x;1;y;10:00:00.00;a;b;c;10:00:00.00;31;d;e;f;2\r\n"
                                 "x;2;y;10:01:00.00;a;b;c;10:01:00.00;ZZ;d;e;f\r\n");
  AddRace("Semi", {"S1"});
  passings.clear();
  SetDetectorChooser([](const std::string& text, const CCourseList& races, std::string&) {
    EXPECT_NE(text.find("ZZ"), std::string::npos);
    EXPECT_EQ(CollectDetectorIds(races), (std::vector<std::string>{"31", "A", "S1"}));
    return false;
  });
  EXPECT_EQ(Load(path, passings), kLoadDetectionsDeclined);
  EXPECT_EQ(Runner(0).m_bDisqualified, 0);
}

TEST_F(DetectionFilesTest, RefusedFilesAreToldOnce) {
  struct Case {
    std::string path;
    const char* told;
  };
  const Case kCases[] = {
      {Fixture("utf16le.txt"), "is encoded in UTF16-LE and not in ANSI"},
      {Fixture("two-bytes.txt"), "Empty file?"},
      {Fixture("foreign.csv"), "No line is a detection record. First line: Name,Bib,Time"},
  };
  BeginImportLog("Import-Detections");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    std::vector<Passing> passings;
    m_backend.QueueAnswer(ui::IDOK, c.told);
    EXPECT_EQ(Load(c.path, passings), kLoadDetectionsFailed);
    EXPECT_TRUE(passings.empty());
  }
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  EndImportLog();
  // The 301 foreign lines gave a bounded number of log lines.
  const std::string log = testkit::ReadFile(GetLastImportLogFile());
  size_t count = 0;
  for (size_t at = 0; (at = log.find("invalide : ", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 20u);
  EXPECT_NE(log.find("281 further refused lines were not logged"), std::string::npos);
  std::vector<Passing> passings;
  EXPECT_EQ(Load((m_files / "missing.txt").string(), passings), kLoadDetectionsFailed);
}

TEST_F(DetectionFilesTest, LinesAndTimesEdges) {
  struct Case {
    std::string bytes;
    std::vector<Passing> expected;
    const char* why;
  };
  m_doc.m_bAfterMidnight = true;
  m_doc.m_nMidnightLimitHour = 2;
  const std::vector<Case> kCases = {
      {"31 2 01:59:59\n31 3 02:00:00\n31 1 00:30:00\n",
       {{2, "31", DetectionFilesTime(25, 59, 59)}, {3, "31", DetectionFilesTime(2, 0, 0)}, {1, "31", DetectionFilesTime(24, 30, 0)}},
       "after midnight below the limit hour"},
      {"31 0 10:00:00\n31 2 10:00:00\n", {{2, "31", DetectionFilesTime(10, 0, 0)}}, "bib 0 is dropped"},
      {"31 -12 10:00:00\n", {{12, "31", DetectionFilesTime(10, 0, 0)}}, "an empty chip table: -12 is bib 12"},
      {"31 2\n31 3 10:00:00\n", {{3, "31", DetectionFilesTime(10, 0, 0)}}, "two fields are an invalid line"},
      {"31 2 1x:00\n31 3 10:00:00\n", {{3, "31", DetectionFilesTime(10, 0, 0)}}, "an invalid time is skipped"},
      {"2;2026-05-12T08:15:22.45;31\n", {}, "an ISO time without Z is no record"},
      {"x;x;BIB;CHECKPOINT;a;b;c;d;t\n31 2 10:00:00\nx;x;3;A;a;b;c;d;10:00:00\n",
       {{3, "A", DetectionFilesTime(10, 0, 0)}}, "after a uRTime header, other lines are skipped"},
      {"31 2 10:00:00\nx;x;BIB;CHECKPOINT;a;b;c;d;t\n", {{2, "31", DetectionFilesTime(10, 0, 0)}},
       "a uRTime header on a later line is an invalid line"},
  };
  for (size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.why);
    std::vector<Passing> passings;
    const int result =
        Load(Write("edge" + std::to_string(i) + ".txt", c.bytes), passings, /*silent=*/true);
    if (c.expected.empty())
      EXPECT_TRUE(result == kLoadDetectionsDone || result == kLoadDetectionsFailed);
    else
      EXPECT_EQ(result, kLoadDetectionsDone);
    EXPECT_EQ(passings, c.expected);
  }
  EXPECT_TRUE(m_backend.Questions().empty());

  // The uRTime clock setting chooses the time field, and is written back.
  std::vector<Passing> passings;
  EXPECT_TRUE(WriteSettingInt("Settings", "BUseURTimeChrono", 1));
  ASSERT_EQ(Load(Fixture("semicolon.csv"), passings), kLoadDetectionsDone);
  EXPECT_EQ(passings.front(), (Passing{2, "31", DetectionFilesTime(10, 15, 30)}));
  EXPECT_TRUE(DeleteSetting("Settings", "BUseURTimeChrono"));
  passings.clear();
  ASSERT_EQ(Load(Fixture("native.txt"), passings), kLoadDetectionsDone);
  EXPECT_EQ(GetSettingString("Settings", "BUseURTimeChrono", "absent"), "0");
}

// A time out of the four days a timing program counts past midnight, or with a field out of
// range, and a chip no bib can be, are bad lines of the file: counted and logged, never
// passings. The edges inside are taken. An ISO 8601 record holds a time of day in UTC: its
// hours end at 24.
TEST_F(DetectionFilesTest, ImpossibleTimesAndChipsAreBadLines) {
  const std::string bytes =
      "31 1 -10:00:00\n"
      "31 1 99:99:99\n"
      "31 1 25:61:99\n"
      "31 1 96:00:00\n"
      "31 12345678901234567890 10:00:00\n"
      "31 4 24:00:00.01\n"
      "31 5 95:59:59.99\n"
      "31 2 23:59:59.99\n"
      "31 123456789 10:00:00\n"
      "2;2026-05-12T08:15:61.00Z;31\n"
      "6;2026-05-12T24:00:01.00Z;31\n"
      "3;2026-05-12T08:15:22.45Z;31\n";
  std::vector<Passing> passings;
  BeginImportLog("Import-Detections");
  {
    testkit::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_EQ(Load(Write("impossible.txt", bytes), passings, /*silent=*/true),
              kLoadDetectionsDone);
  }
  EndImportLog();
  EXPECT_EQ(passings, (std::vector<Passing>{{4, "31", DetectionFilesTime(24, 0, 0, 10)},
                                            {5, "31", DetectionFilesTime(95, 59, 59, 990)},
                                            {2, "31", DetectionFilesTime(23, 59, 59, 990)},
                                            {123456789, "31", DetectionFilesTime(10, 0, 0)},
                                            {3, "31", DetectionFilesTime(10, 15, 22, 450)}}));
  const std::string log = testkit::ReadFile(GetLastImportLogFile());
  for (const char* text : {"<-10:00:00>", "<99:99:99>", "<25:61:99>", "<96:00:00>",
                           "[12345678901234567890]", "2026-05-12T24:00:01.00Z"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(log.find(text), std::string::npos);
  }
}

// The timing program's export after midnight: its hours count on past 24 (one day passed), and
// every record is a passing.
TEST_F(DetectionFilesTest, TheTimingProgramsExportAfterMidnight) {
  std::vector<Passing> passings;
  ASSERT_EQ(Load(Fixture("vantorix-after-midnight.doz"), passings), kLoadDetectionsDone);
  EXPECT_EQ(passings, (std::vector<Passing>{{12, "31", DetectionFilesTime(23, 58, 10, 200)},
                                            {7, "31", DetectionFilesTime(23, 59, 59, 990)},
                                            {3, "31", DetectionFilesTime(25, 3, 7, 450)}}));
}

TEST_F(DetectionFilesTest, UnknownDetectors) {
  // A line that is no whole record never asks.
  std::vector<Passing> passings;
  ASSERT_EQ(Load(Write("bad.txt", "ZZ 2 1x:00\nZZ ABC 10:00:00\n"), passings), kLoadDetectionsDone);
  EXPECT_TRUE(m_backend.Questions().empty());

  // One detector in the competition: Yes maps the unknown one for the rest of the file; a
  // second unknown detector after the first record passes unchanged.
  const std::string path = Write("unknown.txt", "ZZ 2 10:00:00\nYY 3 10:01:00\nZZ 1 10:02:00\n");
  {
    CDocLocker lock("test");
    m_doc.GetRaceList()[0]->m_wDetectorCount = 1;
  }
  m_backend.QueueAnswer(ui::IDYES, "Le détecteur ZZ est inconnu");
  ASSERT_EQ(Load(path, passings), kLoadDetectionsDone);
  EXPECT_EQ(passings, (std::vector<Passing>{{2, "31", DetectionFilesTime(10, 0, 0)},
                                            {3, "YY", DetectionFilesTime(10, 1, 0)},
                                            {1, "31", DetectionFilesTime(10, 2, 0)}}));
  m_backend.QueueAnswer(ui::IDNO, "ZZ");
  passings.clear();
  EXPECT_EQ(Load(path, passings), kLoadDetectionsDeclined);
  // Silent: the unknown lines are skipped until a known one.
  passings.clear();
  ASSERT_EQ(Load(Write("silent.txt", "ZZ 2 10:00:00\n31 3 10:01:00\nZZ 1 10:02:00\n"), passings,
                 true),
            kLoadDetectionsDone);
  EXPECT_EQ(passings, (std::vector<Passing>{{3, "31", DetectionFilesTime(10, 1, 0)},
                                            {1, "ZZ", DetectionFilesTime(10, 2, 0)}}));
  // The forced detector replaces every detector.
  passings.clear();
  ASSERT_EQ(Load(path, passings, false, "31"), kLoadDetectionsDone);
  EXPECT_EQ(passings.size(), 3u);
  for (const Passing& p : passings) EXPECT_EQ(p.detector, "31");
  // No race has a detector: nothing is read.
  {
    CDocLocker lock("test");
    m_doc.GetRaceList()[0]->m_wDetectorCount = 0;
  }
  passings.clear();
  EXPECT_EQ(Load(path, passings), kLoadDetectionsDone);
  EXPECT_TRUE(passings.empty());
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

TEST_F(DetectionFilesTest, RelayNumbers) {
  AddRace("Relais", {"R1"});
  CCourse& relay = *m_doc.GetRaceList().back();
  relay.m_nRaceType = CCourse::kRelay;
  relay.m_bRelaySharedChip = 1;
  int32_t bib = 0;
  std::string message;
  EXPECT_EQ(TranslateRunnerNumber(m_doc, "31", 2, bib, message), 0) << "runner 2 runs on 31";
  EXPECT_EQ(bib, 2);
  EXPECT_EQ(TranslateRunnerNumber(m_doc, "R1", 2, bib, message), 1) << "shared chip: same bib";
  EXPECT_EQ(bib, 2);
  EXPECT_EQ(TranslateRunnerNumber(m_doc, "Q9", 2, bib, message), 0);
  EXPECT_NE(message.find("runner 2 not expected on detector Q9"), std::string::npos);
  EXPECT_EQ(TranslateRunnerNumber(m_doc, "Q9", 500, bib, message), 0);
  EXPECT_EQ(bib, 500);
}

// The import: summary counters, the log, and a second import that adds nothing. Needs the real
// acceptance rules.
TEST_F(DetectionFilesTest, ImportCountsAndAReimportAddsNothing) {
  const std::string path = Write("import.txt",
                                 "0001\t31\t2\t01\t10:15:22.45\r\n31 3 10:20:00.00\r\n"
                                 "0002 A 1 x 10:30:00\r\n");
  int32_t added = 0;
  {
    // As the command calls it: the import takes the competition itself.
    m_backend.QueueAnswer(ui::IDOK, "Import result");
    added = m_doc.ImportDetectionFile(path, false);
  }
  DetectionImportSummary summary = GetLastDetectionImportSummary();
  EXPECT_EQ(summary.nProcessed, 3);
  EXPECT_EQ(added, summary.nNewTimes + summary.nCorrectedTimes + summary.nRunnersAdded);
  EXPECT_EQ(summary.nNewTimes, 3);
  EXPECT_EQ(Runner(1).m_passings.size(), 1u);
  EXPECT_EQ(summary.strOneLine.rfind(" --------  Import result --------  3 detections processed  0 ", 0),
            0u)
      << summary.strOneLine;
  EXPECT_NE(m_log.Text().find("Import detail may be found in file "), std::string::npos);
  {
    // As the command calls it: the import takes the competition itself.
    EXPECT_EQ(m_doc.ImportDetectionFile(path, true), 0);
  }
  summary = GetLastDetectionImportSummary();
  EXPECT_EQ(summary.nProcessed, 3);
  EXPECT_EQ(summary.nNewTimes, 0);
  EXPECT_EQ(summary.nUnchangedTimes, 3);
  EXPECT_EQ(Runner(1).m_passings.size(), 1u);
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

// A race nobody started takes its start from a file's start detection on the day of the file's
// last change, in the users' zone: the evening's file imported the next evening, in the hours
// before the time it holds, starts the race on the evening it was run, not in the hours to come.
// A file changed just after midnight holds the evening's passings. A file whose time is not
// known, or is ahead of this computer's clock, is read as of now. A live detection handled at the
// same moment is read from now, with the room left for a timing box's clock ahead.
TEST_F(DetectionFilesTest, AFileStartsItsRaceOnTheDayOfItsLastChange) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  CCourse& race = *m_doc.GetRaceList()[0];
  race.GetDetector(0).m_wRole = CDozDetector::kRoleStart;
  const auto startAgain = [&] {
    race.m_startTime.Clear();
    for (int d = 0; d < race.GetDetectorCount(); ++d) race.GetDetector(d).m_referenceTime.Clear();
    Runner(0).m_passings.clear();
  };
  struct Case {
    const char* why;
    const char* start;  // the file's start detection
    int changedDay;     // of May 2026; 0: the file's time is 0 (not known)
    int changedHour;
    int changedMinute;
    int importDay;
    int importHour;
    int importMinute;
    const char* date;  // of the race's start
  };
  const Case kCases[] = {
      {"the evening's file imported the next evening at 18:00", "21:00:00.00", 12, 21, 30, 13, 18,
       0, "20260512"},
      {"the evening's file imported the next evening at 19:30", "21:00:00.00", 12, 21, 30, 13, 19,
       30, "20260512"},
      {"the evening's file imported the next evening at 20:59", "21:00:00.00", 12, 21, 30, 13, 20,
       59, "20260512"},
      {"the evening's file imported the same evening", "21:00:00.00", 12, 21, 30, 12, 21, 45,
       "20260512"},
      {"a file changed just after midnight, its start before it", "23:50:00.00", 13, 0, 10, 13, 22,
       0, "20260512"},
      {"a file changed ahead of this computer's clock: read as of now", "21:00:00.00", 14, 10, 0,
       13, 22, 0, "20260513"},
      {"a file whose time is not known: read as of now", "21:00:00.00", 0, 0, 0, 13, 22, 0,
       "20260513"},
  };
  const std::string path = (m_files / "nocturne.txt").string();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    startAgain();
    testkit::WriteFile(path, std::string("31 1 ") + c.start + "\r\n");
    const int64_t changed =
        c.changedDay == 0
            ? 0
            : std::chrono::duration_cast<std::chrono::seconds>(
                  testkit::LocalInstant(2026, 5, c.changedDay, c.changedHour, c.changedMinute)
                      .time_since_epoch())
                  .count();
    const timespec times[2] = {{static_cast<time_t>(changed), 0},
                               {static_cast<time_t>(changed), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    m_clock.Clock().Set(testkit::LocalInstant(2026, 5, c.importDay, c.importHour, c.importMinute));
    EXPECT_EQ(m_doc.ImportDetectionFile(path, true), 1);
    EXPECT_EQ(GetLastDetectionImportSummary().nRacesStarted, 1);
    EXPECT_EQ(race.m_startTime.FormatClockTimeFraction(), c.start);
    EXPECT_EQ(race.m_startTime.FormatDateYYYYMMDD(), c.date);
  }

  // The link's detection of that start, handled the next evening at 19:30: a timing box's clock
  // an hour and a half ahead of this computer's, on the day it is handled.
  startAgain();
  m_clock.Clock().Set(testkit::LocalInstant(2026, 5, 13, 19, 30));
  CDozResultItem item;
  item.m_nNumber = 1;
  item.m_nStoredNumber = 1;
  item.m_strDetectorId = "31";
  item.m_time = DetectionFilesTime(21, 0, 0);
  std::string reply;
  int32_t status = 0;
  EXPECT_NE(m_doc.PushDetection(item, reply, status), 0);
  EXPECT_EQ(race.m_startTime.FormatClockTimeFraction(), "21:00:00.00");
  EXPECT_EQ(race.m_startTime.FormatDateYYYYMMDD(), "20260513");
}

// A file of more than 8000 bytes shows the import's progress window, whose Cancel stops the
// import before the file's detections reach the competition (pressed while the file loads) or
// after the current block of 20 (pressed during the processing). A small file shows none.
// A passing on a detector that only another race has moves a registered runner to that race:
// the summary counts the move, as "0 discarded" would otherwise hide it. The setting that forbids
// it refuses the detection and leaves the runner in the race.
TEST_F(DetectionFilesTest, ARaceChangeIsCountedInTheSummaryUnlessForbidden) {
  AddRace("5 km", {"F5"});
  CCourse* tenKm = m_doc.GetRaceList()[0].get();
  CCourse* fiveKm = m_doc.GetRaceList()[1].get();
  const std::string path = Write("moves.txt", "0001\t31\t3\t01\t10:15:00.00\r\n");
  struct Case {
    const char* why;
    bool forbidden;
    CCourse* race;
    int32_t changes;
    const char* counted;
  };
  const Case kCases[] = {
      {"moved to the race of the detector", false, tenKm, 1, "1 runner(s) moved to another race"},
      {"forbidden by the setting", true, fiveKm, 0, "0 runner(s) moved to another race"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Runner(2).m_pCourse = fiveKm;
    Runner(2).m_passings.clear();
    g_bDetectionsCannotChangeRunnerRace = c.forbidden;
    {
      // As the command calls it: the import takes the competition itself.
      m_backend.QueueAnswer(ui::IDOK, "Import result");
      static_cast<void>(m_doc.ImportDetectionFile(path, false));
    }
    g_bDetectionsCannotChangeRunnerRace = false;
    const DetectionImportSummary summary = GetLastDetectionImportSummary();
    EXPECT_EQ(Runner(2).m_pCourse, c.race);
    EXPECT_EQ(summary.nRaceChanges, c.changes);
    EXPECT_NE(summary.strOneLine.find(c.counted), std::string::npos) << summary.strOneLine;
  }
}

TEST_F(DetectionFilesTest, ALargeImportShowsItsProgressAndCancelStopsIt) {
  for (int bib = 4; bib <= 600; ++bib) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    m_doc.GetRunnerList().back()->m_nBib = bib;
    m_doc.GetRunnerList().back()->m_pCourse = m_doc.GetRaceList()[0].get();
  }
  std::string lines;
  for (int bib = 1; bib <= 600; ++bib) {
    char line[40];
    std::snprintf(line, sizeof line, "31 %d 10:%02d:%02d.00\r\n", bib, bib / 60 % 60, bib % 60);
    lines += line;
  }
  ASSERT_GT(lines.size(), 8000u);
  struct Case {
    int32_t cancelAt;  // position at which Cancel is pressed; -1 never
    int32_t processed;
    const char* box;
    const char* why;
  };
  const Case cases[] = {
      {-1, 600, "Import result", "the whole file"},
      {0, 0, "Detection import has been cancelled...", "Cancel while the file loads"},
      {3, 20, "Import result", "Cancel after the first block of 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const auto& runner : m_doc.GetRunnerList()) runner->m_passings.clear();
    const std::string path = Write("large.txt", lines);
    std::vector<std::string> seen;
    const size_t logFrom = m_log.Text().size();
    CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
      if (seen.empty()) {
        seen.push_back(progress.GetWindowText());
        seen.push_back(progress.GetItemText(CDlgProgress::IDC_STATUS));
        EXPECT_TRUE(progress.IsItemEnabled(ui::IDCANCEL));
      }
      if (progress.GetPos() == c.cancelAt) static_cast<void>(progress.UserClick(ui::IDCANCEL));
    });
    if (c.cancelAt == 0) m_backend.QueueAnswer(ui::IDOK, c.box);
    m_backend.QueueAnswer(ui::IDOK, "Import result");
    {
      // As the command calls it: the import takes the competition itself.
      (void)m_doc.ImportDetectionFile(path, false);
    }
    CDlgProgress::SetUpdateObserver({});
    EXPECT_FALSE(ui::IsProgressPumping()) << "the window is gone";
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Detections import");
    EXPECT_EQ(seen[1], "Loading detections\nPlease wait...");
    EXPECT_EQ(GetLastDetectionImportSummary().nProcessed, c.processed);
    int32_t timed = 0;
    for (const auto& runner : m_doc.GetRunnerList()) timed += runner->m_passings.empty() ? 0 : 1;
    EXPECT_EQ(timed, c.processed);
    EXPECT_EQ(m_log.Text().find("Detection import cancelled by user", logFrom) != std::string::npos,
              c.cancelAt >= 0);
    EXPECT_EQ(m_backend.UnusedAnswers(), "");
  }

  bool shown = false;
  CDlgProgress::SetUpdateObserver([&](CDlgProgress&) { shown = true; });
  m_backend.QueueAnswer(ui::IDOK, "Import result");
  (void)m_doc.ImportDetectionFile(Write("small.txt", "31 2 11:00:00.00\r\n"), false);
  CDlgProgress::SetUpdateObserver({});
  EXPECT_FALSE(shown);
}

// Message boxes that note whether the competition lock was held while they waited.
class LockNotingBackend : public ui::headless::HeadlessBackend {
 public:
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    m_locked.push_back(GetDocLockHolder().has_value());
    return HeadlessBackend::RunModal(dlg, parent);
  }
  std::vector<bool> m_locked;
};

// Live detections never wait for a click on a box of the import: the summary and the error
// boxes come once the lock is free; only the unknown-detector question keeps them waiting.
TEST_F(DetectionFilesTest, ImportBoxesWaitOutsideTheLock) {
  LockNotingBackend watching;
  ui::ScopedBackend installed(watching);
  const std::string path = Write("summary.txt", "31 2 10:15:22.45\n");
  watching.QueueAnswer(ui::IDOK, "Import result");
  EXPECT_EQ(m_doc.ImportDetectionFile(path, false), 1);
  // Quiet (the watched folders): nobody at the screen, no box at all; the log says it.
  EXPECT_EQ(m_doc.ImportDetectionFile(Fixture("utf16le.txt"), true), 0);
  EXPECT_EQ(watching.m_locked, (std::vector<bool>{false}));
  EXPECT_NE(m_log.Text().find("is encoded in UTF16-LE"), std::string::npos);
  watching.QueueAnswer(ui::IDOK, "is encoded in UTF16-LE");
  watching.QueueAnswer(ui::IDOK, "Erreur lors du chargement des détections");
  EXPECT_EQ(m_doc.ImportDetectionFile(Fixture("utf16le.txt"), false), 0);
  EXPECT_EQ(watching.m_locked, (std::vector<bool>{false, false, false}));
  // The unknown detector is asked while the import holds the competition.
  watching.m_locked.clear();
  const std::string unknown = Write("unknown.txt", "ZZ 3 10:20:00\n");
  watching.QueueAnswer(ui::IDYES, "Le détecteur ZZ est inconnu");
  watching.QueueAnswer(ui::IDOK, "Import result");
  m_doc.GetRaceList()[0]->m_wDetectorCount = 1;
  EXPECT_EQ(m_doc.ImportDetectionFile(unknown, false), 1);
  EXPECT_EQ(watching.m_locked, (std::vector<bool>{true, false}));
  EXPECT_EQ(watching.UnusedAnswers(), "");
}

// A detection without a time names its runner in the import's log.
TEST_F(DetectionFilesTest, ADetectionWithoutATimeNamesItsRunner) {
  const std::string path = Write("zero.txt", "31 2 00:00:00.00\n");
  m_backend.QueueAnswer(ui::IDOK);
  (void)m_doc.ImportDetectionFile(path, false);
  EXPECT_NE(m_log.Text().find("La détection du coureur #2 a un temps invalide (00:00:00.00)"),
            std::string::npos)
      << m_log.Text();
  EXPECT_EQ(m_log.Text().find("#%d"), std::string::npos);
}

TEST_F(DetectionFilesTest, ImportRefusals) {
  // A file without any usable record says so instead of a summary.
  const std::string empty = Write("unusable.txt", "31 0 10:00:00\n");
  m_backend.QueueAnswer(ui::IDOK, "holds no usable detection");
  EXPECT_EQ(m_doc.ImportDetectionFile(empty, false), 0);
  // A forced detector asked for and cancelled; then refused (No): the file's own detectors.
  const std::string forced = Write("#12-finish.txt", "31 2 10:00:00\n");
  m_backend.QueueAnswer(ui::IDCANCEL, "comme si elles venaient du détecteur 12");
  EXPECT_EQ(m_doc.ImportDetectionFile(forced, false), 0);
  m_backend.QueueAnswer(ui::IDNO, "comme si elles venaient du détecteur 12");
  m_backend.QueueAnswer(ui::IDOK, "Import result");
  EXPECT_EQ(m_doc.ImportDetectionFile(forced, false), 1);
  ASSERT_EQ(Runner(1).m_passings.size(), 1u);
  EXPECT_EQ(Runner(1).m_passings[0]->m_strDetector, "31");
  // A load failure shows its box; quiet (nobody at the screen, the watched folders hold the
  // competition meanwhile) it is only logged.
  EXPECT_EQ(m_doc.ImportDetectionFile(Fixture("utf16le.txt"), true), 0);
  EXPECT_NE(m_log.Text().find("is encoded in UTF16-LE"), std::string::npos);
  EXPECT_EQ(m_doc.ImportDetectionFile((m_files / "missing.txt").string(), false), -1);
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
}

}  // namespace

namespace {

TEST_F(DetectionFilesTest, TheMenuCommandAsksForTheFileAndRemembersItsFolder) {
  EXPECT_TRUE(OnUpdateImportDozResults(m_doc));
  const std::string path = Write("menu.txt", "31 2 10:00:00\n");
  m_backend.QueueFile(std::nullopt);
  OnImportDozResults(m_doc);
  EXPECT_TRUE(Runner(1).m_passings.empty()) << "dismissed: nothing imported";
  m_backend.QueueFile(path);
  m_backend.QueueAnswer(ui::IDOK, "Import result");
  OnImportDozResults(m_doc);
  EXPECT_EQ(Runner(1).m_passings.size(), 1u);
  EXPECT_EQ(GetSettingString("Settings", "DozResultsImportDir", ""), m_files.Path().string());
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  {
    CDocLocker lock("test");
    m_doc.GetRaceList()[0]->m_wDetectorCount = 0;
  }
  EXPECT_FALSE(OnUpdateImportDozResults(m_doc));
}

}  // namespace
