// The transfer jobs and their worker, over libcurl: plain FTP and SFTP (libcurl's libssh2).
// Passwords reach libcurl as options, never inside an address; no log line holds one.

#include "federation/ftp_transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "federation/sftp_host_keys.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "services/text_utils.h"

namespace {

constexpr const char* kFtpTransferSettings = "FtpSettings";

// The queue: one process-wide pair of lists under a re-entrant lock, and a worker on each. The
// uploads publish the results a crowd waits for, and a slow server may stretch a download to
// the job's time bound: neither kind ever waits behind the other.
std::recursive_mutex g_ftpTransferQueueLock;
std::condition_variable_any g_uploadWake;
std::condition_variable_any g_downloadWake;
std::deque<std::unique_ptr<CFtpJob>> g_uploads;
std::deque<std::unique_ptr<CFtpJob>> g_downloads;
// The uploads waiting in the queue by what makes two of them the same (UploadKey): a newer one
// takes the waiting one's place without a walk over the queue.
std::unordered_map<std::string, CFtpJob*> g_waitingUploads;
// The downloads waiting, counted by server (ServerKey).
std::unordered_map<std::string, size_t> g_waitingDownloads;
// The jobs taken off the queue and not ended yet, one at most of each kind.
size_t g_nRunningUploads = 0;
size_t g_nRunningDownloads = 0;
std::thread g_uploadWorker;
std::thread g_downloadWorker;
std::mutex g_workerLock;  // start and stop
// The stop has begun: no job is queued any more, the downloads and the listings end at once.
std::atomic<bool> g_bStopping{false};
// The uploads' time at the stop is over: the upload under way ends too.
std::atomic<bool> g_bUploadsEnd{false};
// The workers run and take jobs; set and cleared under the queue's lock.
std::atomic<bool> g_bRunning{false};
// The upload worker has ended at the stop (under the queue's lock); the stop waits on it.
bool g_bUploadWorkerEnded = false;
std::condition_variable_any g_uploadWorkerEnd;
// What ends the transfers of this thread: the upload worker's go on through the stop until the
// uploads' time is over; every other transfer (downloads, listings) ends when the stop begins.
thread_local const std::atomic<bool>* t_pStop = &g_bStopping;

bool StopAsked() { return t_pStop->load(); }

std::mutex g_sinkLock;
FtpStatusSink g_sink;

void CallStatusSink(int32_t direction, int32_t state, const std::string& text) {
  FtpStatusSink sink;
  {
    std::lock_guard lock(g_sinkLock);
    sink = g_sink;
  }
  if (sink) sink(direction, state, text);
}

// The temporary names of the FTP uploads: "name.lck001", "name.lck002"... for the whole run.
std::atomic<int32_t> g_nUploadCounter{0};

struct FtpTransferCurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FtpTransferCurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown != nullptr) {
    static_cast<void>(list.release());
    list.reset(grown);
  }
}

// The server's folder without blanks around it nor a "/" at its end ("/" alone stays).
std::string FolderOf(const std::string& directory) {
  std::string folder(TrimWhiteSpace(directory));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// A remote name the transfer puts in a command or an address: one name, nothing that ends a
// command line.
bool IsPlainRemoteName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && !HasControlCharacter(name);
}

int32_t ClampSize(long long size) {
  if (size < 0) return 0;
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

// Whether a listing told the file's size: 0 is what a listing without sizes gives (and what a
// file still empty at the listing shows), INT32_MAX a size too large to hold.
bool IsListedSizeTold(int64_t listed) { return listed > 0 && listed < INT32_MAX; }

// A transfer's connection: the easy handle, its address, its error text, and the stop check.
struct FtpTransferTransfer {
  std::unique_ptr<CURL, FtpTransferCurlDeleter> curl{curl_easy_init()};
  std::unique_ptr<CURLU, FtpTransferCurlUrlDeleter> url{curl_url()};
  std::array<char, CURL_ERROR_SIZE> message{};
  Slist quote, prequote, postquote;

  CURL* Get() const { return curl.get(); }
  std::string Message(CURLcode code) const {
    return message[0] != '\0' ? std::string(message.data()) : curl_easy_strerror(code);
  }
  long ResponseCode() const {
    long code = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
};

int StopCheck(void* /*clientp*/, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return StopAsked() ? 1 : 0;
}

// The address's host, port and path, the path encoded piece by piece ("/" kept).
bool SetAddress(FtpTransferTransfer& t, const char* scheme, const std::string& site, int32_t port,
                const std::string& path) {
  const bool ipv6 = site.find(':') != std::string::npos && site.front() != '[';
  const std::string host = ipv6 ? "[" + site + "]" : site;
  if (!t.curl || !t.url) return false;
  return curl_url_set(t.url.get(), CURLUPART_SCHEME, scheme, 0) == CURLUE_OK &&
         curl_url_set(t.url.get(), CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
         port > 0 && port < 65536 &&
         curl_url_set(t.url.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0) == CURLUE_OK &&
         curl_url_set(t.url.get(), CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) == CURLUE_OK;
}

// The limits of every transfer and listing, so that a server that stops answering, or
// drips its data, costs one job and never the jobs queued behind it.
struct FtpLimits {
  int32_t connectSeconds;  // to connect and to get each answer of the server
  int32_t lowSpeedSeconds;  // without a byte moving before the job is given up
  int32_t totalSeconds;  // for the whole job
  int32_t unsizedDownloadSeconds;  // for a download whose size the listing did not tell
};

int32_t ReadLimit(const char* key, int32_t byDefault, int32_t most) {
  const int32_t value = GetSettingInt(kFtpTransferSettings, key, byDefault);
  // No limit is not a choice: a value out of range takes the default.
  return value >= 1 && value <= most ? value : byDefault;
}

FtpLimits ReadFtpLimits() {
  return {ReadLimit("ConnectTimeoutSeconds", 20, 600), ReadLimit("LowSpeedTimeSeconds", 60, 3600),
          ReadLimit("TotalTimeoutSeconds", 1800, 86400),
          ReadLimit("UnsizedDownloadTimeoutSeconds", kUnsizedDownloadSeconds, 86400)};
}

// A download with no size told has no size to stop at: a time fitted to detection files bounds
// it instead, so that a server dripping bytes just above the speed floor holds the download
// worker minutes and not the job's whole time, and the file is listed again at a later period.
void BoundUnsizedDownload(FtpTransferTransfer& t, const CFtpJob& job) {
  if (IsListedSizeTold(job.m_nListedSize)) return;
  const FtpLimits limits = ReadFtpLimits();
  curl_easy_setopt(t.Get(), CURLOPT_TIMEOUT,
                   static_cast<long>(std::min(limits.totalSeconds, limits.unsizedDownloadSeconds)));
}

void SetCommon(FtpTransferTransfer& t, const std::string& user, const std::string& password,
               const char* protocol) {
  CURL* c = t.Get();
  const FtpLimits limits = ReadFtpLimits();
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectSeconds));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(limits.connectSeconds));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedFloorBytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedSeconds));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.totalSeconds));
  curl_easy_setopt(c, CURLOPT_CURLU, t.url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocol);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.message.data());
  curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &StopCheck);
}

// Runs the transfer; a stop request ends it within a fraction of a second, whatever the
// server does meanwhile.
CURLcode Perform(FtpTransferTransfer& t) {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_OK;
  if (curl_multi_add_handle(multi, t.Get()) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_OUT_OF_MEMORY;
  }
  int running = 1;
  bool done = false;
  while (!done) {
    if (StopAsked()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      std::snprintf(t.message.data(), t.message.size(), "%s", "Transfer stopped");
      break;
    }
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (!done && running == 0) done = true;
    if (!done) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  curl_multi_remove_handle(multi, t.Get());
  curl_multi_cleanup(multi);
  return result;
}

// The local file sent by an upload.
struct UploadSource {
  int fd = -1;
  CFtpJob* job = nullptr;
};

size_t ReadLocal(char* buffer, size_t size, size_t count, void* userdata) {
  auto* source = static_cast<UploadSource*>(userdata);
  source->job->m_nState = 2;
  for (;;) {
    const ssize_t n = ::read(source->fd, buffer, size * count);
    if (n >= 0) {
      source->job->m_nBytesSent += n;
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) return CURL_READFUNC_ABORT;
  }
}

// Where a download's bytes go: the part file, counted against the job's limit as they arrive.
struct DownloadSink {
  int* fd = nullptr;
  int64_t maxBytes = 0;  // 0: no limit
  int64_t listed = 0;  // the size the listing announced, when maxBytes comes from it; else 0
  int64_t received = 0;
  bool tooLarge = false;
  int writeErrno = 0;  // why the part file took no more bytes (a full disk...)
};

size_t WriteLocal(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<DownloadSink*>(userdata);
  size_t total = size * count;
  if (sink->maxBytes > 0 && sink->received + static_cast<int64_t>(total) > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;
  }
  const char* p = data;
  while (total > 0) {
    const ssize_t n = ::write(*sink->fd, p, total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->writeErrno = n < 0 ? errno : ENOSPC;
      return 0;
    }
    p += n;
    total -= static_cast<size_t>(n);
  }
  sink->received += static_cast<int64_t>(size * count);
  return size * count;
}

// A local file that took no more bytes, with the system's reason ("No space left on device").
std::string CannotWrite(const std::string& localFile, const std::string& reason) {
  char text[2048];
  std::snprintf(text, sizeof text,
                g_bLangFR ? "Impossible d'écrire le fichier %s : %s" : "Cannot write file %s: %s",
                localFile.c_str(), reason.c_str());
  return text;
}

// The failure of a download on the local side, in the user's words with the system's reason and
// the file's name; empty when the local side did not fail.
std::string LocalDownloadFailure(const DownloadSink& sink, const std::string& localFile,
                                 const std::string& site) {
  char text[2048];
  if (sink.tooLarge && sink.listed > 0) {
    std::snprintf(text, sizeof text,
                  g_bLangFR ? "Le fichier reçu de %s pour %s dépasse les %lld octets annoncés : "
                              "téléchargement arrêté"
                            : "The file from %s for %s is larger than the %lld bytes announced: "
                              "download stopped",
                  site.c_str(), localFile.c_str(), static_cast<long long>(sink.listed));
    return text;
  }
  if (sink.tooLarge) {
    std::snprintf(text, sizeof text,
                  g_bLangFR ? "Le fichier reçu de %s pour %s dépasse %lld Mo : téléchargement arrêté"
                            : "The file from %s for %s is larger than %lld MB: download stopped",
                  site.c_str(), localFile.c_str(), static_cast<long long>(sink.maxBytes >> 20));
    return text;
  }
  if (sink.writeErrno != 0) return CannotWrite(localFile, std::strerror(sink.writeErrno));
  return {};
}

// A job that ran out of time says so with the server's name, whatever step it was at.
std::string TimeoutFailure(const std::string& site, const std::string& why) {
  return (g_bLangFR ? "Délai dépassé avec le serveur " : "Time-out with server ") + site + " : " +
         why;
}

// What a download may bring: the job's limit, or less when the listing announced the size.
DownloadSink MakeDownloadSink(const CFtpJob& job, int* fd) {
  DownloadSink sink{fd, job.m_nMaxBytes};
  if (IsListedSizeTold(job.m_nListedSize)) {
    const int64_t limit = ListedDownloadLimit(job.m_nListedSize);
    if (sink.maxBytes == 0 || limit < sink.maxBytes) {
      sink.maxBytes = limit;
      sink.listed = job.m_nListedSize;
    }
  }
  return sink;
}

// A download lands in "<local file>.part" beside its target (a name no folder watcher takes)
// and replaces the target only once it is whole: a failed download keeps the old file.
class PartFile {
 public:
  // The owner's alone, as every download of the program until it is whole.
  explicit PartFile(const std::string& target)
      : m_target(platform::ToFsPath(target).string()),
        m_part(m_target + std::string(kDownloadPartSuffix)) {
    static_cast<void>(::unlink(m_part.c_str()));
    m_fd = ::open(m_part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  ~PartFile() { Discard(); }
  /// Closes and removes the part file unless it took the target's place.
  void Discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_done) static_cast<void>(::unlink(m_part.c_str()));
    m_done = true;
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool Opened() const { return m_fd >= 0; }
  int* Fd() { return &m_fd; }
  /// Gives the file the server's time of the remote file, where the server told it (MDTM, an
  /// SFTP server's attributes): a detection file keeps the day it was written on, which the
  /// day of its passings comes from; else the file keeps the time it was fetched.
  void KeepServerTime(CURL* transfer) {
    curl_off_t told = -1;
    if (m_fd < 0 || curl_easy_getinfo(transfer, CURLINFO_FILETIME_T, &told) != CURLE_OK ||
        told <= 0)
      return;
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(told), 0}};
    static_cast<void>(::futimens(m_fd, times));
  }
  std::string Error() const { return std::strerror(m_errno); }
  /// Flushes the file and puts it in place of the target.
  bool Commit() {
    const bool synced = ::fsync(m_fd) == 0;
    const bool ok = ::close(m_fd) == 0 && synced;
    m_fd = -1;
    if (!ok || std::rename(m_part.c_str(), m_target.c_str()) != 0) {
      m_errno = errno;
      return false;
    }
    m_done = true;
    return true;
  }

 private:
  std::string m_target;
  std::string m_part;
  int m_fd = -1;
  int m_errno = 0;
  bool m_done = false;
};

// ---- FTP -------------------------------------------------------------------------------------

// The path of a name in the server's folder, as the address holds it: the first "/" ends the
// host; a folder that begins with "/" is taken from the server's root, another from the login
// folder.
std::string FtpPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return "/" + name;
  if (folder == "/") return "//" + name;
  return "/" + folder + "/" + name;
}

void SetFtp(FtpTransferTransfer& t, const std::string& user, const std::string& password,
            bool passive) {
  SetCommon(t, user, password, "ftp");
  CURL* c = t.Get();
  // One change of folder, to the folder as the entry writes it.
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  if (!passive) curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
}

bool IsConnectionFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_URL_MALFORMAT:
    case CURLE_PEER_FAILED_VERIFICATION:
      return true;
    default:
      return false;
  }
}

// One MLSD line: "type=file;size=12;modify=20261215081500; name".
bool ParseMlsdLine(std::string_view line, CFtpFileDesc& file) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  const std::string_view facts = line.substr(0, blank);
  file.m_strName = std::string(line.substr(blank + 1));
  bool regular = false;
  size_t start = 0;
  while (start < facts.size()) {
    size_t end = facts.find(';', start);
    if (end == std::string_view::npos) end = facts.size();
    std::string fact(facts.substr(start, end - start));
    start = end + 1;
    const size_t equal = fact.find('=');
    if (equal == std::string::npos) continue;
    std::string key = fact.substr(0, equal);
    std::string value = fact.substr(equal + 1);
    MakeUpper(key);
    if (key == "TYPE") {
      MakeUpper(value);
      regular = value == "FILE";
    } else if (key == "SIZE") {
      char* stop = nullptr;
      errno = 0;
      const long long size = std::strtoll(value.c_str(), &stop, 10);
      if (errno == 0 && stop != value.c_str() && *stop == '\0') file.m_nSize = ClampSize(size);
    } else if (key == "MODIFY" && value.size() >= 14) {
      std::tm tm{};
      if (std::sscanf(value.c_str(), "%4d%2d%2d%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                      &tm.tm_hour, &tm.tm_min, &tm.tm_sec) == 6 &&
          tm.tm_mon >= 1 && tm.tm_mon <= 12 && tm.tm_mday >= 1 && tm.tm_mday <= 31 &&
          tm.tm_hour < 24 && tm.tm_min < 60 && tm.tm_sec <= 60) {
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        file.m_tModified = timegm(&tm);
      }
    }
  }
  return regular && !file.m_strName.empty();
}

// The lines of a listing, without their ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

size_t Collect(char* data, size_t size, size_t count, void* userdata) {
  auto* text = static_cast<std::string*>(userdata);
  // A listing is names and sizes: a server that sends megabytes of it is not listened to.
  if (text->size() + size * count > (64u << 20)) return 0;
  text->append(data, size * count);
  return size * count;
}

bool MatchesPattern(const std::string& pattern, std::string name) {
  if (pattern.empty()) return false;
  std::string upper = pattern;
  MakeUpper(upper);
  MakeUpper(name);
  return MatchWildcard(upper, name);
}

// Runs one listing command ("MLSD", or NLST when `namesOnly`); the listing's text.
CURLcode FtpListing(const CFtpServer& server, bool namesOnly, std::string& text,
                    std::string& error) {
  FtpTransferTransfer t;
  const std::string folder = FolderOf(server.m_strDirectory);
  if (!SetAddress(t, "ftp", server.m_strSite, server.m_nPort, FtpPath(folder, ""))) {
    error = "Invalid site " + server.m_strSite;
    return CURLE_URL_MALFORMAT;
  }
  SetFtp(t, server.m_strUser, server.m_strPassword,
         GetSettingBool(kFtpTransferSettings, "BGetFileListInPassiveMode", true) != 0);
  CURL* c = t.Get();
  if (namesOnly)
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
  else
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "MLSD");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &text);
  const CURLcode code = Perform(t);
  if (code != CURLE_OK) error = t.Message(code);
  return code;
}

int FtpListFilesPlain(const CFtpServer& server, const std::string& pattern,
                      std::vector<CFtpFileDesc>& files, std::string& error) {
  error.clear();
  std::string text;
  CURLcode code = FtpListing(server, false, text, error);
  bool namesOnly = false;
  if (code != CURLE_OK && !IsConnectionFailure(code) && code != CURLE_REMOTE_ACCESS_DENIED) {
    // A server without MLSD: the names alone.
    text.clear();
    error.clear();
    code = FtpListing(server, true, text, error);
    namesOnly = true;
  }
  if (code != CURLE_OK) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Error ftpGetFileList from FTP to %s: %s",
               "Erreur ftpGetFileList depuis FTP sur %s : %s", server.m_strSite.c_str(),
               error.c_str());
    return 1;
  }
  const std::string folder = FolderOf(server.m_strDirectory);
  const std::string prefix = "ftp://" + server.m_strSite + (folder.empty() ? "" : folder.front() == '/' ? "" : "/") +
                             (folder == "/" ? "" : folder) + "/";
  for (const std::string& line : Lines(text)) {
    CFtpFileDesc file;
    if (namesOnly) {
      file.m_strName = line.substr(line.find_last_of('/') == std::string::npos ? 0 : line.find_last_of('/') + 1);
    } else if (!ParseMlsdLine(line, file)) {
      continue;
    }
    if (!MatchesPattern(pattern, file.m_strName)) continue;
    file.m_strName = prefix + file.m_strName;
    files.push_back(std::move(file));
  }
  return 0;
}

// ---- SFTP ------------------------------------------------------------------------------------

// A path as the SFTP server reads it: relative ones from the login folder.
std::string SftpServerPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name.empty() ? "." : name;
  if (name.empty()) return folder;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The same path in the address, where "/~/" stands for the login folder.
std::string SftpAddressPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return "/~/" + name;
  if (folder.front() == '/') return (folder == "/" ? "" : folder) + "/" + name;
  return "/~/" + folder + "/" + name;
}

// A path inside a command line of libcurl's SFTP commands.
std::string Quoted(const std::string& path) {
  std::string text = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

struct HostKeyCheck {
  bool called = false;
  curl_khmatch match = CURLKHMATCH_MISSING;
};

// Only a key that the known-hosts file holds for the server is accepted; nobody is asked.
int CheckHostKey(CURL* /*easy*/, const curl_khkey* /*knownkey*/, const curl_khkey* /*foundkey*/,
                 curl_khmatch match, void* clientp) noexcept {
  auto* check = static_cast<HostKeyCheck*>(clientp);
  check->called = true;
  check->match = match;
  return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

// The user's own key, for servers that take keys: the first of the usual files that exists.
std::string UserKeyFile() {
  const std::string home = platform::GetHomeFolder();
  if (home.empty()) return {};
  for (const char* name : {"id_ecdsa", "id_ed25519", "id_rsa"}) {
    const std::string path = home + "/.ssh/" + name;
    if (platform::FileExists(path)) return path;
  }
  return {};
}

struct SftpSession {
  FtpTransferTransfer t;
  HostKeyCheck key;
  std::string keyFile;
  std::string knownHosts;
};

bool SetSftp(SftpSession& s, const std::string& site, int32_t port, const std::string& user,
             const std::string& password, const std::string& path) {
  if (!SetAddress(s.t, "sftp", site, port, path)) return false;
  SetCommon(s.t, user, password, "sftp");
  CURL* c = s.t.Get();
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 10L);
  s.keyFile = UserKeyFile();
  long auth = CURLSSH_AUTH_PASSWORD;
  if (!s.keyFile.empty()) {
    auth |= CURLSSH_AUTH_PUBLICKEY;
    curl_easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, s.keyFile.c_str());
  }
  curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, auth);
  s.knownHosts = GetKnownHostsFile();
  curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, s.knownHosts.c_str());
  curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, &CheckHostKey);
  curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, &s.key);
  return true;
}

// The failure of the connection's first steps in the texts of the SFTP transfers; empty when
// the connection itself went well.
std::string SftpConnectFailure(const SftpSession& s, CURLcode code, const std::string& site) {
  char text[1024];
  if (s.key.called && s.key.match != CURLKHMATCH_OK) {
    const char* why = s.key.match == CURLKHMATCH_MISMATCH
                          ? "the server's key differs from the known key"
                          : "the server's key is not a known key";
    std::snprintf(text, sizeof text, "Can't connect to site %s : %s", site.c_str(), why);
    return text;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_URL_MALFORMAT:
      if (s.key.called && code == CURLE_OPERATION_TIMEDOUT) break;
      std::snprintf(text, sizeof text, "Can't connect to site %s : %s", site.c_str(),
                    s.t.Message(code).c_str());
      return text;
    case CURLE_LOGIN_DENIED:
      std::snprintf(text, sizeof text, "Can't authenticate Site %s : %s", site.c_str(),
                    s.t.Message(code).c_str());
      return text;
    case CURLE_SSH:
      // libcurl's text tells a failed start of the SFTP session from a failed operation.
      if (!s.key.called || s.t.Message(code).find("sftp session") == std::string::npos) break;
      std::snprintf(text, sizeof text, "Can't initialize sFTP Site %s : %s", site.c_str(),
                    s.t.Message(code).c_str());
      return text;
    default:
      break;
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) return s.t.Message(code);
  return {};
}

// One entry of a long listing: "-rw-r--r--    1 user  group   123 Dec 15 08:15 name".
bool ParseLongEntry(const std::string& line, CFtpFileDesc& file) {
  if (line.empty() || line[0] != '-') return false;
  size_t pos = 0;
  std::string size;
  for (int field = 0; field < 8; ++field) {
    const size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string::npos) return false;
    pos = line.find(' ', start);
    if (pos == std::string::npos) return false;
    if (field == 4) size = line.substr(start, pos - start);
  }
  pos = line.find_first_not_of(' ', pos);
  if (pos == std::string::npos) return false;
  file.m_strName = line.substr(pos);
  char* stop = nullptr;
  errno = 0;
  const long long bytes = std::strtoll(size.c_str(), &stop, 10);
  if (errno != 0 || stop == size.c_str() || *stop != '\0') return false;
  file.m_nSize = ClampSize(bytes);
  return true;
}

int SftpListFiles(const CFtpServer& server, const std::string& pattern,
                  std::vector<CFtpFileDesc>& files, std::string& error) {
  error.clear();
  const std::string folder = FolderOf(server.m_strDirectory);
  SftpSession s;
  std::string text;
  if (!SetSftp(s, server.m_strSite, server.m_nPort, server.m_strUser, server.m_strPassword,
               SftpAddressPath(folder, ""))) {
    error = "Can't connect to site " + server.m_strSite + " : invalid site";
    return 6;
  }
  curl_easy_setopt(s.t.Get(), CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(s.t.Get(), CURLOPT_WRITEDATA, &text);
  const CURLcode code = Perform(s.t);
  if (code != CURLE_OK) {
    error = SftpConnectFailure(s, code, server.m_strSite);
    if (error.empty())
      error = "Can't opendir Site " + server.m_strSite + " : " + s.t.Message(code);
    return 6;
  }
  for (const std::string& line : Lines(text)) {
    CFtpFileDesc file;
    if (ParseLongEntry(line, file) && MatchesPattern(pattern, file.m_strName))
      files.push_back(std::move(file));
  }
  return 0;
}

}  // namespace

// ---- The job ---------------------------------------------------------------------------------

CFtpJob::CFtpJob(int32_t direction) : m_nDirection(direction) {
  m_strSiteLabel = GetSettingString(kFtpTransferSettings, "SiteLabel", "");
  m_strSite = GetSettingString(kFtpTransferSettings, "Site", "");
  m_bSFTP = GetSettingBool(kFtpTransferSettings, "BSFTP", false);
  m_nPort = GetSettingInt(kFtpTransferSettings, "Port", 21);
  m_strUser = GetSettingString(kFtpTransferSettings, "User", "");
  // The section's password is not read: passwords live in the server list, readable by its
  // owner only, and the settings file is not.
  m_strDirectory = GetSettingString(kFtpTransferSettings, "Directory", "");
  m_bPutInPassiveMode = GetSettingBool(kFtpTransferSettings, "BPutInPassiveMode", true);
  m_bGetInPassiveMode = GetSettingBool(kFtpTransferSettings, "BGetInPassiveMode", true);
}

void CFtpJob::SetServer(const CFtpServer& server) {
  m_strSiteLabel = server.m_strLabel;
  m_strSite = server.m_strSite;
  m_bSFTP = server.m_bSFTP;
  m_nPort = server.m_nPort;
  m_strUser = server.m_strUser;
  m_strPassword = server.m_strPassword;
  m_strDirectory = server.m_strDirectory;
}

void CFtpJob::SetLocalFile(const std::string& path) {
  m_strLocalFile = path;
  m_bBinary = 1;
  struct stat st {};
  m_nLocalFileSize =
      ::stat(platform::ToFsPath(path).c_str(), &st) == 0 ? ClampSize(st.st_size) : 0;
}

void CFtpJob::SetRemoteFile(const std::string& name) { m_strRemoteFile = name; }

int CFtpJob::Run() {
  if (m_nDirection == 1) return m_bSFTP ? SftpUpload() : Upload();
  return m_bSFTP ? SftpDownload() : Download();
}

void CFtpJob::Fail(std::string text) {
  m_strError = std::move(text);
  m_nState = 6;
}

void CFtpJob::ReportStatus() {
  // The same text goes to the log and to the status line.
  std::string text;
  char line[2048];
  if (m_nState == 1) {
    // While the job runs, the status line names the server it waits on.
    if (m_nDirection == 1)
      std::snprintf(line, sizeof line,
                    g_bLangFR ? "Transfert FTP vers %s (%s) en cours..." : "FTP transfer to %s (%s) under way...",
                    m_strSiteLabel.c_str(), m_strSite.c_str());
    else
      std::snprintf(line, sizeof line,
                    g_bLangFR ? "Téléchargement FTP depuis %s (%s) en cours..."
                              : "FTP download from %s (%s) under way...",
                    m_strSiteLabel.c_str(), m_strSite.c_str());
    text = line;
  } else if (m_nState == 3) {
    const double seconds = (platform::TickCount() - m_dwStartTime) / 1000.0;
    std::snprintf(line, sizeof line,
                  g_bLangFR ? "Transfert FTP vers %s (%s) effectué avec succès en %.3fs "
                            : "FTP transfer to %s (%s) completed in %.3fs ",
                  m_strSiteLabel.c_str(), m_strSite.c_str(), seconds);
    text = line;
    LogMessage(LOG_WINDOW, "%s", "%s", text.c_str());
  } else if (m_nState == 6) {
    if (m_nDirection == 1)
      std::snprintf(line, sizeof line,
                    g_bLangFR ? "Erreur de transfert FTP vers %s (%s) : %s"
                              : "FTP error sending file to %s (%s) : %s",
                    m_strSiteLabel.c_str(), m_strSite.c_str(), m_strError.c_str());
    else
      std::snprintf(line, sizeof line,
                    g_bLangFR ? "Erreur de téléchargement FTP depuis %s (%s) : %s"
                              : "FTP error getting file from %s (%s) : %s",
                    m_strSiteLabel.c_str(), m_strSite.c_str(), m_strError.c_str());
    text = line;
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", text.c_str());
  }
  CallStatusSink(m_nDirection, m_nState, text);
}

namespace {

// The start of every job: state 1, the clock, reported.
void StartJob(CFtpJob& job) {
  job.m_dwStartTime = platform::TickCount();
  job.m_nState = 1;
  job.m_strError.clear();
  job.m_nBytesSent = 0;
  job.ReportStatus();
}

// The end: a job that did not fail is done.
int EndJob(CFtpJob& job, int failure) {
  if (job.m_nState != 6) job.m_nState = 3;
  job.ReportStatus();
  return job.m_nState == 6 ? failure : 0;
}

}  // namespace

int CFtpJob::Upload() {
  StartJob(*this);
  char text[1024];
  platform::UniqueFd fd(::open(platform::ToFsPath(m_strLocalFile).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::snprintf(text, sizeof text, g_bLangFR ? "Erreur d'ouverture du fichier %s" : "Can't open sourceFile %s",
                  m_strLocalFile.c_str());
    Fail(text);
    EndJob(*this, 1);
    return -1;
  }
  if (!IsPlainRemoteName(m_strRemoteFile)) {
    Fail("Invalid remote file name");
    return EndJob(*this, 1);
  }
  const std::string folder = FolderOf(m_strDirectory);
  std::snprintf(text, sizeof text, ".lck%03d", ++g_nUploadCounter);
  const std::string temporary = m_strRemoteFile + text;

  FtpTransferTransfer t;
  if (!SetAddress(t, "ftp", m_strSite, m_nPort, FtpPath(folder, temporary))) {
    Fail("Invalid site " + m_strSite);
    return EndJob(*this, 1);
  }
  SetFtp(t, m_strUser, m_strPassword, m_bPutInPassiveMode != 0);
  // In the server's folder, before the transfer: the final name and the temporary one go
  // (failures ignored); after it, the whole file takes the final name.
  Append(t.prequote, "*DELE " + m_strRemoteFile);
  Append(t.prequote, "*DELE " + temporary);
  Append(t.postquote, "RNFR " + temporary);
  Append(t.postquote, "RNTO " + m_strRemoteFile);
  UploadSource source{fd.Get(), this};
  CURL* c = t.Get();
  curl_easy_setopt(c, CURLOPT_PREQUOTE, t.prequote.get());
  curl_easy_setopt(c, CURLOPT_POSTQUOTE, t.postquote.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadLocal);
  curl_easy_setopt(c, CURLOPT_READDATA, &source);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  const CURLcode code = Perform(t);
  if (code == CURLE_OK) return EndJob(*this, 1);
  const long response = t.ResponseCode();
  if (code == CURLE_QUOTE_ERROR) {
    std::snprintf(text, sizeof text,
                  g_bLangFR ? "Erreur de renommage de %s en %s. Err: %ld (0x%lX)"
                            : "Error renaming %s to %s. Err: %ld (0x%lX)",
                  temporary.c_str(), m_strRemoteFile.c_str(), response,
                  static_cast<unsigned long>(response));
    Fail(text);
    EndJob(*this, 1);
    return -3;
  }
  if (code == CURLE_REMOTE_ACCESS_DENIED && !folder.empty()) {
    std::snprintf(text, sizeof text, "SetCurrentDirectory Err: %ld (0x%lX)", response,
                  static_cast<unsigned long>(response));
    Fail(text);
    EndJob(*this, 1);
    return -3;
  }
  if (code == CURLE_OPERATION_TIMEDOUT)
    Fail(TimeoutFailure(m_strSite, t.Message(code)).substr(0, 254));
  else
    Fail(t.Message(code).substr(0, 254));
  return EndJob(*this, 1);
}

int CFtpJob::Download() {
  StartJob(*this);
  char text[256];
  const std::string folder = FolderOf(m_strDirectory);
  FtpTransferTransfer t;
  if (!IsPlainRemoteName(m_strRemoteFile) ||
      !SetAddress(t, "ftp", m_strSite, m_nPort, FtpPath(folder, m_strRemoteFile))) {
    Fail("M$ FtpGetFile failed");
    return EndJob(*this, 1);
  }
  PartFile part(m_strLocalFile);
  if (!part.Opened()) {
    Fail("M$ FtpGetFile failed");
    return EndJob(*this, 1);
  }
  SetFtp(t, m_strUser, m_strPassword, m_bGetInPassiveMode != 0);
  // The file's time is asked (MDTM); a server that refuses it still sends the file.
  curl_easy_setopt(t.Get(), CURLOPT_FILETIME, 1L);
  BoundUnsizedDownload(t, *this);
  DownloadSink sink = MakeDownloadSink(*this, part.Fd());
  curl_easy_setopt(t.Get(), CURLOPT_WRITEFUNCTION, &WriteLocal);
  curl_easy_setopt(t.Get(), CURLOPT_WRITEDATA, &sink);
  // A size the server tells before sending is refused at once.
  if (sink.maxBytes > 0)
    curl_easy_setopt(t.Get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.maxBytes));
  CURLcode code = Perform(t);
  if (code == CURLE_REMOTE_FILE_NOT_FOUND && sink.received == 0 && !StopAsked()) {
    // The size is asked before the file, and some servers refuse SIZE (550, outside ASCII mode)
    // for a file they send: the file is asked for again without its size, the listing's size
    // and the time bound still apply. A file that is not there is refused once more.
    curl_easy_setopt(t.Get(), CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    code = Perform(t);
  }
  if (code == CURLE_FILESIZE_EXCEEDED) sink.tooLarge = true;
  const std::string local = LocalDownloadFailure(sink, m_strLocalFile, m_strSite);
  if (code == CURLE_OK) {
    part.KeepServerTime(t.Get());
    if (!part.Commit()) Fail(CannotWrite(m_strLocalFile, part.Error()));
  } else if (!local.empty()) {
    Fail(local);
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    Fail(TimeoutFailure(m_strSite, t.Message(code)).substr(0, 1023));
  } else if (IsConnectionFailure(code)) {
    Fail(t.Message(code).substr(0, 1023));
  } else if (code == CURLE_REMOTE_ACCESS_DENIED && !folder.empty()) {
    const long response = t.ResponseCode();
    std::snprintf(text, sizeof text, "SetCurrentDirectory Error: %ld (0x%lX)", response,
                  static_cast<unsigned long>(response));
    Fail(text);
    part.Discard();
    EndJob(*this, 1);
    return -3;
  } else {
    Fail("M$ FtpGetFile failed");
  }
  // The part file is gone before anybody hears of the failure.
  part.Discard();
  if (m_nState == 6) return EndJob(*this, 1);
  // A download that went well logs nothing; the status line no longer says it waits.
  m_nState = 3;
  std::snprintf(text, sizeof text,
                g_bLangFR ? "Téléchargement FTP depuis %s (%s) terminé" : "FTP download from %s (%s) done",
                m_strSiteLabel.c_str(), m_strSite.c_str());
  CallStatusSink(m_nDirection, 3, text);
  return 0;
}

int CFtpJob::SftpUpload() {
  StartJob(*this);
  platform::UniqueFd fd(::open(platform::ToFsPath(m_strLocalFile).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Fail("Can't upload file Site " + m_strSite + " LocalFile " + m_strLocalFile + " : " +
         std::strerror(fd.Get() < 0 ? errno : EINVAL));
    return EndJob(*this, 6);
  }
  if (!IsPlainRemoteName(m_strRemoteFile)) {
    Fail("Can't openFile Site " + m_strSite + " File " + m_strRemoteFile + " : invalid name");
    return EndJob(*this, 6);
  }
  const std::string folder = FolderOf(m_strDirectory);
  const std::string remote = SftpServerPath(folder, m_strRemoteFile);
  const std::string temporary = remote + ".tmp";
  SftpSession s;
  if (!SetSftp(s, m_strSite, m_nPort, m_strUser, m_strPassword,
               SftpAddressPath(folder, m_strRemoteFile + ".tmp"))) {
    Fail("Can't connect to site " + m_strSite + " : invalid site");
    return EndJob(*this, 6);
  }
  // The final name and the temporary one go first (failures ignored); the whole file then
  // takes the final name.
  Append(s.t.quote, "*rm " + Quoted(remote));
  Append(s.t.quote, "*rm " + Quoted(temporary));
  Append(s.t.postquote, "*rm " + Quoted(remote));
  Append(s.t.postquote, "rename " + Quoted(temporary) + " " + Quoted(remote));
  UploadSource source{fd.Get(), this};
  CURL* c = s.t.Get();
  curl_easy_setopt(c, CURLOPT_QUOTE, s.t.quote.get());
  curl_easy_setopt(c, CURLOPT_POSTQUOTE, s.t.postquote.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadLocal);
  curl_easy_setopt(c, CURLOPT_READDATA, &source);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  const CURLcode code = Perform(s.t);
  if (code != CURLE_OK) {
    std::string error = SftpConnectFailure(s, code, m_strSite);
    if (error.empty() && code == CURLE_OPERATION_TIMEDOUT)
      error = TimeoutFailure(m_strSite, s.t.Message(code));
    if (error.empty()) {
      const std::string why = s.t.Message(code);
      if (code == CURLE_QUOTE_ERROR)
        error = "Can't rename to final filename Site " + m_strSite + " : " + why;
      else if (code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_REMOTE_ACCESS_DENIED ||
               why.starts_with("Upload failed"))
        error = "Can't openFile Site " + m_strSite + " File " + temporary + " : " + why;
      else
        error = "Can't upload file Site " + m_strSite + " LocalFile " + m_strLocalFile + " : " + why;
    }
    Fail(error);
  }
  return EndJob(*this, 6);
}

int CFtpJob::SftpDownload() {
  StartJob(*this);
  const std::string folder = FolderOf(m_strDirectory);
  const std::string remote = SftpServerPath(folder, m_strRemoteFile);
  SftpSession s;
  if (!IsPlainRemoteName(m_strRemoteFile)) {
    Fail("Can't openFile Site " + m_strSite + " File " + remote + " : invalid name");
    return EndJob(*this, 6);
  }
  if (!SetSftp(s, m_strSite, m_nPort, m_strUser, m_strPassword,
               SftpAddressPath(folder, m_strRemoteFile))) {
    Fail("Can't connect to site " + m_strSite + " : invalid site");
    return EndJob(*this, 6);
  }
  PartFile part(m_strLocalFile);
  if (!part.Opened()) {
    Fail("Can't download file Site " + m_strSite + " LocalFile " + m_strLocalFile + " : " +
         std::strerror(errno));
    return EndJob(*this, 6);
  }
  curl_easy_setopt(s.t.Get(), CURLOPT_FILETIME, 1L);
  BoundUnsizedDownload(s.t, *this);
  DownloadSink sink = MakeDownloadSink(*this, part.Fd());
  curl_easy_setopt(s.t.Get(), CURLOPT_WRITEFUNCTION, &WriteLocal);
  curl_easy_setopt(s.t.Get(), CURLOPT_WRITEDATA, &sink);
  if (sink.maxBytes > 0)
    curl_easy_setopt(s.t.Get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.maxBytes));
  const CURLcode code = Perform(s.t);
  if (code == CURLE_FILESIZE_EXCEEDED) sink.tooLarge = true;
  const std::string local = LocalDownloadFailure(sink, m_strLocalFile, m_strSite);
  if (code != CURLE_OK && !local.empty()) {
    Fail(local);
  } else if (code != CURLE_OK) {
    std::string error = SftpConnectFailure(s, code, m_strSite);
    if (error.empty() && code == CURLE_OPERATION_TIMEDOUT)
      error = TimeoutFailure(m_strSite, s.t.Message(code));
    if (error.empty()) {
      const std::string why = s.t.Message(code);
      if (code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_REMOTE_ACCESS_DENIED ||
          why.starts_with("Could not open remote file"))
        error = "Can't openFile Site " + m_strSite + " File " + remote + " : " + why;
      else
        error = "Can't download file Site " + m_strSite + " LocalFile " + m_strLocalFile + " : " + why;
    }
    Fail(error);
  } else {
    part.KeepServerTime(s.t.Get());
    if (!part.Commit())
      Fail("Can't download file Site " + m_strSite + " LocalFile " + m_strLocalFile + " : " +
           part.Error());
  }
  part.Discard();
  return EndJob(*this, 6);
}

// ---- Listing ---------------------------------------------------------------------------------

int FtpListFiles(const CFtpServer& server, const std::string& pattern,
                 std::vector<CFtpFileDesc>& files, std::string& error) {
  if (server.m_bSFTP) {
    const int result = SftpListFiles(server, pattern, files, error);
    if (result != 0)
      LogMessage(LOG_WINDOW | LOG_ERROR, "Error ftpGetFileList from FTP to %s: %s",
                 "Erreur ftpGetFileList depuis FTP sur %s : %s", server.m_strSite.c_str(),
                 error.c_str());
    return result;
  }
  return FtpListFilesPlain(server, pattern, files, error);
}

// ---- The queue and the worker ----------------------------------------------------------------

namespace {

// What makes two servers the same: the server's entry.
std::string ServerKey(const CFtpJob& job) {
  std::string key;
  for (const std::string* field :
       {&job.m_strSiteLabel, &job.m_strSite, &job.m_strUser, &job.m_strDirectory})
    key += std::to_string(field->size()) + ":" + *field;
  return key + std::to_string(job.m_nPort) + (job.m_bSFTP ? "S" : "F");
}

// What makes two uploads the same: the local file, the remote name and the server's entry.
std::string UploadKey(const CFtpJob& job) {
  std::string key;
  for (const std::string* field : {&job.m_strLocalFile, &job.m_strRemoteFile})
    key += std::to_string(field->size()) + ":" + *field;
  return key + ServerKey(job);
}

// A job that will not run, told in the log by its file's name: an upload is results that the
// public will not see, a download comes again at the next period of a later run.
void LogNotDone(const CFtpJob& job, bool refused) {
  const char* label = job.m_strSiteLabel.c_str();
  const char* site = job.m_strSite.c_str();
  if (job.m_nDirection == 1 && refused)
    LogMessage(LOG_WINDOW | LOG_ERROR,
               "FTP: file %s not sent to server %s (%s): the FTP transfers are stopped",
               "FTP : fichier %s non envoyé au serveur %s (%s) : les transferts FTP sont arrêtés",
               job.m_strLocalFile.c_str(), label, site);
  else if (job.m_nDirection == 1)
    LogMessage(
        LOG_WINDOW | LOG_ERROR,
        "FTP: file %s not sent to server %s (%s): the time for sending at the stop is over",
        "FTP : fichier %s non envoyé au serveur %s (%s) : le temps d'envoi à l'arrêt est écoulé",
        job.m_strLocalFile.c_str(), label, site);
  else if (refused)
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "FTP: file %s of server %s (%s) not fetched: the FTP transfers are stopped",
               "FTP : fichier %s du serveur %s (%s) non récupéré : les transferts FTP sont arrêtés",
               job.m_strRemoteFile.c_str(), label, site);
  else
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "FTP: file %s of server %s (%s) not fetched: the FTP transfers stopped",
               "FTP : fichier %s du serveur %s (%s) non récupéré : arrêt des transferts FTP",
               job.m_strRemoteFile.c_str(), label, site);
}

}  // namespace

bool IsSafeRemoteFileName(std::string_view name, size_t added) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
         !HasControlCharacter(name) && platform::FileNameFits(name, added);
}

void LockFtpJobQueue() { g_ftpTransferQueueLock.lock(); }
void UnlockFtpJobQueue() { g_ftpTransferQueueLock.unlock(); }

bool QueueFtpJob(std::unique_ptr<CFtpJob> job) {
  if (!job) return false;
  if (job->m_nDirection == 0) {
    const std::string& local = job->m_strLocalFile;
    const size_t slash = local.find_last_of('/');
    const std::string localName = slash == std::string::npos ? local : local.substr(slash + 1);
    if (!IsSafeRemoteFileName(job->m_strRemoteFile) || !IsSafeRemoteFileName(localName)) {
      LogMessage(LOG_WINDOW | LOG_WARNING, "FTP: file %s of server %s not fetched: its name is not a plain file name",
                 "FTP : fichier %s du serveur %s non récupéré : son nom n'est pas un simple nom de fichier",
                 job->m_strRemoteFile.c_str(), job->m_strSite.c_str());
      return false;
    }
  }
  const bool upload = job->m_nDirection == 1;
  bool refused = false;
  {
    std::lock_guard lock(g_ftpTransferQueueLock);
    // No worker would take it: a job kept now would be dropped unseen.
    refused = !g_bRunning || g_bStopping;
    // Each export period publishes the file again: while an upload of it to that server still
    // waits, the newer one takes its place, so a slow server never makes the queue grow.
    if (!refused && upload) {
      const auto [waiting, added] = g_waitingUploads.try_emplace(UploadKey(*job), job.get());
      if (!added) {
        *waiting->second = std::move(*job);
        job.reset();
      }
      if (job) g_uploads.push_back(std::move(job));
    } else if (!refused) {
      size_t& waiting = g_waitingDownloads[ServerKey(*job)];
      if (waiting >= kMostWaitingDownloadsPerServer) return false;
      ++waiting;
      g_downloads.push_back(std::move(job));
    }
  }
  if (refused) {
    LogNotDone(*job, true);
    return false;
  }
  (upload ? g_uploadWake : g_downloadWake).notify_one();
  return true;
}

size_t CountQueuedFtpJobs() {
  std::lock_guard lock(g_ftpTransferQueueLock);
  return g_uploads.size() + g_downloads.size();
}

size_t CountUnfinishedFtpJobs() {
  std::lock_guard lock(g_ftpTransferQueueLock);
  return g_uploads.size() + g_downloads.size() + g_nRunningUploads + g_nRunningDownloads;
}

size_t CountUnfinishedFtpDownloads() {
  std::lock_guard lock(g_ftpTransferQueueLock);
  return g_downloads.size() + g_nRunningDownloads;
}

void SetFtpStatusSink(FtpStatusSink sink) {
  std::lock_guard lock(g_sinkLock);
  g_sink = std::move(sink);
}

namespace {

// The worker of one kind of job: it takes them one at a time in the order queued. Two uploads
// never overlap, nor two downloads.
void FtpTransferThread(bool uploads) {
  std::deque<std::unique_ptr<CFtpJob>>& queue = uploads ? g_uploads : g_downloads;
  std::condition_variable_any& wake = uploads ? g_uploadWake : g_downloadWake;
  size_t& running = uploads ? g_nRunningUploads : g_nRunningDownloads;
  // The results published go on through the stop, until the uploads' time is over.
  if (uploads) t_pStop = &g_bUploadsEnd;
  for (;;) {
    std::unique_ptr<CFtpJob> job;
    {
      std::unique_lock lock(g_ftpTransferQueueLock);
      wake.wait(lock, [&] { return StopAsked() || g_bStopping || !queue.empty(); });
      // At the stop, the uploads' worker ends once nothing waits any more.
      if (StopAsked() || queue.empty()) {
        if (uploads) {
          g_bUploadWorkerEnded = true;
          g_uploadWorkerEnd.notify_all();
        }
        return;
      }
      job = std::move(queue.front());
      queue.pop_front();
      if (uploads) {
        g_waitingUploads.erase(UploadKey(*job));
      } else {
        const auto waiting = g_waitingDownloads.find(ServerKey(*job));
        if (waiting != g_waitingDownloads.end() && --waiting->second == 0)
          g_waitingDownloads.erase(waiting);
      }
      ++running;
    }
    if (job->m_nDirection == 1)
      LogMessage(LOG_WINDOW, "FTP: Sending file %s to server %s",
                 "FTP: Envoi du fichier %s au serveur %s", job->m_strLocalFile.c_str(),
                 job->m_strSite.c_str());
    else
      LogMessage(LOG_WINDOW, "FTP: Getting file %s from server %s",
                 "FTP: Récupération du fichier %s depuis le serveur %s",
                 job->m_strLocalFile.c_str(), job->m_strSite.c_str());
    // The result is in the report; a failed job is not retried.
    static_cast<void>(job->Run());
    if (job->m_nState == 6 && StopAsked()) LogNotDone(*job, false);
    std::lock_guard lock(g_ftpTransferQueueLock);
    --running;
  }
}

int32_t ReadExitUploadSeconds() {
  const int32_t value =
      GetSettingInt(kFtpTransferSettings, "ExitUploadSeconds", kExitUploadSeconds);
  return value >= 0 && value <= 120 ? value : kExitUploadSeconds;
}

}  // namespace

void FtpExitGrace::End() {
  m_bEnded = true;
  std::lock_guard lock(g_ftpTransferQueueLock);
  g_uploadWorkerEnd.notify_all();
}

void StartFtpTransferThread() {
  std::lock_guard lock(g_workerLock);
  if (g_uploadWorker.joinable()) return;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_uploadWorker = std::thread(&FtpTransferThread, true);
  g_downloadWorker = std::thread(&FtpTransferThread, false);
  std::lock_guard queue(g_ftpTransferQueueLock);
  g_bRunning = true;
}

void StopFtpTransferThread() {
  FtpExitGrace grace{std::chrono::seconds(ReadExitUploadSeconds())};
  StopFtpTransferThread(grace);
}

void StopFtpTransferThread(FtpExitGrace& grace) {
  std::lock_guard lock(g_workerLock);
  if (!g_uploadWorker.joinable()) return;
  {
    std::lock_guard queue(g_ftpTransferQueueLock);
    g_bStopping = true;
  }
  g_uploadWake.notify_all();
  g_downloadWake.notify_all();
  // The detections fetched come again at the next run's periods: the downloads stop at once.
  g_downloadWorker.join();
  std::deque<std::unique_ptr<CFtpJob>> dropped;
  {
    std::lock_guard queue(g_ftpTransferQueueLock);
    dropped.swap(g_downloads);
    g_waitingDownloads.clear();
  }
  for (const auto& job : dropped) LogNotDone(*job, false);
  // The results published last go out if the servers take them in the time given.
  {
    std::unique_lock queue(g_ftpTransferQueueLock);
    g_uploadWorkerEnd.wait_until(queue, grace.Until(),
                                 [&] { return g_bUploadWorkerEnded || grace.Ended(); });
    g_bUploadsEnd = true;
  }
  g_uploadWake.notify_all();
  g_uploadWorker.join();
  std::deque<std::unique_ptr<CFtpJob>> unsent;
  {
    std::lock_guard queue(g_ftpTransferQueueLock);
    unsent.swap(g_uploads);
    g_waitingUploads.clear();
    g_bRunning = false;
    g_bStopping = false;
    g_bUploadsEnd = false;
    g_bUploadWorkerEnded = false;
  }
  for (const auto& job : unsent) LogNotDone(*job, false);
}

bool IsFtpTransferThreadRunning() { return g_bRunning; }
