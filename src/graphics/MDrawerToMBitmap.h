#pragma once
// MDrawerToMBitmap: the software drawer that paints into a bitmap. For now it only keeps
// its target; the painting comes with the software raster drawer.
//
// Threads: [main-thread], like the window that owns it.
class MBitmap;

class MDrawerToMBitmap {
 public:
  // Borrowed; null until set.
  void SetTarget(MBitmap* target) { m_Target = target; }
  MBitmap* GetTarget() const { return m_Target; }

 private:
  MBitmap* m_Target = nullptr;
};
