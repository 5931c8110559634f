// Word kernels of the bit-manipulation module; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MBitWordsKernels.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// ---- unsigned 32-bit words, one pack type per float width ----
// Shifts take one count for all lanes; a count of 32 or more gives 0, as the vector shift
// instructions do. A single word is loaded and stored as bytes: where words and floats
// overlap at an offset, the one-at-a-time path must read each word after the float stored
// over it, and a typed access would let the compiler take the two as apart and reorder them.
struct U1 {
  uint32_t v;
  static U1 Load(const uint32_t* p) {
    U1 w;
    std::memcpy(&w.v, p, sizeof(w.v));
    return w;
  }
  static U1 Set(uint32_t x) { return {x}; }
  void Store(uint32_t* p) const { std::memcpy(p, &v, sizeof(v)); }
};
inline U1 operator&(U1 a, U1 b) { return {a.v & b.v}; }
inline U1 operator|(U1 a, U1 b) { return {a.v | b.v}; }
inline U1 operator^(U1 a, U1 b) { return {a.v ^ b.v}; }
inline U1 AndNot(U1 notThis, U1 b) { return {~notThis.v & b.v}; }
inline U1 ShiftLeft(U1 a, int n) { return {n < 32 ? a.v << n : 0u}; }
inline U1 ShiftRight(U1 a, int n) { return {n < 32 ? a.v >> n : 0u}; }
inline U1 WordsOf(F1 v) { return {static_cast<uint32_t>(MTruncInt(v)) >> 1}; }
inline F1 FloatsOf(U1 w) { return {static_cast<float>(static_cast<int32_t>(w.v))}; }

struct VU4 {
  __m128i v;
  static VU4 Load(const uint32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
  static VU4 Set(uint32_t x) { return {_mm_set1_epi32(static_cast<int>(x))}; }
  void Store(uint32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};
inline VU4 operator&(VU4 a, VU4 b) { return {_mm_and_si128(a.v, b.v)}; }
inline VU4 operator|(VU4 a, VU4 b) { return {_mm_or_si128(a.v, b.v)}; }
inline VU4 operator^(VU4 a, VU4 b) { return {_mm_xor_si128(a.v, b.v)}; }
inline VU4 AndNot(VU4 notThis, VU4 b) { return {_mm_andnot_si128(notThis.v, b.v)}; }
inline VU4 ShiftLeft(VU4 a, int n) { return {_mm_sll_epi32(a.v, _mm_cvtsi32_si128(n))}; }
inline VU4 ShiftRight(VU4 a, int n) { return {_mm_srl_epi32(a.v, _mm_cvtsi32_si128(n))}; }
inline VU4 WordsOf(VF4 v) { return {_mm_srli_epi32(_mm_cvttps_epi32(v.v), 1)}; }
inline VF4 FloatsOf(VU4 w) { return {_mm_cvtepi32_ps(w.v)}; }

#if GLARVEX_KERNEL_WIDE
struct VU8 {
  __m256i v;
  static VU8 Load(const uint32_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
  static VU8 Set(uint32_t x) { return {_mm256_set1_epi32(static_cast<int>(x))}; }
  void Store(uint32_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};
inline VU8 operator&(VU8 a, VU8 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline VU8 operator|(VU8 a, VU8 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline VU8 operator^(VU8 a, VU8 b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline VU8 AndNot(VU8 notThis, VU8 b) { return {_mm256_andnot_si256(notThis.v, b.v)}; }
inline VU8 ShiftLeft(VU8 a, int n) { return {_mm256_sll_epi32(a.v, _mm_cvtsi32_si128(n))}; }
inline VU8 ShiftRight(VU8 a, int n) { return {_mm256_srl_epi32(a.v, _mm_cvtsi32_si128(n))}; }
inline VU8 WordsOf(VF8 v) { return {_mm256_srli_epi32(_mm256_cvttps_epi32(v.v), 1)}; }
inline VF8 FloatsOf(VU8 w) { return {_mm256_cvtepi32_ps(w.v)}; }
#endif

template <int W> struct WordPackOf;
template <> struct WordPackOf<1> { using type = U1; };
template <> struct WordPackOf<4> { using type = VU4; };
#if GLARVEX_KERNEL_WIDE
template <> struct WordPackOf<8> { using type = VU8; };
#endif
template <int W> using WordPack = typename WordPackOf<W>::type;

// The word packs of a float pack's width over [0, count), widest first (see
// MVectorizeFloatBlocks); body(WordPack tag, index).
template <typename Body>
inline void WordBlocks(int count, bool vectors, Body&& body) {
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    body(MPackTag<WordPack<P::kWidth>>{}, i);
  });
}

inline int Clamp(int x, int low, int high) { return x < low ? low : (x > high ? high : x); }

// The shifted control word as (c << left | c >> right) & keep, a side's count 32 where that
// side gives nothing (its count outside 0..31).
struct ShiftPlan {
  ShiftPlan(int shift, bool rotate, int bits) {
    bits = Clamp(bits, 1, 16);
    // Beyond ±32 every count is out of range as it is at ±32.
    shift = Clamp(shift, -32, 32);
    int l = -1, r = -1;
    if (shift < 0) {
      l = -shift;
      if (rotate) r = bits + shift;
    } else {
      r = shift;
      if (rotate) l = bits - shift;
    }
    left = (l >= 0 && l < 32) ? l : 32;
    right = (r >= 0 && r < 32) ? r : 32;
    keep = rotate ? (1u << bits) - 1u : ~0u;
  }
  template <typename U>
  U operator()(U c, U keepPack) const {
    return (ShiftLeft(c, left) | ShiftRight(c, right)) & keepPack;
  }
  int left, right;
  uint32_t keep;
};

template <int op, typename U>
inline U Combine(U w, U shifted, U mask) {
  if constexpr (op == 0) return w ^ (shifted & mask);
  else if constexpr (op == 1) return AndNot(mask, w) | (shifted & mask);
  else if constexpr (op == 2) return w & (shifted | AndNot(mask, U::Set(~0u)));
  else return w | (shifted & mask);
}

template <int op>
void ApplyAgainst(uint32_t* words, const uint32_t* control, int count, uint32_t mask, const ShiftPlan& plan) {
  const long bytes = long(sizeof(uint32_t)) * count;
  WordBlocks(count, MSameOrApart(words, bytes, control, bytes), [&](auto tag, int i) {
    using U = typename decltype(tag)::Pack;
    const U shifted = plan(U::Load(control + i), U::Set(plan.keep));
    Combine<op>(U::Load(words + i), shifted, U::Set(mask)).Store(words + i);
  });
}

template <int op>
void ApplyToItself(uint32_t* words, int count, uint32_t mask, const ShiftPlan& plan) {
  WordBlocks(count, true, [&](auto tag, int i) {
    using U = typename decltype(tag)::Pack;
    const U w = U::Load(words + i);
    Combine<op>(w, plan(w, U::Set(plan.keep)), U::Set(mask)).Store(words + i);
  });
}

// The operation as a compile-time value: fn(OperationTag<op>) for 0..3, nothing otherwise.
template <int op>
struct OperationTag {
  static constexpr int kValue = op;
};
template <typename Fn>
void WithOperation(int operation, Fn&& fn) {
  switch (operation) {
    case 0: fn(OperationTag<0>{}); break;
    case 1: fn(OperationTag<1>{}); break;
    case 2: fn(OperationTag<2>{}); break;
    case 3: fn(OperationTag<3>{}); break;
    default: break;
  }
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MBitWords_Encode_Float)(const float* in, uint32_t* out, int count, float scale) {
  if (count <= 0) return;
  const long bytes = long(sizeof(float)) * count;
  MVectorizeFloatBlocks(count, MSameOrApart(out, bytes, in, bytes), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    P t = P::Load(in + i) + P::Set(1.0f);
    t = MMin(t, P::Set(2.0f));  // t < 2 ? t : 2, so NaN gives 2
    t = MMax(t, P::Set(0.0f));  // t > 0 ? t : 0
    // Adding and taking away 2^23 rounds any value from 0 to 2^23 to its nearest integer,
    // halves to even; the truncation then only converts.
    const P v = (t * P::Set(scale) + P::Set(8388608.0f)) - P::Set(8388608.0f);
    WordsOf(v).Store(out + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MBitWords_Decode_Float)(const uint32_t* in, float* out, int count, uint32_t full,
                                                  float step) {
  if (count <= 0) return;
  const long bytes = long(sizeof(float)) * count;
  MVectorizeFloatBlocks(count, MSameOrApart(out, bytes, in, bytes), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    using U = WordPack<P::kWidth>;
    // Below 2^24 the signed conversion is exact.
    (FloatsOf(U::Load(in + i) & U::Set(full)) * P::Set(step) - P::Set(1.0f)).Store(out + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MBitWords_Apply)(uint32_t* words, const uint32_t* control, int count, int operation,
                                           uint32_t mask, int shift, bool rotate, int bits) {
  if (count <= 0) return;
  const ShiftPlan plan(shift, rotate, bits);
  WithOperation(operation, [&](auto op) { ApplyAgainst<decltype(op)::kValue>(words, control, count, mask, plan); });
}

void GLARVEX_KERNEL_ENTRY(MBitWords_ApplySelf)(uint32_t* words, int count, int operation, uint32_t mask, int shift,
                                               bool rotate, int bits) {
  if (count <= 0) return;
  if (shift == 0) {
    // The plain forms: the operation against the mask alone (Replace keeps every word).
    if (operation == 1) return;
    WithOperation(operation, [&](auto op) {
      WordBlocks(count, true, [&](auto tag, int i) {
        using U = typename decltype(tag)::Pack;
        constexpr int kOperation = decltype(op)::kValue;
        const U w = U::Load(words + i), m = U::Set(mask);
        if constexpr (kOperation == 0) (w ^ m).Store(words + i);
        else if constexpr (kOperation == 2) (w & m).Store(words + i);
        else if constexpr (kOperation == 3) (w | m).Store(words + i);
      });
    });
    return;
  }
  const ShiftPlan plan(shift, rotate, bits);
  WithOperation(operation, [&](auto op) { ApplyToItself<decltype(op)::kValue>(words, count, mask, plan); });
}
