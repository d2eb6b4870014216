#pragma once

// The timing program's main window on the test's display: a fresh data root, its own runtime
// and program folders, silent sounds; Run opens the window as the program does and hands it to
// the test once it is on screen.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "testkit/testkit.h"
#include "timer/timer_services.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"
#include "ui/sound_output.h"
#include "ui/wx/wx_backend.h"

namespace timer_display_test {

class SilentSounds : public ISoundOutput {
 public:
  bool PlayWaveFile(const std::string&) override { return true; }
  bool PlayWaveMemory(const unsigned char*, size_t) override { return true; }
  void ErrorBeep() override {}
};

class KestrumOnDisplay : public ::testing::Test {
 protected:
  KestrumOnDisplay() {
    vantorix::SetProgramFolder(m_program.Path().string());
    SetSoundOutput(&m_sounds);
  }
  ~KestrumOnDisplay() override {
    SetSoundOutput(nullptr);
    vantorix::SetSettingsFile({});
    vantorix::SetLogFile({});
    vantorix::SetProgramFolder({});
  }

  std::filesystem::path DataFolder() const { return m_root.Path() / "Taluvek/Vantorix"; }

  // Runs the program; `play` gets the main window once it is on screen, then the window ends.
  void Run(const std::function<void(vantorix::CWinKestrumDlg&)>& play) {
    using namespace std::chrono_literals;
    vantorix::CWinKestrumApp app;
    bool played = false;
    ui::wx::QueueDialogPlayer([&](ui::Dialog& dlg) {
      auto& main = dynamic_cast<vantorix::CWinKestrumDlg&>(dlg);
      if (ui::wx::WaitUntilShown(main, 10s)) {
        played = true;
        play(main);
      }
      main.EndDialog(ui::IDCANCEL);
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_TRUE(played) << "the main window was not shown";
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_runtime;
  testkit::ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  testkit::ScopedEnv m_home{"HOME", m_root.Path().string()};
  testkit::TempDir m_program;
  SilentSounds m_sounds;
};

}  // namespace timer_display_test
