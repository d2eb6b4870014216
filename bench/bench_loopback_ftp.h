#pragma once

// The test kit's FTP server on loopback as the background export's only server: named in the
// servers file of the bench's own data root, with a password made for the run.

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "federation/ftp_servers.h"
#include "services/paths.h"

namespace bench {

/// A password for this run only: it goes to the server on its standard input and to the
/// servers file (readable by its owner only) of the bench's own data root.
inline std::string RandomPassword() {
  std::random_device random;
  std::string password;
  for (int i = 0; i < 24; ++i) password += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
  return password;
}

/// Writes the servers file with one server, `label`, at 127.0.0.1:`port` for the user "bench".
inline bool WriteLoopbackFtpServer(const std::string& label, int port,
                                   const std::string& password) {
  CFtpServerList list;
  auto server = std::make_unique<CFtpServer>();
  server->m_strLabel = label;
  server->m_strSite = "127.0.0.1";
  server->m_nPort = port;
  server->m_strUser = "bench";
  server->m_strPassword = password;
  list.m_servers.push_back(std::move(server));
  std::string error;
  if (SaveFtpServers(list, GetFtpServersFile(), error) != 0) {
    std::fprintf(stderr, "cannot write the servers file: %s\n", error.c_str());
    return false;
  }
  return true;
}

/// The uploads among the commands the server received.
inline int CountUploads(const std::string& commands) {
  int count = 0;
  for (size_t at = commands.find("STOR "); at != std::string::npos;
       at = commands.find("STOR ", at + 1))
    ++count;
  return count;
}

}  // namespace bench
