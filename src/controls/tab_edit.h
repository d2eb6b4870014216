#pragma once

#include <cstdint>

#include "controls/dlg_control.h"

/// A multi-line edit in which Tab types a tab character instead of moving the focus. Its
/// template entry carries ui::CS_WANTTAB so that the window system leaves Tab to it.
class CTabEdit : public CDlgControl {
 protected:
  void PreSubclassWindow() override { HookKeys(); }
  /// Tab replaces the selection with "\t" and stays in the edit; other keys go on as usual.
  bool OnKeyDown(int32_t key) override;
};
