#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "printing/rtf_reader.h"
#include "ui/surface.h"

/// The sheet a rich-text page is printed on, in device units.
struct RtfRenderTarget {
  /// The whole sheet.
  platform::Size sheet{};
  /// Where the surface's origin lies on the sheet (a printer's unprintable margin).
  platform::Point physicalOffset{};
  int32_t dotsPerInch = 600;
};

/// Device units of a length in twips at the resolution: 1417 twips are 590 dots at 600 dpi.
int32_t RtfTwipsToDevice(int32_t twips, int32_t dotsPerInch);

/// The font a run prints with: \fs48 is -200 at 600 dpi, the face from the font table.
ui::LogFont RtfRunFont(const RtfDocument& doc, const RtfCharFormat& format, int32_t dotsPerInch);

/// Prints a rich-text document as one page: the model's margins from the sheet's edges
/// (1800 twips at the sides, 1440 at the top and bottom when not given), paragraphs with
/// their alignment, indents, spacing and tab stops, words wrapped at the right margin.
/// Text beyond the page is not printed (the log says so); returns false then.
bool RenderRtfPage(ui::Surface& surface, const RtfDocument& doc, const RtfRenderTarget& target);
