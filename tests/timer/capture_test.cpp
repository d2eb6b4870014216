// The capture as the timekeeper works it in the main window: times taken, bibs given, the times
// list, the counter, the run detection file and the export, the link down throughout.

#include "timer/capture.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "timer/kestrum_fixture.h"
#include "timer/replay_list.h"
#include "timer/timer_services.h"
#include "timer/trace_list.h"

namespace {

using namespace std::chrono_literals;
using timer_test::WaveBytes;
using vantorix::CCapture;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;
using D = CWinKestrumDlg;

class CaptureTest : public timer_test::KestrumTest {
 protected:
  CaptureTest() {
    vantorix::RecordedDetectionList().ClearRecordedDetections();
    std::filesystem::create_directories(DataFolder());
    vantorix::SetSettingsFile((DataFolder() / "Vantorix.ini").string());
    EXPECT_TRUE(vantorix::WriteSettingInt("Settings", "LogWinLevel", 100));
    EXPECT_TRUE(vantorix::WriteSettingString("Settings", "GKestrumExportFile",
                                             (m_exports.Path() / "Vantorix.doz").string()));
  }
  ~CaptureTest() override { vantorix::RecordedDetectionList().ClearRecordedDetections(); }

  void UseDozInputTime(bool on) {
    ASSERT_TRUE(vantorix::WriteSettingInt("Settings", "BUseDozInputTime", on ? 1 : 0));
  }
  // Types the bib and presses Enter, as the timekeeper does.
  static void EnterBib(CWinKestrumDlg& main, const std::string& bib) {
    main.SetItemText(D::IDC_BIB, "");
    EXPECT_TRUE(main.UserType(D::IDC_BIB, bib));
    EXPECT_TRUE(main.PressEnter());
  }
  static std::vector<std::string> TimesList(const CWinKestrumDlg& main) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < main.GetCount(D::IDC_TIMES); ++i)
      items.push_back(main.GetString(D::IDC_TIMES, i));
    return items;
  }
  static bool HasTrace(const CWinKestrumDlg& main, const std::string& text) {
    return CountTraces(main, text) > 0;
  }
  std::string LastPopupText() const {
    return m_ui.Popups().empty() ? std::string() : m_ui.Popups().back().text;
  }
  static std::string ReadFile(const std::string& path) { return testkit::ReadFile(path); }
  static int SetTimeZone() {
    tzset();
    return 0;
  }

  testkit::ScopedEnv m_zone{"TZ", "UTC0"};
  int m_zoneSet = SetTimeZone();
  testkit::ScopedClock m_clock{2026, 12, 19, 10, 15, 22};
  testkit::TempDir m_exports;
};

TEST_F(CaptureTest, TheMomentOfTheBibIsTheTimeOrATimeTakenBefore) {
  m_clock.Clock().Advance(450ms);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    // The bib alone takes the time: the push button and the times list are not usable.
    EXPECT_FALSE(main.IsItemEnabled(D::IDC_PUSH_TIME));
    EXPECT_FALSE(main.IsItemEnabled(D::IDC_TIMES));
    EXPECT_EQ(main.GetItemText(1), "Enregistrer\ndétection\n[détecteur : 31]");
    EXPECT_EQ(main.GetItemText(D::IDC_COUNTER), "Aucune détection enregistrée");
    EXPECT_FALSE(main.IsItemEnabled(D::IDC_EXPORT));
    m_sounds.played.clear();
    EnterBib(main, "12");
    EXPECT_EQ(TimesList(main), std::vector<std::string>{"001> 10:15:22.45  n°12"});
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(133)});
    EXPECT_EQ(main.GetItemText(D::IDC_LAST_DETECTION), "Dernière détection enregistrée : 12");
    EXPECT_EQ(main.GetItemText(D::IDC_BIB), "");
    EXPECT_EQ(main.GetFocusItem(), D::IDC_BIB);
    EXPECT_EQ(main.GetItemText(D::IDC_COUNTER), "1 détection enregistrée");
    EXPECT_TRUE(main.IsItemEnabled(D::IDC_EXPORT));
    EXPECT_TRUE(main.IsItemEnabled(D::IDC_FORGET_ALL));
    EXPECT_EQ(ReadFile(app.GetRunDetectionFile()), "1\t31\t12\t1\t10:15:22.45\n");
  });
}

TEST_F(CaptureTest, ATimeTakenWaitsForItsBib) {
  UseDozInputTime(false);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    EXPECT_TRUE(main.IsItemEnabled(D::IDC_PUSH_TIME));
    // No time to give the bib to: the timekeeper is told, nothing is recorded.
    m_sounds.played.clear();
    EnterBib(main, "7");
    EXPECT_EQ(LastPopupText(), "Aucun temps disponible !");
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(140)});
    EXPECT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), 0);

    ASSERT_TRUE(main.UserClick(D::IDC_PUSH_TIME));
    m_clock.Clock().Advance(1500ms);
    ASSERT_TRUE(main.UserClick(D::IDC_PUSH_TIME));
    EXPECT_EQ(TimesList(main), (std::vector<std::string>{"001> 10:15:22.00", "002> 10:15:23.50"}));
    EXPECT_EQ(main.GetCurSel(D::IDC_TIMES), 1);
    EXPECT_TRUE(main.IsItemEnabled(D::IDC_DELETE_TIME));
    // The bib typed later takes the oldest time, not the moment it is typed.
    m_clock.Clock().Advance(20s);
    EnterBib(main, "7");
    EnterBib(main, "8");
    EXPECT_EQ(TimesList(main),
              (std::vector<std::string>{"001> 10:15:22.00  n°7", "002> 10:15:23.50  n°8"}));
    EXPECT_EQ(ReadFile(app.GetRunDetectionFile()),
              "1\t31\t7\t1\t10:15:22.00\n2\t31\t8\t1\t10:15:23.50\n");
    EXPECT_EQ(main.GetItemText(D::IDC_COUNTER), "2 détections enregistrées");
  });
}

TEST_F(CaptureTest, BibsAreCheckedBeforeAnythingIsRecorded) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    struct Case {
      const char* typed;
      const char* stored;  // null: refused
      const char* why;
    };
    const Case kCases[] = {
        {"0", nullptr, "no runner has bib 0"},
        {"abc", nullptr, "no number"},
        {"12 34", nullptr, "a blank parts the fields of the plain detection files"},
        {"12\t34", nullptr, "a tab adds a field to the line"},
        {"-5", nullptr, "a negative number"},
        {"99999999999", nullptr, "beyond 32 bits"},
        {"2147483648", nullptr, "one beyond the largest bib"},
        {"12abc", "12abc", "a number first, kept as typed"},
        {"  15 ", "15", "blanks around it dropped"},
        {"2147483647", "2147483647", "the largest bib"},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.why);
      const size_t popups = m_ui.Popups().size();
      const int32_t count = vantorix::RecordedDetectionList().CountRecordedDetections();
      EnterBib(main, c.typed);
      if (c.stored) {
        EXPECT_EQ(m_ui.Popups().size(), popups);
        ASSERT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), count + 1);
        EXPECT_EQ(vantorix::RecordedDetectionList().GetAt(count)->m_strBib, c.stored);
        EXPECT_EQ(main.GetItemText(D::IDC_BIB), "");
      } else {
        EXPECT_EQ(LastPopupText(), "Numéro de dossard invalide !");
        EXPECT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), count);
        // The text stays, selected for retyping.
        EXPECT_EQ(main.GetItemText(D::IDC_BIB), c.typed);
        EXPECT_EQ(main.GetEditSel(D::IDC_BIB).y, static_cast<int32_t>(std::string(c.typed).size()));
        EXPECT_EQ(main.GetFocusItem(), D::IDC_BIB);
      }
    }
    // The edit takes 15 characters.
    main.SetItemText(D::IDC_BIB, "");
    EXPECT_TRUE(main.UserType(D::IDC_BIB, "1234567890abcdefgh"));
    EXPECT_EQ(main.GetItemText(D::IDC_BIB), "1234567890abcde");
  });
}

TEST_F(CaptureTest, ABibIsRecordedOnceUntilItsPendingEntryIsRemoved) {
  UseDozInputTime(false);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(main.UserClick(D::IDC_PUSH_TIME));
    EnterBib(main, "5");
    EnterBib(main, "6");
    // Bib 5 leaves on the link: its entry goes, the bib stays taken.
    main.GetCapture().MarkSent(0);
    main.DeleteString(D::IDC_TIMES, 0);
    EXPECT_EQ(TimesList(main), (std::vector<std::string>{"002> 10:15:22.00  n°6",
                                                         "003> 10:15:22.00", "004> 10:15:22.00"}));
    const struct {
      const char* bib;
      const char* why;
    } kTaken[] = {{"5", "sent already"}, {"6", "waiting to be sent"}};
    for (const auto& c : kTaken) {
      SCOPED_TRACE(c.why);
      EnterBib(main, c.bib);
      EXPECT_EQ(LastPopupText(), "Numéro de dossard déjà saisi !");
      EXPECT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), 2);
    }
    // "06" is another text.
    EnterBib(main, "06");
    EXPECT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), 3);
    // Removing the pending entry of 6 frees its bib.
    ASSERT_TRUE(main.UserSelect(D::IDC_TIMES, 0));
    ASSERT_TRUE(main.UserClick(D::IDC_DELETE_TIME));
    EXPECT_EQ(TimesList(main),
              (std::vector<std::string>{"003> 10:15:22.00  n°06", "004> 10:15:22.00"}));
    EXPECT_EQ(main.GetItemText(D::IDC_COUNTER), "2 détections enregistrées");
    EnterBib(main, "6");
    EXPECT_EQ(TimesList(main),
              (std::vector<std::string>{"003> 10:15:22.00  n°06", "004> 10:15:22.00  n°6"}));
    EXPECT_EQ(ReadFile(app.GetRunDetectionFile()),
              "1\t31\t5\t1\t10:15:22.00\n2\t31\t6\t1\t10:15:22.00\n"
              "3\t31\t06\t1\t10:15:22.00\n4\t31\t6\t1\t10:15:22.00\n");
  });
}

TEST_F(CaptureTest, RemovingATimeSelectsItsNeighbour) {
  UseDozInputTime(false);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(main.UserClick(D::IDC_PUSH_TIME));
    const struct {
      int32_t selected;
      int32_t after;
      size_t left;
      const char* why;
    } kSteps[] = {{2, 1, 2, "the last of three: the new last"},
                  {0, 0, 1, "the first: index 0 again"},
                  {0, -1, 0, "the only one: nothing left to select"}};
    for (const auto& step : kSteps) {
      SCOPED_TRACE(step.why);
      ASSERT_TRUE(main.UserSelect(D::IDC_TIMES, step.selected));
      ASSERT_TRUE(main.UserClick(D::IDC_DELETE_TIME));
      EXPECT_EQ(main.GetCurSel(D::IDC_TIMES), step.after);
      EXPECT_EQ(TimesList(main).size(), step.left);
      EXPECT_EQ(main.IsItemEnabled(D::IDC_DELETE_TIME), step.after >= 0);
    }
    EXPECT_EQ(TimesList(main), std::vector<std::string>{});
  });
}

TEST_F(CaptureTest, ForgettingEveryDetectionStartsANewRunFile) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const std::string firstFile = app.GetRunDetectionFile();
    EnterBib(main, "1");
    EXPECT_EQ(main.GetItemText(D::IDC_COUNTER), "1 détection enregistrée");
    EnterBib(main, "2");
    EXPECT_EQ(main.GetItemText(D::IDC_COUNTER), "2 détections enregistrées");

    // No keeps everything.
    m_ui.QueueAnswer(ui::IDNO, "Souhaitez vous vraiment vider la liste");
    ASSERT_TRUE(main.UserClick(D::IDC_FORGET_ALL));
    EXPECT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), 2);

    m_clock.Clock().Advance(61s);
    m_sounds.played.clear();
    m_ui.QueueAnswer(ui::IDYES, "Souhaitez vous vraiment vider la liste");
    ASSERT_TRUE(main.UserClick(D::IDC_FORGET_ALL));
    EXPECT_TRUE(
        HasTrace(main, "+ Remise à zéro de la liste des détections effectuée. (2 détections)"));
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(134)});
    EXPECT_EQ(TimesList(main), std::vector<std::string>{});
    EXPECT_EQ(main.GetItemText(D::IDC_COUNTER), "Aucune détection enregistrée");
    EXPECT_FALSE(main.IsItemEnabled(D::IDC_FORGET_ALL));
    const std::string secondFile = main.GetCapture().GetRunDetectionFile();
    EXPECT_NE(secondFile, firstFile);
    EXPECT_NE(secondFile.find("Vantorix-20261219-101623.dat"), std::string::npos) << secondFile;
    EXPECT_TRUE(HasTrace(main, "+++ Détections sauvegardées sous " + secondFile));

    EnterBib(main, "1");
    EXPECT_EQ(TimesList(main), std::vector<std::string>{"001> 10:16:23.00  n°1"});
    // The first file keeps what it had; the new one starts with number 1.
    EXPECT_EQ(ReadFile(firstFile), "1\t31\t1\t1\t10:15:22.00\n2\t31\t2\t1\t10:15:22.00\n");
    EXPECT_EQ(ReadFile(secondFile), "1\t31\t1\t1\t10:16:23.00\n");

    // With one detection the word is singular.
    m_ui.QueueAnswer(ui::IDYES, "Souhaitez vous vraiment vider la liste");
    ASSERT_TRUE(main.UserClick(D::IDC_FORGET_ALL));
    EXPECT_TRUE(HasTrace(main, "effectuée. (1 détection)"));
  });
}

TEST_F(CaptureTest, AnExportThatCannotBeWrittenIsTold) {
  // The export file's folder is gone (a stick pulled out).
  const std::filesystem::path missing = m_exports.Path() / "stick" / "Vantorix.doz";
  ASSERT_TRUE(vantorix::WriteSettingString("Settings", "GKestrumExportFile", missing.string()));
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    EnterBib(main, "3");
    m_sounds.played.clear();
    m_ui.QueueAnswer(ui::IDOK, "Impossible d'écrire le fichier d'export des détections");
    ASSERT_TRUE(main.UserClick(D::IDC_EXPORT));
    EXPECT_TRUE(HasTrace(main, "######## Impossible d'écrire le fichier d'export des détections " +
                                   missing.string()));
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{});
    EXPECT_FALSE(HasTrace(main, "+ Export des détections effectué"));

    std::filesystem::create_directories(missing.parent_path());
    ASSERT_TRUE(main.UserClick(D::IDC_EXPORT));
    EXPECT_EQ(testkit::ReadFile(missing), "1\t31\t3\t1\t10:15:22.00\t1\n");
    EXPECT_TRUE(HasTrace(
        main, "+ Export des détections effectué dans le fichier [" + missing.string() + "]"));
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(134)});
  });
}

// Three detections, the last one taken the next morning: the run file and the export hold what
// the golden files, written by hand, hold; the hours of the last count on past 24.
TEST_F(CaptureTest, TheRunFileAndTheExportAfterMidnight) {
  const std::filesystem::path data = std::filesystem::path(RIMBO_SOURCE_DIR) / "tests/data";
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    m_clock.Clock().Advance(13h + 42min + 48s + 200ms);  // 23:58:10.20
    EnterBib(main, "12");
    m_clock.Clock().Advance(1min + 49s + 790ms);  // 23:59:59.99
    EnterBib(main, "7");
    m_clock.Clock().Advance(1h + 3min + 7s + 460ms);  // 01:03:07.45 the next day
    EnterBib(main, "3");
    EXPECT_EQ(TimesList(main).back(), "003> 25:03:07.45  n°3");
    ASSERT_TRUE(main.UserClick(D::IDC_EXPORT));
  });
  EXPECT_EQ(testkit::ReadFile(app.GetRunDetectionFile()),
            testkit::ReadFile(data / "timer/run-after-midnight.dat"));
  EXPECT_EQ(testkit::ReadFile(m_exports.Path() / "Vantorix.doz"),
            testkit::ReadFile(data / "detections/vantorix-after-midnight.doz"));
}

// A run file that cannot be written stops nothing: the detections are recorded all the same,
// the failure traced once per file; one that cannot be opened is traced with its path.
TEST_F(CaptureTest, ARunFileThatFailsIsTracedOnce) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const std::filesystem::path runFile = app.GetRunDetectionFile();
    // The file gives way to a folder of its name: nothing can be appended any more.
    std::filesystem::remove(runFile);
    std::filesystem::create_directory(runFile);
    EnterBib(main, "1");
    EnterBib(main, "2");
    EXPECT_EQ(CountTraces(main, "Erreur d'écriture du fichier de détections : " + runFile.string()),
              1);
    EXPECT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), 2);

    // The next run file cannot be made either.
    m_clock.Clock().Advance(1s);
    const std::string next = vantorix::GetRunDetectionFilePath();
    std::filesystem::create_directory(next);
    m_ui.QueueAnswer(ui::IDYES, "Souhaitez vous vraiment vider la liste");
    ASSERT_TRUE(main.UserClick(D::IDC_FORGET_ALL));
    EXPECT_EQ(CountTraces(main, "Erreur ouverture fichier de détections : " + next), 1);
    EnterBib(main, "3");
    EXPECT_EQ(main.GetItemText(D::IDC_COUNTER), "1 détection enregistrée");
  });
}

// A disk that fills up while a detection is written: the run file keeps whole records only,
// the failure is shown once (until a record lands again), and the file read back gives every
// whole record, the one written after the disk had room again included.
TEST_F(CaptureTest, AFullDiskLeavesWholeRecordsInTheRunFile) {
  CWinKestrumApp app;
  std::string runFile;
  Run(app, [&](CWinKestrumDlg& main) {
    runFile = app.GetRunDetectionFile();
    EnterBib(main, "1");
    const std::string first = ReadFile(runFile);
    ASSERT_EQ(first, "1\t31\t1\t1\t10:15:22.00\n");
    {
      // Room for ten more bytes: the second record would stop in the middle of its time.
      testkit::FileSizeLimit disk(first.size() + 10);
      EnterBib(main, "2");
      EnterBib(main, "3");
    }
    EXPECT_EQ(ReadFile(runFile), first) << "no half record";
    EXPECT_EQ(CountTraces(main, "######## Erreur d'écriture du fichier de détections : " + runFile),
              1);
    EXPECT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), 3);
    EnterBib(main, "4");
  });
  EXPECT_EQ(ReadFile(runFile), "1\t31\t1\t1\t10:15:22.00\n4\t31\t4\t1\t10:15:22.00\n");
  const vantorix::CReplayLoad load = vantorix::LoadDetectionFile(runFile);
  EXPECT_TRUE(load.m_bOpened);
  EXPECT_EQ(load.m_nAccepted, 2);
}

// Each day past midnight counts the hours on by 24, up to the third.
TEST(CCapture, TheTimeTakenCountsOnPastMidnight) {
  testkit::ScopedEnv zone("TZ", "UTC0");
  tzset();
  testkit::ScopedClock clock(2026, 12, 20, 1, 3, 7);
  clock.Clock().Advance(459ms);
  vantorix::CRecordedDetections recorded;
  const CCapture capture(recorded);
  const struct {
    int32_t days;
    const char* text;
  } kCases[] = {{0, "01:03:07.45"}, {1, "25:03:07.45"}, {2, "49:03:07.45"}, {3, "73:03:07.45"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(capture.TakeTimeText(c.days), c.text);
  }
}

// Lines the server did not store bring their detections back among those still listed, in
// number order, unsent; a line of no detection, or of one still listed, brings nothing.
TEST(CCapture, UnstoredLinesComeBackInNumberOrder) {
  vantorix::CRecordedDetections recorded;
  CCapture capture(recorded);
  for (const char* bib : {"11", "12", "13", "14"})
    capture.AssignBib(capture.AddTimeEntry("10:00:00.00"), bib);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < 4; ++i) lines.push_back(CCapture::DetectionCommand(capture.GetEntry(i)));
  EXPECT_EQ(lines[1], "AddDozClock(2\t31\t12\t1\t10:00:00.00)");
  // 1, 2 and 4 left on the link; 3 waits.
  capture.MarkSent(3);
  capture.MarkSent(1);
  capture.MarkSent(0);
  ASSERT_EQ(capture.GetEntryCount(), 1);

  EXPECT_EQ(
      capture.ReturnUnsentLines({lines[3], lines[1], lines[2], "AddDozClock(9\t31\t9\t1\t1)"}), 2);
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < capture.GetEntryCount(); ++i) {
    EXPECT_EQ(capture.GetEntry(i).m_nSent, 0);
    numbers.push_back(capture.GetEntry(i).m_nNumber);
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(recorded.GetAt(0)->m_nSent, 1) << "the one the server stored";
  EXPECT_EQ(capture.ReturnUnsentLines({lines[1]}), 0) << "already listed";
  EXPECT_EQ(capture.GetEntryCount(), 3);
}

}  // namespace
