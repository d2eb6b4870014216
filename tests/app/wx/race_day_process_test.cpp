// A race day with every program, driven through their windows as the timekeeper drives them:
// rimbo32 makes the competition from the online service's package and fetches its registrations
// (a web server of the test's own over https on loopback); a late runner is filled from the
// league's licensee file by his licence (F12); the background export publishes the results to an
// FTP server of the test's own every 20 s; rimbo32 starts the race and the timing program;
// Vantorix, connected to rimbo32's detection port, takes the finishers' times as the bibs are
// typed, and offers again what rimbo32 refused while its detection server was suspended; two
// finishers the timekeeper missed come from another reader's detection file; rimbo32's ranking
// is exported and compared with the published file; a certificate drawn in Lumadrex, started
// from rimbo32, is printed for the podium; the ranking is written as XML by a script
// (rimbo32 --quib), saved, and read again after a new start. Each step leaves a picture under
// the build folder ("race-day") and a failure names its step. The scenario's ranking is written
// by hand in tests/data/raceday (ranking.txt, and ranking.xml as the script writes it, the times
// aside).

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "federation/spi_testkit.h"
#include "federation/test_servers.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "podium_certificates.h"
#include "results_site.h"
#include "vantorix_fixture.h"

namespace rimbo_process_test {
namespace {

// The finishers of the 10 km as the timekeeper types their bibs into the timing program, one
// time each as Return is pressed: the third finisher's bib typed again (refused by the timing
// program), and a bib nobody registered.
const char* const kTyped[] = {"7",  "3",  "12", "25", "1",  "18", "9",  "12", "22", "5",  "14",
                              "2",  "36", "10", "16", "4",  "21", "8",  "19", "11", "24", "6",
                              "15", "13", "20", "41", "23", "26", "28", "30", "27", "29", "31",
                              "32", "34", "35", "37", "38", "39", "40", "42", "999"};
constexpr const char* kRefused = "12";
constexpr const char* kUnknown = "999";
// A runner who registered on the day, filled in the runner dialog from the federation's
// licensee file by his licence; he does not finish.
constexpr const char* kLateLicence = "1874523";
constexpr const char* kLateName = "MOREAU JEAN";
constexpr const char* kLateClub = "ANNECY ATHLE";
constexpr const char* kLateBib = "43";
// The league's licensee file as the timekeeper copies it into the data folder: licence, last
// name, first name, sex, birth year, club number, club name, one licensee a line.
constexpr const char* kLicensees =
    "1874501\tMOREL\tClaire\tF\t91\t074012\tANNECY ATHLE\n"
    "1874523\tMOREAU\tJean\tM\t84\t074012\tANNECY ATHLE\n"
    "1901177\tMORIN\tPaul\tM\t77\t069001\tLYON ATHLETISME\n";
// Passings at the finish line read by another chip reader, replayed into rimbo32 after the
// typed ones: runners the timekeeper did not see finish.
constexpr const char* kReplayed = "raceday/arrivee-lecteur.csv";
constexpr size_t kReplayedCount = 2;
// rimbo32's detection server is suspended from this bib on until the unknown bib.
constexpr const char* kFirstWhileSuspended = "39";
constexpr size_t kSent = std::size(kTyped) - 1;

// One line of the hand-written ranking: place, bib, runner.
struct Ranked {
  int place = 0;
  int bib = 0;
  std::string name;
};

std::vector<Ranked> ExpectedRanking() {
  std::vector<Ranked> list;
  std::istringstream lines(testkit::ReadFile(testkit::DataDir() / "raceday/ranking.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Ranked r;
    std::string place, bib;
    std::getline(fields, place, '\t');
    std::getline(fields, bib, '\t');
    std::getline(fields, r.name, '\t');
    r.place = std::stoi(place);
    r.bib = std::stoi(bib);
    list.push_back(r);
  }
  return list;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class RaceDay : public PodiumCertificates<VantorixBeside> {
 protected:
  void SetUp() override {
    VantorixBeside::SetUp();
    m_pictures = fs::path(RIMBO_PICTURE_FOLDER) / "race-day";
    fs::create_directories(m_pictures);
  }

  void TearDown() override {
    // Vantorix is rimbo32's child, this process's only once rimbo32 has ended.
    if (m_timing > 0 && kill(m_timing, 0) == 0) kill(m_timing, SIGKILL);
    VantorixBeside::TearDown();
  }

  void Shot(const std::string& window, const std::string& name) {
    PaintedPicture(window, m_pictures / (name + ".png"));
  }

  // rimbo32's message boxes answered with Return until `done` holds.
  bool AnswerUntil(pid_t pid, const std::function<bool()>& done) {
    return Eventually([&] {
      if (done()) return true;
      if (!ModalBox(pid).empty()) static_cast<void>(AnswerBoxes(pid));
      return done();
    });
  }

  // The first visible window of the process whose title matches `pattern`, waited for at most
  // `deadline`; empty when none came.
  std::string WaitWindowFor(pid_t pid, const std::string& pattern,
                            std::chrono::milliseconds deadline) {
    std::vector<std::string> found;
    return Eventually([&] { return !(found = Windows(pid, pattern)).empty(); }, deadline)
               ? found.front()
               : std::string();
  }

  // A list of the main window shown from "Voir", the menu closed again.
  bool ShowList(const std::string& main, int32_t id) {
    const std::vector<std::string> initial = ProgramWindows();
    if (!PressKeys(main, "Escape") || !PressMenuKeys(main, MenuKeys(id))) return false;
    return Eventually([&] {
      for (const std::string& w : ProgramWindows())
        if (std::find(initial.begin(), initial.end(), w) == initial.end()) return false;
      return true;
    });
  }

  // rimbo32's detection server suspended or resumed with a click on its icon in the server
  // window (it shows while a timing program is connected): the icon turns orange while it is
  // suspended.
  bool ToggleDetectionServer(pid_t pid, bool suspend) {
    const std::string server = WaitWindow(pid, "^Serveur R.*sultats / D.*tections$");
    if (server.empty()) return false;
    const auto orange = [&] {
      const std::optional<Picture> p = Grab(server);
      if (!p) return false;
      for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
          const unsigned char* c = p->At(x, y);
          if (c[0] == 0xEE && c[1] == 0x88 && c[2] == 0x00) return true;
        }
      return false;
    };
    // The detection icon, left of the second line (as laid out at 190 x 44 dialog units).
    const bool done = Eventually([&] {
      if (orange() == suspend) return true;
      const std::optional<Picture> p = Grab(server);
      if (!p) return false;
      static_cast<void>(ClickIn(server, p->width * 12 / 190, p->height * 29 / 44));
      return Eventually([&] { return orange() == suspend; }, 5s);
    });
    Shot(server, suspend ? "04-server-suspended" : "04-server-resumed");
    m_suspended = done ? suspend : m_suspended;
    return done;
  }

  std::string VantorixLog() const {
    return testkit::ReadFile(m_data.Path() / "Taluvek/Vantorix/logfiles/Vantorix.log");
  }
  // The detections sent and the answers to them, as the timing program's log tells.
  size_t Sent() const { return Occurrences(VantorixLog(), "<<< AddDozClock("); }
  // The lines that carried `bib` at the finish ("<<< AddDozClock(n,31,bib,1,time)").
  size_t SentOf(const std::string& bib) const {
    return Occurrences(VantorixLog(), ",31," + bib + ",1,");
  }
  size_t Answered() const {
    const std::string log = VantorixLog();
    return Occurrences(log, ">>> RES:") + Occurrences(log, ">>> ERR:");
  }

  fs::path m_pictures;
  pid_t m_timing = -1;
  std::string m_timingWindow;
  bool m_suspended = false;
};

TEST_F(RaceDay, FromTheOnlineRegistrationsToTheSavedRanking) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a whole race day driven by outside keys: too slow under the sanitizers";
#endif
  // Vantorix, started by rimbo32, comes to this process when rimbo32 ends.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  testkit::TempDir certs;
  testkit::TempDir served;
  ASSERT_TRUE(fedtest::MakeTestCertificates(certs.Path()));
  testkit::WriteFile(
      served / "inscrits.zip",
      fedtest::ZipBytes(
          {{"inscrits.txt", testkit::ReadFile(testkit::DataDir() / "raceday/inscrits.txt")}}));
  fedtest::HttpTestServer https(served.Path(), (certs / "server.pem").string(),
                                (certs / "server.key").string());
  ASSERT_TRUE(https.Running());
  const fs::path package = m_work.Path() / "raceday.spi";
  testkit::WriteFile(package, "[Provider]\r\nName=Sport-Info\r\n[Sport-Info]\r\nURL=" +
                                  https.Url("/files/inscrits.zip") +
                                  "\r\n[Competition]\r\nNom=Foulees du Lac\r\nDate=20260412\r\n"
                                  "Ville=Annecy\r\nCourses=1\r\n[Course1]\r\nLabel=10 km\r\n"
                                  "Distance=10\r\n");
  // The program trusts the test's authority alone, and reaches the server directly.
  const fedtest::DirectDownloads direct(certs / "ca.pem");
  // The timing program's link goes to rimbo32's detection port; every line is logged.
  testkit::WriteFile(m_data.Path() / "Taluvek/Vantorix/Vantorix.ini",
                     "[DirectConnection]\r\nPort=" + std::to_string(m_detectPort) +
                         "\r\n[Settings]\r\nLogFileLevel=100\r\n");

  const pid_t pid = StartRimbo("raceday", {package.string()});
  ASSERT_GT(pid, 0);
  std::string main;
  {
    SCOPED_TRACE("step 1: the competition made from the package, its registrations fetched");
    const char* const kParams = "^Param.*tres de la comp.*tition$";
    ASSERT_TRUE(AnswerUntil(pid, [&] { return !Windows(pid, kParams).empty(); }))
        << testkit::ReadFile(m_work / "raceday.err");
    const std::string params = WaitWindow(pid, kParams);
    ASSERT_FALSE(params.empty());
    Shot(params, "01-parameters");
    ASSERT_TRUE(KeysCloseWindow(pid, params, "Return", kParams));
    main = WaitWindow(pid, " - Rimbo$");
    ASSERT_FALSE(main.empty());
    // The question to fetch, then the import's summary.
    ASSERT_TRUE(AnswerUntil(pid, [&] { return Logged("\t42 coureur(s) ajouté(s)"); })) << AllLogs();
    EXPECT_NE(https.Requests().find("GET /files/inscrits.zip"), std::string::npos);
    EXPECT_TRUE(Logged("\t0 course(s) ajoutée(s)")) << AllLogs();
    ASSERT_TRUE(ShowList(main, ID_VIEW_RUNNERS));
    Shot(main, "01-runners");
  }
  {
    SCOPED_TRACE("step 1: a late runner filled from the licensee file through F12");
    testkit::WriteFile(m_data.Path() / "Taluvek/Rimbo/flist69.fhs", kLicensees);
    const std::string dialog = KeysOpenWindow(pid, main, "ctrl+Return", "^Coureur$");
    ASSERT_FALSE(dialog.empty()) << AllLogs();
    std::optional<Picture> drawn;
    ASSERT_TRUE(Eventually([&] { return (drawn = Grab(dialog)) && drawn->DarkPixels(0) > 3000; }));
    // Places in the dialog as drawn at 1000 x 955 pixels.
    const auto at = [&](int x, int y) {
      return ClickIn(dialog, x * drawn->width / 1000, y * drawn->height / 955);
    };
    // A list opened with the pointer, then walked with keys once it shows.
    const auto choose = [&](int x, int y, const std::string& keys) {
      const std::vector<std::string> before = ProgramWindows();
      if (!at(x, y)) return false;
      static_cast<void>(Eventually(
          [&] {
            for (const std::string& w : ProgramWindows())
              if (std::find(before.begin(), before.end(), w) == before.end()) return true;
            return false;
          },
          5s));
      return RunTool({"xdotool", "key", "--delay", "50", keys}, m_work / "keys.txt",
                     m_work / "keys.err") == 0 &&
             Eventually([&] { return ProgramWindows().size() <= before.size(); }, 5s);
    };
    ASSERT_TRUE(at(235, 155));
    ASSERT_TRUE(PressKeys(dialog, "ctrl+a"));
    ASSERT_TRUE(EnterText(dialog, kLateLicence));
    ASSERT_NO_FATAL_FAILURE(TakeLicensee(pid, dialog, "", m_pictures / "01-licensee-list.png"));
    ASSERT_TRUE(choose(202, 445, "Return"));
    ASSERT_TRUE(at(235, 581));
    ASSERT_TRUE(PressKeys(dialog, "ctrl+a"));
    ASSERT_TRUE(EnterText(dialog, kLateBib));
    Shot(dialog, "01-late-runner");
    // "Valider" keeps the dialog for the next entry and asks nothing.
    // The dialog empties its fields once the runner is taken.
    const std::optional<Picture> typed = Grab(dialog);
    ASSERT_TRUE(typed);
    ASSERT_TRUE(at(680, 929));
    ASSERT_TRUE(Eventually([&] {
      const std::optional<Picture> now = Grab(dialog);
      return now && now->DarkPixels(0) < typed->DarkPixels(0) - 200;
    })) << "the runner taken";
    ASSERT_FALSE(!ModalBox(pid).empty()) << AllLogs();
    ASSERT_TRUE(KeysCloseWindow(pid, dialog, "Escape", "^Coureur$"));
  }
  // The club's results site, where the background export sends its file.
  ResultsSite site;
  ASSERT_TRUE(site.server.Running()) << site.server.Output();
  const fs::path published = m_work.Path() / "resultats-direct.txt";
  {
    SCOPED_TRACE("step 2: the background export publishes the results every 20 s by FTP");
    ASSERT_NO_FATAL_FAILURE(SetBackgroundExport(pid, main, published, 20, site.server.Port(),
                                                site.user, site.password, m_pictures));
    // The password stays in the program's server list, which its owner alone reads.
    EXPECT_EQ(fs::status(m_data.Path() / "Taluvek/Rimbo/FtpServers.dat").permissions() &
                  (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
  }
  {
    SCOPED_TRACE("step 3: the race's finish line, as the timing program names it");
    // The package names the race alone: the timekeeper adds its finish, "31", in its detectors.
    ASSERT_TRUE(ShowList(main, ID_VIEW_RACES));
    // Its row, the first of the list, double-clicked.
    std::string course;
    for (int attempt = 0; attempt < 3 && course.empty(); ++attempt) {
      ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", main, "150", "104", "click",
                         "--repeat", "2", "--delay", "80", "1"},
                        m_work / "click.out", m_work / "click.err"),
                0);
      course = WaitWindowFor(pid, "^Course$", 10s);
    }
    ASSERT_FALSE(course.empty()) << AllLogs();
    Shot(course, "03-race");
    const char* const kDetectors = "^Configuration Syst.*me de D.*tection";
    // "Paramétrage Détecteurs..." and "OK", as drawn at 751 x 552 pixels.
    std::optional<Picture> dialog;
    ASSERT_TRUE(
        Eventually([&] { return (dialog = Grab(course)) && dialog->DarkPixels(0) > 1000; }));
    const auto at = [&](int x, int y) {
      return ClickIn(course, x * dialog->width / 751, y * dialog->height / 552);
    };
    std::string detectors;
    for (int attempt = 0; attempt < 3 && detectors.empty(); ++attempt) {
      ASSERT_TRUE(at(155, 475));
      detectors = WaitWindowFor(pid, kDetectors, 10s);
    }
    ASSERT_FALSE(detectors.empty()) << AllLogs();
    std::optional<Picture> empty;
    ASSERT_TRUE(
        Eventually([&] { return (empty = Grab(detectors)) && empty->DarkPixels(0) > 1000; }));
    // "Ajouter", top right: the first detector of a race is its finish.
    ASSERT_TRUE(Eventually([&] {
      static_cast<void>(ClickIn(detectors, empty->width - 60, 48));
      return Eventually(
          [&] {
            const std::optional<Picture> now = Grab(detectors);
            return now && now->DarkPixels(0) > empty->DarkPixels(0) + 200;
          },
          5s);
    }));
    Shot(detectors, "03-finish-detector");
    ASSERT_TRUE(KeysCloseWindow(pid, detectors, "Return", kDetectors));
    ASSERT_TRUE(Eventually([&] {
      static_cast<void>(at(434, 526));
      return Eventually([&] { return Windows(pid, "^Course$").empty(); }, 5s);
    }));
  }
  {
    SCOPED_TRACE("step 3: the race started, Vantorix started from rimbo32 and connected");
    const char* const kStarts = "^D.*marrage de Course$";
    const std::string starts =
        MenuOpens(pid, main, ID_RACE_STARTS, kStarts, m_pictures / "failed-menu.png");
    ASSERT_FALSE(starts.empty()) << AllLogs();
    // The race is selected at opening; Tab goes to "Démarrer Chronomètre", space presses it.
    ASSERT_TRUE(Eventually([&] {
      if (Logged("Course 10 km : démarrée à")) return true;
      if (!ModalBox(pid).empty()) {
        static_cast<void>(AnswerBoxes(pid));
      } else {
        static_cast<void>(PressKeys(starts, "Tab space"));
      }
      return Eventually([&] { return Logged("Course 10 km : démarrée à"); }, 5s);
    })) << AllLogs();
    Shot(starts, "03-race-start");
    ASSERT_TRUE(KeysCloseWindow(pid, starts, "Escape", kStarts));

    std::vector<std::string> found;
    for (int attempt = 0; attempt < 3 && found.empty(); ++attempt) {
      ASSERT_TRUE(PressKeys(main, "ctrl+shift+c"));
      Eventually([&] { return !(found = VantorixWindows()).empty(); }, 20s);
    }
    ASSERT_EQ(found.size(), 1u) << "one window \"Vantorix\"";
    m_timingWindow = found.front();
    const std::optional<pid_t> timing = PidOf(m_timingWindow);
    ASSERT_TRUE(timing);
    m_timing = *timing;
    ASSERT_TRUE(Eventually([&] { return Listens(m_detectPort); }));
    ASSERT_TRUE(Eventually([&] {
      if (KestrumLogged("$$$ Liste des détecteurs")) return true;
      static_cast<void>(ClickConnectionBox(m_timingWindow));
      return Eventually([&] { return KestrumLogged("$$$ Liste des détecteurs"); }, 5s);
    })) << KestrumLog();
    Shot(m_timingWindow, "03-vantorix-connected");
  }
  {
    SCOPED_TRACE("step 4: the finishers' bibs typed in Vantorix");
    bool refusedOnce = false;
    size_t refusedWhileSuspended = 0;
    for (const char* bib : kTyped) {
      SCOPED_TRACE(bib);
      if (std::string(bib) == kFirstWhileSuspended) {
        SCOPED_TRACE("step 4: rimbo32's detection server suspended");
        ASSERT_TRUE(ToggleDetectionServer(pid, true));
      }
      if (std::string(bib) == kUnknown) {
        SCOPED_TRACE("step 4: resumed, the stored detections offered again and taken");
        // While the server is suspended the oldest refused is offered again every 5 s, and
        // refused again.
        EXPECT_GE(Occurrences(VantorixLog(), ">>> ERR:301"), refusedWhileSuspended);
        const size_t accepted = Accepted();
        const size_t connections = Connections();
        ASSERT_TRUE(ToggleDetectionServer(pid, false));
        // Nobody ticks the box again: the next offer is taken and the others follow, on the
        // same connection, without a question.
        ASSERT_TRUE(
            Eventually([&] { return Accepted() == accepted + refusedWhileSuspended; }, 30s))
            << VantorixLog();
        EXPECT_EQ(Connections(), connections) << VantorixLog();
        for (const std::string& w : Windows(m_timing, "^Vantorix$"))
          EXPECT_FALSE(w != m_timingWindow && IsModalBox(w)) << "a question came";
      }
      const size_t before = SentOf(bib);
      const size_t answered = Answered();
      if (bib == kTyped[0] || std::string(bib) == kUnknown) {
        // The pointer left the keyboard on the connection box, or in rimbo32's server window:
        // a click in the bib's box, top left (as drawn at 1237 x 580 pixels), gives it back.
        const std::optional<Picture> shown = Grab(m_timingWindow);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(ClickIn(m_timingWindow, shown->width * 98 / 1237, shown->height * 38 / 580));
      }
      std::string keys;
      for (const char* c = bib; *c; ++c) keys += std::string(1, *c) + " ";
      ASSERT_TRUE(PressKeys(m_timingWindow, keys + "Return"));
      // The bib's first time goes as any other, and is waited for: the next bib's count
      // starts once it is logged.
      if (std::string(bib) == kRefused && !refusedOnce) {
        refusedOnce = true;
      } else if (std::string(bib) == kRefused) {
        // Refused on the spot: nothing leaves; the bib stays in the edit, selected.
        Shot(m_timingWindow, "04-duplicate-refused");
        EXPECT_EQ(SentOf(bib), before);
        continue;
      }
      // The bib as typed leaves once (while the server is suspended, the refused ones are
      // offered again meanwhile).
      ASSERT_TRUE(Eventually([&] { return SentOf(bib) == before + 1; }, 20s)) << VantorixLog();
      ASSERT_TRUE(Eventually([&] { return Answered() > answered; }, 20s)) << VantorixLog();
      if (m_suspended) ++refusedWhileSuspended;
    }
    EXPECT_EQ(Sent(), kSent + Occurrences(VantorixLog(), ">>> ERR:301"))
        << "each refusal followed by one more offer";
    EXPECT_EQ(refusedWhileSuspended, 3u);
    EXPECT_EQ(Accepted(), kSent) << "the unknown bib taken as a new runner" << VantorixLog();
    Shot(m_timingWindow, "04-vantorix-finishers");
  }
  {
    SCOPED_TRACE("step 4: a detection file from another reader replayed into rimbo32");
    ASSERT_NO_FATAL_FAILURE(ImportDetectionFile(pid, main, testkit::DataDir() / kReplayed,
                                                m_pictures / "04-replay-file.png"));
    const std::string summary = std::to_string(kReplayedCount) + " nouveau(x) temps pris en compte";
    ASSERT_TRUE(AnswerUntil(pid, [&] { return Logged(summary); })) << AllLogs();
    if (Eventually([&] { return !ModalBox(pid).empty(); }, 2s)) {
      ASSERT_TRUE(AnswerBoxes(pid));
    }
  }
  const fs::path exported = m_work.Path() / "resultats.txt";
  {
    SCOPED_TRACE("step 5: rimbo32's ranking, exported as text");
    // rimbo32 stores each answered detection, then ranks again a moment later: the export waits
    // for the ranking that follows the last one.
    ASSERT_TRUE(Eventually([&] {
      const std::string logs = AllLogs();
      const size_t last = logs.find(std::string("pour le coureur ") + kUnknown + " ");
      return Occurrences(logs, "Ajout temps") == kSent + kReplayedCount &&
             last != std::string::npos &&
             logs.find("Recalcul des classements terminé", last) != std::string::npos;
    })) << AllLogs();
    ASSERT_TRUE(ShowList(main, ID_VIEW_RUNNERS));
    Shot(main, "05-ranking");
    ASSERT_NO_FATAL_FAILURE(ExportText(pid, main, exported, m_pictures / "05-export-options.png"));
    fs::copy_file(exported, m_pictures / "05-resultats.txt", fs::copy_options::overwrite_existing);
    const std::map<int, std::string> ranks = ExportedRanks(testkit::ReadFile(exported));
    std::string previous;
    for (const Ranked& r : ExpectedRanking()) {
      SCOPED_TRACE(r.name);
      const auto it = ranks.find(r.bib);
      ASSERT_NE(it, ranks.end()) << r.bib;
      const std::string place = it->second.substr(0, it->second.find(' '));
      EXPECT_EQ(place, std::to_string(r.place)) << r.bib;
      const std::string time = it->second.substr(it->second.find(' ') + 1);
      EXPECT_NE(time, "00:00:00");
      EXPECT_LE(previous, time) << "each finisher after the one before";
      previous = time;
    }
    EXPECT_EQ(ranks.count(std::atoi(kLateBib)) ? ranks.at(std::atoi(kLateBib)) : "missing",
              "0 00:00:00");
    std::map<int, std::string> names;
    std::map<int, std::string> passings;
    std::map<int, std::string> clubs;
    for (auto& row : ExportedRows(testkit::ReadFile(exported))) {
      if (row["Numéro"].empty()) continue;
      names[std::stoi(row["Numéro"])] = row["Nom"] + " " + row["Prénom"];
      passings[std::stoi(row["Numéro"])] = row["NbPassage 31"];
      clubs[std::stoi(row["Numéro"])] = row["Club"];
    }
    // Each finisher's detection stored once, those resent after the suspension too.
    for (const Ranked& r : ExpectedRanking()) EXPECT_EQ(passings[r.bib], "1") << r.bib;
    for (const Ranked& r : ExpectedRanking()) EXPECT_EQ(names[r.bib], r.name) << r.bib;
    EXPECT_EQ(names[std::atoi(kLateBib)], kLateName) << "the licensee's name";
    EXPECT_EQ(clubs[std::atoi(kLateBib)], kLateClub) << "the licensee's club";
    EXPECT_TRUE(Logged(std::string("Création coureur fictif n°") + kUnknown)) << AllLogs();

    SCOPED_TRACE("step 5: the file the background export published next, fetched from the site");
    ASSERT_TRUE(site.WaitNextUpload(45s)) << site.server.Commands() << AllLogs();
    const fs::path fetched = site.server.Home() / published.filename();
    std::map<int, std::string> online;
    EXPECT_TRUE(Eventually(
        [&] { return (online = ExportedRanks(testkit::ReadFile(fetched))) == ranks; }, 5s));
    fs::copy_file(fetched, m_pictures / "05-published.txt", fs::copy_options::overwrite_existing);
    EXPECT_EQ(online, ranks);
    for (const Ranked& r : ExpectedRanking())
      EXPECT_EQ(online[r.bib].substr(0, online[r.bib].find(' ')), std::to_string(r.place)) << r.bib;
    EXPECT_EQ(AllLogs().find(site.password), std::string::npos) << "the password in a log";
    Shot(main, "05-published");
  }
  {
    SCOPED_TRACE("step 6: a certificate drawn in Lumadrex from rimbo32, printed for the podium");
    std::vector<Certified> podium;
    for (const Ranked& r : ExpectedRanking())
      if (r.place <= 3) podium.push_back({r.bib, r.name});
    ASSERT_NO_FATAL_FAILURE(
        PrintPodiumCertificates(pid, main, "Foulees du Lac", exported, podium, m_pictures, "06"));
  }
  {
    SCOPED_TRACE("step 7: a script writes the exported results as XML");
    const fs::path xml = m_work.Path() / "classement.xml";
    const testkit::ScopedEnv results("RESULTS", exported.string());
    const testkit::ScopedEnv ranking("RANKING", xml.string());
    ASSERT_EQ(
        RunTool({RIMBO32_PATH, "--quib", (testkit::DataDir() / "raceday/results_xml.qb").string()},
                m_work / "script.out", m_work / "script.err"),
        0)
        << testkit::ReadFile(m_work / "script.out") << testkit::ReadFile(m_work / "script.err");
    fs::copy_file(xml, m_pictures / "07-classement.xml", fs::copy_options::overwrite_existing);
    // The ranking as written by hand, each runner's time aside: the time is the export's.
    const std::map<int, std::string> ranks = ExportedRanks(testkit::ReadFile(exported));
    std::string withoutTimes;
    std::istringstream lines(testkit::ReadFile(xml));
    int bib = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (line.starts_with("<dossard>")) bib = std::atoi(line.c_str() + 9);
      if (line.starts_with("<temps>")) {
        const auto it = ranks.find(bib);
        ASSERT_NE(it, ranks.end()) << bib;
        EXPECT_EQ(line, "<temps>" + it->second.substr(it->second.find(' ') + 1) + "</temps>");
        continue;
      }
      withoutTimes += line + "\n";
    }
    EXPECT_EQ(withoutTimes, testkit::ReadFile(testkit::DataDir() / "raceday/ranking.xml"));
  }
  const fs::path saved = m_work.Path() / "raceday.zel";
  {
    SCOPED_TRACE("step 8: saved, every program ended, opened again: the same ranking");
    const std::string chooser = KeysOpenWindow(pid, main, "Escape ctrl+s", "^Enregistrer");
    ASSERT_FALSE(chooser.empty()) << AllLogs();
    ASSERT_TRUE(Eventually([&] { return PressKeys(chooser, "ctrl+a"); }));
    ASSERT_TRUE(EnterText(chooser, saved.string()));
    Shot(chooser, "08-save-as");
    ASSERT_TRUE(KeysCloseWindow(pid, chooser, "Return", "^Enregistrer"));
    ASSERT_FALSE(WaitWindow(pid, "^raceday.zel - Rimbo$").empty()) << AllLogs();

    // Vantorix first: Escape and Yes.
    m_windowClass = "Vantorix";
    const std::string question =
        OpenNewModalBox([&] { return PressKeys(m_timingWindow, "Escape"); });
    ASSERT_FALSE(question.empty()) << "the question to quit Vantorix";
    ASSERT_TRUE(PressKeys(question, "Return"));
    ASSERT_TRUE(Eventually([&] { return VantorixWindows().empty(); }));
    m_windowClass = "rimbo32";
    // "Fichier > Quitter", the last item of its menu, walked once the menu shows (keys typed
    // before it is mapped reach the list below); again while the program goes on. The
    // background exports since the save changed nothing: no question comes (one that came is
    // shown and answered, and fails the step).
    std::optional<int> ended;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
      static_cast<void>(PressKeys(main, "Escape"));
      static_cast<void>(PressMenuKeys(main, "alt+f Up Return"));
      static_cast<void>(Eventually(
          [&] {
            if ((ended = WaitExit(pid, 1s))) return true;
            if (const std::string box = ModalBox(pid); !box.empty()) {
              asked = true;
              Shot(box, "08-quit-question");
              static_cast<void>(AnswerBoxes(pid));
            }
            return false;
          },
          20s));
    }
    EXPECT_EQ(ended, std::optional<int>(0)) << (asked ? "after the question" : "not asked");
    EXPECT_FALSE(asked) << "the saved competition was taken for a modified one";
    // Saved, then quit: no recovery copy beside the file, nothing offered at the next start.
    for (const auto& entry : fs::directory_iterator(saved.parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(".recovered"), std::string::npos)
          << entry.path();
    }
    // Vantorix came to this process with rimbo32's end.
    EXPECT_EQ(WaitExit(m_timing, kDeadline), std::optional<int>(0));

    const pid_t again = StartRimbo("raceday-again");
    ASSERT_GT(again, 0);
    const std::string window = MainWindowWithoutSplash(again);
    ASSERT_FALSE(window.empty()) << testkit::ReadFile(m_work / "raceday-again.err");
    EXPECT_FALSE(Logged("Copie de récupération de la dernière session proposée")) << AllLogs();
    const std::string open = KeysOpenWindow(again, window, "Escape ctrl+o", "^Ouvrir");
    ASSERT_FALSE(open.empty()) << AllLogs();
    ASSERT_TRUE(PressKeys(open, "ctrl+l"));
    ASSERT_TRUE(EnterText(open, saved.string()));
    ASSERT_TRUE(KeysCloseWindow(again, open, "Return", "^Ouvrir"));
    const std::string opened = WaitWindow(again, "^raceday.zel - Rimbo$");
    ASSERT_FALSE(opened.empty()) << AllLogs();
    ASSERT_TRUE(ShowList(opened, ID_VIEW_RUNNERS));
    Shot(opened, "08-opened-again");
    const fs::path second = m_work.Path() / "resultats-2.txt";
    ASSERT_NO_FATAL_FAILURE(
        ExportText(again, opened, second, m_pictures / "08-export-options.png"));
    EXPECT_EQ(testkit::ReadFile(second), testkit::ReadFile(exported));
    EXPECT_FALSE(!ModalBox(again).empty());
    const std::string logs = AllLogs();
    testkit::WriteFile(m_pictures / "run-log.txt", logs);
    EXPECT_EQ(logs.find("ERREUR"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("ERROR"), std::string::npos) << logs;
    // The timing program raised no alert: the refused and unknown bibs are no faults of its own.
    EXPECT_EQ(VantorixLog().find("########"), std::string::npos) << VantorixLog();
    ExpectCleanEnd(again, "raceday-again");
  }
}

}  // namespace
}  // namespace rimbo_process_test
