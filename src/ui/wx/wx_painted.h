#pragma once

#include <wx/wx.h>

#include <functional>
#include <optional>
#include <vector>

#include "ui/custom_window.h"

// The windows the program paints itself (a custom window, a dialog's painted area): one paint
// path and one reading of the pointer for all of them.

namespace ui {
class Surface;
}

namespace ui::wx {

/// Paints `window` in its paint event: `paint` draws into a buffer of the client
/// area, first filled with `background`, which then reaches the screen in one transfer, so that
/// no half-drawn picture is ever seen.
void PaintBuffered(wxWindow& window, const wxColour& background,
                   const std::function<void(Surface&)>& paint);

/// The keys a mouse or key event says were held.
Modifiers ModifiersOf(const wxKeyboardState& state);

/// A button or move event as the program hears it, at its client point; none for the events
/// it does not hear (the other buttons, entering and leaving).
std::optional<MouseEvent> MouseEventOf(const wxMouseEvent& event);

/// The mouse events MouseEventOf reads, to bind a window to.
const std::vector<wxEventTypeTag<wxMouseEvent>>& PointerEventTypes();

}  // namespace ui::wx
