/*
 * Answers for three theme helpers as if no theme existed: opening gives a null handle, drawing and
 * measuring fail with E_FAIL or return 0, and the yes-or-no questions say no. The arguments are
 * not looked at, so output parameters keep what the caller put in them. The one piece of state is
 * the cached answer of CanUseThemes.
 */
#include "controls/theme_helper.h"

HTHEME CThemeHelperST::OpenThemeData(void*, const char*) { return nullptr; }
HRESULT CThemeHelperST::CloseThemeData(HTHEME) { return E_FAIL; }
HRESULT CThemeHelperST::DrawBackground(HTHEME, void*, ui::Surface*, int, int,
                                       const platform::Rect&, const platform::Rect*) {
  return E_FAIL;
}
bool CThemeHelperST::IsAppThemed() { return false; }

HTHEME CThemeLibrary::OpenThemeData(void*, const char*) { return nullptr; }
HRESULT CThemeLibrary::CloseThemeData(HTHEME) { return E_FAIL; }
HRESULT CThemeLibrary::DrawThemeBackground(HTHEME, ui::Surface*, int, int, const platform::Rect&,
                                           const platform::Rect*) {
  return E_FAIL;
}
HRESULT CThemeLibrary::GetThemePartSize(HTHEME, ui::Surface*, int, int, const platform::Rect*, int,
                                        platform::Size*) {
  return E_FAIL;
}
HRESULT CThemeLibrary::DrawThemeParentBackground(void*, ui::Surface*, const platform::Rect*) {
  return E_FAIL;
}

HTHEME CTooltipTheme::OpenThemeData(void*, const char*) { return nullptr; }
void CTooltipTheme::CloseThemeData(HTHEME) {}
HRESULT CTooltipTheme::DrawThemeBackground(HTHEME, ui::Surface*, int, int, const platform::Rect&,
                                           const platform::Rect*) {
  return E_FAIL;
}
bool CTooltipTheme::IsAppThemed() { return false; }
int CTooltipTheme::DrawThemeParentBackground(void*, ui::Surface*, const platform::Rect*) {
  return 0;
}
bool CTooltipTheme::IsThemeBackgroundPartiallyTransparent(HTHEME, int, int) { return false; }

bool CTooltipTheme::CanUseThemes() {
  // IsAppThemed is false, so the version is not asked; m_nCanUse goes from -1 to 0 at the first
  // call and stays there.
  if (m_nCanUse == -1) m_nCanUse = IsAppThemed() && GetCommonControlsMajorVersion() > 5 ? 1 : 0;
  return m_nCanUse == 1;
}

int GetCommonControlsMajorVersion() { return 0; }
