// rimbo32 run as its own process on the test's display and driven as the timekeeper drives it
// (process_fixture.h): its servers on free ports, its menus from its command rows, its run logs
// read back.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program_commands.h"
#include "controls/command_table.h"
#include "detections/loopback_client.h"
#include "document/rimbo_doc.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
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
  doc.GetCourseList().push_back(std::make_unique<CCourse>());
  CCourse* race = doc.GetCourseList().back().get();
  race->m_strName = "10 km";
  race->m_startTime.SetTime(9, 0, 0, 0);
  // A club: the menu's club list, above the sheets, is there to pass over.
  doc.GetTeamList().push_back(std::make_unique<CTeam>());
  doc.GetTeamList().back()->m_strName = "AC Test";
  const std::pair<const char*, const char*> names[] = {
      {"MARTIN", "Paul"}, {"DUPONT", "Jeanne"}, {"DURAND", "Luc"}};
  int32_t bib = 1;
  for (const auto& [last, first] : names) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_pCourse = race;
    runner->m_nBib = bib;
    runner->m_strLastName = last;
    runner->m_strFirstName = first;
    CChrono arrival;
    arrival.SetTime(9, 40, bib++, 0);
    runner->SetRawTime(arrival);
    doc.GetRunnerList().push_back(std::move(runner));
  }
  return doc.SaveDocument(path.string(), false);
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
