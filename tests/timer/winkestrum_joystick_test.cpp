// The game pad on the timekeeper's table: its chosen button takes a time, the set-up dialog
// chooses the button and takes the presses while it is open. The device is a FIFO the test
// writes the driver's 8-byte event records into.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "testkit/testkit.h"
#include "timer/dlg_config.h"
#include "timer/dlg_joystick.h"
#include "timer/kestrum_fixture.h"
#include "timer/timer_services.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"

namespace {

using namespace std::chrono_literals;
using vantorix::CDlgConfig;
using vantorix::CDlgJoystick;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;

// The driver's record: time (u32), value (s16), type (u8: 1 a button), number (u8), little-endian.
std::array<unsigned char, 8> ButtonEvent(uint8_t number, bool down) {
  return {0x10, 0x27, 0x00, 0x00, static_cast<unsigned char>(down ? 1 : 0), 0x00, 0x01, number};
}

class KestrumJoystickTest : public timer_test::KestrumTest {
 protected:
  KestrumJoystickTest() {
    const std::string fifo = (m_device.Path() / "js0").string();
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading too, so that it never blocks and the reader never sees its end.
    m_fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(m_fd, 0);
    m_app.SetJoystickDevice(fifo);
    testkit::WriteFile(DataFolder() / "Vantorix.ini", "[Settings]\r\nBUseDozInputTime=0\r\n");
  }
  ~KestrumJoystickTest() override { ::close(m_fd); }

  // Buttons (numbers from 1) pressed or released together, in one write; then the message the
  // poller posts is run.
  void Buttons(std::initializer_list<int> buttons, bool down) {
    std::string bytes;
    for (const int b : buttons) {
      const auto event = ButtonEvent(static_cast<uint8_t>(b - 1), down);
      bytes.append(event.begin(), event.end());
    }
    ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(m_ui.WaitForPostedCalls(1, 20s)) << "the poller posted nothing";
    m_ui.RunPostedCalls();
  }
  void Click(std::initializer_list<int> buttons) {
    Buttons(buttons, true);
    Buttons(buttons, false);
  }

  testkit::TempDir m_device;
  int m_fd = -1;
  CWinKestrumApp m_app;
};

TEST_F(KestrumJoystickTest, TheChosenButtonTakesTimesAndTheDialogChoosesIt) {
  Run(m_app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.IsJoystickWatched());
    EXPECT_EQ(main.GetJoystickButton(), 1);
    Click({1});
    EXPECT_EQ(main.GetCapture().GetEntryCount(), 1) << "button 1 took a time";
    Click({2});
    EXPECT_EQ(main.GetCapture().GetEntryCount(), 1) << "another button does nothing";

    // Sélection, then buttons 3 and 5 together: the lower one is chosen. While the dialog is
    // open, the chosen button flashes the icon and takes no time.
    m_ui.QueueDialog(CDlgConfig::IDD, [&](ui::Dialog& config) {
      m_ui.QueueDialog(CDlgJoystick::IDD, [&](ui::Dialog& d) {
        auto& joystick = dynamic_cast<CDlgJoystick&>(d);
        EXPECT_EQ(CDlgJoystick::GetOpenDialog(), &joystick);
        EXPECT_FALSE(d.IsItemVisible(CDlgJoystick::IDC_PROMPT));
        ASSERT_TRUE(d.UserClick(CDlgJoystick::IDC_SELECT));
        EXPECT_FALSE(d.IsItemEnabled(CDlgJoystick::IDC_SELECT));
        EXPECT_TRUE(d.IsItemVisible(CDlgJoystick::IDC_PROMPT));
        Buttons({3, 5}, true);
        EXPECT_EQ(CDlgJoystick::GetChosenButton(), 3);
        EXPECT_FALSE(CDlgJoystick::IsSelecting());
        EXPECT_TRUE(d.IsItemEnabled(CDlgJoystick::IDC_SELECT));
        EXPECT_FALSE(d.IsItemVisible(CDlgJoystick::IDC_PROMPT));
        EXPECT_EQ(joystick.GetFlashCount(), 1);
        Buttons({3, 5}, false);
        Click({5});
        EXPECT_EQ(joystick.GetFlashCount(), 1) << "button 5 is not the chosen one";
        Click({3});
        EXPECT_EQ(joystick.GetFlashCount(), 2);
        EXPECT_FALSE(d.IsItemVisible(CDlgJoystick::IDC_ICON)) << "a flash, not a light";
        EXPECT_EQ(main.GetCapture().GetEntryCount(), 1) << "no time while the dialog is open";
        ASSERT_TRUE(d.PressEnter());
      });
      ASSERT_TRUE(config.UserClick(CDlgConfig::IDC_JOYSTICK));
      EXPECT_EQ(CDlgJoystick::GetOpenDialog(), nullptr);
      ASSERT_TRUE(config.PressEscape());
    });
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION));
    EXPECT_EQ(main.GetJoystickButton(), 3) << "stored by the joystick dialog's OK";
    EXPECT_EQ(vantorix::ReadSettingInt("Settings", "JoystickButton", 0), 3);

    Click({1});
    EXPECT_EQ(main.GetCapture().GetEntryCount(), 1);
    Click({3});
    EXPECT_EQ(main.GetCapture().GetEntryCount(), 2) << "button 3 takes times now";
  });
}

// Cancel keeps the button; "Sélection" pressed and cancelled before any press stays set, so
// the first press of the next opening is the new choice, which Cancel drops again.
TEST_F(KestrumJoystickTest, CancelKeepsTheButton) {
  testkit::WriteFile(DataFolder() / "Vantorix.ini",
                     "[Settings]\r\nBUseDozInputTime=0\r\nJoystickButton=4\r\n");
  Run(m_app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.IsJoystickWatched());
    EXPECT_EQ(main.GetJoystickButton(), 4);
    const auto openJoystick = [&](const std::function<void(ui::Dialog&)>& play) {
      m_ui.QueueDialog(CDlgConfig::IDD, [&](ui::Dialog& config) {
        m_ui.QueueDialog(CDlgJoystick::IDD, play);
        ASSERT_TRUE(config.UserClick(CDlgConfig::IDC_JOYSTICK));
        ASSERT_TRUE(config.PressEscape());
      });
      ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION));
    };
    openJoystick([&](ui::Dialog& d) {
      ASSERT_TRUE(d.UserClick(CDlgJoystick::IDC_SELECT));
      ASSERT_TRUE(d.PressEscape());
    });
    EXPECT_TRUE(CDlgJoystick::IsSelecting());
    openJoystick([&](ui::Dialog& d) {
      EXPECT_EQ(CDlgJoystick::GetChosenButton(), 4);
      Click({2});
      EXPECT_EQ(CDlgJoystick::GetChosenButton(), 2) << "the first press is the choice";
      EXPECT_EQ(dynamic_cast<CDlgJoystick&>(d).GetFlashCount(), 1);
      ASSERT_TRUE(d.PressEscape());
    });
    EXPECT_FALSE(CDlgJoystick::IsSelecting());
    EXPECT_EQ(main.GetJoystickButton(), 4);
    EXPECT_EQ(vantorix::ReadSettingInt("Settings", "JoystickButton", 0), 4);
    Click({4});
    EXPECT_EQ(main.GetCapture().GetEntryCount(), 1);
  });
}

// Without a device the window does not watch a joystick; the program runs the same.
TEST_F(KestrumJoystickTest, NoDeviceNoJoystick) {
  m_app.SetJoystickDevice((m_device.Path() / "js9").string());
  Run(m_app, [&](CWinKestrumDlg& main) { EXPECT_FALSE(main.IsJoystickWatched()); });
}

}  // namespace
