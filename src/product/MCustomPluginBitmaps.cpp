// The product's skin images: registered with the global bitmap repository the first time an
// editor is made. Registration reads only each image's 36-byte header (its size); the pixels
// are decoded when a control first draws the image, so the editor's start costs no memory
// for the images it never shows (decoded, all of them would take about 75 MB).
#include <optional>

#include "MCustomPluginArtwork.h"
#include "graphics/MBitmapRepository.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "product/MCustomPlugin.h"

namespace {
// Plain process-wide flag: editors are made on the main thread only.
bool SkinImagesRegistered = false;
}  // namespace

void RegisterCustomPluginBitmaps(MBitmapRepository& repository, const MCustomPluginImage* images, int count) {
  std::optional<MException> first;
  for (int i = 0; i < count; ++i) {
    try {
      repository.LoadBitmapMIMG(MStringT<60>(images[i].m_Name), images[i].m_Data, images[i].m_Size);
    } catch (MException& exception) {
      if (!first) first = exception;
    }
  }
  if (first) throw *first;
}

void LoadCustomPluginBitmaps() {
  if (SkinImagesRegistered) return;
  SkinImagesRegistered = true;
  RegisterCustomPluginBitmaps(MGlobalsInstance.m_BitmapRepository, CustomPluginImages,
                              static_cast<int>(sizeof(CustomPluginImages) / sizeof(CustomPluginImages[0])));
}
