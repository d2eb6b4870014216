#include "shell/globals.h"

// The built-in resources are French: the flag is set until start-up reads the language.
std::atomic<bool> g_bLangFR{true};

CJoystickPoller* g_pJoystickPoller = nullptr;

std::atomic<bool> g_bJpegBusy{false};
