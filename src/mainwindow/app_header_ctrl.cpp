/*
 * Paints and measures the header row of a list, and tests clicks on its check boxes. DrawHeader
 * fills the background, then offers each visible column to DrawDescribedItem, which draws it from
 * its descriptor; where there is none, DrawItemText draws the list's own title. Painting and hit
 * testing both get their positions from ComputeItemLayout, so a change there moves the drawn box
 * and its clickable area together. The sort column and direction, the colours and the list pointer
 * are shared by these steps, and the code allows for the list or its control being absent.
 */
#include "mainwindow/app_header_ctrl.h"

#include <algorithm>

#include "mainwindow/app_list_ctrl.h"
#include "model/color_shades.h"
#include "services/masked_bitmap.h"
#include "ui/services.h"

namespace {

constexpr int32_t kHeaderCheckSide = 11;
// Width kept free at the right edge for the sort mark, which spans item.right - 9 to item.right -
// 2; moving the mark in DrawSortMark means adjusting this too.
constexpr int32_t kSortReserve = 11;
constexpr int32_t kShadeRows = 4;

}  // namespace

CAppHeaderCtrl::CAppHeaderCtrl()
    : m_background(ui::GetSysColor(ui::SysColor::BtnFace)),
      m_textColor(ui::GetSysColor(ui::SysColor::BtnText)) {}

void CAppHeaderCtrl::GetSortState(int32_t& column, bool& ascending) const {
  column = m_sortColumn;
  ascending = m_ascending;
}

// Only records the state and repaints; no rows are sorted here. Both fields are set before the
// redraw so that it shows the new mark.
void CAppHeaderCtrl::SetSortState(int32_t column, bool ascending) {
  m_sortColumn = column;
  m_ascending = ascending;
  if (m_list && m_list->GetListControl()) m_list->GetListControl()->RedrawHeader();
}

int32_t CAppHeaderCtrl::GetItemCount() const {
  const ui::ListControl* list = m_list ? m_list->GetListControl() : nullptr;
  return list ? list->GetColumnCount() : 0;
}

// Without a list control the header counts as enabled, so the normal colours apply.
bool CAppHeaderCtrl::IsListEnabled() const {
  const ui::ListControl* list = m_list ? m_list->GetListControl() : nullptr;
  return !list || list->IsEnabled();
}

ui::Color CAppHeaderCtrl::MarkColor() const {
  return IsListEnabled() ? m_textColor : ui::GetSysColor(ui::SysColor::GrayText);
}

// A surface measures with its own text extent; without one, as in hit testing and width measuring,
// the list measures. With neither the width is 0.
int32_t CAppHeaderCtrl::TextWidth(ui::Surface* surface, const std::string& text) const {
  if (surface) return surface->GetTextExtent(text).cx;
  return m_list ? m_list->MeasureText(text) : 0;
}

int32_t CAppHeaderCtrl::MeasureItem(int32_t index) const {
  if (!m_list) return 30;
  return MeasureItemById(m_list->FindColumnByPosition(index).columnId);
}

// Sums the parts and never returns less than 30, also the answer for a column without descriptor.
// A check box, a picture 20 wide and a title 40 wide give 16 + 16 + 22 + 42 = 96; a title 10 wide
// alone gives 28, raised to 30.
int32_t CAppHeaderCtrl::MeasureItemById(int32_t columnId) const {
  if (!m_list || columnId == -1) return 30;
  const CAppListColumnDesc& desc = m_list->FindColumnById(columnId);
  if (desc.columnId == -1) return 30;
  int32_t width = 16;
  if (desc.headerCheck != -1) width += 16;
  if (desc.headerPicture) width += MaskedBitmapGetSize(*desc.headerPicture).cx + 2;
  if (!desc.title.empty()) width += TextWidth(nullptr, desc.title) + 2;
  return std::max(width, 30);
}

// Collects which parts the column has and lets PlaceCellParts set their rectangles. On false the
// layout is left untouched and must not be used.
bool CAppHeaderCtrl::ComputeItemLayout(ui::Surface* surface, const platform::Rect& rect,
                                       int32_t index, ItemLayout& layout) const {
  if (!m_list) return false;
  const CAppListColumnDesc& desc = m_list->FindColumnByPosition(index);
  if (desc.columnId == -1) return false;
  layout = ItemLayout{};
  CellParts parts;
  parts.textToRightEdge = false;
  if (desc.headerCheck != -1) {
    parts.checkSide = kHeaderCheckSide;
    layout.checkState = desc.headerCheck;
    // A headerCheck of -1 means no box and 2 a ticked one; any other value gives an empty box.
    layout.checked = desc.headerCheck == 2;
  }
  if (desc.headerPicture) {
    parts.hasPicture = true;
    parts.picture = MaskedBitmapGetSize(*desc.headerPicture);
    layout.picture = desc.headerPicture;
  }
  if (!desc.title.empty()) {
    parts.hasText = true;
    parts.textWidth = TextWidth(surface, desc.title);
    layout.text = desc.title;
  }
  if (index == m_sortColumn) {
    parts.sortReserve = kSortReserve;
    layout.sortMark = true;
  }
  PlaceCellParts(rect, CellAlignOf(desc.alignment), parts, layout);
  return true;
}

bool CAppHeaderCtrl::HitCheckBox(int32_t index, platform::Point at) const {
  const ui::ListControl* list = m_list ? m_list->GetListControl() : nullptr;
  if (!list) return false;
  const platform::Rect rect = list->GetHeaderCellRect(index);
  if (rect.IsEmpty()) return false;
  ItemLayout layout;
  platform::Rect item = rect;
  // The same margins as in DrawHeader: if they differed, the tested box would be shifted from the
  // drawn one.
  item.left += kItemMargin;
  item.right -= kItemMargin;
  if (!ComputeItemLayout(nullptr, item, index, layout)) return false;
  return layout.checkState != -1 && RectContains(layout.checkRect, at);
}

void CAppHeaderCtrl::DrawCheckBox(ui::Surface& surface, const platform::Rect& box,
                                  bool ticked) const {
  const ui::Color color = MarkColor();
  DrawCheckFrame(surface, color, box);
  if (ticked) DrawCheckTick(surface, color, box, 3, 4, 3);
}

void CAppHeaderCtrl::DrawSortMark(ui::Surface& surface, const platform::Rect& item) const {
  const ui::Pen old = surface.SelectPen({MarkColor(), 1, ui::PenStyle::Solid});
  int32_t y = item.top + (item.Height() - 4) / 2;
  int32_t step = 1;  // descending: the mark points down
  if (m_ascending) {
    y += 4;
    step = -1;
  }
  int32_t x = item.right - 9;
  // Four lines of width 7, 5, 3 and 1, each starting one pixel further right, form a centred
  // triangle. With top 0 and height 20, descending fills rows 8 to 11 downwards and ascending rows
  // 12 to 9 upwards.
  for (int32_t width = 7; width >= 1; width -= 2, ++x, y += step) {
    surface.DrawLine({x, y}, {x + width, y});
  }
  surface.SelectPen(old);
}

bool CAppHeaderCtrl::DrawDescribedItem(ui::Surface& surface, const platform::Rect& rect,
                                       int32_t index) const {
  ItemLayout layout;
  // Fails before anything is drawn, so the caller can still fall back to DrawItemText.
  if (!ComputeItemLayout(&surface, rect, index, layout)) return false;
  // The sort line goes first, so the box, picture and text lie over it.
  if (layout.sortMark) {
    const ui::Pen old = surface.SelectPen({kSortLineColor, 2, ui::PenStyle::Solid});
    surface.DrawLine({rect.left, rect.bottom - 2}, {rect.right, rect.bottom - 2});
    surface.SelectPen(old);
  }
  if (layout.checkState != -1) DrawCheckBox(surface, layout.checkRect, layout.checked);
  if (layout.picture) {
    surface.DrawPicture({layout.pictureRect.left, layout.pictureRect.top},
                        layout.picture->GetPicture());
  }
  if (layout.hasText) {
    const ui::Color oldText = surface.SetTextColor(
        IsListEnabled() ? m_textColor : ui::GetSysColor(ui::SysColor::GrayText));
    const bool oldBk = surface.SetBkOpaque(false);
    surface.DrawText(layout.text, layout.textRect, layout.textFlags);
    surface.SetBkOpaque(oldBk);
    surface.SetTextColor(oldText);
  }
  if (layout.sortMark) DrawSortMark(surface, rect);
  return true;
}

void CAppHeaderCtrl::DrawItemText(ui::Surface& surface, const platform::Rect& rect,
                                  int32_t index) const {
  // A list column without descriptor: its own title and alignment.
  const ui::ListControl* list = m_list ? m_list->GetListControl() : nullptr;
  if (!list || index < 0 || index >= list->GetColumnCount()) return;
  const ui::ListColumn& column = list->GetColumn(index);
  platform::Rect text = rect;
  text.left += 2;
  text.right -= 2;
  if (index == m_sortColumn) text.right -= kSortReserve;
  uint32_t flags = ui::DT_END_ELLIPSIS | ui::DT_SINGLELINE | ui::DT_VCENTER;
  if (column.align == ui::ListAlign::Center) flags |= ui::DT_CENTER;
  if (column.align == ui::ListAlign::Right) flags |= ui::DT_RIGHT;
  // A title that does not fit is left-aligned, so its beginning stays readable before the
  // ellipsis. In an item 60 wide that is sorted, 45 remain: a title of 44 keeps its alignment, one
  // of 45 loses it.
  if (surface.GetTextExtent(column.title).cx >= text.Width()) flags &= ~(ui::DT_CENTER | ui::DT_RIGHT);
  const ui::Color oldText = surface.SetTextColor(m_textColor);
  const bool oldBk = surface.SetBkOpaque(false);
  surface.DrawText(column.title, text, flags);
  surface.SetBkOpaque(oldBk);
  surface.SetTextColor(oldText);
  if (index == m_sortColumn) {
    DrawSortMark(surface, rect);
  }
}

void CAppHeaderCtrl::DrawHeader(ui::Surface& surface, const platform::Rect& client) const {
  if (surface.GetClipBox().IsEmpty()) return;
  const ui::ListControl* list = m_list ? m_list->GetListControl() : nullptr;
  const ui::Color back = IsListEnabled() ? m_background : ui::GetSysColor(ui::SysColor::BtnFace);
  surface.FillSolidRect({client.left, client.top, client.right, client.bottom - kShadeRows}, back);
  // The bottom rows darken by 0, 10, 20 and 30, the last being the lowest.
  for (int32_t i = 0; i < kShadeRows; ++i) {
    const int32_t y = client.bottom - kShadeRows + i;
    surface.FillSolidRect({client.left, y, client.right, y + 1},
                          i == 0 ? back : DarkenColor(back, 10 * i));
  }
  if (!list) return;
  const ui::Pen light{LightenColor(back, 40), 1, ui::PenStyle::Solid};
  const ui::Pen dark{DarkenColor(back, 40), 1, ui::PenStyle::Solid};
  // The loop leaves its divider pens selected, so the caller's pen is kept here and restored after
  // the last column.
  const ui::Pen oldPen = surface.GetPen();
  const ui::Color oldBk = surface.SetBkColor(back);
  for (int32_t index : list->GetColumnOrder()) {
    const platform::Rect cell = list->GetHeaderCellRect(index);
    if (cell.right <= client.left || cell.left >= client.right) continue;
    platform::Rect item = cell;
    item.left += kItemMargin;
    item.right -= kItemMargin;
    if (!DrawDescribedItem(surface, item, index)) DrawItemText(surface, item, index);
    // The divider is placed from the full cell, not the narrowed item: a dark line with a light
    // one to its right, at the cell's right edge.
    surface.SelectPen(dark);
    surface.DrawLine({cell.right - 2, cell.top + 2}, {cell.right - 2, cell.bottom - 2});
    surface.SelectPen(light);
    surface.DrawLine({cell.right - 1, cell.top + 2}, {cell.right - 1, cell.bottom - 2});
  }
  surface.SetBkColor(oldBk);
  surface.SelectPen(oldPen);
}
