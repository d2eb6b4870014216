#pragma once

#include <cstdint>
#include <functional>

#include "ui/dialog.h"

class CRimboDoc;

/// The certificate print station's own dialog, run modally over the backdrop; installed by the
/// program when the station exists (none: the backdrop cannot be opened). `redrawBackdrop`
/// paints the whole backdrop again (its banners changed while the station was open).
using CertificateStation =
    std::function<void(CRimboDoc& doc, const std::function<void()>& redrawBackdrop)>;
void SetCertificateStation(CertificateStation station);
bool HasCertificateStation();

/// The full-screen backdrop of the certificate print station: a window without caption over
/// the whole screen, white, with the top and bottom banners of the settings ("RunnerDiploma":
/// "TopImageFile", "BottomImageFile"). Topmost for a moment, then it opens the station's
/// dialog over itself and closes when that dialog closes.
class CDlgRunnerDiplomaScreen : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 315;
  static constexpr int32_t IDC_SURFACE = 1000;
  static constexpr uint32_t kStationTimer = 8559;
  static constexpr uint32_t kStationDelayMs = 100;

  explicit CDlgRunnerDiplomaScreen(CRimboDoc* doc);

  ui::Color GetBackColor() const { return m_crBack; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(uint32_t id) override;
  void OnPaintArea(int32_t id, ui::Surface& surface) override;

 private:
  CRimboDoc* m_pDoc;
  ui::Color m_crBack;
  platform::Rect m_screen{};
};
