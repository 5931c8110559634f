#pragma once
// MDrawerToMBitmap: the software drawer that paints into a bitmap. Its size and clip are
// the target bitmap's; without a target it has size 0 and clips everything. The painting
// operations come with the software raster drawer.
//
// Threads: [main-thread], like the window that owns it.
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"

class MDrawerToMBitmap : public MDrawer {
 public:
  // Borrowed; null until set.
  void SetTarget(MBitmap* target) { m_Target = target; }
  MBitmap* GetTarget() const { return m_Target; }

  int GetWidth() override { return m_Target ? m_Target->GetWidth() : 0; }
  int GetHeight() override { return m_Target ? m_Target->GetHeight() : 0; }
  // The target's clip rectangle; setting it limits the rectangle to the target.
  MRectT<int> GetClipRect() const override { return m_Target ? m_Target->GetClipRect() : MRectT<int>(0, 0, -1, -1); }
  void SetClipRect(const MRectT<int>& rect) override {
    if (m_Target) m_Target->SetClipRect(rect);
  }

 private:
  MBitmap* m_Target = nullptr;
};
