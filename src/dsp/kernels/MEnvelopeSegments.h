#pragma once
// Helpers shared by the envelope segment and curve kernel sources (.cxx only, after
// MVectorize.h): truncation of packs to 32-bit integers, the absolute value of every pack
// type, the position fill of the two-pass kernels and the evenly spaced position loops.
#include "dsp/kernels/MArrayKernels.h"
#include "platform/accelerate/vDSP.h"

namespace GLARVEX_KERNEL_NS {

// x truncated toward zero to a 32-bit integer, back in x's type; beyond the int32 range
// (and for NaN) the processor's INT32_MIN.
inline F1 MTruncToReal(F1 x) { return {float(_mm_cvttss_si32(_mm_set_ss(x.v)))}; }
inline VF4 MTruncToReal(VF4 x) { return MTruncToFloat(x); }
inline D1 MTruncToReal(D1 x) { return {double(_mm_cvttsd_si32(_mm_set_sd(x.v)))}; }
inline VD2 MTruncToReal(VD2 x) { return {_mm_cvtepi32_pd(_mm_cvttpd_epi32(x.v))}; }

// Lanes whose truncation toward zero (as above) is odd.
inline F1 MTruncIsOdd(F1 x) { return F1::Mask((_mm_cvttss_si32(_mm_set_ss(x.v)) & 1) != 0); }
inline D1 MTruncIsOdd(D1 x) { return D1::Mask((_mm_cvttsd_si32(_mm_set_sd(x.v)) & 1) != 0); }
inline VF4 MTruncIsOdd(VF4 x) {
  const __m128i one = _mm_set1_epi32(1);
  return {_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_cvttps_epi32(x.v), one), one))};
}
inline VD2 MTruncIsOdd(VD2 x) {
  const __m128i one = _mm_set1_epi32(1);
  const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(_mm_cvttpd_epi32(x.v), one), one);
  return {_mm_castsi128_pd(_mm_unpacklo_epi32(odd, odd))};
}

inline F1 MAbsOf(F1 x) { return MAbs(x); }
inline VF4 MAbsOf(VF4 x) { return MAbs(x); }
inline D1 MAbsOf(D1 x) { return {BitsDouble(DoubleBits(x.v) & ~(uint64_t(1) << 63))}; }
inline VD2 MAbsOf(VD2 x) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), x.v)}; }

#if GLARVEX_KERNEL_WIDE
inline VF8 MTruncToReal(VF8 x) { return MTruncToFloat(x); }
inline VD4 MTruncToReal(VD4 x) { return {_mm256_cvtepi32_pd(_mm256_cvttpd_epi32(x.v))}; }
inline VF8 MTruncIsOdd(VF8 x) {
  const __m256i one = _mm256_set1_epi32(1);
  return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_cvttps_epi32(x.v), one), one))};
}
inline VD4 MTruncIsOdd(VD4 x) {
  const __m128i one = _mm_set1_epi32(1);
  const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(_mm256_cvttpd_epi32(x.v), one), one);
  return {_mm256_castsi256_pd(_mm256_cvtepi32_epi64(odd))};
}
inline VF8 MAbsOf(VF8 x) { return MAbs(x); }
inline VD4 MAbsOf(VD4 x) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), x.v)}; }
#endif

// The evenly spaced position start + i·step of the lanes of double pack D from `first` on:
// one product and one sum, fused in the AVX2 builds.
template <typename D>
inline D MEvenPosition(int first, double start, double step) {
  return MFma(D::Index(first), D::Set(step), D::Set(start));
}

// out[i] = shape(position i rounded to float).
template <typename Shape>
inline void MEnvelopeIncreasingFloat(const Shape& shape, float* out, double start, double step, int count) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    const P positions = MFloatFromDoubles<P>(i, [&](auto doubles, int index) {
      return MEvenPosition<typename decltype(doubles)::Pack>(index, start, step);
    });
    shape(positions).Store(out + i);
  });
}

// out[i] = shape(position i).
template <typename Shape>
inline void MEnvelopeIncreasingDouble(const Shape& shape, double* out, double start, double step, int count) {
  if (count <= 0) return;
  MVectorizeDoubleBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    shape(MEvenPosition<P>(i, start, step)).Store(out + i);
  });
}

// The first pass of the two-pass kernels: out[i] = start + i·step through the ramp kernel,
// or start everywhere when the step is below 1e-10 in magnitude or not a number.
inline bool MIsRealStep(double step) { return step >= 1e-10 || step <= -1e-10; }

inline void MEnvelopeFillPositions(float* out, double start, double step, int count) {
  if (MIsRealStep(step)) {
    MArray_CopyIncreasing_FloatPtr(out, count, start, step);
  } else if (count > 0) {
    const float value = float(start);
    vDSP_vfill(&value, out, 1, vDSP_Length(count));
  }
}

inline void MEnvelopeFillPositions(double* out, double start, double step, int count) {
  if (MIsRealStep(step)) {
    MArray_CopyIncreasing_DoublePtr(out, count, start, step);
  } else if (count > 0) {
    vDSP_vfillD(&start, out, 1, vDSP_Length(count));
  }
}

}  // namespace GLARVEX_KERNEL_NS

namespace GLARVEX_KERNEL_NS {

// out[i] = shape(position i) with the positions of MEnvelopeFillPositions: the ramp kernel's
// start + i·step (one product, one sum, never fused, rounded to float) is formed lane by
// lane and evaluated at once instead of being stored and read back; a step that is no
// step evaluates the stored start in place.
template <typename Shape>
inline void MEnvelopeIncreasingFilledFloat(const Shape& shape, float* out, double start, double step, int count) {
  if (count <= 0) return;
  if (!MIsRealStep(step)) {
    MEnvelopeFillPositions(out, start, step, count);
    MVectorize1to1<float>(shape, out, out, count);
    return;
  }
  int done = 0;
#if GLARVEX_KERNEL_WIDE
  // The lanes' indices ride along as doubles (whole numbers, so exact) instead of being
  // converted for every pack.
  const VD4 first = VD4::Set(start), slope = VD4::Set(step), eight = VD4::Set(8.0);
  VD4 low = VD4::Index(0), high = VD4::Index(4);
  for (; count - done >= 8; done += 8) {
    const VD4 a = first + low * slope;
    const VD4 b = first + high * slope;
    shape(VF8{_mm256_set_m128(_mm256_cvtpd_ps(b.v), _mm256_cvtpd_ps(a.v))}).Store(out + done);
    low = low + eight;
    high = high + eight;
  }
#endif
  MVectorizeFloatBlocks(count - done, true, [&](auto tag, int k) {
    using P = typename decltype(tag)::Pack;
    const P positions = MFloatFromDoubles<P>(done + k, [&](auto doubles, int index) {
      using D = typename decltype(doubles)::Pack;
      return D::Set(start) + D::Index(index) * D::Set(step);
    });
    shape(positions).Store(out + done + k);
  });
}

}  // namespace GLARVEX_KERNEL_NS

// The four entries of a shape whose GetIncreasing evaluates exactly the positions of the
// ramp kernel (MArray_CopyIncreasing), as if they had been written into out first.
#define GLARVEX_ENVELOPE_FILLED_SHAPE(Shape)                                                               \
  void GLARVEX_KERNEL_ENTRY(MEnvelope_Item##Shape##_GetIncreasing_Float)(                                  \
      const MEnvelopeComputerItemData& data, float* out, double start, double step, int count) {            \
    MEnvelopeIncreasingFilledFloat(Shape<float>(data), out, start, step, count);                            \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MEnvelope_Item##Shape##_GetIncreasing_Double)(                                 \
      const MEnvelopeComputerItemData& data, double* out, double start, double step, int count) {           \
    MEnvelopeFillPositions(out, start, step, count);                                                        \
    MVectorize1to1<double>(Shape<double>(data), out, out, count);                                           \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MEnvelope_Item##Shape##_GetByIndices_Float)(                                   \
      const MEnvelopeComputerItemData& data, float* out, const float* positions, int count) {               \
    MVectorize1to1<float>(Shape<float>(data), out, positions, count);                                       \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MEnvelope_Item##Shape##_GetByIndices_Double)(                                  \
      const MEnvelopeComputerItemData& data, double* out, const double* positions, int count) {             \
    MVectorize1to1<double>(Shape<double>(data), out, positions, count);                                     \
  }

namespace GLARVEX_KERNEL_NS {

// out[i] = shape(double position i) rounded to float: for curves computed in double; from
// element done on (the ones before written by a caller's wider form).
template <typename Shape>
inline void MEnvelopeIncreasingInDouble(const Shape& shape, float* out, double start, double step, int count,
                                        int done = 0) {
  if (count - done <= 0) return;
#if GLARVEX_KERNEL_WIDE
  {
    // The lanes' indices ride along as doubles (whole numbers, so exact) instead of being
    // converted for every pack; each position is MEvenPosition's to the bit.
    const VD4 first = VD4::Set(start), slope = VD4::Set(step), eight = VD4::Set(8.0);
    VD4 low = VD4::Index(done), high = VD4::Index(done + 4);
    for (; count - done >= 8; done += 8) {
      const VD4 a = shape(MFma(low, slope, first));
      const VD4 b = shape(MFma(high, slope, first));
      VF8{_mm256_set_m128(_mm256_cvtpd_ps(b.v), _mm256_cvtpd_ps(a.v))}.Store(out + done);
      low = low + eight;
      high = high + eight;
    }
  }
#endif
  MVectorizeFloatBlocks(count - done, true, [&](auto tag, int k) {
    using P = typename decltype(tag)::Pack;
    const int i = done + k;
    MFloatFromDoubles<P>(i, [&](auto doubles, int index) {
      return shape(MEvenPosition<typename decltype(doubles)::Pack>(index, start, step));
    }).Store(out + i);
  });
}

// out[i] = shape(positions[i] widened to double) rounded to float; out may be positions.
template <typename Shape>
inline void MEnvelopeByIndicesInDouble(const Shape& shape, float* out, const float* positions, int count) {
  if (count <= 0) return;
  const long bytes = long(sizeof(float)) * count;
  MVectorizeFloatBlocks(count, MSameOrApart(out, bytes, positions, bytes), [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    MFloatFromDoubles<P>(i, [&](auto doubles, int index) {
      return shape(decltype(doubles)::Pack::LoadFloat(positions + index));
    }).Store(out + i);
  });
}

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The last pass of a 16-wide curve form: the values of the lanes' two halves of 8 doubles,
// rounded to float, stored into out[0 .. left - 1] (left 1 to 15) and nothing past them.
__attribute__((target("avx512f"))) inline void MStoreWideRest(float* out, __m512d low, __m512d high, int left) {
  // The masked forms with every lane selected are the plain instructions; their plain
  // intrinsics leave GCC 12 warning about an undefined source operand.
  const __m256 a = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xFF, low);
  const __m256 b = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xFF, high);
  const __m512d zero = _mm512_setzero_pd();
  const __m512d lowHalf = _mm512_mask_insertf64x4(zero, 0xFF, zero, _mm256_castps_pd(a), 0);
  const __m512d both = _mm512_mask_insertf64x4(zero, 0xFF, lowHalf, _mm256_castps_pd(b), 1);
  _mm512_mask_storeu_ps(out, static_cast<__mmask16>(0xFFFFu >> (16 - left)), _mm512_castpd_ps(both));
}
#endif

}  // namespace GLARVEX_KERNEL_NS
