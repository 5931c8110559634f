#include "platform/gl/GLFunctions.h"

#include <GL/osmesa.h>

namespace gl {

namespace {

Functions g_Functions;
bool g_Loaded = false;

void* OffscreenLoader(const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); }

}  // namespace

void LoadFunctions(void* (*loader)(const char* name)) {
#define GLARVEX_GL_LOAD(name, ret, params)                                        \
  if (void* address = loader("gl" #name)) {                                       \
    g_Functions.name = reinterpret_cast<ret(*) params>(address);                  \
  }
  GLARVEX_GL_FUNCTIONS(GLARVEX_GL_LOAD)
#undef GLARVEX_GL_LOAD
  g_Loaded = true;
}

void LoadOffscreenFunctions() { LoadFunctions(OffscreenLoader); }

Functions& Api() {
  if (!g_Loaded) LoadOffscreenFunctions();
  return g_Functions;
}

}  // namespace gl
