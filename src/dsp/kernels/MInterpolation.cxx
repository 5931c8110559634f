// Polynomial and Bezier curve kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MEnvelopeSegments.h"
#include "dsp/kernels/MInterpolationKernels.h"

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
    MEnvelopeIncreasingInDouble(makeIncreasingShape, out, increasingStart, step, count);                    \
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
