#pragma once

#include <optional>
#include <string>
#include <vector>

// How the designer is started: its switches, its language and its file type in the desktop.

/// The designer's command line. Switches are whole words in any case ("--register", "--ping",
/// "--newfile"); "--" ends them; the first other argument is the template to open.
struct CLumadrexCommandLine {
  bool bRegister = false;  ///< write the file type, then end
  bool bPing = false;      ///< show "Lumadrex has been pinged", then go on
  bool bNewFile = false;   ///< a new empty template, whatever file stands beside it
  std::string strFile;     ///< the template to open (CP1252); empty for none
  std::string strUnknown;  ///< the first switch not understood; empty when all were
};

CLumadrexCommandLine ParseLumadrexCommandLine(const std::vector<std::string>& args);
/// The usage, written on standard error with status 2 for a switch not understood.
std::string GetLumadrexUsage();

/// True when the user's language is French: the first of LC_ALL, LC_MESSAGES and LANG that is
/// set (and not empty) begins with "fr". Only the environment is read; numbers stay "C".
bool IsFrenchUserLanguage(const char* lcAll, const char* lcMessages, const char* lang);
/// The same, from the process's environment.
bool IsFrenchUserLanguage();

/// Writes the template file type ("*.tarn") and the desktop entry that opens it with
/// `programPath`; false when a file cannot be written (the next start tries again).
bool RegisterLumadrexFileTypes(const std::string& programPath);

/// The single-instance requests of a later start: "new" asks for a new empty template.
inline constexpr std::string_view kNewTemplateRequest = "new";
/// The request a later start sends for its command line: "new", "open" with the absolute path
/// of its file, or "popfront".
std::string MakeLumadrexRequest(const CLumadrexCommandLine& line);
