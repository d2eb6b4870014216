/*
 * Tests the TCP helpers and the wake event on real loopback sockets. Most tests start from a
 * Connection, which holds both ends in one process, and then drive one end while they watch the
 * other. Sends and receives may take less than asked, so the tests loop, with WaitForEvents
 * between the sends. The connect tests build their own listener, since there the connecting itself
 * is examined: several addresses, a refusal, an unknown name and a wake during the handshake.
 */
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "testkit/testkit.h"

namespace {

// A listening socket on a free loopback port, a client connected to it and the accepted end.
struct Connection {
  // Connecting before accepting works on a single thread, as the system completes the handshake in
  // the listener's queue. The accepted end is asked for as non-blocking, which the partial send
  // test relies on.
  Connection() {
    std::error_code error;
    listener = std::make_unique<platform::UniqueFd>(platform::ListenTcp(0, error));
    port = platform::GetLocalPort(listener->Get());
    client = std::make_unique<platform::UniqueFd>(platform::ConnectTcpLoopback(port, error));
    server = std::make_unique<platform::UniqueFd>(
        platform::AcceptTcp(listener->Get(), true, error, &peer));
  }
  // Held by pointer so that a test can close one end with reset() while the others stay open.
  std::unique_ptr<platform::UniqueFd> listener, client, server;
  uint16_t port = 0;
  std::string peer;
};

TEST(Sockets, AcceptedConnectionKnowsItsPeer) {
  Connection c;
  ASSERT_GE(c.server->Get(), 0);
  // rfind at position 0 is a "starts with" test. The port behind the colon is the client's own and
  // differs from run to run.
  EXPECT_EQ(c.peer.rfind("127.0.0.1:", 0), 0u) << c.peer;
}

TEST(Sockets, ListeningOnAPortInUseFailsAtBind) {
  Connection c;
  std::error_code error;
  platform::ListenStep step = platform::ListenStep::None;
  EXPECT_LT(platform::ListenTcp(c.port, error, &step), 0);
  EXPECT_EQ(step, platform::ListenStep::Bind);
  EXPECT_EQ(error.value(), EADDRINUSE);
}

TEST(Sockets, PartialSendsOfAFullBufferAreCompletedInOrder) {
  Connection c;
  std::string bytes(16 * 1024 * 1024, '\0');
  // The multiple of 7 repeats every 256 bytes, so i / 4096 shifts the pattern from block to block:
  // byte 0 is 0, byte 4096 is 1. A lost or swapped block then shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  std::error_code error;
  // Nobody reads yet: the non-blocking socket takes only what its buffers hold.
  const auto first = platform::SendSome(c.server->Get(), bytes, error);
  ASSERT_TRUE(first.has_value());
  EXPECT_GT(*first, 0u);
  EXPECT_LT(*first, bytes.size());
  std::string received;
  std::thread reader([&] {
    std::vector<char> chunk(65536);
    std::error_code readError;
    // Stops at the byte count, because the server end stays open and no end of stream would come.
    // The test's thread reads `received` after the join, so it needs no lock.
    while (received.size() < bytes.size()) {
      const auto got = platform::ReceiveSome(c.client->Get(), chunk.data(), chunk.size(), readError);
      if (!got || *got == 0) return;
      received.append(chunk.data(), *got);
    }
  });
  size_t sent = *first;
  while (sent < bytes.size()) {
    std::vector<platform::PollEntry> entries = {{.fd = c.server->Get(), .wantWrite = true}};
    ASSERT_GE(platform::WaitForEvents(entries, 20000, error), 0);
    // Goes on exactly where the last send stopped; starting from any other offset would repeat or
    // skip bytes.
    const auto more = platform::SendSome(c.server->Get(), std::string_view(bytes).substr(sent), error);
    ASSERT_TRUE(more.has_value()) << error.message();
    sent += *more;
  }
  reader.join();
  // A plain comparison, so that a failure does not print 16 MB twice.
  EXPECT_TRUE(received == bytes);
}

TEST(Sockets, SendingToAPeerThatLeftFailsWithoutKillingTheProgram) {
  Connection c;
  c.client.reset();
  std::error_code error;
  // The first sends may still be taken; soon the connection is known to be gone. Without
  // MSG_NOSIGNAL the process would die of SIGPIPE here.
  bool failed = false;
  for (int i = 0; i < 1000 && !failed; ++i) {
    std::vector<platform::PollEntry> entries = {{.fd = c.server->Get(), .wantWrite = true}};
    platform::WaitForEvents(entries, 1000, error);
    failed = !platform::SendSome(c.server->Get(), std::string(4096, 'x'), error).has_value();
  }
  EXPECT_TRUE(failed);
  // Which of the two comes depends on whether the send meets the peer's reset first or a
  // connection already marked as closed.
  EXPECT_TRUE(error.value() == EPIPE || error.value() == ECONNRESET) << error.message();
  EXPECT_FALSE(platform::SendAll(c.server->Get(), "more", error));
}

TEST(Sockets, AWakeEventEndsAWaitAndIsClearedAfter) {
  platform::WakeEvent wake;
  ASSERT_TRUE(wake.IsValid());
  std::vector<platform::PollEntry> entries = {{.fd = wake.Fd(), .wantRead = true}};
  std::error_code error;
  EXPECT_EQ(platform::WaitForEvents(entries, 0, error), 0);
  std::thread signaller([&wake] {
    // Two signals before one Clear(): the last wait below proves that a single Clear() takes back
    // both.
    wake.Signal();
    wake.Signal();
  });
  EXPECT_EQ(platform::WaitForEvents(entries, 20000, error), 1);
  signaller.join();
  EXPECT_TRUE(entries[0].readable);
  wake.Clear();
  EXPECT_EQ(platform::WaitForEvents(entries, 0, error), 0);
}

TEST(Sockets, AReaderSeesTheEndOfTheStream) {
  Connection c;
  std::error_code error;
  ASSERT_TRUE(platform::SendAll(c.server->Get(), "ab", error));
  // Bytes sent before the shutdown still arrive; the reader gets them first and then a count of 0.
  // They may come in pieces, hence the loop.
  platform::ShutdownSocket(c.server->Get());
  char buffer[8];
  std::string got;
  for (;;) {
    const auto n = platform::ReceiveSome(c.client->Get(), buffer, sizeof buffer, error);
    ASSERT_TRUE(n.has_value());
    if (*n == 0) break;
    got.append(buffer, *n);
  }
  EXPECT_EQ(got, "ab");
}

}  // namespace

namespace {

// "localhost" gives ::1 first; a server listening on IPv4 only is reached on the next address.
TEST(Sockets, ConnectingByNameTriesEachAddressInTurn) {
  std::error_code error;
  platform::UniqueFd listener(platform::ListenTcp(0, error));
  const uint16_t port = platform::GetLocalPort(listener.Get());
  platform::WakeEvent wake;
  platform::UniqueFd client(platform::ConnectTcp("localhost", port, 2, &wake, error));
  ASSERT_GE(client.Get(), 0) << error.message();
  std::string peer;
  platform::UniqueFd server(platform::AcceptTcp(listener.Get(), false, error, &peer));
  ASSERT_GE(server.Get(), 0);
  EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u) << peer;
  // The socket given back is blocking: a whole line leaves with one call.
  ASSERT_TRUE(platform::SendAll(client.Get(), "GetMode()\r\n", error));
  char text[16] = {};
  // "GetMode()" is 9 characters and the line end 2, so 11 bytes. A failed receive counts as 0 and
  // fails the check.
  EXPECT_EQ(platform::ReceiveSome(server.Get(), text, sizeof text, error).value_or(0), 11u);

  // Nobody listening: refused at once.
  const uint16_t closedPort = port;
  // Assigning an empty descriptor closes the listener, so the port now refuses connections.
  listener = platform::UniqueFd();
  error.clear();
  EXPECT_EQ(platform::ConnectTcp("127.0.0.1", closedPort, 2, nullptr, error), -1);
  EXPECT_EQ(error, std::errc::connection_refused);
  // The .invalid domain is reserved and never resolves, so this fails at the name, before any
  // connection.
  EXPECT_EQ(platform::ConnectTcp("no-such-host.invalid", 8283, 2, nullptr, error), -1);
}

}  // namespace

namespace {

// The peer never completes the handshake: closing the link must not wait for the attempt's
// time-out. The wake comes while the attempt waits for its answer.
TEST(Sockets, AWakeEndsAConnectAttemptThatWaitsForItsHandshake) {
  testkit::FullBacklogListener peer;
  platform::WakeEvent wake;
  std::error_code error;
  // `error` is written on the attempt's thread; it is read after get(), when that thread has
  // finished with it.
  auto attempt = std::async(std::launch::async, [&] {
    return platform::ConnectTcp("127.0.0.1", peer.Port(), 60, &wake, error);
  });
  // Without this wait the wake could come before the attempt has begun its handshake, and the test
  // would check another case.
  ASSERT_TRUE(peer.WaitForWaitingAttempt(std::chrono::seconds(20)));
  EXPECT_EQ(attempt.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the attempt waits for its answer";
  wake.Signal();
  ASSERT_EQ(attempt.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "ended by the wake, not by its 60 s time-out";
  EXPECT_EQ(attempt.get(), -1);
  EXPECT_EQ(error, std::errc::operation_canceled);
  EXPECT_FALSE(peer.WaitForWaitingAttempt(std::chrono::milliseconds(0)))
      << "the attempt's socket is gone";
}

}  // namespace
