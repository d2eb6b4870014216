/*
 * Checks the browser window on the headless backend: where it opens, which position it stores when
 * closed, and what becomes of each link followed in its page. A queued script plays the user while
 * DoModal runs; afterwards the test looks at the result code, the stored setting or the chosen
 * link. An outside link is handled by another process, so its effect is read back from a file.
 */
#include "dialogs/dlg_web_browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

using namespace std::chrono_literals;

namespace {

using DlgWebBrowser = CDlgWebBrowser;

class WebBrowserTest : public ::testing::Test {
 protected:
  ~WebBrowserTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

TEST_F(WebBrowserTest, OpensWhereItWasLeftAndKeepsNoSqueezedWindow) {
  DlgWebBrowser first;
  first.SetAddress("https://example.org/notes.html");
  m_ui.QueueDialog(DlgWebBrowser::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Web Browser");
    const platform::Rect r = d.GetWindowRect();
    EXPECT_EQ(r.left, 360);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.Width(), 610);
    EXPECT_EQ(r.Height(), 638);
    EXPECT_EQ(d.GetItemText(DlgWebBrowser::IDC_BROWSER), "https://example.org/notes.html");
    EXPECT_FALSE(d.IsItemVisible(ui::IDOK));
    EXPECT_FALSE(d.IsItemVisible(ui::IDCANCEL));
    // The edges are left, top, right and bottom: 900 - 100 makes it 800 wide and 650 - 50 makes it
    // 600 high. The setting holds these four edges, not the size.
    d.MoveWindow({100, 50, 900, 650});
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(first.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(GetSettingString("WebBrowser", "Position", ""), "[100,50,900,650]");

  DlgWebBrowser second;
  m_ui.QueueDialog(DlgWebBrowser::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowRect().left, 100);
    EXPECT_EQ(d.GetItemText(DlgWebBrowser::IDC_BROWSER), "") << "no address: no page";
    // Only the bottom edge differs from the stored position, so it is the height, 150 - 50 = 100,
    // that keeps this one from being stored.
    d.MoveWindow({100, 50, 900, 150});
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(second.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(GetSettingString("WebBrowser", "Position", ""), "[100,50,900,650]")
      << "a height of 100 is not kept";
}

// The links of the page: a download ends the window, an outside link goes to the user's own
// browser (the desktop's opener is a script of the test that notes what it was given).
TEST_F(WebBrowserTest, TheLinksOfThePageAreFollowedOpenedOrRefused) {
  testkit::TempDir bin;
  const std::string opened = (bin / "opened").string();
  // The script writes its first argument to the file, and echo adds the newline expected at the
  // end of the test.
  testkit::WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > " + opened + "\n");
  // Without the execute permission the script could not be started as a command.
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // The test's directory stands first, so its xdg-open is found before one installed on the
  // system.
  testkit::ScopedEnv path("PATH", bin.Path().string() + ":/usr/bin:/bin");

  DlgWebBrowser dlg;
  dlg.SetAddress("file:///tmp/notes.html");
  m_ui.QueueDialog(DlgWebBrowser::IDD, [](ui::Dialog& d) {
    EXPECT_FALSE(d.UserNavigate(DlgWebBrowser::IDC_BROWSER, "javascript:x"));
    EXPECT_FALSE(d.UserNavigate(DlgWebBrowser::IDC_BROWSER, "http://h/plain"));
    EXPECT_FALSE(d.UserNavigate(DlgWebBrowser::IDC_BROWSER, "extern://h/a\nb"));
    EXPECT_EQ(d.GetItemText(DlgWebBrowser::IDC_BROWSER), "file:///tmp/notes.html")
        << "still on its page";
    EXPECT_TRUE(d.UserNavigate(DlgWebBrowser::IDC_BROWSER, "https://h/changes"));
    EXPECT_EQ(d.GetItemText(DlgWebBrowser::IDC_BROWSER), "https://h/changes");
    EXPECT_FALSE(d.UserNavigate(DlgWebBrowser::IDC_BROWSER, "extern://h"));
    EXPECT_FALSE(d.HasEnded()) << "the window stays on its page";
    EXPECT_EQ(d.GetItemText(DlgWebBrowser::IDC_BROWSER), "https://h/changes");
    EXPECT_FALSE(d.UserNavigate(DlgWebBrowser::IDC_BROWSER, "dwnld://h/p"));
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.GetChosenLink(), "dwnld://h/p");
  // The opener may still be running when DoModal returns, so the file is polled every 10 ms until
  // it has text or 10 s have passed.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (testkit::ReadFile(opened).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(testkit::ReadFile(opened), "http://h\n") << "only the outside link was opened";
}
