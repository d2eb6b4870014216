#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"

// What the federation's licensee and club files share: the two folders they are looked for in,
// their line-by-line reading, the encoding that may cover a whole file, and their archives.

/// The folders the federation files are looked for in: the common data folder first, then the
/// program folder.
struct FederationFolders {
  std::string common;
  std::string program;
};
/// The common data folder and the program folder of this computer.
FederationFolders GetFederationFolders();

/// A text file read line by line as the federation files were always read: a line ends after its
/// line feed, which it keeps, or once it holds `maxChars` characters (the rest is the next line).
/// A carriage return before the line feed is dropped: files edited on another computer end their
/// lines with both.
class CFederationTextFile {
 public:
  /// Only a regular file opens.
  explicit CFederationTextFile(const std::string& path);
  bool IsOpen() const { return m_open; }
  /// The next line; false at the end of the file.
  [[nodiscard]] bool ReadLine(std::string& line, size_t maxChars);

 private:
  bool Fill();

  platform::FileSource m_source;
  std::vector<char> m_buffer;
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_open = false;
};

/// The line encoding of a licensee or club file: the first line of two or more characters (its
/// line feed counted) that holds nothing but the letters A to Z and the digits up to its line
/// feed makes the whole file encoded, and each later line of two or more characters is decoded.
class CFederationLineDecoder {
 public:
  /// Decodes the line in place when the file is encoded; lines shorter than two characters are
  /// left alone and decide nothing.
  void Decode(std::string& line);
  bool IsEncoded() const { return m_encoded; }

 private:
  bool m_decided = false;
  bool m_encoded = false;
};

/// A federation archive unpacked into a private folder of its own under the owner-only temporary
/// folder. The licensee files hold personal data: the folder and what it holds are deleted with
/// the object, whatever way the reading ends.
class CFederationArchive {
 public:
  CFederationArchive() = default;
  ~CFederationArchive();
  CFederationArchive(const CFederationArchive&) = delete;
  CFederationArchive& operator=(const CFederationArchive&) = delete;

  /// Unpacks the archive's one file with the federation's password: true, and GetFilePath()
  /// names the file; false with the reason in `errorText` (nothing is left behind).
  [[nodiscard]] bool Extract(const std::string& archivePath, std::string& errorText);
  const std::string& GetFilePath() const { return m_file; }
  /// Deletes the unpacked file and its folder now.
  void Remove();

 private:
  std::string m_folder;
  std::string m_file;
};
