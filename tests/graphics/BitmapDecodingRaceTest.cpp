// The background decoding of a bitmap repository with ThreadSanitizer: the repository, the
// MIMG reader and the bitmap are compiled into this test, so what the workers, the band
// decoders and the halving threads write, and what the main thread then reads, is
// instrumented. The images are the product's skin (a strip of 11.8 million pixels among them).
#include <gtest/gtest.h>

#include <cstring>

#include "MCustomPluginArtwork.h"
#include "graphics/MBitmap.h"
#include "graphics/MBitmapRepository.h"

namespace {

using Text = MStringT<60>;

void RegisterSkin(MBitmapRepository& repository) {
  for (const MCustomPluginImage& image : CustomPluginImages)
    repository.LoadBitmapMIMG(Text(image.m_Name), image.m_Data, image.m_Size);
}

TEST(BitmapDecodingRace, TheMainThreadTakesWhatTheWorkersDecodedAndHalvesItOnThreads) {
  MBitmapRepository repository;
  RegisterSkin(repository);
  repository.DecodeInBackground(4);
  long long opaque = 0;
  for (const MCustomPluginImage& image : CustomPluginImages) {
    MBitmapSet set;
    set.Insert(0, *repository.Get(Text(image.m_Name)), 0);
    const MBitmapOnDemand* entry = set.GetMember(0);
    MBitmap* half = set.GetBitmap(entry->m_Bitmap.m_Width / 2, 1);
    ASSERT_NE(half, nullptr) << image.m_Name;
    const MColor* colours = half->GetColors();
    ASSERT_NE(colours, nullptr) << image.m_Name;
    for (long long i = 0; i < static_cast<long long>(half->m_Width) * half->m_Height; i += 97) opaque += colours[i].a == 255;
  }
  EXPECT_GT(opaque, 0);
}

TEST(BitmapDecodingRace, ARepositoryEndsWhileItsWorkersDecode) {
  for (int round = 0; round < 3; ++round) {
    MBitmapRepository repository;
    RegisterSkin(repository);
    repository.DecodeInBackground(3);
    if (round == 1) repository.Get(Text("KnobMorph"))->GetBitmap();
    if (round == 2) repository.Clear();
  }
}

}  // namespace
