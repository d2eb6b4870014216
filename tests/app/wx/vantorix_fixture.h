// Vantorix beside rimbo32 (rimbo32_fixture.h): its windows found among every process's (rimbo32
// starts it), its direct-connection box clicked, its log read back.

#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rimbo32_fixture.h"

namespace rimbo_process_test {

class VantorixBeside : public Rimbo32Process {
 protected:
  // The visible windows titled exactly "Vantorix", of any process.
  std::vector<std::string> VantorixWindows() {
    const fs::path out = m_work / "vantorix-windows.txt";
    RunTool({"xdotool", "search", "--onlyvisible", "--name", "^Vantorix$"}, out,
            m_work / "vantorix-windows.err");
    std::vector<std::string> ids;
    std::istringstream lines(testkit::ReadFile(out));
    for (std::string id; std::getline(lines, id);)
      if (!id.empty()) ids.push_back(id);
    return ids;
  }

  std::optional<pid_t> PidOf(const std::string& window) {
    const fs::path out = m_work / "pid.txt";
    if (RunTool({"xdotool", "getwindowpid", window}, out, m_work / "pid.err") != 0)
      return std::nullopt;
    return static_cast<pid_t>(std::stol(testkit::ReadFile(out)));
  }

  // Clicks the direct-connection box of the window with the pointer: the button above
  // "Quitter" in the right-hand column (its middle measured on a 1237 x 580 picture of the
  // window, taken as a share of the window's size).
  bool ClickConnectionBox(const std::string& window) {
    // rimbo32's window, started after it, may stand over it.
    if (RunTool({"xdotool", "windowraise", window}, m_work / "raise.out", m_work / "raise.err") !=
        0)
      return false;
    const std::optional<Picture> shown =
        Grab(window, PictureFolder() + std::string("/vantorix-connection-box.png"));
    if (!shown) return false;
    return ClickIn(window, shown->width * 1060 / 1237, shown->height * 319 / 580);
  }

  // The timing program's settings: its direct connection to `port`, every trace in its log.
  void WriteKestrumSettings(uint16_t port) {
    testkit::WriteFile(m_data.Path() / "Taluvek/Vantorix/Vantorix.ini",
                       "[DirectConnection]\r\nPort=" + std::to_string(port) +
                           "\r\n[Settings]\r\nLogFileLevel=100\r\n");
  }

  // Vantorix started (`pid`), its direct-connection box clicked and the link made: its window
  // once rimbo32 sent the detector list; empty (a failure added) when that does not come.
  std::string StartConnectedVantorix(pid_t& pid) {
    pid = StartProgram("Vantorix", "vantorix");
    if (pid <= 0) {
      ADD_FAILURE() << "Vantorix did not start";
      return {};
    }
    const std::string window = WaitWindow(pid, "^Vantorix$");
    if (window.empty() || !ClickConnectionBox(window) ||
        !Eventually([&] { return KestrumLogged("$$$ Liste des détecteurs"); })) {
      ADD_FAILURE() << KestrumLog();
      return {};
    }
    return window;
  }

  // The link's bar of the Vantorix `timing`, beside its direct connection's button, raised over
  // the windows opened since (rimbo32's, started again); empty when it shows none.
  std::string LinkBar(pid_t timing) {
    const std::vector<std::string> bars = Windows(timing, "^Liaison Rimbo$");
    if (bars.empty()) return {};
    RunTool({"xdotool", "windowraise", bars.front()}, m_work / "raise.out", m_work / "raise.err");
    return bars.front();
  }
  // A click on a button of the link's bar: "Oui" or "Vu" (their middles measured on a picture
  // of the bar, taken as shares of its size).
  bool ClickLinkBar(const std::string& bar, bool yes) {
    const std::optional<Picture> shown = WaitPainted(bar);
    return shown && ClickIn(bar, static_cast<int>(shown->width * (yes ? 0.29 : 0.10)),
                            static_cast<int>(shown->height * 0.80));
  }
  // Once the link's bar of `timing` offers to send the stored detections (the `asked`th time
  // the log tells it), a click on its "Oui"; false when it never did.
  bool AnswerResendYes(pid_t timing, size_t asked = 1) {
    if (!Eventually([&] { return KestrumLogCount(kResendOffered) >= asked; })) return false;
    std::string bar;
    return Eventually([&] { return !(bar = LinkBar(timing)).empty(); }) &&
           ClickLinkBar(bar, true);
  }
  static constexpr const char* kResendOffered = "+ Détections stockées : envoi proposé";

  std::string KestrumLog() const {
    return testkit::ReadFile(m_data.Path() / "Taluvek/Vantorix/logfiles/Vantorix.log");
  }
  // How many detections rimbo32 took, as the log tells.
  size_t Accepted() const {
    const std::string log = KestrumLog();
    const std::string line = "%%%% Temps pris en compte pour le coureur";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }
  // How many times the link was made, as the log tells.
  size_t Connections() const {
    const std::string log = KestrumLog();
    const std::string line = "+ Connexion à Rimbo effectuée";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }
  // How many times the log holds `text`.
  size_t KestrumLogCount(const std::string& text) const {
    const std::string log = KestrumLog();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  bool KestrumLogged(const std::string& text) const {
    return KestrumLog().find(text) != std::string::npos;
  }
};

}  // namespace rimbo_process_test
