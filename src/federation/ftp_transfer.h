#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "federation/ftp_servers.h"

// Transfer jobs over FTP and SFTP and the two worker threads that run them: the background export
// queues an upload of each published file to each of its servers, the background imports list
// their servers and queue one download per remote file. One worker runs the uploads, the other
// the downloads, each one job at a time in the order queued, so that the results published never
// wait behind a slow server's download nor the detections behind a stream of uploads; neither
// takes a competition lock. Every job and listing has its limits, from section "FtpSettings":
// "ConnectTimeoutSeconds" (20) to connect and for each answer of the server,
// "LowSpeedTimeSeconds" (60) without a byte moving, "TotalTimeoutSeconds" (1800) in all; a
// download stops a little past the size its listing announced, or, when the listing told no size,
// after "UnsizedDownloadTimeoutSeconds" (kUnsizedDownloadSeconds). A job that runs out fails with
// a text naming the server and its worker takes the next.

/// One queued transfer. Created by the thread that queues it, owned by the queue, then by the
/// worker, which drops it once it ran: a failed job is not retried.
class CFtpJob {
 public:
  /// 1 upload, 0 download. The passive modes come from section "FtpSettings" ("BPutInPassiveMode",
  /// "BGetInPassiveMode", default 1); the caller then sets the server with SetServer.
  explicit CFtpJob(int32_t direction);

  /// Copies label, site, SFTP flag, port, user, password and folder of a server of the list.
  void SetServer(const CFtpServer& server);
  /// The full path of the local file: the file sent, or where a download lands.
  void SetLocalFile(const std::string& path);
  /// The remote file's name, relative to the server's folder.
  void SetRemoteFile(const std::string& name);

  /// Runs the job on the calling thread: the upload or the download, SFTP or FTP by the server.
  /// 0 on success.
  int Run();
  int Upload();
  int Download();
  int SftpUpload();
  int SftpDownload();

  /// Logs the state's line and hands the state and its status text to the status sink.
  void ReportStatus();

  int32_t m_nDirection = 1;  ///< 1 upload, 0 download
  std::string m_strLocalFile;
  int32_t m_bBinary = 0;  ///< set by SetLocalFile: the file goes as raw bytes
  int32_t m_nLocalFileSize = 0;
  std::string m_strRemoteFile;
  std::string m_strSiteLabel;
  std::string m_strSite;
  int32_t m_bSFTP = 0;
  int32_t m_nPort = 21;
  std::string m_strUser;
  std::string m_strPassword;  ///< handed to libcurl as an option only, never logged
  std::string m_strDirectory;
  int32_t m_bPutInPassiveMode = 1;
  int32_t m_bGetInPassiveMode = 1;
  int64_t m_nBytesSent = 0;
  std::string m_strError;
  /// A download stops, and fails, once the file passes this many bytes (0: no limit).
  int64_t m_nMaxBytes = 0;
  /// The size the server's listing announced for the remote file (0: not told, as is a size of
  /// 2 GB and more, clamped to INT32_MAX). A download stops, and fails, once it passes that size
  /// by more than a little (ListedDownloadLimit): a server that keeps sending, however slowly,
  /// holds the worker no longer than the file it listed takes at the speed floor. Without a size
  /// told, the download's time is bounded instead (kUnsizedDownloadSeconds).
  int64_t m_nListedSize = 0;
  int32_t m_nState = 0;  ///< 1 started, 2 transferring, 3 done, 6 failed
  uint32_t m_dwStartTime = 0;

 private:
  void Fail(std::string text);
};

/// One remote file of a listing. For plain FTP the name is the file's address ("ftp://" the
/// site and the file's path), for SFTP the bare name: callers take the part after the last "/".
class CFtpFileDesc {
 public:
  std::string m_strName;
  int32_t m_nSize = 0;
  /// Modification time (seconds since 1970, UTC); 0 when the server did not tell.
  std::time_t m_tModified = 0;
};

/// The bytes a download of a file listed at `listed` bytes may bring: the listed size and a
/// little room for a file that grew since (a detection file the timing program goes on writing).
inline constexpr int64_t ListedDownloadLimit(int64_t listed) { return listed + listed / 16 + 4096; }
/// The time a download whose size the listing did not tell may take, in seconds, unless
/// "UnsizedDownloadTimeoutSeconds" of section "FtpSettings" says otherwise: a detection file comes
/// in seconds on a working line, and one that takes longer is fetched again at a later period.
inline constexpr int32_t kUnsizedDownloadSeconds = 300;
/// Downloads of one server that may wait in the queue at once; a further one is not queued (its
/// file is listed again at the next period): a slow server's files never stand in a long line.
inline constexpr size_t kMostWaitingDownloadsPerServer = 4;

/// Enter and leave the queue's lock, to queue several jobs at once; re-entrant on one thread.
void LockFtpJobQueue();
void UnlockFtpJobQueue();
/// Appends a job at the tail of the queue and wakes its worker; an upload of the same local file
/// to the same server and remote name that still waits is replaced in its place instead. A download
/// whose remote name could choose another local path (a "/", a "\", "..", a leading "." or a
/// control character) is refused and logged: false. A download of a server that has
/// kMostWaitingDownloadsPerServer waiting already is refused without a word: false. Once the
/// workers' stop has begun, or while they do not run, every job is refused and logged by its file's
/// name: false; nothing waits for a worker that will not come. The uploads (the results published)
/// and the downloads have a worker each, so neither kind waits behind the other; each runs in the
/// order queued.
bool QueueFtpJob(std::unique_ptr<CFtpJob> job);
/// Jobs waiting in the queue (not counting those running).
size_t CountQueuedFtpJobs();
/// Jobs not ended yet: those waiting and those running.
size_t CountUnfinishedFtpJobs();
/// Downloads not ended yet: those waiting and the one running.
size_t CountUnfinishedFtpDownloads();
/// What a download under way adds to its local file's name.
inline constexpr std::string_view kDownloadPartSuffix = ".part";
/// The floor of a transfer's speed, in bytes a second: slower than that for the low-speed time
/// ("LowSpeedTimeSeconds" of section "FtpSettings", 60 s by default), the job is given up, so
/// that a server dripping its bytes never holds its worker for long.
inline constexpr long kLowSpeedFloorBytes = 300;
/// Whether a listed remote name may become a local file name: one plain name that still fits
/// the file system once `added` more bytes are appended (by default a download's part suffix;
/// a caller that gives the file more names later adds their room).
bool IsSafeRemoteFileName(std::string_view name, size_t added = kDownloadPartSuffix.size());

/// Lists the files of the server's folder whose names match the pattern ("*" any run, "?" one
/// character, upper and lower case alike), appending one entry each. 0 when the listing ran;
/// 1 when a plain-FTP listing failed; 6 when an SFTP listing failed; the error text tells why.
int FtpListFiles(const CFtpServer& server, const std::string& pattern,
                 std::vector<CFtpFileDesc>& files, std::string& error);

/// Where the workers report: each job's direction (1 upload, 0 download), its state (1 started,
/// 3 done, 6 failed) and its status-line text (the server waited on for 1, the end for 3 and 6).
/// Called on the workers' threads, an upload's report and a download's possibly at the same
/// time; 6 asks for the error sound.
using FtpStatusSink =
    std::function<void(int32_t direction, int32_t state, const std::string& text)>;
/// Installs the sink (empty: none).
void SetFtpStatusSink(FtpStatusSink sink);

/// The time the uploads not yet sent are given at the stop, in seconds, unless "ExitUploadSeconds"
/// of section "FtpSettings" says otherwise (0 to 120): the results of the last export period
/// still go out when the program is closed right after it, and a server that does not take them
/// holds the exit no longer than that.
inline constexpr int32_t kExitUploadSeconds = 5;

/// The uploads' time at the stop: it ends at a point of the steady clock, or earlier when End is
/// called (from any thread).
class FtpExitGrace {
 public:
  explicit FtpExitGrace(std::chrono::steady_clock::duration length)
      : m_until(std::chrono::steady_clock::now() + length) {}
  FtpExitGrace(const FtpExitGrace&) = delete;
  FtpExitGrace& operator=(const FtpExitGrace&) = delete;
  /// Ends the time at once: a stop waiting on it goes on.
  void End();
  bool Ended() const { return m_bEnded.load() || std::chrono::steady_clock::now() >= m_until; }
  std::chrono::steady_clock::time_point Until() const { return m_until; }

 private:
  const std::chrono::steady_clock::time_point m_until;
  std::atomic<bool> m_bEnded{false};
};

/// Starts the transfer workers unless they run already.
void StartFtpTransferThread();
/// Stops the workers, with the time for the uploads that "ExitUploadSeconds" gives.
void StopFtpTransferThread();
/// Stops the workers: from its start, no job is queued any more; the download under way ends at
/// once and the downloads waiting are dropped, logged; the uploads not yet sent go on, in their
/// order, until the grace ends; then the one under way ends and each upload not sent is logged
/// with its file's name. Returns once both workers have ended and the queue is empty.
void StopFtpTransferThread(FtpExitGrace& grace);
bool IsFtpTransferThreadRunning();
