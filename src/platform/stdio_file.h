#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

// C stdio files for the C libraries that read them (libjpeg), closed by their owner.

namespace platform {

struct StdioFileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

/// Opens a file, named in Windows-1252 text, for reading bytes; null when it cannot be opened.
StdioFile OpenFileForReading(std::string_view path);

/// Size in bytes of an open file, or nothing when the system cannot tell.
std::optional<uint64_t> StdioFileSize(std::FILE* file);

}  // namespace platform
