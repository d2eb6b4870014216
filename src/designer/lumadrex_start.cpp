/*
 * Turns the designer's arguments into a CLumadrexCommandLine, and that into the one request string
 * a later start hands to the copy already running. Parsing reports nothing itself: a switch it
 * does not know is kept in the result for the caller to judge. The other functions read the
 * language from the environment and write the desktop's file type; no state is kept between calls.
 */
#include "designer/lumadrex_start.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/program_requests.h"
#include "platform/single_instance.h"
#include "services/shell_file_types.h"

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

CLumadrexCommandLine ParseLumadrexCommandLine(const std::vector<std::string>& args) {
  CLumadrexCommandLine line;
  bool switches = true;
  bool haveFile = false;
  for (const std::string& arg : args) {
    if (switches && arg == "--") {
      switches = false;
      continue;
    }
    // A lone "-" is too short for a switch and counts as a file name; after "--", so does
    // "-a.tarn".
    if (switches && arg.size() > 1 && arg[0] == '-') {
      const std::string word = Lower(arg);
      if (word == "--register") {
        line.bRegister = true;
      } else if (word == "--ping") {
        line.bPing = true;
      } else if (word == "--newfile") {
        line.bNewFile = true;
      } else if (line.strUnknown.empty()) {
        line.strUnknown = arg;
      }
      continue;
    }
    // A flag, not strFile, tells that the place is taken: an empty first argument still counts,
    // and later ones are dropped.
    if (!haveFile) {
      line.strFile = arg;
      haveFile = true;
    }
  }
  return line;
}

std::string GetLumadrexUsage() {
  return "Usage: Lumadrex [--register] [--ping] [--newfile] [--] [FILE.tarn]\n"
         "  --register  register the template file type, then end\n"
         "  --ping      show that the program was started\n"
         "  --newfile   open a new empty template\n";
}

bool IsFrenchUserLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    // The first value set decides alone: LC_ALL "en_US" with LANG "fr_FR" gives false.
    if (IsSet(value)) return std::string_view(value).substr(0, 2) == "fr";
  }
  return false;
}

bool IsFrenchUserLanguage() {
  return IsFrenchUserLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                              std::getenv("LANG"));
}

bool RegisterLumadrexFileTypes(const std::string& programPath) {
  if (programPath.empty()) return false;
  // Both writes run before their results are joined, so a failed first one does not skip the
  // second.
  const bool mime = RegisterMimeType("application/x-lumadrex-tarn", "Diploma Lumadrex", "*.tarn");
  const bool desktop = WriteDesktopEntry({"lumadrex.desktop", "Lumadrex", "Diploma Lumadrex",
                                          programPath, "application/x-lumadrex-tarn;"});
  return mime && desktop;
}

std::string MakeLumadrexRequest(const CLumadrexCommandLine& line) {
  if (line.bNewFile) return std::string(kNewTemplateRequest);
  if (line.strFile.empty()) return std::string(platform::kPopFrontRequest);
  // The first copy runs in another folder: it is handed the whole path.
  std::error_code error;
  const std::filesystem::path path =
      std::filesystem::absolute(platform::ToFsPath(line.strFile), error);
  // If the path cannot be made absolute, the name goes out as it was given.
  return platform::MakeOpenFileRequest(error ? line.strFile : platform::FromFsPath(path));
}
