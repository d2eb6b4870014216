#include "model/relays.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/line_scanner.h"
#include "model/reference_lists.h"
#include "platform/files.h"
#include "services/paths.h"

namespace {

// What tells one state of the file from another: an edit within the same second changes the
// nanoseconds or the size, a file put in place of another changes the path.
struct FileStamp {
  std::string path;
  bool exists = false;
  int64_t writeTime = 0;
  int32_t writeTimeNs = 0;
  uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  stamp.path = path;
  if (auto status = platform::GetFileStatus(path)) {
    stamp.exists = true;
    stamp.writeTime = status->writeTime;
    stamp.writeTimeNs = status->writeTimeNs;
    stamp.size = status->size;
  }
  return stamp;
}

struct RelayList {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> members;  // team bib, member bib, in file order
  std::optional<FileStamp> read;                      // the file as it was when read
};

RelayList& Relays() {
  static RelayList list;
  return list;
}

void ReadRelays(RelayList& list, const std::string& path) {
  list.members.clear();
  list.read = StampOf(path);
  std::vector<std::string> lines;
  if (!ReadReferenceFileLines(path, lines)) return;
  for (const std::string& line : lines) {
    if (!line.empty() && (line[0] == '#' || line[0] == ';')) continue;
    CLineScanner scan(line);
    int32_t team = 0, member = 0;
    if (scan.ReadInt(team) && scan.ReadInt(member)) list.members.emplace_back(team, member);
  }
}

// Reads the file again when the list is empty or the file differs in any way from the one
// read, so that an edit counts at the next lookup, even one made in the same second.
void ReloadIfNeeded(RelayList& list) {
  const std::string folder = GetDataFolder();
  if (folder.empty()) return;
  const std::string path = folder + "/relays.txt";
  if (!list.members.empty() && list.read && *list.read == StampOf(path)) return;
  ReadRelays(list, path);
}

}  // namespace

void LoadRelaysFile(const std::string& path) {
  RelayList& list = Relays();
  std::scoped_lock lock(list.mutex);
  ReadRelays(list, path);
}

int32_t GetRelayMemberBib(int32_t teamBib, int32_t member) {
  RelayList& list = Relays();
  std::scoped_lock lock(list.mutex);
  ReloadIfNeeded(list);
  int32_t found = teamBib;
  int32_t index = 0;
  for (const auto& [team, bib] : list.members) {
    if (team != teamBib) continue;
    found = bib;
    if (++index == member) break;
  }
  return found;
}

int32_t ComputeRelayMemberBib(int32_t t, int32_t m, int32_t mode) {
  switch (mode) {
    case 0:
      return t * 10 + m;
    case 1:
      return t * 100 + m;
    case 2:
    case 3:
      return t + m;
    case 4:
      return t + m * 100;
    case 5:
      return t + m * 1000;
    case 6:
      return t + m * 10000;
    case 10:
      return GetRelayMemberBib(t, m);
    default:
      return t;
  }
}

int32_t ComputeRelayTeamBib(int32_t b, int32_t mode) {
  switch (mode) {
    case 0:
      return b / 10;
    case 1:
      return b / 100;
    case 2:
      return b - b % 10;
    case 3:
      return b - b % 100;
    case 4:
      return b % 100;
    case 5:
      return b % 1000;
    case 6:
      return b % 10000;
    case 10:
      return GetRelayTeamBib(b);
    default:
      return b;
  }
}

int32_t GetRelayTeamBib(int32_t memberBib) {
  RelayList& list = Relays();
  std::scoped_lock lock(list.mutex);
  ReloadIfNeeded(list);
  for (const auto& [team, member] : list.members)
    if (member == memberBib) return team;
  return memberBib;
}
