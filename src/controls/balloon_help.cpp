/*
 * Shows balloon-shaped pop-ups whose tail points at a control or a screen point, and closes them
 * on a time-out, a key or the mouse. CreateBalloon opens the window, places it, starts watching
 * input and then shows it. PlaceBalloon is the one layout step: it measures the header and text,
 * lets PlaceBalloonWindow choose the side and tail, and stores the placement that painting and hit
 * tests read. Closing goes through CloseBalloon, which may first only start the time-out, and ends
 * in Destroy. Launched balloons belong to a per-thread list, and the free functions at the end are
 * ready-made launches.
 */
#include "controls/balloon_help.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "services/file_operations.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/sounds.h"
#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

constexpr int32_t kTail = CBalloonHelp::BH_TAIL;
constexpr int32_t kMargin = CBalloonHelp::BH_MARGIN;
constexpr uint32_t kTimeoutTimer = 1;

// Balloons launched and forgotten by their callers: kept by the thread that made them until
// they close.
thread_local std::vector<std::unique_ptr<CBalloonHelp>> t_launched;

platform::Rect WorkAreaOf(platform::Point at) {
  // The monitor nearest to the point; the primary one gives its work area.
  const std::vector<platform::Rect> monitors = ui::GetMonitorRects();
  const platform::Rect work = ui::GetWorkArea();
  if (monitors.empty()) return work;
  const platform::Rect& nearest = platform::NearestRect(monitors, at);
  // Compared by address: the first monitor is taken as the primary one, and NearestRect must
  // return an element of `monitors` itself. Another monitor gives its whole rectangle.
  return &nearest == &monitors.front() ? work : nearest;
}

}  // namespace

// Adds 2 for the lower half and 1 for the left half. In a 1920 by 1040 area at the origin, (100,
// 900) is lower and left, so 3. A point on a middle line counts as lower or right.
int BalloonQuadrant(const platform::Rect& workArea, platform::Point anchor) {
  const bool lower = anchor.y >= workArea.top + workArea.Height() / 2;
  const bool left = anchor.x < workArea.left + workArea.Width() / 2;
  return (lower ? 2 : 0) + (left ? 1 : 0);
}

// Lays out body and tail in window coordinates, then moves the window so that the tip meets the
// anchor. Anchors in the upper half get the tail on top with the body below them, the others the
// reverse. In each tail, point 1 is the tip and points 0 and 2 are the base; the code below and
// PaintFrame depend on that order.
BalloonPlacement PlaceBalloonWindow(platform::Size window, platform::Point anchor,
                                    const platform::Rect& workArea) {
  BalloonPlacement p;
  const int32_t w = window.cx, h = window.cy;
  // The tail sits near one quarter of the width for anchors on the left and near three quarters on
  // the right, so the larger part of the body reaches towards the middle of the screen.
  const int32_t q = (w - kTail) / 4;
  p.quadrant = BalloonQuadrant(workArea, anchor);
  switch (p.quadrant) {
    case 0:
      p.body = {0, kTail, w, h};
      p.tail = {{{3 * q, 21}, {3 * q + kTail, 1}, {3 * q + kTail, 21}}};
      break;
    case 1:
      p.body = {0, kTail, w, h};
      p.tail = {{{q + kTail, 21}, {q, 1}, {q, 21}}};
      break;
    case 2:
      p.body = {0, 0, w, h - kTail};
      p.tail = {{{3 * q, h - 22}, {3 * q + kTail, h - 2}, {3 * q + kTail, h - 22}}};
      break;
    default:
      p.body = {0, 0, w, h - kTail};
      p.tail = {{{q + kTail, h - 22}, {q, h - 2}, {q, h - 22}}};
      break;
  }
  // The inner max keeps the upper bound from falling below the lower one in a very narrow window,
  // where std::clamp would be undefined.
  for (platform::Point& pt : p.tail) pt.x = std::clamp(pt.x, kMargin, std::max(kMargin, w - kMargin));
  platform::Point pos{anchor.x - p.tail[1].x, anchor.y - p.tail[1].y};
  // Pushes the window back inside the work area. With width 300, pos.x 1700 and a right edge of
  // 1920, the window would end at 2000, so dx is -80 and it spans 1620 to 1920.
  int32_t dx = 0, dy = 0;
  if (pos.x < workArea.left) {
    dx = workArea.left - pos.x;
  } else if (pos.x + w >= workArea.right) {
    dx = workArea.right - (pos.x + w);
  }
  // The vertical tests leave out a strip of kTail at both ends, so a window may pass the edge by
  // that much before it is moved.
  if (pos.y + kTail < workArea.top) {
    dy = workArea.top - (pos.y + kTail);
  } else if (pos.y + h - kTail >= workArea.bottom) {
    dy = workArea.bottom - (pos.y + h - kTail);
  }
  pos.x += dx;
  pos.y += dy;
  // The tip keeps pointing at the anchor across the horizontal shift.
  p.tail[1].x -= dx;
  p.window = {pos.x, pos.y, pos.x + w, pos.y + h};
  return p;
}

// The area for header and text, in window coordinates: a margin on all sides, less the strip on
// the tail's side. It must agree with BalloonWindowSize, which adds the same amounts.
platform::Rect BalloonClientRect(platform::Size window, int quadrant) {
  platform::Rect r{kMargin, kMargin, window.cx - kMargin, window.cy - kMargin};
  if (quadrant <= 1) {
    r.top += kTail;
  } else {
    r.bottom -= kTail;
  }
  // A window smaller than its margins and tail gives an empty rectangle instead of a negative one.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

// Vertically there are three margins: above the header, between header and text, and below the
// text. Taking off the tail and outer margins, as BalloonClientRect does, leaves header, one gap
// and text, which is how PaintBody stacks them.
platform::Size BalloonWindowSize(platform::Size header, platform::Size body) {
  return {std::max(header.cx, body.cx) + 2 * kMargin,
          header.cy + body.cy + kMargin + 2 * kMargin + kTail};
}

platform::Size BalloonHeaderSize(platform::Size icon, platform::Size closeButton,
                                 platform::Size title) {
  platform::Size size{0, 0};
  bool first = true;
  for (platform::Size part : {icon, closeButton, title}) {
    // A part without width and height adds no margin either. A 32 by 32 icon and a 100 by 16
    // title, with no button, give a width of 132 plus one margin and a height of 32.
    if (part.cx <= 0 && part.cy <= 0) continue;
    size.cx += part.cx + (first ? 0 : kMargin);
    size.cy = std::max(size.cy, part.cy);
    first = false;
  }
  return size;
}

// Moves each channel two thirds of the way to white: 0 becomes 170 and 255 stays 255, so the
// result always fits a byte.
ui::Color BalloonLightColour(ui::Color back) {
  return ui::Rgb(static_cast<uint8_t>(ui::RedOf(back) / 3 + 170),
                 static_cast<uint8_t>(ui::GreenOf(back) / 3 + 170),
                 static_cast<uint8_t>(ui::BlueOf(back) / 3 + 170));
}

ui::Color BalloonDarkColour(ui::Color text, ui::Color back) {
  // One third text and two thirds background. Black on white gives 0 + 2 * 85 = 170 per channel,
  // and the largest sum is 255.
  auto mix = [](uint8_t t, uint8_t b) { return static_cast<uint8_t>(t / 3 + 2 * (b / 3)); };
  return ui::Rgb(mix(ui::RedOf(text), ui::RedOf(back)), mix(ui::GreenOf(text), ui::GreenOf(back)),
                 mix(ui::BlueOf(text), ui::BlueOf(back)));
}

platform::Size SurfaceMeasure(std::string_view text, const ui::LogFont& font, int32_t wrapWidth) {
  if (text.empty()) return {0, 0};
  std::unique_ptr<ui::Surface> surface = ui::CreateMeasureSurface();
  surface->SelectFont(font);
  // A width of zero or less asks for the size on a single line; LayoutHeader measures the title
  // this way.
  if (wrapWidth <= 0) return surface->GetTextExtent(text);
  platform::Rect r{0, 0, wrapWidth, 0};
  // With DT_CALCRECT the call fits `r` to the wrapped text instead of drawing it, so the size is
  // read from `r` afterwards.
  surface->DrawText(text, r, ui::DT_CALCRECT | ui::DT_WORDBREAK);
  return {r.Width(), r.Height()};
}

ui::Picture BalloonIconPicture(int iconId, int32_t side) {
  ui::MessageIcon kind = ui::MessageIcon::None;
  switch (iconId) {
    case IDI_HAND:
      kind = ui::MessageIcon::Error;
      break;
    case IDI_QUESTION:
      kind = ui::MessageIcon::Question;
      break;
    case IDI_EXCLAMATION:
    case IDI_REFUSED:
      kind = ui::MessageIcon::Warning;
      break;
    case IDI_ASTERISK:
    case IDI_APPLICATION:
    case IDR_APP_ICON:
      kind = ui::MessageIcon::Information;
      break;
    default:
      // An id that is not listed gets a default-made picture, not a stock icon.
      return {};
  }
  return ui::GetBackend().GetStockIcon(kind, side);
}

CBalloonHelp::CBalloonHelp()
    : m_crBackground(ui::GetSysColor(ui::SysColor::InfoBk)),
      m_crForeground(ui::GetSysColor(ui::SysColor::InfoText)) {}

void CBalloonHelp::PaintFrame(ui::Surface& s) const {
  const platform::Rect window{0, 0, m_placement.window.Width(), m_placement.window.Height()};
  s.FillSolidRect(window, m_crBackground);
  const std::vector<platform::Point> tail(m_placement.tail.begin(), m_placement.tail.end());
  const bool top = m_placement.quadrant <= 1;
  // Taken from the two base points only, because the tip may have been moved sideways beyond them.
  const int32_t tailLeft = std::min(tail[0].x, tail[2].x), tailRight = std::max(tail[0].x, tail[2].x);
  // The outline of the body and the tail as one shape: the body's edge is wiped where the
  // tail joins it.
  auto outline = [&](ui::Color colour, int32_t width, int32_t dx, int32_t dy) {
    s.SelectPen({colour, width, ui::PenStyle::Solid});
    s.SelectBrush({m_crBackground, false});
    platform::Rect body = m_placement.body;
    body.Offset(dx, dy);
    s.DrawRoundRect(body, 24, 24);
    std::vector<platform::Point> shifted = tail;
    for (platform::Point& p : shifted) p = {p.x + dx, p.y + dy};
    s.DrawPolygon(shifted);
    s.SelectPen({m_crBackground, 1, ui::PenStyle::Solid});
    // The side of the body that the tail joins: its first row when the tail is on top, its last
    // row when it is below.
    const int32_t edge = top ? body.top : body.bottom - 1;
    for (int32_t y : {edge, top ? edge + 1 : edge - 1}) {
      // Starts `width` pixels in, so that the tail's own left outline is not wiped along with the
      // body's edge.
      s.DrawLine({tailLeft + dx + width, y}, {tailRight + dx, y});
    }
  };
  // The light outline lies one pixel down and right, the dark one up and left. The plain outline
  // comes last so that it stays on top of both.
  if (m_unOptions & BHO_3D_BORDER) {
    outline(BalloonLightColour(m_crBackground), 2, 1, 1);
    outline(BalloonDarkColour(m_crForeground, m_crBackground), 2, -1, -1);
  }
  outline(m_crForeground, 1, 0, 0);
}

void CBalloonHelp::PaintBody(ui::Surface& s) const {
  const platform::Rect client = GetClientRect();
  // Measured again with the functions PlaceBalloon used, so the drawn positions match the size the
  // window was given.
  const platform::Size header = LayoutHeader();
  s.SetTextColor(m_crForeground);
  s.SetBkOpaque(false);
  // The span left for the title: the icon takes from its left, the close button from its right,
  // and the title is centred in the rest.
  int32_t left = client.left, right = client.right;
  if (!m_icon.IsEmpty()) {
    s.DrawPicture({client.left, client.top}, m_icon);
    left += m_icon.width + kMargin;
  }
  if (m_unOptions & BHO_CLOSE_BUTTON) {
    const platform::Rect b = GetCloseButtonRect();
    right = b.left - kMargin;
    // The cross shifts by one pixel only while the button is held with the mouse over it; dragging
    // off moves it back.
    const int32_t push = (m_uCloseState & kButtonPushed) && (m_uCloseState & kButtonHot) ? 1 : 0;
    if (m_uCloseState & kButtonHot) {
      s.SelectPen({m_crForeground, 1, ui::PenStyle::Solid});
      s.SelectBrush({m_crBackground, true});
      s.DrawRectangle(b);
    }
    s.SelectPen({m_crForeground, 2, ui::PenStyle::Solid});
    s.DrawLine({b.left + 5 + push, b.top + 5 + push}, {b.right - 5 + push, b.bottom - 5 + push});
    s.DrawLine({b.right - 6 + push, b.top + 5 + push}, {b.left + 4 + push, b.bottom - 5 + push});
  }
  if (!m_strTitle.empty()) {
    s.SelectFont(GetHeaderFont());
    s.DrawText(m_strTitle, platform::Rect{left, client.top, std::max(left, right), client.top + header.cy},
               ui::DT_SINGLELINE | ui::DT_CENTER | ui::DT_VCENTER);
  }
  if (!m_strContent.empty()) {
    s.SelectFont(GetTextFont());
    // Skips the same single margin that BalloonWindowSize counted between header and text.
    const int32_t top = client.top + header.cy + kMargin;
    s.DrawText(m_strContent, platform::Rect{client.left, top, client.right, client.bottom},
               ui::DT_WORDBREAK);
  }
}

void CBalloonHelp::Paint(ui::Surface& s) const {
  PaintFrame(s);
  PaintBody(s);
}

CBalloonHelp::~CBalloonHelp() {
  // The observer and the timers call back into this object, so both must be gone before it is,
  // even if the balloon was never closed.
  if (m_observer != 0) ui::RemoveInputObserver(m_observer);
  ui::KillTimers(this);
}

bool CBalloonHelp::CreateBalloon(const std::string& title, const std::string& content,
                                 platform::Point anchor, uint32_t options, ui::Window* parent,
                                 const std::string& link, uint32_t timeoutMs) {
  m_strTitle = title;
  m_strContent = content;
  m_unOptions = options;
  m_strLink = link;
  m_unTimeout = timeoutMs;
  m_hwndAnchor = parent;
  m_ptAnchor = anchor;
  // Fading needs windows that may be translucent.
  if (!ui::GetBackend().CanFadeWindows()) m_unOptions |= BHO_NO_FADE;
  ui::Window* owner = parent ? parent : g_pMainWnd;
  ui::PopupRecord record{"balloon", title, content, anchor, m_unOptions, timeoutMs, link};
  // With a parent the anchor is in its client coordinates and the record wants screen ones;
  // without a parent it is a screen point already.
  if (parent) record.anchor = parent->ClientToScreen(anchor);
  m_wnd.SetPainter([this](ui::Surface& surface) { Paint(surface); });
  // Input that reached the program before the balloon was launched is not meant for it: the
  // release of the very click whose handler refused a field comes to the observers after.
  m_launchSequence = ui::GetBackend().LastInputSequence();
  // On failure nothing has been registered yet: the observer and the time-out are set up only for
  // an open window.
  if (!m_wnd.Create(owner, record, (m_unOptions & BHO_TOPMOST) != 0)) return false;
  // Placed before it is shown, so the balloon first appears in its final position and shape.
  PlaceBalloon();
  // The origin from which OnInput measures mouse movement against the tolerance.
  if (m_unOptions & BHO_CLOSE_ANY_MOUSE) m_ptMouseOrig = ui::GetMessagePoint();
  m_capture = (m_unOptions & (BHO_CLOSE_LEFT_UP | BHO_CLOSE_MIDDLE_UP | BHO_CLOSE_RIGHT_UP)) != 0;
  UpdateObserver();
  ShowBalloon();
  return true;
}

void CBalloonHelp::UpdateObserver() {
  // The id 0 means not registered, so repeated calls leave a single observer.
  if (m_observer == 0 && m_wnd.IsOpen()) {
    m_observer = ui::AddInputObserver([this](const ui::InputEvent& e) { OnInput(e); });
  }
}

platform::Size CBalloonHelp::LayoutHeader() const {
  const platform::Size icon = m_icon.IsEmpty() ? platform::Size{0, 0}
                                               : platform::Size{m_icon.width, m_icon.height};
  const platform::Size close =
      (m_unOptions & BHO_CLOSE_BUTTON) ? kCloseButton : platform::Size{0, 0};
  const platform::Size title =
      m_strTitle.empty() ? platform::Size{0, 0} : m_measure(m_strTitle, GetHeaderFont(), 0);
  return BalloonHeaderSize(icon, close, title);
}

platform::Size CBalloonHelp::LayoutText() const {
  if (m_strContent.empty()) return {0, 0};
  const platform::Rect area = m_screenRect.Width() > 0 ? m_screenRect : ui::GetWorkArea();
  // Text wraps at half the area's width, rounded up: 1921 gives 1921 - 960 = 961.
  const int32_t width = area.Width() - area.Width() / 2;
  return m_measure(m_strContent, GetTextFont(), width);
}

// Does the whole layout again, and is called after any change to text, icon, fonts or anchor. It
// does nothing without an open window, so the setters may be called before CreateBalloon.
void CBalloonHelp::PlaceBalloon() {
  if (!m_wnd.IsOpen()) return;
  // Converted afresh each time, which is how the balloon follows a parent that moves. The parent
  // is used through a plain pointer and must stay alive while the balloon is open.
  const platform::Point anchor = m_hwndAnchor ? m_hwndAnchor->ClientToScreen(m_ptAnchor) : m_ptAnchor;
  // Set before LayoutText runs, because the wrapping width comes from this rectangle.
  m_screenRect = WorkAreaOf(anchor);
  const platform::Size size = BalloonWindowSize(LayoutHeader(), LayoutText());
  m_placement = PlaceBalloonWindow(size, anchor, m_screenRect);
  m_wnd.MoveWindow(m_placement.window);
  ui::PopupShape shape{m_placement.body, 24, {m_placement.tail.begin(), m_placement.tail.end()}};
  // A move that leaves the outline as it was skips the new shape and the repaint.
  if (!(shape == m_wnd.GetShape())) {
    m_wnd.SetShape(shape);
    m_wnd.Invalidate();
  }
}

platform::Rect CBalloonHelp::GetClientRect() const {
  return BalloonClientRect({m_placement.window.Width(), m_placement.window.Height()},
                           m_placement.quadrant);
}

// The top right corner of the client area. PaintBody draws the button here and OnOwnMouse tests
// clicks against it, so both use this one calculation.
platform::Rect CBalloonHelp::GetCloseButtonRect() const {
  const platform::Rect client = GetClientRect();
  return {client.right - kCloseButton.cx, client.top, client.right, client.top + kCloseButton.cy};
}

void CBalloonHelp::ShowBalloon() {
  m_wnd.Show(true, !(m_unOptions & BHO_NO_FADE_IN));
  // With the delay option the time does not run yet; the first request to close starts it.
  if (!(m_unOptions & BHO_DELAY_CLOSE)) StartTimeout();
}

void CBalloonHelp::StartTimeout() {
  // Zero means no time-out: the balloon stays until something else closes it.
  if (m_unTimeout == 0) return;
  ui::SetOneShotTimer(this, kTimeoutTimer, m_unTimeout, [this] {
    // The time-out closes for good, whatever the delay option said.
    m_unOptions &= ~BHO_DELAY_CLOSE;
    CloseBalloon();
  });
}

// On an open balloon, zero cancels the pending time-out and any other value starts it now, even if
// the delay option is set. CreateBalloon replaces a value stored earlier with its own argument.
void CBalloonHelp::SetCloseDelay(uint32_t ms) {
  m_unTimeout = ms;
  if (!m_wnd.IsOpen()) return;
  if (ms == 0) {
    ui::KillTimer(this, kTimeoutTimer);
  } else {
    StartTimeout();
  }
}

void CBalloonHelp::SetBalloonTitle(const std::string& title) {
  m_strTitle = title;
  PlaceBalloon();
}

void CBalloonHelp::SetBalloonText(const std::string& text) {
  m_strContent = text;
  PlaceBalloon();
}

void CBalloonHelp::SetBalloonIcon(const ui::Picture& icon) {
  m_icon = icon;
  PlaceBalloon();
}

ui::LogFont CBalloonHelp::GetTextFont() const {
  return m_textFont ? *m_textFont : ui::LogFont{};  // the window's own font
}

// Unless a header font was set, the title uses the text font in bold and so follows later calls of
// SetTextFont.
ui::LogFont CBalloonHelp::GetHeaderFont() const {
  if (m_headerFont) return *m_headerFont;
  ui::LogFont font = GetTextFont();
  font.weight = 700;
  return font;
}

void CBalloonHelp::SetHeaderFont(const ui::LogFont& font) {
  m_headerFont = font;
  PlaceBalloon();
}

void CBalloonHelp::SetTextFont(const ui::LogFont& font) {
  m_textFont = font;
  PlaceBalloon();
}

// The point is in the client coordinates of `window`, or on the screen when that is null.
void CBalloonHelp::SetAnchor(platform::Point anchor, ui::Window* window) {
  m_ptAnchor = anchor;
  m_hwndAnchor = window;
  PlaceBalloon();
}

void CBalloonHelp::SetBackColour(ui::Color colour) {
  m_crBackground = colour;
  // Colours do not affect any measurement, so a repaint is enough and the layout stays.
  m_wnd.Invalidate();
}

void CBalloonHelp::SetTextColour(ui::Color colour) {
  m_crForeground = colour;
  m_wnd.Invalidate();
}

// May take two calls when the delay option is set. The first clears the option and starts the
// time-out; the next one, from a key or the timer for instance, reaches Destroy. With a time-out
// of 0 the first call starts no timer, and the balloon waits for that next request. Code that must
// close at once clears BHO_DELAY_CLOSE beforehand.
void CBalloonHelp::CloseBalloon() {
  if (!m_wnd.IsOpen()) return;
  if (m_unOptions & BHO_DELAY_CLOSE) {
    // The first request only starts the time-out; the mouse no longer closes, a key still does.
    m_unOptions &= ~(BHO_DELAY_CLOSE | BHO_CLOSE_ANY_MOUSE);
    StartTimeout();
    return;
  }
  Destroy();
}

void CBalloonHelp::Destroy() {
  m_wnd.Show(false, !(m_unOptions & BHO_NO_FADE_OUT));
  m_capture = false;
  // The timers and the observer go before the window does, so neither calls back for a window that
  // no longer exists.
  ui::KillTimers(this);
  if (m_observer != 0) ui::RemoveInputObserver(m_observer);
  // Marks the observer as removed, so the destructor does not remove it a second time.
  m_observer = 0;
  m_wnd.Destroy();
  if (m_unOptions & BHO_DELETE_ON_CLOSE) {
    // The balloon may be deep in its own call: the thread lets it go once that call returned.
    CBalloonHelp* self = this;
    ui::PostToUiThread([self] {
      // `self` is only compared, never followed, so nothing happens if the balloon has already
      // left the list.
      std::erase_if(t_launched, [self](const std::unique_ptr<CBalloonHelp>& b) {
        return b.get() == self;
      });
    });
  }
}

void CBalloonHelp::OnInput(const ui::InputEvent& e) {
  if (!m_wnd.IsOpen() || e.sequence <= m_launchSequence) return;
  if (e.message == ui::WM_MOVE) {
    // Only the anchor's own window matters here; moves of other windows are ignored.
    if (m_hwndAnchor && e.window == m_hwndAnchor) PlaceBalloon();
    return;
  }
  if (e.message == ui::WM_KEYDOWN || e.message == ui::WM_SYSKEYDOWN) {
    if (m_unOptions & BHO_CLOSE_KEY) CloseBalloon();
    return;
  }
  // A release ends a click that began before the balloon when the balloon never saw its press:
  // a list line is chosen on the press, and its refusal must outlive the release.
  const auto release = [&](uint32_t button) {
    // Forgets the press as it reports it, so each press accounts for one release.
    const bool seen = (m_buttonsDown & button) != 0;
    m_buttonsDown &= ~button;
    return seen;
  };
  // The option that closes on this message; it stays 0 for a mouse move, which has its own test.
  uint32_t bit = 0;
  switch (e.message) {
    case ui::WM_LBUTTONUP:
      // Leaves the function altogether, so an unseen press cannot work the link or the close
      // button either.
      if (!release(kLeft)) return;
      bit = BHO_CLOSE_LEFT_UP;
      break;
    case ui::WM_MBUTTONUP:
      if (!release(kMiddle)) return;
      bit = BHO_CLOSE_MIDDLE_UP;
      break;
    case ui::WM_RBUTTONUP:
      if (!release(kRight)) return;
      bit = BHO_CLOSE_RIGHT_UP;
      break;
    case ui::WM_LBUTTONDOWN:
      // Noted whichever options are set, because the release needs it later, for the link and the
      // close button too.
      m_buttonsDown |= kLeft;
      bit = BHO_CLOSE_LEFT_DOWN;
      break;
    case ui::WM_MBUTTONDOWN:
      m_buttonsDown |= kMiddle;
      bit = BHO_CLOSE_MIDDLE_DOWN;
      break;
    case ui::WM_RBUTTONDOWN:
      m_buttonsDown |= kRight;
      bit = BHO_CLOSE_RIGHT_DOWN;
      break;
    case ui::WM_MOUSEMOVE:
      // Either axis alone is enough, and the distance must exceed the tolerance: with 40 and an
      // origin at x = 100, x = 140 keeps the balloon and 141 closes it.
      if ((m_unOptions & BHO_CLOSE_MOUSE_MOVE) &&
          (std::abs(e.screen.x - m_ptMouseOrig.x) > m_nMouseMoveTolerance ||
           std::abs(e.screen.y - m_ptMouseOrig.y) > m_nMouseMoveTolerance)) {
        CloseBalloon();
        return;
      }
      break;
    default:
      return;
  }
  // A closing option takes the message first; the close button and the link see only what is left.
  if (bit != 0 && (m_unOptions & bit)) {
    CloseBalloon();
    return;
  }
  OnOwnMouse(e);
}

// The balloon's own use of the mouse: its close button and its link.
void CBalloonHelp::OnOwnMouse(const ui::InputEvent& e) {
  const platform::Rect window = m_wnd.GetWindowRect();
  // Window coordinates, as used by GetCloseButtonRect and GetClientRect.
  const platform::Point at{e.screen.x - window.left, e.screen.y - window.top};
  const bool overWindow = window.Contains(e.screen);
  const bool hasButton = (m_unOptions & BHO_CLOSE_BUTTON) != 0;
  const bool inButton = hasButton && overWindow && GetCloseButtonRect().Contains(at);
  // The state before this event, so a release can tell whether the button was being held.
  const bool pressed = (m_uCloseState & kButtonPushed) != 0;
  switch (e.message) {
    case ui::WM_MOUSEMOVE:
      if (hasButton) {
        // Dragging off a held button makes it flat but keeps it pushed, so coming back shows it
        // pressed again. Comparing with the old state limits repaints to real changes.
        const uint32_t state =
            inButton ? (pressed ? kButtonHot | kButtonPushed : kButtonHot) : (kButtonFlat | (pressed ? kButtonPushed : 0));
        if (state != m_uCloseState) {
          m_uCloseState = state;
          m_wnd.Invalidate();
        }
      }
      break;
    case ui::WM_LBUTTONDOWN:
      if (inButton) {
        m_uCloseState = kButtonHot | kButtonPushed;
        m_wnd.Invalidate();
      }
      break;
    case ui::WM_LBUTTONUP:
      // A release that ends a press on the button belongs to the button alone. Over it the balloon
      // closes, elsewhere the press is cancelled, and in both cases the link is not opened.
      if (pressed) {
        m_uCloseState = inButton ? kButtonHot : kButtonFlat;
        if (inButton) {
          // An explicit click on the button closes at once, so the delay is dropped first.
          m_unOptions &= ~BHO_DELAY_CLOSE;
          CloseBalloon();
        } else {
          m_wnd.Invalidate();
        }
        return;
      }
      // The whole client area acts as the link, not just the words in it.
      if (overWindow && GetClientRect().Contains(at) && !m_strLink.empty()) {
        ShellOpen(m_strLink);
        m_unOptions &= ~BHO_DELAY_CLOSE;
        CloseBalloon();
      }
      break;
    default:
      break;
  }
}

// The result is owned by the thread's list and must not be deleted by the caller. It stops being
// valid some time after the balloon closes, once the posted clean-up has run. Null means that the
// window could not be created.
CBalloonHelp* CBalloonHelp::LaunchBalloon(const std::string& title, const std::string& content,
                                          platform::Point anchor, int iconId, uint32_t options,
                                          ui::Window* parent, const std::string& link,
                                          uint32_t timeoutMs, ui::Color back, ui::Color text,
                                          int32_t tolerance, int32_t iconSide) {
  auto balloon = std::make_unique<CBalloonHelp>();
  if (iconId != 0) {
    if (iconSide <= 0) {
      iconSide = (options & BHO_SMALL_ICON) ? kBalloonSmallIconSide : kBalloonIconSide;
    }
    // Set directly, as are the colours and tolerance below, before CreateBalloon runs, so the
    // first layout and painting already use them.
    balloon->m_icon = BalloonIconPicture(iconId, iconSide);
  }
  if (back != kDefaultColour) balloon->m_crBackground = back;
  if (text != kDefaultColour) balloon->m_crForeground = text;
  if (tolerance >= 0) balloon->m_nMouseMoveTolerance = tolerance;
  if (!balloon->CreateBalloon(title, content, anchor, options | BHO_DELETE_ON_CLOSE, parent, link,
                              timeoutMs)) {
    return nullptr;
  }
  // Growing the list moves only the owning pointers, so balloons keep their addresses and pointers
  // returned earlier stay good.
  t_launched.push_back(std::move(balloon));
  return t_launched.back().get();
}

size_t CBalloonHelp::OpenBalloonCount() {
  // A closed balloon stays listed until its posted removal runs, so open ones are counted rather
  // than the list's size.
  return static_cast<size_t>(std::count_if(t_launched.begin(), t_launched.end(),
                                           [](const auto& b) { return b->IsOpen(); }));
}

std::vector<const CBalloonHelp*> CBalloonHelp::Launched() {
  std::vector<const CBalloonHelp*> open;
  for (const auto& b : t_launched) {
    if (b->IsOpen()) open.push_back(b.get());
  }
  return open;
}

void CBalloonHelp::CloseAllBalloons() {
  // Taken out of the shared list first, so nothing that happens during a close can change the
  // vector being walked.
  std::vector<std::unique_ptr<CBalloonHelp>> all = std::move(t_launched);
  t_launched.clear();
  for (auto& b : all) {
    // Without the delay each balloon closes in this one call. Without the delete option no removal
    // is posted, since the local vector frees them all on return.
    b->m_unOptions &= ~(BHO_DELAY_CLOSE | BHO_DELETE_ON_CLOSE);
    b->CloseBalloon();
  }
}

// Two pixels inside the control's top left corner, in the dialog's client coordinates; the launch
// converts it to the screen through the parent.
platform::Point GetControlAnchorPoint(const ui::Dialog& dlg, int32_t controlId) {
  const platform::Rect r = dlg.GetControlClientRect(controlId);
  return {r.left + 2, r.top + 2};
}

void ShowControlBalloonText(ui::Dialog& dlg, const std::string& text, int32_t controlId) {
  // Closes on mouse input, or by itself after 4 seconds.
  CBalloonHelp::LaunchBalloon(g_strAppTitle, text, GetControlAnchorPoint(dlg, controlId),
                              IDI_REFUSED, CBalloonHelp::BHO_CLOSE_ANY_MOUSE, &dlg, "", 4000);
  PlayErrorSound();
}

void ShowControlBalloon(ui::Dialog& dlg, int stringId, int32_t controlId) {
  // A string missing from the table gives an empty text, and the balloon still appears with its
  // title.
  ShowControlBalloonText(dlg, LoadResString(stringId, ""), controlId);
}

void LaunchBalloonText(const std::string& title, const std::string& content, int32_t controlId,
                       int iconId, uint32_t options, ui::Dialog& parent, const std::string& link,
                       uint32_t timeoutMs) {
  CBalloonHelp::LaunchBalloon(title, content, GetControlAnchorPoint(parent, controlId), iconId,
                              options, &parent, link, timeoutMs);
}

void LaunchBalloonById(const std::string& title, int contentId, int32_t controlId, int iconId,
                       uint32_t options, ui::Dialog& parent, const std::string& link,
                       uint32_t timeoutMs) {
  LaunchBalloonText(title, LoadResString(contentId, ""), controlId, iconId, options, parent, link,
                    timeoutMs);
}

void LaunchBalloonByIds(int titleId, int contentId, int32_t controlId, int iconId,
                        uint32_t options, ui::Dialog& parent, const std::string& link,
                        uint32_t timeoutMs) {
  // Only the title falls back on the application's name; missing content becomes empty.
  LaunchBalloonText(LoadResString(titleId, g_strAppTitle), LoadResString(contentId, ""),
                    controlId, iconId, options, parent, link, timeoutMs);
}

void LaunchBalloonTitleId(int titleId, const std::string& content, int32_t controlId, int iconId,
                          uint32_t options, ui::Dialog& parent, const std::string& link,
                          uint32_t timeoutMs) {
  LaunchBalloonText(LoadResString(titleId, g_strAppTitle), content, controlId, iconId, options,
                    parent, link, timeoutMs);
}

void ShowBalloonAtControl(const std::string& title, const std::string& text, int32_t controlId,
                          ui::Dialog& dlg) {
  // Points two thirds across the control and halfway down: a control of 90 by 20 at (10, 30) gives
  // (10 + 60, 30 + 10) = (70, 40).
  const platform::Rect r = dlg.GetControlClientRect(controlId);
  CBalloonHelp::LaunchBalloon(title, text,
                              {r.left + 2 * r.Width() / 3, r.top + r.Height() / 2}, IDR_APP_ICON,
                              CBalloonHelp::BHO_CLOSE_ANY_MOUSE, &dlg, "", 10000,
                              ui::Rgb(255, 255, 255), ui::Rgb(0, 0, 0), 40,
                              kBalloonSmallIconSide);
}

void ShowAppBalloon(const std::string& text, int32_t controlId, ui::Dialog& dlg) {
  ShowBalloonAtControl("Rimbo", text, controlId, dlg);
}

// The coordinates are relative to `parent`, or to the screen when it is null.
void ShowBalloonAt(const std::string& title, const std::string& text, int32_t x, int32_t y,
                   ui::Window* parent) {
  CBalloonHelp::LaunchBalloon(title, text, {x, y}, IDR_APP_ICON, 0xC8, parent, "", 10000,
                              ui::Rgb(255, 255, 255), ui::Rgb(0, 0, 0), 40,
                              kBalloonSmallIconSide);
}

void ShowAppBalloonAt(const std::string& text, int32_t x, int32_t y, ui::Window* parent) {
  ShowBalloonAt("Rimbo", text, x, y, parent);
}

void ShowCursorBalloon(const std::string& text) {
  const platform::Point at = ui::GetMessagePoint();
  // Seven pixels up and left of the point of the current message; the null parent makes these
  // screen coordinates.
  ShowAppBalloonAt(text, at.x - 7, at.y - 7, nullptr);
}

void ShowCursorBalloonFromId(int stringId) { ShowCursorBalloon(LoadResString(stringId, "")); }

void ShowScreenBalloon(int iconId, const std::string& title, const std::string& text, int32_t x,
                       int32_t y) {
  CBalloonHelp::LaunchBalloon(title, text, {x, y}, iconId, 0xC8, nullptr, "", 10000,
                              ui::Rgb(255, 255, 255), ui::Rgb(0, 0, 0), 40,
                              kBalloonSmallIconSide);
}

void ShowScreenBalloonFromIds(int iconId, int titleId, int textId, int32_t x, int32_t y) {
  // Here a missing title stays empty, unlike in LaunchBalloonByIds.
  ShowScreenBalloon(iconId, LoadResString(titleId, ""), LoadResString(textId, ""), x, y);
}

void ShowCursorBalloonTopmost(int stringId) {
  // Above every window, owned by none of the program's: only its time-out closes it.
  const platform::Point at = ui::GetMessagePoint();
  CBalloonHelp::LaunchBalloon("Rimbo", LoadResString(stringId, ""), at, IDR_APP_ICON,
                              CBalloonHelp::BHO_TOPMOST, nullptr, "", 10000,
                              ui::Rgb(255, 255, 255), ui::Rgb(0, 0, 0), 500,
                              kBalloonSmallIconSide);
}
