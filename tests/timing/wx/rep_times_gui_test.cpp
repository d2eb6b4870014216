#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "timing/dlg_joystick.h"
#include "timing/dlg_rep_times.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string PicturePath(const char* name) { return (fs::current_path() / name).string(); }

// The arrivals chart on a real window: the chart area takes the window's room, the pointer's
// band shows above it, and "Imprimer" leaves a PDF in the Prints folder.
TEST(RepTimesGui, TheChartIsShownAndPrinted) {
  g_bLangFR = true;
  testkit::DataRoot root;
  testkit::TempDir bin;
  std::optional<testkit::ScopedEnv> path;
  path.emplace("PATH", bin.Path().string());  // no lp: the PDF alone
  RepTimesInput input;
  input.raceName = "Semi-marathon";
  input.raceStarted = true;
  input.subtitle = "TEMPS OFFICIELS - Départ-Arrivée - 21.100 km";
  for (int32_t i = 0; i < 400; ++i)
    input.runners.push_back({70 + (i * 37) % 90, i % 3 == 0 ? 1 : 0});
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& dialog) {
    auto& d = static_cast<CDRepTimes&>(dialog);
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Répartition des arrivées - Semi-marathon");
    const platform::Rect area = d.GetControlClientRect(CDRepTimes::IDC_CHART);
    EXPECT_GT(area.Width(), 400);
    EXPECT_GT(area.Height(), 200);
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_SUBTITLE),
              "TEMPS OFFICIELS - Départ-Arrivée - 21.100 km");
    const platform::Rect plot = d.GetPlotRect();
    EXPECT_TRUE(d.UserAreaMouse(CDRepTimes::IDC_CHART, ui::AreaMouse::Move,
                                {plot.right - 2, plot.bottom - 2}));
    EXPECT_EQ(d.GetItemText(CDRepTimes::IDC_HOVER), "155-159mn: 22 coureurs");
    // The label takes its new width once the window has laid it out again.
    for (int i = 0; i < 10; ++i) {
      ui::PumpMessages();
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(d.GetControlClientRect(CDRepTimes::IDC_HOVER).Width(), 100);
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("rep_times_chart.png")));
    EXPECT_TRUE(d.UserClick(CDRepTimes::IDC_PRINT));
    played = true;
    EXPECT_TRUE(d.PressEscape());
  });
  RunArrivalsChart(input);
  EXPECT_TRUE(played);
  const fs::path pdf = root.Path() / "Taluvek" / "Rimbo" / "Prints" /
                       platform::ToFsPath("Répartition des arrivées.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(testkit::ReadFile(pdf).rfind("%PDF-", 0), 0u);
  // The page reads as the window: the race, the chart's title, its subtitle and its bands of
  // five minutes, then the chart's axis.
  path.reset();
  const fs::path text = root.Path() / "chart.txt";
  int exitCode = -1;
  ASSERT_EQ(platform::SpawnProcess(
                {"pdftotext", "-raw", platform::FromFsPath(pdf), platform::FromFsPath(text)},
                true, &exitCode),
            0);
  ASSERT_EQ(exitCode, 0);
  const std::string words = platform::Utf8ToCp1252(testkit::ReadFile(text));
  size_t at = 0;
  for (const char* line : {"Semi-marathon\n", "Répartition des arrivées\n",
                           "TEMPS OFFICIELS - Départ-Arrivée - 21.100 km\n",
                           "(tranches de 5 minutes)\n"}) {
    at = words.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in:\n" << words;
  }
  EXPECT_NE(words.find("Arrivées"), std::string::npos) << "the axis' label";
}

// The joystick set-up on a real window, while the timekeeper is asked to press the button.
TEST(JoystickGui, TheSetUpShowsItsPromptWhileChoosing) {
  g_bLangFR = true;
  testkit::DataRoot root;
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Configuration du Joystick");
    EXPECT_FALSE(d.IsItemEnabled(CDlgJoystick::IDC_SELECT_EXPORT));
    EXPECT_FALSE(d.IsItemEnabled(CDlgJoystick::IDC_EXPORT_ENABLE));
    EXPECT_TRUE(d.UserClick(CDlgJoystick::IDC_SELECT_CHRONO));
    EXPECT_TRUE(d.IsItemVisible(CDlgJoystick::IDC_CHRONO_PROMPT));
    for (int i = 0; i < 10; ++i) {
      ui::PumpMessages();
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(d.GetControlClientRect(CDlgJoystick::IDC_CHRONO_PROMPT).Width(), 100);
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("joystick_setup.png")));
    played = true;
    EXPECT_TRUE(d.PressEscape());
  });
  int32_t time = 1;
  int32_t exported = 0;
  EXPECT_FALSE(RunJoystickSetupDialog(time, exported));
  EXPECT_TRUE(played);
  EXPECT_EQ(time, 1);
}

}  // namespace
