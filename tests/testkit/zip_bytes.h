#pragma once

// Zip archives for the tests, written byte by byte from the format's tables: stored entries
// (local headers, central directory, end record), so that a test holds exactly the bytes a
// writer of another system would put there (a name flagged as UTF-8, a name in its code page).

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

inline void PutU16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}
inline uint32_t Crc32(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

/// The general-purpose flag that says the entry's name is UTF-8; without it the name is in the
/// writer's code page.
inline constexpr uint32_t kZipUtf8Name = 1u << 11;

/// One entry of a zip archive: its name as the bytes to store. A name ending in "/" is a folder;
/// `unixMode` set (a made-by of Unix) gives it a file type, a link with S_IFLNK; `flags` is the
/// general-purpose flag of both headers.
struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t unixMode = 0;
  uint32_t flags = 0;
};

/// A zip archive of stored entries, in the order given.
inline std::string ZipBytes(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string central;
  const uint32_t dosTime = (12u << 11);
  const uint32_t dosDate = ((2026u - 1980u) << 9) | (4u << 5) | 12u;
  for (const ZipEntry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(e.data);
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    PutU32(out, 0x04034b50);
    PutU16(out, 20);  // version needed
    PutU16(out, e.flags);
    PutU16(out, 0);  // stored
    PutU16(out, dosTime);
    PutU16(out, dosDate);
    PutU32(out, crc);
    PutU32(out, size);
    PutU32(out, size);
    PutU16(out, static_cast<uint32_t>(e.name.size()));
    PutU16(out, 0);
    out += e.name;
    out += e.data;

    PutU32(central, 0x02014b50);
    PutU16(central, e.unixMode != 0 ? (3u << 8) | 20u : 20u);  // made by: Unix or MS-DOS
    PutU16(central, 20);
    PutU16(central, e.flags);
    PutU16(central, 0);
    PutU16(central, dosTime);
    PutU16(central, dosDate);
    PutU32(central, crc);
    PutU32(central, size);
    PutU32(central, size);
    PutU16(central, static_cast<uint32_t>(e.name.size()));
    PutU16(central, 0);  // extra
    PutU16(central, 0);  // comment
    PutU16(central, 0);  // disk
    PutU16(central, 0);  // internal attributes
    PutU32(central, e.unixMode << 16);
    PutU32(central, offset);
    central += e.name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  PutU32(out, 0x06054b50);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, static_cast<uint32_t>(entries.size()));
  PutU16(out, static_cast<uint32_t>(entries.size()));
  PutU32(out, static_cast<uint32_t>(central.size()));
  PutU32(out, centralOffset);
  PutU16(out, 0);
  return out;
}

}  // namespace testkit
