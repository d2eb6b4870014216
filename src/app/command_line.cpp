/*
 * Turns the program's arguments into a CRimboCommandLine, then decides from it whether the program
 * ends before starting. Parsing is a single pass that reports nothing itself: a wrong switch is
 * only recorded, and GetUsageExit later turns that record into text and an exit status. Both it
 * and the usage text choose French or English by the same resource string, so the error line and
 * the usage below it agree.
 */
#include "app/command_line.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

bool IsWord(std::string_view word, std::string_view expected) {
  return word.size() == expected.size() && StartsWithNoCase(word, expected);
}

}  // namespace

CRimboCommandLine ParseRimboCommandLine(const std::vector<std::string>& args) {
  CRimboCommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A single dash is not a switch: "-help" is taken as a file name.
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (line.strFile.empty()) line.strFile = arg;
      continue;
    }
    const std::string_view word = std::string_view(arg).substr(2);
    if (IsWord(word, "register")) {
      line.bRegister = true;
    } else if (IsWord(word, "help")) {
      line.bHelp = true;
    } else if (StartsWithNoCase(word, "quib") &&
               (word.size() == 4 || word[4] == '=' || word[4] == '/')) {
      // "--quib=a.txt" leaves "=a.txt", then "a.txt"; "--quib/tmp/a" keeps "/tmp/a".
      std::string rest(TrimWhiteSpace(word.substr(4)));
      if (!rest.empty() && rest[0] == '=')
        rest = std::string(TrimWhiteSpace(std::string_view(rest).substr(1)));
      // Advancing i consumes the script's name, so the loop does not also take it as the file to
      // open. The next argument is taken even when it starts with "--"; with none left, bScript is
      // set and strScript stays empty.
      if (rest.empty() && i + 1 < args.size()) rest = std::string(TrimWhiteSpace(args[++i]));
      line.bScript = true;
      line.strScript = rest;
    } else if (word.size() == 1 && std::strchr("cCnNuU", word[0])) {
      line.chMode = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    } else if (word == "1" || word == "2" || word == "9") {
      // Switches of older desktop links that ask nothing.
    } else if (line.strUnknown.empty()) {
      line.strUnknown = arg;
    }
  }
  return line;
}

std::string GetRimboUsage() {
  if (LoadResString(33251, "FR") == "FR")
    return "Usage : rimbo32 [--quib SCRIPT | --register | --help] [FICHIER]\n"
           "Ouvre le fichier de compétition FICHIER, ou initialise une compétition depuis un "
           "paquet d'inscriptions (.spi, zip ou gzip) ; --quib exécute le script et termine "
           "(statut non nul en cas d'erreur) ; --register déclare les types de fichiers du "
           "programme et termine ; --help affiche ce texte. Les données vont dans "
           "$RIMBO_DATA_ROOT (sinon $XDG_DATA_HOME ou ~/.local/share)/Taluvek/Rimbo.\n";
  return "Usage: rimbo32 [--quib SCRIPT | --register | --help] [FILE]\n"
         "Opens the competition file FILE, or initialises a competition from a registration "
         "package (.spi, zip or gzip); --quib runs the script and ends (non-zero status on an "
         "error); --register registers the program's file types and ends; --help shows this "
         "text. Data goes to $RIMBO_DATA_ROOT (else $XDG_DATA_HOME or "
         "~/.local/share)/Taluvek/Rimbo.\n";
}

std::optional<int> GetUsageExit(const CRimboCommandLine& line, std::string& out,
                                std::string& err) {
  // Tested before the help switch, so "--help --foo" gives 2, not 0.
  if (!line.strUnknown.empty()) {
    err = "rimbo32: " + std::string(LoadResString(33251, "FR") == "FR" ? "option inconnue "
                                                                        : "unknown switch ") +
          line.strUnknown + "\n" + GetRimboUsage();
    return 2;
  }
  if (line.bHelp) {
    out = GetRimboUsage();
    return 0;
  }
  // Callers must test for a value, since 0 also means exit.
  return std::nullopt;
}
