// Outside bytes through the PNG, JPEG and TGA readers (the first byte picks the reader and,
// for TGA, the convert flag): every failure must be an MException, and the image left
// behind must be whole (its size matches its pixel block) or empty without a block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/MBitmap.h"
#include "io/MStream.h"
#include "kernel/MException.h"

namespace {
// Images that would be allocated and filled in full before their (missing) data is found
// short only make the run slow; sizes beyond the readers' limit fail before allocating and
// stay in.
bool SlowSize(unsigned long long width, unsigned long long height) {
  return width * height * 4 > (1ull << 24) && width * height <= static_cast<unsigned long long>(MBitmap::kMaxPicturePixels);
}

unsigned BigEndian(const uint8_t* p, int n) {
  unsigned v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

bool SlowImage(int reader, const uint8_t* data, size_t size) {
  if (reader == 0)
    return size >= 24 && SlowSize(BigEndian(data + 16, 4), BigEndian(data + 20, 4));
  if (reader == 1) {
    for (size_t i = 0; i + 9 <= size; ++i)
      if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
          data[i + 1] != 0xC8 && data[i + 1] != 0xCC && SlowSize(BigEndian(data + i + 7, 2), BigEndian(data + i + 5, 2)))
        return true;
    return false;
  }
  return size >= 18 && SlowSize(data[12] | data[13] << 8, data[14] | data[15] << 8);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  if (SlowImage(data[0] % 4 < 2 ? data[0] % 4 : 2, data + 1, size - 1)) return 0;
  MBitmap bitmap;
  MMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(data + 1), static_cast<long long>(size - 1));
  try {
    switch (data[0] % 4) {
      case 0:
        bitmap.LoadPNG(stream);
        break;
      case 1:
        bitmap.LoadJPG(stream);
        break;
      default:
        bitmap.LoadTGA(stream, static_cast<char>(data[0] % 4 == 3));
        break;
    }
  } catch (MException&) {
  }
  if (bitmap.IsEmpty() != (bitmap.m_Pixels == nullptr)) std::abort();
  if (!bitmap.IsEmpty()) {
    volatile uint32_t last = bitmap.GetPixel(bitmap.m_Width - 1, bitmap.m_Height - 1);
    (void)last;
    // A successful or partial image can be written again.
    MMemoryStream out;
    bitmap.SavePNG(out);
  }
  return 0;
}
