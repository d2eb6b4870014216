#include "ui/wx/wx_backend.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo_dialog.h"
#include "services/monitors.h"
#include "testkit/testkit.h"
#include "ui/document_window.h"
#include "ui/frame.h"
#include "ui/services.h"
#include "ui/wx/wx_date_picker.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_list.h"

namespace {

using namespace std::chrono_literals;

// wxWidgets starts once for the whole test program, on the main thread.
class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "ui_wx_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(ui::wx::Initialize(argc, argv)) << "no display: run under xvfb-run";
    EXPECT_TRUE(ui::wx::DisableAnimations());
  }
  void TearDown() override { ui::wx::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const g_wx =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// The PNG pictures go to the build folder, where the test runs.
std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// A picture that shows something: a PNG of more than one colour.
void ExpectPicture(const std::string& path) {
  const std::string bytes = testkit::ReadFile(path);
  ASSERT_GT(bytes.size(), 1000u) << path;
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(WxDialog, DemoDialogDrivenThroughTheLayer) {
  demo::DemoDialog dlg;
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_TRUE(d.IsOpen());
    EXPECT_EQ(d.GetItemText(demo::IDC_NAME), "Marathon");
    EXPECT_FALSE(d.UserClick(demo::IDC_RELAY_PARAMS));
    EXPECT_TRUE(d.UserClick(demo::IDC_RELAY));
    EXPECT_TRUE(d.IsItemEnabled(demo::IDC_RELAY_PARAMS));
    EXPECT_TRUE(d.UserClick(demo::IDC_IGNORE));
    EXPECT_TRUE(d.UserClick(demo::IDC_NOCREATE));
    EXPECT_TRUE(d.UserSelect(demo::IDC_CATEGORY, 1));
    EXPECT_EQ(d.GetItemText(demo::IDC_CATEGORY_LABEL), "V1");
    EXPECT_TRUE(d.UserSetPos(demo::IDC_LAPS, 5));
    EXPECT_EQ(d.GetPos(demo::IDC_PROGRESS), 50);
    // Nested modal dialog, played by the next queued player.
    EXPECT_TRUE(d.UserClick(demo::IDC_PROMPT_BUTTON));
    EXPECT_EQ(d.GetItemText(demo::IDC_NAME), "10 km de Genève");

    // The virtual list shows 60,000 rows through the real widget.
    ui::ListControl& list = d.GetList(demo::IDC_RUNNERS);
    EXPECT_EQ(list.GetItemCount(), demo::DemoDialog::kRunnerRows);
    list.SelectRow(59999);
    list.SetFocusedRow(59999);
    list.EnsureVisible(59999);
    ui::PumpMessages();
    EXPECT_GT(list.GetCountPerPage(), 0);
    EXPECT_GE(list.GetTopRow(), 59999 - list.GetCountPerPage());
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{59999}));

    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    std::string picture = PicturePath("wx_demo_dialog.png");
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, picture));
    ExpectPicture(picture);
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  ui::wx::QueueDialogPlayer([](ui::Dialog& prompt) {
    EXPECT_EQ(prompt.GetItemText(demo::IDC_PROMPT_EDIT), "Marathon");
    EXPECT_TRUE(prompt.UserType(demo::IDC_PROMPT_EDIT, "10 km de Genève"));
    EXPECT_TRUE(prompt.PressEnter());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(played);
  EXPECT_EQ(dlg.name, "10 km de Genève");
  EXPECT_EQ(dlg.kind, 1);
  EXPECT_FALSE(dlg.IsOpen());
}

// A picture (under GTK a widget without a window of its own, which hears no enter or leave
// event), a button (a window of its own) and free room around them.
class PointerDialog : public ui::Dialog {
 public:
  static constexpr int32_t kPicture = 10;
  static constexpr int32_t kButton = 11;
  PointerDialog() : ui::Dialog(Template()) {}
  std::vector<std::string> heard;
  std::optional<platform::Point> menuAt;

 protected:
  bool OnInitDialog() override {
    ui::ControlLook look = GetControlLook(kPicture);
    look.picture = Solid(32, 0xFF2060C0);
    SetControlLook(kPicture, look);
    for (const auto& [id, name] : {std::pair{kPicture, "picture"}, std::pair{kButton, "button"}}) {
      AddHoverWatcher(id, [this, name = std::string(name)](bool inside, platform::Point) {
        heard.push_back((inside ? "over " : "left ") + name);
      });
    }
    return true;
  }
  void OnContextMenu(platform::Point at) override { menuAt = at; }

 public:
  static ui::Picture Solid(int32_t side, uint32_t argb) {
    ui::Picture p;
    p.width = side;
    p.height = side;
    p.argb.assign(static_cast<size_t>(side * side), argb);
    return p;
  }

 private:
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.id = 9001;
    t.caption = "Pointer";
    t.size = {260, 140};
    t.controls = {
        {ui::ControlKind::Picture, kPicture, "", 0, 0, 0, 1, 1, {10, 10, 30, 30}},
        {ui::ControlKind::PushButton, kButton, "Bouton", 0, 0, 1, 1, 1, {60, 10, 110, 24}},
    };
    return t;
  }
};

// The window shows its icon; the pointer coming over a control and leaving it reaches the
// dialog, for the picture as for the button; the right button anywhere opens the window's menu.
TEST(WxDialog, TheIconThePointerAndTheRightButtonReachTheDialog) {
  PointerDialog dlg;
  dlg.SetIcon(PointerDialog::Solid(32, 0xFFC02020));
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    auto* window = dynamic_cast<wxTopLevelWindow*>(ui::wx::WxWindowOf(&d));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->GetIcon().IsOk());
    EXPECT_EQ(window->GetIcon().GetWidth(), 32);

    auto centre = [&](int32_t id) {
      const platform::Rect r = d.GetControlClientRect(id);
      const platform::Point p = d.ClientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      return wxPoint(p.x, p.y);
    };
    const platform::Size client = d.GetClientSize();
    const platform::Point freeRoom = d.ClientToScreen({client.cx - 6, client.cy - 6});
    const wxRect outside = window->GetScreenRect();
    wxUIActionSimulator user;
    // The pointer starts outside the window, over no control.
    ASSERT_TRUE(user.MouseMove(wxPoint(outside.GetRight() + 40, outside.GetBottom() + 40)));
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return dlg.heard.empty() || dlg.heard.back().rfind("left ", 0) == 0; }, 5s));
    dlg.heard.clear();
    const struct {
      wxPoint to;
      std::vector<std::string> heard;
      const char* why;
    } moves[] = {
        {centre(PointerDialog::kPicture), {"over picture"}, "onto the picture"},
        {wxPoint(freeRoom.x, freeRoom.y), {"over picture", "left picture"}, "onto free room"},
        {centre(PointerDialog::kButton),
         {"over picture", "left picture", "over button"},
         "onto the button"},
        {wxPoint(outside.GetRight() + 40, outside.GetBottom() + 40),
         {"over picture", "left picture", "over button", "left button"},
         "out of the window"},
    };
    for (const auto& move : moves) {
      SCOPED_TRACE(move.why);
      ASSERT_TRUE(user.MouseMove(move.to));
      EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return dlg.heard == move.heard; }, 5s))
          << ::testing::PrintToString(dlg.heard);
    }

    ASSERT_TRUE(user.MouseMove(wxPoint(freeRoom.x, freeRoom.y)));
    ui::PumpMessages();
    ASSERT_TRUE(user.MouseClick(wxMOUSE_BTN_RIGHT));
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return dlg.menuAt.has_value(); }, 5s));
    EXPECT_NEAR(dlg.menuAt->x, freeRoom.x, 2);
    EXPECT_NEAR(dlg.menuAt->y, freeRoom.y, 2);
    played = true;
    EXPECT_TRUE(d.PressEscape());
  });
  dlg.DoModal();
  EXPECT_TRUE(played);
}

// The date box shows its date day first whatever the display's locale (here the "C" one, whose
// dates are month first), and a date typed day first is read day first.
TEST(WxDialog, DatesShowAndReadDayFirst) {
  demo::DemoDialog dlg;
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ui::wx::DayFirstDatePicker* box = nullptr;
    for (wxWindow* w = ui::wx::WxWindowOf(&d); w != nullptr && box == nullptr;) {
      wxWindowList pending = w->GetChildren();
      w = nullptr;
      while (!pending.empty() && box == nullptr) {
        wxWindow* child = pending.front();
        pending.pop_front();
        box = dynamic_cast<ui::wx::DayFirstDatePicker*>(child);
        for (wxWindow* inner : child->GetChildren()) pending.push_back(inner);
      }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetValue(), "17/05/2026") << "17 May 2026";
    // Typed as the timekeeper types it: the field clicked, its text replaced, Enter.
    wxTextCtrl* field = box->GetTextCtrl();
    ASSERT_NE(field, nullptr);
    const wxPoint middle =
        field->ClientToScreen(wxPoint(field->GetSize().x / 2, field->GetSize().y / 2));
    wxUIActionSimulator user;
    EXPECT_TRUE(user.MouseMove(middle));
    ui::PumpMessages();
    EXPECT_TRUE(user.MouseClick());
    EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return field->HasFocus(); }, 5s));
    field->SelectAll();
    EXPECT_TRUE(user.Text("03/04/2026"));
    EXPECT_TRUE(user.Char(WXK_RETURN));
    EXPECT_TRUE(
        ui::wx::ProcessEventsUntil([&] { return d.GetDateTime(demo::IDC_DATE).month == 4; }, 5s));
    const platform::LocalTime date = d.GetDateTime(demo::IDC_DATE);
    EXPECT_EQ(date.day, 3);
    EXPECT_EQ(date.month, 4) << "3 April, not 4 March";
    EXPECT_EQ(date.year, 2026);
    // A text that is no date gives the date back.
    field->ChangeValue("31/02/2026");
    EXPECT_TRUE(user.Char(WXK_RETURN));
    ui::PumpMessages();
    EXPECT_EQ(box->GetValue(), "03/04/2026");
    EXPECT_EQ(d.GetDateTime(demo::IDC_DATE).day, 3);
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  dlg.DoModal();
  EXPECT_TRUE(played);
}

TEST(WxDialog, CancelCodeAndModelessDialog) {
  demo::DemoDialog modal;
  ui::wx::QueueDialogPlayer([](ui::Dialog& d) { d.PressEscape(); });
  EXPECT_EQ(modal.DoModal(), ui::IDCANCEL);

  demo::DemoDialog modeless;
  ASSERT_TRUE(modeless.Create());
  EXPECT_TRUE(ui::wx::WaitUntilShown(modeless, 10s));
  modeless.SetPasswordMode(demo::IDC_PASSWORD, false);
  modeless.SetItemText(demo::IDC_PASSWORD, "visible");
  EXPECT_EQ(modeless.GetItemText(demo::IDC_PASSWORD), "visible");
  modeless.DestroyWindow();
  EXPECT_FALSE(modeless.IsOpen());
}

TEST(WxDialog, ToolWindowHiddenShownTopmostAndOpacity) {
  demo::DemoDialog tool;
  ASSERT_TRUE(tool.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(tool, 10s));
  wxWindow* w = ui::wx::WxWindowOf(&tool);
  ASSERT_NE(w, nullptr);
  tool.ShowWindow(false);
  EXPECT_FALSE(tool.IsWindowVisible());
  EXPECT_FALSE(w->IsShown());
  tool.ShowWindow(true);
  EXPECT_TRUE(tool.IsWindowVisible());
  EXPECT_TRUE(w->IsShown());
  tool.SetTopmost(true);
  EXPECT_TRUE(w->HasFlag(wxSTAY_ON_TOP));
  tool.SetTopmost(false);
  EXPECT_FALSE(w->HasFlag(wxSTAY_ON_TOP));
  // Without a compositing window manager the window stays opaque; the dialog keeps the value.
  tool.SetOpacity(128);
  EXPECT_EQ(tool.GetOpacity(), 128);
  EXPECT_TRUE(w->IsShown());
  tool.DestroyWindow();
}

// A station-like dialog: a centred title over the whole width, a right-aligned label beside an
// edit, a centred status line below; its own white background.
ui::DialogTemplate LabelledTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = 9001;
  t.caption = "Labels";
  t.size = {200, 80};
  t.backColor = ui::Rgb(255, 255, 255);
  t.controls = {
      {ControlKind::Static, 1001, "Title", ui::CS_CENTER, 0, 0, 2, 1, {}},
      {ControlKind::Static, 1002, "A rather long label :", ui::CS_RIGHT, 1, 0, 1, 1, {}},
      {ControlKind::Edit, 1003, "", 0, 1, 1, 1, 1, {}},
      {ControlKind::Static, 1004, "", ui::CS_CENTER | ui::CS_MULTILINE, 2, 0, 2, 1, {}},
  };
  return t;
}

TEST(WxDialog, LabelsStandWhereTheirTextIsAlignedAndGrowTheDialog) {
  ui::Dialog dlg(LabelledTemplate());
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  wxWindow* window = ui::wx::WxWindowOf(&dlg);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetBackgroundColour(), *wxWHITE);
  const auto rect = [&](int id) {
    wxWindow* w = window->FindWindow(id);
    return w != nullptr ? w->GetRect() : wxRect();
  };
  const auto middle = [](const wxRect& r) { return r.x + r.width / 2; };
  const int client = window->GetClientSize().x;
  // The centred title in the middle of the dialog; the right-aligned label against the edit.
  EXPECT_NEAR(middle(rect(1001)), client / 2, 2);
  EXPECT_NEAR(rect(1002).GetRight(), rect(1003).x - 1, 10);

  // A status of two lines longer than anything else: the dialog grows to show all of it.
  const std::string longer = "Printing done for runner number 12\nJEANNE DUPONT-LAMBERT";
  dlg.SetItemText(1004, longer);
  for (int i = 0; i < 10; ++i) {
    ui::PumpMessages();
    std::this_thread::sleep_for(10ms);
  }
  wxWindow* status = window->FindWindow(1004);
  ASSERT_NE(status, nullptr);
  const wxSize best = status->GetBestSize();
  const wxRect grown = status->GetRect();
  EXPECT_GE(grown.width, best.x);
  EXPECT_GE(grown.height, best.y);
  EXPECT_GE(grown.height, 2 * rect(1001).height - 2) << "both lines shown";
  const wxSize area = window->GetClientSize();
  EXPECT_GE(grown.x, 0);
  EXPECT_LE(grown.GetRight(), area.x);
  EXPECT_LE(grown.GetBottom(), area.y);
  EXPECT_NEAR(middle(rect(1001)), area.x / 2, 2) << "the title stays in the middle";

  // A shorter status keeps the line's room: its text stays centred in the dialog.
  dlg.SetItemText(1004, "OK");
  ui::PumpMessages();
  EXPECT_EQ(status->GetRect(), grown);
  EXPECT_NEAR(middle(status->GetRect()), area.x / 2, 2);
  dlg.DestroyWindow();
}

// A bib box as the timing program uses it: once a time is taken the box is emptied and its text
// selected, and the toolkit selects again a moment later. The next bib's keys may come first:
// they stay in the order typed ("2" then "5" is 25, never 52). With no key typed meanwhile the
// selection holds, and the next key replaces the text.
TEST(WxDialog, KeysTypedBeforeTheLateSelectionStayInTheirOrder) {
  constexpr int32_t kBib = 1001;
  ui::DialogTemplate t;
  t.id = 9102;
  t.caption = "Dossard";
  t.size = {120, 40};
  t.controls = {{ui::ControlKind::Edit, kBib, "", 0, 0, 0, 1, 1, {}},
                {ui::ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 0, 1, 1, {}}};
  ui::Dialog dlg(t);
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  wxWindow* window = ui::wx::WxWindowOf(&dlg);
  ASSERT_NE(window, nullptr);
  auto* edit = dynamic_cast<wxTextCtrl*>(window->FindWindow(kBib));
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  const auto settle = [] {
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      ui::PumpMessages();
    }
  };
  struct Case {
    const char* why;
    const char* left;        // the text the box is given with its selection
    const char* typedEarly;  // keys handled before the late selection runs
    const char* typedLater;
    const char* shown;
  };
  const Case kCases[] = {
      {"a bib typed at once after the time", "", "2", "5", "25"},
      {"two keys at once", "", "25", "0", "250"},
      {"a refused bib left selected, typed over", "12", "", "5", "5"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    edit->ChangeValue("7");
    settle();
    dlg.SetItemText(kBib, c.left);
    dlg.SetEditSel(kBib, 0, -1);
    // A key replaces the selection at the caret, as the toolkit inserts it.
    for (const char* key = c.typedEarly; *key; ++key) edit->WriteText(wxString(*key));
    settle();
    for (const char* key = c.typedLater; *key; ++key) edit->WriteText(wxString(*key));
    settle();
    EXPECT_EQ(ui::wx::FromWx(edit->GetValue()), c.shown);
    EXPECT_EQ(edit->GetInsertionPoint(), static_cast<long>(std::string(c.shown).size()));
    EXPECT_EQ(dlg.GetItemText(kBib), c.shown);
  }
  dlg.DestroyWindow();
}

TEST(WxServices, SystemColoursComeFromTheTheme) {
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  EXPECT_EQ(ui::GetSysColor(ui::SysColor::WindowText),
            ui::Rgb(text.Red(), text.Green(), text.Blue()));
  EXPECT_NE(ui::GetSysColor(ui::SysColor::Window), ui::GetSysColor(ui::SysColor::WindowText));
}

TEST(WxServices, PressesReachTheInputHookAfterTheirWindow) {
  demo::DemoDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
  wxWindow* w = ui::wx::WxWindowOf(&dlg);
  ASSERT_NE(w, nullptr);
  std::vector<uint32_t> seen;
  ui::SetInputHook([&](uint32_t message) { seen.push_back(message); });

  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = 'A';
  wxKeyEvent altKey(wxEVT_KEY_DOWN);
  altKey.m_keyCode = 'F';
  altKey.SetAltDown(true);
  wxMouseEvent move(wxEVT_MOTION), left(wxEVT_LEFT_DOWN), right(wxEVT_RIGHT_DOWN),
      middle(wxEVT_MIDDLE_DOWN), up(wxEVT_LEFT_UP);
  for (wxEvent* e :
       std::initializer_list<wxEvent*>{&key, &altKey, &move, &left, &right, &middle, &up}) {
    e->SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(*e);
  }
  // The hook may close the window the press went to: it runs once the press was handled.
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return seen.size() >= 5; }, 10s));
  EXPECT_EQ(seen, (std::vector<uint32_t>{ui::WM_KEYDOWN, ui::WM_SYSKEYDOWN, ui::WM_LBUTTONDOWN,
                                         ui::WM_RBUTTONDOWN, ui::WM_MBUTTONDOWN}));
  ui::SetInputHook({});
  dlg.DestroyWindow();
}

TEST(WxServices, WorkerPostsRunInOrderOnTheUiThread) {
  constexpr int kCalls = 1000;
  std::vector<int> seen;
  bool otherThread = false;
  const std::thread::id ui = std::this_thread::get_id();
  std::jthread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      ui::PostToUiThread([&, i] {
        seen.push_back(i);
        otherThread = otherThread || std::this_thread::get_id() != ui;
      });
    }
  });
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return seen.size() == kCalls; }, 60s));
  worker.join();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_FALSE(otherThread);
}

TEST(WxServices, MonitorsComeFromTheDisplay) {
  const auto& monitors = CMonitorElement::CreateListOfMonitors();
  EXPECT_TRUE(IsMonitorListValid());
  ASSERT_FALSE(monitors.empty());
  EXPECT_TRUE(monitors.front()->m_bPrimary);
  EXPECT_EQ(monitors.front()->m_rcMonitor, ui::GetMonitorRects().front());
  EXPECT_GT(monitors.front()->m_rcMonitor.Width(), 0);
  ClearMonitorList();
}

TEST(WxServices, TimersFire) {
  int owner = 0;
  int periodic = 0;
  bool once = false;
  ui::SetOneShotTimer(&owner, 1, 10, [&] { once = true; });
  ui::SetTimer(&owner, 2, 10, [&] {
    if (++periodic == 3) ui::KillTimer(&owner, 2);
  });
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return once && periodic == 3; }, 30s));
  ui::KillTimers(&owner);
}

std::vector<ui::Picture> SquarePictures(int side) {
  // A red square with a transparent corner and a blue one, as 24-bit bitmaps.
  std::vector<ui::Picture> images;
  for (const ui::Color color : {ui::Rgb(220, 0, 0), ui::Rgb(0, 0, 220)}) {
    platform::Bitmap bitmap{side, side, 24, {}, {}};
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const ui::Color c = x + y < 6 ? ui::Rgb(255, 255, 255) : color;
        bitmap.rows.insert(bitmap.rows.end(), {ui::BlueOf(c), ui::GreenOf(c), ui::RedOf(c)});
      }
    }
    images.push_back(ui::PictureFromBitmap(bitmap, ui::Rgb(255, 255, 255)));
  }
  return images;
}

class DemoFrame : public ui::Frame {
 public:
  bool refuseClose = true;
  std::vector<int32_t> commands;

 protected:
  bool OnCommand(int32_t id) override {
    commands.push_back(id);
    return true;
  }
  bool OnCloseRequest() override { return !refuseClose; }
};

TEST(WxFrame, FrameWithVirtualListMenusAndStatus) {
  DemoFrame frame;
  demo::RunnerRows rows;
  ui::Menu bar;
  bar.AppendSubMenu("&Fichier", {{.id = 57601, .text = "&Ouvrir...\tCtrl+O"}});
  bar.AppendSubMenu("&Voir", {{.id = 32771, .text = "Coureurs", .checked = true}});
  frame.SetMenuBar(std::move(bar));
  frame.SetToolBar({{.id = 57601, .tip = "Ouvrir"}, {.kind = ui::ToolKind::Separator}});
  frame.SetStatusPanes({{.id = 0}, {.id = 59142, .width = 160}});
  frame.SetAccelerators({{ui::ACC_CTRL, 'O', 57601}});
  frame.SetTitle("Rimbo - Compétition");
  frame.MoveWindow({20, 20, 820, 620});
  ui::ListControl& list = frame.GetClientList();
  list.InsertColumn(0, {.title = "Dossard", .width = 70});
  list.InsertColumn(1, {.title = "Nom", .width = 200});
  list.SetRowSource(&rows);
  list.SetItemCount(60000);
  list.SetImageList(SquarePictures(16));
  ASSERT_TRUE(frame.Create());
  EXPECT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
  frame.SetStatusText(1, "60000 Coureurs");
  EXPECT_TRUE(frame.UserCommand(57601));
  EXPECT_EQ(frame.commands, (std::vector<int32_t>{57601}));
  list.EnsureVisible(30000);
  ui::PumpMessages();
  EXPECT_GT(list.GetTopRow(), 29000);
  std::string picture = PicturePath("wx_main_frame.png");
  EXPECT_TRUE(ui::wx::SaveWindowPicture(frame, picture));
  ExpectPicture(picture);
  EXPECT_FALSE(frame.UserClose());
  EXPECT_TRUE(frame.IsOpen());
  frame.refuseClose = false;
  EXPECT_TRUE(frame.UserClose());
  EXPECT_FALSE(frame.IsOpen());
}

// Rows that count how often the list asks for their texts: once per painted cell.
class CountedRows : public ui::ListRowSource {
 public:
  mutable int asked = 0;
  std::string GetCellText(int32_t row, int32_t /*subItem*/) const override {
    ++asked;
    return std::to_string(row + 1);
  }
};

// A status text is painted with the window's next paint: a command that sets several texts in
// a row (a list filled, then sorted, then a runner checked) does not paint the whole window at
// each one. A text set after a quiet while still shows at once, so that long work shows what
// it is doing, and every text reaches the toolkit's bar.
TEST(WxFrame, StatusTextsInARowPaintTheWindowOnce) {
  DemoFrame frame;
  frame.refuseClose = false;
  CountedRows rows;
  frame.SetStatusPanes({{.id = 0}, {.id = 59142, .width = 160}});
  frame.MoveWindow({20, 20, 820, 620});
  ui::ListControl& list = frame.GetClientList();
  list.InsertColumn(0, {.title = "Dossard", .width = 70});
  list.SetRowSource(&rows);
  list.SetItemCount(60000);
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
  auto* window = dynamic_cast<wxFrame*>(ui::wx::WxWindowOf(&frame));
  ASSERT_NE(window, nullptr);
  wxStatusBar* bar = window->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  for (int turn = 0; turn < 20; ++turn) {
    ui::PumpMessages();
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_GT(rows.asked, 0) << "the list was never painted";

  // After a quiet while the first text shows at once, with the rows waiting to be painted.
  list.RedrawAll();
  rows.asked = 0;
  frame.SetStatusText(0, "Remplissage de la liste...");
  const int atOnce = rows.asked;
  EXPECT_GT(atOnce, 0) << "a text after a quiet while was not shown at once";

  // The texts right after it wait for the next paint, whatever the list has to paint again.
  const std::vector<std::string> texts = {"Tri de la liste....", "Coureur 1234", "Ready"};
  for (const std::string& text : texts) {
    list.RedrawAll();
    frame.SetStatusText(0, text);
  }
  EXPECT_EQ(rows.asked, atOnce) << "each text painted the whole window";
  EXPECT_EQ(bar->GetStatusText(0).utf8_string(), "Ready");
  for (int turn = 0; turn < 20 && rows.asked == atOnce; ++turn) {
    ui::PumpMessages();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(rows.asked, atOnce) << "the waiting rows were never painted";

  // A quiet while later, a text shows at once again.
  std::this_thread::sleep_for(300ms);
  ui::PumpMessages();
  list.RedrawAll();
  rows.asked = 0;
  frame.SetStatusText(0, "Recalcul des temps et classements...");
  EXPECT_GT(rows.asked, 0);
  EXPECT_TRUE(frame.UserClose());
}

// The client area's height as a document window has it, once the toolkit has laid the frame
// out: the same value over a few turns of the loop.
int SettledClientHeight(const ui::DocumentWindow& document) {
  int last = -1;
  for (int turn = 0, same = 0; turn < 200 && same < 5; ++turn) {
    ui::PumpMessages();
    std::this_thread::sleep_for(10ms);
    const int now = document.GetClientSize().cy;
    same = now == last ? same + 1 : 0;
    last = now;
  }
  return last;
}

// Hiding the tool bar and the status bar gives their room to the client area: a document
// window grows by their heights and shrinks back when they show again. A bar whose contents
// are replaced while hidden stays hidden.
TEST(WxFrame, HiddenBarsGiveTheirRoomToTheClientArea) {
  DemoFrame frame;
  frame.refuseClose = false;
  ui::Menu bar;
  bar.AppendSubMenu("&Fichier", {{.id = 57601, .text = "&Ouvrir..."}});
  frame.SetMenuBar(std::move(bar));
  frame.SetToolBar({{.id = 57601, .tip = "Ouvrir", .icon = "open"}});
  frame.SetStatusPanes({{.id = 0}, {.id = 59142, .width = 160}});
  frame.MoveWindow({20, 20, 820, 620});
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
  ui::DocumentWindow document;
  ASSERT_TRUE(document.Create(frame, "Page"));
  auto* window = dynamic_cast<wxFrame*>(ui::wx::WxWindowOf(&frame));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetToolBar(), nullptr);
  ASSERT_NE(window->GetStatusBar(), nullptr);
  const int full = SettledClientHeight(document);
  const int toolBar = window->GetToolBar()->GetSize().y;
  const int statusBar = window->GetStatusBar()->GetSize().y;
  ASSERT_GT(toolBar, 10);
  ASSERT_GT(statusBar, 10);

  frame.ShowToolBar(false);
  EXPECT_FALSE(window->GetToolBar()->IsShown());
  EXPECT_TRUE(window->GetStatusBar()->IsShown());
  const int withoutToolBar = SettledClientHeight(document);
  EXPECT_GE(withoutToolBar, full + toolBar - 2) << "full " << full << ", tool bar " << toolBar;
  frame.ShowStatusBar(false);
  EXPECT_FALSE(window->GetStatusBar()->IsShown());
  EXPECT_GE(SettledClientHeight(document), withoutToolBar + statusBar - 2)
      << "status bar " << statusBar;

  frame.SetToolBar({{.id = 57601, .tip = "Ouvrir", .icon = "open"},
                    {.kind = ui::ToolKind::Separator},
                    {.id = 57602, .tip = "Fermer", .icon = "folder"}});
  ASSERT_NE(window->GetToolBar(), nullptr);
  EXPECT_FALSE(window->GetToolBar()->IsShown()) << "a replaced tool bar came back";
  frame.ShowToolBar(true);
  frame.ShowStatusBar(true);
  EXPECT_TRUE(window->GetToolBar()->IsShown());
  EXPECT_TRUE(window->GetStatusBar()->IsShown());
  EXPECT_EQ(SettledClientHeight(document), full);
  document.Destroy();
  EXPECT_TRUE(frame.UserClose());
}

// A window the program placed (its place kept from the last run) opens where and as wide as it
// was put, even narrower than its tool bar; a window without a place of its own opens wide
// enough for its whole tool bar.
TEST(WxFrame, APlacedWindowKeepsItsWidthAnUnplacedOneShowsItsWholeToolBar) {
  std::vector<ui::ToolItem> tools;
  for (int32_t i = 0; i < 30; ++i) tools.push_back({.id = 57601 + i, .tip = "Outil", .icon = "open"});
  for (const bool placed : {true, false}) {
    SCOPED_TRACE(placed ? "placed" : "without a place");
    DemoFrame frame;
    frame.refuseClose = false;
    frame.SetToolBar(tools);
    if (placed) frame.MoveWindow({20, 20, 420, 320});
    ASSERT_TRUE(frame.Create());
    ASSERT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
    auto* window = dynamic_cast<wxFrame*>(ui::wx::WxWindowOf(&frame));
    ASSERT_NE(window, nullptr);
    wxToolBar* bar = window->GetToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->GetBestSize().x, 500) << "a tool bar wider than the placed window";
    if (placed) {
      EXPECT_EQ(window->GetSize().x, 400) << "the place given is kept";
    } else {
      EXPECT_GE(bar->GetSize().x, bar->GetBestSize().x) << "every button of the bar shows";
    }
    EXPECT_TRUE(frame.UserClose());
  }
}

// Twenty columns of computed texts; column 3 has check boxes the clicks tick, column 0 the
// pictures, every seventh row its own colours.
class WideRows : public ui::ListRowSource {
 public:
  std::string GetCellText(int32_t row, int32_t subItem) const override {
    return subItem == 0 ? std::to_string(row + 1)
                        : "L" + std::to_string(row + 1) + "C" + std::to_string(subItem);
  }
  bool GetCellColors(int32_t row, int32_t, bool selected, ui::Color& text,
                     ui::Color& back) const override {
    if (selected || row % 7 != 0) return false;
    text = ui::Rgb(255, 255, 255);
    back = ui::Rgb(0, 110, 200);
    return true;
  }
  bool GetCheck(int32_t row, int32_t subItem, int32_t& state) const override {
    if (subItem != 3) return false;
    state = ticks[row] ? 2 : 0;
    return true;
  }
  int32_t GetImage(int32_t row, int32_t subItem) const override {
    return subItem == 0 && row % 3 != 2 ? row % 3 : -1;
  }
  std::vector<uint8_t> ticks = std::vector<uint8_t>(65535, 0);
};

ui::wx::WxListView* ListWidgetOf(const ui::Window& window) {
  wxWindow* top = ui::wx::WxWindowOf(&window);
  if (!top) return nullptr;
  for (wxWindow* child : top->GetChildren()) {
    if (auto* list = dynamic_cast<ui::wx::WxListView*>(child)) return list;
  }
  return nullptr;
}

// A mouse event as the toolkit hands it to the widget.
void Mouse(wxWindow* w, wxEventType type, int x, int y, bool leftDown) {
  wxMouseEvent e(type);
  e.m_x = x;
  e.m_y = y;
  e.m_leftDown = leftDown;
  e.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(e);
}

TEST(WxList, ColumnsReorderedByCodeAndByDragCheckBoxesTickedScrolledToTheEnd) {
  DemoFrame frame;
  WideRows rows;
  frame.SetTitle("Rimbo - Liste");
  frame.MoveWindow({20, 20, 900, 560});
  ui::ListControl& list = frame.GetClientList();
  for (int32_t i = 0; i < 20; ++i) {
    list.InsertColumn(i, {.title = i == 0 ? "Dossard" : "Col " + std::to_string(i), .width = 60});
  }
  list.SetRowSource(&rows);
  list.SetImageList(SquarePictures(12));
  list.SetItemCount(65535);
  std::vector<std::pair<int32_t, int32_t>> dragged;
  list.onColumnDragged = [&](int32_t index, int32_t position) {
    dragged.emplace_back(index, position);
  };
  list.onClampColumnWidth = [](int32_t, int32_t width) { return std::clamp(width, 30, 200); };
  list.onCheckClick = [&](int32_t row, int32_t subItem) {
    if (subItem == 3) rows.ticks[row] = !rows.ticks[row];
  };
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
  ui::wx::WxListView* widget = ListWidgetOf(frame);
  ASSERT_NE(widget, nullptr);

  // Order set by code: the last column first.
  std::vector<int32_t> order{19};
  for (int32_t i = 0; i < 19; ++i) order.push_back(i);
  ASSERT_TRUE(list.SetColumnOrder(order));
  EXPECT_EQ(list.GetHeaderCellRect(19).left, 0);
  EXPECT_EQ(list.GetHeaderCellRect(0).left, 60);

  // Then by a header drag: the bibs back to the front.
  const int y = list.GetHeaderHeight() / 2;
  Mouse(widget, wxEVT_LEFT_DOWN, 90, y, true);
  Mouse(widget, wxEVT_MOTION, 40, y, true);
  Mouse(widget, wxEVT_MOTION, 5, y, true);
  Mouse(widget, wxEVT_LEFT_UP, 5, y, false);
  EXPECT_EQ(list.GetColumnOrder()[0], 0);
  EXPECT_EQ(list.GetColumnOrder()[1], 19);
  EXPECT_EQ(dragged, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));

  // The bibs' divider dragged wider, as far as the owner lets it.
  Mouse(widget, wxEVT_LEFT_DOWN, 59, y, true);
  Mouse(widget, wxEVT_MOTION, 99, y, true);
  EXPECT_EQ(list.GetColumnWidth(0), 100);
  Mouse(widget, wxEVT_MOTION, 500, y, true);
  Mouse(widget, wxEVT_LEFT_UP, 500, y, false);
  EXPECT_EQ(list.GetColumnWidth(0), 200);
  EXPECT_EQ(list.GetColumnOrder()[0], 0) << "a width drag moves no column";

  // Column 3's check boxes ticked by clicks; the selection stays on row 1.
  list.SelectRow(1);
  ui::PumpMessages();
  for (int32_t row : {0, 2, 3}) {
    const platform::Rect box = list.GetPlainCheckRect(row, 3);
    ASSERT_FALSE(box.IsEmpty());
    Mouse(widget, wxEVT_LEFT_DOWN, (box.left + box.right) / 2, (box.top + box.bottom) / 2, true);
    Mouse(widget, wxEVT_LEFT_UP, (box.left + box.right) / 2, (box.top + box.bottom) / 2, false);
  }
  EXPECT_EQ(rows.ticks[0] + rows.ticks[1] + rows.ticks[2] + rows.ticks[3], 3);
  EXPECT_EQ(rows.ticks[1], 0);
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{1}));
  // A click on a cell elsewhere selects its row.
  const platform::Rect cell = list.GetCellRect(4, 1);
  Mouse(widget, wxEVT_LEFT_DOWN, cell.left + 5, cell.top + 5, true);
  Mouse(widget, wxEVT_LEFT_UP, cell.left + 5, cell.top + 5, false);
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{4}));
  wxKeyEvent down(wxEVT_KEY_DOWN);
  down.m_keyCode = WXK_DOWN;
  down.SetEventObject(widget);
  widget->GetEventHandler()->ProcessEvent(down);
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{5})) << "the arrow key moves on";

  // A larger font makes taller rows.
  const int32_t rowHeight = list.GetRowHeight();
  ui::LogFont large;
  large.height = -2 * rowHeight;
  list.SetFont(large);
  EXPECT_GT(list.GetRowHeight(), rowHeight);
  EXPECT_GT(list.GetTextExtent("Dossard").cy, rowHeight);
  list.SetFont({});
  EXPECT_EQ(list.GetRowHeight(), rowHeight);

  // Scrolled to the end: the last row shows at the bottom, and its box ticks too.
  list.EnsureVisible(65534);
  ui::PumpMessages();
  EXPECT_GT(list.GetCountPerPage(), 5);
  EXPECT_EQ(list.GetTopRow(), 65535 - list.GetCountPerPage());
  const platform::Rect last = list.GetPlainCheckRect(65534, 3);
  Mouse(widget, wxEVT_LEFT_DOWN, (last.left + last.right) / 2, (last.top + last.bottom) / 2, true);
  Mouse(widget, wxEVT_LEFT_UP, (last.left + last.right) / 2, (last.top + last.bottom) / 2, false);
  EXPECT_EQ(rows.ticks[65534], 1);
  list.SelectRow(65530);
  ui::PumpMessages();
  std::string picture = PicturePath("wx_list_65535_rows.png");
  EXPECT_TRUE(ui::wx::SaveWindowPicture(frame, picture));
  ExpectPicture(picture);
  frame.refuseClose = false;
  EXPECT_TRUE(frame.UserClose());
}

}  // namespace

namespace {

// Menus the program builds may hold thousands of commands (a club per entry): none of their
// toolkit ids may be one of the toolkit's stock ids, which it would take for OK, Cancel or Quit.
TEST(WxMenuIds, CommandsStepOverTheToolkitsStockIds) {
  int previous = 0;
  for (size_t index = 1; index <= 12000; ++index) {
    const int id = ui::wx::MenuIdOfIndex(index);
    EXPECT_FALSE(id >= wxID_LOWEST && id <= wxID_HIGHEST) << index;
    EXPECT_GT(id, previous) << index;
    EXPECT_EQ(ui::wx::MenuIndexOfId(id), index);
    previous = id;
  }
  for (const int stock : std::vector<int>{wxID_OK, wxID_CANCEL, wxID_EXIT, wxID_LOWEST,
                                          wxID_HIGHEST, 0, -1})
    EXPECT_EQ(ui::wx::MenuIndexOfId(stock), 0u) << stock;
}

}  // namespace
