// rimbo32 run as its own process on the test's display and driven as the timekeeper drives it
// (process_fixture.h): its servers on free ports, its menus from its command rows, its run logs
// read back.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/program_commands.h"
#include "controls/command_table.h"
#include "detections/loopback_client.h"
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

// The keys that run a command from rimbo32's menu bar (MenuKeysIn).
inline std::string MenuKeys(int32_t id) {
  return MenuKeysIn(BuildCommandMenuBar(BuildProgramCommands(), GetProgramMenuOrder()), id);
}

// The keys that run a command of a menu of rimbo32's bar counted from the menu's end
// (MenuKeysFromEndIn).
inline std::string MenuKeysFromEnd(int32_t id) {
  return MenuKeysFromEndIn(BuildCommandMenuBar(BuildProgramCommands(), GetProgramMenuOrder()), id);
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
    testkit::WriteFile(m_data.Path() / "Taluvek/Rimbo/Rimbo.ini",
                       "[ResultServer]\r\nPort=" + std::to_string(m_resultPort) +
                           "\r\n[DetectServer]\r\nPort=" + std::to_string(m_detectPort) + "\r\n");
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

  static std::string Thread(pid_t pid) {
    char text[32];
    std::snprintf(text, sizeof text, "thread 0x%08X", static_cast<unsigned>(pid));
    return text;
  }


  // The main window once it is on screen, the splash window closed by a key; empty when
  // either does not come.
  std::string MainWindowWithoutSplash(pid_t pid) {
    std::vector<std::string> mainWindows;
    if (!Eventually([&] { return !(mainWindows = Windows(pid, " - Rimbo$")).empty(); })) return {};
    const std::string main = mainWindows.front();
    if (!PressKeys(main, "ctrl+shift+l")) return {};
    if (!Eventually([&] { return Windows(pid, "^Rimbo$").empty(); })) return {};
    return main;
  }

  // Answers with Enter the message boxes the program shows one after the other, until none
  // came for a while.
  bool AnswerBoxes(pid_t pid) {
    const auto modalBox = [&]() -> std::string {
      for (const std::string& w : Windows(pid, "^Rimbo$"))
        if (IsModalBox(w)) return w;
      return {};
    };
    std::string box;
    if (!Eventually([&] { return !(box = modalBox()).empty(); })) return false;
    while (!box.empty()) {
      if (!PressKeys(box, "Return")) return false;
      if (!Eventually([&] { return modalBox() != box; })) return false;
      // The next box, when the program shows one; none in a while ends the answers.
      box.clear();
      Eventually([&] { return !(box = modalBox()).empty(); }, 2s);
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

  // Types text into a window as the keyboard does.
  bool Type(const std::string& window, const std::string& text) {
    const fs::path out = m_work / "type.txt", err = m_work / "type.err";
    return RunTool({"xdotool", "windowfocus", window}, out, err) == 0 &&
           RunTool({"xdotool", "type", "--delay", "40", text}, out, err) == 0;
  }

  // Clicks a window at a point given in its own pixels.
  bool Click(const std::string& window, int x, int y) {
    const fs::path out = m_work / "click.txt", err = m_work / "click.err";
    return RunTool({"xdotool", "mousemove", "--window", window, std::to_string(x),
                    std::to_string(y), "click", "1"},
                   out, err) == 0;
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

  // Whether the program shows a message box now.
  bool ModalBoxShown(pid_t pid) {
    for (const std::string& w : Windows(pid, "^Rimbo$"))
      if (IsModalBox(w)) return true;
    return false;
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
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(PressKeys(chooser, "ctrl+a"));
    ASSERT_TRUE(Type(chooser, file.string()));
    // The chooser completes a typed name as it comes: Return once it has settled.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(KeysCloseWindow(pid, chooser, "Return", "^Exporter sous"));
    ASSERT_TRUE(Eventually([&] { return fs::exists(file); }, 20s)) << AllLogs();
    std::this_thread::sleep_for(1s);
    if (ModalBoxShown(pid)) {
      ASSERT_TRUE(AnswerBoxes(pid));
    }
  }

  uint16_t m_resultPort = 0;
  uint16_t m_detectPort = 0;
};

}  // namespace rimbo_process_test
