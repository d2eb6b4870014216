#pragma once

// Registration packages and downloads for the tests, written byte by byte from the formats'
// tables: zip archives of stored entries (local headers, central directory, end record) and gzip
// files of one stored deflate block.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "services/temp_files.h"
#include "testkit/testkit.h"

namespace fedtest {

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

/// One entry of a zip archive. A name ending in "/" is a folder; `unixMode` set (a made-by of
/// Unix) gives it a file type, a link with S_IFLNK.
struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t unixMode = 0;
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
    PutU16(out, 0);   // flags
    PutU16(out, 0);   // stored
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
    PutU16(central, 0);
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

/// A gzip file holding `data` (at most 65535 bytes) in one stored block.
inline std::string GzipBytes(const std::string& data) {
  std::string out = {'\x1f', '\x8b', '\x08', '\x00', 0, 0, 0, 0, '\x00', '\x03'};
  out += '\x01';  // last block, stored
  PutU16(out, static_cast<uint32_t>(data.size()));
  PutU16(out, static_cast<uint32_t>(~data.size() & 0xFFFF));
  out += data;
  PutU32(out, Crc32(data));
  PutU32(out, static_cast<uint32_t>(data.size()));
  return out;
}

/// A test program's own system temporary folder ($TMPDIR) for its whole run, made before the
/// first test: the work folders a test looks for are then never those of another test program
/// running beside it. One static instance a program.
class ProgramTempFolder {
 public:
  ProgramTempFolder() : m_env("TMPDIR", m_dir.Path().string()) {}

 private:
  testkit::TempDir m_dir;
  testkit::ScopedEnv m_env;
};

/// Folders the package reader and the fetch made in the owner-only temporary folder and left.
inline std::vector<std::string> LeftWorkFolders() {
  std::vector<std::string> left;
  const std::filesystem::path base(GetTempBaseFolder());
  if (!std::filesystem::exists(base)) return left;
  for (const auto& entry : std::filesystem::directory_iterator(base))
    if (entry.path().filename().string().starts_with("tktmpzip")) left.push_back(entry.path());
  return left;
}

/// The main window as the package and the fetch see it: the race selector, the status line and
/// the view's refills.
class SpiWindows : public IDocumentWindows {
 public:
  bool HasMainView() const override { return true; }
  int32_t GetViewType() const override { return viewType; }
  void RefreshView(bool noRecompute) override {
    calls.push_back(noRecompute ? "refresh-norank" : "refresh");
  }
  void RefillList(int32_t type) override {
    viewType = type;
    calls.push_back("refill " + std::to_string(type));
  }
  bool HasRaceSelector() const override { return true; }
  void AddRaceToSelector(const RaceSelectorItem& item) override {
    selector.push_back(item);
    ++selectorFills;
  }
  // The races of the box, its first item ("all races") left out.
  void FillRaceSelector(const std::vector<RaceSelectorItem>& items, int32_t) override {
    selector.clear();
    for (const RaceSelectorItem& item : items)
      if (item.race != nullptr) selector.push_back(item);
    ++selectorFills;
  }
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }

  int32_t viewType = 0;
  std::vector<std::string> calls;
  std::vector<RaceSelectorItem> selector;
  // How often the box was filled again or given a race.
  int32_t selectorFills = 0;
  std::vector<std::string> statuses;
};

}  // namespace fedtest
