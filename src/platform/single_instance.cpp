#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/named_mutex.h"
#include "platform/sockets.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kOpenPrefix = "open\t";
constexpr std::string_view kTaken = "taken\n";
constexpr std::string_view kRefused = "refused\n";
// A request is one line; a longer one is no request of the programs.
constexpr size_t kMaxRequest = 8192;

std::error_code LastError() { return {errno, std::generic_category()}; }

int MillisecondsUntil(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads up to the first line end, waiting until the deadline; the line without its end, or
// nothing when none came whole in time.
std::optional<std::string> ReadLine(int fd, SteadyClock::time_point deadline) {
  std::string line;
  char buffer[512];
  while (line.size() <= kMaxRequest) {
    std::vector<PollEntry> entries{{fd, true}};
    std::error_code error;
    if (WaitForEvents(entries, MillisecondsUntil(deadline), error) <= 0) return std::nullopt;
    const std::optional<size_t> got = ReceiveSome(fd, buffer, sizeof buffer, error);
    if (!got || *got == 0) return std::nullopt;
    line.append(buffer, *got);
    const size_t end = line.find('\n');
    if (end != std::string::npos) return line.substr(0, end);
  }
  return std::nullopt;
}

std::optional<uid_t> PeerUid(int connection) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

}  // namespace

std::string MakeOpenFileRequest(std::string_view path) {
  return std::string(kOpenPrefix) + std::string(path);
}

std::optional<std::string> GetOpenFileRequestPath(std::string_view request) {
  if (request.substr(0, kOpenPrefix.size()) != kOpenPrefix) return std::nullopt;
  return std::string(request.substr(kOpenPrefix.size()));
}

bool IsOwnUserRequest(std::optional<uid_t> peerUid, uid_t ownUid) {
  return peerUid && *peerUid == ownUid;
}

// The lock file is the one of the named mutex "<program>.instance" (IsNamedMutexHeld probes it).
std::string SingleInstance::LockPath(std::string_view programName) {
  const std::string folder = GetRuntimeFolder();
  return folder.empty() ? std::string()
                        : folder + "/" + std::string(programName) + ".instance.lock";
}

std::string SingleInstance::SocketPath(std::string_view programName) {
  const std::string folder = GetRuntimeFolder();
  return folder.empty() ? std::string()
                        : folder + "/" + std::string(programName) + ".instance.sock";
}

SingleInstance::SingleInstance(std::string_view programName) : m_name(programName) {}

SingleInstance::~SingleInstance() {
  if (m_thread.joinable()) {
    m_thread.request_stop();
    m_wake.Signal();
    m_thread.join();
  }
  if (m_listener.Get() >= 0) {
    // The lock is still held: no other copy serves this path yet.
    m_listener = UniqueFd();
    ::unlink(ToFsPath(SocketPath(m_name)).c_str());
  }
}

bool SingleInstance::TryLock(std::error_code& error) {
  if (IsLocked()) return true;
  const std::string lockPath = LockPath(m_name);
  const std::string socketPath = SocketPath(m_name);
  sockaddr_un address;
  if (lockPath.empty() || !MakeUnixAddress(socketPath, address)) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  UniqueFd lock(
      ::open(ToFsPath(lockPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.Get() < 0) {
    error = LastError();
    return false;
  }
  if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) error = LastError();
    return false;
  }
  // Holding the lock, no living copy serves the socket: a file there was left by one that died.
  ::unlink(address.sun_path);
  // Bound under a name of its own, made owner-only, then put in place: the socket is never
  // reachable by another user, whatever the process's file mode mask.
  const std::string pending = socketPath + "." + std::to_string(::getpid());
  sockaddr_un pendingAddress;
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.Get() < 0 || !MakeUnixAddress(pending, pendingAddress)) {
    error = listener.Get() < 0 ? LastError() : std::make_error_code(std::errc::filename_too_long);
    return false;
  }
  ::unlink(pendingAddress.sun_path);
  if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&pendingAddress),
             sizeof pendingAddress) != 0 ||
      ::chmod(pendingAddress.sun_path, 0600) != 0 || ::listen(listener.Get(), 16) != 0 ||
      ::rename(pendingAddress.sun_path, address.sun_path) != 0) {
    error = LastError();
    ::unlink(pendingAddress.sun_path);
    return false;
  }
  m_lock = std::move(lock);
  m_listener = std::move(listener);
  return true;
}

void SingleInstance::Serve(Handler handler) {
  if (m_listener.Get() < 0 || m_thread.joinable()) return;
  m_handler = std::move(handler);
  m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void SingleInstance::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::vector<PollEntry> entries{{m_listener.Get(), true}, {m_wake.Fd(), true}};
    std::error_code error;
    if (WaitForEvents(entries, -1, error) < 0) return;
    if (entries[1].readable) m_wake.Clear();
    if (!entries[0].readable) continue;
    UniqueFd connection(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.Get() >= 0) Answer(connection.Get());
  }
}

void SingleInstance::Answer(int connection) {
  std::error_code error;
  if (!IsOwnUserRequest(PeerUid(connection), ::getuid())) {
    static_cast<void>(SendAll(connection, kRefused, error));
    return;
  }
  // A sender that sends nothing keeps the copy from the next one a short while only.
  const std::optional<std::string> request =
      ReadLine(connection, SteadyClock::now() + kInstanceAnswerWait);
  if (!request) return;
  bool taken = false;
  try {
    taken = m_handler && m_handler(*request);
  } catch (...) {
    taken = false;  // the sender goes on by itself
  }
  static_cast<void>(SendAll(connection, taken ? kTaken : kRefused, error));
}

InstanceAnswer SingleInstance::SendRequest(std::string_view programName, std::string_view request,
                                           std::chrono::milliseconds wait) {
  sockaddr_un address;
  if (!MakeUnixAddress(SocketPath(programName), address)) return InstanceAnswer::NoAnswer;
  if (request.find('\n') != std::string_view::npos || request.size() > kMaxRequest)
    return InstanceAnswer::Refused;
  const auto deadline = SteadyClock::now() + wait;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return InstanceAnswer::NoAnswer;
  // The first copy makes its socket right after taking the lock: while the lock is held, a
  // socket that is not there yet is looked for again until the deadline. One that refuses the
  // connection with the lock free was left by a copy that died.
  while (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if ((errno != ENOENT && errno != ECONNREFUSED) ||
        !IsNamedMutexHeld(std::string(programName) + ".instance") || SteadyClock::now() >= deadline)
      return InstanceAnswer::NoAnswer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::error_code error;
  if (!SendAll(fd.Get(), std::string(request) + "\n", error)) return InstanceAnswer::NoAnswer;
  const std::optional<std::string> answer = ReadLine(fd.Get(), deadline);
  if (!answer) return InstanceAnswer::NoAnswer;
  if (*answer + "\n" == kTaken) return InstanceAnswer::Taken;
  return InstanceAnswer::Refused;
}

}  // namespace platform
