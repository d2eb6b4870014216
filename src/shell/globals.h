#pragma once

#include <atomic>

// Program-wide settings globals. Start-up reads them from the settings file on the
// user-interface thread; worker threads read them at any time, hence atomics.

/// Every bilingual message and log line takes its French form.
extern std::atomic<bool> g_bLangFR;
