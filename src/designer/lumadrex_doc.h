#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/draw_entity_container.h"
#include "platform/files.h"

/// One template open in the designer: its objects, page and background, and the lines of its
/// file that no part of the designer knows, which go back into the file after the objects.
class CLumadrexDoc {
 public:
  explicit CLumadrexDoc(CDrawClipboardHandler* clipboard = nullptr);

  /// A new template: no objects, no background, no history; the page size stays.
  bool OnNewDocument();
  /// Reads a template file; false, and the user told why (missing, unreadable, no template),
  /// when the file cannot be read.
  [[nodiscard]] bool OnOpenDocument(const std::string& path);
  /// What the user is told of a template that did not open: the cause and the path.
  static std::string OpenFailureText(const std::string& path, platform::RegularFileRead read,
                                     int error);
  /// Writes the template through a replacement file: on failure the user is told, the old
  /// file stays whole and the template stays modified.
  [[nodiscard]] bool OnSaveDocument(const std::string& path);

  /// Reads the template's lines (LF or CR LF) with the template's folder; false, and the
  /// template left empty, when the program is asked to end meanwhile.
  bool ReadTemplateText(std::string_view text, const std::string& folder);
  /// The template file: the paper line, the background line, one line per object, then the
  /// lines kept from reading, each ended by CR LF.
  std::string WriteTemplateText() const;

  CDrawEntityContainer& GetContainer() { return m_container; }
  const CDrawEntityContainer& GetContainer() const { return m_container; }
  bool IsModified() const { return m_container.IsModified(); }
  const std::vector<std::string>& GetKeptLines() const { return m_keptLines; }
  const std::string& GetPathName() const { return m_pathName; }

 private:
  CDrawEntityContainer m_container;
  std::vector<std::string> m_keptLines;
  std::string m_pathName;
};
