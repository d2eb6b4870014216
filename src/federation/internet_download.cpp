/*
 * Streams a web reply through curl into a file that replaces the target only after the whole reply
 * has arrived. Each fetch goes through FetchHttpToFile, whose curl callbacks write the body, note
 * the reply's status and report progress through one shared transfer record. The windowed variant
 * runs that fetch on a worker thread while the calling thread polls counters and updates the
 * window. The remaining functions pick limits and turn the result's flags into the codes or texts
 * that callers expect, so the order in which they test those flags matters.
 */
#include "federation/internet_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "controls/dlg_progress.h"
#include "document/doc_format.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/globals.h"
#include "services/logging.h"

namespace {

// Ties the handle to a unique_ptr, so the early returns of FetchHttpToFile release it too.
struct InternetDownloadCurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Applied with substr: a 300-byte message keeps its first 254 bytes, a shorter one passes
// unchanged.
constexpr size_t kInternetDownloadMaxErrorText = 254;

// What the callbacks of one transfer share.
struct InternetDownloadTransfer {
  // None of the three pointers is owned; they refer to locals and arguments of FetchHttpToFile,
  // which stay alive for the whole of curl_easy_perform.
  platform::ReplacementFile* file = nullptr;
  const HttpFetchOptions* options = nullptr;
  HttpFetchResult* result = nullptr;
  // Tells a failed local write from a reply stopped for its size, since curl sees the same return
  // value of 0 for both.
  bool writeFailed = false;
};

// Any return value other than the byte count makes curl abort. Exceptions are caught here because
// they must not pass through curl's C frames.
size_t WriteBody(char* data, size_t size, size_t count, void* context) noexcept {
  auto& t = *static_cast<InternetDownloadTransfer*>(context);
  const size_t n = size * count;
  try {
    // Tested before writing, so the file never exceeds the limit: with maxBytes 1000 and 900
    // received, a block of 100 passes and one of 101 stops the transfer. This also covers replies
    // that announce no length.
    if (t.options->maxBytes > 0 && t.result->received + n > t.options->maxBytes) {
      t.result->tooLarge = true;
      return 0;
    }
    if (!t.file->Write(std::string_view(data, n))) {
      t.writeFailed = true;
      return 0;  // curl stops with a write error
    }
    // Counted after the write succeeded, because FetchHttpToFile compares this total with the
    // announced length before it commits.
    t.result->received += n;
    return n;
  } catch (...) {
    t.writeFailed = true;
    return 0;
  }
}

// Keeps the status line of the last reply (a redirect's or a "100 Continue" comes before it).
size_t InternetDownloadReadHeader(char* data, size_t size, size_t count, void* context) noexcept {
  auto& t = *static_cast<InternetDownloadTransfer*>(context);
  const size_t n = size * count;
  try {
    int32_t status = 0;
    std::string reason;
    if (!ParseHttpStatusLine(std::string_view(data, n), status, reason)) return n;
    t.result->status = status;
    t.result->reason = std::move(reason);
  } catch (...) {
  }
  // The full count is returned even when storing the status threw: a lost status text does not
  // stop the transfer.
  return n;
}

int InternetDownloadReportProgress(void* context, curl_off_t total, curl_off_t now, curl_off_t,
                                   curl_off_t) noexcept {
  auto& t = *static_cast<InternetDownloadTransfer*>(context);
  if (!t.options->progress) return 0;
  try {
    // curl passes 0 while the size is unknown; the progress function gets -1 for that.
    const int64_t length = total > 0 ? static_cast<int64_t>(total) : -1;
    if (t.options->progress(static_cast<uint64_t>(now), length)) return 0;
  } catch (...) {
  }
  // Reached when the progress function returns false and also when it throws. The non-zero return
  // makes curl end with CURLE_ABORTED_BY_CALLBACK.
  t.result->cancelled = true;
  return 1;
}

bool InternetDownloadStartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Every request ends, whatever the server does: the limits the service's downloads take by
// default (section "Internet").
HttpFetchOptions WithDefaultLimits() {
  HttpFetchOptions options;
  // The struct's own defaults of 0 set no such limits. With these, a stalled server is given up
  // after 180 seconds, and one that keeps trickling bytes after 1800.
  options.connectTimeoutSeconds = 30;
  options.receiveTimeoutSeconds = 180;
  options.totalTimeoutSeconds = 1800;
  return options;
}

// Byte counts are 64-bit while the progress window is given 32-bit values; 3,000,000,000 becomes
// 2,147,483,647 instead of wrapping to a negative number.
int32_t ClampToInt(uint64_t value) {
  return static_cast<int32_t>(std::min<uint64_t>(value, INT32_MAX));
}

}  // namespace

// Opens the replacement file, configures curl, runs the transfer on the calling thread, then sorts
// the outcome into flags. `complete` is set on one path alone, after a successful Commit; the
// other paths return without committing.
HttpFetchResult FetchHttpToFile(const std::string& url, const std::string& localPath,
                                const HttpFetchOptions& options) {
  HttpFetchResult result;
  std::unique_ptr<CURL, InternetDownloadCurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error = "curl";
    return result;
  }
  platform::ReplacementFile file(localPath);
  // Checked before any network traffic, so an unwritable target fails without contacting the
  // server.
  if (!file.IsOpen()) {
    result.localFileFailed = true;
    result.error = file.Error().message().substr(0, kInternetDownloadMaxErrorText);
    return result;
  }
  InternetDownloadTransfer transfer{&file, &options, &result};
  // Starts empty, so that a buffer curl never filled can be recognised when the error text is
  // chosen.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const std::string address = platform::Cp1252ToUtf8(url);
  // A redirect never leaves https for plain http: the address the user accepted stays what it is.
  const char* protocols =
      options.httpsOnly || InternetDownloadStartsWithNoCase(url, "https:") ? "https" : "http,https";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  // Without this list curl would also accept its other schemes, such as file: or ftp:.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, options.httpsOnly ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // Ends redirect loops: a sixth redirect makes the transfer fail.
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Rimbo");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto ca = platform::GetEnvText("SSL_CERT_FILE"); ca && !ca->empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, ca->c_str());
  // Always from the server, never from a cache on the way.
  struct curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  // curl keeps the pointer and does not copy the list, so it must stay alive until the transfer is
  // over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         &curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // Left unset, this option lets curl take the proxy from the environment variables.
  if (!options.useProxy) curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Needed because the windowed variant runs this function on a worker thread, where curl's
  // signal-based time-outs must not be used.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (options.connectTimeoutSeconds > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeoutSeconds));
  // Expressed as a minimum speed: less than 1 byte per second over this many seconds ends the
  // transfer as a time-out.
  if (options.receiveTimeoutSeconds > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.receiveTimeoutSeconds));
  }
  if (options.totalTimeoutSeconds > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.totalTimeoutSeconds));
  // Refuses at once a reply whose announced length is too large; WriteBody enforces the limit on
  // the bytes that really arrive.
  if (options.maxBytes > 0)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  // Turns a status of 400 or above into a curl error, so the error page never reaches Commit and
  // cannot replace the target.
  if (options.failOnHttpError) curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &InternetDownloadReadHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  if (options.progress) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &InternetDownloadReportProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  }
  const CURLcode code = curl_easy_perform(c);
  curl_off_t length = -1;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
    result.length = length;
  if (code == CURLE_OK) {
    // With 1000 bytes announced and 990 written, the reply counts as cut even though curl reported
    // success, and nothing is committed. An unknown length (-1) skips the test.
    if (result.length >= 0 && result.received != static_cast<uint64_t>(result.length)) {
      result.cut = true;
    } else if (file.Commit()) {
      result.complete = true;
      return result;
    } else {
      result.localFileFailed = true;
      result.error = file.Error().message().substr(0, kInternetDownloadMaxErrorText);
      return result;
    }
  }
  if (code == CURLE_PARTIAL_FILE || code == CURLE_ABORTED_BY_CALLBACK || result.cancelled)
    result.cut = true;
  if (code == CURLE_FILESIZE_EXCEEDED) result.tooLarge = true;
  // The connect, low-speed and total limits all end with this one code, so the result cannot tell
  // which of them expired.
  if (code == CURLE_OPERATION_TIMEDOUT) result.timedOut = true;
  if (transfer.writeFailed) {
    // The system's reason (a full disk...), not curl's "failed writing received data".
    result.localFileFailed = true;
    result.error = file.Error().message().substr(0, kInternetDownloadMaxErrorText);
    return result;
  }
  // The buffer usually holds the more specific message; curl's general text for the code is the
  // fallback.
  result.error = (errorBuffer[0] != '\0' ? std::string(errorBuffer)
                                         : std::string(curl_easy_strerror(code)))
                     .substr(0, kInternetDownloadMaxErrorText);
  return result;
}

// Starts the fetch on a worker and wakes every 50 ms to copy its counters into the window, until
// the worker reports its end. The same loop runs without a window, just skipping the display.
HttpFetchResult FetchHttpWithProgressWindow(const std::string& url, const std::string& localPath,
                                            HttpFetchOptions options,
                                            const std::string& statusText,
                                            const std::string& caption) {
  CDlgProgress progress;
  const bool shown = progress.Create();
  if (shown) {
    progress.SetWindowText(caption.empty() ? g_strAppTitle + "- Connecting..." : caption);
    progress.SetStatus(statusText);
    progress.EnableCancel(true);
    progress.SetRange(0, 100);
    progress.SetPos(0);
  }
  HttpFetchResult result;
  // The user may have pressed Cancel before the first byte.
  if (shown && progress.IsCancelled()) {
    // Sets the same two flags as a cancel during the transfer, so callers need no separate case.
    result.cut = result.cancelled = true;
    progress.DestroyWindow();
    return result;
  }
  // Written by one thread and read by the other without the mutex, hence atomic.
  std::atomic<uint64_t> received{0};
  std::atomic<int64_t> length{-1};
  std::atomic<bool> cancel{false};
  // Replaces whatever the caller had put there. It runs on the worker thread; its captured
  // references stay valid because the jthread is joined before these locals go.
  options.progress = [&](uint64_t now, int64_t total) {
    received = now;
    length = total;
    return !cancel.load();
  };
  // Guards `result` and `done`, which the worker sets together.
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  {
    // The window thread stays free for the window and its Cancel; the transfer's callbacks
    // touch only the counters above.
    std::jthread worker([&]() noexcept {
      HttpFetchResult fetched;
      try {
        fetched = FetchHttpToFile(url, localPath, options);
      } catch (const std::exception& e) {
        // Drops any half-filled result and keeps the message alone. An exception leaving this
        // noexcept function would end the program.
        fetched = HttpFetchResult();
        fetched.error = e.what();
      }
      std::lock_guard guard(lock);
      result = std::move(fetched);
      // Set under the lock, so the waiting side sees it through its predicate even if the
      // notification comes while it is busy with the window.
      done = true;
      ended.notify_all();
    });
    // Until a length is known the position wraps at 100: 250,000 bytes give 250 % 100 = 50.
    bool rangeSet = false;
    uint64_t shownBytes = 0;
    for (;;) {
      {
        std::unique_lock wait(lock);
        if (ended.wait_for(wait, std::chrono::milliseconds(50), [&] { return done; })) break;
      }
      if (!shown) continue;
      const uint64_t now = received;
      const int64_t total = length;
      if (!rangeSet && total >= 0) {
        if (caption.empty()) progress.SetWindowText(g_strAppTitle);
        // Range and position share a unit of 1000 bytes: for a total of 5,000,000 the range is
        // 5000, and 2,500,000 received bytes put the bar at 2500, halfway.
        progress.SetRange(0, ClampToInt(static_cast<uint64_t>(total) / 1000));
        rangeSet = true;
      }
      if (now != shownBytes) {
        shownBytes = now;
        progress.SetStatus(statusText + "\n" +
                           std::to_string(std::min<uint64_t>(now, INT32_MAX)) + " octets lus");
      }
      // Without an announced length the bar runs round its range as the kilobytes come.
      progress.SetPos(rangeSet ? ClampToInt(now / 1000) : ClampToInt((now / 1000) % 100));
      // Only raises the flag. The loop goes on until the worker has seen it through the progress
      // callback and finished, so the window outlives the transfer.
      if (progress.IsCancelled()) cancel = true;
    }
  }
  if (shown) progress.DestroyWindow();
  return result;
}

// The first matching flag wins, and several may be set together: a cancelled transfer is also cut,
// and a refused page carries curl's error beside its status. The specific causes must therefore
// stay ahead of the general texts.
std::string DescribeHttpFetch(const HttpFetchResult& result, const std::string& localPath,
                              const HttpFetchOptions& options) {
  if (result.complete) return "YES";
  if (result.tooLarge) {
    // Chooses the unit: 5,242,880 is shown as 5 MB, 65,536 as 64 KB. The shift rounds down.
    if (options.maxBytes >= (uint64_t{1} << 20))
      return FormatString(g_bLangFR ? "Réponse de plus de %d Mo : téléchargement arrêté"
                                    : "Answer larger than %d MB: download stopped",
                          static_cast<int>(std::min<uint64_t>(options.maxBytes >> 20, INT32_MAX)));
    return FormatString(g_bLangFR ? "Réponse de plus de %d Ko : téléchargement arrêté"
                                  : "Answer larger than %d KB: download stopped",
                        static_cast<int>(options.maxBytes >> 10));
  }
  if (result.localFileFailed)
    return (g_bLangFR ? "Impossible d'écrire le fichier " : "Cannot write file ") + localPath +
           " : " + result.error;
  if (result.cancelled) return g_bLangFR ? "Transfert annulé" : "Transfer cancelled";
  if (result.timedOut)
    return FormatString(g_bLangFR ? "Délai dépassé (connexion %ds, lecture %ds, total %ds) : %s"
                                  : "Time-out (connection %ds, reading %ds, total %ds): %s",
                        options.connectTimeoutSeconds, options.receiveTimeoutSeconds,
                        options.totalTimeoutSeconds, result.error.c_str());
  // A refused error page: the server's own words, not curl's.
  if (options.failOnHttpError && result.status >= 400)
    return ("HTTP " + std::to_string(result.status) + " " + result.reason)
        .substr(0, kInternetDownloadMaxErrorText);
  if (!result.error.empty()) return result.error;
  return g_bLangFR ? "Transfert interrompu" : "Transfer interrupted";
}

int DownloadUrlWithProgress(const std::string& url, const std::string& localPath,
                            const std::string& statusText, std::string& errorText) {
  errorText.clear();
  HttpFetchOptions options = WithDefaultLimits();
  options.useProxy = false;
  options.failOnHttpError = true;
  const HttpFetchResult result = FetchHttpWithProgressWindow(url, localPath, options, statusText);
  if (result.complete) return 0;
  // Covers the user's cancel as well, since that also sets `cut`; `errorText` stays empty for this
  // code.
  if (result.cut) return -2;
  if (result.localFileFailed) {
    errorText = "Can't create local file...";
  } else if (result.status >= 400) {
    errorText = "HTTP " + std::to_string(result.status) + " " + result.reason;
  } else {
    errorText = "Can't reach URL..";
    // The user gets the short text while curl's reason goes to the log; the other failures are not
    // logged here.
    LogMessage(LOG_ERROR, "Download of %s failed: %s", "Echec du téléchargement de %s : %s",
               url.c_str(), result.error.c_str());
  }
  return -1;
}

// Runs on the calling thread without a window. The exact text "YES" is the success signal that
// DownloadUrlToFile compares with, so both must change together.
std::string FetchUrlToFile(const std::string& url, const std::string& localPath) {
  HttpFetchOptions options = WithDefaultLimits();
  options.failOnHttpError = true;
  const HttpFetchResult result = FetchHttpToFile(url, localPath, options);
  if (result.complete) return "YES";
  if (result.status >= 400)
    return ("HTTP " + std::to_string(result.status) + " " + result.reason)
        .substr(0, kInternetDownloadMaxErrorText);
  return result.error.empty() ? std::string("Transfer cut") : result.error;
}

bool DownloadUrlToFile(const std::string& url, const std::string& localPath) {
  return FetchUrlToFile(url, localPath) == "YES";
}

// Called for each header line of a reply, so a non-match is ordinary. `status` and `reason` are
// assigned only once the line has been accepted. "HTTP/1.1 404 Not Found" gives 404 and "Not
// Found"; "HTTP/2 200" gives 200 and an empty reason.
bool ParseHttpStatusLine(std::string_view line, int32_t& status, std::string& reason) {
  if (!line.starts_with("HTTP/")) return false;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  std::string_view rest = line.substr(space + 1);
  int32_t parsedStatus = 0;
  const auto parsed = std::from_chars(rest.data(), rest.data() + rest.size(), parsedStatus);
  if (parsed.ec != std::errc() || parsedStatus < 100 || parsedStatus > 999) return false;
  // from_chars stopped at the first character that is not a digit; what follows it, less leading
  // spaces, is the reason.
  rest.remove_prefix(static_cast<size_t>(parsed.ptr - rest.data()));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  status = parsedStatus;
  reason = platform::Utf8ToCp1252(std::string(rest.substr(0, 200)));
  return true;
}
