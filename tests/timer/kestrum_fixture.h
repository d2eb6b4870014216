#pragma once

// The timing program run by a test: a fresh data root, its own runtime folder and program
// folder, recorded sounds and the headless window system; Run plays the main window and
// leaves it as the timekeeper does.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testkit/testkit.h"
#include "timer/timer_services.h"
#include "timer/trace_log.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"
#include "ui/sound_output.h"

namespace timer_test {

// The sounds the program asked for, by their bytes' size: each embedded wave has its own.
class RecordedSounds : public ISoundOutput {
 public:
  bool PlayWaveFile(const std::string& path) override {
    played.push_back(path);
    return true;
  }
  bool PlayWaveMemory(const unsigned char* data, size_t size) override {
    (void)data;
    played.push_back("wave of " + std::to_string(size) + " bytes");
    return true;
  }
  void ErrorBeep() override {}
  std::vector<std::string> played;
};

inline std::string WaveBytes(int number) {
  const std::filesystem::path wave = std::filesystem::path(RIMBO_SOURCE_DIR) /
                                     "resources/vantorix" /
                                     ("wave-" + std::to_string(number) + ".wav");
  return "wave of " + std::to_string(std::filesystem::file_size(wave)) + " bytes";
}

class KestrumTest : public ::testing::Test {
 protected:
  KestrumTest() {
    vantorix::SetProgramFolder(m_program.Path().string());
    SetSoundOutput(&m_sounds);
  }
  ~KestrumTest() override {
    SetSoundOutput(nullptr);
    vantorix::SetSettingsFile({});
    vantorix::SetLogFile({});
    vantorix::SetProgramFolder({});
  }

  std::filesystem::path DataFolder() const { return m_root.Path() / "Taluvek/Vantorix"; }

  // The trace lines that hold `text`.
  static int32_t CountTraces(const vantorix::CWinKestrumDlg& main, const std::string& text) {
    int32_t count = 0;
    for (int32_t i = 0; i < main.GetCount(vantorix::CWinKestrumDlg::IDC_TRACES); ++i)
      if (main.GetString(vantorix::CWinKestrumDlg::IDC_TRACES, i).find(text) != std::string::npos)
        ++count;
    return count;
  }

  // Rows of the summary whose time was taken (status 3), by bib.
  static std::map<int32_t, int32_t> TakenRows(const vantorix::CWinKestrumDlg& main) {
    std::map<int32_t, int32_t> rows;
    for (size_t i = 0; i < main.GetSummaryRows().GetCount(); ++i) {
      const vantorix::CSummaryItem& row = main.GetSummaryRows().GetRow(i);
      if (row.m_nFlag == 0) ++rows[row.m_nBib];
    }
    return rows;
  }

  // Runs the posted calls until `done` (what the link thread reports comes that way); false
  // after 10 s.
  bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      m_ui.RunPostedCalls();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_ui.RunPostedCalls();
    return true;
  }

  // Waits until the link has its connection and the window has heard of it: the window hears
  // through its queue, a moment after the link has it, and watches the answers from then until
  // it hears of the end (the button's picture says nothing: a click shows it connected at once).
  bool WaitForConnectionShown(const vantorix::CWinKestrumDlg& main) {
    return WaitFor([&] {
      return vantorix::IsTimingLinkConnected() &&
             m_ui.HasTimer(&main, vantorix::CWinKestrumDlg::IDT_ANSWER_WATCH);
    });
  }

  // Runs the calls posted so far: what the link thread reported by now reaches the window.
  void TakeReports() { m_ui.RunPostedCalls(); }

  // Runs the program; `play` sees the main window, then the timekeeper leaves it.
  void Run(vantorix::CWinKestrumApp& app,
           const std::function<void(vantorix::CWinKestrumDlg&)>& play) {
    using vantorix::CWinKestrumDlg;
    m_ui.QueueDialog(CWinKestrumDlg::IDD, [&](ui::Dialog& dlg) {
      auto& main = dynamic_cast<CWinKestrumDlg&>(dlg);
      EXPECT_EQ(app.GetMainWnd(), &main);
      play(main);
      // "No" keeps the window; "Yes" closes it.
      m_ui.QueueAnswer(ui::IDNO, "Souhaitez vraiment quitter Vantorix ?");
      EXPECT_TRUE(main.UserClick(2));
      EXPECT_FALSE(main.HasEnded());
      m_ui.QueueAnswer(ui::IDYES, "Souhaitez vraiment quitter Vantorix ?");
      EXPECT_TRUE(main.PressEscape());
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 0);
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_runtime;
  testkit::ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  testkit::ScopedEnv m_home{"HOME", m_root.Path().string()};
  testkit::TempDir m_program;
  RecordedSounds m_sounds;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace timer_test
