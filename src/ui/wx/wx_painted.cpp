#include "ui/wx/wx_painted.h"

#include <wx/dcbuffer.h>

#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_surface.h"

namespace ui::wx {

void PaintBuffered(wxWindow& window, const wxColour& background,
                   const std::function<void(Surface&)>& paint) {
  // One transfer to the screen per paint: the toolkit buffers the window's paint itself (GTK
  // does; elsewhere this is a buffer the size of the window). Not wxBufferedPaintDC: its buffer
  // is shared by every window and as large as the largest one painted, so the surface would
  // take that size for the window's.
  wxAutoBufferedPaintDC dc(&window);
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  WxSurface surface(dc, window.GetFont());
  Guarded("paint", [&] { paint(surface); });
}

Modifiers ModifiersOf(const wxKeyboardState& state) {
  return {state.ShiftDown(), state.ControlDown(), state.AltDown()};
}

const std::vector<wxEventTypeTag<wxMouseEvent>>& PointerEventTypes() {
  static const std::vector<wxEventTypeTag<wxMouseEvent>> types = {
      wxEVT_MOTION,     wxEVT_LEFT_DOWN, wxEVT_LEFT_UP,    wxEVT_LEFT_DCLICK,
      wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,  wxEVT_MIDDLE_DOWN};
  return types;
}

std::optional<MouseEvent> MouseEventOf(const wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  MouseAction action;
  if (type == wxEVT_MOTION) {
    action = MouseAction::Move;
  } else if (type == wxEVT_LEFT_DOWN) {
    action = MouseAction::LeftDown;
  } else if (type == wxEVT_LEFT_UP) {
    action = MouseAction::LeftUp;
  } else if (type == wxEVT_LEFT_DCLICK) {
    action = MouseAction::LeftDoubleClick;
  } else if (type == wxEVT_RIGHT_DOWN) {
    action = MouseAction::RightDown;
  } else if (type == wxEVT_RIGHT_UP) {
    action = MouseAction::RightUp;
  } else if (type == wxEVT_MIDDLE_DOWN) {
    action = MouseAction::MiddleDown;
  } else {
    return std::nullopt;
  }
  const wxPoint at = event.GetPosition();
  return MouseEvent{action, {at.x, at.y}, ModifiersOf(event)};
}

}  // namespace ui::wx
