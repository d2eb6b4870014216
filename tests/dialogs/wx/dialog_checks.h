#pragma once

#include <gtest/gtest.h>

#include "ui/dialog.h"

// Every visible control of the dialog has room on screen and lies inside its client area.
inline void ExpectControlsInside(const ui::Dialog& dlg) {
  const platform::Size client = dlg.GetClientSize();
  for (const ui::ControlDesc& control : dlg.GetTemplate().controls) {
    if (control.id <= 0 || !dlg.IsItemVisible(control.id)) continue;
    const platform::Rect rect = dlg.GetControlClientRect(control.id);
    EXPECT_GT(rect.Width(), 0) << control.id;
    EXPECT_LE(rect.right, client.cx) << control.id;
    EXPECT_LE(rect.bottom, client.cy) << control.id;
  }
}
