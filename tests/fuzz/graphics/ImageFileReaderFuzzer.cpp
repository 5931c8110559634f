// Outside bytes through the PNG, JPEG and TGA readers (the first byte picks the reader and,
// for TGA, the convert flag): every failure must be an MException, and the image left
// behind must be whole (its size matches its pixel block) or empty without a block. Every
// size within the readers' limit is read: a claim the data cannot fill costs only the pages
// its rows reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/MBitmap.h"
#include "io/MStream.h"
#include "kernel/MException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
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
    // A successful or partial image can be written again (up to a million pixels: the
    // writer's level-9 compression of a picture near the limit takes seconds, and sizes are
    // the readers' matter here).
    if (static_cast<long long>(bitmap.m_Width) * bitmap.m_Height <= 1 << 20) {
      MMemoryStream out;
      bitmap.SavePNG(out);
    }
  }
  return 0;
}
