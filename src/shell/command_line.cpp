/*
 * Reads the arguments in one left-to-right pass into a single result. Switches are matched by
 * prefix without regard to case, so the order of the tests decides which one applies. The first
 * non-empty argument without "--" becomes the file, and later ones are ignored.
 */
#include "shell/command_line.h"

#include <cctype>
#include <string_view>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

CRimboCommandLine ParseRimboCommandLine(const std::vector<std::string>& args) {
  CRimboCommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (line.strFile.empty()) line.strFile = arg;
      continue;
    }
    const std::string_view word = std::string_view(arg).substr(2);
    if (StartsWithNoCase(word, "register")) {
      line.bRegister = true;
    } else if (StartsWithNoCase(word, "quib")) {
      // "--quib=abc" and the pair "--quib", "abc" both give "abc". When nothing is left after the
      // word, the next argument is taken whole, even if it begins with "--", and ++i keeps the
      // loop from reading it again.
      std::string rest = Trim(word.substr(4));
      if (!rest.empty() && rest[0] == '=') rest = Trim(std::string_view(rest).substr(1));
      if (rest.empty() && i + 1 < args.size()) rest = Trim(args[++i]);
      line.bScript = true;
      line.strScript = rest;
    } else if (!word.empty()) {
      // Only the first letter counts, so "--nothing" sets 'N'; the last such switch wins.
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      if (c == 'C' || c == 'N' || c == 'U') line.chMode = c;
    }
  }
  return line;
}
