/*
 * Passes text between local processes through a datagram socket bound to a file in the runtime
 * folder. The server binds the path and takes messages one by one without waiting; the client only
 * remembers the path and sends each text to it. Both build the path from the same name, which is
 * how they meet.
 */
#include "app/mailslot.h"

#include <unistd.h>

#include <cstring>
#include <system_error>

#include "platform/files.h"
#include "platform/named_mutex.h"
#include "platform/sockets.h"

std::string GetMailslotPath(std::string_view name) {
  const std::string folder = platform::GetRuntimeFolder();
  // A slash is refused because the name must stay a single file directly in the folder.
  if (folder.empty() || name.empty() || name.find('/') != std::string_view::npos) return {};
  return folder + "/" + std::string(name);
}

CMailslotServer::CMailslotServer() = default;

CMailslotServer::~CMailslotServer() { Close(); }

bool CMailslotServer::Create(std::string_view name, size_t maxMessage, int readTimeoutMs) {
  (void)maxMessage, (void)readTimeoutMs;
  // Any earlier mailslot is closed first, so a failure below leaves the object closed.
  Close();
  const std::string path = GetMailslotPath(name);
  if (path.empty()) return false;
  std::error_code error;
  const int fd = platform::BindUnixDatagram(path, error);
  if (fd < 0) return false;
  m_fd = std::make_unique<platform::UniqueFd>(fd);
  m_strPath = path;
  // The extra byte holds the zero that Read adds after a message of full length.
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kMailslotMaxMessage + 1);
  return true;
}

bool CMailslotServer::HasMessage() const {
  return m_fd && platform::PeekDatagramSize(m_fd->Get()).has_value();
}

bool CMailslotServer::Read(std::string& text) {
  if (!m_fd) return false;
  const auto size = platform::ReceiveDatagram(m_fd->Get(), m_buffer.get(), kMailslotMaxMessage);
  if (!size || *size > kMailslotMaxMessage) return false;
  m_buffer[*size] = '\0';
  text.assign(m_buffer.get(), std::strlen(m_buffer.get()));
  return true;
}

bool CMailslotServer::Close() {
  // Without a bound socket the file is left alone, as it may belong to another process.
  if (!m_fd) return true;
  m_fd.reset();
  ::unlink(platform::ToFsPath(m_strPath).c_str());
  m_strPath.clear();
  return true;
}

bool CMailslotClient::Open(std::string_view computer, std::string_view name) {
  m_strPath.clear();
  if (computer != ".") return false;
  const std::string path = GetMailslotPath(name);
  if (path.empty() || !platform::FileExists(path)) return false;
  m_strPath = path;
  return true;
}

bool CMailslotClient::Write(std::string_view text) {
  if (m_strPath.empty()) return false;
  std::string message(text);
  message += '\0';
  return platform::SendUnixDatagram(m_strPath, message);
}

bool CMailslotClient::Close() {
  m_strPath.clear();
  return true;
}
