#pragma once

#include <cstdint>
#include <functional>

namespace ui {

// Virtual-key codes of the numeric keypad's digits: VK_NUMPAD0 + n is the key of digit n.
inline constexpr int32_t VK_NUMPAD0 = 0x60;
inline constexpr int32_t VK_NUMPAD9 = 0x69;

/// One key as the program's key filter sees it, before any window of the program does.
struct KeyStroke {
  int32_t key = 0;      ///< virtual-key code (the keypad digits as VK_NUMPAD0 + n)
  bool down = true;     ///< pressed (false: released)
  bool repeat = false;  ///< a press repeated by a key held down
  bool ctrl = false;    ///< Ctrl held down with it
};

/// Sees a key before the program's windows; true swallows it.
using KeyFilter = std::function<bool(const KeyStroke&)>;

/// Installs the one key filter of the program (empty: none). User-interface thread only.
void SetKeyFilter(KeyFilter filter);
bool HasKeyFilter();
/// Runs the installed filter on a key: true when it swallowed the key. The backend calls it
/// for every key of the program's windows, on the user-interface thread.
bool RunKeyFilter(const KeyStroke& stroke);

}  // namespace ui
