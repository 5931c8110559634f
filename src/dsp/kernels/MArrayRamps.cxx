// Ramp, mixing and conversion kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MArrayKernels.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// Tells a kernel whether whole packs may replace the element loop for this pair of arrays. Lengths
// are passed in bytes because the element types may differ. A shared start is harmless only at
// equal element size: with a double dst over a float src, storing dst[0] already overwrites src[0]
// and src[1].
template <typename A, typename B>
bool Apart(const A* a, const B* b, long count) {
  return MSameOrApart(a, long(sizeof(A)) * count, b, long(sizeof(B)) * count, sizeof(A) == sizeof(B));
}

// The ramp start + i·step for the lanes of float pack P starting at element `first`,
// formed in double (one multiply, one add, never fused) and rounded to float per lane.
template <typename P>
P RampAt(int first, double start, double step) {
  // Each lane is computed from its own element index, not by adding step repeatedly, so rounding
  // errors don't pile up and the values don't depend on the pack width. With start 0.5 and step
  // 0.25, lanes from element 4 hold 1.5, 1.75, 2.0, 2.25.
  return MFloatFromDoubles<P>(first, [&](auto tag, int index) {
    using D = typename decltype(tag)::Pack;
    return D::Set(start) + D::Index(index) * D::Set(step);
  });
}

// Complex numbers as (re, im) lanes: swap the parts, duplicate one part into both lanes.
inline VF4 SwapPairs(VF4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 3, 0, 1))}; }
// _MM_SHUFFLE lists lanes from the highest down, so (2, 2, 0, 0) gives lanes 0, 0, 2, 2.
inline VF4 DupReal(VF4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 2, 0, 0))}; }
inline VF4 DupImag(VF4 a) { return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 1, 1))}; }
// XOR with -0.0f flips just the sign bit, so zeros change sign too, which a subtraction from 0
// would not do.
inline VF4 NegImag(VF4 a) { return {_mm_xor_ps(a.v, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f))}; }
inline VD2 SwapPairs(VD2 a) { return {_mm_shuffle_pd(a.v, a.v, 1)}; }
inline VD2 DupFirst(VD2 a) { return {_mm_unpacklo_pd(a.v, a.v)}; }
inline VD2 NegFirst(VD2 a) { return {_mm_xor_pd(a.v, _mm_setr_pd(-0.0, 0.0))}; }
#if GLARVEX_KERNEL_WIDE
// The 256-bit permutes work inside each 128-bit half, which is enough because a (re, im) pair
// never straddles the halves.
inline VF8 SwapPairs(VF8 a) { return {_mm256_permute_ps(a.v, _MM_SHUFFLE(2, 3, 0, 1))}; }
inline VF8 DupReal(VF8 a) { return {_mm256_permute_ps(a.v, _MM_SHUFFLE(2, 2, 0, 0))}; }
inline VF8 DupImag(VF8 a) { return {_mm256_permute_ps(a.v, _MM_SHUFFLE(3, 3, 1, 1))}; }
inline VF8 NegImag(VF8 a) { return {_mm256_xor_ps(a.v, _mm256_setr_ps(0, -0.0f, 0, -0.0f, 0, -0.0f, 0, -0.0f))}; }
// The mask bits, lowest first, are 1, 0, 1, 0: lanes come from 1, 0, 3, 2.
inline VD4 SwapPairs(VD4 a) { return {_mm256_permute_pd(a.v, 0x5)}; }
inline VD4 DupFirst(VD4 a) { return {_mm256_movedup_pd(a.v)}; }
inline VD4 NegFirst(VD4 a) { return {_mm256_xor_pd(a.v, _mm256_setr_pd(-0.0, 0.0, -0.0, 0.0))}; }
#endif

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MArray_CopyIncreasing_Float)(float* dst, int count, double start, double step) {
  if (count <= 0) return;
  // No source is read, so there is no overlap to test and packs are always allowed.
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    RampAt<P>(i, start, step).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyIncreasing_Float)(float* dst, const float* src, int count, double start,
                                                           double step) {
  if (count <= 0) return;
  const bool apart = Apart(dst, src, count);
  // Elements already written by the wide loop; it stays 0 when that loop is compiled out or the
  // arrays overlap, and the general path below then handles the whole block.
  int done = 0;
#if GLARVEX_KERNEL_WIDE
  if (apart) {
    // The lanes' indices ride along as doubles (whole numbers, so exact) instead of being
    // converted for every pack; each lane's ramp is RampAt's to the bit.
    const VD4 first = VD4::Set(start), slope = VD4::Set(step), eight = VD4::Set(8.0);
    VD4 low = VD4::Index(0), high = VD4::Index(4);
    for (; count - done >= 8; done += 8) {
      const VD4 a = first + low * slope;
      const VD4 b = first + high * slope;
      // _mm256_set_m128 takes the upper half first, so b (elements 4..7) precedes a (elements
      // 0..3).
      const VF8 ramp = {_mm256_set_m128(_mm256_cvtpd_ps(b.v), _mm256_cvtpd_ps(a.v))};
      (ramp * VF8::Load(src + done)).Store(dst + done);
      low = low + eight;
      high = high + eight;
    }
  }
#endif
  // Finishes what the wide loop left. For count 13 with separate arrays, done is 8 and k runs over
  // 0..4.
  MVectorizeFloatBlocks(count - done, apart, [&](auto tag, int k) {
    using P = typename decltype(tag)::Pack;
    // The ramp needs the absolute element index; passing k would restart it at start after the
    // wide loop.
    const int i = done + k;
    (RampAt<P>(i, start, step) * P::Load(src + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyAddIncreasing_Float)(float* dst, const float* src, int count, double start,
                                                              double step) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, Apart(dst, src, count), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    MFma(RampAt<P>(i, start, step), P::Load(src + i), P::Load(dst + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_CombineIncreasing_Float)(float* dst, const float* src0, const float* src1, int count,
                                                          double start0, double step0, double start1, double step1) {
  if (count <= 0) return;
  // One overlapping source is enough to rule out packs for the whole call.
  MVectorizeFloatBlocks(count, Apart(dst, src0, count) && Apart(dst, src1, count), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    // This product is the rounded one and the src1 product is the fused one. Exchanging them could
    // change the last bit in the AVX2 variant.
    const P first = RampAt<P>(i, start0, step0) * P::Load(src0 + i);
    MFma(RampAt<P>(i, start1, step1), P::Load(src1 + i), first).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_Combine_Float)(float* dst, const float* src0, const float* src1, int count,
                                                float gain0, float gain1) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, Apart(dst, src0, count) && Apart(dst, src1, count), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    MFma(P::Load(src1 + i), P::Set(gain1), P::Load(src0 + i) * P::Set(gain0)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_CombineI_Float)(float* dst, const float* src, int count, float gainDst,
                                                 float gainSrc) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, Apart(dst, src, count), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    // The old dst value is loaded and scaled before the store, so updating in place is sound.
    MFma(P::Load(src + i), P::Set(gainSrc), P::Load(dst + i) * P::Set(gainDst)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_CombineByArraysI_Float)(float* dst, const float* src, int count,
                                                         const float* gainsDst, const float* gainsSrc) {
  if (count <= 0) return;
  // The gain arrays are tested as well, since a pack stored to dst could otherwise change gains
  // that later elements have yet to read.
  const bool vectors = Apart(dst, src, count) && Apart(dst, gainsDst, count) && Apart(dst, gainsSrc, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    MFma(P::Load(src + i), P::Load(gainsSrc + i), P::Load(dst + i) * P::Load(gainsDst + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_DryWet_Float)(float* dst, const float* dry, const float* wet, int count,
                                               const float* mix) {
  if (count <= 0) return;
  const bool vectors = Apart(dst, dry, count) && Apart(dst, wet, count) && Apart(dst, mix, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    // dry is loaded once and used both in the difference and as the base. For dry 2, wet 6, mix
    // 0.25 this gives 4·0.25 + 2 = 3. At mix 1 the result can miss wet by a rounding, because the
    // difference was rounded first.
    const P d = P::Load(dry + i);
    MFma(P::Load(wet + i) - d, P::Load(mix + i), d).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyArraysComplexConjugate_Float)(float* dst, const float* a, const float* b,
                                                                       int count) {
  if (count <= 0) return;
  // Each complex number takes two floats, so the overlap test must cover twice count.
  const long floats = 2L * count;
  int i = 0;  // complex index
  // With (ar, ai) and (br, bi) in lane pairs: re = bi·ai + br·ar and im = br·ai + (−bi)·ar are
  // both  swap(b)·dup(ai) + negimag(b)·dup(ar).
  auto step = [&](auto pack) {
    using P = decltype(pack);
    const P va = P::Load(a + 2 * i);
    const P vb = P::Load(b + 2 * i);
    // For a = 1 + 2i and b = 3 + 4i: (4, 3)·(2, 2) + (3, -4)·(1, 1) = (11, 2), which is a·conj(b).
    MFma(SwapPairs(vb), DupImag(va), NegImag(vb) * DupReal(va)).Store(dst + 2 * i);
    i += P::kWidth / 2;
  };
  if (Apart(dst, a, floats) && Apart(dst, b, floats)) {
    // The step lambda advances i itself, by half the float width, hence no increment here.
    for (; count - i >= kFloatWidth / 2;) step(FloatPack<kFloatWidth>{});
    if constexpr (kWide) {
      // At most three numbers remain after the 8-lane packs, so a single 4-lane step suffices.
      // Seven numbers go as 4, 2 and 1.
      if (count - i >= 2) step(VF4{});
    }
  }
  for (; i < count; ++i) {
    // All four parts are read before either store, because dst may be a or b and writing re first
    // would destroy an input of im.
    const F1 ar{a[2 * i]}, ai{a[2 * i + 1]}, br{b[2 * i]}, bi{b[2 * i + 1]};
    const F1 re = MFma(bi, ai, br * ar);
    const F1 im = MFma(br, ai, MNeg(bi * ar));
    dst[2 * i] = re.v;
    dst[2 * i + 1] = im.v;
  }
}

void GLARVEX_KERNEL_ENTRY(MArray_AddAndConvertFloat_Float)(float* dst, const float* src, int count) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, Apart(dst, src, count), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    (P::Load(dst + i) + P::Load(src + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_AddAndConvertDouble_Float)(double* dst, const float* src, int count) {
  if (count <= 0) return;
  // The element sizes differ here, so Apart also passes that on. Widening float to double is
  // exact; only the sum rounds.
  MVectorizeDoubleBlocks(count, Apart(dst, src, count), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    (P::Load(dst + i) + P::LoadFloat(src + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_SubtractAndConvertDouble_Float)(double* dst, const float* src, int count) {
  if (count <= 0) return;
  MVectorizeDoubleBlocks(count, Apart(dst, src, count), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    (P::Load(dst + i) - P::LoadFloat(src + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_CopyIncreasing_Double)(double* dst, int count, double start, double step) {
  if (count <= 0) return;
  MVectorizeDoubleBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    (P::Set(start) + P::Index(i) * P::Set(step)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_Normalize_Double)(double* dst, const double* src, int count) {
  if (count <= 0) return;
  const long values = 2L * count;
  int i = 0;  // vector index
  auto step = [&](auto pack) {
    using P = decltype(pack);
    const P v = P::Load(src + 2 * i);
    const P swapped = SwapPairs(v);
    // The x lane holds y·y + x·x; the same length is then used for both lanes.
    P q = DupFirst(MFma(swapped, swapped, v * v));
    // The floor keeps the square root away from zero. Vectors with a squared length under 1e-10
    // come out shorter than unit length: (1e-6, 0) has q raised to 1e-10 and becomes about (0.1,
    // 0).
    q = MSelect(MCmpLT(q, P::Set(1e-10)), P::Set(1e-10), q);
    (v * (P::Set(1.0) / MSqrt(q))).Store(dst + 2 * i);
    i += P::kWidth / 2;
  };
  if (Apart(dst, src, values)) {
    for (; count - i >= kDoubleWidth / 2;) step(DoublePack<kDoubleWidth>{});
  }
  // Takes the vectors left over from the packs, or all of them when the arrays overlap in a way
  // packs can't handle.
  for (; i < count; ++i) {
    const D1 x{src[2 * i]}, y{src[2 * i + 1]};
    D1 q = MFma(y, y, x * x);
    if (q.v < 1e-10) q.v = 1e-10;
    // Multiplying by one reciprocal mirrors the pack path; dividing x and y by the root directly
    // could round differently. (3, 4) gives q = 25, k = 0.2 and about (0.6, 0.8).
    const D1 k = D1::Set(1.0) / MSqrt(q);
    dst[2 * i] = (x * k).v;
    dst[2 * i + 1] = (y * k).v;
  }
}

void GLARVEX_KERNEL_ENTRY(MArray_Perpendicular_Double)(double* dst, const double* src, int count) {
  if (count <= 0) return;
  const long values = 2L * count;
  int i = 0;
  auto step = [&](auto pack) {
    using P = decltype(pack);
    // The swap must come first, as NegFirst acts on lane 0 of each pair: (3, 4) becomes (4, 3),
    // then (-4, 3).
    NegFirst(SwapPairs(P::Load(src + 2 * i))).Store(dst + 2 * i);
    i += P::kWidth / 2;
  };
  if (Apart(dst, src, values)) {
    for (; count - i >= kDoubleWidth / 2;) step(DoublePack<kDoubleWidth>{});
  }
  for (; i < count; ++i) {
    // Both coordinates are copied out first; in place, storing -y would otherwise overwrite the x
    // still needed.
    const D1 x{src[2 * i]}, y{src[2 * i + 1]};
    dst[2 * i] = MNeg(y).v;
    dst[2 * i + 1] = x.v;
  }
}
