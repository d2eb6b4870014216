#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <string>

#include "ui/dialog.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

// The keyboard of a dialog on a real display, keys typed as the user types them: a program's
// own focus call (a window that refreshes its controls after some work of its own) leaves the
// digits being typed where they are, while the Tab key, and a program that asks for it, select
// the text of the edit reached. (The display is started by the environment of
// wx_backend_test.cpp.)

namespace {

using namespace std::chrono_literals;

constexpr int32_t IDC_BIB = 300;
constexpr int32_t IDC_TIME = 301;

ui::DialogTemplate EntryTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = 9102;
  t.caption = "Arrivées";
  t.size = {200, 80};
  t.controls = {
      {ControlKind::Edit, IDC_BIB, "", 0, 0, 0, 1, 1, {}},
      {ControlKind::Edit, IDC_TIME, "", 0, 1, 0, 1, 1, {}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 0, 1, 1, {}},
  };
  return t;
}

class WxDialogFocus : public ::testing::Test {
 protected:
  WxDialogFocus() : dlg(EntryTemplate()) {}
  void SetUp() override {
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  }
  ~WxDialogFocus() override { dlg.DestroyWindow(); }

  // The dialog given the keyboard of the display (without a window manager it follows the
  // pointer), the bib edit the keyboard of the dialog; false on the deadline.
  bool FocusBib() {
    wxWindow* window = ui::wx::WxWindowOf(&dlg);
    if (window == nullptr || !dlg.UserFocus(IDC_BIB)) return false;
    wxWindow* bib = window->FindWindow(IDC_BIB);
    const wxRect box = bib->GetScreenRect();
    return user.MouseMove(box.x + box.width / 2, box.y + box.height / 2) &&
           ui::wx::ProcessEventsUntil([&] { return bib->HasFocus(); }, 5s);
  }

  // A key typed, then the events handled until edit `id` reads `text`; false on the deadline.
  bool Type(int key, int32_t id, const std::string& text) {
    return user.Char(key) &&
           ui::wx::ProcessEventsUntil([&] { return dlg.GetItemText(id) == text; }, 5s);
  }

  ui::Dialog dlg;
  wxUIActionSimulator user;
};

}  // namespace

// "12" typed into the bib edit, then the program's own focus calls, then "3".
TEST_F(WxDialogFocus, TheProgramsFocusCallKeepsTheDigitsBeingTyped) {
  struct Case {
    const char* why;
    std::function<void(ui::Dialog&)> between;
    const char* bib;
  };
  const Case kCases[] = {
      {"the focus given to the edit that has it", [](ui::Dialog& d) { d.SetFocusItem(IDC_BIB); },
       "123"},
      {"the focus given to the other edit and back",
       [](ui::Dialog& d) {
         d.SetFocusItem(IDC_TIME);
         d.SetFocusItem(IDC_BIB);
       },
       "123"},
      {"the text selected as the program asks",
       [](ui::Dialog& d) {
         d.SetFocusItem(IDC_BIB);
         d.SetEditSel(IDC_BIB, 0, -1);
       },
       "3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    dlg.SetItemText(IDC_BIB, "");
    ASSERT_TRUE(FocusBib());
    ASSERT_TRUE(Type('1', IDC_BIB, "1"));
    ASSERT_TRUE(Type('2', IDC_BIB, "12"));
    c.between(dlg);
    ui::PumpMessages();
    ASSERT_TRUE(user.Char('3'));
    ui::wx::ProcessEventsUntil([&] { return dlg.GetItemText(IDC_BIB).find('3') != std::string::npos; },
                               5s);
    EXPECT_EQ(dlg.GetItemText(IDC_BIB), c.bib);
  }
}

// Tab from the bib edit reaches the time edit with its text selected: the next key replaces it.
TEST_F(WxDialogFocus, TabSelectsTheTextOfTheEditReached) {
  dlg.SetItemText(IDC_TIME, "10:00");
  ASSERT_TRUE(FocusBib());
  ASSERT_TRUE(Type('7', IDC_BIB, "7"));
  ASSERT_TRUE(user.Char(WXK_TAB));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return dlg.GetFocusItem() == IDC_TIME; }, 5s));
  EXPECT_TRUE(Type('9', IDC_TIME, "9")) << dlg.GetItemText(IDC_TIME);
  EXPECT_EQ(dlg.GetItemText(IDC_BIB), "7");
}
