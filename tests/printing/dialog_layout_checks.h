#pragma once

#include <gtest/gtest.h>

#include <string>

#include "controls/balloon_help.h"
#include "ui/dialog.h"
#include "ui/headless/headless_backend.h"

namespace printtest {

// What the user sees of a dialog's template: every control inside the dialog, none empty, and
// no two controls on top of each other (a frame holds its controls, it does not overlap them).
inline void ExpectTemplateControlsInsideAndApart(const ui::DialogTemplate& t) {
  const platform::Rect dialog{0, 0, t.size.cx, t.size.cy};
  for (size_t i = 0; i < t.controls.size(); ++i) {
    const ui::ControlDesc& c = t.controls[i];
    SCOPED_TRACE("control " + std::to_string(c.id) + " \"" + c.text + "\"");
    EXPECT_FALSE(c.rect.IsEmpty());
    EXPECT_GE(c.rect.left, dialog.left);
    EXPECT_GE(c.rect.top, dialog.top);
    EXPECT_LE(c.rect.right, dialog.right);
    EXPECT_LE(c.rect.bottom, dialog.bottom);
    if (c.kind == ui::ControlKind::GroupBox) continue;
    for (size_t j = 0; j < i; ++j) {
      const ui::ControlDesc& o = t.controls[j];
      if (o.kind == ui::ControlKind::GroupBox) continue;
      const bool apart = c.rect.right <= o.rect.left || o.rect.right <= c.rect.left ||
                         c.rect.bottom <= o.rect.top || o.rect.bottom <= c.rect.top;
      EXPECT_TRUE(apart) << "overlaps " << o.id << " \"" << o.text << "\"";
    }
  }
}

// The text of the last balloon, and whether it points at `controlId` of the dialog.
inline bool LastBalloonAt(const ui::headless::HeadlessBackend& backend, const ui::Dialog& dlg,
                          int32_t controlId, const std::string& text) {
  const auto& popups = backend.Popups();
  for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
    if (it->kind != "balloon") continue;
    EXPECT_EQ(it->text, text);
    EXPECT_EQ(it->anchor, dlg.ClientToScreen(GetControlAnchorPoint(dlg, controlId)));
    return it->text == text &&
           it->anchor == dlg.ClientToScreen(GetControlAnchorPoint(dlg, controlId));
  }
  ADD_FAILURE() << "no balloon";
  return false;
}

}  // namespace printtest
