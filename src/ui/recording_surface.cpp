/*
 * Turns drawing calls into entries of one list, in call order, which a test reads back whole, by
 * kind or as texts. Add stamps an entry with the pen, brush, font and clip in force, and the
 * drawing methods then fill in the geometry. No pixels are made; a blit copies the source's
 * entries across, so that drawing done on a second surface can be found on the target.
 */
#include "ui/recording_surface.h"

namespace ui {

std::vector<DrawOp> RecordingSurface::OpsOf(std::string_view kind) const {
  std::vector<DrawOp> ops;
  for (const DrawOp& op : m_ops) {
    if (op.kind == kind) ops.push_back(op);
  }
  return ops;
}

std::vector<std::string> RecordingSurface::Texts() const {
  std::vector<std::string> texts;
  for (const DrawOp& op : m_ops) {
    if (op.kind == "text") texts.push_back(op.text);
  }
  return texts;
}

std::unique_ptr<Surface> RecordingSurface::CreateCompatible(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  // Text measures the same on the new surface, but the printing flag is not carried over.
  return std::make_unique<RecordingSurface>(platform::Size{width, height}, m_charWidth,
                                            m_lineHeight);
}

DrawOp& RecordingSurface::Add(std::string kind) {
  // The reference points into m_ops and holds until the list next grows, so callers fill the entry
  // at once.
  DrawOp& op = m_ops.emplace_back();
  op.kind = std::move(kind);
  op.pen = GetPen();
  op.brush = GetBrush();
  op.font = GetFont();
  op.clip = m_clip;
  return op;
}

void RecordingSurface::DoLine(platform::Point from, platform::Point to) {
  Add("line").points = {from, to};
}

void RecordingSurface::DoFillRect(const platform::Rect& rect, Color color) {
  DrawOp& op = Add("fill");
  op.rect = rect;
  op.color = color;
}

void RecordingSurface::DoRectangle(const platform::Rect& rect) { Add("rect").rect = rect; }

void RecordingSurface::DoRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                                   int32_t ellipseHeight) {
  DrawOp& op = Add("roundrect");
  op.rect = rect;
  // The corner ellipse's width and height, not a position.
  op.points = {{ellipseWidth, ellipseHeight}};
}

void RecordingSurface::DoEllipse(const platform::Rect& rect) { Add("ellipse").rect = rect; }

void RecordingSurface::DoPolygon(const std::vector<platform::Point>& points) {
  Add("polygon").points = points;
}

void RecordingSurface::DoPicture(platform::Point at, const Picture& picture) {
  Add("picture").rect = {at.x, at.y, at.x + picture.width, at.y + picture.height};
}

void RecordingSurface::DoPictureStretched(const platform::Rect& target, const Picture& picture) {
  (void)picture;
  Add("picture").rect = target;
}

void RecordingSurface::DoText(platform::Point at, std::string_view text) {
  DrawOp& op = Add("text");
  const platform::Size size = DoTextExtent(text);
  op.rect = {at.x, at.y, at.x + size.cx, at.y + size.cy};
  op.text = std::string(text);
  op.color = GetTextColor();
}

platform::Size RecordingSurface::DoTextExtent(std::string_view text) {
  // Counts bytes, not characters: at width 7, "abc" is 21 wide, and a letter of two bytes in UTF-8
  // takes 14.
  return {m_charWidth * static_cast<int32_t>(text.size()), m_lineHeight};
}

bool RecordingSurface::DoBitBlt(const platform::Rect& dest, Surface& source, platform::Point from) {
  auto* recording = dynamic_cast<RecordingSurface*>(&source);
  if (!recording) return false;
  DrawOp& op = Add("blit");
  op.rect = dest;
  op.points = {from};
  // What the source held comes along, moved to where the block lands.
  for (const DrawOp& drawn : recording->Ops()) {
    DrawOp copy = drawn;
    // A block taken from (10, 10) to (100, 50) moves entries by 90 and 40.
    const int32_t dx = dest.left - from.x;
    const int32_t dy = dest.top - from.y;
    copy.rect.Offset(dx, dy);
    if (copy.kind != "roundrect") {
      for (platform::Point& p : copy.points) p = {p.x + dx, p.y + dy};
    }
    copy.clip = dest;
    // The prefix keeps copies apart: Texts() and OpsOf("text") pass over a "blit:text" entry.
    copy.kind = "blit:" + copy.kind;
    m_ops.push_back(std::move(copy));
  }
  return true;
}

}  // namespace ui
