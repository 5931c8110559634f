#pragma once
// Off-screen OpenGL contexts. Each context renders into its own RGBA pixel buffer. The
// first context asked for through ContextForLayer becomes the process-wide shared context;
// every later one shares its objects (textures) with it, until ReleaseSharedContext.
//
// Threads: [main-thread]; a context is current on the thread that made it current.
#include <cstdint>
#include <vector>

namespace gl {

class Context {
 public:
  // A context of the given pixel size sharing the objects of share (may be null); check
  // IsValid.
  Context(int width, int height, const Context* share);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool IsValid() const { return m_Handle != nullptr; }
  // Makes this context current on its own buffer; false when that failed.
  bool MakeCurrent();
  bool IsCurrent() const;
  // Resizes the pixel buffer (takes effect with the next MakeCurrent).
  void SetSize(int width, int height);
  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  // The pixel at (x, y), y counted from the bottom row as OpenGL counts, as 0xAABBGGRR.
  uint32_t Pixel(int x, int y) const;
  // The frame as it is stored: width x height words 0xAABBGGRR, the top row first (what
  // the last frame drew; empty before the first MakeCurrent).
  const std::vector<uint32_t>& Rows() const { return m_Pixels; }
  void* GetHandle() const { return m_Handle; }

  // Tests only: while set, making a new context fails (as on a system without OpenGL).
  static void SetCreationFails(bool fails);

 private:
  void* m_Handle = nullptr;
  int m_Width, m_Height;
  std::vector<uint32_t> m_Pixels;
};

// The shared context, made on the first call (null when that fails, then tried again on the
// next call); a new context sharing its objects for a layer of the given size, or null.
Context* SharedContext();
Context* NewLayerContext(int width, int height);
// Makes the shared context current, runs release (may be null), then destroys the shared
// context; nothing happens without one.
void ReleaseSharedContext(void (*release)());
bool HasSharedContext();

}  // namespace gl
