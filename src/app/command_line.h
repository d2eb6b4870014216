#pragma once

#include <optional>
#include <string>
#include <vector>

/// What the command line asks of rimbo32. Switches start with "--" (a Linux path starts with
/// "/") and are whole words, in any case: "--register", "--quib FILE" (or "--quib=FILE", or the
/// path joined to the word when it begins with "/"), "--help", the obsolete modes "--c", "--n",
/// "--u", and "--1", "--2", "--9", which ask nothing. Any other argument is the file to open
/// (the first one counts). Any other switch is an error.
struct CRimboCommandLine {
  bool bRegister = false;
  bool bScript = false;
  std::string strScript;
  char chMode = 0;  ///< 'C' timing, 'N' arrivals, 'U' exit lanes; 0 none
  std::string strFile;
  bool bHelp = false;        ///< "--help": the usage, and nothing else
  std::string strUnknown;    ///< the first switch that is none of the above
};

CRimboCommandLine ParseRimboCommandLine(const std::vector<std::string>& args);
/// The one-paragraph usage printed for "--help" and after a wrong switch (language of the
/// program).
std::string GetRimboUsage();
/// When the command line asks for the usage or holds a wrong switch: the program's exit status
/// (0 for "--help", 2 for a wrong switch) with what goes to standard output and to standard
/// error; nothing when the program starts.
std::optional<int> GetUsageExit(const CRimboCommandLine& line, std::string& out,
                                std::string& err);
