#include "designer/lumadrex_doc.h"

#include <system_error>

#include "designer/lumadrex_texts.h"
#include "platform/files.h"
#include "reports/template_format.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// Far more than any template: a file beyond it is no template.
constexpr uint64_t kMaxTemplateBytes = 64u << 20;

bool IsBlankLine(std::string_view line) { return TrimTemplateText(line).empty(); }

}  // namespace

CLumadrexDoc::CLumadrexDoc(CDrawClipboardHandler* clipboard) : m_container(clipboard) {}

bool CLumadrexDoc::OnNewDocument() {
  m_container.ClearTemplate();
  m_keptLines.clear();
  m_pathName.clear();
  return true;
}

void CLumadrexDoc::ReadTemplateText(std::string_view text, const std::string& folder) {
  m_container.ClearTemplate();
  m_keptLines.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (m_container.ReadPageLine(folder, line)) continue;
    if (std::unique_ptr<CDrawEntity> object = CDrawEntity::ReadLine(folder, line)) {
      NoteGroupNumber(object->GetGroup());
      m_container.AddObject(std::move(object));
      continue;
    }
    // A line of a later designer, or one mended by hand: it goes back into the file as it was.
    if (!IsBlankLine(line)) m_keptLines.emplace_back(line);
  }
  m_container.SetModified(false);
}

std::string CLumadrexDoc::WriteTemplateText() const {
  std::string text = m_container.FormatPaperLine() + "\r\n";
  if (!m_container.GetBackgroundPath().empty()) {
    text += FormatBackgroundLine(m_container.GetBackgroundPath()) + "\r\n";
  }
  for (int32_t i = 0; i < m_container.GetObjectCount(); ++i) {
    text += m_container.GetObjectAt(i)->WriteLine() + "\r\n";
  }
  for (const std::string& line : m_keptLines) text += line + "\r\n";
  return text;
}

bool CLumadrexDoc::OnOpenDocument(const std::string& path) {
  std::string bytes;
  if (platform::ReadRegularFile(path, kMaxTemplateBytes, bytes) !=
      platform::RegularFileRead::kDone) {
    ui::MessageBox(FormatResourceText(10000,
                                      "The file %s could not be loaded, perhaps an unsupported "
                                      "format?",
                                      path.c_str()),
                   "Lumadrex", ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  }
  ReadTemplateText(bytes, TemplateFolderPart(path));
  m_pathName = path;
  return true;
}

bool CLumadrexDoc::OnSaveDocument(const std::string& path) {
  std::error_code error;
  if (!platform::ReplaceFileAtomically(path, WriteTemplateText(), &error)) {
    ui::MessageBox(DesignerText("The template could not be saved:\n\t",
                                "Le modèle n'a pas pu être enregistré :\n\t") +
                       path + "\n" + error.message(),
                   "Lumadrex", ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  }
  m_container.SetModified(false);
  m_pathName = path;
  return true;
}
