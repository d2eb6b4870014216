/*
 * Provides two locks that work between processes. NamedMutex first settles ownership among this
 * process's threads in a shared State, then takes flock on a file in the runtime folder; Unlock
 * gives both back at the outermost level. ComputerLock instead holds a bound abstract socket
 * address for as long as its descriptor stays open.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/encoding.h"
#include "platform/files.h"

namespace platform {

using SteadyClock = std::chrono::steady_clock;

// An flock belongs to the open file, so threads sharing `fd` would not exclude each other; `owner`
// does that. `mutex` guards `owner` and `count`, and a default thread id means free.
struct NamedMutex::State {
  explicit State(int lockFd) : fd(lockFd) {}
  ~State() { close(fd); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  const int fd;
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;  // the thread that owns (or is acquiring) the lock
  // Nesting depth of the owner; still 0 while the owner is waiting for the file lock.
  int count = 0;
};

namespace {

// One state per name in this process: objects of one name share the thread ownership and the
// file lock, as handles of one Windows mutex did.
std::mutex g_statesMutex;
// Keyed by lock file path. Weak pointers let the last NamedMutex of a name close the file.
std::map<std::string, std::weak_ptr<NamedMutex::State>> g_states;

// Both "a/b" and "a\b" become "a_b.lock", so such names share one lock.
std::string LockFileName(std::string_view name) {
  std::string file;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    file += (c == '/' || c == '\\' || u < 0x20) ? '_' : c;
  }
  return file + ".lock";
}

// flock has no timed wait: blocking without limit, else short retries until the deadline.
bool LockFile(int fd, std::optional<SteadyClock::time_point> deadline) {
  if (!deadline) {
    while (flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  // Pauses run 1, 2, 4, 8, 16, then 20 ms, cut to the time left. The deadline is checked after an
  // attempt, so a time-out of 0 still tries once.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const auto now = SteadyClock::now();
    if (now >= *deadline) return false;
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, *deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace

std::string GetRuntimeFolder() {
  std::string root;
  if (auto runtime = GetEnvText("XDG_RUNTIME_DIR"))
    root = *runtime;
  else
    root = GetAppDataRoot();
  if (root.empty() || !CreateFolders(root)) return {};
  std::string folder = root + "/Taluvek";
  const std::string native = Cp1252ToUtf8(folder);
  // An existing entry is accepted here, so the IsFolder test below turns away a plain file of that
  // name.
  if (mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsFolder(folder) ? folder : std::string();
}

// Any failure leaves `m_state` null, after which Lock and Unlock return false.
NamedMutex::NamedMutex(std::string_view name) {
  if (name.empty()) return;
  const std::string folder = GetRuntimeFolder();
  if (folder.empty()) return;
  const std::string path = Cp1252ToUtf8(folder + "/" + LockFileName(name));
  // Held from lookup to store: two threads creating the same name must not open the file twice,
  // since their separate flocks would block each other.
  std::scoped_lock lock(g_statesMutex);
  std::weak_ptr<State>& slot = g_states[path];
  m_state = slot.lock();
  if (m_state) return;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  m_state = std::make_shared<State>(fd);
  slot = m_state;
}

NamedMutex::~NamedMutex() {
  if (!m_state) return;
  std::scoped_lock lock(g_statesMutex);
  // Reset before the sweep, so that this name's entry has already expired if this was its last
  // user.
  m_state.reset();
  std::erase_if(g_states, [](const auto& entry) { return entry.second.expired(); });
}

bool NamedMutex::Lock(uint32_t timeoutMs) {
  if (!m_state) return false;
  State& s = *m_state;
  const auto me = std::this_thread::get_id();
  std::optional<SteadyClock::time_point> deadline;
  // One deadline covers both the wait for other threads and the wait for other processes.
  if (timeoutMs != kInfinite) deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);

  std::unique_lock lock(s.mutex);
  if (s.owner == me) {
    ++s.count;
    return true;
  }
  const auto free = [&] { return s.owner == std::thread::id(); };
  if (deadline) {
    if (!s.released.wait_until(lock, *deadline, free)) return false;
  } else {
    s.released.wait(lock, free);
  }
  s.owner = me;  // ours within the process; now the other processes
  // `owner` already keeps other threads out; freeing the mutex lets them time out while this one
  // waits for the file.
  lock.unlock();
  const bool locked = LockFile(s.fd, deadline);
  lock.lock();
  if (locked) {
    s.count = 1;
    return true;
  }
  // Hands the turn to another waiting thread, which makes its own attempt at the file lock.
  s.owner = std::thread::id();
  s.released.notify_one();
  return false;
}

bool NamedMutex::Unlock() {
  if (!m_state) return false;
  State& s = *m_state;
  std::scoped_lock lock(s.mutex);
  if (s.owner != std::this_thread::get_id() || s.count == 0) return false;
  if (--s.count == 0) {
    // Done under the mutex: the descriptor is shared, so a late unlock would drop the next owner's
    // file lock.
    flock(s.fd, LOCK_UN);
    s.owner = std::thread::id();
    s.released.notify_one();
  }
  return true;
}

bool IsNamedMutexHeld(std::string_view name) {
  const std::string folder = GetRuntimeFolder();
  if (folder.empty() || name.empty()) return false;
  const std::string path = Cp1252ToUtf8(folder + "/" + LockFileName(name));
  // Without O_CREAT, a name whose lock file does not exist reads as not held. The separate open
  // also detects a lock held by this very process.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.Get() < 0) return false;
  // A shared probe never takes the lock from under a holder; it only fails while one holds it.
  return flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

namespace {

// FNV-1a: a short, stable name for a folder of any length.
uint64_t NameHash(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the high bits of the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

ComputerLock::ComputerLock(std::string_view name) {
  m_address = "Taluvek/" + LockFileName(name);
  // The hash of the data root goes into the address, so programs run on different roots do not
  // normally exclude each other.
  if (auto root = GetEnvText("RIMBO_DATA_ROOT")) {
    char scope[32];
    std::snprintf(scope, sizeof scope, "@%016llx",
                  static_cast<unsigned long long>(NameHash(*root)));
    m_address += scope;
  }
}

ComputerLock::~ComputerLock() { Unlock(); }

// Does not count: a repeated call while held returns true, and a single Unlock releases. The
// kernel refuses a second bind of the same address and frees it when the socket closes, so a crash
// leaves nothing to tidy up.
bool ComputerLock::TryLock() {
  if (m_fd >= 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::min(m_address.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, m_address.data(), length);  // sun_path[0] = 0: abstract
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Abstract names are delimited by length, not by a zero byte; passing the full structure size
  // would make the trailing zeros part of the name.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

void ComputerLock::Unlock() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
}

}  // namespace platform
