#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "operations/background_export_thread.h"
#include "operations/watched_folders.h"

// The fetching workers of the background imports: once a second each counts towards its
// competition's import period, warns 3 seconds ahead, then lists the "*.doz" (detections) or
// "*.txt" (registrations) files of the servers chosen in the settings and queues a download of
// each new or changed one into the competition's import folder, where the main window's passes
// import them. A download lands under a name the passes leave alone and takes its own name once
// it is whole; the worker then remembers it (server, name, size, time) in the folder's
// "processed/ftp-fetched.txt", so that a file is fetched again only once it changed.

/// One remote file fetched: what makes it the same file at the next listing.
struct FetchedFile {
  std::string label;
  std::string name;
  int32_t size = 0;
  std::time_t modified = 0;
};

/// The files fetched into `folder`, from its "processed/ftp-fetched.txt" (none when missing).
std::vector<FetchedFile> ReadFetchedFiles(const std::string& folder);

/// The files of a listing still to fetch, in the listing's order: those not fetched before as
/// they are now (same server, name, size and time) and whose name is not on its way already
/// (`pending`), each name once, `most` of them at the most. Linear in the three lists: a listing
/// may hold a million names.
std::vector<FetchedFile> SelectFilesToFetch(const std::vector<FetchedFile>& listed,
                                            const std::vector<FetchedFile>& fetched,
                                            const std::vector<std::string>& pending,
                                            size_t most = SIZE_MAX);

/// The new names a period queues at the most, over all its servers: a listing of a million new
/// names is taken a few hundred at a time, the rest at the next periods, and the queue, the
/// memory and the transfer worker stay bounded.
inline constexpr size_t kMostNewFilesPerPeriod = 300;

class CBackgroundImportThread {
 public:
  explicit CBackgroundImportThread(WatchedFolderKind kind, std::unique_ptr<IExportTicks> ticks =
                                                               std::make_unique<CSecondTicks>());
  /// Stops and joins.
  ~CBackgroundImportThread();
  CBackgroundImportThread(const CBackgroundImportThread&) = delete;
  CBackgroundImportThread& operator=(const CBackgroundImportThread&) = delete;

  void Start();
  /// Ends the thread and waits for it: call before the document is destroyed.
  void Stop();
  /// One second of the worker, on the open competition (`g_pCurrentDoc`); nothing without one.
  void OnTick();
  /// Seconds counted towards the next fetch.
  int32_t GetCount() const { return m_nCount; }
  /// Downloads queued and not yet whole.
  size_t CountPendingDownloads() const { return m_pending.size(); }

 private:
  struct Pending {
    FetchedFile file;
    std::string target;  // the file's place in the import folder
  };

  void Run() noexcept;
  /// Lists the servers and queues what is new; no competition lock is held.
  void Fetch(const std::string& folder, const std::string& serverList);
  /// Downloads that became whole take their name and are remembered; failed ones are dropped.
  void SettlePending(const std::string& folder);
  /// The worker's name, as the competition lock and the log know it.
  const char* Name() const;

  WatchedFolderKind m_kind;
  std::unique_ptr<IExportTicks> m_pTicks;
  int32_t m_nCount = 0;  // the thread's own, as what follows
  std::vector<Pending> m_pending;
  std::string m_strPendingFolder;
  bool m_bToldEmptyFolder = false;
  bool m_bToldUnconfirmed = false;
  std::set<std::string> m_refusedNames;  // listed names refused, told once (a bounded number)
  std::thread m_thread;  // last: joined before the members it uses go
};
