// Envelope segment kernels (all shapes but Sines); compiled once per variant (see
// MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MEnvelopeKernels.h"
#include "dsp/kernels/MEnvelopeSegments.h"
#include "platform/accelerate/vDSP.h"
#include "platform/cpu/CpuLevel.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// The segment shapes over any pack of T, from the record's fields rounded to T once.
template <typename T>
struct Stairs {
  T startX, startValue, stairsPerX, stairHeight;
  explicit Stairs(const MEnvelopeComputerItemData& data)
      : startX(T(data.stairs.startX)), startValue(T(data.stairs.startValue)),
        stairsPerX(T(data.stairs.stairsPerX)), stairHeight(T(data.stairs.stairHeight)) {}
  template <typename P>
  P operator()(P p) const {
    const P k = MTruncToReal((p - P::Set(startX)) * P::Set(stairsPerX));
    return MFma(k, P::Set(stairHeight), P::Set(startValue));
  }
};

template <typename T>
struct Pulses {
  T startX, firstValue, secondValue, halfPeriodsPerX;
  explicit Pulses(const MEnvelopeComputerItemData& data)
      : startX(T(data.pulses.startX)), firstValue(T(data.pulses.firstValue)),
        secondValue(T(data.pulses.secondValue)), halfPeriodsPerX(T(data.pulses.halfPeriodsPerX)) {}
  template <typename P>
  P operator()(P p) const {
    const P odd = MTruncIsOdd((p - P::Set(startX)) * P::Set(halfPeriodsPerX));
    return MSelect(odd, P::Set(secondValue), P::Set(firstValue));
  }
};

template <typename T>
struct Saw {
  T startX, baseValue, height, teethPerX;
  explicit Saw(const MEnvelopeComputerItemData& data)
      : startX(T(data.saw.startX)), baseValue(T(data.saw.baseValue)), height(T(data.saw.height)),
        teethPerX(T(data.saw.teethPerX)) {}
  template <typename P>
  P operator()(P p) const {
    const P t = (p - P::Set(startX)) * P::Set(teethPerX);
    return MFma(t - MFloor(t), P::Set(height), P::Set(baseValue));
  }
};

template <typename T>
struct Triangles {
  T startX, baseValue, height, periodsPerX;
  explicit Triangles(const MEnvelopeComputerItemData& data)
      : startX(T(data.triangles.startX)), baseValue(T(data.triangles.baseValue)),
        height(T(data.triangles.height)), periodsPerX(T(data.triangles.periodsPerX)) {}
  template <typename P>
  P operator()(P p) const {
    const P t = (p - P::Set(startX)) * P::Set(periodsPerX);
    const P f = t - MFloor(t);
    const P one = P::Set(T(1));
    // 2·f is exact, so fusing it with the − 1 could not change the result anyway.
    const P triangle = one - MAbsOf(P::Set(T(2)) * f - one);
    return MFma(triangle, P::Set(height), P::Set(baseValue));
  }
};

// The Linear shape's value ramp V + i·D, in double.
struct LinearRamp {
  double first, step;
  template <typename D>
  D At(int index) const { return MFma(D::Index(index), D::Set(step), D::Set(first)); }
};

LinearRamp LinearValues(const MEnvelopeComputerItemData& data, double start, double step) {
  const double first = MFma(D1::Set(start), D1::Set(data.linear.slope), D1::Set(data.linear.intercept)).v;
  return {first, step * data.linear.slope};
}

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The level-9 entry's own form of the Linear ramp where the processor and the system offer
// AVX-512F: 16 values a pass, each lane with the very operation of the 8-wide form (one fused
// multiply-add in double, then rounded to float), so the bits stay the AVX2 variant's. Only
// the function with the target attribute touches 512-bit registers, so a processor without
// AVX-512F (or a system that does not save its state) never meets one.
#define GLARVEX_WIDE_RAMP __attribute__((target("avx512f")))

// The ramp's passes of 16, the last one masked to what is left (in place of the narrower
// forms' three): every value. The lanes' indices ride along as doubles (whole numbers, so
// exact).
GLARVEX_WIDE_RAMP __attribute__((noinline)) void LinearRampWide(const LinearRamp& values, float* out, int count) {
  // The masked forms with every lane selected are the plain instructions; their plain
  // intrinsics leave GCC 12 warning about an undefined source operand.
  constexpr __mmask8 kAllLanes = 0xFF;
  const __m512d first = _mm512_set1_pd(values.first), step = _mm512_set1_pd(values.step);
  const __m512d sixteen = _mm512_set1_pd(16.0);
  __m512d low = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), high = _mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15);
  int i = 0;
  for (; count - i >= 16; i += 16) {
    const __m256 a = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), kAllLanes, _mm512_fmadd_pd(low, step, first));
    const __m256 b = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), kAllLanes, _mm512_fmadd_pd(high, step, first));
    _mm256_storeu_ps(out + i, a);
    _mm256_storeu_ps(out + i + 8, b);
    low = _mm512_add_pd(low, sixteen);
    high = _mm512_add_pd(high, sixteen);
  }
  if (i < count)
    MStoreWideRest(out + i, _mm512_fmadd_pd(low, step, first), _mm512_fmadd_pd(high, step, first), count - i);
}
#endif

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

// The four entries of a shape whose GetIncreasing evaluates each position as it goes.
#define GLARVEX_ENVELOPE_STEPPED_SHAPE(Shape)                                                              \
  void GLARVEX_KERNEL_ENTRY(MEnvelope_Item##Shape##_GetIncreasing_Float)(                                  \
      const MEnvelopeComputerItemData& data, float* out, double start, double step, int count) {            \
    MEnvelopeIncreasingFloat(Shape<float>(data), out, start, step, count);                                  \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MEnvelope_Item##Shape##_GetIncreasing_Double)(                                 \
      const MEnvelopeComputerItemData& data, double* out, double start, double step, int count) {           \
    MEnvelopeIncreasingDouble(Shape<double>(data), out, start, step, count);                                \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MEnvelope_Item##Shape##_GetByIndices_Float)(                                   \
      const MEnvelopeComputerItemData& data, float* out, const float* positions, int count) {               \
    MVectorize1to1<float>(Shape<float>(data), out, positions, count);                                       \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MEnvelope_Item##Shape##_GetByIndices_Double)(                                  \
      const MEnvelopeComputerItemData& data, double* out, const double* positions, int count) {             \
    MVectorize1to1<double>(Shape<double>(data), out, positions, count);                                     \
  }

GLARVEX_ENVELOPE_STEPPED_SHAPE(Pulses)
GLARVEX_ENVELOPE_STEPPED_SHAPE(Saw)
GLARVEX_ENVELOPE_STEPPED_SHAPE(Triangles)

GLARVEX_ENVELOPE_FILLED_SHAPE(Stairs)

void GLARVEX_KERNEL_ENTRY(MEnvelope_ItemLinear_GetIncreasing_Float)(const MEnvelopeComputerItemData& data, float* out,
                                                                    double start, double step, int count) {
  if (count <= 0) return;
  const LinearRamp values = LinearValues(data, start, step);
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  if (PlatformAvx512Usable()) {
    LinearRampWide(values, out, count);
    return;
  }
#endif
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    MFloatFromDoubles<P>(i, [&](auto doubles, int index) {
      return values.At<typename decltype(doubles)::Pack>(index);
    }).Store(out + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MEnvelope_ItemLinear_GetIncreasing_Double)(const MEnvelopeComputerItemData& data,
                                                                     double* out, double start, double step,
                                                                     int count) {
  if (count <= 0) return;
  const LinearRamp values = LinearValues(data, start, step);
  MVectorizeDoubleBlocks(count, true, [&](auto tag, int i) {
    values.At<typename decltype(tag)::Pack>(i).Store(out + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MEnvelope_ItemLinear_GetByIndices_Float)(const MEnvelopeComputerItemData& data, float* out,
                                                                   const float* positions, int count) {
  MArray_MultiplyThenAdd_FloatPtr(out, positions, count, float(data.linear.slope), float(data.linear.intercept));
}

void GLARVEX_KERNEL_ENTRY(MEnvelope_ItemLinear_GetByIndices_Double)(const MEnvelopeComputerItemData& data,
                                                                    double* out, const double* positions, int count) {
  MArray_MultiplyThenAdd_DoublePtr(out, positions, count, data.linear.slope, data.linear.intercept);
}
