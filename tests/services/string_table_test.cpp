// The built-in string table against the program's sources: every string number the code asks
// for is in the table, and a text used as a printf format asks for the arguments the code
// passes. A number missing from the table shows the code's own fallback text, which is how
// "- PODIUM" came to be printed instead of "- PODIUMS".

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/bit_functions.h"
#include "services/res_table.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

// Where a number is asked for: the file and line, the function, the fallback text the code
// passes (when it is a literal).
struct StringUse {
  int32_t number = 0;
  std::string where;
  std::string function;
  std::optional<std::string> fallback;
};

int32_t LineOf(const std::string& text, size_t offset) {
  return 1 + static_cast<int32_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// The text of the string literals that follow `offset` (adjacent literals joined, the common
// escapes read), when the argument is literals only.
std::optional<std::string> LiteralAt(const std::string& text, size_t offset) {
  std::string value;
  bool any = false;
  size_t pos = offset;
  for (;;) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size() || text[pos] != '"') break;
    any = true;
    for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
      if (text[pos] != '\\' || pos + 1 >= text.size()) {
        value += text[pos];
        continue;
      }
      const char escaped = text[++pos];
      value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    }
    ++pos;
  }
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (!any || pos >= text.size() || (text[pos] != ',' && text[pos] != ')')) return std::nullopt;
  return value;
}

bool IsWordChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// A call in a source file: where its name begins, the name, and where its opening bracket is.
struct Call {
  size_t start = 0;
  std::string_view name;
  size_t open = 0;
};

// Every word that an opening bracket follows (blanks between), in order: each pattern below is
// a call, so a match can begin nowhere else, and trying the patterns there alone spares a
// search from every character of every file.
std::vector<Call> Calls(const std::string& text) {
  std::vector<Call> calls;
  for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
    size_t end = open;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    size_t start = end;
    while (start > 0 && IsWordChar(text[start - 1])) --start;
    if (start < end)
      calls.push_back({start, std::string_view(text).substr(start, end - start), open});
  }
  return calls;
}

// Whether the first argument of `call` begins with 32 or 33, as the numbers of the program's
// own messages do.
bool FirstArgumentIsAMessageNumber(const std::string& text, const Call& call) {
  size_t at = call.open + 1;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return text.compare(at, 2, "32") == 0 || text.compare(at, 2, "33") == 0;
}

// Every use of a literal string number in the sources:
// - the string functions, their number first: LoadResString, LoadBuiltInResString,
//   LoadResFormat, FormatResString;
// - a column title by number (AddPrintColumnById, third argument) and a log line by number
//   (LogMessageRes, second argument);
// - any call whose first argument is a number of the program's own messages (32000 to 33999):
//   the small helpers that refuse, ask or confirm with a string number and its fallback text.
std::vector<StringUse> FindStringUses(const fs::path& sources) {
  static const std::regex kStringFunction(
      R"(\b(LoadResString|LoadBuiltInResString|LoadResFormat|FormatResString)\s*\(\s*(\d+)\s*,)");
  static const std::regex kColumnTitle(
      R"(\b(AddPrintColumnById)\s*\([^,()]*,[^,()]*,\s*(\d+)\s*,)");
  static const std::regex kLogLine(R"(\b(LogMessageRes)\s*\([^,()]*,\s*(\d+)\s*[,)])");
  static const std::regex kMessageHelper(R"(\b(\w+)\s*\(\s*(3[23]\d\d\d)\s*,)");
  std::vector<StringUse> uses;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    const std::string text = testkit::ReadFile(entry.path());
    std::map<size_t, StringUse> found;  // by offset: a call the patterns share counts once
    const std::vector<Call> calls = Calls(text);
    for (const std::regex* pattern :
         {&kStringFunction, &kColumnTitle, &kLogLine, &kMessageHelper}) {
      size_t after = 0;  // where the last match ended: matches never overlap
      for (const Call& call : calls) {
        const size_t start = call.start;
        if (start < after) continue;
        // What the pattern asks of the name or the first argument, checked before the pattern.
        const bool possible =
            pattern == &kStringFunction
                ? (call.name == "LoadResString" || call.name == "LoadBuiltInResString" ||
                   call.name == "LoadResFormat" || call.name == "FormatResString")
            : pattern == &kColumnTitle ? call.name == "AddPrintColumnById"
            : pattern == &kLogLine     ? call.name == "LogMessageRes"
                                       : FirstArgumentIsAMessageNumber(text, call);
        if (!possible) continue;
        std::smatch m;
        const auto flags = std::regex_constants::match_continuous |
                           (start > 0 ? std::regex_constants::match_prev_avail
                                      : std::regex_constants::match_default);
        if (!std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(start), text.cend(), m,
                               *pattern, flags)) {
          continue;
        }
        after = start + static_cast<size_t>(m.length(0));
        const size_t at = start + static_cast<size_t>(m.position(2));
        if (found.count(at) != 0) continue;
        StringUse use;
        use.number = std::stoi(m.str(2));
        use.function = m.str(1);
        use.where =
            fs::relative(entry.path(), sources).string() + ":" + std::to_string(LineOf(text, at));
        if (pattern == &kStringFunction || pattern == &kMessageHelper) {
          use.fallback = LiteralAt(text, after);
        }
        found.emplace(at, std::move(use));
      }
    }
    for (auto& [offset, use] : found) uses.push_back(std::move(use));
  }
  return uses;
}

// The sources (src/ of the checkout that holds tests/data) are read once for the tests of this
// file.
const std::vector<StringUse>& StringUses() {
  static const std::vector<StringUse> uses =
      FindStringUses(testkit::DataDir().parent_path().parent_path() / "src");
  return uses;
}

std::unordered_map<int32_t, std::string> BuiltInTable() {
  std::unordered_map<int32_t, std::string> table;
  for (const BuiltInString& s : GetBuiltInStrings()) table.emplace(s.nID, s.text);
  return table;
}

}  // namespace

TEST(BuiltInStrings, EveryNumberTheProgramAsksForIsInTheTable) {
  const std::vector<StringUse>& uses = StringUses();
  // The scan itself: a use known to be there is found, with its fallback text.
  const auto known = std::find_if(uses.begin(), uses.end(), [](const StringUse& use) {
    return use.number == 33654 && use.where.rfind("printing/ranking_lists.cpp", 0) == 0;
  });
  ASSERT_NE(known, uses.end()) << "the scan of the sources found nothing";
  EXPECT_EQ(known->fallback.value_or("<none>"), "PODIUM");
  ASSERT_GT(uses.size(), 400u);

  const std::unordered_map<int32_t, std::string> table = BuiltInTable();
  std::map<int32_t, std::string> missing;  // number: first place it is asked for
  for (const StringUse& use : uses) {
    if (table.count(use.number) == 0) missing.emplace(use.number, use.where + " " + use.function);
  }
  std::string report;
  for (const auto& [number, where] : missing)
    report += std::to_string(number) + " (" + where + ")\n";
  EXPECT_TRUE(missing.empty()) << missing.size() << " string numbers missing from "
                               << "resources/strings.txt:\n"
                               << report;
}

TEST(BuiltInStrings, AFormatOfTheTableTakesTheArgumentsTheCodePasses) {
  const std::unordered_map<int32_t, std::string> table = BuiltInTable();
  std::string report;
  for (const StringUse& use : StringUses()) {
    if (use.function != "LoadResFormat" && use.function != "FormatResString") continue;
    const auto text = table.find(use.number);
    if (!use.fallback || text == table.end()) continue;
    // FormatResString would print its fallback and never the table's text; LoadResFormat would
    // give the table's text the arguments of the fallback.
    if (FormatsMatch(text->second, *use.fallback) == 0) {
      report += std::to_string(use.number) + " (" + use.where + "): [" + text->second +
                "] against [" + *use.fallback + "]\n";
    }
  }
  EXPECT_EQ(report, "");
}
