#pragma once
// The frame shared by the oscillator kernels (.cxx only, after MVectorize.h): table reads
// over lanes and single samples, the by-indices read-out processors and read-outs, the loops
// and rules the transforms share (positions through a processor, updates of out with a second
// input and the amounts, the pulse-width and smooth power rules, the mirrored phase). See
// MOscKernels.h for what the kernels compute.
//
// Lanes (VF4, VF8) gather table points and take every neighbour index modulo 8192; single
// samples (F1) read the neighbours from the storage, guard points included. The point index
// of a single sample is masked with 8191 as well, so no position reaches below point -1 or
// beyond point 8193.
#include "dsp/kernels/MOscKernels.h"
#include "dsp/kernels/MOscVecMath.h"

namespace GLARVEX_KERNEL_NS {
namespace osc {

constexpr int kPointMask = MOscillatorInterpolator::kTableSize - 1;
constexpr float kFractionScale = 1.0f / 524288.0f;      // 2^-19: phase bits below the point index
constexpr double kPhaseToPeriods = 2.3283064370807974e-10;  // the double nearest 1/(2^32 − 1)

// 32-bit integer lanes beside a float pack of the same width.
template <typename P> struct Ints;
template <> struct Ints<VF4> {
  using T = __m128i;
  static T Set(int v) { return _mm_set1_epi32(v); }
  static T Add(T a, T b) { return _mm_add_epi32(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T ShiftRight(T a, int n) { return _mm_srli_epi32(a, n); }
  static T Trunc(VF4 x) { return _mm_cvttps_epi32(x.v); }
  static VF4 ToFloat(T a) { return {_mm_cvtepi32_ps(a)}; }
  static T Lanes(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return _mm_setr_epi32(int(a), int(b), int(c), int(d));
  }
  static VF4 Gather(const float* t, T k) {
#if GLARVEX_KERNEL_WIDE
    return {_mm_i32gather_ps(t, k, 4)};
#else
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), k);
    return {_mm_setr_ps(t[at[0]], t[at[1]], t[at[2]], t[at[3]])};
#endif
  }
};
#if GLARVEX_KERNEL_WIDE
template <> struct Ints<VF8> {
  using T = __m256i;
  static T Set(int v) { return _mm256_set1_epi32(v); }
  static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T ShiftRight(T a, int n) { return _mm256_srli_epi32(a, n); }
  static T Trunc(VF8 x) { return _mm256_cvttps_epi32(x.v); }
  static VF8 ToFloat(T a) { return {_mm256_cvtepi32_ps(a)}; }
  static VF8 Gather(const float* t, T k) { return {_mm256_i32gather_ps(t, k, 4)}; }
};
#endif

// ---- lanes: neighbours modulo 8192 ----
// Away from the ends of the table the neighbours of a lane are consecutive in the storage:
// one load per lane brings them all, and a transpose sorts them into packs (gathers are
// slow on several processors). A block with a lane at the ends, where the guard points and
// the modulo rule may differ, gathers every neighbour by its wrapped index instead; both
// ways load the same values.

// The lanes' point indices, and whether each lies within [low, high].
template <typename P>
inline bool StoreIndices(typename Ints<P>::T k, int32_t* at, int low, int high) {
  if constexpr (P::kWidth == 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(at), k);
#if GLARVEX_KERNEL_WIDE
  else _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), k);
#endif
  unsigned outside = 0;
  for (int j = 0; j < P::kWidth; ++j) outside |= unsigned(at[j] - low) > unsigned(high - low);
  return outside == 0;
}

inline __m128 LoadPair(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }

// t[k] and t[k + 1] of every lane, for lanes with k below 8191.
inline void SplitPairs(const float* t, const int32_t* at, VF4& t0, VF4& t1) {
  const __m128 lo = _mm_movelh_ps(LoadPair(t + at[0]), LoadPair(t + at[1]));
  const __m128 hi = _mm_movelh_ps(LoadPair(t + at[2]), LoadPair(t + at[3]));
  t0 = {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))};
  t1 = {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}

// t[k − 1] .. t[k + 2] of every lane, for lanes with k from 1 to 8189.
inline void SplitQuads(const float* t, const int32_t* at, VF4& tm, VF4& t0, VF4& t1, VF4& t2) {
  __m128 r0 = _mm_loadu_ps(t + at[0] - 1), r1 = _mm_loadu_ps(t + at[1] - 1);
  __m128 r2 = _mm_loadu_ps(t + at[2] - 1), r3 = _mm_loadu_ps(t + at[3] - 1);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  tm = {r0}, t0 = {r1}, t1 = {r2}, t2 = {r3};
}

#if GLARVEX_KERNEL_WIDE
inline void SplitPairs(const float* t, const int32_t* at, VF8& t0, VF8& t1) {
  const __m256 lo = _mm256_set_m128(_mm_movelh_ps(LoadPair(t + at[4]), LoadPair(t + at[5])),
                                    _mm_movelh_ps(LoadPair(t + at[0]), LoadPair(t + at[1])));
  const __m256 hi = _mm256_set_m128(_mm_movelh_ps(LoadPair(t + at[6]), LoadPair(t + at[7])),
                                    _mm_movelh_ps(LoadPair(t + at[2]), LoadPair(t + at[3])));
  t0 = {_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))};
  t1 = {_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}

inline void SplitQuads(const float* t, const int32_t* at, VF8& tm, VF8& t0, VF8& t1, VF8& t2) {
  const __m256 a0 = _mm256_set_m128(_mm_loadu_ps(t + at[4] - 1), _mm_loadu_ps(t + at[0] - 1));
  const __m256 a1 = _mm256_set_m128(_mm_loadu_ps(t + at[5] - 1), _mm_loadu_ps(t + at[1] - 1));
  const __m256 a2 = _mm256_set_m128(_mm_loadu_ps(t + at[6] - 1), _mm_loadu_ps(t + at[2] - 1));
  const __m256 a3 = _mm256_set_m128(_mm_loadu_ps(t + at[7] - 1), _mm_loadu_ps(t + at[3] - 1));
  const __m256 u0 = _mm256_unpacklo_ps(a0, a1), u1 = _mm256_unpacklo_ps(a2, a3);
  const __m256 u2 = _mm256_unpackhi_ps(a0, a1), u3 = _mm256_unpackhi_ps(a2, a3);
  tm = {_mm256_shuffle_ps(u0, u1, _MM_SHUFFLE(1, 0, 1, 0))};
  t0 = {_mm256_shuffle_ps(u0, u1, _MM_SHUFFLE(3, 2, 3, 2))};
  t1 = {_mm256_shuffle_ps(u2, u3, _MM_SHUFFLE(1, 0, 1, 0))};
  t2 = {_mm256_shuffle_ps(u2, u3, _MM_SHUFFLE(3, 2, 3, 2))};
}
#endif

template <typename P, typename I = typename Ints<P>::T>
inline P LinearLanes(const float* t, I k, P f) {
  using N = Ints<P>;
  alignas(32) int32_t at[P::kWidth];
  P t0, t1;
  if (StoreIndices<P>(k, at, 0, kPointMask - 1)) {
    SplitPairs(t, at, t0, t1);
  } else {
    t0 = N::Gather(t, k);
    t1 = N::Gather(t, N::And(N::Add(k, N::Set(1)), N::Set(kPointMask)));
  }
  return MFma(t1 - t0, f, t0);
}

// f·0.5 is passed in as well: the phase ramps form it exactly from the phase bits.
template <typename P, typename I = typename Ints<P>::T>
inline P CubicLanes(const float* t, I k, P f, P halfF) {
  using N = Ints<P>;
  alignas(32) int32_t at[P::kWidth];
  P tm, t0, t1, t2;
  if (StoreIndices<P>(k, at, 1, kPointMask - 2)) {
    SplitQuads(t, at, tm, t0, t1, t2);
  } else {
    const I mask = N::Set(kPointMask);
    tm = N::Gather(t, N::And(N::Add(k, N::Set(-1)), mask));
    t0 = N::Gather(t, k);
    t1 = N::Gather(t, N::And(N::Add(k, N::Set(1)), mask));
    t2 = N::Gather(t, N::And(N::Add(k, N::Set(2)), mask));
  }
  const P a = MFma(t0 - t1, P::Set(3.0f), MNeg(tm)) + t2;
  const P b = MFma(MFma(t0, P::Set(5.0f), t2), P::Set(-0.5f), (t1 + t1) + tm);
  const P c = (t1 - tm) * P::Set(0.5f);
  return MFma(MFma(MFma(halfF, a, b), f, c), f, t0);
}

// ---- single samples: neighbours from the storage ----
inline float LinearSample(const float* t, int k, float f) {
  const F1 t0{t[k]};
  return MFma(F1{t[k + 1]} - t0, F1{f}, t0).v;
}

inline float CubicSample(const float* t, int k, float f) {
  const F1 tm{t[k - 1]}, t0{t[k]}, t1{t[k + 1]}, t2{t[k + 2]}, x{f};
  const F1 a = MFma(t0 - t1, F1{3.0f}, t2 - tm);
  const F1 c = MFma(t0, F1{5.0f}, t2);
  const F1 inner = MFma(MFma(a, x, MNeg(c)), F1{0.5f}, MFma(t1, F1{2.0f}, tm));
  return MFma(MFma(inner, x, (t1 - tm) * F1{0.5f}), x, t0).v;
}

// A position as point and fraction. Lanes in float; a single sample in double, through the
// truncating conversion, which gives INT32_MIN (point 0) for NaN, infinities and positions
// beyond the 32-bit range instead of undefined behaviour.
inline int SamplePoint(float position, float& fraction) {
  const double x = double(position) * 8192.0;
  const int n = _mm_cvttsd_si32(_mm_set_sd(x));
  fraction = float(x - double(n));
  return n & kPointMask;
}

// ---- the by-indices read-outs as processors of MVectorize1to1 ----
struct LinearByIndices {
  const float* table;
  template <typename P>
  P operator()(P position) const {
    if constexpr (P::kWidth == 1) {
      float f;
      const int k = SamplePoint(position.v, f);
      return {LinearSample(table, k, f)};
    } else {
      using N = Ints<P>;
      const P x = position * P::Set(8192.0f);
      const auto n = N::Trunc(x);
      return LinearLanes(table, N::And(n, N::Set(kPointMask)), x - N::ToFloat(n));
    }
  }
};

}  // namespace osc

#define GLARVEX_MOSC_CUBIC_BY_INDICES_PROCESSOR GLARVEX_KERNEL_PROCESSOR(MOsc_GetFrom01CubicByIndices)

// The cubic by-indices rule: lanes use the table pointer, single samples take it from the
// interpolator again (both are the same table).
struct GLARVEX_MOSC_CUBIC_BY_INDICES_PROCESSOR {
  const float* table;
  const MOscillatorInterpolator* interpolator;
  template <typename P>
  P operator()(P position) const {
    if constexpr (P::kWidth == 1) {
      float f;
      const int k = osc::SamplePoint(position.v, f);
      return {osc::CubicSample(interpolator->m_Table, k, f)};
    } else {
      using N = osc::Ints<P>;
      const P x = position * P::Set(8192.0f);
      const auto n = N::Trunc(x);
      const P f = x - N::ToFloat(n);
      return osc::CubicLanes(table, N::And(n, N::Set(osc::kPointMask)), f, f * P::Set(0.5f));
    }
  }
};

namespace osc {

// out[i] = read-out at positions[i] (cubic when cubic is non-zero); out may be positions.
inline void ReadOut(const MOscillatorInterpolator& interpolator, float* out, const float* positions, int count,
                    char cubic) {
  if (cubic) {
    const GLARVEX_MOSC_CUBIC_BY_INDICES_PROCESSOR processor{interpolator.m_Table, &interpolator};
    MVectorize1to1<float>(processor, out, positions, count);
  } else {
    MVectorize1to1<float>(LinearByIndices{interpolator.m_Table}, out, positions, count);
  }
}

// out[i] = read-out at out[i]: the last step of every transform that moves positions.
inline void ReadOutInPlace(const MOscillatorInterpolator& interpolator, float* out, int count, char cubic) {
  ReadOut(interpolator, out, out, count, cubic);
}

// True when two arrays of count floats share no element (debug checks of the kernels that
// read an input again after writing out).
inline bool Apart(const float* a, const float* b, int count) {
  return count <= 0 || a + count <= b || b + count <= a;
}

// The amounts of a pack of samples from start + i on: amounts[(start + i + lane) >> shift].
template <typename P>
inline P AmountsAt(const float* amounts, int start, int shift, int i) {
  if (shift == 0) return P::Load(amounts + start + i);
  alignas(32) float lanes[P::kWidth];
  for (int k = 0; k < P::kWidth; ++k) lanes[k] = amounts[(start + i + k) >> shift];
  return P::Load(lanes);
}

// out[i] = processor(out[i], in[i], amounts[(start + i) >> shift]) in the blocking of the loop
// templates: the value already in out, a second input and the amount. in must be out itself
// or lie apart from it.
template <typename Processor>
inline void UpdateWithAmounts(const Processor& processor, float* out, const float* in, const float* amounts, int start,
                              int shift, int count) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    processor(P::Load(out + i), P::Load(in + i), AmountsAt<P>(amounts, start, shift, i)).Store(out + i);
  });
}

// Applies a single-sample function of one float to every lane of a pack (the library's
// functions in the Default lanes).
template <typename P, typename Fn>
inline P EachLane(P x, Fn&& fn) {
  alignas(32) float lanes[P::kWidth];
  x.Store(lanes);
  for (float& lane : lanes) lane = fn(lane);
  return P::Load(lanes);
}
template <typename P, typename Fn>
inline P EachLane(P x, P y, Fn&& fn) {
  alignas(32) float xs[P::kWidth], ys[P::kWidth];
  x.Store(xs);
  y.Store(ys);
  for (int k = 0; k < P::kWidth; ++k) xs[k] = fn(xs[k], ys[k]);
  return P::Load(xs);
}

// The transform shape of most kernels: step 1 writes processor(phase, amount) into out
// through MVectorize2Sto1, step 2 reads the table there in place.
template <typename Processor>
inline void TransformPositions(const MOscillatorInterpolator& interpolator, float* out, const float* phases,
                               const float* amounts, int shift, int count, char cubic) {
  if (count <= 0) return;
  MVectorize2Sto1(Processor{}, out, phases, amounts, 0, shift & 31, count);
  ReadOutInPlace(interpolator, out, count, cubic);
}

// The mirrored phase max(1 − p, 0): phase 0 becomes 1 and 1 becomes 0 (both read point 0);
// NaN gives 0.
struct MirroredPhase {
  template <typename P>
  P operator()(P p) const { return MMax(P::Set(1.0f) - p, P::Set(0.0f)); }
};

// Up to kChunk samples at a time, for the kernels that keep per-sample scratch on the stack.
constexpr int kChunk = 256;

// The pulse-width rule of a position x (a phase, or a mirrored phase): w = 0.98·a + 0.01;
// 0.5·x/w up to w, 0.5 + 0.5·(x − w)/(1 − w) above (NaN too). Lanes divide through the
// refined reciprocal; single samples exactly, with the divisor written as 0.99 − 0.98·a (both
// forms give the same float at the amounts 0, 0.25, 0.5, 0.75 and 1).
template <typename P>
inline P PulseWidthRule(P x, P a) {
  if constexpr (P::kWidth == 1) {
    const float g = a.v * 0.98f;
    const float w = g + 0.01f;
    if (w >= x.v) return {(0.5f * x.v) / w};
    return {((x.v - w) * 0.5f) / (0.99f - g) + 0.5f};
  } else {
    const P w = MFma(a, P::Set(0.98f), P::Set(0.01f));
    const P half = P::Set(0.5f);
    const P first = MOscRefinedQuotient(x * half, w);
    const P second = MOscRefinedQuotientPlus((x - w) * half, P::Set(1.0f) - w, half);
    return MSelect(MCmpLE(x, w), first, second);
  }
}

// The smooth power rule of a position x within 0..1: k = 2^(3m), m = |2a − 1|; x^k for
// a >= 0.5, else 1 − (1 − x)^k, 0 when below 0. Single samples and the Default lanes call the
// library (single samples form the exponent as 6a − 3 or 3 − 6a, the Default lanes as
// 3·|2a − 1|); the AVX2 lanes use the vector power and keep a NaN of the lower branch.
inline float SmoothPowerSample(float x, float a) {
  if (a < 0.5f) {
    const float y = 1.0f - powf(1.0f - x, exp2f(3.0f - a * 6.0f));
    return y >= 0.0f ? y : 0.0f;
  }
  return powf(x, exp2f(a * 6.0f - 3.0f));
}

template <typename P>
inline P SmoothPowerRule(P x, P a) {
  if constexpr (P::kWidth == 1) {
    return {SmoothPowerSample(x.v, a.v)};
  }
#if GLARVEX_KERNEL_WIDE
  else {
    const P one = P::Set(1.0f);
    const P upper = MCmpGE(a, P::Set(0.5f));
    const P twoA = a + a;
    const P m = MSelect(upper, twoA - one, one - twoA);
    const P k = MOscVecExpWhole(m * P::Set(2.0794415f), vec_log_exp::Traits<P>::Round(m * P::Set(3.0f)));
    const P power = MOscVecPow(MSelect(upper, x, one - x), k);
    const P lower = one - power;
    return MSelect(upper, power, MSelect(MCmpLT(lower, P::Set(0.0f)), P::Set(0.0f), lower));
  }
#else
  else {
    return EachLane(x, a, [](float xk, float ak) {
      const float m = 0.5f <= ak ? (ak + ak) - 1.0f : 1.0f - (ak + ak);
      const float k = exp2f(m * 3.0f);
      if (0.5f <= ak) return powf(xk, k);
      const float y = 1.0f - powf(1.0f - xk, k);
      return y >= 0.0f ? y : 0.0f;
    });
  }
#endif
}

// The 32-bit phase of a start or an increment in periods: fractional part taken exactly
// (truncation through 64 bits; from 2^52 on every double is whole), times 2^32 − 1,
// truncated, low 32 bits. NaN and infinities give 0.
inline uint32_t PhaseOf(double d) {
  const double whole = fabs(d) < 4503599627370496.0 ? double(_mm_cvttsd_si64(_mm_set_sd(d))) : d;
  const double f = d - whole;
  return uint32_t(uint64_t(_mm_cvttsd_si64(_mm_set_sd(f * 4294967295.0))));
}

}  // namespace osc
}  // namespace GLARVEX_KERNEL_NS

// The entry of a transform whose whole work is osc::TransformPositions over the processor
// named after it.
#define GLARVEX_MOSC_POSITION_TRANSFORM(name)                                                                   \
  void GLARVEX_KERNEL_ENTRY(name)(const MOscillatorInterpolator& interpolator, float* out, const float* phases,   \
                                  const float* amounts, int shift, int count, char cubic) {                    \
    GLARVEX_KERNEL_NS::osc::TransformPositions<GLARVEX_KERNEL_NS::GLARVEX_KERNEL_PROCESSOR(name)>(               \
        interpolator, out, phases, amounts, shift, count, cubic);                                               \
  }
