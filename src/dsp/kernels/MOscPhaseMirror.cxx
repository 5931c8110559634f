// Phase and mirror transforms of the oscillator kernels; compiled once per variant (see
// MKernelDispatch.h). Each maps (phase, amount) to a new position, then reads the table there
// in place.
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MOscFrame.h"

namespace GLARVEX_KERNEL_NS {

// p + a: the wave starts a periods into the table (the read-out wraps positions beyond 1).
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_Phase) {
  template <typename P>
  P operator()(P p, P a) const { return p + a; }
};

// w = 0.98·a + 0.01; p/w below w, (p − 1)/(1 − w) + 1 from w on: the table twice per period.
// Lanes divide through the refined reciprocal; single samples exactly, with the divisor
// written as 0.99 − 0.98·a.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_MirrorDouble) {
  template <typename P>
  P operator()(P p, P a) const {
    if constexpr (P::kWidth == 1) {
      const float g = a.v * 0.98f;
      const float w = g + 0.01f;
      if (p.v < w) return {p.v / w};
      return {(p.v - 1.0f) / (0.99f - g) + 1.0f};
    } else {
      const P w = MFma(a, P::Set(0.98f), P::Set(0.01f));
      const P one = P::Set(1.0f);
      return MSelect(MCmpLT(p, w), MOscRefinedQuotient(p, w), MOscRefinedQuotientPlus(p - one, one - w, one));
    }
  }
};

// m = |2p − 1| (1 at the period's ends, 0 in its middle) through the pulse-width rule: the
// table backwards over the first half of the period and forwards over the second.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_MirrorPWM) {
  template <typename P>
  P operator()(P p, P a) const {
    return osc::PulseWidthRule(MAbs(MFma(p, P::Set(2.0f), P::Set(-1.0f))), a);
  }
};

// m = |2p − 1| through the smooth power rule, limited above at 1.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_MirrorSmooth) {
  template <typename P>
  P operator()(P p, P a) const {
    const P y = osc::SmoothPowerRule(MAbs(MFma(p, P::Set(2.0f), P::Set(-1.0f))), a);
    return MMin(P::Set(1.0f), y);  // a NaN stays
  }
};

}  // namespace GLARVEX_KERNEL_NS

GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_Phase)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_MirrorDouble)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_MirrorPWM)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_MirrorSmooth)
