#include "hooks/tivlet32.h"

#include <atomic>

// The library keeps only what a process gave it: its initialised flag and the value of its last
// hkInitHooks. No hook is ever installed, so no handle or callback is ever recorded, and a hook
// procedure has no next hook to pass an event on to.

namespace {

constexpr int32_t kHookCount = 9;

std::atomic<int32_t> g_initialised{0};
std::atomic<int32_t> g_initValue{0};

// What the next hook answers; there is none.
intptr_t PassOn() { return 0; }

}  // namespace

extern "C" {

int32_t WEP(int32_t /*value*/) { return 1; }

int32_t hkInitHooks(int32_t value) {
  g_initValue = value;
  g_initialised = 1;
  return 0;
}

int32_t hkInstallHook(int32_t n, HK_KEYBOARD_CALLBACK callback) {
  if (!g_initialised || n < 0 || n >= kHookCount) return -1;
  // A hook asked for is refused: answering 0 would tell the client its keys were being watched.
  if (callback != nullptr) return -1;
  // Removing a hook that was never installed leaves nothing to undo.
  return 0;
}

intptr_t CallWndProcFunc(int32_t, uintptr_t, intptr_t) { return PassOn(); }

intptr_t CbtFunc(int32_t, uintptr_t, intptr_t) { return PassOn(); }

intptr_t GetMessageFunc(int32_t, uintptr_t, intptr_t) { return PassOn(); }

intptr_t JournalPlaybackFunc(int32_t, uintptr_t, intptr_t) { return PassOn(); }

intptr_t JournalRecordFunc(int32_t, uintptr_t, intptr_t) { return PassOn(); }

intptr_t KeyboardFunc(int32_t, uintptr_t, intptr_t) {
  // A keystroke would go to the client's keyboard callback, but none can be recorded: every
  // code, the system's negative ones included, goes on to the next hook untouched.
  return PassOn();
}

intptr_t MouseFunc(int32_t, uintptr_t, intptr_t) { return PassOn(); }

intptr_t SysMsgFilterFunc(int32_t, uintptr_t, intptr_t) { return PassOn(); }

}  // extern "C"
