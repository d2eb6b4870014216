#include "dialogs/dlg_runner_diploma_screen.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "services/dib.h"
#include "services/masked_bitmap.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

CertificateStation& StationHook() {
  static CertificateStation hook;
  return hook;
}

ui::DialogTemplate ScreenTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgRunnerDiplomaScreen::IDD;
  t.caption = "";
  t.size = {320, 200};
  t.popup = true;
  t.controls = {
      {ControlKind::PaintArea, CDlgRunnerDiplomaScreen::IDC_SURFACE, "", ui::CS_EXPAND, 0, 0, 2,
       1, {0, 0, 320, 180}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 0, 1, 1, {200, 182, 250, 196}},
      {ControlKind::PushButton, ui::IDCANCEL, "Cancel", 0, 1, 1, 1, 1, {260, 182, 310, 196}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(ScreenTemplate);

// Draws DIBs on one of the window layer's surfaces, a stretched picture being scaled first
// (nearest pixel: rows and columns repeated or dropped, never blended).
class SurfaceDibTarget : public CDibSurface {
 public:
  explicit SurfaceDibTarget(ui::Surface& surface) : m_surface(surface) {}

  int32_t SetDibBitsToDevice(const platform::Rect& dest, const platform::PackedDib& dib,
                             const platform::Rect& source) override {
    return StretchDibBits({dest.left, dest.top, dest.left + source.Width(),
                           dest.top + source.Height()},
                          dib, source);
  }

  int32_t StretchDibBits(const platform::Rect& dest, const platform::PackedDib& dib,
                         const platform::Rect& source) override {
    const ui::Picture whole = PictureOfDib(&dib);
    if (whole.IsEmpty() || dest.Width() <= 0 || dest.Height() <= 0 || source.Width() <= 0 ||
        source.Height() <= 0)
      return 0;
    ui::Picture scaled;
    scaled.width = dest.Width();
    scaled.height = dest.Height();
    scaled.argb.resize(static_cast<size_t>(scaled.width) * scaled.height);
    for (int32_t y = 0; y < scaled.height; ++y) {
      const int32_t sy = std::clamp(
          source.top + static_cast<int32_t>(int64_t{y} * source.Height() / scaled.height), 0,
          whole.height - 1);
      for (int32_t x = 0; x < scaled.width; ++x) {
        const int32_t sx = std::clamp(
            source.left + static_cast<int32_t>(int64_t{x} * source.Width() / scaled.width), 0,
            whole.width - 1);
        scaled.argb[static_cast<size_t>(y) * scaled.width + x] = whole.At(sx, sy);
      }
    }
    m_surface.DrawPicture({dest.left, dest.top}, scaled);
    return scaled.height;
  }

  // A banner that cannot be drawn is left out without a word: the station runs unattended.
  void MessageBoxOk(uint32_t /*stringId*/, std::string_view /*builtInText*/) override {}

 private:
  ui::Surface& m_surface;
};

// A banner file of the settings drawn at its own height into the band at the top (or the
// bottom) of the screen; nothing for an empty setting, a missing or unreadable file.
void DrawBanner(ui::Surface& surface, const platform::Rect& screen, const char* key, bool top) {
  const std::string path = GetSettingString("RunnerDiploma", key, "");
  if (path.empty()) return;
  const platform::DibHandle dib = LoadPictureFileAsDib(path);
  const int32_t height = GetDibHeight(dib.get());
  if (height <= 0) return;
  const platform::Rect band = top ? platform::Rect{screen.left, screen.top, screen.right, height}
                                  : platform::Rect{screen.left, screen.bottom - height,
                                                   screen.right, screen.bottom};
  SurfaceDibTarget target(surface);
  DrawDibFitHeight(target, dib.get(), band, 0);
}

}  // namespace

void SetCertificateStation(CertificateStation station) { StationHook() = std::move(station); }

bool HasCertificateStation() { return StationHook() != nullptr; }

CDlgRunnerDiplomaScreen::CDlgRunnerDiplomaScreen(CRimboDoc* doc)
    : ui::Dialog(ScreenTemplate()), m_pDoc(doc), m_crBack(ui::Rgb(255, 255, 255)) {}

bool CDlgRunnerDiplomaScreen::OnInitDialog() {
  ShowItem(ui::IDOK, false);
  ShowItem(ui::IDCANCEL, false);
  SetPlacesControls(true);
  const platform::Rect screen = ui::GetScreenRect();
  m_screen = {0, 0, screen.right, screen.bottom};
  MoveWindow(m_screen);
  MoveControl(IDC_SURFACE, m_screen);
  SetTopmost(true);
  SetTimer(kStationTimer, kStationDelayMs);
  return true;
}

void CDlgRunnerDiplomaScreen::OnTimer(uint32_t id) {
  if (id != kStationTimer) return;
  KillTimer(kStationTimer);
  // No longer above everything: the station's dialog comes over the backdrop.
  SetTopmost(false);
  MoveWindow(m_screen);
  // Banners chosen in the station's set-up show at once: the set-up dialog closing uncovers
  // only its own rectangle, never the bands at the top and the bottom.
  if (m_pDoc != nullptr && StationHook())
    StationHook()(*m_pDoc, [this] { InvalidateArea(IDC_SURFACE); });
  EndDialog(ui::IDCANCEL);
}

void CDlgRunnerDiplomaScreen::OnPaintArea(int32_t id, ui::Surface& surface) {
  if (id != IDC_SURFACE) return;
  surface.FillSolidRect(m_screen, m_crBack);
  DrawBanner(surface, m_screen, "TopImageFile", true);
  DrawBanner(surface, m_screen, "BottomImageFile", false);
}
