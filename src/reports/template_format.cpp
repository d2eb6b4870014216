/*
 * Turns template lines into values and values back into template lines, for the reader and the
 * designer alike. A line is cut at ":" and then at "," before its texts are unescaped, so
 * separators inside a text have to be stored as escape words. Reading and writing share the same
 * word tables, one set per field, which keeps the two directions matched. Lines that do not fit
 * come back as an empty optional, while missing or unreadable integers read as 0. Nothing is kept
 * between calls; the value writer only appends to a string its caller owns.
 */
#include "reports/template_format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <span>

#include "services/text_encoding.h"

namespace {

// A word as it stands in the file and the text it stands for. Both are views of string literals,
// so the tables own nothing.
struct Escape {
  std::string_view word;
  std::string_view text;
};

// Named apart from the tables because EscapeTemplateField writes these two words directly.
constexpr Escape kBackslash{"\\backslash", "\\"};
constexpr Escape kNewline{"\\newline", "\r\n"};

// The words of each field, in the order the designer has always replaced them.
constexpr Escape kTextEscapes[] = {
    {"\\colon", ":"}, {"\\semicolon", ";"}, {"\\comma", ","}, kNewline, kBackslash};
// "#" needs a word here because it separates the parts of a grid column, whose texts use this
// table through TemplateField::Face.
constexpr Escape kPathEscapes[] = {{"\\colon", ":"}, {"\\semicolon", ";"}, {"\\comma", ","},
                                   {"\\bar", "|"},   {"\\hash", "#"},      kNewline,
                                   kBackslash};
constexpr Escape kBackgroundEscapes[] = {{"\\colon", ":"}, kBackslash};

// The last return is reached only by a value outside the enumeration. The spans point at static
// tables, so they stay valid after the call.
std::span<const Escape> EscapesOf(TemplateField field) {
  switch (field) {
    case TemplateField::Text: return kTextEscapes;
    case TemplateField::Path:
    case TemplateField::Face: return kPathEscapes;
    case TemplateField::Background: return kBackgroundEscapes;
  }
  return kTextEscapes;
}

// The word that begins the text at `at`, if any (no word is the start of another).
const Escape* WordAt(std::string_view text, size_t at, std::span<const Escape> escapes) {
  const std::string_view rest = text.substr(at);
  for (const Escape& e : escapes) {
    // Near the end of the text substr gives fewer characters than the word has, so the comparison
    // fails without reading past the end.
    if (rest.substr(0, e.word.size()) == e.word) return &e;
  }
  return nullptr;
}

// A fixed set, independent of the locale and defined for negative char values too, which isspace
// is not.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string ReplaceAllText(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` is found at every position, so the loop below would never end.
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Steps over the inserted text, so a `to` that contains `from` is not replaced again: "a" to
    // "aa" turns "aa" into "aaaa".
    pos += to.size();
  }
  return text;
}

std::string_view TemplateKeyword(int32_t kind) {
  switch (kind) {
    case REPORT_KIND_GRID: return kKeywordGrid;
    case REPORT_KIND_FIELD: return kKeywordField;
    case REPORT_KIND_LABEL: return kKeywordLabel;
    case REPORT_KIND_BOX: return kKeywordBox;
    case REPORT_KIND_ELLIPSE: return kKeywordEllipse;
    case REPORT_KIND_LINE: return kKeywordLine;
    case REPORT_KIND_PICTURE: return kKeywordPicture;
    case REPORT_KIND_QRCODE: return kKeywordQRCode;
    default: return {};
  }
}

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      // The rest after the last separator is added even when empty, so there is one more piece
      // than there are separators and the result is never empty.
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Undoes SplitText for the same separator, provided no piece contains it. No pieces and one empty
// piece both give "".
std::string JoinText(const std::vector<std::string>& pieces, char separator) {
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) text += separator;
    text += pieces[i];
  }
  return text;
}

std::string UnescapeTemplateField(std::string_view text, TemplateField field) {
  const std::span<const Escape> escapes = EscapesOf(field);
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // One pass, and what a word produced is not scanned again: "\backslashcomma" becomes "\comma"
    // and stays so, where replacing word by word could go on to ",". A backslash that begins no
    // word is copied, so "\temp" is unchanged.
    if (text[i] == '\\') {
      if (const Escape* e = WordAt(text, i, escapes)) {
        result += e->text;
        i += e->word.size();
        continue;
      }
    }
    result += text[i++];
  }
  return result;
}

std::string EscapeTemplateField(std::string_view text, TemplateField field) {
  const std::span<const Escape> escapes = EscapesOf(field);
  const bool newlines = field != TemplateField::Background;
  std::string result;
  result.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one break and gives one word; LF followed by CR gives two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // A line break in the background line would end it: that path has no word for it.
      if (newlines) result += kNewline.word;
      continue;
    }
    if (c == '\\') {
      // With the path words "\temp" is written as it is, but "\comma" becomes "\backslashcomma",
      // or it would be read back as ",". The test looks at the unescaped text; that is enough,
      // since a word written next starts with its own backslash and cannot complete this one.
      result += WordAt(text, i, escapes) != nullptr ? kBackslash.word : std::string_view("\\");
      continue;
    }
    const Escape* word = nullptr;
    for (const Escape& e : escapes) {
      // The length test leaves out the two-character line break, which was dealt with above, as
      // was the backslash.
      if (e.text.size() == 1 && e.text[0] == c && e.text[0] != '\\') word = &e;
    }
    if (word != nullptr) {
      result += word->word;
    } else {
      result += c;
    }
  }
  return result;
}

std::string UnescapeTemplateText(std::string_view text) {
  return UnescapeTemplateField(text, TemplateField::Text);
}
std::string UnescapeTemplatePath(std::string_view text) {
  return UnescapeTemplateField(text, TemplateField::Path);
}
std::string EscapeTemplateText(std::string_view text) {
  return EscapeTemplateField(text, TemplateField::Text);
}
std::string EscapeTemplatePath(std::string_view text) {
  return EscapeTemplateField(text, TemplateField::Path);
}

int32_t ReadTemplateInt(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  // The sign is consumed here whichever it is; a second sign ends the number, so "--5" reads as 0.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos++] - '0');
    // Stops at 2147483648, one past the positive limit, so that -2147483648 can still be formed.
    // Stopping at each digit also keeps the 64-bit product from overflowing however long the
    // number is.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  // Only a positive value can still be one too high here.
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

double ReadTemplateDecimal(std::string_view text) { return ParseDecimal(text); }

// The view points into `values` and must not outlive it or a change to that string.
std::string_view TemplateValue(const std::vector<std::string>& values, size_t index) {
  return index < values.size() ? std::string_view(values[index]) : std::string_view();
}

int32_t TemplateInt(const std::vector<std::string>& values, size_t index) {
  return ReadTemplateInt(TemplateValue(values, index));
}

double TemplateDecimal(const std::vector<std::string>& values, size_t index) {
  return ReadTemplateDecimal(TemplateValue(values, index));
}

std::optional<std::vector<std::string>> SplitObjectLine(std::string_view line,
                                                        std::string_view keyword) {
  // A bare ":" inside a value makes a third piece and the line is refused, which is why texts
  // carry "\colon". The pieces are unescaped later by whoever reads them, once the cutting is
  // done.
  std::vector<std::string> parts = SplitText(line, ':');
  if (parts.size() != 2 || TrimTemplateText(parts[0]) != keyword) return std::nullopt;
  // The line's own ";" is no part of its last value.
  std::string_view data = TrimTemplateText(parts[1]);
  if (!data.empty() && data.back() == ';') data.remove_suffix(1);
  // Empty data gives one empty value, not an empty list.
  return SplitText(data, ',');
}

std::optional<std::pair<int32_t, int32_t>> ReadPaperLine(std::string_view line) {
  // The keyword must be at the very start: leading blanks refuse the line here, while
  // ReadPageSizeLine trims them.
  if (line.substr(0, kKeywordPaper.size()) != kKeywordPaper) return std::nullopt;
  // "paper:%ld,%ld;": each number may have leading blanks; both must be there.
  std::string_view rest = line.substr(kKeywordPaper.size());
  if (rest.empty() || rest[0] != ':') return std::nullopt;
  rest.remove_prefix(1);
  // Takes one number off the front of `rest`, so the calls must follow the order of the line.
  const auto readNumber = [&rest]() -> std::optional<int32_t> {
    size_t pos = 0;
    while (pos < rest.size() && IsBlank(rest[pos])) ++pos;
    size_t digits = pos;
    if (digits < rest.size() && (rest[digits] == '+' || rest[digits] == '-')) ++digits;
    const size_t first = digits;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // ReadTemplateInt would give 0 for no digits; the check keeps a missing number apart from a
    // written 0.
    if (digits == first) return std::nullopt;
    const int32_t value = ReadTemplateInt(rest.substr(0, digits));
    rest.remove_prefix(digits);
    return value;
  };
  const std::optional<int32_t> width = readNumber();
  // The comma must directly follow the first number: "paper:21 ,30" is refused. What follows the
  // second number is not looked at.
  if (!width || rest.empty() || rest[0] != ',') return std::nullopt;
  rest.remove_prefix(1);
  const std::optional<int32_t> height = readNumber();
  if (!height) return std::nullopt;
  return std::make_pair(*width, *height);
}

std::string FormatPaperLine(int32_t width, int32_t height) {
  // The longest line, with two numbers of eleven characters, takes 30 characters and the
  // terminator.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "paper:%i,%i;", width, height);
  return buffer;
}

std::optional<std::string> ReadBackgroundLine(std::string_view line) {
  // The bare keyword is still a background line: it gives an empty path, not nullopt.
  if (line.substr(0, kKeywordBackground.size()) != kKeywordBackground) return std::nullopt;
  // The eleventh character (":") is passed over unchecked.
  std::string_view path = line.size() > kKeywordBackground.size() + 1
                              ? line.substr(kKeywordBackground.size() + 1)
                              : std::string_view();
  while (!path.empty() && path.back() == ';') path.remove_suffix(1);
  return UnescapeTemplateField(path, TemplateField::Background);
}

// For example "C:\img\a.png" is written "background:C\colon\img\a.png"; its backslashes begin no
// word and stay.
std::string FormatBackgroundLine(std::string_view path) {
  return std::string(kKeywordBackground) + ":" +
         EscapeTemplateField(path, TemplateField::Background);
}

std::optional<std::pair<int32_t, int32_t>> ReadPageSizeLine(std::string_view line) {
  const std::vector<std::string> parts = SplitText(line, ':');
  if (parts.size() != 2 || TrimTemplateText(parts[0]) != kKeywordPaper) return std::nullopt;
  std::string_view value = TrimTemplateText(parts[1]);
  if (!value.empty() && value.back() == ';') value.remove_suffix(1);
  const std::vector<std::string> numbers = SplitText(value, ',');
  if (numbers.size() != 2) return std::nullopt;
  // Held in 64 bits so that the multiplication by 100 cannot overflow before the clamp.
  int64_t width = ReadTemplateInt(numbers[0]);
  int64_t height = ReadTemplateInt(numbers[1]);
  // One small side scales both: 210 by 297 becomes 21000 by 29700, and 500 by 2000 becomes 50000
  // by 200000.
  if (width < 1000 || height < 1000) {
    width = std::clamp<int64_t>(width * 100, INT32_MIN, INT32_MAX);
    height = std::clamp<int64_t>(height * 100, INT32_MIN, INT32_MAX);
  }
  // A size that would be multiplied again when read back (a side still below 1000 hundredths
  // of a pixel) is no page: saved and opened again, the page would grow at every save. No page
  // size at all (0 by 0) stays as it is.
  const bool none = width == 0 && height == 0;
  // 5 by 297 becomes 500 by 29700 and is refused; 10 is the smallest side that passes after
  // scaling. Negative sides fail here too.
  if (!none && (width < 1000 || height < 1000)) return std::nullopt;
  return std::make_pair(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

std::string_view TrimTemplateText(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool TemplateInchesInRange(double inches) {
  // A NaN fails both comparisons and so counts as out of range.
  return inches >= -kMaxTemplateInches && inches <= kMaxTemplateInches;
}

std::string FormatTemplateBasePart(std::string_view keyword, double left, double top,
                                   double right, double bottom, std::string_view name,
                                   std::string_view title, int32_t group) {
  std::string line(keyword);
  line += ':';
  // The order must match the indexes tpl::kLeft to tpl::kGroup. The ":" is already in place, so
  // the first value goes without a separator; a writer made later for the tail starts with one.
  CTemplateValueWriter(line)
      .NoSeparatorNext()
      .Real(left)
      .Real(top)
      .Real(right)
      .Real(bottom)
      .Text(name, TemplateField::Text)
      .Text(title, TemplateField::Text)
      .Int(group);
  return line;
}

void CTemplateValueWriter::Separate() {
  // The flag holds for one value only; separators resume with the next.
  if (!m_first) m_out += m_separator;
  m_first = false;
}

CTemplateValueWriter& CTemplateValueWriter::Int(int32_t value) {
  Separate();
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%i", value);
  m_out += buffer;
  return *this;
}

CTemplateValueWriter& CTemplateValueWriter::Real(double value) {
  Separate();
  // Values past the page's reach are refused on reading; a NaN never reaches a file.
  if (!(value == value)) value = 0.0;
  // Room for the largest double: "%f" writes 309 digits before the point, six after it and a sign.
  char buffer[352];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  m_out += buffer;
  return *this;
}

CTemplateValueWriter& CTemplateValueWriter::Text(std::string_view text, TemplateField field) {
  Separate();
  // The field must have a word for the separator in use: with "#" that means Path or Face, since
  // Text leaves "#" as it is.
  m_out += EscapeTemplateField(text, field);
  return *this;
}

std::string TemplateFileNamePart(std::string_view path) {
  // A "\" anywhere wins over a later "/": "a\b/c.png" gives "b/c.png".
  size_t at = path.rfind('\\');
  if (at == std::string_view::npos) at = path.rfind('/');
  if (at == std::string_view::npos) return {};
  return std::string(path.substr(at + 1));
}

std::string TemplateFolderPart(std::string_view path) {
  size_t at = path.rfind('\\');
  if (at == std::string_view::npos) at = path.rfind('/');
  if (at == std::string_view::npos) return {};
  // The separator itself goes to neither part, so "/a.png" gives an empty folder, just as "a.png"
  // does.
  return std::string(path.substr(0, at));
}
