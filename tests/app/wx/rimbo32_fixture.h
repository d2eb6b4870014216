// rimbo32 run as its own process on the test's display and driven as the timekeeper drives it
// (process_fixture.h): its servers on free ports, its menus from its command rows, its run logs
// read back.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "app/program_commands.h"
#include "controls/command_table.h"
#include "detections/loopback_client.h"
#include "document/rimbo_doc.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/start_reference.h"
#include "model/team.h"
#include "platform/files.h"
#include "platform/process.h"
#include "process_fixture.h"
#include "testkit/testkit.h"

// rimbo32's executable in build/apps.
#define RIMBO32_PATH (std::string(RIMBO_APPS_FOLDER) + "/rimbo32")

namespace rimbo_process_test {

// A timing program on rimbo32's detection link: the servers' tests' loopback peer, given the
// deadline of a whole program on the display.
class DetectionClient : public detection_test::LoopbackClient {
 public:
  using LoopbackClient::LoopbackClient;

  // Sends one line and waits for its answer line (without its line end); nothing on the
  // deadline.
  std::optional<std::string> Ask(std::string_view line) {
    if (!Send(line)) return std::nullopt;
    return ReadLine(kDeadline);
  }

  // Reads `count` answer lines into Answers(); false when one does not come in time.
  bool ReadAnswers(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const std::optional<std::string> line = ReadLine(kDeadline);
      if (!line) return false;
      m_answers += *line + "\r\n";
    }
    return true;
  }

  // The lines ReadAnswers read, as they came.
  const std::string& Answers() const { return m_answers; }

 private:
  std::string m_answers;
};

// rimbo32's menu bar, as the program builds it from its command table.
inline ui::Menu ProgramMenuBar() {
  return BuildCommandMenuBar(BuildProgramCommands(), GetProgramMenuOrder());
}

// The first menu of a bar whose title holds `title`; null when none does.
inline const ui::MenuItem* BarMenu(const ui::Menu& bar, const std::string& title) {
  for (const ui::MenuItem& top : bar.Items())
    if (top.text.find(title) != std::string::npos) return &top;
  return nullptr;
}

// The keys that run a command from rimbo32's menu bar (MenuKeysIn).
inline std::string MenuKeys(int32_t id) { return MenuKeysIn(ProgramMenuBar(), id); }

// The keys that run a command of a menu of rimbo32's bar counted from the menu's end
// (MenuKeysFromEndIn).
inline std::string MenuKeysFromEnd(int32_t id) { return MenuKeysFromEndIn(ProgramMenuBar(), id); }

// The keys that choose command `id` in the menu of rimbo32's bar whose title holds `title`,
// once that menu is open: Down from its first item (Right into a submenu), then Return. Empty
// when that menu holds no such item.
inline std::string ItemKeys(const std::string& title, int32_t id) {
  const ui::Menu bar = ProgramMenuBar();
  for (const ui::MenuItem& top : bar.Items()) {
    std::string path;
    if (top.text.find(title) != std::string::npos && MenuPathTo(top.subMenu, id, path))
      return path + " Return";
  }
  return {};
}

// As ItemKeys, counted from the menu's end (UpsTo): the items above that the program disables
// are passed over.
inline std::string ItemKeysFromEnd(const std::string& title, int32_t id) {
  const ui::Menu bar = ProgramMenuBar();
  for (const ui::MenuItem& top : bar.Items()) {
    if (top.text.find(title) == std::string::npos) continue;
    const std::string ups =
        UpsTo(top.subMenu, [id](const ui::MenuItem& item) { return item.id == id; });
    if (!ups.empty()) return ups + " Return";
  }
  return {};
}

// A race added to a competition.
inline CCourse& AddRace(CRimboDoc& doc, const std::string& name) {
  doc.GetRaceList().push_back(std::make_unique<CCourse>());
  doc.GetRaceList().back()->m_strName = name;
  return *doc.GetRaceList().back();
}

// A club added to a competition.
inline CTeam& AddClub(CRimboDoc& doc, const std::string& name) {
  doc.GetTeamList().push_back(std::make_unique<CTeam>());
  doc.GetTeamList().back()->m_strName = name;
  return *doc.GetTeamList().back();
}

// A runner of `race` added to a competition, with a bib and a last name.
inline CRunner& AddRunner(CRimboDoc& doc, CCourse* race, int32_t bib, const std::string& lastName) {
  doc.AddRunner(std::make_unique<CRunner>(true));
  CRunner& runner = *doc.GetRunnerList().back();
  runner.m_nBib = bib;
  runner.m_strLastName = lastName;
  runner.m_pCourse = race;
  return runner;
}

// The clock reading of today at that time, as today's clocks show it: a race started today at
// that time, read as the program reads a start.
inline CChrono TodayAt(int hour, int minute = 0, int second = 0) {
  CChrono time;
  time.SetTime(hour, minute, second, 0);
  return ClockReadingAtTimeOfDay(CClockReading::Now(), CTimeOfDay(time)).Get();
}

// A race "10 km" added to a competition, started an hour ago on the clock, with five runners:
// bibs 1 to 5, "COUREUR 0" to "COUREUR 4".
inline CCourse& AddRaceStartedAnHourAgo(CRimboDoc& doc) {
  CCourse& race = AddRace(doc, "10 km");
  race.m_startTime.SetToCurrentTimestamp();
  race.m_startTime.SetTime(0, 0, race.m_startTime.GetSecondsField() - 3600, 0);
  for (int i = 0; i < 5; ++i) AddRunner(doc, &race, 1 + i, "COUREUR " + std::to_string(i));
  return race;
}

// A competition saved in `file`: one race, "10 km", timed by detector "31" alone and started
// today at `startHour` o'clock, with runners of bibs 1 to `runners` and nothing more. A passing
// typed in Vantorix is the time of day it is typed at, counted from the start: a test that sends
// live passings starts the race at midnight, so that none comes before it whatever the hour.
inline void SaveRaceOnDetector31(const fs::path& file, const std::string& name, int startHour,
                                 int32_t runners) {
  CRimboDoc doc;
  doc.m_strCompetitionName = name;
  CCourse& course = AddRace(doc, "10 km");
  course.GetDetector(0).m_strId = "31";
  course.m_wDetectorCount = 1;
  course.m_startTime = TodayAt(startHour);
  for (int32_t bib = 1; bib <= runners; ++bib) AddRunner(doc, &course, bib, "");
  ASSERT_TRUE(doc.SaveDocument(file.string(), false));
}

// rimbo32's settings file in the data root `root`: its result and detection servers on the
// given ports (free ones, so that the programs of tests run side by side never meet), then the
// sections of `more`.
inline void WriteRimboSettings(const fs::path& root, uint16_t resultPort, uint16_t detectPort,
                               const std::string& more = {}) {
  testkit::WriteFile(root / "Taluvek/Rimbo/Rimbo.ini",
                     "[ResultServer]\r\nPort=" + std::to_string(resultPort) +
                         "\r\n[DetectServer]\r\nPort=" + std::to_string(detectPort) + "\r\n" +
                         more);
}

// A competition of one race, "10 km" started at 9:00, one club and three runners who arrived:
// Paul MARTIN, Jeanne DUPONT and Luc DURAND, bibs 1 to 3, saved at `path`.
inline bool SaveCompetitionOfThree(const fs::path& path) {
  CRimboDoc doc;
  doc.m_strCompetitionName = "Corrida";
  CCourse* race = &AddRace(doc, "10 km");
  race->m_startTime.SetTime(9, 0, 0, 0);
  // A club: the menu's club list, above the sheets, is there to pass over.
  AddClub(doc, "AC Test");
  const std::pair<const char*, const char*> names[] = {
      {"MARTIN", "Paul"}, {"DUPONT", "Jeanne"}, {"DURAND", "Luc"}};
  int32_t bib = 1;
  for (const auto& [last, first] : names) {
    CRunner& runner = AddRunner(doc, race, bib, last);
    runner.m_strFirstName = first;
    CChrono arrival;
    arrival.SetTime(9, 40, bib++, 0);
    runner.SetRawTime(arrival);
  }
  return doc.SaveDocument(path.string(), false);
}

// The lines of a text export (tab-separated, with a header), each its cells by column name.
inline std::vector<std::map<std::string, std::string>> ExportedRows(const std::string& text) {
  std::vector<std::map<std::string, std::string>> rows;
  std::istringstream lines(text);
  std::vector<std::string> header;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string>& row = rows.emplace_back();
    for (size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
  }
  return rows;
}

// Bib -> "rank rounded-time" of each line of the text export.
inline std::map<int, std::string> ExportedRanks(const std::string& text) {
  std::map<int, std::string> ranks;
  for (std::map<std::string, std::string>& row : ExportedRows(text)) {
    const std::string& bib = row["Numéro"];
    if (bib.empty()) continue;
    ranks[std::stoi(bib)] = row["Classement"] + " " + row["Temps Arrondi"];
  }
  return ranks;
}

class Rimbo32Process : public ProgramProcess {
 protected:
  void SetUp() override {
    ProgramProcess::SetUp();
    m_resultPort = FreePort();
    m_detectPort = FreePort();
    ASSERT_NE(m_resultPort, 0);
    ASSERT_NE(m_detectPort, 0);
    WriteRimboSettings(m_data.Path(), m_resultPort, m_detectPort);
  }

  pid_t StartRimbo(const std::string& name, const std::vector<std::string>& args = {}) {
    return StartProgram("rimbo32", name, args);
  }

  fs::path LogFolder() const { return m_data.Path() / "Taluvek/Rimbo/Logfiles"; }

  // Every line the instances wrote to their run logs (the files are Windows-1252).
  std::string AllLogs() const {
    std::string all;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(LogFolder(), ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".txt")
        all += testkit::ReadFile(entry.path());
    }
    return all;
  }

  bool Logged(const std::string& text) const { return AllLogs().find(text) != std::string::npos; }
  // The last lines of the run logs, for a failure's message.
  std::string LogTail(size_t bytes = 6000) const {
    const std::string log = AllLogs();
    return log.substr(log.size() > bytes ? log.size() - bytes : 0);
  }
  // How many times the run logs hold `text`.
  size_t LoggedCount(const std::string& text) const {
    const std::string log = AllLogs();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  static std::string Thread(pid_t pid) {
    char text[32];
    std::snprintf(text, sizeof text, "thread 0x%08X", static_cast<unsigned>(pid));
    return text;
  }

  // The main window once it is on screen, the splash window closed by a key; empty when
  // either does not come.
  std::string MainWindowWithoutSplash(pid_t pid) {
    std::vector<std::string> mainWindows;
    if (!Eventually([&] { return !(mainWindows = Windows(pid, " - Rimbo$")).empty(); })) {
      ADD_FAILURE() << "no main window: " << ProgramState(pid);
      return {};
    }
    const std::string main = mainWindows.front();
    if (!PressKeys(main, "ctrl+shift+l")) return {};
    if (!Eventually([&] { return Windows(pid, "^Rimbo$").empty(); })) {
      ADD_FAILURE() << "a window \"Rimbo\" stays: " << ProgramState(pid);
      return {};
    }
    return main;
  }

  // rimbo32 started on the competition `file`, its output in `name`.out and `name`.err; its
  // main window, titled after the file, waited for.
  void StartOnCompetition(const std::string& name, const fs::path& file, pid_t& pid,
                          std::string& main) {
    pid = StartRimbo(name, {file.string()});
    ASSERT_GT(pid, 0);
    main = WaitWindow(pid, "^" + file.filename().string() + " - Rimbo$");
    ASSERT_FALSE(main.empty()) << testkit::ReadFile(m_work / (name + ".err")) << ProgramState(pid);
  }

  // Where the program leaves its prints as PDF files.
  fs::path PrintsFolder() const { return m_data.Path() / "Taluvek/Rimbo/Prints"; }

  // rimbo32 started, as StartOnCompetition, on a competition `competition` of one race, "10 km"
  // long of 10 km, saved in `file` and shown as the race list; the race read.
  void StartOnOneRaceList(const std::string& name, const fs::path& file,
                          const std::string& competition, pid_t& pid, std::string& main) {
    {
      CRimboDoc doc;
      doc.m_strCompetitionName = competition;
      AddRace(doc, "10 km").m_dDistance = 10.0;
      ASSERT_TRUE(doc.SaveDocument(file.string(), false));
    }
    AddSettings("[View]\r\nViewType=1\r\n");
    ASSERT_NO_FATAL_FAILURE(StartOnCompetition(name, file, pid, main));
    ASSERT_TRUE(Eventually([&] { return Logged("1 courses(s)"); })) << AllLogs();
  }

  // A name and a distance typed into the race dialog, as the user fills it: the name edit holds
  // the focus when it opens, the distance follows it.
  bool EnterRaceNameAndDistance(const std::string& dialog, const std::string& name,
                                const std::string& distance) {
    return EnterText(dialog, name) && PressKeys(dialog, "Tab ctrl+a") && TypeText(distance);
  }

  // The licensee list that F12 opens over the runner dialog `runner`, on the federation file of
  // the data folder: `search` typed once the list is loaded (empty: the list comes on the
  // licence typed in the runner), its picture kept as `png`, and Enter takes the licensee into
  // the runner.
  void TakeLicensee(pid_t pid, const std::string& runner, const std::string& search,
                    const fs::path& png) {
    const char* const kList = "^Fichiers de coureurs$";
    ASSERT_TRUE(WaitPainted(runner).has_value());
    WaitIdle(pid);
    const std::string list = KeysOpenWindow(pid, runner, "F12", kList);
    ASSERT_FALSE(list.empty()) << AllLogs();
    ASSERT_TRUE(WaitPainted(list).has_value());
    // Loaded 200 ms after opening (a search of the runner's licence 400 ms after); the search
    // edit has the keyboard. A typed search runs 300 ms after its last key.
    WaitIdle(pid, 700ms);
    if (!search.empty()) {
      ASSERT_TRUE(EnterText(list, search, 60));
      WaitIdle(pid, 700ms);
    }
    EXPECT_TRUE(WaitPainted(list, png).has_value());
    ASSERT_TRUE(KeysCloseWindow(pid, list, "Return", kList));
    WaitIdle(pid);
  }

  // "Fichier > Importer > Import de détections..." (Ctrl+D) on `file`, typed in the chooser;
  // its picture kept as `png`. The questions and the summary of the import are the caller's.
  void ImportDetectionFile(pid_t pid, const std::string& main, const fs::path& file,
                           const fs::path& png) {
    const char* const kChooser = "^Fichier de d.*tections";
    const std::string chooser = KeysOpenWindow(pid, main, "Escape ctrl+d", kChooser);
    ASSERT_FALSE(chooser.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(chooser, "ctrl+l"));
    ASSERT_TRUE(EnterText(chooser, file.string()));
    // The chooser completes a typed name as it comes: Return once it has settled.
    WaitIdle(pid, 500ms);
    static_cast<void>(WaitPainted(chooser, png));
    ASSERT_TRUE(KeysCloseWindow(pid, chooser, "Return", kChooser));
  }

  // rimbo32's settings file.
  fs::path SettingsFile() const { return m_data.Path() / "Taluvek/Rimbo/Rimbo.ini"; }

  // Lines added at the end of the settings file before the program starts.
  void AddSettings(const std::string& lines) {
    testkit::WriteFile(SettingsFile(), testkit::ReadFile(SettingsFile()) + lines);
  }

  // A window's picture once it differs from `before`: the window drew what a click changed.
  std::optional<Picture> Redrawn(const std::string& window, const Picture& before) {
    std::optional<Picture> now;
    if (!Eventually([&] { return (now = Grab(window)) && now->rgb != before.rgb; }, 10s))
      return std::nullopt;
    return now;
  }

  // "Spécial > Paramétrage export en tâche de fond..." (Ctrl+F3) filled as the timekeeper fills
  // it: the export on for the competition (the box of this computer comes ticked) without its
  // sound cues, written to `file` every `period` seconds and sent by FTP to a server added to
  // the list that the FTP box opens while no server is chosen: "Club" on 127.0.0.1:`port`
  // for `user`, the password typed from standard input (TypeSecret), its row checked. The
  // places are measured on pictures of the dialogs (912 x 683, the server list 345 x 408 and
  // 680 x 408 with its panel) and taken as shares of the windows' sizes; both dialogs are
  // pictured filled in `pictures`.
  void SetBackgroundExport(pid_t pid, const std::string& main, const fs::path& file, int period,
                           int port, const std::string& user, const std::string& password,
                           const fs::path& pictures) {
    const char* const kSettings = "^Param.*trage de l'export en t.*che de fond$";
    const std::string settings = KeysOpenWindow(pid, main, "Escape ctrl+F3", kSettings);
    ASSERT_FALSE(settings.empty()) << AllLogs();
    std::optional<Picture> drawn;
    ASSERT_TRUE(
        Eventually([&] { return (drawn = Grab(settings)) && drawn->DarkPixels(0) > 3000; }));
    const auto at = [&](int x, int y) {
      return ClickIn(settings, x * drawn->width / 912, y * drawn->height / 683);
    };
    // "Activer l'export pour cette compétition (.ZEL)", then "Activer les repères sonores"
    // that it enabled, ticked, untick.
    ASSERT_TRUE(at(20, 123));
    ASSERT_TRUE(at(20, 153));
    ASSERT_TRUE(at(490, 193));
    ASSERT_TRUE(PressKeys(settings, "ctrl+a"));
    ASSERT_TRUE(EnterText(settings, file.string()));
    ASSERT_TRUE(at(330, 274));
    ASSERT_TRUE(PressKeys(settings, "ctrl+a"));
    ASSERT_TRUE(EnterText(settings, std::to_string(period)));

    // "Transférer sur des serveurs par FTP :" opens the server list; ">>" shows its panel.
    const char* const kServers = "^Serveurs  FTP$";
    std::vector<std::string> found;
    ASSERT_TRUE(Eventually([&] {
      if (!(found = Windows(pid, kServers)).empty()) return true;
      static_cast<void>(at(20, 316));
      return Eventually([&] { return !(found = Windows(pid, kServers)).empty(); }, 10s);
    })) << AllLogs();
    const std::string servers = found.front();
    std::optional<Picture> narrow;
    ASSERT_TRUE(
        Eventually([&] { return (narrow = Grab(servers)) && narrow->DarkPixels(0) > 100; }));
    std::optional<Picture> wide;
    ASSERT_TRUE(Eventually([&] {
      if ((wide = Grab(servers)) && wide->width > narrow->width) return true;
      static_cast<void>(ClickIn(servers, 240 * narrow->width / 345, 331 * narrow->height / 408));
      return Eventually([&] { return (wide = Grab(servers)) && wide->width > narrow->width; }, 5s);
    }));
    ASSERT_TRUE(wide = WaitPainted(servers));
    const auto in = [&](int x, int y) {
      return ClickIn(servers, x * wide->width / 680, y * wide->height / 408);
    };
    // "Ajouter" enables the fields, the label's first.
    ASSERT_TRUE(in(55, 289));
    ASSERT_TRUE(wide = Redrawn(servers, *wide));
    ASSERT_TRUE(EnterText(servers, "Club"));
    ASSERT_TRUE(in(592, 98));
    ASSERT_TRUE(EnterText(servers, "127.0.0.1"));
    ASSERT_TRUE(in(592, 163));
    ASSERT_TRUE(PressKeys(servers, "ctrl+a"));
    ASSERT_TRUE(EnterText(servers, std::to_string(port)));
    ASSERT_TRUE(in(592, 198));
    ASSERT_TRUE(EnterText(servers, user));
    ASSERT_TRUE(in(592, 233));
    ASSERT_TRUE(TypeSecret(password));
    PaintedPicture(servers, pictures / "02-ftp-server.png");
    // "Valider l'édition": the server is the list's first row, selected (drawn in the
    // selection's blue); then its box is ticked.
    const auto box = [&](const Picture& p) {
      std::string pixels;
      for (int y = 53 * p.height / 408; y < 69 * p.height / 408; ++y)
        for (int x = 14 * p.width / 680; x < 30 * p.width / 680; ++x)
          pixels.append(reinterpret_cast<const char*>(p.At(x, y)), 3);
      return pixels;
    };
    ASSERT_TRUE(in(259, 382));
    ASSERT_TRUE(Eventually([&] {
      if (!(wide = Grab(servers))) return false;
      const unsigned char* row = wide->At(170 * wide->width / 680, 61 * wide->height / 408);
      return row[2] > 180 && row[0] < 120;
    })) << "the server's row";
    const std::string unticked = box(*wide);
    ASSERT_TRUE(in(22, 61));
    ASSERT_TRUE(Eventually([&] { return (wide = Grab(servers)) && box(*wide) != unticked; }, 10s))
        << "the server's box ticked";
    PaintedPicture(servers, pictures / "02-ftp-server-checked.png");
    ASSERT_TRUE(Eventually([&] {
      static_cast<void>(in(50, 382));
      return Eventually([&] { return Windows(pid, kServers).empty(); }, 5s);
    })) << AllLogs();

    // The settings drawn again where the list stood: the chosen server named beside the box.
    ASSERT_TRUE(Eventually([&] {
      const std::optional<Picture> p = Grab(settings);
      if (!p) return false;
      int ink = 0;
      for (int y = 306 * p->height / 683; y < 326 * p->height / 683; ++y)
        for (int x = 283 * p->width / 912; x < 420 * p->width / 912; ++x) ink += p->Dark(x, y);
      return ink > 30;
    })) << "\"Transfert vers Club\"";
    PaintedPicture(settings, pictures / "02-background-export.png");
    ASSERT_TRUE(Eventually([&] {
      static_cast<void>(at(132, 665));
      return Eventually([&] { return Windows(pid, kSettings).empty(); }, 5s);
    })) << AllLogs();
    ASSERT_TRUE(ModalBox(pid).empty()) << AllLogs();
  }

  // The window matching `pattern` that `keys` typed into `from` open, pictured once painted
  // (`png` in the picture folder) and closed by `closeKeys`.
  void OpenPictureAndClose(pid_t pid, const std::string& from, const std::string& keys,
                           const std::string& pattern, const std::string& png,
                           const std::string& closeKeys = "Escape") {
    const std::string window = KeysOpenWindow(pid, from, keys, pattern);
    ASSERT_FALSE(window.empty()) << AllLogs();
    EXPECT_TRUE(SavePainted(window, png));
    ASSERT_TRUE(KeysCloseWindow(pid, window, closeKeys, pattern));
  }

  // A PDF the program writes, waited for: there, not empty, and a PDF.
  void ExpectPdfWritten(const fs::path& pdf) {
    ASSERT_TRUE(Eventually([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }, 20s))
        << AllLogs();
    EXPECT_EQ(testkit::ReadFile(pdf).rfind("%PDF-", 0), 0u);
  }

  // The first PDF the program writes in its Prints folder, whatever its name, waited for
  // `deadline`; empty when none came.
  fs::path WaitPrintedPdf(std::chrono::milliseconds deadline) {
    const fs::path prints = PrintsFolder();
    fs::path pdf;
    static_cast<void>(Eventually(
        [&] {
          std::error_code ec;
          for (const auto& entry : fs::directory_iterator(prints, ec))
            if (entry.path().extension() == ".pdf" && entry.file_size() > 0) pdf = entry.path();
          return !pdf.empty();
        },
        deadline));
    return pdf;
  }

  // The first page of a PDF pictured in the picture folder, as `name`-1.png.
  static void ExpectFirstPagePictured(const fs::path& pdf, const std::string& name) {
    const fs::path picture = fs::path(RIMBO_PICTURE_FOLDER) / name;
    int exitCode = -1;
    // The process's arguments are Windows-1252 text: a PDF named with accents is passed as such.
    EXPECT_EQ(platform::SpawnProcess({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1",
                                      platform::FromFsPath(pdf), platform::FromFsPath(picture)},
                                     true, &exitCode),
              0);
    EXPECT_EQ(exitCode, 0);
  }

  // The runner's detections window that F2 opens over the first runner of the list (Home),
  // the keys sent again until it opens: a key sent before the list holds the keyboard is lost.
  // Empty when it did not come.
  std::string OpenFirstRunnersDetections(pid_t pid, const std::string& main) {
    std::vector<std::string> found;
    if (!Eventually([&] {
          if (!PressKeys(main, "Home") || !PressKeys(main, "F2")) return false;
          return Eventually([&] { return !(found = Windows(pid, "tections du coureur$")).empty(); },
                            3s);
        }))
      return {};
    return found.front();
  }

  // The runner dialog of the list's first runner, its row double-clicked with the pointer,
  // changed by `change` (keys and clicks in the dialog, given the dialog and its picture once
  // painted), then closed with a click on "OK".
  void EditFirstRunner(pid_t pid, const std::string& main,
                       const std::function<void(const std::string&, const Picture&)>& change) {
    std::string dialog;
    for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
      ASSERT_EQ(RunTool({"xdotool", "mousemove", "--window", main, "150", "104", "click",
                         "--repeat", "2", "--delay", "80", "1"},
                        m_work / "click.out", m_work / "click.err"),
                0);
      Eventually(
          [&] {
            const std::vector<std::string> found = Windows(pid, "^Coureur$");
            if (!found.empty()) dialog = found.front();
            return !dialog.empty();
          },
          10s);
    }
    ASSERT_FALSE(dialog.empty()) << AllLogs();
    std::optional<Picture> drawn;
    ASSERT_TRUE(Eventually([&] { return (drawn = Grab(dialog)) && drawn->DarkPixels(0) > 3000; }));
    WaitIdle(pid);
    ASSERT_NO_FATAL_FAILURE(change(dialog, *drawn));
    WaitIdle(pid);
    // "OK", as drawn at 1000 x 955 pixels for a runner of the list.
    ASSERT_TRUE(ClickIn(dialog, 564 * drawn->width / 1000, 929 * drawn->height / 955));
    ASSERT_TRUE(Eventually([&] { return Windows(pid, "^Coureur$").empty(); })) << AllLogs();
    WaitIdle(pid);
  }

  // The message box a process of rimbo32 shows (captioned "Rimbo"); empty when there is none.
  std::string ModalBox(pid_t pid) {
    for (const std::string& w : Windows(pid, "^Rimbo$"))
      if (IsModalBox(w)) return w;
    return {};
  }

  // Answers with Enter the message boxes the program shows one after the other, until none
  // came for a while.
  bool AnswerBoxes(pid_t pid) {
    std::string box;
    if (!Eventually([&] { return !(box = ModalBox(pid)).empty(); })) return false;
    while (!box.empty()) {
      if (!PressKeys(box, "Return")) return false;
      if (!Eventually([&] { return ModalBox(pid) != box; })) return false;
      // The next box, when the program shows one; none in a while ends the answers.
      box.clear();
      Eventually([&] { return !(box = ModalBox(pid)).empty(); }, 2s);
    }
    return true;
  }

  // Runs a command through its menu until a window matching `pattern` shows; on failure the
  // screen is kept as `failedPng` and the program's windows are named.
  std::string MenuOpens(pid_t pid, const std::string& main, int32_t id, const std::string& pattern,
                        const fs::path& failedPng) {
    const std::string keys = MenuKeys(id);
    if (keys.empty()) return {};
    const std::string opened = KeysOpenWindow(pid, main, "Escape " + keys, pattern);
    if (opened.empty()) {
      static_cast<void>(Grab("root", failedPng));
      std::string names;
      for (const std::string& w : Windows(pid, ".")) {
        RunTool({"xdotool", "getwindowname", w}, m_work / "name.txt", m_work / "name.err");
        names += testkit::ReadFile(m_work / "name.txt");
      }
      ADD_FAILURE() << "keys " << keys << " opened no " << pattern << "; windows:\n" << names;
    }
    return opened;
  }

  // A picture of a window once painted, kept as `png`.
  void PaintedPicture(const std::string& window, const fs::path& png) {
    Eventually(
        [&] {
          std::optional<Picture> p = Grab(window, png);
          return p && p->DarkPixels(0) < int64_t(p->width) * p->height / 2;
        },
        10s);
  }

  // "Fichier > Exporter... > Tout dans un fichier texte...": its options as they come (their
  // picture kept as `optionsPng`), then the file typed in the chooser; the file is there at the
  // end.
  void ExportText(pid_t pid, const std::string& main, const fs::path& file,
                  const fs::path& optionsPng) {
    const char* const kOptions = "^Options d'export fichier texte$";
    const std::string options = MenuOpens(pid, main, ID_EXPORT_TEXT, kOptions,
                                          optionsPng.parent_path() / "failed-menu.png");
    ASSERT_FALSE(options.empty()) << AllLogs();
    PaintedPicture(options, optionsPng);
    ASSERT_TRUE(KeysCloseWindow(pid, options, "Return", kOptions));
    const std::string chooser = WaitWindow(pid, "^Exporter sous");
    ASSERT_FALSE(chooser.empty()) << AllLogs();
    WaitIdle(pid);
    ASSERT_TRUE(PressKeys(chooser, "ctrl+a"));
    ASSERT_TRUE(EnterText(chooser, file.string()));
    // The chooser completes a typed name as it comes: Return once it has settled.
    WaitIdle(pid, 500ms);
    ASSERT_TRUE(KeysCloseWindow(pid, chooser, "Return", "^Exporter sous"));
    ASSERT_TRUE(Eventually([&] { return fs::exists(file); }, 20s)) << AllLogs();
    WaitIdle(pid);
    if (!ModalBox(pid).empty()) {
      ASSERT_TRUE(AnswerBoxes(pid));
    }
  }

  uint16_t m_resultPort = 0;
  uint16_t m_detectPort = 0;
};

}  // namespace rimbo_process_test
