/*
 * Drives the report editor through a headless window with simulated mouse, wheel, key, menu and
 * timer input, then checks the objects, the selection, the undo count and what was painted. Input
 * goes from the window to the editor, which changes the objects held by the container; the
 * container also keeps the undo steps. Tests call Open first, because the window and the canvas do
 * not exist before it. Sizes for the page, grid and margins are in hundredths of a pixel, while
 * mouse points and object bounds are in pixels. An undo replaces objects by copies, so pointers
 * taken before it must be fetched again by index.
 */
#include "designer/diagram_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "designer/property_dialogs.h"
#include "designer_fixture.h"
#include "ui/recording_surface.h"

namespace {

using designer_test::DesignerTest;
using platform::Point;
using platform::Rect;
using ui::MouseAction;

// The whole page of A4 at the reference resolution, in hundredths: 768 by 1056 pixels.
constexpr int32_t kPageWidth = 76800;
constexpr int32_t kPageHeight = 105600;

/// A canvas in a headless window, over a template whose page is `kPageWidth` by `kPageHeight`.
class CanvasTest : public DesignerTest {
 protected:
  // The page size is set before the canvas is created over the container. The grid is switched off
  // here, so a test that wants grid lines in its paint has to turn it on.
  void Open(platform::Size size = {1000, 1200}, platform::Size page = {kPageWidth, kPageHeight}) {
    container.SetPageSize(page.cx, page.cy);
    ASSERT_TRUE(window.Create(nullptr, {0, 0, size.cx, size.cy}));
    editor.CreateCanvas(&window, &container);
    editor.SetGridShown(false);
  }
  // Puts the object straight into the container, which takes ownership and adds it on top of the
  // stack. This takes no undo step, so tests can count steps from zero after setting up. The
  // returned pointer is good only until an undo or a removal.
  CDrawEntity* Add(double l, double t, double r, double b, bool selected = false,
                   int32_t kind = REPORT_KIND_BOX) {
    CDrawEntity* added = container.AddObject(New(kind, l, t, r, b));
    if (selected) added->SetSelected(true);
    return added;
  }
  void Mouse(MouseAction action, Point at, ui::Modifiers mods = {}) {
    ASSERT_TRUE(window.UserMouse({action, at, mods}));
  }
  // Sends the halfway point as a move of its own before the end point, so a drag has to add up
  // over several moves. From {120, 30} to {170, 50} the first move goes to {145, 40}. The release
  // repeats the last point and so adds no movement.
  void Drag(Point from, Point to, ui::Modifiers mods = {}) {
    Mouse(MouseAction::LeftDown, from, mods);
    Mouse(MouseAction::Move, {(from.x + to.x) / 2, (from.y + to.y) / 2}, mods);
    Mouse(MouseAction::Move, to, mods);
    Mouse(MouseAction::LeftUp, to, mods);
  }
  void Key(int32_t key, ui::Modifiers mods = {}) { ASSERT_TRUE(window.UserKey({key, mods})); }
  // One flag per object in stacking order, index 0 being the bottom one, so the expected lists
  // follow the order of the Add calls until something restacks the objects.
  std::vector<bool> Selection() const {
    std::vector<bool> selected;
    for (int32_t i = 0; i < container.GetObjectCount(); ++i) {
      selected.push_back(container.GetObjectAt(i)->GetSelected());
    }
    return selected;
  }
  // Object edges are kept as fractions; these are the whole pixels they round to, so 37.8 is
  // compared as 38.
  static Rect Bounds(const CDrawEntity* o) { return o->GetPixelBounds(); }

  // The order of these four members matters: the container is given the clipboard's address and
  // the window a reference to the editor, so each must be built after what it refers to.
  // Destruction runs the other way, the window first.
  CDrawClipboardHandler clipboard;
  CDrawEntityContainer container{&clipboard};
  CReportEditor editor;
  CCanvasWindow window{editor};
};

TEST_F(CanvasTest, DragOfOneOfThreeSelectedMovesAllAndTheRestraintStopsThemFlush) {
  Open();
  CDrawEntity* a = Add(10, 10, 60, 60, true);
  CDrawEntity* b = Add(100, 10, 150, 60, true);
  CDrawEntity* c = Add(200, 10, 250, 60, true);
  Drag({120, 30}, {170, 50});
  EXPECT_EQ(Bounds(a), (Rect{60, 30, 110, 80}));
  EXPECT_EQ(Bounds(b), (Rect{150, 30, 200, 80}));
  EXPECT_EQ(Bounds(c), (Rect{250, 30, 300, 80}));
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(container.IsModified());
  EXPECT_EQ(container.GetUndoCount(), 1) << "one drag, one undo step";

  // Pushed past the page's right edge (768 px), the whole group stops flush with it.
  editor.SetRestraint(1);
  // The mouse asks for 820 px, but the right edge of c is at 300 and can go only 468 further to
  // reach 768. All three objects move by that same 468, so their distances stay: a goes from 60 to
  // 528 and b from 150 to 618.
  Drag({170, 50}, {990, 50});
  EXPECT_EQ(Bounds(c).right, 768);
  EXPECT_EQ(Bounds(a), (Rect{528, 30, 578, 80}));
  EXPECT_EQ(Bounds(b).left, 618);
  EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Idle);
  EXPECT_FALSE(window.HasCapture());

  // A click that moves nothing takes no undo step.
  Mouse(MouseAction::LeftDown, {600, 50});
  Mouse(MouseAction::LeftUp, {600, 50});
  EXPECT_EQ(container.GetUndoCount(), 2);
  // Takes back the second drag alone, so the third object returns from 718 to 250, where the first
  // drag had left it.
  container.UndoLastChange();
  EXPECT_EQ(container.GetObjectAt(2)->GetPixelBounds(), (Rect{250, 30, 300, 80}));
}

// The toolkit can merge away the last moves of a drag: the release's own point ends it.
TEST_F(CanvasTest, ReleaseAwayFromTheLastMoveEndsTheDragWhereTheButtonWasLetGo) {
  struct Case {
    const char* what;
    Point press, move, release;
    Rect bounds;  // the box's, after the release
    bool selected;
  };
  // In each case the last move and the release disagree, and the release must win. The move ends
  // 40 right and 60 down from the press, so 10 becomes 50 and 70. In the last case the band
  // covered the box at the move but ends at x 200, clear of the box's right edge at 60, so the box
  // stays unselected.
  const Case cases[] = {
      {"a move", {30, 30}, {40, 40}, {70, 90}, {50, 70, 100, 120}, true},
      {"a resize by the lower right handle", {60, 60}, {70, 70}, {120, 100}, {10, 10, 120, 100},
       true},
      {"a rubber band", {300, 300}, {310, 310}, {5, 5}, {10, 10, 60, 60}, true},
      {"a rubber band short of the box", {300, 300}, {5, 5}, {200, 200}, {10, 10, 60, 60},
       false},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    container.RemoveAllObjects();
    CDrawEntity* box = Add(10, 10, 60, 60, true);
    Mouse(MouseAction::LeftDown, c.press);
    Mouse(MouseAction::Move, c.move);
    Mouse(MouseAction::LeftUp, c.release);
    EXPECT_EQ(Bounds(box), c.bounds);
    EXPECT_EQ(box->GetSelected(), c.selected);
    EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Idle);
    EXPECT_FALSE(window.HasCapture());
  }
}

TEST_F(CanvasTest, CtrlClickChangesTheSelectionOnly) {
  Open();
  CDrawEntity* a = Add(10, 10, 60, 60, true);
  Add(100, 10, 150, 60, true);
  // Ctrl+click on a selected object unselects it and moves nothing.
  Mouse(MouseAction::LeftDown, {30, 30}, {.ctrl = true});
  // Staying idle is what keeps the move that follows from dragging the object that is still
  // selected.
  EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Idle);
  Mouse(MouseAction::Move, {80, 80}, {.ctrl = true});
  Mouse(MouseAction::LeftUp, {80, 80}, {.ctrl = true});
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true}));
  EXPECT_EQ(Bounds(a), (Rect{10, 10, 60, 60}));
  // Ctrl+click on empty canvas keeps the selection and starts no band.
  Mouse(MouseAction::LeftDown, {500, 500}, {.ctrl = true});
  EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Idle);
  Mouse(MouseAction::LeftUp, {500, 500}, {.ctrl = true});
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true}));
  EXPECT_EQ(container.GetUndoCount(), 0);
}

TEST_F(CanvasTest, EmptyClickStartsARubberBandThatSelectsWhatItMeets) {
  Open();
  Add(100, 100, 200, 200, true);
  Add(400, 400, 500, 500);
  Add(300, 100, 350, 150);
  Mouse(MouseAction::LeftDown, {250, 50});
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false})) << "the click unselects";
  EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::RubberBand);
  Mouse(MouseAction::Move, {320, 450});
  // The band is drawn dotted in the paint (the screen cannot be inverted).
  ui::RecordingSurface surface({1000, 1200});
  window.PaintTo(surface);
  bool dotted = false;
  for (const ui::DrawOp& op : surface.OpsOf("rect")) {
    // The rectangle's right and bottom are exclusive: a band whose pointer is at (320, 450)
    // includes that pixel and so ends at 321 and 451.
    dotted = dotted || (op.pen.style == ui::PenStyle::Dot && op.rect == Rect{250, 50, 321, 451});
  }
  EXPECT_TRUE(dotted);
  Mouse(MouseAction::LeftUp, {320, 450});
  // Touching is enough: the third object reaches to x 350, past the band's edge at 320, and is
  // still taken. The first ends at 200, left of the band's start at 250, and the second begins at
  // 400, beyond its end.
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true}));
  // A band of one point far from every object selects nothing.
  Mouse(MouseAction::LeftDown, {700, 700});
  Mouse(MouseAction::LeftUp, {700, 700});
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false}));
}

TEST_F(CanvasTest, OfTwoOverlappingObjectsTheOneOnTopIsPicked) {
  Open();
  Add(100, 100, 200, 200);
  Add(150, 150, 250, 250);
  Mouse(MouseAction::LeftDown, {170, 170});
  Mouse(MouseAction::LeftUp, {170, 170});
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true}));
}

TEST_F(CanvasTest, SnapPlacesAnInsertOnTheGridAndADragEndsOnWholePixels) {
  Open();
  editor.SetSnap(true);
  editor.SetGridSize(1890);
  editor.StartInsert(CDrawEntity::CreateNew(REPORT_KIND_BOX));
  EXPECT_EQ(window.GetCursor(), ui::Cursor::Cross);
  Mouse(MouseAction::LeftDown, {30, 30});
  // An insert places the object at the press and goes on as a resize of it, so one press, drag and
  // release both creates and sizes it, in a single undo step.
  EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Resizing);
  ASSERT_EQ(container.GetObjectCount(), 1);
  EXPECT_EQ(Bounds(container.GetObjectAt(0)).left, 38) << "18.9 × 2 = 37.8, rounded";
  Mouse(MouseAction::Move, {100, 90});
  Mouse(MouseAction::LeftUp, {100, 90});
  EXPECT_EQ(Bounds(container.GetObjectAt(0)), (Rect{38, 38, 95, 95}));
  EXPECT_FALSE(editor.IsInsertPending());
  EXPECT_EQ(container.GetUndoCount(), 1);

  // Without snap a drag drops the fractions, toward zero.
  editor.SetSnap(false);
  CDrawEntity* o = Add(200.7, 300.3, 250.7, 350.6, false);
  container.UnselectAllObjects();
  // The press at (220, 320) grabs the object 19 px right of and 20 px below its corner at (201,
  // 300). The release then puts the corner at 225 - 19 = 206 and 331 - 20 = 311. The bottom edge,
  // about 50.3 below, loses its fraction and becomes 361.
  Drag({220, 320}, {225, 331});
  // The grab point is taken from the object's corner on the screen (201, 300).
  EXPECT_EQ(o->GetLeft(), 206);
  EXPECT_EQ(o->GetTop(), 311);
  EXPECT_EQ(o->GetRight(), 256);
  EXPECT_EQ(o->GetBottom(), 361);
}

TEST_F(CanvasTest, TopLeftResizeStopsAtTheLeastSize) {
  Open();
  CDrawEntity* box = Add(100, 100, 200, 200, true);
  box->SetSizeFloor(20, 30);
  CDrawEntity* other = Add(300, 100, 400, 200);
  // The pointer goes far past the opposite corner, but the box keeps its least size of 20 by 30.
  // The lower right corner stays at (200, 200), so the moving corner stops at (180, 170) instead
  // of turning the box over.
  Drag({100, 100}, {350, 350});
  EXPECT_EQ(Bounds(box), (Rect{180, 170, 200, 200}));
  EXPECT_EQ(Bounds(other), (Rect{300, 100, 400, 200}));
  // Resizing one of two selected objects (a group) resizes both alike.
  box->SetGroup(3);
  other->SetGroup(3);
  // The box may be selected already, but the group is new: selecting a member again is what brings
  // the other object of group 3 into the selection.
  box->SetSelected(true);
  ASSERT_EQ(Selection(), (std::vector<bool>{true, true}));
  Drag({200, 200}, {210, 220});  // the bottom-right handle of the box
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true}));
  EXPECT_EQ(Bounds(box), (Rect{180, 170, 210, 220}));
  // The handle moved by (10, 20), and the same amounts go to the right and bottom edges of the
  // other object; its upper left corner does not move.
  EXPECT_EQ(Bounds(other), (Rect{300, 100, 410, 220}));
}

TEST_F(CanvasTest, RestraintToTheMarginsRefusesAnInsertOutsideThem) {
  Open();
  editor.SetRestraint(2);
  // Margins of 800 hundredths are 8 px, so a press at x 5 lies outside them and one at x 10
  // inside.
  editor.SetMargins(800, 800, 800, 800);
  editor.StartInsert(CDrawEntity::CreateNew(REPORT_KIND_ELLIPSE));
  Mouse(MouseAction::LeftDown, {5, 100});
  Mouse(MouseAction::LeftUp, {5, 100});
  EXPECT_EQ(container.GetObjectCount(), 0);
  EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Idle);
  EXPECT_NE(editor.GetInsertTemplate(), nullptr) << "the kind is kept; the user chooses again";
  EXPECT_EQ(container.GetUndoCount(), 0);
  // After a refusal the insert has to be started again before a press can place an object, even
  // though the template is still there.
  editor.StartInsert(CDrawEntity::CreateNew(REPORT_KIND_ELLIPSE));
  Mouse(MouseAction::LeftDown, {10, 100});
  Mouse(MouseAction::LeftUp, {10, 100});
  EXPECT_EQ(container.GetObjectCount(), 1);
}

TEST_F(CanvasTest, EscapeAndARightPressCancelAnInsert) {
  Open();
  struct Case {
    std::function<void()> cancel;
    const char* why;
  };
  const Case cases[] = {{[&] { Key(ui::VK_ESCAPE); }, "Escape"},
                        {[&] {
                           Mouse(MouseAction::RightDown, {50, 50});
                         },
                         "right press"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    editor.StartInsert(CDrawEntity::CreateNew(REPORT_KIND_BOX));
    c.cancel();
    EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Idle);
    EXPECT_FALSE(editor.IsInsertPending());
    // A press on empty canvas after the cancel shows that the insert is really gone: were it still
    // pending, this click would place a box.
    Mouse(MouseAction::LeftDown, {60, 60});
    Mouse(MouseAction::LeftUp, {60, 60});
    EXPECT_EQ(container.GetObjectCount(), 0);
  }
}

TEST_F(CanvasTest, ArrowKeysMoveByAStepOfAtLeastOnePixel) {
  Open();
  CDrawEntity* o = Add(100, 100, 150, 150, true);
  struct Case {
    double zoom;
    int32_t key;
    bool shift;
    Rect after;
    const char* why;
  };
  // The step is 1 / zoom page pixels, but at least 1. The cases build on each other, as the object
  // is not reset between them: 100 moves right to 101, then down by 2 to 102, then the right edge
  // shrinks from 151 to 149, and last the top goes back up to 101. Changing their order changes
  // the expected bounds.
  const Case cases[] = {
      {4.0, ui::VK_RIGHT, false, {101, 100, 151, 150}, "0.25 is raised to 1"},
      {0.5, ui::VK_DOWN, false, {101, 102, 151, 152}, "2 at zoom 0.5"},
      {0.5, ui::VK_LEFT, true, {101, 102, 149, 152}, "Shift resizes"},
      {1.0, ui::VK_UP, false, {101, 101, 149, 151}, "1 at zoom 1"},
  };
  int32_t steps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    editor.SetZoom(c.zoom);
    Key(c.key, {.shift = c.shift});
    EXPECT_EQ(Bounds(o), c.after);
    // Each key press is a step of its own; presses in a row are not merged into one.
    EXPECT_EQ(container.GetUndoCount(), ++steps);
  }
  // With nothing selected an arrow changes nothing and takes no step.
  container.UnselectAllObjects();
  Key(ui::VK_UP);
  EXPECT_EQ(container.GetUndoCount(), steps);
}

TEST_F(CanvasTest, ZoomStaysInItsLimitsAndTheBarsFollowThePage) {
  Open();
  editor.SetZoomMinimum(0.05);
  editor.SetZoomMaximum(4.0);
  editor.SetZoomStep(0.05);
  editor.SetZoom(0.05);
  Key(ui::VK_SUBTRACT);
  EXPECT_DOUBLE_EQ(editor.GetZoom(), 0.05);
  // The minimum wins when the limits cross.
  editor.SetZoomMaximum(0.01);
  // With the maximum at 0.01, below the minimum of 0.05, a request for 3 ends at the minimum. The
  // maximum is put back afterwards, since the rest of the test needs zoom 1.5.
  editor.SetZoom(3);
  EXPECT_DOUBLE_EQ(editor.GetZoom(), 0.05);
  editor.SetZoomMaximum(4.0);

  // 768 by 1056 on 1000 by 1200: no bar; at zoom 1.5 both come, and go again at 1.
  editor.SetZoom(1.0);
  EXPECT_FALSE(window.GetScrollBar(ui::ScrollBar::Horizontal).shown);
  EXPECT_FALSE(window.GetScrollBar(ui::ScrollBar::Vertical).shown);
  editor.SetZoom(1.5);
  const ui::ScrollBarState h = window.GetScrollBar(ui::ScrollBar::Horizontal);
  EXPECT_TRUE(h.shown);
  // 768 × 1.5 = 1152, plus the extra pixel of paper. The zoomed page is 1152 by 1584 in a window
  // of 1000 by 1200, so it overflows in both directions.
  EXPECT_EQ(h.range, 1153);
  EXPECT_EQ(h.page, window.GetClientSize().cx);
  EXPECT_TRUE(window.GetScrollBar(ui::ScrollBar::Vertical).shown);
  editor.SetZoom(1.0);
  EXPECT_FALSE(window.GetScrollBar(ui::ScrollBar::Horizontal).shown);
  EXPECT_FALSE(window.GetScrollBar(ui::ScrollBar::Vertical).shown);

  // The page shows its size plus one pixel of paper.
  ui::RecordingSurface surface({1000, 1200});
  window.PaintTo(surface);
  const std::vector<ui::DrawOp> fills = surface.OpsOf("fill");
  // Order matters in these fills: the first covers the whole window and the second lays the paper
  // over it.
  ASSERT_GE(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect, (Rect{0, 0, 1000, 1200}));
  EXPECT_EQ(fills[1].rect, (Rect{0, 0, 769, 1057}));
  EXPECT_EQ(fills[1].color, editor.GetPaperColor());
}

TEST_F(CanvasTest, TheWheelZoomsOrScrollsAndTheMiddleButtonPans) {
  // The window is smaller than the page of 768 by 1056 both ways, so there is room to scroll at
  // zoom 1.
  Open({400, 300});
  // Zoom mode: Shift makes five steps.
  editor.SetWheelMode(1);
  ASSERT_TRUE(window.UserWheel({120, {10, 10}, {.shift = true}}));
  // One notch is 120 units and changes the zoom by 0.01; with Shift it counts five times, giving
  // 1.05. The next notch, without Shift and the other way, gives 1.04.
  EXPECT_NEAR(editor.GetZoom(), 1.05, 1e-9);
  ASSERT_TRUE(window.UserWheel({-120, {10, 10}, {}}));
  EXPECT_NEAR(editor.GetZoom(), 1.04, 1e-9);
  editor.SetZoom(1.0);

  // Scroll mode: a fine wheel of 40 units a notch scrolls one pixel on the third.
  editor.SetWheelMode(0);
  editor.SetVerticalScroll(10);
  for (int32_t i = 1; i <= 3; ++i) {
    // Parts of a notch are saved up: after 40 and 80 units the position is still 10, and at 120 it
    // becomes 11. Dropping the remainder would leave a fine wheel unable to scroll.
    ASSERT_TRUE(window.UserWheel({-40, {10, 10}, {}}));
    EXPECT_EQ(editor.GetScrollPos(ui::ScrollBar::Vertical), i < 3 ? 10 : 11) << i;
  }

  // Panning: 40 px right of the anchor scrolls 2 px a tick; within 15 px nothing.
  Mouse(MouseAction::MiddleDown, {200, 150});
  ASSERT_TRUE(editor.IsPanning());
  Mouse(MouseAction::Move, {240, 150});
  EXPECT_EQ(window.GetCursor(), ui::Cursor::SizeWE);
  const int32_t x0 = editor.GetScrollPos(ui::ScrollBar::Horizontal);
  ASSERT_TRUE(window.FireTimer(CDrawEditor::kPanTimer));
  EXPECT_EQ(editor.GetScrollPos(ui::ScrollBar::Horizontal), x0 + 2);
  // Firing twice checks that a tick arms the timer for the next one; otherwise panning would stop
  // after 2 px while the button is still down.
  ASSERT_TRUE(window.FireTimer(CDrawEditor::kPanTimer)) << "the timer starts again";
  EXPECT_EQ(editor.GetScrollPos(ui::ScrollBar::Horizontal), x0 + 4);
  Mouse(MouseAction::Move, {215, 150});
  ASSERT_TRUE(window.FireTimer(CDrawEditor::kPanTimer));
  EXPECT_EQ(editor.GetScrollPos(ui::ScrollBar::Horizontal), x0 + 4);
  // Still the 11 the wheel left: the pointer stayed level with the anchor, so panning moved the
  // horizontal position only.
  EXPECT_EQ(editor.GetScrollPos(ui::ScrollBar::Vertical), 11);
  // A key stops it.
  Key(ui::VK_ESCAPE);
  EXPECT_FALSE(editor.IsPanning());
  EXPECT_FALSE(window.HasTimer(CDrawEditor::kPanTimer));
}

TEST_F(CanvasTest, ZoomToFitFramesTheObjects) {
  struct Case {
    double maximum;
    double zoom;
    const char* why;
  };
  // The object is 100 by 50 and gets 8 px of space on every side, hence 116 by 66. The narrower
  // fit decides: 600 / 116 is about 5.17 and 400 / 66 about 6.06. With a maximum of 4 the limit
  // takes over.
  const Case cases[] = {{4.0, 4.0, "the view's largest zoom"},
                        {10.0, 600.0 / 116.0, "min(400 / 66, 600 / 116)"}};
  Open({600, 400}, {50000, 30000});
  Add(100, 100, 200, 150);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Going back to zoom 1 makes the page of 500 by 300 fit the window again, so each case starts
    // without scroll bars.
    editor.SetZoom(1.0);
    editor.SetZoomMaximum(c.maximum);
    editor.ZoomToFit();
    EXPECT_DOUBLE_EQ(editor.GetZoom(), c.zoom);
    // The view starts 8 px left of the object, at 100 - 8 = 92 page pixels, scaled and rounded:
    // 368 at zoom 4 and 476 at about 5.17.
    EXPECT_EQ(editor.GetScrollPos(ui::ScrollBar::Horizontal),
              static_cast<int32_t>(92 * c.zoom + 0.5));
  }
}

TEST_F(CanvasTest, GridMarginsAndPrinting) {
  Open();
  editor.SetGridShown(true);
  editor.SetGridSize(1890);
  editor.SetMarginsShown(true);
  // Selected on purpose, so that printing has a selection to drop and handles to leave out.
  Add(100, 100, 200, 200, true);
  ui::RecordingSurface surface({1000, 1200});
  window.PaintTo(surface);
  int32_t vertical = 0, margins = 0;
  for (const ui::DrawOp& op : surface.OpsOf("line")) {
    if (op.pen.color == editor.GetGridColor() && op.points.at(0).x == op.points.at(1).x) {
      ++vertical;
    }
    if (op.pen.color == editor.GetMarginColor()) ++margins;
  }
  EXPECT_EQ(vertical, 42) << "76800 / 1890 = 40.6, + 0.5 = 41: lines 0 to 41";
  EXPECT_EQ(margins, 4);

  // Printing drops the selection and draws neither grid nor margins.
  ui::RecordingSurface printer({600, 800});
  editor.PrintPage(printer, {0, 0, 600, 800}, 1.0);
  EXPECT_EQ(container.CountSelected(), 0);
  for (const ui::DrawOp& op : printer.OpsOf("line")) {
    EXPECT_NE(op.pen.color, editor.GetGridColor());
    EXPECT_NE(op.pen.color, editor.GetMarginColor());
  }
  EXPECT_EQ(printer.OpsOf("rect").size(), 1u) << "the object, no handle";
}

TEST_F(CanvasTest, PastesMakeNewGroupsAndLandTenPixelsOnInAnotherTemplate) {
  Open();
  Add(10, 10, 20, 20, true)->SetGroup(5);
  Add(30, 10, 40, 20, true)->SetGroup(5);
  Add(50, 10, 60, 20, true);
  editor.Copy();
  EXPECT_EQ(container.GetUndoCount(), 0) << "a copy changes nothing";
  editor.Paste();
  editor.Paste();
  ASSERT_EQ(container.GetObjectCount(), 9);
  // Objects 3 to 5 are the first paste and 6 to 8 the second. Copies of group 5 share a new number
  // within one paste but not across pastes; otherwise a click on one copy would select the others
  // too. Objects 5 and 8 come from the ungrouped third object, and group 0 means no group.
  const int32_t first = container.GetObjectAt(3)->GetGroup();
  const int32_t second = container.GetObjectAt(6)->GetGroup();
  EXPECT_NE(first, 5);
  EXPECT_NE(first, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(container.GetObjectAt(4)->GetGroup(), first);
  EXPECT_EQ(container.GetObjectAt(8)->GetGroup(), 0);
  EXPECT_EQ(container.GetUndoCount(), 2);

  // The same clipboard serves a second template.
  CDrawEntityContainer other(&clipboard);
  other.SetPageSize(kPageWidth, kPageHeight);
  CReportEditor otherEditor;
  CCanvasWindow otherWindow(otherEditor);
  ASSERT_TRUE(otherWindow.Create(nullptr, {0, 0, 800, 600}));
  otherEditor.CreateCanvas(&otherWindow, &other);
  otherEditor.Paste();
  ASSERT_EQ(other.GetObjectCount(), 3);
  EXPECT_EQ(Bounds(other.GetObjectAt(0)), (Rect{20, 20, 30, 30}));
  EXPECT_TRUE(other.IsModified());
}

TEST_F(CanvasTest, PasteToPositionFromTheCanvasMenuPutsTheCornerOnThePoint) {
  Open();
  Add(100, 50, 120, 70, true);
  Add(140, 80, 160, 100, true);
  editor.Copy();
  container.SetModified(false);
  const int32_t steps = container.GetUndoCount();
  // The answer is queued before the click because the menu asks for it while the mouse event is
  // being handled. The fixture's destructor fails the test if a queued answer is never used, so
  // this also proves that a menu was shown.
  backend.QueueMenuChoice(ID_EDIT_PASTE_AT_POINT);
  Mouse(MouseAction::RightDown, {300, 200});
  Mouse(MouseAction::RightUp, {300, 200});
  ASSERT_EQ(backend.MenusShown().size(), 1u);
  EXPECT_EQ(backend.MenusShown()[0],
            "57635 Cut, 57634 Copy, 57637 Paste, 57647 Paste to position, 57645 Group, "
            "57646 Ungroup");
  ASSERT_EQ(container.GetObjectCount(), 4);
  // The upper left corner of both copies together, (100, 50), goes to the point (300, 200). Each
  // is shifted by (200, 150), so the second lands at (340, 230) and their arrangement is kept.
  EXPECT_EQ(Bounds(container.GetObjectAt(2)), (Rect{300, 200, 320, 220}));
  EXPECT_EQ(Bounds(container.GetObjectAt(3)), (Rect{340, 230, 360, 250}));
  EXPECT_TRUE(container.IsModified()) << "closing asks to save the paste";
  EXPECT_EQ(container.GetUndoCount(), steps + 1);
  editor.Undo();
  EXPECT_EQ(container.GetObjectCount(), 2);
}

TEST_F(CanvasTest, TheCanvasMenuGreysWhatCannotBeDone) {
  Open();
  CDrawMenu menu;
  struct Case {
    int32_t selected;
    bool held;
    std::vector<int32_t> choosable;
    const char* why;
  };
  // The case that fills the clipboard has to come last: copies stay held once made, and an earlier
  // place would make Paste choosable in the cases that expect it greyed.
  const Case cases[] = {
      {0, false, {}, "nothing selected, nothing held"},
      {1, false, {ID_EDIT_CUT, ID_EDIT_COPY}, "one selected"},
      {2,
       true,
       {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_PASTE_AT_POINT, ID_EDIT_GROUP,
        ID_EDIT_UNGROUP},
       "two selected, copies held"},
  };
  const int32_t all[] = {ID_EDIT_CUT,   ID_EDIT_COPY,   ID_EDIT_PASTE, ID_EDIT_PASTE_AT_POINT,
                         ID_EDIT_GROUP, ID_EDIT_UNGROUP};
  Add(10, 10, 20, 20);
  Add(30, 10, 40, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    container.UnselectAllObjects();
    for (int32_t i = 0; i < c.selected; ++i) container.GetObjectAt(i)->SetSelected(true);
    if (c.held) clipboard.CopySelection(container);
    const ui::Menu& shown = menu.GetCanvasMenu(editor);
    for (int32_t id : all) {
      const bool expected =
          std::find(c.choosable.begin(), c.choosable.end(), id) != c.choosable.end();
      EXPECT_EQ(shown.IsChoosable(id), expected) << id;
    }
  }
}

TEST_F(CanvasTest, EachCommandIsOneUndoStep) {
  Open();
  Add(50, 10, 60, 20);
  Add(10, 100, 30, 120, true);
  Add(20, 200, 50, 220, true);
  // Align left to the top-most selected object, keeping widths.
  editor.AlignLeft();
  // Top-most refers to the stacking order, not to the height on the page: the last object is the
  // reference although the other selected one lies above it on the page. Its left edge, 20, is
  // taken over, and the width of 20 gives a right edge of 40.
  EXPECT_EQ(Bounds(container.GetObjectAt(1)), (Rect{20, 100, 40, 120}));
  EXPECT_EQ(Bounds(container.GetObjectAt(2)), (Rect{20, 200, 50, 220}));
  container.GetObjectAt(0)->SetSelected(true);
  editor.AlignLeft();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Bounds(container.GetObjectAt(i)).left, 20);
  EXPECT_EQ(Bounds(container.GetObjectAt(0)).right, 30);

  // Cut then one undo brings the objects back.
  const int32_t before = container.GetUndoCount();
  editor.Cut();
  EXPECT_EQ(container.GetObjectCount(), 0);
  EXPECT_EQ(container.GetUndoCount(), before + 1);
  editor.Undo();
  EXPECT_EQ(container.GetObjectCount(), 3);

  // Stacking keys: one step, and an undo takes back only the stacking.
  container.UnselectAllObjects();
  container.GetObjectAt(0)->SetSelected(true);
  CDrawEntity* moved = container.GetObjectAt(0);
  const int32_t steps = container.GetUndoCount();
  Key(ui::VK_PRIOR, {.ctrl = true});
  EXPECT_EQ(container.IndexOfObject(moved), 2);
  EXPECT_EQ(container.GetUndoCount(), steps + 1);
  Key(ui::VK_PRIOR, {.ctrl = true});
  EXPECT_EQ(container.GetUndoCount(), steps + 1) << "already on top: nothing changed";
  editor.Undo();
  // The left edge of 20 comes from the earlier alignment, which shows that the undo reached back
  // over the restacking and no further.
  EXPECT_EQ(container.GetObjectAt(0)->GetPixelBounds(), (Rect{20, 10, 30, 20}));
  EXPECT_EQ(container.GetObjectCount(), 3);
  // The object menu's Back is one step too.
  container.UnselectAllObjects();
  container.GetObjectAt(2)->SetSelected(true);
  backend.QueueMenuChoice(OBJECT_BACK);
  // The press hits the selected object, so the object's own menu opens instead of the canvas menu.
  Mouse(MouseAction::RightDown, {25, 210});
  Mouse(MouseAction::RightUp, {25, 210});
  EXPECT_EQ(Bounds(container.GetObjectAt(0)), (Rect{20, 200, 50, 220}));
  // The undo brought the count back to `steps`, so sending the object to the back is the one step
  // above it.
  EXPECT_EQ(container.GetUndoCount(), steps + 1);
}

TEST_F(CanvasTest, TheViewHearsZoomMouseAndTheScrollTheBarTook) {
  Open({400, 300});
  std::vector<int32_t> zooms, vertical;
  std::vector<std::optional<Point>> mice;
  std::vector<Rect> moving;
  CReportEditor::Listener listener;
  listener.zoom = [&](int32_t z) { zooms.push_back(z); };
  listener.verticalScroll = [&](int32_t pos) { vertical.push_back(pos); };
  listener.mouse = [&](const Point* p) {
    mice.push_back(p != nullptr ? std::optional<Point>(*p) : std::nullopt);
  };
  listener.selectedObjectMoving = [&](const Rect& r) { moving.push_back(r); };
  editor.SetListener(listener);

  Key(ui::VK_ADD);
  ASSERT_EQ(zooms.size(), 1u);
  // The listener gets the zoom as a whole number, ten thousand to 1: one key step takes 1.0 to
  // 1.01, reported as 10100.
  EXPECT_EQ(zooms[0], 10100);
  editor.SetZoom(1.0);

  Add(10, 10, 60, 60);
  Mouse(MouseAction::Move, {5, 5});
  Mouse(MouseAction::LeftDown, {30, 30});
  Mouse(MouseAction::Move, {40, 35});
  Mouse(MouseAction::LeftUp, {40, 35});
  // Only the two moves are reported, not the press or the release. A move while nothing is dragged
  // arrives as a null pointer, stored here as nullopt.
  ASSERT_EQ(mice.size(), 2u);
  EXPECT_EQ(mice[0], std::nullopt) << "idle";
  EXPECT_EQ(mice[1], (Point{40, 35})) << "dragging";
  ASSERT_EQ(moving.size(), 1u);
  EXPECT_EQ(moving[0], (Rect{20, 15, 70, 65}));

  // At the end of the page a page-down and a far scroll send the position the bar took.
  const ui::ScrollBarState bar = window.GetScrollBar(ui::ScrollBar::Vertical);
  ASSERT_TRUE(bar.shown);
  const int32_t last = bar.range - bar.page;
  editor.SetVerticalScroll(99999);
  ASSERT_TRUE(window.UserScroll({ui::ScrollBar::Vertical, ui::ScrollAction::PageDown, last}));
  // The listener hears the position the bar accepted, not the one asked for: 99999 is cut to range
  // - page, and the page-down from there reports the same value again.
  EXPECT_EQ(vertical, (std::vector<int32_t>{last, last}));
}

TEST_F(CanvasTest, TheCursorShowsTheHandleUnderThePointer) {
  Open();
  Add(100, 100, 200, 200, true);
  struct Case {
    Point at;
    ui::Cursor cursor;
  };
  // Handles sit on the corners and the middles of the sides: the corner at (100, 100) resizes
  // along the falling diagonal and the one at (200, 100) along the rising one. Inside the object,
  // away from the handles, and on empty canvas the arrow stays.
  const Case cases[] = {{{100, 100}, ui::Cursor::SizeNWSE}, {{200, 100}, ui::Cursor::SizeNESW},
                        {{150, 200}, ui::Cursor::SizeNS},   {{100, 150}, ui::Cursor::SizeWE},
                        {{150, 150}, ui::Cursor::Arrow},    {{500, 500}, ui::Cursor::Arrow}};
  for (const Case& c : cases) {
    Mouse(MouseAction::Move, c.at);
    EXPECT_EQ(window.GetCursor(), c.cursor) << c.at.x << "," << c.at.y;
  }
}

TEST_F(CanvasTest, ADragCutShortKeepsItsChangeAndLetsTheMouseGo) {
  Open();
  struct Case {
    std::function<void()> interrupt;
    const char* why;
  };
  // All four interruptions must end alike: the object keeps the (10, 5) it had moved by then. The
  // undo and redo pair takes the move back and does it again, so it arrives at the same bounds,
  // but on a copy of the object.
  const Case cases[] = {
      {[&] { ASSERT_TRUE(window.UserLoseCapture()); }, "the capture went to another window"},
      {[&] { Key(ui::VK_ESCAPE); }, "Escape"},
      {[&] {
         Mouse(MouseAction::RightDown, {130, 125});
       },
       "a right press"},
      {[&] {
         editor.Undo();
         editor.Redo();
       },
       "an undo and a redo from the window's commands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    container.RemoveAllObjects();
    container.SetModified(false);
    CDrawEntity* o = Add(100, 100, 150, 150, true);
    Mouse(MouseAction::LeftDown, {120, 120});
    Mouse(MouseAction::Move, {130, 125});
    c.interrupt();
    EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Idle);
    EXPECT_FALSE(window.HasCapture());
    EXPECT_TRUE(container.IsModified()) << "closing asks to save the move";
    o = container.GetObjectAt(0);  // an undo puts copies in place
    EXPECT_EQ(Bounds(o), (Rect{110, 105, 160, 155}));
    // The button is still held as far as the test goes; these late events must find no drag to
    // continue, and so leave the bounds alone.
    Mouse(MouseAction::Move, {300, 300});
    Mouse(MouseAction::LeftUp, {300, 300});
    EXPECT_EQ(Bounds(o), (Rect{110, 105, 160, 155}));
  }
  // A deletion in the middle of a drag leaves nothing for the next move to reach.
  Mouse(MouseAction::LeftDown, {130, 125});
  Mouse(MouseAction::Move, {140, 125});
  editor.DeleteSelection();
  EXPECT_EQ(container.GetObjectCount(), 0);
  Mouse(MouseAction::Move, {200, 200});
  Mouse(MouseAction::LeftUp, {200, 200});
  EXPECT_EQ(editor.GetInteractionMode(), CDrawEditor::Idle);
}

// The objects a band meets bring the rest of their groups, as Select All selects every group
// whole; after an undo the objects are the template's again, so a click still takes a group.
TEST_F(CanvasTest, BandSelectAllAndUndoKeepGroupsWhole) {
  Open();
  Add(10, 10, 40, 40)->SetGroup(7);
  Add(500, 500, 540, 540)->SetGroup(7);
  Add(60, 10, 90, 40)->SetGroup(0);
  Add(600, 600, 640, 640)->SetGroup(8);
  Add(700, 700, 740, 740)->SetGroup(8);
  Drag({5, 5}, {100, 50});
  // The band meets only the first and third objects. The second lies at (500, 500), far outside
  // it, and comes along through group 7; the two of group 8 are not touched.
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, true, false, false}));
  editor.UnselectAll();
  ASSERT_TRUE(window.IsOpen());
  editor.SelectAll();
  EXPECT_EQ(Selection(), std::vector<bool>(5, true));
  Key(ui::VK_RIGHT);
  EXPECT_EQ(Bounds(container.GetObjectAt(4)).left, 701);
  editor.Undo();
  EXPECT_EQ(Bounds(container.GetObjectAt(4)).left, 700);
  editor.UnselectAll();
  Mouse(MouseAction::LeftDown, {620, 620});
  Mouse(MouseAction::LeftUp, {620, 620});
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true, true}));
  // Selecting and unselecting take no undo step, so the undone arrow key can still be redone after
  // the click.
  editor.Redo();
  EXPECT_EQ(Bounds(container.GetObjectAt(4)).left, 701);
  EXPECT_EQ(container.GetObjectAt(3)->GetGroup(), 8);
}

}  // namespace

TEST_F(CanvasTest, DoubleClickCtrlReturnAndTheObjectMenuShowTheDialogAndOkIsOneStep) {
  Open({400, 300});
  CDrawEntity* box = Add(20, 20, 80, 60, true);
  container.SetModified(false);
  const std::string before = box->WriteLine();
  const std::function<void()> routes[] = {
      [&] {
        // A double click arrives as a press, a release, the double click in place of the second
        // press, and a final release.
        Mouse(MouseAction::LeftDown, {50, 40});
        Mouse(MouseAction::LeftUp, {50, 40});
        Mouse(MouseAction::LeftDoubleClick, {50, 40});
        Mouse(MouseAction::LeftUp, {50, 40});
      },
      [&] { Key(ui::VK_RETURN, {.ctrl = true}); },
      [&] {
        backend.QueueMenuChoice(OBJECT_PROPERTIES);
        Mouse(MouseAction::RightDown, {50, 40});
        Mouse(MouseAction::RightUp, {50, 40});
      },
  };
  for (size_t i = 0; i < std::size(routes); ++i) {
    SCOPED_TRACE(i);
    // Fetched again on each turn, because the undo at the end of the previous one put a copy in
    // its place; `box` is not used after the first undo.
    CDrawEntity* shown = container.GetObjectAt(0);
    shown->SetSelected(true);
    routes[i]();
    CDrawPropertyDlg* dialog = shown->GetPropertyDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(container.GetUndoCount(), 0) << "opening is no step";
    dialog->SetItemText(CReportShapeProperties::IDC_THICKNESS, "5");
    dialog->UserClick(ui::IDOK);
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_TRUE(container.IsModified());
    ASSERT_EQ(container.GetUndoCount(), 1);
    editor.Undo();
    // The written form of the whole object is compared, so the undo must restore every written
    // property, not only the thickness. It also brings the count back to 0, which the next route's
    // check relies on.
    EXPECT_EQ(container.GetObjectAt(0)->WriteLine(), before);
    container.SetModified(false);
  }
}
