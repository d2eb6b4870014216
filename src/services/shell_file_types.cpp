/*
 * Builds two small text files under the user's XDG data folder: a shared-mime-info package that
 * describes a file type, and a desktop entry that names the program to start. Both are put
 * together in Windows-1252 and turned into UTF-8 as a whole just before a shared helper creates
 * the folder and replaces the file. An empty data folder makes either writer return false before
 * it touches the disk.
 */
#include "services/shell_file_types.h"

#include <cstdlib>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "services/paths.h"

namespace {

// Works in one pass over the input, so the ampersand of an entity just added is not escaped again.
// The double quote matters because two of the escaped values end up inside XML attributes.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool WriteTextFile(const std::string& folder, const std::string& name, const std::string& utf8) {
  if (folder.empty() || !MakeDirectoryTree(folder)) return false;
  // The file is UTF-8 text: written as bytes, without the program's text conversion.
  return platform::ReplaceFileAtomically(folder + "/" + name, utf8);
}

}  // namespace

std::string GetXdgDataHome() {
  // A variable that is set but empty counts as not set and falls through to the home folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return platform::SystemTextToCp1252(xdg);
  const std::string home = platform::GetHomeFolder();
  return home.empty() ? home : home + "/.local/share";
}

std::string QuoteDesktopExecArgument(std::string_view argument) {
  // Inside the double quotes '"', '`', '$' and '\' take a backslash; then every backslash of
  // the line is doubled again as the entry's string rules want, and '%' is written "%%".
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      // Four backslashes reach the file for one in the argument: the entry's string rules reduce
      // them to two, and the quoting rules reduce those to one.
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

bool RegisterMimeType(std::string_view mimeType, std::string_view comment, std::string_view glob) {
  std::string name(mimeType);
  // A slash would split the file name into a folder and a name: "application/x-rimbo-zel" is
  // stored as "application-x-rimbo-zel.xml".
  for (char& c : name)
    if (c == '/') c = '-';
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      XmlEscape(mimeType) + "\">\n    <comment>" + XmlEscape(comment) +
      "</comment>\n    <glob pattern=\"" + XmlEscape(glob) +
      "\" case-sensitive=\"false\"/>\n  </mime-type>\n</mime-info>\n";
  const std::string home = GetXdgDataHome();
  if (home.empty()) return false;
  return WriteTextFile(home + "/mime/packages", name + ".xml", platform::Cp1252ToUtf8(xml));
}

bool WriteDesktopEntry(const DesktopEntry& entry) {
  const std::string home = GetXdgDataHome();
  if (home.empty() || entry.programPath.empty()) return false;
  // The field code for the opened file stays outside the quoted program path, because desktop
  // entries do not allow field codes inside a quoted argument.
  const std::string text = "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=" + entry.name + "\n"
                           "Comment=" + entry.comment + "\n"
                           "Exec=" + QuoteDesktopExecArgument(entry.programPath) + " %f\n"
                           "Terminal=false\n"
                           "Categories=Office;\n"
                           "MimeType=" + entry.mimeTypes + "\n";
  return WriteTextFile(home + "/applications", entry.fileName, platform::Cp1252ToUtf8(text));
}

bool RegisterShellFileTypes(const std::string& programPath) {
  const std::string home = GetXdgDataHome();
  if (home.empty() || programPath.empty()) return false;
  // Each result is kept in its own variable, so the desktop entry is still written when the MIME
  // type fails.
  const bool mime = RegisterMimeType("application/x-rimbo-zel", "Course à pied - Rimbo", "*.zel");
  const bool desktop =
      WriteDesktopEntry({"rimbo32.desktop", "Rimbo", "Course à pied - Rimbo", programPath,
                         "application/x-rimbo-zel;application/x-rimbo-spi;"});
  return mime && desktop;
}
