// The keyboard and the pointer of the timing program belong to the timekeeper: bibs typed key by
// key while the link lives its own life (answers that refuse or come out of order, the resend of
// the stored ones, a connection made again by itself) reach rimbo32 as typed, the question to
// send the stored detections waits on the link's bar for a click and takes no key, and the
// replay window, once closed, gives the main window the keyboard back. Vantorix runs as its own process on the test's display; rimbo32's detection
// server is played by the test on loopback (link_stand_in.h), which answers as it is told.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "link_stand_in.h"
#include "vantorix_fixture.h"

namespace rimbo_process_test {
namespace {

class VantorixKeys : public VantorixBeside {
 protected:
  // Vantorix started on the stand-in's port (`settings`: more of its settings file) and
  // connected with its box clicked; its window.
  std::string StartConnected(LinkStandIn& server, const std::string& settings = {}) {
    testkit::WriteFile(m_data.Path() / "Taluvek/Vantorix/Vantorix.ini",
                       "[DirectConnection]\r\nPort=" + std::to_string(server.Port()) +
                           "\r\nReconnectSeconds=1\r\n[Settings]\r\nLogFileLevel=100\r\n" +
                           settings);
    m_timing = StartProgram("Vantorix", "vantorix");
    EXPECT_GT(m_timing, 0);
    const std::string window = WaitWindow(m_timing, "^Vantorix$");
    EXPECT_FALSE(window.empty());
    if (window.empty()) return {};
    EXPECT_TRUE(ClickConnectionBox(window));
    // The six requests of a connection are answered before a bib is typed.
    EXPECT_TRUE(Eventually([&] { return server.Requests() >= 6; })) << KestrumLog();
    EXPECT_TRUE(Eventually([&] { return KestrumLogCount(">>> NFO:20") >= 6; })) << KestrumLog();
    return window;
  }

  // A modal box Vantorix shows over its window (one that takes keys), when it shows one.
  std::string ModalBox(const std::string& window) {
    for (const std::string& w : Windows(m_timing, "^Vantorix$"))
      if (w != window && IsModalBox(w)) return w;
    return {};
  }

  // The link's bar beside the direct connection's button, when Vantorix shows it.
  std::string LinkBar() { return VantorixBeside::LinkBar(m_timing); }

  // Bibs typed key by key, `keyMs` between two keys and `gapMs` after each Return, into
  // whatever holds the keyboard.
  bool TypeBibs(const std::vector<std::string>& bibs, int keyMs, int gapMs) {
    for (const std::string& bib : bibs) {
      std::string keys;
      for (const char digit : bib) keys += std::string(1, digit) + " ";
      if (!TypeKeys(keys + "Return", keyMs)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    return true;
  }

  // The bibs of the detections Vantorix recorded, as its run detection file keeps them.
  std::vector<std::string> RecordedBibs() const {
    std::vector<std::string> bibs;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(m_data.Path() / "Taluvek/Vantorix/logfiles", error)) {
      if (entry.path().extension() != ".dat") continue;
      std::istringstream lines(testkit::ReadFile(entry.path()));
      for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 3 && std::getline(fields, field, '\t'); ++i) {
        }
        if (!field.empty()) bibs.push_back(field);
      }
    }
    return bibs;
  }

  // A click of the left button at a point of a window given as shares of its width and height.
  bool ClickShare(const std::string& window, double x, double y) {
    const std::optional<Picture> shown = Grab(window);
    return shown && ClickIn(window, static_cast<int>(shown->width * x),
                            static_cast<int>(shown->height * y));
  }

  static bool Holds(const std::vector<std::string>& bibs, const std::string& bib) {
    return std::find(bibs.begin(), bibs.end(), bib) != bibs.end();
  }

  pid_t m_timing = -1;
};

// A key every quarter second, as a timekeeper types a bib read off a runner.
constexpr int kKeyMs = 250;

// Refusals and resends reach the window between two keys of a bib: the digits typed before
// stay, the next key goes after them, and the bib recorded and sent is the one typed.
TEST_F(VantorixKeys, BibsTypedThroughRefusalsAndResendsAreTheBibsSent) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  LinkStandIn server;
  const std::string window = StartConnected(server);
  ASSERT_FALSE(window.empty());
  {
    SCOPED_TRACE("the answer 102 to bib 7 comes while 12 of 123 is typed");
    server.AnswerDetections(LinkStandIn::Answer::kHeld);
    ASSERT_TRUE(PressKeys(window, "7 Return", kKeyMs));
    ASSERT_TRUE(Eventually([&] { return Holds(server.Bibs(), "7"); })) << KestrumLog();
    ASSERT_TRUE(TypeKeys("1 2", kKeyMs));
    server.AnswerDetections(LinkStandIn::Answer::kNoRace);
    server.Release(LinkStandIn::Answer::kNoRace);
    ASSERT_TRUE(Eventually([&] { return KestrumLogCount(">>> ERR:102") >= 1; })) << KestrumLog();
    ASSERT_TRUE(TypeKeys("3 Return", kKeyMs));
    EXPECT_TRUE(Eventually([&] { return server.Bibs().size() >= 2; })) << KestrumLog();
    EXPECT_TRUE(Holds(server.Bibs(), "123")) << KestrumLog();
  }
  {
    SCOPED_TRACE("bib 7 offered again, and refused, while 45 of 456 is typed");
    const size_t refused = KestrumLogCount(">>> ERR:102");
    const size_t received = server.Bibs().size();
    ASSERT_TRUE(TypeKeys("4 5", kKeyMs));
    ASSERT_TRUE(Eventually([&] {
      return server.Bibs().size() > received && KestrumLogCount(">>> ERR:102") > refused;
    })) << KestrumLog();
    ASSERT_TRUE(TypeKeys("6 Return", kKeyMs));
    EXPECT_TRUE(Eventually([&] { return Holds(server.Bibs(), "456"); })) << KestrumLog();
  }
  // Every bib sent is one typed; each typed bib recorded once.
  for (const std::string& bib : server.Bibs())
    EXPECT_TRUE(bib == "7" || bib == "123" || bib == "456") << bib;
  EXPECT_TRUE(Eventually([&] { return RecordedBibs().size() >= 3; }));
  EXPECT_EQ(RecordedBibs(), (std::vector<std::string>{"7", "123", "456"}));
  ExpectEndOnRequest(m_timing);
}

// The connection made again by itself (the answers came out of order) with a detection to
// send again, while the timekeeper types the bibs of a bunch finish key by key: every bib typed
// is recorded, none taken by the question to send the stored detections. The question waits on
// the link's bar, which takes no key; a click on its "Oui" sends the stored one again.
TEST_F(VantorixKeys, BibsTypedThroughAnAutomaticReconnectionAreAllRecorded) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  LinkStandIn server;
  const std::string window = StartConnected(server);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Focus(window));
  struct Case {
    int keyMs;
    int gapMs;
    const char* stored;
    std::vector<std::string> bibs;
  };
  const Case kCases[] = {
      {200, 300, "501", {"502", "503", "504", "505", "506", "507", "508", "509"}},
      {250, 300, "701", {"702", "703", "704", "705", "706", "707", "708", "709"}},
      {150, 500, "801", {"802", "803", "804", "805", "806", "807", "808", "809"}},
  };
  std::vector<std::string> typed;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    const size_t connections = server.Connections();
    const size_t asked = KestrumLogCount(kResendOffered) + 1;
    server.AnswerDetections(LinkStandIn::Answer::kHeld);
    ASSERT_TRUE(TypeBibs({c.stored}, c.keyMs, c.gapMs));
    typed.push_back(c.stored);
    ASSERT_TRUE(Eventually([&] { return Holds(server.Bibs(), c.stored); })) << KestrumLog();
    // The answer out of order: Vantorix connects again by itself a second later, and asks
    // half a second after that, while the bibs are being typed.
    server.AnswerDetections(LinkStandIn::Answer::kTaken);
    server.Release(LinkStandIn::Answer::kInformation);
    ASSERT_TRUE(TypeBibs(c.bibs, c.keyMs, c.gapMs));
    typed.insert(typed.end(), c.bibs.begin(), c.bibs.end());
    EXPECT_GT(server.Connections(), connections) << "connected again while the bibs were typed";
    EXPECT_TRUE(ModalBox(window).empty()) << "a box that keys answer";
    EXPECT_TRUE(Eventually([&] { return RecordedBibs().size() >= typed.size(); }));
    EXPECT_EQ(RecordedBibs(), typed) << "every bib typed is recorded";
    // The question, on the bar: a click on "Oui" sends the stored ones (those typed while the
    // link was down too).
    std::string bar;
    ASSERT_TRUE(Eventually([&] {
      return !(bar = LinkBar()).empty() && KestrumLogCount(kResendOffered) >= asked;
    })) << KestrumLog();
    ASSERT_TRUE(SavePainted(bar, "vantorix-link-bar.png"));
    ASSERT_TRUE(ClickLinkBar(bar, true));
    EXPECT_TRUE(Eventually([&] {
      const std::vector<std::string> bibs = server.Bibs();
      return std::count(bibs.begin(), bibs.end(), c.stored) == 2;
    })) << KestrumLog();
    for (const std::string& bib : c.bibs)
      EXPECT_TRUE(Eventually([&] { return Holds(server.Bibs(), bib); })) << bib;
    EXPECT_TRUE(Eventually([&] { return LinkBar().empty(); })) << "nothing stored: the bar goes";
    ASSERT_TRUE(Focus(window));
  }
  for (const std::string& bib : server.Bibs())
    EXPECT_TRUE(std::find(typed.begin(), typed.end(), bib) != typed.end()) << bib;
  ExpectEndOnRequest(m_timing);
}

// rimbo32 answering each detection with the next one's bib (a chip table, a relay member
// answered with his team's bib) makes Vantorix connect again once; its lines then go one at a
// time, each answer taken whatever it names: no other connection, each detection sent twice at
// most. A peer that answers out of order again on the connection made for it stops the link:
// the bar tells it and stays until seen, every detection kept, and nothing connects by itself.
TEST_F(VantorixKeys, AnswersOutOfOrderNeverMakeTheLinkLoop) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  LinkStandIn server;
  const std::string window = StartConnected(server);
  ASSERT_FALSE(window.empty());
  {
    SCOPED_TRACE("a typed 41 answered as runner 42 while the typed 42 waits");
    server.AnswerDetections(LinkStandIn::Answer::kHeld);
    ASSERT_TRUE(PressKeys(window, "4 1 Return", kKeyMs));
    ASSERT_TRUE(TypeKeys("4 2 Return", kKeyMs));
    ASSERT_TRUE(Eventually([&] { return server.Bibs().size() == 2; })) << KestrumLog();
    server.AnswerDetections(LinkStandIn::Answer::kNextBib);
    server.Release(LinkStandIn::Answer::kNextBib);
    std::string bar;
    ASSERT_TRUE(Eventually([&] { return !(bar = LinkBar()).empty(); })) << KestrumLog();
    ASSERT_TRUE(Eventually([&] { return Connections() >= 2; })) << KestrumLog();
    // The question comes half a second after the connection.
    ASSERT_TRUE(Eventually([&] { return KestrumLogCount(kResendOffered) >= 1; })) << KestrumLog();
    ASSERT_TRUE(ClickLinkBar(bar, true));
    ASSERT_TRUE(Eventually([&] { return Accepted() >= 2; })) << KestrumLog();
    ASSERT_TRUE(PressKeys(window, "4 3 Return", kKeyMs));
    ASSERT_TRUE(Eventually([&] { return Accepted() >= 3; })) << KestrumLog();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(server.Connections(), 2u);
    EXPECT_EQ(server.Bibs(), (std::vector<std::string>{"41", "42", "41", "42", "43"}));
    EXPECT_TRUE(Eventually([&] { return LinkBar().empty(); }));
  }
  {
    SCOPED_TRACE("answered out of order again on the connection made for it");
    server.AnswerDetections(LinkStandIn::Answer::kHeld);
    ASSERT_TRUE(PressKeys(window, "5 1 Return", kKeyMs));
    ASSERT_TRUE(TypeKeys("5 2 Return", kKeyMs));
    ASSERT_TRUE(Eventually([&] { return server.Bibs().size() == 7; })) << KestrumLog();
    server.AnswerDetections(LinkStandIn::Answer::kInformation);
    server.Release(LinkStandIn::Answer::kInformation);
    ASSERT_TRUE(Eventually([&] { return Connections() >= 3; })) << KestrumLog();
    std::string bar;
    ASSERT_TRUE(Eventually([&] { return !(bar = LinkBar()).empty(); })) << KestrumLog();
    ASSERT_TRUE(Eventually([&] { return KestrumLogCount(kResendOffered) >= 2; })) << KestrumLog();
    ASSERT_TRUE(ClickLinkBar(bar, true));
    const std::string notice = "rimbo32 répond dans le désordre : liaison arrêtée, 2 détections "
                               "gardées";
    ASSERT_TRUE(Eventually([&] { return KestrumLogged(notice); })) << KestrumLog();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(server.Connections(), 3u) << "nothing connects by itself";
    const std::vector<std::string> sent = server.Bibs();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "51"), 2);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "52"), 1) << "one at a time";
    // The notice stays in sight, and takes no key: a bib typed is recorded.
    EXPECT_EQ(LinkBar(), bar);
    ASSERT_TRUE(PressKeys(window, "5 3 Return", kKeyMs));
    EXPECT_TRUE(Eventually([&] { return Holds(RecordedBibs(), "53"); }));
    EXPECT_EQ(LinkBar(), bar);
    ASSERT_TRUE(SavePainted(bar, "vantorix-link-stopped.png"));
    ASSERT_TRUE(ClickLinkBar(bar, false));  // "Vu"
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(LinkBar(), bar) << "the count of those kept stays";
  }
  EXPECT_EQ(RecordedBibs(), (std::vector<std::string>{"41", "42", "43", "51", "52", "53"}));
  ExpectEndOnRequest(m_timing);
}

// The replay window is modeless. Shown, then closed by "Fermer" or by Escape, also while a
// replay plays on, it gives the keyboard back to the main window, window manager or not: a bib
// typed next is recorded and sent (never a Return that opens the replay again), and a click on
// "Configuration..." opens its window.
TEST_F(VantorixKeys, TheReplayWindowClosedLeavesTheMainWindowWorking) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  LinkStandIn server;
  // A run file that plays, a line a second, for longer than the test.
  const fs::path runFile = m_work.Path() / "replay.doz";
  std::string lines;
  for (int i = 1; i <= 300; ++i)
    lines += std::to_string(i) + "\t31\t" + std::to_string(500 + i) + "\t1\t10:00:00.00\n";
  testkit::WriteFile(runFile, lines);
  const std::string window = StartConnected(
      server, "[Replay]\r\nReplayFile=" + runFile.string() + "\r\nReplayFreqMs=1000\r\n");
  ASSERT_FALSE(window.empty());
  m_windowClass = "Vantorix";
  struct Case {
    const char* why;
    bool play;     // "Jouer" clicked first: the replay plays on once the window is closed
    bool escape;   // closed by Escape, else by a click on "Fermer"
    const char* keys;
    const char* bib;
  };
  const Case kCases[] = {
      {"closed by Fermer", false, false, "1 1 Return", "11"},
      {"closed by Escape", false, true, "1 2 Return", "12"},
      {"closed by Escape while a replay plays", true, true, "1 3 Return", "13"},
      {"closed by Fermer while the replay plays on", false, false, "1 4 Return", "14"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string replay;
    for (int attempt = 0; attempt < 3 && replay.empty(); ++attempt) {
      // "Rejouer des fichiers de détections", in the column of the commands.
      ASSERT_TRUE(ClickShare(window, 0.82, 0.40));
      Eventually(
          [&] {
            for (const std::string& w : Windows(m_timing, "^Rejouer des fichiers de d"))
              if (w != window) replay = w;
            return !replay.empty();
          },
          20s);
    }
    ASSERT_FALSE(replay.empty()) << "the replay window";
    ASSERT_TRUE(SavePainted(replay, "vantorix-replay-window.png"));
    if (c.play) {
      const size_t before = server.Bibs().size();
      // "Jouer", under the list right of the information text.
      ASSERT_TRUE(ClickShare(replay, 0.64, 0.80));
      ASSERT_TRUE(Eventually([&] { return server.Bibs().size() >= before + 2; }))
          << KestrumLog();
    }
    if (c.escape) {
      ASSERT_TRUE(EscapeCloses(replay));
    } else {
      // "Fermer", under "Envoyer Suivante".
      ASSERT_TRUE(ClickShare(replay, 0.88, 0.95));
      ASSERT_TRUE(Eventually([&] { return !Showing(replay); }, 20s));
    }
    // The bib typed at once into whatever holds the keyboard: on a display without a window
    // manager nobody but the program gives it back to the main window.
    ASSERT_TRUE(TypeKeys(c.keys, kKeyMs));
    EXPECT_TRUE(Eventually([&] { return Holds(RecordedBibs(), c.bib); }, 20s))
        << "the bib typed in the main window";
    EXPECT_FALSE(Showing(replay)) << "opened again";
    EXPECT_TRUE(Eventually([&] { return Holds(server.Bibs(), c.bib); }, 20s)) << KestrumLog();
    std::string config;
    for (int attempt = 0; attempt < 3 && config.empty(); ++attempt) {
      // "Configuration..." at the top of the right-hand column.
      ASSERT_TRUE(ClickShare(window, 1060.0 / 1237, 38.0 / 580));
      Eventually(
          [&] {
            const std::vector<std::string> found = Windows(m_timing, "^Configuration$");
            if (!found.empty()) config = found.front();
            return !config.empty();
          },
          10s);
    }
    ASSERT_FALSE(config.empty()) << "the configuration window";
    ASSERT_TRUE(KeysCloseWindow(m_timing, config, "Escape", "^Configuration$"));
  }
  EXPECT_GE(server.Bibs().size(), 4u);
  ExpectEndOnRequest(m_timing);
}

}  // namespace
}  // namespace rimbo_process_test
