#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class UniqueFd;
}

// Mailslots: one-way messages of text between processes of this computer, as Unix datagram
// sockets in the runtime folder, readable and writable by the owner only.

/// A message holds at most this many bytes; a longer one is dropped by the reader.
constexpr size_t kMailslotMaxMessage = 65535;

/// The runtime-folder path of a mailslot name; empty when there is no runtime folder.
std::string GetMailslotPath(std::string_view name);

/// The reading end of a mailslot.
class CMailslotServer {
 public:
  CMailslotServer();
  virtual ~CMailslotServer();
  CMailslotServer(const CMailslotServer&) = delete;
  CMailslotServer& operator=(const CMailslotServer&) = delete;

  /// Creates the mailslot of that name; false when another process reads it already.
  /// `maxMessage` and `readTimeoutMs` are kept for callers; reads never wait.
  bool Create(std::string_view name, size_t maxMessage, int readTimeoutMs);
  /// True when a message waits.
  bool HasMessage() const;
  /// Takes one message as text up to its first zero byte; false when none could be read (a
  /// message longer than kMailslotMaxMessage is taken and dropped).
  bool Read(std::string& text);
  bool IsOpen() const { return m_fd != nullptr; }
  /// Closes the mailslot and removes its socket file; true when it was closed already.
  bool Close();

 private:
  std::unique_ptr<platform::UniqueFd> m_fd;
  std::string m_strPath;
  std::unique_ptr<char[]> m_buffer;
};

/// The writing end of a mailslot.
class CMailslotClient {
 public:
  CMailslotClient() = default;
  virtual ~CMailslotClient() = default;

  /// Opens the mailslot of that name on `computer` ("." is this computer, the only one
  /// reachable); false when it does not exist.
  bool Open(std::string_view computer, std::string_view name);
  /// Sends the text and its zero byte as one message.
  bool Write(std::string_view text);
  bool IsOpen() const { return !m_strPath.empty(); }
  bool Close();

 private:
  std::string m_strPath;
};
