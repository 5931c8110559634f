/*
 * Forwards size and clip calls to the borrowed target, which holds the clip itself; without one
 * the clip is empty, so loops bounded by it, such as gradient bands, do not run.
 */
#include "graphics/raster/MDrawerToMBitmap.h"

int MDrawerToMBitmap::GetWidth() { return m_Target ? m_Target->GetWidth() : 0; }

int MDrawerToMBitmap::GetHeight() { return m_Target ? m_Target->GetHeight() : 0; }

MRectT<int> MDrawerToMBitmap::GetClipRect() const {
  return m_Target ? m_Target->GetClipRect() : MRectT<int>(0, 0, -1, -1);
}

void MDrawerToMBitmap::SetClipRect(const MRectT<int>& rect) {
  if (m_Target) m_Target->SetClipRect(rect);
}
