// The club's results site for the background export: an FTP server of the test's own on
// loopback (tests/testkit/ftp_server.py through federation/test_servers.h) for one user whose
// password is made for this run only and travels on the server's standard input.

#pragma once

#include <chrono>
#include <random>
#include <string>

#include "federation/test_servers.h"
#include "process_fixture.h"

namespace rimbo_process_test {

struct ResultsSite {
  static std::string RunPassword() {
    std::random_device random;
    std::string password;
    for (int i = 0; i < 20; ++i) password += "abcdefghijkmnpqrstuvwxyz23456789"[random() % 32];
    return password;
  }

  // How many files the server took to the end: each upload is stored under a passing name,
  // then renamed to its own.
  size_t Published() const {
    const std::string commands = server.Commands();
    size_t n = 0;
    for (size_t at = commands.find("RNTO "); at != std::string::npos;
         at = commands.find("RNTO ", at + 1))
      ++n;
    return n;
  }

  // Waits for the next file the server takes to the end, counted from now.
  bool WaitNextUpload(std::chrono::milliseconds deadline) const {
    const size_t before = Published();
    return Eventually([&] { return Published() > before; }, deadline);
  }

  testkit::TempDir folder;
  std::string user = "club";
  std::string password = RunPassword();
  fedtest::FtpTestServer server{folder.Path(), user, password};
};

}  // namespace rimbo_process_test
