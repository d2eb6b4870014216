#pragma once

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
  void QueueJob(const BackgroundPublishJob& job) override;
};

/// Installs the queue into the background export and the worker's status sink.
void InstallFtpTransfers();
/// Takes both out again (after the worker stopped).
void RemoveFtpTransfers();
