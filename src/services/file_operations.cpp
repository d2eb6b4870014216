#include "services/file_operations.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/globals.h"
#include "services/logging.h"
#include "ui/services.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenFile(std::string_view path, const char* mode) {
  return FilePtr(std::fopen(platform::Cp1252ToUtf8(path).c_str(), mode));
}

}  // namespace

bool DeleteFolderTree(std::string_view folder, bool removeSelf) {
  // A link is removed as a link: what it points to may be anybody's folder.
  if (platform::IsSymbolicLink(folder)) return removeSelf && platform::RemoveFile(folder);
  if (!platform::IsFolder(folder)) return !platform::FileExists(folder);
  bool complete = true;
  for (const platform::DirEntry& e : platform::ListFolderEntries(folder)) {
    std::string path(folder);
    path += '/';
    path += e.name;
    if (e.isFolder) {
      if (e.name.front() != '.') complete = DeleteFolderTree(path, true) && complete;
      continue;
    }
    if (!e.isLink) (void)platform::MakeWritable(path);
    if (!platform::RemoveFile(path)) complete = false;
  }
  if (removeSelf && !platform::RemoveFolder(folder)) complete = false;
  return complete;
}

bool CopyFileContents(std::string_view source, std::string_view target) {
  FilePtr in = OpenFile(source, "rb");
  if (!in) return false;
  // The copy goes beside the target and takes its place only once whole: a failed copy leaves
  // the previous file as it was.
  platform::ReplacementFile out(target);
  if (!out.IsOpen()) return false;
  char buffer[2048];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
    if (n > 0 && !out.Write(std::string_view(buffer, n))) return false;
    if (n < sizeof buffer) break;
  }
  if (std::ferror(in.get())) return false;
  return out.Commit();
}

uint32_t GetFileSizeByName(std::string_view path) {
  auto status = platform::GetFileStatus(path);
  return status ? static_cast<uint32_t>(status->size) : 0;
}

void OpenInNotepad(std::string_view path) { (void)platform::OpenInTextEditor(std::string(path)); }

bool ShellOpen(std::string_view target) {
  const int error = platform::OpenWithDefaultApp(std::string(target));
  if (error == 0) return true;
  const std::string reason = std::generic_category().message(error);
  LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot open %s: xdg-open: %s",
             "Impossible d'ouvrir %s : xdg-open : %s", std::string(target).c_str(), reason.c_str());
  const std::string text =
      (g_bLangFR ? "Impossible d'ouvrir " : "Cannot open ") + std::string(target) +
      (g_bLangFR ? "\n(le programme xdg-open du paquet xdg-utils manque : "
                 : "\n(the program xdg-open of the package xdg-utils is missing: ") +
      reason + ")";
  ui::MessageBox(text, g_strAppTitle, ui::MB_OK | ui::MB_ICONERROR);
  return false;
}

int RunProcessHidden(const std::vector<std::string>& argv, bool wait, int* exitCode) {
  return platform::SpawnProcess(argv, wait, exitCode);
}
