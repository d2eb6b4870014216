// The custom window on the real window system: the input of the shared table reaches the
// program as the window without a display brings it, keys reach it inside a dialog, and what it
// paints is on the screen whole.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <map>

#include "custom_window_cases.h"
#include "ui/custom_window.h"
#include "ui/dialog.h"
#include "ui/frame.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"
#include "window_pixels.h"

namespace {

using namespace std::chrono_literals;
using custom_window_cases::Event;
using custom_window_cases::RecordingWindow;

constexpr int32_t IDD_CANVAS = 901;

// A dialog with a default button, around the window: Return must reach the window, not the
// button.
class CanvasDialog : public ui::Dialog {
 public:
  CanvasDialog() : ui::Dialog(Template()) {}
  int oks = 0;

 protected:
  // Counts the press and does not pass it to the base class, so the dialog stays open and a test
  // can read from oks whether a Return leaked to the default button.
  void OnOK() override { ++oks; }
  void OnCancel() override {}

 private:
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.id = IDD_CANVAS;
    t.caption = "Modèle";
    t.size = {240, 200};
    t.controls = {{.kind = ui::ControlKind::DefPushButton, .id = ui::IDOK, .text = "OK"}};
    return t;
  }
};

// Holds a dialog with the custom window inside it. Each step of SetUp needs the one before: the
// dialog must be on the screen before the child is made, and canvas can be looked up once the
// child exists. Tests post input to canvas and read what arrived from the lists kept by window.
class WxCustomWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(ui::wx::WaitUntilShown(dlg, 10s));
    ui::wx::WxWindowOf(&dlg)->SetClientSize(360, 300);
    ASSERT_TRUE(window.Create(&dlg, {20, 60, 220, 200}));
    canvas = ui::wx::WxWindowOf(&window);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(ui::wx::WaitUntilShown(window, 10s));
  }
  // The child goes before its parent. Some tests have already destroyed the window when this runs,
  // and googletest also calls it after a failed SetUp, so Destroy has to bear a second call and a
  // window that was never created.
  void TearDown() override {
    window.Destroy();
    dlg.DestroyWindow();
  }

  // The colour on the screen at a client point of the window.
  ui::Color ScreenColour(platform::Point at) {
    int width = 0, height = 0;
    std::string rgb;
    if (!rimbo_process_test::ReadWindowPixels("root", width, height, rgb)) return 0xFFFFFFFF;
    const wxPoint p = canvas->ClientToScreen(wxPoint(at.x, at.y));
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return 0xFFFFFFFF;
    // Pixels lie row after row, three bytes each: on a screen 800 wide, the point (10, 2) starts
    // at byte (2 * 800 + 10) * 3 = 4830. The bytes come from a string whose char may be signed,
    // hence the casts to uint8_t.
    const size_t i = (static_cast<size_t>(p.y) * width + p.x) * 3;
    return ui::Rgb(static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]),
                   static_cast<uint8_t>(rgb[i + 2]));
  }
  // A paint reaches the screen while events are processed, so the colour is read again and again
  // until it matches; a wrong colour costs the full ten seconds before the answer is false.
  bool ShowsColour(platform::Point at, ui::Color colour) {
    return ui::wx::ProcessEventsUntil([&] { return ScreenColour(at) == colour; }, 10s);
  }

  // Declared before window so that it is destroyed after it, parent last.
  CanvasDialog dlg;
  RecordingWindow window;
  // The toolkit's window behind window, borrowed and not owned. It must not be used once
  // window.Destroy() has run.
  wxWindow* canvas = nullptr;
};

// A key missing from the map makes at() throw, so a new key in the shared table needs its entry
// here too.
int WxKeyOf(int32_t key) {
  static const std::map<int32_t, int> keys = {{ui::VK_RETURN, WXK_RETURN},
                                              {ui::VK_ESCAPE, WXK_ESCAPE},
                                              {ui::VK_LEFT, WXK_LEFT},
                                              {ui::VK_UP, WXK_UP},
                                              {ui::VK_RIGHT, WXK_RIGHT},
                                              {ui::VK_DOWN, WXK_DOWN},
                                              {ui::VK_NEXT, WXK_PAGEDOWN},
                                              {ui::VK_ADD, WXK_NUMPAD_ADD},
                                              {ui::VK_SUBTRACT, WXK_NUMPAD_SUBTRACT}};
  return keys.at(key);
}

// Mouse and key events of the toolkit both derive from wxKeyboardState, so one function serves the
// three kinds of event.
void SetModifiers(wxKeyboardState& state, const ui::Modifiers& mods) {
  state.SetShiftDown(mods.shift);
  state.SetControlDown(mods.ctrl);
  state.SetAltDown(mods.alt);
}

// The toolkit's event of a case, as the window system makes it.
std::unique_ptr<wxEvent> ToolkitEventOf(const Event& event) {
  if (const auto* mouse = std::get_if<ui::MouseEvent>(&event)) {
    // An action without an entry here throws at the lookup below and is not sent as some other
    // event.
    static const std::map<ui::MouseAction, wxEventType> types = {
        {ui::MouseAction::Move, wxEVT_MOTION},
        {ui::MouseAction::LeftDown, wxEVT_LEFT_DOWN},
        {ui::MouseAction::LeftUp, wxEVT_LEFT_UP},
        {ui::MouseAction::LeftDoubleClick, wxEVT_LEFT_DCLICK},
        {ui::MouseAction::RightDown, wxEVT_RIGHT_DOWN},
        {ui::MouseAction::RightUp, wxEVT_RIGHT_UP},
        {ui::MouseAction::MiddleDown, wxEVT_MIDDLE_DOWN}};
    auto e = std::make_unique<wxMouseEvent>(types.at(mouse->action));
    e->m_x = mouse->at.x;
    e->m_y = mouse->at.y;
    SetModifiers(*e, mouse->mods);
    return e;
  }
  if (const auto* wheel = std::get_if<ui::WheelEvent>(&event)) {
    auto e = std::make_unique<wxMouseEvent>(wxEVT_MOUSEWHEEL);
    e->m_x = wheel->at.x;
    e->m_y = wheel->at.y;
    e->m_wheelRotation = wheel->delta;
    // The toolkit measures the rotation against this value: with 120, a rotation of 240 is two
    // steps and -120 is one step the other way.
    e->m_wheelDelta = 120;
    e->m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    SetModifiers(*e, wheel->mods);
    return e;
  }
  // What is neither mouse nor wheel must be a key; std::get throws if the variant ever holds
  // something else.
  const auto& key = std::get<ui::KeyEvent>(event);
  auto e = std::make_unique<wxKeyEvent>(wxEVT_KEY_DOWN);
  e->m_keyCode = WxKeyOf(key.key);
  SetModifiers(*e, key.mods);
  return e;
}

TEST_F(WxCustomWindow, ToolkitEventsReachTheProgramAsTheTableSays) {
  for (const custom_window_cases::Case& c : custom_window_cases::Cases()) {
    SCOPED_TRACE(c.why);
    // Cleared for each case, so that the count below speaks of this event alone.
    window.events.clear();
    std::unique_ptr<wxEvent> e = ToolkitEventOf(c.event);
    e->SetEventObject(canvas);
    // The handlers run inside this call, so the result can be checked at once, without waiting for
    // events.
    canvas->GetEventHandler()->ProcessEvent(*e);
    // An assertion and not an expectation, because front() on an empty list is undefined. It ends
    // the test at the first case that brings no event or more than one.
    ASSERT_EQ(window.events.size(), 1u);
    EXPECT_TRUE(window.events.front() == c.event);
  }
  // A sideways wheel is not the program's.
  window.events.clear();
  wxMouseEvent sideways(wxEVT_MOUSEWHEEL);
  sideways.m_wheelRotation = 120;
  sideways.m_wheelAxis = wxMOUSE_WHEEL_HORIZONTAL;
  canvas->GetEventHandler()->ProcessEvent(sideways);
  EXPECT_TRUE(window.events.empty());
}

TEST_F(WxCustomWindow, KeysReachTheWindowInsideADialog) {
  window.SetFocus();
  // Simulated keys go to whatever has the keyboard, and the focus arrives through events, so
  // typing must wait for it.
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return canvas->HasFocus(); }, 5s));
  EXPECT_TRUE(window.HasFocus());
  EXPECT_EQ(window.focus, (std::vector<bool>{true}));
  window.events.clear();
  wxUIActionSimulator user;
  const int keys[] = {WXK_RETURN, WXK_UP, WXK_DOWN, WXK_LEFT, WXK_RIGHT, WXK_TAB};
  for (const int key : keys) ASSERT_TRUE(user.Char(key));
  // Typed last as a marker: keys arrive in order, so once its character is in typed, the keys
  // before it have been dealt with.
  ASSERT_TRUE(user.Char('a'));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return !window.typed.empty(); }, 5s));
  std::vector<int32_t> heard;
  for (const Event& e : window.events) heard.push_back(std::get<ui::KeyEvent>(e).key);
  // The letter typed as 'a' is heard as key 'A', since a key event names the key, while typed
  // holds the character.
  EXPECT_EQ(heard, (std::vector<int32_t>{ui::VK_RETURN, ui::VK_UP, ui::VK_DOWN, ui::VK_LEFT,
                                         ui::VK_RIGHT, ui::VK_TAB, 'A'}));
  EXPECT_EQ(window.typed, "a") << "the character comes apart from its key";
  EXPECT_EQ(dlg.oks, 0) << "Return is the window's, not the default button's";
  EXPECT_TRUE(canvas->HasFocus()) << "Tab and the arrows do not move the focus";
}

TEST_F(WxCustomWindow, RealDoubleClickComesAfterItsPressAndCapturesFollowThePointer) {
  const wxPoint inside = canvas->ClientToScreen(wxPoint(50, 40));
  wxUIActionSimulator user;
  ASSERT_TRUE(user.MouseMove(inside));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] {
        return window.GetPointerPos() == platform::Point{50, 40};
      },
      5s));
  window.events.clear();
  ASSERT_TRUE(user.MouseDblClick());
  std::vector<ui::MouseAction> presses;
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] {
        // The condition runs many times over the same growing list, so the presses are rebuilt on
        // each run; otherwise they would be counted twice.
        presses.clear();
        for (const Event& e : window.events) {
          const auto& mouse = std::get<ui::MouseEvent>(e);
          if (mouse.action != ui::MouseAction::Move) presses.push_back(mouse.action);
        }
        return presses.size() >= 4;
      },
      5s));
  // A condition that is never true simply runs events for 100 ms. A surplus press would arrive
  // here and break the exact comparison below.
  ui::wx::ProcessEventsUntil([] { return false; }, 100ms);
  EXPECT_EQ(presses, (std::vector<ui::MouseAction>{
                         ui::MouseAction::LeftDown, ui::MouseAction::LeftUp,
                         ui::MouseAction::LeftDoubleClick, ui::MouseAction::LeftUp}));
  EXPECT_EQ(std::get<ui::MouseEvent>(window.events.back()).at, (platform::Point{50, 40}));

  // While the window holds the capture, a move outside it is still the window's.
  window.SetCapture();
  window.events.clear();
  ASSERT_TRUE(user.MouseMove(canvas->ClientToScreen(wxPoint(-15, 300))));
  EXPECT_TRUE(ui::wx::ProcessEventsUntil(
      [&] {
        return !window.events.empty() &&
               std::get<ui::MouseEvent>(window.events.back()).at == platform::Point{-15, 300};
      },
      5s));
  window.ReleaseCapture();
  EXPECT_FALSE(window.HasCapture());
  // A release the program asked for itself is not reported as a lost capture.
  EXPECT_EQ(window.captureLost, 0);
}

TEST_F(WxCustomWindow, ScrollBarReportsThePositionItTook) {
  // Taken before the bar appears, as the width to compare with when it comes and when it goes.
  const platform::Size wide = window.GetClientSize();
  window.ShowScrollBar(ui::ScrollBar::Vertical, true);
  window.SetScrollRange(ui::ScrollBar::Vertical, 1000, 100);
  EXPECT_EQ(window.SetScrollPos(ui::ScrollBar::Vertical, 250), 250);
  // The last position is the range less the page: 1000 - 100 = 900, so 5000 becomes 900, and -3
  // further down becomes 0.
  EXPECT_EQ(window.SetScrollPos(ui::ScrollBar::Vertical, 5000), 900) << "kept inside the range";
  EXPECT_EQ(window.GetScrollPos(ui::ScrollBar::Vertical), 900);
  EXPECT_EQ(window.SetScrollPos(ui::ScrollBar::Vertical, -3), 0);
  // The bar takes its room: the program hears the narrower client area.
  EXPECT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return !window.sizes.empty() && window.sizes.back().cx < wide.cx; }, 5s));
  window.ShowScrollBar(ui::ScrollBar::Vertical, false);
  EXPECT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return !window.sizes.empty() && window.sizes.back().cx == wide.cx; }, 5s));
}

TEST_F(WxCustomWindow, PressOnTheBarMovesItAndTellsTheProgram) {
  window.ShowScrollBar(ui::ScrollBar::Vertical, true);
  window.SetScrollRange(ui::ScrollBar::Vertical, 1000, 100);
  // The bar's room shows as the difference between the whole window and its client area. Until the
  // two differ, the point computed below would not lie on the bar.
  ASSERT_TRUE(ui::wx::ProcessEventsUntil(
      [&] { return canvas->GetClientSize().x < canvas->GetSize().x; }, 5s));
  ui::wx::ProcessEventsUntil([] { return false; }, 100ms);
  // Pressed near the bottom of the bar, below its thumb.
  const wxSize client = canvas->GetClientSize();
  // The bar fills the strip between the client width and the full width: with 185 and 200 the
  // middle is (185 + 200) / 2 = 192.
  const int barMiddle = (client.x + canvas->GetSize().x) / 2;
  wxUIActionSimulator user;
  ASSERT_TRUE(user.MouseMove(canvas->ClientToScreen(wxPoint(barMiddle, client.y - 30))));
  ui::PumpMessages();
  ASSERT_TRUE(user.MouseClick());
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return !window.scrolls.empty(); }, 5s));
  // One press may move the bar in several steps; the last report is read after they have settled.
  ui::wx::ProcessEventsUntil([] { return false; }, 100ms);
  const ui::ScrollEvent last = window.scrolls.back();
  EXPECT_EQ(last.bar, ui::ScrollBar::Vertical);
  EXPECT_GT(last.pos, 0);
  EXPECT_EQ(last.pos, window.GetScrollPos(ui::ScrollBar::Vertical)) << "the position the bar shows";
  // The pointer may cross the page on its way and leave moves in the list, so it is a left press
  // that is ruled out, not events as such.
  EXPECT_TRUE(window.events.empty() ||
              std::none_of(window.events.begin(), window.events.end(),
                           [](const Event& e) {
                             const auto* m = std::get_if<ui::MouseEvent>(&e);
                             return m && m->action == ui::MouseAction::LeftDown;
                           }))
      << "a press on the bar is no press in the page";
}

TEST_F(WxCustomWindow, CursorOfEachShapeIsTheWindowsCursor) {
  const std::pair<ui::Cursor, wxStockCursor> kShapes[] = {
      {ui::Cursor::Cross, wxCURSOR_CROSS},       {ui::Cursor::Move, wxCURSOR_SIZING},
      {ui::Cursor::SizeNWSE, wxCURSOR_SIZENWSE}, {ui::Cursor::SizeNESW, wxCURSOR_SIZENESW},
      {ui::Cursor::SizeWE, wxCURSOR_SIZEWE},     {ui::Cursor::SizeNS, wxCURSOR_SIZENS},
      {ui::Cursor::Arrow, wxCURSOR_ARROW}};
  for (const auto& [shape, stock] : kShapes) {
    SCOPED_TRACE(static_cast<int>(stock));
    window.SetCursor(shape);
    ui::PumpMessages();
    const wxCursor expected(stock);
    // GDK answers null for a window without a cursor of its own, so the arrow too must be set
    // explicitly to pass the check below.
    GdkCursor* shown = gdk_window_get_cursor(canvas->GTKGetDrawingWindow());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_cursor_get_cursor_type(shown), gdk_cursor_get_cursor_type(expected.GetCursor()));
    // Compares the objects themselves, which is stricter than the type: another cursor of the same
    // shape would fail.
    EXPECT_EQ(shown, expected.GetCursor()) << "the display's cursor of that shape";
  }
}

TEST_F(WxCustomWindow, PaintShowsOnTheScreenAfterAResizeToo) {
  EXPECT_TRUE(ShowsColour({30, 30}, ui::Rgb(255, 0, 0))) << "inside the red square";
  EXPECT_TRUE(ShowsColour({60, 60}, ui::Rgb(255, 255, 255))) << "outside it";
  window.MoveWindow({20, 60, 320, 280});
  // The points checked below follow from this square: (240, 190) lies inside it and (270, 210)
  // outside.
  window.square = {10, 10, 250, 200};
  window.Refresh();
  EXPECT_TRUE(ShowsColour({240, 190}, ui::Rgb(255, 0, 0))) << "the part the resize added";
  EXPECT_TRUE(ShowsColour({30, 30}, ui::Rgb(255, 0, 0)));
  EXPECT_TRUE(ShowsColour({270, 210}, ui::Rgb(255, 255, 255)));
  // Made smaller again: the surface is the window's, not the largest one painted before, so a
  // picture placed from the surface's size (right-aligned, centred) stays inside the window.
  window.MoveWindow({20, 60, 120, 100});
  EXPECT_TRUE(ui::wx::ProcessEventsUntil(
      [&] {
        // Asks for a new paint on every round, because a paint made before the resize took effect
        // still records the old size.
        window.Refresh();
        return !window.paintSizes.empty() && window.paintSizes.back() == window.GetClientSize();
      },
      5s))
      << window.paintSizes.back().cx << " x " << window.paintSizes.back().cy;
}

TEST_F(WxCustomWindow, APaintReachesTheScreenWhole) {
  // The white picture must be on the screen first, or the reading taken halfway would have no
  // known colour to be compared with.
  ASSERT_TRUE(ShowsColour({2, 2}, ui::Rgb(255, 255, 255)));
  window.extraRects = 1000;
  std::optional<ui::Color> midway;
  // Runs in the middle of a paint and reads the screen at that moment. The optional stays empty if
  // it was never called, which is told apart from a wrong colour below.
  window.midPaint = [&] { midway = ScreenColour({2, 2}); };
  const int before = window.paints;
  window.Refresh();
  window.Update();
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return window.paints > before; }, 10s));
  ASSERT_TRUE(midway.has_value());
  EXPECT_EQ(*midway, ui::Rgb(255, 255, 255))
      << "half the rectangles drawn, the screen still shows the previous picture";
  EXPECT_TRUE(ShowsColour({2, 2}, window.extraColor));
  EXPECT_TRUE(ShowsColour({197, 122}, window.extraColor)) << "the last rectangle";
}

TEST_F(WxCustomWindow, CaptureLostToTheToolkitReachesTheProgram) {
  window.SetCapture();
  EXPECT_TRUE(window.HasCapture());
  wxMouseCaptureLostEvent lost(canvas->GetId());
  lost.SetEventObject(canvas);
  // Releases through the toolkit, past window.ReleaseCapture(), and then delivers the notice by
  // hand, so the program learns of the loss from the event alone.
  canvas->ReleaseMouse();
  canvas->GetEventHandler()->ProcessEvent(lost);
  EXPECT_EQ(window.captureLost, 1);
  EXPECT_FALSE(window.HasCapture());
  // A dialog opened during a drag takes the pointer: the drag hears that it ended.
  window.SetCapture();
  bool played = false;
  // Queued before DoModal, which does not return until the dialog ends; the player is what ends
  // it, and its IDCANCEL is what DoModal gives back.
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    played = true;
    d.EndDialog(ui::IDCANCEL);
  });
  CanvasDialog modal;
  EXPECT_EQ(modal.DoModal(&dlg), ui::IDCANCEL);
  EXPECT_TRUE(played);
  // The counter still holds the first loss, so two means exactly one more.
  EXPECT_EQ(window.captureLost, 2);
  EXPECT_FALSE(window.HasCapture());
  // A window that goes while it holds the capture gives it back.
  window.SetCapture();
  window.Destroy();
  // Asked of the toolkit's static function, since canvas is no longer valid here.
  EXPECT_EQ(wxWindow::GetCapture(), nullptr);
}

// Keeps the commands in order of arrival, repeats included, and answers true to mark each as
// handled.
class PasteFrame : public ui::Frame {
 public:
  std::vector<int32_t> commands;

 protected:
  bool OnCommand(int32_t id) override {
    commands.push_back(id);
    return true;
  }
};

// A frame with the menu "Edition" (its item "Coller" also on Ctrl+V) round a window that has
// the keyboard.
class WxCustomWindowInFrame : public ::testing::Test {
 protected:
  static constexpr int32_t ID_EDIT_PASTE = 57637;

  void SetUp() override {
    ui::Menu bar;
    bar.AppendSubMenu("&Edition", {{.id = ID_EDIT_PASTE, .text = "&Coller\tCtrl+V"}});
    frame.SetMenuBar(std::move(bar));
    // The menu item and the accelerator carry the same id, so a key handled by both would show as
    // two entries in commands.
    frame.SetAccelerators({{ui::ACC_CTRL, 'V', ID_EDIT_PASTE}});
    frame.MoveWindow({20, 20, 620, 520});
    ASSERT_TRUE(frame.Create());
    ASSERT_TRUE(ui::wx::WaitUntilShown(frame, 10s));
    ASSERT_TRUE(window.Create(&frame, {24, 24, 400, 300}));
    ASSERT_TRUE(ui::wx::WaitUntilShown(window, 10s));
    window.SetFocus();
    wxWindow* canvas = ui::wx::WxWindowOf(&window);
    ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return canvas->HasFocus(); }, 5s));
  }
  void TearDown() override {
    window.Destroy();
    frame.Destroy();
  }

  PasteFrame frame;
  RecordingWindow window;
};

// A frame's accelerator takes its key before the window hears it: a
// window that pastes on Ctrl+V itself must not paste a second time.
TEST_F(WxCustomWindowInFrame, AcceleratorOfTheFrameTakesTheKeyFirst) {
  wxUIActionSimulator user;
  ASSERT_TRUE(user.Char('V', wxMOD_CONTROL));
  // Sent after Ctrl+V as a marker: when its character has arrived, the earlier key has already
  // gone wherever it goes.
  ASSERT_TRUE(user.Char('X'));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return !window.typed.empty(); }, 5s));
  EXPECT_EQ(frame.commands, (std::vector<int32_t>{ID_EDIT_PASTE}));
  std::vector<int32_t> heard;
  for (const Event& e : window.events) {
    const int32_t key = std::get<ui::KeyEvent>(e).key;
    // The press of Ctrl itself comes before the V and may be heard by the window; it is left out
    // because the accelerator is the combination.
    if (key != ui::VK_CONTROL) heard.push_back(key);
  }
  EXPECT_EQ(heard, (std::vector<int32_t>{'X'})) << "Ctrl+V went to the frame only";
}

// Alt and a letter are the frame's menus' while the window has the keyboard: the letter is no
// character typed in the window, it is left to the toolkit, which opens the menu of that letter.
TEST_F(WxCustomWindowInFrame, AltAndALetterOpenTheMenuNotTypedInTheWindow) {
  wxUIActionSimulator user;
  // Shows first that letters do reach the window, so that the missing one after Alt+E means
  // something.
  ASSERT_TRUE(user.Char('A'));
  ASSERT_TRUE(ui::wx::ProcessEventsUntil([&] { return !window.typed.empty(); }, 5s));
  ASSERT_TRUE(user.Char('E', wxMOD_ALT));
  // Nothing is expected to arrive, so there is no condition to wait for, just a fixed time in
  // which a wrong character could turn up.
  ui::wx::ProcessEventsUntil([] { return false; }, 500ms);
  EXPECT_EQ(window.typed, "a") << "Alt+E typed no letter in the window";
  // Closes the menu that Alt+E opened, before TearDown destroys the frame.
  ASSERT_TRUE(user.Char(WXK_ESCAPE));
  ui::wx::ProcessEventsUntil([] { return false; }, 300ms);
}

TEST_F(WxCustomWindow, TimerFiresOnceAndNeverForAWindowThatWent) {
  window.SetTimer(100, 10);
  EXPECT_TRUE(ui::wx::ProcessEventsUntil([&] { return !window.timers.empty(); }, 5s));
  window.SetTimer(101, 10);
  // No events are processed between setting timer 101 and this call, so the timer cannot have been
  // reported before the window went.
  window.Destroy();
  ui::wx::ProcessEventsUntil([] { return false; }, 100ms);
  // The recording object outlives its toolkit window, so the list can still be read; an entry 101
  // would be a timer that reached a destroyed window.
  EXPECT_EQ(window.timers, (std::vector<uint32_t>{100}));
}

}  // namespace
