/*
 * Changes the conditions a test runs under (files, environment, time, permissions, loopback
 * network) through objects whose constructors make a change and whose destructors undo it. The
 * environment, the clock, the file size limit and signal handlers belong to the whole process, so
 * tests that run threads share them. Objects that save an old value put back what they found, so
 * two on the same setting must end in reverse order of construction. A time zone has to be set
 * before a local date is turned into an instant, as the fixed clock does when it is built.
 */
#include "testkit/testkit.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <system_error>
#include <thread>

namespace testkit {

// SIGXFSZ is ignored before the limit drops, because its default action would kill the process at
// the first write past it. Only the soft limit is lowered: the untouched hard limit lets the
// destructor raise it again without privilege.
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("getrlimit failed");
  m_oldSoft = limit.rlim_cur;
  m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = m_oldSoft;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, m_oldHandler);
}

namespace {

// The file-permission capabilities of the calling thread: root's writes into read-only folders.
constexpr uint32_t kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Changes only the effective set of the calling thread (pid 0). The permitted set keeps both bits,
// which is what allows them to be switched on again later. Version 3 of the interface spreads the
// capabilities over two 32-bit words, hence the array of two; both bits used here lie in the
// first.
bool SetOverride(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // The kernel refuses effective bits outside the permitted set, so bits not permitted are masked
  // out.
  if (on)
    data[0].effective |= kOverrideBits & data[0].permitted;
  else
    data[0].effective &= ~kOverrideBits;
  return syscall(SYS_capset, &header, data) == 0;
}

bool HasOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  return syscall(SYS_capget, &header, data) == 0 && (data[0].effective & kOverrideBits) != 0;
}

}  // namespace

// Capabilities belong to a thread, so the object must be destroyed on the thread that built it. An
// ordinary user holds neither bit, and then the mode alone does the work and m_dropped stays
// false.
ReadOnlyFolder::ReadOnlyFolder(const std::filesystem::path& folder, unsigned mode)
    : m_folder(folder) {
  if (chmod(m_folder.c_str(), static_cast<mode_t>(mode)) != 0)
    throw std::runtime_error("chmod failed");
  if (HasOverride()) {
    if (!SetOverride(false)) throw std::runtime_error("capset failed");
    m_dropped = true;
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (m_dropped) SetOverride(true);
  // The folder ends at 0755 whatever its mode was before, which lets an enclosing temporary folder
  // be removed.
  chmod(m_folder.c_str(), 0755);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rimbo-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so the pattern must be a mutable string and
  // holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
  // The old value is copied before the change, since setenv may invalidate the pointer getenv
  // returned. No old value means the destructor unsets the variable.
  if (const char* old = std::getenv(name)) m_old = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (m_old)
    setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  if (const char* old = std::getenv("TZ")) m_old = old;
  setenv("TZ", zone.c_str(), 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (m_old)
    setenv("TZ", m_old->c_str(), 1);
  else
    unsetenv("TZ");
  // Without this the C library could go on converting with the zone just removed.
  tzset();
}

std::chrono::system_clock::time_point LocalInstant(int year, int month, int day, int hour,
                                                   int minute, int second) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(
      platform::FromLocalTime(platform::LocalTime{year, month, day, hour, minute, second, 0, 0})));
}

int32_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<int32_t>(
      std::chrono::system_clock::to_time_t(LocalInstant(year, month, day, hour, minute, second)));
}

ScopedClock::ScopedClock(int year, int month, int day, int hour, int minute, int second)
    : m_clock(LocalInstant(year, month, day, hour, minute, second)) {
  platform::SetClock(&m_clock);
}

// Passes null rather than an earlier clock, so the lives of two such objects must not overlap.
ScopedClock::~ScopedClock() { platform::SetClock(nullptr); }

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  // Read whole into a string of the file's size, not a character at a time through stream
  // iterators: this code is compiled unoptimised, and in the checked builds every character read
  // so was checked on its own (a test that read a competition file 400 times spent most of its
  // 50 s there). What the size did not tell (a file that grew, a pipe) comes after, in blocks.
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (in && !error && size > 0) {
    bytes.resize(static_cast<size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Trims the string to what was really read, in case the file shrank after its size was taken.
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  char block[4096];
  // A short last block fails the read but still has a count, so it is appended; the next read then
  // counts 0 and ends the loop. With no size known, 5000 bytes come as 4096, then 904, then 0. A
  // file that did not open counts 0 at once.
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.append(block, static_cast<size_t>(in.gcount()));
  return bytes;
}

namespace {

// Starts a connection to 127.0.0.1:port; true when the handshake completes within `ms`.
bool ConnectsWithin(uint16_t port, int ms, int& fd) {
  // The descriptor is handed out also when the result is false, so the caller closes it in both
  // cases.
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
  if (errno != EINPROGRESS) throw std::runtime_error("connect failed");
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  // A refused connection makes poll return too; only SO_ERROR tells it from a completed one.
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

FullBacklogListener::FullBacklogListener() {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one, which getsockname then reads back.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(m_listener, 0) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    if (m_listener >= 0) ::close(m_listener);
    throw std::runtime_error("cannot listen on loopback");
  }
  m_port = ntohs(at.sin_port);
  // Connections complete until the queue is full; the first that does not shows it is.
  for (int i = 0; i < 16; ++i) {
    int fd = -1;
    const bool connected = ConnectsWithin(m_port, 500, fd);
    if (!connected) {
      ::close(fd);
      // Typically the first attempt is queued and the second gets no answer within 500 ms, which
      // leaves one descriptor in m_queued.
      return;
    }
    m_queued.push_back(fd);
  }
  // The destructor does not run when a constructor throws, so everything is closed here.
  for (int fd : m_queued) ::close(fd);
  ::close(m_listener);
  throw std::runtime_error("the listener's queue never filled");
}

FullBacklogListener::~FullBacklogListener() {
  for (int fd : m_queued) ::close(fd);
  ::close(m_listener);
}

bool FullBacklogListener::WaitForWaitingAttempt(std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // /proc/net/tcp: "sl local rem st ...", addresses as hex "0100007F:1F90", state 02 a
  // connection request sent and not answered.
  std::ostringstream remote;
  // The port is padded to four digits as in the table: 8080 gives "1F90", 80 gives "0050".
  remote << std::uppercase << std::hex;
  remote.width(4);
  remote.fill('0');
  remote << m_port;
  const std::string wanted = "0100007F:" + remote.str();
  // The table is read at least once, even with a deadline of zero.
  do {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // Skips the line of column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, rem, state;
      fields >> slot >> local >> rem >> state;
      // The connections already queued have the same remote address but are established (01), so
      // the state tells a waiting attempt from them.
      if (rem == wanted && state == "02") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

}  // namespace testkit
