/*
 * A mutex that proves invalid is dropped at once, so the null pointer alone makes Lock and Unlock
 * return false.
 */
#include "services/varno_mutex.h"

CVarnoMutex::CVarnoMutex(std::string_view name) : m_strName(name) {
  auto mutex = std::make_unique<platform::NamedMutex>(name);
  if (mutex->IsValid()) m_hMutex = std::move(mutex);
}

CVarnoMutex::~CVarnoMutex() = default;

bool CVarnoMutex::Lock(uint32_t timeoutMs) { return m_hMutex && m_hMutex->Lock(timeoutMs); }

bool CVarnoMutex::Unlock() { return m_hMutex && m_hMutex->Unlock(); }
