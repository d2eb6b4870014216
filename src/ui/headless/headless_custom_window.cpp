/*
 * Stands in for the widget behind a custom window when there is no display. CreateCustomWindow
 * gives each window a peer that keeps size, scroll bars and the asked paint itself, while capture
 * and focus go through the backend, since one window at most holds each. Refresh posts a paint
 * that runs when the test drains the queue, and Update paints at once. Losing capture or focus to
 * another window is reported to the loser after the backend has recorded the new holder.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "ui/custom_window.h"
#include "ui/headless/headless_backend.h"
#include "ui/recording_surface.h"
#include "ui/services.h"

namespace ui::headless {

namespace {

// Null when the installed backend is of another kind, so callers check before using it.
HeadlessBackend* HeadlessCustomWindowInstalled() {
  return dynamic_cast<HeadlessBackend*>(&GetBackend());
}

// A custom window without a display: its size, bars, capture, focus and the paint asked for
// are kept here. An asked paint comes as a posted call, as the window system sends it once the
// program is idle; it paints on a recording surface of the client size.
class HeadlessCustomWindowPeer : public CustomWindowPeer {
 public:
  HeadlessCustomWindowPeer(CustomWindow& window, const platform::Rect& rect)
      : m_window(window), m_size{rect.Width(), rect.Height()} {}
  // The flag goes down first, so a paint still in the queue does nothing; the backend then drops
  // its pointers to the window.
  ~HeadlessCustomWindowPeer() override {
    *m_alive = false;
    if (HeadlessBackend* backend = HeadlessCustomWindowInstalled())
      backend->ForgetCustomWindow(m_window);
  }
  HeadlessCustomWindowPeer(const HeadlessCustomWindowPeer&) = delete;
  HeadlessCustomWindowPeer& operator=(const HeadlessCustomWindowPeer&) = delete;

  void MoveWindow(const platform::Rect& rect) override { m_size = {rect.Width(), rect.Height()}; }
  void Show(bool) override {}
  // Several calls before the paint give one posted call. The lambda shares the flag because the
  // peer may be destroyed before the queue is drained.
  void Refresh() override {
    if (m_paintAsked) return;
    m_paintAsked = true;
    GetBackend().Post([alive = m_alive, this] {
      if (*alive) Update();
    });
  }
  void Update() override {
    if (!m_paintAsked) return;
    // Cleared before painting, so a Refresh made by the paint code posts a new paint.
    m_paintAsked = false;
    RecordingSurface surface(GetClientSize());
    m_window.PaintTo(surface);
  }
  // The vertical bar takes width, the horizontal one height: 200 x 100 with both shown leaves 183
  // x 83.
  platform::Size GetClientSize() const override {
    platform::Size client = m_size;
    if (m_bars[1].shown) client.cx -= kBarThickness;
    if (m_bars[0].shown) client.cy -= kBarThickness;
    return {std::max(client.cx, 0), std::max(client.cy, 0)};
  }
  void SetScrollBar(ScrollBar bar, const ScrollBarState& state) override {
    ScrollBarState& kept = Bar(bar);
    // The position in `state` is not taken over; the kept one is only clamped to the new range.
    kept.shown = state.shown;
    kept.range = state.range;
    kept.page = state.page;
    kept.pos = Clamped(kept, kept.pos);
  }
  void SetScrollPos(ScrollBar bar, int32_t pos) override { Bar(bar).pos = Clamped(Bar(bar), pos); }
  int32_t GetScrollPos(ScrollBar bar) const override {
    return m_bars[bar == ScrollBar::Horizontal ? 0 : 1].pos;
  }
  void SetCapture(bool capture) override {
    if (HeadlessBackend* backend = HeadlessCustomWindowInstalled()) {
      if (capture) {
        backend->TakeCapture(m_window);
      } else {
        backend->DropCapture(m_window);
      }
    }
  }
  bool HasCapture() const override {
    HeadlessBackend* backend = HeadlessCustomWindowInstalled();
    return backend && backend->CaptureHolder() == &m_window;
  }
  void SetFocus() override {
    if (HeadlessBackend* backend = HeadlessCustomWindowInstalled()) backend->TakeFocus(m_window);
  }
  bool HasFocus() const override {
    HeadlessBackend* backend = HeadlessCustomWindowInstalled();
    return backend && backend->FocusHolder() == &m_window;
  }
  void SetCursor(Cursor) override {}
  platform::Point GetPointerPos() const override { return m_window.LastPointer(); }

 private:
  // As thick as the classic scheme's bars.
  static constexpr int32_t kBarThickness = 17;

  // With range 100 and page 30 the last position is 70; a page larger than the range leaves only
  // 0.
  static int32_t Clamped(const ScrollBarState& bar, int32_t pos) {
    return std::clamp(pos, 0, std::max(bar.range - bar.page, 0));
  }
  ScrollBarState& Bar(ScrollBar bar) { return m_bars[bar == ScrollBar::Horizontal ? 0 : 1]; }

  CustomWindow& m_window;
  platform::Size m_size;
  ScrollBarState m_bars[2]{};
  bool m_paintAsked = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace

bool HeadlessBackend::CreateCustomWindow(CustomWindow& window, Window*) {
  window.AttachPeer(std::make_unique<HeadlessCustomWindowPeer>(window, window.GetWindowRect()));
  return true;
}

// A window that already holds the capture hears nothing.
void HeadlessBackend::TakeCapture(CustomWindow& window) {
  if (m_capture == &window) return;
  // The window that held it hears that it lost it, as from the window system.
  if (CustomWindow* previous = std::exchange(m_capture, &window)) previous->UserLoseCapture();
}

// Giving the capture up is silent, and a window that does not hold it changes nothing.
void HeadlessBackend::DropCapture(CustomWindow& window) {
  if (m_capture == &window) m_capture = nullptr;
}

void HeadlessBackend::TakeFocus(CustomWindow& window) {
  if (m_focus == &window) return;
  // The new holder is recorded before either window hears, so both handlers already see it in
  // FocusHolder.
  CustomWindow* previous = std::exchange(m_focus, &window);
  if (previous) previous->UserFocus(false);
  window.UserFocus(true);
}

void HeadlessBackend::LoseCaptureToWindow() {
  if (CustomWindow* holder = std::exchange(m_capture, nullptr)) holder->UserLoseCapture();
}

// No event is sent: this runs from the peer's destructor, and only the address is compared.
void HeadlessBackend::ForgetCustomWindow(const CustomWindow& window) {
  if (m_capture == &window) m_capture = nullptr;
  if (m_focus == &window) m_focus = nullptr;
}

}  // namespace ui::headless
