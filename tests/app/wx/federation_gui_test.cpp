// The federation's licensee and club lists in rimbo32 on the display, driven by keys as the
// timekeeper drives them: F12 in the runner dialog opens the licensee list of the data folder's
// league file, a name typed finds the licensee and Enter fills the runner and its club; the club
// dialog's "&Fédération..." opens the club chooser and OK puts the federation club's code and
// name into the club. Pictures of both lists are left under the build folder.

#include <chrono>
#include <thread>

#include "document/rimbo_doc.h"
#include "federation/league_file.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "rimbo32_fixture.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace rimbo_process_test;

class FederationLists : public Rimbo32Process {
 protected:
  // A window of the program once drawn: some text, but not the black of an unpainted window.
  bool WaitDrawn(const std::string& window) {
    return Eventually([&] {
      const std::optional<Picture> drawn = Grab(window);
      return drawn && drawn->DarkPixels(0) > 300 &&
             drawn->DarkPixels(0) < int64_t(drawn->width) * drawn->height / 2;
    });
  }
  bool Type(const std::string& window, const std::string& text) {
    const fs::path out = m_work / "type.txt", err = m_work / "type.err";
    return RunTool({"xdotool", "windowfocus", window}, out, err) == 0 &&
           RunTool({"xdotool", "type", "--delay", "60", text}, out, err) == 0;
  }
};

}  // namespace

TEST_F(FederationLists, LicenseeFillsTheRunnerAndTheChooserFillsTheClub) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "windows driven by outside keys under the address sanitizer";
#endif
  const fs::path file = m_work.Path() / "federation.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida de Rennes";
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    doc.GetCourseList().back()->m_strName = "10 km";
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  const fs::path common = m_data.Path() / "Taluvek/Rimbo";
  testkit::WriteFile(common / "flist35.fhs", testkit::ReadFile(testkit::DataDir() / "federation/flist35.fhs"));
  testkit::WriteFile(common / "clublal.txt", testkit::ReadFile(testkit::DataDir() / "federation/clublal.txt"));

  const pid_t pid = StartRimbo("federation", {file.string()});
  ASSERT_GT(pid, 0);
  const std::string main = WaitWindow(pid, "^federation.zel - Rimbo$");
  ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "federation.err");
  {
    SCOPED_TRACE("step 1: F12 in the runner dialog, DU, Enter");
    const std::string runner = KeysOpenWindow(pid, main, "ctrl+Return", "^Coureur$");
    ASSERT_FALSE(runner.empty()) << AllLogs();
    ASSERT_TRUE(WaitDrawn(runner));
    const fs::path picture = fs::path(RIMBO_PICTURE_FOLDER) / "rimbo32_licensee_list.png";
    ASSERT_NO_FATAL_FAILURE(TakeLicensee(pid, runner, "DU", picture));
    EXPECT_TRUE(SavePainted(runner, "rimbo32_runner_from_licensee.png"));
    // "Valider" adds the runner; the console stays open for the next one.
    ASSERT_TRUE(PressKeys(runner, "Return"));
    WaitIdle(pid);
    // The licensee's birth year lies outside the race's categories: the program asks, and Enter
    // ("Oui") keeps the runner.
    for (const std::string& w : Windows(pid, "^Rimbo$")) {
      if (!IsModalBox(w)) continue;
      SavePainted(w, "rimbo32_runner_from_licensee_question.png");
      ASSERT_TRUE(AnswerBoxes(pid));
      break;
    }
    ASSERT_TRUE(KeysCloseWindow(pid, runner, "Escape", "^Coureur$"));
  }
  {
    SCOPED_TRACE("step 2: a new club, its federation club chosen");
    ASSERT_TRUE(PressKeys(main, "Escape " + MenuKeys(ID_VIEW_CLUBS)));
    WaitIdle(pid);
    const char* const kClub = "^Propri.+t.+s du Club$";
    const std::string club = KeysOpenWindow(pid, main, "ctrl+Return", kClub);
    ASSERT_FALSE(club.empty()) << AllLogs();
    ASSERT_TRUE(WaitDrawn(club));
    WaitIdle(pid);
    ASSERT_TRUE(Type(club, "Ecole"));
    // The name, the federation code, then "&Fédération...".
    const char* const kChooser = "^Liste des Clubs de la F.+d.+ration$";
    const std::string chooser = KeysOpenWindow(pid, club, "Tab Tab space", kChooser);
    ASSERT_FALSE(chooser.empty()) << AllLogs();
    ASSERT_TRUE(WaitDrawn(chooser));
    WaitIdle(pid);
    EXPECT_TRUE(SavePainted(chooser, "rimbo32_club_chooser.png"));
    // One club holds "ECOLE": OK takes it without a selection.
    ASSERT_TRUE(KeysCloseWindow(pid, chooser, "Return", kChooser));
    WaitIdle(pid);
    EXPECT_TRUE(SavePainted(club, "rimbo32_club_from_federation.png"));
    // Back on the name, Enter is the dialog's OK.
    ASSERT_TRUE(KeysCloseWindow(pid, club, "shift+Tab shift+Tab Return", kClub));
  }
  const auto before = fs::last_write_time(file);
  ASSERT_TRUE(PressKeys(main, "Escape " + MenuKeys(ID_FILE_SAVE)));
  EXPECT_TRUE(Eventually([&] { return fs::last_write_time(file) != before; })) << AllLogs();
  WaitIdle(pid);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(WaitExit(pid, kDeadline).has_value());

  // What the competition file holds now.
  ui::headless::HeadlessBackend backend(ui::headless::HeadlessBackend::Mode::DefaultAnswers);
  ui::ScopedBackend installed(backend);
  CRimboDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(file.string()));
  ASSERT_EQ(doc.GetRunnerList().size(), 1u) << AllLogs();
  const CRunner& r = *doc.GetRunnerList().front();
  EXPECT_EQ(r.m_strLastName, "DUBOIS");
  EXPECT_EQ(r.m_strFirstName, "ANNE");
  EXPECT_EQ(r.Details().m_strLicense, "F3");
  ASSERT_NE(r.m_pTeam, nullptr);
  EXPECT_EQ(r.m_pTeam->m_strName, "AL ST-MALO");
  bool found = false;
  for (const auto& team : doc.GetTeamList()) {
    if (team->m_strName != "ECOLE D'ATHLE") continue;
    found = true;
    EXPECT_EQ(team->m_strFedCode, "035100");
  }
  EXPECT_TRUE(found) << "the club named after the federation club";
}

// The points of the only race on Ctrl+Shift+P, from the data folder's points file, and the league
// file's dialog from the Spécial menu. Pictures of both are left under the build folder.
TEST_F(FederationLists, PointsOnTheirKeyAndTheLeagueDialogFromTheMenu) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "windows driven by outside keys under the address sanitizer";
#endif
  const fs::path file = m_work.Path() / "points.zel";
  {
    CRimboDoc doc;
    doc.m_strCompetitionName = "Corrida de Rennes";
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.GetCourseList().back();
    race.m_strName = "10 km";
    race.m_dDistance = 10.0;
    ASSERT_TRUE(race.m_startTime.ParseAuto("10:00:00"));
    const struct {
      int32_t bib;
      const char* name;
      const char* finish;
    } kRunners[] = {{1, "ALBERT", "10:39:00"}, {2, "BERNARD", "10:45:00"}};
    for (const auto& r : kRunners) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = r.bib;
      runner->m_strLastName = r.name;
      runner->m_strFirstName = "Paul";
      runner->EditDetails().m_strLicense = "12345" + std::to_string(r.bib);
      runner->m_pCourse = &race;
      ASSERT_TRUE(runner->m_rawTime.ParseAuto(r.finish));
      doc.AddRunner(std::move(runner));
    }
    ASSERT_TRUE(doc.SaveDocument(file.string(), false));
  }
  const fs::path common = m_data.Path() / "Taluvek/Rimbo";
  testkit::WriteFile(common / "Data/FFAPoints.txt",
                     "P 1 10 15\r\nS \"Seniors 10 km\" 1 10 0:40:00 20\r\n"
                     "S \"Seniors 10 km lents\" 1 10 0:50:00 5\r\n");

  const pid_t pid = StartRimbo("points", {file.string()});
  ASSERT_GT(pid, 0);
  const std::string main = WaitWindow(pid, "^points.zel - Rimbo$");
  ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "points.err");
  {
    SCOPED_TRACE("step 1: Ctrl+Shift+P");
    const std::string points = KeysOpenWindow(pid, main, "ctrl+shift+p", "^Points FFA$");
    ASSERT_FALSE(points.empty()) << AllLogs();
    ASSERT_TRUE(WaitDrawn(points));
    WaitIdle(pid);
    EXPECT_TRUE(SavePainted(points, "rimbo32_ffa_points.png"));
    ASSERT_TRUE(KeysCloseWindow(pid, points, "Escape", "^Points FFA$"));
  }
  {
    SCOPED_TRACE("step 2: Spécial > Création d'un fichier ligue");
    const char* const kLeague = "^Cr.+ation fichier ligue$";
    const std::string league =
        KeysOpenWindow(pid, main, "Escape " + MenuKeysFromEnd(ID_CREATE_LEAGUE_FILE), kLeague);
    ASSERT_FALSE(league.empty()) << AllLogs();
    ASSERT_TRUE(WaitDrawn(league));
    WaitIdle(pid);
    EXPECT_TRUE(SavePainted(league, "rimbo32_league_file.png"));
    ASSERT_TRUE(KeysCloseWindow(pid, league, "Escape", kLeague));
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(WaitExit(pid, kDeadline).has_value());
}
