#pragma once
// MDrawerOpenGL: the drawer that paints a window through OpenGL. For now it only knows
// whether it holds per-window state; the painting comes with the OpenGL drawer. The
// process-wide OpenGL state (the shared context and the textures waiting for release)
// is released through its statics.
//
// Threads: [main-thread], like the window that owns it.
class MDrawerOpenGL {
 public:
  // Drops the per-window state (what a window that loses its surface must forget).
  void Clear() { m_Prepared = false; }
  // Marks the drawer as prepared for its window.
  void SetPrepared() { m_Prepared = true; }
  bool IsPrepared() const { return m_Prepared; }

  // Deletes the textures waiting for release in the current context; returns how many.
  static int ReleaseTextures();
  // With the shared context current, deletes the waiting textures, then releases the shared
  // context (the next layer makes a new one). Nothing happens without a shared context.
  static void ReleaseCocoaGlobals();

 private:
  bool m_Prepared = false;
};
