/*
 * Splits a file's bytes into lines and turns a failed read into a message of at most 255
 * characters. ReadTextFile clears the old message, asks ChooseFile for a name when it has none,
 * reads the bytes in one go and hands them to SplitFileLines. ChooseFile is virtual, so a derived
 * class can supply the name in another way.
 */
#include "reports/text_file.h"

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "ui/services.h"

CTextFile::CTextFile(std::string extension) : m_extension(std::move(extension)) {}

CTextFile::~CTextFile() = default;

std::vector<std::string> SplitFileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    // Only a CR before a real LF goes: "a\r\nb\r" gives "a" and "b\r".
    if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // After an unended last line this is size + 1, which ends the loop.
    start = end + 1;
  }
  return lines;
}

bool CTextFile::ReadTextFile(const std::string& fileName, std::vector<std::string>& lines) {
  ClearError();
  std::string name = fileName;
  if (name.empty() && !ChooseFile(false, name)) return false;
  // Read as bytes: a CR before LF belongs to the line end, any other CR to the text.
  errno = 0;
  std::optional<std::string> bytes = platform::ReadWholeFile(name);
  if (!bytes) {
    // Covers a failure that leaves errno at 0, whose text would not describe an error.
    const int error = errno != 0 ? errno : EIO;
    m_errorText = name + ": " + std::strerror(error);
    if (m_errorText.size() > 255) m_errorText.resize(255);
    return false;
  }
  lines = SplitFileLines(*bytes);
  return true;
}

bool CTextFile::ChooseFile(bool forSaving, std::string& fileName) {
  ui::FileDialogOptions options;
  options.save = forSaving;
  options.defaultExt = m_extension;
  options.overwritePrompt = true;
  if (!m_extension.empty()) {
    options.filter = m_extension + "-files (*." + m_extension + ")|*." + m_extension +
                     "|All Files (*.*)|*.*||";
  }
  std::optional<std::string> chosen = ui::PromptForFile(options);
  if (!chosen) return false;
  fileName = *chosen;
  return true;
}
