/*
 * Paints into a memory surface that takes over the target's font, colours and origin, and copies
 * it back on destruction, so the target must outlive it.
 */
#include "controls/mem_dc.h"

CMemDC::CMemDC(ui::Surface& target, const platform::Rect* rect, bool copyBackground)
    : m_target(target), m_rect(rect ? *rect : target.GetClipBox()) {
  if (!m_target.IsPrinting() && !m_rect.IsEmpty()) {
    m_bitmap = m_target.CreateCompatible(m_rect.Width(), m_rect.Height());
  }
  if (!m_bitmap) return;
  // The bitmap shows the rectangle: its logical coordinates are the target's.
  m_bitmap->SetWindowOrg(m_rect.TopLeft());
  m_bitmap->SelectFont(m_target.GetFont());
  m_bitmap->SetTextColor(m_target.GetTextColor());
  m_bitmap->SetBkColor(m_target.GetBkColor());
  m_bitmap->SetBkOpaque(m_target.IsBkOpaque());
  const platform::Point origin = m_target.GetWindowOrg();
  // The source point counts from the target's origin: left 50 with origin 30 reads from 20. If the
  // copy fails, the background colour fills the bitmap instead.
  if (!copyBackground ||
      !m_bitmap->BitBlt(m_rect, m_target, {m_rect.left - origin.x, m_rect.top - origin.y})) {
    m_bitmap->FillSolidRect(m_rect, m_target.GetBkColor());
  }
}

CMemDC::~CMemDC() {
  if (m_bitmap) m_target.BitBlt(m_rect, *m_bitmap, {0, 0});
}
