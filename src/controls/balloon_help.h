#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "ui/picture.h"
#include "ui/popup.h"
#include "ui/ui_types.h"

namespace ui {
class Dialog;
class Surface;
class Window;
}  // namespace ui

// Balloon tips: a rounded window with a tail whose tip touches an anchor point, with an
// optional icon, a bold title, a close button and a wrapped text. A balloon closes on its
// time-out, on the mouse or key activity its options name, on its close button or when its
// link is followed, and follows its anchor window when that window moves.

// Geometry of a balloon, in pixels.

/// Quadrant of the anchor on its work area: 0 upper right, 1 upper left, 2 lower right,
/// 3 lower left. In the upper half the balloon hangs below the anchor, in the lower half it
/// stands above it.
int BalloonQuadrant(const platform::Rect& workArea, platform::Point anchor);

/// Where a balloon of a window size goes for an anchor on screen.
struct BalloonPlacement {
  int quadrant = 0;
  platform::Rect window{};                // screen
  platform::Rect body{};                  // window coordinates
  std::array<platform::Point, 3> tail{};  // base, tip, base; window coordinates
};
/// The tail three quarters (right side) or one quarter (left side) along, clamped 8 pixels
/// from the edges; the window placed so that the tip touches the anchor, shifted back into
/// the work area (the tip follows horizontally, not vertically).
BalloonPlacement PlaceBalloonWindow(platform::Size window, platform::Point anchor,
                                    const platform::Rect& workArea);
/// The client area in window coordinates: 8 pixels in on every side and the tail's 20 more
/// at the top (quadrants 0, 1) or the bottom (2, 3); never negative.
platform::Rect BalloonClientRect(platform::Size window, int quadrant);
/// Window size of a header and a body: client (wider of both, both heights + 8) + (16, 36).
platform::Size BalloonWindowSize(platform::Size header, platform::Size body);
/// Header of an icon, a close button and a title: widths added with 8 pixels between
/// present parts, height of the tallest.
platform::Size BalloonHeaderSize(platform::Size icon, platform::Size closeButton,
                                 platform::Size title);
/// Edge colours of the raised border.
ui::Color BalloonLightColour(ui::Color back);
ui::Color BalloonDarkColour(ui::Color text, ui::Color back);

/// Measures text for the layout: one line (wrapWidth 0) or words wrapped at `wrapWidth`.
using BalloonMeasure = std::function<platform::Size(std::string_view text, const ui::LogFont& font,
                                                    int32_t wrapWidth)>;
/// Measures on the window system's measuring surface.
platform::Size SurfaceMeasure(std::string_view text, const ui::LogFont& font, int32_t wrapWidth);

// Icons a balloon shows: the window system's standard ones, and the program's own.
constexpr int IDI_APPLICATION = 32512;
constexpr int IDI_HAND = 32513;
constexpr int IDI_QUESTION = 32514;
constexpr int IDI_EXCLAMATION = 32515;
constexpr int IDI_ASTERISK = 32516;
/// The program's icon, shown by its information balloons.
constexpr int IDR_APP_ICON = 2;
/// The icon of a refused value.
constexpr int IDI_REFUSED = 123;
/// Side of a balloon's icon, and of the small one (BHO_SMALL_ICON, information balloons).
constexpr int32_t kBalloonIconSide = 18;
constexpr int32_t kBalloonSmallIconSide = 16;
/// The picture of an icon id `side` pixels square; empty for 0 and unknown ids.
ui::Picture BalloonIconPicture(int iconId, int32_t side);

class CBalloonHelp {
 public:
  // Options.
  static constexpr uint32_t BHO_CLOSE_LEFT_UP = 0x00001;
  static constexpr uint32_t BHO_CLOSE_MIDDLE_UP = 0x00002;
  static constexpr uint32_t BHO_CLOSE_RIGHT_UP = 0x00004;
  static constexpr uint32_t BHO_CLOSE_LEFT_DOWN = 0x00008;
  static constexpr uint32_t BHO_CLOSE_MIDDLE_DOWN = 0x00010;
  static constexpr uint32_t BHO_CLOSE_RIGHT_DOWN = 0x00020;
  static constexpr uint32_t BHO_CLOSE_MOUSE_MOVE = 0x00040;
  static constexpr uint32_t BHO_CLOSE_KEY = 0x00080;
  static constexpr uint32_t BHO_CLOSE_ANY_MOUSE = 0x0007F;
  static constexpr uint32_t BHO_DELAY_CLOSE = 0x00100;
  static constexpr uint32_t BHO_DELETE_ON_CLOSE = 0x00200;
  static constexpr uint32_t BHO_CLOSE_BUTTON = 0x00400;
  static constexpr uint32_t BHO_3D_BORDER = 0x00800;
  static constexpr uint32_t BHO_TOPMOST = 0x01000;
  static constexpr uint32_t BHO_NO_SHADOW = 0x02000;
  static constexpr uint32_t BHO_NO_FADE_IN = 0x04000;
  static constexpr uint32_t BHO_NO_FADE_OUT = 0x08000;
  static constexpr uint32_t BHO_NO_FADE = 0x0C000;
  static constexpr uint32_t BHO_SMALL_ICON = 0x10000;
  static constexpr int32_t BH_TAIL = 20;
  static constexpr int32_t BH_MARGIN = 8;
  /// Size of the close button (the system's caption button).
  static constexpr platform::Size kCloseButton{18, 18};

  // Close-button states as they are drawn.
  static constexpr uint32_t kButtonFlat = 0x4000;
  static constexpr uint32_t kButtonHot = 0x1000;
  static constexpr uint32_t kButtonPushed = 0x0200;

  CBalloonHelp();
  ~CBalloonHelp();
  CBalloonHelp(const CBalloonHelp&) = delete;
  CBalloonHelp& operator=(const CBalloonHelp&) = delete;

  /// Makes and shows the balloon; `anchor` in the client coordinates of `parent` (screen
  /// without parent). False without an owner window or when the window cannot be made.
  bool CreateBalloon(const std::string& title, const std::string& content, platform::Point anchor,
                     uint32_t options, ui::Window* parent, const std::string& link,
                     uint32_t timeoutMs);
  /// Makes a balloon that the thread keeps until it closes (the options get
  /// BHO_DELETE_ON_CLOSE); null when it could not be made.
  static CBalloonHelp* LaunchBalloon(const std::string& title, const std::string& content,
                                     platform::Point anchor, int iconId, uint32_t options,
                                     ui::Window* parent, const std::string& link,
                                     uint32_t timeoutMs, ui::Color back = kDefaultColour,
                                     ui::Color text = kDefaultColour, int32_t tolerance = -1,
                                     int32_t iconSide = 0);
  static constexpr ui::Color kDefaultColour = 0xFFFFFFFFu;
  /// Balloons the thread keeps open (launched ones not yet closed).
  static size_t OpenBalloonCount();
  /// The open balloons the thread keeps, oldest first.
  static std::vector<const CBalloonHelp*> Launched();
  /// Closes and forgets every balloon the thread keeps.
  static void CloseAllBalloons();

  // Setters; those that change the size place the balloon again.
  void SetBalloonTitle(const std::string& title);
  void SetBalloonText(const std::string& text);
  void SetBalloonIcon(const ui::Picture& icon);
  /// Fonts of the title and of the text (bold window font and window font until set).
  void SetHeaderFont(const ui::LogFont& font);
  void SetTextFont(const ui::LogFont& font);
  ui::LogFont GetHeaderFont() const;
  ui::LogFont GetTextFont() const;
  const ui::Picture& GetIcon() const { return m_icon; }
  void SetBalloonLink(const std::string& link) { m_strLink = link; }
  void SetCloseDelay(uint32_t ms);
  void SetAnchor(platform::Point anchor, ui::Window* window);
  void SetBackColour(ui::Color colour);
  void SetTextColour(ui::Color colour);
  void SetMoveTolerance(int32_t pixels) { m_nMouseMoveTolerance = pixels; }
  void SetMeasure(BalloonMeasure measure) { m_measure = std::move(measure); }

  // State.
  bool IsOpen() const { return m_wnd.IsOpen(); }
  bool IsVisible() const { return m_wnd.IsVisible(); }
  uint32_t GetOptions() const { return m_unOptions; }
  const std::string& GetTitle() const { return m_strTitle; }
  const std::string& GetContent() const { return m_strContent; }
  int GetQuadrant() const { return m_placement.quadrant; }
  const BalloonPlacement& GetPlacement() const { return m_placement; }
  /// The client area in window coordinates.
  platform::Rect GetClientRect() const;
  platform::Rect GetCloseButtonRect() const;
  uint32_t GetCloseButtonState() const { return m_uCloseState; }
  ui::Color GetBackColour() const { return m_crBackground; }
  ui::Color GetTextColour() const { return m_crForeground; }
  int32_t GetMoveTolerance() const { return m_nMouseMoveTolerance; }
  const ui::Popup& GetWindow() const { return m_wnd; }
  /// Size of the header and of the body as laid out.
  platform::Size LayoutHeader() const;
  platform::Size LayoutText() const;

  /// Paints the whole window in window coordinates: the frame, then header and text.
  void Paint(ui::Surface& surface) const;
  void PaintFrame(ui::Surface& surface) const;
  void PaintBody(ui::Surface& surface) const;

  /// Closes as its close rules do: with BHO_DELAY_CLOSE the first request starts the
  /// time-out instead.
  void CloseBalloon();

 private:
  void PlaceBalloon();
  void ShowBalloon();
  void OnInput(const ui::InputEvent& e);
  void OnOwnMouse(const ui::InputEvent& e);
  void StartTimeout();
  void Destroy();
  void UpdateObserver();

  uint32_t m_unOptions = 0;
  uint32_t m_unTimeout = 0;
  std::string m_strTitle;
  std::string m_strContent;
  std::string m_strLink;
  ui::Window* m_hwndAnchor = nullptr;
  platform::Point m_ptAnchor{};
  ui::Picture m_icon;
  std::optional<ui::LogFont> m_headerFont;
  std::optional<ui::LogFont> m_textFont;
  ui::Color m_crBackground;
  ui::Color m_crForeground;
  platform::Rect m_screenRect{};
  BalloonPlacement m_placement{};
  platform::Point m_ptMouseOrig{};
  uint32_t m_uCloseState = 0;
  int32_t m_nMouseMoveTolerance = 3;
  BalloonMeasure m_measure = SurfaceMeasure;
  int m_observer = 0;
  /// The last input event that reached the program before the balloon was launched.
  uint64_t m_launchSequence = 0;
  /// Mouse buttons whose press the balloon saw and whose release it has not seen yet.
  static constexpr uint32_t kLeft = 1, kMiddle = 2, kRight = 4;
  uint32_t m_buttonsDown = 0;
  bool m_capture = false;
  bool m_deleteOnClose = false;
  ui::Popup m_wnd;
};

// The program's balloons. Anchors on a control are its top-left + (2, 2) in the dialog's
// client coordinates.

/// A refused field: the application title, the string's text at the control, closed by any
/// mouse activity or after 4 s; then the error sound.
void ShowControlBalloon(ui::Dialog& dlg, int stringId, int32_t controlId);
void ShowControlBalloonText(ui::Dialog& dlg, const std::string& text, int32_t controlId);
/// The control's top-left + (2, 2) in the dialog's client coordinates.
platform::Point GetControlAnchorPoint(const ui::Dialog& dlg, int32_t controlId);
/// Balloons pointing into a control (its top-left + (2, 2)), with the caller's icon, options,
/// link and time-out; the texts given or taken from the string table (the title's default is
/// the application title).
void LaunchBalloonById(const std::string& title, int contentId, int32_t controlId, int iconId,
                       uint32_t options, ui::Dialog& parent, const std::string& link,
                       uint32_t timeoutMs);
void LaunchBalloonText(const std::string& title, const std::string& content, int32_t controlId,
                       int iconId, uint32_t options, ui::Dialog& parent, const std::string& link,
                       uint32_t timeoutMs);
void LaunchBalloonByIds(int titleId, int contentId, int32_t controlId, int iconId,
                        uint32_t options, ui::Dialog& parent, const std::string& link,
                        uint32_t timeoutMs);
void LaunchBalloonTitleId(int titleId, const std::string& content, int32_t controlId, int iconId,
                          uint32_t options, ui::Dialog& parent, const std::string& link,
                          uint32_t timeoutMs);
/// A white information balloon pointing into a control: 10 s, any mouse activity.
void ShowBalloonAtControl(const std::string& title, const std::string& text, int32_t controlId,
                          ui::Dialog& dlg);
void ShowAppBalloon(const std::string& text, int32_t controlId, ui::Dialog& dlg);
/// A white balloon at a point of the parent's client area (screen without parent): 10 s, a
/// left press, a mouse move or a key.
void ShowBalloonAt(const std::string& title, const std::string& text, int32_t x, int32_t y,
                   ui::Window* parent);
void ShowAppBalloonAt(const std::string& text, int32_t x, int32_t y, ui::Window* parent);
/// At the pointer less (7, 7).
void ShowCursorBalloon(const std::string& text);
void ShowCursorBalloonFromId(int stringId);
/// At the pointer, above every window, closed only by its time-out (10 s): a string of the table.
void ShowCursorBalloonTopmost(int stringId);
/// At a screen point.
void ShowScreenBalloon(int iconId, const std::string& title, const std::string& text, int32_t x,
                       int32_t y);
void ShowScreenBalloonFromIds(int iconId, int titleId, int textId, int32_t x, int32_t y);
