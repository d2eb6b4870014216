/*
 * Gives a dialog button images, state colours, a tooltip and a click action: following its check
 * state, opening a menu or opening a link. Setters store their value in members, and those that
 * affect the appearance then call UpdateLook, which rebuilds the control's look from all of them;
 * the repaint arguments have no effect. Clicks come in through OnNotify and go on to OnClicked.
 * The methods that choose an image, a colour index or an image position only compute results from
 * those members, and the themed variant adds a choice of theme state number.
 */
#include "controls/button_st.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "controls/theme_helper.h"
#include "platform/process.h"
#include "services/logging.h"
#include "services/masked_bitmap.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

// Longest link target kept, in bytes; SetLinkTarget cuts off the rest.
constexpr size_t kMaxLink = 259;

// Guards g_opener, which SetLinkOpener may replace while OpenLink reads it on another thread.
std::mutex g_openerMutex;
LinkOpener g_opener;

}  // namespace

// An empty opener brings back the platform's default application, since OpenLink tests the
// function before using it.
void SetLinkOpener(LinkOpener opener) {
  std::scoped_lock lock(g_openerMutex);
  g_opener = std::move(opener);
}

void OpenLink(const std::string& target) {
  // The opener is copied under the lock and called after its release, so a slow opener blocks
  // nobody and one that calls SetLinkOpener does not deadlock on the non-recursive mutex.
  LinkOpener opener;
  {
    std::scoped_lock lock(g_openerMutex);
    opener = g_opener;
  }
  // The two routes report success differently: an opener returns true, the platform call returns
  // 0.
  bool ok = opener ? opener(target) : platform::OpenWithDefaultApp(target) == 0;
  if (!ok) LogMessage(LOG_ERROR, "Cannot open %s", "Impossible d'ouvrir %s", target.c_str());
}

ui::Picture MakeGrayIcon(const ui::Picture& icon) {
  ui::Picture grey = icon;
  for (uint32_t& px : grey.argb) {
    uint32_t r = (px >> 16) & 0xFF;
    uint32_t g = (px >> 8) & 0xFF;
    uint32_t b = px & 0xFF;
    // Black would come out as level 0 anyway, so skipping it changes nothing but the work done.
    if (r == 0 && g == 0 && b == 0) continue;
    // Integer weights of 0.299, 0.587 and 0.114: the same truncated grey.
    uint32_t level = (r * 299 + g * 587 + b * 114) / 1000;
    // Alpha is kept. The weights add up to 1000, so the level never exceeds 255 and cannot spill
    // into the next channel; pure red (255, 0, 0) gives 76245 / 1000 = 76.
    px = (px & 0xFF000000u) | (level << 16) | (level << 8) | level;
  }
  return grey;
}

CButtonST::CButtonST() { ResetStateColours(false); }

// The control's kind has to be read before UpdateLook, which derives the push-like look from
// m_bIsCheckBox.
void CButtonST::PreSubclassWindow() {
  const ui::ControlState* c = GetDialog()->Find(GetDlgCtrlID());
  m_bIsCheckBox = c->desc.kind == ui::ControlKind::CheckBox;
  m_bDefaultButton = c->desc.kind == ui::ControlKind::DefPushButton;
  UpdateLook();
}

void CButtonST::UpdateLook() {
  ChangeLook([this](ui::ControlLook& look) {
    // Icons win over bitmaps; the bitmaps count only while there is no first icon.
    const std::optional<ui::Picture>* images = m_icons[0] ? m_icons.data() : m_bitmaps.data();
    // With two images the second is the resting picture and the first the hot one, the same rule
    // as in ChooseImage. A single image is the resting picture and the hot one stays empty.
    look.picture = images[1] ? *images[1] : (images[0] ? *images[0] : ui::Picture{});
    look.hotPicture = images[1] && images[0] ? *images[0] : ui::Picture{};
    // BTNALIGN_OVERLAP has no side of its own here and ends up as Left.
    look.pictureSide = m_byAlign == BTNALIGN_IMAGE_TOP     ? ui::PictureSide::Top
                       : m_byAlign == BTNALIGN_IMAGE_RIGHT ? ui::PictureSide::Right
                                                           : ui::PictureSide::Left;
    look.flat = m_bIsFlat;
    look.pushLike = m_bIsCheckBox;
    look.handCursor = m_bHandCursor;
    look.tooltip = m_bTooltipActive ? m_strTooltip : std::string();
    look.textColor = m_crColors[BTNCOL_TEXT_NORMAL];
  });
}

// Drops icons and bitmaps together, so a new set never mixes with an old one. The look is left as
// it was; callers run UpdateLook afterwards.
void CButtonST::FreeResources() {
  m_icons = {};
  m_bitmaps = {};
}

// Failure to load either image leaves the button with no images at all, not with its previous
// ones.
int CButtonST::SetIcons(int32_t iconId, int32_t secondId) {
  MaskedBitmap first;
  if (!MaskedBitmapLoadResource(first, iconId)) {
    FreeResources();
    UpdateLook();
    return BTNERR_RESOURCE;
  }
  std::optional<ui::Picture> second;
  // BTN_GRAY_COPY is a marker, not a resource id: nothing is loaded for it, and the overload below
  // derives the second image from the first.
  if (secondId != 0 && secondId != BTN_GRAY_COPY) {
    MaskedBitmap image;
    if (!MaskedBitmapLoadResource(image, secondId)) {
      FreeResources();
      UpdateLook();
      return BTNERR_RESOURCE;
    }
    second = image.GetPicture();
  }
  return SetIcons(first.GetPicture(), second, secondId == BTN_GRAY_COPY);
}

int CButtonST::SetIcons(const ui::Picture& icon, const std::optional<ui::Picture>& second,
                        bool grayCopy) {
  FreeResources();
  // A second picture that is given but empty is an error, whereas an absent one just means a
  // single image.
  if (icon.IsEmpty() || (second && second->IsEmpty())) {
    UpdateLook();
    return BTNERR_RESOURCE;
  }
  m_icons[0] = icon;
  // The grey copy takes precedence when a second picture is passed as well.
  if (grayCopy) {
    m_icons[1] = MakeGrayIcon(icon);
  } else if (second) {
    m_icons[1] = *second;
  }
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::SetBitmaps(int32_t bitmapId, ui::Color transparent, int32_t secondId,
                          ui::Color secondTransparent) {
  // Icons must go too, as a remaining first icon would hide the new bitmaps.
  FreeResources();
  MaskedBitmap first;
  MaskedBitmap second;
  if (!MaskedBitmapLoadResourceMasked(first, bitmapId, transparent) ||
      (secondId != 0 && !MaskedBitmapLoadResourceMasked(second, secondId, secondTransparent))) {
    UpdateLook();
    return BTNERR_RESOURCE;
  }
  m_bitmaps[0] = first.GetPicture();
  if (secondId != 0) m_bitmaps[1] = second.GetPicture();
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::SetBitmaps(const platform::Bitmap& bitmap, ui::Color transparent,
                          const platform::Bitmap* second, ui::Color secondTransparent) {
  FreeResources();
  ui::Picture first = ui::PictureFromBitmap(bitmap, transparent);
  ui::Picture other;
  if (second) other = ui::PictureFromBitmap(*second, secondTransparent);
  // `other` is also empty when no second bitmap was passed, so emptiness counts as a failure only
  // together with `second`.
  if (first.IsEmpty() || (second && other.IsEmpty())) {
    UpdateLook();
    return BTNERR_RESOURCE;
  }
  m_bitmaps[0] = std::move(first);
  if (second) m_bitmaps[1] = std::move(other);
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::SetFlat(bool flat, bool repaint) {
  (void)repaint;
  m_bIsFlat = flat;
  // SetMouseOver records hovering for flat buttons only, so a hover left over from the flat state
  // has to be cleared here.
  if (!flat) m_bMouseOver = false;
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::SetAlign(int align, bool repaint) {
  (void)repaint;
  if (align < BTNALIGN_IMAGE_LEFT || align > BTNALIGN_OVERLAP) return BTNERR_ALIGN;
  m_byAlign = align;
  UpdateLook();
  return BTNERR_NONE;
}

// Style 0 moves the pressed image one pixel right and down, style 1 two pixels down; any other
// value keeps the previous offset. PlaceImage applies it.
int CButtonST::SetPressShift(int style, bool repaint) {
  (void)repaint;
  if (style == 0) {
    m_ptPressedOffset = {1, 1};
  } else if (style == 1) {
    m_ptPressedOffset = {0, 2};
  } else {
    return BTNERR_PRESS_STYLE;
  }
  return BTNERR_NONE;
}

// On a button that is not a check box this does nothing and still reports success. Before
// attachment only the member changes, as there is no dialog control to update.
int CButtonST::SetChecked(bool checked, bool repaint) {
  (void)repaint;
  if (m_bIsCheckBox) {
    m_bChecked = checked;
    if (IsAttached()) GetDialog()->CheckButton(GetDlgCtrlID(), checked ? 1 : 0);
  }
  return BTNERR_NONE;
}

int CButtonST::ResetStateColours(bool repaint) {
  (void)repaint;
  ui::Color face = ui::GetSysColor(ui::SysColor::BtnFace);
  ui::Color text = ui::GetSysColor(ui::SysColor::BtnText);
  // Backgrounds and text colours alternate, one pair for each of the normal, hot and focus states.
  m_crColors = {face, text, face, text, face, text};
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::SetStateColour(int index, ui::Color colour, bool repaint) {
  (void)repaint;
  if (index < 0 || index > BTNCOL_TEXT_FOCUS) return BTNERR_COLOUR_INDEX;
  m_crColors[index] = colour;
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::GetStateColour(int index, ui::Color* colour) const {
  if (index < 0 || index > BTNCOL_TEXT_FOCUS) return BTNERR_COLOUR_INDEX;
  if (!colour) return BTNERR_PARAM;
  *colour = m_crColors[index];
  return BTNERR_NONE;
}

// Adds the same amount to all three channels, positive to lighten and negative to darken. For
// (200, 100, 50) a shade of 100 is cut to 55 and gives (255, 155, 105); -80 is cut to -50 and
// gives (150, 50, 0). The limits also keep the casts to uint8_t from wrapping.
int CButtonST::ShadeStateColour(int index, int shade, bool repaint) {
  if (index < 0 || index > BTNCOL_TEXT_FOCUS) return BTNERR_COLOUR_INDEX;
  if (shade < -255 || shade > 255) return BTNERR_PARAM;
  ui::Color c = m_crColors[index];
  int r = ui::RedOf(c);
  int g = ui::GreenOf(c);
  int b = ui::BlueOf(c);
  // The shade stops where the first channel would leave 0..255, so the hue is kept.
  if (shade > 0) {
    shade = std::min({shade, 255 - r, 255 - g, 255 - b});
  } else {
    shade = std::max({shade, -r, -g, -b});
  }
  return SetStateColour(index,
                        ui::Rgb(static_cast<uint8_t>(r + shade), static_cast<uint8_t>(g + shade),
                                static_cast<uint8_t>(b + shade)),
                        repaint);
}

int CButtonST::SetHoverWhenInactive(bool hover) {
  m_bHoverWhenInactive = hover;
  return BTNERR_NONE;
}

int CButtonST::SetHoverCursor(int32_t cursorId, bool repaint) {
  (void)repaint;
  // Only whether the id is zero matters: any other id selects the hand cursor.
  m_bHandCursor = cursorId != 0;
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::DrawBorder(bool enable, bool repaint) {
  (void)repaint;
  m_bDrawBorder = enable;
  return BTNERR_NONE;
}

int CButtonST::DrawFlatFocus(bool enable, bool repaint) {
  (void)repaint;
  m_bDrawFlatFocus = enable;
  return BTNERR_NONE;
}

int CButtonST::SetTooltipText(const char* text, bool activate) {
  // Null keeps the present text and its active state; an empty string replaces the text.
  if (!text) return BTNERR_NONE;
  m_strTooltip = text;
  m_bTooltipActive = activate;
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::SetTooltipText(int32_t stringId, bool activate) {
  std::string text = LoadResString(stringId, "");
  // A string that is missing or empty leaves the earlier tooltip in place and is not reported as
  // an error.
  if (text.empty()) return BTNERR_NONE;
  return SetTooltipText(text.c_str(), activate);
}

int CButtonST::EnableTooltip(bool enable) {
  if (m_strTooltip.empty()) return BTNERR_NONE;
  m_bTooltipActive = enable;
  UpdateLook();
  return BTNERR_NONE;
}

int CButtonST::UseBalloonTooltip() {
  m_bBalloon = true;
  return BTNERR_NONE;
}

int CButtonST::DrawTransparent(bool repaint) {
  (void)repaint;
  m_bTransparent = true;
  return BTNERR_NONE;
}

int CButtonST::SetLinkTarget(const char* link) {
  m_szURL = link ? std::string(link).substr(0, kMaxLink) : std::string();
  return BTNERR_NONE;
}

int CButtonST::AttachMenu(const ui::Menu& menu, MenuHandler owner, bool repaint) {
  (void)repaint;
  m_menu = menu;
  m_menuOwner = std::move(owner);
  return BTNERR_NONE;
}

int CButtonST::SetMenuNotify(std::function<void(ui::Menu&)> notify) {
  m_menuNotify = std::move(notify);
  return BTNERR_NONE;
}

// Resizes the control to its first image, keeping the top-left corner. The image offset is zeroed
// because the image now fills the whole control.
int CButtonST::FitToImage() {
  const ui::Picture* image = m_icons[0] ? &*m_icons[0] : (m_bitmaps[0] ? &*m_bitmaps[0] : nullptr);
  if (!image || !IsAttached()) return BTNERR_NONE;
  m_ptImageOrg = {0, 0};
  platform::Rect r = GetDialog()->GetControlRect(GetDlgCtrlID());
  r.right = r.left + image->width;
  r.bottom = r.top + image->height;
  GetDialog()->MoveControl(GetDlgCtrlID(), r);
  return BTNERR_NONE;
}

// A check box shows its hot image only when pressed; other buttons also show it under the mouse.
bool CButtonST::ShowsHotImage(bool pressed, bool mouseOver) const {
  return m_bIsCheckBox ? pressed : (pressed || mouseOver);
}

// Returns a pointer into the button's own images, valid until they are replaced or freed; null
// without a first image.
const ui::Picture* CButtonST::ChooseImage(bool pressed, bool mouseOver) const {
  const std::optional<ui::Picture>* images = m_icons[0] ? m_icons.data() : m_bitmaps.data();
  if (!images[0]) return nullptr;
  if (ShowsHotImage(pressed, mouseOver) || !images[1]) return &*images[0];
  return &*images[1];
}

int CButtonST::BackColourIndex(bool pressed, bool mouseOver, bool focused) const {
  if (mouseOver || pressed) return BTNCOL_BACK_HOT;
  return focused ? BTNCOL_BACK_FOCUS : BTNCOL_BACK_NORMAL;
}

int CButtonST::TextColourIndex(bool pressed, bool mouseOver, bool focused) const {
  if (mouseOver || pressed) return BTNCOL_TEXT_HOT;
  return focused ? BTNCOL_TEXT_FOCUS : BTNCOL_TEXT_NORMAL;
}

// Returns the image rectangle and shrinks `caption` in place to the room left beside or below the
// image. Without a caption the image is centred; with BTNALIGN_OVERLAP it starts at the item's
// top-left corner and the caption keeps its full area.
platform::Rect CButtonST::PlaceImage(const platform::Rect& item, bool hasCaption,
                                     platform::Size image, bool pressed,
                                     platform::Rect& caption) const {
  platform::Rect r = item;
  int32_t w = image.cx;
  int32_t h = image.cy;
  int32_t mx = m_ptImageOrg.x;
  int32_t my = m_ptImageOrg.y;
  auto centreX = [&] { r.left = item.left + (item.Width() - w) / 2; };
  auto centreY = [&] { r.top = item.top + (item.Height() - h) / 2; };
  switch (m_byAlign) {
    case BTNALIGN_IMAGE_LEFT:
      // For an item 100 wide and 30 high at the origin, a 16 by 16 image and an x offset of 3, the
      // image goes to (3, 7) and the caption starts at 19.
      if (hasCaption) {
        r.left += mx;
        caption.left += w + mx;
      } else {
        centreX();
      }
      centreY();
      break;
    case BTNALIGN_IMAGE_TOP:
      centreX();
      if (hasCaption) {
        r.top = my;
        caption.top += h;
      } else {
        centreY();
      }
      break;
    case BTNALIGN_IMAGE_RIGHT:
      if (hasCaption) {
        // The right edge is computed first because Width() depends on caption.left, which the next
        // line changes. With item and caption both 0..100, a width of 16 and an offset of 3, the
        // caption becomes 3..81 and the image starts at 81.
        caption.right = caption.Width() - w - mx;
        caption.left = mx;
        r.left = item.Width() - w - mx;
        centreY();
      } else {
        centreX();
      }
      break;
    default:
      break;
  }
  // Only the image moves when pressed; the caption rectangle is not shifted.
  if (pressed && !m_bIsCheckBox) {
    r.left += m_ptPressedOffset.x;
    r.top += m_ptPressedOffset.y;
  }
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

void CButtonST::SetMouseOver(bool over) {
  // Only a flat button is raised under the mouse.
  m_bMouseOver = over && m_bIsFlat;
}

bool CButtonST::OnNotify(ui::Notify code) {
  if (code == ui::Notify::Clicked) OnClicked();
  // The dialog is told of every click too.
  return false;
}

// One action per click, in this order: a check box only syncs its state, a non-empty menu comes
// next, and the link is opened only when there is neither.
void CButtonST::OnClicked() {
  if (m_bIsCheckBox) {
    // The dialog's check box has already toggled its state; the button follows it.
    m_bChecked = GetDialog()->GetCheck(GetDlgCtrlID()) != 0;
    return;
  }
  if (!m_menu.IsEmpty()) {
    // Works on a copy, so the notify callback can adjust the entries for this one showing. The
    // first submenu found is what pops up; without one the menu itself does.
    ui::Menu popup = m_menu;
    for (ui::MenuItem& item : popup.Items()) {
      if (item.IsSubMenu()) {
        popup = ui::Menu(item.subMenu);
        // Leaving the loop at once is required: the assignment has just replaced the items being
        // iterated.
        break;
      }
    }
    m_bMenuShown = true;
    if (m_menuNotify) m_menuNotify(popup);
    platform::Rect r = GetDialog()->GetControlRect(GetDlgCtrlID());
    // The menu opens at the button's lower left corner. A command of 0, which is also the result
    // without a chooser, means nothing was picked and the owner is not called.
    int32_t command = m_chooser ? m_chooser(popup, {r.left, r.bottom}) : 0;
    m_bMenuShown = false;
    if (command != 0 && m_menuOwner) m_menuOwner(command);
    return;
  }
  if (!m_szURL.empty()) OpenLink(m_szURL);
}

void CXPStyleButtonST::SetThemeHelper(CThemeHelperST* theme) {
  m_pTheme = theme;
  // Without active theming the border is switched on, overriding an earlier DrawBorder(false); a
  // themed helper leaves the setting alone.
  if (!m_pTheme || !m_pTheme->IsAppThemed()) m_bDrawBorder = true;
}

int CXPStyleButtonST::SetToolbarStyle(bool toolbar, bool repaint) {
  (void)repaint;
  m_bToolbar = toolbar;
  return BTNERR_NONE;
}

// The first match wins, so a disabled button gives 4 even if pressed or hot. The default button's
// 5 applies only at rest, and in toolbar style only while the border is drawn.
int CXPStyleButtonST::ThemeState(bool disabled, bool pressed, bool hot) const {
  if (disabled) return 4;
  if (pressed) return 3;
  if (hot) return 2;
  if (IsDefaultButton() && (!m_bToolbar || m_bDrawBorder)) return 5;
  return 1;
}
