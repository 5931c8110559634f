// Outside bytes through the MIMG image reader (every type, the header-only size reader) and
// the two strip decoders: every failure must be an MException, and a loaded image must be
// whole (its size matches its pixel block) or empty without a block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/MBitmap.h"
#include "graphics/MBitmapRepository.h"
#include "io/MStream.h"
#include "kernel/MException.h"

namespace {
void CheckWhole(const MBitmap& bitmap) {
  if (bitmap.IsEmpty() != (bitmap.m_Pixels == nullptr)) std::abort();
  if (!bitmap.IsEmpty()) {
    volatile uint32_t last = bitmap.GetPixel(bitmap.m_Width - 1, bitmap.m_Height - 1);
    (void)last;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  MBitmap bitmap;
  try {
    MMemoryStream stream;
    stream.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
    MBitmap sized;
    sized.LoadMIMGSize(stream);
    if (sized.m_Pixels) std::abort();
  } catch (MException&) {
  }
  // Images that would be allocated and filled in full before their data is found short only
  // make the run slow; sizes beyond what a bitmap may hold fail before allocating and stay.
  if (size >= 12) {
    const unsigned long long width = data[4] | data[5] << 8 | data[6] << 16 | static_cast<unsigned>(data[7]) << 24;
    const unsigned long long height = data[8] | data[9] << 8 | data[10] << 16 | static_cast<unsigned>(data[11]) << 24;
    const unsigned long long bytes = width * height * 4;
    if (bytes > (1ull << 24) && bytes <= 0x7FFFFFFFull) return 0;
  }
  try {
    bitmap.LoadMIMG(data, static_cast<int>(size));
  } catch (MException&) {
    if (!bitmap.IsEmpty() || bitmap.m_Pixels) std::abort();
    bitmap.Clear();
  }
  CheckWhole(bitmap);
  // The strip decoders on a small image made from the input, the rest as the alpha plane.
  if (size >= 3) {
    const int width = data[0] % 17, height = data[1] % 33, frameRows = static_cast<int8_t>(data[2]) % 40;
    MBitmap strip;
    strip.Create({width, height});
    MBitmapRepository::DecompressKnobImage1(strip, frameRows);
    CheckWhole(strip);
    try {
      MMemoryStream alpha;
      alpha.Attach(const_cast<uint8_t*>(data + 3), static_cast<long long>(size - 3));
      MBitmapRepository::DecompressKnobImage2(strip, frameRows, alpha);
    } catch (MException&) {
    }
    CheckWhole(strip);
  }
  return 0;
}
