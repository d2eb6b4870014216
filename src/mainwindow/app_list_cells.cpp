// How the program's list draws its cells, ticks their check boxes and shows a cut cell's text
// in a tip.

#include <algorithm>
#include <cmath>

#include "mainwindow/app_list_ctrl.h"
#include "services/masked_bitmap.h"
#include "ui/services.h"

namespace {

int32_t FormatOf(ui::ListAlign align) {
  return align == ui::ListAlign::Center ? 2 : align == ui::ListAlign::Right ? 1 : 0;
}

}  // namespace

// Gives false for an empty rectangle too, so callers can take true as a cell that has an area to
// paint or hit. DrawCell also relies on true meaning that m_list is set.
bool CAppListCtrl::GetCellRect(int32_t row, int32_t index, platform::Rect& rect) const {
  if (!m_list) return false;
  rect = m_list->GetCellRect(row, index);
  return !rect.IsEmpty();
}

// Collects the parts the row has for this column and leaves their placing to PlaceCellParts.
// DrawCell and HitCheckBox both use it, so a box is hit where it is painted. A row without data
// still gives true, with no parts filled in.
bool CAppListCtrl::ComputeCellLayout(ui::Surface* surface, const platform::Rect& cell,
                                     int32_t row, int32_t index, CellLayout& layout) const {
  if (!m_list || index < 0 || index >= m_list->GetColumnCount()) return false;
  layout = CellLayout{};
  const CAppListColumnDesc& desc = FindColumnByPosition(index);
  // A column without a descriptor takes its alignment from the widget, turned by FormatOf into the
  // descriptors' numbers (0 left, 1 right, 2 centre).
  const int32_t format =
      desc.columnId != -1 ? desc.alignment : FormatOf(m_list->GetColumn(index).align);
  const int32_t columnId = GetColumnId(index);
  const CAppListItemData* data = GetRowData(row);
  CellParts parts;
  int32_t state = 0;
  if (data && data->GetCheck(columnId, state)) {
    layout.checkState = state;
    // The box side follows the cell height: 20 gives 17, and a cell 3 pixels high or less still
    // gives 1.
    parts.checkSide = std::max(cell.Height() - 3, 1);
  }
  platform::Size size{};
  const MaskedBitmap* picture = nullptr;
  if (data && data->GetCellImage(columnId, picture, size)) {
    parts.hasPicture = true;
    parts.picture = size;
    layout.picture = picture;
  }
  if (data) {
    data->GetCellText(columnId, layout.text);
  }
  if (!layout.text.empty()) {
    parts.hasText = true;
    // A hit test has no surface to measure on and takes the width from MeasureText instead.
    parts.textWidth =
        surface ? surface->GetTextExtent(layout.text).cx : MeasureText(layout.text);
  }
  PlaceCellParts(cell, CellAlignOf(format), parts, layout);
  return true;
}

// The frame is drawn for each state; 2 adds a tick, 1 a filled square inside, and 0 leaves the box
// clear.
void CAppListCtrl::DrawCheckBox(ui::Surface& surface, ui::Color color, const platform::Rect& box,
                                int32_t state) {
  DrawCheckFrame(surface, color, box);
  if (state == 2) {
    const int32_t w = box.Width();
    const int32_t strokes = std::max(w - 5, 0);
    // For a box 13 wide there are 8 strokes: 5 down (4.8 rounded up) and 4 up (3.2 rounded up).
    const auto down = static_cast<int32_t>(std::ceil(strokes * 0.6));
    const auto up = static_cast<int32_t>(std::ceil(strokes * 0.4));
    DrawCheckTick(surface, color, box, std::max((w - 3) / 3, 3), down, up);
  } else if (state == 1) {
    platform::Rect inner = box;
    inner.Deflate(3);
    if (!inner.IsEmpty()) surface.FillSolidRect(inner, color);
  }
}

bool CAppListCtrl::DrawCell(int32_t row, int32_t index, ui::Surface& surface,
                            bool selected) const {
  platform::Rect cell;
  if (!GetCellRect(row, index, cell)) return false;
  const bool enabled = m_list->IsEnabled();
  ui::Color text = ui::GetSysColor(ui::SysColor::WindowText);
  ui::Color back = ui::GetSysColor(ui::SysColor::Window);
  // A disabled list ignores the selection colours. A disabled row in an enabled list greys its
  // text but keeps the selected background. GetCellColors comes last, so it starts from the
  // colours settled here.
  if (!enabled) {
    text = ui::GetSysColor(ui::SysColor::GrayText);
  } else if (selected) {
    text = ui::GetSysColor(ui::SysColor::HighlightText);
    back = ui::GetSysColor(ui::SysColor::Highlight);
  }
  const CAppListItemData* data = GetRowData(row);
  if (data && !data->IsEnabled()) text = ui::GetSysColor(ui::SysColor::GrayText);
  if (data) data->GetCellColors(row, index, selected, text, back);
  // A disabled list gets no fill, so whatever is already under the cell stays.
  if (enabled) surface.FillSolidRect(cell, back);
  CellLayout layout;
  if (!ComputeCellLayout(&surface, cell, row, index, layout)) return true;
  if (layout.checkState != -1) DrawCheckBox(surface, text, layout.checkRect, layout.checkState);
  if (layout.hasPicture && layout.picture) {
    surface.DrawPicture({layout.pictureRect.left, layout.pictureRect.top},
                        layout.picture->GetPicture());
  }
  if (layout.hasText) {
    // The surface is shared by the cells, so its text colour and background mode are put back
    // after the text.
    const ui::Color oldText = surface.SetTextColor(text);
    const bool oldBk = surface.SetBkOpaque(false);
    surface.DrawText(layout.text, layout.textRect, layout.textFlags);
    surface.SetBkOpaque(oldBk);
    surface.SetTextColor(oldText);
  }
  return true;
}

bool CAppListCtrl::HitCheckBox(int32_t row, int32_t index, platform::Point at) const {
  platform::Rect cell;
  if (!GetCellRect(row, index, cell)) return false;
  CellLayout layout;
  if (!ComputeCellLayout(nullptr, cell, row, index, layout)) return false;
  return layout.checkState != -1 && RectContains(layout.checkRect, at);
}

// Ticks the header box when there is at least one row and each has state 2. States 2, 2, 1 clear
// it, as does a null row or a row without a check in this column.
void CAppListCtrl::UpdateHeaderCheck(int32_t columnId) {
  CAppListColumnDesc* desc = nullptr;
  for (CAppListColumnDesc& d : m_columns) {
    if (d.columnId == columnId) {
      desc = &d;
      break;
    }
  }
  // A header check of -1 means the column has no header box, and it must stay that way.
  if (!desc || desc->headerCheck == -1) return;
  bool all = !m_rows.empty();
  for (const CAppListItemData* row : m_rows) {
    int32_t state = 0;
    if (!row || !row->GetCheck(columnId, state) || state != 2) {
      all = false;
      break;
    }
  }
  desc->headerCheck = all ? 2 : 0;
  if (m_list) m_list->RedrawHeader();
}

bool CAppListCtrl::OnCellPress(int32_t row, int32_t index, platform::Point at, bool doubleClick) {
  // Below the last row or right of the columns: nothing changes.
  if (row < 0 || index < 0) return true;
  CAppListItemData* data = GetRowData(row);
  if (!data || !data->IsEnabled() || !HitCheckBox(row, index, at)) return false;
  // A double click on the box is consumed without another toggle.
  if (doubleClick) return true;
  const int32_t columnId = GetColumnId(index);
  int32_t state = 0;
  data->GetCheck(columnId, state);
  // States 0 and 1 both become 2, and 2 becomes 0. The row is changed before UpdateHeaderCheck,
  // which reads the rows' states.
  data->SetCheck(columnId, state == 2 ? 0 : 2);
  UpdateHeaderCheck(columnId);
  if (m_list) m_list->RedrawRows(row, row);
  return true;
}

std::string CAppListCtrl::GetCellTip(int32_t row, int32_t index) const {
  if (!m_cellTipsAllowed || !m_list) return {};
  const CAppListItemData* data = GetRowData(row);
  platform::Rect cell;
  if (!data || !GetCellRect(row, index, cell)) return {};
  const int32_t columnId = GetColumnId(index);
  // A tip is worth showing when the cell is narrower than its box, picture and text together;
  // MeasureCell gives 0 for a cell without parts, which yields no tip.
  if (cell.Width() >= MeasureCell(data, columnId)) return {};
  std::string text;
  data->GetCellText(columnId, text);
  if (text.size() > kTipMaxChars) text = text.substr(0, kTipCutChars) + "...";
  return text;
}

// Here `subItem` is a column identifier, not a position in the widget.
std::string CAppListCtrl::GetCellText(int32_t row, int32_t subItem) const {
  const CAppListItemData* data = GetRowData(row);
  std::string text;
  if (data) data->GetCellText(subItem, text);
  return text;
}

bool CAppListCtrl::GetCheck(int32_t row, int32_t subItem, int32_t& state) const {
  const CAppListItemData* data = GetRowData(row);
  return data && data->GetCheck(subItem, state);
}

bool CAppListCtrl::PaintHeader(ui::Surface& surface, const ui::ListControl& /*list*/,
                               const platform::Rect& header) {
  m_header.DrawHeader(surface, header);
  return true;
}

// The rectangle handed in is not used: DrawCell asks GetCellRect for it again.
bool CAppListCtrl::PaintCell(ui::Surface& surface, const ui::ListControl& /*list*/, int32_t row,
                             int32_t index, const platform::Rect& /*cell*/, bool selected) {
  return DrawCell(row, index, surface, selected);
}
