#include "operations/watched_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "detections/detection_import.h"
#include "document/document_host.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/system_text.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/sounds.h"
#include "services/text_encoding.h"

std::atomic<bool> g_bImportBgDetSoundActive{true};
std::atomic<bool> g_bImportBgRegSoundActive{true};

namespace {

constexpr const char* kWorkSuffix = ".work";

struct KindValues {
  const char* enabledSection;
  const char* pattern;
  const char* lockName;
  const char* computerKey;
  const char* extension;  // of the backup-folder error
};

KindValues ValuesOf(WatchedFolderKind kind) {
  if (kind == WatchedFolderKind::Detections)
    return {"ImportBgDetEnabledFolders", "*.doz", "TIMER_IMPORT_DET_FILE",
            "ImportBgDet.BActiveOnComputer", "DOZ"};
  return {"ImportBgRegEnabledFolders", "*.txt", "TIMER_IMPORT_REG_FILE",
          "ImportBgReg.BActiveOnComputer", "TXT"};
}

int64_t ClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             platform::GetClock().Now().time_since_epoch())
      .count();
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') c = static_cast<char>(u - 'A' + 'a');
  }
  return out;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == Lower(end);
}

// Moves a file to a name that must not exist: a file already there is never replaced. False
// when the source is gone, the target is taken or the move fails.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  const std::string source = platform::ToFsPath(from).string();
  const std::string target = platform::ToFsPath(to).string();
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails on a taken name as well.
  if (::link(source.c_str(), target.c_str()) == 0) {
    if (::unlink(source.c_str()) == 0) return true;
    ::unlink(target.c_str());
    return false;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EXDEV) return false;
  if (platform::FileExists(to)) return false;
  return std::rename(source.c_str(), target.c_str()) == 0;
}

std::string FormatBackupName(const std::string& folder, const std::string& stamp, int32_t number,
                             int32_t copy, const std::string& name) {
  char numberText[32];
  if (copy <= 1)
    std::snprintf(numberText, sizeof numberText, "%02d", static_cast<int>(number));
  else
    std::snprintf(numberText, sizeof numberText, "%02d-%d", static_cast<int>(number),
                  static_cast<int>(copy));
  return folder + "/" + stamp + "-" + numberText + "_" + name;
}

// What the backup name adds to a file's name, its copy number at the most.
size_t BackupNameRoom(const std::string& stamp, int32_t number) {
  return FormatBackupName({}, stamp, number, 999, {}).size() - 1;  // without the "/"
}

// Puts the ".work" file in the backup folder under a name of its own; the name it got, empty
// when it stays where it is.
std::string MoveToBackup(const std::string& work, const std::string& backupFolder,
                         const std::string& stamp, int32_t number, const std::string& name,
                         const char* extension) {
  if (!MakeDirectoryTree(backupFolder) || !platform::IsFolder(backupFolder)) {
    if (std::string_view(extension) == "DOZ")
      LogMessage(LOG_WINDOW | LOG_ERROR,
                 "Could not create directory %s to backup imported DOZ files",
                 "Erreur de création du répertoire %s pour la sauvegarde des fichiers DOZ importés",
                 backupFolder.c_str());
    else
      LogMessage(LOG_WINDOW | LOG_ERROR,
                 "Could not create directory %s to backup imported TXT files",
                 "Erreur de création du répertoire %s pour la sauvegarde des fichiers TXT importés",
                 backupFolder.c_str());
    return {};
  }
  // A clock set back, or a name that came twice, never overwrites an earlier backup.
  for (int32_t copy = 1; copy < 1000; ++copy) {
    const std::string target = FormatBackupName(backupFolder, stamp, number, copy, name);
    if (MoveNoReplace(work, target)) return GetFileNamePart(target);
    if (!platform::FileExists(target) || !platform::FileExists(work)) break;
  }
  LogMessage(LOG_WINDOW | LOG_ERROR, "Could not move %s to %s", "Impossible de déplacer %s vers %s",
             work.c_str(), backupFolder.c_str());
  return {};
}

}  // namespace

size_t WatchedFolderNameRoom() {
  return std::max(std::string_view(kWorkSuffix).size(), BackupNameRoom("00000000-000000", 999999));
}

std::string NormalizeWatchedFolder(std::string_view folder) {
  std::string out = platform::NormalizeSeparators(folder);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string WatchedFolderLockName(WatchedFolderKind kind, const std::string& folder) {
  char name[64];
  std::snprintf(name, sizeof name, "RimboWatchedFolder-%s-%zx", ValuesOf(kind).extension,
                std::hash<std::string>{}(NormalizeWatchedFolder(folder)));
  return name;
}

bool EnableWatchedFolder(WatchedFolderKind kind, const std::string& folder) {
  const std::string normal = NormalizeWatchedFolder(folder);
  if (normal.empty()) return false;
  if (IsWatchedFolderEnabled(kind, normal)) return true;
  const char* section = ValuesOf(kind).enabledSection;
  // One key per folder, "Path1", "Path2"... in the order they were confirmed.
  for (int32_t n = 1;; ++n) {
    const std::string key = "Path" + std::to_string(n);
    if (GetSettingString(section, key, "").empty()) return WriteSettingString(section, key, normal);
  }
}

bool IsWatchedFolderEnabled(WatchedFolderKind kind, const std::string& folder) {
  const std::string normal = NormalizeWatchedFolder(folder);
  if (normal.empty()) return false;
  const char* section = ValuesOf(kind).enabledSection;
  for (int32_t n = 1;; ++n) {
    const std::string value = GetSettingString(section, "Path" + std::to_string(n), "");
    if (value.empty()) return false;
    if (value == normal) return true;
  }
}

struct CWatchedFolderPass::Candidate {
  std::string name;  // without ".work"
  std::string path;  // where the file is now
  bool importedAlready = false;  // only its move to "processed" is left
};

bool CWatchedFolderPass::IsStable(const std::string& path, uint64_t size, int64_t writeNs,
                                  int64_t nowMs) {
  auto [it, inserted] = m_seen.try_emplace(path, Seen{size, writeNs, nowMs});
  Seen& seen = it->second;
  if (!inserted && (seen.size != size || seen.writeNs != writeNs || seen.sinceMs > nowMs))
    seen = Seen{size, writeNs, nowMs};
  // Any write moves the modification time: untouched for 2 s by the clock, or seen the same
  // for 2 s (a share whose clock runs ahead).
  const bool quietByTime = writeNs / 1000000 <= nowMs - kStableMs;
  return quietByTime || nowMs - seen.sinceMs >= kStableMs;
}

std::vector<CWatchedFolderPass::Candidate> CWatchedFolderPass::ListCandidates(
    const std::string& folder, int64_t nowMs) {
  const KindValues values = ValuesOf(m_kind);
  std::vector<Candidate> list;
  std::set<std::string> present;
  // ".work" files: those this object imported wait for their move only; any other was left by
  // a pass that never ended (passes never overlap) and is taken again, under its name when
  // that is free.
  for (const platform::DirEntry& entry :
       platform::ListFolder(folder, std::string(values.pattern) + kWorkSuffix)) {
    if (entry.isFolder) continue;
    const std::string path = folder + "/" + entry.name;
    const std::string name = entry.name.substr(0, entry.name.size() - 5);
    present.insert(path);
    if (m_imported.count(path) != 0) {
      list.push_back({name, path, true});
      continue;
    }
    const std::string original = folder + "/" + name;
    LogMessage(LOG_WINDOW | LOG_WARNING, "File %s left by an interrupted import is taken again",
               "Le fichier %s laissé par un import interrompu est repris", path.c_str());
    if (MoveNoReplace(path, original)) continue;  // listed below under its name
    list.push_back({name, path, false});
  }
  // Imported files whose ".work" went away meanwhile are forgotten.
  for (auto it = m_imported.begin(); it != m_imported.end();)
    it = present.count(*it) != 0 ? std::next(it) : m_imported.erase(it);

  std::set<std::string> listed;
  for (const platform::DirEntry& entry : platform::ListFolder(folder, values.pattern)) {
    if (entry.isFolder) continue;
    const std::string path = folder + "/" + entry.name;
    listed.insert(path);
    const int64_t writeNs = entry.writeTime * 1000000000LL + entry.writeTimeNs;
    if (!IsStable(path, entry.size, writeNs, nowMs)) continue;  // still arriving
    list.push_back({entry.name, path, false});
  }
  for (auto it = m_seen.begin(); it != m_seen.end();)
    it = listed.count(it->first) != 0 ? std::next(it) : m_seen.erase(it);
  // By name without regard to case.
  std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
    const std::string la = Lower(a.name), lb = Lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  return list;
}

std::vector<WatchedFileResult> CWatchedFolderPass::Run(CRimboDoc& doc) {
  const KindValues values = ValuesOf(m_kind);
  const bool detections = m_kind == WatchedFolderKind::Detections;
  const bool computer =
      detections ? g_bImportBgDetActiveOnComputer.load() : g_bImportBgRegActiveOnComputer.load();
  // The arrivals repair holds the lock on this thread: files wait for the next pass after it.
  if (!computer || IsArrivalsRepairRunning()) return {};
  bool active = false;
  std::string folder;
  {
    CDocLocker lock(values.lockName);
    active = (detections ? doc.m_bBgImportDetActive : doc.m_bBgImportRegActive) != 0;
    folder = detections ? doc.m_strBgImportDetFolder : doc.m_strBgImportRegFolder;
  }
  if (!active) return {};
  folder = NormalizeWatchedFolder(folder);
  if (folder.empty()) return {};
  // A folder of a file made on Windows ("C:\...") would be taken relative to the working
  // folder: only a full path is polled.
  if (folder.front() != '/') {
    if (m_refused.insert(folder).second)
      LogMessage(LOG_WINDOW | LOG_WARNING, "The watched folder %s is not a full path: not polled",
                 "Le répertoire surveillé %s n'est pas un chemin complet : non surveillé",
                 folder.c_str());
    return {};
  }
  if (!IsWatchedFolderEnabled(m_kind, folder)) {
    if (m_refused.insert(folder).second) {
      const std::string line = LogMessage(
          LOG_WINDOW | LOG_WARNING,
          "The watched folder %s is not enabled on this computer: confirm it in the background "
          "import settings",
          "Le répertoire surveillé %s n'est pas activé sur cet ordinateur : confirmez-le dans le "
          "paramétrage de l'import en tâche de fond",
          folder.c_str());
      if (doc.GetWindows()) doc.GetWindows()->SetStatusText(line);
    }
    return {};
  }
  m_refused.erase(folder);
  // Another instance of the program on this computer may be passing over the same folder: its
  // ".work" files are not left-overs. The pass waits for the next tick.
  platform::NamedMutex instances(WatchedFolderLockName(m_kind, folder));
  if (!instances.IsValid() || !instances.Lock(0)) return {};
  struct Release {
    platform::NamedMutex& mutex;
    ~Release() { mutex.Unlock(); }
  } release{instances};
  const std::string backupFolder = folder + "/processed";
  const std::vector<Candidate> list = ListCandidates(folder, ClockMs());
  const std::string stamp = GetCurrentDateText() + "-" + GetCurrentTimeText();

  std::vector<WatchedFileResult> results;
  int32_t number = 0;
  for (const Candidate& file : list) {
    ++number;
    WatchedFileResult done;
    done.name = file.name;
    if (file.importedAlready) {
      done.backup = MoveToBackup(file.path, backupFolder, stamp, number, file.name,
                                 values.extension);
      if (!done.backup.empty()) m_imported.erase(file.path);
      results.push_back(std::move(done));
      continue;
    }
    const std::string original = folder + "/" + file.name;
    std::string work = file.path;
    if (!EndsWithNoCase(work, kWorkSuffix)) {
      work = file.path + kWorkSuffix;
      const bool fits = platform::FileNameFits(
          file.name, std::max(std::string_view(kWorkSuffix).size(), BackupNameRoom(stamp, number)));
      if (!fits || !MoveNoReplace(file.path, work)) {
        const int error = errno;
        // Moved away by another program since the listing: nothing is left behind. Still
        // there, it cannot be taken: the log says so once, with its name.
        if (platform::FileExists(file.path) && m_untaken.insert(file.path).second) {
          const std::string why = !fits ? std::string(g_bLangFR ? "nom trop long" : "name too long")
                                        : platform::SystemTextToCp1252(std::strerror(error));
          LogMessage(LOG_WINDOW | LOG_ERROR, "The watched-folder file %s cannot be taken (%s)",
                     "Le fichier %s du répertoire surveillé ne peut pas être pris (%s)",
                     file.path.c_str(), why.c_str());
        }
        continue;
      }
    }
    m_untaken.erase(file.path);
    m_seen.erase(file.path);
    // The arrival is heard once the file is the pass's.
    if (detections ? g_bImportBgDetSoundActive.load() : g_bImportBgRegSoundActive.load())
      PlayWaveResource(315);
    if (detections) {
      done.result = doc.ImportDetectionFile(work, true);
      if (done.result < 0) {
        // Another import runs, or the file is gone: taken again by a later pass.
        // A new file of that name came meanwhile: the ".work" one is taken as left over.
        static_cast<void>(MoveNoReplace(work, original));
        results.push_back(std::move(done));
        continue;
      }
    } else {
      // The runner import reads its file under the lock; the detection import above takes the
      // lock itself once its file is read.
      CDocLocker lock(values.lockName);
      BeginImportLog("Import-Runners");
      LogMessage(LOG_WINDOW | LOG_IMPORT, "Import runner file %s",
                 "Import du fichier de coureurs %s", original.c_str());
      done.result = doc.ImportRunnersFromText(work, false, true);
      if (!GetImportLogFile().empty()) EndImportLog();
      if (done.result < 0) {
        // Nobody watches the screen: the log window and the status line say it.
        const std::string line =
            LogMessage(LOG_WINDOW | LOG_ERROR,
                       "The runner file %s could not be imported (see the log); it goes to %s",
                       "Le fichier de coureurs %s n'a pas pu être importé (voir le journal) ; il "
                       "est rangé dans %s",
                       original.c_str(), backupFolder.c_str());
        if (doc.GetWindows()) doc.GetWindows()->SetStatusText(line);
      }
    }
    done.backup = MoveToBackup(work, backupFolder, stamp, number, file.name, values.extension);
    if (done.backup.empty() && platform::FileExists(work)) m_imported.insert(work);
    results.push_back(std::move(done));
  }
  // A file no longer listed is told again should it come back and fail again.
  if (!m_untaken.empty()) {
    std::set<std::string_view> listed;
    for (const Candidate& file : list) listed.insert(file.path);
    std::erase_if(m_untaken, [&listed](const std::string& path) { return !listed.contains(path); });
  }
  return results;
}
