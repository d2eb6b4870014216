#pragma once

#include <atomic>
#include <string>
#include <vector>

// What the background export needs around it: the transfer queue that sends the published file
// to the FTP servers, the sound switch, and the activation of an export path on this computer.

/// One transfer of the published file: the server's label, the local file, the remote name.
struct BackgroundPublishJob {
  std::string server;
  std::string localFile;
  std::string remoteName;
};

/// The transfer queue as the background export sees it; the publishing subsystem installs it.
class IBackgroundPublishQueue {
 public:
  virtual ~IBackgroundPublishQueue() = default;
  /// The labels of the servers of the servers file; empty when it yields none.
  virtual std::vector<std::string> LoadServerLabels() = 0;
  /// Queues one transfer; the transfer worker runs it later. False when it is not queued (the
  /// server gone from the list, the transfers stopped): the file will not reach that server.
  [[nodiscard]] virtual bool QueueJob(const BackgroundPublishJob& job) = 0;
};

/// Installs the queue (not owned; null: published files are not sent).
void SetBackgroundPublishQueue(IBackgroundPublishQueue* queue);

/// The sound switch of the background export (off when the program starts).
extern std::atomic<bool> g_bExportBgSoundActive;

/// A competition file carries its background-export path from the computer where it was set:
/// this computer writes there only once the path was confirmed here. Every path confirmed is
/// kept (section "ExportBgEnabledPaths"), so that competitions exported one after the other
/// each keep theirs. The command that confirms a competition's background settings calls this.
/// False when the settings file could not take it.
[[nodiscard]] bool EnableBackgroundExportPath(const std::string& path);
/// True when the path was confirmed on this computer.
bool IsBackgroundExportPathEnabled(const std::string& path);
/// Where the export of a stored path goes on this computer. A Windows path with a drive letter
/// ("C:\Rimbo-Background-Export.txt", the default older files hold) names that file in the data
/// folder's "Exports"; any other path is taken with its "\" read as "/". Empty when a drive-letter
/// path has no data folder to go to.
std::string GetBackgroundExportTarget(const std::string& stored);

/// The files the background export of a target writes: the published file, and for a ".zip" or
/// ".gz" target the text it packs, written beside it first.
struct BackgroundExportFiles {
  std::string published;
  std::string written;  ///< empty unless the target is an archive
};
BackgroundExportFiles GetBackgroundExportFiles(const std::string& target);
