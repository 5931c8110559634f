#include <gtest/gtest.h>

#include "graphics/MBitmapRepository.h"

namespace {

// The repository owns its bitmaps: the sanitizer build reports any it fails to delete.
TEST(BitmapRepository, NamesIgnoreCaseAndEmptyingDeletesTheBitmaps) {
  MBitmapRepository repository;
  MBitmapOnDemand* knob = new MBitmapOnDemand;
  repository.Add("Knob", knob);
  repository.Add("Slider", new MBitmapOnDemand);
  EXPECT_EQ(repository.Get("KNOB"), knob);
  EXPECT_EQ(repository.Get("knob")->GetBitmap(), &knob->m_Bitmap);
  EXPECT_EQ(repository.Get("Fader"), nullptr);
  repository.Clear();
  EXPECT_EQ(repository.GetCount(), 0);
  EXPECT_EQ(repository.Get("Knob"), nullptr);
  repository.Add("Knob", new MBitmapOnDemand);  // usable again; the destructor deletes it
  EXPECT_NE(repository.Get("Knob"), nullptr);
}

}  // namespace
