/*
 * Compares, folds, trims, splits and parses text held as one Windows-1252 byte per character. Two
 * accent tables, built on first use and constant afterwards, feed the folding functions. Case
 * changes come in two strengths: one touches only the letters A to Z, the other also knows the
 * accented letters of the code page. Number scanning works on views and is the base of the date
 * parser, which also depends on the language flag for the order of day and month and on the clock
 * for short years.
 */
#include "services/text_utils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "platform/clock.h"
#include "services/globals.h"

namespace {

using FoldTable = std::array<unsigned char, 256>;

// The table starts as the identity, so a byte that no row lists maps to itself. Indexes go through
// unsigned char because accented letters are negative where char is signed.
FoldTable MakeTable(std::initializer_list<std::pair<std::string_view, char>> rows) {
  FoldTable table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (const auto& [letters, plain] : rows)
    for (char c : letters) table[static_cast<unsigned char>(c)] = static_cast<unsigned char>(plain);
  return table;
}

// Names compare and sort without accents. The literals are Windows-1252 at run time.
const FoldTable& FullTable() {
  static const FoldTable table = MakeTable({
      {"âáàäåãÂÄÁÀÃ", 'a'},
      {"éêèëÉÊËÈ", 'e'},
      {"îïíìÎÏ", 'i'},
      {"ôöóòÔÖ", 'o'},
      {"ûùúüÛÜÚÙ", 'u'},
      {"ÿ", 'y'},
      {"çÇ", 'c'},
      {"Ññ", 'n'},
  });
  return table;
}

// First-name keys use the older, shorter table; it also turns dashes into blanks.
const FoldTable& ShortTable() {
  // Letters absent from these rows, such as É and ñ, pass unchanged. A key made with this table
  // can therefore differ from one made with the full table, and the two kinds must not be compared
  // with each other.
  static const FoldTable table = MakeTable({
      {"âáàäÂÄ", 'a'},
      {"éêèëÊË", 'e'},
      {"îïÎÏ", 'i'},
      {"ôöÔÖ", 'o'},
      {"ûùüÛÜ", 'u'},
      {"ÿ", 'y'},
      {"çÇ", 'c'},
      {"-", ' '},
  });
  return table;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The tables give plain letters in lower case, so upper-casing has to come second: "é" becomes
// "e", then "E".
void FoldAndUpper(std::string& text, const FoldTable& table) {
  for (char& c : text) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  MakeUpper(text);
}

// isspace is defined only for unsigned char values and EOF, hence the cast for bytes above 0x7F.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads an integer the way "%d" does: blanks, an optional sign, then digits; the rest is left.
// Returns false when no digit follows.
bool ScanInt(std::string_view& text, int& value) {
  size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const size_t digitsStart = pos;
  int64_t v = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // The value stops growing once it reaches the int limit, which keeps the 64-bit sum from
    // overflowing, but the remaining digits are still consumed. "99999999999" stops at 9999999999
    // after ten digits and is then cut to 2147483647.
    if (v < std::numeric_limits<int>::max()) v = v * 10 + (text[pos] - '0');
    ++pos;
  }
  // Nothing has been written or consumed yet, so on failure the caller's text and value are
  // unchanged.
  if (pos == digitsStart) return false;
  if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
  value = static_cast<int>(negative ? -v : v);
  text.remove_prefix(pos);
  return true;
}

// Reads a whole field as "%d" would: leading number, anything after it ignored.
bool ScanIntField(std::string_view text, int& value) { return ScanInt(text, value); }

// Checks ranges only, not the length of the month: 31 February passes.
bool IsDayMonthValid(int day, int month) {
  return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

}  // namespace

void MakeUpperNoAccent(std::string& text) { FoldAndUpper(text, FullTable()); }

void MakeUpperNoAccentNoDash(std::string& text) { FoldAndUpper(text, ShortTable()); }

std::string FoldNoCaseNoAccent(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = LowerAscii(c);
  MakeUpperNoAccent(folded);
  return folded;
}

int CompareNoCaseNoAccent(std::string_view a, std::string_view b) {
  // Character by character, without folded copies: the sorts of printed lists compare names
  // millions of times.
  const FoldTable& table = FullTable();
  // Must give the same byte as FoldNoCaseNoAccent gives for each character; otherwise texts with
  // equal folded keys would no longer compare as equal.
  const auto fold = [&table](char c) {
    const unsigned char folded = table[static_cast<unsigned char>(LowerAscii(c))];
    return (folded >= 'a' && folded <= 'z') ? static_cast<unsigned char>(folded - 'a' + 'A')
                                            : folded;
  };
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = fold(a[i]);
    const unsigned char y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;  // unsigned byte order
  }
  // When one text begins with the other, the shorter sorts first: "Anne" comes before
  // "Anne-Marie".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// With equal lengths the prefix test covers the whole text. Only A to Z ignore case here, so "é"
// and "É" differ.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  return true;
}

void MakeUpper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// In Windows-1252 most accented capitals lie 0x20 below their small letters: é is 0xE9 and É is
// 0xC9. The division sign 0xF7 sits among the letters and is left out. ÿ needs its own case, since
// 0xFF minus 0x20 would give ß.
char UpperAnsi(char c) {
  auto b = static_cast<unsigned char>(c);
  if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) {
    b = static_cast<unsigned char>(b - 0x20);
  } else if (b == 0x9A || b == 0x9C || b == 0x9E) {  // š œ ž
    b = static_cast<unsigned char>(b - 0x10);
  } else if (b == 0xFF) {  // ÿ
    b = 0x9F;
  }
  return static_cast<char>(b);
}

void MakeUpperAnsi(std::string& text) {
  for (char& c : text) c = UpperAnsi(c);
}

// Only the text is trimmed and upper-cased, so the key must already be in capitals without outer
// blanks: "  été " matches "ÉTÉ" but not "été". A text of blanks matches only an empty key.
bool EqualsTrimmedUpperAnsi(std::string_view text, std::string_view key) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return key.empty();
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  if (text.size() != key.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (UpperAnsi(text[i]) != key[i]) return false;
  }
  return true;
}

// The reverse of UpperAnsi. The range ends at 0xDE because ß at 0xDF has no small form, and adding
// 0x20 would turn it into ÿ. The multiplication sign 0xD7 is skipped for the same reason as the
// division sign there.
void MakeLowerAnsi(std::string& text) {
  for (char& c : text) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
      b = static_cast<unsigned char>(b + 0x20);
    } else if (b == 0x8A || b == 0x8C || b == 0x8E) {  // Š Œ Ž
      b = static_cast<unsigned char>(b + 0x10);
    } else if (b == 0x9F) {  // Ÿ
      b = 0xFF;
    }
    c = static_cast<char>(b);
  }
}

std::string_view TrimWhiteSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Accepts CR, LF and CR LF as line ends. Two breaks in a row give an empty line, but a break at
// the very end gives no extra one: "a\n\nb\n" yields "a", "" and "b". The line is a view into
// bytes, which must outlive it.
bool NextTextLine(std::string_view bytes, size_t& pos, std::string_view& line) {
  if (pos >= bytes.size()) return false;
  const size_t end = bytes.find_first_of("\r\n", pos);
  if (end == std::string_view::npos) {
    line = bytes.substr(pos);
    pos = bytes.size();
    return true;
  }
  line = bytes.substr(pos, end - pos);
  pos = end + 1;
  if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
  return true;
}

// Empty text counts as all digits, so callers that need a number have to test for emptiness
// themselves.
bool IsAllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The whole trimmed text must be a number: "-5" is accepted, while "+5", "5 km" and values outside
// 32 bits are refused. The value is written only on success, so a default set by the caller
// survives a failure.
bool ParseWholeNumber(std::string_view text, int32_t& value) {
  text = TrimWhiteSpace(text);
  const char* const last = text.data() + text.size();
  int32_t read = 0;
  const auto [stop, error] = std::from_chars(text.data(), last, read);
  if (text.empty() || stop != last || error != std::errc()) return false;
  value = read;
  return true;
}

// The width is a minimum and nothing is cut: with width 4, 7 gives "0007", -7 gives "-007" and
// 12345 stays as it is.
void AppendZeroPadded(std::string& text, int64_t value, int width) {
  char digits[32];
  if (value < 0) {
    // The sign counts in the width: rare enough for the library to write it.
    const int n = std::snprintf(digits, sizeof digits, "%0*lld", width,
                                static_cast<long long>(value));
    text.append(digits, static_cast<size_t>(std::max(n, 0)));
    return;
  }
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  const auto length = static_cast<int>(written.ptr - digits);
  if (length < width) text.append(static_cast<size_t>(width - length), '0');
  text.append(digits, written.ptr);
}

void TrimBlanks(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  // Both positions refer to the untrimmed text, so the tail has to go before the front; erasing
  // the front first would shift the last position.
  const size_t last = text.find_last_not_of(' ');
  // In place: most texts have nothing to trim and keep their bytes where they are.
  text.erase(last + 1);
  text.erase(0, first);
}

// Appends to the list without clearing it. Empty pieces between separators are kept, but nothing
// is added after a final separator: "a;;b;" gives "a", "" and "b".
void SplitString(std::string_view text, std::string_view separators,
                 std::vector<std::string>& list) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (separators.find(text[i]) != std::string_view::npos) {
      list.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) list.emplace_back(text.substr(start));
}

// The index counts from 0. An index past the last field gives empty text, the same as a field that
// is present but empty.
std::string GetField(std::string_view text, int index, char separator) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const size_t next = text.find(separator, start);
    if (next == std::string_view::npos) return {};
    start = next + 1;
  }
  const size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
}

// Counts one more than the separators, so empty text has one field and "a;" has two, where
// SplitString would add only one piece for "a;".
int CountFields(std::string_view text, char separator) {
  int count = 1;
  for (char c : text)
    if (c == separator) ++count;
  return count;
}

bool MatchWildcard(std::string_view pattern, std::string_view text) {
  // match[j] holds whether pattern[i+1..] matches text[j..] while row i is computed, from the
  // pattern's end backwards. A literal character is tried before "*" is taken as a wildcard, so
  // that a "*" in the text is matched by a "*" in the pattern first.
  const size_t np = pattern.size();
  const size_t nt = text.size();
  std::vector<char> next(nt + 1, 0);
  std::vector<char> current(nt + 1, 0);
  next[nt] = 1;  // empty pattern matches only the empty text
  // Every pattern character costs one pass over the text, so several stars cause no backtracking.
  // For "a*" and "ab", the star's row is true at every position; the row for "a" is then true only
  // at 0, where the letters agree and the star matches the remaining "b".
  for (size_t i = np; i-- > 0;) {
    const char p = pattern[i];
    const bool lastStar = p == '*' && i + 1 == np;
    // suffixAny[j]: some k >= j with next[k]
    char suffixAny = 0;
    for (size_t j = nt + 1; j-- > 0;) {
      // Updated before use while j runs down, so it covers the case where the star takes no
      // characters at all.
      suffixAny = suffixAny || next[j];
      bool m;
      if (j < nt && (p == text[j] || p == '?')) {
        m = next[j + 1];
      } else if (p == '*') {
        m = lastStar || suffixAny;
      } else {
        m = false;
      }
      current[j] = m;
    }
    // The finished row becomes the input for the pattern character before it; the old row is
    // overwritten in full, so it needs no clearing.
    std::swap(next, current);
  }
  return next[0];
}

// Unlike ParseWholeNumber, this sets the value to 0 on failure and takes no sign. The limit of ten
// characters keeps the sum well inside 64 bits, and leading zeros count towards it. "2147483647"
// passes, "2147483648" does not.
bool ParseDigitsToInt(std::string_view text, int32_t& value) {
  value = 0;
  text = TrimWhiteSpace(text);
  if (text.empty() || text.size() > 10 || !IsAllDigits(text)) return false;
  int64_t v = 0;
  for (char c : text) v = v * 10 + (c - '0');
  if (v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// A year given with four digits is taken as written, so that 1915 stays 1915.
int ApplyYearWindow(int year) {
  // Years below 100 land in the hundred years that end with last year. With the clock in 2030 the
  // window is 30: 29 gives 1929, which lies before 1930 and becomes 2029, while 30 stays 1930.
  if (year >= 100) return year;
  const int window = platform::LocalNow().year - 2000;
  year += 1900;
  if (year < 1900 + window) year += 100;
  return year;
}

// Tries eight characters without separators, then a four-character year, then numbers between
// separators. Blank text succeeds with all three parts 0, so a caller that needs a date has to
// check for zeros as well as the result.
bool ParseDate(std::string_view text, int& day, int& month, int& year) {
  day = month = year = 0;
  const std::string_view trimmed = TrimWhiteSpace(text);
  if (trimmed.empty()) return true;

  // "01.02.24" is eight characters long too, so the absence of separators decides whether the text
  // is read as year, month and day.
  if (trimmed.size() == 8 && trimmed.find_first_of("/-:.") == std::string_view::npos) {
    const bool yearRead = ScanIntField(trimmed.substr(0, 4), year);
    const bool monthRead = ScanIntField(trimmed.substr(4, 2), month);
    const bool dayRead = ScanIntField(trimmed.substr(6, 2), day);
    if (yearRead && monthRead && dayRead && !IsDayMonthValid(day, month)) {
      // The year keeps what was read even though the result is false, so a year other than 0 is no
      // sign of success.
      day = month = 0;
      return false;
    }
    return true;
  }

  if (trimmed.size() == 4) return ScanIntField(trimmed, year);

  std::string s(trimmed);
  // One separator is left to test for afterwards, and no dash remains that ScanInt could take for
  // a minus sign.
  for (char& c : s)
    if (c == '.' || c == ':' || c == '-') c = '/';
  std::string_view rest = s;
  int numbers[3] = {0, 0, 0};
  int count = 0;
  // A slash is required only between numbers; whatever follows the third is ignored, so "1/2/2024
  // 10:30" still gives a date.
  while (count < 3 && ScanInt(rest, numbers[count])) {
    ++count;
    if (count < 3) {
      if (rest.empty() || rest.front() != '/') break;
      rest.remove_prefix(1);
    }
  }
  if (count == 3) {
    // "03/04/2024" is 3 April when the French flag is set and 4 March otherwise.
    day = g_bLangFR ? numbers[0] : numbers[1];
    month = g_bLangFR ? numbers[1] : numbers[0];
    year = ApplyYearWindow(numbers[2]);
    if (!IsDayMonthValid(day, month)) {
      day = month = 0;
      return false;
    }
    return true;
  }
  if (count >= 1) {
    year = ApplyYearWindow(numbers[0]);
    return true;
  }
  return false;
}

// Checks up to the first line feed. An empty line passes; a blank, a small letter or a carriage
// return before the line feed does not.
bool IsUpperAlnumLine(std::string_view line) {
  for (char c : line) {
    if (c == '\n') break;
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void UnscrambleLine(std::string& line) {
  const auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // Decoding stops at the first pair that is not two hexadecimal digits (a lone last digit
  // included): what follows it cannot be read back reliably. Each character decoded lands
  // behind the pair it came from, so the line is decoded in place.
  size_t decoded = 0;
  for (size_t i = 0; i + 1 < line.size() && line[i] != '\n' && line[i + 1] != '\n'; i += 2) {
    const int hi = hexValue(line[i]);
    const int lo = hexValue(line[i + 1]);
    if (hi < 0 || lo < 0) break;
    // Each pair holds the bitwise complement of a character: "BE" is 0xBE, whose complement 0x41
    // is "A".
    line[decoded++] = static_cast<char>(~((hi << 4) | lo) & 0xFF);
  }
  line.resize(decoded);
  // The result ends with a line feed whether or not the input had one, even when nothing could be
  // decoded.
  line.push_back('\n');
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a line feed without a carriage return before it gains one, so existing pairs stay
    // single and a second run changes nothing: "a\nb\r\n" becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}
