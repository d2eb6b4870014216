#include "app/ftp_publish.h"

#include <memory>

#include "federation/ftp_servers.h"
#include "federation/ftp_transfer.h"
#include "mainwindow/main_frame.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/sounds.h"
#include "ui/services.h"

namespace {

CFtpPublishQueue g_publishQueue;

bool LoadServers(CFtpServerList& list) {
  std::string error;
  return LoadFtpServers(list, GetFtpServersFile(), error) == 0;
}

// On the worker's thread: the status line takes the text, the window thread plays the sound.
void ReportTransfer(int32_t state, const std::string& text) {
  if (!text.empty()) QueueStatusText(text);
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

void CFtpPublishQueue::QueueJob(const BackgroundPublishJob& job) {
  CFtpServerList list;
  if (!LoadServers(list)) return;
  const CFtpServer* server = FindFtpServer(list, job.server);
  if (server == nullptr) return;
  auto upload = std::make_unique<CFtpJob>(1);
  upload->SetServer(*server);
  upload->SetLocalFile(job.localFile);
  upload->SetRemoteFile(job.remoteName);
  static_cast<void>(QueueFtpJob(std::move(upload)));
}

void InstallFtpTransfers() {
  SetFtpStatusSink(&ReportTransfer);
  SetBackgroundPublishQueue(&g_publishQueue);
}

void RemoveFtpTransfers() {
  SetBackgroundPublishQueue(nullptr);
  SetFtpStatusSink({});
}
