/*
 * Drives a RecordingWindow on the headless backend and compares what it heard, kept and painted
 * with what was played in. The window's User calls stand in for the person at the screen; they
 * reach the overridden handlers, which append to vectors that the tests read. Timers and posted
 * paints move on when a test calls AdvanceTime or RunPostedCalls, so no test waits on a real
 * clock. The vectors grow across steps, so a test clears them before counting afresh.
 */
#include "ui/custom_window.h"

#include <gtest/gtest.h>

#include "custom_window_cases.h"
#include "ui/headless/headless_backend.h"
#include "ui/recording_surface.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;
using custom_window_cases::Event;
using custom_window_cases::RecordingWindow;

class CustomWindowTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a window that was not created.
  void SetUp() override { ASSERT_TRUE(window.Create(nullptr, {0, 0, 400, 300})); }

  // The order of these members matters: the backend is built, then installed, then the window.
  // Destruction runs in reverse, so the window goes while its backend is still installed.
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  RecordingWindow window;
};

// Picks the User call from the type the variant holds and returns that call's result. The last
// line takes for granted that what is left is a key: another type added to Event would make
// std::get throw.
bool Play(ui::CustomWindow& window, const Event& event) {
  if (const auto* mouse = std::get_if<ui::MouseEvent>(&event)) return window.UserMouse(*mouse);
  if (const auto* wheel = std::get_if<ui::WheelEvent>(&event)) return window.UserWheel(*wheel);
  return window.UserKey(std::get<ui::KeyEvent>(event));
}

TEST_F(CustomWindowTest, EachEventReachesTheProgramOnceAsItCame) {
  for (const custom_window_cases::Case& c : custom_window_cases::Cases()) {
    SCOPED_TRACE(c.why);
    window.events.clear();
    ASSERT_TRUE(Play(window, c.event));
    ASSERT_EQ(window.events.size(), 1u);
    EXPECT_TRUE(window.events.front() == c.event);
  }
  // The wheel's units are handed on as they came: the program sums a fine wheel's steps.
  window.events.clear();
  ASSERT_TRUE(window.UserWheel({40, {1, 2}, {}}));
  EXPECT_EQ(std::get<ui::WheelEvent>(window.events.at(0)).delta, 40);
  // Characters come apart from their keys.
  EXPECT_TRUE(window.UserChar('+'));
  // One byte above ASCII: it must arrive as a single char, so `typed` ends up two bytes long.
  EXPECT_TRUE(window.UserChar('\xE9'));
  EXPECT_EQ(window.typed, "+\xE9");
  const ui::ScrollEvent thumb{ui::ScrollBar::Horizontal, ui::ScrollAction::ThumbTrack, 77};
  EXPECT_TRUE(window.UserScroll(thumb));
  ASSERT_EQ(window.scrolls.size(), 1u);
  EXPECT_EQ(window.scrolls[0], thumb);
  // A window that is gone hears nothing.
  window.Destroy();
  // The wheel event played above is still in the vector; without this the final check for no
  // events would fail.
  window.events.clear();
  EXPECT_FALSE(window.UserMouse({ui::MouseAction::LeftDown, {1, 1}, {}}));
  EXPECT_FALSE(window.UserKey({ui::VK_RETURN, {}}));
  EXPECT_TRUE(window.events.empty());
}

TEST_F(CustomWindowTest, DoubleClickComesAfterItsPress) {
  ASSERT_TRUE(window.UserDoubleClick({33, 44}, {.ctrl = true}));
  std::vector<ui::MouseAction> actions;
  for (const Event& e : window.events) {
    const auto& mouse = std::get<ui::MouseEvent>(e);
    EXPECT_EQ(mouse.at, (platform::Point{33, 44}));
    EXPECT_TRUE(mouse.mods.ctrl);
    actions.push_back(mouse.action);
  }
  // The handler sees a whole press and release first, then LeftDoubleClick in place of a second
  // LeftDown, then the second release.
  EXPECT_EQ(actions, (std::vector<ui::MouseAction>{
                         ui::MouseAction::LeftDown, ui::MouseAction::LeftUp,
                         ui::MouseAction::LeftDoubleClick, ui::MouseAction::LeftUp}));
}

TEST_F(CustomWindowTest, ScrollBarsKeepThePositionInsideTheRangeAndResizeTheClientArea) {
  EXPECT_EQ(window.GetClientSize(), (platform::Size{400, 300}));
  window.ShowScrollBar(ui::ScrollBar::Vertical, true);
  window.SetScrollRange(ui::ScrollBar::Vertical, 1000, 100);
  // One size event covers both calls above: setting the range of a bar already shown adds none.
  ASSERT_EQ(window.sizes.size(), 1u) << "showing the bar narrows the client area";
  const platform::Size narrow = window.sizes.back();
  EXPECT_LT(narrow.cx, 400);
  EXPECT_EQ(narrow.cy, 300);

  struct PosCase {
    int32_t asked;
    int32_t taken;
    const char* why;
  };
  // The highest position is range minus page, here 1000 - 100 = 900, so 2000 is taken as 900.
  const PosCase kPositions[] = {{250, 250, "inside the range"},
                                {2000, 900, "past the end: the last page"},
                                {-5, 0, "before the start"},
                                {900, 900, "the last page exactly"}};
  for (const PosCase& c : kPositions) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(window.SetScrollPos(ui::ScrollBar::Vertical, c.asked), c.taken);
    EXPECT_EQ(window.GetScrollPos(ui::ScrollBar::Vertical), c.taken);
  }
  // A range made smaller pulls the position in.
  window.SetScrollRange(ui::ScrollBar::Vertical, 500, 100);
  // The last case left the position at 900; the new highest is 500 - 100 = 400.
  EXPECT_EQ(window.GetScrollPos(ui::ScrollBar::Vertical), 400);
  const ui::ScrollBarState bar = window.GetScrollBar(ui::ScrollBar::Vertical);
  EXPECT_TRUE(bar.shown);
  EXPECT_EQ(bar.range, 500);
  EXPECT_EQ(bar.page, 100);

  window.sizes.clear();
  window.ShowScrollBar(ui::ScrollBar::Vertical, false);
  ASSERT_EQ(window.sizes.size(), 1u) << "hiding the bar is a size change";
  EXPECT_EQ(window.sizes.back(), (platform::Size{400, 300}));
  EXPECT_GT(window.sizes.back().cx, narrow.cx);
  window.ShowScrollBar(ui::ScrollBar::Vertical, false);
  EXPECT_EQ(window.sizes.size(), 1u) << "no change, no size event";

  window.ShowScrollBar(ui::ScrollBar::Horizontal, true);
  ASSERT_EQ(window.sizes.size(), 2u);
  EXPECT_EQ(window.sizes.back().cx, 400);
  EXPECT_LT(window.sizes.back().cy, 300);
  ASSERT_TRUE(window.UserResize({500, 320}));
  // The horizontal bar is still shown, but it takes height and not width, so the full 500 is left.
  EXPECT_EQ(window.sizes.back().cx, 500);
}

TEST_F(CustomWindowTest, LostCaptureIsReportedAndNotHeldAnyMore) {
  window.SetCapture();
  EXPECT_TRUE(window.HasCapture());
  ASSERT_TRUE(window.UserLoseCapture());
  EXPECT_EQ(window.captureLost, 1);
  EXPECT_FALSE(window.HasCapture());

  // A message box shown during a drag takes the pointer: the drag hears it ended.
  window.SetCapture();
  // The answer has to be queued before the call, because MessageBox returns it on the next line.
  backend.QueueAnswer(ui::IDOK);
  EXPECT_EQ(ui::MessageBox("Fichier introuvable", "Lumadrex", ui::MB_OK), ui::IDOK);
  EXPECT_EQ(window.captureLost, 2);
  EXPECT_FALSE(window.HasCapture());

  // Another window takes it.
  RecordingWindow other;
  ASSERT_TRUE(other.Create(nullptr, {0, 0, 24, 300}));
  window.SetCapture();
  other.SetCapture();
  EXPECT_EQ(window.captureLost, 3);
  EXPECT_FALSE(window.HasCapture());
  EXPECT_TRUE(other.HasCapture());
  other.ReleaseCapture();
  EXPECT_FALSE(other.HasCapture());
  EXPECT_EQ(other.captureLost, 0) << "a release of its own is no loss";

  // Focus moves from one window to the other.
  window.SetFocus();
  other.SetFocus();
  // Exactly one gain and one loss: creating the window reported no focus of its own.
  EXPECT_EQ(window.focus, (std::vector<bool>{true, false}));
  EXPECT_EQ(other.focus, (std::vector<bool>{true}));
  EXPECT_TRUE(other.HasFocus());
  EXPECT_FALSE(window.HasFocus());
}

TEST_F(CustomWindowTest, TimerFiresOnceUnlessRestartedAndNeverOnceTheWindowIsGone) {
  window.SetTimer(100, 10);
  backend.AdvanceTime(10ms);
  backend.AdvanceTime(100ms);
  EXPECT_EQ(window.timers, (std::vector<uint32_t>{100}));
  EXPECT_FALSE(window.HasTimer(100));

  // Panning restarts its timer at each tick.
  window.timers.clear();
  // One call plus two restarts makes three, due at 10, 20 and 30 ms. All fall within the single
  // advance, which therefore has to fire timers set while it runs.
  window.restarts = 2;
  window.SetTimer(100, 10);
  backend.AdvanceTime(100ms);
  EXPECT_EQ(window.timers.size(), 3u);

  // Fired by hand before it fell due: it does not come again.
  window.timers.clear();
  window.SetTimer(7, 50);
  // Firing by hand uses the timer up, so the second call finds none and returns false.
  EXPECT_TRUE(window.FireTimer(7));
  EXPECT_FALSE(window.FireTimer(7));
  backend.AdvanceTime(100ms);
  EXPECT_EQ(window.timers, (std::vector<uint32_t>{7}));

  window.timers.clear();
  window.SetTimer(8, 10);
  window.KillTimer(8);
  backend.AdvanceTime(100ms);
  EXPECT_TRUE(window.timers.empty()) << "killed";

  {
    RecordingWindow gone;
    ASSERT_TRUE(gone.Create(nullptr, {0, 0, 10, 10}));
    gone.SetTimer(100, 10);
    // Proves the timer is pending when the block ends; otherwise the advance below would test
    // nothing.
    EXPECT_TRUE(backend.HasTimer(&gone, 100));
  }
  backend.AdvanceTime(100ms);  // would call into the destroyed window
  window.SetTimer(9, 10);
  window.Destroy();
  EXPECT_FALSE(backend.HasTimer(&window, 9));
  EXPECT_FALSE(window.FireTimer(9));
  EXPECT_TRUE(window.timers.empty());
}

TEST_F(CustomWindowTest, RefreshesBeforeAPaintMakeOnePaint) {
  window.Refresh();
  window.Refresh();
  EXPECT_EQ(window.paints, 0) << "the paint comes once the program is idle";
  backend.RunPostedCalls();
  EXPECT_EQ(window.paints, 1);
  backend.RunPostedCalls();
  EXPECT_EQ(window.paints, 1);

  // Update paints at once what was asked, and nothing when nothing was asked.
  window.Refresh();
  window.Update();
  EXPECT_EQ(window.paints, 2);
  // Update has already painted what Refresh asked for, so the posted call must not paint it again.
  backend.RunPostedCalls();
  window.Update();
  EXPECT_EQ(window.paints, 2);

  // A paint asked by a window that went never comes.
  window.Refresh();
  window.Destroy();
  backend.RunPostedCalls();
  EXPECT_EQ(window.paints, 2);

  // What the program paints, recorded.
  ui::RecordingSurface surface({400, 300});
  // PaintTo runs OnPaint on the given surface even though the window was destroyed above. With no
  // extra rectangles there are two fills: the white client area, then the red square at index 1.
  window.PaintTo(surface);
  const auto fills = surface.OpsOf("fill");
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[1].rect, (platform::Rect{10, 10, 50, 50}));
  EXPECT_EQ(fills[1].color, ui::Rgb(255, 0, 0));
}

TEST_F(CustomWindowTest, CursorIsKeptAndThePointerIsWhereTheMouseWas) {
  for (const ui::Cursor cursor :
       {ui::Cursor::Cross, ui::Cursor::Move, ui::Cursor::SizeNWSE, ui::Cursor::SizeNESW,
        ui::Cursor::SizeWE, ui::Cursor::SizeNS, ui::Cursor::Arrow}) {
    window.SetCursor(cursor);
    EXPECT_EQ(window.GetCursor(), cursor);
  }
  ASSERT_TRUE(window.UserMouse({ui::MouseAction::Move, {120, 80}, {}}));
  EXPECT_EQ(window.GetPointerPos(), (platform::Point{120, 80}));
}

}  // namespace
