/*
 * Converts float samples to words of B bits and back, and applies masked bit operations to those
 * words. The one-word functions spell out the arithmetic, while the block forms hand the constants
 * of a Width to the word kernels, which have to give the same bits. Nothing is kept between calls:
 * a Width is built first and then passed to the conversions and operations.
 */
#include "modules/bitmanip/MCrinkletBits.h"

#include "dsp/kernels/MBitWordsKernels.h"

namespace MCrinkletBits {

namespace {

// Bits of w where mask is 0 come through unchanged in each form; for AND that takes a 1 in the
// other operand, hence the OR with ~mask.
template <Operation op>
inline uint32_t Combine(uint32_t w, uint32_t shifted, uint32_t mask) {
  if constexpr (op == kXor) return w ^ (shifted & mask);
  else if constexpr (op == kReplace) return (w & ~mask) | (shifted & mask);
  else if constexpr (op == kAnd) return w & (shifted | ~mask);
  else return w | (shifted & mask);
}

}  // namespace

Width::Width(int b) {
  bits = b < 1 ? 1 : (b > 16 ? 16 : b);
  full = (1u << bits) - 1u;
  encode = static_cast<float>(full);
  decode = static_cast<float>(2.0 / static_cast<double>(full));
}

uint32_t Mask(const bool* on, int bits) {
  uint32_t mask = 0;
  // With 8 bits, switch 1 sets 0x80 and switch 8 sets 0x01; switches 9 to 16 are not read.
  for (int k = 1; k <= bits && k <= 16; ++k)
    if (on[k - 1]) mask |= 1u << (bits - k);
  return mask;
}

uint32_t EncodeWord(float x, const Width& width) {
  float t = x + 1.0f;
  t = t < 2.0f ? t : 2.0f;  // NaN compares false: 2
  t = t > 0.0f ? t : 0.0f;
  // Halves to even, as the processor's default rounding: adding and taking away 2^23 leaves
  // the nearest integer of any value from 0 to 2^23 (here at most 2·65535).
  const float v = (t * width.encode + 8388608.0f) - 8388608.0f;
  // With 8 bits, x = 0 gives t = 1, v = 255 and the word 127; x = 1 gives 510 and 255.
  return static_cast<uint32_t>(static_cast<int32_t>(v)) >> 1;
}

// The block forms run the word kernels, which give EncodeWord's and DecodeWord's bits.
void Encode(const float* in, uint32_t* out, int n, const Width& width) {
  MBitWords_Encode_FloatPtr(in, out, n, width.encode);
}

void Decode(const uint32_t* in, float* out, int n, const Width& width) {
  MBitWords_Decode_FloatPtr(in, out, n, width.full, width.decode);
}

uint32_t ShiftControl(uint32_t c, int shift, bool rotate, const Width& width) {
  if (shift < 0) {
    const int n = -shift;
    // With 8 bits, 0x81 rotated by -3 is 0x408 | 0x04, cut to 0x0C.
    if (rotate) return (ShiftLeft(c, n) | ShiftRight(c, width.bits - n)) & width.full;
    return ShiftLeft(c, n);
  }
  if (rotate) return (ShiftRight(c, shift) | ShiftLeft(c, width.bits - shift)) & width.full;
  return ShiftRight(c, shift);
}

uint32_t ApplyWord(uint32_t w, uint32_t shifted, Operation operation, uint32_t mask) {
  switch (operation) {
    case kXor: return Combine<kXor>(w, shifted, mask);
    case kReplace: return Combine<kReplace>(w, shifted, mask);
    case kAnd: return Combine<kAnd>(w, shifted, mask);
    case kOr: return Combine<kOr>(w, shifted, mask);
  }
  return w;
}

void ApplyScalar(uint32_t* w, const uint32_t* k, int n, const Settings& s, const Width& width) {
  for (int i = 0; i < n; ++i) w[i] = ApplyWord(w[i], ShiftControl(k[i], s.shift, s.rotate, width), s.operation, s.mask);
}

void ApplyVector(uint32_t* w, const uint32_t* k, int n, const Settings& s, const Width& width) {
  MBitWords_ApplyPtr(w, k, n, s.operation, s.mask, s.shift, s.rotate, width.bits);
}

void ApplySelf(uint32_t* w, int n, const Settings& s, const Width& width) {
  MBitWords_ApplySelfPtr(w, n, s.operation, s.mask, s.shift, s.rotate, width.bits);
}

}  // namespace MCrinkletBits
