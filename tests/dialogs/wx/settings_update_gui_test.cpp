#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/program_dialogs.h"
#include "dialogs/dlg_enhanced_param.h"
#include "dialogs/dlg_get_path.h"
#include "dialogs/dlg_software_update.h"
#include "dialogs/dlg_web_browser.h"
#include "dialogs/wx/dialog_checks.h"
#include "document/rimbo_doc.h"
#include "operations/program_settings.h"
#include "platform/files.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

class SettingsUpdateGui : public ::testing::Test {
 protected:
  SettingsUpdateGui() { g_bLangFR = true; }
  testkit::DataRoot m_root;
};

}  // namespace

TEST_F(SettingsUpdateGui, TheAdvancedSettingsCommandShowsItsDialog) {
  CRimboDoc doc;
  InstallProgramDialogs(doc);
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetTemplate().id, CDlgEnhancedParam::IDD);
    EXPECT_EQ(d.GetWindowText(), "Paramétrage avancé");
    ExpectControlsInside(d);
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("enhanced_parameters.png")));
    played = true;
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_FALSE(OnEnhancedParameters(&doc));
  EXPECT_TRUE(played);
  SetProgramSettingsDialogs(nullptr);
}

// The toolkit's tree shows the folders with their pictures; the real name comes back.
TEST_F(SettingsUpdateGui, TheFolderChooserShowsItsTree) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "DATA" / "Sub");
  std::filesystem::create_directories(dir / "Results");
  const std::string root = platform::FromFsPath(dir.Path());
  CDlgGetPath dlg;
  dlg.SetRoots({{root, CDlgGetPath::kImageFixed, false}});
  dlg.SetPath(root + "/DATA");
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ExpectControlsInside(d);
    EXPECT_GT(d.GetControlClientRect(CDlgGetPath::IDC_TREE).Height(), 100);
    EXPECT_EQ(d.GetItemText(CDlgGetPath::IDC_SELECTED), root + "/DATA/");
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("folder_chooser.png")));
    EXPECT_TRUE(d.PressEnter());
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.GetPath(), root + "/DATA/");
}

TEST_F(SettingsUpdateGui, TheNewVersionNoticeShowsItsLink) {
  CDlgSoftwareUpdate dlg;
  dlg.SetProductName("Rimbo");
  dlg.SetVersionText("4.02");
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Nouvelle version de Rimbo");
    ExpectControlsInside(d);
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("new_version_notice.png")));
    EXPECT_TRUE(d.UserClick(CDlgSoftwareUpdate::IDC_DOWNLOAD));
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
}

// A local page whose refresh leads to a "dwnld" link ends the browser window by itself.
TEST_F(SettingsUpdateGui, TheBrowserFollowsAPageRefreshToItsDownloadLink) {
  // The virtual screen of the tests has no graphics card: the web engine draws without it.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  testkit::TempDir dir;
  testkit::WriteFile(dir / "notes.html",
                     "<html><head><meta http-equiv=\"refresh\" content=\"4; "
                     "url=dwnld://downloads.example.org/rimbo-4.02.zip\"></head>"
                     "<body><h1>Rimbo 4.02</h1><p>Nouveaut&eacute;s</p></body></html>");
  CDlgWebBrowser dlg;
  dlg.SetAddress("file://" + platform::FromFsPath(dir / "notes.html"));
  bool pictured = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    const platform::Rect r = d.GetWindowRect();
    EXPECT_EQ(r.Width(), 610);
    EXPECT_EQ(r.Height(), 638);
    // The web engine draws the page from a process of its own, a moment after the window.
    for (int i = 0; i < 20; ++i) {
      ui::PumpMessages();
      std::this_thread::sleep_for(100ms);
    }
    pictured = ui::wx::SaveWindowPicture(d, PicturePath("web_browser.png"));
    // Nothing is pressed: the page's refresh ends the window in its own modal loop (the player
    // returns well before it comes).
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(pictured);
  EXPECT_EQ(dlg.GetChosenLink(), "dwnld://downloads.example.org/rimbo-4.02.zip");
}
