// Polynomial and Bezier curve kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MEnvelopeSegments.h"
#include "dsp/kernels/MInterpolationKernels.h"
#include "platform/cpu/CpuLevel.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// Quadratic over packs of T: the float kernels round the coefficients to float.
template <typename T>
struct Quadratic {
  T c2, c1, c0;
  explicit Quadratic(const MInterpolation::Quadratic& q) : c2(T(q.coeff2)), c1(T(q.coeff1)), c0(T(q.coeff0)) {}
  template <typename P>
  P operator()(P x) const {
    return MFma(MFma(P::Set(c2), x, P::Set(c1)), x, P::Set(c0));
  }
};

struct Bezier {
  const MInterpolation::BezierQuadratic& b;
  template <typename P>
  P operator()(P x) const {
    // A position beyond the curve's x range has no real parameter: it takes the root 0.
    const P radicand = MMax(MFma(P::Set(b.xCoeff2), x, P::Set(b.rootBase)), P::Set(0.0));
    const P t = MFma(MSqrt(radicand), P::Set(b.xCoeff2Inverse), P::Set(b.paramOffset));
    return MFma(MFma(P::Set(b.coeff2), t, P::Set(b.coeff1)), t, P::Set(b.coeff0));
  }
};

struct Cubic {
  const MInterpolation::Cubic& c;
  template <typename P>
  P operator()(P x) const {
    const P inner = MFma(MFma(P::Set(c.coeff3), x, P::Set(c.coeff2)), x, P::Set(c.coeff1));
    return MFma(inner, x, P::Set(c.coeff0));
  }
};

// The fourth-order polynomial at the shifted position u.
template <typename P>
P FourthOrderAt(const MInterpolation::FourthOrder& f, P u) {
  const P low = MFma(P::Set(f.coeff1), u, P::Set(f.coeff0));
  const P u2 = u * u;
  const P high = MFma(P::Set(f.coeff4), u2, MFma(P::Set(f.coeff3), u, P::Set(f.coeff2)));
  return MFma(u2, high, low);
}

// Over shifted positions (GetIncreasing adds the offset to start once).
struct FourthOrderShifted {
  const MInterpolation::FourthOrder& f;
  template <typename P>
  P operator()(P u) const { return FourthOrderAt(f, u); }
};

struct FourthOrder {
  const MInterpolation::FourthOrder& f;
  template <typename P>
  P operator()(P x) const { return FourthOrderAt(f, x + P::Set(f.offset)); }
};

struct DoubleFourthOrder {
  const MInterpolation::DoubleFourthOrder& d;
  template <typename P>
  P operator()(P x) const {
    const P first = FourthOrderAt(d.first, x + P::Set(d.first.offset));
    const P second = FourthOrderAt(d.second, x + P::Set(d.second.offset));
    return MSelect(MCmpLT(x, P::Set(d.split)), first, second);
  }
};

// GetIncreasing of the kinds computed in double: the shared form, with a wider one for the
// fourth order where the level offers it.
template <typename Shape>
void IncreasingInDouble(const Shape& shape, float* out, double start, double step, int count) {
  MEnvelopeIncreasingInDouble(shape, out, start, step, count);
}

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The level-9 entry's own form of the fourth order where the processor and the system offer
// AVX-512F: 16 values a pass, each lane with the very operations of the 8-wide form (the same
// fused steps in double, then rounded to float), so the bits stay the AVX2 variant's. Only
// the function with the target attribute touches 512-bit registers, so a processor without
// AVX-512F (or a system that does not save its state) never meets one.
#define GLARVEX_WIDE_CURVE __attribute__((target("avx512f")))

// FourthOrderAt on 8 doubles.
GLARVEX_WIDE_CURVE inline __m512d WideFourthOrderAt(const MInterpolation::FourthOrder& f, __m512d u) {
  const __m512d low = _mm512_fmadd_pd(_mm512_set1_pd(f.coeff1), u, _mm512_set1_pd(f.coeff0));
  const __m512d u2 = _mm512_mul_pd(u, u);
  const __m512d high =
      _mm512_fmadd_pd(_mm512_set1_pd(f.coeff4), u2, _mm512_fmadd_pd(_mm512_set1_pd(f.coeff3), u, _mm512_set1_pd(f.coeff2)));
  return _mm512_fmadd_pd(u2, high, low);
}

// The passes of 16 from value 0 on at the shifted positions start + i·step, the last one
// masked to what is left: every value.
GLARVEX_WIDE_CURVE __attribute__((noinline)) void FourthOrderIncreasingWide(const MInterpolation::FourthOrder& f,
                                                                           float* out, double start, double step,
                                                                           int count) {
  // The masked form with every lane selected is the plain instruction; its plain intrinsic
  // leaves GCC 12 warning about an undefined source operand.
  constexpr __mmask8 kAllLanes = 0xFF;
  const __m512d first = _mm512_set1_pd(start), slope = _mm512_set1_pd(step), sixteen = _mm512_set1_pd(16.0);
  __m512d low = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), high = _mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15);
  int i = 0;
  for (; count - i >= 16; i += 16) {
    const __m512d a = WideFourthOrderAt(f, _mm512_fmadd_pd(low, slope, first));
    const __m512d b = WideFourthOrderAt(f, _mm512_fmadd_pd(high, slope, first));
    _mm256_storeu_ps(out + i, _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), kAllLanes, a));
    _mm256_storeu_ps(out + i + 8, _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), kAllLanes, b));
    low = _mm512_add_pd(low, sixteen);
    high = _mm512_add_pd(high, sixteen);
  }
  // The last pass masked to what is left, in place of the narrower forms' three.
  if (i < count)
    MStoreWideRest(out + i, WideFourthOrderAt(f, _mm512_fmadd_pd(low, slope, first)),
                   WideFourthOrderAt(f, _mm512_fmadd_pd(high, slope, first)), count - i);
}
#endif

void IncreasingInDouble(const FourthOrderShifted& shape, float* out, double start, double step, int count) {
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  if (count > 0 && PlatformAvx512Usable()) {
    FourthOrderIncreasingWide(shape.f, out, start, step, count);
    return;
  }
#endif
  MEnvelopeIncreasingInDouble(shape, out, start, step, count);
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

// ---- Quadratic: the float kernels compute in float ----

void GLARVEX_KERNEL_ENTRY(MInterpolation_Quadratic_GetIncreasing_Float)(const MInterpolation::Quadratic& curve,
                                                                         float* out, double start, double step,
                                                                         int count) {
  MEnvelopeIncreasingFloat(Quadratic<float>(curve), out, start, step, count);
}

void GLARVEX_KERNEL_ENTRY(MInterpolation_Quadratic_GetIncreasing_Double)(const MInterpolation::Quadratic& curve,
                                                                          double* out, double start, double step,
                                                                          int count) {
  MEnvelopeIncreasingDouble(Quadratic<double>(curve), out, start, step, count);
}

void GLARVEX_KERNEL_ENTRY(MInterpolation_Quadratic_GetByIndices_Float)(const MInterpolation::Quadratic& curve,
                                                                        float* out, const float* positions,
                                                                        int count) {
  MVectorize1to1<float>(Quadratic<float>(curve), out, positions, count);
}

void GLARVEX_KERNEL_ENTRY(MInterpolation_Quadratic_GetByIndices_Double)(const MInterpolation::Quadratic& curve,
                                                                         double* out, const double* positions,
                                                                         int count) {
  MVectorize1to1<double>(Quadratic<double>(curve), out, positions, count);
}

// ---- the kinds computed in double ----

#define GLARVEX_INTERPOLATION_IN_DOUBLE(Kind, makeShape, makeIncreasingShape, increasingStart)              \
  void GLARVEX_KERNEL_ENTRY(MInterpolation_##Kind##_GetIncreasing_Float)(                                   \
      const MInterpolation::Kind& curve, float* out, double start, double step, int count) {                \
    IncreasingInDouble(makeIncreasingShape, out, increasingStart, step, count);                             \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MInterpolation_##Kind##_GetIncreasing_Double)(                                  \
      const MInterpolation::Kind& curve, double* out, double start, double step, int count) {               \
    MEnvelopeIncreasingDouble(makeIncreasingShape, out, increasingStart, step, count);                      \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MInterpolation_##Kind##_GetByIndices_Float)(                                    \
      const MInterpolation::Kind& curve, float* out, const float* positions, int count) {                   \
    MEnvelopeByIndicesInDouble(makeShape, out, positions, count);                                           \
  }                                                                                                         \
  void GLARVEX_KERNEL_ENTRY(MInterpolation_##Kind##_GetByIndices_Double)(                                   \
      const MInterpolation::Kind& curve, double* out, const double* positions, int count) {                 \
    MVectorize1to1<double>(makeShape, out, positions, count);                                               \
  }

GLARVEX_INTERPOLATION_IN_DOUBLE(BezierQuadratic, Bezier{curve}, Bezier{curve}, start)
GLARVEX_INTERPOLATION_IN_DOUBLE(Cubic, Cubic{curve}, Cubic{curve}, start)
// The offset joins start once, so the positions step through u directly.
GLARVEX_INTERPOLATION_IN_DOUBLE(FourthOrder, FourthOrder{curve}, FourthOrderShifted{curve}, start + curve.offset)

void GLARVEX_KERNEL_ENTRY(MInterpolation_DoubleFourthOrder_GetByIndices_Float)(
    const MInterpolation::DoubleFourthOrder& curve, float* out, const float* positions, int count) {
  MEnvelopeByIndicesInDouble(DoubleFourthOrder{curve}, out, positions, count);
}

void GLARVEX_KERNEL_ENTRY(MInterpolation_DoubleFourthOrder_GetByIndices_Double)(
    const MInterpolation::DoubleFourthOrder& curve, double* out, const double* positions, int count) {
  MVectorize1to1<double>(DoubleFourthOrder{curve}, out, positions, count);
}
