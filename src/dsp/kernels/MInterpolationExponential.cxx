// Power-law curve kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MEnvelopeSegments.h"
#include "dsp/kernels/MInterpolationKernels.h"
#include "dsp/kernels/MVecLogExp.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// a^p for a >= 0: the library for single elements (and every lane of the Default build),
// exp(p·log a) approximated in the vector packs of the AVX2 builds.
inline F1 Power(F1 a, float p) { return {powf(a.v, p)}; }
inline D1 Power(D1 a, double p) { return {pow(a.v, p)}; }
template <typename P, typename T>
P Power(P a, T p) {
#if GLARVEX_KERNEL_WIDE
  return MVecExp(P::Set(p) * MVecLog(a));
#else
  alignas(16) T lanes[P::kWidth];
  a.Store(lanes);
  for (T& lane : lanes) {
    if constexpr (sizeof(T) == sizeof(float)) lane = powf(lane, p);
    else lane = pow(lane, p);
  }
  return P::Load(lanes);
#endif
}

// base + range·(1 − max(1 − u^P, 0)^Q) with u = max((x + offset)·scale, 0), over packs of T.
// Clamping u at 0 gives every position before the start the start value in every path;
// otherwise the library would turn its NaN into base + range and the approximation keep it.
template <typename T>
struct Exponential {
  T offset, scale, base, range, exponent, inverseExponent;
  explicit Exponential(const MInterpolation::Exponential& e)
      : offset(T(e.offset)), scale(T(e.scale)), base(T(e.base)), range(T(e.range)), exponent(T(e.exponent)),
        inverseExponent(T(e.inverseExponent)) {}
  template <typename P>
  P operator()(P x) const {
    // MMax(a, 0) is 0 for a NaN a: a NaN position or power counts as 0 too.
    const P zero = P::Set(T(0));
    const P one = P::Set(T(1));
    const P u = MMax((x + P::Set(offset)) * P::Set(scale), zero);
    const P v = MMax(one - Power(u, exponent), zero);
    return MFma(one - Power(v, inverseExponent), P::Set(range), P::Set(base));
  }
};

// The piece of a two-piece curve for one position, computed in double.
double DoubleExponentialAt(const Exponential<double>& first, const Exponential<double>& second, double split,
                           double x) {
  return x < split ? first(D1::Set(x)).v : second(D1::Set(x)).v;
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MInterpolation_Exponential_GetIncreasing_Float)(const MInterpolation::Exponential& curve,
                                                                           float* out, double start, double step,
                                                                           int count) {
  if (count <= 0) return;
  MEnvelopeFillPositions(out, start, step, count);
  MVectorize1to1<float>(Exponential<float>(curve), out, out, count);
}

void GLARVEX_KERNEL_ENTRY(MInterpolation_Exponential_GetIncreasing_Double)(const MInterpolation::Exponential& curve,
                                                                            double* out, double start, double step,
                                                                            int count) {
  if (count <= 0) return;
  MEnvelopeFillPositions(out, start, step, count);
  MVectorize1to1<double>(Exponential<double>(curve), out, out, count);
}

void GLARVEX_KERNEL_ENTRY(MInterpolation_Exponential_GetByIndices_Float)(const MInterpolation::Exponential& curve,
                                                                          float* out, const float* positions,
                                                                          int count) {
  MVectorize1to1<float>(Exponential<float>(curve), out, positions, count);
}

void GLARVEX_KERNEL_ENTRY(MInterpolation_Exponential_GetByIndices_Double)(const MInterpolation::Exponential& curve,
                                                                           double* out, const double* positions,
                                                                           int count) {
  MVectorize1to1<double>(Exponential<double>(curve), out, positions, count);
}

// The two-piece kernels call the library power function for every element, so they work
// one element at a time (reading each position before writing its output).
void GLARVEX_KERNEL_ENTRY(MInterpolation_DoubleExponential_GetByIndices_Float)(
    const MInterpolation::DoubleExponential& curve, float* out, const float* positions, int count) {
  const Exponential<double> first(curve.first), second(curve.second);
  for (int i = 0; i < count; ++i) out[i] = float(DoubleExponentialAt(first, second, curve.split, positions[i]));
}

void GLARVEX_KERNEL_ENTRY(MInterpolation_DoubleExponential_GetByIndices_Double)(
    const MInterpolation::DoubleExponential& curve, double* out, const double* positions, int count) {
  const Exponential<double> first(curve.first), second(curve.second);
  for (int i = 0; i < count; ++i) out[i] = DoubleExponentialAt(first, second, curve.split, positions[i]);
}
