#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace ui {
class Surface;
}

// Access to the system's visual styles. There is no visual-styles library on this system: every
// call gives its fail-safe answer and the controls draw their classic looks. The looks of the
// toolkit's own widgets (hover, pressed, disabled) come from the toolkit.

using HTHEME = void*;
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

/// Visual styles for the picture buttons of one dialog.
class CThemeHelperST {
 public:
  CThemeHelperST() = default;
  virtual ~CThemeHelperST() = default;
  CThemeHelperST(const CThemeHelperST&) = delete;
  CThemeHelperST& operator=(const CThemeHelperST&) = delete;

  HTHEME OpenThemeData(void* window, const char* classList);
  HRESULT CloseThemeData(HTHEME theme);
  /// The parent's background, then the themed part; E_FAIL draws neither.
  HRESULT DrawBackground(HTHEME theme, void* window, ui::Surface* dc, int part, int state,
                         const platform::Rect& rect, const platform::Rect* clip);
  bool IsAppThemed();
};

/// Visual styles for the size grip, one for the whole program.
class CThemeLibrary {
 public:
  HTHEME OpenThemeData(void* window, const char* classList);
  HRESULT CloseThemeData(HTHEME theme);
  HRESULT DrawThemeBackground(HTHEME theme, ui::Surface* dc, int part, int state,
                              const platform::Rect& rect, const platform::Rect* clip);
  HRESULT GetThemePartSize(HTHEME theme, ui::Surface* dc, int part, int state,
                           const platform::Rect* rect, int sizeKind, platform::Size* size);
  HRESULT DrawThemeParentBackground(void* window, ui::Surface* dc, const platform::Rect* rect);
};

/// Visual styles for the rich tooltips, one for the whole program.
class CTooltipTheme {
 public:
  HTHEME OpenThemeData(void* window, const char* classList);
  void CloseThemeData(HTHEME theme);
  HRESULT DrawThemeBackground(HTHEME theme, ui::Surface* dc, int part, int state,
                              const platform::Rect& rect, const platform::Rect* clip);
  bool IsAppThemed();
  int DrawThemeParentBackground(void* window, ui::Surface* dc, const platform::Rect* rect);
  bool IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state);
  /// Themes may be used: the application is themed and the common controls are of version 6
  /// or later. Asked once per run.
  bool CanUseThemes();

 private:
  int m_nCanUse = -1;  // -1 not yet asked, 0 no, 1 yes
};

/// Major version of the common controls; 0 when they are not there.
int GetCommonControlsMajorVersion();
