#include "platform/stdio_file.h"

#include <sys/stat.h>

#include <string>

#include "platform/encoding.h"

namespace platform {

StdioFile OpenFileForReading(std::string_view path) {
  const std::string name = Cp1252ToUtf8(path);
  StdioFile file(std::fopen(name.c_str(), "rbe"));
  if (file) {
    // A folder opens on Linux; it is no file to read.
    struct stat st {};
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
      file.reset();
    }
  }
  return file;
}

std::optional<uint64_t> StdioFileSize(std::FILE* file) {
  if (file == nullptr) return std::nullopt;
  const int fd = fileno(file);
  if (fd < 0) {
    // A stream over memory has no descriptor: its end tells its size.
    const off_t at = ftello(file);
    if (at < 0 || fseeko(file, 0, SEEK_END) != 0) return std::nullopt;
    const off_t end = ftello(file);
    if (fseeko(file, at, SEEK_SET) != 0 || end < 0) return std::nullopt;
    return static_cast<uint64_t>(end);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace platform
