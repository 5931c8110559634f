// Pulse-width transforms of the oscillator kernels; compiled once per variant (see
// MKernelDispatch.h). Each maps (position, amount) to a new position, then reads the table
// there in place.
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MOscFrame.h"

using namespace GLARVEX_KERNEL_NS;

namespace GLARVEX_KERNEL_NS {

// The pulse-width rule of the phase (see osc::PulseWidthRule).
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_PWM) {
  template <typename P>
  P operator()(P p, P a) const { return osc::PulseWidthRule(p, a); }
};

// The smooth power rule of the phase (see osc::SmoothPowerRule).
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_PWMSmooth) {
  template <typename P>
  P operator()(P p, P a) const { return osc::SmoothPowerRule(p, a); }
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

}  // namespace GLARVEX_KERNEL_NS

GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_PWM)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_PWMSmooth)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_PWMPadded)
