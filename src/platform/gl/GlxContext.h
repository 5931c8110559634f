#pragma once
// OpenGL contexts for X windows through GLX, beside the off-screen contexts of
// GLContext.h. One global context per process shares its objects (textures) with every
// window context: the first window context made on a display makes it, and it lives until
// ReleaseGlobalGlxContext. Window contexts are compatibility-profile contexts for the
// screen's default visual (the visual our windows have).
//
// A window context is locked (one mutex per context) and current from Begin to End, and
// current nowhere else: End swaps the window's buffers and makes no context current.
//
// Built only with the X libraries (GLARVEX_X11).
//
// Threads: [main-thread]; the lock keeps two threads from painting through one context.
#include <mutex>

struct _XDisplay;

namespace gl {

class GlxContext {
 public:
  // A context for windows of the display's default screen, sharing the objects of the
  // global context (made now when there is none for this display); check IsValid.
  explicit GlxContext(_XDisplay* display);
  ~GlxContext();
  GlxContext(const GlxContext&) = delete;
  GlxContext& operator=(const GlxContext&) = delete;

  bool IsValid() const { return m_Context != nullptr; }
  // Locks the context and makes it current on window; false (and unlocked) when that fails.
  bool Begin(unsigned long window);
  // Swaps the window's buffers (unless told not to), makes no context current and unlocks.
  void End(bool swap = true);
  bool IsCurrent() const;
  void* GetHandle() const { return m_Context; }

 private:
  _XDisplay* m_Display;
  void* m_Context = nullptr;
  unsigned long m_Window = 0;
  bool m_Begun = false;
  std::mutex m_Lock;
};

// Whether the display offers GLX contexts for its default visual.
bool GlxAvailable(_XDisplay* display);
// The context current on this thread (any GLX context), or null.
void* CurrentGlxContext();
// The global context, null without one.
void* GlobalGlxContext();
// Whether the global context belongs to display.
bool IsGlobalGlxContextOf(_XDisplay* display);
// How many global contexts were made in this process.
int GlobalGlxContextCount();
// With the global context current, runs release (may be null), then destroys the global
// context; nothing happens without one.
void ReleaseGlobalGlxContext(void (*release)());
// The same, only when the global context belongs to display (whose connection is about to
// close).
void ReleaseGlobalGlxContextOf(_XDisplay* display, void (*release)());

}  // namespace gl
