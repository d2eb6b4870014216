// rimbo32's detection link under a stranger's attack on the timing network, as the real program
// runs it: its port on loopback, strangers from other loopback addresses (127.0.0.2 ...), the
// real Vantorix connected beside them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/startup_tables.h"
#include "detections/servers.h"
#include "vantorix_fixture.h"

namespace rimbo_process_test {
namespace {

class DetectionLinkProcess : public VantorixBeside {
 protected:
  // rimbo32 on a competition of `runners` runners on detector 31, started at midnight.
  pid_t StartOnRace(int32_t runners) {
    const fs::path race = m_work.Path() / "race.zel";
    InitStartupTables();
    SaveRaceOnDetector31(race, "Course de la Vallée", 0, runners);
    if (::testing::Test::HasFatalFailure()) return -1;
    const pid_t rimbo = StartRimbo("rimbo", {race.string()});
    if (rimbo > 0 && !Eventually([&] { return Listens(m_detectPort); })) return -1;
    return rimbo;
  }

  // The size of rimbo32's run logs together.
  uintmax_t LogBytes() const {
    uintmax_t size = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(LogFolder(), ec))
      if (entry.is_regular_file()) size += entry.file_size();
    return size;
  }
};

// 32 connections from each of eight addresses fill every place, each with a detection: the same
// passing over and over, then a new bib each (a runner created for each). Neither makes a
// timing program of more than a handful of them: the real Vantorix, connected before its first
// finisher, keeps its link and its bibs are taken, and newcomers from the computer itself and
// from an address holding no connection get in.
TEST_F(DetectionLinkProcess, StrangersFillingThePlacesNeverCloseTheTimingProgram) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  WriteKestrumSettings(m_detectPort);
  const pid_t rimbo = StartOnRace(600);
  ASSERT_GT(rimbo, 0) << AllLogs();
  pid_t timing = -1;
  const std::string window = StartConnectedVantorix(timing);
  ASSERT_FALSE(window.empty());

  const struct {
    const char* why;
    std::string (*line)(int);
    const char* bibKeys;
  } kFloods[] = {
      {"the same passing over and over",
       [](int) { return std::string("AddDozClock(1 31 5 12:00:00.00)\n"); }, "3 Return"},
      {"a new bib each",
       [](int i) { return "AddDozClock(1 31 " + std::to_string(1000 + i) + " 12:00:00.00)\n"; },
       "1 2 Return"},
  };
  size_t accepted = 0;
  for (const auto& flood : kFloods) {
    SCOPED_TRACE(flood.why);
    std::vector<std::unique_ptr<DetectionClient>> strangers;
    for (int i = 0; i < 256; ++i) {
      const std::string from = "127.0.0." + std::to_string(2 + i % 8);
      strangers.push_back(std::make_unique<DetectionClient>(m_detectPort, from.c_str()));
      const auto answer = strangers.back()->Ask(flood.line(i));
      ASSERT_TRUE(answer) << from << " " << i;
      ASSERT_EQ(answer->rfind("RES:", 0), 0u) << *answer;
    }
    for (const char* from : {"127.0.0.1", "127.0.0.10", "127.0.0.1"}) {
      DetectionClient newcomer(m_detectPort, from);
      EXPECT_EQ(newcomer.Ask("Ping\n"), "NFO:20 ") << from;
    }
    ASSERT_TRUE(PressKeys(window, flood.bibKeys));
    ++accepted;
    EXPECT_TRUE(Eventually([&] { return Accepted() == accepted; })) << KestrumLog();
  }
  EXPECT_FALSE(KestrumLogged("Perte de connexion directe")) << KestrumLog();
  EXPECT_EQ(Connections(), 1u) << "one connection all along";
  ExpectEndOnRequest(timing);
  ExpectEndOnRequest(rimbo);
  EXPECT_EQ(LoggedCount("Connexion de 127.0.0."), 0u) << "nobody refused\n" << LogTail();
}

// Strangers, each from a loopback address of its own, fill every place and ping while the real
// Vantorix waits for its first finisher: those past the places are refused, and Vantorix keeps
// its link, its bib taken. Its link made again (its box unticked,
// a stranger taking the place it left, its box ticked), it takes a stranger's place and keeps
// it while more strangers come: its next bib is taken too.
TEST_F(DetectionLinkProcess, StrangersFromManyAddressesNeverCloseTheWaitingTimingProgram) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  WriteKestrumSettings(m_detectPort);
  const pid_t rimbo = StartOnRace(20);
  ASSERT_GT(rimbo, 0) << AllLogs();
  pid_t timing = -1;
  const std::string window = StartConnectedVantorix(timing);
  ASSERT_FALSE(window.empty());
  std::vector<std::unique_ptr<DetectionClient>> strangers;
  // The next stranger, from an address of its own: whether its ping is answered (it got a place).
  const auto strangerComes = [&] {
    const size_t n = strangers.size();
    const std::string from =
        "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
    strangers.push_back(std::make_unique<DetectionClient>(m_detectPort, from.c_str()));
    return strangers.back()->Ask("Ping\n").has_value();
  };
  size_t placed = 0;
  for (int i = 0; i < 300; ++i) placed += strangerComes();
  EXPECT_EQ(placed, static_cast<size_t>(kMaxDetectionClients - 1)) << "Vantorix holds one place";
  // The strangers with a place ping again: Vantorix is now the longest idle.
  for (size_t i = 0; i < placed; ++i) EXPECT_EQ(strangers[i]->Ask("Ping\n"), "NFO:20 ") << i;
  ASSERT_TRUE(PressKeys(window, "3 Return"));
  EXPECT_TRUE(Eventually([&] { return Accepted() == 1; })) << KestrumLog();
  EXPECT_FALSE(KestrumLogged("Perte de connexion directe")) << KestrumLog();

  ASSERT_TRUE(ClickConnectionBox(window));
  ASSERT_TRUE(Eventually([&] { return KestrumLogged("+ Déconnexion de Rimbo"); })) << KestrumLog();
  EXPECT_TRUE(Eventually([&] { return strangerComes(); })) << "the place Vantorix left";
  ASSERT_TRUE(ClickConnectionBox(window));
  EXPECT_TRUE(Eventually([&] { return KestrumLogCount("$$$ Liste des détecteurs") == 2; }))
      << KestrumLog();
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(strangerComes()) << i;
  ASSERT_TRUE(PressKeys(window, "1 2 Return"));
  EXPECT_TRUE(Eventually([&] { return Accepted() == 2; })) << KestrumLog();
  EXPECT_FALSE(KestrumLogged("Perte de connexion directe")) << KestrumLog();
  EXPECT_EQ(Connections(), 2u) << KestrumLog();
  ExpectEndOnRequest(timing);
  ExpectEndOnRequest(rimbo);
}

// A stranger that floods the link with lines of its own making writes a bounded log: unknown
// commands of 4,000 bytes from one connection and from connections made one after another,
// lines without end from hundreds of connections, and connections that each give a detection
// that stores something, each written up to its budget for the address and the minute, cut to
// a few hundred bytes.
TEST_F(DetectionLinkProcess, AFloodingStrangerWritesABoundedLog) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const pid_t rimbo = StartOnRace(20);
  ASSERT_GT(rimbo, 0) << AllLogs();
  {
    DetectionClient probe(m_detectPort, "127.0.0.9");
    ASSERT_EQ(probe.Ask("Ping\n"), "NFO:20 ");
  }
  ASSERT_TRUE(Eventually([&] { return Logged("(127.0.0.9)"); })) << LogTail();
  const uintmax_t before = LogBytes();
  const std::string filler(3990, 'y');
  {
    SCOPED_TRACE("2,000 unknown commands on one connection");
    DetectionClient flood(m_detectPort, "127.0.0.2");
    // A hundred at a time, their answers read: unread answers beyond 1 MB close a connection.
    for (int block = 0; block < 20; ++block) {
      std::string lines;
      for (int i = 0; i < 100; ++i)
        lines += "Inconnu" + std::to_string(10000 + block * 100 + i) + filler + "\n";
      ASSERT_TRUE(flood.Send(lines));
      ASSERT_TRUE(flood.ReadAnswers(100)) << block;
    }
  }
  {
    SCOPED_TRACE("500 connections one after another, an unknown command each");
    for (int i = 0; i < 500; ++i) {
      DetectionClient cycle(m_detectPort, "127.0.0.3");
      ASSERT_TRUE(cycle.Ask("Cycle" + std::to_string(i) + filler + "\n")) << i;
    }
  }
  {
    SCOPED_TRACE("300 connections, 5,000 bytes without a line end each");
    const std::string overlong(5000, 'z');
    for (int i = 0; i < 300; ++i) {
      DetectionClient cycle(m_detectPort, "127.0.0.4");
      ASSERT_TRUE(cycle.Send(overlong));
      ASSERT_TRUE(cycle.SeesEnd()) << i;
    }
  }
  {
    SCOPED_TRACE("200 connections, a runner created by each");
    for (int i = 0; i < 200; ++i) {
      DetectionClient cycle(m_detectPort, "127.0.0.5");
      const auto answer = cycle.Ask("AddDozClock(1 31 " + std::to_string(1000 + i) +
                                    " 12:00:00.00)\n");
      ASSERT_TRUE(answer) << i;
      ASSERT_EQ(answer->rfind("RES:", 0), 0u) << *answer;
    }
  }
  // Every line is in the log once rimbo32 ended.
  ExpectEndOnRequest(rimbo);
  const uintmax_t grown = LogBytes() - before;
  // Each budget holds for a minute: a slow run may see two.
  const size_t minutes = 2;
  EXPECT_LE(LoggedCount("Commande inconnue : Inconnu"), minutes * 200) << LogTail();
  EXPECT_LE(LoggedCount("Commande inconnue : Cycle"), minutes * 200) << LogTail();
  EXPECT_GE(LoggedCount("lignes des commandes de 127.0.0.2 en une minute"), 1u) << LogTail();
  EXPECT_LE(LoggedCount("Ligne de plus de 4095 octets reçue de 127.0.0.4"), minutes) << LogTail();
  EXPECT_LE(LoggedCount("Système de détections déconnecté (127.0.0.5)"), minutes * 4)
      << LogTail();
  EXPECT_LE(LoggedCount("(127.0.0.5)"), minutes * 10) << LogTail();
  EXPECT_LT(grown, 1024u * 1024u) << "bytes of log for the whole flood";
  RecordProperty("log_bytes", static_cast<int>(grown));
}

// A stranger's lines that rimbo32 refuses count in its address's budget whatever their level:
// detections with times of its own making, chips in no table, starts of races nobody has, each
// one distinct (no repeat folded). The log grows by the budget of its minutes, and the start of
// the session stays in it: the program's start and the competition's opening.
TEST_F(DetectionLinkProcess, AStrangersRefusedLinesStayWithinItsBudget) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const pid_t rimbo = StartOnRace(20);
  ASSERT_GT(rimbo, 0) << AllLogs();
  ASSERT_TRUE(Eventually([&] { return Logged("Ouverture fichier"); })) << LogTail();
  const struct {
    const char* why;
    std::string (*line)(int);
  } kFloods[] = {
      {"times of its own making",
       [](int i) { return "AddDozClock(1 31 5 T" + std::to_string(100000 + i) + ")\n"; }},
      {"chips in no table",
       [](int i) { return "AddDozClock(1 31 Z" + std::to_string(100000 + i) + " 12:00:00)\n"; }},
      {"starts of races nobody has",
       [](int i) { return "StartRace(\"Course " + std::to_string(100000 + i) + "\" 12:00:00)\n"; }},
  };
  DetectionClient stranger(m_detectPort, "127.0.0.2");
  for (const auto& flood : kFloods) {
    SCOPED_TRACE(flood.why);
    // A hundred at a time, their answers read.
    for (int block = 0; block < 20; ++block) {
      std::string lines;
      for (int i = 0; i < 100; ++i) lines += flood.line(block * 100 + i);
      ASSERT_TRUE(stranger.Send(lines));
      ASSERT_TRUE(stranger.ReadAnswers(100)) << block;
    }
  }
  // Every line is in the log once rimbo32 ended.
  ExpectEndOnRequest(rimbo);
  // Each budget holds for a minute: a slow run may see two.
  const size_t minutes = 2;
  const size_t written = LoggedCount("Temps invalide <") +
                         LoggedCount("non trouvée dans la table de correspondance") +
                         LoggedCount("StartRace: ");
  EXPECT_LE(written, minutes * 200) << LogTail();
  EXPECT_GE(LoggedCount("lignes des commandes de 127.0.0.2 en une minute"), 1u) << LogTail();
  EXPECT_EQ(LoggedCount(">>> Démarrage de"), 1u) << "the program's start";
  EXPECT_EQ(LoggedCount("Ouverture fichier"), 1u) << "the competition's opening";
}

// 96 connections of strangers from six addresses send unknown commands, each answered five
// times as long as it is (every tab written "<tab>"), and never read: rimbo32's memory stays
// within a bound all along, a client that reads is answered and its detection taken meanwhile, a
// stranger that starts reading gets every answer in order, and once the strangers left the
// memory goes back to the system.
TEST_F(DetectionLinkProcess, StrangersThatNeverReadHoldBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the checked builds' allocator keeps what is freed";
#endif
  constexpr int kStrangers = 96;
  constexpr int kLines = 600;
  const pid_t rimbo = StartOnRace(20);
  ASSERT_GT(rimbo, 0) << AllLogs();
  DetectionClient reader(m_detectPort, "127.0.0.9");
  ASSERT_EQ(reader.Ask("Ping\n"), "NFO:20 ");
  ASSERT_TRUE(WaitProcessIdle(rimbo));
  const int64_t before = ResidentKb(rimbo);
  ASSERT_GT(before, 0);

  const std::string tabs(4080, '\t');
  std::string batch;
  for (int i = 0; i < kLines; ++i) batch += "Muet" + std::to_string(10000 + i) + tabs + "\n";
  const size_t lineBytes = batch.size() / kLines;
  std::vector<std::unique_ptr<DetectionClient>> strangers;
  std::vector<size_t> sent;
  for (int i = 0; i < kStrangers; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i % 6);
    strangers.push_back(std::make_unique<DetectionClient>(m_detectPort, from.c_str()));
    // What its socket takes: rimbo32 reads no more of a stranger whose answers wait.
    sent.push_back(strangers.back()->SendWithoutWaiting(batch));
  }
  ASSERT_GE(sent[0], 300 * lineBytes);
  // Until the answers that reach the strangers stay the same for a second.
  int64_t most = before;
  size_t last = 0;
  int same = 0;
  ASSERT_TRUE(Eventually([&] {
    most = std::max(most, ResidentKb(rimbo));
    size_t arrived = 0;
    for (const auto& stranger : strangers) arrived += stranger->Unread();
    same = arrived == last ? same + 1 : 0;
    last = arrived;
    std::this_thread::sleep_for(200ms);
    return same >= 5;
  }));
  EXPECT_EQ(reader.Ask("Ping\n"), "NFO:20 ");
  const auto answer = reader.Ask("AddDozClock(1 31 5 12:00:00.00)\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->rfind("RES:", 0), 0u) << *answer;
  {
    SCOPED_TRACE("a stranger that starts reading gets every answer, in order");
    DetectionClient& late = *strangers[0];
    std::jthread rest([&] { EXPECT_TRUE(late.Send(std::string_view(batch).substr(sent[0]))); });
    for (int i = 0; i < kLines; ++i) {
      const auto line = late.ReadLine(kDeadline);
      ASSERT_TRUE(line) << i;
      ASSERT_EQ(line->rfind("ERR:103 Muet" + std::to_string(10000 + i) + "<tab>", 0), 0u) << i;
      if (i % 50 == 0) most = std::max(most, ResidentKb(rimbo));
    }
  }
  // The answers held for them all (16 MB), the lines queued (8 MB), a share of each and a read
  // buffer for every stranger: some 50 MB.
  most = std::max(most, ResidentKb(rimbo));
  EXPECT_LT(most - before, 80 * 1024) << "kB grown while the strangers never read";
  RecordProperty("grown_kb", static_cast<int>(most - before));
  strangers.clear();
  // What was held for them is freed and given back to the system.
  int64_t now = 0;
  EXPECT_TRUE(Eventually([&] { return (now = ResidentKb(rimbo)) - before < 4 * 1024; }))
      << now - before << " kB held after the strangers left, " << most - before << " at most";
  RecordProperty("left_kb", static_cast<int>(now - before));
  EXPECT_EQ(reader.Ask("Ping\n"), "NFO:20 ");
  ExpectEndOnRequest(rimbo);
}

}  // namespace
}  // namespace rimbo_process_test
