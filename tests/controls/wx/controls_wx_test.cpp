#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/balloon_help.h"
#include "controls/message_box_dialog.h"
#include "controls/rich_tooltip.h"
#include "demo_dialog.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/popup.h"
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

// Hands one mouse or key event to a window as the toolkit would.
void SendEvent(wxWindow* w, wxEvent& e) {
  e.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(e);
}

TEST_F(ControlsWx, RefusedFieldBalloonOnTheDemoDialogClosedByAClick) {
  demo::DemoDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  const platform::Rect field = dlg.GetControlClientRect(demo::IDC_DISTANCE);
  ShowControlBalloonText(dlg, "La distance doit être un nombre de kilomètres, par exemple 42.195",
                         demo::IDC_DISTANCE);
  ASSERT_EQ(CBalloonHelp::OpenBalloonCount(), 1u);
  const CBalloonHelp* balloon = CBalloonHelp::Launched().front();
  const ui::Popup& popup = balloon->GetWindow();
  ASSERT_TRUE(ui::wx::WaitUntilShown(popup, 10s));
  // The tip touches the field's top-left corner + (2, 2).
  const platform::Point tip = balloon->GetPlacement().tail[1];
  const platform::Rect at = popup.GetWindowRect();
  const platform::Point anchor = dlg.ClientToScreen({field.left + 2, field.top + 2});
  EXPECT_EQ((platform::Point{at.left + tip.x, at.top + tip.y}), anchor);
  const std::string picture = PicturePath("balloon_refused_field.png");
  EXPECT_TRUE(ui::wx::SaveWindowPicture(popup, picture));
  ExpectPicture(picture);

  // Moving the dialog moves the balloon with it.
  const platform::Rect before = dlg.GetWindowRect();
  dlg.MoveWindow({before.left + 40, before.top + 30, before.right + 40, before.bottom + 30});
  EXPECT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return popup.GetWindowRect().left == at.left + 40; }, 10s));

  // A click anywhere in the program closes it.
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  SendEvent(ui::wx::WxWindowOf(&dlg), click);
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([] { return CBalloonHelp::OpenBalloonCount() == 0; }, 10s));
  dlg.DestroyWindow();
}

TEST_F(ControlsWx, PrintColumnsRichTip) {
  demo::DemoDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  CRichToolTipCtrl tip;
  tip.SetDisplayTime(20000);
  const std::string text =
      "{\\rtf1\\ansi{\\colortbl;\\red192\\green0\\blue0;}\\pard\\qc\\b Mise en page des "
      "colonnes\\b0\\par\\pard Chaque ligne d\\'e9crit une colonne : \\i titre\\i0 , "
      "\\i largeur\\i0  et \\i alignement\\i0 .\\par\\cf1 Les colonnes vides ne sont pas "
      "imprim\\'e9es.\\cf0\\par}";
  const platform::Rect r = dlg.GetWindowRect();
  ASSERT_TRUE(tip.ShowTip(text, {r.left + 40, r.top + 60}, &dlg));
  ASSERT_TRUE(ui::wx::WaitUntilShown(tip.GetWindow(), 10s));
  EXPECT_LE(tip.GetWindowRect().Width(), ui::GetScreenRect().Width() / 2 + 12);
  EXPECT_EQ(tip.GetText().paragraphs.size(), 3u);
  const std::string picture = PicturePath("rich_tip_print_columns.png");
  EXPECT_TRUE(ui::wx::SaveWindowPicture(tip.GetWindow(), picture));
  ExpectPicture(picture);
  tip.HideTip();
  dlg.DestroyWindow();
}

}  // namespace
