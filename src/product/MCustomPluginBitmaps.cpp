// The product's skin images: registered with the global bitmap repository the first time an
// editor is made. Registration reads only each image's 36-byte header (its size); the pixels
// are decoded at once on a few worker threads, biggest first, while the editor builds its
// controls and starts painting: a control's first draw finds its image decoded, or waits
// only for the rest of its decode. The first paint shows nearly every image (decoded, all
// of them take about 75 MB, the morph knob's strip 47 MB of it), so decoding those it does
// not show costs a few megabytes.
#include <algorithm>
#include <optional>
#include <thread>

#include "MCustomPluginArtwork.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MDecodingThreads.h"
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
  // As many workers as the decoding threads' limit allows: up to four, one core left to the
  // main thread (none on a single core: the controls then decode their images as they draw).
  MGlobalsInstance.m_BitmapRepository.DecodeInBackground(MDecodingThreads::GetLimit());
}
