#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// Resource strings: the built-in table (resources/strings.txt), replaced number by number by
// the override file "RimboLoc.dat"; and the small formatters whose words follow the language.

/// The override of that number, else the built-in string, else `defaultText`.
std::string LoadResString(int nID, std::string_view defaultText);
/// The built-in string of that number, else `defaultText`; the override file does not apply.
std::string LoadBuiltInResString(int nID, std::string_view defaultText);
/// The text of that number for use as a printf format: the override only when it takes the same
/// arguments in the same order as the built-in text (else `defaultText`); otherwise the built-in
/// text, and the log says once which override was ignored. An override is outside text: a
/// "%s" too many would read memory that is not there.
std::string LoadResFormat(int nID, std::string_view defaultText);
/// printf of the text of that number: its arguments are checked by the compiler against
/// `defaultText`, the built-in text takes the place of `defaultText` only when its % fields are
/// the same, and an override only through LoadResFormat. The one way a text of the string table
/// or of the override file becomes a format.
std::string FormatResString(int nID, const char* defaultText, ...)
    __attribute__((format(printf, 2, 3)));
/// vprintf of `text` when its % fields are those of `defaultText`, else of `defaultText`: the
/// arguments were checked by the compiler against `defaultText` alone.
std::string FormatCheckedText(std::string_view text, const char* defaultText, va_list args);
/// Empties the override table, then fills it from the file (one "number<tab>text" a line);
/// a file that cannot be opened leaves the table empty.
void LoadStringOverrides(const std::string& path);
/// TRUE, and the text of the first override with that number, when there is one.
bool FindStringOverride(int nID, std::string& text);
/// Empties the override table.
void FreeStringOverrides();

/// Ordinal suffix of a French rank ("er", "ère", "ème"); empty in English or for no rank.
std::string GetFrenchOrdinalSuffix(std::string_view rank, std::string_view sex);
/// The rank with its ordinal suffix in French ("1er", "1ère", "21ème"); the number alone in
/// English; empty for 0.
std::string FormatOrdinal(int n, int feminine);
/// A whole percentage, rounded, between "0%" and "100%".
std::string FormatPercent(int part, int total);
/// "01 Mai 2024" from "20240501" or "01/05/2024"; empty when the text holds no date.
std::string FormatDateLong(std::string_view text);
/// The text with a blank between every two characters ("A B C").
std::string SpaceOutText(std::string_view text);
/// Label of runners without club or licence: setting "IndividualString", else string 32973.
std::string GetIndividualString();
