#include "app/ftp_publish.h"

#include <memory>
#include <mutex>

#include "federation/ftp_servers.h"
#include "federation/ftp_transfer.h"
#include "mainwindow/main_frame.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/sounds.h"
#include "ui/services.h"

namespace {

CFtpPublishQueue g_publishQueue;
CFtpStatusLine g_statusLine;
// A line is made and queued in one step: the two workers' lines reach the window in the order
// they were made.
std::mutex g_statusLineOrder;

bool LoadServers(CFtpServerList& list) {
  std::string error;
  return LoadFtpServers(list, GetFtpServersFile(), error) == 0;
}

// On the worker's thread: the status line takes the text, the window thread plays the sound.
void ReportTransfer(int32_t direction, int32_t state, const std::string& text) {
  {
    std::lock_guard lock(g_statusLineOrder);
    const std::string line = g_statusLine.Report(direction, state, text);
    if (!line.empty()) QueueStatusText(line);
  }
  if (state == 6) ui::PostToUiThread([] { static_cast<void>(PlayWaveResource(228)); });
}

}  // namespace

std::vector<std::string> CFtpPublishQueue::LoadServerLabels() {
  CFtpServerList list;
  std::vector<std::string> labels;
  if (!LoadServers(list)) return labels;
  for (const auto& server : list.m_servers) labels.push_back(server->m_strLabel);
  return labels;
}

bool CFtpPublishQueue::QueueJob(const BackgroundPublishJob& job) {
  CFtpServerList list;
  if (!LoadServers(list)) return false;
  const CFtpServer* server = FindFtpServer(list, job.server);
  if (server == nullptr) return false;
  auto upload = std::make_unique<CFtpJob>(1);
  upload->SetServer(*server);
  upload->SetLocalFile(job.localFile);
  upload->SetRemoteFile(job.remoteName);
  return QueueFtpJob(std::move(upload));
}

std::string CFtpStatusLine::Report(int32_t direction, int32_t state, const std::string& text) {
  std::lock_guard lock(m_lock);
  // Each report ends its own kind's standing failure, or makes the new one.
  (direction == 1 ? m_strUploadError : m_strDownloadError) = state == 6 ? text : std::string();
  if (m_strUploadError.empty() || m_strDownloadError.empty()) {
    const std::string& standing = m_strUploadError.empty() ? m_strDownloadError : m_strUploadError;
    return standing.empty() ? text : standing;
  }
  return m_strUploadError + " | " + m_strDownloadError;
}

void CFtpStatusLine::Clear() {
  std::lock_guard lock(m_lock);
  m_strUploadError.clear();
  m_strDownloadError.clear();
}

void InstallFtpTransfers() {
  g_statusLine.Clear();
  SetFtpStatusSink(&ReportTransfer);
  SetBackgroundPublishQueue(&g_publishQueue);
}

void RemoveFtpTransfers() {
  SetBackgroundPublishQueue(nullptr);
  SetFtpStatusSink({});
}
