/*
 * Puts a Popup on screen in a borderless, shaped toolkit window. The peer passes position, outline
 * and visibility on to the window, whose paint event calls back into the popup to draw the
 * content. The window refers to the popup without owning it, so the popup must outlive any
 * painting. The peer's pointer to the window turns null when the window dies first, and the peer's
 * calls then do nothing.
 */
#include <wx/dcclient.h>
#include <wx/popupwin.h>

#include <cmath>

#include "ui/popup.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_surface.h"

namespace ui::wx {

namespace {

// The outline of a rounded rectangle as points, for a window shape.
void AddRoundRect(std::vector<wxPoint>& points, const platform::Rect& r, int32_t corner) {
  const double radius = corner / 2.0;
  const int steps = 6;
  // `corner` is a diameter, and y grows downwards, so -M_PI / 2 points up and the arcs run
  // clockwise from the top right. For a rectangle 0, 0, 100, 50 with corner 10, the first arc goes
  // from (95, 0) to (100, 5), and the polygon joins it to the next with a straight edge.
  const struct {
    double cx, cy, from;
  } corners[] = {{r.right - radius, r.top + radius, -M_PI / 2},
                 {r.right - radius, r.bottom - radius, 0},
                 {r.left + radius, r.bottom - radius, M_PI / 2},
                 {r.left + radius, r.top + radius, M_PI}};
  for (const auto& c : corners) {
    for (int i = 0; i <= steps; ++i) {
      const double a = c.from + (M_PI / 2) * i / steps;
      points.emplace_back(static_cast<int>(std::lround(c.cx + radius * std::cos(a))),
                          static_cast<int>(std::lround(c.cy + radius * std::sin(a))));
    }
  }
}

class WxPopupWindow : public wxPopupWindow {
 public:
  WxPopupWindow(wxWindow* parent, const Popup& popup)
      : wxPopupWindow(parent, wxBORDER_NONE | wxFRAME_SHAPED), m_popup(popup) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      Guarded("popup paint", [&] {
        WxSurface surface(dc, GetFont());
        m_popup.Paint(surface);
      });
    });
  }
  ~WxPopupWindow() override {
    if (m_watcher) *m_watcher = nullptr;
  }
  /// The pointer that is cleared when the window goes.
  void SetWatcher(WxPopupWindow** watcher) { m_watcher = watcher; }

 private:
  const Popup& m_popup;
  WxPopupWindow** m_watcher = nullptr;
};

class WxPopupPeer : public PopupPeer, public WxPeer {
 public:
  WxPopupPeer(Popup& popup, wxWindow* parent) : m_window(new WxPopupWindow(parent, popup)) {
    // The window goes with its parent (the main window closed by the session's end) while the
    // popup may stay open: from then on there is nothing left to show or hide.
    m_window->SetWatcher(&m_window);
  }
  ~WxPopupPeer() override {
    if (!m_window) return;
    // Cut first, so that the window's destructor does not write into a peer that may already be
    // gone.
    m_window->SetWatcher(nullptr);
    m_window->Hide();
    m_window->Destroy();
  }
  wxWindow* GetWxWindow() const override { return m_window; }

  void MoveWindow(const platform::Rect& rect) override {
    if (m_window) m_window->SetSize(rect.left, rect.top, rect.Width(), rect.Height());
  }
  void SetShape(const PopupShape& shape) override {
    // An empty body leaves the shape set before in place.
    if (!m_window || shape.body.IsEmpty()) return;
    std::vector<wxPoint> body;
    if (shape.corner > 0) {
      AddRoundRect(body, shape.body, shape.corner);
    } else {
      body = {{shape.body.left, shape.body.top},
              {shape.body.right, shape.body.top},
              {shape.body.right, shape.body.bottom},
              {shape.body.left, shape.body.bottom}};
    }
    wxRegion region(body.size(), body.data());
    // Fewer than three points enclose no area, so the body stands alone.
    if (shape.tail.size() >= 3) {
      std::vector<wxPoint> tail;
      for (const platform::Point& p : shape.tail) tail.emplace_back(p.x, p.y);
      region.Union(wxRegion(tail.size(), tail.data()));
    }
    m_window->SetShape(region);
  }
  void Show(bool show, bool) override {
    if (!m_window) return;
    m_window->Show(show);
    if (show) m_window->Refresh();
  }
  void Invalidate() override {
    if (m_window) m_window->Refresh();
  }

 private:
  // The window holds the address of this member, so the peer must not be copied or moved.
  WxPopupWindow* m_window;
};

}  // namespace

std::unique_ptr<PopupPeer> MakePopupPeer(Popup& popup, wxWindow* parent) {
  return std::make_unique<WxPopupPeer>(popup, parent);
}

}  // namespace ui::wx
