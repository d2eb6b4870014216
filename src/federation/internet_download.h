#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Fetching a web address into a local file. Every download lands under a temporary name beside
// the target and takes the target's name only once it arrived whole, so that a cut transfer never
// leaves a file that looks complete. $SSL_CERT_FILE, when set, names the certificates trusted.

/// How one transfer runs.
struct HttpFetchOptions {
  /// Proxy from the environment (http_proxy, https_proxy, no_proxy); otherwise none at all.
  bool useProxy = true;
  /// Seconds to connect; 0: curl's own.
  int32_t connectTimeoutSeconds = 0;
  /// Seconds without a byte before the transfer is given up; 0: never.
  int32_t receiveTimeoutSeconds = 0;
  /// Seconds for the whole transfer, however the bytes come; 0: no limit.
  int32_t totalTimeoutSeconds = 0;
  /// The most bytes the reply may hold, checked as they arrive (and against the announced
  /// length at once); 0: no limit.
  uint64_t maxBytes = 0;
  /// A reply of status 400 or above fails, and its page is not kept.
  bool failOnHttpError = false;
  /// Only https (redirects too), never plain http.
  bool httpsOnly = false;
  /// Called with the bytes received and the announced length (-1: none) as the transfer goes;
  /// false stops it as cancelled.
  std::function<bool(uint64_t received, int64_t length)> progress{};
};

/// What one transfer gave.
struct HttpFetchResult {
  /// The reply arrived whole and lies in the local file.
  bool complete = false;
  /// Fewer bytes than announced arrived, or the transfer was stopped by `progress`.
  bool cut = false;
  bool cancelled = false;
  /// The local file could not be made or written; `error` then holds the system's reason.
  bool localFileFailed = false;
  /// The reply passed `maxBytes`: stopped, nothing kept.
  bool tooLarge = false;
  /// A time-out ended it (connect, no byte for too long, or the whole transfer).
  bool timedOut = false;
  /// Status of the reply and the text after it ("Not Found"); 0 when no reply came.
  int32_t status = 0;
  std::string reason;
  uint64_t received = 0;
  int64_t length = -1;
  /// Why it failed, in curl's words (at most 254 characters); empty when complete.
  std::string error;
};

/// Fetches an http or https address into `localPath`.
[[nodiscard]] HttpFetchResult FetchHttpToFile(const std::string& url, const std::string& localPath,
                                              const HttpFetchOptions& options);

/// Fetches on a thread of its own while the calling window thread shows a progress window (its
/// caption `caption`, else the program's title once the length is known; `statusText` and the
/// bytes read on its status line) whose Cancel stops the transfer (`cancelled` and `cut` set,
/// no file left). `options.progress` is not called. Without a window (none can be made) it waits
/// for the fetch.
[[nodiscard]] HttpFetchResult FetchHttpWithProgressWindow(const std::string& url,
                                                          const std::string& localPath,
                                                          HttpFetchOptions options,
                                                          const std::string& statusText,
                                                          const std::string& caption = {});

/// "YES" for a transfer that ended normally, else why it failed in the user's words, naming the
/// file or the limit that stopped it.
[[nodiscard]] std::string DescribeHttpFetch(const HttpFetchResult& result,
                                            const std::string& localPath,
                                            const HttpFetchOptions& options);

/// With a progress window that the user may cancel, no proxy: 0 when the whole announced length
/// (or, when none was announced, the whole reply) arrived; -2 when fewer bytes arrived or the
/// user cancelled, and then no file is left; -1 on failure with `errorText` set (it is emptied
/// first).
[[nodiscard]] int DownloadUrlWithProgress(const std::string& url, const std::string& localPath,
                                          const std::string& statusText, std::string& errorText);
/// Silent, proxy from the environment: "YES" when the copy ended normally, else why it failed.
/// A reply of status 400 or above is a failure.
[[nodiscard]] std::string FetchUrlToFile(const std::string& url, const std::string& localPath);
/// True exactly when FetchUrlToFile answered "YES".
[[nodiscard]] bool DownloadUrlToFile(const std::string& url, const std::string& localPath);

/// Reads an HTTP reply's status line ("HTTP/1.1 401 Unauthorized", line ends allowed): the
/// status (100-999) and its reason (at most 200 characters, in CP1252). False for any other line.
bool ParseHttpStatusLine(std::string_view line, int32_t& status, std::string& reason);
