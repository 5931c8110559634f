#pragma once
// The frame shared by the saturation curves' kernels: fold, the plain kernels' per-element
// core, and the two entry templates (plain and anti-aliased). Included only by kernel family
// sources (.cxx) after dsp/kernels/MVectorize.h; see MSaturationKernels.h for what the
// kernels compute.
//
// A curve source defines, inside GLARVEX_KERNEL_NS, its processor
// GLARVEX_SATURATION_PROCESSOR(Shape) with Plain, Knee and KneeFolded (below), and a
// specialisation SaturationAAShape<&MSaturationBase::ProcessShapeAA> with K, Integral and
// Curve; then GLARVEX_SATURATION_INSTANTIATE(Shape) at file scope emits its nine kernels.
#include "dsp/kernels/MSaturationKernels.h"

#define GLARVEX_SATURATION_CORE GLARVEX_KERNEL_PASTE(MSaturationProcessSamples_Core, GLARVEX_KERNEL_SUFFIX)

namespace GLARVEX_KERNEL_NS {

// ---- pack helpers of the saturation curves ----

inline F1 MTruncTowardZero(F1 v) { return {float(MTruncInt(v))}; }
inline VF4 MTruncTowardZero(VF4 v) { return MTruncToFloat(v); }
inline VF4 MRcpEstimate(VF4 v) { return {_mm_rcp_ps(v.v)}; }
#if GLARVEX_KERNEL_WIDE
inline VF8 MTruncTowardZero(VF8 v) { return MTruncToFloat(v); }
inline VF8 MRcpEstimate(VF8 v) { return {_mm256_rcp_ps(v.v)}; }
#endif

// numerator/denominator. Packs: the reciprocal estimate refined by one Newton–Raphson step of
// the quotient, q0 − e·(d·q0 − n) (fused in the AVX2 builds); single samples divide exactly.
template <typename P>
inline P MRefinedQuotient(P numerator, P denominator) {
  if constexpr (P::kWidth == 1) {
    return numerator / denominator;
  } else {
    const P e = MRcpEstimate(denominator);
    const P q0 = numerator * e;
    if constexpr (kWide) return MFma(MNeg(e), MFma(denominator, q0, MNeg(numerator)), q0);
    return q0 + e * (numerator - denominator * q0);
  }
}

// The whole part of v. From 2^23 on every float is whole, and the 32-bit truncation would
// overflow from 2^31 on, so large magnitudes pass unchanged.
template <typename P>
inline P WholePart(P v) {
  return MSelect(MCmpLT(MAbs(v), P::Set(8388608.0f)), MTruncTowardZero(v), v);
}

// Triangle fold of period 2 onto [0, 1] for v >= 0; v <= 1 comes back unchanged. The parity
// of the whole part is read from its half, so it stays right for every finite v.
template <typename P>
inline P Fold(P v) {
  const P whole = WholePart(v);
  const P rest = v - whole;
  const P half = whole * P::Set(0.5f);
  const P odd = MCmpLT(WholePart(half), half);
  return MSelect(odd, P::Set(1.0f) - rest, rest);
}

// (1 − L)·k: fused in the AVX2 builds as k − k·L.
inline float OneMinusLTimes(float k, float linearRange) {
  if constexpr (kWide) return MFma(F1{-k}, F1{linearRange}, F1{k}).v;
  return (1.0f - linearRange) * k;
}

// t·(1 − L) of the single-sample fold: fused in the AVX2 builds as t − t·L.
inline F1 TimesOneMinusL(F1 t, float linearRange) {
  if constexpr (kWide) return MFma(MNeg(t), F1{linearRange}, t);
  return t * F1{1.0f - linearRange};
}

// A processor gives the shaped magnitude in three forms, in the grouping of its curve:
//   Plain(z)      n·s·f(k·z)          (no linear range; z = a or fold(a))
//   Knee(t)       n·(s·f(k·t) + L)    (linear range; t = a − L, or its fold on single samples)
//   KneeFolded(v) the same for t = v·(1 − L), v = fold((a − L)·foldScale), on packs
// Single samples come as F1, packs as VF4 or VF8.

// The processor of a curve s·f(k·z) with a transcendental f (sine, tangent, arctangent).
// Function gives f as Library(float) and, in the AVX2 builds, Vector(pack): packs take the
// inline approximation there and the library per lane in the Default build; single samples
// always take the library.
template <typename Function>
struct ScaledCurveProcessor {
  template <typename P>
  static P Curve(P u) {
    if constexpr (P::kWidth == 1) {
      return {Function::Library(u.v)};
    } else if constexpr (kWide) {
      return Function::Vector(u);
    } else {
      alignas(16) float lanes[4];
      u.Store(lanes);
      for (float& lane : lanes) lane = Function::Library(lane);
      return P::Load(lanes);
    }
  }
  // Packs multiply by the product n·s formed once; single samples by s, then by n.
  template <typename P>
  static P Plain(P z, const MSaturationBase& f) {
    const P value = Curve(P::Set(f.inScale) * z);
    if constexpr (P::kWidth == 1) return (value * P::Set(f.outScale)) * P::Set(f.gain);
    return value * P::Set(f.gain * f.outScale);
  }
  template <typename P>
  static P Knee(P t, const MSaturationBase& f) {
    return KneeAt(P::Set(f.inScale) * t, f);
  }
  template <typename P>
  static P KneeFolded(P v, const MSaturationBase& f) {
    return KneeAt(v * P::Set(OneMinusLTimes(f.inScale, f.linearRange)), f);
  }
  template <typename P>
  static P KneeAt(P u, const MSaturationBase& f) {
    return MFma(P::Set(f.outScale), Curve(u), P::Set(f.linearRange)) * P::Set(f.gain);
  }
};

// The first n (1 to 4) values into a pack, the other lanes 0, and back: loaded and stored
// whole, two at a time or one at a time, never through a copy in memory (which would stall
// the load of the pack on the stores of the single values).
inline __m128 LoadPair(const float* p) {
  double pair;
  __builtin_memcpy(&pair, p, sizeof pair);
  return _mm_castpd_ps(_mm_set_sd(pair));
}
inline VF4 LoadLanes(const float* p, int n) {
  switch (n) {
    case 1: return {_mm_load_ss(p)};
    case 2: return {LoadPair(p)};
    case 3: return {_mm_movelh_ps(LoadPair(p), _mm_load_ss(p + 2))};
    default: return VF4::Load(p);
  }
}
inline void StoreLanes(VF4 v, float* p, int n) {
  switch (n) {
    case 1: _mm_store_ss(p, v.v); return;
    case 2: _mm_storel_pi(reinterpret_cast<__m64*>(p), v.v); return;
    case 3:
      _mm_storel_pi(reinterpret_cast<__m64*>(p), v.v);
      _mm_store_ss(p + 2, _mm_movehl_ps(v.v, v.v));
      return;
    default: v.Store(p);
  }
}

// ---- the plain kernels' per-element operation ----
// A: linear range, B: fold instead of clip, C: even term. Holds the stage's fields from mix
// to foldScale as they were when the kernel started.
template <int A, int B, int C, typename Processor>
struct GLARVEX_SATURATION_CORE {
  MSaturationBase fields;
  float keep;  // 1 − mix

  explicit GLARVEX_SATURATION_CORE(const MSaturationBase& sat) : fields(sat), keep(1.0f - sat.mix) {}

  template <typename P>
  P Magnitude(P x) const {
    const MSaturationBase& f = fields;
    const P a = MAbs(x);
    const P one = P::Set(1.0f);
    if constexpr (P::kWidth == 1) {
      const float av = a.v;
      if constexpr (A) {
        if (av < f.linearRange) return P::Set(f.gain) * a;
        if constexpr (!B) {
          if (av >= 1.0f) return P::Set(f.clipValue);
          return Processor::Knee(a - P::Set(f.linearRange), f);
        } else {
          P t = a - P::Set(f.linearRange);
          if (av > 1.0f) t = TimesOneMinusL(Fold(t * P::Set(f.foldScale)), f.linearRange);
          return Processor::Knee(t, f);
        }
      } else if constexpr (!B) {
        if (av >= 1.0f) return P::Set(f.clipValue);
        return Processor::Plain(a, f);
      } else {
        return Processor::Plain(av > 1.0f ? Fold(a) : a, f);
      }
    } else {
      if constexpr (A) {
        const P lin = P::Set(f.linearRange);
        const P below = MCmpLT(a, lin);
        P curve;
        if constexpr (!B) {
          curve = MSelect(MCmpGE(a, one), P::Set(f.clipValue), Processor::Knee(a - lin, f));
        } else {
          curve = Processor::KneeFolded(Fold((a - lin) * P::Set(f.foldScale)), f);
        }
        return MSelect(below, P::Set(f.gain) * a, curve);
      } else if constexpr (!B) {
        return MSelect(MCmpGE(a, one), P::Set(f.clipValue), Processor::Plain(a, f));
      } else {
        return Processor::Plain(Fold(a), f);
      }
    }
  }

  template <typename P>
  P operator()(P x) const {
    const P m = Magnitude(x);
    const P y = MSelect(MCmpLT(x, P::Set(0.0f)), MNeg(m), m);
    const P d = y - x;
    const P mix = P::Set(fields.mix);
    if constexpr (P::kWidth == 1) {
      if constexpr (C) {
        const P h = MMin(MAbs(y), MAbs(d));
        return MFma(MFma(h * h, P::Set(fields.evenAmount), d), mix, x);
      }
      return MFma(d, mix, x);
    } else {
      const P dry = P::Set(keep) * x;
      if constexpr (C) {
        const P h = MMin(MAbs(y), MAbs(d));
        return MFma(mix, MFma(P::Set(fields.evenAmount), h * h, y), dry);
      }
      return MFma(mix, y, dry);
    }
  }
};

// K scales the input; Integral(u, outside) is the antiderivative of the odd curve, a line in
// |u| beyond |x| = 1 that meets the inner form with equal value and slope; Curve(u) the curve
// itself, held at its clip value beyond K.
template <MSaturationAAFn Fn>
struct SaturationAAShape;

}  // namespace GLARVEX_KERNEL_NS

// ---- entries ----

template <int A, int B, typename Processor>
void GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)(const MSaturation& sat, MSaturationState&, const float* in,
                                                      float* out, int count) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  if (double(sat.evenAmount) > 1e-8) {
    const GLARVEX_SATURATION_CORE<A, B, 1, Processor> core(sat);
    MVectorize1to1<float>(core, out, in, count);
  } else {
    const GLARVEX_SATURATION_CORE<A, B, 0, Processor> core(sat);
    MVectorize1to1<float>(core, out, in, count);
  }
}

template <MSaturationAAFn ProcessShapeAA>
void GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesAAT)(const MSaturation& sat, MSaturationState& state,
                                                        const float* in, float* out, int count) {
  using namespace GLARVEX_KERNEL_NS;
  using Shape = SaturationAAShape<ProcessShapeAA>;
  double previousInput = state.previousInput;
  double previousIntegral = state.previousIntegral;
  double quotient = state.previousOutput;
  const F1 gain{sat.gain}, mix{sat.mix}, even{sat.evenAmount};
  for (int i = 0; i < count; ++i) {
    const F1 x{in[i]};
    const double wide = x.v;
    const D1 u = D1{wide} * D1{Shape::K};
    const D1 integral = Shape::Integral(u, __builtin_fabs(wide) > 1.0);
    const double step = u.v - previousInput;
    if (__builtin_fabs(step) > 1e-10) {
      quotient = (integral.v - previousIntegral) / step;
    } else if (__builtin_fabs(step) <= 1e-10) {
      // Too small a step to divide by: the curve between the two inputs, which for a held
      // input is the curve at that input.
      quotient = Shape::Curve((u.v + previousInput) * 0.5);
    }  // a NaN step keeps the previous quotient
    const F1 y = F1{float(quotient)} * gain;
    const F1 d = y - x;
    const F1 h = MMin(MAbs(y), MAbs(d));
    out[i] = MFma(MFma(h * h, even, d), mix, x).v;
    previousInput = u.v;
    previousIntegral = integral.v;
  }
  state.previousInput = previousInput;
  state.previousIntegral = previousIntegral;
  state.previousOutput = quotient;
}

// The curve is inlined into the packs' loops (flatten), so their constants and the values in
// flight stay in registers from pack to pack.
template <int A, int B, typename Processor>
__attribute__((flatten)) void GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)(const MSaturation& sat, float* values,
                                                                             int count) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  auto run = [&](const auto& core) {
    if constexpr (kWide) {
      // Whole packs of 8 first (every step is lane by lane, so a value's bits do not depend
      // on the pack it is in), then the rest in packs of 4.
      int first = 0;
#if GLARVEX_KERNEL_WIDE
      for (; first + 8 <= count; first += 8) core(VF8::Load(values + first)).Store(values + first);
#endif
      for (; first < count; first += 4) {
        const int n = count - first < 4 ? count - first : 4;
        StoreLanes(core(LoadLanes(values + first, n)), values + first, n);
      }
    } else {
      for (int i = 0; i < count; ++i) values[i] = core(F1{values[i]}).v;
    }
  };
  if (double(sat.evenAmount) > 1e-8) {
    run(GLARVEX_SATURATION_CORE<A, B, 1, Processor>(sat));
  } else {
    run(GLARVEX_SATURATION_CORE<A, B, 0, Processor>(sat));
  }
}

template <int A, int B, typename Processor>
void GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)(const MSaturation& sat, float* values, int count, const float* mix,
                                                   const float* even) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  const GLARVEX_SATURATION_CORE<A, B, 1, Processor> core(sat);
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    const P x = P::Load(values + i);
    const P m = core.Magnitude(x);
    const P y = MSelect(MCmpLT(x, P::Set(0.0f)), MNeg(m), m);
    const P d = y - x;
    const P h = MMin(MAbs(y), MAbs(d));
    MFma(MFma(h * h, P::Load(even + i), d), P::Load(mix + i), x).Store(values + i);
  });
}

// Emits the thirteen kernels of one curve (the instances the selection and tests name).
#define GLARVEX_SATURATION_INSTANTIATE(shape)                                                                     \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)<0, 0, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, MSaturationState&, const float*, float*, int);                                          \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)<0, 1, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, MSaturationState&, const float*, float*, int);                                          \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)<1, 0, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, MSaturationState&, const float*, float*, int);                                          \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesT)<1, 1, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, MSaturationState&, const float*, float*, int);                                          \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessSamplesAAT)<&MSaturationBase::Process##shape##AA>(         \
      const MSaturation&, MSaturationState&, const float*, float*, int);                                          \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)<0, 0, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, float*, int);                                                                           \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)<0, 1, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, float*, int);                                                                           \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)<1, 0, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, float*, int);                                                                           \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessLanesT)<1, 1, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, float*, int);                                                                           \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)<0, 0, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, float*, int, const float*, const float*);                                               \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)<0, 1, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, float*, int, const float*, const float*);                                               \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)<1, 0, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, float*, int, const float*, const float*);                                               \
  template void GLARVEX_KERNEL_ENTRY(MSaturationProcessRampT)<1, 1, GLARVEX_KERNEL_NS::GLARVEX_SATURATION_PROCESSOR(shape)>( \
      const MSaturation&, float*, int, const float*, const float*);
