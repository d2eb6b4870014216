#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"
#include "ui/picture.h"

/// The welcome window shown while the program starts: a borderless picture in front of every
/// window, with the product's name, a subtitle in the user's language and the version. It hides
/// itself 13 seconds after it opened; a key or a click closes it sooner.
class CDlgAccueil : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 150;
  /// The window's whole surface, painted.
  static constexpr int32_t IDC_SURFACE = 1000;
  static constexpr int32_t IDB_BACKGROUND = 149;
  static constexpr int32_t IDB_BADGE = 296;
  static constexpr uint32_t kHideTimer = 7261;
  static constexpr uint32_t kHideMs = 13000;

  CDlgAccueil();

  /// "gestion\nde courses\nà pied", or its English words.
  static std::string Subtitle(bool french);
  const std::string& GetProductText() const { return m_strProduct; }
  const std::string& GetSubtitle() const { return m_strSubtitle; }
  /// The background's size in pixels: the window's size.
  platform::Size GetPictureSize() const { return {m_background.width, m_background.height}; }
  /// Draws the window's picture on the surface (the window paints it off screen first).
  void Paint(ui::Surface& surface);

 protected:
  bool OnInitDialog() override;
  void OnTimer(uint32_t id) override;
  void OnPaintArea(int32_t id, ui::Surface& surface) override;
  void OnCancel() override;

 private:
  ui::Picture m_background;
  ui::Picture m_badge;
  std::string m_strProduct;
  std::string m_strSubtitle;
};
