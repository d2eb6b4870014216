/*
 * Gives path-taking readers a real file: one temporary folder per process, made on first use, in
 * which each input overwrites the file of the same name.
 */
#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fuzz {

namespace {

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rimbo-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace

const std::string& WorkFolder() {
  static Folder folder;
  return folder.path;
}

std::string WriteInputFile(const uint8_t* data, size_t size, std::string_view name) {
  const std::string path = WorkFolder() + "/" + std::string(name);
  // Truncating drops the tail of a longer earlier input.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

void ClearWorkFolder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(WorkFolder(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace fuzz
