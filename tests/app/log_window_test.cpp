/*
 * Drives the log window on a headless backend, where a test acts as the user and as time. Lines
 * come in by three ways: straight through AddLine and AddLines, as datagrams sent to the console's
 * mailslot, and from LogMessage through the log window output. The last two show only after the
 * test has advanced the backend's clock or run its posted calls. The window is one object shared
 * by the whole process, so the fixture destroys it before and after each test. Relay bib
 * numbering, the search for the manual, the about box and the debug options are checked on their
 * own, without that fixture.
 */
#include "app/log_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_commands.h"
#include "app/mailslot.h"
#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "model/relays.h"
#include "platform/sockets.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class LogWindowTest : public ::testing::Test {
 protected:
  LogWindowTest() {
    InitStartupTables();
    // No window nor waiting line left by an earlier test of this program.
    DestroyLogWindow();
  }
  // Runs before the members below are destroyed, so the window goes while the backend and the
  // temporary folders still exist.
  ~LogWindowTest() override { DestroyLogWindow(); }
  // Creates the window on demand, so that a test can set the screen first. The reference is good
  // only until DestroyLogWindow.
  CLogWindow& Window() {
    CreateLogWindow();
    return *GetLogWindow();
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_runtime;
  // Declared after the folder it names and before the backend, as members are built in this order:
  // the variable points to this test's own folder before a window can exist.
  testkit::ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", m_runtime.Path().string()};
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_installed{m_backend};
};

TEST_F(LogWindowTest, CreatedHiddenAtTheBottomOfTheDesktop) {
  m_backend.SetScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {{0, 0, 1920, 1080}});
  CLogWindow& window = Window();
  EXPECT_FALSE(window.IsWindowVisible());
  const platform::Rect rc = window.GetWindowRect();
  // As wide as the desktop less 2 pixels each side, kept 5 pixels inside the screen's edge.
  EXPECT_EQ(rc.right - rc.left, 1916);
  EXPECT_EQ(rc.left, 5);
  // 1035, which is also 5 pixels above the bottom of the work area, at 1040.
  EXPECT_EQ(rc.bottom, 1080 - 45);
  EXPECT_EQ(window.GetOpacityValue(), 255);
  ShowLogWindow(true);
  EXPECT_TRUE(window.IsWindowVisible());
  // The close box hides it and remembers where it was.
  EXPECT_TRUE(window.PressEscape());
  EXPECT_FALSE(window.IsWindowVisible());
  // The rectangle was read before the window was shown, so this also tells that showing it did not
  // move it.
  EXPECT_EQ(GetSettingRect("LogWindow", "Position"), rc);
}

TEST_F(LogWindowTest, LinesCleanedColouredAndTrimmed) {
  CLogWindow& window = Window();
  // The flags become four hexadecimal digits and a dash before the text; the tab turns into a
  // space and the line end is dropped.
  window.AddLine(0x0102, "une\terreur\r\n");
  EXPECT_EQ(window.GetEntry(0), "0102-une erreur");
  struct Case {
    uint16_t flags;
    ui::Color color;
    const char* why;
  };
  // In these cases the last digit settles the colour: 2 is red, 1 orange, 0 black. The pair 0x0101
  // and 0x0301 shows that the other bits do not change the orange.
  const Case kCases[] = {{0x0102, ui::Rgb(255, 0, 0), "error in red"},
                         {0x0101, ui::Rgb(255, 80, 0), "warning in orange"},
                         {0x0301, ui::Rgb(255, 80, 0), "import warning in orange"},
                         {0x0100, ui::Rgb(0, 0, 0), "plain line in black"},
                         {0x0000, ui::Rgb(0, 0, 0), "console line in black"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    char entry[16];
    std::snprintf(entry, sizeof entry, "%04X-x", c.flags);
    // Neither starts at a colour expected below, so an output left unwritten fails the test.
    ui::Color text = 1, back = 1;
    CLogWindow::GetLineColors(entry, text, back);
    EXPECT_EQ(text, c.color);
    EXPECT_EQ(back, ui::Rgb(255, 255, 255));
  }
  while (window.GetLineCount() < 10000) window.AddLine(0x100, "ligne");
  // Going past 10000 does not trim at once: 10001 lines stand, and the next one drops the 2002
  // oldest of 10002, leaving 8000. The two newest then sit at indexes 7998 and 7999.
  window.AddLine(0x100, "10001");
  EXPECT_EQ(window.GetLineCount(), 10001);
  window.AddLine(0x100, "dernière");
  EXPECT_EQ(window.GetLineCount(), 8000);
  EXPECT_EQ(window.GetEntry(7999), "0100-dernière");
  EXPECT_EQ(window.GetEntry(7998), "0100-10001");
}

// A burst of lines gathered while the window was busy joins the list at once: cleaned, kept in
// order and trimmed as line after line would be, the list told its length.
TEST_F(LogWindowTest, ABurstOfLinesJoinsAsLineAfterLine) {
  CLogWindow& window = Window();
  while (window.GetLineCount() < 9999) window.AddLine(0x100, "ligne");
  // 9999 and 3 make 10002 lines, the same point at which single lines are trimmed, so 8000 are
  // left with the burst at indexes 7997 to 7999.
  window.AddLines({{0x0102, "une\terreur\r\n"}, {0x100, "10001"}, {0x100, "dernière"}});
  EXPECT_EQ(window.GetLineCount(), 8000);
  EXPECT_EQ(window.GetEntry(7997), "0102-une erreur");
  EXPECT_EQ(window.GetEntry(7998), "0100-10001");
  EXPECT_EQ(window.GetEntry(7999), "0100-dernière");
  EXPECT_EQ(window.GetList(CLogWindow::IDC_LINES).GetItemCount(), 8000);
  window.AddLines({});
  EXPECT_EQ(window.GetLineCount(), 8000);
}

TEST_F(LogWindowTest, OpacityNeverBelowSeventy) {
  CLogWindow& window = Window();
  ShowLogWindow(true);
  // A position under the floor is raised to 70, both in the value kept and in the opacity applied
  // to the window.
  EXPECT_TRUE(window.UserSetPos(CLogWindow::IDC_OPACITY, 10));
  EXPECT_EQ(window.GetOpacityValue(), 70);
  EXPECT_EQ(window.GetOpacity(), 70);
  EXPECT_TRUE(window.UserClick(CLogWindow::IDC_TOPMOST));
  EXPECT_TRUE(window.IsTopmost());
  EXPECT_EQ(GetSettingBool("LogWindow", "AlwaysOnTop", false), 1);
}

TEST_F(LogWindowTest, UserToldWhenTheChoiceCannotBeSaved) {
  CLogWindow& window = Window();
  ShowLogWindow(true);
  // The settings file already holds 202 bytes, more than the 100 allowed below, so writing it
  // again with its content kept cannot succeed.
  testkit::WriteFile(m_root.Path() / "Taluvek/Rimbo/Registry.ini", std::string(200, ';') + "\r\n");
  m_backend.QueueAnswer(ui::IDOK, "LogWindow/AlwaysOnTop");
  {
    testkit::FileSizeLimit full(100);
    EXPECT_TRUE(window.UserClick(CLogWindow::IDC_TOPMOST));
  }
  EXPECT_TRUE(window.IsTopmost()) << "the choice applies all the same";
  // No answer left over means that the message box did come up and was answered.
  EXPECT_EQ(m_backend.UnusedAnswers(), "");
  EXPECT_EQ(GetSettingBool("LogWindow", "AlwaysOnTop", false), 0);
}

TEST_F(LogWindowTest, ConsoleLinesFromOtherProcessesInOrder) {
  CLogWindow& window = Window();
  ASSERT_TRUE(window.IsMailslotOpen());
  // A second reader of the same name cannot take the console over.
  CMailslotServer second;
  EXPECT_FALSE(second.Create(kLogMailslotName, 0, 0));
  CMailslotClient client;
  ASSERT_TRUE(client.Open(".", kLogMailslotName));
  // Only the local machine, ".", can be opened; a server's name is refused.
  EXPECT_FALSE(CMailslotClient().Open("serveur", kLogMailslotName));
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(client.Write("message " + std::to_string(i)));
  // Without its zero byte, and too long for a message: dropped, not read forever.
  const std::string path = GetMailslotPath(kLogMailslotName);
  ASSERT_TRUE(platform::SendUnixDatagram(path, std::string(70000, 'x')));
  ASSERT_TRUE(platform::SendUnixDatagram(path, "sans zéro"));
  // A second of the backend's clock, not of real time, in two steps.
  m_backend.AdvanceTime(std::chrono::milliseconds(500));
  m_backend.AdvanceTime(std::chrono::milliseconds(500));
  // Five messages and the one without its zero byte: only the 70000-byte datagram is lost.
  ASSERT_EQ(window.GetLineCount(), 6);
  EXPECT_EQ(window.GetEntry(0), "0000-message 1");
  EXPECT_EQ(window.GetEntry(4), "0000-message 5");
  EXPECT_EQ(window.GetEntry(5), "0000-sans zéro");
  // The path is taken while the window lives; destroying the window must remove the socket's file.
  const std::string socket = GetMailslotPath(kLogMailslotName);
  DestroyLogWindow();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(LogWindowTest, LoggedLinesReachTheWindowFromAnyThread) {
  SetLogWindowOutput(&GetLogWindowOutput());
  CLogWindow& window = Window();
  std::thread worker([] { LogMessage(LOG_WINDOW | LOG_ERROR, "from a worker", "d'un fil"); });
  worker.join();
  // Without LOG_WINDOW the line never reaches the window, hence the single line counted below.
  LogMessage(0, "file only", "fichier seul");
  m_backend.RunPostedCalls();
  // Taken out before the assertions, since a failed ASSERT leaves the test at once and would keep
  // the output installed for later tests.
  SetLogWindowOutput(nullptr);
  ASSERT_EQ(window.GetLineCount(), 1);
  EXPECT_NE(window.GetEntry(0).find("0102-"), std::string::npos);
  EXPECT_NE(window.GetEntry(0).find("ERREUR : d'un fil"), std::string::npos);
}

TEST_F(LogWindowTest, ABurstOfLinesIsShownInOrderByOnePostedCall) {
  SetLogWindowOutput(&GetLogWindowOutput());
  CLogWindow& window = Window();
  static_cast<void>(GetLogFileName());  // the run log opened, its window made, beforehand
  m_backend.RunPostedCalls();
  // Opening the run log may have put lines in the window, so the later counts and indexes start
  // from here.
  const int before = window.GetLineCount();
  std::thread worker([] {
    for (int i = 0; i < 50; ++i) LogMessage(LOG_WINDOW, "line %d", "ligne %d", i);
  });
  worker.join();
  // The fifty lines share one pending call; running it empties the batch, and the next line needs
  // a call of its own.
  EXPECT_EQ(m_backend.PendingPostedCalls(), 1u);
  m_backend.RunPostedCalls();
  LogMessage(LOG_WINDOW, "after", "après");
  EXPECT_EQ(m_backend.PendingPostedCalls(), 1u) << "a line after the burst is posted again";
  m_backend.RunPostedCalls();
  SetLogWindowOutput(nullptr);
  ASSERT_EQ(window.GetLineCount(), before + 51);
  for (int i = 0; i < 50; ++i) {
    EXPECT_NE(window.GetEntry(before + i).find("ligne " + std::to_string(i)), std::string::npos);
  }
  EXPECT_NE(window.GetEntry(before + 50).find("après"), std::string::npos);
}

TEST(Relays, FileLookupsAndNumberingModes) {
  testkit::DataRoot root;
  const std::string folder = GetDataFolder();
  // Each line gives a team and one member's bib, members being numbered in the order of the lines;
  // the comment line does not count, so 123 is the third.
  testkit::WriteFile(std::filesystem::path(folder) / "relays.txt",
                     "12 121\n12 122\n# comment\n12 123\n");
  EXPECT_EQ(GetRelayMemberBib(12, 2), 122);
  // A member beyond the last one listed gets the last bib; a team or bib not in the file is
  // returned as it is.
  EXPECT_EQ(GetRelayMemberBib(12, 5), 123);
  EXPECT_EQ(GetRelayMemberBib(13, 1), 13);
  EXPECT_EQ(GetRelayTeamBib(123), 12);
  EXPECT_EQ(GetRelayTeamBib(999), 999);
  struct Case {
    int32_t team, member, mode, bib;
    const char* why;
  };
  // For team 12 and member 3: 12 * 100 + 3 = 1203, 12 * 10 + 3 = 123, 3 * 100 + 12 = 312, 3 * 1000
  // + 12 = 3012 and 12 + 3 = 15. An unknown mode gives the team's own number.
  const Case kCases[] = {{12, 3, 1, 1203, "hundreds"},    {12, 3, 0, 123, "tens"},
                         {12, 3, 4, 312, "member first"}, {12, 3, 5, 3012, "thousands"},
                         {12, 3, 2, 15, "added"},         {12, 3, 7, 12, "unknown mode"},
                         {12, 2, 10, 122, "relays file"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ComputeRelayMemberBib(c.team, c.member, c.mode), c.bib);
    // A sum cannot be undone, as 15 may be 12 + 3 or 13 + 2, and the unknown mode drops the
    // member.
    if (c.mode != 2 && c.mode != 7) {
      EXPECT_EQ(ComputeRelayTeamBib(c.bib, c.mode), c.team);
    }
  }
}

TEST(AppCommands, ManualsInOrderAndAboutBoxTexts) {
  testkit::TempDir folder;
  EXPECT_EQ(FindManual(folder.Path().string()), "");
  testkit::WriteFile(folder / "Rimbo.pdf", "%PDF");
  EXPECT_EQ(FindManual(folder.Path().string()), folder.Path().string() + "/Rimbo.pdf");
  // With both manuals present, this one is preferred.
  testkit::WriteFile(folder / "UsersGuide.pdf", "%PDF");
  EXPECT_EQ(FindManual(folder.Path().string()), folder.Path().string() + "/UsersGuide.pdf");

  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  InitStartupTables();
  backend.SetScreen({0, 0, 1000, 800}, {0, 0, 1000, 760}, {{0, 0, 1000, 800}});
  // The queued function plays the user while DoModal runs below, and has to end the dialog for
  // that call to return.
  backend.QueueDialog(CAboutDlg::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CAboutDlg::IDC_VERSION), "Rimbo Version 4.60 (u2111)");
    EXPECT_EQ(d.GetItemText(CAboutDlg::IDC_LANGUAGE), "Version Française - vs2oo8");
    // The address depends on the machine, so only the start of the text is compared.
    EXPECT_EQ(d.GetItemText(CAboutDlg::IDC_IP).rfind("IP: ", 0), 0u);
    EXPECT_EQ(d.GetItemText(CAboutDlg::IDC_IP).find('_'), std::string::npos);
    // The stopwatch, as high as its control, as wide as its proportions (square) say, its
    // dial white and its rim blue.
    const ui::Picture& picture = d.GetControlLook(CAboutDlg::IDC_PICTURE).picture;
    const platform::Rect place = d.GetControlRect(CAboutDlg::IDC_PICTURE);
    ASSERT_GT(place.Height(), 0);
    EXPECT_EQ(picture.height, place.Height());
    EXPECT_EQ(picture.width, place.Height());
    // A tenth of the width left of the centre, at mid-height; the mask leaves the top byte out of
    // the comparison.
    EXPECT_EQ(picture.At(picture.width / 2 - picture.width / 10, picture.height / 2) & 0xFFFFFF,
              0xFAFAF5u);
    EXPECT_EQ(picture.At(picture.width / 2, picture.height * 89 / 96) & 0xFFFFFF, 0x143278u);
    d.EndDialog(ui::IDOK);
  });
  CAboutDlg about;
  EXPECT_EQ(about.DoModal(), ui::IDOK);

  // Debug options cancelled leave the mode unchanged.
  g_bDebugMode = false;
  backend.QueueDialog(CDlgDebug::IDD, [](ui::Dialog& d) {
    d.UserClick(CDlgDebug::IDC_DEBUG);
    d.UserClick(ui::IDCANCEL);
  });
  EXPECT_TRUE(theApp.OnCommand(32847));
  EXPECT_FALSE(g_bDebugMode);
  backend.QueueDialog(CDlgDebug::IDD, [](ui::Dialog& d) {
    d.UserClick(CDlgDebug::IDC_DEBUG);
    d.UserClick(ui::IDOK);
  });
  EXPECT_TRUE(theApp.OnCommand(32847));
  EXPECT_TRUE(g_bDebugMode);
  // The mode is global to the process and would otherwise stay on for later tests.
  g_bDebugMode = false;
}

}  // namespace

namespace {

TEST_F(LogWindowTest, LineListStretchesWithTheWindowButtonsStay) {
  m_backend.SetScreen({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {{0, 0, 1920, 1080}});
  CLogWindow& window = Window();
  // Places and size as designed, read before any resizing, to compare with afterwards.
  const platform::Rect clear = window.GetControlRect(CLogWindow::IDC_CLEAR);
  const platform::Rect lines = window.GetControlRect(CLogWindow::IDC_LINES);
  const platform::Size client = window.GetClientSize();
  ShowLogWindow(true);
  ASSERT_TRUE(window.UserResize(client.cx - 200, client.cy + 150));
  EXPECT_EQ(window.GetControlRect(CLogWindow::IDC_CLEAR), clear);
  const platform::Rect grown = window.GetControlRect(CLogWindow::IDC_LINES);
  EXPECT_EQ(grown.TopLeft(), lines.TopLeft());
  // The list alone takes up the whole change, 200 pixels narrower and 150 higher, from a corner
  // that stays put.
  EXPECT_EQ(grown.Width(), lines.Width() - 200);
  EXPECT_EQ(grown.Height(), lines.Height() + 150);
  // Never smaller than designed.
  ASSERT_TRUE(window.UserResize(10, 10));
  EXPECT_GE(window.GetControlRect(CLogWindow::IDC_LINES).Width(), 1);
  EXPECT_EQ(window.GetClientSize(), window.GetMinimumSize());
}

}  // namespace
