#include "dialogs/dlg_directories.h"

#include <gtest/gtest.h>

#include <string>

#include "operations/shared_folders.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using D = CDlgDirectories;

class DirectoriesTest : public ::testing::Test {
 protected:
  DirectoriesTest() { g_bLangFR = true; }
  ~DirectoriesTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

std::string Setting(const char* key) { return GetSettingString("SharedDir", key, "<absent>"); }

}  // namespace

TEST_F(DirectoriesTest, ShowsTheFiveFoldersAndWritesAllOfThemOnOk) {
  ASSERT_TRUE(WriteSettingString("SharedDir", "ImpTimesDir", "/srv/temps"));
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Répertoires d'import / export");
    EXPECT_EQ(d.GetItemText(D::IDC_EXP_DISK), "A:");
    EXPECT_EQ(d.GetItemText(D::IDC_EXP_TIMES), "A:");
    EXPECT_EQ(d.GetItemText(D::IDC_IMP_TIMES), "/srv/temps");
    EXPECT_EQ(d.GetItemText(D::IDC_EXP_COUL), "A:");
    EXPECT_EQ(d.GetItemText(D::IDC_IMP_COUL), "A:");
    EXPECT_EQ(d.GetItemText(ui::IDOK), "OK");
    EXPECT_EQ(d.GetItemText(ui::IDCANCEL), "Annuler");
    // Every control lies inside the dialog.
    for (const ui::ControlDesc& c : d.GetTemplate().controls) {
      EXPECT_GE(c.rect.left, 0) << c.text;
      EXPECT_LE(c.rect.right, d.GetTemplate().size.cx) << c.text;
      EXPECT_LE(c.rect.bottom, d.GetTemplate().size.cy) << c.text;
    }
    d.SetItemText(D::IDC_EXP_DISK, "/media/cle");
    d.SetItemText(D::IDC_EXP_COUL, "/srv/couloirs");
    d.PressEnter();
  });
  EditSharedDirectories();
  EXPECT_EQ(Setting("ExpDiskDir"), "/media/cle");
  EXPECT_EQ(Setting("ExpCoulDir"), "/srv/couloirs");
  EXPECT_EQ(Setting("ImpTimesDir"), "/srv/temps");
  // The unchanged ones are written too.
  EXPECT_EQ(Setting("ImpCoulDir"), "A:");
  EXPECT_EQ(Setting("ExpTimesDir"), "A:");
}

TEST_F(DirectoriesTest, CancelWritesNothing) {
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    d.SetItemText(D::IDC_EXP_DISK, "/media/cle");
    d.PressEscape();
  });
  EditSharedDirectories();
  for (const std::string_view key : kSharedDirKeys)
    EXPECT_EQ(Setting(std::string(key).c_str()), "<absent>") << key;
}
