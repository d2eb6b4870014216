#include "screen_drawings.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace timer_display_test {

namespace {

Display* Of(void* display) { return static_cast<Display*>(display); }

}  // namespace

ScreenDrawings::ScreenDrawings() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  int errorBase = 0;
  if (!XDamageQueryExtension(display, &m_eventBase, &errorBase)) {
    XCloseDisplay(display);
    return;
  }
  // Each drawing on the root window or any window in it, one event a rectangle drawn.
  XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XSync(display, False);
  m_display = display;
}

ScreenDrawings::~ScreenDrawings() {
  if (m_display != nullptr) XCloseDisplay(Of(m_display));
}

int ScreenDrawings::Take(const platform::Rect& area, const std::vector<platform::Rect>& ignored) {
  if (m_display == nullptr) return 0;
  Display* display = Of(m_display);
  // Every drawing the server made before this call is among the events read below.
  XSync(display, False);
  int count = 0;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != m_eventBase + XDamageNotify) continue;
    const XRectangle& r = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
    const platform::Rect drawn{r.x, r.y, r.x + r.width, r.y + r.height};
    const bool touches = drawn.left < area.right && area.left < drawn.right &&
                         drawn.top < area.bottom && area.top < drawn.bottom;
    bool inside = false;
    for (const platform::Rect& rect : ignored)
      inside = inside || (drawn.left >= rect.left && drawn.right <= rect.right &&
                          drawn.top >= rect.top && drawn.bottom <= rect.bottom);
    if (touches && !inside) ++count;
  }
  return count;
}

}  // namespace timer_display_test
