#pragma once

#include "ui/picture.h"

// Shared by the files of the runner dialog (dlg_runner*.cpp) and by no other file.

namespace runner_dialog {

/// The settings section of the dialog's column widths and field locks.
inline constexpr const char* kRunnerSettings = "Settings";

/// The lock mode, remembered by the whole program on the user-interface thread: a click in the
/// band left of a field locks or unlocks it.
inline bool g_bLockMode = false;

/// The pointer over an unlocked field: a click locks it.
ui::Picture LockCursor();
/// The pointer over a locked field: the padlock open, a click unlocks it.
ui::Picture UnlockCursor();

}  // namespace runner_dialog
