/*
 * Keeps controls in place or in proportion while a dialog changes size. Opening the dialog records
 * its client size, its window size and the anchored controls; each later size event places them
 * from the recorded rectangles and the total change. Rounding errors therefore do not add up, and
 * a return to the first size restores the first layout. The recorded window size also feeds the
 * size limits.
 */
#include "controls/resize_dialog.h"

namespace {

int32_t RoundTerm(double value) { return static_cast<int32_t>(value + 0.5); }

}  // namespace

CResizeDialog::CResizeDialog(ui::DialogTemplate tmpl) : ui::Dialog(std::move(tmpl)) {}

void CResizeDialog::SetResizable(bool resizable, bool boxes) {
  m_bResizable = resizable;
  SetFrameStyle(resizable, boxes);
}

// With dx 40 and shares left 50, right 0, a control from x 10 to 110 moves by 20 and widens by 20,
// so it spans 30 to 150: its right edge follows the whole change.
platform::Rect CResizeDialog::ComputeChildRect(const ChildLayout& child, int32_t dx, int32_t dy) {
  const platform::Rect& r = child.rect;
  const int32_t left = r.left + RoundTerm(dx * static_cast<double>(child.left) / 100.0);
  const int32_t top = r.top + RoundTerm(dy * static_cast<double>(child.top) / 100.0);
  const int32_t width =
      r.Width() + RoundTerm(dx * (100.0 - child.left - child.right) / 100.0);
  const int32_t height =
      r.Height() + RoundTerm(dy * (100.0 - child.top - child.bottom) / 100.0);
  return {left, top, left + width, top + height};
}

bool CResizeDialog::OnInitDialog() {
  m_bResizable = HasResizingFrame();
  RecordLayout();
  SetPlacesControls(true);
  // Comes after RecordLayout, which sets the minimum that OnGetMinMaxInfo reads.
  SizeLimitsChanged();
  return true;
}

void CResizeDialog::RecordLayout() {
  m_layout.clear();
  m_initialClient = GetClientSize();
  // Only the first recording sets the minimum; a later one keeps it but takes the rectangles anew.
  if (m_minimumSize.cx == 0 && m_minimumSize.cy == 0) {
    const platform::Rect window = GetWindowRect();
    m_minimumSize = {window.Width(), window.Height()};
  }
  const std::vector<ui::ControlState>& controls = GetControls();
  for (size_t i = 0; i < controls.size(); ++i) {
    const ui::ControlState& c = controls[i];
    ChildLayout child;
    child.id = c.desc.id;
    child.index = i;
    // Controls without an id (labels, group boxes) follow their anchors too, by their place.
    child.rect = c.desc.id == -1 ? GetControlRectAt(i) : GetControlRect(c.desc.id);
    if (c.desc.id == -1 && child.rect.IsEmpty()) continue;  // no widget to move
    // Shares left as preset pin the control: no move, and a width change of dx * (100 - 0 - 100) /
    // 100 = 0.
    child.left = 0;
    child.top = 0;
    child.right = 100;
    child.bottom = 100;
    if (GetChildAnchoring(child.id, child.rect, child.left, child.top, child.right,
                          child.bottom)) {
      m_layout.push_back(child);
    }
  }
}

bool CResizeDialog::GetChildAnchoring(int32_t id, const platform::Rect& rect, float& left,
                                      float& top, float& right, float& bottom) {
  (void)id;
  (void)rect;
  left = top = right = bottom = 0;
  return true;
}

void CResizeDialog::OnSize(ui::SizeKind kind, int32_t cx, int32_t cy) {
  if (kind == ui::SizeKind::MaxShow || kind == ui::SizeKind::MaxHide ||
      kind == ui::SizeKind::Minimized) {
    return;
  }
  if (m_layout.empty()) return;
  const int32_t dx = cx - m_initialClient.cx;
  const int32_t dy = cy - m_initialClient.cy;
  for (const ChildLayout& child : m_layout) {
    if (child.id == -1) {
      MoveControlAt(child.index, ComputeChildRect(child, dx, dy));
    } else if (HasControl(child.id)) {
      MoveControl(child.id, ComputeChildRect(child, dx, dy));
    }
  }
}

void CResizeDialog::OnGetMinMaxInfo(ui::MinMaxInfo& info) {
  if (m_minimumSize.cx == 0 && m_minimumSize.cy == 0) return;
  info.minTrack = m_minimumSize;
  // A largest size equal to the smallest fixes the size.
  if (!m_bResizable) info.maxTrack = m_minimumSize;
  if (!HasMaximizeBox()) info.maxSize = m_minimumSize;
}
