/*
 * Starts the whole timing program on the headless user interface and checks what a timekeeper
 * would see, hear and find on disk. Run opens the main window and hands it to the test's lambda,
 * which plays the user; checks after Run read the files the program left. Files come from
 * temporary folders, so whatever a start must find there is written before the app runs. The last
 * test needs no window and loads pictures straight from the program's resources.
 */
#include "timer/winkestrum_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_requests.h"
#include "services/masked_bitmap.h"
#include "testkit/testkit.h"
#include "timer/kestrum_fixture.h"
#include "timer/timer_services.h"
#include "timer/trace_log.h"
#include "timer/winkestrum_dlg.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"
#include "ui/sound_output.h"

namespace {

namespace fs = std::filesystem;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;

using timer_test::WaveBytes;
using WinKestrumTest = timer_test::KestrumTest;

// The two start traces are checked by position, since nothing else may be logged before or between
// them: first the version, then the file that saves the detections.
TEST_F(WinKestrumTest, AFirstStartWritesTheSettingsFileOfAFirstStart) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    EXPECT_EQ(main.GetWindowText(), "Vantorix");
    EXPECT_EQ(main.GetItemText(CWinKestrumDlg::IDC_VERSION), "Version 4.30 - 2 jul 2o26");
    EXPECT_EQ(main.GetString(CWinKestrumDlg::IDC_LEVEL, main.GetCurSel(CWinKestrumDlg::IDC_LEVEL)),
              " 50   [Moyen]");
    EXPECT_EQ(main.GetItemText(CWinKestrumDlg::IDC_DIRECT_CONNECTION),
              "Connexion Directe\nlocalhost");
    ASSERT_EQ(main.GetCount(CWinKestrumDlg::IDC_TRACES), 2);
    EXPECT_NE(main.GetString(CWinKestrumDlg::IDC_TRACES, 0)
                  .find(": Démarrage Vantorix - Version 4.30 - 2 jul 2o26"),
              std::string::npos);
    EXPECT_NE(main.GetString(CWinKestrumDlg::IDC_TRACES, 1)
                  .find(": Détections sauvegardées sous " + app.GetRunDetectionFile()),
              std::string::npos);
  });
  std::string golden = testkit::ReadFile(testkit::DataDir() / "timer/first-start.ini");
  // The program folder is temporary and differs between runs, so its path replaces the 9
  // characters of the placeholder before the files are compared whole.
  golden.replace(golden.find("@PROGRAM@"), 9, m_program.Path().string());
  EXPECT_EQ(testkit::ReadFile(DataFolder() / "Vantorix.ini"), golden);
  EXPECT_NE(testkit::ReadFile(DataFolder() / "logfiles/Vantorix.log")
                .find(" : Démarrage Vantorix - Version 4.30 - 2 jul 2o26\n"),
            std::string::npos);
  EXPECT_EQ(app.GetSettings().m_strExportFile, m_root.Path().string() + "/Vantorix.doz")
      << "the documents folder";
  EXPECT_EQ(m_sounds.played, (std::vector<std::string>{WaveBytes(135), WaveBytes(135)}))
      << "the exit sound before each question";
}

// A kill during a save leaves its temporary file beside the settings file or the export file:
// the next start removes them before its window opens; files of other names stay.
TEST_F(WinKestrumTest, AStartRemovesTheTemporariesOfSavesAKillStopped) {
  const fs::path ini = DataFolder() / "Vantorix.ini";
  const fs::path exported = m_root.Path() / "Vantorix.doz";
  // Before a first start the data folder may not exist, and the leftovers have to be in place
  // before the app runs.
  fs::create_directories(DataFolder());
  // A leftover is the full name of the saved file, then .tmp~rimbo~ and six letters or digits. The
  // .old file shares only the beginning of the export file's name, so it must survive.
  const fs::path left[] = {fs::path(ini.string() + ".tmp~rimbo~AbC123"),
                           fs::path(exported.string() + ".tmp~rimbo~0zZ9yY")};
  const fs::path kept = fs::path(exported.string() + ".old");
  for (const fs::path& p : left) testkit::WriteFile(p, "half a save");
  testkit::WriteFile(kept, "the timekeeper's copy");
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg&) {
    // Checked while the window is open: after Run, a removal made only at the program's end would
    // pass too.
    for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
  });
  EXPECT_TRUE(fs::exists(kept));
}

// With the marker in the program folder, the settings, the log and the run's detection file all
// lie under that folder, and the usual data folder is not even created.
TEST_F(WinKestrumTest, WithUseXPdirsTheFilesStayBesideTheProgram) {
  testkit::WriteFile(m_program.Path() / "_useXPdirs", "");
  vantorix::SetProgramFolder(m_program.Path().string());
  CWinKestrumApp app;
  Run(app, [](CWinKestrumDlg&) {});
  EXPECT_TRUE(fs::exists(m_program.Path() / "Vantorix.ini"));
  EXPECT_TRUE(fs::exists(m_program.Path() / "logfiles/Vantorix.log"));
  EXPECT_FALSE(fs::exists(DataFolder()));
  EXPECT_EQ(fs::path(app.GetRunDetectionFile()).parent_path(), m_program.Path() / "logfiles");
}

TEST_F(WinKestrumTest, TheLevelListLetsTheLinkTrafficIntoTheWindow) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const int32_t before = main.GetCount(CWinKestrumDlg::IDC_TRACES);
    vantorix::LogReceived("NFO:0 received");
    EXPECT_EQ(main.GetCount(CWinKestrumDlg::IDC_TRACES), before) << "60 is above 50";
    ASSERT_TRUE(main.UserSelect(CWinKestrumDlg::IDC_LEVEL, 3));
    vantorix::LogReceived("NFO:0 shown");
    const int32_t after = main.GetCount(CWinKestrumDlg::IDC_TRACES);
    // Two lines more: the change of level logs its own trace at index before, and the received
    // text follows at after - 1. The text refused earlier does not appear later.
    ASSERT_EQ(after, before + 2);
    EXPECT_NE(
        main.GetString(CWinKestrumDlg::IDC_TRACES, before).find("+ Niveau de traces mis à 75"),
        std::string::npos);
    EXPECT_NE(main.GetString(CWinKestrumDlg::IDC_TRACES, after - 1).find(">>> NFO:0 shown"),
              std::string::npos);
    // The new level is stored as soon as it is chosen, not when the program ends.
    EXPECT_EQ(vantorix::ReadSettingInt("Settings", "LogWinLevel", 0), 75);

    m_sounds.played.clear();
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CLEAR_TRACES));
    EXPECT_EQ(main.GetCount(CWinKestrumDlg::IDC_TRACES), 0);
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(134)});
    EXPECT_TRUE(main.PressEnter());
    EXPECT_FALSE(main.HasEnded()) << "Enter never closes the window";
  });
  // The file has its own level, so it holds both texts, including the one the window refused.
  const std::string log = testkit::ReadFile(DataFolder() / "logfiles/Vantorix.log");
  EXPECT_NE(log.find(">>> NFO:0 received"), std::string::npos);
  EXPECT_NE(log.find(">>> NFO:0 shown"), std::string::npos);
}

TEST_F(WinKestrumTest, TheControlsFollowTheWindowsSize) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const platform::Size client = main.GetInitialClientSize();
    // The d fields are the expected changes in pixels when the client area grows by 100 each way.
    // A control that follows half the growth moves by 50, as Quitter does downwards.
    struct Case {
      int32_t id;
      int32_t dLeft, dTop, dWidth, dHeight;
      const char* why;
    };
    const Case kCases[] = {
        {2, 100, 50, 0, 0, "Quitter moves right and half down, same size"},
        {CWinKestrumDlg::IDC_TRACES, 0, 0, 100, 100, "the traces grow both ways"},
        {CWinKestrumDlg::IDC_TIMES, 0, 0, 0, 0, "the times list stays"},
        {CWinKestrumDlg::IDC_SUMMARY, 0, 0, 100, 0, "the summary grows wider"},
        {CWinKestrumDlg::IDC_LEVEL, 100, 100, 0, 0, "the level list goes with the corner"},
        {CWinKestrumDlg::IDC_VERSION, 0, 100, 0, 0, "the version goes down"},
    };
    std::vector<platform::Rect> before;
    // Taken before the resize and in the order of kCases, so before[i] belongs to kCases[i] in the
    // loop below.
    for (const Case& c : kCases) before.push_back(main.GetControlRect(c.id));
    ASSERT_TRUE(main.UserResize(client.cx + 100, client.cy + 100));
    for (size_t i = 0; i < std::size(kCases); ++i) {
      const Case& c = kCases[i];
      SCOPED_TRACE(c.why);
      const platform::Rect after = main.GetControlRect(c.id);
      EXPECT_EQ(after.left - before[i].left, c.dLeft);
      EXPECT_EQ(after.top - before[i].top, c.dTop);
      EXPECT_EQ(after.Width() - before[i].Width(), c.dWidth);
      EXPECT_EQ(after.Height() - before[i].Height(), c.dHeight);
    }
  });
}

// The order matters: the first copy must hold the lock and serve requests before the second is
// built, and the second must be done before the first gives the lock up.
TEST_F(WinKestrumTest, ASecondCopyIsToldAndGoesOnOnlyWithCtrl) {
  CWinKestrumApp first;
  first.LoadSettings();
  ASSERT_TRUE(first.IsFirstInstance());
  first.ServeRequests();
  // The main program's request reaches the first copy.
  EXPECT_TRUE(platform::SendProgramRequest("Vantorix", platform::kPopFrontRequest));

  CWinKestrumApp second;
  EXPECT_FALSE(second.IsFirstInstance());
  const char* sorry = "Désolé...\nVantorix est déjà lancé et ne peut être actif plusieurs fois...";
  m_ui.QueueAnswer(ui::IDOK, sorry);
  EXPECT_FALSE(second.InitInstance()) << "ends after the message";
  // One question means the message alone was shown: a copy that is refused does not go on to ask
  // about quitting.
  EXPECT_EQ(m_ui.Questions().size(), 1u);

  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  // Ctrl does not suppress the message; it only lets the start go on after it, so an answer is
  // needed again.
  m_ui.QueueAnswer(ui::IDOK, sorry);
  bool ran = false;
  Run(second, [&](CWinKestrumDlg&) { ran = true; });
  EXPECT_TRUE(ran) << "Ctrl held: a second window";
  m_ui.SetKeyDown(ui::VK_CONTROL, false);
  // ExitInstance gives the lock up, not the destructor: first still exists when next takes it. The
  // last ExitInstance frees it again for the tests that follow.
  EXPECT_EQ(first.ExitInstance(), 0);
  CWinKestrumApp next;
  EXPECT_TRUE(next.IsFirstInstance()) << "the lock goes with the first copy's end";
  EXPECT_EQ(next.ExitInstance(), 0);
}

TEST(VantorixResources, PicturesAndIconsAreTheProgramsOwn) {
  MaskedBitmap image;
  ASSERT_TRUE(MaskedBitmapLoadResource(image, 134));
  // The number 134 exists in both programs, so the size tells whose picture was loaded. 291 exists
  // only in the other one and must fail.
  EXPECT_EQ(image.GetSize(), (platform::Size{16, 16})) << "rimbo32's 134 is a strip of 255 by 16";
  EXPECT_FALSE(MaskedBitmapLoadResource(image, 291)) << "rimbo32's red disc";
  for (const int32_t icon : {111, 128, 131, 182}) {
    SCOPED_TRACE(icon);
    MaskedBitmap loaded;
    ASSERT_TRUE(MaskedBitmapLoadIconResource(loaded, icon));
    EXPECT_EQ(loaded.GetSize(), (platform::Size{32, 32}));
    // The top byte of a pixel is its alpha; 0 means fully transparent.
    EXPECT_EQ(loaded.GetPicture().At(0, 0) >> 24, 0u) << "a transparent corner";
  }
  // 134 loaded as a bitmap above, so the number alone is not enough: the kind of resource must
  // match too.
  EXPECT_FALSE(MaskedBitmapLoadIconResource(image, 134)) << "a bitmap is no icon";
}

}  // namespace
