/*
 * Places dialogs at one stored corner, which the first placement finds by centring and later ones
 * reuse.
 */
#include "controls/run_position.h"

#include "ui/dialog.h"
#include "ui/services.h"

void CRunPosition::Place(ui::Dialog& dlg, bool onWorkArea) {
  PlaceCentredOn(dlg, onWorkArea ? ui::GetWorkArea() : ui::GetScreenRect());
}

void CRunPosition::PlaceCentredOn(ui::Dialog& dlg, const platform::Rect& area) {
  platform::Rect r = dlg.GetWindowRect();
  if (!m_rect) {
    // In an area from 0 to 1000 a dialog 200 wide gets left 400.
    r.MoveTo(area.left + (area.Width() - r.Width()) / 2, area.top + (area.Height() - r.Height()) / 2);
    m_rect = r;
  }
  r.MoveTo(m_rect->left, m_rect->top);
  dlg.MoveWindow(r);
}

void CRunPosition::Remember(const ui::Dialog& dlg) { m_rect = dlg.GetWindowRect(); }
