// Pulse-width transforms of the oscillator kernels; compiled once per variant (see
// MKernelDispatch.h). Each maps (position, amount) to a new position, then reads the table
// there in place.
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MOscFrame.h"

using namespace GLARVEX_KERNEL_NS;

namespace GLARVEX_KERNEL_NS {

// w = 0.98·a + 0.01. Lanes: 0.5·p/w up to w, 0.5 + 0.5·(p − w)/(1 − w) above, both through
// the refined reciprocal. Single samples divide exactly, with the divisor written as
// 0.99 − 0.98·a; both forms give the same float at the amounts 0, 0.25, 0.5, 0.75 and 1.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_PWM) {
  template <typename P>
  P operator()(P p, P a) const {
    if constexpr (P::kWidth == 1) {
      const float g = a.v * 0.98f;
      const float w = g + 0.01f;
      if (w >= p.v) return {(0.5f * p.v) / w};
      return {((p.v - w) * 0.5f) / (0.99f - g) + 0.5f};
    } else {
      const P w = MFma(a, P::Set(0.98f), P::Set(0.01f));
      const P half = P::Set(0.5f);
      const P first = MOscRefinedQuotient(p * half, w);
      const P second = MOscRefinedQuotientPlus((p - w) * half, P::Set(1.0f) - w, half);
      return MSelect(MCmpLE(p, w), first, second);
    }
  }
};

// k = 2^(3m), m = |2a − 1|; p^k for a >= 0.5, 1 − (1 − p)^k (0 below 0) otherwise. Single
// samples and the Default lanes call the library; the AVX2 lanes use the vector power and
// keep a NaN of the lower branch.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_PWMSmooth) {
  static float Sample(float p, float a) {
    if (a < 0.5f) {
      const float y = 1.0f - powf(1.0f - p, exp2f(3.0f - a * 6.0f));
      return y >= 0.0f ? y : 0.0f;
    }
    return powf(p, exp2f(a * 6.0f - 3.0f));
  }

  template <typename P>
  P operator()(P p, P a) const {
    if constexpr (P::kWidth == 1) {
      return {Sample(p.v, a.v)};
    }
#if GLARVEX_KERNEL_WIDE
    else {
      const P one = P::Set(1.0f);
      const P upper = MCmpGE(a, P::Set(0.5f));
      const P twoA = a + a;
      const P m = MSelect(upper, twoA - one, one - twoA);
      const P k = MOscVecExpWhole(m * P::Set(2.0794415f), vec_log_exp::Traits<P>::Round(m * P::Set(3.0f)));
      const P power = MOscVecPow(MSelect(upper, p, one - p), k);
      const P lower = one - power;
      return MSelect(upper, power, MSelect(MCmpLT(lower, P::Set(0.0f)), P::Set(0.0f), lower));
    }
#else
    else {
      alignas(16) float ps[4], as[4];
      p.Store(ps);
      a.Store(as);
      for (int lane = 0; lane < 4; ++lane) {
        const float ak = as[lane];
        const float m = 0.5f <= ak ? (ak + ak) - 1.0f : 1.0f - (ak + ak);
        const float k = exp2f(m * 3.0f);
        if (0.5f <= ak) {
          ps[lane] = powf(ps[lane], k);
        } else {
          const float y = 1.0f - powf(1.0f - ps[lane], k);
          ps[lane] = y >= 0.0f ? y : 0.0f;
        }
      }
      return P::Load(ps);
    }
#endif
  }
};

// w = 0.99·a + 0.01 (fused in every AVX2 step); p/w up to w, 0 above (point 0 holds).
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_PWMPadded) {
  template <typename P>
  P operator()(P p, P a) const {
    const P w = MFma(a, P::Set(0.99f), P::Set(0.01f));
    if constexpr (P::kWidth == 1) {
      return {p.v <= w.v ? p.v / w.v : 0.0f};
    } else {
      return MSelect(MCmpLE(p, w), MOscRefinedQuotient(p, w), P::Set(0.0f));
    }
  }
};

namespace {

// Step 1 through the processor (amounts[i >> (shift & 31)]), step 2 the in-place read-out.
template <typename Processor>
void TransformPositions(const MOscillatorInterpolator& interpolator, float* out, const float* phases,
                        const float* amounts, int shift, int count, char cubic) {
  if (count <= 0) return;
  MVectorize2Sto1(Processor{}, out, phases, amounts, 0, shift & 31, count);
  osc::ReadOutInPlace(interpolator, out, count, cubic);
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

#define GLARVEX_MOSC_POSITION_TRANSFORM(name)                                                                 \
  void GLARVEX_KERNEL_ENTRY(name)(const MOscillatorInterpolator& interpolator, float* out, const float* phases, \
                                  const float* amounts, int shift, int count, char cubic) {                  \
    TransformPositions<GLARVEX_KERNEL_PROCESSOR(name)>(interpolator, out, phases, amounts, shift, count, cubic); \
  }

GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_PWM)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_PWMSmooth)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_PWMPadded)
