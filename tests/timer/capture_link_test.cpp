// Detections taken in the main window reaching rimbo32's detection server (a process of its own),
// also when the server goes away, stands still, suspends detections, or after midnight.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"
#include "timer/capture.h"
#include "timer/detection_host.h"
#include "timer/dlg_link_bar.h"
#include "timer/kestrum_fixture.h"
#include "timer/timing_link.h"

namespace {

using namespace std::chrono_literals;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;
using D = CWinKestrumDlg;

constexpr const char* kResendQuestion = "Désirez vous envoyer maintenant les détections stockées ?";

// A detection server of the test's own on loopback, for one connection: it answers each line as
// `answer` says (nothing: no answer yet, kept to answer when told), and records the lines.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<std::optional<std::string>(const std::string&)> answer)
      : m_answer(std::move(answer)) {
    std::error_code error;
    m_listen = platform::ListenTcp(0, error);
    m_port = platform::GetLocalPort(m_listen);
    m_thread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    m_stop = true;
    platform::ShutdownSocket(m_listen);
    {
      std::lock_guard lock(m_mutex);
      if (m_fd >= 0) platform::ShutdownSocket(m_fd);
    }
    m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  // The lines received that start with `head`.
  int Count(const std::string& head) {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&](const auto& line) {
      return line.rfind(head, 0) == 0;
    }));
  }
  // Answers the lines kept unanswered (the `most` oldest), in their order, as `answer` says now.
  void AnswerKept(size_t most = SIZE_MAX) {
    std::lock_guard lock(m_mutex);
    std::string text;
    const size_t count = std::min(most, m_kept.size());
    for (size_t i = 0; i < count; ++i) text += m_answer(m_kept[i]).value_or("") + "\r\n";
    m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(count));
    std::error_code error;
    platform::SendAll(m_fd, text, error);
  }
  // Ends the connection.
  void Close() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) platform::ShutdownSocket(m_fd);
  }

 private:
  void Serve() {
    std::error_code error;
    platform::UniqueFd fd(platform::AcceptTcp(m_listen, false, error));
    {
      std::lock_guard lock(m_mutex);
      m_fd = fd.Get();
    }
    std::string pending;
    char block[4096];
    while (!m_stop && fd.Get() >= 0) {
      const ssize_t n = ::recv(fd.Get(), block, sizeof block, 0);
      if (n <= 0) break;
      pending.append(block, static_cast<size_t>(n));
      for (size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1)) {
        std::string line = pending.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
        const std::optional<std::string> answer = m_answer(line);
        if (!answer || !m_kept.empty()) {
          m_kept.push_back(line);
          continue;
        }
        platform::SendAll(fd.Get(), *answer + "\r\n", error);
      }
    }
    std::lock_guard lock(m_mutex);
    m_fd = -1;
  }

  std::function<std::optional<std::string>(const std::string&)> m_answer;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  int m_fd = -1;
  std::vector<std::string> m_lines;
  std::vector<std::string> m_kept;
  std::thread m_thread;
};

// rimbo32's detection server as the test plays it, one connection after another: each request
// answered by an information line, each detection line by `answer` (the connection's number
// from 0, the line; an empty answer: none).
class PlayedServer {
 public:
  using Answer = std::function<std::string(int connection, const std::string& line)>;
  explicit PlayedServer(Answer answer) : m_answer(std::move(answer)) {
    std::error_code error;
    m_listen = platform::ListenTcp(0, error);
    m_port = platform::GetLocalPort(m_listen);
    m_thread = std::thread([this] { Serve(); });
  }
  ~PlayedServer() {
    m_stop = true;
    platform::ShutdownSocket(m_listen);
    Close();
    m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  int Connections() const { return m_connections; }
  // Ends the connection of the moment.
  void Close() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) platform::ShutdownSocket(m_fd);
  }

 private:
  void Serve() {
    while (!m_stop) {
      std::error_code error;
      platform::UniqueFd fd(platform::AcceptTcp(m_listen, false, error));
      if (fd.Get() < 0) return;
      const int connection = m_connections++;
      {
        std::lock_guard lock(m_mutex);
        m_fd = fd.Get();
      }
      std::string pending;
      char block[4096];
      for (ssize_t n; (n = ::recv(fd.Get(), block, sizeof block, 0)) > 0;) {
        pending.append(block, static_cast<size_t>(n));
        for (size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1)) {
          std::string line = pending.substr(0, lf);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          const std::string answer =
              line.rfind("AddDozClock(", 0) == 0 ? m_answer(connection, line) : "NFO:20 ";
          if (!answer.empty()) platform::SendAll(fd.Get(), answer + "\r\n", error);
        }
      }
      std::lock_guard lock(m_mutex);
      m_fd = -1;
    }
  }

  Answer m_answer;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::mutex m_mutex;
  int m_fd = -1;
  std::thread m_thread;
};

// rimbo32's answer taking the detection line `line` ("AddDozClock(n\t31\tbib\t1\ttime)").
std::string TakenAnswer(const std::string& line) {
  const size_t first = line.find('\t', line.find('\t') + 1) + 1;
  const std::string bib = line.substr(first, line.find('\t', first) - first);
  return "RES:1 07\\20261217-100000-" + bib + "\\1\\10.000\\FRA\\10 km\\1\\1\\1\\" + bib +
         "\\DURAND\\Anne\\F\\SE\\Senior\\Club\\00:42:10\\31\\3\\\\\\";
}

bool IsDetection(const std::string& line) { return line.rfind("AddDozClock(", 0) == 0; }

// rimbo32 without a race until `open`: every detection refused as such (102), then taken.
std::function<std::optional<std::string>(const std::string&)> NoRaceUntilOpen(
    const std::atomic<bool>& open) {
  return [&open](const std::string& line) -> std::optional<std::string> {
    if (!IsDetection(line)) return "NFO:20 ";
    if (!open) return "ERR:102 " + line;
    return TakenAnswer(line);
  };
}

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
    return WaitForConnectionShown(main);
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
  // What the link's bar beside the direct connection's button tells; empty when hidden.
  static std::string BarText(const CWinKestrumDlg& main) {
    const vantorix::CDlgLinkBar* bar = main.GetLinkBar();
    if (!bar || !bar->IsWindowVisible()) return {};
    return bar->GetItemText(vantorix::CDlgLinkBar::IDC_TEXT);
  }
  // Whether the bar asks to send the stored detections, its answers offered.
  static bool Asked(const CWinKestrumDlg& main) {
    const vantorix::CDlgLinkBar* bar = main.GetLinkBar();
    return BarText(main).find(kResendQuestion) != std::string::npos &&
           bar->IsItemVisible(vantorix::CDlgLinkBar::IDC_YES) &&
           bar->IsItemVisible(vantorix::CDlgLinkBar::IDC_NO);
  }
  // The box checked again, the question on the bar after 500 ms answered by a click on "Oui",
  // one detection per 50 ms.
  void Resend(CWinKestrumDlg& main, const std::vector<std::string>& order) {
    ASSERT_TRUE(Connect(main));
    m_ui.AdvanceTime(499ms);
    EXPECT_FALSE(Asked(main)) << "not before 500 ms";
    m_ui.AdvanceTime(1ms);
    ASSERT_TRUE(Asked(main));
    EXPECT_EQ(m_ui.Questions().size(), 0u) << "no box that keys answer";
    ASSERT_TRUE(main.GetLinkBar()->UserClick(vantorix::CDlgLinkBar::IDC_YES));
    EXPECT_FALSE(Asked(main));
    std::vector<std::string> left = order;
    while (!left.empty()) {
      EXPECT_EQ(PendingBibs(main), left);
      m_ui.AdvanceTime(50ms);
      left.erase(left.begin());
    }
    EXPECT_EQ(PendingBibs(main), left);
  }

  // A server that keeps every detection line unanswered until told, the requests answered at
  // once.
  struct LateServer {
    std::atomic<bool> silent{true};
    ScriptedServer server{[this](const std::string& line) -> std::optional<std::string> {
      if (!IsDetection(line)) return "NFO:20 ";
      if (silent) return std::nullopt;
      return TakenAnswer(line);
    }};
    std::vector<uint64_t> written;  // when each bib's line was written, on the window's clock
    size_t answered = 0;
    // Answers the `count` oldest lines kept.
    void Answer(size_t count) {
      silent = false;
      server.AnswerKept(count);
      silent = true;
      answered += count;
    }
  };
  // The program run against `late`, connected, the requests of the connection answered; `play`
  // sees the main window.
  void RunConnectedTo(LateServer& late, const std::function<void(CWinKestrumDlg&)>& play) {
    vantorix::RecordedDetectionList().ClearRecordedDetections();
    WriteStartSettings(late.server.Port());
    CWinKestrumApp app;
    Run(app, [&](CWinKestrumDlg& main) {
      ASSERT_TRUE(Connect(main));
      m_ui.AdvanceTime(300ms);  // the requests of a connection leave, answered at once
      play(main);
    });
  }
  // Plays `steps` steps of 500 ms on the window's clock, once connected: a bib every
  // `bibEverySteps`, each line answered `answerDelayMs` after its writing or one answer every
  // `answerEveryMs` (0: not so); `look` sees each step once played.
  void PlayLateAnswers(CWinKestrumDlg& main, LateServer& late, int32_t steps,
                       int32_t bibEverySteps, int32_t answerDelayMs, int32_t answerEveryMs,
                       const std::function<void(int32_t step)>& look) {
    const uint64_t start = m_ui.NowMs();
    std::vector<uint64_t>& written = late.written;
    for (int32_t step = 0; step < steps; ++step) {
      const uint64_t now = m_ui.NowMs();
      if (step % bibEverySteps == 0) {
        EnterBib(main, std::to_string(10 + written.size()));
        written.push_back(now);
        ASSERT_TRUE(
            WaitFor([&] { return late.server.Count("AddDozClock(") == int(written.size()); }));
      }
      size_t due = late.answered;
      if (answerDelayMs > 0)
        due = static_cast<size_t>(std::count_if(written.begin(), written.end(), [&](uint64_t at) {
          return at + static_cast<uint64_t>(answerDelayMs) <= now;
        }));
      else if (answerEveryMs > 0)
        due = std::min(written.size(), static_cast<size_t>((now - start) / answerEveryMs));
      if (due > late.answered) {
        late.Answer(due - late.answered);
        ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == late.answered; }));
      }
      m_ui.AdvanceTime(500ms);
      TakeReports();
      look(step);
    }
  }

  testkit::TempDir m_competition;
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

// Detections refused while the timekeeper suspended rimbo32's server stay to send, the oldest
// offered again every five seconds while the link stays up: once the server is resumed the next
// offer is taken and the others follow at once. Nobody ticks the box again, nothing is asked.
TEST_F(CaptureLinkTest, RefusedWhileSuspendedTheOldestIsOfferedAgainUntilResumed) {
  auto host = StartHost(0, true);
  WriteStartSettings(host->Port());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    // The record of a bib as sent ("<<< AddDozClock(1,31,7,1,...").
    const auto sentOf = [&](const std::string& bib) {
      return CountTraces(main, ",31," + bib + ",1,");
    };
    ASSERT_TRUE(Connect(main));
    host->Signal(SIGUSR1);
    ASSERT_TRUE(WaitForServerAnswer(main, "ERR:301"));
    const int32_t refused = CountTraces(main, ">>> ERR:301");
    EnterBib(main, "7");
    EnterBib(main, "8");
    ASSERT_TRUE(WaitFor([&] { return CountTraces(main, ">>> ERR:301") == refused + 2; }));
    EXPECT_EQ(PendingBibs(main), (std::vector<std::string>{"7", "8"}));
    for (int offer = 1; offer <= 2; ++offer) {
      SCOPED_TRACE(offer);
      m_ui.AdvanceTime(4999ms);
      TakeReports();
      EXPECT_EQ(sentOf("7"), offer) << "not before five seconds";
      m_ui.AdvanceTime(1ms);
      ASSERT_TRUE(
          WaitFor([&] { return CountTraces(main, ">>> ERR:301") == refused + 2 + offer; }));
      EXPECT_EQ(sentOf("7"), offer + 1);
      EXPECT_EQ(sentOf("8"), 1) << "only the oldest";
      EXPECT_EQ(PendingBibs(main), (std::vector<std::string>{"7", "8"})) << "refused again";
    }

    host->Signal(SIGUSR2);
    bool taken = false;
    for (int offer = 0; offer < 20 && !taken; ++offer) {
      const int32_t answers = CountTraces(main, ">>> ");
      m_ui.AdvanceTime(5000ms);
      ASSERT_TRUE(WaitFor([&] { return CountTraces(main, ">>> ") > answers; }));
      taken = TakenRows(main).count(7) == 1;
    }
    ASSERT_TRUE(taken) << "the oldest taken once the server is resumed";
    m_ui.AdvanceTime(50ms);
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 2; }));
    EXPECT_EQ(PendingBibs(main), std::vector<std::string>{});
    EXPECT_EQ(m_ui.Questions().size(), 0u) << "nothing asked";
    EXPECT_EQ(main.GetCheck(D::IDC_DIRECT_CONNECTION), 1);
    const auto passings = Passings(*host);
    for (const int32_t bib : {7, 8}) {
      SCOPED_TRACE(bib);
      ASSERT_EQ(passings.count(bib), 1u);
      EXPECT_EQ(passings.at(bib).size(), 1u);
    }
  });
}

// A server that answers every line, but late (each answer 20 s after its line, or one answer
// every 10 s while a bib comes every 4.5 s), shows the link as not answering: the oldest line
// waiting counts from its writing, not from the last answer. The detections written and not
// yet answered show under the counter, and go from it once answered.
TEST_F(CaptureLinkTest, AServerAnsweringLateButSteadilyShowsTheLinkNotAnswering) {
  struct Case {
    const char* why;
    int32_t answerDelayMs;  // each line answered this long after its writing (0: not so)
    int32_t answerEveryMs;  // one answer each time this passes (0: not so)
  };
  const Case kCases[] = {{"each answer 20 s late", 20000, 0},
                         {"one answer every 10 s", 0, 10000}};
  constexpr int32_t kStepMs = 500;
  constexpr int32_t kBibEverySteps = 9;  // 4.5 s
  constexpr int32_t kSteps = 200;        // 100 s
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    LateServer late;
    RunConnectedTo(late, [&](CWinKestrumDlg& main) {
      constexpr const char* kTrace = "$$$ Rimbo ne répond pas depuis 15 s";
      int32_t lastAnswering = -1;  // the last step after which the link showed answering
      PlayLateAnswers(main, late, kSteps, kBibEverySteps, c.answerDelayMs, c.answerEveryMs,
                      [&](int32_t step) {
                        if (main.GetLinkImage() != D::kLinkNotAnsweringBitmap)
                          lastAnswering = step;
                      });
      const std::vector<uint64_t>& written = late.written;
      ASSERT_GT(late.answered, 5u) << "the server answers all along";
      // Once the backlog is older than 15 s it stays so: shown for good within 30 s.
      EXPECT_LE((lastAnswering + 1) * kStepMs, 30000) << "shown for good within 30 s";
      EXPECT_EQ(main.GetLinkImage(), D::kLinkNotAnsweringBitmap);
      EXPECT_GE(CountTraces(main, kTrace), 1);
      const int32_t answeringAgain = CountTraces(main, "+ Rimbo répond à nouveau");
      const size_t waiting = written.size() - late.answered;
      EXPECT_EQ(main.GetItemText(D::IDC_COUNTER),
                std::to_string(written.size()) + " enregistrées\n" + std::to_string(waiting) +
                    " sans réponse");
      EXPECT_TRUE(vantorix::IsTimingLinkConnected());

      // Every answer at last: the link answers again, nothing waits.
      late.silent = false;
      late.server.AnswerKept();
      ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == written.size(); }));
      ASSERT_TRUE(WaitFor([&] { return main.GetLinkImage() == D::kLinkConnectedBitmap; }));
      EXPECT_EQ(main.GetItemText(D::IDC_COUNTER),
                std::to_string(written.size()) + " détections enregistrées");
      EXPECT_EQ(CountTraces(main, "+ Rimbo répond à nouveau"), answeringAgain + 1);
    });
  }
}

// rimbo32 started again before its competition is open answers "no race" (102): the two bibs
// it refused stay to send, the oldest is offered again every five seconds, and once one is
// taken (the timekeeper opened the competition) the other follows at once. Each once.
TEST_F(CaptureLinkTest, RefusedAsNoRaceTheOldestIsOfferedAgainUntilOneIsTaken) {
  std::atomic<bool> open{false};
  ScriptedServer server(NoRaceUntilOpen(open));
  WriteStartSettings(server.Port());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(Connect(main));
    EnterBib(main, "4");
    EnterBib(main, "5");
    ASSERT_TRUE(WaitFor([&] { return PendingBibs(main).size() == 2; }));
    EXPECT_EQ(PendingBibs(main), (std::vector<std::string>{"4", "5"}));
    m_ui.AdvanceTime(4999ms);
    TakeReports();
    EXPECT_EQ(server.Count("AddDozClock(1\t31\t4\t"), 1) << "not before five seconds";
    m_ui.AdvanceTime(1ms);
    ASSERT_TRUE(WaitFor([&] { return server.Count("AddDozClock(1\t31\t4\t") == 2; }));
    ASSERT_TRUE(WaitFor([&] { return PendingBibs(main).size() == 2; }));
    EXPECT_EQ(server.Count("AddDozClock(2\t31\t5\t"), 1) << "only the oldest";
    EXPECT_EQ(PendingBibs(main), (std::vector<std::string>{"4", "5"})) << "refused again";

    open = true;
    m_ui.AdvanceTime(5000ms);
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 1; }));
    m_ui.AdvanceTime(50ms);
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 2; }));
    EXPECT_EQ(TakenRows(main), (std::map<int32_t, int32_t>{{4, 1}, {5, 1}}));
    EXPECT_EQ(PendingBibs(main), std::vector<std::string>{});
    m_ui.AdvanceTime(20s);
    TakeReports();
    EXPECT_EQ(server.Count("AddDozClock(1\t31\t4\t"), 3);
    EXPECT_EQ(server.Count("AddDozClock(2\t31\t5\t"), 2) << "nothing sent once taken";
  });
}

// A server that takes the lines and answers nothing (a frozen rimbo32 whose computer still
// acknowledges the bytes): after 15 s without the answer to the oldest line the trace tells it
// once and the button shows the link as not answering, with its tooltip; the connection stays.
// A late answer shows it connected again. What is unanswered when the connection ends is
// offered again.
TEST_F(CaptureLinkTest, ASilentServerShowsTheLinkNotAnswering) {
  std::atomic<bool> silent{true};
  ScriptedServer server([&](const std::string& line) -> std::optional<std::string> {
    if (silent) return std::nullopt;
    return IsDetection(line) ? TakenAnswer(line) : "NFO:20 ";
  });
  WriteStartSettings(server.Port());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    constexpr const char* kTrace = "$$$ Rimbo ne répond pas depuis 15 s";
    ASSERT_TRUE(Connect(main));
    EXPECT_EQ(main.GetLinkImage(), D::kLinkConnectedBitmap);
    m_ui.AdvanceTime(300ms);  // the requests of a connection leave
    EnterBib(main, "6");
    ASSERT_TRUE(WaitFor([&] { return server.Count("AddDozClock(") == 1; }));
    m_ui.AdvanceTime(14700ms);
    TakeReports();
    EXPECT_EQ(main.GetLinkImage(), D::kLinkConnectedBitmap) << "not before 15 s";
    EXPECT_EQ(CountTraces(main, kTrace), 0);
    m_ui.AdvanceTime(1000ms);
    EXPECT_EQ(main.GetLinkImage(), D::kLinkNotAnsweringBitmap);
    EXPECT_EQ(CountTraces(main, std::string(kTrace) + " (détections en attente de réponse : 1)"),
              1);
    // The pointer over the button: the tip says why.
    ASSERT_TRUE(main.UserHover(D::IDC_DIRECT_CONNECTION, true, {600, 500}));
    ASSERT_TRUE(main.GetToolTips().IsVisible());
    ASSERT_FALSE(main.GetToolTips().GetText().paragraphs.empty());
    EXPECT_EQ(main.GetToolTips().GetText().paragraphs[0].Text(), "Rimbo ne répond pas");
    EXPECT_TRUE(main.UserHover(D::IDC_DIRECT_CONNECTION, false, {900, 500}));
    m_ui.AdvanceTime(60s);
    TakeReports();
    EXPECT_EQ(CountTraces(main, kTrace), 1) << "traced once";
    EXPECT_EQ(main.GetCheck(D::IDC_DIRECT_CONNECTION), 1);
    EXPECT_TRUE(vantorix::IsTimingLinkConnected());
    EXPECT_EQ(PendingBibs(main), std::vector<std::string>{});

    // The late answers: the detection is taken, the link answers again.
    silent = false;
    server.AnswerKept();
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return main.GetLinkImage() == D::kLinkConnectedBitmap; }));
    EXPECT_EQ(main.GetToolTips().GetToolText(main, D::IDC_DIRECT_CONNECTION), "");
    EXPECT_EQ(CountTraces(main, "+ Rimbo répond à nouveau"), 1);

    // Silent again, then the connection ends: the bib unanswered comes back to send.
    silent = true;
    EnterBib(main, "8");
    ASSERT_TRUE(WaitFor([&] { return server.Count("AddDozClock(") == 2; }));
    m_ui.AdvanceTime(16s);
    EXPECT_EQ(main.GetLinkImage(), D::kLinkNotAnsweringBitmap);
    EXPECT_EQ(CountTraces(main, kTrace), 2);
    server.Close();
    ASSERT_TRUE(WaitFor([&] { return main.GetCheck(D::IDC_DIRECT_CONNECTION) == 0; }));
    EXPECT_EQ(main.GetLinkImage(), D::kLinkOffBitmap);
    EXPECT_EQ(PendingBibs(main), std::vector<std::string>{"8"});
  });
}

// Answers that come steadily late (each as late as the limit or later, the next bib a few
// seconds behind) keep the link shown as not answering: the light does not flip at each
// answer, the trace tells it once, and once every answer came it says "answers again" once.
TEST_F(CaptureLinkTest, AnswersSteadilyLateKeepTheLinkNotAnsweringWithoutFlipping) {
  struct Case {
    const char* why;
    int32_t answerDelayMs;  // each line answered this long after its writing
    int32_t bibEverySteps;  // a bib every so many steps of 500 ms
  };
  const Case kCases[] = {{"each answer 20 s late, a bib every 5 s", 20000, 10},
                         {"each answer 16 s late, a bib every 2 s", 16000, 4},
                         {"each answer 16 s late, a bib every 5 s", 16000, 10}};
  constexpr int32_t kSteps = 120;  // 60 s
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    LateServer late;
    RunConnectedTo(late, [&](CWinKestrumDlg& main) {
      constexpr const char* kNotAnswering = "$$$ Rimbo ne répond pas depuis 15 s";
      constexpr const char* kAgain = "+ Rimbo répond à nouveau";
      int32_t flips = 0;  // the light changed once shown not answering
      bool shown = false;
      PlayLateAnswers(main, late, kSteps, c.bibEverySteps, c.answerDelayMs, 0, [&](int32_t) {
        const bool notAnswering = main.GetLinkImage() == D::kLinkNotAnsweringBitmap;
        if (shown && !notAnswering) ++flips;
        shown = shown || notAnswering;
      });
      ASSERT_GT(late.answered, 3u) << "the server answers all along";
      EXPECT_TRUE(shown);
      EXPECT_EQ(flips, 0) << "the light flipped";
      EXPECT_EQ(CountTraces(main, kNotAnswering), 1);
      EXPECT_EQ(CountTraces(main, kAgain), 0);

      // Every answer at last: the link answers again, said once.
      late.silent = false;
      late.server.AnswerKept();
      ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == late.written.size(); }));
      ASSERT_TRUE(WaitFor([&] { return main.GetLinkImage() == D::kLinkConnectedBitmap; }));
      m_ui.AdvanceTime(2s);
      TakeReports();
      EXPECT_EQ(CountTraces(main, kAgain), 1);
      EXPECT_EQ(CountTraces(main, kNotAnswering), 1);
    });
  }
}

// The detections stored and not sent show on the link's bar beside the direct connection's
// button whenever there are any, whatever holds them: the link down, the question to send them
// not yet answered or answered No, the competition without a race (102). The bar takes no key:
// a bib typed while the question is up is recorded. Once all are sent it goes.
TEST_F(CaptureLinkTest, StoredDetectionsShowBesideTheLinkButtonWhateverHoldsThem) {
  std::atomic<bool> open{false};
  ScriptedServer server(NoRaceUntilOpen(open));
  WriteStartSettings(server.Port());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const std::string question = std::string("\n") + kResendQuestion;
    EXPECT_EQ(BarText(main), "");
    EnterBib(main, "4");
    EXPECT_EQ(BarText(main), "1 détection stockée non envoyée") << "the link down";
    EnterBib(main, "5");
    EXPECT_EQ(BarText(main), "2 détections stockées non envoyées");
    const platform::Rect bar = main.GetLinkBar()->GetWindowRect();
    const platform::Rect button = main.GetControlRect(D::IDC_DIRECT_CONNECTION);
    const platform::Point buttonLeft =
        main.ClientToScreen({button.left, (button.top + button.bottom) / 2});
    EXPECT_LE(bar.right, buttonLeft.x) << "left of the button";
    EXPECT_GE(buttonLeft.y, bar.top) << "beside it";
    EXPECT_LE(buttonLeft.y, bar.bottom) << "beside it";

    ASSERT_TRUE(Connect(main));
    m_ui.AdvanceTime(500ms);
    EXPECT_EQ(BarText(main), "2 détections stockées non envoyées" + question);
    // A bib typed while it asks is recorded and sent; refused for now (102), it is held too.
    EnterBib(main, "6");
    ASSERT_TRUE(WaitFor([&] { return PendingBibs(main).size() == 3; }));
    EXPECT_EQ(BarText(main), "3 détections stockées non envoyées" + question);
    ASSERT_TRUE(main.GetLinkBar()->UserClick(vantorix::CDlgLinkBar::IDC_NO));
    EXPECT_EQ(BarText(main), "3 détections stockées non envoyées") << "still in sight";
    EXPECT_EQ(m_ui.Questions().size(), 0u);

    // rimbo32's competition opened: the oldest offered again is taken, the others follow.
    open = true;
    m_ui.AdvanceTime(5000ms);
    ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == 1; }));
    for (size_t taken = 2; taken <= 3; ++taken) {
      m_ui.AdvanceTime(50ms);
      ASSERT_TRUE(WaitFor([&] { return TakenRows(main).size() == taken; }));
    }
    m_ui.AdvanceTime(50ms);
    TakeReports();
    EXPECT_EQ(PendingBibs(main), std::vector<std::string>{});
    EXPECT_EQ(BarText(main), "") << "nothing stored: the bar goes";
    EXPECT_EQ(TakenRows(main), (std::map<int32_t, int32_t>{{4, 1}, {5, 1}, {6, 1}}));
  });
}

// rimbo32 answers bib 42 while 41 waits: both come back stored, the link connects again and
// its lines go one at a time until 41 and 42 are settled. The timekeeper declines to send them,
// deletes them, or leaves the question while that connection drops: 43 goes as it comes, and
// an information answer to 44 is a first fault again (the link connects again once), never
// the second one that stops the link; the detections stored are then sent and taken.
TEST_F(CaptureLinkTest, ThePeersLostLinesSettledEndTheOneLineAtATime) {
  using vantorix::CDlgLinkBar;
  struct Case {
    const char* why;
    std::function<void(CWinKestrumDlg&, PlayedServer&)> settle;
  };
  const Case kCases[] = {
      {"declined",
       [](CWinKestrumDlg& main, PlayedServer&) {
         ASSERT_TRUE(main.GetLinkBar()->UserClick(CDlgLinkBar::IDC_NO));
       }},
      {"deleted",
       [](CWinKestrumDlg& main, PlayedServer&) {
         for (int i = 0; i < 2; ++i) {
           ASSERT_TRUE(main.UserSelect(D::IDC_TIMES, 0));
           ASSERT_TRUE(main.UserClick(D::IDC_DELETE_TIME));
         }
         EXPECT_EQ(main.GetCapture().GetEntryCount(), 0);
       }},
      {"every detection forgotten",
       [this](CWinKestrumDlg& main, PlayedServer&) {
         m_ui.QueueAnswer(ui::IDYES, "Souhaitez vous vraiment vider la liste");
         ASSERT_TRUE(main.UserClick(D::IDC_FORGET_ALL));
         EXPECT_EQ(main.GetCapture().GetEntryCount(), 0);
       }},
      {"the connection after the fault dropped, the question left",
       [this](CWinKestrumDlg& main, PlayedServer& server) {
         server.Close();
         ASSERT_TRUE(WaitFor([&] { return main.GetCheck(D::IDC_DIRECT_CONNECTION) == 0; }));
         ASSERT_TRUE(Connect(main));
         // The peer counts the third connection on its own thread, maybe a moment after the
         // link has it.
         ASSERT_TRUE(WaitFor([&] { return server.Connections() == 3; }));
         m_ui.AdvanceTime(500ms);
         ASSERT_TRUE(Asked(main)) << "the stored ones offered again";
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    vantorix::RecordedDetectionList().ClearRecordedDetections();
    std::atomic<bool> informed{false};
    PlayedServer server([&informed](int connection, const std::string& line) -> std::string {
      const std::string answer = TakenAnswer(line);
      // The first connection leaves 41 unanswered and answers 42; 44 is answered by an
      // information line the first time.
      if (connection == 0 && answer.find("\\41\\") != std::string::npos) return {};
      if (answer.find("\\44\\") != std::string::npos && !informed.exchange(true)) return "NFO:20 ";
      return answer;
    });
    WriteStartSettings(server.Port());
    // Times taken by the button, bibs given to them: the times list is open to a deletion.
    ASSERT_TRUE(vantorix::WriteSettingBool("Settings", "BUseDozInputTime", false));
    CWinKestrumApp app;
    Run(app, [&](CWinKestrumDlg& main) {
      const auto bib = [&](const std::string& number) {
        EXPECT_TRUE(main.UserClick(D::IDC_PUSH_TIME));
        EnterBib(main, number);
      };
      ASSERT_TRUE(Connect(main));
      m_ui.AdvanceTime(300ms);
      bib("41");
      bib("42");
      ASSERT_TRUE(WaitFor([&] { return PendingBibs(main).size() == 2; }));
      EXPECT_EQ(CountTraces(main, "réponse à une autre détection que la plus ancienne"), 1);
      ASSERT_TRUE(
          WaitFor([&] { return server.Connections() == 2; }) && WaitForConnectionShown(main));
      m_ui.AdvanceTime(500ms);
      ASSERT_TRUE(WaitFor([&] { return Asked(main); }));
      c.settle(main, server);
      const int connections = server.Connections();
      bib("43");
      ASSERT_TRUE(WaitFor([&] { return TakenRows(main).count(43) == 1; }));
      bib("44");
      bib("45");
      ASSERT_TRUE(
          WaitFor([&] { return CountTraces(main, "réponse d'information à une détection") == 1; }));
      EXPECT_EQ(CountTraces(main, "de nouveau : liaison arrêtée"), 0);
      // Connected again by itself, once; the stored ones sent again are taken.
      ASSERT_TRUE(WaitFor([&] { return server.Connections() == connections + 1; }) &&
                  WaitForConnectionShown(main));
      EXPECT_EQ(main.GetCheck(D::IDC_DIRECT_CONNECTION), 1);
      m_ui.AdvanceTime(500ms);
      ASSERT_TRUE(WaitFor([&] { return Asked(main); }));
      ASSERT_TRUE(main.GetLinkBar()->UserClick(CDlgLinkBar::IDC_YES));
      for (int i = 0; i < 4 && !PendingBibs(main).empty(); ++i) {
        m_ui.AdvanceTime(50ms);
        TakeReports();
      }
      ASSERT_TRUE(WaitFor([&] { return TakenRows(main).count(45) == 1; }));
      EXPECT_EQ(TakenRows(main).count(44), 1u);
      EXPECT_EQ(server.Connections(), connections + 1);
      vantorix::CloseTimingLink();
      TakeReports();
    });
  }
}

}  // namespace
