#pragma once

#include <string>
#include <vector>

#include "ui/surface.h"

namespace ui {

/// One drawing call as a recording surface kept it, in device coordinates.
struct DrawOp {
  std::string kind;  // "line", "fill", "rect", "roundrect", "ellipse", "polygon", "picture",
                     // "text", "blit"
  platform::Rect rect{};
  std::vector<platform::Point> points{};
  std::string text{};
  Color color = 0;  // fill: its colour; text: the text colour
  Pen pen{};
  Brush brush{};
  LogFont font{};
  std::optional<platform::Rect> clip{};
};

/// A surface that keeps what is drawn instead of showing it, for tests. Text is measured
/// with a fixed size per character, so that layouts come out as exact numbers.
class RecordingSurface : public Surface {
 public:
  explicit RecordingSurface(platform::Size size = {1000, 1000}, int32_t charWidth = 7,
                            int32_t lineHeight = 14)
      : m_size(size), m_charWidth(charWidth), m_lineHeight(lineHeight) {}

  const std::vector<DrawOp>& Ops() const { return m_ops; }
  void Clear() { m_ops.clear(); }
  /// The recorded calls of one kind.
  std::vector<DrawOp> OpsOf(std::string_view kind) const;
  /// The texts drawn, in order.
  std::vector<std::string> Texts() const;

  platform::Size GetSize() const override { return m_size; }
  bool IsPrinting() const override { return m_printing; }
  void SetPrinting(bool printing) { m_printing = printing; }
  std::unique_ptr<Surface> CreateCompatible(int32_t width, int32_t height) override;

 protected:
  void DoLine(platform::Point from, platform::Point to) override;
  void DoFillRect(const platform::Rect& rect, Color color) override;
  void DoRectangle(const platform::Rect& rect) override;
  void DoRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                   int32_t ellipseHeight) override;
  void DoEllipse(const platform::Rect& rect) override;
  void DoPolygon(const std::vector<platform::Point>& points) override;
  void DoPicture(platform::Point at, const Picture& picture) override;
  void DoPictureStretched(const platform::Rect& target, const Picture& picture) override;
  void DoText(platform::Point at, std::string_view text) override;
  platform::Size DoTextExtent(std::string_view text) override;
  void DoClip(const std::optional<platform::Rect>& clip) override { m_clip = clip; }
  bool DoBitBlt(const platform::Rect& dest, Surface& source, platform::Point from) override;

 private:
  DrawOp& Add(std::string kind);

  platform::Size m_size;
  int32_t m_charWidth;
  int32_t m_lineHeight;
  bool m_printing = false;
  std::optional<platform::Rect> m_clip;
  std::vector<DrawOp> m_ops;
};

}  // namespace ui
