#pragma once

// Registration packages and downloads for the tests, written byte by byte from the formats'
// tables: zip archives of stored entries (testkit/zip_bytes.h) and gzip files of one stored
// deflate block.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "services/temp_files.h"
#include "testkit/testkit.h"
#include "testkit/zip_bytes.h"

namespace fedtest {

using testkit::Crc32;
using testkit::PutU16;
using testkit::PutU32;
using testkit::ZipBytes;
using testkit::ZipEntry;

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
