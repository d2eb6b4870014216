#include "reports/template_format.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include "services/text_encoding.h"

namespace {

struct Escape {
  std::string_view word;
  std::string_view text;
};

// In the order the designer replaces them: colon, semicolon, comma, (bar, hash), line break.
constexpr Escape kTextEscapes[] = {
    {"\\colon", ":"}, {"\\semicolon", ";"}, {"\\comma", ","}, {"\\newline", "\r\n"}};
constexpr Escape kPathEscapes[] = {{"\\colon", ":"}, {"\\semicolon", ";"}, {"\\comma", ","},
                                   {"\\bar", "|"},   {"\\hash", "#"},      {"\\newline", "\r\n"}};

template <size_t N>
std::string Unescape(std::string_view text, const Escape (&escapes)[N]) {
  std::string result(text);
  for (const Escape& e : escapes) result = ReplaceAllText(std::move(result), e.word, e.text);
  return result;
}

template <size_t N>
std::string EscapeWith(std::string_view text, const Escape (&escapes)[N]) {
  std::string result(text);
  for (const Escape& e : escapes) result = ReplaceAllText(std::move(result), e.text, e.word);
  return result;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string ReplaceAllText(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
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
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string JoinText(const std::vector<std::string>& pieces, char separator) {
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) text += separator;
    text += pieces[i];
  }
  return text;
}

std::string UnescapeTemplateText(std::string_view text) { return Unescape(text, kTextEscapes); }
std::string UnescapeTemplatePath(std::string_view text) { return Unescape(text, kPathEscapes); }
std::string EscapeTemplateText(std::string_view text) { return EscapeWith(text, kTextEscapes); }
std::string EscapeTemplatePath(std::string_view text) { return EscapeWith(text, kPathEscapes); }

int32_t ReadTemplateInt(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos++] - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

double ReadTemplateDecimal(std::string_view text) { return ParseDecimal(text); }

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
  std::vector<std::string> parts = SplitText(line, ':');
  if (parts.size() != 2 || parts[0] != keyword) return std::nullopt;
  return SplitText(parts[1], ',');
}

std::optional<std::pair<int32_t, int32_t>> ReadPaperLine(std::string_view line) {
  if (line.substr(0, kKeywordPaper.size()) != kKeywordPaper) return std::nullopt;
  // "paper:%ld,%ld;": each number may have leading blanks; both must be there.
  std::string_view rest = line.substr(kKeywordPaper.size());
  if (rest.empty() || rest[0] != ':') return std::nullopt;
  rest.remove_prefix(1);
  const auto readNumber = [&rest]() -> std::optional<int32_t> {
    size_t pos = 0;
    while (pos < rest.size() && IsBlank(rest[pos])) ++pos;
    size_t digits = pos;
    if (digits < rest.size() && (rest[digits] == '+' || rest[digits] == '-')) ++digits;
    const size_t first = digits;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == first) return std::nullopt;
    const int32_t value = ReadTemplateInt(rest.substr(0, digits));
    rest.remove_prefix(digits);
    return value;
  };
  const std::optional<int32_t> width = readNumber();
  if (!width || rest.empty() || rest[0] != ',') return std::nullopt;
  rest.remove_prefix(1);
  const std::optional<int32_t> height = readNumber();
  if (!height) return std::nullopt;
  return std::make_pair(*width, *height);
}

std::string FormatPaperLine(int32_t width, int32_t height) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "paper:%i,%i;", width, height);
  return buffer;
}

std::optional<std::string> ReadBackgroundLine(std::string_view line) {
  if (line.substr(0, kKeywordBackground.size()) != kKeywordBackground) return std::nullopt;
  // The eleventh character (":") is passed over unchecked.
  std::string path(line.size() > kKeywordBackground.size() + 1
                       ? line.substr(kKeywordBackground.size() + 1)
                       : std::string_view());
  while (!path.empty() && path.back() == ';') path.pop_back();
  return ReplaceAllText(std::move(path), "\\colon", ":");
}

std::string FormatBackgroundLine(std::string_view path) {
  return std::string(kKeywordBackground) + ":" + ReplaceAllText(std::string(path), ":", "\\colon");
}

std::string TemplateFileNamePart(std::string_view path) {
  size_t at = path.rfind('\\');
  if (at == std::string_view::npos) at = path.rfind('/');
  if (at == std::string_view::npos) return {};
  return std::string(path.substr(at + 1));
}

std::string TemplateFolderPart(std::string_view path) {
  size_t at = path.rfind('\\');
  if (at == std::string_view::npos) at = path.rfind('/');
  if (at == std::string_view::npos) return {};
  return std::string(path.substr(0, at));
}
