#include "testkit/testkit.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testkit {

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

bool SetOverride(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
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
  chmod(m_folder.c_str(), 0755);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rimbo-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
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

ScopedClock::ScopedClock(int year, int month, int day, int hour, int minute, int second)
    : m_clock(std::chrono::system_clock::time_point(std::chrono::seconds(platform::FromLocalTime(
          platform::LocalTime{year, month, day, hour, minute, second, 0, 0})))) {
  platform::SetClock(&m_clock);
}

ScopedClock::~ScopedClock() { platform::SetClock(nullptr); }

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testkit
