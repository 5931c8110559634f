#pragma once
// MDrawerOpenGL: the drawer that paints a window through OpenGL. For now it only knows
// whether it holds per-window state; the painting comes with the OpenGL drawer.
//
// Threads: [main-thread], like the window that owns it.
class MDrawerOpenGL {
 public:
  // Drops the per-window state (what a window that loses its surface must forget).
  void Clear() { m_Prepared = false; }
  // Marks the drawer as prepared for its window.
  void SetPrepared() { m_Prepared = true; }
  bool IsPrepared() const { return m_Prepared; }

 private:
  bool m_Prepared = false;
};
