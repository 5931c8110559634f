// Outside bytes through the MIMG image reader: every failure must be an MException, and a
// loaded image must be whole (its size matches its pixel block) or empty without a block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/MBitmap.h"
#include "kernel/MException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  MBitmap bitmap;
  try {
    bitmap.LoadMIMG(data, static_cast<int>(size));
  } catch (MException&) {
    if (!bitmap.IsEmpty() || bitmap.m_Pixels) std::abort();
    return 0;
  }
  if (bitmap.IsEmpty() != (bitmap.m_Pixels == nullptr)) std::abort();
  if (!bitmap.IsEmpty()) {
    volatile uint32_t last = bitmap.GetPixel(bitmap.m_Width - 1, bitmap.m_Height - 1);
    (void)last;
  }
  return 0;
}
