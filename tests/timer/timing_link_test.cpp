// The link to rimbo32's detection server, against the real server in a process of its own
// (detection_server_host) and against small peers that misbehave on purpose.

#include "timer/timing_link.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"
#include "testkit/testkit.h"
#include "timer/detection_host.h"
#include "timer/trace_list.h"
#include "timer/reply_decoder.h"
#include "timer/timer_services.h"
#include "timer/trace_log.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace vantorix;
using timer_test::Host;
using namespace std::chrono_literals;

// A peer on loopback that runs `serve` on the one connection it accepts (or on each of
// `connections`, with its index).
class Peer {
 public:
  explicit Peer(std::function<void(int fd)> serve)
      : Peer(1, [serve = std::move(serve)](int fd, int) { serve(fd); }) {}
  Peer(int connections, std::function<void(int fd, int index)> serve) {
    std::error_code error;
    m_listen = platform::ListenTcp(0, error);
    m_port = platform::GetLocalPort(m_listen);
    m_thread = std::thread([this, connections, serve = std::move(serve)] {
      for (int i = 0; i < connections; ++i) {
        std::error_code acceptError;
        platform::UniqueFd fd(platform::AcceptTcp(m_listen, false, acceptError));
        if (fd.Get() < 0) break;
        serve(fd.Get(), i);
      }
    });
  }
  ~Peer() {
    CloseTimingLink();
    platform::ShutdownSocket(m_listen);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }

 private:
  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
};

// Reads LF-ended lines from a blocking socket until `count` came or the connection ended.
std::vector<std::string> ReadLines(int fd, size_t count) {
  std::vector<std::string> lines;
  std::string pending;
  char block[4096];
  while (lines.size() < count) {
    const ssize_t n = ::recv(fd, block, sizeof block, 0);
    if (n <= 0) break;
    pending.append(block, static_cast<size_t>(n));
    for (size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1))
      lines.push_back(pending.substr(0, lf));
  }
  return lines;
}

// Reads whatever comes until the link closes the connection: a peer that returned after a
// line would close it itself, under the lines the link still writes.
void ReadUntilClosed(int fd) { ReadLines(fd, std::numeric_limits<size_t>::max()); }

void SendText(int fd, const std::string& text) {
  std::error_code error;
  platform::SendAll(fd, text, error);
}

class Recorder : public ITimingLinkWindow, public timer_test::TraceList {
 public:
  void OnLinkLine(std::string line) override { received.push_back(std::move(line)); }
  void OnLinkState(int32_t state, bool retrying) override {
    states.push_back(state);
    if (state == kLinkEnded) endsRetrying.push_back(retrying);
  }
  void OnLinkUnanswered(std::vector<std::string> back) override {
    unanswered.insert(unanswered.end(), back.begin(), back.end());
  }
  void OnLinkDetectionTaken() override { ++taken; }
  void OnLinkStoppedOutOfOrder() override { ++stoppedOutOfOrder; }
  int taken = 0;
  int stoppedOutOfOrder = 0;
  std::vector<std::string> received;
  std::vector<int32_t> states;
  std::vector<bool> endsRetrying;  // with each kLinkEnded: another attempt follows
  std::vector<std::string> unanswered;
  const std::vector<std::string>& traces = lines;
};

std::string TimingLinkDetection(int sequence, int bib, const std::string& time = "10:00:00.00") {
  return "AddDozClock(" + std::to_string(sequence) + "\tA\t" + std::to_string(bib) + "\t1\t" +
         time + ")";
}

class TimingLinkTest : public ::testing::Test {
 protected:
  TimingLinkTest() : m_scope(m_backend) {
    SetSettingsFile((m_dir.Path() / "Vantorix.ini").string());
    SetLogFile((m_dir.Path() / "Vantorix.log").string());
    SetTraceWindow(&m_rec);
    SetTimingLinkWindow(&m_rec);
  }
  ~TimingLinkTest() override {
    CloseTimingLink();
    m_backend.RunPostedCalls();
    SetTimingLinkWindow(nullptr);
    SetTraceWindow(nullptr);
    SetLogFile({});
  }
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      m_backend.RunPostedCalls();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  bool WaitForState(int32_t state) {
    return WaitFor([&] { return !m_rec.states.empty() && m_rec.states.back() == state; });
  }
  bool WaitForLines(size_t count) {
    return WaitFor([&] { return m_rec.received.size() >= count; });
  }
  bool HasTrace(const std::string& text) const {
    for (const auto& line : m_rec.traces)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::filesystem::path Zel() const { return m_dir.Path() / "course.zel"; }

  testkit::TempDir m_dir;
  testkit::TempDir m_dataRoot;
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scope;
  Recorder m_rec;
};

TEST_F(TimingLinkTest, ReachesTheServerByNameDecodesItsAnswersAndTellsItsLoss) {
  auto host = std::make_unique<Host>(Zel(), m_dataRoot.Path(), 0,
                                     std::vector<std::string>{"--new", "3", "A"});
  const int port = host->Port();
  ASSERT_GT(port, 0);
  // "localhost" gives ::1 first; the server listens on IPv4 only.
  StartTimingLinkThread("localhost", port, 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  EXPECT_EQ(m_rec.states, (std::vector<int32_t>{kLinkAttemptStarts, kLinkConnected}));
  EXPECT_TRUE(IsTimingLinkConnected());

  for (const char* request : {"GetMode()", "GetVersion()", "GetPrintableVersion()",
                              "GetCompetitionName()", "GetFilename()", "GetDetectorList()"})
    ASSERT_TRUE(SendTimingLinkLine(request));
  ASSERT_TRUE(WaitForLines(6));
  for (const auto& line : m_rec.received) DecodeReplyLine(line, nullptr);

  // rimbo32's server gives its own mode word.
  EXPECT_TRUE(HasTrace("$$$ Application: RIMBO"));
  EXPECT_TRUE(HasTrace("$$$ Version: 4, 6, 0, 0"));
  EXPECT_TRUE(HasTrace("$$$ Nom de la compétition: "));
  EXPECT_TRUE(HasTrace("$$$ Liste des détecteurs: A\\"));

  host->Signal(SIGKILL);
  ASSERT_TRUE(WaitForState(kLinkEnded));
  // The loss is told as an end, never as a failed attempt, however late the window hears it:
  // the window then tells the timekeeper.
  EXPECT_EQ(m_rec.endsRetrying, std::vector<bool>{false});
  EXPECT_FALSE(IsTimingLinkConnected());
  EXPECT_FALSE(SendTimingLinkLine("GetMode()"));

  // Started again on the same port, the link connects again.
  host.reset();
  host = std::make_unique<Host>(Zel(), m_dataRoot.Path(), port);
  ASSERT_EQ(host->Port(), port);
  m_rec.states.clear();
  StartTimingLinkThread("localhost", port, 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
}

// The server still answers as the captured replies the decoder is tested on
// (tests/data/timer/server-replies.txt): the same lines, but for the unique id of each record.
TEST_F(TimingLinkTest, TheServerAnswersAsTheCapturedReplies) {
  const std::string bytes = testkit::ReadFile(testkit::DataDir() / "timer/server-replies.dat");
  std::vector<std::string> captured;
  for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    captured.push_back(bytes.substr(start, end - start));
  ASSERT_EQ(captured.size(), 5u);
  // The record's second field: a unique id made of the date, the time and a count.
  auto withoutId = [](std::string line) {
    const size_t first = line.find('\\');
    const size_t second = first == std::string::npos ? first : line.find('\\', first + 1);
    if (line.rfind("RES:1 ", 0) == 0 && second != std::string::npos)
      line.replace(first + 1, second - first - 1, "<id>");
    return line;
  };
  Host host(Zel(), m_dataRoot.Path(), 0, {"--new", "3", "A"});
  StartTimingLinkThread("127.0.0.1", host.Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  for (const std::string& line :
       {TimingLinkDetection(1, 1, "10:00:00.00"), TimingLinkDetection(2, 2, "10:41:12.25"), TimingLinkDetection(3, 99, "10:45:00.00"),
        TimingLinkDetection(2, 2, "10:41:12.25"), std::string("AddDozClock(4\tB\t3\t1\t10:50:00.00)")})
    ASSERT_TRUE(SendTimingLinkLine(line));
  ASSERT_TRUE(WaitForLines(captured.size()));
  for (size_t i = 0; i < captured.size(); ++i) {
    SCOPED_TRACE("reply " + std::to_string(i + 1));
    EXPECT_EQ(withoutId(m_rec.received[i]), withoutId(captured[i]));
  }
}

TEST_F(TimingLinkTest, WithoutRunnersTheCompetitionRequestsAreRefused) {
  Host host(Zel(), m_dataRoot.Path(), 0, {"--new", "0", "A"});
  StartTimingLinkThread("127.0.0.1", host.Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  ASSERT_TRUE(SendTimingLinkLine("GetCompetitionName()"));
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(DecodeReplyLine(m_rec.received[0], nullptr), 102);
  EXPECT_TRUE(HasTrace("$$$ Aucune compétition/course/coureur"));
}

TEST_F(TimingLinkTest, ClosingWhileRetryingEndsAtOnceAndTheTimeoutIsMadeValid) {
  std::error_code error;
  const int closed = platform::ListenTcp(0, error);
  const int port = platform::GetLocalPort(closed);
  ::close(closed);
  const struct {
    const char* stored;  // null: absent
  } cases[] = {{nullptr}, {"0"}, {"-3"}};
  for (const auto& c : cases) {
    std::filesystem::remove(GetSettingsFile());
    if (c.stored) {
      ASSERT_TRUE(WriteSettingString("Connection", "TimeoutConnectSeconds", c.stored));
    }
    m_rec.states.clear();
    m_rec.endsRetrying.clear();
    StartTimingLinkThread("127.0.0.1", port, 10);
    ASSERT_TRUE(WaitForState(kLinkEnded));
    EXPECT_TRUE(IsTimingLinkRetrying());
    EXPECT_EQ(m_rec.endsRetrying, std::vector<bool>{true}) << "a failed attempt, another follows";
    const auto before = std::chrono::steady_clock::now();
    CloseTimingLink();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 250ms);
    EXPECT_FALSE(IsTimingLinkRetrying());
    m_backend.RunPostedCalls();
    for (int32_t state : m_rec.states) EXPECT_NE(state, kLinkConnected);
    EXPECT_EQ(ReadSettingInt("Connection", "TimeoutConnectSeconds", 99), 2);
  }
}

// A server whose host no longer answers (a full queue drops the request): the timekeeper who
// unchecks the box while the attempt waits its 30 s is not kept waiting.
TEST_F(TimingLinkTest, ClosingDuringASlowConnectAttemptEndsAtOnce) {
  testkit::FullBacklogListener silent;
  ASSERT_TRUE(WriteSettingString("Connection", "TimeoutConnectSeconds", "30"));
  StartTimingLinkThread("127.0.0.1", silent.Port(), 10);
  ASSERT_TRUE(silent.WaitForWaitingAttempt(20s));
  const auto before = std::chrono::steady_clock::now();
  CloseTimingLink();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 250ms);
  EXPECT_FALSE(IsTimingLinkConnected());
  m_backend.RunPostedCalls();
  for (int32_t state : m_rec.states) EXPECT_NE(state, kLinkConnected);
}

TEST_F(TimingLinkTest, LinesWrittenToAStoppedServerComeBackUnanswered) {
  Host host(Zel(), m_dataRoot.Path(), 0, {"--new", "3", "A"});
  StartTimingLinkThread("127.0.0.1", host.Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(1, 1)));
  ASSERT_TRUE(WaitForLines(1));
  host.Stop();
  ASSERT_TRUE(SendTimingLinkLine("GetMode()"));
  ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(2, 2)));
  ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(3, 3)));
  std::this_thread::sleep_for(100ms);
  host.Signal(SIGKILL);
  ASSERT_TRUE(WaitForState(kLinkEnded));
  EXPECT_EQ(m_rec.unanswered,
            (std::vector<std::string>{TimingLinkDetection(2, 2), TimingLinkDetection(3, 3)}));
}

TEST_F(TimingLinkTest, AnsweredLinesNeverComeBackAndAResendIsFoundUnchanged) {
  auto host = std::make_unique<Host>(Zel(), m_dataRoot.Path(), 0,
                                     std::vector<std::string>{"--new", "3", "A"});
  StartTimingLinkThread("127.0.0.1", host->Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  ASSERT_TRUE(SendTimingLinkLine("GetDetectorList()"));
  ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(1, 1, "10:00:01.00")));
  ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(2, 2, "10:00:02.00")));
  ASSERT_TRUE(WaitForLines(3));
  // The server ends: everything it answered stays sent.
  host->Signal(SIGTERM);
  ASSERT_EQ(host->Wait(), 0);
  ASSERT_TRUE(WaitForState(kLinkEnded));
  EXPECT_TRUE(m_rec.unanswered.empty());

  // Started again from its save, it finds the resent detection already there.
  host = std::make_unique<Host>(Zel(), m_dataRoot.Path(), 0);
  m_rec.received.clear();
  StartTimingLinkThread("127.0.0.1", host->Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(2, 2, "10:00:02.00")));
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(DecodeReplyLine(m_rec.received[0], nullptr), 0) << m_rec.received[0];
  host->Signal(SIGTERM);
  ASSERT_EQ(host->Wait(), 0);
  const std::string out = host->Rest();
  for (const char* passing : {"passing 1 A ", "passing 2 A "}) {
    const size_t first = out.find(passing);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(passing, first + 1), std::string::npos) << out;
  }
}

TEST_F(TimingLinkTest, APeerThatStopsReadingFailsALongSendAtTheDeadline) {
  std::atomic<bool> released{false};
  Peer peer([&released](int) {
    // Reads nothing until the test is done.
    for (int i = 0; i < 2000 && !released; ++i) std::this_thread::sleep_for(10ms);
  });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  const std::string huge(64 * 1024 * 1024, 'x');
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendTimingLinkLine(huge));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 4900ms);
  EXPECT_TRUE(WaitForState(kLinkEnded));
  released = true;
}

// The link's end of the connection to `port` on loopback, among the program's descriptors.
int LinkSocketTo(int port) {
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    if (peer.ss_family == AF_INET &&
        ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == port)
      return fd;
  }
  return -1;
}

// Each line leaves as it is written: none waits for the server's acknowledgement of the line
// before (a busy server held the next bib's line back by up to its delayed acknowledgement).
TEST_F(TimingLinkTest, EachLineLeavesWithoutWaitingForTheAcknowledgementOfTheOneBefore) {
  Peer peer([](int fd) { ReadLines(fd, 1); });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  const int fd = LinkSocketTo(peer.Port());
  ASSERT_GE(fd, 0) << "the link's socket";
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);
  EXPECT_TRUE(SendTimingLinkLine("GetMode()"));
}

TEST_F(TimingLinkTest, AnOverlongReplyIsDroppedAndTheNextLineArrives) {
  Peer peer([](int fd) {
    SendText(fd, std::string(100 * 1024, 'y') + "\r\nNFO:27 4, 6, 0, 0\r\n\r\n");
    ReadLines(fd, 1);
  });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(m_rec.received, std::vector<std::string>{"NFO:27 4, 6, 0, 0"});
  EXPECT_TRUE(HasTrace("Ligne trop longue"));
  EXPECT_TRUE(IsTimingLinkConnected());
}

TEST_F(TimingLinkTest, ARefusalIsNoAnswerSoEveryDetectionComesBack) {
  Peer peer([](int fd) {
    ReadLines(fd, 3);
    SendText(fd, "ERR:1000 Trop de clients\r\n");
  });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  const std::vector<std::string> sent = {TimingLinkDetection(1, 1), TimingLinkDetection(2, 2),
                                         TimingLinkDetection(3, 3)};
  for (const auto& line : sent) ASSERT_TRUE(SendTimingLinkLine(line));
  ASSERT_TRUE(WaitForState(kLinkEnded));
  EXPECT_EQ(m_rec.received, std::vector<std::string>{"ERR:1000 Trop de clients"});
  EXPECT_EQ(m_rec.unanswered, sent);
}

// A peer that answers garbage answers nothing: only a line the decoder reads retires the
// oldest line written, in sending order; the others leave their detections waiting, to come
// back when the connection ends. The first such line is traced, the rest counted once.
TEST_F(TimingLinkTest, OnlyADecodedReplyAnswersADetection) {
  const std::vector<std::string> sent = {TimingLinkDetection(1, 1), TimingLinkDetection(2, 2),
                                         TimingLinkDetection(3, 3), TimingLinkDetection(4, 4),
                                         TimingLinkDetection(5, 5)};
  Peer peer([](int fd) {
    ReadLines(fd, 5);
    std::mt19937 random(147);
    std::string garbage;
    for (int line = 0; line < 4; ++line) {
      for (int i = 0; i < 60; ++i) {
        const auto byte = static_cast<char>(random() % 256);
        if (byte != '\n') garbage += byte;
      }
      garbage += "\r\n";
    }
    // Near misses of the decoder's forms, then the one real answer, then more garbage.
    SendText(fd, garbage + "ERR:\r\nNFO:x 5\r\nRES:1\\07\\a\\3\r\ntk04\\1\\2\r\nPong\r\n" +
                     "ERR:202 AddDozClock(1<tab>A<tab>1<tab>1<tab>10:00:00.00)\r\n" + garbage);
    ReadUntilClosed(fd);
  });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  for (const auto& line : sent) ASSERT_TRUE(SendTimingLinkLine(line));
  // The count of the lines skipped goes to the window just before the answer that ends them:
  // both are waited for.
  ASSERT_TRUE(WaitFor(
      [&] { return HasTrace("réponses illisibles non tracées") && m_rec.received.size() >= 2; }));
  ASSERT_EQ(m_rec.received.size(), 2u);
  EXPECT_EQ(m_rec.received[1], "ERR:202 AddDozClock(1<tab>A<tab>1<tab>1<tab>10:00:00.00)");
  EXPECT_TRUE(HasTrace("$$$ 8 réponses illisibles non tracées"));
  CloseTimingLink();
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_rec.unanswered,
            std::vector<std::string>(sent.begin() + 1, sent.end()))
      << "the first was answered, the four others only by garbage";
}

// A peer that floods the link with answers never piles them up before the window: the link is
// read only while the window has fewer than its fill to take, and goes on once it took them.
TEST_F(TimingLinkTest, AFloodWaitsForTheWindow) {
  std::atomic<bool> done{false};
  std::atomic<int64_t> bytes{0};
  Peer peer([&](int fd) {
    std::string block;
    for (int i = 0; i < 1000; ++i) block += "NFO:20 \r\n";
    std::error_code error;
    // Without end until told: a link that read it all would never hold it back.
    while (!done) {
      if (!platform::SendAll(fd, block, error)) break;
      bytes += static_cast<int64_t>(block.size());
    }
  });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
  // The window takes nothing for a while: the link stops reading once the window has its fill,
  // and the reports waiting stay bounded. The link tells when it stands still; waiting on that
  // holds on a loaded machine, where a quiet second proves nothing.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!IsTimingLinkWaitingForWindow() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(IsTimingLinkWaitingForWindow()) << "the link never stopped reading";
  const size_t waiting = m_backend.PendingPostedCalls();
  EXPECT_GE(waiting, static_cast<size_t>(kMaxPostedLinkReports));
  EXPECT_LE(waiting, static_cast<size_t>(kMaxPostedLinkReports) + 4096 / 9 + 8);
  // The peer's bytes fill what the connection holds, then stand still while the link waits.
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(IsTimingLinkWaitingForWindow());
  const int64_t held = bytes;
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(IsTimingLinkWaitingForWindow());
  EXPECT_EQ(bytes, held) << "the peer is held back, not read";
  EXPECT_LT(bytes, 64LL * 1024 * 1024);
  // Once the window takes them, the link reads on.
  const size_t before = m_rec.received.size();
  ASSERT_TRUE(WaitFor([&] { return m_rec.received.size() >= before + 5000; }));
  done = true;
  CloseTimingLink();
}

// The reports of a connection that ended and that the window takes later never widen the
// next connection's fill: after five short connections whose lines wait, a flood on the sixth
// still stops at the window's fill.
TEST_F(TimingLinkTest, EachConnectionCountsItsOwnReports) {
  constexpr int kShort = 5;
  std::atomic<bool> flood{false};
  std::atomic<bool> done{false};
  std::atomic<int> served{0};
  Peer peer(kShort + 1, [&](int fd, int index) {
    std::string block;
    if (index < kShort) {
      for (int i = 0; i < kMaxPostedLinkReports - 10; ++i) block += "NFO:20 \r\n";
      SendText(fd, block);
      ++served;
      return;  // closed
    }
    for (int i = 0; i < 1000; ++i) block += "NFO:20 \r\n";
    while (!flood && !done) std::this_thread::sleep_for(1ms);
    std::error_code error;
    while (!done && platform::SendAll(fd, block, error)) {
    }
  });
  // The window takes nothing meanwhile: what the links report waits.
  const auto wait = [](const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    return condition();
  };
  for (int i = 0; i < kShort; ++i) {
    StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
    // Served and closed, then the link's thread ends.
    ASSERT_TRUE(wait([&] {
      return served == i + 1 && !IsTimingLinkConnected() && !IsTimingLinkRetrying();
    })) << i;
  }
  StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
  ASSERT_TRUE(wait([] { return IsTimingLinkConnected(); }));
  // The window takes the earlier connections' lines; then the last one floods.
  m_backend.RunPostedCalls();
  ASSERT_EQ(m_rec.received.size(), static_cast<size_t>(kShort * (kMaxPostedLinkReports - 10)));
  flood = true;
  // The flood is read until the window has this connection's fill, then the link stands still.
  ASSERT_TRUE(wait([] { return IsTimingLinkWaitingForWindow(); }));
  EXPECT_GE(m_backend.PendingPostedCalls(), static_cast<size_t>(kMaxPostedLinkReports));
  EXPECT_LE(m_backend.PendingPostedCalls(), static_cast<size_t>(kMaxPostedLinkReports) + 4096 / 9 + 8);
  done = true;
  CloseTimingLink();
}

// rimbo32's answer to a detection line, naming `bib` at `detector`.
std::string ResultNaming(int bib, const std::string& detector) {
  return "RES:1 07\\20261217-100000-" + std::to_string(bib) +
         "\\1\\10.000\\FRA\\10 km\\1\\1\\1\\" + std::to_string(bib) +
         "\\DURAND\\Anne\\F\\SE\\Senior\\Club\\00:42:10\\" + detector + "\\3\\\\\\";
}

// A detection is answered by a result or a refusal. A peer that answers bibs 41 to 43 with an
// information line has lost the order of its answers: the trace tells it, the detections stay
// to send, and the link connects again; its lines then go one at a time, and the same fault
// again stops the link.
TEST_F(TimingLinkTest, AnInformationLineAnswersNoDetection) {
  const std::vector<std::string> sent = {TimingLinkDetection(1, 41), TimingLinkDetection(2, 42),
                                         TimingLinkDetection(3, 43)};
  Peer peer(3, [&](int fd, int index) {
    if (index == 2) {
      ADD_FAILURE() << "a third connection";
      return;
    }
    const std::vector<std::string> lines = ReadLines(fd, index == 0 ? 4 : 1);
    std::string answers = index == 0 ? "NFO:20 \r\n" : "";  // the Ping, first
    for (size_t i = index == 0 ? 1 : 0; i < lines.size(); ++i) answers += "NFO:20 \r\n";
    SendText(fd, answers);
    ReadUntilClosed(fd);
  });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 0);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  ASSERT_TRUE(SendTimingLinkLine("Ping"));
  for (const auto& line : sent) ASSERT_TRUE(SendTimingLinkLine(line));
  ASSERT_TRUE(WaitFor([&] { return m_rec.unanswered.size() == sent.size(); }));
  EXPECT_EQ(m_rec.unanswered, sent);
  EXPECT_EQ(m_rec.taken, 0);
  // Connected again; the first detection sent again is answered the same way.
  ASSERT_TRUE(WaitFor([&] {
    return std::count(m_rec.states.begin(), m_rec.states.end(), kLinkConnected) == 2 &&
           IsTimingLinkConnected();
  }));
  ASSERT_FALSE(m_rec.endsRetrying.empty());
  EXPECT_TRUE(m_rec.endsRetrying.front()) << "the link tries again by itself";
  // The same fault again on the connection made for it: the link stops, every detection
  // kept, and connects no more by itself.
  EXPECT_EQ(m_rec.stoppedOutOfOrder, 0);
  ASSERT_TRUE(SendTimingLinkLine(sent[0]));
  ASSERT_TRUE(WaitFor([&] { return m_rec.unanswered.size() == sent.size() + 1; }));
  EXPECT_EQ(m_rec.unanswered.back(), sent[0]);
  ASSERT_TRUE(WaitFor([&] { return m_rec.endsRetrying.size() == 2 && !IsTimingLinkRetrying(); }));
  EXPECT_FALSE(m_rec.endsRetrying.back()) << "no other attempt";
  EXPECT_EQ(m_rec.stoppedOutOfOrder, 1);
  std::this_thread::sleep_for(1500ms);
  m_backend.RunPostedCalls();
  EXPECT_EQ(std::count(m_rec.states.begin(), m_rec.states.end(), kLinkConnected), 2);
  int traced = 0;
  for (const auto& line : m_rec.traces)
    if (line.find("réponse d'information à une détection") != std::string::npos) ++traced;
  EXPECT_EQ(traced, 2) << "each fault traced";
  EXPECT_TRUE(HasTrace("de nouveau : liaison arrêtée"));
  EXPECT_EQ(m_rec.received, std::vector<std::string>{"NFO:20 "}) << "the Ping's answer";
  CloseTimingLink();
}

// A peer that answers with another bib than the one sent (rimbo32's chip table, a relay member
// answered with his team's bib: a typed 41 answered as runner 42 while a typed 42 waits) makes
// the link connect again once; the lines then go one at a time, each written once the one
// before is answered, so that each answer is taken whatever it names, and no connection follows.
TEST_F(TimingLinkTest, AfterAnAnswerOutOfOrderTheLinesGoOneAtATime) {
  const std::vector<std::string> sent = {TimingLinkDetection(1, 41), TimingLinkDetection(2, 42),
                                         TimingLinkDetection(3, 43)};
  std::atomic<bool> secondWritten{false};
  Peer peer(3, [&](int fd, int index) {
    if (index == 2) {
      ADD_FAILURE() << "a third connection";
      return;
    }
    if (index == 0) {
      // Each answered with the next line's bib.
      ReadLines(fd, sent.size());
      SendText(fd, ResultNaming(42, "A") + "\r\n");
      ReadUntilClosed(fd);
      return;
    }
    for (int bib = 42; bib <= 44; ++bib) {
      ASSERT_EQ(ReadLines(fd, 1).size(), 1u);
      // Nothing more comes while this one waits for its answer.
      pollfd more{fd, POLLIN, 0};
      if (::poll(&more, 1, 300) > 0) secondWritten = true;
      SendText(fd, ResultNaming(bib, "A") + "\r\n");
    }
    ReadUntilClosed(fd);
  });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 0);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  for (const auto& line : sent) ASSERT_TRUE(SendTimingLinkLine(line));
  ASSERT_TRUE(WaitFor([&] { return m_rec.unanswered.size() == sent.size(); }));
  EXPECT_EQ(m_rec.unanswered, sent);
  ASSERT_TRUE(WaitFor([&] {
    return std::count(m_rec.states.begin(), m_rec.states.end(), kLinkConnected) == 2 &&
           IsTimingLinkConnected();
  }));
  // The window sends them again, at once: the link writes them one after the other.
  for (const auto& line : sent) ASSERT_TRUE(SendTimingLinkLine(line));
  ASSERT_TRUE(WaitFor([&] { return m_rec.taken == 3; }));
  EXPECT_FALSE(secondWritten) << "a line written while the one before waited";
  EXPECT_EQ(GetUnansweredDetectionCount(), 0);
  EXPECT_EQ(m_rec.received.size(), 3u);
  // Answered, the lines go as they come again: two written at once wait together.
  ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(4, 45)));
  ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(5, 46)));
  EXPECT_EQ(GetUnansweredDetectionCount(), 2);
  EXPECT_EQ(GetLastWrittenLine() - GetOldestUnansweredLine(), 1u) << "both written";
  EXPECT_EQ(m_rec.stoppedOutOfOrder, 0);
  EXPECT_EQ(std::count(m_rec.states.begin(), m_rec.states.end(), kLinkConnected), 2);
  CloseTimingLink();
}

// A result retires the oldest detection only when it does not name a later one: a server that
// skipped an answer is caught before its next answer retires the wrong detection (which would
// then be lost). A result naming no line waiting (a chip the competition's table turned into
// another bib) is the oldest's, as the order says.
TEST_F(TimingLinkTest, AResultNamingALaterDetectionRetiresNothing) {
  struct Case {
    std::string answer;
    bool taken;
    const char* why;
  };
  const Case kCases[] = {
      {ResultNaming(41, "A"), true, "the oldest's bib and detector"},
      {"RES:1 07\\x\\1\\10.000\\FRA\\10 km\\1\\1\\1\\0041\\DURAND\\Anne\\F\\SE\\Senior\\Club"
       "\\00:42:10\\A\\3\\\\\\",
       true, "the bib as rimbo32 writes it, leading zeros and all"},
      {ResultNaming(7, "A"), true, "a bib of no line waiting: a chip table's"},
      {ResultNaming(42, "A"), false, "the next line's: the oldest's answer was skipped"},
      {ResultNaming(43, "A"), false, "the third line's"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_rec.taken = 0;
    for (auto* lines : {&m_rec.received, &m_rec.unanswered, &m_rec.lines}) lines->clear();
    m_rec.states.clear();
    m_rec.endsRetrying.clear();
    const std::vector<std::string> sent = {TimingLinkDetection(1, 41), TimingLinkDetection(2, 42),
                                           TimingLinkDetection(3, 43)};
    Peer peer(2, [&](int fd, int index) {
      if (index == 0) {
        ReadLines(fd, sent.size());
        SendText(fd, c.answer + "\r\n");
      }
      ReadUntilClosed(fd);
    });
    StartTimingLinkThread("127.0.0.1", peer.Port(), 0);
    ASSERT_TRUE(WaitForState(kLinkConnected));
    for (const auto& line : sent) ASSERT_TRUE(SendTimingLinkLine(line));
    if (c.taken) {
      ASSERT_TRUE(WaitFor([&] { return m_rec.taken == 1; }));
      EXPECT_EQ(GetUnansweredDetectionCount(), 2);
      EXPECT_EQ(m_rec.received, std::vector<std::string>{c.answer});
    } else {
      // Every line stays to send, the fault traced, the connection made again.
      ASSERT_TRUE(WaitFor([&] { return m_rec.unanswered.size() == sent.size(); }));
      EXPECT_EQ(m_rec.unanswered, sent);
      EXPECT_EQ(m_rec.taken, 0);
      EXPECT_TRUE(m_rec.received.empty());
      EXPECT_TRUE(HasTrace("réponse à une autre détection que la plus ancienne"));
      ASSERT_TRUE(WaitFor([&] {
        return std::count(m_rec.states.begin(), m_rec.states.end(), kLinkConnected) == 2;
      }));
    }
    CloseTimingLink();
    m_backend.RunPostedCalls();
  }
}

TEST_F(TimingLinkTest, TheSendingSpeedIsLoggedEveryHundredSends) {
  Peer peer([](int fd) { ReadLines(fd, 1000); });
  StartTimingLinkThread("127.0.0.1", peer.Port(), 10);
  ASSERT_TRUE(WaitForState(kLinkConnected));
  const int32_t first = GetTimingLinkSendCount();
  auto speedLines = [&] {
    int count = 0;
    for (const auto& line : m_rec.traces)
      if (line.find("**** Vitesse d'envoi des 100 dernières détections : ") != std::string::npos)
        ++count;
    return count;
  };
  // The count runs over the program's life: these sends are 1 to 201 of this test's own.
  int expected = 0;
  for (int i = 1; i <= 201; ++i) {
    ASSERT_TRUE(SendTimingLinkLine(TimingLinkDetection(i, i)));
    if (first + i > 1 && (first + i - 1) % 100 == 0) ++expected;
    if (i % 50 == 0) std::this_thread::sleep_for(2ms);  // at least a millisecond between
  }
  EXPECT_EQ(speedLines(), expected);
  EXPECT_GE(expected, 2);
}

}  // namespace
