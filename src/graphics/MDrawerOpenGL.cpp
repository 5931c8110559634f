#include "graphics/MDrawerOpenGL.h"

#include <GL/gl.h>

#include "kernel/MGlobals.h"
#include "platform/gl/GLContext.h"

int MDrawerOpenGL::ReleaseTextures() {
  MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
  MStaticList<uint32_t>& names = MGlobalsInstance.m_TexturesToRelease;
  const int count = names.GetCount();
  for (int i = 0; i < count; ++i) {
    const GLuint name = names[i];
    glDeleteTextures(1, &name);
  }
  names.Clear(0, 1);
  return count;
}

void MDrawerOpenGL::ReleaseCocoaGlobals() {
  gl::ReleaseSharedContext([] { ReleaseTextures(); });
}
