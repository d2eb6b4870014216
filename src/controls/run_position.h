#pragma once

#include <optional>

#include "platform/geometry.h"

namespace ui {
class Dialog;
}

/// Where the dialogs of one class open during the run of the program: centred on the screen
/// the first time, then at the top-left corner where one of them was last left, whatever its
/// size. Nothing of it is written to the settings.
class CRunPosition {
 public:
  /// Moves the dialog to the remembered corner; the first time, centres it on the whole screen
  /// (or on the work area with `onWorkArea`) and remembers that place.
  void Place(ui::Dialog& dlg, bool onWorkArea = false);
  /// The same, centred the first time on `area` (a main window) instead.
  void PlaceCentredOn(ui::Dialog& dlg, const platform::Rect& area);
  /// Remembers where the dialog is now.
  void Remember(const ui::Dialog& dlg);
  void Forget() { m_rect.reset(); }
  const std::optional<platform::Rect>& Get() const { return m_rect; }

 private:
  std::optional<platform::Rect> m_rect;
};
