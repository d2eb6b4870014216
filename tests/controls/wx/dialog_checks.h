#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialog.h"

// What the user sees of a dialog's controls: each one inside the client area, no two on top
// of each other.
inline void ExpectControlsInsideAndApart(const ui::Dialog& d) {
  const platform::Size client = d.GetClientSize();
  std::vector<std::pair<int32_t, platform::Rect>> seen;
  for (const ui::ControlState& c : d.GetControls()) {
    if (c.desc.id == -1 || !c.visible) continue;
    SCOPED_TRACE("control " + std::to_string(c.desc.id));
    const platform::Rect r = d.GetControlClientRect(c.desc.id);
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, client.cx) << "client width " << client.cx;
    EXPECT_LE(r.bottom, client.cy) << "client height " << client.cy;
    for (const auto& [id, other] : seen) {
      const bool apart = r.right <= other.left || other.right <= r.left || r.bottom <= other.top ||
                         other.bottom <= r.top;
      EXPECT_TRUE(apart) << "overlaps control " << id;
    }
    seen.emplace_back(c.desc.id, r);
  }
}
