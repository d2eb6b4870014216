/*
 * Checks a drawing context that collects its output off screen and copies it to the target as one
 * block when destroyed, while a printer is drawn on directly. The CMemDC lives in an inner scope
 * because leaving that scope is what sends the block. The target records its operations, and those
 * carried inside a copied block get a "blit:" prefix for each level of copying.
 */
#include "controls/mem_dc.h"

#include <gtest/gtest.h>

#include "ui/recording_surface.h"

namespace {

using platform::Rect;

TEST(CMemDC, PaintGoesToTheTargetInOneBlock) {
  ui::RecordingSurface target({300, 200});
  target.SetBkColor(ui::Rgb(240, 240, 240));
  target.IntersectClipRect({10, 20, 110, 70});
  {
    CMemDC dc(target);
    ASSERT_TRUE(dc.IsOffScreen());
    EXPECT_EQ(dc.GetRect(), (Rect{10, 20, 110, 70})) << "the clip box by default";
    dc->FillSolidRect({30, 30, 50, 40}, ui::Rgb(255, 0, 0));
    EXPECT_TRUE(target.Ops().empty()) << "nothing reaches the target before the end";
  }
  const std::vector<ui::DrawOp>& ops = target.Ops();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, "blit");
  EXPECT_EQ(ops[0].rect, (Rect{10, 20, 110, 70}));
  EXPECT_EQ(ops[1].kind, "blit:fill") << "the rest keeps the background colour";
  EXPECT_EQ(ops[1].rect, (Rect{10, 20, 110, 70}));
  EXPECT_EQ(ops[1].color, ui::Rgb(240, 240, 240));
  EXPECT_EQ(ops[2].rect, (Rect{30, 30, 50, 40})) << "logical coordinates kept";
  EXPECT_EQ(ops[2].color, ui::Rgb(255, 0, 0));
}

TEST(CMemDC, CopiesTheBackgroundWhenAsked) {
  ui::RecordingSurface target({300, 200});
  target.FillSolidRect({0, 0, 300, 200}, ui::Rgb(0, 0, 255));
  const Rect area{5, 5, 25, 15};
  {
    CMemDC dc(target, &area, true);
    dc->DrawLine({5, 5}, {25, 15});
  }
  const std::vector<ui::DrawOp>& ops = target.Ops();
  // In order: the target's own fill, the block, the background copied into it, the blue fill
  // carried by that copy, hence its double prefix, and the line drawn last on top.
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[1].kind, "blit");
  EXPECT_EQ(ops[2].kind, "blit:blit") << "the target's pixels, not a fill";
  EXPECT_EQ(ops[3].kind, "blit:blit:fill");
  EXPECT_EQ(ops[3].color, ui::Rgb(0, 0, 255));
  EXPECT_EQ(ops[4].kind, "blit:line");
}

TEST(CMemDC, PrinterIsDrawnOnDirectly) {
  ui::RecordingSurface printer({3000, 2000});
  printer.SetPrinting(true);
  {
    CMemDC dc(printer);
    EXPECT_FALSE(dc.IsOffScreen());
    EXPECT_EQ(&*dc, &printer);
    dc->TextOut({100, 100}, "Classement");
  }
  ASSERT_EQ(printer.Ops().size(), 1u);
  EXPECT_EQ(printer.Ops()[0].kind, "text");
}

}  // namespace
