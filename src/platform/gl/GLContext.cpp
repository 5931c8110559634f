/*
 * Renders OpenGL into memory through OSMesa, each context drawing into its own vector of 32-bit
 * pixels. MakeCurrent binds that vector and switches the function table to the off-screen library,
 * so it has to succeed before anything is drawn. Layer contexts are created against one lazily
 * made shared context held in a process-wide pointer.
 */
#include "platform/gl/GLContext.h"

#include <GL/osmesa.h>

#include <memory>

#include "platform/gl/GLFunctions.h"

namespace gl {

namespace {

bool g_CreationFails = false;
std::unique_ptr<Context> g_Shared;

OSMesaContext AsMesa(void* handle) { return static_cast<OSMesaContext>(handle); }

}  // namespace

Context::Context(int width, int height, const Context* share) : m_Width(width), m_Height(height) {
  if (g_CreationFails) return;
  if (m_Width < 1) m_Width = 1;
  if (m_Height < 1) m_Height = 1;
  // Asks for 32 depth bits and no stencil or accumulation buffer. A null result leaves the context
  // invalid.
  m_Handle = OSMesaCreateContextExt(OSMESA_RGBA, 32, 0, 0, share ? AsMesa(share->m_Handle) : nullptr);
  m_Pixels.assign(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height), 0);
}

Context::~Context() {
  if (!m_Handle) return;
  // Detached first, so the thread is not left with a destroyed context current.
  if (IsCurrent()) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  OSMesaDestroyContext(AsMesa(m_Handle));
}

bool Context::MakeCurrent() {
  if (!m_Handle) return false;
  // Only a changed size reallocates and clears the pixels; otherwise the previous frame stays in
  // the buffer.
  if (m_Pixels.size() != static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height))
    m_Pixels.assign(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height), 0);
  if (OSMesaMakeCurrent(AsMesa(m_Handle), m_Pixels.data(), GL_UNSIGNED_BYTE, m_Width, m_Height) != GL_TRUE) return false;
  // The buffer holds the top row first, as bitmaps and windows do: readers copy rows as
  // they are.
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  // The drawers now call the off-screen library.
  UseFunctions(Library::kOffscreen, nullptr);
  return true;
}

bool Context::IsCurrent() const { return m_Handle && OSMesaGetCurrentContext() == AsMesa(m_Handle); }

void Context::SetSize(int width, int height) {
  m_Width = width < 1 ? 1 : width;
  m_Height = height < 1 ? 1 : height;
}

uint32_t Context::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return 0;
  // Flips y because rows are stored top first: in a 4 x 3 context, (1, 0) is index 2 * 4 + 1 = 9.
  // After SetSize the buffer keeps its old length until MakeCurrent, hence the check against its
  // size.
  const size_t index = static_cast<size_t>(m_Height - 1 - y) * static_cast<size_t>(m_Width) + static_cast<size_t>(x);
  return index < m_Pixels.size() ? m_Pixels[index] : 0;
}

void Context::SetCreationFails(bool fails) { g_CreationFails = fails; }

Context* SharedContext() {
  if (!g_Shared) {
    auto shared = std::make_unique<Context>(1, 1, nullptr);
    if (!shared->IsValid()) return nullptr;
    g_Shared = std::move(shared);
  }
  return g_Shared.get();
}

Context* NewLayerContext(int width, int height) {
  Context* shared = SharedContext();
  if (!shared) return nullptr;
  auto context = std::make_unique<Context>(width, height, shared);
  if (!context->IsValid()) return nullptr;
  // Ownership passes to the caller, who has to delete the context.
  return context.release();
}

void ReleaseSharedContext(void (*release)()) {
  if (!g_Shared) return;
  g_Shared->MakeCurrent();
  if (release) release();
  g_Shared.reset();
}

bool HasSharedContext() { return g_Shared != nullptr; }

}  // namespace gl
