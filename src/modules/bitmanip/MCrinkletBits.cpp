#include "modules/bitmanip/MCrinkletBits.h"

#include <cstring>

namespace MCrinkletBits {

namespace {

// The shift of one block as two guarded shifts: c' = ((c << left) & leftKeep | (c >> right)
// & rightKeep) & outKeep. A count outside 0..31 keeps nothing of its side.
struct Plan {
  Plan(int shift, bool rotate, const Width& width) {
    int l = -1, r = -1;
    if (shift < 0) {
      l = -shift;
      if (rotate) r = width.bits + shift;
    } else {
      r = shift;
      if (rotate) l = width.bits - shift;
    }
    left = (l >= 0 && l < 32) ? l : 0;
    leftKeep = (l >= 0 && l < 32) ? ~0u : 0u;
    right = (r >= 0 && r < 32) ? r : 0;
    rightKeep = (r >= 0 && r < 32) ? ~0u : 0u;
    outKeep = rotate ? width.full : ~0u;
  }
  uint32_t operator()(uint32_t c) const { return (((c << left) & leftKeep) | ((c >> right) & rightKeep)) & outKeep; }
  int left, right;
  uint32_t leftKeep, rightKeep, outKeep;
};

template <Operation op, class T>
inline T Combine(T w, T shifted, T mask) {
  if constexpr (op == kXor) return w ^ (shifted & mask);
  else if constexpr (op == kReplace) return (w & ~mask) | (shifted & mask);
  else if constexpr (op == kAnd) return w & (shifted | ~mask);
  else return w | (shifted & mask);
}

typedef uint32_t Lanes __attribute__((vector_size(16)));

template <Operation op>
void VectorPass(uint32_t* w, const uint32_t* k, int n, uint32_t mask, const Plan& plan) {
  const Lanes m = {mask, mask, mask, mask};
  const Lanes lk = {plan.leftKeep, plan.leftKeep, plan.leftKeep, plan.leftKeep};
  const Lanes rk = {plan.rightKeep, plan.rightKeep, plan.rightKeep, plan.rightKeep};
  const Lanes ok = {plan.outKeep, plan.outKeep, plan.outKeep, plan.outKeep};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes c0, c1, w0, w1;
    std::memcpy(&c0, k + i, sizeof c0);
    std::memcpy(&c1, k + i + 4, sizeof c1);
    std::memcpy(&w0, w + i, sizeof w0);
    std::memcpy(&w1, w + i + 4, sizeof w1);
    const Lanes s0 = (((c0 << plan.left) & lk) | ((c0 >> plan.right) & rk)) & ok;
    const Lanes s1 = (((c1 << plan.left) & lk) | ((c1 >> plan.right) & rk)) & ok;
    w0 = Combine<op>(w0, s0, m);
    w1 = Combine<op>(w1, s1, m);
    std::memcpy(w + i, &w0, sizeof w0);
    std::memcpy(w + i + 4, &w1, sizeof w1);
  }
  for (; i < n; ++i) w[i] = Combine<op>(w[i], plan(k[i]), mask);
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
  return static_cast<uint32_t>(static_cast<int32_t>(v)) >> 1;
}

void Encode(const float* in, uint32_t* out, int n, const Width& width) {
  for (int i = 0; i < n; ++i) out[i] = EncodeWord(in[i], width);
}

void Decode(const uint32_t* in, float* out, int n, const Width& width) {
  for (int i = 0; i < n; ++i) out[i] = DecodeWord(in[i], width);
}

uint32_t ShiftControl(uint32_t c, int shift, bool rotate, const Width& width) {
  if (shift < 0) {
    const int n = -shift;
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
  const Plan plan(s.shift, s.rotate, width);
  switch (s.operation) {
    case kXor: VectorPass<kXor>(w, k, n, s.mask, plan); break;
    case kReplace: VectorPass<kReplace>(w, k, n, s.mask, plan); break;
    case kAnd: VectorPass<kAnd>(w, k, n, s.mask, plan); break;
    case kOr: VectorPass<kOr>(w, k, n, s.mask, plan); break;
  }
}

void ApplySelf(uint32_t* w, int n, const Settings& s, const Width& width) {
  const uint32_t m = s.mask;
  if (s.shift == 0) {
    switch (s.operation) {
      case kXor: for (int i = 0; i < n; ++i) w[i] ^= m; break;
      case kReplace: break;
      case kAnd: for (int i = 0; i < n; ++i) w[i] &= m; break;
      case kOr: for (int i = 0; i < n; ++i) w[i] |= m; break;
    }
    return;
  }
  const Plan plan(s.shift, s.rotate, width);
  switch (s.operation) {
    case kXor: for (int i = 0; i < n; ++i) w[i] = Combine<kXor>(w[i], plan(w[i]), m); break;
    case kReplace: for (int i = 0; i < n; ++i) w[i] = Combine<kReplace>(w[i], plan(w[i]), m); break;
    case kAnd: for (int i = 0; i < n; ++i) w[i] = Combine<kAnd>(w[i], plan(w[i]), m); break;
    case kOr: for (int i = 0; i < n; ++i) w[i] = Combine<kOr>(w[i], plan(w[i]), m); break;
  }
}

}  // namespace MCrinkletBits
