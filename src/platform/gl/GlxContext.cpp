#include "platform/gl/GlxContext.h"

#if GLARVEX_X11

#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>

#include "platform/gl/GLFunctions.h"

namespace gl {

namespace {

// The global context, the display it belongs to and the small unmapped window it is made
// current on when nothing else is at hand.
struct Global {
  Display* display = nullptr;
  GLXContext context = nullptr;
  Window window = 0;
};
Global g_Global;
int g_GlobalCount = 0;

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
    if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &visual) == Success &&
        static_cast<VisualID>(visual) == wanted)
      found = configs[i];
  }
  XFree(configs);
  return found;
}

bool HasExtension(Display* display, const char* name) {
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (!extensions) return false;
  const size_t length = std::strlen(name);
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
      if (GLXContext context = create(display, config, share, True, attributes)) return context;
    }
  }
  return glXCreateNewContext(display, config, GLX_RGBA_TYPE, share, True);
}

void DestroyGlobal() {
  Global& g = g_Global;
  if (!g.context) return;
  if (glXGetCurrentContext() == g.context) glXMakeCurrent(g.display, None, nullptr);
  glXDestroyContext(g.display, g.context);
  if (g.window) XDestroyWindow(g.display, g.window);
  XFlush(g.display);
  g = Global();
}

// The global context of display, made when there is none (a global context of another
// display is dropped: objects cannot be shared across connections).
GLXContext GlobalFor(Display* display, GLXFBConfig config) {
  Global& g = g_Global;
  if (g.context && g.display == display) return g.context;
  DestroyGlobal();
  GLXContext context = MakeContext(display, config, nullptr);
  if (!context) return nullptr;
  XSetWindowAttributes attributes{};
  attributes.colormap = DefaultColormap(display, DefaultScreen(display));
  const Window window = XCreateWindow(display, RootWindow(display, DefaultScreen(display)), 0, 0, 1, 1, 0,
                                      DefaultDepth(display, DefaultScreen(display)), InputOutput,
                                      DefaultVisual(display, DefaultScreen(display)), CWColormap, &attributes);
  g.display = display;
  g.context = context;
  g.window = window;
  ++g_GlobalCount;
  return context;
}

}  // namespace

GlxContext::GlxContext(_XDisplay* display) : m_Display(display) {
  if (!display) return;
  GLXFBConfig config = DefaultConfig(display);
  if (!config) return;
  GLXContext global = GlobalFor(display, config);
  if (!global) return;
  m_Context = MakeContext(display, config, global);
}

GlxContext::~GlxContext() {
  if (!m_Context) return;
  if (m_Begun) End(false);
  if (glXGetCurrentContext() == m_Context) glXMakeCurrent(m_Display, None, nullptr);
  glXDestroyContext(m_Display, static_cast<GLXContext>(m_Context));
}

bool GlxContext::Begin(unsigned long window) {
  if (!m_Context || !window) return false;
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
  if (!m_Begun) return;
  if (swap) glXSwapBuffers(m_Display, m_Window);
  glXMakeCurrent(m_Display, None, nullptr);
  m_Window = 0;
  m_Begun = false;
  m_Lock.unlock();
}

bool GlxContext::IsCurrent() const { return m_Context && glXGetCurrentContext() == m_Context; }

bool GlxAvailable(_XDisplay* display) {
  int error = 0, event = 0;
  return display && glXQueryExtension(display, &error, &event) && DefaultConfig(display) != nullptr;
}

void* CurrentGlxContext() { return glXGetCurrentContext(); }

void* GlobalGlxContext() { return g_Global.context; }

bool IsGlobalGlxContextOf(_XDisplay* display) { return g_Global.context && g_Global.display == display; }

int GlobalGlxContextCount() { return g_GlobalCount; }

void ReleaseGlobalGlxContext(void (*release)()) {
  Global& g = g_Global;
  if (!g.context) return;
  if (release && glXMakeCurrent(g.display, g.window, g.context)) {
    UseGlxFunctions();
    release();
  }
  DestroyGlobal();
}

void ReleaseGlobalGlxContextOf(_XDisplay* display, void (*release)()) {
  if (g_Global.context && g_Global.display == display) ReleaseGlobalGlxContext(release);
}

}  // namespace gl

#endif  // GLARVEX_X11
