/*
 * Works out where a check box, a picture and a text go inside one cell, and draws the box's frame
 * and tick with lines. Placement only fills in a layout and paints nothing. The drawing functions
 * take a box rectangle and put the surface's previous pen back when done.
 */
#include "mainwindow/cell_layout.h"

#include <algorithm>

CellAlign CellAlignOf(int32_t format) {
  // This bit is tested first, so a format with both bits set (3) is centred.
  if ((format & 2) != 0) return CellAlign::Center;
  if ((format & 1) != 0) return CellAlign::Right;
  return CellAlign::Left;
}

void PlaceCellParts(const platform::Rect& rect, CellAlign align, const CellParts& parts,
                    CellLayout& layout) {
  platform::Rect cell = rect;
  cell.left += 2;
  cell.right -= 2;
  const bool check = parts.checkSide > 0;
  int32_t total = 0;
  int32_t count = 0;
  if (check) total += parts.checkSide, ++count;
  if (parts.hasPicture) total += parts.picture.cx, ++count;
  if (parts.hasText) total += parts.textWidth, ++count;
  // The same 2-pixel gap is added after the box and the picture below; the two must stay equal or
  // `total` no longer matches what is placed.
  if (count > 1) total += 2 * (count - 1);
  const int32_t free = cell.Width() - total;
  const int32_t usable = cell.Width() - parts.sortReserve;
  if (align == CellAlign::Center) {
    const int32_t offset = std::max(free / 2, 0);
    // Centred parts that would reach the sort reserve go left instead: 100 usable pixels, 60 of
    // text and a reserve of 20 give 20 + 60 >= 80, so left; 58 of text gives 79 and stays centred.
    if (offset + total >= usable) align = CellAlign::Left;
  }
  int32_t x = cell.left;
  if (align == CellAlign::Center) {
    x = cell.left + free / 2;
  } else if (align == CellAlign::Right) {
    x = cell.right - parts.sortReserve - total;
  }
  const bool before = check || parts.hasPicture;
  // Box and picture keep to the left edge; only the text follows the alignment.
  if (before && parts.hasText && align != CellAlign::Left) x = cell.left;

  if (check) {
    const int32_t top = cell.top + (cell.Height() - parts.checkSide) / 2;
    layout.checkRect = {x, top, x + parts.checkSide, top + parts.checkSide};
    x += parts.checkSide + 2;
  }
  if (parts.hasPicture) {
    const int32_t top = cell.top + (cell.Height() - parts.picture.cy) / 2;
    layout.pictureRect = {x, top, x + parts.picture.cx, top + parts.picture.cy};
    x += parts.picture.cx + 2;
  }
  layout.hasPicture = parts.hasPicture;
  layout.hasText = parts.hasText;
  layout.textFlags = ui::DT_END_ELLIPSIS | ui::DT_SINGLELINE | ui::DT_VCENTER;
  // Rectangles of absent parts keep whatever the caller had in them.
  if (!parts.hasText) return;
  if (before && align == CellAlign::Center) {
    // `free` already excludes the leading parts, so half of it centres the text in the room after
    // them.
    x += free / 2;
  } else if (before && align == CellAlign::Right) {
    x = cell.right - parts.sortReserve - parts.textWidth;
  }
  const int32_t right = parts.textToRightEdge
                            ? cell.right
                            : std::min(x + parts.textWidth, cell.right - parts.sortReserve);
  layout.textRect = {x, cell.top, right, cell.bottom};
}

void DrawCheckFrame(ui::Surface& surface, ui::Color color, const platform::Rect& box) {
  const ui::Pen old = surface.SelectPen({color, 2, ui::PenStyle::Solid});
  const int32_t l = box.left - 1;
  const int32_t t = box.top - 1;
  surface.DrawLine({l, t}, {box.right, t});
  surface.DrawLine({box.right, t}, {box.right, box.bottom});
  surface.DrawLine({box.right, box.bottom}, {l, box.bottom});
  surface.DrawLine({l, box.bottom}, {l, t});
  surface.SelectPen(old);
}

void DrawCheckTick(ui::Surface& surface, ui::Color color, const platform::Rect& box,
                   int32_t strokeHeight, int32_t down, int32_t up) {
  const ui::Pen old = surface.SelectPen({color, 1, ui::PenStyle::Solid});
  int32_t x = box.right - 3;
  int32_t y = box.top + 2;
  // With `down` 4 and a top of 0 the strokes start at y 2 to 5 and y ends at 6; less 2, the short
  // arm begins at 4, one column further left.
  for (int32_t i = 0; i < down; ++i, --x, ++y) surface.DrawLine({x, y}, {x, y + strokeHeight});
  // The short arm starts where the long one ended.
  y -= 2;
  for (int32_t i = 0; i < up; ++i, --x, --y) surface.DrawLine({x, y}, {x, y + strokeHeight});
  surface.SelectPen(old);
}
