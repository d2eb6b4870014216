/*
 * Looks texts up by number, first among the overrides loaded from a file, then in the built-in
 * table, then in the caller's default. Texts used as printf formats take a stricter path: their %
 * fields must match before any argument is read through them. The override table and the set of
 * already reported numbers are shared between threads, each under its own lock, and the two locks
 * are never held together. The formatters at the end build ranks, percentages and dates, some of
 * them following the language switch.
 */
#include "services/res_strings.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "services/bit_functions.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_table.h"
#include "services/settings.h"
#include "services/text_utils.h"

namespace {

// The text is kept ready for use, with its escapes already replaced; it may be empty, which still
// counts as an override.
struct Override {
  int nID;
  std::string text;
};

// Worker threads build their messages while the user may reload the overrides: readers share
// the lock, the reload takes it alone.
std::shared_mutex g_overridesLock;
// Kept in file order, so the first of two lines with the same number wins.
std::vector<Override> g_overrides;

const std::unordered_map<int32_t, const char*>& BuiltInStrings() {
  // Built once, on first use, and never changed afterwards, so threads read it without a lock.
  // When a number occurs twice, emplace keeps the first text.
  static const std::unordered_map<int32_t, const char*> table = [] {
    std::unordered_map<int32_t, const char*> map;
    for (const BuiltInString& s : GetBuiltInStrings()) map.emplace(s.nID, s.text);
    return map;
  }();
  return table;
}

// The two-character sequence backslash + `letter` becomes `replacement`.
std::string ReplaceEscape(const std::string& text, char letter, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the end of the text, or before another letter, is copied as it stands.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == letter) {
      out += replacement;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One piece of a line as "%d\t%[^\n]" reads it: a number, optional white space, then at least
// one character of text.
bool ParseOverrideLine(std::string_view line, Override& entry) {
  // "12<tab>Hello" followed by CR LF gives number 12 and text "Hello". Blanks before the text are
  // dropped, blanks after it are kept.
  size_t pos = 0;
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (pos < line.size() && isSpace(line[pos])) ++pos;
  const size_t numberStart = pos;
  if (pos < line.size() && (line[pos] == '-' || line[pos] == '+')) ++pos;
  const size_t digits = pos;
  int64_t value = 0;
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
    value = value * 10 + (line[pos] - '0');
    // Tested at each digit, so the 64-bit value cannot overflow however long the number is.
    if (value > INT32_MAX) return false;
    ++pos;
  }
  // A line without digits, such as a heading or a lone sign, is no entry.
  if (pos == digits) return false;
  if (line[numberStart] == '-') value = -value;
  while (pos < line.size() && isSpace(line[pos])) ++pos;
  std::string text(line.substr(pos));
  // Lines end with LF or CR LF, whatever computer wrote the file.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return false;
  entry.nID = static_cast<int>(value);
  entry.text = std::move(text);
  return true;
}

std::mutex g_reportedLock;
// Numbers whose ignored override was already logged, so that a text used often does not fill the
// log. Guarded by g_reportedLock.
std::set<int> g_reportedFormats;

}  // namespace

std::string LoadResFormat(int nID, std::string_view defaultText) {
  // Serves both as the reference for the fields and as the fallback text.
  const std::string builtIn = LoadBuiltInResString(nID, defaultText);
  std::string text;
  if (!FindStringOverride(nID, text) || text == builtIn) return builtIn;
  if (FormatsMatch(text, builtIn)) return text;
  bool first = false;
  {
    std::scoped_lock lock(g_reportedLock);
    // insert tells whether the number is new, so one thread alone logs it. The lock is released
    // before LogMessage is called.
    first = g_reportedFormats.insert(nID).second;
  }
  if (first)
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "String override %d ignored: its %% fields differ from the built-in text",
               "Surcharge de la chaîne %d ignorée : ses champs %% diffèrent du texte d'origine",
               nID);
  return builtIn;
}

std::string FormatCheckedText(std::string_view text, const char* defaultText, va_list args) {
  // The compiler checked the arguments against `defaultText`: the text used has its fields.
  std::string format(text);
  // This also covers a built-in text whose fields differ from the caller's literal.
  if (!FormatsMatch(format, defaultText)) format = defaultText;
  va_list again;
  // The measuring pass uses up `args`, so the writing pass needs a copy taken beforehand.
  va_copy(again, args);
  // The format's fields were checked above against the literal the compiler saw.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int size = std::vsnprintf(nullptr, 0, format.c_str(), args);
  // A negative size means a formatting error and gives an empty text.
  std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
  // The extra character is the terminator, which lands on the one the string already holds.
  if (size > 0) std::vsnprintf(result.data(), result.size() + 1, format.c_str(), again);
#pragma GCC diagnostic pop
  va_end(again);
  return result;
}

std::string FormatResString(int nID, const char* defaultText, ...) {
  va_list args;
  va_start(args, defaultText);
  std::string text = FormatCheckedText(LoadResFormat(nID, defaultText), defaultText, args);
  va_end(args);
  return text;
}

std::string LoadResString(int nID, std::string_view defaultText) {
  std::string text;
  // An override that is empty also ends the search here and hides the built-in text.
  if (FindStringOverride(nID, text)) return text;
  const auto& table = BuiltInStrings();
  if (const auto it = table.find(nID); it != table.end()) return it->second;
  return std::string(defaultText);
}

std::string LoadBuiltInResString(int nID, std::string_view defaultText) {
  const auto& table = BuiltInStrings();
  if (const auto it = table.find(nID); it != table.end()) return it->second;
  return std::string(defaultText);
}

void LoadStringOverrides(const std::string& path) {
  // The file is read into a local list, so readers keep the old table meanwhile and wait only for
  // the move below.
  std::vector<Override> loaded;
  struct Closer {
    void operator()(FILE* f) const noexcept { std::fclose(f); }
  };
  std::unique_ptr<FILE, Closer> file(std::fopen(platform::ToFsPath(path).c_str(), "r"));
  if (file) {
    // Pieces of at most 2047 characters: a longer line counts as several lines.
    char buffer[2048];
    while (std::fgets(buffer, sizeof buffer, file.get())) {
      Override entry;
      if (!ParseOverrideLine(std::string_view(buffer, std::strlen(buffer)), entry)) continue;
      // ParseOverrideLine refuses a line without text, so this word is how the file asks for an
      // empty string.
      if (entry.text == "<void>") entry.text.clear();
      entry.text = ReplaceEscape(ReplaceEscape(entry.text, 'n', '\n'), 't', '\t');
      loaded.push_back(std::move(entry));
    }
  }
  {
    std::unique_lock lock(g_overridesLock);
    // Done even when the file did not open: the old overrides are dropped in that case too.
    g_overrides = std::move(loaded);
  }
  // A new table: its ignored formats are told again.
  std::scoped_lock lock(g_reportedLock);
  g_reportedFormats.clear();
}

bool FindStringOverride(int nID, std::string& text) {
  // The text is copied out under the shared lock, so the caller's copy outlives a reload.
  std::shared_lock lock(g_overridesLock);
  for (const Override& o : g_overrides) {
    if (o.nID == nID) {
      text = o.text;
      return true;
    }
  }
  return false;
}

void FreeStringOverrides() {
  {
    std::unique_lock lock(g_overridesLock);
    g_overrides.clear();
  }
  std::scoped_lock lock(g_reportedLock);
  g_reportedFormats.clear();
}

std::string GetFrenchOrdinalSuffix(std::string_view rank, std::string_view sex) {
  if (rank.empty() || !g_bLangFR) return {};
  // The rank is compared as text: "1" takes the special suffix, "01" does not.
  if (rank == "1") return sex == "F" ? "ère" : "er";
  return "ème";
}

std::string FormatOrdinal(int n, int feminine) {
  if (n == 0) return {};
  std::string text = std::to_string(n);
  if (!g_bLangFR) return text;
  if (n == 1) return text + (feminine == 1 ? "ère" : "er");
  return text + "ème";
}

std::string FormatPercent(int part, int total) {
  // The order of the tests settles the odd cases: 0 of 0 gives "0%", 5 of 0 gives "100%", and the
  // division below never meets a zero total.
  if (part <= 0) return "0%";
  if (total < part || total <= 0) return "100%";
  const float ratio = static_cast<float>(part) * 100.0f / static_cast<float>(total);
  // Adding 0.5 before the cut rounds to the nearest: 2 of 3 is 66.67 and gives "67%".
  return std::to_string(static_cast<int>(ratio + 0.5f)) + "%";
}

std::string FormatDateLong(std::string_view text) {
  long value = 0;
  if (text.size() == 10 && text[2] == '/' && text[5] == '/') {
    std::string spaced(text);
    spaced[2] = spaced[5] = ' ';
    int day = 0, month = 0, year = 0;
    if (std::sscanf(spaced.c_str(), "%d %d %d", &day, &month, &year) != 3) return {};
    // Both forms meet in one number: "01/05/2024" becomes 20240501.
    value = static_cast<long>(year) * 10000 + month * 100 + day;
  } else {
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%ld", &value) != 1 || value == 0) return {};
  }
  // 20240501 splits into 2024, then 501 / 100 = 5, then 1.
  const int year = static_cast<int>(value / 10000);
  const int month = static_cast<int>((value % 10000) / 100);
  const int day = static_cast<int>(value % 100);
  // Month 5 asks for field 4 of string 32979, split at "-". A month outside 1 to 12 leaves the
  // name empty, but the day and year are still written.
  const std::string monthName =
      month >= 1 && month <= 12 ? GetField(LoadResString(32979, ""), month - 1, '-') : "";
  char out[128];
  std::snprintf(out, sizeof out, "%02d %s %4d", day, monthName.c_str(), year);
  return out;
}

std::string SpaceOutText(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // No blank follows the last character, so a single character comes back unchanged.
    if (i + 1 < text.size()) out += ' ';
  }
  return out;
}

std::string GetIndividualString() {
  return GetSettingString("Settings", "IndividualString", LoadResString(32973, "Non Licencié"));
}
