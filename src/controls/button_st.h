#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "controls/dlg_control.h"
#include "platform/geometry.h"
#include "ui/menu.h"
#include "ui/picture.h"
#include "ui/ui_types.h"

class CThemeHelperST;

// Result codes of the picture button's setters.
inline constexpr int BTNERR_NONE = 0;
inline constexpr int BTNERR_RESOURCE = 1;     // an image, menu or cursor cannot be loaded
inline constexpr int BTNERR_MASK = 2;         // the mask of a bitmap cannot be made
inline constexpr int BTNERR_COLOUR_INDEX = 3; // colour index above 5
inline constexpr int BTNERR_ALIGN = 4;        // alignment above 3
inline constexpr int BTNERR_PARAM = 5;        // bad parameter
inline constexpr int BTNERR_PRESS_STYLE = 6;  // press style other than 0 or 1

// Colours of the three states.
inline constexpr int BTNCOL_BACK_HOT = 0;
inline constexpr int BTNCOL_TEXT_HOT = 1;
inline constexpr int BTNCOL_BACK_NORMAL = 2;
inline constexpr int BTNCOL_TEXT_NORMAL = 3;
inline constexpr int BTNCOL_BACK_FOCUS = 4;
inline constexpr int BTNCOL_TEXT_FOCUS = 5;

// Places of the picture.
inline constexpr int BTNALIGN_IMAGE_LEFT = 0;
inline constexpr int BTNALIGN_IMAGE_TOP = 1;
inline constexpr int BTNALIGN_IMAGE_RIGHT = 2;
inline constexpr int BTNALIGN_OVERLAP = 3;

/// Second picture argument of SetIcons: a grey copy of the first.
inline constexpr int BTN_GRAY_COPY = -2;

/// A grey copy of a picture: every pixel that is not black becomes the grey of its
/// brightness (trunc(0.299 R + 0.587 G + 0.114 B)); black stays black, transparency is kept.
ui::Picture MakeGrayIcon(const ui::Picture& icon);

/// Opens a link of a button or a label with the desktop's program; false when it failed.
/// Tests replace it.
using LinkOpener = std::function<bool(const std::string& target)>;
void SetLinkOpener(LinkOpener opener);
/// Opens the target through the installed opener and logs a failure.
void OpenLink(const std::string& target);

/// A push button (or check box) with a picture beside its caption, its own colours for three
/// states, a flat look, a tooltip, a menu or a link opened by a click.
class CButtonST : public CDlgControl {
 public:
  CButtonST();
  ~CButtonST() override = default;

  /// Built-in bitmaps as icons; second id 0 = none, BTN_GRAY_COPY = a grey copy of the first.
  int SetIcons(int32_t iconId, int32_t secondId);
  /// Pictures as icons; an empty first picture gives BTNERR_RESOURCE.
  int SetIcons(const ui::Picture& icon, const std::optional<ui::Picture>& second, bool grayCopy = false);
  /// Built-in bitmaps whose pixels of the transparent colour are left out; second id 0 = none.
  int SetBitmaps(int32_t bitmapId, ui::Color transparent, int32_t secondId, ui::Color secondTransparent);
  /// Bitmaps whose pixels of the transparent colour are left out.
  int SetBitmaps(const platform::Bitmap& bitmap, ui::Color transparent,
                 const platform::Bitmap* second, ui::Color secondTransparent);
  int SetFlat(bool flat, bool repaint = true);
  int SetAlign(int align, bool repaint = true);
  int SetPressShift(int style, bool repaint = true);
  int SetChecked(bool checked, bool repaint = true);
  bool IsChecked() const { return m_bChecked; }
  int ResetStateColours(bool repaint = true);
  int SetStateColour(int index, ui::Color colour, bool repaint = true);
  int GetStateColour(int index, ui::Color* colour) const;
  int ShadeStateColour(int index, int shade, bool repaint = true);
  int SetHoverWhenInactive(bool hover);
  /// A hand cursor over the button (any cursor id); 0 = the normal cursor.
  int SetHoverCursor(int32_t cursorId, bool repaint = true);
  int DrawBorder(bool enable, bool repaint = true);
  int DrawFlatFocus(bool enable, bool repaint = true);
  int SetTooltipText(const char* text, bool activate = true);
  int SetTooltipText(int32_t stringId, bool activate = true);
  int EnableTooltip(bool enable);
  int UseBalloonTooltip();
  bool IsDefaultButton() const { return m_bDefaultButton; }
  int DrawTransparent(bool repaint = true);
  /// A link opened by a click (cut to 259 bytes); null = none.
  int SetLinkTarget(const char* link);
  /// A menu shown under the button by a click; its chosen command goes to the owner's handler.
  /// An empty menu removes it.
  using MenuHandler = std::function<void(int32_t command)>;
  int AttachMenu(const ui::Menu& menu, MenuHandler owner, bool repaint = true);
  /// Called with the first sub-menu before the menu opens.
  int SetMenuNotify(std::function<void(ui::Menu&)> notify);
  /// Chooses a command of the open menu: tests and the backend's popup play the user with it.
  using MenuChooser = std::function<int32_t(const ui::Menu& menu, platform::Point at)>;
  void SetMenuChooser(MenuChooser chooser) { m_chooser = std::move(chooser); }
  int FitToImage();

  // The painting rules, for the backend and for tests.
  /// The hot picture is shown: pressed or under the mouse (a check box: only pressed).
  bool ShowsHotImage(bool pressed, bool mouseOver) const;
  /// The picture shown in that state: the single one in every state; with two, the second
  /// at rest and the first hot or pressed.
  const ui::Picture* ChooseImage(bool pressed, bool mouseOver) const;
  /// Colour index of the face and of the caption in that state.
  int BackColourIndex(bool pressed, bool mouseOver, bool focused) const;
  int TextColourIndex(bool pressed, bool mouseOver, bool focused) const;
  /// Places the picture in the item rectangle and moves the caption rectangle beside it.
  platform::Rect PlaceImage(const platform::Rect& item, bool hasCaption, platform::Size image,
                            bool pressed, platform::Rect& caption) const;
  /// Mouse over the button; only a flat button becomes hot.
  void SetMouseOver(bool over);
  bool IsMouseOver() const { return m_bMouseOver; }
  int GetAlign() const { return m_byAlign; }
  bool IsFlat() const { return m_bIsFlat; }
  bool IsCheckBox() const { return m_bIsCheckBox; }
  bool GetDrawBorder() const { return m_bDrawBorder; }
  platform::Point GetPressShift() const { return m_ptPressedOffset; }
  const std::string& GetLinkTarget() const { return m_szURL; }
  const std::string& GetTooltipText() const { return m_strTooltip; }
  bool IsTooltipActive() const { return m_bTooltipActive; }

 protected:
  void PreSubclassWindow() override;
  bool OnNotify(ui::Notify code) override;
  /// Pushes pictures, side, flatness and tooltip to the dialog's control.
  void UpdateLook();

  bool m_bDrawBorder = true;

 private:
  struct Image {
    ui::Picture picture;
  };
  void FreeResources();
  void OnClicked();

  platform::Point m_ptImageOrg{3, 3};
  platform::Point m_ptPressedOffset{1, 1};
  bool m_bIsFlat = true;
  bool m_bMouseOver = false;
  bool m_bDefaultButton = false;
  bool m_bIsCheckBox = false;
  int m_byAlign = BTNALIGN_IMAGE_LEFT;
  bool m_bDrawFlatFocus = false;
  std::array<ui::Color, 6> m_crColors{};
  bool m_bMenuShown = false;
  ui::Menu m_menu;
  MenuHandler m_menuOwner;
  std::function<void(ui::Menu&)> m_menuNotify;
  MenuChooser m_chooser;
  bool m_bHandCursor = false;
  bool m_bTooltipActive = false;
  std::string m_strTooltip;
  bool m_bBalloon = false;
  bool m_bHoverWhenInactive = true;
  bool m_bChecked = false;
  std::string m_szURL;
  std::array<std::optional<ui::Picture>, 2> m_icons;    // 0 hot/pressed, 1 normal
  std::array<std::optional<ui::Picture>, 2> m_bitmaps;  // 0 hot/pressed, 1 normal
  bool m_bTransparent = false;
};

/// A picture button whose face follows the system's visual styles through a theme object,
/// falling back to the plain look.
class CXPStyleButtonST : public CButtonST {
 public:
  CXPStyleButtonST() { m_bDrawBorder = false; }
  /// The theme object (owned by the caller); without one, or when it reports the application
  /// as not themed, the classic border is drawn.
  void SetThemeHelper(CThemeHelperST* theme);
  int SetToolbarStyle(bool toolbar, bool repaint = true);
  /// Themed face state: 4 disabled, 3 pressed, 2 hot, 5 default button, else 1.
  int ThemeState(bool disabled, bool pressed, bool hot) const;

 private:
  CThemeHelperST* m_pTheme = nullptr;
  bool m_bToolbar = false;
};
