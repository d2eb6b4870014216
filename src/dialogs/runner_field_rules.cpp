/*
 * Derives one runner field from another: a category from the birth date and sex, capitals for a
 * first name, an id from the clock. CategoryFromBirthDate picks the table through
 * RunnerCategoryTable and has CategoryForBirthYear search it. The only state kept here is the id
 * counter, which MakeRunnerId raises and ResetRunnerIdCounter clears.
 */
#include "dialogs/runner_field_rules.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "model/category_table.h"
#include "model/course.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "services/text_utils.h"

namespace {

std::atomic<int32_t> g_nRunnerIdCounter{0};

constexpr const char* kZeroTime = "00:00:00.00";

}  // namespace

const CCategoryTable& RunnerCategoryTable(const CCategoryTable& competition, const CCourse* race) {
  return race != nullptr ? race->GetCategories(competition) : competition;
}

int32_t CategoryForBirthYear(const CCategoryTable& table, uint16_t sex, int year) {
  // Where bounds overlap, the lowest index wins.
  for (int i = 0; i < 25; ++i) {
    const int from = table.GetYearFrom(sex, i);
    const int to = table.GetYearTo(sex, i);
    if (from == 0 && to == 0) continue;
    // An open bound: any year on that side.
    const int low = from == 0 ? -14000 : from;
    // With bounds 0 and 1950, the range is -14000 to 1950, so 1948 fits.
    const int high = to == 0 ? 14000 : to;
    if (low <= year && year <= high) return i;
  }
  return -2;
}

bool CategoryFromBirthDate(const CCategoryTable& competition, const CCourse* race,
                           std::string_view typedDate, int32_t sex, int32_t& index) {
  // Set first, so each early return leaves -1, meaning no rule.
  index = -1;
  if (!competition.UseBirthYears()) return false;
  const std::string_view date = TrimWhiteSpace(typedDate.substr(0, 49));
  if (date.empty()) return false;
  int day = 0, month = 0, year = 0;
  // The result is ignored because only the year counts: it stays 0 when none was read.
  static_cast<void>(ParseDate(date, day, month, year));
  if (year == 0) return false;
  const CCategoryTable& table = RunnerCategoryTable(competition, race);
  if (!table.UseBirthYears()) return false;
  // Clamped before the cast, since -1 would otherwise become 65535.
  index = CategoryForBirthYear(table, static_cast<uint16_t>(std::clamp(sex, 0, 2)), year);
  return true;
}

std::string CapitalizeFirstName(std::string_view typed) {
  std::string text(typed.substr(0, 49));
  for (size_t i = 0; i < text.size(); ++i) {
    // Only word starts change: "jean-pierre" becomes "Jean-Pierre", and capitals typed elsewhere
    // stay.
    if (i != 0 && text[i - 1] != ' ' && text[i - 1] != '-') continue;
    std::string letter(1, text[i]);
    MakeUpperAnsi(letter);
    text[i] = letter[0];
  }
  return text;
}

bool IsZeroOrEmptyTime(const std::string& text) {
  const std::string_view t = TrimWhiteSpace(text);
  return t.empty() || t == kZeroTime;
}

std::string MakeRunnerId() {
  if (!g_bGenerateRunnerIds) return {};
  const int32_t counter = ++g_nRunnerIdCounter;
  const platform::LocalTime now = platform::LocalNow();
  char date[16], time[16], id[64];
  std::snprintf(date, sizeof date, "%4d%02d%02d", now.year, now.month, now.day);
  std::snprintf(time, sizeof time, "%02d%02d%02d", now.hour, now.minute, now.second);
  const std::string day(date);
  // The last six digits drop the century: "20310405" gives "310405".
  std::snprintf(id, sizeof id, "VQZ-%s%s%03d", day.substr(day.size() - 6).c_str(), time, counter);
  return id;
}

void ResetRunnerIdCounter() { g_nRunnerIdCounter = 0; }
