// The server list on a real display: the button beside the list shows and hides the server's
// fields, and the window follows, narrower without them and as wide as before with them.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <string>

#include "federation/dlg_ftp_servers.h"
#include "services/globals.h"
#include "services/paths.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace {

using namespace std::chrono_literals;
using D = CDlgFtpServers;

// Clicks the middle of a control with the left button of the real pointer.
void PointerClick(const ui::Dialog& d, int32_t id) {
  const platform::Rect r = d.GetControlClientRect(id);
  const platform::Point screen = d.ClientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  wxUIActionSimulator user;
  EXPECT_TRUE(user.MouseMove(screen.x, screen.y));
  ui::PumpMessages();
  EXPECT_TRUE(user.MouseClick());
}

// The window's width on screen once it stopped changing for a while.
int SettledWidth(const wxWindow* w) {
  int last = -1;
  auto since = std::chrono::steady_clock::now();
  ui::wx::ProcessEventsUntil(
      [&] {
        const int now = w->GetSize().x;
        if (now != last) {
          last = now;
          since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since > 300ms;
      },
      5s);
  return last;
}

}  // namespace

TEST(FtpServersGui, PanelButtonNarrowsAndWidensTheWindow) {
  testkit::DataRoot root;
  g_bLangFR = true;
  testkit::WriteFile(GetFtpServersFile(), "Alpha\th1\tu\tp\td\r\n");
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    const wxWindow* window = ui::wx::WxWindowOf(&d);
    ASSERT_NE(window, nullptr);
    const int atOpening = SettledWidth(window);
    ASSERT_FALSE(d.IsItemVisible(D::IDC_PANEL_FRAME)) << "the fields are hidden at opening";
    EXPECT_EQ(d.GetItemText(D::IDC_PANEL), ">>");

    PointerClick(d, D::IDC_PANEL);
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return d.IsItemVisible(D::IDC_PANEL_FRAME); }, 10s));
    EXPECT_EQ(d.GetItemText(D::IDC_PANEL), "<<");
    const int wide = SettledWidth(window);
    EXPECT_GT(wide, atOpening) << "the fields need room beside the list";
    // The fields' frame lies wholly inside the window.
    const platform::Rect frame = d.GetControlClientRect(D::IDC_PANEL_FRAME);
    EXPECT_LE(frame.right, window->GetClientSize().x);

    PointerClick(d, D::IDC_PANEL);
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return !d.IsItemVisible(D::IDC_PANEL_FRAME); }, 10s));
    EXPECT_EQ(d.GetItemText(D::IDC_PANEL), ">>");
    const int narrow = SettledWidth(window);
    EXPECT_LT(narrow, wide) << "hiding the fields narrows the window";
    EXPECT_EQ(narrow, atOpening);
    // The list and its buttons keep their room.
    const platform::Rect ok = d.GetControlClientRect(ui::IDCANCEL);
    EXPECT_LE(ok.right, window->GetClientSize().x);

    PointerClick(d, D::IDC_PANEL);
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return d.IsItemVisible(D::IDC_PANEL_FRAME); }, 10s));
    EXPECT_EQ(SettledWidth(window), wide) << "as wide as before";
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  D dlg;
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(played);
}
