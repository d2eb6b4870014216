#pragma once

#include <string>

#include "ui/list_control.h"
#include "ui/wx/wx_internal.h"

namespace ui::wx {

/// The report list of the program's windows over a ui::ListControl: one window that paints
/// the header and the rows on screen itself (through the list's painter, or plainly), asks
/// the row source for the rows it paints only, and hands clicks, drags and keys to the list.
class WxListView : public wxWindow, public ListPeer {
 public:
  WxListView(wxWindow* parent, wxWindowID id, ListControl& list);
  ~WxListView() override;
  /// The list is going away before this widget (toolkit windows die later): forget it.
  void Detach();

  void ListChanged(ListChange what, int32_t first, int32_t last) override;
  ListMetrics GetMetrics() const override;
  platform::Size GetTextExtent(std::string_view text) const override;
  void SetRedraw(bool redraw) override;

 private:
  void OnPaint(wxPaintEvent& e);
  void OnSize(wxSizeEvent& e);
  void OnScroll(wxScrollWinEvent& e);
  void OnWheel(wxMouseEvent& e);
  void OnLeftDown(wxMouseEvent& e);
  void OnLeftUp(wxMouseEvent& e);
  void OnLeftDouble(wxMouseEvent& e);
  void OnRightDown(wxMouseEvent& e);
  void OnMotion(wxMouseEvent& e);
  void OnCaptureLost(wxMouseCaptureLostEvent& e);
  void OnKey(wxKeyEvent& e);
  void UpdateScrollBars();
  /// Row and header heights from the font.
  void Measure();
  void EndDrag();
  /// Display position a column dragged to x would take.
  int32_t DropPosition(int32_t x) const;

  ListControl* m_list;
  wxFont m_windowFont;
  int m_rowHeight;
  int m_headerHeight;
  bool m_frozen = false;
  // Header drags: a divider (width) or a cell (order).
  enum class Drag { None, Width, Column };
  Drag m_drag = Drag::None;
  int32_t m_dragIndex = -1;
  int32_t m_dragStartX = 0;
  int32_t m_dragStartWidth = 0;
  bool m_dragMoved = false;
  std::string m_tip;
};

}  // namespace ui::wx
