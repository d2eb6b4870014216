// What the user sees of a dialog on a real display, checked where it shows: shared by the window
// tests of every program.
#pragma once

#include "platform/geometry.h"

namespace ui {
class Dialog;
}

namespace layout_check {

/// What to check beyond the window's and the controls' places.
struct Checks {
  /// Every caption fits its control: each line of a label, a button, a check box or a frame's
  /// caption measured with the toolkit's text extent in the control's font against the control's
  /// size; and every shown control has a width and a height (a label with none cannot be read or
  /// clicked).
  bool texts = false;
};

/// The window inside the work area, each shown control inside the client area, none on another
/// (a frame holds a control whole or is apart from it, and never holds OK or Annuler), no wide
/// empty band across the window; with `checks.texts`, every caption fitting its control.
void ExpectDialogOnScreen(const ui::Dialog& d, const platform::Rect& work, Checks checks = {});

}  // namespace layout_check
