#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Reads a text file into its lines and keeps a readable message when it cannot. Without a
/// file name it asks the user for one.
class CTextFile {
 public:
  /// `extension` without the dot; it only filters the file chooser ("" for none).
  explicit CTextFile(std::string extension = {});
  virtual ~CTextFile();
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  /// Replaces `lines` with the file's lines, without their line ends (LF, or CR LF); empty
  /// lines kept, a last line without an end read too. False when the chooser was cancelled
  /// (error text empty) or the file could not be opened (error text set, `lines` unchanged).
  [[nodiscard]] bool ReadTextFile(const std::string& fileName, std::vector<std::string>& lines);
  /// The file chooser, for opening or for saving; true with the chosen full path in `fileName`.
  virtual bool ChooseFile(bool forSaving, std::string& fileName);

  const std::string& GetErrorMessage() const { return m_errorText; }
  const std::string& GetExtension() const { return m_extension; }

 protected:
  void ClearError() { m_errorText.clear(); }

 private:
  std::string m_errorText;
  std::string m_extension;
};

/// The lines of a text: split at LF, a CR before it dropped, no empty line after a final LF.
std::vector<std::string> SplitFileLines(std::string_view bytes);
