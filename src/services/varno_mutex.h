#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/named_mutex.h"

/// Wait without limit (time-out of CVarnoMutex::Lock).
constexpr uint32_t INFINITE_WAIT = platform::kInfinite;

/// A system-wide named mutex, shared with every process of the user that opens the same name.
class CVarnoMutex {
 public:
  /// Creates the mutex, or opens it when another object or process made it; on failure the
  /// object stays usable and Lock and Unlock return FALSE.
  explicit CVarnoMutex(std::string_view name);
  virtual ~CVarnoMutex();
  CVarnoMutex(const CVarnoMutex&) = delete;
  CVarnoMutex& operator=(const CVarnoMutex&) = delete;

  /// TRUE only when the mutex was acquired within the time-out (milliseconds).
  bool Lock(uint32_t timeoutMs);
  /// TRUE when the mutex exists and the calling thread released it.
  bool Unlock();
  bool IsCreated() const { return m_hMutex != nullptr; }
  const std::string& GetName() const { return m_strName; }

 private:
  std::unique_ptr<platform::NamedMutex> m_hMutex;  // null when creation failed
  std::string m_strName;
};

/// Guards one named resource across processes.
class CResourceMutex {
 public:
  explicit CResourceMutex(std::string_view resource) : m_mutex(resource), m_strResource(resource) {}
  virtual ~CResourceMutex() = default;

  bool Lock(uint32_t timeoutMs) { return m_mutex.Lock(timeoutMs); }
  bool Unlock() { return m_mutex.Unlock(); }
  const std::string& GetResource() const { return m_strResource; }

 private:
  CVarnoMutex m_mutex;
  std::string m_strResource;
};
