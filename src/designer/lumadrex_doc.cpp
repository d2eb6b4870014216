#include "designer/lumadrex_doc.h"

#include <cerrno>
#include <system_error>

#include "designer/lumadrex_texts.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "reports/template_format.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// Far more than any template: a file beyond it is no template.
constexpr uint64_t kMaxTemplateBytes = 64u << 20;
// Lines read between two looks at whether the program is asked to end.
constexpr size_t kLinesBetweenEndChecks = 1024;

bool IsBlankLine(std::string_view line) { return TrimTemplateText(line).empty(); }

}  // namespace

CLumadrexDoc::CLumadrexDoc(CDrawClipboardHandler* clipboard) : m_container(clipboard) {}

bool CLumadrexDoc::OnNewDocument() {
  m_container.ClearTemplate();
  m_keptLines.clear();
  m_pathName.clear();
  return true;
}

bool CLumadrexDoc::ReadTemplateText(std::string_view text, const std::string& folder) {
  m_container.ClearTemplate();
  m_keptLines.clear();
  size_t start = 0;
  for (size_t lines = 1; start < text.size(); ++lines) {
    // A template of many objects takes long to read: a program asked to end leaves it.
    if (lines % kLinesBetweenEndChecks == 0 && ui::IsClosingForQuestions()) {
      m_container.ClearTemplate();
      m_keptLines.clear();
      m_container.SetModified(false);
      return false;
    }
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
  return true;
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

std::string CLumadrexDoc::OpenFailureText(const std::string& path, platform::RegularFileRead read,
                                          int error) {
  switch (read) {
    // Read whole yet no text (a template never holds a NUL byte), a folder, a device, or larger
    // than any template.
    case platform::RegularFileRead::kDone:
    case platform::RegularFileRead::kNotRegular:
    case platform::RegularFileRead::kTooLarge:
      return DesignerText("The file is not a template:\n\t", "Le fichier n'est pas un modèle :\n\t") +
             path;
    case platform::RegularFileRead::kCannotOpen:
      if (error == ENOENT || error == ENOTDIR)
        return DesignerText("The file does not exist:\n\t", "Le fichier n'existe pas :\n\t") + path;
      break;
    case platform::RegularFileRead::kReadError:
      break;
  }
  return DesignerText("The file could not be read:\n\t", "Le fichier n'a pas pu être lu :\n\t") +
         path + "\n" + platform::Utf8ToCp1252(std::generic_category().message(error));
}

bool CLumadrexDoc::OnOpenDocument(const std::string& path) {
  std::string bytes;
  errno = 0;
  const platform::RegularFileRead read = platform::ReadRegularFile(path, kMaxTemplateBytes, bytes);
  const int error = errno;
  if (read != platform::RegularFileRead::kDone || bytes.find('\0') != std::string::npos) {
    ui::MessageBox(OpenFailureText(path, read, error), "Lumadrex",
                   ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  }
  if (!ReadTemplateText(bytes, TemplateFolderPart(path))) return false;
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
