#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CRimboDoc;

// The watched folders of the competition: detection files ("*.doz") and runner files ("*.txt")
// dropped there (by the background downloads or by hand) are imported without anybody at the
// screen. A file taken gets ".work" appended while it is imported, then goes to the sub-folder
// "processed" under a name that tells when and in which order it was taken.

enum class WatchedFolderKind { Detections, Runners };

/// The sound before each file of a pass (on when the program starts; the background import
/// settings change it).
extern std::atomic<bool> g_bImportBgDetSoundActive;
extern std::atomic<bool> g_bImportBgRegSoundActive;

/// A folder as the passes compare and use it: separators made "/", trailing ones removed.
std::string NormalizeWatchedFolder(std::string_view folder);

/// The computer-wide mutex a pass holds over a folder, so that two instances of the program
/// never pass over the same folder at once.
std::string WatchedFolderLockName(WatchedFolderKind kind, const std::string& folder);

/// A competition file names its watched folders from the computer where they were set: a pass
/// moves every matching file out of them, so a folder is polled here only once it was confirmed
/// on this computer (by the background import settings). Every folder confirmed is kept, so
/// that several competitions each keep theirs. False when the settings file could not take it.
[[nodiscard]] bool EnableWatchedFolder(WatchedFolderKind kind, const std::string& folder);
/// True when the folder was confirmed on this computer.
bool IsWatchedFolderEnabled(WatchedFolderKind kind, const std::string& folder);

/// The most a pass adds to a file's name (the ".work" name, the backup name's time stamp and
/// numbers, for up to 999,999 files in a pass): a file whose name does not fit the file system
/// with that much more is never taken, and nothing fetches such a file into a watched folder.
size_t WatchedFolderNameRoom();

/// A file seen by a pass and what became of it (the pass's report, for the log and the tests).
struct WatchedFileResult {
  std::string name;    ///< the file's name without folder
  int32_t result = 0;  ///< what the import returned
  std::string backup;  ///< the name it got in "processed"; empty when it stays in the folder
};

/// The passes over one kind of watched folder. Run on the user-interface thread, never inside
/// the competition lock (each file takes it); passes never overlap. The object remembers what
/// the passes saw: the size and time of files that may still be arriving, and the ".work" files
/// it imported but could not put away (they are not imported again).
class CWatchedFolderPass {
 public:
  explicit CWatchedFolderPass(WatchedFolderKind kind) : m_kind(kind) {}

  /// A file is taken once its size and modification time have not changed for that long.
  static constexpr int64_t kStableMs = 2000;

  /// One pass over the competition's folder of this kind: nothing unless this computer and the
  /// competition have the import on and the folder was confirmed here. Returns the files taken.
  std::vector<WatchedFileResult> Run(CRimboDoc& doc);

 private:
  struct Seen {
    uint64_t size = 0;
    int64_t writeNs = 0;
    int64_t sinceMs = 0;  // clock reading when this size and time were first seen
  };
  struct Candidate;
  bool IsStable(const std::string& path, uint64_t size, int64_t writeNs, int64_t nowMs);
  std::vector<Candidate> ListCandidates(const std::string& folder, int64_t nowMs);

  WatchedFolderKind m_kind;
  std::map<std::string, Seen> m_seen;
  std::set<std::string> m_imported;  // ".work" files imported whose move to "processed" failed
  std::set<std::string> m_refused;   // folders not confirmed here, told once
  std::set<std::string> m_untaken;   // files that could not be taken, told once
};
