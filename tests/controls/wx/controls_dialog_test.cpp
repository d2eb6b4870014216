#include <gtest/gtest.h>

#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>

#include "../controls_fixture.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace {

using namespace std::chrono_literals;

ui::Picture Square(uint32_t argb) {
  ui::Picture p;
  p.width = p.height = 16;
  p.argb.assign(256, argb);
  return p;
}

template <typename T>
T* Widget(ui::Dialog& d, int32_t id) {
  auto* peer = dynamic_cast<ui::wx::WxPeer*>(d.GetPeer());
  return peer ? dynamic_cast<T*>(peer->GetWxWindow()->FindWindow(id)) : nullptr;
}

// Every control class on real widgets: the rules run in the system's code, the looks are
// the toolkit's.
TEST(WxControls, DemoDialogWithEveryControl) {
  ctltest::ControlsDialog dlg;
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    auto& c = static_cast<ctltest::ControlsDialog&>(d);
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    c.city.AddCandidate("Paris");
    c.city.AddCandidate("parc");
    c.button.SetIcons(Square(0xFFCC0000), Square(0xFF0000CC));
    c.button.SetTooltipText("Choisir la couleur");
    c.heading.SetFontBold(true).SetFontSize(14).SetTextColor(ui::Rgb(255, 255, 0));
    c.heading.SetBkColor(ui::Rgb(0, 0, 0)).SetLink(true, false);
    c.swatch.SetColor(ui::Rgb(0, 128, 255));
    c.log.SetBkColor(ui::Rgb(255, 255, 224));
    c.file.SetIcon(Square(0xFF008800));
    c.file.SetIconTooltip("Rechercher...");
    c.file.SetIconAction(ICON_ACTION_EMPTY);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
      d.AddString(ctltest::IDC_FILES, name);
    }
    c.files.AddSeparator(1);
    c.files.AddSeparator(-1);
    ui::PumpMessages();

    // Typing "p" into the real edit completes it.
    auto* city = Widget<wxTextCtrl>(d, ctltest::IDC_CITY);
    ASSERT_NE(city, nullptr);
    city->SetFocus();
    city->WriteText("p");
    ui::PumpMessages();
    EXPECT_EQ(d.GetItemText(ctltest::IDC_CITY), "Paris");
    EXPECT_EQ(city->GetValue(), "Paris");
    long from = 0;
    long to = 0;
    city->GetSelection(&from, &to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 5);

    // A link label tells the dialog.
    EXPECT_TRUE(d.UserClick(ctltest::IDC_HEADING));
    EXPECT_EQ(c.heard.back(), "label");
    // The icon empties its edit.
    d.SetItemText(ctltest::IDC_FILE, "banner.jpg");
    EXPECT_TRUE(d.UserClickIcon(ctltest::IDC_FILE));
    EXPECT_EQ(Widget<wxTextCtrl>(d, ctltest::IDC_FILE)->GetValue(), "");

    auto* files = Widget<wxOwnerDrawnComboBox>(d, ctltest::IDC_FILES);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->GetCount(), 5u);
    EXPECT_TRUE(d.UserSelect(ctltest::IDC_FILES, 2));
    EXPECT_EQ(files->GetSelection(), 2);
    files->Popup();
    ui::PumpMessages();
    std::string picture = (std::filesystem::current_path() / "wx_controls_dialog.png").string();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, picture));
    files->Dismiss();
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(played);
}

}  // namespace
