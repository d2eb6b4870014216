// Detection files replayed from the replay window to rimbo32's detection server (a process of
// its own): at the fastest rate with Turbo, at a rate changed while playing, paused and line by
// line, after a crash when the server holds part of the file, hidden while playing, and with
// nothing listening.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "timer/detection_host.h"
#include "timer/dlg_replay.h"
#include "timer/kestrum_fixture.h"
#include "timer/timer_services.h"
#include "timer/timing_link.h"

namespace {

using namespace std::chrono_literals;
using timer_test::WaveBytes;
using vantorix::CDlgReplay;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;
using WinKestrumDlg = CWinKestrumDlg;
using R = CDlgReplay;

constexpr const char* kConnectQuestion = "Activer la connexion directe maintenant ?";

class ReplayLinkTest : public timer_test::KestrumTest {
 protected:
  std::unique_ptr<timer_test::Host> StartHost() {
    return std::make_unique<timer_test::Host>(m_competition.Path() / "course.zel",
                                              m_competition.Path(), 0,
                                              std::vector<std::string>{"--new", "9", "31"});
  }
  // The server's port, every trace shown, and the file to replay.
  void WriteStartSettings(int port, const std::filesystem::path& replayFile) {
    std::filesystem::create_directories(DataFolder());
    vantorix::SetSettingsFile((DataFolder() / "Vantorix.ini").string());
    ASSERT_TRUE(vantorix::WriteSettingInt("DirectConnection", "Port", port));
    ASSERT_TRUE(vantorix::WriteSettingInt("Settings", "LogWinLevel", 100));
    ASSERT_TRUE(vantorix::WriteSettingString("Replay", "ReplayFile", replayFile.string()));
  }
  // Connected, and the six requests of a new connection answered: what the server counts
  // from then on is the replay's.
  bool Connect(CWinKestrumDlg& main) {
    if (!main.UserClick(WinKestrumDlg::IDC_DIRECT_CONNECTION)) return false;
    if (!WaitForConnectionShown(main)) return false;
    m_ui.AdvanceTime(300ms);
    return WaitFor([&] { return CountTraces(main, "$$$ Liste des détecteurs") == 1; });
  }
  CDlgReplay& OpenReplay(CWinKestrumDlg& main) {
    EXPECT_TRUE(main.UserClick(WinKestrumDlg::IDC_REPLAY));
    m_ui.AdvanceTime(50ms);
    return *main.GetReplayWindow();
  }
  // The server's passings at its end (see Host::Passings); it ends well.
  static std::map<int32_t, std::vector<std::string>> Passings(timer_test::Host& host,
                                                              int64_t* commands = nullptr) {
    auto passings = host.Passings(commands);
    EXPECT_EQ(host.ExitCode(), 0);
    return passings;
  }
  // Selects the rate of `ms` in the list as the user does.
  static void ChooseRate(CDlgReplay& replay, int32_t ms) {
    for (int32_t i = 0; i < replay.GetCount(R::IDC_FREQUENCY); ++i) {
      if (replay.GetItemData(R::IDC_FREQUENCY, i) == ms) {
        ASSERT_TRUE(replay.UserSelect(R::IDC_FREQUENCY, i));
        return;
      }
    }
    FAIL() << "no rate of " << ms << " ms";
  }
  // Lets the replay's timer run, `step` at a time, until the replay stops; the ticks it took.
  int32_t PlayToTheEnd(CDlgReplay& replay, std::chrono::milliseconds step) {
    int32_t ticks = 0;
    while (replay.IsPlaying() && ticks < 1000) {
      m_ui.AdvanceTime(step);
      ++ticks;
    }
    EXPECT_FALSE(replay.IsPlaying());
    return ticks;
  }
  // Bibs 9 down to 1, a second apart, the later ones first; bib 4 a second time in an export
  // line and bib 2 a third time in a short line.
  std::filesystem::path WriteNineBibs() {
    std::string bytes;
    for (int bib = 9; bib >= 1; --bib)
      bytes += std::to_string(10 - bib) + "\t31\t" + std::to_string(bib) + "\t1\t10:00:0" +
               std::to_string(bib) + ".00\n";
    bytes += "10\t31\t4\t1\t10:00:04.00\t1\r\n31 2 10:00:02\n";
    testkit::WriteFile(m_files / "nine.doz", bytes);
    return m_files / "nine.doz";
  }

  testkit::TempDir m_competition;
  testkit::TempDir m_files;
};

TEST_F(ReplayLinkTest, TurboAtTheFastestRateSendsEveryPassingOnce) {
  auto host = StartHost();
  ASSERT_GT(host->Port(), 0);
  WriteStartSettings(host->Port(), WriteNineBibs());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    CDlgReplay& replay = OpenReplay(main);
    ASSERT_EQ(replay.GetCount(R::IDC_DETECTIONS), 9);
    ChooseRate(replay, 20);
    EXPECT_EQ(vantorix::ReadSettingInt("Replay", "ReplayFreqMs", 0), 20);
    ASSERT_TRUE(replay.UserClick(R::IDC_TURBO));
    const int32_t sent = vantorix::GetTimingLinkSendCount();
    m_sounds.played.clear();
    ASSERT_TRUE(replay.UserClick(R::IDC_PLAY));
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "9 détections chargées\n\nPrêt à envoyer\n1/9");
    for (const int32_t id : {R::IDC_PLAY, R::IDC_SEND_NEXT, R::IDC_REWIND, R::IDC_FREQUENCY,
                             R::IDC_DETECTIONS}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(replay.IsItemEnabled(id));
    }
    EXPECT_TRUE(replay.IsItemEnabled(R::IDC_PAUSE));
    // Three lines a tick: three ticks send the nine, the fourth finds none left and ends.
    EXPECT_EQ(PlayToTheEnd(replay, 20ms), 4);
    EXPECT_EQ(vantorix::GetTimingLinkSendCount() - sent, 9);
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "9 détections chargées\n\nTerminé : 9/9");
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), -1);
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(134)});
    EXPECT_EQ(CountTraces(main, "Replay >>> AddDozClock(1\t31\t"), 9);
    EXPECT_EQ(CountTraces(main, "Replay >>> AddDozClock(1\t31\t2\t1\t10:00:02.00)"), 1);

    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 9; }));
    int64_t commands = 0;
    const auto passings = Passings(*host, &commands);
    EXPECT_EQ(commands, 6 + 9) << "the six requests, then each passing once";
    ASSERT_EQ(passings.size(), 9u);
    for (const auto& [bib, times] : passings) {
      SCOPED_TRACE(bib);
      EXPECT_EQ(times, std::vector<std::string>{"10:00:0" + std::to_string(bib) + ".00"});
    }
  });
}

// Paused, line by line, rewound, then played with Turbo: past the last line the replay still
// plays until its next tick, and the rate chosen then runs that tick at the new rate.
TEST_F(ReplayLinkTest, PauseLineByLineRewindAndARateChosenWhilePlaying) {
  auto host = StartHost();
  WriteStartSettings(host->Port(), WriteNineBibs());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    CDlgReplay& replay = OpenReplay(main);
    ChooseRate(replay, 20);
    const int32_t sent = vantorix::GetTimingLinkSendCount();
    ASSERT_TRUE(replay.UserClick(R::IDC_PLAY));
    m_ui.AdvanceTime(20ms);
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), 1);

    ASSERT_TRUE(replay.UserClick(R::IDC_PAUSE));
    EXPECT_FALSE(replay.IsPlaying());
    EXPECT_FALSE(m_ui.HasTimer(&replay, R::IDT_PLAY));
    EXPECT_EQ(CountTraces(main, "Replay >>> Pause"), 1);
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "9 détections chargées\n\nEnvoyé : 1/9");
    EXPECT_TRUE(replay.IsItemEnabled(R::IDC_PLAY));
    EXPECT_TRUE(replay.IsItemEnabled(R::IDC_SEND_NEXT));
    EXPECT_FALSE(replay.IsItemEnabled(R::IDC_PAUSE));
    m_ui.AdvanceTime(60000ms);
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), 1) << "paused";

    // One line, and the replay stays stopped.
    ASSERT_TRUE(replay.UserClick(R::IDC_SEND_NEXT));
    EXPECT_FALSE(replay.IsPlaying());
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), 2);
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "9 détections chargées\n\nEnvoyé : 2/9");
    EXPECT_EQ(vantorix::GetTimingLinkSendCount() - sent, 2);
    m_ui.AdvanceTime(60000ms);
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), 2) << "no timer left running";

    ASSERT_TRUE(replay.UserClick(R::IDC_REWIND));
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), 0);
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "9 détections chargées\n\nEnvoyé : 0/9");

    ASSERT_TRUE(replay.UserClick(R::IDC_TURBO));
    ASSERT_TRUE(replay.UserClick(R::IDC_PLAY));
    m_ui.AdvanceTime(60ms);
    EXPECT_TRUE(replay.IsPlaying());
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), -1);
    ASSERT_TRUE(replay.IsItemEnabled(R::IDC_FREQUENCY));
    m_sounds.played.clear();
    ChooseRate(replay, 30000);
    EXPECT_EQ(vantorix::ReadSettingInt("Replay", "ReplayFreqMs", 0), 30000);
    m_ui.AdvanceTime(29999ms);
    EXPECT_TRUE(replay.IsPlaying()) << "the timer runs at the new rate";
    m_ui.AdvanceTime(1ms);
    EXPECT_FALSE(replay.IsPlaying());
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(134)});

    // Bibs 1 and 2 went twice: the server keeps one passing each.
    ASSERT_TRUE(WaitFor([&] { return main.GetSummaryRows().GetCount() == 11; }));
    const auto passings = Passings(*host);
    ASSERT_EQ(passings.size(), 9u);
    for (const auto& [bib, times] : passings) EXPECT_EQ(times.size(), 1u) << bib;
  });
}

// After a crash the run file goes again to a server that has part of it: each passing is kept
// once, the repeat answered unchanged.
TEST_F(ReplayLinkTest, ARunFileReplayedAfterACrashCountsNothingTwice) {
  auto host = StartHost();
  WriteStartSettings(host->Port(), testkit::DataDir() / "timer/run-after-midnight.dat");
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    ASSERT_TRUE(vantorix::SendTimingLinkLine("AddDozClock(2\t31\t7\t1\t23:59:59.99)"));
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 1; }));

    CDlgReplay& replay = OpenReplay(main);
    ASSERT_EQ(replay.GetCount(R::IDC_DETECTIONS), 3);
    EXPECT_EQ(replay.GetString(R::IDC_DETECTIONS, 2), "0003\t31\t3\t25:03:07.45");
    ASSERT_TRUE(replay.UserClick(R::IDC_PLAY));
    PlayToTheEnd(replay, 100ms);
    ASSERT_TRUE(WaitFor([&] { return main.GetSummaryRows().GetCount() == 4; }));
    const vantorix::CSummaryItem& repeat = main.GetSummaryRows().GetRow(2);
    EXPECT_EQ(repeat.m_nBib, 7);
    EXPECT_EQ(repeat.m_nFlag, 1);
    EXPECT_EQ(repeat.m_strText, "Temps du coureur inchangé");
    const auto passings = Passings(*host);
    EXPECT_EQ(passings, (std::map<int32_t, std::vector<std::string>>{
                            {3, {"25:03:07.45"}}, {7, {"23:59:59.99"}}, {12, {"23:58:10.20"}}}));
  });
}

TEST_F(ReplayLinkTest, AHiddenReplayGoesOnToTheLastLine) {
  auto host = StartHost();
  WriteStartSettings(host->Port(), WriteNineBibs());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    CDlgReplay& replay = OpenReplay(main);
    ChooseRate(replay, 50);
    ASSERT_TRUE(replay.UserClick(R::IDC_PLAY));
    m_ui.AdvanceTime(50ms);
    ASSERT_TRUE(replay.UserClick(ui::IDCANCEL));
    EXPECT_FALSE(replay.IsWindowVisible());
    PlayToTheEnd(replay, 50ms);
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "9 détections chargées\n\nTerminé : 9/9");
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 9; }));
    EXPECT_EQ(Passings(*host).size(), 9u);
  });
}

// Nothing listens: Yes to the question starts the connection, which is not there at the first
// tick; the replay ends with its sound, nothing sent.
TEST_F(ReplayLinkTest, NothingListeningEndsTheReplayAtTheFirstTick) {
  int port = 0;
  {
    auto gone = StartHost();
    port = gone->Port();
    gone->Signal(SIGKILL);
    gone->Wait();
  }
  WriteStartSettings(port, WriteNineBibs());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    CDlgReplay& replay = OpenReplay(main);
    const int32_t sent = vantorix::GetTimingLinkSendCount();
    m_sounds.played.clear();
    m_ui.QueueAnswer(ui::IDYES, kConnectQuestion);
    ASSERT_TRUE(replay.UserClick(R::IDC_PLAY));
    EXPECT_EQ(main.GetCheck(WinKestrumDlg::IDC_DIRECT_CONNECTION), 1) << "Yes checks the box";
    EXPECT_TRUE(replay.IsPlaying());
    m_ui.AdvanceTime(100ms);
    EXPECT_FALSE(replay.IsPlaying());
    EXPECT_EQ(CountTraces(main, "Disconnected..."), 1);
    EXPECT_EQ(CountTraces(main, "Replay >>> AddDozClock(1\t31\t1\t1\t10:00:01.00)"), 1);
    ASSERT_FALSE(m_sounds.played.empty());
    EXPECT_EQ(m_sounds.played.back(), WaveBytes(134));
    EXPECT_EQ(vantorix::GetTimingLinkSendCount(), sent);
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), 0);
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "9 détections chargées\n\nEnvoyé : 0/9");
  });
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}

}  // namespace
