/*
 * Produces compact local date and time texts, converts and checks encodings, reads and prints
 * decimals, and pushes rectangles back inside bounds. No function here keeps state between calls.
 * The dates for today and for an offset share one formatter, and the screen version of the
 * rectangle check only fetches the bounds before passing them on.
 */
#include "services/text_encoding.h"

#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "services/monitors.h"

namespace {

// "YYYYMMDD"; with `padYear`, a year under 1000 is padded with blanks to four characters.
std::string FormatDate(const platform::LocalTime& t, bool padYear) {
  char buffer[32];
  // For 2 January 987 the padded form is " 9870102" and the other "9870102", one character
  // shorter.
  std::snprintf(buffer, sizeof buffer, padYear ? "%4d%02d%02d" : "%d%02d%02d", t.year, t.month,
                t.day);
  return buffer;
}

}  // namespace

std::string GetCurrentDateText() { return FormatDate(platform::LocalNow(), true); }

std::string GetCurrentTimeText() {
  const platform::LocalTime now = platform::LocalNow();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", now.hour, now.minute, now.second);
  return buffer;
}

std::string GetDateTextOffset(int days) {
  // Move by calendar days in local time: noon keeps a daylight-saving change from slipping a day.
  platform::LocalTime t = platform::LocalNow();
  // The day may leave its month here: 31 January plus 1 is day 32, and the trip through seconds
  // and back has to turn that into 1 February.
  t.day += days;
  t.hour = 12;
  t.minute = t.second = 0;
  const auto at =
      std::chrono::system_clock::time_point(std::chrono::seconds(platform::FromLocalTime(t)));
  return FormatDate(platform::ToLocalTime(at), false);
}

void AnsiToUtf8(std::string_view text, std::string& out) {
  out.assign(text);
  out = platform::Cp1252ToUtf8(text);
}

void Utf8ToAnsi(std::string_view text, std::string& out) {
  out.assign(text);
  out = platform::Utf8ToCp1252(text, '?');
}

bool IsValidUtf8(std::string_view text) {
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    // The loop relies on DecodeUtf8 moving pos forward whenever it succeeds.
    if (!platform::DecodeUtf8(text, pos, cp)) return false;
  }
  return true;
}

bool DetectTextEncoding(std::FILE* file, std::string& name) {
  name.clear();
  if (!file) return false;
  unsigned char bom[3] = {0, 0, 0};
  if (std::fread(bom, 1, 3, file) < 3) return false;
  if (bom[0] == 0xFF && bom[1] == 0xFE)
    name = "UTF16-LE";
  else if (bom[0] == 0xFE && bom[1] == 0xFF)
    name = "UTF16-BE";
  else if (bom[0] == 0xEF && bom[1] == 0xBB && bom[2] == 0xBF)
    name = "UTF8 (BOM)";
  else
    name = "ANSI";
  // Goes back to the very start, so the next reader meets any byte order mark again and has to
  // skip it itself.
  std::rewind(file);
  return true;
}

// Reading stops at the first character that does not fit, so "12abc" gives 12. For "-3,25" the
// whole part is 3, the decimals add 2 * 0.1 and 5 * 0.01, and the sign is applied last.
double ParseDecimal(std::string_view text, bool skipLeadingBlanks) {
  size_t pos = 0;
  while (skipLeadingBlanks && pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  double value = 0.0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    value = value * 10 + (text[pos++] - '0');
  if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
    ++pos;
    double scale = 1.0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      scale /= 10;
      value += (text[pos++] - '0') * scale;
    }
  }
  return negative ? -value : value;
}

std::string FormatDecimal5(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.5f", value);
  std::string text = buffer;
  // At most one pair of zeros goes: "1.50000" becomes "1.500", while "1.23450" stays whole.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "00") == 0) text.resize(text.size() - 2);
  return text;
}

std::string EscapeControlChars(std::string_view text) {
  // Bytes 0x80 to 0xFF are letters of the ANSI code page and stay as they are.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // in the test against 0x20.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r') {
      out += "<CR>";
    } else if (b == '\n') {
      out += "<LF>";
    } else if (b == '\t') {
      out += "<tab>";
    } else if (b < 0x20 || b == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "<%02X>", b);
      out += buffer;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void KeepRectInBounds(platform::Rect& window, platform::Rect bounds, uint32_t flags) {
  bounds.Deflate(5);
  if (window.left > bounds.right || window.right < bounds.left || window.top > bounds.bottom ||
      window.bottom < bounds.top) {
    window.MoveTo(bounds.left + 10, bounds.top + 10);
    return;
  }
  // Right and bottom are corrected before left and top, so a window too large for the bounds ends
  // up with its top-left corner visible. With bounds from 5 to 95 and a window from 0 to 120, the
  // right edge first moves it to -25..95, then the left edge to 5..125.
  if ((flags & KWOS_RIGHT) && window.right > bounds.right)
    window.Offset(bounds.right - window.right, 0);
  if ((flags & KWOS_BOTTOM) && window.bottom > bounds.bottom)
    window.Offset(0, bounds.bottom - window.bottom);
  if ((flags & KWOS_LEFT) && window.left < bounds.left) window.Offset(bounds.left - window.left, 0);
  if ((flags & KWOS_TOP) && window.top < bounds.top) window.Offset(0, bounds.top - window.top);
}

void KeepWindowOnScreen(platform::Rect& window, uint32_t flags) {
  platform::Rect screen;
  GetVirtualScreenRect(screen);
  KeepRectInBounds(window, screen, flags);
}
