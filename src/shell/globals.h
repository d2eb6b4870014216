#pragma once

#include <atomic>

class CJoystickPoller;

// Program-wide settings globals. Start-up reads them from the settings file on the
// user-interface thread; worker threads read them at any time, hence atomics.

/// Every bilingual message and log line takes its French form.
extern std::atomic<bool> g_bLangFR;

/// The main frame's joystick poller; null when there is none. Used on the user-interface thread.
extern CJoystickPoller* g_pJoystickPoller;

/// Set while a JPEG picture is being decoded: one decode at a time in the whole process.
extern std::atomic<bool> g_bJpegBusy;
