// Outside bytes through the MIMG image reader (every type, the header-only size reader) and
// the two strip decoders: every failure must be an MException, and a loaded image must be
// whole (its size matches its pixel block) or empty without a block. The reader takes no
// more memory than the input can fill, nor beyond its limit: a header claiming a huge image
// fails first, and a JPEG of another size than its header is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/MBitmap.h"
#include "graphics/MBitmapRepository.h"
#include "io/MStream.h"
#include "kernel/MException.h"

namespace {
// Whether a JPEG frame of a kind without a bound of pixels a byte may be in the data: a
// progressive one (whose first scan may code later coefficients, a run of end-of-bands over
// thousands of blocks) or an arithmetic-coded one (whose decoder takes zero bits past the
// data).
bool MayHoldUnboundedJpeg(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i) {
    const uint8_t marker = data[i + 1];
    if (data[i] == 0xFF && (marker == 0xC2 || marker == 0xC6 || (marker >= 0xC9 && marker <= 0xCF && marker != 0xCC)))
      return true;
  }
  return false;
}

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
  try {
    bitmap.LoadMIMG(data, static_cast<int>(size));
  } catch (MException&) {
    if (!bitmap.IsEmpty() || bitmap.m_Pixels) std::abort();
    bitmap.Clear();
  }
  CheckWhole(bitmap);
  // A JPEG picture has its header's size.
  if (!bitmap.IsEmpty() && size >= 36 && (data[16] == 1 || data[16] == 2) && !data[17] && !data[18] && !data[19] &&
      (bitmap.m_Width != static_cast<int>(data[4] | data[5] << 8 | data[6] << 16 | static_cast<unsigned>(data[7]) << 24) ||
       bitmap.m_Height != static_cast<int>(data[8] | data[9] << 8 | data[10] << 16 | static_cast<unsigned>(data[11]) << 24)))
    std::abort();
  // Never beyond the readers' limit; and at most 8192 pixels a byte where every JPEG frame
  // is a sequential Huffman-coded one: a block of 64 pixels in one bit of its first scan,
  // whose components may be sampled down to a sixteenth (zlib's pixels stay far below).
  const unsigned long long pixels =
      static_cast<unsigned long long>(bitmap.m_Width) * static_cast<unsigned long long>(bitmap.m_Height);
  if (pixels > static_cast<unsigned long long>(MBitmap::kMaxPicturePixels)) std::abort();
  if (pixels > 8192ull * size && !MayHoldUnboundedJpeg(data, size)) std::abort();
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
