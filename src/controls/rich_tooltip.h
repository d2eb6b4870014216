#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "ui/popup.h"
#include "ui/ui_types.h"

// Rich-text tips: the RTF that the program writes read into styled runs (plain text where it
// is no RTF), laid out at the narrowest width that needs no more lines than the widest tip,
// and placed near the pointer on its monitor.

namespace ui {
class Dialog;
class Surface;
}

/// Style of a run of text.
struct RichStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int32_t halfPoints = 0;  // \fsN; 0: the tip's font
  std::optional<ui::Color> color{};  // \cfN; none: the tip's text colour
  friend bool operator==(const RichStyle&, const RichStyle&) = default;
};

struct RichRun {
  std::string text;
  RichStyle style;
  friend bool operator==(const RichRun&, const RichRun&) = default;
};

enum class RichAlign { Left, Center, Right };

struct RichParagraph {
  std::vector<RichRun> runs;
  RichAlign align = RichAlign::Left;
  /// The paragraph's text without styles.
  std::string Text() const;
};

struct RichText {
  std::vector<RichParagraph> paragraphs;
  /// Whole text without styles, paragraphs joined by '\n'.
  std::string Text() const;
};

/// Reads RTF ("{\rtf..."): groups, \b \i \ul \fsN \cfN with the colour table, \par \line
/// \pard \plain \ql \qc \qr \tab, \'hh bytes, escaped braces and backslashes; other control
/// words and the font, colour and style tables are skipped. Nothing when the text is no RTF
/// or nests deeper than the reader goes.
std::optional<RichText> ParseRtf(std::string_view text);
/// The text as it is, one paragraph a line.
RichText PlainRichText(std::string_view text);
/// RTF when it reads as RTF, else plain text.
RichText ParseTipText(std::string_view text);

/// Size of a run of text in its style, one line.
using RunMeasure = std::function<platform::Size(std::string_view text, const RichStyle& style)>;

/// One laid-out piece of a run, in pixels from the text's top-left.
struct RichPiece {
  std::string text;
  RichStyle style;
  platform::Point at;
};
struct RichLayout {
  std::vector<RichPiece> pieces;
  platform::Size size;  // widest line, height of all lines
};
/// Lays the text out in lines no wider than `width`, words broken at blanks (a word wider than
/// the line stands alone), each paragraph aligned in `width`.
RichLayout LayoutRichText(const RichText& text, int32_t width, const RunMeasure& measure);

/// Narrowest layout that needs no more height than the widest tip: a binary search between 0
/// and twice `maxWidth` (the screen width when negative) over `heightAt`, the height the text
/// needs at a width. Returns the last probed width and height.
platform::Size NarrowestTipSize(int32_t maxWidth, int32_t screenWidth,
                                const std::function<int32_t(int32_t width)>& heightAt);
/// The tip window's size for its text: the search's size + 2, + 5, and + 5 wider for a
/// right-aligned or centred RTF paragraph ("\qr", "\qc").
platform::Size RichTipWindowSize(std::string_view tipText, platform::Size searched);
/// Where the tip goes: at the pointer, 16 pixels below it, moved left or above the pointer at
/// the edges of the primary screen, or of the monitor nearest to the pointer outside it.
platform::Rect PlaceRichTip(platform::Size size, platform::Point mouse,
                            const std::vector<platform::Rect>& monitors);

/// The font of a style: the tip's own font, bold, italic or underlined, and sized in pixels
/// of a screen of 96 dots per inch from \fsN.
ui::LogFont RichFont(const RichStyle& style);
/// Measures on the window system's measuring surface.
platform::Size SurfaceRunMeasure(std::string_view text, const RichStyle& style);
/// Paints laid-out text at `origin` in the tip's text colour where a run sets none.
void PaintRichLayout(ui::Surface& surface, const RichLayout& layout, platform::Point origin,
                     ui::Color text);

/// A tooltip whose tips may be RTF: each tip is read into styled runs, given the narrowest
/// width that needs no more lines than the widest tip (half the screen), and placed near the
/// pointer on its monitor.
class CRichToolTipCtrl {
 public:
  CRichToolTipCtrl();
  ~CRichToolTipCtrl();
  CRichToolTipCtrl(const CRichToolTipCtrl&) = delete;
  CRichToolTipCtrl& operator=(const CRichToolTipCtrl&) = delete;

  /// Widest tip in pixels; negative: the screen's width.
  void SetMaxTipWidth(int32_t width) { m_maxTipWidth = width; }
  int32_t GetMaxTipWidth() const { return m_maxTipWidth; }
  /// How long a tip stays up, in ms (0: until hidden).
  void SetDisplayTime(uint32_t ms) { m_displayMs = ms; }
  void SetMeasure(RunMeasure measure) { m_measure = std::move(measure); }
  /// Themed backgrounds need a theme engine the program does not have: plain tips.
  static bool CanUseThemes() { return false; }

  /// A tool: the tip shows while the pointer is over control `id` of the dialog (up to the
  /// display time), and goes when the pointer leaves it or clicks the control. The dialog
  /// outlives the tooltip.
  void AddTool(ui::Dialog& dlg, int32_t id, std::string tipText);
  /// Changes the text of the tool on a control, made as AddTool when it has none; an empty
  /// text shows no tip.
  void SetToolText(ui::Dialog& dlg, int32_t id, std::string tipText);
  /// The text of the tool on a control; empty when it has none.
  std::string GetToolText(const ui::Dialog& dlg, int32_t id) const;

  /// Shows a tip near the pointer; false when its window cannot be made.
  bool ShowTip(const std::string& tipText, platform::Point mouse, ui::Window* owner);
  void HideTip();
  bool IsVisible() const;
  const RichText& GetText() const { return m_text; }
  const RichLayout& GetLayout() const { return m_layout; }
  platform::Rect GetWindowRect() const;
  const ui::Popup& GetWindow() const { return m_wnd; }
  /// Paints the tip: its background, a frame, and the text.
  void Paint(ui::Surface& surface) const;

 private:
  int32_t m_maxTipWidth;
  uint32_t m_displayMs = 5000;
  RunMeasure m_measure = SurfaceRunMeasure;
  struct Tool {
    ui::Dialog* dlg;
    int32_t id;
    int32_t cookie;
    int32_t clickCookie;
    std::string text;
  };
  RichText m_text;
  RichLayout m_layout;
  ui::Popup m_wnd;
  std::vector<Tool> m_tools;
};
