// Outside bytes through the "MASK" reader, compressed and plain: every failure must be an
// MException, a loaded mask must be whole (size matches its coverage, clip the whole mask),
// and the resampling and rotation of what was loaded must stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/MAlphaMask.h"
#include "kernel/MException.h"

namespace {
// Loads the block; false when it failed (and then the mask must be empty).
bool LoadChecked(MAlphaMask& mask, const uint8_t* data, size_t size, char mayBeCompressed) {
  try {
    mask.Load(data, static_cast<int>(size), mayBeCompressed);
  } catch (MException&) {
    if (!mask.IsEmpty() || mask.m_Pixels) std::abort();
    return false;
  }
  if (mask.IsEmpty() != (mask.m_Pixels == nullptr)) std::abort();
  return !mask.IsEmpty();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  MAlphaMask plain;
  LoadChecked(plain, data, size, 0);
  MAlphaMask mask;
  if (!LoadChecked(mask, data, size, 1)) return 0;
  if (!(mask.GetClipRect() == MRectT<int>(0, 0, mask.m_Width - 1, mask.m_Height - 1))) std::abort();
  volatile uint8_t last = mask.GetValue(mask.m_Width - 1, mask.m_Height - 1);
  (void)last;
  // Small masks only: the operations are linear in the pixels.
  if (static_cast<long long>(mask.m_Width) * mask.m_Height > 4096) return 0;
  MAlphaMask turned;
  mask.GetRotatedR(turned);
  MAlphaMask sized;
  sized.CreateSized(mask, {mask.m_Width * 2 + 1, mask.m_Height / 2 + 1}, 1);
  sized.AlphaMask(MRectT<int>(-3, -2, 40, 40), turned, {1, 0}, MAlphaOp::Add{200}, 1);
  return 0;
}
