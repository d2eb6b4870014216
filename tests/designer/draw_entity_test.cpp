/*
 * Checks drawing objects one at a time: reading them from template text, hit testing, selection,
 * commands, size limits and copying. Template text gives positions in inches, which become pixels
 * at 96 to the inch. Group selection and the list commands act through the container that holds an
 * object, so those tests add their objects to one, while an object straight from New has no
 * parent.
 */
#include "designer/draw_entity.h"

#include <gtest/gtest.h>

#include "designer/draw_entity_container.h"
#include "designer_fixture.h"

namespace {

using designer_test::DesignerTest;

// Objects added here belong to this container; the raw pointers the tests keep point into it.
class DrawEntityTest : public DesignerTest {
 protected:
  CDrawEntityContainer container;
};

TEST_F(DrawEntityTest, ReadsInchesAsPixelsAndKeepsALineDrawnBackwards) {
  // The corners are given right to left and bottom to top: 2 and 1 inches are 192 and 96 pixels, 1
  // and 0.5 inches are 96 and 48. A box swaps them so that left and top are the smaller values.
  auto box = CDrawEntity::ReadLine("", " report_box : 2.000000,1.000000,1.000000,0.5,,,0;");
  ASSERT_TRUE(box) << "keyword and values trimmed, one final \";\" dropped, 7 values";
  EXPECT_EQ(box->GetPixelBounds(), (platform::Rect{96, 48, 192, 96})) << "normalised";
  EXPECT_DOUBLE_EQ(box->GetLeft(), 96.0);

  // The same reversed order, but a line must not be swapped, since that could flip its slope or
  // direction. 1.041667 * 96 is 100.00003 and 0.520833 * 96 is 49.99997, so the pixels have to be
  // rounded, not cut off.
  auto line = CDrawEntity::ReadLine("", "report_line:1.041667,0.520833,0.104167,0.208333,,,0;");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->GetPixelBounds(), (platform::Rect{100, 50, 10, 20})) << "a line keeps its way";
}

TEST_F(DrawEntityTest, RefusesLinesItCannotRead) {
  struct Case {
    const char* line;
    const char* why;
  };
  // Each line breaks one rule, and a broken value refuses the whole line instead of being clamped.
  const Case kCases[] = {
      {"report_box:1,1,2,2,a:b,c,0;", "an unescaped colon splits the line in three"},
      {"report_box:99999999999,1,2,2,a,b,0;", "a left beyond 1000 inches"},
      {"report_line:1,1,2,2,a,b,0,1000.5,0,0;", "a pen wider than 1000 inches"},
      {"report_grid:1,1,2,2,a,b,0,0,0,0,0,0,0,0,0,0,0,0,0,6,-2000#Arial;", "a column of -2000 in"},
      {"Report_Box:1,1,2,2,a,b,0;", "case counts"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(CDrawEntity::ReadLine("", c.line));
  }
  // The limit of 1000 inches is inclusive and holds on both sides of zero.
  EXPECT_TRUE(CDrawEntity::ReadLine("", "report_box:-1000,1,1000,2,a,b,0;")) << "the limits";
  // Values missing at the end read as 0 or empty, as the certificates read them: what prints is
  // there to be seen and deleted.
  EXPECT_TRUE(CDrawEntity::ReadLine("", "report_box:1,1,2,2,a,b;")) << "six values";
  EXPECT_TRUE(CDrawEntity::ReadLine("", "report_box:")) << "no values at all";
}

TEST_F(DrawEntityTest, SharedHandleCornersGiveTheHigherCode) {
  // On a 10 by 10 box the handle squares overlap, so one point can lie in several of them and the
  // order of the codes decides.
  auto small = New(REPORT_KIND_BOX, 0, 0, 10, 10);
  struct Case {
    platform::Point point;
    int32_t hit;
    const char* why;
  };
  const Case kCases[] = {
      {{2, 2}, HIT_LEFT_MIDDLE, "left-middle over top-left and top-middle"},
      {{5, 5}, HIT_BODY, "the middle of a small object lies in no handle"},
      {{10, 7}, HIT_RIGHT_MIDDLE, "right-middle over bottom-right"},
      {{0, 7}, HIT_LEFT_MIDDLE, "left-middle over bottom-left"},
      {{10, 12}, HIT_BOTTOM_RIGHT, "below the right-middle square"},
      {{30, 30}, HIT_OUTSIDE, "far away"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(small->HitTest(c.point), c.hit);
  }
  // At this size the centre is far from the handles and the corner lies in one handle only.
  auto large = New(REPORT_KIND_BOX, 0, 0, 100, 100);
  EXPECT_EQ(large->HitTest({50, 50}), HIT_BODY);
  EXPECT_EQ(large->HitTest({100, 100}), HIT_BOTTOM_RIGHT);
}

TEST_F(DrawEntityTest, SelectingOneOfAGroupSelectsItsGroup) {
  CDrawEntity* a = container.AddObject(New(REPORT_KIND_BOX, 0, 0, 10, 10));
  CDrawEntity* b = container.AddObject(New(REPORT_KIND_BOX, 20, 0, 30, 10));
  CDrawEntity* c = container.AddObject(New(REPORT_KIND_BOX, 40, 0, 50, 10));
  CDrawEntity* loose = container.AddObject(New(REPORT_KIND_BOX, 60, 0, 70, 10));
  CDrawEntity* loose2 = container.AddObject(New(REPORT_KIND_BOX, 80, 0, 90, 10));
  a->SetGroup(3);
  b->SetGroup(3);
  c->SetGroup(4);
  // One call is enough: b follows through the container because it shares group 3, while c, in
  // group 4, does not.
  a->SetSelected(true);
  EXPECT_TRUE(b->GetSelected());
  EXPECT_FALSE(c->GetSelected());
  EXPECT_FALSE(loose->GetSelected());
  loose->SetSelected(true);
  EXPECT_FALSE(loose2->GetSelected()) << "group 0 is no group";
}

TEST_F(DrawEntityTest, ListCommandsOnlyReachASelectedObject) {
  CDrawEntity* a = container.AddObject(New(REPORT_KIND_BOX, 0, 0, 100, 50));
  container.AddObject(New(REPORT_KIND_ELLIPSE, 0, 0, 10, 10));
  // The loop relies on the command numbers running without a gap from OBJECT_CUT to OBJECT_BACK. A
  // refused command must also leave the list, the order and the clipboard untouched, as checked
  // after it.
  for (int32_t command = OBJECT_CUT; command <= OBJECT_BACK; ++command) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(a->HandleCommand(command, a));
  }
  EXPECT_EQ(container.GetObjectCount(), 2);
  EXPECT_EQ(container.IndexOfObject(a), 0);
  EXPECT_EQ(container.GetClipboardCount(), 0);

  a->SetSelected(true);
  EXPECT_TRUE(a->HandleCommand(OBJECT_FRONT, a));
  // The ellipse was above; bringing the object to the front moves it to the last index.
  EXPECT_EQ(container.IndexOfObject(a), 1);
  EXPECT_TRUE(a->HandleCommand(OBJECT_DUPLICATE, a));
  EXPECT_FALSE(a->GetSelected()) << "the copy keeps the selection, the source gives it up";
  ASSERT_EQ(container.GetObjectCount(), 3);
  EXPECT_TRUE(container.GetObjectAt(2)->GetSelected());

  // Selected on purpose, so that the refusal can only come from the missing container.
  auto orphan = New(REPORT_KIND_BOX, 0, 0, 10, 10);
  orphan->SetSelected(true);
  EXPECT_FALSE(orphan->HandleCommand(OBJECT_UP, orphan.get())) << "no container to move in";
  EXPECT_FALSE(orphan->HandleCommand(OBJECT_SELECT_GROUP, orphan.get()));
}

TEST_F(DrawEntityTest, SizeLimitsAndZeroSizes) {
  auto box = New(REPORT_KIND_BOX, 5, 5, 5, 5);
  EXPECT_EQ(box->GetPixelBounds(), (platform::Rect{5, 5, 5, 5})) << "report kinds keep zero sizes";
  box->SetSizeFloor(1, 1);
  // The limits are set first and then applied by SetBounds. A size of 0 grows to the floor of 1 by
  // moving the right and bottom edges; the top left corner stays.
  box->SetBounds(5, 5, 5, 5);
  EXPECT_EQ(box->GetPixelBounds(), (platform::Rect{5, 5, 6, 6}));
  box->SetSizeCeiling(20, 10);
  // Width and height are cut separately, to 20 and 10, so the square does not keep its
  // proportions.
  box->SetBounds(0, 0, 100, 100);
  EXPECT_EQ(box->GetPixelBounds(), (platform::Rect{0, 0, 20, 10}));
}

TEST_F(DrawEntityTest, CopiesKeepEveryValue) {
  auto field = New(REPORT_KIND_FIELD, 10, 20, 30, 40);
  field->SetTitleText("[Name]");
  field->SetGroup(5);
  const std::unique_ptr<CDrawEntity> copy = field->CreateCopy();
  // The written line carries the object's stored values, so comparing two lines compares them all
  // at once. The parent is not part of it and is checked separately.
  EXPECT_EQ(copy->WriteLine(), field->WriteLine());
  EXPECT_EQ(copy->GetParent(), nullptr);
}

}  // namespace
