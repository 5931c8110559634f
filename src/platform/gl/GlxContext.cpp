/*
 * Creates GLX contexts for X windows and keeps, in one list, a global context per display whose
 * objects they share. Constructing a window context finds a configuration for the default visual,
 * gets or makes the display's global context, then creates its own against it. Painting is
 * bracketed by Begin and End, which hold the context's mutex between them and point the function
 * table at GLX. Global contexts outlive the window contexts and go only through the release
 * functions.
 */
#include "platform/gl/GlxContext.h"

#if GLARVEX_X11

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>
#include <vector>

#include "platform/gl/GLFunctions.h"
#include "platform/x11/Connection.h"

namespace gl {

namespace {

// A display's global context, and the small unmapped window it is made current on when
// nothing else is at hand. One per display: objects cannot be shared across connections.
struct Global {
  Display* display = nullptr;
  GLXContext context = nullptr;
  Window window = 0;
};
std::vector<Global> g_Globals;
int g_GlobalCount = 0;

// The result points into the vector, so it holds only until an entry is added or erased.
Global* FindGlobal(Display* display) {
  for (Global& g : g_Globals)
    if (g.display == display) return &g;
  return nullptr;
}

void* GlxLoader(const char* name) {
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// The drawers now call GL through the GLX library's entry points.
void UseGlxFunctions() { UseFunctions(Library::kGlx, GlxLoader); }

// A double-buffered RGBA configuration of the default visual, or null.
GLXFBConfig DefaultConfig(Display* display) {
  const int screen = DefaultScreen(display);
  const VisualID wanted = XVisualIDFromVisual(DefaultVisual(display, screen));
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                            GLX_RED_SIZE,      8,              GLX_GREEN_SIZE,  8,            GLX_BLUE_SIZE,    8,
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  if (!configs) return nullptr;
  GLXFBConfig found = nullptr;
  for (int i = 0; i < count && !found; ++i) {
    int visual = 0;
    // Only a configuration with the default visual's ID is accepted, since a GLX context can be
    // made current only on a window with a compatible visual.
    if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &visual) == Success &&
        static_cast<VisualID>(visual) == wanted)
      found = configs[i];
  }
  // Frees the array alone; the configuration handle taken from it remains usable.
  XFree(configs);
  return found;
}

bool HasExtension(Display* display, const char* name) {
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (!extensions) return false;
  const size_t length = std::strlen(name);
  // strstr also matches inside longer names, so a hit counts only when it is bounded by a space or
  // an end of the list on both sides. Searching for GLX_A in "GLX_AB GLX_A" skips the first hit
  // and accepts the second.
  for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name))
    if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  return false;
}

// A compatibility-profile context sharing the objects of share (may be null).
GLXContext MakeContext(Display* display, GLXFBConfig config, GLXContext share) {
  if (HasExtension(display, "GLX_ARB_create_context_profile")) {
    auto create = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (create) {
      const int attributes[] = {GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
      // A null result falls through to the older creation call below, as does a missing extension
      // or entry point.
      if (GLXContext context = create(display, config, share, True, attributes)) return context;
    }
  }
  return glXCreateNewContext(display, config, GLX_RGBA_TYPE, share, True);
}

void DestroyGlobal(Display* display) {
  Global* found = FindGlobal(display);
  if (!found) return;
  // Copied before the erase, which shifts later entries into this slot and would leave found
  // naming another display's context or the end.
  const Global g = *found;
  g_Globals.erase(g_Globals.begin() + (found - g_Globals.data()));
  // A lost connection takes no more requests; the context's memory is still ours to free.
  const bool live = !x11::Connection::IsLost(g.display);
  // GLX puts off destroying a context that is still current, so it is detached first.
  if (glXGetCurrentContext() == g.context) glXMakeCurrent(g.display, None, nullptr);
  glXDestroyContext(g.display, g.context);
  if (live) {
    if (g.window) XDestroyWindow(g.display, g.window);
    XFlush(g.display);
  }
}

// The global context of display, made when there is none.
GLXContext GlobalFor(Display* display, GLXFBConfig config) {
  if (Global* g = FindGlobal(display)) return g->context;
  GLXContext context = MakeContext(display, config, nullptr);
  if (!context) return nullptr;
  XSetWindowAttributes attributes{};
  attributes.colormap = DefaultColormap(display, DefaultScreen(display));
  const Window window = XCreateWindow(display, RootWindow(display, DefaultScreen(display)), 0, 0, 1, 1, 0,
                                      DefaultDepth(display, DefaultScreen(display)), InputOutput,
                                      DefaultVisual(display, DefaultScreen(display)), CWColormap, &attributes);
  g_Globals.push_back({display, context, window});
  ++g_GlobalCount;
  return context;
}

}  // namespace

GlxContext::GlxContext(_XDisplay* display) : m_Display(display) {
  // Each early return leaves m_Context null, which is what IsValid reports and what makes Begin
  // return false.
  if (!display || x11::Connection::IsLost(display)) return;
  GLXFBConfig config = DefaultConfig(display);
  if (!config) return;
  GLXContext global = GlobalFor(display, config);
  if (!global) return;
  m_Context = MakeContext(display, config, global);
}

GlxContext::~GlxContext() {
  if (!m_Context) return;
  // Releases the mutex still held since Begin, because destroying a locked std::mutex is
  // undefined. Nothing is swapped, so an unfinished frame is not shown.
  if (m_Begun) End(false);
  if (glXGetCurrentContext() == m_Context) glXMakeCurrent(m_Display, None, nullptr);
  glXDestroyContext(m_Display, static_cast<GLXContext>(m_Context));
}

bool GlxContext::Begin(unsigned long window) {
  if (!m_Context || !window || x11::Connection::IsLost(m_Display)) return false;
  // Stays locked past the return, until End. A std::mutex must be unlocked by the thread that
  // locked it, so Begin and End belong on the same thread, and Begin must not be repeated there
  // before End.
  m_Lock.lock();
  if (!glXMakeCurrent(m_Display, window, static_cast<GLXContext>(m_Context))) {
    m_Lock.unlock();
    return false;
  }
  m_Window = window;
  m_Begun = true;
  UseGlxFunctions();
  return true;
}

void GlxContext::End(bool swap) {
  // Without a successful Begin there is no lock to give back, so End does nothing.
  if (!m_Begun) return;
  // Swapped while the context is still current, because glXSwapBuffers implicitly flushes the
  // current context's drawing first.
  if (swap && !x11::Connection::IsLost(m_Display)) glXSwapBuffers(m_Display, m_Window);
  glXMakeCurrent(m_Display, None, nullptr);
  m_Window = 0;
  m_Begun = false;
  m_Lock.unlock();
}

bool GlxContext::IsCurrent() const { return m_Context && glXGetCurrentContext() == m_Context; }

bool GlxAvailable(_XDisplay* display) {
  int error = 0, event = 0;
  // The tests run in this order so that a null display is never queried and configurations are
  // requested only where GLX exists.
  return display && glXQueryExtension(display, &error, &event) && DefaultConfig(display) != nullptr;
}

void* CurrentGlxContext() { return glXGetCurrentContext(); }

// Entries are appended as they are made and erasing keeps their order, so the front one is the
// oldest alive.
void* GlobalGlxContext() { return g_Globals.empty() ? nullptr : g_Globals.front().context; }

void* GlobalGlxContextOf(_XDisplay* display) {
  const Global* g = FindGlobal(display);
  return g ? g->context : nullptr;
}

bool IsGlobalGlxContextOf(_XDisplay* display) { return FindGlobal(display) != nullptr; }

int GlobalGlxContextCount() { return g_GlobalCount; }

void ReleaseGlobalGlxContextOf(_XDisplay* display, void (*release)()) {
  Global* g = FindGlobal(display);
  if (!g) return;
  // The callback is also skipped when the context cannot be made current, since its GL calls would
  // then act on the wrong context or none. The context is destroyed below either way.
  if (release && !x11::Connection::IsLost(display) && glXMakeCurrent(g->display, g->window, g->context)) {
    UseGlxFunctions();
    release();
  }
  DestroyGlobal(display);
}

// Each pass removes the last entry, even when the callback is skipped, so the loop ends once the
// list is empty.
void ReleaseGlobalGlxContext(void (*release)()) {
  while (!g_Globals.empty()) ReleaseGlobalGlxContextOf(g_Globals.back().display, release);
}

}  // namespace gl

#endif  // GLARVEX_X11
