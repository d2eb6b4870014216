#pragma once

#include <string>

#include "platform/geometry.h"
#include "ui/dialog.h"

/// "Web Browser": a resizable window filled with a web page, typically the notes of a new
/// version. A "dwnld" link ends it with IDOK and the link; an "extern" link opens in the user's
/// own browser; https and local pages are followed; any other link is cancelled. Its place
/// and size are kept in the settings ("WebBrowser", "Position").
class CDlgWebBrowser : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 263;
  static constexpr int32_t IDC_BROWSER = 1111;
  /// The place of a first opening: left 360, top 2, right 970, bottom 640.
  static constexpr platform::Rect kDefaultPosition{360, 2, 970, 640};

  CDlgWebBrowser();

  void SetAddress(const std::string& address) { m_strAddress = address; }
  /// The "dwnld" link that ended the dialog; empty otherwise.
  const std::string& GetChosenLink() const { return m_strChosenLink; }

  /// The window's rectangle from the settings, the default when none is stored.
  static platform::Rect LoadPosition();
  /// Stores the rectangle, unless it is less than 101 pixels high (a squeezed window).
  static void SavePosition(const platform::Rect& rect);

 protected:
  bool OnInitDialog() override;
  bool OnBeforeNavigate(int32_t id, const std::string& address) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::string m_strAddress;
  std::string m_strChosenLink;
};
