#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "ui/surface.h"

class MaskedBitmap;

/// Where the parts of one list or header cell go: check box, picture and text, left to right.
/// Made anew for every drawing, hit test and measurement.
struct CellLayout {
  int32_t checkState = -1;  // -1: no check box; else 0 clear, 1 partly, 2 ticked
  platform::Rect checkRect{};
  bool hasPicture = false;
  const MaskedBitmap* picture = nullptr;
  platform::Rect pictureRect{};
  bool hasText = false;
  std::string text{};
  uint32_t textFlags = 0;
  platform::Rect textRect{};
};

/// Alignment of a cell from a column format: a value containing 2 centres, else one
/// containing 1 aligns right, else left.
enum class CellAlign { Left, Right, Center };
CellAlign CellAlignOf(int32_t format);

/// What a cell holds, before it is placed.
struct CellParts {
  int32_t checkSide = 0;        // 0: no check box
  platform::Size picture{};     // cx 0: no picture
  bool hasPicture = false;
  int32_t textWidth = 0;
  bool hasText = false;
  int32_t sortReserve = 0;      // pixels kept free at the right (the header's sort mark)
  bool textToRightEdge = true;  // list cells: the text runs to the cell's right edge
};

/// Places the parts in `cell` (already the cell's own rectangle) into `layout`'s rectangles.
void PlaceCellParts(const platform::Rect& cell, CellAlign align, const CellParts& parts,
                    CellLayout& layout);

/// A point inside a rectangle (right and bottom excluded).
inline bool RectContains(const platform::Rect& r, platform::Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

/// The frame of a check box: a 2-pixel line from one pixel above and left of the corner round
/// the rectangle's edges.
void DrawCheckFrame(ui::Surface& surface, ui::Color color, const platform::Rect& box);
/// A tick of 1-pixel vertical strokes `strokeHeight` long, starting 3 pixels left of the right
/// edge and 2 below the top: `down` strokes stepping one left and one down, then `up` strokes
/// stepping one left and one up.
void DrawCheckTick(ui::Surface& surface, ui::Color color, const platform::Rect& box,
                   int32_t strokeHeight, int32_t down, int32_t up);
