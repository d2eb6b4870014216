#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CCategoryTable;
class CCourse;

// The rules between the runner dialog's fields, without the dialog: what one field typed makes
// of another.

/// The category table a runner of the race is placed in: the race's own, or the competition's.
const CCategoryTable& RunnerCategoryTable(const CCategoryTable& competition, const CCourse* race);
/// The category a birth year gives in a table for a sex: the first of the 25 whose bounds hold
/// the year (0 meaning open), categories without bounds skipped; -2 when none does.
int32_t CategoryForBirthYear(const CCategoryTable& table, uint16_t sex, int year);
/// Whether a birth-year rule applies to the birth date typed and the sex chosen (the
/// competition's table and the race's both use birth years, the date has a year); `index` is
/// the category the year gives (-2: none fits), -1 without a rule.
bool CategoryFromBirthDate(const CCategoryTable& competition, const CCourse* race,
                           std::string_view typedDate, int32_t sex, int32_t& index);

/// The first name as typed, each word's first letter in capitals (words apart with blanks or
/// hyphens), cut at 49 characters.
std::string CapitalizeFirstName(std::string_view typed);

/// A time text that gives no time: empty, or "00:00:00.00".
bool IsZeroOrEmptyTime(const std::string& text);

/// A new runner id "VQZ-" YYMMDD HHMMSS and a three-digit counter of the run, when
/// "BGenerateRunnerIds" is set; empty otherwise.
std::string MakeRunnerId();
/// The counter starts again at 0 (a new run).
void ResetRunnerIdCounter();
