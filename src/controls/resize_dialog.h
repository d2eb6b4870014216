#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "ui/dialog.h"

/// A dialog whose controls follow its size. When the dialog opens it records every control's
/// rectangle and asks GetChildAnchoring how the control is anchored; on each size change it
/// moves and stretches the controls by shares of the change, always from the recorded
/// rectangles. The designed size is the smallest the dialog may take.
class CResizeDialog : public ui::Dialog {
 public:
  /// One anchored control: its recorded rectangle in client pixels and four shares in percent.
  /// left/top: the edge moves by that share of the width/height change; right/bottom: the
  /// share of the change that the right/bottom edge does not follow.
  struct ChildLayout {
    int32_t id = -1;
    platform::Rect rect{};
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    size_t index = 0;  // place in the template: how a control without an id is moved
  };

  explicit CResizeDialog(ui::DialogTemplate tmpl);

  /// Adds or removes the resizing frame and, with `boxes`, the minimise and maximise boxes.
  void SetResizable(bool resizable, bool boxes);
  bool IsResizable() const { return m_bResizable; }

  platform::Size GetInitialClientSize() const { return m_initialClient; }
  platform::Size GetMinimumSize() const { return m_minimumSize; }
  const std::vector<ChildLayout>& GetLayout() const { return m_layout; }

  /// Where a recorded control goes when the client area grew by dx, dy (each term rounded by
  /// adding 0.5 and truncating toward zero).
  static platform::Rect ComputeChildRect(const ChildLayout& child, int32_t dx, int32_t dy);

 protected:
  /// Records the layout; derived dialogs call it first.
  bool OnInitDialog() override;
  void OnSize(ui::SizeKind kind, int32_t cx, int32_t cy) override;
  void OnGetMinMaxInfo(ui::MinMaxInfo& info) override;
  /// Whether a control takes part in the layout, and its shares (preset 0, 0, 100, 100). The
  /// base stretches every control with the dialog (0, 0, 0, 0).
  virtual bool GetChildAnchoring(int32_t id, const platform::Rect& rect, float& left,
                                 float& top, float& right, float& bottom);

 private:
  void RecordLayout();

  bool m_bResizable = false;
  platform::Size m_initialClient{};
  platform::Size m_minimumSize{};
  std::vector<ChildLayout> m_layout;
};
