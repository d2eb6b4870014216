/*
 * Turns the bytes of a rich-text file into an RtfDocument in one forward pass. Run walks the text:
 * braces push and pop a group state, a backslash leads through ReadControl to Symbol or Word, and
 * other characters go to Char, which sends them where the current group's destination says. Text
 * collects as runs until EndParagraph moves them into the document, and a picture is decoded when
 * its group closes. Two functions at the end find just the page set-up by searching the leading
 * bytes of a model, without following groups.
 */
#include "printing/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "platform/encoding.h"
#include "platform/stdio_file.h"
#include "services/jpeg_loader.h"
#include "services/png_loader.h"

namespace {

// Where the text of a group goes.
enum class Dest { Text, Skip, FontTable, ColorTable, Picture };

// None also covers the metafile and bitmap formats: their data is read past, but EndPicture
// decodes nothing and adds no run.
enum class PictureKind { None, Png, Jpeg };

// What a brace pair encloses. OpenGroup copies the parent's state and CloseGroup drops the copy,
// so bold set inside "{\b x}" ends at the brace without any undo code.
struct GroupState {
  Dest dest = Dest::Text;
  RtfCharFormat chars;
  RtfParaFormat para;
  int32_t unicodeSkip = 1;  // \uc: characters that stand in for a \u character
};

// The data of the picture being read.
struct PictureState {
  // Stays None when no word names a format, and the picture is then dropped.
  PictureKind kind = PictureKind::None;
  int32_t pixelWidth = 0;
  int32_t pixelHeight = 0;
  int32_t goalWidth = 0;
  int32_t goalHeight = 0;
  int32_t scaleX = 100;
  int32_t scaleY = 100;
  // Bytes already decoded, from pairs of hexadecimal digits or from the raw block after \bin.
  std::string data;
  // The high half of a byte whose second digit has not come yet; -1 when there is none. It lives
  // across calls because PictureHex gets one character at a time.
  int pendingNibble = -1;
  size_t depth = 0;  // the group the picture is read in
};

// Destinations printed as nothing.
constexpr std::array<std::string_view, 38> kSkippedDestinations = {
    "info",       "stylesheet", "header",     "headerl",     "headerr",      "headerf",
    "footer",     "footerl",    "footerr",    "footerf",     "object",       "fldinst",
    "footnote",   "annotation", "listtable",  "listoverridetable", "rsidtbl", "generator",
    "themedata",  "colorschememapping", "latentstyles", "datastore", "filetbl", "revtbl",
    "pgdsctbl",   "xmlnstbl",   "nonshppict", "title",       "subject",      "author",
    "operator",   "keywords",   "comment",    "doccomm",     "private",      "txe",
    "atnid",      "bkmkstart"};

// Gives -1 for anything that is no hexadecimal digit. Callers test for it, so line breaks within
// picture data are passed over.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Twips from a control word's parameter: kept within what a page can hold, so that a forged
// number never overflows a sum.
int32_t Twips(int32_t value) { return std::clamp<int32_t>(value, -1000000, 1000000); }

// Works for one text: Run moves the document out at the end. The reader keeps a view and not a
// copy, so the bytes must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view rtf) : m_rtf(rtf) {}

  RtfDocument Run() {
    // The base state belongs to no brace. CloseGroup never pops it, which is why State() can take
    // the back of the stack without a check.
    m_stack.push_back(GroupState{});
    while (m_pos < m_rtf.size()) {
      const char c = m_rtf[m_pos];
      if (c == '{') {
        ++m_pos;
        OpenGroup();
      } else if (c == '}') {
        ++m_pos;
        CloseGroup();
      } else if (c == '\\') {
        ReadControl();
      } else if (c == '\r' || c == '\n') {
        // A bare line break in the file is layout of the source, not text; a paragraph ends at
        // \par, \row or a backslash before the line break.
        ++m_pos;
      } else {
        ++m_pos;
        Char(c);
      }
    }
    // Braces that never closed: whatever was read stands.
    while (m_stack.size() > 1) CloseGroup();
    // Text after the last \par still makes a paragraph. When the file ends with \par no runs are
    // left, and no empty paragraph is added.
    if (!m_runs.empty()) EndParagraph();
    return std::move(m_doc);
  }

 private:
  GroupState& State() { return m_stack.back(); }

  void OpenGroup() {
    if (m_stack.size() >= CRtfReader::kMaxDepth) {
      // Too deep to push: the group is only counted, so that its closing brace takes one off the
      // count instead of popping a state that belongs to an outer group.
      ++m_overflow;
      return;
    }
    // The new group starts with its parent's destination too, so everything nested in a skipped
    // group is skipped as well.
    m_stack.push_back(State());
    m_starred = false;
  }

  void CloseGroup() {
    if (m_overflow > 0) {
      --m_overflow;
      return;
    }
    if (m_stack.size() <= 1) return;  // a closing brace too many
    m_skipChars = 0;                    // a \u character's stand-ins end with its group
    const Dest dest = State().dest;
    // Must run before the pop. Groups nested in a picture inherit its destination, and the depth
    // test keeps their closing braces from ending the picture early.
    if (dest == Dest::Picture && m_picture && m_picture->depth == m_stack.size()) EndPicture();
    // Catches a font name that had no ";" after it; with one, Char has stored the name and left it
    // empty.
    if (dest == Dest::FontTable && m_fontNumber >= 0 && !m_fontName.empty()) {
      StoreFont();
    }
    m_stack.pop_back();
  }

  void StoreFont() {
    std::string face = m_fontName;
    while (!face.empty() && (face.back() == ' ' || face.back() == ';')) face.pop_back();
    while (!face.empty() && face.front() == ' ') face.erase(face.begin());
    // The first name given for a number stays; a later one for the same number is ignored.
    if (!face.empty() && !m_doc.fonts.contains(m_fontNumber)) m_doc.fonts[m_fontNumber] = face;
    // Cleared even when nothing was stored, so that the next name starts empty.
    m_fontName.clear();
  }

  // A character of text, in the group's destination.
  void Char(char c) {
    GroupState& state = State();
    switch (state.dest) {
      case Dest::Skip:
        return;
      case Dest::FontTable:
        if (c == ';') {
          // The ";" ends a name. Other characters are added up to 128 bytes, and the rest of a
          // longer name is dropped.
          StoreFont();
        } else if (m_fontName.size() < 128) {
          m_fontName += c;
        }
        return;
      case Dest::ColorTable:
        if (c == ';') {
          // Each ";" makes one entry, even with no colour before it, which keeps the indexes used
          // by \cf right. For "\colortbl;\red255\green0\blue0;" the entries are 0 and 0x0000FF.
          m_doc.colors.push_back(m_color.value_or(0));
          m_color.reset();
        }
        return;
      case Dest::Picture:
        PictureHex(c);
        return;
      case Dest::Text:
        break;
    }
    if (m_skipChars > 0) {
      --m_skipChars;
      return;
    }
    if (c == '\t') {
      AddRun(RtfRun::Kind::Tab);
      return;
    }
    if (static_cast<unsigned char>(c) < 0x20) return;
    // A character that looks like the one before joins its run; a change of format, a tab, a line
    // break or a picture starts a new run.
    if (!m_runs.empty() && m_runs.back().kind == RtfRun::Kind::Text &&
        m_runs.back().format == state.chars) {
      m_runs.back().text += c;
      return;
    }
    RtfRun run;
    run.text = std::string(1, c);
    run.format = state.chars;
    m_runs.push_back(std::move(run));
  }

  void AddRun(RtfRun::Kind kind) {
    if (State().dest != Dest::Text) return;
    RtfRun run;
    run.kind = kind;
    run.format = State().chars;
    m_runs.push_back(std::move(run));
  }

  void EndParagraph() {
    if (State().dest != Dest::Text) return;
    RtfParagraph paragraph;
    paragraph.format = State().para;
    // Kept apart from the runs, because an empty paragraph has no run to take its line height
    // from.
    paragraph.endFormat = State().chars;
    paragraph.runs = std::move(m_runs);
    // A vector that was moved from has no guaranteed content, so it is emptied before the next
    // paragraph. The paragraph format is left alone and carries on until \pard or the end of the
    // group.
    m_runs.clear();
    m_doc.paragraphs.push_back(std::move(paragraph));
  }

  void PictureHex(char c) {
    if (!m_picture) return;
    const int v = HexValue(c);
    if (v < 0) return;
    if (m_picture->pendingNibble < 0) {
      m_picture->pendingNibble = v;
      return;
    }
    // Past the limit bytes are dropped, but digits are still paired so that reading goes on to the
    // end of the group.
    if (m_picture->data.size() < CRtfReader::kMaxPictureBytes) {
      m_picture->data += static_cast<char>(m_picture->pendingNibble * 16 + v);
    }
    m_picture->pendingNibble = -1;
  }

  void EndPicture() {
    // Taken out and reset first, so that every early return below leaves no picture pending.
    PictureState p = std::move(*m_picture);
    m_picture.reset();
    std::optional<ui::Picture> picture;
    if (p.kind == PictureKind::Png) {
      picture = DecodePng(p.data);
    } else if (p.kind == PictureKind::Jpeg) {
      if (platform::DibHandle dib = JpegBytesToDib(p.data)) {
        ui::Picture decoded = ui::PictureFromDib(*dib);
        if (!decoded.IsEmpty()) picture = std::move(decoded);
      }
    }
    if (!picture || picture->IsEmpty()) return;
    // The size it was placed at in the word processor; else its pixels at 96 per inch.
    const int64_t baseWidth = p.goalWidth > 0 ? p.goalWidth : int64_t{picture->width} * 15;
    // At 96 pixels per inch a pixel is 1440 / 96 = 15 twips. A picture 200 pixels high with no
    // goal size gives 3000, and \picscaley50 makes that 1500.
    const int64_t baseHeight = p.goalHeight > 0 ? p.goalHeight : int64_t{picture->height} * 15;
    RtfPicture placed;
    placed.width = Twips(static_cast<int32_t>(
        std::min<int64_t>(baseWidth * std::clamp(p.scaleX, 1, 1000) / 100, 1000000)));
    placed.height = Twips(static_cast<int32_t>(
        std::min<int64_t>(baseHeight * std::clamp(p.scaleY, 1, 1000) / 100, 1000000)));
    placed.picture = std::move(*picture);
    m_doc.pictures.push_back(std::move(placed));
    // Added directly and not through AddRun, which would refuse it: the group being closed still
    // has the picture destination.
    RtfRun run;
    run.kind = RtfRun::Kind::Picture;
    run.picture = m_doc.pictures.size() - 1;
    m_runs.push_back(std::move(run));
  }

  void Destination(Dest dest) { State().dest = dest; }

  void ReadControl() {
    ++m_pos;  // the backslash
    if (m_pos >= m_rtf.size()) return;
    const char c = m_rtf[m_pos];
    if (!IsLetter(c)) {
      ++m_pos;
      Symbol(c);
      return;
    }
    const size_t start = m_pos;
    while (m_pos < m_rtf.size() && IsLetter(m_rtf[m_pos]) && m_pos - start < 32) ++m_pos;
    const std::string_view word = m_rtf.substr(start, m_pos - start);
    std::optional<int32_t> param;
    bool negative = false;
    // A "-" belongs to the number only when a digit follows; otherwise it is left in place and
    // read as text.
    if (m_pos < m_rtf.size() && m_rtf[m_pos] == '-' && m_pos + 1 < m_rtf.size() &&
        IsDigit(m_rtf[m_pos + 1])) {
      negative = true;
      ++m_pos;
    }
    if (m_pos < m_rtf.size() && IsDigit(m_rtf[m_pos])) {
      int64_t value = 0;
      const size_t digits = m_pos;
      while (m_pos < m_rtf.size() && IsDigit(m_rtf[m_pos])) {
        // Digits after the tenth are consumed but not counted, so the 64-bit sum cannot overflow;
        // the result is then cut to the 32-bit range.
        if (m_pos - digits < 10) value = value * 10 + (m_rtf[m_pos] - '0');
        ++m_pos;
      }
      value = std::min<int64_t>(value, INT32_MAX);
      param = static_cast<int32_t>(negative ? -value : value);
    }
    // One space ends the control word and is not text. In "\b  x" the second space is printed.
    if (m_pos < m_rtf.size() && m_rtf[m_pos] == ' ') ++m_pos;
    Word(word, param);
  }

  void Symbol(char c) {
    switch (c) {
      case '\'': {
        if (m_pos + 2 > m_rtf.size()) {
          m_pos = m_rtf.size();
          return;
        }
        const int hi = HexValue(m_rtf[m_pos]);
        const int lo = HexValue(m_rtf[m_pos + 1]);
        // Both characters are consumed even when they are not hexadecimal. "\'e9" gives 14 * 16 +
        // 9 = 233.
        m_pos += 2;
        if (hi < 0 || lo < 0) return;
        const char byte = static_cast<char>(hi * 16 + lo);
        if (State().dest == Dest::FontTable) {
          if (m_fontName.size() < 128) m_fontName += byte;
        } else if (State().dest == Dest::Text) {
          if (m_skipChars > 0) {
            --m_skipChars;
          } else if (static_cast<unsigned char>(byte) >= 0x20) {
            Char(byte);
          }
        }
        return;
      }
      case '{':
      case '}':
      case '\\':
        Char(c);
        return;
      case '~':
        Char('\xA0');
        return;
      case '_':
        Char('-');
        return;
      case '*':
        // Only a mark: the next control word in the group decides whether the group is skipped.
        m_starred = true;
        return;
      case '\r':
      case '\n':
        EndParagraph();
        return;
      case '\t':
        AddRun(RtfRun::Kind::Tab);
        return;
      default:
        return;  // \- optional hyphen, \: index entry, and the rest
    }
  }

  void Word(std::string_view word, std::optional<int32_t> param) {
    GroupState& state = State();
    const int32_t value = param.value_or(0);
    if (m_skipChars > 0 && state.dest == Dest::Text) {
      --m_skipChars;
      return;
    }
    // A destination: skipped when hidden behind "\*" and unknown, or known as not printed.
    if (m_starred) {
      m_starred = false;
      // \shppict holds the picture in a form read here, so its group goes on as normal text. The
      // \nonshppict copy is among the skipped destinations, which keeps the picture from appearing
      // twice.
      if (word != "shppict") {
        state.dest = Dest::Skip;
        return;
      }
    }
    if (state.dest == Dest::Skip) return;
    if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) !=
        kSkippedDestinations.end()) {
      state.dest = Dest::Skip;
      return;
    }
    if (state.dest == Dest::Picture) {
      PictureWord(word, value, param.has_value());
      return;
    }
    if (word == "fonttbl") {
      Destination(Dest::FontTable);
    } else if (word == "colortbl") {
      Destination(Dest::ColorTable);
      m_color.reset();
    } else if (word == "pict") {
      Destination(Dest::Picture);
      m_picture = PictureState{};
      // Compared in CloseGroup with the stack size before the pop, to recognise the closing brace
      // of this same group.
      m_picture->depth = m_stack.size();
    } else if (state.dest == Dest::FontTable) {
      if (word == "f") {
        // A name still waiting without its ";" is stored under the old number before the new one
        // replaces it.
        if (!m_fontName.empty()) StoreFont();
        m_fontNumber = value;
      }
    } else if (state.dest == Dest::ColorTable) {
      const auto channel = static_cast<ui::Color>(std::clamp(value, 0, 255));
      // Each word replaces its own byte and keeps the other two: \red255 then \green128 gives
      // 0x0000FF, then 0x0080FF. A channel not given stays 0.
      ui::Color color = m_color.value_or(0);
      if (word == "red") color = (color & 0xFFFF00) | channel;
      else if (word == "green") color = (color & 0xFF00FF) | (channel << 8);
      else if (word == "blue") color = (color & 0x00FFFF) | (channel << 16);
      else return;
      m_color = color;
    } else {
      TextWord(word, value, param.has_value());
    }
  }

  void PictureWord(std::string_view word, int32_t value, bool hasParam) {
    if (!m_picture) return;
    PictureState& p = *m_picture;
    if (word == "pngblip") p.kind = PictureKind::Png;
    else if (word == "jpegblip") p.kind = PictureKind::Jpeg;
    else if (word == "emfblip" || word == "wmetafile" || word == "macpict" ||
             word == "dibitmap" || word == "wbitmap" || word == "pmmetafile") {
      p.kind = PictureKind::None;
    } else if (word == "picw") p.pixelWidth = value;
    else if (word == "pich") p.pixelHeight = value;
    else if (word == "picwgoal") p.goalWidth = Twips(value);
    else if (word == "pichgoal") p.goalHeight = Twips(value);
    else if (word == "picscalex" && hasParam) p.scaleX = value;
    else if (word == "picscaley" && hasParam) p.scaleY = value;
    else if (word == "bin" && value > 0) {
      // Raw bytes follow the word.
      const size_t count = std::min<size_t>(static_cast<size_t>(value), m_rtf.size() - m_pos);
      if (p.data.size() + count <= CRtfReader::kMaxPictureBytes) {
        p.data.append(m_rtf.substr(m_pos, count));
      }
      // The bytes are stepped over even when they are too many to keep, since a brace or backslash
      // among them would otherwise be read as rich text.
      m_pos += count;
    }
  }

  void TextWord(std::string_view word, int32_t value, bool hasParam) {
    GroupState& state = State();
    RtfCharFormat& chars = state.chars;
    RtfParaFormat& para = state.para;
    // A switch word without a number turns its property on: "\b" and "\b1" set bold, "\b0" clears
    // it.
    const bool on = !hasParam || value != 0;
    if (word == "par") EndParagraph();
    else if (word == "line") AddRun(RtfRun::Kind::LineBreak);
    else if (word == "tab" || word == "cell") AddRun(RtfRun::Kind::Tab);
    else if (word == "row") EndParagraph();
    else if (word == "pard") para = RtfParaFormat{};
    else if (word == "plain") {
      // The defaults would give font 0, so the document's default font is put back afterwards.
      chars = RtfCharFormat{};
      chars.font = m_doc.defaultFont;
    } else if (word == "b") chars.bold = on;
    else if (word == "i") chars.italic = on;
    else if (word == "ul") chars.underline = on;
    else if (word == "ulnone") chars.underline = false;
    else if (word == "fs" && hasParam) chars.halfPoints = std::clamp(value, 1, 3276);
    else if (word == "f" && hasParam) chars.font = value;
    else if (word == "cf" && hasParam) chars.color = value;
    else if (word == "ql" || word == "qj") para.align = RtfAlign::Left;
    else if (word == "qc") para.align = RtfAlign::Center;
    else if (word == "qr") para.align = RtfAlign::Right;
    else if (word == "li") para.leftIndent = Twips(value);
    else if (word == "ri") para.rightIndent = Twips(value);
    else if (word == "fi") para.firstIndent = Twips(value);
    else if (word == "sb") para.spaceBefore = Twips(value);
    else if (word == "sa") para.spaceAfter = Twips(value);
    else if (word == "tx") {
      if (para.tabs.size() < 64) para.tabs.push_back(Twips(value));
    } else if (word == "deftab" && value > 0) m_doc.defaultTab = Twips(value);
    else if (word == "deff") {
      // Also sets the font of the current group, which groups opened from here on inherit.
      m_doc.defaultFont = value;
      chars.font = value;
    } else if (word == "uc") state.unicodeSkip = std::clamp(value, 0, 16);
    else if (word == "u" && hasParam) {
      Unicode(value);
    } else if (word == "paperw") m_doc.page.paperWidth = Twips(value);
    else if (word == "paperh") m_doc.page.paperHeight = Twips(value);
    else if (word == "margl") m_doc.page.left = Twips(value);
    else if (word == "margr") m_doc.page.right = Twips(value);
    else if (word == "margt") m_doc.page.top = Twips(value);
    else if (word == "margb") m_doc.page.bottom = Twips(value);
    else if (word == "emdash") Char('\x97');
    else if (word == "endash") Char('\x96');
    else if (word == "bullet") Char('\x95');
    else if (word == "lquote") Char('\x91');
    else if (word == "rquote") Char('\x92');
    else if (word == "ldblquote") Char('\x93');
    else if (word == "rdblquote") Char('\x94');
  }

  void Unicode(int32_t value) {
    // Written as a signed 16-bit number; the characters that follow stand in for it.
    const auto cp = static_cast<char32_t>(value < 0 ? value + 65536 : value);
    const int byte = platform::CodePointToCp1252(cp);
    m_skipChars = 0;
    Char(byte >= 0 ? static_cast<char>(byte) : '?');
    m_skipChars = State().unicodeSkip;
  }

  std::string_view m_rtf;
  size_t m_pos = 0;
  std::vector<GroupState> m_stack;
  // Open groups beyond kMaxDepth that have no state on the stack.
  size_t m_overflow = 0;
  bool m_starred = false;
  int32_t m_skipChars = 0;
  int32_t m_fontNumber = -1;
  std::string m_fontName;
  // The colour being built; empty until a channel word comes, and again after each ";".
  std::optional<ui::Color> m_color;
  std::optional<PictureState> m_picture;
  // Runs of the paragraph not yet ended.
  std::vector<RtfRun> m_runs;
  RtfDocument m_doc;
};

}  // namespace

RtfDocument CRtfReader::Read(std::string_view rtf) { return Reader(rtf).Run(); }

bool ReadRtfPageSetupFromText(std::string_view text, RtfPageSetup& setup) {
  setup = RtfPageSetup{};
  struct Word {
    std::string_view name;
    int32_t RtfPageSetup::*value;
  };
  static constexpr Word kWords[] = {
      {"\\paperw", &RtfPageSetup::paperWidth}, {"\\paperh", &RtfPageSetup::paperHeight},
      {"\\margl", &RtfPageSetup::left},        {"\\margt", &RtfPageSetup::top},
      {"\\margr", &RtfPageSetup::right},       {"\\margb", &RtfPageSetup::bottom}};
  // Keeps the result the same for a whole text as for the block ReadRtfPageSetup reads from a
  // file.
  text = text.substr(0, kPageSetupBytes);
  for (size_t pos = 0; pos + 1 < text.size(); ++pos) {
    if (text[pos] != '\\') continue;
    bool all = true;
    for (const Word& w : kWords) {
      int32_t& value = setup.*w.value;
      // 0 means not found yet, so the first number other than 0 stays. The name is matched as a
      // prefix: "\marglsxn1800" matches "\margl", but no digit follows it directly, so the search
      // goes on.
      if (value == 0 && text.substr(pos, w.name.size()) == w.name) {
        // A number read as "%d" reads it: blanks and a sign, then digits.
        size_t at = pos + w.name.size();
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
          negative = text[at] == '-';
          ++at;
        }
        int64_t number = 0;
        size_t digits = 0;
        while (at < text.size() && IsDigit(text[at]) && digits < 10) {
          number = number * 10 + (text[at++] - '0');
          ++digits;
        }
        if (digits > 0) value = Twips(static_cast<int32_t>(negative ? -number : number));
      }
      if (value == 0) all = false;
    }
    // Stops once all six values are set; a model that lacks one is searched to the end of the
    // block.
    if (all) break;
  }
  // Margins may be missing and are then 0; they do not affect the result.
  return setup.paperWidth != 0 && setup.paperHeight != 0;
}

bool ReadRtfPageSetup(const std::string& path, RtfPageSetup& setup) {
  setup = RtfPageSetup{};
  platform::StdioFile file = platform::OpenFileForReading(path);
  if (!file) return false;
  std::string block(kPageSetupBytes, '\0');
  const size_t read = std::fread(block.data(), 1, block.size(), file.get());
  if (read == 0) return false;
  // Cuts off the zero bytes left over when the file is shorter than the block.
  block.resize(read);
  return ReadRtfPageSetupFromText(block, setup);
}
