// The timing program beside rimbo32, both on the test's display with one data root and one
// runtime folder: rimbo32 starts it, a second start is refused, rimbo32 brings it to the front.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup_tables.h"
#include "document/rimbo_doc.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/sockets.h"
#include "vantorix_fixture.h"

namespace rimbo_process_test {
namespace {

class VantorixProcess : public VantorixBeside {
 protected:
  // A click of the left button at a point of the window given as fractions of its width and
  // height, the pointer moved there first.
  bool ClickAt(const std::string& window, double x, double y) {
    const std::optional<Picture> picture = Grab(window);
    if (!picture) return false;
    const fs::path out = m_work / "click.txt", err = m_work / "click.err";
    return RunTool({"xdotool", "mousemove", "--window", window,
                    std::to_string(static_cast<int>(picture->width * x)),
                    std::to_string(static_cast<int>(picture->height * y))},
                   out, err) == 0 &&
           RunTool({"xdotool", "click", "1"}, out, err) == 0;
  }

  // The box clicked again until the link is made a second time (the balloon that told the loss
  // may still stand over it: a click that did not connect is tried again); then the offer to send
  // the stored detections on the link's bar of `timing`, answered by a click on its "Oui" (the
  // bar's picture saved as `picture`).
  bool ConnectAgainAndSendTheStored(pid_t timing, const std::string& window,
                                    const std::string& picture = {}) {
    const size_t asked = KestrumLogCount(kResendOffered);
    if (!Eventually([&] {
          if (Connections() >= 2) return true;
          static_cast<void>(ClickConnectionBox(window));
          return Eventually([&] { return Connections() >= 2; }, 3s);
        })) {
      ADD_FAILURE() << KestrumLog();
      return false;
    }
    std::string bar;
    if (!Eventually([&] {
          bar = LinkBar(timing);
          return !bar.empty() && KestrumLogCount(kResendOffered) > asked;
        })) {
      ADD_FAILURE() << "the offer to send the stored detections";
      return false;
    }
    if (!picture.empty()) {
      EXPECT_TRUE(SavePainted(bar, picture));
    }
    return ClickLinkBar(bar, true);
  }

  // Where a window stands among the top-level windows, from the bottom; -1 when not there.
  int StackPlace(const std::string& window) {
    const fs::path out = m_work / "stack.txt";
    RunTool({"xwininfo", "-root", "-children"}, out, m_work / "stack.err");
    std::istringstream lines(testkit::ReadFile(out));
    std::vector<unsigned long> ids;
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("0x");
      if (at == std::string::npos || line.find("children") != std::string::npos) continue;
      if (line.find("Root window") != std::string::npos ||
          line.find("Parent window") != std::string::npos)
        continue;
      ids.push_back(std::stoul(line.substr(at), nullptr, 16));
    }
    // xwininfo lists the children from the top of the stack down.
    const unsigned long id = std::stoul(window);
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == id) return static_cast<int>(ids.size() - 1 - i);
    return -1;
  }
};

TEST_F(VantorixProcess, Rimbo32StartsItOnceAndBringsItToTheFront) {
  // rimbo32 starts the timing program; when rimbo32 ends first, the program comes to this
  // process, which can then read how it ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t rimbo = StartRimbo("rimbo");
  ASSERT_GT(rimbo, 0);
  const std::string main = MainWindowWithoutSplash(rimbo);
  ASSERT_FALSE(main.empty()) << "rimbo32's main window";

  SCOPED_TRACE("Ctrl+Shift+C starts Vantorix");
  std::vector<std::string> found;
  for (int attempt = 0; attempt < 3 && found.empty(); ++attempt) {
    ASSERT_TRUE(PressKeys(main, "ctrl+shift+c"));
    Eventually([&] { return !(found = VantorixWindows()).empty(); }, 20s);
  }
  ASSERT_EQ(found.size(), 1u) << "one window \"Vantorix\"";
  const std::string timing = found.front();
  const std::optional<pid_t> timingPid = PidOf(timing);
  ASSERT_TRUE(timingPid);
  m_children.push_back(*timingPid);
  m_windowClass = "Vantorix";
  EXPECT_TRUE(SavePainted(timing, "vantorix-main-window.png"));
  EXPECT_TRUE(Eventually([&] {
    return testkit::ReadFile(m_data.Path() / "Taluvek/Vantorix/logfiles/Vantorix.log")
               .find(" : Démarrage Vantorix - Version 4.30 - 2 jul 2o26\n") != std::string::npos;
  })) << "the start line in the log";

  {
    SCOPED_TRACE("a second Vantorix is told and ends after Return");
    const pid_t second = StartProgram("Vantorix", "second");
    ASSERT_GT(second, 0);
    const std::string box = WaitWindow(second, "^Vantorix$");
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(IsModalBox(box));
    ASSERT_TRUE(SavePainted(box, "vantorix-second-copy.png"));
    std::optional<int> end;
    for (int attempt = 0; attempt < 3 && !end; ++attempt) {
      static_cast<void>(PressKeys(box, "Return"));
      end = WaitExit(second, 20s);
    }
    EXPECT_EQ(end, std::optional<int>(0));
    EXPECT_EQ(VantorixWindows(), std::vector<std::string>{timing}) << "the first stays";
  }

  {
    SCOPED_TRACE("Ctrl+Shift+C again raises the first");
    ASSERT_EQ(RunTool({"xdotool", "windowraise", main}, m_work / "raise.out", m_work / "raise.err"),
              0);
    ASSERT_TRUE(Eventually([&] { return StackPlace(main) > StackPlace(timing); }, 10s))
        << "rimbo32 above Vantorix first";
    ASSERT_TRUE(PressKeys(main, "ctrl+shift+c"));
    EXPECT_TRUE(Eventually([&] { return StackPlace(timing) > StackPlace(main); }, 20s))
        << "Vantorix above rimbo32";
    EXPECT_EQ(VantorixWindows(), std::vector<std::string>{timing}) << "no second copy";
  }

  // rimbo32 ends; the timing program goes on, now a child of this process.
  ExpectCleanEnd(rimbo, "rimbo");
  {
    SCOPED_TRACE("Escape and Yes end Vantorix with 0");
    const std::string question = OpenNewModalBox([&] { return PressKeys(timing, "Escape"); });
    ASSERT_FALSE(question.empty()) << "the question to quit";
    std::optional<int> end;
    for (int attempt = 0; attempt < 3 && !end; ++attempt) {
      static_cast<void>(PressKeys(question, "Return"));
      end = WaitExit(*timingPid, 20s);
    }
    EXPECT_EQ(end, std::optional<int>(0));
  }
  EXPECT_NE(testkit::ReadFile(m_data.Path() / "Taluvek/Vantorix/Vantorix.ini")
                .find(std::string("SoftwareLocation=") + RIMBO_APPS_FOLDER + "\r\n"),
            std::string::npos);
}

// The window carries the program's icon (a stopwatch, 32 x 32), as the task bar and the window
// switcher show it.
TEST_F(VantorixProcess, ItsWindowCarriesTheProgramsIcon) {
  const pid_t pid = StartProgram("Vantorix", "vantorix");
  ASSERT_GT(pid, 0);
  const std::string window = WaitWindow(pid, "^Vantorix$");
  ASSERT_FALSE(window.empty());
  const fs::path out = m_work / "icon.txt";
  ASSERT_EQ(
      RunTool({"xprop", "-notype", "-id", window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"}, out,
              m_work / "icon.err"),
      0);
  // "_NET_WM_ICON = 32, 32, <pixels>": width and height, then one value a pixel.
  const std::string icon = testkit::ReadFile(out);
  EXPECT_EQ(icon.rfind("_NET_WM_ICON = 32, 32, ", 0), 0u) << icon.substr(0, 200);
  ExpectCleanEnd(pid, "vantorix");
}

// Ended by the session (SIGTERM), by Ctrl+C in the terminal that started it (SIGINT), or by
// that terminal closing (SIGHUP): the program ends with 0 and asks nothing, even with its own
// question to quit already on screen.
TEST_F(VantorixProcess, TheSessionsEndClosesItWithoutTheQuestion) {
  struct Case {
    int signal;
    bool questionOpen;
    const char* why;
  };
  const Case kCases[] = {
      {SIGTERM, false, "the session ends"},
      {SIGINT, false, "Ctrl+C in its terminal"},
      {SIGHUP, true, "its terminal closes while the question to quit waits"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const pid_t pid = StartProgram("Vantorix", "vantorix");
    ASSERT_GT(pid, 0);
    const std::string window = WaitWindow(pid, "^Vantorix$");
    ASSERT_FALSE(window.empty());
    if (c.questionOpen) {
      ASSERT_FALSE(OpenNewModalBox([&] { return PressKeys(window, "Escape"); }).empty())
          << "the question to quit";
    }
    ASSERT_EQ(kill(pid, c.signal), 0);
    EXPECT_EQ(WaitExit(pid, kDeadline), std::optional<int>(0)) << "no question holds it";
    const std::string err = testkit::ReadFile(m_work / "vantorix.err");
    EXPECT_EQ(WithoutToolkitMnemonicWarnings(err).find("assert"), std::string::npos) << err;
  }
}

// The replay window opened from the button 1018 "Rejouer des fichiers de détections" of a
// Vantorix started beside rimbo32: Play, Yes to the connection, and the file's passings, each
// once, reach rimbo32, whose copy kept at the session's end holds them.
TEST_F(VantorixProcess, TheReplayWindowSendsAFileToRimbo32) {
  InitStartupTables();
  const fs::path race = m_work.Path() / "race.zel";
  ASSERT_NO_FATAL_FAILURE(SaveRaceOnDetector31(race, "", 0, 3));
  // Out of order, bib 2 twice (its export line beside its run-file line).
  const fs::path replayFile = m_work.Path() / "replay.doz";
  testkit::WriteFile(replayFile,
                     "1\t31\t3\t1\t10:00:03.00\n2\t31\t1\t1\t10:00:01.00\n"
                     "3\t31\t2\t1\t10:00:02.00\n2\t31\t2\t1\t10:00:02.00\t1\r\n");
  // The first line leaves a second after Yes: the connection is up by then.
  testkit::WriteFile(m_data.Path() / "Taluvek/Vantorix/Vantorix.ini",
                     "[DirectConnection]\r\nPort=" + std::to_string(m_detectPort) +
                         "\r\n[Replay]\r\nReplayFile=" + replayFile.string() +
                         "\r\nReplayFreqMs=1000\r\n");

  const pid_t rimbo = StartRimbo("rimbo", {race.string()});
  ASSERT_GT(rimbo, 0);
  ASSERT_FALSE(WaitWindow(rimbo, "^race.zel - Rimbo$").empty())
      << testkit::ReadFile(m_work / "rimbo.err");
  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
  const pid_t timing = StartProgram("Vantorix", "vantorix");
  ASSERT_GT(timing, 0);
  m_windowClass = "Vantorix";
  const std::string main = WaitWindow(timing, "^Vantorix$");
  ASSERT_FALSE(main.empty());

  // 1018 stands in the column of the commands, a third of the way down.
  ASSERT_TRUE(SavePainted(main, "vantorix-main-window.png"));
  std::string replay;
  for (int attempt = 0; attempt < 3 && replay.empty(); ++attempt) {
    ASSERT_TRUE(ClickAt(main, 0.82, 0.40));
    replay = WaitWindow(timing, "^Rejouer des fichiers de d");
  }
  ASSERT_FALSE(replay.empty()) << "the replay window";
  ASSERT_TRUE(SavePainted(replay, "vantorix-replay-window.png"));
  // "Jouer", under the list right of the information text; Yes to the connection.
  const std::string question = OpenNewModalBox([&] { return ClickAt(replay, 0.64, 0.80); });
  ASSERT_FALSE(question.empty()) << "the question to connect";
  ASSERT_TRUE(PressKeys(question, "Return"));

  // Each line sent and answered, as the log of the timing program tells (">>> " and the answer).
  const fs::path log = m_data.Path() / "Taluvek/Vantorix/logfiles/Vantorix.log";
  const auto answers = [&] {
    const std::string text = testkit::ReadFile(log);
    size_t n = 0;
    for (size_t at = text.find(">>> RES:"); at != std::string::npos;
         at = text.find(">>> RES:", at + 1))
      ++n;
    return n;
  };
  EXPECT_TRUE(Eventually([&] { return answers() == 3; }, 30s)) << testkit::ReadFile(log);
  EXPECT_NE(testkit::ReadFile(log).find("Replay >>> AddDozClock(1\t31\t3\t1\t10:00:03.00)"),
            std::string::npos);
  EXPECT_EQ(testkit::ReadFile(log).find("Disconnected..."), std::string::npos);

  ExpectCleanEnd(timing, "vantorix");
  ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(rimbo));
  const fs::path copy = m_work.Path() / "race.recovered.zel";
  ASSERT_TRUE(fs::exists(copy));
  CRimboDoc reader;
  std::unique_ptr<CRimboDoc> received = reader.LoadDocument(copy.string());
  ASSERT_NE(received, nullptr);
  std::map<int32_t, size_t> passings;
  for (const auto& runner : received->GetRunnerList()) {
    passings[runner->m_nBib] = runner->m_passings.size();
    for (const auto& passing : runner->m_passings) EXPECT_EQ(passing->m_strDetector, "31");
  }
  EXPECT_EQ(passings, (std::map<int32_t, size_t>{{1, 1}, {2, 1}, {3, 1}}));
}

// A race timed with both programs: Vantorix connected to rimbo32, the bibs typed and sent, the
// link lost and found again, the detection typed meanwhile sent after the question, every bib
// once in rimbo32's competition. Then the window's context menu and the configuration.
TEST_F(VantorixProcess, BibsReachRimbo32AcrossALostConnection) {
  const fs::path race = m_work.Path() / "race.zel";
  InitStartupTables();
  ASSERT_NO_FATAL_FAILURE(SaveRaceOnDetector31(race, "Course de la Vallée", 0, 20));
  WriteKestrumSettings(m_detectPort);
  pid_t rimbo = StartRimbo("rimbo", {race.string()});
  ASSERT_GT(rimbo, 0);
  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));

  const pid_t timing = StartProgram("Vantorix", "vantorix");
  ASSERT_GT(timing, 0);
  const std::string window = WaitWindow(timing, "^Vantorix$");
  ASSERT_FALSE(window.empty());
  {
    SCOPED_TRACE("Connexion Directe, then 3 and 12");
    ASSERT_TRUE(ClickConnectionBox(window));
    ASSERT_TRUE(Eventually([&] { return KestrumLogged("+ Connexion à Rimbo effectuée"); }))
        << KestrumLog();
    ASSERT_TRUE(Eventually([&] { return KestrumLogged("$$$ Liste des détecteurs"); }));
    ASSERT_TRUE(PressKeys(window, "3 Return"));
    ASSERT_TRUE(Eventually([&] { return Accepted() == 1; })) << KestrumLog();
    ASSERT_TRUE(PressKeys(window, "1 2 Return"));
    ASSERT_TRUE(Eventually([&] { return Accepted() == 2; })) << KestrumLog();
    // The six requests of a connection, each answered.
    const std::string log = KestrumLog();
    for (const char* request : {"<<< GetMode()", "<<< GetCompetitionName()", "<<< GetFilename()",
                                "<<< GetVersion()", "<<< GetPrintableVersion()",
                                "<<< GetDetectorList()"})
      EXPECT_NE(log.find(request), std::string::npos) << request;
    for (const char* answer : {"$$$ Nom de la compétition", "$$$ Nom du fichier", "$$$ Version",
                               "$$$ Printable Version", "$$$ Liste des détecteurs"})
      EXPECT_NE(log.find(answer), std::string::npos) << answer;
    size_t received = 0;
    for (size_t at = log.find(">>> "); at != std::string::npos; at = log.find(">>> ", at + 1))
      ++received;
    EXPECT_GE(received, 8u) << "six answers and the two detections' statuses";
    const std::optional<Picture> shown = Grab(window, PictureFolder() + std::string("/vantorix-timing.png"));
    ASSERT_TRUE(shown);
    bool green = false;
    for (int y = 0; y < shown->height && !green; ++y)
      for (int x = 0; x < shown->width && !green; ++x) {
        const unsigned char* p = shown->At(x, y);
        green = p[0] == 0 && p[1] == 64 && p[2] == 0;
      }
    EXPECT_TRUE(green) << "the summary's accepted times in dark green";
  }
  const fs::path copy = m_work.Path() / "race.recovered.zel";
  {
    SCOPED_TRACE("rimbo32 ends; 7 is typed while the link is down");
    ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(rimbo));
    ASSERT_TRUE(Eventually([&] { return KestrumLogged("Rimbo : Perte de connexion directe !"); }))
        << KestrumLog();
    ASSERT_TRUE(fs::exists(copy));
    ASSERT_TRUE(PressKeys(window, "7 Return"));
    // Kept in the run detection file until it can be sent.
    ASSERT_TRUE(Eventually([&] {
      for (const auto& entry : fs::directory_iterator(m_data.Path() / "Taluvek/Vantorix/logfiles"))
        if (entry.path().extension() == ".dat" &&
            testkit::ReadFile(entry.path()).find("\t7\t") != std::string::npos)
          return true;
      return false;
    }));
  }
  {
    SCOPED_TRACE("rimbo32 again on its copy; the box clicked; Oui sends the stored one");
    rimbo = StartRimbo("rimbo-again", {copy.string()});
    ASSERT_GT(rimbo, 0);
    ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); })) << AllLogs();
    ASSERT_TRUE(ConnectAgainAndSendTheStored(timing, window, "vantorix-resend-question.png"));
    ASSERT_TRUE(Eventually([&] { return Accepted() == 3; })) << KestrumLog();
  }
  {
    SCOPED_TRACE("rimbo32 ends again: its copy holds 3, 12 and 7 once each");
    ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(rimbo));
    const fs::path second = m_work.Path() / "race.recovered.recovered.zel";
    ASSERT_TRUE(fs::exists(second)) << AllLogs();
    CRimboDoc reader;
    std::unique_ptr<CRimboDoc> recovered = reader.LoadDocument(second.string());
    ASSERT_NE(recovered, nullptr);
    std::map<int32_t, size_t> passings;
    for (const auto& runner : recovered->GetRunnerList())
      if (!runner->m_passings.empty()) passings[runner->m_nBib] = runner->m_passings.size();
    EXPECT_EQ(passings, (std::map<int32_t, size_t>{{3, 1}, {7, 1}, {12, 1}}));
  }
  {
    SCOPED_TRACE("the context menu's About, then the configuration");
    ASSERT_TRUE(Eventually([&] { return KestrumLogged("Rimbo : Perte de connexion directe !"); }));
    const std::optional<Picture> shown = Grab(window);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(ClickIn(window, shown->width - 4, shown->height - 4, 3));
    std::string about;
    ASSERT_TRUE(Eventually([&] {
      static_cast<void>(PressKeys(window, "Down Return"));
      const std::vector<std::string> found = Windows(timing, "^A propos de Vantorix$");
      if (!found.empty()) about = found.front();
      return !about.empty();
    }));
    EXPECT_TRUE(SavePainted(about, "vantorix-about.png"));
    ASSERT_TRUE(KeysCloseWindow(timing, about, "Return", "^A propos de Vantorix$"));

    // "Configuration..." at the top of the right-hand column (as drawn at 1237 x 580 pixels).
    ASSERT_TRUE(ClickIn(window, shown->width * 1060 / 1237, shown->height * 38 / 580));
    const std::string config = WaitWindow(timing, "^Configuration$");
    ASSERT_FALSE(config.empty());
    EXPECT_TRUE(SavePainted(config, "vantorix-configuration.png"));
    ASSERT_TRUE(KeysCloseWindow(timing, config, "Escape", "^Configuration$"));
  }
  ExpectEndOnRequest(timing);
}

// A restart in the middle of a race: rimbo32 killed while Vantorix is connected, two bibs typed
// while it is gone, rimbo32 started again with no file. The box checked again and the stored
// bibs sent: rimbo32 refuses them as "no race" (its competition is not open yet), Vantorix keeps
// them and offers the oldest again every five seconds; the timekeeper opens the competition
// (Ctrl+O) and both bibs reach their runners, each once.
TEST_F(VantorixProcess, BibsSentBeforeTheCompetitionIsOpenReachTheirRunnersOnce) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path race = m_work.Path() / "race.zel";
  InitStartupTables();
  ASSERT_NO_FATAL_FAILURE(SaveRaceOnDetector31(race, "Course de la Vallée", 0, 20));
  WriteKestrumSettings(m_detectPort);
  pid_t rimbo = StartRimbo("rimbo", {race.string()});
  ASSERT_GT(rimbo, 0);
  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
  const pid_t timing = StartProgram("Vantorix", "vantorix");
  ASSERT_GT(timing, 0);
  const std::string window = WaitWindow(timing, "^Vantorix$");
  ASSERT_FALSE(window.empty());
  {
    SCOPED_TRACE("connected, 3 taken; rimbo32 killed; 7 and 12 typed meanwhile");
    ASSERT_TRUE(ClickConnectionBox(window));
    ASSERT_TRUE(Eventually([&] { return KestrumLogged("$$$ Liste des détecteurs"); }))
        << KestrumLog();
    ASSERT_TRUE(PressKeys(window, "3 Return"));
    ASSERT_TRUE(Eventually([&] { return Accepted() == 1; })) << KestrumLog();
    ASSERT_EQ(kill(rimbo, SIGKILL), 0);
    EXPECT_EQ(WaitExit(rimbo, kDeadline), std::optional<int>(128 + SIGKILL));
    ASSERT_TRUE(Eventually([&] { return KestrumLogged("Rimbo : Perte de connexion directe !"); }))
        << KestrumLog();
    ASSERT_TRUE(PressKeys(window, "7 Return"));
    ASSERT_TRUE(PressKeys(window, "1 2 Return"));
  }
  pid_t again = -1;
  std::string main;
  {
    SCOPED_TRACE("rimbo32 again with no file; the stored bibs refused as no race, kept");
    again = StartRimbo("rimbo-again");
    ASSERT_GT(again, 0);
    main = MainWindowWithoutSplash(again);
    ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "rimbo-again.err");
    ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); })) << AllLogs();
    ASSERT_TRUE(ConnectAgainAndSendTheStored(timing, window));
    ASSERT_TRUE(Eventually([&] { return KestrumLogCount(">>> ERR:102 ") >= 3; }))
        << "both refused, and the oldest offered again" << KestrumLog();
    EXPECT_EQ(Accepted(), 1u);
  }
  {
    SCOPED_TRACE("the competition opened: both bibs taken, each once");
    const std::string open = KeysOpenWindow(again, main, "Escape ctrl+o", "^Ouvrir");
    ASSERT_FALSE(open.empty()) << AllLogs();
    ASSERT_TRUE(PressKeys(open, "ctrl+l"));
    ASSERT_TRUE(EnterText(open, race.string()));
    ASSERT_TRUE(KeysCloseWindow(again, open, "Return", "^Ouvrir"));
    ASSERT_FALSE(WaitWindow(again, "^race.zel - Rimbo$").empty()) << AllLogs();
    ASSERT_TRUE(Eventually([&] { return Accepted() == 3; }, 30s)) << KestrumLog();
    ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(again));
    const fs::path copy = m_work.Path() / "race.recovered.zel";
    ASSERT_TRUE(fs::exists(copy)) << AllLogs();
    CRimboDoc reader;
    std::unique_ptr<CRimboDoc> kept = reader.LoadDocument(copy.string());
    ASSERT_NE(kept, nullptr);
    std::map<int32_t, size_t> passings;
    for (const auto& runner : kept->GetRunnerList())
      if (!runner->m_passings.empty()) passings[runner->m_nBib] = runner->m_passings.size();
    // 3 was taken by the killed instance after the last save: rimbo32 keeps no journal.
    EXPECT_EQ(passings, (std::map<int32_t, size_t>{{7, 1}, {12, 1}}));
  }
  ExpectEndOnRequest(timing);
}

// The quiet spell before the first finisher: Vantorix connected to rimbo32, one bib sent,
// then nothing for twelve minutes on rimbo32's clock (libfaketime moves it on at once, its
// monotonic clock with it). The link stays: the box still checked, no loss told, no second
// connection of the timing program in rimbo32's log, and the next bib taken by rimbo32.
TEST_F(VantorixProcess, StaysConnectedAcrossAQuietSpell) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a preloaded clock beside the sanitizers' runtime";
#endif
  const fs::path faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  ASSERT_TRUE(fs::exists(faketime)) << "the package faketime (scripts/install-deps.sh)";
  const fs::path race = m_work.Path() / "race.zel";
  InitStartupTables();
  ASSERT_NO_FATAL_FAILURE(SaveRaceOnDetector31(race, "Course de la Vallée", 0, 20));
  WriteKestrumSettings(m_detectPort);
  const fs::path clock = m_work.Path() / "rimbo32-clock";
  testkit::WriteFile(clock, "+0\n");
  pid_t rimbo = -1;
  {
    // rimbo32 alone runs on the moved clock; Vantorix, started next, on the real one.
    testkit::ScopedEnv preload("LD_PRELOAD", faketime.string());
    testkit::ScopedEnv file("FAKETIME_TIMESTAMP_FILE", clock.string());
    testkit::ScopedEnv cache("FAKETIME_CACHE_DURATION", "1");
    rimbo = StartRimbo("rimbo", {race.string()});
  }
  ASSERT_GT(rimbo, 0);
  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); })) << AllLogs();
  pid_t timing = -1;
  const std::string window = StartConnectedVantorix(timing);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(PressKeys(window, "3 Return"));
  ASSERT_TRUE(Eventually([&] { return Accepted() == 1; })) << KestrumLog();

  testkit::WriteFile(clock, "+12m\n");
  // rimbo32 has moved on once a connection it logs is stamped twelve minutes ahead. Each probe
  // comes from an address of its own, whose first connection line is always written. rimbo32's
  // server threads keep their lines in memory and write them every 100 ms of its steady clock,
  // or as soon as 64 KB wait: the preloaded clock moves that clock but not the waits timed on
  // it, and from the move on the lines wait for the 64 KB. So each probe has rimbo32 log that
  // much (unknown commands, each its own line), and its connection line is in the file once
  // they are answered. A second connection answered after it proves the server looked at every
  // client with the moved clock.
  int probes = 0;
  const auto stampedAhead = [&] {
    const std::string from = "127.0.3." + std::to_string(1 + probes++ % 250);
    DetectionClient probe(m_detectPort, from.c_str());
    constexpr size_t kFill = 24;  // lines of 4,000 characters: more than 64 KB of log
    std::string fill;
    for (size_t i = 0; i < kFill; ++i)
      fill += "Fill" + std::to_string(i) + std::string(4000, 'x') + "\n";
    if (!probe.Send(fill) || !probe.ReadAnswers(kFill)) return false;
    const std::string log = AllLogs();
    const size_t at = log.rfind("(" + from + ")");
    if (at == std::string::npos) return false;
    const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    std::tm stamp{};
    std::istringstream text(log.substr(begin, 19));
    text >> std::get_time(&stamp, "%d-%m-%Y %H:%M:%S");
    if (text.fail()) return false;
    stamp.tm_isdst = -1;
    return std::mktime(&stamp) >= std::time(nullptr) + 10 * 60;
  };
  ASSERT_TRUE(Eventually(stampedAhead)) << LogTail();
  DetectionClient barrier(m_detectPort, "127.0.4.1");
  ASSERT_EQ(barrier.Ask("Ping\n"), "NFO:20 ");

  ASSERT_TRUE(PressKeys(window, "1 2 Return"));
  ASSERT_TRUE(Eventually([&] { return Accepted() == 2; })) << KestrumLog();
  EXPECT_FALSE(KestrumLogged("Perte de connexion directe")) << KestrumLog();
  EXPECT_EQ(Connections(), 1u) << "one connection all along";
  EXPECT_FALSE(Logged("inactifs depuis")) << AllLogs();
  ExpectEndOnRequest(timing);
  ExpectEndOnRequest(rimbo);
  // rimbo32's log, whole once it ended. Vantorix connects from 127.0.0.1 (rimbo32 listens on
  // IPv4 alone), as the test's look at the port did before it. Every connection that gave a
  // detection is logged, at once or, held back within the minute of its address, as a timing
  // program at its first detection: a link made again to send bib 12 would be a third line.
  size_t arrivals = 0;
  for (const char* line : {"Dtn> Connexion d'un système de détections (127.0.0.1)",
                           "Dtn> Connexion d'un programme de chronométrage (127.0.0.1)"})
    arrivals += LoggedCount(line);
  EXPECT_EQ(arrivals, 2u) << "the look at the port, and the timing program once\n" << LogTail();
}

// A server gone wrong, on loopback: it answers nothing that was asked and sends answer lines
// as fast as the connection takes them, until told to stop or for a minute at most.
class FloodingServer {
 public:
  FloodingServer() {
    std::error_code error;
    m_listen = platform::UniqueFd(platform::ListenTcp(0, error));
    m_port = platform::GetLocalPort(m_listen.Get());
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  uint16_t Port() const { return m_port; }
  int64_t Sent() const { return m_sent; }

 private:
  void Run(std::stop_token stop) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    std::error_code error;
    std::vector<platform::PollEntry> wait{{m_listen.Get(), true}};
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < end) {
      if (platform::WaitForEvents(wait, 100, error) > 0) break;
    }
    platform::UniqueFd peer(platform::AcceptTcp(m_listen.Get(), true, error));
    if (peer.Get() < 0) return;
    std::string block;
    for (int i = 0; i < 1000; ++i) block += "NFO:20 \r\n";
    std::string_view rest = block;
    std::vector<platform::PollEntry> writable{{peer.Get(), false, true}};
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < end) {
      if (platform::WaitForEvents(writable, 100, error) <= 0) continue;
      const auto sent = platform::SendSome(peer.Get(), rest, error);
      if (!sent) return;
      m_sent += static_cast<int64_t>(*sent);
      rest.remove_prefix(*sent);
      if (rest.empty()) rest = block;
    }
  }

  platform::UniqueFd m_listen;
  uint16_t m_port = 0;
  std::atomic<int64_t> m_sent{0};
  std::jthread m_thread;
};

// A server that floods the link with answer lines: Vantorix reads it only as fast as its window
// takes the lines, its memory stays where it was, its log file within its size, and the
// session's end signal ends it at once.
TEST_F(VantorixProcess, AFloodingServerNeitherFillsItNorDelaysItsEnd) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  FloodingServer server;
  WriteKestrumSettings(server.Port());
  const pid_t timing = StartProgram("Vantorix", "vantorix");
  ASSERT_GT(timing, 0);
  const std::string window = WaitWindow(timing, "^Vantorix$");
  ASSERT_FALSE(window.empty());
  WaitIdle(timing);
  const int64_t before = ResidentKb(timing);
  ASSERT_GT(before, 0);
  ASSERT_TRUE(ClickConnectionBox(window));
  ASSERT_TRUE(Eventually([&] { return server.Sent() > 0; })) << KestrumLog();
  // Eight seconds of flood (a bounded wait: the server stops by itself).
  int64_t most = before;
  const auto end = std::chrono::steady_clock::now() + 8s;
  while (std::chrono::steady_clock::now() < end) {
    most = std::max(most, ResidentKb(timing));
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_LT(most - before, 64 * 1024) << "kB grown under the flood; " << server.Sent()
                                       << " bytes sent";
  const fs::path logs = m_data.Path() / "Taluvek/Vantorix/logfiles";
  for (const char* name : {"Vantorix.log", "Vantorix.log.1"}) {
    std::error_code error;
    const uintmax_t size = fs::file_size(logs / name, error);
    if (!error) {
      EXPECT_LE(size, 32u * 1024 * 1024) << name;
    }
  }
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(timing, SIGTERM), 0);
  const std::optional<int> code = WaitExit(timing, 10s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - signalled);
  ASSERT_TRUE(code.has_value()) << "still running 10 s after the end signal";
  EXPECT_EQ(*code, 0);
  RecordProperty("end_ms", static_cast<int>(took.count()));
}

}  // namespace
}  // namespace rimbo_process_test
