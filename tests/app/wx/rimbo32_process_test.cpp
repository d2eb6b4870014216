// rimbo32 as the timekeeper starts it: its own process on the display, a fresh data root and
// runtime folder, a second instance beside it, a line from another process on its console,
// and a clean end on the session's close request.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/log_window.h"
#include "app/mailslot.h"
#include "app/program_commands.h"
#include "app/startup_tables.h"
#include "controls/command_table.h"
#include "detections/doc_detection_commands.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "federation/test_servers.h"
#include "mainwindow/main_frame.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/pr_perso.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/document_dialogs.h"
#include "operations/maintenance.h"
#include "operations/object_commands.h"
#include "operations/program_settings.h"
#include "operations/settings_commands.h"
#include "platform/files.h"
#include "platform/legacy_store.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "printing/print_frame.h"
#include "printing/hand_timed_runners.h"
#include "printing/shaded_column.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

extern char** environ;

#include "rimbo32_fixture.h"
#include "runner_with_passings.h"

namespace {

using namespace rimbo_process_test;

// A competition "Corrida" of one race, "10 km" started at 09:00, and a club; its runners
// "Coureur1" to "Coureur<count>" arrive their bib's seconds after 09:40, each given to `more`.
bool SaveCorrida(const fs::path& file, int32_t count,
                 const std::function<void(CRimboDoc&, CRunner&)>& more) {
  CRimboDoc doc;
  doc.m_strCompetitionName = "Corrida";
  CCourse* race = &AddRace(doc, "10 km");
  race->m_startTime.SetTime(9, 0, 0, 0);
  for (int32_t bib = 1; bib <= count; ++bib) {
    CRunner& runner = AddRunner(doc, race, bib, "Coureur" + std::to_string(bib));
    CChrono arrival;
    arrival.SetTime(9, 40, bib, 0);
    runner.SetRawTime(arrival);
    more(doc, runner);
  }
  AddClub(doc, "AC Test");
  return doc.SaveDocument(file.string(), false);
}

// Whether the process `pid` has a descriptor open on `file`.
bool HasOpenDescriptorOn(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == file) return true;
  }
  return false;
}

TEST_F(Rimbo32Process, StartsSecondInstanceConsoleLineAndCleanEnd) {
  const std::string dayBefore = Today();
  const pid_t first = StartRimbo("first");
  ASSERT_GT(first, 0);

  // The main window, the start-up line in the day's log folder, and the two servers.
  std::vector<std::string> mainWindows;
  ASSERT_TRUE(Eventually([&] { return !(mainWindows = Windows(first, " - Rimbo$")).empty(); }))
      << testkit::ReadFile(m_work / "first.err");
  ASSERT_TRUE(Eventually([&] { return Logged(">>> Démarrage de Rimbo") && Logged(Thread(first)); }))
      << AllLogs();
  const std::string dayAfter = Today();
  EXPECT_TRUE(fs::is_directory(LogFolder() / ("Logs-" + dayBefore)) ||
              fs::is_directory(LogFolder() / ("Logs-" + dayAfter)));
  EXPECT_TRUE(Eventually([&] { return Listens(m_resultPort) && Listens(m_detectPort); }));
  // Its name in ps, top and pgrep, after the restart that gives its heap huge pages.
  EXPECT_EQ(testkit::ReadFile("/proc/" + std::to_string(first) + "/comm"), "rimbo32\n");
  // The "Logs" mutex exists for the whole run, its lock file open in the program, and the
  // program never holds it: another program that shares the log folder takes it at once.
  EXPECT_TRUE(HasOpenDescriptorOn(first, m_runtime.Path() / "Taluvek" / "Logs.lock"));
  EXPECT_FALSE(platform::IsNamedMutexHeld("Logs"));
  // The web engine waits for the first web page: the program starts without it.
  EXPECT_EQ(testkit::ReadFile("/proc/" + std::to_string(first) + "/maps").find("libwebkit2gtk"),
            std::string::npos);

  // Ctrl+L shows the log window; the key press also closes the splash window.
  ASSERT_TRUE(PressKeys(mainWindows.front(), "ctrl+l"));
  std::vector<std::string> logWindows;
  ASSERT_TRUE(Eventually([&] { return !(logWindows = Windows(first, "de logs$")).empty(); }));
  EXPECT_TRUE(Eventually([&] { return Windows(first, "^Rimbo$").empty(); }))
      << "the splash window stays after a key press";

  // A second instance says so, shows its notice, and starts no server: the first holds the
  // ports, so any attempt would have logged its failure.
  const pid_t second = StartRimbo("second");
  ASSERT_GT(second, 0);
  ASSERT_TRUE(Eventually([&] {
    return Logged("Une autre instance de Rimbo a été détectée sur cet ordinateur !") ||
           Logged("Another Rimbo instance was detected on this computer!");
  })) << AllLogs();
  // Its splash window bears the same caption as the notice box, for a moment.
  std::string notice;
  ASSERT_TRUE(Eventually([&] { return !(notice = ModalBox(second)).empty(); }));
  ASSERT_TRUE(PressKeys(notice, "Return"));
  ASSERT_TRUE(Eventually([&] { return Windows(second, "^Rimbo$").empty(); }));
  ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(second));
  EXPECT_TRUE(Logged(">>> Arrêt " + Thread(second))) << AllLogs();
  EXPECT_FALSE(Logged("impossible d'écouter")) << AllLogs();
  EXPECT_FALSE(Logged("cannot listen")) << AllLogs();
  EXPECT_TRUE(Listens(m_resultPort));

  // A line from this process on the console socket appears in the log window: a row of dense
  // characters adds far more dark pixels than any other line there.
  const std::string window = logWindows.front();
  std::optional<Picture> before;
  ASSERT_TRUE(Eventually([&] {
    std::optional<Picture> a = Grab(window), b = Grab(window);
    if (!a || !b || a->rgb != b->rgb) return false;
    before = a;
    return true;
  }));
  const int listTop = before->height / 3;
  const int64_t darkBefore = before->DarkPixels(listTop);
  CMailslotClient console;
  ASSERT_TRUE(console.Open(".", kLogMailslotName));
  ASSERT_TRUE(console.Write("Console " + std::string(100, '#')));
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> now = Grab(window);
    return now && now->DarkPixels(listTop) > darkBefore + 1000;
  })) << "no new line in the log window";

  // The whole screen, main window and log window, for whoever looks at the run.
  const fs::path png = fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_startup.png";
  ASSERT_TRUE(Grab("root", png));
  const std::string bytes = testkit::ReadFile(png);
  EXPECT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");

  // The session's close request ends the program as its close box does.
  ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(first));
  EXPECT_TRUE(Logged(">>> Arrêt " + Thread(first))) << AllLogs();
  EXPECT_FALSE(Listens(m_resultPort));
  EXPECT_FALSE(fs::exists(m_runtime.Path() / "Taluvek" / kLogMailslotName));

  // No layout or toolkit complaint on the way.
  for (const char* name : {"first.err", "second.err"}) {
    const std::string err = testkit::ReadFile(m_work / name);
    EXPECT_EQ(err.find("assert"), std::string::npos) << name << ":\n" << err;
  }
}

// The session may end the program at any moment, not only once it sits idle: with the splash
// window up, with a dialog open, with a message box of the start-up waiting. Each time the
// program ends at once, cleanly (status 0, its exit line in the log, no crash).
TEST_F(Rimbo32Process, SessionEndClosesCleanlyAtEveryMoment) {
  enum class Moment { Splash, Dialog, MessageBox };
  // Ended by the session (SIGTERM), by Ctrl+C in the terminal that started it (SIGINT), or by
  // that terminal closing (SIGHUP): the same clean end each time.
  struct Case {
    Moment moment;
    int signal;
    const char* why;
  };
  const Case kCases[] = {
      {Moment::Splash, SIGTERM, "the splash window is up"},
      {Moment::Dialog, SIGINT, "the debug options dialog is open, Ctrl+C"},
      {Moment::MessageBox, SIGHUP,
       "the terminal closes while the second instance's start-up notice waits for OK"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const pid_t first = StartRimbo("first");
    ASSERT_GT(first, 0);
    const std::string main = WaitWindow(first, " - Rimbo$");
    ASSERT_FALSE(main.empty());
    pid_t ended = first;
    if (c.moment == Moment::Splash) {
      // The splash comes just after the main window, and stays 13 s.
      ASSERT_TRUE(Eventually([&] { return !Windows(first, "^Rimbo$").empty(); }))
          << "the splash window never came";
    } else if (c.moment == Moment::Dialog) {
      ASSERT_TRUE(PressKeys(main, "ctrl+shift+g"));
      ASSERT_TRUE(Eventually([&] { return !Windows(first, "^Debug Options$").empty(); }));
    } else {
      ended = StartRimbo("second");
      ASSERT_GT(ended, 0);
      ASSERT_TRUE(Eventually([&] { return !ModalBox(ended).empty(); }));
    }
    ASSERT_EQ(kill(ended, c.signal), 0);
    EXPECT_EQ(WaitExit(ended, kDeadline), std::optional<int>(0));
    EXPECT_TRUE(Eventually([&] { return Logged(">>> Arrêt " + Thread(ended)); })) << AllLogs();
    if (ended != first) {
      ASSERT_EQ(kill(first, SIGTERM), 0);
      EXPECT_EQ(WaitExit(first, kDeadline), std::optional<int>(0));
    }
  }
}

// Detections arrive over the link into an open competition, then the session ends the program
// (SIGTERM): nothing received is lost. The copy beside the file holds them, the file itself is
// as it was saved, and the next start offers the copy.
TEST_F(Rimbo32Process, SessionEndKeepsReceivedDetectionsInARecoveryCopy) {
  InitStartupTables();
  const fs::path race = m_work.Path() / "race.zel";
  ASSERT_NO_FATAL_FAILURE(SaveRaceOnDetector31(race, "Trail des Crêtes", 8, 3));
  const std::string saved = testkit::ReadFile(race);

  // Ended by the session (SIGTERM), by Ctrl+C in its terminal (SIGINT), by the terminal closing
  // (SIGHUP): the same copy each time.
  const fs::path copy = m_work.Path() / "race.recovered.zel";
  for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove(copy);
    const pid_t first = StartRimbo("first", {race.string()});
    ASSERT_GT(first, 0);
    ASSERT_FALSE(WaitWindow(first, "^race.zel - Rimbo$").empty())
        << testkit::ReadFile(m_work / "first.err");
    ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
    {
      DetectionClient client(m_detectPort);
      for (const char* line :
           {"AddDozTime 31 2 10:15:22.45\n", "AddDozTime 31 3 10:16:01.00\n"}) {
        const std::optional<std::string> answer = client.Ask(line);
        ASSERT_TRUE(answer) << line;
        EXPECT_EQ(answer->rfind("RES:", 0), 0u) << *answer;
      }
    }
    // The title marks the competition modified.
    EXPECT_TRUE(Eventually([&] { return !Windows(first, "^race.zel \\* - Rimbo$").empty(); }));

    ASSERT_EQ(kill(first, signal), 0);
    EXPECT_EQ(WaitExit(first, kDeadline), std::optional<int>(0));
    ASSERT_TRUE(fs::exists(copy)) << AllLogs();
    EXPECT_TRUE(Logged(copy.string())) << "the copy's path is logged";
    EXPECT_EQ(testkit::ReadFile(race), saved) << "the competition file is left as it was saved";
    CRimboDoc reader;
    std::unique_ptr<CRimboDoc> recovered = reader.LoadDocument(copy.string());
    ASSERT_NE(recovered, nullptr);
    int32_t passings = 0;
    for (const auto& runner : recovered->GetRunnerList()) {
      if (runner->m_nBib == 2 || runner->m_nBib == 3) {
        ASSERT_EQ(runner->m_passings.size(), 1u) << runner->m_nBib;
        EXPECT_EQ(runner->m_passings[0]->m_strDetector, "31");
        ++passings;
      }
    }
    EXPECT_EQ(passings, 2);
  }

  // The next start offers the copy (a question in its own box); the session ends it again.
  const pid_t second = StartRimbo("second");
  ASSERT_GT(second, 0);
  ASSERT_TRUE(Eventually([&] {
    return Logged("Copie de récupération de la dernière session proposée : " + copy.string());
  })) << AllLogs();
  ASSERT_TRUE(Eventually([&] { return !ModalBox(second).empty(); }));
  ExpectEndOnRequest(second);
}

// The menu bar as the user opens it from the keyboard: each top-level menu opened (a picture of
// it saved), and one command of each run from its item.
TEST_F(Rimbo32Process, EveryTopLevelMenuOpensAndRunsACommand) {
  // A recent file to open from the Fichier menu: the menu bar changes under its own event.
  InitStartupTables();
  const fs::path recent = m_work.Path() / "recent.zel";
  {
    CRimboDoc doc;
    ASSERT_TRUE(doc.SaveDocument(recent.string(), false));
  }
  ASSERT_TRUE(platform::LegacyStore(GetLegacyStorePath())
                  .WriteString("Software\\Taluvek\\Rimbo\\Recent File List", "File1",
                               recent.string()));
  const pid_t pid = StartRimbo("menus");
  ASSERT_GT(pid, 0);
  const std::string main = MainWindowWithoutSplash(pid);
  ASSERT_FALSE(main.empty());

  // Answers the boxes a command shows, one after the other.
  auto answerBoxes = [&] { return AnswerBoxes(pid); };
  auto closeWindow = [&](const std::string& title) {
    const std::string window = WaitWindow(pid, title);
    return !window.empty() && PressKeys(window, "Escape") &&
           Eventually([&] { return Windows(pid, title).empty(); });
  };
  struct Case {
    const char* name;
    const char* open;  // the keys that open the menu
    const char* item;  // the keys that choose the item
    std::function<bool()> ran;
  };
  const fs::path ini = SettingsFile();
  // The races past midnight, found where the program's table puts them in the Compétition menu.
  const std::string overMidnightKeys = ItemKeys("Comp", ID_OVER_MIDNIGHT);
  ASSERT_FALSE(overMidnightKeys.empty());
  const Case kCases[] = {
      {"Fichier", "alt+f", "1",
       [&] {
         // The competition has no information yet: the program says so once it is open, then
         // opens the competition's parameters, left with Escape.
         return answerBoxes() && closeWindow("^Param.+tres de la comp.+tition$") &&
                Eventually([&] { return !Windows(pid, "^recent.zel - Rimbo$").empty(); });
       }},
      {"Imprimer", "alt+i", "Return",
       [&] {
         return Eventually(
             [&] { return testkit::ReadFile(ini).find("PrintLandscape=0") != std::string::npos; });
       }},
      // The object menu bears the name of the list shown, and no key of its own: it is reached
      // from the file menu (F10 is the arrivals chart's), its first item chosen. "Nouveau..."
      // asks about the first runner of a competition without information, opens the
      // competition's parameters (left with Escape), then the runner dialog.
      {"Coureur", "alt+f Right Right", "Return",
       [&] {
         return answerBoxes() && closeWindow("^Param.+tres de la comp.+tition$") &&
                closeWindow("^Coureur$");
       }},
      {"Voir", "alt+v", "Down Down Down Down Return",
       [&] { return Eventually([&] { return !Windows(pid, "de logs$").empty(); }); }},
      {"Competition", "alt+c", overMidnightKeys.c_str(),
       [&] { return closeWindow("^Courses au-del"); }},
      {"Special", "alt+s", "Return", answerBoxes},
      {"ZEL_Classic", "alt+z", "Return", [&] { return closeWindow("^Options du ResultMonitor$"); }},
      {"Aide", "alt+f Left", "Return", answerBoxes},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string menu = KeysOpenMenu(main, c.open, 100);
    ASSERT_FALSE(menu.empty());
    // Painted: an unpainted menu is black.
    ASSERT_TRUE(SavePainted(menu, std::string("rimbo32_menu_") + c.name + ".png"));
    ASSERT_TRUE(TypeKeys(c.item, 100));
    EXPECT_TRUE(c.ran()) << AllLogs();
  }
  ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(pid));
  const std::string err = testkit::ReadFile(m_work / "menus.err");
  EXPECT_EQ(err.find("assert"), std::string::npos) << err;
}

// "? > Chercher des mises à jour..." against an update site that takes the connection and never
// says a word: the information file is fetched behind a progress window, so the program goes on
// answering (the window is painted and takes a key) instead of freezing for a minute, and its
// Cancel ends the check at once with nothing more to tell.
TEST_F(Rimbo32Process, UpdateCheckAgainstASilentSiteLeavesTheWindowAnswering) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  fedtest::SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  AddSettings("[Updates]\r\nHost=127.0.0.1:" + std::to_string(silent.Port()) + "\r\n");
  const std::string item = ItemKeys("?", ID_CHECK_UPDATES);
  ASSERT_FALSE(item.empty());
  const pid_t pid = StartRimbo("update");
  ASSERT_GT(pid, 0);
  const std::string main = MainWindowWithoutSplash(pid);
  ASSERT_FALSE(main.empty());
  ASSERT_FALSE(KeysOpenMenu(main, "alt+f Left", 100).empty());
  ASSERT_TRUE(TypeKeys(item, 100));
  const std::string progress = WaitWindow(pid, "Connecting");
  ASSERT_FALSE(progress.empty()) << AllLogs();
  const std::optional<Picture> shown = WaitPainted(progress);
  ASSERT_TRUE(shown.has_value());
  // "Annuler" stands at the foot of the window, in its middle.
  ASSERT_TRUE(ClickIn(progress, shown->width / 2, shown->height - 20));
  EXPECT_TRUE(Eventually([&] { return Windows(pid, "Connecting").empty(); }, 10s)) << AllLogs();
  WaitIdle(pid);
  EXPECT_EQ(ModalBox(pid), "") << "a cancelled check tells nothing";
  ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(pid));
}

// The hidden advanced settings command: Ctrl+Shift+H in the main window opens its dialog.
TEST_F(Rimbo32Process, CtrlShiftHOpensTheAdvancedSettings) {
  const pid_t pid = StartRimbo("advanced");
  ASSERT_GT(pid, 0);
  const std::string main = MainWindowWithoutSplash(pid);
  ASSERT_FALSE(main.empty());
  std::vector<std::string> found;
  ASSERT_TRUE(Eventually([&] {
    // The key again while the dialog has not come: the window may not have had the keyboard.
    if (Windows(pid, "^Param.*avanc").empty()) static_cast<void>(PressKeys(main, "ctrl+shift+h"));
    return !(found = Windows(pid, "^Param.*avanc")).empty();
  }));
  EXPECT_TRUE(SavePainted(found.front(), "rimbo32_advanced_settings.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, found.front(), "Escape", "^Param.*avanc"));
  ExpectEndOnRequest(pid);
}

// A competition file named on the command line fills the main window's list; the races and the
// clubs come from the menu as the user picks them, and at the end the layouts of the three lists
// and the list shown are kept for the next start, the one the user had arranged included.
TEST_F(Rimbo32Process, OpensACompetitionFileAndShowsItsThreeLists) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "trail.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Trail des Crêtes";
    for (const char* name : {"10 km", "Semi-marathon"}) {
      AddRace(doc, name);
    }
    AddClub(doc, "ASPTT Brest");
    for (int i = 0; i < 40; ++i) {
      CRunner& runner = AddRunner(doc, doc.GetCourseList()[static_cast<size_t>(i % 2)].get(),
                                  100 + i, "COUREUR " + std::to_string(i));
      runner.m_strFirstName = "Anne";
      runner.m_pTeam = doc.GetTeamList().front().get();
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  // The user had put the name first, then the bib, then the rank, and widened them.
  const fs::path ini = SettingsFile();
  AddSettings(
      "[ListCtrl-20261008]\r\nDozRunnerColumnsState={1, 2, 0, 3, 4, 5, "
      "6, 7, 8, 9, 10}\r\nDozRunnerColumnsWidth={40, 200, 150}\r\n");
  pid_t pid = -1;
  std::string window;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, window));
  EXPECT_TRUE(Eventually([&] { return Logged("> 40 coureur(s), 1 club(s), 2 courses(s)"); }))
      << AllLogs();
  const auto inked = InkedRows;
  // Rows drawn: the list of 40 runners inks far more pixels than an empty list.
  std::optional<Picture> runners;
  ASSERT_TRUE(Eventually([&] {
    runners = Grab(window, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_runner_list.png");
    return runners && inked(*runners) > 5000;
  }));
  // "Voir > Courses", then "Voir > Club", through the menu from the keyboard.
  const auto pick = [&](int downs) {
    // The keys go to the menu once it is open and holds the keyboard: sent earlier, they would
    // reach the list or be lost. A menu still open after its keys is closed and opened again.
    std::string keys;
    for (int i = 0; i < downs; ++i) keys += "Down ";
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!PressKeys(window, "Escape")) return false;
      const std::vector<std::string> before = ProgramWindows();
      if (!PressKeys(window, "alt+v")) return false;
      const std::string menu = WaitNewWindow(before);
      if (menu.empty()) continue;
      WaitIdle(pid);
      if (!TypeKeys(keys + "Return", 150)) return false;
      if (Eventually([&] { return !Showing(menu); }, 5s)) return true;
    }
    return false;
  };
  ASSERT_TRUE(pick(1));
  std::optional<Picture> races;
  ASSERT_TRUE(Eventually([&] {
    races = Grab(window, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_race_list.png");
    return races && inked(*races) < inked(*runners) / 4;
  }));
  ASSERT_TRUE(pick(2));
  ASSERT_TRUE(Eventually([&] {
    const auto clubs = Grab(window, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_club_list.png");
    return clubs && clubs->rgb != races->rgb;
  }));
  ASSERT_NO_FATAL_FAILURE(ExpectEndOnRequest(pid));
  const std::string saved = testkit::ReadFile(ini);
  EXPECT_NE(saved.find("ViewType=2"), std::string::npos) << saved;
  EXPECT_NE(saved.find("DozRunnerColumnsState={1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10,"),
            std::string::npos)
      << "the arranged runner list is kept: " << saved;
  for (const char* key : {"CourseColumnsState=", "TeamColumnsState=", "TeamSortColumn=1"})
    EXPECT_NE(saved.find(key), std::string::npos) << key << "\n" << saved;
}

// A timing program sends a burst of arrivals over the detection link: every line is answered,
// the rows of those runners are drawn again with their times, and the runners are ranked once,
// after the burst, as "DirectRecomputeInactive" asks.
TEST_F(Rimbo32Process, ABurstOfDetectionsOverTheLinkIsRankedOnceAndShown) {
  const fs::path file = m_work.Path() / "course.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Foulées";
    CCourse& race = AddRace(doc, "10 km");
    race.m_dDistance = 10.0;
    race.m_startTime.SetTime(9, 0, 0, 0);
    CDozDetector& arrival = race.GetDetector(0);
    arrival.m_strId = "A";
    arrival.m_wRole = CDozDetector::kRoleArrival;
    arrival.m_dFirstDistance = 10.0;
    race.m_wDetectorCount = 1;
    for (int i = 0; i < 20; ++i) {
      CRunner& runner = AddRunner(doc, &race, 1 + i, "COUREUR " + std::to_string(i));
      runner.m_strFirstName = "Luc";
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  // Ranked 2 s after the last detection.
  AddSettings("[Settings]\r\nDirectRecomputeInactive=2\r\n");
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, main));
  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
  // The window painted (a window not painted yet is black), its rows without times.
  const std::optional<Picture> before = WaitPainted(main);
  ASSERT_TRUE(before);

  // The timing program: one connection, twenty arrivals in one burst, every answer read.
  {
    DetectionClient link(m_detectPort);
    std::string burst;
    for (int i = 0; i < 20; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "AddDozClock(%04d\tA\t%d\t01\t09:%02d:%02d.00)\r\n", i,
                    1 + i, 40 + i / 10, (i * 7) % 60);
      burst += line;
    }
    ASSERT_TRUE(link.Send(burst));
    EXPECT_TRUE(link.ReadAnswers(20)) << link.Answers();
  }

  // Ranked once after the burst, and the rows drawn again.
  EXPECT_TRUE(Eventually([&] { return Logged("Recalcul des classements terminé"); })) << AllLogs();
  // A pause longer than that delay: no second ranking comes without detections.
  std::this_thread::sleep_for(3s);
  const std::string logs = AllLogs();
  size_t rankings = 0;
  for (size_t at = logs.find("Recalcul des classements terminé"); at != std::string::npos;
       at = logs.find("Recalcul des classements terminé", at + 1)) {
    ++rankings;
  }
  EXPECT_EQ(rankings, 1u) << logs;
  // The ranks and times drawn in the rows: more ink in the left half of the list (the right
  // half may lie under the window of the connected clients, which opens with the connection).
  const auto leftInk = [](const Picture& p) {
    int64_t n = 0;
    for (int y = p.height / 8; y < p.height * 7 / 8; ++y) {
      for (int x = 0; x < p.width / 2; ++x) {
        const unsigned char* q = p.At(x, y);
        if (q[0] < 90 && q[1] < 90 && q[2] < 160) ++n;
      }
    }
    return n;
  };
  std::optional<Picture> after;
  EXPECT_TRUE(Eventually([&] {
    after = Grab(main, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_after_burst.png");
    return after && leftInk(*after) > leftInk(*before);
  }));
  ExpectEndOnRequest(pid);
}

// A detection file naming a detector the competition lacks, imported from the menu command:
// the timekeeper maps it in "Sélection de détecteur"; then, on the club list, Ctrl+Enter opens
// the club dialog.
TEST_F(Rimbo32Process, UnknownDetectorIsChosenThenTheClubDialogOpens) {
  const fs::path file = m_work.Path() / "trail.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Trail des Crêtes";
    const auto addRace = [&](const char* name,
                             const std::vector<std::pair<const char*, uint16_t>>& detectors) {
      CCourse& race = AddRace(doc, name);
      race.m_startTime.SetTime(9, 0, 0, 0);
      for (size_t i = 0; i < detectors.size(); ++i) {
        race.GetDetector(static_cast<int>(i)).m_strId = detectors[i].first;
        race.GetDetector(static_cast<int>(i)).m_wRole = detectors[i].second;
      }
      race.m_wDetectorCount = static_cast<uint16_t>(detectors.size());
    };
    addRace("10 km", {{"31", CDozDetector::kRoleStart}, {"A", CDozDetector::kRoleArrival}});
    addRace("Semi", {{"B", CDozDetector::kRoleIntermediate}, {"A", CDozDetector::kRoleArrival}});
    AddClub(doc, "ASPTT Brest");
    for (int32_t bib = 1; bib <= 3; ++bib) {
      CRunner& runner =
          AddRunner(doc, doc.GetRaceList().front().get(), bib, "COUREUR " + std::to_string(bib));
      runner.m_pTeam = doc.GetTeamList().front().get();
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  // The reader's file of two detections from detector "Z9".
  const fs::path detections = m_work.Path() / "reader.txt";
  fs::copy_file(testkit::DataDir() / "detections" / "unknown-detector.txt", detections);
  // The club list is the one shown at start.
  AddSettings("[View]\r\nViewType=2\r\n");
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("import", file, pid, main));
  ASSERT_TRUE(Eventually([&] { return Logged("> 3 coureur(s), 1 club(s), 2 courses(s)"); }))
      << AllLogs();

  // "Fichier > Importer > Import de détections..." (Ctrl+D): the file is typed into the
  // chooser's location line.
  const std::string chooser = KeysOpenWindow(pid, main, "ctrl+d", "^Fichier de d");
  ASSERT_FALSE(chooser.empty());
  WaitIdle(pid);
  ASSERT_TRUE(PressKeys(chooser, "ctrl+l"));
  WaitIdle(pid);
  ASSERT_TRUE(TypeText(detections.string(), 30));
  WaitIdle(pid);
  ASSERT_TRUE(PressKeys(chooser, "Return"));

  // The detector chooser: its three detectors, the first chosen with Enter.
  const std::string select = WaitWindow(pid, "^S.+lection de d.+tecteur$");
  ASSERT_FALSE(select.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(select, "rimbo32_select_detector.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, select, "Return", "^S.+lection de d.+tecteur$"));
  // The summary of the import in its box; the import log says how the lines were taken.
  EXPECT_TRUE(AnswerBoxes(pid));
  EXPECT_TRUE(Eventually([&] {
    return Logged("Le détecteur Z9 est inconnu dans la compétition. Les données sont importées "
                  "comme issues du détecteur 31");
  })) << AllLogs();

  // Ctrl+Enter on the club list: "Propriétés du Club".
  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, "ctrl+Return", "^Propri.+t.+s du Club$",
                                              "rimbo32_club_dialog.png"));

  ExpectCleanEnd(pid, "import");
}

// A race with its detectors selected in the race list: Ctrl+Shift+T opens its split-time set-up,
// and "Réinitialiser" offers the templates in a menu; a template chosen fills the definitions,
// Cancel leaves the race as it was.
TEST_F(Rimbo32Process, SplitTimeSetUpOffersTheTemplates) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "tri.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Triathlon du Lac";
    CCourse& race = AddRace(doc, "Sprint");
    const std::pair<const char*, uint16_t> detectors[] = {
        {"D", CDozDetector::kRoleStart},
        {"I", CDozDetector::kRoleIntermediate},
        {"A", CDozDetector::kRoleArrival}};
    for (int i = 0; i < 3; ++i) {
      race.GetDetector(i).m_strId = detectors[i].first;
      race.GetDetector(i).m_wRole = detectors[i].second;
    }
    race.m_wDetectorCount = 3;
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  const std::string saved = testkit::ReadFile(file);
  AddSettings("[View]\r\nViewType=1\r\n");
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("splits", file, pid, main));
  ASSERT_TRUE(Eventually([&] { return Logged("1 courses(s)"); })) << AllLogs();

  // The race selected (Ctrl+A: its only row), then Ctrl+Shift+T.
  const std::string setUp =
      KeysOpenWindow(pid, main, "ctrl+a ctrl+shift+t", "^Configuration du classement Temps .+ - Sprint$");
  ASSERT_FALSE(setUp.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(setUp, "rimbo32_split_times.png"));
  // The text of the list of definitions, in the left part of the window.
  const auto listInk = [](const Picture& p) {
    int64_t n = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width * 2 / 5; ++x) {
        if (p.Dark(x, y)) ++n;
      }
    }
    return n;
  };
  std::optional<Picture> before = Grab(setUp);
  ASSERT_TRUE(before);

  // "Réinitialiser": back from the list, which holds the focus, over "Annuler", "OK" and
  // "Importer...". The menu of templates opens beside the button.
  const std::vector<std::string> windows = ProgramWindows();
  ASSERT_TRUE(PressKeys(setUp, "shift+Tab shift+Tab shift+Tab shift+Tab space"));
  const std::string menu = WaitNewWindow(windows);
  ASSERT_FALSE(menu.empty());
  EXPECT_TRUE(SavePainted(menu, "rimbo32_split_templates_menu.png"));
  // The sixth and last template, "TRIATHLON", chosen: the definitions get its leg names. Keys
  // the menu lost are sent again; more Down keys than items stay on the last.
  const auto menuClosed = [&] { return !Showing(menu); };
  for (int attempt = 0; attempt < 3 && !menuClosed(); ++attempt) {
    WaitIdle(pid);
    ASSERT_TRUE(TypeKeys("Down Down Down Down Down Down Return", 150));
    static_cast<void>(Eventually(menuClosed, 10s));
  }
  ASSERT_TRUE(menuClosed());
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> after = Grab(setUp, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_split_template_applied.png");
    return after && listInk(*after) > listInk(*before);
  }));

  // Cancel: the race keeps its definitions, the competition is not marked modified.
  ASSERT_TRUE(KeysCloseWindow(pid, setUp, "Escape", "^Configuration du classement"));
  EXPECT_TRUE(Windows(pid, "^tri.zel \\* - Rimbo$").empty());
  ExpectCleanEnd(pid, "splits");
  EXPECT_EQ(testkit::ReadFile(file), saved);
}

}  // namespace

namespace {

// The race start window on a real display: the competition file opened, "Compétition >
// Démarrage de courses..." chosen from the keyboard, both races selected and started at once;
// the running race clock is pictured twice and moves.
TEST_F(Rimbo32Process, RaceStartWindowStartsTwoRacesAndShowsTheirClock) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "depart.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    for (const char* name : {"10 km", "5 km"}) {
      AddRace(doc, name);
    }
    for (int i = 0; i < 6; ++i) {
      AddRunner(doc, doc.GetCourseList()[static_cast<size_t>(i % 2)].get(), 1 + i,
                "COUREUR " + std::to_string(i));
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("start", file, pid, main));
  // "Démarrage de courses..." where the program's table puts it in the Compétition menu (every
  // item above it is enabled here); a menu that did not take the keys is opened again.
  const std::string startKeys = ItemKeys("Comp", ID_RACE_STARTS);
  ASSERT_FALSE(startKeys.empty());
  const std::string dialog =
      MenuItemOpensWindow(pid, main, "alt+c", startKeys, "^D.*marrage de Course$");
  ASSERT_FALSE(dialog.empty()) << AllLogs();
  // The first race is selected at opening; Shift+Down takes the second one too, Tab goes to
  // "Démarrer Chronomètre" and the space bar presses it.
  ASSERT_TRUE(PressKeys(dialog, "shift+Down"));
  WaitIdle(pid);
  ASSERT_TRUE(PressKeys(dialog, "Tab"));
  WaitIdle(pid);
  ASSERT_TRUE(PressKeys(dialog, "space"));
  ASSERT_TRUE(Eventually([&] {
    return Logged("Course 10 km : démarrée à") && Logged("Course 5 km : démarrée à");
  })) << AllLogs();
  // The clock runs: two pictures a second apart differ; the later one is kept.
  const std::optional<Picture> first = WaitPainted(dialog);
  ASSERT_TRUE(first);
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Picture> later =
        Grab(dialog, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_race_start.png");
    return later && later->rgb != first->rgb;
  }));
  ASSERT_TRUE(KeysCloseWindow(pid, dialog, "Escape", "^D.*marrage de Course$"));
  ExpectEndOnRequest(pid);
}

// A competition with one 10 km race (start, intermediate and finish detectors) and one runner,
// bib 12, who passed the start twice, the intermediate point once and the finish twice.
void SaveRunnerWithPassings(const fs::path& file) {
  CRimboDoc doc;
  doc.m_strCompetitionName = "Foulées";
  apptest::AddRunnerWithPassings(doc);
  ASSERT_TRUE(doc.SaveDocument(file.string(), false));
}

// A runner's detections from the runner list: F2 opens the window over the selected runner, its
// lines drawn in their colours (the second finish in red); then the correction of detections
// from the object menu, counting over the selection.
TEST_F(Rimbo32Process, RunnerDetectionsAndTheirCorrectionFromTheRunnerList) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "passages.zel";
  ASSERT_NO_FATAL_FAILURE(SaveRunnerWithPassings(file));
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, main));
  ASSERT_TRUE(WaitPainted(main));
  const auto reds = [](const Picture& p) {
    int64_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
      const auto* q = reinterpret_cast<const unsigned char*>(&p.rgb[i]);
      if (q[0] > 150 && q[1] < 60 && q[2] < 60) ++n;
    }
    return n;
  };
  // The runner's row selected from the keyboard, then F2.
  const std::string found = OpenFirstRunnersDetections(pid, main);
  ASSERT_FALSE(found.empty()) << AllLogs();
  std::optional<Picture> detections;
  ASSERT_TRUE(Eventually([&] {
    detections = Grab(found, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_runner_detections.png");
    return detections && reds(*detections) > 20;
  })) << "the second finish is drawn in red";
  ASSERT_TRUE(KeysCloseWindow(pid, found, "Escape", "tections du coureur$"));

  // "Coureur > Correction des détections...", the last item of the object menu.
  const std::string correction =
      MenuItemOpensWindow(pid, main, "alt+f Right Right", "Up Return", "^Correction de d");
  ASSERT_FALSE(correction.empty()) << AllLogs();
  ASSERT_TRUE(WaitPainted(correction,
                          fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_detections_correction.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, correction, "Escape", "^Correction de d"));
  ExpectEndOnRequest(pid);
}

// Ctrl+Enter in the runner list opens the runner dialog as a console: two runners typed and
// validated get their rows at once, and "Quitter" closes it.
TEST_F(Rimbo32Process, RunnerConsoleAddsTypedRunnersToTheList) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "inscriptions.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    AddRace(doc, "10 km");
    AddClub(doc, "ASPTT Brest");
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string window;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, window));
  const auto inked = InkedRows;
  // The empty list as drawn: a window mapped but not painted yet grabs black, which would count
  // as rows.
  std::optional<Picture> empty;
  ASSERT_TRUE(Eventually([&] {
    return (empty = Grab(window)) && inked(*empty) < int64_t(empty->width) * empty->height / 20;
  }));
  const std::string dialog = KeysOpenWindow(pid, window, "ctrl+Return", "^Coureur$");
  ASSERT_FALSE(dialog.empty()) << "Ctrl+Enter opens the runner dialog";
  // Keys typed before the dialog is drawn and holds the keyboard would be lost: its labels
  // drawn first, then a moment for the toolkit to give its first field the keyboard.
  EXPECT_TRUE(Eventually([&] {
    const std::optional<Picture> drawn = Grab(dialog);
    return drawn && drawn->DarkPixels(0) > 3000;
  }));
  WaitIdle(pid);
  const auto typeRunner = [&](const std::string& last, const std::string& first) {
    // The last name has the keyboard when the dialog opens and after each "Valider".
    return EnterText(dialog, last) && TypeKeys("Tab", 80) && TypeText(first) &&
           TypeKeys("Return", 80);
  };
  ASSERT_TRUE(typeRunner("DUPONT", "Marc"));
  std::optional<Picture> one;
  const bool drawn = Eventually([&] { return (one = Grab(window)) && inked(*one) > inked(*empty); });
  if (!drawn) Grab("root", fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_runner_console_failed.png");
  ASSERT_TRUE(drawn) << "the first runner's row is drawn";
  ASSERT_TRUE(Grab(dialog, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_runner_dialog.png").has_value());
  ASSERT_TRUE(typeRunner("MARTIN", "Anne"));
  EXPECT_TRUE(Eventually([&] {
    const auto two = Grab(window, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_two_runners.png");
    return two && inked(*two) > inked(*one);
  })) << "the second runner's row is drawn";
  EXPECT_FALSE(Windows(pid, "^Coureur$").empty()) << "Valider leaves the console open";
  EXPECT_TRUE(KeysCloseWindow(pid, dialog, "Escape", "^Coureur$")) << "Quitter closes it";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(WaitExit(pid, kDeadline).has_value());
}

// F10: the arrivals chart of the only race, drawn over its arrivals; "Imprimer" (reached with
// the keyboard) leaves a PDF in the Prints folder of the data folder.
TEST_F(Rimbo32Process, ArrivalsChartOnF10PrintsToTheDataFolder) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "arrivees.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse& race = AddRace(doc, "10 km");
    race.m_startTime.SetTime(9, 0, 0, 0);
    for (int i = 0; i < 30; ++i) {
      CRunner& runner = AddRunner(doc, &race, 1 + i, "COUREUR " + std::to_string(i));
      runner.m_wSex = static_cast<uint16_t>(i % 3 == 0 ? 1 : 0);
      CChrono time;
      time.SetTime(9, 35 + (i * 7) % 20, i, 0);
      runner.SetRawTime(time);
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("chart", file, pid, main));
  const std::string chart = KeysOpenWindow(pid, main, "F10", "^R.+partition des arriv");
  ASSERT_FALSE(chart.empty()) << AllLogs();
  // A moment for the chart to be drawn over the list it opens above.
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(chart, "rimbo32_arrivals_chart.png"));
  // From the width box at the opening, back over "Quitter" to "Imprimer".
  const fs::path prints = PrintsFolder();
  const auto printed = [&] {
    if (!fs::exists(prints)) return false;
    for (const auto& entry : fs::directory_iterator(prints))
      if (entry.path().extension() == ".pdf" &&
          testkit::ReadFile(entry.path()).rfind("%PDF-", 0) == 0)
        return true;
    return false;
  };
  for (int attempt = 0; attempt < 3 && !printed(); ++attempt) {
    ASSERT_TRUE(PressKeys(chart, "shift+Tab shift+Tab space"));
    Eventually(printed, 10s);
  }
  EXPECT_TRUE(printed()) << AllLogs();
  // The page names the race and the chart, then the width of its bands.
  for (const auto& entry : fs::directory_iterator(prints)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string text = PdfText(entry.path(), m_work.Path());
    EXPECT_TRUE(LinesInOrder(text, {"10 km", "Répartition des arrivées", "(tranches de "}))
        << text;
  }
  ASSERT_TRUE(KeysCloseWindow(pid, chart, "Escape", "^R.+partition des arriv"));
  ExpectCleanEnd(pid, "chart");
}

// "Fichier > Exporter... > Résultats pour la FFTRI..." from the keyboard opens the FFTRI
// options of the started race, pictured in the build folder; Escape ends the export there.
TEST_F(Rimbo32Process, FftriExportFromTheFileMenuShowsItsOptions) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  // Where the item stands in the menus the program builds from its table: the sub-menu among
  // the File menu's items, the export among the sub-menu's (separators are passed over).
  const std::string keys = ItemKeys("Fichier", ID_EXPORT_FFTRI);
  ASSERT_NE(keys.find(" Right"), std::string::npos) << "the export in a sub-menu: " << keys;

  const fs::path file = m_work.Path() / "triathlon.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Triathlon de Brest";
    CCourse& race = AddRace(doc, "Sprint");
    race.m_startTime.SetTime(9, 0, 0, 0);
    AddRunner(doc, &race, 1, "DUPONT");
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("fftri", file, pid, main));
  // The item's keys go once the menu is open and holds the keyboard; a menu left open is
  // closed and the menu opened again.
  const std::string dialog = MenuItemOpensWindow(pid, main, "alt+f", keys, "^Export FFTRI$");
  ASSERT_FALSE(dialog.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(dialog, "rimbo32_export_fftri.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, dialog, "Escape", "^Export FFTRI$"));
  ExpectCleanEnd(pid, "fftri");
}

// The finish console from its key: Ctrl+C opens it over a started race; Ctrl and keypad 3
// capture three times at once, which "Sauvegarder" writes with the competition.
TEST_F(Rimbo32Process, FinishConsoleTakesThreeTimesFromTheKeypad) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "arrivee.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    AddRaceStartedAnHourAgo(doc);
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("console", file, pid, main));
  const std::string console = KeysOpenWindow(pid, main, "ctrl+c", "^Saisie des Arriv");
  ASSERT_FALSE(console.empty()) << AllLogs();
  const auto savedTimes = [&]() -> size_t {
    CRimboDoc reader;
    std::unique_ptr<CRimboDoc> saved = reader.LoadDocument(file.string());
    return saved ? saved->GetPushedTimes().size() : 0;
  };
  // The keys, then "Sauvegarder" (Alt+V), until the file holds the times: a key sent while
  // the window is still busy opening may be lost.
  for (int attempt = 0; attempt < 3 && savedTimes() == 0; ++attempt) {
    ASSERT_TRUE(PressKeys(console, "ctrl+KP_3"));
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(console, "alt+v"));
    Eventually([&] { return savedTimes() != 0; }, 10s);
  }
  EXPECT_EQ(savedTimes(), 3u) << AllLogs();
  // The first finisher's bib typed and Enter: the first time is his, the bib shows as the last.
  const auto savedArrived = [&]() -> bool {
    CRimboDoc reader;
    std::unique_ptr<CRimboDoc> saved = reader.LoadDocument(file.string());
    if (!saved) return false;
    for (const auto& runner : saved->GetRunnerList())
      if (runner->m_nBib == 2) return runner->IsClassified();
    return false;
  };
  ASSERT_TRUE(PressKeys(console, "2 Return"));
  WaitIdle(pid);
  ASSERT_TRUE(PressKeys(console, "alt+v"));
  Eventually([&] { return savedArrived(); }, 10s);
  EXPECT_TRUE(savedArrived()) << AllLogs();
  EXPECT_EQ(savedTimes(), 2u);
  EXPECT_TRUE(SavePainted(console, "rimbo32_finish_console.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, console, "Escape", "^Saisie des Arriv"));
  ExpectCleanEnd(pid, "console");
}

// The commentator's tools in the running program: Ctrl+R shows the runner search, which
// selects the runner of a typed bib in the list; Escape hides it and Ctrl+R shows the same
// window again; Alt+R shows the identity card of a bib, Ctrl+N the notes, and
// "Compétition > Statistiques > Participations..." the counts of the only race.
TEST_F(Rimbo32Process, SearchIdentityCardNotesAndParticipations) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "commentateur.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse& race = AddRace(doc, "10 km");
    race.m_dDistance = 10.0;
    AddClub(doc, "ASPTT Brest");
    const struct {
      int32_t bib;
      const char* name;
    } kRunners[] = {{1, "ALBERT"}, {2, "BERNARD"}, {3, "CARON"}, {4, "DENIS"}, {5, "EVRARD"},
                    {12, "DUPONT"}};
    for (const auto& r : kRunners) {
      CRunner& runner = AddRunner(doc, &race, r.bib, r.name);
      runner.m_strFirstName = "Anne";
      runner.m_wSex = 1;
      runner.m_pTeam = doc.GetTeamList().back().get();
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("tools", file, pid, main));
  std::optional<Picture> before;
  ASSERT_TRUE(Eventually([&] {
    before = Grab(main);
    return before && InkedRows(*before) > 0 && before->Painted();
  }));
  // Pixels of the list's rows (below the header, above the status bar) that changed.
  const auto rowsChanged = [](const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return int64_t{1};
    int64_t n = 0;
    for (int y = a.height / 8; y < a.height - 40; ++y)
      for (int x = 0; x < a.width; ++x) {
        const size_t at = (size_t(y) * a.width + x) * 3;
        if (a.rgb.compare(at, 3, b.rgb, at, 3) != 0) ++n;
      }
    return n;
  };

  const std::string tool = KeysOpenWindow(pid, main, "ctrl+r", "^Recherche de coureur$");
  ASSERT_FALSE(tool.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(tool, "rimbo32_find_runner_tool.png"));
  ASSERT_TRUE(EnterText(tool, "12", 60));
  ASSERT_TRUE(TypeKeys("Return", 80));
  ASSERT_TRUE(KeysCloseWindow(pid, tool, "Escape", "^Recherche de coureur$"));
  std::optional<Picture> found;
  EXPECT_TRUE(Eventually([&] {
    found = Grab(main, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_find_runner_selected.png");
    return found && rowsChanged(*before, *found) > 50;
  })) << "the runner of bib 12 is selected";
  const std::string again = KeysOpenWindow(pid, main, "ctrl+r", "^Recherche de coureur$");
  EXPECT_EQ(again, tool) << "the same tool window, shown again";
  ASSERT_TRUE(KeysCloseWindow(pid, again, "Escape", "^Recherche de coureur$"));

  const std::string card = KeysOpenWindow(pid, main, "alt+r", "^Identit.+ coureur$");
  ASSERT_FALSE(card.empty()) << AllLogs();
  WaitIdle(pid);
  ASSERT_TRUE(PressKeys(card, "ctrl+a", 80));
  ASSERT_TRUE(TypeText("12", 60));
  ASSERT_TRUE(TypeKeys("Return", 80));
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(card, "rimbo32_runner_identity_card.png"));
  EXPECT_FALSE(Windows(pid, "^Identit.+ coureur$").empty()) << "the card stays open";
  ASSERT_TRUE(KeysCloseWindow(pid, card, "Escape", "^Identit.+ coureur$"));

  ASSERT_NO_FATAL_FAILURE(
      OpenPictureAndClose(pid, main, "ctrl+n", "^Notes$", "rimbo32_competition_notes.png"));

  // "Compétition > Statistiques > Participations...", found where the program's table puts
  // them (separators are passed over; the menu opens on its first item).
  const std::string statsKeys = MenuKeys(ID_STATISTICS);
  ASSERT_FALSE(statsKeys.empty());
  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, statsKeys, "^Participations - 10 km$",
                                              "rimbo32_participations.png"));
  ExpectCleanEnd(pid, "tools");
}

// The race list from the Imprimer menu leaves its PDF in the data folder; "Choisir Police..."
// opens the font chooser.
TEST_F(Rimbo32Process, RaceListFromThePrintMenuAndTheFontChooser) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "listes.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    for (const char* name : {"10 km", "Semi", "Marche"}) {
      AddRace(doc, name);
    }
    AddClub(doc, "AC Test");
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("printmenu", file, pid, main));
  // Named after the competition and the list; the race list has no race of its own.
  const fs::path pdf = PrintsFolder() / "Corrida - Liste des Courses.pdf";
  for (int attempt = 0; attempt < 3 && !fs::exists(pdf); ++attempt) {
    ASSERT_TRUE(PressKeys(main, "alt+i"));
    WaitIdle(pid);
    ASSERT_TRUE(TypeKeys("Down Return", 100));
    Eventually([&] { return fs::exists(pdf); }, 10s);
  }
  ASSERT_TRUE(fs::exists(pdf)) << AllLogs();
  EXPECT_EQ(testkit::ReadFile(pdf).rfind("%PDF-", 0), 0u);
  // The three races, none started, none with a distance, none with a runner.
  const std::string text = PdfText(pdf, m_work.Path());
  EXPECT_TRUE(LinesInOrder(text, {"Corrida", "L I S T E D E S C O U R S E S",
                                  "Course Distance Inscrits Partants Abandons DSQ Arrivés Remarques",
                                  "10 km 0,000 km 0 0 0 0 0 Pas encore partie",
                                  "Semi 0,000 km 0 0 0 0 0 Pas encore partie",
                                  "Marche 0,000 km 0 0 0 0 0 Pas encore partie"}))
      << text;

  // The font chooser: a new window of the program.
  const std::string chooser = OpenNewModalBox([&] {
    if (!PressKeys(main, "alt+i")) return false;
    WaitIdle(pid);
    return TypeKeys("Down Down Down Return", 100);
  });
  ASSERT_FALSE(chooser.empty()) << AllLogs();
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(chooser, "rimbo32_print_font_chooser.png"));
  EXPECT_TRUE(EscapeCloses(chooser));
  ExpectCleanEnd(pid, "printmenu");
}

// The detection rules of the workstation from the "Compétition" menu: the after-midnight
// window and the detection options, each found where the program's table puts it.
TEST_F(Rimbo32Process, DetectionRulesDialogsFromTheCompetitionMenu) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string midnightKeys = MenuKeys(ID_OVER_MIDNIGHT);
  const std::string optionsKeys = MenuKeys(ID_DETECTION_OPTIONS);
  ASSERT_FALSE(midnightKeys.empty());
  ASSERT_FALSE(optionsKeys.empty());

  const pid_t pid = StartRimbo("detectionrules");
  ASSERT_GT(pid, 0);
  const std::string main = MainWindowWithoutSplash(pid);
  ASSERT_FALSE(main.empty());
  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, midnightKeys, "^Courses au-del",
                                              "rimbo32_after_midnight.png"));
  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, optionsKeys, "^Options des D",
                                              "rimbo32_detection_options.png"));
  ExpectCleanEnd(pid, "detectionrules");
}

// A runner card on the clipboard, put there through the toolkit by this process: Ctrl+Enter in
// the runner list opens "Coureur", F11 fills it from the card, and OK on a runner of the same
// name and birth date asks whether it is a duplicate (answered Annuler: nobody added).
TEST_F(Rimbo32Process, RunnerCardPastedWithF11AndTheDuplicateQuestion) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "cartes.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    AddRace(doc, "10 km");
    CRunner& twin = AddRunner(doc, doc.GetCourseList().back().get(), 5, "MARTIN");
    twin.m_strFirstName = "Luc";
    twin.m_wBirthYear = 1985;
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  // The clipboard is this process's: the toolkit serves the program's request while this
  // process pumps its events.
  static int argc = 1;
  static char name[] = "app_wx_tests";
  static char* argv[] = {name, nullptr};
  ASSERT_TRUE(ui::wx::Initialize(argc, argv));
  struct WxEnd {
    ~WxEnd() { ui::wx::Shutdown(); }
  } wxEnd;
  ASSERT_TRUE(ui::SetClipboardText("> Nom=MARTIN\n> Prenom=Luc\n> Naissance=1985\n> Sexe=M\n"));
  // Waits as Eventually does, the toolkit's events served meanwhile.
  const auto serving = [](const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      ui::wx::ProcessEventsUntil([] { return false; }, 200ms);
    }
    return true;
  };
  pid_t pid = -1;
  std::string window;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, window));
  // The list as drawn once it is still: the same rows inked twice in a row.
  std::optional<Picture> list;
  int64_t lastInked = -1;
  ASSERT_TRUE(Eventually([&] {
    list = Grab(window);
    if (!list) return false;
    const int64_t inked = InkedRows(*list);
    const bool still = inked > 0 && inked == lastInked;
    lastInked = inked;
    return still;
  }));
  const std::string dialog = KeysOpenWindow(pid, window, "ctrl+Return", "^Coureur$");
  ASSERT_FALSE(dialog.empty()) << "Ctrl+Enter opens the runner dialog";
  std::optional<Picture> empty;
  EXPECT_TRUE(Eventually([&] { return (empty = Grab(dialog)) && empty->DarkPixels(0) > 3000; }));
  ASSERT_TRUE(empty.has_value());
  WaitIdle(pid);
  std::optional<Picture> filled;
  bool pasted = false;
  for (int attempt = 0; attempt < 3 && !pasted; ++attempt) {
    ASSERT_TRUE(PressKeys(dialog, "F11"));
    pasted = serving([&] { return (filled = Grab(dialog)) && filled->DarkPixels(0) > empty->DarkPixels(0) + 200; },
                     10s);
  }
  ASSERT_TRUE(pasted) << "F11 fills the dialog from the card";
  ASSERT_TRUE(Grab(dialog, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_runner_card.png").has_value());
  std::string box;
  for (int attempt = 0; attempt < 3 && box.empty(); ++attempt) {
    ASSERT_TRUE(PressKeys(dialog, "Return"));
    Eventually([&] { return !(box = ModalBox(pid)).empty(); }, 10s);
  }
  ASSERT_FALSE(box.empty()) << "OK asks about the runner of the same name and birth date";
  EXPECT_TRUE(SavePainted(box, "rimbo32_runner_duplicate.png"));
  ASSERT_TRUE(PressKeys(box, "Escape"));
  EXPECT_TRUE(Eventually([&] { return ModalBox(pid).empty(); }))
      << "Annuler: the duplicate refused";
  EXPECT_FALSE(Windows(pid, "^Coureur$").empty()) << "the dialog stays open";
  ASSERT_TRUE(KeysCloseWindow(pid, dialog, "Escape", "^Coureur$"));
  std::optional<Picture> after;
  // The rows only: the status bar's clock moves meanwhile.
  const auto rowsInk = [](Picture p) {
    p.height = std::max(0, p.height - 60);
    return InkedRows(p);
  };
  EXPECT_TRUE(Eventually([&] { return (after = Grab(window)) && rowsInk(*after) == rowsInk(*list); }, 5s))
      << "nobody added to the runner list";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(WaitExit(pid, kDeadline).has_value());
}

}  // namespace

namespace {

// The race dialog on a real display: Ctrl+Enter in the race list opens "Course"; a name and a
// distance typed and OK add the race to the competition; the dialog opened again reaches the
// split set-up, the qualifying times and the race categories from its buttons.
TEST_F(Rimbo32Process, RaceDialogAddsARaceAndOpensItsFurtherDialogs) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "races.zel";
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnOneRaceList("racedialog", file, "Foulées du Port", pid, main));

  const std::string course = KeysOpenWindow(pid, main, "ctrl+Return", "^Course$");
  ASSERT_FALSE(course.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(course, "rimbo32_race_dialog.png"));
  ASSERT_TRUE(EnterRaceNameAndDistance(course, "Semi", "21,1"));
  EXPECT_TRUE(SavePainted(course, "rimbo32_race_dialog_typed.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, course, "Return", "^Course$"));
  // The competition now holds the new race: it is marked modified, and once saved the file
  // holds it with the distance typed. The key is pressed again every few seconds in case it
  // reached the main window before the focus did; the file is read once the title says it is
  // saved (opening it clears what a save in progress writes beside it).
  EXPECT_FALSE(WaitWindow(pid, "^races.zel \\* - Rimbo$").empty());
  ASSERT_TRUE(PressKeys(main, "ctrl+s"));
  int polls = 0;
  ASSERT_TRUE(Eventually([&] {
    if (++polls % 30 == 0) static_cast<void>(PressKeys(main, "ctrl+s"));
    return !Windows(pid, "^races.zel - Rimbo$").empty();
  })) << AllLogs();
  {
    CRimboDoc saved;
    ASSERT_TRUE(saved.OnOpenDocument(file.string()));
    const CCourseList& races = saved.GetRaceList();
    ASSERT_EQ(races.size(), 2u);
    EXPECT_EQ(races.back()->m_strName, "Semi");
    EXPECT_NEAR(races.back()->m_dDistance, 21.1, 1e-9);
  }

  // Opened again, back from the name edit over "Annuler", "OK", "Catégories Spécifiques..." and
  // "Temps Qualificatifs..." to "Paramétrage Tps Interm...".
  const std::string again = KeysOpenWindow(pid, main, "ctrl+Return", "^Course$");
  ASSERT_FALSE(again.empty()) << AllLogs();
  const std::string splits = KeysOpenWindow(
      pid, again, "shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space",
      "^Configuration du classement Temps");
  ASSERT_FALSE(splits.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(splits, "rimbo32_race_dialog_split_times.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, splits, "Escape", "^Configuration du classement Temps"));
  // The focus is back on the button; the qualifying times follow it.
  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, again, "Tab space", "^Temps Qualificatifs$",
                                              "rimbo32_race_dialog_qualifying.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, again, "Escape", "^Course$"));
  // The race categories, from a dialog opened once more: back over "Annuler" and "OK".
  const std::string third = KeysOpenWindow(pid, main, "ctrl+Return", "^Course$");
  ASSERT_FALSE(third.empty()) << AllLogs();
  const std::string categories = KeysOpenWindow(pid, third, "shift+Tab shift+Tab shift+Tab space",
                                                "^Cat.*gories sp.*cifiques");
  ASSERT_FALSE(categories.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(categories, "rimbo32_race_dialog_categories.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, categories, "Escape", "^Cat.*gories sp.*cifiques"));
  ASSERT_TRUE(KeysCloseWindow(pid, third, "Escape", "^Course$"));
  ExpectCleanEnd(pid, "racedialog");
}

// Ctrl+M: the manual entry of finish times takes a pair typed from the paper list and gives the
// runner its finish, saved with the competition; then "Alertes..." of the ZEL-Pro menu.
TEST_F(Rimbo32Process, TimesWithBibsOnCtrlMAndTheAlertsWindow) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "saisie.zel";
  CChrono start;
  start.SetTime(9, 0, 0, 0);
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse& race = AddRace(doc, "10 km");
    race.m_startTime = start;
    for (const int32_t bib : {11, 12}) {
      AddRunner(doc, &race, bib, "COUREUR " + std::to_string(bib));
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("saisie", file, pid, main));
  ASSERT_TRUE(PressKeys(main, "ctrl+shift+l"));
  ASSERT_TRUE(Eventually([&] { return Windows(pid, "^Rimbo$").empty(); }));

  const std::string entry = KeysOpenWindow(pid, main, "ctrl+m", "^Saisie Manuelle des Arriv");
  ASSERT_FALSE(entry.empty()) << AllLogs();
  WaitIdle(pid);
  ASSERT_TRUE(EnterText(entry, "0:31:15", 60));
  ASSERT_TRUE(TypeKeys("Tab", 80));
  ASSERT_TRUE(TypeText("12", 60));
  ASSERT_TRUE(TypeKeys("Return", 80));
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(entry, "rimbo32_times_with_bibs.png"));
  EXPECT_FALSE(Windows(pid, "^Saisie Manuelle des Arriv").empty()) << "open for the next pair";
  ASSERT_TRUE(KeysCloseWindow(pid, entry, "Escape", "^Saisie Manuelle des Arriv"));
  // Saved, the runner of bib 12 has his finish at the start plus the typed time. On a busy
  // display the key can reach the main window before it has the focus back: it is pressed
  // again every few seconds until the file shows the time.
  ASSERT_TRUE(PressKeys(main, "ctrl+s"));
  CChrono typed;
  typed.SetTime(0, 31, 15, 0);
  int polls = 0;
  EXPECT_TRUE(Eventually([&] {
    if (++polls % 30 == 0) static_cast<void>(PressKeys(main, "ctrl+s"));
    // Read only: opening the file would clear what the program's save in progress writes
    // beside it and fail that save.
    CRimboDoc saved;
    std::string error;
    ZelReadNotes notes;
    if (!ReadCompetitionFile(saved, file.string(), error, &notes)) return false;
    const CRunner* runner = saved.FindRunnerWithBib(12);
    return runner != nullptr && runner->GetRawTime() == start + typed;
  })) << AllLogs();

  const ui::Menu bar = ProgramMenuBar();
  const auto top = [&](const char* title) {
    return MenuPlace(bar.Items(), [title](const ui::MenuItem& item) {
      return StripMnemonic(item.text) == title;
    });
  };
  const int classic = top("ZEL Classic");
  const int pro = top("ZEL-Pro");
  ASSERT_GE(classic, 0);
  ASSERT_GT(pro, classic);
  const int alertsPlace =
      MenuPlace(bar.Items()[static_cast<size_t>(pro)].subMenu,
                [](const ui::MenuItem& item) { return item.text == "Alertes..."; });
  ASSERT_GE(alertsPlace, 0);
  std::string keys = "alt+z";
  for (int i = classic; i < pro; ++i) keys += " Right";
  for (int i = 0; i < alertsPlace; ++i) keys += " Down";
  keys += " Return";
  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, keys, "^Alertes d", "rimbo32_alerts.png"));
  ExpectCleanEnd(pid, "saisie");
}

// The print options from the "Imprimer" menu on a competition of one race: the preview
// chooser, the ranking options with the page range greyed (page numbers are not computed by
// default) and the font chooser, each found where the program's table puts it.
TEST_F(Rimbo32Process, PrintOptionDialogsFromThePrintMenu) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string previewKeys = MenuKeys(ID_FILE_PRINT_PREVIEW);
  const std::string rankingKeys = MenuKeys(ID_PRINT_GENERAL_RANKING);
  const std::string fontKeys = MenuKeys(ID_CHOOSE_PRINT_FONT);
  ASSERT_FALSE(previewKeys.empty());
  ASSERT_FALSE(rankingKeys.empty());
  ASSERT_FALSE(fontKeys.empty());

  const fs::path file = m_work.Path() / "options.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse* race = &AddRace(doc, "10 km");
    for (int32_t bib : {3, 8}) {
      AddRunner(doc, race, bib, "Coureur" + std::to_string(bib));
    }
    // A club too: every command of the menu is enabled, none passed over by the keys.
    AddClub(doc, "AC Test");
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("printoptions", file, pid, main));

  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, previewKeys, "^Aper.*avant Impression$",
                                              "rimbo32_print_preview_chooser.png"));

  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, rankingKeys,
                                              "^Impression de classement g.*ral$",
                                              "rimbo32_print_ranking_options.png"));
  // Cancelled: nothing printed.
  EXPECT_FALSE(fs::exists(PrintsFolder() / "options.pdf"));

  const std::string chooser = OpenNewModalBox([&] { return PressKeys(main, fontKeys); });
  ASSERT_FALSE(chooser.empty()) << AllLogs();
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(chooser, "rimbo32_print_options_font.png"));
  EXPECT_TRUE(EscapeCloses(chooser));
  ExpectCleanEnd(pid, "printoptions");
}

// The arrivals repair of "Spécial > Réorganisation des arrivées..." (Ctrl+F9): a race started an
// hour ago with two pushed times and no finisher yet; a typed bib is inserted in front of the
// first time and the window is pictured.
TEST_F(Rimbo32Process, ArrivalsRepairFromTheSpecialMenuTakesATypedBib) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "reorg.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    const CCourse& race = AddRaceStartedAnHourAgo(doc);
    for (int minutes : {35, 36}) {
      CChrono time = race.m_startTime;
      time.SetTime(0, minutes, time.GetSecondsField(), 0);
      doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>(time, uint16_t{0}));
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  // The row stands in the Spécial menu with its key.
  const ui::Menu bar = ProgramMenuBar();
  const ui::MenuItem* special = BarMenu(bar, "cial");
  ASSERT_NE(special, nullptr);
  const int place = MenuPlace(special->subMenu,
                              [](const ui::MenuItem& item) { return item.id == ID_REPAIR_ARRIVALS; });
  ASSERT_GE(place, 0);
  const auto row = std::find_if(special->subMenu.begin(), special->subMenu.end(),
                                [](const ui::MenuItem& item) { return item.id == ID_REPAIR_ARRIVALS; });
  EXPECT_EQ(row->text, "Réorganisation des arrivées...\tCtrl+F9");

  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("repair", file, pid, main));
  const std::string window =
      KeysOpenWindow(pid, main, "ctrl+F9", "^R.*organisation totale des arriv");
  ASSERT_FALSE(window.empty()) << AllLogs();
  const std::optional<Picture> before = WaitPainted(window);
  ASSERT_TRUE(before);
  // The bib field has the focus; Enter inserts the typed bib.
  ASSERT_TRUE(PressKeys(window, "4 Return"));
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Picture> after =
        Grab(window, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_arrivals_repair.png");
    return after && after->rgb != before->rgb;
  })) << AllLogs();
  ASSERT_TRUE(KeysCloseWindow(pid, window, "Escape", "^R.*organisation totale des arriv"));
  ExpectCleanEnd(pid, "repair");
}

// "Attribution des dossards..." numbers the two runners without a bib, "Handicap coureurs..."
// opens on the two runners selected, then "Paramétrage des classements...": each window from
// its menu, pictured.
TEST_F(Rimbo32Process, BibAssignmentHandicapAndRankingRulesFromTheMenus) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  // The Up keys that reach an item from the top of its menu (the menus go round).
  const std::string bibKeys = ItemKeysFromEnd("Sp", ID_SET_NUMBERS);
  const std::string handicapKeys = ItemKeysFromEnd("Coureur", ID_RUNNER_HANDICAP);
  const std::string rankingKeys = ItemKeysFromEnd("Comp", ID_RANKINGS_PARAM);
  ASSERT_FALSE(bibKeys.empty());
  ASSERT_FALSE(handicapKeys.empty());
  ASSERT_FALSE(rankingKeys.empty());

  const fs::path file = m_work.Path() / "dossards.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse& race = AddRace(doc, "10 km");
    race.m_startTime.SetTime(9, 0, 0, 0);
    const struct {
      int32_t bib;
      const char* name;
    } kRunners[] = {{0, "ALBERT"}, {0, "BERNARD"}};
    for (const auto& r : kRunners) {
      CRunner& runner = AddRunner(doc, &race, r.bib, r.name);
      runner.m_strFirstName = "Anne";
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("bibs", file, pid, main));
  ASSERT_TRUE(Eventually([&] {
    const auto p = Grab(main);
    return p && InkedRows(*p) > 0 && p->Painted();
  }));
  const std::string bibs =
      MenuItemOpensWindow(pid, main, "alt+s", bibKeys, "^Attribution des dossards des pr");
  ASSERT_FALSE(bibs.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(bibs, "rimbo32_bib_assignment.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, bibs, "Return", "^Attribution des dossards des pr"));

  // Both rows selected (Ctrl+A), then the object menu (third in the bar).
  ASSERT_TRUE(PressKeys(main, "ctrl+a"));
  WaitIdle(pid);
  const std::string handicap =
      MenuItemOpensWindow(pid, main, "alt+f Right Right", handicapKeys, "^Handicap Coureur$");
  ASSERT_FALSE(handicap.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(handicap, "rimbo32_runner_handicap.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, handicap, "Escape", "^Handicap Coureur$"));

  const std::string ranking =
      MenuItemOpensWindow(pid, main, "alt+c", rankingKeys, "^Param.*trage des Classements$");
  ASSERT_FALSE(ranking.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(ranking, "rimbo32_ranking_rules.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, ranking, "Escape", "^Param.*trage des Classements$"));
  ExpectCleanEnd(pid, "bibs");
}

// The detectors of a race from the race dialog: a new race named and given its distance, then
// "Paramétrage Détecteurs..." opens the detectors dialog on it, where two detectors are added.
TEST_F(Rimbo32Process, RaceDialogOpensTheDetectorsDialogWhereTwoDetectorsAreAdded) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "detectors.zel";
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnOneRaceList("detectors", file, "Trail des Crêtes", pid, main));

  const std::string course = KeysOpenWindow(pid, main, "ctrl+Return", "^Course$");
  ASSERT_FALSE(course.empty()) << AllLogs();
  ASSERT_TRUE(EnterRaceNameAndDistance(course, "Trail", "21"));
  // Back to the name edit, then back over "Annuler", "OK", "Catégories Spécifiques...",
  // "Temps Qualificatifs..." and "Paramétrage Tps Interm..." to the detectors' button.
  const std::string detectors = KeysOpenWindow(
      pid, course,
      "shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space",
      "^Configuration Syst.*me de D.*tection");
  ASSERT_FALSE(detectors.empty()) << AllLogs();
  std::optional<Picture> empty;
  ASSERT_TRUE(Eventually([&] {
    return (empty = Grab(detectors)) && empty->DarkPixels(0) > 1000;
  }));
  // "Ajouter" follows the list; pressed twice: the finish, then an intermediate.
  ASSERT_TRUE(PressKeys(detectors, "Tab space"));
  std::optional<Picture> one;
  ASSERT_TRUE(Eventually([&] { return (one = Grab(detectors)) && one->rgb != empty->rgb; }))
      << "the first detector's line is drawn";
  // The keyboard is in the new detector's fields now: "Ajouter", at the top right, is clicked.
  ASSERT_TRUE(ClickIn(detectors, one->width - 75, 48));
  EXPECT_TRUE(Eventually([&] {
    const std::optional<Picture> two =
        Grab(detectors, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_race_detectors.png");
    return two && two->rgb != one->rgb;
  })) << "the second detector's line is drawn";
  ASSERT_TRUE(KeysCloseWindow(pid, detectors, "Escape", "^Configuration Syst.*me de D.*tection"));
  ASSERT_TRUE(KeysCloseWindow(pid, course, "Escape", "^Course$"));
  ExpectCleanEnd(pid, "detectors");
}

// "Compétition > Paramétrage de la compétition..." opens the competition's parameters, found
// where the program's table puts the item.
TEST_F(Rimbo32Process, CompetitionParametersFromTheCompetitionMenu) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string paramKeys = MenuKeys(ID_COMPETITION_PARAMETERS);
  ASSERT_FALSE(paramKeys.empty());

  const pid_t pid = StartRimbo("parameters");
  ASSERT_GT(pid, 0);
  const std::string main = MainWindowWithoutSplash(pid);
  ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "parameters.err");
  const char* const kParams = "^Param.+tres de la comp.+tition$";
  ASSERT_NO_FATAL_FAILURE(
      OpenPictureAndClose(pid, main, paramKeys, kParams, "rimbo32_competition_parameters.png"));
  ExpectCleanEnd(pid, "parameters");
}

// rimbo32 opens on its welcome window, in the middle of the screen and above the main window:
// what the screen shows there is the window's picture (the lanes, the product in purple), never
// rimbo32 opens on its welcome window, in the middle of the screen and above the main window:
// the window's picture (the lanes, the product in purple) is what shows, never a black square
// (a window under another one reads black here); a key closes it.
TEST_F(Rimbo32Process, StartsOnItsWelcomeWindowAboveTheMainWindow) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const pid_t pid = StartRimbo("welcome");
  ASSERT_GT(pid, 0);
  const std::string main = WaitWindow(pid, " - Rimbo$");
  ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "welcome.err");
  std::string splash;
  ASSERT_TRUE(Eventually([&] {
    for (const std::string& w : Windows(pid, "^Rimbo$"))
      if (!IsModalBox(w)) splash = w;
    return !splash.empty();
  }));
  const fs::path info = m_work / "welcome-xwininfo.txt";
  ASSERT_EQ(RunTool({"xwininfo", "-id", splash}, info, m_work / "welcome-xwininfo.err"), 0);
  const std::string geometry = testkit::ReadFile(info);
  const size_t at = geometry.find("-geometry ");
  ASSERT_NE(at, std::string::npos) << geometry;
  int width = 0, height = 0, left = 0, top = 0;
  ASSERT_EQ(std::sscanf(geometry.c_str() + at + 10, "%dx%d+%d+%d", &width, &height, &left, &top),
            4);
  EXPECT_EQ(width, 480);
  EXPECT_EQ(height, 300);
  std::optional<Picture> screen = Grab("root");
  ASSERT_TRUE(screen);
  EXPECT_EQ(left, (screen->width - width) / 2);
  EXPECT_EQ(top, (screen->height - height) / 2);

  // Counts the window's pixels that `accept` takes.
  const auto count = [](const Picture& p, auto&& accept) {
    int64_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
      const auto* q = reinterpret_cast<const unsigned char*>(&p.rgb[i]);
      if (accept(q[0], q[1], q[2])) ++n;
    }
    return n;
  };
  const int64_t area = int64_t(width) * height;
  const fs::path png = fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_welcome_window.png";
  int64_t purple = 0, lanes = 0, black = 0;
  EXPECT_TRUE(Eventually([&] {
    const std::optional<Picture> picture = Grab(splash, png);
    if (!picture || picture->width != width || picture->height != height) return false;
    purple = count(*picture, [](int r, int g, int b) { return r < 140 && g < 60 && b > 110; });
    lanes = count(*picture, [](int r, int g, int b) { return r > 100 && g < 90 && b < 90; });
    black = count(*picture, [](int r, int g, int b) { return r + g + b < 30; });
    return purple > 200 && lanes > area / 20 && black < area / 10;
  }, 10s)) << "purple " << purple << ", lanes " << lanes << ", black " << black;
  EXPECT_EQ(testkit::ReadFile(png).substr(1, 3), "PNG");
  ASSERT_TRUE(KeysCloseWindow(pid, main, "ctrl+shift+l", "^Rimbo$"));
  ExpectCleanEnd(pid, "welcome");
}

// The user prints' definitions on Ctrl+P and the displayed time of the race with detectors on
// F4, each from its key on the main window, pictured and cancelled.
TEST_F(Rimbo32Process, UserPrintDefinitionsOnCtrlPAndDisplayedTimeOnF4) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "definitions.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Trail des Crêtes";
    CCourse& race = AddRace(doc, "Trail 25 km");
    race.m_wDetectorCount = 3;
    const std::pair<const char*, uint16_t> detectors[] = {{"DEP", CDozDetector::kRoleStart},
                                                          {"COL", CDozDetector::kRoleIntermediate},
                                                          {"ARR", CDozDetector::kRoleArrival}};
    for (int i = 0; i < 3; ++i) {
      race.GetDetector(i).m_strId = detectors[i].first;
      race.GetDetector(i).m_wRole = detectors[i].second;
    }
    doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    doc.GetCustomPrints().back()->m_strTitle = "Podium du col";
    doc.GetCustomPrints().back()->m_strToDetector = "COL";
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("definitions", file, pid, main));
  ASSERT_TRUE(Eventually([&] { return Logged("1 courses(s)"); })) << AllLogs();

  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, "ctrl+p",
                                              "^D.*finition d'impressions personnalis",
                                              "rimbo32_user_print_definitions.png"));

  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, "F4", "^S.*lection du temps .* afficher$",
                                              "rimbo32_displayed_time.png"));
  ExpectCleanEnd(pid, "definitions");
}

// "Imprimer > Inscriptions": the order and copies dialogs answered with Return leave the list's
// PDF in the data folder; the preview of the registrations is pictured.
TEST_F(Rimbo32Process, RegistrationsFromThePrintMenuAndTheirPreview) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string registrationsKeys = MenuKeys(ID_PRINT_REGISTRATIONS);
  const std::string previewKeys = MenuKeys(ID_FILE_PRINT_PREVIEW);
  ASSERT_FALSE(registrationsKeys.empty());
  ASSERT_FALSE(previewKeys.empty());

  const fs::path file = m_work.Path() / "inscrits.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse* race = &AddRace(doc, "10 km");
    const char* names[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Petit"};
    int32_t bib = 1;
    for (const char* name : names) {
      AddRunner(doc, race, bib++, name);
    }
    AddClub(doc, "AC Test");
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("registrations", file, pid, main));

  const std::string order =
      KeysOpenWindow(pid, main, registrationsKeys, "^Impression des inscriptions$");
  ASSERT_FALSE(order.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(order, "rimbo32_registrations_order.png"));
  const std::string copies = KeysOpenWindow(pid, order, "Return", "^Nombre de copies$");
  ASSERT_FALSE(copies.empty()) << AllLogs();
  ASSERT_TRUE(KeysCloseWindow(pid, copies, "Return", "^Nombre de copies$"));
  const fs::path pdf = PrintsFolder() / "Corrida - Inscriptions - 10 km.pdf";
  ASSERT_NO_FATAL_FAILURE(ExpectPdfWritten(pdf));
  // In alphabetical order, the order the dialog proposes; no club, nothing paid.
  const std::string text = PdfText(pdf, m_work.Path());
  EXPECT_TRUE(LinesInOrder(text, {"Corrida - 10 km", "I N S C R I P T I O N S / Alphabétique",
                                  "Nom - Prénom Doss. Né Cat Club Payé ou Invité C.Med.",
                                  "Bernard FRA n°002 -M Non Licencié Non Non",
                                  "Dubois FRA n°003 -M Non Licencié Non Non",
                                  "Martin FRA n°001 -M Non Licencié Non Non",
                                  "Petit FRA n°006 -M Non Licencié Non Non",
                                  "Robert FRA n°005 -M Non Licencié Non Non",
                                  "Thomas FRA n°004 -M Non Licencié Non Non"}))
      << text;

  // The preview: the chooser's first entry is the registrations, then their order.
  const std::string chooser = KeysOpenWindow(pid, main, previewKeys, "^Aper.*avant Impression$");
  ASSERT_FALSE(chooser.empty()) << AllLogs();
  const std::string previewOrder =
      KeysOpenWindow(pid, chooser, "Return", "^Impression des inscriptions$");
  ASSERT_FALSE(previewOrder.empty()) << AllLogs();
  const std::string preview =
      KeysOpenWindow(pid, previewOrder, "Return", "^Aper.*avant impression$");
  ASSERT_FALSE(preview.empty()) << AllLogs();
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(preview, "rimbo32_registrations_preview.png"));
  // Ending the program closes the preview first.
  ExpectCleanEnd(pid, "registrations");
}

// A stand-in for lp first on the program's path, running `script`; its arguments go to
// lp-args.txt beside it, one a line.
class FakeLp {
 public:
  FakeLp(const fs::path& folder, const std::string& script)
      : m_folder(folder), m_path("PATH", folder.string() + ":" + OriginalPath()) {
    fs::create_directories(folder);
    testkit::WriteFile(folder / "lp", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"" +
                                          (folder / "lp-args.txt").string() + "\"\n" + script +
                                          "\n");
    fs::permissions(folder / "lp", fs::perms::owner_all);
  }
  std::string Args() const { return testkit::ReadFile(m_folder / "lp-args.txt"); }

 private:
  static std::string OriginalPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
  }
  fs::path m_folder;
  testkit::ScopedEnv m_path;
};

// The rows of a preview window's picture that cross the white sheet: the canvas's grey at the
// left edge (not the tool bar, nor another window where the preview is not drawn yet) and at
// least a quarter of the row white.
int SheetRows(const Picture& p) {
  int rows = 0;
  for (int y = 0; y < p.height; ++y) {
    const unsigned char* edge = p.At(2, y);
    if (edge[0] != 128 || edge[1] != 128 || edge[2] != 128) continue;
    int white = 0;
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* q = p.At(x, y);
      white += q[0] > 250 && q[1] > 250 && q[2] > 250 ? 1 : 0;
    }
    rows += white > p.width / 4 ? 1 : 0;
  }
  return rows;
}

// The ink of the status line: the main window's bottom rows, left half (the first pane).
int64_t StatusLineInk(const Picture& p) {
  int64_t n = 0;
  for (int y = std::max(0, p.height - 22); y < p.height; ++y) {
    for (int x = 0; x < p.width / 2; ++x) n += p.Dark(x, y) ? 1 : 0;
  }
  return n;
}

// "Imprimer > Classement Général" answered with Return leaves the ranking's PDF, handed to the
// print queue, and the status line says so; the preview of the ranking by category, chosen in
// the preview chooser, shows its whole sheet as large as the window allows.
TEST_F(Rimbo32Process, GeneralRankingFromThePrintMenuAndTheCategoryPreview) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string rankingKeys = MenuKeys(ID_PRINT_GENERAL_RANKING);
  const std::string previewKeys = MenuKeys(ID_FILE_PRINT_PREVIEW);
  ASSERT_FALSE(rankingKeys.empty());
  ASSERT_FALSE(previewKeys.empty());

  const fs::path file = m_work.Path() / "classement.zel";
  ASSERT_TRUE(SaveCorrida(file, 8, [](CRimboDoc&, CRunner& runner) {
    runner.m_wSex = static_cast<uint16_t>(runner.m_nBib % 2);
  }));
  const FakeLp lp(m_work.Path() / "bin", "exit 0");
  const pid_t pid = StartRimbo("ranking", {file.string()});
  ASSERT_GT(pid, 0);
  const std::string main = MainWindowWithoutSplash(pid);
  ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "ranking.err");
  std::optional<Picture> idle;
  ASSERT_TRUE(Eventually([&] { return (idle = Grab(main)).has_value(); }));

  const std::string options =
      KeysOpenWindow(pid, main, rankingKeys, "^Impression de classement g.*ral$");
  ASSERT_FALSE(options.empty()) << AllLogs();
  ASSERT_TRUE(KeysCloseWindow(pid, options, "Return", "^Impression de classement g.*ral$"));
  // Named after the competition, the list and the race (the log is Windows-1252, the file name
  // UTF-8).
  const std::string name = "Corrida - Classement Général - 10 km.pdf";
  const fs::path pdf = PrintsFolder() / platform::ToFsPath(name);
  ASSERT_NO_FATAL_FAILURE(ExpectPdfWritten(pdf));
  // The print queue has the file, and the status line says so where "Prêt" stood.
  EXPECT_TRUE(Eventually([&] {
    return Logged(PrintsFolder().string() + "/" + name + " écrit et envoyé à l'imprimante");
  })) << AllLogs();
  EXPECT_NE(lp.Args().find("--\n" + pdf.string() + "\n"), std::string::npos) << lp.Args();
  EXPECT_TRUE(Eventually([&] {
    std::optional<Picture> now = Grab(main);
    return now && StatusLineInk(*now) > StatusLineInk(*idle) + 300;
  })) << "the status line did not change after the print";
  // The sexes together in time order: women on odd bibs, men on even ones, each ranked in
  // its sex and its category ("-") too.
  const std::string text = PdfText(pdf, m_work.Path());
  EXPECT_TRUE(LinesInOrder(text, {"C L A S S E M E N T G E N E R A L",
                                  "Clt Nom - Prénom Doss. Né Clt Cat Clt Sx Temps Moy. Club",
                                  "1 Coureur1 FRA n°001 1 -F 1 F 00:40:01 ",
                                  "2 Coureur2 FRA n°002 1 -M 1 M 00:40:02 ",
                                  "3 Coureur3 FRA n°003 2 -F 2 F 00:40:03 ",
                                  "4 Coureur4 FRA n°004 2 -M 2 M 00:40:04 ",
                                  "5 Coureur5 FRA n°005 3 -F 3 F 00:40:05 ",
                                  "6 Coureur6 FRA n°006 3 -M 3 M 00:40:06 ",
                                  "7 Coureur7 FRA n°007 4 -F 4 F 00:40:07 ",
                                  "8 Coureur8 FRA n°008 4 -M 4 M 00:40:08 "}))
      << text;

  // The chooser's fifth entry is the ranking by category.
  const std::string chooser = KeysOpenWindow(pid, main, previewKeys, "^Aper.*avant Impression$");
  ASSERT_FALSE(chooser.empty()) << AllLogs();
  const std::string categories = KeysOpenWindow(pid, chooser, "Down Down Down Down Return",
                                                "^Impression de classement par cat");
  ASSERT_FALSE(categories.empty()) << AllLogs();
  const std::string preview =
      KeysOpenWindow(pid, categories, "Return", "^Aper.*avant impression$");
  ASSERT_FALSE(preview.empty()) << AllLogs();
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(preview, "rimbo32_category_ranking_preview.png"));
  // The whole sheet fills the window's height from the start, and follows the window when it
  // is made larger.
  std::optional<Picture> first;
  ASSERT_TRUE(Eventually([&] {
    first = Grab(preview);
    return first && SheetRows(*first) > first->height * 3 / 4;
  })) << "the sheet takes "
      << (first ? SheetRows(*first) : 0) << " rows of " << (first ? first->height : 0);
  const fs::path sizeOut = m_work / "windowsize.txt", sizeErr = m_work / "windowsize.err";
  ASSERT_EQ(RunTool({"xdotool", "windowsize", preview, "1100", "1000"}, sizeOut, sizeErr), 0);
  std::optional<Picture> larger;
  EXPECT_TRUE(Eventually([&] {
    larger = Grab(preview);
    return larger && larger->height > first->height + 100 &&
           SheetRows(*larger) > larger->height * 3 / 4;
  })) << "the sheet takes "
      << (larger ? SheetRows(*larger) : 0) << " rows of " << (larger ? larger->height : 0)
      << " once the window is larger";
  if (larger) Grab(preview, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_category_preview_larger.png");
  // Ending the program closes the preview first.
  ExpectCleanEnd(pid, "ranking");
}

// "Imprimer > Classement par Equipe": the copies dialog answered with Return leaves the team
// ranking's PDF in the data folder, its first page pictured; the print queue refuses it, and a
// balloon says so with the queue's reason.
TEST_F(Rimbo32Process, TeamRankingFromThePrintMenuLeavesItsPdf) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string keys = MenuKeys(ID_PRINT_TEAM_RANKING);
  ASSERT_FALSE(keys.empty());

  const fs::path file = m_work.Path() / "equipes.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Cross";
    doc.m_wTeamRunnerCount = 2;
    CCourse* race = &AddRace(doc, "5 km");
    race->m_startTime.SetTime(9, 0, 0, 0);
    for (const char* name : {"AC Test", "US Essai"}) {
      AddClub(doc, name);
    }
    for (int32_t bib = 1; bib <= 4; ++bib) {
      CRunner& runner = AddRunner(doc, race, bib, "Coureur" + std::to_string(bib));
      runner.m_pTeam = doc.GetTeamList()[static_cast<size_t>(bib % 2)].get();
      CChrono arrival;
      arrival.SetTime(9, 20 + bib, 0, 0);
      runner.SetRawTime(arrival);
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  const FakeLp lp(m_work.Path() / "bin",
                  "echo 'lp: The printer or class does not exist.' >&2; exit 1");
  const pid_t pid = StartRimbo("teams", {file.string()});
  ASSERT_GT(pid, 0);
  const std::string main = MainWindowWithoutSplash(pid);
  ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "teams.err");
  const std::vector<std::string> before = ProgramWindows();
  const std::string copies = KeysOpenWindow(pid, main, keys, "^Nombre de copies$");
  ASSERT_FALSE(copies.empty()) << AllLogs();
  ASSERT_TRUE(KeysCloseWindow(pid, copies, "Return", "^Nombre de copies$"));
  const fs::path pdf = PrintsFolder() / "Cross - Classement par Equipe - 5 km.pdf";
  ASSERT_NO_FATAL_FAILURE(ExpectPdfWritten(pdf));
  // The queue refused it: the log and a balloon over the windows give lp's reason.
  EXPECT_TRUE(Eventually([&] {
    return Logged(pdf.string() +
                  " écrit, non envoyé à l'imprimante : lp a refusé le travail (lp: The printer or "
                  "class does not exist.)");
  })) << AllLogs();
  EXPECT_NE(lp.Args().find(pdf.string()), std::string::npos) << lp.Args();
  std::string balloon;
  EXPECT_TRUE(Eventually([&] {
    for (const std::string& w : ProgramWindows()) {
      if (std::find(before.begin(), before.end(), w) != before.end() || IsModalBox(w)) continue;
      std::optional<Picture> p = Grab(w);
      if (p && p->DarkPixels(0) > 500) balloon = w;
    }
    return !balloon.empty();
  })) << "no balloon after the refused print";
  if (!balloon.empty())
    Grab(balloon, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_print_refused_balloon.png");
  // Teams of two by time: US Essai (bibs 1 and 3, 21 + 23 minutes, general ranks 1 + 3) before
  // AC Test (bibs 2 and 4, 22 + 24 minutes, 2 + 4); every member with its category and sex
  // ranks.
  const std::string text = PdfText(pdf, m_work.Path());
  EXPECT_TRUE(LinesInOrder(text, {"C L A S S E M E N T P A R E Q U I P E S - P A R T E M P S",
                                  "1er US Essai Temps 00:44:00 ",
                                  "1 Coureur1 n°001 00:21:00 1 -M 1 M",
                                  "3 Coureur3 n°003 00:23:00 3 -M 3 M",
                                  "2ème AC Test Temps 00:46:00 ",
                                  "2 Coureur2 n°002 00:22:00 2 -M 2 M",
                                  "4 Coureur4 n°004 00:24:00 4 -M 4 M"}))
      << text;
  for (const auto& [team, points] : {std::pair{"1er US Essai", " Points 4\n"},
                                     std::pair{"2ème AC Test", " Points 6\n"}}) {
    const size_t at = LineStarting(text, team);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(points, at), text.find('\n', at) + 1 - std::string(points).size())
        << team << " in:\n" << text;
  }
  ExpectFirstPagePictured(pdf, "rimbo32_team_ranking");
  ExpectCleanEnd(pid, "teams");
}


// "Imprimer > Détail Temps Intermédiaires" on a race with two splits: the options dialog answered
// with Return leaves the split-time detail's PDF in the data folder, its first page pictured.
TEST_F(Rimbo32Process, SplitTimeDetailFromThePrintMenuLeavesItsPdf) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string keys = MenuKeys(ID_PRINT_SPLIT_TIMES);
  ASSERT_FALSE(keys.empty());

  const fs::path file = m_work.Path() / "intermediaires.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Trail";
    CCourse& race = AddRace(doc, "20 km");
    race.m_startTime.SetTime(9, 0, 0, 0);
    const std::pair<const char*, uint16_t> kDetectors[] = {
        {"DEP", CDozDetector::kRoleStart},
        {"MI", CDozDetector::kRoleIntermediate},
        {"ARR", CDozDetector::kRoleArrival}};
    for (int i = 0; i < 3; ++i) {
      CDozDetector& detector = race.GetDetector(i);
      detector.m_strId = kDetectors[i].first;
      detector.m_wRole = kDetectors[i].second;
      detector.m_nMaxPassings = 1;
      detector.m_referenceTime.SetTime(9, 0, 0, 0);
    }
    race.m_wDetectorCount = 3;
    // The start to the intermediate point, ranked; the intermediate point to the finish, time only.
    race.m_splits[0].Reset("Col");
    race.m_splits[0].m_section = CIntermDesc(-1, 1, 1, 1);
    race.m_splits[1].Reset("Descente");
    race.m_splits[1].m_section = CIntermDesc(1, 1, 2, 1);
    race.m_splits[1].m_bShowRunnerRank = 0;
    const struct {
      const char* name;
      int midMinute, finishMinute;
    } kRunners[] = {{"MARTIN", 41, 82}, {"BERNARD", 39, 85}, {"DUBOIS", 44, 80}};
    int32_t bib = 1;
    for (const auto& r : kRunners) {
      CRunner& runner = AddRunner(doc, &race, bib, r.name);
      CChrono mid;
      mid.SetTime(9, r.midMinute, 0, 0);
      runner.m_passings.push_back(std::make_unique<CIntermChrono>(mid, "MI", bib));
      CChrono finish;
      finish.SetTime(9 + r.finishMinute / 60, r.finishMinute % 60, 0, 0);
      runner.m_passings.push_back(std::make_unique<CIntermChrono>(finish, "ARR", bib));
      runner.SetRawTime(finish);
      runner.RecomputeResults();
      ++bib;
    }
    // A club: "Liste des clubs" is enabled, so the keys pass every row above the command.
    AddClub(doc, "AC Test");
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("splits", file, pid, main));
  // One race: no race question, the ranking options straight away.
  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, keys, "^Impression de classement g.*ral$",
                                              "rimbo32_split_detail_options.png", "Return"));
  const fs::path pdf =
      PrintsFolder() / platform::ToFsPath("Trail - Détails Temps Intermédiaires - 20 km.pdf");
  ASSERT_NO_FATAL_FAILURE(ExpectPdfWritten(pdf));
  // The rows in finishing order, each with its times at both splits.
  ASSERT_EQ(RunTool({"pdftotext", "-layout", pdf.string(), "-"}, m_work / "splits.txt",
                    m_work / "pdftotext.err"),
            0);
  const std::string text = testkit::ReadFile(m_work / "splits.txt");
  EXPECT_NE(text.find("Descente"), std::string::npos) << text;
  const size_t dubois = text.find("DUBOIS"), martin = text.find("MARTIN"),
               bernard = text.find("BERNARD");
  ASSERT_NE(bernard, std::string::npos) << text;
  EXPECT_LT(dubois, martin) << text;
  EXPECT_LT(martin, bernard) << text;
  EXPECT_NE(text.find("00:44:00", dubois), std::string::npos) << text;
  EXPECT_NE(text.find("00:36:00", dubois), std::string::npos) << text;
  ExpectFirstPagePictured(pdf, "rimbo32_split_detail");
  ExpectCleanEnd(pid, "splits");
}

// "Imprimer > Classement Général" in a competition that offers the choice of organisation: the
// race chooser asks for the organisation too, even for one race; "ASPTT" typed into its box
// prints that organisation's ranking alone, its runners ranked among themselves and the
// organisation named in the title and in the file's name.
TEST_F(Rimbo32Process, GeneralRankingOfOneOrganisationFromThePrintMenu) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string keys = MenuKeys(ID_PRINT_GENERAL_RANKING);
  ASSERT_FALSE(keys.empty());

  const fs::path file = m_work.Path() / "organismes.zel";
  ASSERT_TRUE(SaveCorrida(file, 6, [](CRimboDoc& doc, CRunner& runner) {
    doc.m_bOfferMarkerSelection = 1;
    runner.m_pMarker = doc.AddMarkerByName(runner.m_nBib % 2 == 0 ? "ASPTT" : "Bordeaux");
  }));
  const FakeLp lp(m_work.Path() / "bin", "exit 0");
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("organisation", file, pid, main));

  const std::string chooser = KeysOpenWindow(pid, main, keys, "^S.*lection de course$");
  ASSERT_FALSE(chooser.empty()) << AllLogs();
  ASSERT_TRUE(WaitPainted(chooser).has_value());
  // The race list has the focus; the organisation box follows it.
  ASSERT_TRUE(PressKeys(chooser, "Tab"));
  ASSERT_TRUE(TypeText("ASPTT"));
  EXPECT_TRUE(SavePainted(chooser, "rimbo32_print_organisation_chooser.png"));
  const std::string options =
      KeysOpenWindow(pid, chooser, "Return", "^Impression de classement g.*ral$");
  ASSERT_FALSE(options.empty()) << AllLogs();
  ASSERT_TRUE(KeysCloseWindow(pid, options, "Return", "^Impression de classement g.*ral$"));
  const fs::path pdf =
      PrintsFolder() / platform::ToFsPath("Corrida - Classement Général - 10 km - ASPTT.pdf");
  ASSERT_NO_FATAL_FAILURE(ExpectPdfWritten(pdf));
  const std::string text = PdfText(pdf, m_work.Path());
  EXPECT_NE(text.find("C L A S S E M E N T G E N E R A L - O R G : A S P T T"), std::string::npos)
      << text;
  EXPECT_TRUE(LinesInOrder(text, {"1 Coureur2 ", "2 Coureur4 ", "3 Coureur6 "})) << text;
  for (const char* other : {"Coureur1", "Coureur3", "Coureur5"})
    EXPECT_EQ(text.find(other), std::string::npos) << other << " in:\n" << text;
  ExpectCleanEnd(pid, "organisation");
}

// The runner's detections window (F2 on the runner's row): its "Imprimer" button, the last
// control, leaves the runner's detection sheet as a PDF in the data folder, first page pictured.
TEST_F(Rimbo32Process, RunnerDetectionsWindowPrintsTheRunnersSheet) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "feuille.zel";
  ASSERT_NO_FATAL_FAILURE(SaveRunnerWithPassings(file));
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("sheet", file, pid, main));
  const std::string detections = OpenFirstRunnersDetections(pid, main);
  ASSERT_FALSE(detections.empty()) << AllLogs();
  ASSERT_TRUE(WaitPainted(detections));
  // The keyboard starts in the passings list: one step back reaches "Imprimer".
  ASSERT_TRUE(PressKeys(detections, "shift+Tab space"));
  const fs::path pdf =
      PrintsFolder() / platform::ToFsPath("Foulées - Détections coureurs - Dossard 12.pdf");
  ASSERT_NO_FATAL_FAILURE(ExpectPdfWritten(pdf));
  // The runner's heading, then the passings in time order, as times from the reference.
  ASSERT_EQ(RunTool({"pdftotext", "-layout", pdf.string(), "-"}, m_work / "sheet.txt",
                    m_work / "pdftotext.err"),
            0);
  const std::string text = testkit::ReadFile(m_work / "sheet.txt");
  const size_t dupont = text.find("DUPONT"), mid = text.find("00:21:00"),
               finish = text.find("00:48:10");
  ASSERT_NE(finish, std::string::npos) << text;
  EXPECT_LT(dupont, mid) << text;
  EXPECT_LT(mid, finish) << text;
  ExpectFirstPagePictured(pdf, "rimbo32_runner_detection_sheet");
  ASSERT_TRUE(KeysCloseWindow(pid, detections, "Escape", "tections du coureur$"));
  ExpectCleanEnd(pid, "sheet");
}

// "Imprimer > Fiches Individuelles coureurs" on a competition with classified runners opens the
// sheets' dialog on the remembered RTF model; one bib typed and printed leaves that runner's
// sheet, alone, as a PDF in the Prints folder.
TEST_F(Rimbo32Process, RunnerSheetFromThePrintMenuLeavesItsPdf) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const std::string keys = MenuKeys(ID_RUNNER_SHEETS);
  ASSERT_FALSE(keys.empty());

  const fs::path file = m_work.Path() / "fiches.zel";
  ASSERT_TRUE(SaveCompetitionOfThree(file));
  // The model the dialog remembers from an earlier print.
  const fs::path model = m_work.Path() / "fiche.rtf";
  testkit::WriteFile(model, "{\\rtf1\\ansi\\ansicpg1252\\paperw11906\\paperh16838"
                            "{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs28 Fiche de $TK#NAME#TK$\\par}");
  AddSettings("[Models]\r\nModelsCount=1\r\nRM0=" + model.string() +
              "\r\nLastModel=" + model.string() + "\r\n");

  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("sheets", file, pid, main));
  const char* const kSheets = "^Impression Fiches Individuelles Coureurs$";
  const std::string sheets = KeysOpenWindow(pid, main, keys, kSheets);
  ASSERT_FALSE(sheets.empty()) << AllLogs();
  // Painted once its labels are drawn (the menu just closed may still cover it at first).
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Picture> painted = Grab(sheets);
    return painted && painted->DarkPixels(0) > 1000;
  }));
  EXPECT_TRUE(SavePainted(sheets, "rimbo32_runner_sheets.png"));
  // The runner selected in the list (the first) is proposed by bib; the bib ranges, on the
  // right of the bib choice, get another bib, then "Imprimer", at the bottom left under the
  // filters, is clicked.
  const std::optional<Picture> dialog = Grab(sheets);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(ClickIn(sheets, dialog->width - 250, 200));
  ASSERT_TRUE(PressKeys(sheets, "ctrl+a BackSpace 2"));
  ASSERT_TRUE(ClickIn(sheets, 83, dialog->height - 27));
  ASSERT_TRUE(Eventually([&] { return Windows(pid, kSheets).empty(); }, 20s)) << AllLogs();
  const fs::path pdf = WaitPrintedPdf(20s);
  ASSERT_FALSE(pdf.empty()) << AllLogs();
  EXPECT_EQ(testkit::ReadFile(pdf).rfind("%PDF-", 0), 0u);
  // Named after the competition, the sheets and the runner, then the run's start time and the
  // job's number.
  EXPECT_TRUE(
      std::regex_match(pdf.filename().string(),
                       std::regex(R"(^Corrida - Fiches coureurs - Dossard 2 - \d{6} - 1\.pdf$)")))
      << pdf;
  const fs::path text = m_work.Path() / "fiche.txt";
  ASSERT_EQ(RunTool({"pdftotext", pdf.string(), text.string()}, m_work / "pdftotext.out",
                    m_work / "pdftotext.err"),
            0);
  const std::string words = testkit::ReadFile(text);
  EXPECT_NE(words.find("Fiche de"), std::string::npos) << words;
  EXPECT_NE(words.find("DUPONT"), std::string::npos) << words;
  EXPECT_EQ(words.find("MARTIN"), std::string::npos) << words;
  EXPECT_EQ(words.find("DURAND"), std::string::npos) << words;
  ExpectCleanEnd(pid, "sheets");
}

// "Imprimer > Impression Personnalisée": the competition opened from the command line lists its
// own prints in the submenu as it opens; the first one, reached with the keys, asks for the race
// and the copies and leaves a PDF named after the competition, the definition and the race, its
// first page pictured.
TEST_F(Rimbo32Process, CompetitionPrintFromItsSubmenuLeavesItsPdf) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const ui::Menu bar = ProgramMenuBar();
  const ui::MenuItem* print = BarMenu(bar, "&Imprimer");
  ASSERT_NE(print, nullptr);
  // Counted from the menu's end (Up from the first item wraps to the last): the items above the
  // submenu that the competition disables are passed over by the keys. Right opens the submenu
  // on its first entry, the first definition's.
  const std::string ups = UpsTo(print->subMenu, [](const ui::MenuItem& item) {
    return item.IsSubMenu() && item.text == "Impression Personnalisée";
  });
  ASSERT_FALSE(ups.empty());
  const std::string keys = "alt+i" + ups + " Right Return";

  const fs::path file = m_work.Path() / "perso.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    for (const char* name : {"10 km", "5 km"}) {
      AddRace(doc, name).m_startTime.SetTime(9, 0, 0, 0);
    }
    CCourse* race = doc.GetCourseList().front().get();
    printtest::AddRunnersTimedByHand(doc, race, 5);
    for (const char* title : {"Podium", "Vétérans"}) {
      doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
      doc.GetCustomPrints().back()->m_strTitle = title;
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("perso", file, pid, main));

  const std::string races = KeysOpenWindow(pid, main, keys, "^S.*lection de course$");
  ASSERT_FALSE(races.empty()) << AllLogs();
  const std::string copies = KeysOpenWindow(pid, races, "Return", "^Nombre de copies$");
  ASSERT_FALSE(copies.empty()) << AllLogs();
  ASSERT_TRUE(KeysCloseWindow(pid, copies, "Return", "^Nombre de copies$"));
  const fs::path pdf = PrintsFolder() / "Corrida - Podium - 10 km.pdf";
  ASSERT_NO_FATAL_FAILURE(ExpectPdfWritten(pdf));
  // The definition's name in the title, the five runners of the race in their finishing order.
  const std::string text = PdfText(pdf, m_work.Path());
  EXPECT_NE(text.find("Podium"), std::string::npos) << text;
  EXPECT_TRUE(LinesInOrder(text, {"1 Coureur1 n°001", "2 Coureur2 n°002", "3 Coureur3 n°003",
                                  "4 Coureur4 n°004", "5 Coureur5 n°005"}))
      << text;
  const size_t first = LineStarting(text, "1 Coureur1 n°001");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(text.find("00:40:01", first), text.find('\n', first)) << text;
  ExpectFirstPagePictured(pdf, "rimbo32_competition_print");
  ExpectCleanEnd(pid, "perso");
}

// "?" > "Chercher des mises à jour...": the update site of the settings, an https server of the
// test, offers a newer version; the reminder date later than today holds the notice back at
// start-up, the command empties it and the notice opens on its product and version; "Fermer"
// (Enter) closes it without fetching the new version.
TEST_F(Rimbo32Process, UpdateCheckShowsTheNewVersionNotice) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const ui::Menu bar = ProgramMenuBar();
  const auto help =
      std::find_if(bar.Items().begin(), bar.Items().end(), [](const ui::MenuItem& item) {
        return MenuPlace(item.subMenu,
                         [](const ui::MenuItem& sub) { return sub.id == ID_CHECK_UPDATES; }) >= 0;
      });
  ASSERT_NE(help, bar.Items().end());
  ASSERT_EQ(&*help, &bar.Items().back()) << "the last menu, left of the first";
  const std::string keys =
      "alt+f Left" +
      UpsTo(help->subMenu, [](const ui::MenuItem& item) { return item.id == ID_CHECK_UPDATES; }) +
      " Return";

  const fs::path file = m_work.Path() / "maj.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  testkit::TempDir certs;
  testkit::TempDir served;
  ASSERT_TRUE(fedtest::MakeTestCertificates(certs.Path()));
  const fedtest::DirectDownloads direct(certs / "ca.pem");
  fedtest::HttpTestServer site(served.Path(), (certs / "server.pem").string(),
                               (certs / "server.key").string());
  ASSERT_TRUE(site.Running());
  testkit::WriteFile(served / "FR-rimbo.ini.txt",
                     "[Default]\r\nAction=dwnld\r\n[4.60]\r\nRimbo.VersionString=4, 7, 0, 0\r\n"
                     "Rimbo.VersionURL=" + site.Url("/files/rimbo-4.70.zip") + "\r\n");
  AddSettings("[Updates]\r\nHost=127.0.0.1:" + std::to_string(site.Port()) +
              "\r\nNextRemainder=20991231\r\n");
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("update", file, pid, main));
  ASSERT_NO_FATAL_FAILURE(OpenPictureAndClose(pid, main, keys, "^Nouvelle version de Rimbo$",
                                              "rimbo32_new_version_notice.png", "Return"));
  EXPECT_TRUE(Windows(pid, "^Web Browser$").empty());
  const std::string requests = site.Requests();
  EXPECT_NE(requests.find("GET /upd-rimbo/FR-rimbo.ini.txt"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("rimbo-4.70.zip"), std::string::npos) << "the new version not fetched";
  ExpectCleanEnd(pid, "update");
}

// "Imprimer > Configuration des pages imprimées..." opens the print columns dialog; the preview
// of the general ranking then shows its columns panel in the corner ("Configurer"), and a click
// on the third row shades the third column of the page.
TEST_F(Rimbo32Process, PrintColumnsFromThePrintMenuAndThePanelBesideThePreview) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  // Counted from the menu's end: the items above that the competition disables are passed over.
  const std::string columnsKeys = MenuKeysFromEnd(ID_PRINTED_PAGES);
  const std::string previewKeys = MenuKeysFromEnd(ID_FILE_PRINT_PREVIEW);
  ASSERT_FALSE(columnsKeys.empty());
  ASSERT_FALSE(previewKeys.empty());

  const fs::path file = m_work.Path() / "colonnes.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse* race = &AddRace(doc, "10 km");
    race->m_startTime.SetTime(9, 0, 0, 0);
    printtest::AddRunnersTimedByHand(doc, race, 6);
    AddClub(doc, "AC Test");
    int32_t* custom = nullptr;
    std::string* text = nullptr;
    ASSERT_TRUE(doc.GetPrintLayoutSlot(kPrintGeneralRanking, custom, text));
    *custom = 1;
    *text = "RG-GAL\tPlace\t5\t0\nNAME\tNom\t25\t-1\nNUMBER\tDos.\t5\t1\nCHRONO\tTemps\t10\t1\n";
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("columns", file, pid, main));

  const std::string dialog =
      KeysOpenWindow(pid, main, columnsKeys, "^Colonnes pour impression$");
  ASSERT_FALSE(dialog.empty()) << AllLogs();
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(dialog, "rimbo32_print_columns_dialog.png"));
  ASSERT_TRUE(KeysCloseWindow(pid, dialog, "Escape", "^Colonnes pour impression$"));

  // The preview chooser's fourth entry is the general ranking.
  const std::string chooser = KeysOpenWindow(pid, main, previewKeys, "^Aper.*avant Impression$");
  ASSERT_FALSE(chooser.empty()) << AllLogs();
  const std::string options = KeysOpenWindow(pid, chooser, "Down Down Down Return",
                                             "^Impression de classement g.*ral$");
  ASSERT_FALSE(options.empty()) << AllLogs();
  const std::string preview = KeysOpenWindow(pid, options, "Return", "^Aper.*avant impression$");
  ASSERT_FALSE(preview.empty()) << AllLogs();
  WaitIdle(pid);
  // "Configurer", the fifth button the keyboard reaches (the three greyed ones are passed).
  const std::string panel = KeysOpenWindow(pid, preview, "Tab Tab Tab Tab space",
                                           "^Colonnes pour impression$");
  ASSERT_FALSE(panel.empty()) << AllLogs();
  WaitIdle(pid);
  // The third row of the list, under the header.
  ASSERT_TRUE(ClickIn(panel, 60, 232));
  const auto shaded = [&] {
    std::optional<Picture> picture = Grab(preview);
    if (!picture) return int64_t(0);
    return printtest::CountShadedPixels(picture->width, picture->height, 1, [&](int x, int y) {
      const unsigned char* p = picture->At(x, y);
      return ui::Rgb(p[0], p[1], p[2]);
    });
  };
  EXPECT_TRUE(Eventually([&] { return shaded() > 0; }, 10s)) << AllLogs();
  WaitIdle(pid);
  EXPECT_TRUE(SavePainted(panel, "rimbo32_print_columns_panel.png"));
  EXPECT_TRUE(SavePainted("root", "rimbo32_print_columns_panel_beside_preview.png"));
  // The panel stands in the bottom right corner of the screen, beside the page.
  const fs::path where = m_work / "where.txt";
  ASSERT_EQ(
      RunTool({"xdotool", "getwindowgeometry", "--shell", panel}, where, m_work / "where.err"), 0);
  const std::string geometry = testkit::ReadFile(where);
  const auto value = [&geometry](const std::string& key) {
    const size_t at = geometry.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
  };
  EXPECT_GT(value("X"), 640) << geometry;
  EXPECT_GT(value("Y"), 512) << geometry;
  ExpectCleanEnd(pid, "columns");
}

// The certificate station at a kiosk: with Ctrl held, "Imprimer > Fiches Individuelles coureurs"
// of a competition without runners opens the station over its white backdrop; a bib typed and
// Enter print that runner's certificate from the results file of the station's settings, to a
// PDF of the Prints folder. The administrator password closes it.
TEST_F(Rimbo32Process, CertificateStationWithCtrlPrintsTheTypedBib) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const ui::Menu bar = ProgramMenuBar();
  const ui::MenuItem* print = BarMenu(bar, "&Imprimer");
  ASSERT_NE(print, nullptr);
  // Its place among the items that show a text (the separators show none).
  const int place = MenuPlace(print->subMenu, [](const ui::MenuItem& item) {
    return item.id == ID_RUNNER_SHEETS;
  });
  ASSERT_GE(place, 0);

  const auto save = [](const fs::path& file, bool withRunner) {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse* race = &AddRace(doc, "10 km");
    race->m_startTime.SetTime(9, 0, 0, 0);
    if (withRunner) {
      CRunner& runner = AddRunner(doc, race, 12, "DUPONT");
      runner.m_strFirstName = "JEANNE";
      CChrono arrival;
      arrival.SetTime(9, 41, 7, 0);
      runner.SetRawTime(arrival);
    }
    return doc.SaveDocument(file.string(), false);
  };
  const fs::path empty = m_work.Path() / "kiosque.zel";
  const fs::path results = m_work.Path() / "resultats.zel";
  ASSERT_TRUE(save(empty, false));
  ASSERT_TRUE(save(results, true));
  const fs::path model = m_work.Path() / "diplome.rtf";
  testkit::WriteFile(model, "{\\rtf1\\ansi\\ansicpg1252\\paperw11906\\paperh16838"
                            "{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs40 Bravo $TK#NAME#TK$\\par}");
  AddSettings("[RunnerDiploma]\r\nZelFile=" + results.string() + "\r\nRtfFile=" + model.string() +
              "\r\n");

  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("station", empty, pid, main));

  // Where a window stands on the screen and its size.
  const auto geometry = [&](const std::string& window) {
    const fs::path out = m_work / "geometry.txt";
    platform::Rect r{};
    const std::vector<std::string> argv =
        window == "root" ? std::vector<std::string>{"xwininfo", "-root"}
                         : std::vector<std::string>{"xwininfo", "-id", window};
    if (RunTool(argv, out, m_work / "geometry.err") != 0) return r;
    const std::string info = testkit::ReadFile(out);
    const auto value = [&](const char* label) {
      const size_t at = info.find(label);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    r.left = value("Absolute upper-left X:");
    r.top = value("Absolute upper-left Y:");
    r.right = r.left + value("Width:");
    r.bottom = r.top + value("Height:");
    return r;
  };
  const std::vector<std::string> before = ProgramWindows();
  const auto newWindow = [&] { return NewWindowSince(before); };
  // The menu opened from the keyboard first shows where it drops from its title; the item
  // stays grey there, Ctrl being up.
  std::string menu = KeysOpenMenu(main, "alt+i");
  ASSERT_FALSE(menu.empty());
  const platform::Rect dropped = geometry(menu);
  ASSERT_GT(dropped.Height(), 0);
  CloseWindowsSince(before);
  ASSERT_TRUE(Eventually([&] { return newWindow().empty(); }, 5s));

  // Ctrl is held from the menu's opening (its items are enabled then) to the click on the item
  // (the command reads it again); it is released whatever happens.
  const fs::path out = m_work / "ctrl.txt", err = m_work / "ctrl.err";
  struct CtrlUp {
    std::function<void()> release;
    ~CtrlUp() { release(); }
  } ctrlUp{[&] { static_cast<void>(RunTool({"xdotool", "keyup", "Control_L"}, out, err)); }};
  ASSERT_EQ(RunTool({"xdotool", "keydown", "Control_L"}, out, err), 0);
  ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(dropped.left + 12),
                     std::to_string(dropped.top - 8), "click", "1"},
                    out, err),
            0);
  ASSERT_TRUE(Eventually([&] { return !(menu = newWindow()).empty(); }, 20s));
  // The items' texts are bands of dark rows: the item's band is found among them, the rows of
  // an accent above its capital counted with it.
  std::vector<std::pair<int, int>> bands;
  ASSERT_TRUE(Eventually([&] {
    const std::optional<Picture> shown = Grab(menu);
    if (!shown) return false;
    bands = TextBands(
        *shown,
        [&](int x, int y) {
          const unsigned char* p = shown->At(x, y);
          return p[0] + p[1] + p[2] < 3 * 170;
        },
        4, 3);
    return static_cast<int>(bands.size()) > place;
  }));
  const platform::Rect opened = geometry(menu);
  const int itemY = opened.top + (bands[static_cast<size_t>(place)].first +
                                  bands[static_cast<size_t>(place)].second) / 2;
  ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(opened.left + 40),
                     std::to_string(itemY), "sleep", "0.3", "click", "1"},
                    out, err),
            0);
  // The backdrop covers the screen; the station, a smaller window without caption, comes over it.
  const platform::Rect screen = geometry("root");
  std::string station;
  ASSERT_TRUE(Eventually([&] {
    for (const std::string& w : ProgramWindows()) {
      if (std::find(before.begin(), before.end(), w) != before.end()) continue;
      const platform::Rect r = geometry(w);
      if (r.Width() > 0 && r.Width() < screen.Width() / 2) station = w;
    }
    return !station.empty();
  }, 20s)) << AllLogs();
  ctrlUp.release();
  // The backdrop behind is white from edge to edge: no band of the dialog's grey along its sides.
  std::string backdrop;
  for (const std::string& w : ProgramWindows()) {
    if (std::find(before.begin(), before.end(), w) != before.end()) continue;
    if (geometry(w).Width() == screen.Width()) backdrop = w;
  }
  ASSERT_FALSE(backdrop.empty());
  EXPECT_TRUE(Eventually([&] {
    const std::optional<Picture> shown = Grab(backdrop);
    if (!shown || shown->width != screen.Width() || shown->height != screen.Height()) return false;
    const auto white = [&](int x, int y) {
      const unsigned char* p = shown->At(x, y);
      return p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
    };
    const int w = shown->width, h = shown->height;
    return white(1, 1) && white(w - 2, 1) && white(1, h - 2) && white(w - 2, h - 2) &&
           white(w / 2, 4) && white(4, h / 2);
  }, 10s)) << "backdrop not white to its edges";
  ASSERT_TRUE(PressKeys(station, "1 2 Return"));
  const fs::path pdf = WaitPrintedPdf(30s);
  ASSERT_FALSE(pdf.empty()) << AllLogs();
  EXPECT_EQ(testkit::ReadFile(pdf).rfind("%PDF-", 0), 0u);
  const fs::path text = m_work.Path() / "diplome.txt";
  ASSERT_TRUE(Eventually([&] {
    return RunTool({"pdftotext", pdf.string(), text.string()}, m_work / "pdftotext.out",
                   m_work / "pdftotext.err") == 0 &&
           testkit::ReadFile(text).find("JEANNE DUPONT") != std::string::npos;
  })) << testkit::ReadFile(text);
  // Pictured with its status line (printing done for the bib, and the runner's name): white,
  // in the middle of the screen, every text inside it; the title centred, the status line's two
  // lines below the buttons.
  std::optional<Picture> shown;
  std::vector<std::pair<int, int>> lines;  // rows of text, top and bottom
  int inkLeft = 0, inkRight = 0;           // of the title's row
  const auto inked = [&](int x, int y) { return shown->Dark(x, y); };
  // The title's ink, left and right, of the last picture taken.
  const auto titleInk = [&] {
    inkLeft = inkRight = 0;
    for (int x = 0; x < shown->width; ++x) {
      for (int y = lines.front().first; y <= lines.front().second; ++y) {
        if (!inked(x, y)) continue;
        if (inkLeft == 0) inkLeft = x;
        inkRight = x;
      }
    }
  };
  // The station lays itself out again as its status line changes: a picture taken meanwhile
  // may show it in between.
  EXPECT_TRUE(Eventually([&] {
    shown = Grab(station, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_certificate_station.png");
    if (!shown) return false;
    lines = TextBands(*shown, inked, 0, 2);
    if (lines.size() < 5) return false;
    titleInk();
    return std::abs(inkLeft - (shown->width - 1 - inkRight)) <= 3;
  }, 10s)) << lines.size() << " rows of text";
  ASSERT_TRUE(shown);
  const platform::Rect at = geometry(station);
  EXPECT_NEAR(at.left + at.Width() / 2, screen.Width() / 2, 2);
  EXPECT_NEAR(at.top + at.Height() / 2, screen.Height() / 2, 2);
  const auto white = [&](int x, int y) {
    const unsigned char* p = shown->At(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  const int w = shown->width, h = shown->height;
  EXPECT_TRUE(white(1, 1) && white(w - 2, 1) && white(1, h - 2) && white(w - 2, h - 2))
      << "the station is not white";
  for (int y = 0; y < h; ++y) {
    EXPECT_FALSE(inked(0, y) || inked(1, y) || inked(w - 2, y) || inked(w - 1, y))
        << "a text runs off the station's side at row " << y;
  }
  ASSERT_GE(lines.size(), 5u);
  EXPECT_GT(lines.front().first, 1) << "a text runs off the station's top";
  EXPECT_LT(lines.back().second, h - 2) << "the status line runs off the station's bottom";
  titleInk();
  EXPECT_NEAR(inkLeft, w - 1 - inkRight, 3) << "the title is not centred";
  // Leaving asks the administrator password; the factory one closes the station and its backdrop.
  const std::string prompt =
      KeysOpenWindow(pid, station, "Escape", "^Entrez votre mot de passe administrateur$");
  ASSERT_FALSE(prompt.empty()) << AllLogs();
  EXPECT_TRUE(SavePainted(prompt, "rimbo32_certificate_password.png"));
  ASSERT_TRUE(PressKeys(prompt, "m o r v Return"));
  ASSERT_TRUE(Eventually([&] { return newWindow().empty(); }, 20s)) << AllLogs();
  ExpectCleanEnd(pid, "station");
}

// A runner file that lists bib 7 twice, imported from the menu, then the finish of bib 7 over the
// detection link: the runner of the second line comes without a bib, the import names the line
// and counts it, and the passing goes to the runner of the first line, who is ranked with it on
// his race time.
TEST_F(Rimbo32Process, ABibTwiceInTheRunnerFileGivesThePassingToItsFirstWearer) {
  const fs::path file = m_work.Path() / "corrida.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse& race = AddRace(doc, "10 km");
    race.m_dDistance = 10.0;
    // Started today at 9:00, as the timing program's times of day are taken.
    race.m_startTime = TodayAt(9);
    CDozDetector& arrival = race.GetDetector(0);
    arrival.m_strId = "A";
    arrival.m_wRole = CDozDetector::kRoleArrival;
    arrival.m_dFirstDistance = 10.0;
    race.m_wDetectorCount = 1;
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, main));
  const fs::path list = m_work.Path() / "inscrits.txt";
  testkit::WriteFile(list,
                     "Nom\tPrénom\tCourse\tNuméro\r\nMARTIN\tPaul\t10 km\t7\r\n"
                     "DURAND\tLuc\t10 km\t8\r\nMOREAU\tAnne\t10 km\t7\r\n");
  const std::string chooser =
      MenuOpens(pid, main, ID_FILE_IMPORT_TEXT, "^Importer fichier texte",
                fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_bib_twice_failed_menu.png");
  ASSERT_FALSE(chooser.empty()) << AllLogs();
  WaitIdle(pid);
  ASSERT_TRUE(PressKeys(chooser, "ctrl+l"));
  ASSERT_TRUE(EnterText(chooser, list.string()));
  WaitIdle(pid, 500ms);
  ASSERT_TRUE(KeysCloseWindow(pid, chooser, "Return", "^Importer fichier texte"));
  // The summary box ends the import.
  ASSERT_TRUE(AnswerBoxes(pid)) << AllLogs();
  ASSERT_TRUE(Eventually([&] { return Logged("1 coureur(s) sans le dossard de leur ligne"); }))
      << AllLogs();
  EXPECT_TRUE(Logged("3 coureur(s) ajouté(s)")) << AllLogs();
  EXPECT_TRUE(Logged("Ligne 4 : le dossard 7 est porté par MARTIN Paul de la course 10 km : "
                     "coureur MOREAU Anne importé sans dossard"))
      << AllLogs();

  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
  {
    DetectionClient link(m_detectPort);
    const std::optional<std::string> answer =
        link.Ask("AddDozClock(0001\tA\t7\t01\t09:40:00.00)\r\n");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->rfind("ERR", 0), std::string::npos) << *answer;
  }
  EXPECT_TRUE(Eventually([&] { return Logged("Recalcul des classements terminé"); })) << AllLogs();
  WaitIdle(pid);
  const fs::path exported = m_work.Path() / "resultats.txt";
  ASSERT_NO_FATAL_FAILURE(ExportText(pid, main, exported,
                                     fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_bib_twice_export.png"));
  std::map<std::string, std::map<std::string, std::string>> byName;
  for (auto& row : ExportedRows(testkit::ReadFile(exported))) byName[row["Nom"]] = row;
  ASSERT_EQ(byName.count("MARTIN"), 1u);
  ASSERT_EQ(byName.count("MOREAU"), 1u);
  EXPECT_EQ(byName["MARTIN"]["Numéro"], "7");
  EXPECT_EQ(byName["MARTIN"]["Classement"], "1");
  // The arrival has no reference time of its own: it counts from the race's start at 9:00.
  EXPECT_EQ(byName["MARTIN"]["Temps Arrondi"], "00:40:00");
  EXPECT_EQ(byName["MOREAU"]["Numéro"], "0");
  EXPECT_NE(byName["MOREAU"]["Classement"], "1");
  ExpectEndOnRequest(pid);
}

// The background export on, every second: the competition opened shows no "*" in its title while
// the exports run, only the passing that arrives marks it; saved, then closed from the menu, the
// program leaves no recovery copy, and the next start asks nothing.
TEST_F(Rimbo32Process, ASavedCompetitionClosesCleanlyWithTheBackgroundExportOn) {
  const fs::path file = m_work.Path() / "corrida.zel";
  const fs::path exported = m_work.Path() / "direct.txt";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida";
    CCourse& race = AddRace(doc, "10 km");
    race.m_dDistance = 10.0;
    race.m_startTime.SetTime(9, 0, 0, 0);
    CDozDetector& arrival = race.GetDetector(0);
    arrival.m_strId = "A";
    arrival.m_wRole = CDozDetector::kRoleArrival;
    arrival.m_dFirstDistance = 10.0;
    race.m_wDetectorCount = 1;
    for (int32_t bib = 1; bib <= 3; ++bib) AddRunner(doc, &race, bib, "COUREUR");
    doc.m_bBgExportActive = 1;
    doc.m_nBgExportPeriod = 1;
    doc.m_strBgExportPath = exported.string();
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  // The export path was confirmed on this computer.
  AddSettings("[ExportBgEnabledPaths]\r\nPath1=" + exported.string() + "\r\n");
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("export-on", file, pid, main));
  const auto written = [&] {
    std::error_code ec;
    return fs::last_write_time(exported, ec);
  };
  ASSERT_TRUE(Eventually([&] { return fs::exists(exported); }, 20s)) << AllLogs();
  // Two more exports: the title is brought up to date twice a second.
  for (int i = 0; i < 2; ++i) {
    const fs::file_time_type before = written();
    ASSERT_TRUE(Eventually([&] { return written() != before; }, 20s)) << AllLogs();
  }
  WaitIdle(pid, 1500ms);
  EXPECT_FALSE(Windows(pid, "^corrida.zel - Rimbo$").empty())
      << "the exports marked the competition modified";

  // A real change: the finish of bib 1 over the link.
  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
  {
    DetectionClient link(m_detectPort);
    const std::optional<std::string> answer =
        link.Ask("AddDozClock(0001\tA\t1\t01\t09:40:00.00)\r\n");
    ASSERT_TRUE(answer.has_value());
  }
  const std::string changed = WaitWindow(pid, "^corrida.zel \\* - Rimbo$");
  ASSERT_FALSE(changed.empty()) << AllLogs();
  ASSERT_TRUE(PressKeys(changed, "Escape ctrl+s"));
  ASSERT_FALSE(WaitWindow(pid, "^corrida.zel - Rimbo$").empty()) << AllLogs();
  // "Fichier > Quitter", the last item of its menu, while the exports go on.
  ASSERT_TRUE(PressKeys(main, "Escape alt+f Up Return"));
  EXPECT_EQ(WaitExit(pid, kDeadline), std::optional<int>(0)) << AllLogs();
  EXPECT_FALSE(Logged("copie de récupération")) << AllLogs();
  for (const auto& entry : fs::directory_iterator(m_work.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".recovered"), std::string::npos)
        << entry.path();
  }
  EXPECT_EQ(testkit::ReadFile(SettingsFile()).find("[Recovery]"), std::string::npos)
      << testkit::ReadFile(SettingsFile());

  // Started again: no question about a lost session.
  const pid_t again = StartRimbo("export-on-again");
  ASSERT_GT(again, 0);
  ASSERT_FALSE(MainWindowWithoutSplash(again).empty());
  WaitIdle(again, 1500ms);
  EXPECT_TRUE(ModalBox(again).empty()) << AllLogs();
  EXPECT_FALSE(Logged("Copie de récupération de la dernière session proposée")) << AllLogs();
  ExpectCleanEnd(again, "export-on-again");
}

// A competition of a 10 km (an intermediate "KM5" and a finish "ARR") and a trail with a finish
// of its own ("TF"), both started at 9:00 today, their detectors counting from it; one runner of
// the 10 km, bib `bib`, with the passings given (times of day).
void SaveTwoRacesWithRunner(const fs::path& file, int32_t bib,
                            const std::vector<std::pair<const char*, CChrono>>& passings) {
  CRimboDoc doc;
  doc.m_strCompetitionName = "Corrida";
  CChrono nine;
  nine.SetTime(9, 0, 0, 0);
  const auto race = [&](const char* name, std::vector<std::pair<const char*, uint16_t>> lines) {
    CCourse& added = AddRace(doc, name);
    added.m_dDistance = 10.0;
    added.m_startTime = TodayAt(9);
    for (const auto& [id, role] : lines) {
      CDozDetector& d = added.GetDetector(added.m_wDetectorCount++);
      d.m_strId = id;
      d.m_wRole = role;
      d.m_referenceTime = nine;
      d.m_dFirstDistance = role == CDozDetector::kRoleArrival ? 10.0 : 5.0;
    }
    return &added;
  };
  CCourse* ten =
      race("10 km", {{"KM5", CDozDetector::kRoleIntermediate}, {"ARR", CDozDetector::kRoleArrival}});
  race("Trail", {{"TF", CDozDetector::kRoleArrival}});
  CRunner& runner = AddRunner(doc, ten, bib, "MARTIN");
  runner.m_strFirstName = "Paul";
  for (const auto& [id, time] : passings)
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, id, bib));
  runner.RecomputeResults();
  ASSERT_TRUE(doc.SaveDocument(file.string(), false));
}

CChrono TimeOfDay(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

// A finisher of the 10 km moved to the trail and back from his runner dialog: the trail has
// none of his detectors, so his passings count nowhere there, and the change logs each one
// kept aside; back in the 10 km both count again, and the export gives his finish time.
TEST_F(Rimbo32Process, ARaceChangeAndBackFromTheRunnerDialogKeepsTheFinishTime) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "courses.zel";
  ASSERT_NO_FATAL_FAILURE(SaveTwoRacesWithRunner(
      file, 7, {{"KM5", TimeOfDay(9, 20, 0)}, {"ARR", TimeOfDay(9, 41, 0)}}));
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, main));
  ASSERT_TRUE(WaitPainted(main));
  // The race list of the dialog, drawn at 1000 x 955 pixels, is sorted: "10 km", then "Trail".
  const auto chooseRace = [&](const char* keys) {
    return [this, pid, keys](const std::string& dialog, const Picture& drawn) {
      ASSERT_TRUE(ClickIn(dialog, 202 * drawn.width / 1000, 445 * drawn.height / 955));
      WaitIdle(pid);
      ASSERT_TRUE(PressKeys(dialog, keys));
    };
  };
  ASSERT_NO_FATAL_FAILURE(EditFirstRunner(pid, main, chooseRace("Home Down Return")));
  ASSERT_TRUE(Eventually([&] {
    return Logged("passage ARR à 09:41:00.00 conservé, non compté dans la course Trail");
  })) << AllLogs();
  EXPECT_TRUE(Logged("passage KM5 à 09:20:00.00 conservé, non compté dans la course Trail"))
      << AllLogs();
  ASSERT_NO_FATAL_FAILURE(EditFirstRunner(pid, main, chooseRace("Home Return")));

  const fs::path exported = m_work.Path() / "resultats.txt";
  ASSERT_NO_FATAL_FAILURE(ExportText(
      pid, main, exported, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_race_change_export.png"));
  const auto rows = ExportedRows(testkit::ReadFile(exported));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("Course"), "10 km");
  EXPECT_EQ(rows[0].at("Temps Arrondi"), "00:41:00");
  EXPECT_EQ(rows[0].at("Classement"), "1");
  ExpectEndOnRequest(pid);
}

// A wrong "SetDNF" over the link, then the runner's intermediate and finish passings: refused,
// each is kept; the mark cleared in the runner dialog (Alt+B unticks "Abandon"), the runner
// has both passings and his time.
TEST_F(Rimbo32Process, AWrongDnfClearedInTheRunnerDialogGivesThePassingsBack) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "abandon.zel";
  ASSERT_NO_FATAL_FAILURE(SaveTwoRacesWithRunner(file, 29, {}));
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, main));
  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
  {
    DetectionClient link(m_detectPort);
    EXPECT_EQ(link.Ask("SetDNF 29 ARR x\r\n"), std::optional<std::string>("NFO:9 1"));
    for (const char* line : {"AddDozClock KM5 29 09:25:10.00\r\n", "AddDozClock ARR 29 09:54:36.25\r\n"})
      ASSERT_TRUE(link.Ask(line).has_value()) << line;
  }
  ASSERT_TRUE(WaitPainted(main));
  ASSERT_NO_FATAL_FAILURE(EditFirstRunner(pid, main, [this](const std::string& dialog, const Picture&) {
    ASSERT_TRUE(PressKeys(dialog, "alt+b"));
  }));
  const fs::path exported = m_work.Path() / "resultats.txt";
  ASSERT_NO_FATAL_FAILURE(ExportText(
      pid, main, exported, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_dnf_cleared_export.png"));
  const auto rows = ExportedRows(testkit::ReadFile(exported));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("Temps Arrondi"), "00:54:37");  // whole seconds rounded up
  EXPECT_EQ(rows[0].at("Classement"), "1");
  ExpectEndOnRequest(pid);
}

// A race started at 23:59:17 whose finishers come after midnight without the after-midnight
// setting: their passings are held as earlier than the start. "Compétition > Détections après
// minuit...", the box ticked from the keyboard with 2h00 chosen, offers to take them after
// midnight; Yes gives each finisher his race time and rank.
TEST_F(Rimbo32Process, FinishersAfterMidnightAreTakenWhenTheSettingIsTurnedOn) {
  RIMBO_SKIP_KEYS_UNDER_SANITIZER();
  const fs::path file = m_work.Path() / "nocturne.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Nocturne";
    CCourse& race = AddRace(doc, "10 km");
    race.m_dDistance = 10.0;
    race.m_startTime = TodayAt(23, 59, 17);
    CDozDetector& arrival = race.GetDetector(0);
    arrival.m_strId = "A";
    arrival.m_wRole = CDozDetector::kRoleArrival;
    arrival.m_dFirstDistance = 10.0;
    arrival.m_referenceTime = TimeOfDay(23, 59, 17);
    race.m_wDetectorCount = 1;
    AddRunner(doc, &race, 1, "AUBERT");
    AddRunner(doc, &race, 2, "BLANC");
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  pid_t pid = -1;
  std::string main;
  ASSERT_NO_FATAL_FAILURE(StartOnCompetition("rimbo", file, pid, main));
  ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
  {
    DetectionClient link(m_detectPort);
    for (const char* line : {"AddDozClock A 2 00:00:15.00\r\n", "AddDozClock A 1 00:00:10.00\r\n"})
      ASSERT_TRUE(link.Ask(line).has_value()) << line;
  }
  ASSERT_TRUE(WaitPainted(main));
  const std::string dialog = MenuOpens(pid, main, ID_OVER_MIDNIGHT, "^Courses au-del",
                                       fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_midnight_menu.png");
  ASSERT_FALSE(dialog.empty()) << AllLogs();
  WaitIdle(pid);
  // The box has the keyboard first; the list of hours comes next.
  ASSERT_TRUE(PressKeys(dialog, "space Tab Home Down"));
  WaitIdle(pid);
  ASSERT_TRUE(KeysCloseWindow(pid, dialog, "Return", "^Courses au-del")) << AllLogs();
  std::string box;
  ASSERT_TRUE(Eventually([&] { return !(box = ModalBox(pid)).empty(); })) << AllLogs();
  ASSERT_TRUE(PressKeys(box, "Return"));  // Yes
  ASSERT_TRUE(Eventually([&] { return Logged("pris après minuit, à 24:00:10.00"); })) << AllLogs();

  const fs::path exported = m_work.Path() / "resultats.txt";
  ASSERT_NO_FATAL_FAILURE(ExportText(
      pid, main, exported, fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_after_midnight_export.png"));
  std::map<std::string, std::map<std::string, std::string>> byName;
  for (auto& row : ExportedRows(testkit::ReadFile(exported))) byName[row["Nom"]] = row;
  EXPECT_EQ(byName["AUBERT"]["Temps Arrondi"], "00:00:53");
  EXPECT_EQ(byName["AUBERT"]["Classement"], "1");
  EXPECT_EQ(byName["BLANC"]["Temps Arrondi"], "00:00:58");
  EXPECT_EQ(byName["BLANC"]["Classement"], "2");
  ExpectEndOnRequest(pid);
}

}  // namespace
