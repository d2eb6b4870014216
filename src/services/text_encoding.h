#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/geometry.h"

// Conversions and texts used where the program meets files, the web and the screen.

/// Today as YYYYMMDD, local time.
std::string GetCurrentDateText();
/// Now as HHMMSS, local time.
std::string GetCurrentTimeText();
/// Today moved by a number of days (negative goes back) as YYYYMMDD.
std::string GetDateTextOffset(int days);

/// Windows-1252 to UTF-8. `out` receives a copy of the text first and keeps it if a step fails.
void AnsiToUtf8(std::string_view text, std::string& out);
/// UTF-8 to Windows-1252; characters without a Windows-1252 form become "?".
void Utf8ToAnsi(std::string_view text, std::string& out);
/// True when the text, up to its first zero byte, is well-formed UTF-8 (true when empty).
bool IsValidUtf8(std::string_view text);
/// Names the encoding from the first three bytes: "UTF16-LE", "UTF16-BE", "UTF8 (BOM)" or
/// "ANSI", and rewinds the file. False, with an empty name, when fewer than three bytes exist.
[[nodiscard]] bool DetectTextEncoding(std::FILE* file, std::string& name);
/// The number the text begins with; "." or "," separates the decimals. Never fails. Without
/// `skipLeadingBlanks`, a text that starts with a blank reads as 0.
double ParseDecimal(std::string_view text, bool skipLeadingBlanks = true);
/// The value with five decimals, or three when the last two are zeros.
std::string FormatDecimal5(double value);
/// A printable rendering: "<CR>", "<LF>", "<tab>", "<%02X>" for other control bytes.
std::string EscapeControlChars(std::string_view text);

/// Edges that KeepWindowOnScreen may correct.
enum : uint32_t {
  KWOS_TOP = 1,
  KWOS_BOTTOM = 2,
  KWOS_LEFT = 4,
  KWOS_RIGHT = 8,
};

/// Moves a window's rectangle back onto the monitors at the edges named by the flags, keeping
/// its size; a window entirely off the monitors comes back at their top-left corner.
void KeepWindowOnScreen(platform::Rect& window, uint32_t flags);
/// The same inside given bounds (the monitors' bounding rectangle).
void KeepRectInBounds(platform::Rect& window, platform::Rect bounds, uint32_t flags);
