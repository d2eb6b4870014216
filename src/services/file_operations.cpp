#include "services/file_operations.h"

#include <cstdio>
#include <memory>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"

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
  for (const platform::DirEntry& e : platform::ListFolder(folder, "*")) {
    std::string path(folder);
    path += '/';
    path += e.name;
    if (!e.isFolder) {
      if (platform::MakeWritable(path)) (void)platform::RemoveFile(path);
    } else if (e.name.front() != '.') {
      DeleteFolderTree(path, true);
    }
  }
  if (removeSelf) (void)platform::RemoveFolder(folder);
  return true;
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

void ShellOpen(std::string_view target) { (void)platform::OpenWithDefaultApp(std::string(target)); }

int RunProcessHidden(const std::vector<std::string>& argv, bool wait, int* exitCode) {
  return platform::SpawnProcess(argv, wait, exitCode);
}
