#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/message_box_dialog.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace {

using namespace std::chrono_literals;

// The pictures go to the build folder, where the test runs.
std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

void ExpectPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u) << path;
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

class ControlsWx : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ini = GetCommonDataFolder() + "/Rimbo.ini";
    g_strSettingsPath = m_ini;
    g_strAppTitle = "Rimbo";
  }
  void TearDown() override { g_strSettingsPath.clear(); }

  testkit::DataRoot m_root;
  std::string m_ini;
};

TEST_F(ControlsWx, MessageBoxWithCheckBoxAndCountDown) {
  CMessageBoxDialog box(nullptr,
                        "Le fichier \"résultats.txt\" existe déjà.\nVoulez-vous le remplacer ? "
                        "Les résultats & classements qu'il contient seront perdus.",
                        "", ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION | ui::MBX_REMEMBER_QUESTION,
                        4711);
  box.SetTimeout(9, false);
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    // The first tick relabels the default button.
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return d.GetItemText(ui::IDYES) == "&Oui = 8"; }, 10s));
    const platform::Rect yes = d.GetControlClientRect(ui::IDYES);
    const platform::Rect no = d.GetControlClientRect(ui::IDNO);
    const platform::Rect cancel = d.GetControlClientRect(ui::IDCANCEL);
    EXPECT_EQ(yes.Width(), no.Width()) << "buttons of one size";
    EXPECT_EQ(no.Width(), cancel.Width());
    EXPECT_EQ(yes.top, cancel.top) << "one row";
    const platform::Rect check = d.GetControlClientRect(CMessageBoxDialog::IDC_MBX_REMEMBER);
    EXPECT_LT(check.bottom, yes.top) << "the check box above the buttons";
    // The row is centred in the box.
    const int32_t clientWidth = d.GetWindowRect().Width();
    EXPECT_NEAR(yes.left, clientWidth - cancel.right, 12);
    EXPECT_TRUE(d.UserClick(CMessageBoxDialog::IDC_MBX_REMEMBER));
    ui::wx::WaitUntilShown(d, 10s);
    const std::string picture = PicturePath("message_box_countdown.png");
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, picture));
    ExpectPicture(picture);
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDNO));
  });
  EXPECT_EQ(box.DoModal(), ui::IDNO);
  EXPECT_TRUE(played);
  EXPECT_EQ(GetSettingInt("MessageBoxes", "4711", -1), ui::IDNO);
}

}  // namespace
