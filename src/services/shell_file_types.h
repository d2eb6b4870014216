#pragma once

#include <string>
#include <string_view>

// The program's file types in the desktop: a desktop entry that opens files with rimbo32 and
// the MIME types of its files, in the user's XDG data folder.

/// $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
std::string GetXdgDataHome();
/// One argument of a desktop entry's Exec line, quoted and escaped as desktop entries want.
std::string QuoteDesktopExecArgument(std::string_view argument);
/// Writes the MIME type of files matching `glob` ("*.zel"); false when it cannot be written.
bool RegisterMimeType(std::string_view mimeType, std::string_view comment, std::string_view glob);
/// A program's desktop entry: "applications/<fileName>" with its name, comment, the program
/// started with " %f" behind it, and the MIME types it opens ("a/b;c/d;").
struct DesktopEntry {
  std::string fileName;
  std::string name;
  std::string comment;
  std::string programPath;
  std::string mimeTypes;
};
/// Writes the desktop entry; false when it cannot be written.
bool WriteDesktopEntry(const DesktopEntry& entry);
/// Registers competition files (".zel") and the desktop entry that opens them and the
/// registration packages with `programPath`; false when a file cannot be written.
bool RegisterShellFileTypes(const std::string& programPath);
