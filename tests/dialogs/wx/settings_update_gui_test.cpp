#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/odcombo.h>
#include <wx/uiaction.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/webview.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "services/settings.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string SettingsUpdateGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// The system's web engine inside a window: the first web view among its children.
wxWebView* FindWebView(wxWindow* window) {
  if (auto* view = dynamic_cast<wxWebView*>(window)) return view;
  for (wxWindow* child : window->GetChildren()) {
    if (wxWebView* view = FindWebView(child)) return view;
  }
  return nullptr;
}

wxWebView* WebViewOfWindow(const std::string& title) {
  for (wxWindow* top : wxTopLevelWindows) {
    if (top->GetLabel() == wxString::FromUTF8(title)) return FindWebView(top);
  }
  return nullptr;
}

// Pixels of the window's picture that are near this colour.
int64_t PixelsNear(const std::string& picture, unsigned char r, unsigned char g, unsigned char b) {
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(picture), wxBITMAP_TYPE_PNG)) return -1;
  int64_t count = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (std::abs(image.GetRed(x, y) - r) < 24 && std::abs(image.GetGreen(x, y) - g) < 24 &&
          std::abs(image.GetBlue(x, y) - b) < 24) {
        ++count;
      }
    }
  }
  return count;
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
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, SettingsUpdateGuiPicturePath("enhanced_parameters.png")));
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
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, SettingsUpdateGuiPicturePath("folder_chooser.png")));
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
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, SettingsUpdateGuiPicturePath("new_version_notice.png")));
    EXPECT_TRUE(d.UserClick(CDlgSoftwareUpdate::IDC_DOWNLOAD));
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
}

// Enter on the keyboard, the reminder list having the keyboard, is "Fermer": no download, and
// the reminder chosen is stored.
TEST_F(SettingsUpdateGui, EnterOnTheNoticeIsFermer) {
  CDlgSoftwareUpdate dlg;
  dlg.SetProductName("Rimbo");
  dlg.SetVersionText("4.02");
  // Should the key be lost, Escape ends the window after a while, and the test fails.
  bool escaped = false;
  wxTimer lost;
  lost.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    escaped = !dlg.HasEnded();
    if (escaped) dlg.PressEscape();
  });
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_TRUE(d.UserSelect(CDlgSoftwareUpdate::IDC_REMINDER, 1));
    EXPECT_TRUE(d.UserFocus(CDlgSoftwareUpdate::IDC_REMINDER));
    ui::PumpMessages();
    EXPECT_NE(dynamic_cast<wxOwnerDrawnComboBox*>(wxWindow::FindFocus()), nullptr) << "the list has the keys";
    // The key is handled by the window's own loop once the player is done. The pointer rests
    // on the window (a display without window manager gives the keys to the window under it).
    wxUIActionSimulator user;
    const wxRect list = wxWindow::FindFocus()->GetScreenRect();
    EXPECT_TRUE(user.MouseMove(list.x + list.width / 2, list.y + list.height / 2));
    EXPECT_TRUE(user.Char(WXK_RETURN));
    lost.StartOnce(10000);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  lost.Stop();
  EXPECT_FALSE(escaped) << "Enter closed the window";
  EXPECT_EQ(GetSettingString("Updates", "NextRemainder", "<none>").size(), 8u) << "tomorrow";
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
    pictured = ui::wx::SaveWindowPicture(d, SettingsUpdateGuiPicturePath("web_browser.png"));
    // Nothing is pressed: the page's refresh ends the window in its own modal loop (the player
    // returns well before it comes).
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(pictured);
  EXPECT_EQ(dlg.GetChosenLink(), "dwnld://downloads.example.org/rimbo-4.02.zip");
}

// The browser window on the system's web engine: a page laid out by its style sheet, a second
// local page reached by the page's own script and painted by it, an outside link handed to the
// desktop's opener while the window stays on its page, and a download link that ends it.
TEST_F(SettingsUpdateGui, TheBrowserShowsPagesThroughTheWebEngine) {
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  ASSERT_TRUE(wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
      << "the web engine of the system is installed with the program";
  testkit::TempDir bin;
  const std::string opened = (bin / "opened").string();
  testkit::WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > " + opened + "\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const testkit::ScopedEnv opener("PATH", bin.Path().string() + ":" + (path ? path : "/usr/bin:/bin"));
  testkit::TempDir dir;
  // Colours an HTML window without a web engine would not draw: a style sheet, then a script.
  testkit::WriteFile(dir / "notes.html",
                     "<html><head><style>html,body{margin:0;height:100%;background:rgb(0,160,0)}"
                     "</style></head><body><h1>Rimbo 4.02</h1>"
                     "<a id=\"next\" href=\"changes.html\">Changements</a></body></html>");
  testkit::WriteFile(dir / "changes.html",
                     "<html><head><style>html,body{margin:0;height:100%}</style></head><body>"
                     "<p>Corrections</p><script>document.body.style.background='rgb(0,0,200)';"
                     "</script></body></html>");
  const std::string notes = "file://" + platform::FromFsPath(dir / "notes.html");
  const std::string changes = "file://" + platform::FromFsPath(dir / "changes.html");
  CDlgWebBrowser dlg;
  dlg.SetAddress(notes);
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    wxWebView* view = WebViewOfWindow(d.GetWindowText());
    ASSERT_NE(view, nullptr) << "the page is shown by the web engine";
    // Waits, events served, until the window's picture shows enough of the colour.
    const auto shows = [&](const char* picture, unsigned char r, unsigned char g,
                           unsigned char b) {
      const std::string file = SettingsUpdateGuiPicturePath(picture);
      for (int i = 0; i < 200; ++i) {
        ui::PumpMessages();
        std::this_thread::sleep_for(100ms);
        if (ui::wx::SaveWindowPicture(d, file) && PixelsNear(file, r, g, b) > 100000) return true;
      }
      return false;
    };
    EXPECT_TRUE(shows("web_browser_notes.png", 0, 160, 0)) << "the page and its style sheet";
    // The page's link, followed by its own script: a local page, asked first and followed.
    view->RunScript("document.getElementById('next').click();");
    EXPECT_TRUE(shows("web_browser_changes.png", 0, 0, 200)) << "the second page ran its script";
    EXPECT_EQ(d.GetItemText(CDlgWebBrowser::IDC_BROWSER), changes);
    // An outside link: to the desktop's opener with http in front; the window stays.
    view->RunScript("window.location.href='extern://example.org/notes';");
    for (int i = 0; i < 100 && testkit::ReadFile(opened).empty(); ++i) {
      ui::PumpMessages();
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(testkit::ReadFile(opened), "http://example.org/notes\n");
    EXPECT_FALSE(d.HasEnded());
    EXPECT_TRUE(shows("web_browser_changes.png", 0, 0, 200)) << "still on its page";
    // A download link ends the window.
    view->RunScript("window.location.href='dwnld://downloads.example.org/rimbo-4.02.zip';");
    for (int i = 0; i < 100 && !d.HasEnded(); ++i) {
      ui::PumpMessages();
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(d.HasEnded());
    played = true;
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(played);
  EXPECT_EQ(dlg.GetChosenLink(), "dwnld://downloads.example.org/rimbo-4.02.zip");
}
