// Harmonic generator kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MHarmonicKernels.h"

namespace GLARVEX_KERNEL_NS {

// Adds weighted Chebyshev polynomials of the clamped input to a linear term that stays unclamped.
// Even orders are shifted to be 0 at zero input, so silence stays silent: T2 is used as T2 + 1 and
// T4 as T4 − 1.
template <int Order>
struct GLARVEX_KERNEL_PROCESSOR(MHarmonics_Chebyshev) {
  float gain;
  float w[5];

  template <typename P>
  P operator()(P s) const {
    const P x = s * P::Set(gain);
    P y = x * P::Set(w[0]);
    const P c = MMax(MMin(x, P::Set(1.0f)), P::Set(-1.0f));
    const P t = P::Set(2.0f) * c;
    P newer = t * c;
    // Taken before the 1 is subtracted, so this adds 2c², which is T2 + 1.
    y = MFma(newer, P::Set(w[1]), y);
    newer = newer - P::Set(1.0f);
    P older = c;
    for (int k = 3; k <= Order; ++k) {
      // Next is 2c·T(k−1) − T(k−2): at c = 0.5, T2 = −0.5 gives T3 = −1 and T4 = −0.5.
      const P next = t * newer - older;
      older = newer;
      newer = next;
      if (k & 1) y = MFma(newer, P::Set(w[k - 1]), y);
      else y = y + P::Set(w[k - 1]) * (newer - P::Set(1.0f));
    }
    return y;
  }
};

template <int Order>
void RunChebyshev(float* samples, int count, float gain, const float* weights) {
  GLARVEX_KERNEL_PROCESSOR(MHarmonics_Chebyshev)<Order> processor{gain, {}};
  // Reads five weights whatever the order.
  for (int k = 0; k < 5; ++k) processor.w[k] = weights[k];
  MVectorize1to1<float>(processor, samples, samples, count);
}

}  // namespace GLARVEX_KERNEL_NS

void GLARVEX_KERNEL_ENTRY(MHarmonics_Chebyshev_Float)(float* samples, int count, int order, float gain,
                                                      const float* weights) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  switch (order) {
    case 2: RunChebyshev<2>(samples, count, gain, weights); break;
    case 3: RunChebyshev<3>(samples, count, gain, weights); break;
    case 4: RunChebyshev<4>(samples, count, gain, weights); break;
    case 5: RunChebyshev<5>(samples, count, gain, weights); break;
    // Other orders leave the samples untouched.
    default: break;
  }
}
