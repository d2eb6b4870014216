#include "operations/background_import_threads.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "detections/detection_files.h"
#include "document/rimbo_doc.h"
#include "federation/ftp_servers.h"
#include "federation/ftp_transfer.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/sounds.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;

// Where a download lands before it is whole: a name no pass takes.
constexpr const char* kLandingSuffix = ".ftp";

std::string FetchedListPath(const std::string& folder) {
  return folder + "/processed/ftp-fetched.txt";
}

// What makes a remote file the same file at the next listing: server, name, size and time.
// Looked up through pointers into the lists, which outlive the lookup: nothing is copied.
struct SameFetchedFile {
  bool operator()(const FetchedFile* a, const FetchedFile* b) const {
    return a->size == b->size && a->modified == b->modified && a->name == b->name &&
           a->label == b->label;
  }
};
struct FetchedFileHash {
  size_t operator()(const FetchedFile* f) const {
    size_t h = std::hash<std::string_view>{}(f->name);
    h ^= std::hash<std::string_view>{}(f->label) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (static_cast<size_t>(f->modified) * 1000003u + static_cast<size_t>(f->size));
  }
};

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(platform::ToFsPath(path), ec);
}

}  // namespace

std::vector<FetchedFile> ReadFetchedFiles(const std::string& folder) {
  std::vector<FetchedFile> files;
  const std::optional<std::string> bytes = platform::ReadWholeFile(FetchedListPath(folder));
  if (!bytes) return files;
  size_t pos = 0;
  std::string_view line;
  while (NextTextLine(*bytes, pos, line)) {
    std::vector<std::string> fields;
    SplitString(line, "\t", fields);
    if (fields.size() != 4) continue;
    FetchedFile f;
    f.label = fields[0];
    f.name = fields[1];
    int32_t size = 0;
    long long modified = 0;
    if (!ParseDigitsToInt(fields[2], size) || std::sscanf(fields[3].c_str(), "%lld", &modified) != 1)
      continue;
    f.size = size;
    f.modified = static_cast<std::time_t>(modified);
    files.push_back(std::move(f));
  }
  return files;
}

std::vector<FetchedFile> SelectFilesToFetch(const std::vector<FetchedFile>& listed,
                                            const std::vector<FetchedFile>& fetched,
                                            const std::vector<std::string>& pending,
                                            size_t most) {
  std::unordered_set<const FetchedFile*, FetchedFileHash, SameFetchedFile> known;
  known.reserve(fetched.size());
  for (const FetchedFile& f : fetched) known.insert(&f);
  // Still on its way from the last period, or already chosen in this listing.
  std::unordered_set<std::string_view> taken;
  taken.reserve(pending.size() + listed.size());
  taken.insert(pending.begin(), pending.end());
  std::vector<FetchedFile> chosen;
  for (const FetchedFile& file : listed) {
    if (chosen.size() >= most) break;
    if (known.contains(&file) || !taken.insert(file.name).second) continue;
    chosen.push_back(file);
  }
  return chosen;
}

CBackgroundImportThread::CBackgroundImportThread(WatchedFolderKind kind,
                                                 std::unique_ptr<IExportTicks> ticks)
    : m_kind(kind), m_pTicks(std::move(ticks)) {}

CBackgroundImportThread::~CBackgroundImportThread() { Stop(); }

void CBackgroundImportThread::Start() {
  if (m_thread.joinable()) return;
  m_thread = std::thread([this] { Run(); });
}

void CBackgroundImportThread::Stop() {
  m_pTicks->Stop();
  if (m_thread.joinable()) m_thread.join();
}

const char* CBackgroundImportThread::Name() const {
  return m_kind == WatchedFolderKind::Detections ? "ImportDetThreadProc2" : "ImportRegThreadProc2";
}

void CBackgroundImportThread::Run() noexcept {
  while (m_pTicks->WaitTick()) {
    try {
      OnTick();
    } catch (const std::exception& e) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Background import: %s", "Import en tâche de fond : %s",
                 e.what());
    }
  }
}

void CBackgroundImportThread::OnTick() {
  const bool detections = m_kind == WatchedFolderKind::Detections;
  if (!m_pending.empty()) SettlePending(m_strPendingFolder);
  const bool onComputer =
      detections ? g_bImportBgDetActiveOnComputer.load() : g_bImportBgRegActiveOnComputer.load();
  if (!onComputer) {
    m_nCount = 0;
    return;
  }
  CRimboDoc* doc = nullptr;
  int32_t period = 0;
  bool active = false;
  std::string folder;
  {
    // The values only: the network is never reached under the lock.
    CDocLocker lock(Name());
    doc = g_pCurrentDoc;
    if (doc != nullptr) {
      period = detections ? doc->m_nBgImportDetPeriod : doc->m_nBgImportRegPeriod;
      active = (detections ? doc->m_bBgImportDetActive : doc->m_bBgImportRegActive) != 0;
      folder = detections ? doc->m_strBgImportDetFolder : doc->m_strBgImportRegFolder;
    }
  }
  if (doc == nullptr || !active) {
    m_nCount = 0;
    return;
  }
  ++m_nCount;
  const bool sound = detections ? g_bImportBgDetSoundActive.load() : g_bImportBgRegSoundActive.load();
  // The warning 3 s ahead, played by the user-interface thread.
  if (sound && m_nCount == period - 3)
    ui::PostToUiThread([] { static_cast<void>(PlayWaveResource(323)); });
  if (m_nCount < period) return;
  m_nCount = 0;
  const std::string prefix = detections ? "ImportBgDet." : "ImportBgReg.";
  if (!GetSettingBool("Settings", prefix + "BFtpImport", false)) return;
  Fetch(folder, GetSettingString("Settings", prefix + "FtpServersList", ""));
}

void CBackgroundImportThread::Fetch(const std::string& folder, const std::string& serverList) {
  // Downloads go only into a folder confirmed on this computer: the folder comes with the
  // competition file, which may have been set up elsewhere.
  if (folder.empty()) {
    if (!m_bToldEmptyFolder)
      LogMessage(LOG_WINDOW | LOG_WARNING, "%s: no import folder, nothing is fetched",
                 "%s : aucun répertoire d'import, rien n'est téléchargé", Name());
    m_bToldEmptyFolder = true;
    return;
  }
  m_bToldEmptyFolder = false;
  if (!IsWatchedFolderEnabled(m_kind, folder)) {
    if (!m_bToldUnconfirmed)
      LogMessage(LOG_WINDOW | LOG_WARNING,
                 "%s: the import folder %s is not confirmed on this computer, nothing is fetched",
                 "%s : le répertoire d'import %s n'est pas confirmé sur cet ordinateur, rien "
                 "n'est téléchargé",
                 Name(), folder.c_str());
    m_bToldUnconfirmed = true;
    return;
  }
  m_bToldUnconfirmed = false;
  if (!m_pending.empty() && folder != m_strPendingFolder) SettlePending(m_strPendingFolder);
  m_strPendingFolder = folder;
  static_cast<void>(MakeDirectoryTree(folder + "/processed"));

  CFtpServerList servers;
  std::string error;
  if (LoadFtpServers(servers, GetFtpServersFile(), error) != 0) {
    LogMessage(LOG_WINDOW | LOG_WARNING, "%s: %s", "%s : %s", Name(), error.c_str());
    return;
  }
  const std::vector<FetchedFile> fetched = ReadFetchedFiles(folder);
  const char* pattern = m_kind == WatchedFolderKind::Detections ? "*.doz" : "*.txt";
  std::vector<std::string> labels;
  SplitString(serverList, "\\", labels);
  // A name lands as "<name>.ftp.part", then takes the names the folder's pass gives it.
  const size_t room = std::max(std::string_view(kLandingSuffix).size() + kDownloadPartSuffix.size(),
                               WatchedFolderNameRoom());
  size_t queued = 0;
  for (const std::string& label : labels) {
    if (queued >= kMostNewFilesPerPeriod) break;
    const CFtpServer* server = FindFtpServer(servers, label);
    if (server == nullptr) continue;
    std::vector<CFtpFileDesc> files;
    if (FtpListFiles(*server, pattern, files, error) != 0) {
      LogMessage(LOG_WINDOW | LOG_WARNING, "%s: %s", "%s : %s", Name(), error.c_str());
      continue;
    }
    std::vector<FetchedFile> listed;
    listed.reserve(files.size());
    for (const CFtpFileDesc& remote : files) {
      // An FTP listing names the file by its address, an SFTP one by its name.
      const size_t slash = remote.m_strName.find_last_of('/');
      std::string name =
          slash == std::string::npos ? remote.m_strName : remote.m_strName.substr(slash + 1);
      // A name that would choose another local path, or would not fit the folder once the
      // local names are made from it, is never fetched: told once, and it takes no place of
      // the names that can come.
      if (!IsSafeRemoteFileName(name, room)) {
        if (m_refusedNames.size() < kMostNewFilesPerPeriod &&
            m_refusedNames.insert(server->m_strLabel + "\t" + name).second) {
          std::string shown = name.substr(0, 300);
          for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
          LogMessage(LOG_WINDOW | LOG_WARNING,
                     "%s: file %s of server %s not fetched: its name is not a plain file name "
                     "or is too long",
                     "%s : fichier %s du serveur %s non récupéré : son nom n'est pas un simple "
                     "nom de fichier ou il est trop long",
                     Name(), shown.c_str(), server->m_strLabel.c_str());
        }
        continue;
      }
      listed.push_back({server->m_strLabel, std::move(name), remote.m_nSize, remote.m_tModified});
    }
    std::vector<std::string> pending;
    pending.reserve(m_pending.size());
    for (const Pending& p : m_pending) pending.push_back(p.file.name);
    for (const FetchedFile& file :
         SelectFilesToFetch(listed, fetched, pending, kMostNewFilesPerPeriod - queued)) {
      auto job = std::make_unique<CFtpJob>(0);
      job->SetServer(*server);
      const std::string target = folder + "/" + file.name;
      job->SetLocalFile(target + kLandingSuffix);
      job->SetRemoteFile(file.name);
      // No larger than the import passes read: a larger file would only fill the disk; and no
      // longer than the size listed (with a little room): a server may not keep sending.
      job->m_nMaxBytes = static_cast<int64_t>(kMaxDetectionFileBytes);
      job->m_nListedSize = file.size;
      // The server has its few downloads waiting already: its other files come at a later
      // period, and the queue stays short for the results published meanwhile.
      if (!QueueFtpJob(std::move(job))) break;
      m_pending.push_back({file, target});
      ++queued;
    }
  }
  FreeFtpServers(servers);
}

void CBackgroundImportThread::SettlePending(const std::string& folder) {
  std::vector<FetchedFile> fetched;
  bool changed = false;
  bool read = false;
  // A download taken off the queue may still be connecting, its part file not made yet: it is
  // not over until the download worker has ended it. The uploads have a worker of their own and
  // may run all the while: they keep no failed download waiting.
  const bool queueEmpty = CountUnfinishedFtpDownloads() == 0;
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    const std::string landed = it->target + kLandingSuffix;
    if (Exists(landed)) {
      // Whole: it takes its name once the pass has taken an earlier file of that name.
      if (Exists(it->target)) {
        ++it;
        continue;
      }
      std::error_code ec;
      fs::rename(platform::ToFsPath(landed), platform::ToFsPath(it->target), ec);
      if (ec) {
        ++it;
        continue;
      }
      if (!read) fetched = ReadFetchedFiles(folder);
      read = true;
      std::erase_if(fetched, [&](const FetchedFile& f) {
        return f.label == it->file.label && f.name == it->file.name;
      });
      fetched.push_back(it->file);
      changed = true;
      it = m_pending.erase(it);
      continue;
    }
    // Neither whole nor on its way: the download failed; the next period tries it again.
    if (queueEmpty && !Exists(landed + ".part")) {
      it = m_pending.erase(it);
      continue;
    }
    ++it;
  }
  if (!changed) return;
  std::string bytes;
  for (const FetchedFile& f : fetched)
    bytes += f.label + "\t" + f.name + "\t" + std::to_string(f.size) + "\t" +
             std::to_string(static_cast<long long>(f.modified)) + "\r\n";
  if (!platform::ReplaceFileAtomically(FetchedListPath(folder), bytes))
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s: cannot write %s", "%s : impossible d'écrire %s", Name(),
               FetchedListPath(folder).c_str());
}
