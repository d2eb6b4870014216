#pragma once

// Servers of the test's own on loopback: sshd (tests/testkit/sshd.py) and an FTP server
// (tests/testkit/ftp_server.py), each started by the test and stopped (standard input closed,
// then waited for) when destroyed. Credentials travel on the helper's standard input, never on
// its command line.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "federation/ftp_transfer.h"
#include "platform/files.h"
#include "testkit/testkit.h"

extern char** environ;

namespace fedtest {

// The transfer queue held for a scope: jobs queued meanwhile wait where a test counts them, the
// workers running and taking them once it ends.
class FtpQueueHold {
 public:
  FtpQueueHold() { LockFtpJobQueue(); }
  ~FtpQueueHold() { UnlockFtpJobQueue(); }
  FtpQueueHold(const FtpQueueHold&) = delete;
  FtpQueueHold& operator=(const FtpQueueHold&) = delete;
};

// Runs a program with its arguments (no shell) and waits for it: its exit status.
inline int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// A helper script of tests/testkit running: what it printed once it took connections.
class HelperProcess {
 public:
  /// Runs `script` with `args`, writes `input` to its standard input (which stays open), and
  /// reads its output until a line starts with `ready` (or an error, or a minute passes).
  HelperProcess(const std::string& script, std::vector<std::string> args, const std::string& input,
                const std::string& ready, const std::filesystem::path& errors = {}) {
    const std::string path = (testkit::DataDir().parent_path() / "testkit" / script).string();
    // The system's interpreter when there is one: a version manager's shim in PATH costs seconds
    // and may lack the system's modules.
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    args.insert(args.begin(), {python, path});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!errors.empty())
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0600);
    const int failed = posix_spawnp(&m_pid, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    platform::UniqueFd output(out[0]);
    if (failed != 0) {
      m_pid = -1;
      return;
    }
    if (!input.empty() && ::write(m_stdin, input.data(), input.size()) < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_output.find(ready) == std::string::npos || m_output.back() != '\n') {
      if (m_output.find("ERROR") != std::string::npos && m_output.back() == '\n') break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{output.Get(), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[512];
      const ssize_t n = ::read(output.Get(), buffer, sizeof buffer);
      if (n <= 0) break;
      m_output.append(buffer, static_cast<size_t>(n));
    }
  }
  ~HelperProcess() { Stop(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  void Stop() {
    if (m_stdin >= 0) ::close(m_stdin);
    m_stdin = -1;
    if (m_pid > 0) {
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }
  const std::string& Output() const { return m_output; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  std::string m_output;
};

/// sshd.py running: its port and host key. With an authorized-keys file, the user running the
/// tests logs in with a key of that file, and SFTP sessions start in `sftpStart`.
class SshServer {
 public:
  explicit SshServer(const std::filesystem::path& folder, int port = 0,
                     const std::string& authorizedKeys = {}, const std::string& sftpStart = {})
      : m_process("sshd.py", Args(folder, port, authorizedKeys, sftpStart), {}, "KEY ") {
    unsigned parsedPort = 0;
    char key[1024] = {};
    if (std::sscanf(m_process.Output().c_str(), "PORT %u\nKEY %1023s", &parsedPort, key) == 2) {
      m_port = static_cast<int>(parsedPort);
      m_key = key;
    }
  }

  void Stop() { m_process.Stop(); }
  bool Running() const { return m_port > 0; }
  int Port() const { return m_port; }
  const std::string& HostKey() const { return m_key; }
  const std::string& Output() const { return m_process.Output(); }

 private:
  static std::vector<std::string> Args(const std::filesystem::path& folder, int port,
                                       const std::string& authorizedKeys,
                                       const std::string& sftpStart) {
    std::vector<std::string> args = {"--dir", folder.string()};
    if (port != 0) args.insert(args.end(), {"--port", std::to_string(port)});
    if (!authorizedKeys.empty()) args.insert(args.end(), {"--authorized-keys", authorizedKeys});
    if (!sftpStart.empty()) args.insert(args.end(), {"--sftp-start", sftpStart});
    return args;
  }

  HelperProcess m_process;
  int m_port = 0;
  std::string m_key;
};

/// ftp_server.py running for one user: its port, its home folder and the commands it received.
class FtpTestServer {
 public:
  FtpTestServer(const std::filesystem::path& folder, const std::string& user,
                const std::string& password, std::vector<std::string> options = {})
      : m_folder(folder),
        m_process("ftp_server.py", Args(folder, std::move(options)), user + "\n" + password + "\n",
                  "PORT ", folder / "server.err") {
    unsigned port = 0;
    if (std::sscanf(m_process.Output().c_str(), "PORT %u", &port) == 1) m_port = static_cast<int>(port);
  }

  void Stop() { m_process.Stop(); }
  bool Running() const { return m_port > 0; }
  int Port() const { return m_port; }
  pid_t Pid() const { return m_process.Pid(); }
  std::filesystem::path Home() const { return m_folder / "home"; }
  /// The commands received so far, one a line ("PASS ****" for the password).
  std::string Commands() const { return testkit::ReadFile(m_folder / "commands.log"); }
  const std::string& Output() const { return m_process.Output(); }

 private:
  static std::vector<std::string> Args(const std::filesystem::path& folder,
                                       std::vector<std::string> options) {
    options.insert(options.begin(), {"--dir", folder.string()});
    return options;
  }

  std::filesystem::path m_folder;
  HelperProcess m_process;
  int m_port = 0;
};

/// A server on loopback that takes connections and never says a word (a hung FTP server): the
/// system completes each connection, nobody ever reads or writes on it.
class SilentServer {
 public:
  SilentServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_fd, 16) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (m_fd >= 0) ::close(m_fd);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

/// A disk of `megabytes` (a tmpfs mounted on a fresh folder, which needs root: Mounted() is
/// false otherwise), unmounted when destroyed. Fill() leaves only so many bytes free.
class SmallDisk {
 public:
  explicit SmallDisk(int megabytes) {
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0700";
    m_mounted = ::geteuid() == 0 &&
                ::mount("tmpfs", m_dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_dir.Path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return m_mounted; }
  std::filesystem::path Path() const { return m_dir.Path(); }
  /// Writes a filler file until fewer than `leave` bytes are free.
  void Fill(uint64_t leave) {
    const std::filesystem::space_info space = std::filesystem::space(m_dir.Path());
    if (space.available <= leave) return;
    platform::UniqueFd fd(::open((m_dir.Path() / "filler").c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const std::string block(1 << 20, 'f');
    uint64_t left = space.available - leave;
    while (left > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      if (::write(fd.Get(), block.data(), n) != static_cast<ssize_t>(n)) break;
      left -= n;
    }
  }

 private:
  testkit::TempDir m_dir;
  bool m_mounted = false;
};

/// A test certificate authority and a certificate of it for 127.0.0.1, made by openssl in
/// `folder`: "ca.pem", "server.pem", "server.key", and "other-ca.pem", an authority that signed
/// nothing the server shows.
inline bool MakeTestCertificates(const std::filesystem::path& folder) {
  const auto at = [&](const char* name) { return (folder / name).string(); };
  testkit::WriteFile(folder / "san.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.begin() + 2, b.begin(), b.end());
    return a;
  };
  return RunProgram(with({"openssl", "req", "-x509", "-keyout", at("ca.key"), "-out", at("ca.pem"),
                          "-days", "2", "-subj", "/CN=Rimbo test authority"},
                         ec)) == 0 &&
         RunProgram(with({"openssl", "req", "-x509", "-keyout", at("other-ca.key"), "-out",
                          at("other-ca.pem"), "-days", "2", "-subj", "/CN=Another authority"},
                         ec)) == 0 &&
         RunProgram(with({"openssl", "req", "-keyout", at("server.key"), "-out", at("server.csr"),
                          "-subj", "/CN=127.0.0.1"},
                         ec)) == 0 &&
         RunProgram({"openssl", "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"),
                     "-CAkey", at("ca.key"), "-CAcreateserial", "-out", at("server.pem"), "-days",
                     "2", "-extfile", at("san.cnf")}) == 0;
}

/// The environment of a download test: the test's servers reached directly, whatever proxy the
/// machine names, and `ca` the only authority trusted.
struct DirectDownloads {
  explicit DirectDownloads(const std::filesystem::path& ca) : trusted("SSL_CERT_FILE", ca.string()) {}
  testkit::ScopedEnv http{"http_proxy", std::nullopt};
  testkit::ScopedEnv https{"https_proxy", std::nullopt};
  testkit::ScopedEnv httpsUpper{"HTTPS_PROXY", std::nullopt};
  testkit::ScopedEnv all{"ALL_PROXY", std::nullopt};
  testkit::ScopedEnv trusted;
};

/// http_server.py running on the files of `folder` (https with a certificate and key): its port
/// and what it saw ("requests.log" in the folder: one "CONNECTION" line a connection, one "GET"
/// line a request).
class HttpTestServer {
 public:
  /// `options` are further switches of the server ("--proxy-realm", "--credentials-on-stdin");
  /// `input` goes to its standard input (the credentials it asks for).
  explicit HttpTestServer(const std::filesystem::path& folder, const std::string& cert = {},
                          const std::string& key = {}, std::vector<std::string> options = {},
                          const std::string& input = {})
      : m_folder(folder),
        m_process("http_server.py", Args(folder, cert, key, std::move(options)), input, "PORT ") {
    unsigned port = 0;
    if (std::sscanf(m_process.Output().c_str(), "PORT %u", &port) == 1)
      m_port = static_cast<int>(port);
    m_scheme = cert.empty() ? "http" : "https";
  }
  bool Running() const { return m_port > 0; }
  int Port() const { return m_port; }
  /// "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
  }
  std::string Requests() const {
    const auto log = m_folder / "requests.log";
    return std::filesystem::exists(log) ? testkit::ReadFile(log) : std::string();
  }
  /// The posts taken, one JSON line each ("posts.log").
  std::string Posts() const {
    const auto log = m_folder / "posts.log";
    return std::filesystem::exists(log) ? testkit::ReadFile(log) : std::string();
  }
  void Stop() { m_process.Stop(); }

 private:
  static std::vector<std::string> Args(const std::filesystem::path& folder, const std::string& cert,
                                       const std::string& key, std::vector<std::string> options) {
    std::vector<std::string> args = {"--dir", folder.string()};
    if (!cert.empty()) args.insert(args.end(), {"--cert", cert, "--key", key});
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }

  std::filesystem::path m_folder;
  HelperProcess m_process;
  int m_port = 0;
  std::string m_scheme;
};

}  // namespace fedtest
