// Sync transforms of the oscillator kernels; compiled once per variant (see MKernelDispatch.h).
// The table plays 1 + 15·a times per period (at constant speed, or accelerating), optionally
// under a window of the phase; SyncAM multiplies the plain wave by a sine of that many cycles.
#include "dsp/kernels/MVectorize.h"

#include <cassert>

#include "dsp/kernels/MOscFrame.h"
#include "dsp/kernels/MVecSin.h"

namespace GLARVEX_KERNEL_NS {

// p·(1 + 15·a): the Default build rounds (15·a + 1)·p step by step, the AVX2 builds fuse
// (15·a)·p + p.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_Sync) {
  template <typename P>
  P operator()(P p, P a) const {
    if constexpr (kWide) return MFma(a * P::Set(15.0f), p, p);
    else return (a * P::Set(15.0f) + P::Set(1.0f)) * p;
  }
};

// p + 15·a·p²: the rate rises from 1 at the period's start to 1 + 30·a at its end.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_ASync) {
  template <typename P>
  P operator()(P p, P a) const { return MFma(a * P::Set(15.0f) * p, p, p); }
};

namespace osc {
namespace {

// The cosine and sine of pack lanes: the AVX2 builds evaluate the polynomials, the Default
// lanes call the library.
template <typename P>
P LaneCos(P x) {
  if constexpr (kWide) return MVecCos(x);
  else return EachLane(x, [](float v) { return cosf(v); });
}
template <typename P>
P LaneSin(P x) {
  if constexpr (kWide) return MVecSin(x);
  else return EachLane(x, [](float v) { return sinf(v); });
}

// 0.5 − 0.5·c: fused in the AVX2 builds (MFma), multiplied then subtracted in the Default one.
template <typename P>
P RaisedCosine(P c) { return MFma(c, P::Set(-0.5f), P::Set(0.5f)); }
inline float RaisedCosineSample(double c) { return float(MFma(D1{c}, D1{-0.5}, D1{0.5}).v); }

// Flat-topped window (cosine tapers of a quarter period at both ends, 1 between 0.25 and
// 0.75 inclusive; NaN phases get 1) times the value read.
struct FlatWindow {
  template <typename P>
  P operator()(P v, P p, P) const {
    if constexpr (P::kWidth == 1) {
      double c;
      if (p.v < 0.25f) c = cos(double(p.v) * 12.566370614359172);
      else if (p.v > 0.75f) c = cos(MFma(D1{double(p.v)}, D1{12.566370614359172}, D1{-6.283185307179586}).v);
      else return v;
      return {v.v * RaisedCosineSample(c)};
    } else {
      const P half = P::Set(0.5f);
      const P taper = MCmpLT(P::Set(0.25f), MAbs(p - half));
      if (MMaskBits(taper) == 0) return v;
      const P shifted = MSelect(MCmpLT(p, half), p, p - half);
      const P w = RaisedCosine(LaneCos(shifted * P::Set(12.566371f)));
      return MSelect(taper, v * w, v);
    }
  }
};

// Hann window over the whole period times the value read.
struct FullWindow {
  template <typename P>
  P operator()(P v, P p, P) const {
    if constexpr (P::kWidth == 1) return {v.v * RaisedCosineSample(cos(double(p.v) * 6.283185307179586))};
    else return v * RaisedCosine(LaneCos(p * P::Set(6.2831855f)));
  }
};

}  // namespace
}  // namespace osc

// sin(2π·p·(1 + 15·a)) times the value read; the angle from p·2π in single precision. The
// AVX2 lanes evaluate the polynomial sine, single samples and the Default lanes the library.
struct GLARVEX_KERNEL_PROCESSOR(MOscTransform_SyncAM) {
  template <typename P>
  P operator()(P v, P p, P a) const {
    const P turn = p * P::Set(6.2831855f);
    P angle;
    if constexpr (kWide) angle = MFma(turn, a * P::Set(15.0f), turn);
    else angle = (a * P::Set(15.0f) + P::Set(1.0f)) * turn;
    if constexpr (P::kWidth == 1) return {v.v * sinf(angle.v)};
    else return v * osc::LaneSin(angle);
  }
};

namespace osc {
namespace {

// Positions through the processor, the read-out in place, then the window of the phase.
template <typename Positions, typename Window>
void WindowedTransform(const MOscillatorInterpolator& interpolator, float* out, const float* phases,
                       const float* amounts, int shift, int count, char cubic) {
  if (count <= 0) return;
  assert(Apart(out, phases, count) && "the window reads the phases after out is written");
  TransformPositions<Positions>(interpolator, out, phases, amounts, shift, count, cubic);
  UpdateWithAmounts(Window{}, out, phases, phases, 0, 0, count);  // no amount: phases stand in
}

}  // namespace
}  // namespace osc
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_Sync)
GLARVEX_MOSC_POSITION_TRANSFORM(MOscTransform_ASync)

#define GLARVEX_MOSC_WINDOWED_TRANSFORM(name, positions, window)                                                 \
  void GLARVEX_KERNEL_ENTRY(name)(const MOscillatorInterpolator& interpolator, float* out, const float* phases, \
                                  const float* amounts, int shift, int count, char cubic) {                  \
    osc::WindowedTransform<GLARVEX_KERNEL_PROCESSOR(positions), osc::window>(interpolator, out, phases, amounts, \
                                                                             shift, count, cubic);            \
  }

GLARVEX_MOSC_WINDOWED_TRANSFORM(MOscTransform_SyncWindow, MOscTransform_Sync, FlatWindow)
GLARVEX_MOSC_WINDOWED_TRANSFORM(MOscTransform_SyncWindowFull, MOscTransform_Sync, FullWindow)
GLARVEX_MOSC_WINDOWED_TRANSFORM(MOscTransform_ASyncWindow, MOscTransform_ASync, FlatWindow)
GLARVEX_MOSC_WINDOWED_TRANSFORM(MOscTransform_ASyncWindowFull, MOscTransform_ASync, FullWindow)

void GLARVEX_KERNEL_ENTRY(MOscTransform_SyncAM)(const MOscillatorInterpolator& interpolator, float* out,
                                                const float* phases, const float* amounts, int shift, int count,
                                                char cubic) {
  if (count <= 0) return;
  assert(osc::Apart(out, phases, count) && "the sine reads the phases after out is written");
  osc::ReadOut(interpolator, out, phases, count, cubic);
  osc::UpdateWithAmounts(GLARVEX_KERNEL_PROCESSOR(MOscTransform_SyncAM){}, out, phases, amounts, 0, shift & 31, count);
}
