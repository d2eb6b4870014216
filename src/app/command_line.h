#pragma once

#include <string>
#include <vector>

/// What the command line asks of rimbo32. Switches start with "--" (a Linux path starts with
/// "/"): "--register", "--quib FILE" (or "--quibFILE"), the obsolete modes "--c", "--n",
/// "--u" (any case); any other argument is the file to open (the first one counts).
struct CRimboCommandLine {
  bool bRegister = false;
  bool bScript = false;
  std::string strScript;
  char chMode = 0;  ///< 'C' timing, 'N' arrivals, 'U' exit lanes; 0 none
  std::string strFile;
};

CRimboCommandLine ParseRimboCommandLine(const std::vector<std::string>& args);
