#pragma once
// An OpenGL texture object. Every texture enters the live-texture list of MGlobals when
// created and leaves it when destroyed, handing its texture name to the list of names to
// release, both under the texture lock.
#include <cstdint>

class MOpenGLTexture {
 public:
  // [main-thread] Enters the live-texture list.
  explicit MOpenGLTexture(uint32_t name = 0);
  MOpenGLTexture(const MOpenGLTexture&) = delete;
  MOpenGLTexture& operator=(const MOpenGLTexture&) = delete;
  // [any-thread] Leaves the live list; a non-zero name waits in the release list for a
  // context to delete it in.
  virtual ~MOpenGLTexture();

  uint32_t GetName() const { return m_Name; }

 private:
  uint32_t m_Name;
};
