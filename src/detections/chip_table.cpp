#include "detections/chip_table.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/files.h"

namespace {

std::mutex g_chipLock;
std::map<std::string, int32_t> g_chips;

}  // namespace

bool LoadChipTable(const std::string& path, int mode) {
  (void)mode;
  std::map<std::string, int32_t> chips;
  const auto bytes = platform::ReadWholeFile(path);
  // A table saved as UTF-16 text starts with its byte-order mark: not ANSI.
  const bool wide = bytes && bytes->size() >= 2 &&
                    (((*bytes)[0] == '\xFF' && (*bytes)[1] == '\xFE') ||
                     ((*bytes)[0] == '\xFE' && (*bytes)[1] == '\xFF'));
  if (bytes && !wide) {
    std::istringstream lines(*bytes);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string chip;
      long long bib = 0;
      if (fields >> chip >> bib) chips[chip] = static_cast<int32_t>(bib);
    }
  }
  std::scoped_lock lock(g_chipLock);
  g_chips = std::move(chips);
  return !g_chips.empty();
}

int GetChipTableSize() {
  std::scoped_lock lock(g_chipLock);
  return static_cast<int>(g_chips.size());
}

int32_t FindChipBib(const std::string& chip) {
  std::scoped_lock lock(g_chipLock);
  auto it = g_chips.find(chip);
  return it == g_chips.end() ? -1 : it->second;
}

void FreeChipTable() {
  std::scoped_lock lock(g_chipLock);
  g_chips.clear();
}
