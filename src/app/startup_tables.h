#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/chrono.h"
#include "services/list_images.h"
#include "services/varno_mutex.h"

// Values the program sets up before its application object starts: the registered window
// messages, the start time stamp, the first-names path and the list colours
// (services/list_images.h).

/// Fixed message of a log line for the log window.
constexpr uint32_t WM_TK_LOG_LINE = 0x43B;

/// The number of a window message registered by name: the same name always gives the same
/// number (0xC000 and up) for the life of the process.
uint32_t RegisterWindowMessage(std::string_view name);

/// Registered "WM_TK_POPFRONT": brings the timing program's window to the front.
extern uint32_t WM_TK_POPFRONT;
/// Registered "WM_SUBCLASS_HEADER_LISTCTRL": the list control's own header set-up.
extern uint32_t WM_SUBCLASS_HEADER_LISTCTRL;
/// Registered "WM_ZEL_LOG_WINDOW_TEXT": a log line, as WM_TK_LOG_LINE.
extern uint32_t WM_ZEL_LOG_WINDOW_TEXT;

/// When the program started: seconds since 1970 and the milliseconds.
extern CChrono g_timeProgramStart;

/// Sets the values above: installs the window system's monitors as the program's, registers the
/// messages, stamps the start time, computes the
/// first-names path from the data folder and reads the list colours. main() calls it before
/// start-up; later calls only stamp and read again.
void InitStartupTables();
/// The "Logs" resource mutex while a CLogsMutexScope holds it, else null. It exists, never
/// locked by this program, for the programs that share the log folder with it.
extern CResourceMutex* g_pLogsMutex;

/// Holds the "Logs" resource mutex: main() makes one before start-up and closes it as the
/// program ends, before any static object goes.
class CLogsMutexScope {
 public:
  CLogsMutexScope() : m_mutex("Logs") { g_pLogsMutex = &m_mutex; }
  ~CLogsMutexScope() { g_pLogsMutex = nullptr; }
  CLogsMutexScope(const CLogsMutexScope&) = delete;
  CLogsMutexScope& operator=(const CLogsMutexScope&) = delete;

 private:
  CResourceMutex m_mutex;
};

/// Sets g_timeProgramStart to now.
void InitStartChrono();
