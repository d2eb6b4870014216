/*
 * Checks balloon help windows from their geometry up to the functions that dialogs call. The
 * geometry tests use the placement and size functions alone. The others open balloons on a
 * headless backend, feed them mouse and key events through the input observers and advance a
 * simulated clock for the time-outs. Launched balloons are kept in a shared list and outlive the
 * call, so the fixture closes them and runs the posted calls after each test. A balloon declared
 * inside a test belongs to that test.
 */
#include "controls/balloon_help.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/recording_surface.h"
#include "ui/services.h"
#include "ui/sound_output.h"

namespace {

using namespace std::chrono_literals;
using B = CBalloonHelp;
using platform::Point;
using platform::Rect;
using platform::Size;

// Its middle is at (640, 492), the point that splits the four quadrants.
const Rect kWork{0, 0, 1280, 984};

TEST(BalloonGeometry, QuadrantTailAndPlacement) {
  // The tip, the second tail point, must land on the anchor. For (900, 100) the tip lies at x 155
  // in the window, so the left edge is 900 - 155 = 745 and the top 100 - 1 = 99. For (1270, 100)
  // the left edge would be 1115 and the right 1315, 35 too far, so the window moves to 1080 and
  // the tip to 155 + 35 = 190. The q values for widths 200 and 40, 45 and 5, both fit (w - 20) /
  // 4.
  struct Case {
    Point anchor;
    int quadrant;
    Rect window;
    std::array<Point, 3> tail;
    const char* why;
  };
  // A 200 x 100 window: q = 45.
  const Case kCases[] = {
      {{900, 100}, 0, {745, 99, 945, 199}, {{{135, 21}, {155, 1}, {155, 21}}},
       "upper right: hangs below, tail three quarters along"},
      {{300, 100}, 1, {255, 99, 455, 199}, {{{65, 21}, {45, 1}, {45, 21}}},
       "upper left: tail one quarter along"},
      {{900, 700}, 2, {745, 602, 945, 702}, {{{135, 78}, {155, 98}, {155, 78}}},
       "lower right: stands above, tail at the bottom"},
      {{300, 700}, 3, {255, 602, 455, 702}, {{{65, 78}, {45, 98}, {45, 78}}},
       "lower left: above the anchor, tip one quarter from the left"},
      {{1270, 100}, 0, {1080, 99, 1280, 199}, {{{135, 21}, {190, 1}, {155, 21}}},
       "past the right edge: moved left, the tip moves right by as much"},
      {{10, 100}, 1, {0, 99, 200, 199}, {{{65, 21}, {10, 1}, {45, 21}}},
       "past the left edge: moved right, the tip moves left"},
      {{640, 492}, 2, {485, 394, 685, 494}, {{{135, 78}, {155, 98}, {155, 78}}},
       "the middle line belongs to the lower half, the middle column to the right"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const BalloonPlacement p = PlaceBalloonWindow({200, 100}, c.anchor, kWork);
    EXPECT_EQ(p.quadrant, c.quadrant);
    EXPECT_EQ(p.window, c.window);
    EXPECT_EQ(p.tail, c.tail);
  }
}

TEST(BalloonGeometry, NarrowBalloonKeepsItsTailInside) {
  // w = 40: q = 5, the tail points fall outside [8, 32] and are clamped.
  const BalloonPlacement p = PlaceBalloonWindow({40, 60}, {300, 100}, kWork);
  for (const Point& pt : p.tail) {
    EXPECT_GE(pt.x, 8);
    EXPECT_LE(pt.x, 32);
  }
  EXPECT_EQ(p.tail[1], (Point{8, 1}));
  // The tip is clamped before the window is placed: it goes from 5 to 8, and the left edge is 300
  // - 8 = 292, so the tip still meets the anchor.
  EXPECT_EQ(p.window.left, 292);
}

TEST(BalloonGeometry, VerticalShiftIntoTheWorkArea) {
  const Rect work{0, 50, 1280, 984};
  // Above the work area: the window comes down, the tip is not corrected.
  const BalloonPlacement p = PlaceBalloonWindow({200, 100}, {900, 20}, work);
  EXPECT_EQ(p.window.top, 30);
  EXPECT_EQ(p.tail[1].y, 1);
}

TEST(BalloonGeometry, ClientAreaHeaderAndColours) {
  // The tail takes 20 pixels on its own side beyond the margin of 8. Quadrant 0 has it on top, so
  // the client area starts at 28; quadrant 3 has it at the bottom, so the area ends at 100 - 28 =
  // 72.
  EXPECT_EQ(BalloonClientRect({200, 100}, 0), (Rect{8, 28, 192, 92}));
  EXPECT_EQ(BalloonClientRect({200, 100}, 3), (Rect{8, 8, 192, 72}));
  EXPECT_EQ(BalloonClientRect({10, 10}, 0), (Rect{8, 28, 8, 28})) << "never negative";
  // Widths add up with 8 pixels between the parts, and the tallest part gives the height; an empty
  // part takes no gap, as the next check shows.
  EXPECT_EQ(BalloonHeaderSize({16, 16}, {18, 18}, {70, 16}), (Size{16 + 8 + 18 + 8 + 70, 18}));
  EXPECT_EQ(BalloonHeaderSize({0, 0}, {0, 0}, {70, 16}), (Size{70, 16}));
  // Empty content: only the header, with 8 pixels below it.
  EXPECT_EQ(BalloonWindowSize({70, 16}, {0, 0}), (Size{70 + 16, 16 + 8 + 36}));
  // The wider of header and text decides the width, 120 here, plus a margin of 8 on each side. The
  // height adds the 8 pixel gap and 36, which is two margins and the 20 of the tail.
  EXPECT_EQ(BalloonWindowSize({70, 16}, {120, 32}), (Size{120 + 16, 16 + 32 + 8 + 36}));
  EXPECT_EQ(BalloonLightColour(ui::Rgb(255, 255, 225)), ui::Rgb(255, 255, 245));
  // Each channel lies two thirds of the way from the first colour to the second: 255 gives 170 and
  // 225 gives 150.
  EXPECT_EQ(BalloonDarkColour(ui::Rgb(0, 0, 0), ui::Rgb(255, 255, 225)),
            ui::Rgb(170, 170, 150));
}

// Counts what the program plays.
class CountingSounds : public ISoundOutput {
 public:
  // The comma counts first and then returns true. All three methods share one counter, so a total
  // of 1 means a single sound of whatever kind.
  bool PlayWaveFile(const std::string&) override { return ++played, true; }
  bool PlayWaveMemory(const unsigned char*, size_t) override { return ++played, true; }
  void ErrorBeep() override { ++played; }
  int played = 0;
};

class BalloonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The launch functions fall back on this title when none is given, so it has to be known
    // before a balloon opens.
    g_strAppTitle = "Rimbo";
    SetSoundOutput(&m_sounds);
  }
  // The balloons are closed before the posted calls run, so that whatever closing posts is handled
  // while the backend still exists.
  void TearDown() override {
    SetSoundOutput(nullptr);
    CBalloonHelp::CloseAllBalloons();
    m_backend.RunPostedCalls();
  }
  // Sends an event with no sequence number, which a balloon takes as a new one; the test of the
  // launching click fills the number in itself.
  void Event(uint32_t message, Point at = {}) {
    ui::GetBackend().RunInputObservers({message, at, nullptr});
  }

  testkit::DataRoot m_root;
  CountingSounds m_sounds;
  // Declared before m_installed, so the backend is uninstalled before it is destroyed.
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_installed{m_backend};
};

// The window system hands the press and the release of a click to the observers after the
// click was handled: a refusal launched by that click must outlive them, and the record keeps
// it; the next click closes it. A list line is chosen on the press: its release comes after
// the launch and must not close the refusal either.
TEST_F(BalloonTest, TheClickThatLaunchedARefusalDoesNotCloseIt) {
  struct Case {
    bool releasedBeforeLaunch;
    const char* why;
  };
  const Case kCases[] = {{true, "a button: clicked on the release"},
                         {false, "a list line: chosen on the press"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Records of shown balloons pile up and stay after closing, so each case compares with the
    // count at its start.
    const size_t before = m_backend.Popups().size();
    // Taken before the launch, the number marks the press as older than the balloon. For a list
    // line no number is taken for the release, which comes only after the launch, and 0 is passed.
    const uint64_t press = m_backend.TakeInputSequence();
    const uint64_t release = c.releasedBeforeLaunch ? m_backend.TakeInputSequence() : 0;
    ASSERT_NE(B::LaunchBalloon("Rimbo", "La distance est obligatoire", {10, 10}, IDI_REFUSED,
                               B::BHO_CLOSE_ANY_MOUSE, nullptr, "", 4000),
              nullptr);
    m_backend.RunInputObservers({ui::WM_LBUTTONDOWN, {400, 300}, nullptr, press});
    m_backend.RunInputObservers({ui::WM_LBUTTONUP, {400, 300}, nullptr, release});
    EXPECT_EQ(B::OpenBalloonCount(), 1u);
    ASSERT_EQ(m_backend.Popups().size(), before + 1);
    EXPECT_EQ(m_backend.Popups().back().text, "La distance est obligatoire");
    // The balloon is closed here by the press alone, sent without a number.
    Event(ui::WM_LBUTTONDOWN, {400, 300});
    EXPECT_EQ(B::OpenBalloonCount(), 0u);
    EXPECT_EQ(m_backend.Popups().size(), before + 1) << "shown, then closed by a later click";
    // Finishes the work left by closing before the next case launches its own balloon.
    m_backend.RunPostedCalls();
  }
}

TEST_F(BalloonTest, MouseMoveBeyondTheToleranceCloses) {
  // The pointer and the anchor both stand at (500, 500), the point from which the movement below
  // counts.
  m_backend.SetMessagePoint({500, 500});
  B balloon;
  balloon.SetMoveTolerance(3);
  ASSERT_TRUE(balloon.CreateBalloon("T", "Texte", {500, 500}, B::BHO_CLOSE_MOUSE_MOVE, nullptr,
                                    "", 0));
  EXPECT_TRUE(balloon.IsVisible());
  EXPECT_NE(balloon.GetOptions() & B::BHO_NO_FADE, 0u) << "no fading without translucency";
  // Moved by 3 in both directions: each axis is held against the tolerance by itself, since the
  // straight distance would be over 4.
  Event(ui::WM_MOUSEMOVE, {503, 497});
  EXPECT_TRUE(balloon.IsOpen()) << "exactly the tolerance";
  Event(ui::WM_LBUTTONDOWN, {600, 600});
  EXPECT_TRUE(balloon.IsOpen()) << "presses are not among its options";
  Event(ui::WM_MOUSEMOVE, {500, 504});
  EXPECT_FALSE(balloon.IsOpen()) << "one pixel more";
}

// Each case opens a balloon with a single option, sends the other half of the same press or key,
// which must leave it open, and then the event that option names.
TEST_F(BalloonTest, EachMouseOptionClosesOnItsOwnEvent) {
  struct Case {
    uint32_t option;
    uint32_t closes;
    uint32_t other;
  };
  const Case kCases[] = {
      {B::BHO_CLOSE_LEFT_UP, ui::WM_LBUTTONUP, ui::WM_LBUTTONDOWN},
      {B::BHO_CLOSE_MIDDLE_UP, ui::WM_MBUTTONUP, ui::WM_MBUTTONDOWN},
      {B::BHO_CLOSE_RIGHT_UP, ui::WM_RBUTTONUP, ui::WM_RBUTTONDOWN},
      {B::BHO_CLOSE_LEFT_DOWN, ui::WM_LBUTTONDOWN, ui::WM_LBUTTONUP},
      {B::BHO_CLOSE_MIDDLE_DOWN, ui::WM_MBUTTONDOWN, ui::WM_MBUTTONUP},
      {B::BHO_CLOSE_RIGHT_DOWN, ui::WM_RBUTTONDOWN, ui::WM_RBUTTONUP},
      {B::BHO_CLOSE_KEY, ui::WM_KEYDOWN, ui::WM_KEYUP},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    B balloon;
    ASSERT_TRUE(balloon.CreateBalloon("T", "x", {100, 100}, c.option, nullptr, "", 0));
    // The point lies well away from the balloon at (100, 100): for these options the event counts,
    // not where it falls.
    Event(c.other, {900, 900});
    EXPECT_TRUE(balloon.IsOpen());
    Event(c.closes, {900, 900});
    EXPECT_FALSE(balloon.IsOpen());
  }
}

// With the delay option a time-out does not run from the start. The first close request is used up
// to start it and removes the mouse options, so later clicks are ignored while the key still
// closes at once. A second balloon is left to its time-out, because the first one ends by the key.
TEST_F(BalloonTest, DelayCloseStartsTheTimeoutAndOnlyTheKeyStillCloses) {
  B balloon;
  ASSERT_TRUE(balloon.CreateBalloon("T", "x", {100, 100},
                                    B::BHO_DELAY_CLOSE | B::BHO_CLOSE_LEFT_DOWN | B::BHO_CLOSE_KEY,
                                    nullptr, "", 2000));
  // Longer than the 2000 ms time-out, to show that it has not started.
  m_backend.AdvanceTime(5s);
  EXPECT_TRUE(balloon.IsOpen()) << "the time-out waits for the first close request";
  Event(ui::WM_LBUTTONDOWN, {900, 900});
  EXPECT_TRUE(balloon.IsOpen());
  // Both the delay and the mouse bits are cleared by the first click; the key option is not among
  // them.
  EXPECT_EQ(balloon.GetOptions() & (B::BHO_DELAY_CLOSE | B::BHO_CLOSE_ANY_MOUSE), 0u);
  Event(ui::WM_LBUTTONDOWN, {900, 900});
  EXPECT_TRUE(balloon.IsOpen()) << "later clicks do nothing";
  // One millisecond short of the time-out, so the key and not the clock closes the balloon below.
  m_backend.AdvanceTime(1999ms);
  EXPECT_TRUE(balloon.IsOpen());
  Event(ui::WM_KEYDOWN);
  EXPECT_FALSE(balloon.IsOpen()) << "the key still closes";

  B timed;
  ASSERT_TRUE(timed.CreateBalloon("T", "x", {100, 100}, B::BHO_DELAY_CLOSE | B::BHO_CLOSE_LEFT_DOWN,
                                  nullptr, "", 2000));
  Event(ui::WM_LBUTTONDOWN, {900, 900});
  m_backend.AdvanceTime(2s);
  EXPECT_FALSE(timed.IsOpen()) << "the time-out closes";
}

TEST_F(BalloonTest, CloseButtonClosesOnlyWhenReleasedInside) {
  B balloon;
  ASSERT_TRUE(balloon.CreateBalloon("Titre", "Contenu", {300, 100}, B::BHO_CLOSE_BUTTON, nullptr,
                                    "", 0));
  // The button's rectangle is relative to the window and the events carry screen points, so the
  // window's corner is added to it.
  const Rect w = balloon.GetWindow().GetWindowRect();
  const Rect b = balloon.GetCloseButtonRect();
  const Point inside{w.left + b.left + 3, w.top + b.top + 3};
  const Point outside{w.left + b.left - 30, w.top + b.top + 3};
  Event(ui::WM_MOUSEMOVE, inside);
  EXPECT_EQ(balloon.GetCloseButtonState(), B::kButtonHot);
  Event(ui::WM_LBUTTONDOWN, inside);
  EXPECT_EQ(balloon.GetCloseButtonState(), B::kButtonHot | B::kButtonPushed);
  Event(ui::WM_MOUSEMOVE, outside);
  // Dragging off the button with the mouse down removes the highlight but keeps the pushed state,
  // so the button still knows that the press began on it.
  EXPECT_EQ(balloon.GetCloseButtonState(), B::kButtonFlat | B::kButtonPushed);
  // The release outside ends that press without closing; closing then takes a whole new click.
  Event(ui::WM_LBUTTONUP, outside);
  EXPECT_TRUE(balloon.IsOpen()) << "released outside the button";
  Event(ui::WM_LBUTTONDOWN, inside);
  Event(ui::WM_LBUTTONUP, inside);
  EXPECT_FALSE(balloon.IsOpen());
}

// A dialog with a single edit control, 1001, for balloons to point at; its rectangle is in dialog
// units, not pixels.
class AnchorDialog : public ui::Dialog {
 public:
  AnchorDialog()
      : ui::Dialog({700, "Course", {200, 100},
                    {{ui::ControlKind::Edit, 1001, "", 0, 0, 0, 1, 1, {40, 30, 140, 44}}}}) {}
};

TEST_F(BalloonTest, RefusedFieldBalloonPointsAtTheControlAndFollowsTheDialog) {
  AnchorDialog dlg;
  ASSERT_TRUE(dlg.Create());
  // With the dialog's corner at (100, 100) and the edit at client pixel (60, 48), the expected
  // anchor (162, 150) lies 2 pixels inside the edit's corner on both axes.
  dlg.MoveWindow({100, 100, 400, 300});
  ShowControlBalloonText(dlg, "Distance invalide", 1001);
  ASSERT_EQ(m_backend.Popups().size(), 1u);
  const ui::PopupRecord& shown = m_backend.Popups()[0];
  EXPECT_EQ(shown.title, "Rimbo");
  EXPECT_EQ(shown.text, "Distance invalide");
  // The edit at 40,30 dialog units lies at 60,48 client pixels.
  EXPECT_EQ(shown.anchor, (Point{162, 150}));
  EXPECT_EQ(shown.timeoutMs, 4000u);
  EXPECT_EQ(shown.options & B::BHO_CLOSE_ANY_MOUSE, B::BHO_CLOSE_ANY_MOUSE);
  EXPECT_EQ(m_sounds.played, 1) << "the error sound";
  EXPECT_EQ(CBalloonHelp::OpenBalloonCount(), 1u);

  m_backend.AdvanceTime(4s);
  EXPECT_EQ(CBalloonHelp::OpenBalloonCount(), 0u);
  // Run while the dialog still exists, since the balloon was anchored to it.
  m_backend.RunPostedCalls();
  dlg.DestroyWindow();
}

TEST_F(BalloonTest, AnchorWindowMovesTheBalloon) {
  AnchorDialog dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.MoveWindow({100, 100, 400, 300});
  B balloon;
  // With a window given, the anchor is in that window's client pixels, not screen pixels.
  ASSERT_TRUE(balloon.CreateBalloon("T", "x", {42, 32}, 0, &dlg, "", 0));
  const Rect before = balloon.GetWindow().GetWindowRect();
  // The size stays 300 by 200 and only the corner moves, by 50 and 20. Differences are compared,
  // so the test does not depend on where the balloon was first placed.
  dlg.MoveWindow({150, 120, 450, 320});
  const Rect after = balloon.GetWindow().GetWindowRect();
  EXPECT_EQ(after.left - before.left, 50);
  EXPECT_EQ(after.top - before.top, 20);
  dlg.DestroyWindow();
}

TEST_F(BalloonTest, LinkOpensOnAClickInsideAndCloses) {
  // The desktop's opener is a script of the test that notes what it was given.
  testkit::TempDir bin;
  const std::string opened = (bin / "opened").string();
  // The script writes its first argument and a line end, which is why the expected content ends
  // with one.
  testkit::WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > " + opened + "\n");
  // The script has to be executable to be started as a program.
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // The test's folder comes first in the path, so its script is found before an opener installed
  // on the machine.
  testkit::ScopedEnv path("PATH", bin.Path().string() + ":/usr/bin:/bin");
  B balloon;
  ASSERT_TRUE(balloon.CreateBalloon("T", "Voir le site", {300, 100}, 0, nullptr,
                                    "https://example.org/resultats", 0));
  const Rect w = balloon.GetWindow().GetWindowRect();
  const Rect c = balloon.GetClientRect();
  // The client area is relative to the window, so both corners are added to get a screen point
  // inside it.
  const Point out{w.left - 50, w.top}, in{w.left + c.left + 2, w.top + c.top + 2};
  Event(ui::WM_LBUTTONDOWN, out);
  Event(ui::WM_LBUTTONUP, out);
  EXPECT_TRUE(balloon.IsOpen()) << "outside the balloon";
  EXPECT_FALSE(std::filesystem::exists(opened));
  Event(ui::WM_LBUTTONUP, in);
  EXPECT_TRUE(balloon.IsOpen()) << "the release of a press the balloon never saw";
  // The link opens only when the press and the release both fall inside the balloon.
  Event(ui::WM_LBUTTONDOWN, in);
  Event(ui::WM_LBUTTONUP, in);
  EXPECT_FALSE(balloon.IsOpen());
  // The opener is a process of its own and may finish later. The loop waits for content, not for
  // the file, because the shell creates the file before the echo writes to it; after 10 seconds it
  // gives up and the check below fails.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (testkit::ReadFile(opened).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(testkit::ReadFile(opened), "https://example.org/resultats\n");
}

TEST_F(BalloonTest, PaintsFrameTitleAndWrappedText) {
  B balloon;
  ASSERT_TRUE(balloon.CreateBalloon("Distance", "Un nombre de kilomètres, par exemple 42.195",
                                    {300, 100}, B::BHO_CLOSE_BUTTON | B::BHO_3D_BORDER, nullptr,
                                    "", 0));
  ui::RecordingSurface surface;
  balloon.GetWindow().Paint(surface);
  // The 3D border draws the outline three times, and the tail polygon likewise.
  EXPECT_EQ(surface.OpsOf("roundrect").size(), 3u) << "light, dark and the frame";
  EXPECT_EQ(surface.OpsOf("polygon").size(), 3u);
  const std::vector<std::string> texts = surface.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Distance");
  std::vector<ui::DrawOp> drawn = surface.OpsOf("text");
  EXPECT_EQ(drawn.front().font.weight, 700) << "bold title";
  // The text starts below the header with 8 pixels between them, inside the client area.
  const Rect client = balloon.GetClientRect();
  // The first text drawn is the title, so the second is the first line of the wrapped text.
  EXPECT_EQ(drawn[1].rect.top, client.top + balloon.LayoutHeader().cy + 8);
  EXPECT_GE(drawn[1].rect.left, client.left);
  // The window is as tall as the header, the text and the margins.
  EXPECT_EQ(balloon.GetWindow().GetWindowRect().Height(),
            balloon.LayoutHeader().cy + balloon.LayoutText().cy + 8 + 36);
}

// The launch functions a dialog calls: texts from the string table (the title's default is
// the application title), the anchor at the control, the icon at its size.
TEST_F(BalloonTest, LaunchFunctionsTakeTheirTextsAndIcons) {
  AnchorDialog dlg;
  ASSERT_TRUE(dlg.Create());
  dlg.MoveWindow({100, 100, 400, 300});
  // The anchor is in client pixels, so the expected values are turned into screen points before
  // comparison.
  const Point anchor = GetControlAnchorPoint(dlg, 1001);
  const uint32_t options = B::BHO_CLOSE_KEY | B::BHO_SMALL_ICON;
  LaunchBalloonById("Titre", 9015, 1001, IDI_HAND, options, dlg, "", 3000);
  LaunchBalloonText("Titre", "Texte", 1001, IDI_QUESTION, 0, dlg, "https://example.org", 0);
  LaunchBalloonByIds(9016, 9015, 1001, IDI_EXCLAMATION, 0, dlg, "", 0);
  // No string has this id, so the title falls back on the application title set by the fixture.
  LaunchBalloonTitleId(99999, "Texte", 1001, 0, 0, dlg, "", 0);
  ShowScreenBalloonFromIds(IDI_ASTERISK, 9016, 9015, 300, 200);
  // The cursor launch reads the pointer when called, so the point has to be set before it.
  m_backend.SetMessagePoint({640, 480});
  ShowCursorBalloonTopmost(9015);
  ASSERT_EQ(m_backend.Popups().size(), 6u);
  struct Case {
    const char* title;
    const char* text;
    Point anchor;
    int32_t iconSide;
    const char* why;
  };
  const Case kCases[] = {
      {"Titre", "Ne plus afficher ce &message.", dlg.ClientToScreen(anchor), 16,
       "text by id; small icon asked for"},
      {"Titre", "Texte", dlg.ClientToScreen(anchor), 18, "text as given"},
      {"Ne plus poser cette &question.", "Ne plus afficher ce &message.",
       dlg.ClientToScreen(anchor), 18, "title and text by id"},
      {"Rimbo", "Texte", dlg.ClientToScreen(anchor), 0,
       "a title id without string: the application title; no icon"},
      {"Ne plus poser cette &question.", "Ne plus afficher ce &message.", {300, 200}, 16,
       "on screen, by ids"},
      {"Rimbo", "Ne plus afficher ce &message.", {640, 480}, 16, "at the pointer"},
  };
  // Both the launched balloons and the popup records are in launch order, so one index pairs them.
  // None has closed, as no event was sent and no time has passed.
  const std::vector<const CBalloonHelp*> open = CBalloonHelp::Launched();
  ASSERT_EQ(open.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.why);
    EXPECT_EQ(m_backend.Popups()[i].title, c.title);
    EXPECT_EQ(m_backend.Popups()[i].text, c.text);
    EXPECT_EQ(m_backend.Popups()[i].anchor, c.anchor);
    // The side shows which icon was loaded: 16 for a small one, 18 for the usual size, 0 for none.
    EXPECT_EQ(open[i]->GetIcon().width, c.iconSide);
    EXPECT_EQ(open[i]->GetIcon().height, c.iconSide);
    // The icon is drawn in the client area's top-left corner, the title right of it.
    ui::RecordingSurface surface;
    open[i]->PaintBody(surface);
    const std::vector<ui::DrawOp> pictures = surface.OpsOf("picture");
    const Rect client = open[i]->GetClientRect();
    if (c.iconSide == 0) {
      EXPECT_TRUE(pictures.empty());
      // Without an icon nothing is left to measure the title against.
      continue;
    }
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].rect, (Rect{client.left, client.top, client.left + c.iconSide,
                                      client.top + c.iconSide}));
    EXPECT_GE(surface.OpsOf("text").front().rect.left, client.left + c.iconSide + B::BH_MARGIN);
  }
  EXPECT_EQ(m_backend.Popups()[1].link, "https://example.org");
  EXPECT_EQ(open[5]->GetOptions() & B::BHO_TOPMOST, B::BHO_TOPMOST);
  // The pointer balloon brings values of its own: 10 seconds, a tolerance of 500 pixels and a
  // place above other windows.
  EXPECT_EQ(m_backend.Popups()[5].timeoutMs, 10000u);
  EXPECT_EQ(open[5]->GetMoveTolerance(), 500);
}

// The title and the text are measured and drawn in the fonts set for them.
TEST_F(BalloonTest, HeaderAndTextFontsAreThoseSet) {
  AnchorDialog dlg;
  ASSERT_TRUE(dlg.Create());
  CBalloonHelp balloon;
  std::map<std::string, ui::LogFont> measured;
  balloon.SetMeasure([&](std::string_view text, const ui::LogFont& font, int32_t) {
    measured[std::string(text)] = font;
    return platform::Size{10 * static_cast<int32_t>(text.size()), font.height < 0 ? -font.height : 12};
  });
  ASSERT_TRUE(balloon.CreateBalloon("Titre", "Texte", {10, 10}, 0, &dlg, "", 0));
  ASSERT_EQ(measured.size(), 2u);
  EXPECT_EQ(measured["Titre"].weight, 700) << "the title in bold by default";
  EXPECT_EQ(measured["Texte"].weight, 400);
  ui::LogFont big;
  big.height = -30;
  big.face = "Serif";
  balloon.SetHeaderFont(big);
  // A new font counts at the next layout; the balloon need not be created again.
  EXPECT_EQ(balloon.LayoutHeader().cy, 30);
  ui::LogFont small;
  small.height = -9;
  balloon.SetTextFont(small);
  EXPECT_EQ(balloon.LayoutText().cy, 9);
  EXPECT_EQ(balloon.GetHeaderFont(), big);
  EXPECT_EQ(balloon.GetTextFont(), small);
}

}  // namespace
