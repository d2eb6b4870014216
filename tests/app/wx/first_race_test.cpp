// A first race run as a timekeeper runs it, from the window alone: a new competition, its races
// and detectors, runners imported and typed, the starts, passings over the detection link, the
// finish console, a correction, the printed ranking, the text export, save and open again.
// Every step is keys and clicks on the program's windows; each leaves a picture under the build
// folder ("first-race"), and a failure names its step.

#include <cstdio>
#include <map>

#include "app/program_commands.h"
#include "controls/command_table.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "operations/settings_commands.h"
#include "platform/files.h"
#include "rimbo32_fixture.h"

namespace {

using namespace rimbo_process_test;

// The registrations of the 10 km, as the organiser's file lists them.
struct Entrant {
  int bib;
  const char* last;
  const char* first;
  bool woman;
  int born;
  const char* club;
};

const std::vector<Entrant>& Entrants() {
  static const std::vector<Entrant> kList = [] {
    const char* const kLast[] = {"MARTIN",   "BERNARD", "THOMAS", "PETIT",   "ROBERT",   "RICHARD",
                                 "DURAND",   "DUBOIS",  "MOREAU", "LAURENT", "SIMON",    "MICHEL",
                                 "LEFEBVRE", "LEROY",   "ROUX",   "DAVID",   "BERTRAND", "MOREL",
                                 "FOURNIER", "GIRARD",  "BONNET", "DUPONT",  "LAMBERT",  "FONTAINE",
                                 "ROUSSEAU", "VINCENT", "MULLER", "LEFEVRE", "FAURE",    "ANDRE"};
    const char* const kFirst[] = {"Paul", "Julie", "Marc", "Emma", "Hugo", "Lea"};
    const char* const kClubs[] = {"AC Annecy", "Individuel", "Lac Running"};
    std::vector<Entrant> list;
    for (int i = 0; i < 30; ++i) {
      list.push_back({i + 1, kLast[i], kFirst[i % 6], i % 2 == 1, 1970 + i, kClubs[i % 3]});
    }
    return list;
  }();
  return kList;
}

// A passing the timing program sends: detector, bib, time of day.
struct Passing {
  const char* detector;
  int bib;
  std::string time;
};

// A time of day in whole seconds and hundredths.
struct ClockTime {
  int seconds = 0;
  int hundredths = 0;
};

std::string ClockText(ClockTime t, int plus) {
  const int seconds = t.seconds + plus;
  char text[48];
  // Past midnight the hours go on from 24, as a timing program running through the night sends
  // them: the race may start late in the evening.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60, t.hundredths);
  return text;
}

// The 10 km from its start line to its finish: runners 1 to 25 and 31 pass the start "10",
// the intermediate "20" and the finish "31"; 26 to 29 stop after the intermediate; 30 never
// starts. Runner k crosses the start k seconds after the gun (one minute after the race's
// start), finishes in 40 minutes plus 37 seconds times its place in the finish order below.
// Then an unknown bib, bib 5's finish sent a second time, and a stray finish of 28.
const int kFinishOrder[] = {7,  3, 12, 31, 1,  18, 9,  22, 5,  14, 2,  25, 10,
                            16, 4, 21, 8,  19, 11, 24, 6,  15, 13, 20, 17, 23};

std::vector<Passing> TenKmPassings(ClockTime raceStart) {
  const ClockTime gun{raceStart.seconds + 60, raceStart.hundredths};
  std::vector<Passing> list;
  std::vector<int> started;
  for (int bib = 1; bib <= 29; ++bib) started.push_back(bib);
  started.push_back(31);
  for (const int bib : started) list.push_back({"10", bib, ClockText(gun, bib % 31)});
  for (const int bib : started) list.push_back({"20", bib, ClockText(gun, 1200 + bib * 11)});
  int place = 0;
  for (const int bib : kFinishOrder) {
    ++place;
    list.push_back({"31", bib, ClockText(gun, bib % 31 + 2400 + place * 37)});
  }
  list.push_back({"31", 999, ClockText(gun, 2400 + 30 * 37)});
  list.push_back(list[list.size() - 1 - 18]);
  // A chip that was not on a runner: 28 stopped after the intermediate, yet her bib crosses
  // the finish line in a bag. The correction takes it away.
  list.push_back({"31", 28, ClockText(gun, 2400 + 31 * 37)});
  return list;
}

// One line of the expected ranking (tests/data/app/first_race_ranking.txt, written from the
// scenario): place, bib, runner, time.
struct Expected {
  int place = 0;
  int bib = 0;
  std::string name;
  std::string time;
};

std::vector<Expected> ExpectedRanking() {
  std::vector<Expected> list;
  std::istringstream lines(testkit::ReadFile(testkit::DataDir() / "app/first_race_ranking.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Expected e;
    std::string place, bib;
    std::getline(fields, place, '\t');
    std::getline(fields, bib, '\t');
    std::getline(fields, e.name, '\t');
    std::getline(fields, e.time, '\t');
    e.place = std::stoi(place);
    e.bib = std::stoi(bib);
    list.push_back(e);
  }
  return list;
}

class FirstRace : public Rimbo32Process {
 protected:
  void SetUp() override {
    Rimbo32Process::SetUp();
    m_pictures = fs::path(RIMBO_PICTURE_FOLDER) / "first-race";
    fs::create_directories(m_pictures);
  }

  // Runs a command through its menu until a window matching `pattern` shows.
  std::string MenuOpens(pid_t pid, const std::string& main, int32_t id,
                        const std::string& pattern) {
    return Rimbo32Process::MenuOpens(pid, main, id, pattern, m_pictures / "failed-menu.png");
  }

  // The step's picture of a window, once painted.
  void Picture(const std::string& window, const std::string& name) {
    PaintedPicture(window, m_pictures / (name + ".png"));
  }

  // The newest PDF of a folder; empty when there is none.
  static fs::path NewestPdf(const fs::path& folder) {
    fs::path newest;
    fs::file_time_type when{};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".pdf") continue;
      if (newest.empty() || entry.last_write_time() > when) {
        newest = entry.path();
        when = entry.last_write_time();
      }
    }
    return newest;
  }

  // The text export, its options' picture named after the file.
  void ExportText(pid_t pid, const std::string& main, const fs::path& file) {
    Rimbo32Process::ExportText(pid, main, file,
                               m_pictures / ("09-export-options-" + file.stem().string() + ".png"));
  }

  fs::path m_pictures;
};

TEST_F(FirstRace, FromAnEmptyCompetitionToTheSavedResults) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a whole race driven by outside keys: too slow under the sanitizers";
#endif
  const pid_t pid = StartRimbo("first-race");
  ASSERT_GT(pid, 0);
  std::string main;
  {
    SCOPED_TRACE("step 1: a new competition and its parameters");
    main = MainWindowWithoutSplash(pid);
    ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / "first-race.err");
    ASSERT_TRUE(PressKeys(main, "Escape " + MenuKeys(ID_FILE_NEW)));
    const char* const kParams = "^Param.+tres de la comp.+tition$";
    const std::string params = MenuOpens(pid, main, ID_COMPETITION_PARAMETERS, kParams);
    ASSERT_FALSE(params.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(params, "ctrl+a"));
    ASSERT_TRUE(EnterText(params, "Foulees du Lac"));
    ASSERT_TRUE(PressKeys(params, "Tab ctrl+a"));
    ASSERT_TRUE(EnterText(params, "Annecy"));
    Picture(params, "01-competition-parameters");
    ASSERT_TRUE(KeysCloseWindow(pid, params, "Return", kParams));
  }
  {
    SCOPED_TRACE("step 2: two races and their detectors");
    const std::string races = MenuKeys(ID_VIEW_RACES);
    ASSERT_TRUE(PressKeys(main, "Escape " + races));
    const std::string course = KeysOpenWindow(pid, main, "ctrl+Return", "^Course$");
    ASSERT_FALSE(course.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(EnterText(course, "10 km"));
    ASSERT_TRUE(PressKeys(course, "Tab ctrl+a"));
    ASSERT_TRUE(EnterText(course, "10"));
    Picture(course, "02-race-10km");
    const std::string detectors = KeysOpenWindow(
        pid, course, "shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space",
        "^Configuration Syst.*me de D.*tection");
    ASSERT_FALSE(detectors.empty()) << AllLogs();
    // A new race comes with its finish, "31". "Ajouter" (top right) adds an intermediate, "20";
    // added once more and renamed "10", the second one becomes the start ("Départ", right of
    // the role buttons).
    std::optional<rimbo_process_test::Picture> shown;
    ASSERT_TRUE(
        Eventually([&] { return (shown = Grab(detectors)) && shown->DarkPixels(0) > 1000; }));
    const int width = shown->width, height = shown->height;
    ASSERT_TRUE(ClickIn(detectors, width - 60, 48));
    WaitIdle(pid);
    ASSERT_TRUE(ClickIn(detectors, width - 60, 48));
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(detectors, "ctrl+a"));
    ASSERT_TRUE(EnterText(detectors, "10"));
    ASSERT_TRUE(ClickIn(detectors, width * 610 / 1000, height * 700 / 1000));
    Picture(detectors, "02-detectors-10km");
    ASSERT_TRUE(KeysCloseWindow(pid, detectors, "Return", "^Configuration Syst.*me de D.*tection"));
    // The keyboard is back on the detectors' button: forward to the name, where Return is OK.
    ASSERT_TRUE(PressKeys(course, "Tab Tab Tab Tab Tab Tab Tab"));
    Picture(course, "02-race-10km-detectors");
    ASSERT_TRUE(KeysCloseWindow(pid, course, "Return", "^Course$"));

    // The 5 km, timed by hand: its finish only.
    const std::string second = KeysOpenWindow(pid, main, "ctrl+Return", "^Course$");
    ASSERT_FALSE(second.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(EnterText(second, "5 km"));
    ASSERT_TRUE(PressKeys(second, "Tab ctrl+a"));
    ASSERT_TRUE(EnterText(second, "5"));
    ASSERT_TRUE(KeysCloseWindow(pid, second, "Return", "^Course$"));
    Picture(main, "02-races");
  }
  {
    SCOPED_TRACE("step 3: thirty runners imported from a text file, three typed");
    ASSERT_TRUE(PressKeys(main, "Escape " + MenuKeys(ID_VIEW_RUNNERS)));
    const fs::path list = m_work.Path() / "inscrits.txt";
    std::string text = "Nom\tPrénom\tSexe\tNaissance\tClub\tCourse\tNuméro\r\n";
    for (const Entrant& e : Entrants()) {
      text += std::string(e.last) + "\t" + e.first + "\t" + (e.woman ? "F" : "M") + "\t" +
              std::to_string(e.born) + "\t" + e.club + "\t10 km\t" + std::to_string(e.bib) + "\r\n";
    }
    testkit::WriteFile(list, text);
    const std::string chooser =
        MenuOpens(pid, main, ID_FILE_IMPORT_TEXT, "^Importer fichier texte");
    ASSERT_FALSE(chooser.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(chooser, "ctrl+l"));
    ASSERT_TRUE(EnterText(chooser, list.string()));
    Picture(chooser, "03-import-chooser");
    ASSERT_TRUE(KeysCloseWindow(pid, chooser, "Return", "^Importer fichier texte"));
    // The summary box closes the import.
    ASSERT_TRUE(AnswerBoxes(pid)) << AllLogs();
    EXPECT_TRUE(Logged("Import du coureur de dossard 30 (ANDRE Lea)")) << AllLogs();
    Picture(main, "03-imported");

    // Three late entries typed in the runner dialog: one of the 10 km from a club the
    // competition does not know yet, two of the 5 km.
    const std::string dialog = KeysOpenWindow(pid, main, "ctrl+Return", "^Coureur$");
    ASSERT_FALSE(dialog.empty()) << AllLogs();
    std::optional<rimbo_process_test::Picture> drawn;
    ASSERT_TRUE(Eventually([&] { return (drawn = Grab(dialog)) && drawn->DarkPixels(0) > 3000; }));
    WaitIdle(pid);
    // Places in the dialog as drawn at 1000 x 955 pixels.
    const auto at = [&](int x, int y) {
      return ClickIn(dialog, x * drawn->width / 1000, y * drawn->height / 955);
    };
    const auto choose = [&](int x, int y, const std::string& keys) {
      if (!at(x, y)) return false;
      WaitIdle(pid);
      return PressKeys(dialog, keys);
    };
    struct Late {
      const char* last;
      const char* first;
      bool woman;
      bool fiveKm;
      const char* newClub;
      const char* bib;
    };
    const Late kLate[] = {{"GARNIER", "Luc", false, false, "Trail Club Semnoz", "31"},
                          {"BLANC", "Alice", true, true, nullptr, "101"},
                          {"NOEL", "Jean", false, true, nullptr, "102"}};
    for (const Late& late : kLate) {
      SCOPED_TRACE(late.last);
      ASSERT_TRUE(at(255, 41));
      ASSERT_TRUE(PressKeys(dialog, "ctrl+a"));
      ASSERT_TRUE(EnterText(dialog, late.last));
      ASSERT_TRUE(at(743, 41));
      ASSERT_TRUE(PressKeys(dialog, "ctrl+a"));
      ASSERT_TRUE(EnterText(dialog, late.first));
      ASSERT_TRUE(choose(177, 79, late.woman ? "Home Down Return" : "Home Return"));
      ASSERT_TRUE(choose(202, 445, late.fiveKm ? "Home Down Return" : "Home Return"));
      if (late.newClub != nullptr) {
        ASSERT_TRUE(at(349, 403));
        const std::string club = WaitWindow(pid, "^Propri.+t.+s du Club$");
        ASSERT_FALSE(club.empty()) << AllLogs();
        WaitIdle(pid);
        ASSERT_TRUE(EnterText(club, late.newClub));
        Picture(club, "03-new-club");
        ASSERT_TRUE(KeysCloseWindow(pid, club, "Return", "^Propri.+t.+s du Club$"));
      }
      ASSERT_TRUE(at(235, 581));
      ASSERT_TRUE(PressKeys(dialog, "ctrl+a"));
      ASSERT_TRUE(EnterText(dialog, late.bib));
      Picture(dialog, std::string("03-runner-") + late.bib);
      ASSERT_TRUE(at(680, 929));
      // "Valider" keeps the dialog for the next entry and asks nothing.
      WaitIdle(pid);
      ASSERT_FALSE(!ModalBox(pid).empty()) << AllLogs();
    }
    ASSERT_TRUE(KeysCloseWindow(pid, dialog, "Escape", "^Coureur$"));
    Picture(main, "03-runners");
  }
  ClockTime startTime;
  {
    SCOPED_TRACE("step 4: both races started");
    const std::string starts = MenuOpens(pid, main, ID_RACE_STARTS, "^D.*marrage de Course$");
    ASSERT_FALSE(starts.empty()) << AllLogs();
    WaitIdle(pid);
    // The first race is selected at opening; Shift+Down takes the second one too, Tab goes to
    // "Démarrer Chronomètre" and the space bar presses it.
    ASSERT_TRUE(PressKeys(starts, "shift+Down"));
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(starts, "Tab"));
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(starts, "space"));
    // Races timed by detectors: the question on their detectors' handicaps, answered Yes.
    ASSERT_TRUE(AnswerBoxes(pid)) << AllLogs();
    ASSERT_TRUE(Eventually([&] {
      return Logged("Course 10 km : démarrée à") && Logged("Course 5 km : démarrée à");
    })) << AllLogs();
    Picture(starts, "04-race-start");
    ASSERT_TRUE(KeysCloseWindow(pid, starts, "Escape", "^D.*marrage de Course$"));
    const std::string logs = AllLogs();
    const size_t at = logs.find("Course 10 km : démarrée à ");
    int h = 0, m = 0, sec = 0, hundredths = 0;
    ASSERT_EQ(std::sscanf(logs.c_str() + at + 26, "%d:%d:%d.%d", &h, &m, &sec, &hundredths), 4)
        << logs;
    startTime = {h * 3600 + m * 60 + sec, hundredths};
  }
  {
    SCOPED_TRACE("step 5: the timing program's passings of the 10 km over the link");
    ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
    {
      DetectionClient link(m_detectPort);
      std::string burst;
      size_t sequence = 0;
      for (const Passing& p : TenKmPassings(startTime)) {
        char line[96];
        std::snprintf(line, sizeof line, "AddDozClock(%04zu\t%s\t%d\t01\t%s)\r\n", sequence++,
                      p.detector, p.bib, p.time.c_str());
        burst += line;
      }
      ASSERT_TRUE(link.Send(burst));
      EXPECT_TRUE(link.ReadAnswers(sequence)) << link.Answers();
      testkit::WriteFile(m_pictures / "05-answers.txt", link.Answers());
      // The server window shows the client while it is connected.
      std::vector<std::string> clients;
      EXPECT_TRUE(Eventually(
          [&] { return !(clients = Windows(pid, "^Serveur R.*sultats / D.*tections$")).empty(); },
          10s));
      if (!clients.empty()) Picture(clients.front(), "05-connected-clients");
    }
    EXPECT_TRUE(Eventually([&] { return Logged("Recalcul des classements terminé"); }))
        << AllLogs();
    WaitIdle(pid);
    Picture(main, "05-ranked");
  }
  {
    SCOPED_TRACE("step 6: the 5 km's finish from the keypad, bibs typed against the times");
    const std::string console = KeysOpenWindow(pid, main, "Escape ctrl+c", "^Saisie des Arriv");
    ASSERT_FALSE(console.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(console, "ctrl+KP_2"));
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(console, "1 0 1 Return"));
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(console, "question Return"));
    WaitIdle(pid);
    Picture(console, "06-console-reserved");
    // The reserved time, first line of the times list, double clicked: Yes makes it wait for a
    // bib again, and 102 takes it.
    std::optional<rimbo_process_test::Picture> shown = Grab(console);
    ASSERT_TRUE(shown.has_value());
    const fs::path out = m_work / "click.txt", err = m_work / "click.err";
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", console, "100",
                       std::to_string(shown->height * 272 / 625), "click", "--repeat", "2",
                       "--delay", "80", "1"},
                      out, err),
              0);
    ASSERT_TRUE(AnswerBoxes(pid)) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(console, "1 0 2 Return"));
    WaitIdle(pid);
    Picture(console, "06-console-assigned");
    ASSERT_FALSE(!ModalBox(pid).empty()) << AllLogs();
    ASSERT_TRUE(KeysCloseWindow(pid, console, "Escape", "^Saisie des Arriv"));
    WaitIdle(pid);
    Picture(main, "06-arrivals");
  }
  {
    SCOPED_TRACE("step 7: the stray finish of bib 28 removed from her detections (F2)");
    const std::string tool = KeysOpenWindow(pid, main, "Escape ctrl+r", "^Recherche de coureur$");
    ASSERT_FALSE(tool.empty()) << AllLogs();
    ASSERT_TRUE(EnterText(tool, "28"));
    ASSERT_TRUE(PressKeys(tool, "Return"));
    ASSERT_TRUE(KeysCloseWindow(pid, tool, "Escape", "^Recherche de coureur$"));
    const std::string detections = KeysOpenWindow(pid, main, "F2", "tections du coureur$");
    ASSERT_FALSE(detections.empty()) << AllLogs();
    WaitIdle(pid);
    Picture(detections, "07-detections-28");
    // The list holds the keyboard: its last line, the finish, then "Supprimer" below the list
    // and "OK" (places as drawn at 654 x 796 pixels).
    std::optional<rimbo_process_test::Picture> shown = Grab(detections);
    ASSERT_TRUE(shown.has_value());
    ASSERT_TRUE(PressKeys(detections, "End"));
    WaitIdle(pid);
    ASSERT_TRUE(ClickIn(detections, shown->width * 491 / 654, shown->height * 360 / 796));
    WaitIdle(pid);
    Picture(detections, "07-detections-28-removed");
    ASSERT_TRUE(ClickIn(detections, shown->width * 64 / 654, shown->height * 770 / 796));
    ASSERT_TRUE(Eventually([&] { return Windows(pid, "tections du coureur$").empty(); }));
    ASSERT_FALSE(!ModalBox(pid).empty()) << AllLogs();
  }
  const fs::path prints = m_data.Path() / "Taluvek/Rimbo/Prints";
  fs::path pdf;
  {
    SCOPED_TRACE("step 8: the general ranking printed");
    // Two races: which one is asked first, the first offered taken.
    const std::string race =
        MenuOpens(pid, main, ID_PRINT_GENERAL_RANKING, "^S.*lection de course$");
    ASSERT_FALSE(race.empty()) << AllLogs();
    Picture(race, "08-ranking-race");
    const std::string options =
        KeysOpenWindow(pid, race, "Return", "^Impression de classement g.*ral$");
    ASSERT_FALSE(options.empty()) << AllLogs();
    Picture(options, "08-ranking-options");
    ASSERT_TRUE(KeysCloseWindow(pid, options, "Return", "^Impression de classement g.*ral$"));
    ASSERT_TRUE(Eventually([&] { return !(pdf = NewestPdf(prints)).empty(); }, 30s)) << AllLogs();
    // Named for what it holds: the competition, the list, the race.
    EXPECT_EQ(pdf.filename(),
              platform::ToFsPath("Foulees du Lac - Classement Général - 10 km.pdf"));
  }
  const fs::path exported = m_work.Path() / "resultats.txt";
  const fs::path saved = m_work.Path() / "foulees.zel";
  {
    SCOPED_TRACE("step 9: the results exported as text, the competition saved");
    ASSERT_NO_FATAL_FAILURE(ExportText(pid, main, exported));
    const std::string chooser = KeysOpenWindow(pid, main, "Escape ctrl+s", "^Enregistrer");
    ASSERT_FALSE(chooser.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(chooser, "ctrl+a"));
    ASSERT_TRUE(EnterText(chooser, saved.string()));
    Picture(chooser, "09-save-as");
    ASSERT_TRUE(KeysCloseWindow(pid, chooser, "Return", "^Enregistrer"));
    ASSERT_FALSE(WaitWindow(pid, "^foulees.zel - Rimbo$").empty()) << AllLogs();
    Picture(main, "09-saved");
    fs::copy_file(exported, m_pictures / "09-resultats.txt", fs::copy_options::overwrite_existing);
    RunTool({"pdftotext", "-layout", pdf.string(), (m_pictures / "08-ranking.txt").string()},
            m_work / "pdftotext.txt", m_work / "pdftotext.err");
  }
  {
    SCOPED_TRACE("the printed ranking of the 10 km");
    const std::string text = testkit::ReadFile(m_pictures / "08-ranking.txt");
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      int place = 0;
      // pdftotext writes UTF-8: the degree sign of "n°" is two bytes there.
      if (std::sscanf(line.c_str(), " %d ", &place) == 1 &&
          line.find("n\xC2\xB0") != std::string::npos)
        rows.push_back(line);
    }
    const std::vector<Expected> expected = ExpectedRanking();
    ASSERT_EQ(expected.size(), std::size(kFinishOrder) + 1);
    ASSERT_EQ(rows.size(), expected.size()) << text;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Expected& e = expected[i];
      SCOPED_TRACE(e.name);
      int place = 0;
      EXPECT_EQ(std::sscanf(rows[i].c_str(), " %d ", &place), 1);
      EXPECT_EQ(place, e.place) << rows[i];
      EXPECT_NE(rows[i].find(e.name), std::string::npos) << rows[i];
      char number[16];
      std::snprintf(number, sizeof number, "n\xC2\xB0%03d", e.bib);
      EXPECT_NE(rows[i].find(number), std::string::npos) << rows[i];
      EXPECT_NE(rows[i].find(e.time), std::string::npos) << rows[i];
    }
    EXPECT_EQ(text.find("LEFEVRE"), std::string::npos) << "the stray finish was taken away";
  }
  {
    SCOPED_TRACE("the exported results");
    const std::map<int, std::string> ranks = ExportedRanks(testkit::ReadFile(exported));
    for (const Expected& e : ExpectedRanking()) {
      const auto it = ranks.find(e.bib);
      ASSERT_NE(it, ranks.end()) << e.bib;
      EXPECT_EQ(it->second, std::to_string(e.place) + " " + e.time) << e.bib;
    }
    EXPECT_EQ(ranks.at(28), "0 00:00:00") << "stopped after the intermediate";
    EXPECT_EQ(ranks.at(101).substr(0, 2), "1 ");
    EXPECT_EQ(ranks.at(102).substr(0, 2), "2 ");
  }
  {
    SCOPED_TRACE("step 9: closed, opened again: the same results");
    // "Fichier > Quitter", the last item of its menu: Up from the first item wraps to it.
    ASSERT_TRUE(PressKeys(main, "Escape alt+f Up Return"));
    EXPECT_EQ(WaitExit(pid, kDeadline), std::optional<int>(0));
    const pid_t again = StartRimbo("first-race-again");
    ASSERT_GT(again, 0);
    const std::string window = MainWindowWithoutSplash(again);
    ASSERT_FALSE(window.empty()) << testkit::ReadFile(m_work / "first-race-again.err");
    const std::string chooser = KeysOpenWindow(again, window, "Escape ctrl+o", "^Ouvrir");
    ASSERT_FALSE(chooser.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(chooser, "ctrl+l"));
    ASSERT_TRUE(EnterText(chooser, saved.string()));
    ASSERT_TRUE(KeysCloseWindow(again, chooser, "Return", "^Ouvrir"));
    const std::string opened = WaitWindow(again, "^foulees.zel - Rimbo$");
    ASSERT_FALSE(opened.empty()) << AllLogs();
    WaitIdle(pid);
    Picture(opened, "09-opened-again");
    const fs::path second = m_work.Path() / "resultats-2.txt";
    ASSERT_NO_FATAL_FAILURE(ExportText(again, opened, second));
    EXPECT_EQ(testkit::ReadFile(second), testkit::ReadFile(exported));
    ASSERT_FALSE(!ModalBox(again).empty());
    const std::string logs = AllLogs();
    testkit::WriteFile(m_pictures / "run-log.txt", logs);
    // The unknown bib was told and taken in; nothing went wrong on the way.
    EXPECT_NE(logs.find("Création coureur fictif n°999"), std::string::npos);
    EXPECT_EQ(logs.find("Internal Inconsistency"), std::string::npos);
    EXPECT_EQ(logs.find("ERREUR"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("ERROR"), std::string::npos) << logs;
    ExpectCleanEnd(again, "first-race-again");
  }
}

}  // namespace
