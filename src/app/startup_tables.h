#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
/// first-names path from the data folder, reads the list colours and creates the "Logs" mutex.
/// main() calls it before start-up; later calls only stamp and read again.
void InitStartupTables();
/// The "Logs" resource mutex: it exists, never locked by this program, from before start-up
/// until the program ends, for the programs that share the log folder with it.
extern std::unique_ptr<CResourceMutex> g_pLogsMutex;
/// Closes the "Logs" mutex: the last step of the program's end.
void CloseLogsMutex();

/// Sets g_timeProgramStart to now.
void InitStartChrono();
