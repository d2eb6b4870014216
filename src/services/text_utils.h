#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text operations the whole program shares. Texts are Windows-1252 bytes.

/// Folds accented letters (full table), then upper-cases a to z.
void MakeUpperNoAccent(std::string& text);
/// Folds accented letters with the short table, dashes become blanks, then upper-cases a to z.
/// First-name keys are made this way.
void MakeUpperNoAccentNoDash(std::string& text);
/// Byte-wise comparison of the two texts once lower-cased and folded: negative, 0 or positive.
int CompareNoCaseNoAccent(std::string_view a, std::string_view b);
/// The form CompareNoCaseNoAccent compares: byte order of two folded texts is its order.
std::string FoldNoCaseNoAccent(std::string_view text);
/// True when the texts are equal but for the case of the letters A to Z (labels, keywords).
bool EqualsNoCase(std::string_view a, std::string_view b);
/// True when the text begins with the prefix, but for the case of the letters A to Z.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
/// Upper-cases the letters a to z only.
void MakeUpper(std::string& text);
/// Upper-cases every letter of the 8-bit character set, accented ones too ("é" becomes "É").
void MakeUpperAnsi(std::string& text);
/// One character as `MakeUpperAnsi` makes it.
char UpperAnsi(char c);
/// True when `text`, with `TrimBlanks` and `MakeUpperAnsi` applied, equals `key`: without
/// copying `text` (a search through every runner's name).
bool EqualsTrimmedUpperAnsi(std::string_view text, std::string_view key);
/// Lower-cases every letter of the 8-bit character set, accented ones too ("É" becomes "é").
void MakeLowerAnsi(std::string& text);
/// The text without white space (blanks, tabs, line ends) at either end.
std::string_view TrimWhiteSpace(std::string_view text);
/// True when every character is a digit; true for an empty text.
bool IsAllDigits(std::string_view text);
/// A whole number as an edit holds it (white space around allowed, a leading "-"): false for
/// anything else, an empty text or one beyond 32 bits.
bool ParseWholeNumber(std::string_view text, int32_t& value);
/// Removes leading and trailing spaces (the space character only).
void TrimBlanks(std::string& text);
/// Appends `value` as printf's "%0<width>" conversion writes it (zeros before the digits up to
/// `width` characters), without the formatting machinery: time texts are made by the million.
void AppendZeroPadded(std::string& text, int64_t value, int width);
/// Bare line feeds written as CR LF, as the program's multi-line texts hold their line ends.
std::string WithCrLf(std::string_view text);
/// The line of `bytes` that begins at `pos`, without its line end, and moves `pos` past that end.
/// CR LF, LF and CR alone all end a line: files come back from other computers with any of them.
/// False once `pos` is at the end.
[[nodiscard]] bool NextTextLine(std::string_view bytes, size_t& pos, std::string_view& line);
/// Appends the pieces of the text cut at any of the separator characters; a last empty piece is
/// not appended. The list is not cleared first.
void SplitString(std::string_view text, std::string_view separators,
                 std::vector<std::string>& list);
/// The field of that zero-based index, empty when there are fewer fields.
std::string GetField(std::string_view text, int index, char separator);
/// The number of separators plus one.
int CountFields(std::string_view text, char separator);
/// Whether the text matches the pattern ("*" any run, "?" one character), case-sensitive.
bool MatchWildcard(std::string_view pattern, std::string_view text);
/// Reads a whole number of at most 10 digits, blanks around allowed, that fits in 32 bits.
[[nodiscard]] bool ParseDigitsToInt(std::string_view text, int32_t& value);
/// Puts a two-digit year into the window of the last hundred years: in 2026, 5 is 2005 and
/// 26 is 1926. Larger years stay as written.
int ApplyYearWindow(int year);
/// Reads a date as users and files give it: YYYYMMDD, a year alone, or day/month/year
/// (month/day/year in English) with ".", ":", "-" or "/" between the numbers.
[[nodiscard]] bool ParseDate(std::string_view text, int& day, int& month, int& year);
/// True when every character up to the line feed or the end is A to Z or 0 to 9.
bool IsUpperAlnumLine(std::string_view line);
/// Decodes an encoded line of a federation licensee file in place: each pair of hexadecimal
/// digits is the complement of one character. The result ends with a line feed.
void UnscrambleLine(std::string& line);
