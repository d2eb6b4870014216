#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "operations/background_export.h"

// The transfers as the program wires them: the background export's files go to the servers of
// "FtpServers.dat" through the transfer worker, and the worker reports on the status line and
// with the error sound.

/// The background export's transfer queue: one upload job per server named.
class CFtpPublishQueue : public IBackgroundPublishQueue {
 public:
  std::vector<std::string> LoadServerLabels() override;
  bool QueueJob(const BackgroundPublishJob& job) override;
};

/// The status line as the two workers tell it. A failed job's text stays on the line until the
/// next job of its kind (upload, download) reports: the other worker's texts, which may come a
/// moment later, do not take its place before the timekeeper has seen it. Any thread.
class CFtpStatusLine {
 public:
  /// A worker's report (direction 1 upload, 0 download; state 1 started, 3 done, 6 failed):
  /// the line's text from now on.
  std::string Report(int32_t direction, int32_t state, const std::string& text);
  /// Forgets the failures standing (a new window's line).
  void Clear();

 private:
  std::mutex m_lock;
  std::string m_strUploadError;    ///< the last upload's failure, until the next upload reports
  std::string m_strDownloadError;  ///< the same for the downloads
};

/// Installs the queue into the background export and the worker's status sink.
void InstallFtpTransfers();
/// Takes both out again (after the worker stopped).
void RemoveFtpTransfers();
