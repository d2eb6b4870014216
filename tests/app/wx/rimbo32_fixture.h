// rimbo32 run as its own process on the test's display and driven as the timekeeper drives it
// (process_fixture.h): its servers on free ports, its menus from its command rows, its run logs
// read back.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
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


  uint16_t m_resultPort = 0;
  uint16_t m_detectPort = 0;
};

}  // namespace rimbo_process_test
