/*
 * Lays a parsed rich-text document out on one sheet and draws it. The constructor turns the page
 * margins into device units; Render then takes each paragraph through MakePieces, which measures
 * words, tabs, breaks and pictures, Layout, which places them on lines, and Draw, which aligns and
 * paints a line. Lines hold pointers into the piece vector, so Render keeps that vector alive
 * until the paragraph's lines are drawn. Positions are sheet coordinates until Draw subtracts the
 * printer's physical offset.
 */
#include "printing/rtf_render.h"

#include <algorithm>
#include <string>
#include <vector>

#include "services/logging.h"

namespace {

// Margins a model without them gets, in twips.
constexpr int32_t kDefaultSideMargin = 1800;
constexpr int32_t kDefaultTopBottomMargin = 1440;

// A piece of a line: a word with the blanks after it, a tab or a picture.
struct RtfRenderPiece {
  enum class Kind { Text, Tab, Break, Picture };
  Kind kind = Kind::Text;
  std::string text;
  ui::LogFont font;
  ui::Color color = 0;
  int32_t width = 0;
  int32_t trailing = 0;  // width of the blanks that end the word
  int32_t height = 0;
  const RtfPicture* picture = nullptr;
};

struct PlacedPiece {
  const RtfRenderPiece* piece;
  int32_t x;
};

struct Line {
  std::vector<PlacedPiece> pieces;
  int32_t left = 0;    // where the line starts
  int32_t end = 0;     // where its last visible piece ends
  int32_t height = 0;
};

class PageLayout {
 public:
  PageLayout(ui::Surface& surface, const RtfDocument& doc, const RtfRenderTarget& target)
      : m_surface(surface), m_doc(doc), m_target(target) {
    const RtfPageSetup& page = doc.page;
    // A margin of zero or less counts as not given. At 600 dpi the side default of 1800 twips
    // becomes 1800 * 600 / 1440 = 750 dots.
    const auto margin = [&](int32_t value, int32_t fallback) {
      return Device(value > 0 ? value : fallback);
    };
    m_textLeft = margin(page.left, kDefaultSideMargin);
    m_textRight = target.sheet.cx - margin(page.right, kDefaultSideMargin);
    m_top = margin(page.top, kDefaultTopBottomMargin);
    m_bottom = target.sheet.cy - margin(page.bottom, kDefaultTopBottomMargin);
  }

  // Walks down the sheet with y as the top of the next line. The room is checked line by line
  // before drawing, so when false is returned the lines above are already printed and nothing
  // after the overflow is tried.
  bool Render() {
    int32_t y = m_top;
    m_surface.SetBkOpaque(false);
    for (const RtfParagraph& paragraph : m_doc.paragraphs) {
      y += Device(paragraph.format.spaceBefore);
      std::vector<RtfRenderPiece> pieces = MakePieces(paragraph);
      // The format of the paragraph's end gives the height of a line that has nothing in it, so a
      // blank paragraph still moves y down.
      const int32_t emptyHeight = FontHeight(RtfRunFont(m_doc, paragraph.endFormat, Dpi()));
      for (const Line& line : Layout(paragraph, pieces, emptyHeight)) {
        if (y + line.height > m_bottom) {
          LogMessage(LOG_WARNING, "Rich-text page: text beyond the page is not printed",
                     "Page en texte enrichi : le texte au-delà de la page n'est pas imprimé");
          return false;
        }
        Draw(paragraph, line, y);
        y += line.height;
      }
      y += Device(paragraph.format.spaceAfter);
    }
    return true;
  }

 private:
  int32_t Dpi() const { return m_target.dotsPerInch; }
  int32_t Device(int32_t twips) const { return RtfTwipsToDevice(twips, Dpi()); }

  // Leaves the font selected in the surface; code that measures text afterwards has to select its
  // own.
  int32_t FontHeight(const ui::LogFont& font) {
    m_surface.SelectFont(font);
    return m_surface.GetTextMetrics().height;
  }

  // Index 0, a negative index and one past the color table all give color 0.
  ui::Color ColorOf(int32_t index) const {
    if (index <= 0 || static_cast<size_t>(index) >= m_doc.colors.size()) return 0;
    return m_doc.colors[static_cast<size_t>(index)];
  }

  // Cuts the runs into the smallest parts a line can break between. Runs are cut separately, so a
  // word whose format changes halfway becomes two pieces and may wrap between them.
  std::vector<RtfRenderPiece> MakePieces(const RtfParagraph& paragraph) {
    std::vector<RtfRenderPiece> pieces;
    for (const RtfRun& run : paragraph.runs) {
      RtfRenderPiece base;
      base.font = RtfRunFont(m_doc, run.format, Dpi());
      base.color = ColorOf(run.format.color);
      switch (run.kind) {
        case RtfRun::Kind::Tab:
          base.kind = RtfRenderPiece::Kind::Tab;
          base.height = FontHeight(base.font);
          pieces.push_back(base);
          break;
        case RtfRun::Kind::LineBreak:
          base.kind = RtfRenderPiece::Kind::Break;
          base.height = FontHeight(base.font);
          pieces.push_back(base);
          break;
        case RtfRun::Kind::Picture: {
          // A picture number outside the table drops the run without leaving a piece.
          if (run.picture >= m_doc.pictures.size()) break;
          base.kind = RtfRenderPiece::Kind::Picture;
          base.picture = &m_doc.pictures[run.picture];
          base.width = Device(base.picture->width);
          base.height = Device(base.picture->height);
          pieces.push_back(base);
          break;
        }
        case RtfRun::Kind::Text: {
          m_surface.SelectFont(base.font);
          const int32_t height = m_surface.GetTextMetrics().height;
          size_t start = 0;
          const std::string& text = run.text;
          // Blanks stay with the word before them: "ab  cd" gives "ab  " and "cd". Leading blanks
          // form a piece with no word in it. Every pass takes at least one character, so the loop
          // ends.
          while (start < text.size()) {
            size_t wordEnd = text.find(' ', start);
            if (wordEnd == std::string::npos) wordEnd = text.size();
            size_t end = wordEnd;
            while (end < text.size() && text[end] == ' ') ++end;
            RtfRenderPiece piece = base;
            piece.text = text.substr(start, end - start);
            piece.width = m_surface.GetTextExtent(piece.text).cx;
            if (end > wordEnd) {
              piece.trailing =
                  piece.width - m_surface.GetTextExtent(text.substr(start, wordEnd - start)).cx;
            }
            piece.height = height;
            pieces.push_back(std::move(piece));
            start = end;
          }
          break;
        }
      }
    }
    return pieces;
  }

  // The next tab stop after x: the paragraph's stops, then the default ones, counted from the
  // left margin.
  int32_t NextTab(const RtfParagraph& paragraph, int32_t x) const {
    std::vector<int32_t> stops;
    for (int32_t tab : paragraph.format.tabs) stops.push_back(m_textLeft + Device(tab));
    // Sorted because the first stop strictly right of x is taken; text already standing on a stop
    // moves on to the next one.
    std::sort(stops.begin(), stops.end());
    for (int32_t stop : stops)
      if (stop > x) return stop;
    // The step is at least 1, since a tiny default tab can come to 0 dots and would divide by zero
    // below.
    const int32_t step = std::max(1, Device(m_doc.defaultTab > 0 ? m_doc.defaultTab : 720));
    const int32_t from = x - m_textLeft;
    // With 720 twips at 600 dpi the step is 300 dots, so 450 dots from the margin goes to (450 /
    // 300 + 1) * 300 = 600. Left of the margin, as after a negative indent, the next stop is the
    // margin itself.
    return m_textLeft + (from < 0 ? 0 : (from / step + 1) * step);
  }

  std::vector<Line> Layout(const RtfParagraph& paragraph, const std::vector<RtfRenderPiece>& pieces,
                           int32_t emptyHeight) {
    const RtfParaFormat& format = paragraph.format;
    const int32_t left = m_textLeft + Device(format.leftIndent);
    const int32_t right = m_textRight - Device(format.rightIndent);
    std::vector<Line> lines;
    Line line;
    line.left = left + Device(format.firstIndent);
    int32_t x = line.left;
    // Closes the current line and opens the next at the plain left indent; the first-line indent
    // set above applies to the first line alone. The moved-from line is assigned anew before it is
    // used again.
    const auto finish = [&](int32_t lastHeight) {
      if (line.height == 0) line.height = lastHeight;
      lines.push_back(std::move(line));
      line = Line{};
      line.left = left;
      x = left;
    };
    for (const RtfRenderPiece& piece : pieces) {
      switch (piece.kind) {
        case RtfRenderPiece::Kind::Break:
          line.height = std::max(line.height, piece.height);
          finish(piece.height);
          break;
        case RtfRenderPiece::Kind::Tab:
          // A tab leaves no piece, just a gap. It does not wrap by itself, but a following word
          // that no longer fits does if the line has pieces.
          x = NextTab(paragraph, x);
          line.height = std::max(line.height, piece.height);
          line.end = std::max(line.end, x);
          break;
        case RtfRenderPiece::Kind::Text:
        case RtfRenderPiece::Kind::Picture:
          // Trailing blanks may hang over the right edge: with 100 dots left, a piece 110 wide of
          // which 15 are blanks still fits. A piece too wide for any line is placed anyway when
          // the line has no pieces yet, rather than leaving a blank line before it.
          if (x + piece.width - piece.trailing > right && !line.pieces.empty()) finish(emptyHeight);
          line.pieces.push_back({&piece, x});
          x += piece.width;
          line.end = x - piece.trailing;
          line.height = std::max(line.height, piece.height);
          break;
      }
    }
    // A paragraph without pieces still yields one line of emptyHeight, while a paragraph ending in
    // a break gets no extra blank line after it.
    if (!line.pieces.empty() || line.height > 0 || lines.empty()) finish(emptyHeight);
    return lines;
  }

  void Draw(const RtfParagraph& paragraph, const Line& line, int32_t top) {
    const int32_t right = m_textRight - Device(paragraph.format.rightIndent);
    // Centred between the left indent and the right edge, or flush right.
    int32_t shift = 0;
    // With right at 4000 and the line's end at 3000, centring moves the line by 500 and flush
    // right by 1000. Since end leaves out the last word's blanks, they do not push the text off
    // its place.
    if (paragraph.format.align == RtfAlign::Center) shift = (right - line.end) / 2;
    if (paragraph.format.align == RtfAlign::Right) shift = right - line.end;
    const platform::Point offset = m_target.physicalOffset;
    for (const PlacedPiece& placed : line.pieces) {
      const RtfRenderPiece& piece = *placed.piece;
      // Pieces of one line stand on a common bottom.
      const int32_t y = top + line.height - piece.height - offset.y;
      const int32_t x = placed.x + shift - offset.x;
      if (piece.kind == RtfRenderPiece::Kind::Picture) {
        m_surface.DrawPictureStretched({x, y, x + piece.width, y + piece.height},
                                       piece.picture->picture);
        continue;
      }
      m_surface.SelectFont(piece.font);
      m_surface.SetTextColor(piece.color);
      m_surface.TextOut({x, y}, piece.text);
    }
  }

  // The surface, document and target are borrowed, so they must outlive the layout; RenderRtfPage
  // uses it as a temporary within one call.
  ui::Surface& m_surface;
  const RtfDocument& m_doc;
  const RtfRenderTarget& m_target;
  int32_t m_textLeft = 0;
  int32_t m_textRight = 0;
  int32_t m_top = 0;
  int32_t m_bottom = 0;
};

}  // namespace

int32_t RtfTwipsToDevice(int32_t twips, int32_t dotsPerInch) {
  // The product is taken in 64 bits because a long length at a high resolution can exceed 32 bits;
  // the division drops the fraction.
  return static_cast<int32_t>(int64_t{twips} * dotsPerInch / 1440);
}

ui::LogFont RtfRunFont(const RtfDocument& doc, const RtfCharFormat& format, int32_t dotsPerInch) {
  ui::LogFont font;
  // An inch has 144 half-points, so 24 of them at 600 dpi give 24 * 600 / 144 = 100 dots. The
  // minus sign follows the Windows font convention, where a negative height means character height
  // without internal leading.
  font.height = -static_cast<int32_t>(int64_t{format.halfPoints} * dotsPerInch / 144);
  font.weight = format.bold ? 700 : 400;
  font.italic = format.italic;
  font.underline = format.underline;
  const auto face = doc.fonts.find(format.font);
  // A font number missing from the table leaves the face that LogFont starts with.
  if (face != doc.fonts.end()) font.face = face->second;
  return font;
}

bool RenderRtfPage(ui::Surface& surface, const RtfDocument& doc, const RtfRenderTarget& target) {
  return PageLayout(surface, doc, target).Render();
}
