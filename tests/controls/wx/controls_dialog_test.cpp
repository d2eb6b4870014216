#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../controls_fixture.h"
#include "dialog_checks.h"
#include "ui/wx/wx_backend.h"
#include "ui/services.h"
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

// Whether every control lies inside the client area: the toolkit applies new fonts a moment
// after they are set, and the dialog grows then.
bool ControlsInside(const ui::Dialog& d) {
  const platform::Size client = d.GetClientSize();
  for (const ui::ControlState& c : d.GetControls()) {
    if (c.desc.id == -1 || !c.visible) continue;
    const platform::Rect r = d.GetControlClientRect(c.desc.id);
    if (r.right > client.cx || r.bottom > client.cy) return false;
  }
  return true;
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
    // The bigger heading and the edit's icon made controls grow: the dialog grew with them.
    EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return ControlsInside(d); }, 5s));
    ExpectControlsInsideAndApart(d);
    // The edit's picture is inside the edit's right end.
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    const std::string shot = (std::filesystem::current_path() / "wx_icon_edit.png").string();
    ASSERT_TRUE(ui::wx::SaveWindowPicture(d, shot));
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG));
    const platform::Rect edit = d.GetControlClientRect(ctltest::IDC_FILE);
    int green = 0;
    for (int y = edit.top; y < edit.bottom; ++y) {
      for (int x = edit.left + edit.Width() / 2; x < edit.right; ++x) {
        if (image.GetRed(x, y) < 60 && image.GetGreen(x, y) > 100 && image.GetBlue(x, y) < 60) {
          ++green;
        }
      }
    }
    EXPECT_GT(green, 16 * 16 / 2) << "the 16 x 16 green picture in the edit's right half";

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
    // The list that drops down shows every item at least one line of text high.
    ASSERT_NE(files->GetPopupWindow(), nullptr);
    EXPECT_GE(files->GetPopupWindow()->GetSize().y,
              static_cast<int>(files->GetCount()) * files->GetCharHeight());
    std::string picture = (std::filesystem::current_path() / "wx_controls_dialog.png").string();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, picture));
    files->Dismiss();
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(played);
}

// Labels and edits that grow once the dialog is on screen: a big font, a longer text.
TEST(WxControls, DialogGrowsWithItsControls) {
  ctltest::ControlsDialog dlg;
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    auto& c = static_cast<ctltest::ControlsDialog&>(d);
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ExpectControlsInsideAndApart(d);
    const platform::Rect before = d.GetWindowRect();
    c.heading.SetFontBold(true).SetFontSize(28);
    d.SetItemText(ctltest::IDC_HEADING, "Résultats du semi-marathon de Quimper");
    // The toolkit applies the new font once the round of changes is over.
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return d.GetWindowRect().Height() > before.Height(); }, 5s));
    ui::PumpMessages();
    ExpectControlsInsideAndApart(d);
    const platform::Rect after = d.GetWindowRect();
    EXPECT_GT(after.Width(), before.Width());
    EXPECT_GT(after.Height(), before.Height());
    const platform::Rect work = ui::GetWorkArea();
    EXPECT_LE(after.Width(), work.Width());
    EXPECT_LE(after.Height(), work.Height());
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(played);
}

}  // namespace
