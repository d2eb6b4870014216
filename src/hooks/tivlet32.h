#pragma once
// tivlet32: the hook library's C interface. A client loads libtivlet32.so, calls hkInitHooks
// once, then hkInstallHook with a callback for each hook it wants and without one to remove it.
//
// This system offers no system-wide window or input hooks (X11 has no hook injection, Wayland
// forbids global capture), so no install succeeds: the exports are kept so that a client written
// for the library still loads, links and runs, and learns plainly that its hooks are refused.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Hook numbers of hkInstallHook.
enum {
  HK_CALLWNDPROC = 0,
  HK_CBT = 1,
  HK_GETMESSAGE = 2,
  HK_JOURNALPLAYBACK = 3,
  HK_JOURNALRECORD = 4,
  HK_KEYBOARD = 5,
  HK_MOUSE = 6,
  HK_MSGFILTER = 7,
  HK_SYSMSGFILTER = 8
};

/// The client's keyboard callback: hook code, key code, keystroke flags; nonzero swallows the key.
typedef int32_t (*HK_KEYBOARD_CALLBACK)(int32_t code, uint16_t key, uint32_t flags);

/// Exit procedure kept for old loaders: always 1.
int32_t WEP(int32_t value);
/// Marks this process initialised and keeps the value: always 0.
int32_t hkInitHooks(int32_t value);
/// Installs (callback given) or removes (no callback) hook number n: 0, or -1 when refused.
int32_t hkInstallHook(int32_t n, HK_KEYBOARD_CALLBACK callback);

/// Hook procedures: each passes the event on to the next hook and returns its answer.
intptr_t CallWndProcFunc(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t CbtFunc(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t GetMessageFunc(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t JournalPlaybackFunc(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t JournalRecordFunc(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t KeyboardFunc(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t MouseFunc(int32_t code, uintptr_t wParam, intptr_t lParam);
intptr_t SysMsgFilterFunc(int32_t code, uintptr_t wParam, intptr_t lParam);

#ifdef __cplusplus
}
#endif
