#pragma once
// OpenGL contexts for X windows through GLX, beside the off-screen contexts of
// GLContext.h. One global context per display shares its objects (textures) with every
// window context of that display: the first window context made on a display makes it, and
// it lives until it is released (objects cannot be shared across connections, so two
// displays in one process each keep their own). Window contexts are compatibility-profile
// contexts for the screen's default visual (the visual our windows have). Nothing is asked
// of a display whose connection was lost: no context is made or begun there, and releasing
// only frees.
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
// A global context (the one made first of those alive), null without any.
void* GlobalGlxContext();
// The global context of display, null without one.
void* GlobalGlxContextOf(_XDisplay* display);
// Whether the global context belongs to display.
bool IsGlobalGlxContextOf(_XDisplay* display);
// How many global contexts were made in this process.
int GlobalGlxContextCount();
// Releases every display's global context as ReleaseGlobalGlxContextOf does.
void ReleaseGlobalGlxContext(void (*release)());
// With display's global context current, runs release (may be null; not run when the
// connection was lost), then destroys that context; nothing happens without one.
void ReleaseGlobalGlxContextOf(_XDisplay* display, void (*release)());

}  // namespace gl
