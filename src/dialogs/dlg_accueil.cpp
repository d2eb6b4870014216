#include "dialogs/dlg_accueil.h"

#include "services/globals.h"
#include "services/masked_bitmap.h"
#include "services/transparent_blit.h"
#include "services/window_helpers.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

constexpr ui::Color kPurple = ui::Rgb(80, 0, 150);
constexpr ui::Color kSilver = ui::Rgb(192, 192, 192);
constexpr int kPixelsPerInch = 96;

ui::DialogTemplate AccueilTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgAccueil::IDD;
  // The title only names the window for the window system: it has no caption bar.
  t.caption = "Rimbo";
  t.size = {320, 200};
  t.popup = true;
  t.closeBox = false;
  // The surface starts small and is laid over the whole window once the background gives the
  // window its size: a window laid out larger than its picture could not shrink to it.
  t.controls = {
      {ui::ControlKind::PaintArea, CDlgAccueil::IDC_SURFACE, "", 0, 0, 0, 1, 1, {0, 0, 8, 8}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(AccueilTemplate);

ui::Picture LoadPicture(int32_t id) {
  MaskedBitmap bitmap;
  return MaskedBitmapLoadResource(bitmap, id) ? bitmap.GetPicture() : ui::Picture{};
}

ui::LogFont Tahoma(int points, bool bold, int escapement = 0) {
  ui::LogFont font;
  CreatePointSizeFont(font, kPixelsPerInch, "Tahoma", points, false, bold, false, escapement);
  return font;
}

}  // namespace

CDlgAccueil::CDlgAccueil() : ui::Dialog(AccueilTemplate()) {}

std::string CDlgAccueil::Subtitle(bool french) {
  return french ? "gestion\nde courses\nà pied" : "race\nmanagement\nsoftware";
}

bool CDlgAccueil::OnInitDialog() {
  m_background = LoadPicture(IDB_BACKGROUND);
  m_badge = LoadPicture(IDB_BADGE);
  m_strProduct = "Rimbo";
  m_strSubtitle = Subtitle(g_bLangFR);
  // The size of the background, in the middle of the desktop, above every window; the surface
  // covers the window from edge to edge. All of it before the window shows.
  const platform::Size size = GetPictureSize();
  if (size.cx > 0 && size.cy > 0) {
    SetPlacesControls(true);
    const platform::Rect screen = ui::GetScreenRect();
    const int32_t left = screen.left + (screen.Width() - size.cx) / 2;
    const int32_t top = screen.top + (screen.Height() - size.cy) / 2;
    MoveWindow({left, top, left + size.cx, top + size.cy});
    MoveControl(IDC_SURFACE, {0, 0, size.cx, size.cy});
  } else {
    CenterWindow();
  }
  SetTopmost(true);
  SetTimer(kHideTimer, kHideMs);
  return true;
}

void CDlgAccueil::OnTimer(uint32_t id) {
  if (id != kHideTimer) return;
  KillTimer(kHideTimer);
  ShowWindow(false);
}

void CDlgAccueil::OnCancel() { DestroyWindow(); }

void CDlgAccueil::OnPaintArea(int32_t id, ui::Surface& surface) {
  if (id != IDC_SURFACE) return;
  // The window system paints the area off screen and shows it at once: no flicker.
  Paint(surface);
}

void CDlgAccueil::Paint(ui::Surface& surface) {
  platform::Size size = surface.GetSize();
  if (size.cx <= 0 || size.cy <= 0) size = GetPictureSize();
  const platform::Rect inner{3, 3, size.cx - 3, size.cy - 3};
  platform::Rect text = inner;
  text.left += inner.Width() / 3;
  surface.SetBkOpaque(false);
  // 1. The background.
  if (!m_background.IsEmpty()) surface.DrawPicture({0, 0}, m_background);
  // 2. The build, silver, upwards against the right edge.
  surface.SelectFont(Tahoma(12, true, 900));
  const platform::Size build = surface.GetTextExtent("u2111");
  surface.SetTextColor(kSilver);
  surface.DrawText("u2111",
                   platform::Rect{inner.right - build.cy + 2, inner.top + build.cx + 2, inner.right,
                                  inner.bottom},
                   ui::DT_SINGLELINE | ui::DT_NOCLIP);
  // 3. The product.
  surface.SelectFont(Tahoma(32, true));
  surface.SetTextColor(kPurple);
  platform::Rect product = text;
  product.top += 35;
  surface.DrawText(m_strProduct, product, ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_NOCLIP);
  // 4. The subtitle, one centred line each.
  surface.SelectFont(Tahoma(24, false));
  surface.SetTextColor(ui::Rgb(0, 0, 0));
  platform::Rect subtitle = text;
  subtitle.top += text.Height() / 3 - 10;
  surface.DrawText(m_strSubtitle, subtitle, ui::DT_CENTER | ui::DT_NOCLIP);
  // 5. The badge at the bottom right, white around it left out.
  if (!m_badge.IsEmpty()) {
    static_cast<void>(TransparentBlit(surface, size.cx - 10 - m_badge.width,
                                      size.cy - m_badge.height, m_badge.width, m_badge.height,
                                      m_badge, 0, 0, ui::Rgb(255, 255, 255)));
  }
  // 6. The version at the bottom left.
  surface.SelectFont(Tahoma(26, false));
  surface.SetTextColor(kPurple);
  platform::Rect version = inner;
  version.left += 5;
  surface.DrawText("4.60", version, ui::DT_LEFT | ui::DT_BOTTOM | ui::DT_SINGLELINE | ui::DT_NOCLIP);
}
