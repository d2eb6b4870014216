// How a list paints itself without the owner's painter: a plain header and plain cells
// (check box, picture, text), the selection in the system's highlight colours.

#include <algorithm>

#include "ui/list_control.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace ui {

namespace {

// DT_VCENTER takes effect only together with DT_SINGLELINE, so the two must stay paired; text that
// is too long is cut with an ellipsis.
constexpr uint32_t kCellTextFlags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

uint32_t AlignFlags(ListAlign align) {
  switch (align) {
    case ListAlign::Right:
      return DT_RIGHT;
    case ListAlign::Center:
      return DT_CENTER;
    default:
      return DT_LEFT;
  }
}

// All four comparisons are strict, so rectangles that only share an edge do not meet: one ending
// at y 20 and one starting at y 20 give false.
bool Meets(const platform::Rect& a, const platform::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A square check box: its frame, a tick for 2, a filled middle for 1.
void DrawCheck(Surface& surface, const platform::Rect& box, int32_t state, Color color) {
  const Pen oldPen = surface.SelectPen({color, 1, PenStyle::Solid});
  const Brush oldBrush = surface.SelectBrush({0, true});
  surface.DrawRectangle(box);
  if (state == 2) {
    // Down to the bottom third, then up to the top right corner.
    const int32_t w = box.Width();
    // In a 12 pixel box at the origin the tick runs from (2,6) down to (4,9) and up to (10,2). The
    // loop draws it a second time one pixel lower to make it thicker.
    const platform::Point a{box.left + 2, box.top + w / 2};
    const platform::Point b{box.left + w * 2 / 5, box.bottom - 3};
    const platform::Point c{box.right - 2, box.top + 2};
    for (int32_t d = 0; d < 2; ++d) {
      surface.DrawLine({a.x, a.y + d}, {b.x, b.y + d});
      surface.DrawLine({b.x, b.y + d}, {c.x, c.y + d});
    }
  } else if (state == 1) {
    platform::Rect inner = box;
    inner.Deflate(3);
    surface.FillSolidRect(inner, color);
  }
  surface.SelectBrush(oldBrush);
  surface.SelectPen(oldPen);
}

}  // namespace

platform::Rect ListControl::GetPlainCheckRect(int32_t row, int32_t index) const {
  const platform::Rect cell = GetCellRect(row, index);
  int32_t state = 0;
  // The order of the tests matters: m_columns is indexed and the source asked only once the cell
  // is known to be non-empty and a source is set.
  if (cell.IsEmpty() || !m_source || !m_source->GetCheck(row, m_columns[index].subItem, state)) {
    return {};
  }
  // The box is 5 pixels lower than the cell and centred in it, but never smaller than 5. A 17
  // pixel row gives a side of 12, starting 2 pixels below the cell's top.
  const int32_t side = std::max(cell.Height() - 5, 5);
  const int32_t top = cell.top + (cell.Height() - side) / 2;
  return {cell.left + 3, top, cell.left + 3 + side, top + side};
}

void ListControl::PaintPlainHeader(Surface& surface, const platform::Rect& header) const {
  const Color face = GetSysColor(SysColor::BtnFace);
  const Color text = m_enabled ? GetSysColor(SysColor::BtnText) : GetSysColor(SysColor::GrayText);
  const Color shade = GetSysColor(SysColor::GrayText);
  surface.FillSolidRect(header, face);
  const Pen oldPen = surface.SelectPen({shade, 1, PenStyle::Solid});
  surface.DrawLine({header.left, header.bottom - 1}, {header.right, header.bottom - 1});
  const Color oldText = surface.SetTextColor(text);
  // The titles are drawn without a background of their own, so the face colour filled above stays
  // visible behind them.
  const bool oldBk = surface.SetBkOpaque(false);
  for (int32_t index : m_order) {
    const platform::Rect cell = GetHeaderCellRect(index);
    if (!Meets(cell, header)) continue;
    platform::Rect title = cell;
    title.left += 6;
    title.right -= 6;
    surface.DrawText(m_columns[index].title, title,
                     kCellTextFlags | AlignFlags(m_columns[index].align));
    // The divider takes the cell's last pixel column, since the right edge itself already belongs
    // to the next cell.
    surface.DrawLine({cell.right - 1, cell.top + 3}, {cell.right - 1, cell.bottom - 3});
  }
  surface.SetBkOpaque(oldBk);
  surface.SetTextColor(oldText);
  surface.SelectPen(oldPen);
}

// Works from left to right: x starts 3 pixels inside the cell and moves past the check box and the
// picture, each followed by a 3 pixel gap, and the text gets what remains. GetTipTextUnwrapped
// adds up the same distances, so a change to the spacing must be made in both.
void ListControl::PaintPlainCell(Surface& surface, int32_t row, int32_t index,
                                 const platform::Rect& cell, bool selected) const {
  Color text = GetSysColor(SysColor::WindowText);
  Color back = GetSysColor(SysColor::Window);
  // Disabled wins over selected: a selected row in a disabled list gets grey text and no
  // highlight.
  if (!m_enabled) {
    text = GetSysColor(SysColor::GrayText);
  } else if (selected) {
    text = GetSysColor(SysColor::HighlightText);
    back = GetSysColor(SysColor::Highlight);
  }
  const int32_t subItem = m_columns[index].subItem;
  // The source receives the colours chosen so far and may overwrite them in place, so it has the
  // last word even on a selected or disabled row.
  if (m_source) m_source->GetCellColors(row, subItem, selected, text, back);
  surface.FillSolidRect(cell, back);
  int32_t x = cell.left + 3;
  const platform::Rect check = GetPlainCheckRect(row, index);
  if (!check.IsEmpty()) {
    int32_t state = 0;
    // No null test is needed here, because a non-empty check rectangle is returned only when a
    // source is set.
    m_source->GetCheck(row, subItem, state);
    DrawCheck(surface, check, state, text);
    x = check.right + 3;
  }
  const int32_t image = m_source ? m_source->GetImage(row, subItem) : -1;
  if (image >= 0 && image < static_cast<int32_t>(m_images.size())) {
    const Picture& picture = m_images[image];
    surface.DrawPicture({x, cell.top + (cell.Height() - picture.height) / 2}, picture);
    x += picture.width + 3;
  }
  const std::string cellText = m_source ? m_source->GetCellText(row, subItem) : std::string();
  if (cellText.empty()) return;
  const Color oldText = surface.SetTextColor(text);
  const bool oldBk = surface.SetBkOpaque(false);
  surface.DrawText(cellText, platform::Rect{x, cell.top, cell.right - 3, cell.bottom},
                   kCellTextFlags | AlignFlags(m_columns[index].align));
  surface.SetBkOpaque(oldBk);
  surface.SetTextColor(oldText);
}

void ListControl::Paint(Surface& surface, const platform::Rect& update) const {
  const ListMetrics m = GetMetrics();
  const platform::Rect header{0, 0, m.client.cx, m.headerHeight};
  if (Meets(header, update)) {
    ScopedClip clip(surface, header);
    if (!m_painter || !m_painter->PaintHeader(surface, *this, header)) {
      PaintPlainHeader(surface, header);
    }
  }
  const platform::Rect rows{0, m.headerHeight, m.client.cx, m.client.cy};
  // Besides skipping needless work, this keeps a row height of 0 from reaching the division below.
  if (!Meets(rows, update) || m.rowHeight <= 0) return;
  ScopedClip clip(surface, rows);
  const Color window = GetSysColor(SysColor::Window);
  const int32_t right = GetTotalWidth() - m_scrollX;
  // Starts at the first row the update touches. With a 20 pixel header, 17 pixel rows, top row 10
  // and an update from y 60, (60 - 20) / 17 is 2, so painting starts with row 12 at y 54.
  const int32_t first = m_top + std::max(update.top - m.headerHeight, 0) / m.rowHeight;
  int32_t y = m.headerHeight + (first - m_top) * m.rowHeight;
  for (int32_t row = first; row < m_count && y < std::min(update.bottom, m.client.cy);
       ++row, y += m.rowHeight) {
    const bool selected = IsRowSelected(row);
    for (int32_t index : m_order) {
      const platform::Rect cell = GetCellRect(row, index);
      if (!Meets(cell, update)) continue;
      ScopedClip cellClip(surface, cell);
      if (!m_painter || !m_painter->PaintCell(surface, *this, row, index, cell, selected)) {
        PaintPlainCell(surface, row, index, cell, selected);
      }
    }
    // The strip to the right of the last column belongs to no cell, so it is cleared here row by
    // row.
    if (right < m.client.cx) {
      surface.FillSolidRect({right, y, m.client.cx, y + m.rowHeight}, window);
    }
    // Drawn after the row's cells, whose backgrounds would otherwise cover it. With a painter set
    // no frame is drawn, even around cells the painter leaves to the plain code.
    if (row == m_focused && !m_painter) {
      const Pen oldPen = surface.SelectPen({GetSysColor(SysColor::WindowText), 1, PenStyle::Dot});
      const Brush oldBrush = surface.SelectBrush({0, true});
      surface.DrawRectangle({-m_scrollX, y, right, y + m.rowHeight});
      surface.SelectBrush(oldBrush);
      surface.SelectPen(oldPen);
    }
  }
  // Clears the area below the last row, or the whole rows' area when the list is empty.
  if (y < update.bottom) surface.FillSolidRect({0, y, m.client.cx, m.client.cy}, window);
}

// Fills lines greedily, paragraph by paragraph. If each character measures 1 and maxWidth is 5,
// "ab cdefghi jk" becomes "ab", "cdefg" and "hi jk".
std::string WrapTextToWidth(std::string_view text, int32_t maxWidth,
                            const std::function<int32_t(std::string_view)>& measure) {
  if (maxWidth <= 0 || text.empty()) return std::string(text);
  std::string out;
  auto emit = [&](std::string_view line) {
    if (!out.empty()) out += '\n';
    out += line;
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view paragraph = text.substr(start, end - start);
    std::string line;
    size_t pos = 0;
    bool any = false;
    while (pos < paragraph.size()) {
      size_t blank = paragraph.find(' ', pos);
      if (blank == std::string_view::npos) blank = paragraph.size();
      std::string_view word = paragraph.substr(pos, blank - pos);
      pos = blank + 1;
      // Neighbouring blanks give empty words; skipping them reduces a run of blanks to a single
      // one.
      if (word.empty()) continue;
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      if (measure(candidate) <= maxWidth) {
        line = std::move(candidate);
        continue;
      }
      if (!line.empty()) {
        emit(line);
        any = true;
        line.clear();
      }
      // A word wider than a line is cut where the line is full.
      while (!word.empty() && measure(word) > maxWidth) {
        // At least one character is taken even if it is wider than the line, otherwise the loop
        // would never end.
        size_t fits = 1;
        while (fits < word.size() && measure(word.substr(0, fits + 1)) <= maxWidth) ++fits;
        emit(word.substr(0, fits));
        any = true;
        word.remove_prefix(fits);
      }
      // The rest of a cut word opens the next line, and following words may still join it.
      line = std::string(word);
    }
    // A paragraph that produced no line emits an empty one, which keeps a blank line between two
    // paragraphs.
    if (!line.empty() || !any) emit(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return out;
}

std::string ListControl::GetTipTextAt(platform::Point at) const {
  std::string tip = GetTipTextUnwrapped(at);
  if (m_tipMaxWidth <= 0) return tip;
  return WrapTextToWidth(tip, m_tipMaxWidth,
                         [this](std::string_view part) { return GetTextExtent(part).cx; });
}

std::string ListControl::GetTipTextUnwrapped(platform::Point at) const {
  const ListHit hit = HitTest(at);
  if (hit.header || hit.row < 0 || hit.index < 0) return {};
  // Once the owner supplies tips, its answer is final: an empty one means no tip, even for text
  // that is cut off.
  if (onTipText) return onTipText(hit.row, hit.index);
  const std::string text = GetCellText(hit.row, hit.index);
  if (text.empty()) return {};
  const platform::Rect cell = GetCellRect(hit.row, hit.index);
  const platform::Rect check = GetPlainCheckRect(hit.row, hit.index);
  // The 6 are the 3 pixel margins on both sides. A 60 pixel text with a 12 pixel check box needs
  // 60 + 6 + 12 + 3 = 81, so an 80 pixel column shows the tip.
  int32_t needed = GetTextExtent(text).cx + 6;
  if (!check.IsEmpty()) needed += check.Width() + 3;
  const int32_t image = m_source ? m_source->GetImage(hit.row, m_columns[hit.index].subItem) : -1;
  if (image >= 0 && image < static_cast<int32_t>(m_images.size())) {
    needed += m_images[image].width + 3;
  }
  return needed > cell.Width() ? text : std::string();
}

}  // namespace ui
