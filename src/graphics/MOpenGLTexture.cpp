#include "graphics/MOpenGLTexture.h"

#include "kernel/MGlobals.h"

MOpenGLTexture::MOpenGLTexture(uint32_t name) : m_Name(name) {
  MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
  MGlobalsInstance.m_LiveTextures.Add(this);
}

MOpenGLTexture::~MOpenGLTexture() {
  MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
  MPointerList<MOpenGLTexture>& live = MGlobalsInstance.m_LiveTextures;
  for (int i = 0; i < live.GetCount(); ++i) {
    if (live[i] == this) {
      live.Delete(i);
      break;
    }
  }
  if (m_Name != 0) MGlobalsInstance.m_TexturesToRelease.Add(m_Name);
}
