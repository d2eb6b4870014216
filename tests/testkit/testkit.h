#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

// Helpers that keep tests hermetic: fresh folders, their own environment, a fixed clock.
namespace testkit {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  /// Path of a name inside the folder (UTF-8 on disk).
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

/// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

/// Sets the time zone ($TZ, read again at once) for the life of the object, then puts the
/// previous one back. A POSIX rule ("CET-1CEST,M3.5.0,M10.5.0/3") needs no zone database.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> m_old;
};

/// The users' time zone, Paris, its rule written out: an hour east of UTC in winter, two in summer.
inline constexpr const char* kParisTimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

/// Days of 2026 that a time of day read in the Paris zone must hold on: one of each season and
/// the two on which summer time begins (23 hours long) and ends (25 hours long).
struct ZoneDay {
  const char* why;
  int month;
  int day;
};
inline constexpr ZoneDay kParisZoneDays[] = {
    {"a winter day", 12, 13},
    {"the day summer time begins", 3, 29},
    {"a summer day", 7, 14},
    {"the day summer time ends", 10, 25},
};

/// A temporary folder installed as $RIMBO_DATA_ROOT, the common application-data folder.
class DataRoot {
 public:
  DataRoot() : m_env("RIMBO_DATA_ROOT", m_dir.Path().string()) {}
  const std::filesystem::path& Path() const { return m_dir.Path(); }

 private:
  TempDir m_dir;
  ScopedEnv m_env;
};

/// The instant the local clocks show as that date and time (in the zone the test fixed).
std::chrono::system_clock::time_point LocalInstant(int year, int month, int day, int hour,
                                                   int minute, int second = 0);
/// The same as seconds since 1970, as a clock reading holds them (before 2038).
int32_t LocalSeconds(int year, int month, int day, int hour, int minute, int second = 0);

/// Installs a fixed clock for the life of the object; the instant is local time (tests fix TZ).
class ScopedClock {
 public:
  ScopedClock(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  platform::FixedClock& Clock() { return m_clock; }

 private:
  platform::FixedClock m_clock;
};

/// Limits the size of the files this process writes (a full disk as writers meet it: a write
/// beyond the limit fails with EFBIG instead of raising SIGXFSZ), then lifts the limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t m_oldSoft = 0;
  void (*m_oldHandler)(int) = nullptr;
};

/// Makes a folder read-only (0555, or the mode given) for the life of the object, for the
/// calling thread also when the tests run as root: the thread gives up, meanwhile, the
/// capabilities that let root write into and search any folder.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& folder, unsigned mode = 0555);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  std::filesystem::path m_folder;
  bool m_dropped = false;
};

/// A loopback port whose listener completes no further handshake: its queue of connections is
/// full (no room beyond the one connection it holds, which it never accepts), so the system
/// drops the next connection requests and a connect attempt waits until its own time-out, as
/// with a peer behind a link that went dead. Throws std::runtime_error when it cannot be made.
class FullBacklogListener {
 public:
  FullBacklogListener();
  ~FullBacklogListener();
  FullBacklogListener(const FullBacklogListener&) = delete;
  FullBacklogListener& operator=(const FullBacklogListener&) = delete;

  uint16_t Port() const { return m_port; }
  /// Waits up to `deadline` until a connect attempt to the port waits for its handshake (its
  /// request sent, no answer); false when none does by then.
  bool WaitForWaitingAttempt(std::chrono::milliseconds deadline) const;

 private:
  int m_listener = -1;
  std::vector<int> m_queued;
  uint16_t m_port = 0;
};

/// Writes bytes to a file, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
/// Reads a whole file's bytes (empty when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

/// Folder of the committed fixtures (tests/data).
std::filesystem::path DataDir();

}  // namespace testkit
