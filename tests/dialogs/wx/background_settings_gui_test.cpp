// The background export settings on a real display, opened by its command as rimbo32 opens it:
// the server list behind its "..." button, the competition's activation clicked with the real
// pointer, and the menu's switch checked once the dialog is confirmed.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/program_commands.h"
#include "app/program_dialogs.h"
#include "dialogs/dlg_background_export.h"
#include "document/rimbo_doc.h"
#include "federation/dlg_ftp_servers.h"
#include "operations/settings_commands.h"
#include "services/globals.h"
#include "services/paths.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;
using E = CDlgBackgroundExportParam;

// Pictures go to the folder the test is run from, not to the temporary data root.
std::string BackgroundSettingsGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// Clicks the middle of a control with the left button of the real pointer.
void BackgroundSettingsGuiPointerClick(const ui::Dialog& d, int32_t id) {
  // The control's rectangle is in client coordinates while the simulated pointer works on the
  // screen, hence the conversion of the middle point.
  const platform::Rect r = d.GetControlClientRect(id);
  const platform::Point screen = d.ClientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  wxUIActionSimulator user;
  EXPECT_TRUE(user.MouseMove(screen.x, screen.y));
  // Lets the window handle the move before the button goes down.
  ui::PumpMessages();
  EXPECT_TRUE(user.MouseClick());
}

}  // namespace

TEST(BackgroundSettingsGui, CtrlF3DialogItsServerListAndTheSwitch) {
  testkit::DataRoot root;
  g_bLangFR = true;
  // Written before the dialog opens, so that the list behind the "..." button has a server to
  // show.
  testkit::WriteFile(GetFtpServersFile(), "Résultats\tftp.example.org\tu\tp\t/live\r\n");
  CRimboDoc doc;
  doc.m_strBgExportPath = "/tmp/live-results.txt";
  doc.m_bBgExportActive = 0;
  InstallProgramDialogs(doc);
  g_pCurrentDoc = &doc;
  const CommandTable table = BuildProgramCommands();
  const CommandRow* settings = FindCommandRow(table, ID_BACKGROUND_EXPORT_SETTINGS);
  const CommandRow* toggle = FindCommandRow(table, ID_BACKGROUND_EXPORT_ACTIVE);
  ASSERT_TRUE(settings && toggle);
  EXPECT_FALSE(toggle->checked());

  // An ASSERT that fails inside a player leaves only that player, so these flags tell the test
  // whether each one got far enough.
  bool servers = false;
  bool played = false;
  // Queued before the command runs, because the handler called below opens the dialog that this
  // player acts on.
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ASSERT_EQ(d.GetTemplate().id, E::IDD);
    EXPECT_EQ(d.GetWindowText(), "Paramètrage de l'export en tâche de fond");
    EXPECT_TRUE(ui::wx::SaveWindowPicture(
        d, BackgroundSettingsGuiPicturePath("background_export_settings.png")));

    // The second player has to be waiting before the click that opens the server list.
    ui::wx::QueueDialogPlayer([&](ui::Dialog& list) {
      ASSERT_TRUE(ui::wx::WaitUntilShown(list, 10s));
      EXPECT_EQ(list.GetWindowText(), "Serveurs  FTP");
      EXPECT_TRUE(ui::wx::SaveWindowPicture(
          list, BackgroundSettingsGuiPicturePath("background_export_servers.png")));
      servers = true;
      EXPECT_TRUE(list.UserClick(ui::IDCANCEL));
    });
    BackgroundSettingsGuiPointerClick(d, E::IDC_FTP_SERVERS);
    // The simulated click only sends input; the list opens and its player runs while events are
    // processed here.
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return servers; }, 20s));

    BackgroundSettingsGuiPointerClick(d, E::IDC_ACTIVE_COMPETITION);
    // Waits for the box to be checked before clicking OK, so that the dialog is not confirmed with
    // the old state.
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return d.GetCheck(E::IDC_ACTIVE_COMPETITION) == 1; }, 10s));
    played = true;
    BackgroundSettingsGuiPointerClick(d, ui::IDOK);
  });
  // The checks below read the document and the switch after the dialog has been confirmed.
  settings->handler();
  EXPECT_TRUE(played);
  EXPECT_TRUE(servers);
  EXPECT_EQ(doc.m_bBgExportActive, 1);
  EXPECT_TRUE(toggle->enabled());
  EXPECT_TRUE(toggle->checked()) << "the switch shows the export on";
  // The global points at a local document and must be cleared before that document is destroyed.
  g_pCurrentDoc = nullptr;
}
