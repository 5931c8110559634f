#include "graphics/MFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/MRenderingDrawer.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"

namespace {
int gInitCount = 0;
FT_Library gLibrary = nullptr;
}  // namespace

void MFont::Init() {
  if (gInitCount == 0) {
    if (FT_Init_FreeType(&gLibrary) != 0) {
      gLibrary = nullptr;
      throw MException("", "Could not initialize the font library.", 0);
    }
  }
  ++gInitCount;
}

void MFont::Close() {
  if (gInitCount <= 0) return;
  if (--gInitCount > 0) return;
  {
    MLockerT<1> locker(MGlobalsInstance.m_FontCacheLock);
    MGlobalsInstance.m_FontProcessors.Clear(0, 1);
  }
  if (gLibrary) FT_Done_FreeType(gLibrary);
  gLibrary = nullptr;
}

int MFont::GetInitCount() { return gInitCount; }

MVector2DT<int> MFont::GetTextSize(const MStringT<60>& text) {
  MRenderingStringSource source(text, this);
  MRenderingDrawer layout(MRenderingDrawer::kUnbounded, source, MSet<char>());
  return {layout.m_TotalWidth, layout.m_TotalHeight};
}
