/*
 * Turns a tip's text into styled paragraphs, breaks them into lines, and shows the result in a
 * popup near the pointer. ShowTip drives the whole path: it parses the text, lays it out once for
 * each width the search tries, lays it out again at the chosen width, then sizes, places and shows
 * the window. Painting happens later and reads the layout kept by the last ShowTip. Dialog
 * callbacks start and end tips, and a one-shot timer ends them too; both hold a pointer to the
 * tooltip, so its destructor has to withdraw them.
 */
#include "controls/rich_tooltip.h"

#include <algorithm>
#include <cctype>

#include "ui/dialog.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

// Deeper groups than this are no tip the program wrote: the text is shown as it is.
constexpr int kMaxDepth = 32;

struct GroupState {
  RichStyle style;
  bool skip = false;  // a table or an ignorable destination
  int ucSkip = 1;
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one text, once: the output, the colours and the counters are members that Read does not
// reset.
class RtfReader {
 public:
  explicit RtfReader(std::string_view text) : m_text(text) {}

  std::optional<RichText> Read() {
    if (m_text.substr(0, 5) != "{\\rtf") return std::nullopt;
    // Add and the alignment words use the last paragraph, so there has to be one from the start.
    m_out.paragraphs.emplace_back();
    std::vector<GroupState> stack;
    GroupState state;
    size_t i = 0;
    while (i < m_text.size()) {
      const char c = m_text[i];
      if (c == '{') {
        // A refusal here makes ParseTipText show the raw text, control words included.
        if (static_cast<int>(stack.size()) >= kMaxDepth) return std::nullopt;
        stack.push_back(state);
        ++i;
        continue;
      }
      if (c == '}') {
        if (stack.empty()) return std::nullopt;
        // The depth recorded by \colortbl is the stack size inside its group, so it is compared
        // before the pop.
        const bool wasColorTable = m_colorTableDepth == static_cast<int>(stack.size());
        if (wasColorTable) m_colorTableDepth = -1;
        state = stack.back();
        stack.pop_back();
        // Whatever follows the outermost closing brace is ignored.
        if (stack.empty()) break;  // the end of the document
        ++i;
        continue;
      }
      if (c == '\\') {
        i = ControlWord(i, state, static_cast<int>(stack.size()));
        continue;
      }
      // Raw line ends carry no meaning in RTF; \par, \line or an escaped line end start a
      // paragraph.
      if (c == '\r' || c == '\n') {
        ++i;
        continue;
      }
      // Inside the colour table only the semicolon counts, as the end of an entry. This test comes
      // before the skip test because the table's group is itself skipped.
      if (m_colorTableDepth == static_cast<int>(stack.size())) {
        if (c == ';') EndColor();
        ++i;
        continue;
      }
      if (!state.skip) Add(std::string(1, c), state);
      ++i;
    }
    // A missing last brace alone is accepted: "{\rtf1 abc" still gives the paragraph "abc".
    if (stack.size() > 1) return std::nullopt;  // groups left open inside the document
    // A final empty paragraph after the last \par is no line of its own.
    if (m_out.paragraphs.size() > 1 && m_out.paragraphs.back().runs.empty()) {
      m_out.paragraphs.pop_back();
    }
    return m_out;
  }

 private:
  void Add(const std::string& text, const GroupState& state) {
    if (m_pendingSkip > 0) {
      m_pendingSkip -= static_cast<int>(text.size());
      return;
    }
    std::vector<RichRun>& runs = m_out.paragraphs.back().runs;
    if (!runs.empty() && runs.back().style == state.style) {
      runs.back().text += text;
    } else {
      runs.push_back({text, state.style});
    }
  }

  // The alignment carries over: after \qc, paragraphs stay centred until \pard or another
  // alignment word.
  void NewParagraph() {
    RichParagraph p;
    p.align = m_out.paragraphs.back().align;
    m_out.paragraphs.push_back(std::move(p));
  }

  // An entry with no components means the tip's own text colour. From
  // "{\colortbl;\red255\green0\blue0;}" entry 0 is empty and entry 1 is red, so \cf1 gives red and
  // \cf0 gives the default.
  void EndColor() {
    m_colors.push_back(m_colorSet ? std::optional<ui::Color>(ui::Rgb(m_r, m_g, m_b))
                                  : std::nullopt);
    m_r = m_g = m_b = 0;
    m_colorSet = false;
  }

  // Reads one control word or symbol from `i` (the backslash); returns the next position.
  size_t ControlWord(size_t i, GroupState& state, int depth) {
    ++i;
    if (i >= m_text.size()) return i;
    const char c = m_text[i];
    if (!IsAsciiLetter(c)) {
      // Control symbols.
      if (c == '\'') {
        // Two hex digits make a byte; a damaged byte is left out with the digits it has.
        size_t j = i + 1;
        int value = 0;
        while (j < m_text.size() && j < i + 3 && HexValue(m_text[j]) >= 0) {
          value = value * 16 + HexValue(m_text[j]);
          ++j;
        }
        // \'41 adds "A"; for \'4g nothing is added and reading goes on at the g.
        if (j == i + 3 && !state.skip) Add(std::string(1, static_cast<char>(value)), state);
        return j;
      }
      if (c == '*') {
        state.skip = true;  // a destination the reader need not know
        return i + 1;
      }
      if (!state.skip) {
        if (c == '\\' || c == '{' || c == '}') Add(std::string(1, c), state);
        // The no-break space of the Windows Latin code page. LayoutRichText breaks only at
        // ordinary blanks, so the words on both sides stay together.
        if (c == '~') Add("\xA0", state);
        if (c == '_') Add("-", state);
      }
      // An escaped line end acts as \par. For a CR LF pair the CR starts the paragraph and Read
      // drops the LF.
      if (c == '\r' || c == '\n') {
        if (!state.skip) NewParagraph();
      }
      return i + 1;
    }
    size_t end = i;
    while (end < m_text.size() && IsAsciiLetter(m_text[end]) && end - i < 32) ++end;
    const std::string_view word = m_text.substr(i, end - i);
    bool hasParam = false;
    int32_t param = 0;
    bool negative = false;
    if (end < m_text.size() && m_text[end] == '-') {
      negative = true;
      ++end;
    }
    size_t digits = end;
    // The limit also prevents overflow: the largest intermediate value is 100000000 * 10 + 9,
    // which fits in 32 bits.
    while (end < m_text.size() && IsDigit(m_text[end])) {
      // Numbers beyond what any word takes stay at the limit.
      param = std::min<int32_t>(param * 10 + (m_text[end] - '0'), 100000000);
      ++end;
    }
    hasParam = end > digits;
    // A minus without digits is not a parameter: it is given back and read as text.
    if (!hasParam && negative) --end;
    if (negative) param = -param;
    if (end < m_text.size() && m_text[end] == ' ') ++end;  // the delimiter belongs to the word
    Apply(word, hasParam, param, state, depth);
    return end;
  }

  // The order of the branches matters. Destinations and colour components are handled before the
  // skip test, since the colour table's group is marked as skipped; the words below that test act
  // only on visible text.
  void Apply(std::string_view word, bool hasParam, int32_t param, GroupState& state, int depth) {
    // A toggle without a number switches on: \b and \b1 start bold, \b0 ends it.
    const bool on = !hasParam || param != 0;
    if (word == "fonttbl" || word == "stylesheet" || word == "info" || word == "pict" ||
        word == "header" || word == "footer") {
      state.skip = true;
    } else if (word == "colortbl") {
      state.skip = true;
      m_colorTableDepth = depth;
      m_colors.clear();
    } else if (m_colorTableDepth == depth && (word == "red" || word == "green" || word == "blue")) {
      const uint8_t v = static_cast<uint8_t>(std::clamp(param, 0, 255));
      (word == "red" ? m_r : word == "green" ? m_g : m_b) = v;
      m_colorSet = true;
    } else if (state.skip) {
      return;
    } else if (word == "b") {
      state.style.bold = on;
    } else if (word == "i") {
      state.style.italic = on;
    } else if (word == "ul") {
      state.style.underline = on;
    } else if (word == "ulnone") {
      state.style.underline = false;
    } else if (word == "fs") {
      state.style.halfPoints = hasParam ? std::clamp(param, 0, 1638) : 0;
    } else if (word == "cf") {
      // The colour is looked up at once, so the table has to come before its use. An index outside
      // the table falls back to the tip's text colour.
      state.style.color = hasParam && param >= 0 && param < static_cast<int32_t>(m_colors.size())
                              ? m_colors[static_cast<size_t>(param)]
                              : std::nullopt;
    } else if (word == "plain") {
      state.style = {};
    } else if (word == "par") {
      NewParagraph();
    } else if (word == "line") {
      NewParagraph();
    } else if (word == "pard") {
      m_out.paragraphs.back().align = RichAlign::Left;
    } else if (word == "ql") {
      m_out.paragraphs.back().align = RichAlign::Left;
    } else if (word == "qc") {
      m_out.paragraphs.back().align = RichAlign::Center;
    } else if (word == "qr") {
      m_out.paragraphs.back().align = RichAlign::Right;
    } else if (word == "tab") {
      Add("\t", state);
    } else if (word == "uc") {
      state.ucSkip = std::clamp(param, 0, 8);
    } else if (word == "u") {
      // A character beyond the program's set: shown as '?', its stand-in skipped.
      Add("?", state);
      m_pendingSkip = state.ucSkip;
    }
  }

  std::string_view m_text;
  RichText m_out;
  // Stack size inside the open \colortbl group; -1 when no table is being read.
  int m_colorTableDepth = -1;
  std::vector<std::optional<ui::Color>> m_colors;
  uint8_t m_r = 0, m_g = 0, m_b = 0;
  // Whether the current entry named a component; it tells an empty entry from black.
  bool m_colorSet = false;
  int m_pendingSkip = 0;
};

}  // namespace

std::string RichParagraph::Text() const {
  std::string text;
  for (const RichRun& r : runs) text += r.text;
  return text;
}

std::string RichText::Text() const {
  std::string text;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text += '\n';
    text += paragraphs[i].Text();
  }
  return text;
}

std::optional<RichText> ParseRtf(std::string_view text) { return RtfReader(text).Read(); }

// Empty text gives one paragraph without runs, and a final '\n' gives an empty last paragraph, so
// a blank line keeps its height in the layout.
RichText PlainRichText(std::string_view text) {
  RichText out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    RichParagraph p;
    if (!line.empty()) p.runs.push_back({std::string(line), {}});
    out.paragraphs.push_back(std::move(p));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

RichText ParseTipText(std::string_view text) {
  if (std::optional<RichText> rich = ParseRtf(text)) return std::move(*rich);
  return PlainRichText(text);
}

// Fills each line with as many words as fit. At width 100, with words of 40, 40 and 30 and blanks
// of 5, the first two take 85; the third would need 85 + 5 + 30 = 120 and starts a new line.
RichLayout LayoutRichText(const RichText& text, int32_t width, const RunMeasure& measure) {
  RichLayout layout;
  int32_t y = 0;
  const int32_t emptyLine = measure(" ", {}).cy;
  for (const RichParagraph& para : text.paragraphs) {
    // Words of the paragraph with their styles; a word keeps the blank that follows it.
    struct Word {
      std::string text;
      RichStyle style;
      platform::Size size;
      bool blankAfter;
    };
    std::vector<Word> words;
    // A change of style inside a word gives two entries with no blank between them, and a line may
    // break there.
    for (const RichRun& run : para.runs) {
      size_t i = 0;
      while (i < run.text.size()) {
        size_t j = run.text.find(' ', i);
        const bool blank = j != std::string::npos;
        if (!blank) j = run.text.size();
        std::string w = run.text.substr(i, j - i);
        // A second blank in a row becomes an empty word that carries it, so the spacing is kept.
        if (!w.empty() || blank) {
          words.push_back({w, run.style, measure(w, run.style), blank});
        }
        i = j + 1;
      }
    }
    std::vector<RichPiece> line;
    int32_t lineWidth = 0, lineHeight = 0;
    // Ends the current line: only now is its width known for the alignment, and its y for the
    // pieces. A line without words takes the height of a blank in the default style.
    auto flush = [&] {
      const int32_t height = lineHeight > 0 ? lineHeight : emptyLine;
      int32_t shift = 0;
      // A word wider than the line would give a negative shift; the line then starts at 0.
      if (para.align == RichAlign::Center) shift = std::max(0, (width - lineWidth) / 2);
      if (para.align == RichAlign::Right) shift = std::max(0, width - lineWidth);
      for (RichPiece& p : line) {
        p.at.x += shift;
        p.at.y = y;
        layout.pieces.push_back(std::move(p));
      }
      layout.size.cx = std::max(layout.size.cx, lineWidth);
      y += height;
      line.clear();
      lineWidth = 0;
      lineHeight = 0;
    };
    int32_t pendingBlank = 0;
    for (const Word& w : words) {
      // The first word of a line is taken whatever its width; otherwise a word that is too wide
      // would leave an empty line before it.
      if (!line.empty() && lineWidth + pendingBlank + w.size.cx > width) {
        flush();
        // The blank at a line break disappears, so the new line starts at 0.
        pendingBlank = 0;
      }
      const int32_t x = lineWidth + pendingBlank;
      if (!w.text.empty()) line.push_back({w.text, w.style, {x, 0}});
      lineWidth = x + w.size.cx;
      lineHeight = std::max(lineHeight, w.size.cy);
      // Held back until another word follows on the line, so a blank at the end does not count in
      // the width.
      pendingBlank = w.blankAfter ? measure(" ", w.style).cx : 0;
    }
    // Writes the last line, and gives a paragraph without words its one blank line.
    flush();
  }
  layout.size.cy = y;
  return layout;
}

// Relies on the height never growing as the width grows. The first probe is at the widest tip, the
// middle of 0 and twice that width, and its height becomes the reference. If the text needs 20
// pixels from width 60 on and 40 below, a maximum of 100 probes 100, 49, 74, 61, 55, 58 and 59,
// then 61 again, which is returned.
platform::Size NarrowestTipSize(int32_t maxWidth, int32_t screenWidth,
                                const std::function<int32_t(int32_t width)>& heightAt) {
  int32_t low = 0;
  int32_t high = (maxWidth < 0 ? screenWidth : maxWidth) * 2;
  int32_t reference = 0;
  platform::Size requested{0, 0};
  auto probe = [&](int32_t width) { requested = {width, heightAt(width)}; };
  do {
    const int32_t middle = (low + high) / 2;
    probe(middle);
    if (reference == 0) reference = requested.cy;
    if (requested.cy > reference) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  } while (low < high);
  // The last probe may have been too narrow. Each probe that fits sets high to one less than its
  // width, so high + 1 is the narrowest width seen to fit.
  if (requested.cy > reference) probe(high + 1);
  return requested;
}

platform::Size RichTipWindowSize(std::string_view tipText, platform::Size searched) {
  platform::Size size{searched.cx + 2 + 5, searched.cy + 2 + 5};
  // Looks at the raw text, not the parsed paragraphs, so ShowTip has to pass the tip as written.
  if (tipText.find("\\qr") != std::string_view::npos ||
      tipText.find("\\qc") != std::string_view::npos) {
    size.cx += 5;
  }
  return size;
}

// On a 1024 by 768 screen, a tip of 100 by 40 with the pointer at 1000, 750 goes to left 1024 -
// 100 = 924 and top 750 - 40 - 16 = 694. A tip too large for the area starts at its left or top
// edge.
platform::Rect PlaceRichTip(platform::Size size, platform::Point mouse,
                            const std::vector<platform::Rect>& monitors) {
  platform::Rect area = monitors.empty() ? platform::Rect{0, 0, 1024, 768} : monitors.front();
  if (!area.Contains(mouse) && !monitors.empty()) area = platform::NearestRect(monitors, mouse);
  int32_t left = mouse.x, top = mouse.y + 16;
  if (left + size.cx >= area.right) left = std::max(area.right - size.cx, area.left);
  if (top + size.cy >= area.bottom) top = std::max(mouse.y - size.cy - 16, area.top);
  return {left, top, left + size.cx, top + size.cy};
}

ui::LogFont RichFont(const RichStyle& style) {
  ui::LogFont font;
  // \fs24 is 12 points: 24 * 96 / 144 = 16 pixels, stored as -16. A size of 0 leaves the font's
  // default height.
  if (style.halfPoints > 0) font.height = -(style.halfPoints * 96 / 144);
  if (style.bold) font.weight = 700;
  font.italic = style.italic;
  font.underline = style.underline;
  return font;
}

// Empty text is measured as a blank and then given no width, so an empty word still gives its line
// a height.
platform::Size SurfaceRunMeasure(std::string_view text, const RichStyle& style) {
  std::unique_ptr<ui::Surface> surface = ui::CreateMeasureSurface();
  surface->SelectFont(RichFont(style));
  platform::Size size = surface->GetTextExtent(text.empty() ? std::string_view(" ") : text);
  if (text.empty()) size.cx = 0;
  return size;
}

void PaintRichLayout(ui::Surface& surface, const RichLayout& layout, platform::Point origin,
                     ui::Color text) {
  // Text is drawn without its own background, so the fill beneath stays visible.
  surface.SetBkOpaque(false);
  for (const RichPiece& piece : layout.pieces) {
    surface.SelectFont(RichFont(piece.style));
    surface.SetTextColor(piece.style.color.value_or(text));
    surface.TextOut({origin.x + piece.at.x, origin.y + piece.at.y}, piece.text);
  }
}

CRichToolTipCtrl::CRichToolTipCtrl()
    : m_maxTipWidth(ui::GetScreenRect().Width() / 2) {}

// The watchers, filters and timers call back into this object, so they go before it does. The
// dialogs are used here and still have to exist.
CRichToolTipCtrl::~CRichToolTipCtrl() {
  for (const Tool& tool : m_tools) {
    tool.dlg->RemoveHoverWatcher(tool.cookie);
    tool.dlg->RemoveNotifyFilter(tool.clickCookie);
  }
  ui::KillTimers(this);
}

void CRichToolTipCtrl::AddTool(ui::Dialog& dlg, int32_t id, std::string tipText) {
  // The text as it stands when the pointer comes: SetToolText may change it.
  const int32_t cookie = dlg.AddHoverWatcher(id, [this, &dlg, id](bool inside, platform::Point at) {
    const std::string text = inside ? GetToolText(dlg, id) : std::string();
    if (!text.empty())
      static_cast<void>(ShowTip(text, at, &dlg));
    else
      HideTip();
  });
  // A click on the control goes on to what it opens (a modal dialog): the pointer's leaving is
  // not heard while that window is up, and the tip would stay over it and after it.
  const int32_t clickCookie = dlg.AddNotifyFilter(id, [this](ui::Notify code) {
    if (code == ui::Notify::Clicked) HideTip();
    return false;
  });
  m_tools.push_back({&dlg, id, cookie, clickCookie, std::move(tipText)});
}

// Only the stored text changes, since the hover callback looks it up each time. A tip already on
// screen keeps its old text until it is shown again.
void CRichToolTipCtrl::SetToolText(ui::Dialog& dlg, int32_t id, std::string tipText) {
  for (Tool& tool : m_tools) {
    if (tool.dlg != &dlg || tool.id != id) continue;
    tool.text = std::move(tipText);
    return;
  }
  AddTool(dlg, id, std::move(tipText));
}

std::string CRichToolTipCtrl::GetToolText(const ui::Dialog& dlg, int32_t id) const {
  for (const Tool& tool : m_tools)
    if (tool.dlg == &dlg && tool.id == id) return tool.text;
  return {};
}

void CRichToolTipCtrl::Paint(ui::Surface& s) const {
  const platform::Rect r = m_wnd.GetWindowRect();
  const platform::Rect window{0, 0, r.Width(), r.Height()};
  s.FillSolidRect(window, ui::GetSysColor(ui::SysColor::InfoBk));
  s.SelectPen({ui::GetSysColor(ui::SysColor::InfoText), 1, ui::PenStyle::Solid});
  s.SelectBrush({0, true});
  s.DrawRectangle(window);
  // The text sits in the window less the frame and the margins the size added.
  PaintRichLayout(s, m_layout, {3, 3}, ui::GetSysColor(ui::SysColor::InfoText));
}

bool CRichToolTipCtrl::ShowTip(const std::string& tipText, platform::Point mouse,
                               ui::Window* owner) {
  // Also stops the old tip's timer, which would otherwise hide the new tip too early.
  HideTip();
  m_text = ParseTipText(tipText);
  const platform::Size searched =
      NarrowestTipSize(m_maxTipWidth, ui::GetScreenRect().Width(), [&](int32_t width) {
        return LayoutRichText(m_text, width, m_measure).size.cy;
      });
  // The search keeps only a size, so the pieces are laid out once more at the chosen width, for
  // Paint.
  m_layout = LayoutRichText(m_text, searched.cx, m_measure);
  const platform::Size size = RichTipWindowSize(tipText, searched);
  const platform::Rect place = PlaceRichTip(size, mouse, ui::GetMonitorRects());
  ui::PopupRecord record{"tip", "", m_text.Text(), mouse, 0, m_displayMs, ""};
  m_wnd.SetPainter([this](ui::Surface& surface) { Paint(surface); });
  // On failure the new text and layout are already stored, but no timer runs.
  if (!m_wnd.Create(owner, record, true)) return false;
  // Moved before it is shown, so the tip does not appear elsewhere first.
  m_wnd.MoveWindow(place);
  m_wnd.Show(true, false);
  if (m_displayMs != 0) ui::SetOneShotTimer(this, 1, m_displayMs, [this] { HideTip(); });
  return true;
}

// May be called with no tip up. The text and layout stay, so GetText and GetLayout still describe
// the last tip.
void CRichToolTipCtrl::HideTip() {
  ui::KillTimers(this);
  if (m_wnd.IsOpen()) m_wnd.Destroy();
}

bool CRichToolTipCtrl::IsVisible() const { return m_wnd.IsVisible(); }

platform::Rect CRichToolTipCtrl::GetWindowRect() const { return m_wnd.GetWindowRect(); }
