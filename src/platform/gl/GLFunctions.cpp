/*
 * Keeps one table of OpenGL entry points per library and a marker for the library in use. Lookups
 * and switches fill a table at most once, while the explicit load functions fill again on each
 * call. The off-screen table can fill itself on demand; the GLX one needs a loader passed in.
 */
#include "platform/gl/GLFunctions.h"

#include <GL/osmesa.h>

namespace gl {

namespace {

constexpr int kLibraries = 2;
Functions g_Tables[kLibraries];
bool g_Filled[kLibraries] = {};
Library g_Current = Library::kOffscreen;

int Index(Library library) { return library == Library::kGlx ? 1 : 0; }

void* OffscreenLoader(const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); }

void Fill(Functions& table, void* (*loader)(const char* name)) {
#define GLARVEX_GL_LOAD(name, ret, params)                                        \
  if (void* address = loader("gl" #name)) {                                       \
    table.name = reinterpret_cast<ret(*) params>(address);                        \
  }
  GLARVEX_GL_FUNCTIONS(GLARVEX_GL_LOAD)
#undef GLARVEX_GL_LOAD
}

}  // namespace

void LoadFunctions(void* (*loader)(const char* name)) {
  const int index = Index(g_Current);
  Fill(g_Tables[index], loader);
  g_Filled[index] = true;
}

void LoadOffscreenFunctions() {
  g_Current = Library::kOffscreen;
  LoadFunctions(OffscreenLoader);
}

void UseFunctions(Library library, void* (*loader)(const char* name)) {
  // Set before filling, because LoadFunctions writes to the table that g_Current selects.
  g_Current = library;
  const int index = Index(library);
  if (!g_Filled[index] && loader) LoadFunctions(loader);
}

Functions& Table(Library library) {
  const int index = Index(library);
  // Fills directly instead of through LoadOffscreenFunctions, which would also change g_Current
  // and so redirect the drawers.
  if (!g_Filled[index] && library == Library::kOffscreen) {
    Fill(g_Tables[index], OffscreenLoader);
    g_Filled[index] = true;
  }
  return g_Tables[index];
}

Library CurrentLibrary() { return g_Current; }

Functions& Api() {
  const int index = Index(g_Current);
  if (!g_Filled[index] && g_Current == Library::kOffscreen) LoadOffscreenFunctions();
  return g_Tables[index];
}

}  // namespace gl
