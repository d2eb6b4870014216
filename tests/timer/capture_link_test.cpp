// Detections taken in the main window reaching rimbo32's detection server (a process of its own),
// also when the server goes away, stands still, suspends detections, or after midnight.

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "timer/capture.h"
#include "timer/detection_host.h"
#include "timer/kestrum_fixture.h"
#include "timer/timing_link.h"

namespace {

using namespace std::chrono_literals;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;
using D = CWinKestrumDlg;

constexpr const char* kResendQuestion = "Désirez vous envoyer maintenant les détections stockées ?";

class CaptureLinkTest : public timer_test::KestrumTest {
 protected:
  CaptureLinkTest() { vantorix::RecordedDetectionList().ClearRecordedDetections(); }
  ~CaptureLinkTest() override { vantorix::RecordedDetectionList().ClearRecordedDetections(); }

  std::filesystem::path Competition() const { return m_competition.Path() / "course.zel"; }
  std::unique_ptr<timer_test::Host> StartHost(int port, bool create) {
    std::vector<std::string> extra;
    if (create) extra = {"--new", "9", "31"};
    return std::make_unique<timer_test::Host>(Competition(), m_competition.Path(), port, extra);
  }
  void WriteStartSettings(int port) {
    std::filesystem::create_directories(DataFolder());
    vantorix::SetSettingsFile((DataFolder() / "Vantorix.ini").string());
    ASSERT_TRUE(vantorix::WriteSettingInt("DirectConnection", "Port", port));
    ASSERT_TRUE(vantorix::WriteSettingInt("DirectConnection", "ReconnectSeconds", 0));
    ASSERT_TRUE(vantorix::WriteSettingInt("Settings", "LogWinLevel", 100));
  }
  bool Connect(CWinKestrumDlg& main) {
    if (!main.UserClick(D::IDC_DIRECT_CONNECTION)) return false;
    return WaitFor([] { return vantorix::IsTimingLinkConnected(); });
  }
  static void EnterBib(CWinKestrumDlg& main, const std::string& bib) {
    main.SetItemText(D::IDC_BIB, "");
    EXPECT_TRUE(main.UserType(D::IDC_BIB, bib));
    EXPECT_TRUE(main.PressEnter());
  }
  static std::vector<std::string> PendingBibs(const CWinKestrumDlg& main) {
    std::vector<std::string> bibs;
    const vantorix::CCapture& capture = main.GetCapture();
    for (int32_t i = 0; i < capture.GetEntryCount(); ++i) {
      EXPECT_EQ(capture.GetEntry(i).m_nSent, 0);
      bibs.push_back(capture.GetEntry(i).m_strBib);
    }
    EXPECT_EQ(main.GetCount(D::IDC_TIMES), capture.GetEntryCount());
    return bibs;
  }
  // The server's passings, from its printout at its end: bib -> times at detector 31.
  static std::map<int32_t, std::vector<std::string>> Passings(timer_test::Host& host) {
    auto passings = host.Passings();
    EXPECT_EQ(host.ExitCode(), 0);
    return passings;
  }
  // Sends the record that answers 104 when detections are taken and 301 when suspended (bib 0
  // stores nothing) until the answer is `code`.
  bool WaitForServerAnswer(CWinKestrumDlg& main, const std::string& code) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      const int32_t before = CountTraces(main, ">>> ERR:");
      const int32_t matching = CountTraces(main, ">>> " + code);
      if (!vantorix::SendTimingLinkLine("AddDozClock(0\t31\t0\t1\t10:00:00.00)")) return false;
      if (!WaitFor([&] { return CountTraces(main, ">>> ERR:") > before; })) return false;
      if (CountTraces(main, ">>> " + code) > matching) return true;
    }
    return false;
  }
  // The box checked again, the question answered Yes after 500 ms, one detection per 50 ms.
  void Resend(CWinKestrumDlg& main, const std::vector<std::string>& order) {
    ASSERT_TRUE(Connect(main));
    m_ui.QueueAnswer(ui::IDYES, kResendQuestion);
    m_ui.AdvanceTime(499ms);
    EXPECT_EQ(m_ui.Questions().size(), m_questions) << "not before 500 ms";
    m_ui.AdvanceTime(1ms);
    ASSERT_EQ(m_ui.Questions().size(), m_questions + 1);
    m_questions = m_ui.Questions().size();
    std::vector<std::string> left = order;
    while (!left.empty()) {
      EXPECT_EQ(PendingBibs(main), left);
      m_ui.AdvanceTime(50ms);
      left.erase(left.begin());
    }
    EXPECT_EQ(PendingBibs(main), left);
  }

  testkit::TempDir m_competition;
  size_t m_questions = 0;
};

TEST_F(CaptureLinkTest, DetectionsReachTheServerOnceAlsoWhenItWentAway) {
  auto host = StartHost(0, true);
  const int port = host->Port();
  ASSERT_GT(port, 0);
  WriteStartSettings(port);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    for (const char* bib : {"1", "2", "3"}) EnterBib(main, bib);
    EXPECT_EQ(PendingBibs(main), std::vector<std::string>{});
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 3; }));
    EXPECT_EQ(TakenRows(main), (std::map<int32_t, int32_t>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(CountTraces(main, ">>> RES:1"), 3);
    EXPECT_EQ(CountTraces(main, "<<< AddDozClock(1,31,1,1,"), 1);

    // The server ends: the loss is told; what is recorded meanwhile stays listed.
    auto before = Passings(*host);
    EXPECT_EQ(before.size(), 3u);
    ASSERT_TRUE(WaitFor([&] { return main.GetCheck(D::IDC_DIRECT_CONNECTION) == 0; }));
    EXPECT_EQ(CountTraces(main, "######## Rimbo : Perte de connexion directe !"), 1);
    for (const char* bib : {"4", "5", "6"}) EnterBib(main, bib);
    EXPECT_EQ(PendingBibs(main), (std::vector<std::string>{"4", "5", "6"}));

    // Started again from its saved file: the question, then one detection per 50 ms.
    host = StartHost(port, false);
    Resend(main, {"4", "5", "6"});
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 6; }));
    const auto passings = Passings(*host);
    ASSERT_EQ(passings.size(), 6u);
    for (const auto& [bib, times] : passings) {
      SCOPED_TRACE(bib);
      EXPECT_EQ(times.size(), 1u);
    }
    EXPECT_EQ(vantorix::RecordedDetectionList().CountRecordedDetections(), 6);
  });
}

TEST_F(CaptureLinkTest, LinesTheServerNeverAnsweredAreSentAgain) {
  auto host = StartHost(0, true);
  const int port = host->Port();
  WriteStartSettings(port);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    // The server stands still: the lines leave, nobody answers; then it dies.
    host->Stop();
    EnterBib(main, "7");
    EnterBib(main, "8");
    EXPECT_EQ(PendingBibs(main), std::vector<std::string>{});
    host->Signal(SIGKILL);
    host->Wait();
    ASSERT_TRUE(WaitFor([&] { return main.GetCheck(D::IDC_DIRECT_CONNECTION) == 0; }));
    EXPECT_EQ(PendingBibs(main), (std::vector<std::string>{"7", "8"}));

    host = StartHost(port, false);
    Resend(main, {"7", "8"});
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 2; }));
    const auto passings = Passings(*host);
    ASSERT_EQ(passings.size(), 2u);
    for (const int32_t bib : {7, 8}) {
      SCOPED_TRACE(bib);
      ASSERT_EQ(passings.count(bib), 1u);
      EXPECT_EQ(passings.at(bib).size(), 1u);
    }
  });
}

TEST_F(CaptureLinkTest, ATimeTakenAfterMidnightIsStoredPastTwentyFourHours) {
  testkit::ScopedEnv zone("TZ", "UTC0");
  tzset();
  testkit::ScopedClock clock(2026, 12, 19, 23, 59, 0);
  auto host = StartHost(0, true);
  WriteStartSettings(host->Port());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    clock.Clock().Advance(60s + 300ms);  // 00:00:00.30 the next day
    EnterBib(main, "4");
    EXPECT_EQ(CountTraces(main, "<<< AddDozClock(1,31,4,1,24:00:00.30)"), 1);
    ASSERT_TRUE(WaitFor([&] { return main.GetSummaryRows().GetCount() == 1; }));
    const vantorix::CSummaryItem& row = main.GetSummaryRows().GetRow(0);
    EXPECT_EQ(row.m_nBib, 4);
    EXPECT_EQ(row.m_nFlag, 0) << row.m_strText;
    const auto passings = Passings(*host);
    ASSERT_EQ(passings.count(4), 1u);
    EXPECT_EQ(passings.at(4), std::vector<std::string>{"24:00:00.30"});
  });
  tzset();
}

TEST_F(CaptureLinkTest, ADetectionRefusedWhileSuspendedStaysToSend) {
  auto host = StartHost(0, true);
  WriteStartSettings(host->Port());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    host->Signal(SIGUSR1);
    ASSERT_TRUE(WaitForServerAnswer(main, "ERR:301"));
    const int32_t refused = CountTraces(main, ">>> ERR:301");
    EnterBib(main, "9");
    ASSERT_TRUE(WaitFor([&] { return CountTraces(main, ">>> ERR:301") > refused; }));
    EXPECT_EQ(PendingBibs(main), std::vector<std::string>{"9"});

    host->Signal(SIGUSR2);
    ASSERT_TRUE(WaitForServerAnswer(main, "ERR:104"));
    // The resend of the next connection stores it.
    ASSERT_TRUE(main.UserClick(D::IDC_DIRECT_CONNECTION));
    ASSERT_TRUE(WaitFor([] { return !vantorix::IsTimingLinkConnected(); }));
    Resend(main, {"9"});
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 1; }));
    const auto passings = Passings(*host);
    ASSERT_EQ(passings.count(9), 1u);
    EXPECT_EQ(passings.at(9).size(), 1u);
  });
}

}  // namespace
