// Row kernels of the light colour operations; compiled once per variant (see
// dsp/kernels/MKernelDispatch.h). The SSE2 build works four pixels at a time, the AVX2 build
// eight; both hold every channel in a 16-bit lane, where each rule's products stay below
// 65536, so the results are the functors' to the bit. The AVX-512 build is the AVX2 code
// with AVX-512F and BW enabled, plus the blits' Add and Subtract sixteen pixels a vector.
#include "dsp/kernels/MVectorize.h"

#include <immintrin.h>

#include "graphics/raster/MPixelRows.h"

namespace GLARVEX_KERNEL_NS {
namespace {

#if GLARVEX_KERNEL_WIDE
using V = __m256i;
constexpr int kPixels = 8;
inline V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline void Store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
inline V Set32(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
inline V Set16(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
inline V Set64(long long x) { return _mm256_set1_epi64x(x); }
inline V Zero() { return _mm256_setzero_si256(); }
inline V Lo(V v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
inline V Hi(V v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
inline V Pack(V lo, V hi) { return _mm256_packus_epi16(lo, hi); }
inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
inline V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
inline V Shr16(V a) { return _mm256_srli_epi16(a, 8); }
inline V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
inline V SubSat16(V a, V b) { return _mm256_subs_epu16(a, b); }
inline V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
inline V Eq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
inline V Eq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
inline V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
inline V AddSat8(V a, V b) { return _mm256_adds_epu8(a, b); }
inline V SubSat8(V a, V b) { return _mm256_subs_epu8(a, b); }
inline V Half16(V a) { return _mm256_srli_epi16(a, 1); }
template <int n> V Shr32(V a) { return _mm256_srli_epi32(a, n); }
template <int n> V Shl32(V a) { return _mm256_slli_epi32(a, n); }
inline V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
inline V AlphaOf16(V a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
// floor(x / divisor) of whole numbers in 32-bit lanes, in single precision.
inline V DivideFloor(V x, V divisor) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(divisor)));
}
// kPixels coverage bytes, each in the low byte of a 32-bit lane.
inline V LoadCoverage(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
// Weights (0..255, the low byte of each 32-bit lane) moved into the unpacked halves'
// lanes as w << 8, red, green and blue only (alpha's lane 0): the factor of
// MulHi16 that gives (x w) >> 8. Byte shuffles stay inside each 128-bit half, as unpacking does.
inline V WeightsLo(V w) {
  const V order = _mm256_setr_epi8(-1, 0, -1, 0, -1, 0, -1, -1, -1, 4, -1, 4, -1, 4, -1, -1,  //
                                   -1, 0, -1, 0, -1, 0, -1, -1, -1, 4, -1, 4, -1, 4, -1, -1);
  return _mm256_shuffle_epi8(w, order);
}
inline V WeightsHi(V w) {
  const V order = _mm256_setr_epi8(-1, 8, -1, 8, -1, 8, -1, -1, -1, 12, -1, 12, -1, 12, -1, -1,  //
                                   -1, 8, -1, 8, -1, 8, -1, -1, -1, 12, -1, 12, -1, 12, -1, -1);
  return _mm256_shuffle_epi8(w, order);
}
// The same lanes filled from the alpha bytes of the pixels themselves, for a weight that is
// the source alpha: one byte shuffle in place of a shift and a shuffle.
inline V AlphaWeightsLo(V p) {
  const V order = _mm256_setr_epi8(-1, 3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1,  //
                                   -1, 3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1);
  return _mm256_shuffle_epi8(p, order);
}
inline V AlphaWeightsHi(V p) {
  const V order = _mm256_setr_epi8(-1, 11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1,  //
                                   -1, 11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1);
  return _mm256_shuffle_epi8(p, order);
}
inline V MulHi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
#else
using V = __m128i;
constexpr int kPixels = 4;
inline V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void Store(uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
inline V Set32(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
inline V Set16(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
inline V Set64(long long x) { return _mm_set1_epi64x(x); }
inline V Zero() { return _mm_setzero_si128(); }
inline V Lo(V v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline V Hi(V v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
inline V Pack(V lo, V hi) { return _mm_packus_epi16(lo, hi); }
inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
inline V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
inline V Shr16(V a) { return _mm_srli_epi16(a, 8); }
inline V Min16(V a, V b) { return _mm_min_epi16(a, b); }
inline V SubSat16(V a, V b) { return _mm_subs_epu16(a, b); }
inline V Max16(V a, V b) { return _mm_max_epi16(a, b); }
inline V Eq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
inline V Eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
inline V And(V a, V b) { return _mm_and_si128(a, b); }
inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
inline V Or(V a, V b) { return _mm_or_si128(a, b); }
inline V Xor(V a, V b) { return _mm_xor_si128(a, b); }
inline V AddSat8(V a, V b) { return _mm_adds_epu8(a, b); }
inline V SubSat8(V a, V b) { return _mm_subs_epu8(a, b); }
inline V Half16(V a) { return _mm_srli_epi16(a, 1); }
template <int n> V Shr32(V a) { return _mm_srli_epi32(a, n); }
template <int n> V Shl32(V a) { return _mm_slli_epi32(a, n); }
inline V Add32(V a, V b) { return _mm_add_epi32(a, b); }
inline V AlphaOf16(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
inline V DivideFloor(V x, V divisor) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(x), _mm_cvtepi32_ps(divisor))); }
inline V LoadCoverage(const uint8_t* p) {
  int bytes;
  memcpy(&bytes, p, sizeof bytes);
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), Zero()), Zero());
}
#endif

// mask ? a : b, bit by bit.
inline V Select(V mask, V a, V b) { return Or(And(mask, a), AndNot(mask, b)); }
// A weight below 256 in the low byte of each 32-bit lane, copied into all four bytes, so
// that unpacking gives it in every channel's lane.
inline V Spread(V w) {
  const V two = Or(w, Shl32<8>(w));
  return Or(two, Shl32<16>(two));
}
// The alpha channel's lanes of unpacked pixels.
inline V AlphaLanes() { return Set64(static_cast<long long>(0xFFFF000000000000ull)); }

enum Mode : int {
  kAlphaBlend = MColorOp::AlphaBlend,
  kModulate = MColorOp::Modulate,
  kScreen = MColorOp::Screen,
  kCopy = MColorOp::Copy,
  kInvert = MColorOp::Invert,
  kAdd = MColorOp::Add,
  kSubtract = MColorOp::Subtract,
  kAverage = MColorOp::Average,
  kMin = MColorOp::Min,
  kMax = MColorOp::Max,
  kLighten = MColorOp::Lighten,
  kDarken = MColorOp::Darken,
};

// One half of the pixels, unpacked: d the target's channels, c the operand's, w the weight in
// every lane. Alpha stays the target's unless the rule says so.
template <int kMode>
[[gnu::always_inline]] inline V Channels(V d, V c, V w) {
  const V k255 = Set16(255), one = Set16(1);
  const V alpha = AlphaLanes();
  {
    V r;
    if constexpr (kMode == kAlphaBlend) r = c;
    else if constexpr (kMode == kModulate) r = Shr16(Mul16(Add16(d, one), c));
    else if constexpr (kMode == kScreen) r = Sub16(k255, Shr16(Mul16(Sub16(Set16(256), d), Sub16(k255, c))));
    else if constexpr (kMode == kInvert) r = Sub16(k255, d);
    else if constexpr (kMode == kAverage) r = Half16(Add16(c, d));
    else if constexpr (kMode == kMin) r = Min16(c, d);
    else r = Max16(c, d);
    V mixed = Shr16(Add16(Mul16(d, Sub16(k255, w)), Mul16(r, w)));
    mixed = Select(Eq16(w, Zero()), d, mixed);
    mixed = Select(Eq16(w, k255), r, mixed);
    mixed = Select(alpha, d, mixed);
    if constexpr (kMode == kAverage) {
      // A transparent pixel becomes the operand at alpha w.
      const V replaced = Select(alpha, w, c);
      mixed = Select(Eq16(AlphaOf16(d), Zero()), replaced, mixed);
    }
    return mixed;
  }
}

// ---- Lighten and Darken, in 32-bit lanes: the largest channel L moves to a target T and
// every channel d becomes floor(d T / L). d T stays below 65536 and L below 256, so the
// single-precision quotient errs by less than 1/256, short of the next whole number (a
// fractional quotient lies at least 1/L from one): its truncation is exact, as the
// functors' multiplication by 2^24 / L is.
inline V LargestChannel(V p) {
  const V byte = Set32(255);
  return Max16(And(p, byte), Max16(And(Shr32<8>(p), byte), And(Shr32<16>(p), byte)));
}

template <int kMode>
[[gnu::always_inline]] inline V ScaleValue(V p, V c, V w) {
  const V byte = Set32(255);
  const V largest = LargestChannel(p), operand = LargestChannel(c);
  V target;
  if constexpr (kMode == kLighten) {
    target = Min16(Add32(largest, Shr32<8>(Mul16(Add32(operand, Set32(1)), w))), byte);
  } else {
    // The products and the saturating difference stay in the low 16 bits of each lane.
    target = SubSat16(largest, Shr32<8>(Mul16(Sub16(Set32(256), operand), w)));
  }
  const V r = DivideFloor(Mul16(And(p, byte), target), largest);
  const V g = DivideFloor(Mul16(And(Shr32<8>(p), byte), target), largest);
  const V b = DivideFloor(Mul16(And(Shr32<16>(p), byte), target), largest);
  const V scaled = Or(r, Or(Shl32<8>(g), Shl32<16>(b)));
  const V grey = Or(target, Or(Shl32<8>(target), Shl32<16>(target)));
  return Or(And(p, Set32(0xFF000000u)), Select(Eq32(largest, Zero()), grey, scaled));
}

// ---- Add and Subtract: the amounts ((c + 1) w) >> 8 of red, green and blue, and 0 for
// alpha, as bytes in place. They stay below 256, so the saturating sum or difference is a
// byte operation. kAlphaWeights: w is the operand's own alpha.
template <bool kAlphaWeights>
[[gnu::always_inline]] inline V AddAmount(V c, V w) {
  const V one = Set16(1);
#if GLARVEX_KERNEL_WIDE
  // The high half of (c + 1) x (w << 8) is ((c + 1) w) >> 8; alpha's lane has no weight.
  const V weightsLo = kAlphaWeights ? AlphaWeightsLo(c) : WeightsLo(w);
  const V weightsHi = kAlphaWeights ? AlphaWeightsHi(c) : WeightsHi(w);
  return Pack(MulHi16(Add16(Lo(c), one), weightsLo), MulHi16(Add16(Hi(c), one), weightsHi));
#else
  // In the 16-bit lanes of the words as they are, without unpacking: red and blue are the
  // low bytes of theirs, green and alpha the high bytes. The weight lanes are w for red and
  // blue, and w for green and 0 for alpha (w is below 256 in its 32-bit lane), so alpha's
  // amount is 0. Every product stays below 256 x 256.
  const V lowBytes = Set16(0x00FF);
  const V redBlue = Shr16(Mul16(Add16(And(c, lowBytes), one), Or(w, Shl32<16>(w))));
  const V greenAlpha = AndNot(lowBytes, Mul16(Add16(Shr16(c), one), w));
  return Or(redBlue, greenAlpha);
#endif
}

// kPixels pixels: target words d, operand words c, weights (0..255) in 32-bit lanes;
// kAlphaWeights: the weights are the operand's alpha bytes (the feed's w holds them too).
template <int kMode, bool kAlphaWeights = false>
[[gnu::always_inline]] inline V Combine(V d, V c, V w) {
  if constexpr (kMode == kCopy) {
    return Or(AndNot(Set32(0xFF000000u), c), Shl32<24>(w));
  } else if constexpr (kMode == kLighten || kMode == kDarken) {
    return ScaleValue<kMode>(d, c, w);
  } else if constexpr (kMode == kAdd || kMode == kSubtract) {
    const V amount = AddAmount<kAlphaWeights>(c, w);
    return kMode == kAdd ? AddSat8(d, amount) : SubSat8(d, amount);
  } else {
    const V spread = Spread(w);
    return Pack(Channels<kMode>(Lo(d), Lo(c), Lo(spread)), Channels<kMode>(Hi(d), Hi(c), Hi(spread)));
  }
}

// ---- Where operand and weight come from.
// kFullAlpha: the call's alpha is 255, where ((a + 1) 255) >> 8 is a itself.
template <bool kFullAlpha>
struct BlitFeed {
  static constexpr bool kAlphaWeights = kFullAlpha;
  const uint32_t* src;
  int alpha;
  void Get(int i, V& c, V& w) const {
    c = Load(src + i);
    // ((source alpha + 1) x alpha) >> 8 in each 32-bit lane; the product fits 16 bits.
    if constexpr (kFullAlpha) w = Shr32<24>(c);
    else w = Shr32<8>(Mul16(Add32(Shr32<24>(c), Set32(1)), Set32(static_cast<uint32_t>(alpha))));
  }
  struct Tail {
    uint32_t buffer[kPixels];
  };
  // The n pixels from i, padded to a whole vector; read from index 0.
  BlitFeed Padded(int i, int n, Tail& tail) const {
    memset(tail.buffer, 0, sizeof tail.buffer);
    memcpy(tail.buffer, src + i, static_cast<size_t>(n) * sizeof(uint32_t));
    return {tail.buffer, alpha};
  }
};

struct MaskFeed {
  static constexpr bool kAlphaWeights = false;
  const uint8_t* coverage;
  uint32_t colour;
  int flip;
  void Get(int i, V& c, V& w) const {
    c = Set32(colour);
    const V flipped = Xor(LoadCoverage(coverage + i), Set32(static_cast<uint32_t>(flip)));
    w = Shr32<8>(Mul16(flipped, Set32((colour >> 24) + 1)));
  }
  struct Tail {
    uint8_t buffer[kPixels];
  };
  MaskFeed Padded(int i, int n, Tail& tail) const {
    memset(tail.buffer, 0, sizeof tail.buffer);
    memcpy(tail.buffer, coverage + i, static_cast<size_t>(n));
    return {tail.buffer, colour, flip};
  }
};

struct FillFeed {
  static constexpr bool kAlphaWeights = false;
  uint32_t colour;
  int weight;
  void Get(int, V& c, V& w) const {
    c = Set32(colour);
    w = Set32(static_cast<uint32_t>(weight));
  }
  struct Tail {};
  FillFeed Padded(int, int, Tail&) const { return *this; }
};

template <int kMode, class Feed>
void Run(uint32_t* dst, int count, const Feed& feed) {
  {
    int i = 0;
    V c, w;
    if constexpr (kMode == kAdd || kMode == kSubtract) {
      // Four vectors a step: the rule is short enough that the loop's own work and the
      // wait for each vector's loads would otherwise show (a 1024-pixel row takes about a
      // tenth longer two vectors a step). Every load comes before the stores, for dst == src.
      for (; i + 4 * kPixels <= count; i += 4 * kPixels) {
        V c0, w0, c1, w1, c2, w2, c3, w3;
        feed.Get(i, c0, w0);
        feed.Get(i + kPixels, c1, w1);
        feed.Get(i + 2 * kPixels, c2, w2);
        feed.Get(i + 3 * kPixels, c3, w3);
        const V r0 = Combine<kMode, Feed::kAlphaWeights>(Load(dst + i), c0, w0);
        const V r1 = Combine<kMode, Feed::kAlphaWeights>(Load(dst + i + kPixels), c1, w1);
        const V r2 = Combine<kMode, Feed::kAlphaWeights>(Load(dst + i + 2 * kPixels), c2, w2);
        const V r3 = Combine<kMode, Feed::kAlphaWeights>(Load(dst + i + 3 * kPixels), c3, w3);
        Store(dst + i, r0);
        Store(dst + i + kPixels, r1);
        Store(dst + i + 2 * kPixels, r2);
        Store(dst + i + 3 * kPixels, r3);
      }
    }
    for (; i + kPixels <= count; i += kPixels) {
      feed.Get(i, c, w);
      Store(dst + i, Combine<kMode, Feed::kAlphaWeights>(Load(dst + i), c, w));
    }
    if (i < count) {
      // The last pixels through the same vector, from and into padded copies.
      const int n = count - i;
      typename Feed::Tail tail;
      feed.Padded(i, n, tail).Get(0, c, w);
      uint32_t pixels[kPixels] = {};
      memcpy(pixels, dst + i, static_cast<size_t>(n) * sizeof(uint32_t));
      Store(pixels, Combine<kMode, Feed::kAlphaWeights>(Load(pixels), c, w));
      memcpy(dst + i, pixels, static_cast<size_t>(n) * sizeof(uint32_t));
    }
  }
}

template <class Feed>
void RunMode(int mode, uint32_t* dst, int count, const Feed& feed) {
  switch (mode) {
    case kAlphaBlend: Run<kAlphaBlend>(dst, count, feed); break;
    case kModulate: Run<kModulate>(dst, count, feed); break;
    case kScreen: Run<kScreen>(dst, count, feed); break;
    case kCopy: Run<kCopy>(dst, count, feed); break;
    case kInvert: Run<kInvert>(dst, count, feed); break;
    case kAdd: Run<kAdd>(dst, count, feed); break;
    case kSubtract: Run<kSubtract>(dst, count, feed); break;
    case kAverage: Run<kAverage>(dst, count, feed); break;
    case kMin: Run<kMin>(dst, count, feed); break;
    case kMax: Run<kMax>(dst, count, feed); break;
    case kLighten: Run<kLighten>(dst, count, feed); break;
    case kDarken: Run<kDarken>(dst, count, feed); break;
    default: break;
  }
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
#if !(defined(__AVX512F__) && defined(__AVX512BW__))
#error "The AVX-512 build of the pixel rows needs -mavx512f -mavx512bw (graphics/raster/CMakeLists.txt)"
#endif
namespace GLARVEX_KERNEL_NS {
namespace {
// ---- The blits' Add and Subtract, sixteen pixels a vector. The rule is so short that the
// byte shuffles, unpacking and packing of the eight-pixel form set its pace; at twice the
// width each of them serves twice the pixels. The same lanes as the AVX2 form: every channel
// unpacked to 16 bits, the amount the high half of (c + 1) x (w << 8).
using V16 = __m512i;
constexpr int kPixels16 = 16;

// Four shuffle indices (-1 for a zero byte) as the 32-bit word that holds them in order.
constexpr int ShuffleWord(int b0, int b1, int b2, int b3) {
  return static_cast<int>((b0 & 255u) | (b1 & 255u) << 8 | (b2 & 255u) << 16 | (b3 & 255u) << 24);
}

// The amounts ((c + 1) w) >> 8 of red, green and blue and 0 for alpha, as bytes in place,
// w the blit weight of each pixel: its own alpha at call alpha 255, else
// ((alpha + 1) x call alpha) >> 8, which is then the high byte of the alpha lane of
// (alpha + 1) x callAlphaHigh (the call's alpha in the upper 16 bits of each 32-bit lane, 0
// in the lower, so that green's lane becomes 0). Either way the weight is byte 3 of each
// pixel. The intrinsics are ones whose g++ 12 forms read no undefined vector, which it
// reports as uninitialised.
template <bool kFullAlpha>
[[gnu::always_inline]] inline V16 BlitAmounts16(V16 c, V16 callAlphaHigh) {
  const V16 zero = _mm512_setzero_si512(), one = _mm512_set1_epi16(1);
  V16 weights = c;
  if constexpr (!kFullAlpha) weights = _mm512_mullo_epi16(_mm512_add_epi16(_mm512_srli_epi16(c, 8), one), callAlphaHigh);
  // Byte 3 of each pixel moved into the high byte of its unpacked red, green and blue lanes;
  // alpha's lane is 0. Shuffles stay inside each 128-bit quarter, as unpacking does.
  const V16 orderLo = _mm512_set4_epi32(ShuffleWord(-1, 7, -1, -1), ShuffleWord(-1, 7, -1, 7),
                                        ShuffleWord(-1, 3, -1, -1), ShuffleWord(-1, 3, -1, 3));
  const V16 orderHi = _mm512_set4_epi32(ShuffleWord(-1, 15, -1, -1), ShuffleWord(-1, 15, -1, 15),
                                        ShuffleWord(-1, 11, -1, -1), ShuffleWord(-1, 11, -1, 11));
  const V16 lo = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_unpacklo_epi8(c, zero), one),
                                    _mm512_shuffle_epi8(weights, orderLo));
  const V16 hi = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_unpackhi_epi8(c, zero), one),
                                    _mm512_shuffle_epi8(weights, orderHi));
  return _mm512_packus_epi16(lo, hi);
}

template <bool kAdd, bool kFullAlpha>
[[gnu::always_inline]] inline V16 AddSubtract16(V16 d, V16 c, V16 callAlphaHigh) {
  const V16 amount = BlitAmounts16<kFullAlpha>(c, callAlphaHigh);
  return kAdd ? _mm512_adds_epu8(d, amount) : _mm512_subs_epu8(d, amount);
}

template <bool kAdd, bool kFullAlpha>
void AddSubtractRow16(uint32_t* dst, const uint32_t* src, int count, int alpha) {
  const V16 callAlphaHigh = _mm512_set1_epi32(alpha << 16);
  auto combine = [&](V16 d, V16 c) { return AddSubtract16<kAdd, kFullAlpha>(d, c, callAlphaHigh); };
  int i = 0;
  // Two vectors a step, every load before the stores, for dst == src.
  for (; i + 2 * kPixels16 <= count; i += 2 * kPixels16) {
    const V16 c0 = _mm512_loadu_si512(src + i), c1 = _mm512_loadu_si512(src + i + kPixels16);
    const V16 d0 = _mm512_loadu_si512(dst + i), d1 = _mm512_loadu_si512(dst + i + kPixels16);
    _mm512_storeu_si512(dst + i, combine(d0, c0));
    _mm512_storeu_si512(dst + i + kPixels16, combine(d1, c1));
  }
  // The rest, fewer than two vectors, through masked loads and stores, which neither read
  // nor write a word past the row.
  for (; i < count; i += kPixels16) {
    const int n = count - i < kPixels16 ? count - i : kPixels16;
    const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
    const V16 c = _mm512_maskz_loadu_epi32(lanes, src + i), d = _mm512_maskz_loadu_epi32(lanes, dst + i);
    _mm512_mask_storeu_epi32(dst + i, lanes, combine(d, c));
  }
}
}  // namespace
}  // namespace GLARVEX_KERNEL_NS
#endif

void GLARVEX_KERNEL_ENTRY(MPixelRows_Blit)(uint32_t* dst, const uint32_t* src, int count, int mode, int alpha) {
  if (count <= 0) return;
  using namespace GLARVEX_KERNEL_NS;
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  if (mode == kAdd)
    return alpha == 255 ? AddSubtractRow16<true, true>(dst, src, count, alpha)
                        : AddSubtractRow16<true, false>(dst, src, count, alpha);
  if (mode == kSubtract)
    return alpha == 255 ? AddSubtractRow16<false, true>(dst, src, count, alpha)
                        : AddSubtractRow16<false, false>(dst, src, count, alpha);
#endif
  if (alpha == 255) RunMode(mode, dst, count, BlitFeed<true>{src, alpha});
  else RunMode(mode, dst, count, BlitFeed<false>{src, alpha});
}

void GLARVEX_KERNEL_ENTRY(MPixelRows_Mask)(uint32_t* dst, const uint8_t* coverage, int count, int mode,
                                           uint32_t colour, int flip) {
  if (count <= 0) return;
  GLARVEX_KERNEL_NS::RunMode(mode, dst, count, GLARVEX_KERNEL_NS::MaskFeed{coverage, colour, flip & 255});
}

namespace GLARVEX_KERNEL_NS {
namespace {
inline V MixVector(V left, V right, V w) {
  const V spread = Spread(w), k255 = Set16(255);
  auto half = [&](V l, V r, V ww) { return Shr16(Add16(Mul16(r, ww), Mul16(l, Sub16(k255, ww)))); };
  V mixed = Pack(half(Lo(left), Lo(right), Lo(spread)), half(Hi(left), Hi(right), Hi(spread)));
  mixed = Select(Eq32(w, Zero()), left, mixed);
  return Select(Eq32(w, Set32(255)), right, mixed);
}
}  // namespace
}  // namespace GLARVEX_KERNEL_NS

void GLARVEX_KERNEL_ENTRY(MPixelRows_Mix)(uint32_t* dst, const uint32_t* left, const uint32_t* right,
                                          const uint8_t* weights, int weight, int count) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  const V constant = Set32(static_cast<uint32_t>(weight & 255));
  int i = 0;
  for (; i + kPixels <= count; i += kPixels)
    Store(dst + i, MixVector(Load(left + i), Load(right + i), weights ? LoadCoverage(weights + i) : constant));
  if (i < count) {
    const int n = count - i;
    uint32_t l[kPixels] = {}, r[kPixels] = {};
    uint8_t w[kPixels] = {};
    memcpy(l, left + i, static_cast<size_t>(n) * 4);
    memcpy(r, right + i, static_cast<size_t>(n) * 4);
    if (weights) memcpy(w, weights + i, static_cast<size_t>(n));
    Store(l, MixVector(Load(l), Load(r), weights ? LoadCoverage(w) : constant));
    memcpy(dst + i, l, static_cast<size_t>(n) * 4);
  }
}

namespace GLARVEX_KERNEL_NS {
namespace {
// The left and right words of the kPixels pixel pairs at base + offsets[k], two 8-byte loads
// put side by side and then parted into lefts and rights.
[[gnu::always_inline]] inline void LoadPairs(const uint32_t* base, const int32_t* offsets, V& lefts, V& rights) {
  auto pair = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offsets[k])); };
  auto two = [&](int k) { return _mm_unpacklo_epi64(pair(k), pair(k + 1)); };
#if GLARVEX_KERNEL_WIDE
  // Pixels 0, 1 and 4, 5 in the first vector, 2, 3 and 6, 7 in the second: the 128-bit halves
  // shuffle apart, and the parted words come out in pixel order.
  const __m256 a = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(two(0)), two(4), 1));
  const __m256 b = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(two(2)), two(6), 1));
  lefts = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  rights = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
#else
  const __m128 a = _mm_castsi128_ps(two(0)), b = _mm_castsi128_ps(two(2));
  lefts = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  rights = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
#endif
}

// The factors of a mix at weight w (0..255, unpacked lanes) for the left and the right
// channel. Weight 0 takes 256 on the left and 255 takes 256 on the right, so that
// (l x left + r x right) >> 8 gives the end pixel itself where the samplers pick it; between
// them the factors are 255 - w and w. Every sum stays below 255 x 256, inside a 16-bit lane.
struct MixFactors {
  V left, right;
  explicit MixFactors(V w)
      : left(Sub16(Sub16(Set16(255), w), Eq16(w, Zero()))), right(Sub16(w, Eq16(w, Set16(255)))) {}
  V Apply(V l, V r) const { return Shr16(Add16(Mul16(l, left), Mul16(r, right))); }
};

// kPixels bilinear samples: the cells at offsets, the column weights (bytes) and the row
// factors of the unpacked halves.
[[gnu::always_inline]] inline V BilinearSamples(const uint32_t* source, int stride, const int32_t* offsets, const uint8_t* columnWeights,
                         const MixFactors& rowLo, const MixFactors& rowHi) {
  V upperLeft, upperRight, lowerLeft, lowerRight;
  LoadPairs(source, offsets, upperLeft, upperRight);
  LoadPairs(source + stride, offsets, lowerLeft, lowerRight);
  const V spread = Spread(LoadCoverage(columnWeights));
  const MixFactors columnLo(Lo(spread)), columnHi(Hi(spread));
  const V lo = rowLo.Apply(columnLo.Apply(Lo(upperLeft), Lo(upperRight)), columnLo.Apply(Lo(lowerLeft), Lo(lowerRight)));
  const V hi = rowHi.Apply(columnHi.Apply(Hi(upperLeft), Hi(upperRight)), columnHi.Apply(Hi(lowerLeft), Hi(lowerRight)));
  return Pack(lo, hi);
}

// The row factors of kPixels samples: one weight for the row, or one per sample.
[[gnu::always_inline]] inline V BilinearRow(const uint32_t* source, int stride, const int32_t* offsets,
                                            const uint8_t* columnWeights, const V& spreadRow) {
  return BilinearSamples(source, stride, offsets, columnWeights, MixFactors(Lo(spreadRow)), MixFactors(Hi(spreadRow)));
}
[[gnu::always_inline]] inline V BilinearCells(const uint32_t* source, int stride, const int32_t* offsets,
                                              const uint8_t* columnWeights, const uint8_t* rowWeights) {
  const V spread = Spread(LoadCoverage(rowWeights));
  return BilinearSamples(source, stride, offsets, columnWeights, MixFactors(Lo(spread)), MixFactors(Hi(spread)));
}
}  // namespace
}  // namespace GLARVEX_KERNEL_NS

void GLARVEX_KERNEL_ENTRY(MPixelRows_Bilinear)(uint32_t* dst, const uint32_t* source, int stride, const int32_t* offsets,
                                               const uint8_t* columnWeights, const uint8_t* rowWeights, int rowWeight,
                                               int count) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  const V spreadRow = Spread(Set32(static_cast<uint32_t>(rowWeight & 255)));
  int i = 0;
  if (rowWeights) {
    for (; i + kPixels <= count; i += kPixels)
      Store(dst + i, BilinearCells(source, stride, offsets + i, columnWeights + i, rowWeights + i));
  } else {
    for (; i + kPixels <= count; i += kPixels)
      Store(dst + i, BilinearRow(source, stride, offsets + i, columnWeights + i, spreadRow));
  }
  if (i < count) {
    // The last cells padded with the first of them, which is readable.
    const int n = count - i;
    int32_t cells[kPixels];
    uint8_t columns[kPixels] = {}, rows[kPixels] = {};
    for (int k = 0; k < kPixels; ++k) cells[k] = offsets[i + (k < n ? k : 0)];
    memcpy(columns, columnWeights + i, static_cast<size_t>(n));
    uint32_t out[kPixels];
    if (rowWeights) {
      memcpy(rows, rowWeights + i, static_cast<size_t>(n));
      Store(out, BilinearCells(source, stride, cells, columns, rows));
    } else {
      Store(out, BilinearRow(source, stride, cells, columns, spreadRow));
    }
    memcpy(dst + i, out, static_cast<size_t>(n) * 4);
  }
}

void GLARVEX_KERNEL_ENTRY(MPixelRows_Copy)(uint32_t* dst, const uint32_t* src, int count) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0 || dst == src) return;
  const uintptr_t to = reinterpret_cast<uintptr_t>(dst), from = reinterpret_cast<uintptr_t>(src);
  if (to < from || to >= from + static_cast<uintptr_t>(count) * 4) {
    // Upward: every vector is loaded before the store that could reach it.
    int i = 0;
    for (; i + 2 * kPixels <= count; i += 2 * kPixels) {
      const V a = Load(src + i), b = Load(src + i + kPixels);
      Store(dst + i, a);
      Store(dst + i + kPixels, b);
    }
    for (; i < count; ++i) dst[i] = src[i];
  } else {
    int i = count;
    for (; i >= 2 * kPixels; i -= 2 * kPixels) {
      const V a = Load(src + i - 2 * kPixels), b = Load(src + i - kPixels);
      Store(dst + i - kPixels, b);
      Store(dst + i - 2 * kPixels, a);
    }
    for (; i > 0; --i) dst[i - 1] = src[i - 1];
  }
}

void GLARVEX_KERNEL_ENTRY(MPixelRows_Fill)(uint32_t* dst, int count, int mode, uint32_t colour, int weight) {
  if (count <= 0) return;
  GLARVEX_KERNEL_NS::RunMode(mode, dst, count, GLARVEX_KERNEL_NS::FillFeed{colour, weight});
}
