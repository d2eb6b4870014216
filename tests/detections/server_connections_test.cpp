// What every server of the program does with its connections, whatever it serves: a peer
// that floods it or never reads keeps nobody else waiting, the connections stay under the cap
// without keeping a new peer out where the server makes room, and an idle peer is probed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detections/captured_log.h"
#include "detections/loopback_client.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "platform/monotonic_clock.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using detection_test::WaitFor;
using Peer = detection_test::LoopbackClient;

// One server as these tests drive it.
struct ServerUnderTest {
  const char* name;
  bool (*start)(int port);
  void (*stop)();
  uint16_t (*port)();
  int32_t (*count)();
  int32_t cap;
  // At its cap the server closes its longest idle connection for the newcomer; otherwise the
  // newcomer is closed.
  bool makesRoom;
  // The server keeps a peer that sends it lines (it answers them); otherwise it closes it.
  bool keepsSenders;
  // The peer gets the `n`th line meant for it (an answer, a broadcast).
  bool (*served)(Peer& peer, int n);
  // Gives a peer that never reads a batch of work that ends up queued for it; false once none
  // of it is taken.
  bool (*feed)(Peer& slow);
  // A peer that never reads is held back and closed once the socket took none of what waits
  // for it for this long (on the steady clock); zero: closed once what waits passes its bound.
  std::chrono::milliseconds unreadLimit;
};

bool AnswersPing(Peer& peer, int /*n*/) { return peer.Ask("Ping\n") == "NFO:20 "; }

bool ReceivesBroadcast(Peer& peer, int n) {
  const std::string line = "Line " + std::to_string(n);
  BroadcastToResultMonitors(line);
  for (;;) {
    const std::optional<std::string> got = peer.ReadLine();
    if (!got) return false;
    if (*got == line) return true;
  }
}

// Each of these lines is answered with a line as long. The peer sends what its socket takes:
// once the server stops reading it, nothing. A line cut there joins the first of the next
// batch, which the server reads once its answers moved on: both stay under the longest line.
bool SendLongLines(Peer& slow) {
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += std::string(kMaxDetectionLine / 2 - 1, 'w') + "\n";
  return slow.SendWithoutWaiting(lines) > 0;
}

bool BroadcastLongLines(Peer& /*slow*/) {
  for (int i = 0; i < 200; ++i) BroadcastToResultMonitors(std::string(4000, 'r'));
  return true;
}

const ServerUnderTest kDetectionServer = {
    "DetectionServer",         StartDetectionServer,  StopDetectionServer, GetDetectionServerPort,
    GetDetectionClientCount,   kMaxDetectionClients,  true,                true,
    AnswersPing,               SendLongLines,         kDetectionUnfinishedLineLimit};
const ServerUnderTest kResultServer = {
    "ResultServer",         StartResultServer,  StopResultServer, GetResultServerPort,
    GetResultMonitorCount,  kMaxResultMonitors, false,            false,
    ReceivesBroadcast,      BroadcastLongLines, std::chrono::milliseconds(0)};

class ServerConnectionsTest : public ::testing::TestWithParam<ServerUnderTest> {
 protected:
  void SetUp() override {
    SetLogWindowOutput(&m_log);
    g_bLangFR = false;
    ASSERT_TRUE(Server().start(0));
    m_port = Server().port();
    ASSERT_NE(m_port, 0);
    StartDetectionProcessingThread();
  }
  void TearDown() override {
    StopDetectionProcessingThread();
    Server().stop();
    g_bLangFR = true;
    SetLogWindowOutput(nullptr);
  }
  const ServerUnderTest& Server() const { return GetParam(); }
  // Connects a peer (from the loopback address `from` when given: another host) and waits
  // until the server counts it.
  std::unique_ptr<Peer> Connect(const std::string& from = {}) {
    const int32_t before = Server().count();
    auto peer = from.empty() ? std::make_unique<Peer>(m_port)
                             : std::make_unique<Peer>(m_port, from.c_str());
    EXPECT_TRUE(WaitFor([&] { return Server().count() == before + 1; }));
    return peer;
  }
  bool Served(Peer& peer) { return Server().served(peer, ++m_nServed); }

  testkit::DataRoot m_root;
  CapturedLog m_log;
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
  CRimboDoc m_doc;
  uint16_t m_port = 0;
  int m_nServed = 0;
  // The steady clock a test installs, for the servers' threads until they stop (TearDown).
  std::optional<platform::ScopedMonotonicClock> m_steady;
};

// A peer that sends without pause is held back or closed; another peer is served all along.
TEST_P(ServerConnectionsTest, AFloodingPeerKeepsNobodyWaiting) {
  auto flood = Connect();
  auto steady = Connect();
  std::jthread sender([&] {
    std::string lines;
    for (int i = 0; i < 100'000; ++i) lines += "Ping\n";
    (void)flood->Send(lines);
  });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Served(*steady)) << i;
  sender.join();
  if (!Server().keepsSenders) {
    EXPECT_TRUE(flood->SeesEnd());
  }
  EXPECT_TRUE(WaitFor([&] { return Server().count() == (Server().keepsSenders ? 2 : 1); }));
  EXPECT_TRUE(Served(*steady));
}

// A peer that never reads is closed, once what waits for it passes its bound or once it stood
// unread for the limit; another peer is served all along.
TEST_P(ServerConnectionsTest, APeerThatNeverReadsIsClosedAndTheOtherIsServed) {
  m_steady.emplace();
  auto slow = Connect();
  auto other = Connect();
  for (int batch = 0; batch < 1000 && Server().count() == 2; ++batch) {
    const bool taken = Server().feed(*slow);
    ASSERT_TRUE(Served(*other)) << batch;
    // Nothing more arrives for the slow peer and the server takes none of its lines: held back.
    if (!taken && slow->WaitUntilSettled() && !Server().feed(*slow)) break;
  }
  if (Server().unreadLimit.count() > 0) {
    // Held back, not closed, however long the other is served; closed once the socket took
    // nothing for the limit.
    EXPECT_EQ(Server().count(), 2);
    m_steady->Clock().Advance(Server().unreadLimit / 2);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(Served(*other));
    EXPECT_EQ(Server().count(), 2);
    m_steady->Clock().Advance(Server().unreadLimit / 2);
    // Counted gone before the slow peer reads: a read would move what waits for it again. On a
    // slow run the server may still have handed the socket a last answer after the clock moved,
    // which starts the limit again: while it holds the peer, the clock moves on by the limit.
    EXPECT_TRUE(WaitFor([&] {
      if (Server().count() == 1) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      if (Server().count() != 1) m_steady->Clock().Advance(Server().unreadLimit);
      return false;
    }));
  }
  EXPECT_TRUE(slow->SeesEnd());
  EXPECT_TRUE(WaitFor([&] { return Server().count() == 1; }));
  EXPECT_TRUE(Served(*other));
}

// Idle connections from eight hosts fill every place: the count stays at the cap, the peer in
// use goes on, and a newcomer either takes the place of the longest idle one or is closed at
// once.
TEST_P(ServerConnectionsTest, ConnectionsStayUnderTheCap) {
  std::vector<std::unique_ptr<Peer>> peers;
  for (int32_t i = 0; i < Server().cap; ++i)
    peers.push_back(Connect("127.0.0." + std::to_string(1 + i % 8)));
  ASSERT_TRUE(Served(*peers[0]));
  for (size_t i = 1; i <= 3; ++i) {
    auto newcomer = std::make_unique<Peer>(m_port, "127.0.0.9");
    if (Server().makesRoom) {
      EXPECT_TRUE(Served(*newcomer)) << i;
      EXPECT_TRUE(peers[i]->SeesEnd()) << "the longest idle of those that never sent a line";
      peers[i] = std::move(newcomer);
    } else {
      EXPECT_TRUE(newcomer->SeesEnd()) << i;
      EXPECT_EQ(newcomer->Buffer(), "");
    }
    ASSERT_TRUE(WaitFor([&] { return Server().count() == Server().cap; }));
  }
  EXPECT_TRUE(Served(*peers[0]));
  EXPECT_TRUE(Served(*peers.back()));
  EXPECT_EQ(Server().count(), Server().cap);
}

// The timers of the established sockets whose local port is `port` and whose peer's is `peer`,
// as the kernel lists them ("02" for keep-alive probes), one a socket; nothing when the list
// cannot be read. The list is the whole machine's and is read in pieces while other sockets come
// and go, so a socket may be listed twice (it is counted once, by its inode) or missed on one
// reading.
std::optional<std::vector<std::string>> SocketTimers(uint16_t port, uint16_t peer) {
  char local[8];
  std::snprintf(local, sizeof local, ":%04X", static_cast<unsigned>(port));
  char remote[8];
  std::snprintf(remote, sizeof remote, ":%04X", static_cast<unsigned>(peer));
  std::map<std::string, std::string> timerByInode;
  bool read = false;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) continue;
    read = true;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
      char slot[16], from[64], to[64], state[8], queues[32], timer[32], retransmits[16], uid[16],
          timeout[16], inode[32];
      if (std::sscanf(line, "%15s %63s %63s %7s %31s %31s %15s %15s %15s %31s", slot, from, to,
                      state, queues, timer, retransmits, uid, timeout, inode) != 10)
        continue;
      const std::string address = from;
      const std::string other = to;
      if (std::string(state) == "01" && address.size() > 5 &&
          address.compare(address.size() - 5, 5, local) == 0 && other.size() > 5 &&
          other.compare(other.size() - 5, 5, remote) == 0)
        timerByInode[inode] = std::string(timer, 2);
    }
    std::fclose(file);
  }
  if (!read) return std::nullopt;
  std::vector<std::string> timers;
  for (const auto& [inode, timer] : timerByInode) timers.push_back(timer);
  return timers;
}

// An accepted connection probes its peer when idle, so that a peer that vanished without
// closing (cable pulled, computer off) does not stay counted.
TEST_P(ServerConnectionsTest, AcceptedConnectionsProbeAnIdlePeer) {
  auto peer = Connect();
  const std::vector<std::string> probing{"02"};
  std::optional<std::vector<std::string>> timers;
  const bool probed = WaitFor(
      [&] {
        timers = SocketTimers(m_port, peer->LocalPort());
        return !timers || *timers == probing;
      },
      std::chrono::seconds(5));
  if (!timers) GTEST_SKIP() << "the kernel's socket list cannot be read here";
  std::string seen;
  for (const std::string& timer : *timers) seen += timer + " ";
  EXPECT_TRUE(probed) << "the keep-alive timer runs; the server's end of the connection shows: "
                      << seen;
}

INSTANTIATE_TEST_SUITE_P(BothServers, ServerConnectionsTest,
                         ::testing::Values(kDetectionServer, kResultServer),
                         [](const ::testing::TestParamInfo<ServerUnderTest>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
