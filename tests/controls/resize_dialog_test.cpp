#include "controls/resize_dialog.h"

#include <gtest/gtest.h>

#include <map>

#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

struct Anchor {
  float left, top, right, bottom;
};

// Four buttons, each anchored its own way; template size 200 x 100 dialog units (300 x 162
// pixels without a display).
class AnchoredDialog : public CResizeDialog {
 public:
  explicit AnchoredDialog(bool resizable, bool boxes)
      : CResizeDialog(Template(resizable, boxes)) {}

  std::map<int32_t, Anchor> anchors;

 protected:
  bool GetChildAnchoring(int32_t id, const platform::Rect& rect, float& left, float& top,
                         float& right, float& bottom) override {
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 100);
    auto it = anchors.find(id);
    if (it == anchors.end()) return CResizeDialog::GetChildAnchoring(id, rect, left, top, right, bottom);
    left = it->second.left;
    top = it->second.top;
    right = it->second.right;
    bottom = it->second.bottom;
    return left >= 0;  // a negative share: left out of the layout
  }

 private:
  static ui::DialogTemplate Template(bool resizable, bool boxes) {
    using ui::ControlKind;
    ui::DialogTemplate t;
    t.id = 9100;
    t.caption = "Anchors";
    t.size = {200, 100};
    t.resizable = resizable;
    t.minMaxBoxes = boxes;
    t.controls = {
        {ControlKind::PushButton, 101, "a", 0, 0, 0, 1, 1, {8, 8, 48, 24}},
        {ControlKind::PushButton, 102, "b", 0, 0, 1, 1, 1, {60, 8, 120, 24}},
        {ControlKind::PushButton, 103, "c", 0, 1, 0, 1, 1, {140, 72, 192, 92}},
        {ControlKind::Edit, 104, "", 0, 1, 1, 1, 1, {8, 40, 192, 64}},
        {ControlKind::Static, -1, "label", 0, 2, 0, 1, 1, {8, 30, 40, 38}},
        {ControlKind::PushButton, 105, "fixed", 0, 2, 1, 1, 1, {60, 72, 100, 92}},
    };
    return t;
  }
};

class ResizeDialogTest : public ::testing::Test {
 protected:
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_installed{m_backend};
};

TEST_F(ResizeDialogTest, ControlsFollowTheSizeByTheirShares) {
  AnchoredDialog dlg(true, false);
  dlg.anchors = {{101, {50, 0, 50, 0}},
                 {102, {0, 0, 0, 0}},
                 {103, {100, 100, 0, 0}},
                 {104, {0, 100, 100, 0}},
                 {105, {-1, 0, 0, 0}}};
  ASSERT_TRUE(dlg.Create());
  const platform::Size initial = dlg.GetInitialClientSize();
  EXPECT_EQ(initial, (platform::Size{300, 162}));
  EXPECT_EQ(dlg.GetLayout().size(), 5u);  // 105 left out; the label without an id is in
  std::map<int32_t, platform::Rect> before;
  for (int32_t id : {101, 102, 103, 104, 105}) before[id] = dlg.GetControlRect(id);
  const platform::Rect labelBefore = dlg.GetControlRectAt(4);

  struct Case {
    int32_t id;
    int32_t dx, dy;  // expected move of the left/top edge
    int32_t dw, dh;  // expected change of width/height
  };
  // 100 pixels wider, 60 higher.
  ASSERT_TRUE(dlg.UserResize(initial.cx + 100, initial.cy + 60));
  const Case cases[] = {
      {101, 50, 0, 0, 60},    // half the width change, full height change
      {102, 0, 0, 100, 60},   // stretched both ways
      {103, 100, 60, 0, 0},   // kept at the lower right corner
      {104, 0, 60, 0, 0},     // kept at the bottom left
      {105, 0, 0, 0, 0},      // left where it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const platform::Rect b = before[c.id];
    const platform::Rect r = dlg.GetControlRect(c.id);
    EXPECT_EQ(r.left - b.left, c.dx);
    EXPECT_EQ(r.top - b.top, c.dy);
    EXPECT_EQ(r.Width() - b.Width(), c.dw);
    EXPECT_EQ(r.Height() - b.Height(), c.dh);
  }
  // The label without an id stretches with the dialog, as every control the base anchors.
  const platform::Rect label = dlg.GetControlRectAt(4);
  EXPECT_EQ(label.left, labelBefore.left);
  EXPECT_EQ(label.Width(), labelBefore.Width() + 100);
  EXPECT_EQ(label.Height(), labelBefore.Height() + 60);
  // Back to the designed size: every rectangle as recorded.
  ASSERT_TRUE(dlg.UserResize(initial.cx, initial.cy));
  for (const auto& [id, rect] : before) EXPECT_EQ(dlg.GetControlRect(id), rect) << id;
  EXPECT_EQ(dlg.GetControlRectAt(4), labelBefore);
}

TEST_F(ResizeDialogTest, TermsRoundedHalfUpFromTheRecordedRectangle) {
  CResizeDialog::ChildLayout child{1, {10, 10, 50, 30}, 33.f, 50.f, 33.f, 0.f};
  // dx 1: 0.33 -> 0 each side; dx 2: 0.66 -> 1 left, width 0.68 -> 1.
  EXPECT_EQ(CResizeDialog::ComputeChildRect(child, 1, 1), (platform::Rect{10, 11, 50, 32}));
  EXPECT_EQ(CResizeDialog::ComputeChildRect(child, 2, 3), (platform::Rect{11, 12, 52, 34}));
  EXPECT_EQ(CResizeDialog::ComputeChildRect(child, 0, 0), child.rect);
}

TEST_F(ResizeDialogTest, SizeRules) {
  {
    // No resizing frame: the designed size is the least and the most.
    AnchoredDialog dlg(false, false);
    ASSERT_TRUE(dlg.Create());
    EXPECT_FALSE(dlg.IsResizable());
    const ui::MinMaxInfo info = dlg.QueryMinMaxInfo();
    EXPECT_EQ(info.minTrack, dlg.GetMinimumSize());
    EXPECT_EQ(info.maxTrack, dlg.GetMinimumSize());
    EXPECT_FALSE(dlg.UserResize(500, 500));
    EXPECT_FALSE(dlg.UserMaximize(true));
    // Made resizable with the boxes: it grows, is kept from shrinking and maximises.
    dlg.SetResizable(true, true);
    EXPECT_TRUE(dlg.IsResizable());
    EXPECT_TRUE(dlg.HasMaximizeBox());
    ASSERT_TRUE(dlg.UserResize(100, 1000));
    EXPECT_EQ(dlg.GetClientSize(), (platform::Size{300, 1000}));
    ASSERT_TRUE(dlg.UserMaximize(true));
    EXPECT_TRUE(dlg.IsMaximized());
    EXPECT_EQ(dlg.GetClientSize().cx, ui::GetWorkArea().Width());
    ASSERT_TRUE(dlg.UserMaximize(false));
    EXPECT_EQ(dlg.GetClientSize(), (platform::Size{300, 1000}));
  }
  {
    // A resizing frame without a maximise box maximises to the designed size.
    AnchoredDialog dlg(true, false);
    ASSERT_TRUE(dlg.Create());
    const ui::MinMaxInfo info = dlg.QueryMinMaxInfo();
    EXPECT_EQ(info.minTrack, (platform::Size{300, 162}));
    EXPECT_EQ(info.maxTrack, (platform::Size{}));
    EXPECT_EQ(info.maxSize, (platform::Size{300, 162}));
    ASSERT_TRUE(dlg.UserResize(50, 50));
    EXPECT_EQ(dlg.GetClientSize(), (platform::Size{300, 162}));
  }
}

}  // namespace
