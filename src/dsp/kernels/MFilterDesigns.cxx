// Filter design kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MFilterDesignKernels.h"

namespace GLARVEX_KERNEL_NS {

// The designs of MFilter::InitializeWithMultiplier, written term for term as it writes them
// (the grouping of every sum is the one of the scalar expressions), over a pack of samples.
struct GainDesign {
  double* b0;
  double* fb1;
  double* b1;
  double* fb2;
  double* b2;
  const float* multipliers;
  double alpha;
  double cosOmega;

  template <class P>
  static void Divide(const GainDesign& d, int j, P nb0, P nb1, P nb2, P a0, P a1, P a2) {
    (nb0 / a0).Store(d.b0 + j);
    (nb1 / a0).Store(d.b1 + j);
    (nb2 / a0).Store(d.b2 + j);
    (MNeg(a1) / a0).Store(d.fb1 + j);
    (MNeg(a2) / a0).Store(d.fb2 + j);
  }

  template <class P>
  void Peak(int j) const {
    const P a = P::LoadFloat(multipliers + j);
    const P one = P::Set(1.0), alphaP = P::Set(alpha);
    const P c = P::Set(cosOmega);
    const P minusTwoC = P::Set(-2.0) * c;
    const P up = alphaP * a, down = alphaP / a;
    Divide<P>(*this, j, one + up, minusTwoC, one - up, one + down, minusTwoC, one - down);
  }

  template <class P, bool kHigh>
  void Shelf(int j) const {
    const P a = P::LoadFloat(multipliers + j);
    const P one = P::Set(1.0), two = P::Set(2.0), c = P::Set(cosOmega);
    const P s = two * MSqrt(a) * P::Set(alpha);
    const P plus = a + one, minus = a - one;
    if constexpr (!kHigh) {
      const P top = plus - minus * c;
      const P bottom = plus + minus * c;
      Divide<P>(*this, j, a * (top + s), two * a * (minus - plus * c), a * (top - s), bottom + s,
                P::Set(-2.0) * (minus + plus * c), bottom - s);
    } else {
      const P top = plus + minus * c;
      const P bottom = plus - minus * c;
      Divide<P>(*this, j, a * (top + s), P::Set(-2.0) * a * (minus + plus * c), a * (top - s), bottom + s,
                two * (minus - plus * c), bottom - s);
    }
  }

  template <class P>
  void Step(int type, int j) const {
    if (type == 0) Peak<P>(j);
    else if (type == 2) Shelf<P, false>(j);
    else Shelf<P, true>(j);
  }
};

}  // namespace GLARVEX_KERNEL_NS

bool GLARVEX_KERNEL_ENTRY(MFilterDesign_GainSections_Float)(double* b0, double* fb1, double* b1, double* fb2,
                                                            double* b2, const float* multipliers, int count,
                                                            int type, double alpha, double cosOmega) {
  using namespace GLARVEX_KERNEL_NS;
  if (type != 0 && type != 2 && type != 3) return false;
  const GainDesign d{b0, fb1, b1, fb2, b2, multipliers, alpha, cosOmega};
  int j = 0;
#if GLARVEX_KERNEL_WIDE
  for (; j + 4 <= count; j += 4) d.Step<VD4>(type, j);
#endif
  for (; j + 2 <= count; j += 2) d.Step<VD2>(type, j);
  for (; j < count; ++j) d.Step<D1>(type, j);
  return true;
}
