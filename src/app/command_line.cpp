#include "app/command_line.h"

#include <cctype>
#include <string_view>

#include "services/text_utils.h"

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
      std::string rest(TrimWhiteSpace(word.substr(4)));
      if (!rest.empty() && rest[0] == '=')
        rest = std::string(TrimWhiteSpace(std::string_view(rest).substr(1)));
      if (rest.empty() && i + 1 < args.size()) rest = std::string(TrimWhiteSpace(args[++i]));
      line.bScript = true;
      line.strScript = rest;
    } else if (!word.empty()) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      if (c == 'C' || c == 'N' || c == 'U') line.chMode = c;
    }
  }
  return line;
}
