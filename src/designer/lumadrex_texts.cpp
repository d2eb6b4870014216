/*
 * Looks up the designer's texts by number, in French or in English. SelectDesignerLanguage sets
 * one flag that LoadResourceText reads at each call, so a switch affects only the texts loaded
 * afterwards. The formatting and language questions go through LoadResourceText too and so follow
 * the same flag and the same fallback.
 */
#include "designer/lumadrex_texts.h"

#include <atomic>
#include <cstdarg>
#include <string_view>
#include <unordered_map>

#include "platform/encoding.h"

#include "reports/template_format.h"
#include "services/res_strings.h"
#include "services/res_table.h"

namespace {

constexpr std::string_view kProductName = "Lumadrex";
constexpr std::string_view kFrenchStringsFile = "strings-fr.txt";

std::atomic<bool> g_frenchTexts{false};

// The compiled-in French table: "number<tab>text" lines (UTF-8), "\n" and "\t" written as two
// characters; lines starting with "#" are comments.
const std::unordered_map<int, std::string>& FrenchStrings() {
  // Parsed once, at the first French lookup: C++ guards the initialisation of a static local
  // against other threads, and the map is only read afterwards.
  static const std::unordered_map<int, std::string> table = [] {
    std::unordered_map<int, std::string> map;
    for (const BuiltInDataFile& file : GetBuiltInDataFiles()) {
      if (file.name != kFrenchStringsFile) continue;
      const std::string_view all(reinterpret_cast<const char*>(file.data), file.size);
      size_t start = 0;
      while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t tab = line.find('\t');
        // A line without a tab, or with nothing before it, is skipped rather than treated as an
        // error.
        if (line.empty() || line[0] == '#' || tab == std::string_view::npos || tab == 0) continue;
        int number = 0;
        bool digits = true;
        for (char c : line.substr(0, tab)) {
          if (c < '0' || c > '9') digits = false;
          else number = number * 10 + (c - '0');
        }
        if (!digits) continue;
        std::string text;
        const std::string_view raw = line.substr(tab + 1);
        for (size_t i = 0; i < raw.size(); ++i) {
          // Only these two escapes are known: any other backslash, or one that ends the line,
          // stays in the text.
          if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'n' || raw[i + 1] == 't')) {
            text += raw[++i] == 'n' ? '\n' : '\t';
          } else {
            text += raw[i];
          }
        }
        // emplace keeps the first text of a number that appears twice.
        map.emplace(number, platform::Utf8ToCp1252(text));
      }
    }
    return map;
  }();
  return table;
}

}  // namespace

void SelectDesignerLanguage(bool french) { g_frenchTexts = french; }

std::string LoadResourceText(int nID, std::string_view defaultText) {
  if (g_frenchTexts) {
    // A number the French table lacks falls through to the built-in text.
    if (const auto it = FrenchStrings().find(nID); it != FrenchStrings().end())
      return ReplaceAllText(it->second, "#PRODUCTNAME#", kProductName);
  }
  // The placeholder never comes back through the product name, so one pass replaces them all.
  return ReplaceAllText(LoadBuiltInResString(nID, defaultText), "#PRODUCTNAME#", kProductName);
}

std::string FormatResourceText(int nID, const char* defaultText, ...) {
  va_list args;
  va_start(args, defaultText);
  std::string text = FormatCheckedText(LoadResourceText(nID, defaultText), defaultText, args);
  va_end(args);
  return text;
}

// Asks the strings, not the flag: with French chosen but 10009 absent from the French table, the
// built-in string decides.
bool IsFrenchResources() { return LoadResourceText(10009, "US") == "FR"; }

std::string DesignerText(std::string_view english, std::string_view french) {
  return std::string(IsFrenchResources() ? french : english);
}
