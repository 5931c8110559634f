// Envelope sine segment kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MEnvelopeKernels.h"
#include "dsp/kernels/MEnvelopeSegments.h"
#include "dsp/kernels/MVecSin.h"

#include <type_traits>

namespace GLARVEX_KERNEL_NS {
namespace {

#if GLARVEX_KERNEL_WIDE
// The double-precision counterpart of MVecSin: the same octant reduction with π/4 in three
// double parts and polynomials of degree 13 (sine) and 14 (cosine), within about one unit
// in the last place on [−π/4, π/4]. The octant j is a 32-bit lane per double, widened to
// 64-bit masks.
namespace sin_double {

constexpr double kFourOverPi = 1.2732395447351628;
constexpr double kP1 = 0.7853981554508209, kP2 = 7.946627356147928e-9, kP3 = 3.061616997868383e-17;
constexpr double kS[] = {-0.1666666666666663,   0.008333333333322118,   -0.0001984126982958954,
                         2.7557313621385722e-6, -2.5050747762857807e-8, 1.5896230157654656e-10};
constexpr double kC[] = {0.041666666666666595,  -0.0013888888888873056, 2.4801587288851704e-5,
                         -2.755731417929674e-7, 2.087570084197473e-9,   -1.1358536521387682e-11};

// ((k0 + k1·z) + v·(k4 + k5·z)) + w·(k2 + k3·z).
template <typename P>
P Poly(const double* k, P z, P w, P v) {
  const P low = MFma(P::Set(k[1]), z, P::Set(k[0]));
  const P mid = MFma(P::Set(k[3]), z, P::Set(k[2]));
  const P high = MFma(P::Set(k[5]), z, P::Set(k[4]));
  return MFma(w, mid, MFma(v, high, low));
}

// Sine (useCosine clear) or cosine of the reduced |a|, before the sign.
template <typename P>
P Evaluate(P x, P y, P useCosine, P guard) {
  const P r = MFma(y, P::Set(-kP3), MFma(y, P::Set(-kP2), MFma(y, P::Set(-kP1), x)));
  const P z = r * r;
  const P w = z * z;
  const P v = w * w;
  P s = MFma(z * r, Poly(kS, z, w, v), r);
  P c = MFma(w, Poly(kC, z, w, v), MNeg(MFma(z, P::Set(0.5), P::Set(-1.0))));
  s = MSelect(guard, P::Set(0.0), s);
  c = MSelect(guard, P::Set(1.0), c);
  return MSelect(useCosine, c, s);
}

// 32-bit lanes widened to the 64-bit lanes of a double pack.
inline __m256i Widen(VD4, __m128i lanes) { return _mm256_cvtepi32_epi64(lanes); }
inline __m128i Widen(VD2, __m128i lanes) { return _mm_cvtepi32_epi64(lanes); }
inline __m128i Truncate(VD4 a) { return _mm256_cvttpd_epi32(a.v); }
inline __m128i Truncate(VD2 a) { return _mm_cvttpd_epi32(a.v); }
inline VD4 ToDouble(VD4, __m128i j) { return {_mm256_cvtepi32_pd(j)}; }
inline VD2 ToDouble(VD2, __m128i j) { return {_mm_cvtepi32_pd(j)}; }
inline VD4 AsPack(VD4, __m256i bits) { return {_mm256_castsi256_pd(bits)}; }
inline VD2 AsPack(VD2, __m128i bits) { return {_mm_castsi128_pd(bits)}; }
inline VD4 Xor(VD4 a, VD4 b) { return {_mm256_xor_pd(a.v, b.v)}; }
inline VD2 Xor(VD2 a, VD2 b) { return {_mm_xor_pd(a.v, b.v)}; }
inline VD4 SignOnly(VD4 a) { return {_mm256_and_pd(a.v, _mm256_set1_pd(-0.0))}; }
inline VD2 SignOnly(VD2 a) { return {_mm_and_pd(a.v, _mm_set1_pd(-0.0))}; }
inline VD4 FiniteMask(VD4 x) { return {_mm256_cmp_pd(x.v, _mm256_set1_pd(__builtin_inf()), _CMP_LT_OQ)}; }
inline VD2 FiniteMask(VD2 x) { return {_mm_cmplt_pd(x.v, _mm_set1_pd(__builtin_inf()))}; }
inline VD4 And(VD4 a, VD4 b) { return {_mm256_and_pd(a.v, b.v)}; }
inline VD2 And(VD2 a, VD2 b) { return {_mm_and_pd(a.v, b.v)}; }

template <typename P>
P Sin(P a) {
  const P x = MAbsOf(a);
  __m128i j = Truncate(x * P::Set(kFourOverPi));
  j = _mm_add_epi32(j, _mm_set1_epi32(1));
  const P y = ToDouble(P{}, _mm_and_si128(j, _mm_set1_epi32(~1)));
  // A finite |a| whose octant overflowed 32 bits takes a signed zero.
  const P guard = And(AsPack(P{}, Widen(P{}, _mm_cmpgt_epi32(_mm_setzero_si128(), j))), FiniteMask(x));
  const P useCosine = AsPack(P{}, Widen(P{}, _mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_set1_epi32(2))));
  // Bit 2 of j moved to the sign bit of the 64-bit lane.
  const P octantSign = AsPack(P{}, Widen(P{}, _mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29)));
  return Xor(Evaluate(x, y, useCosine, guard), SignOnly(Xor(a, octantSign)));
}

}  // namespace sin_double
#endif

// The sine of one element is the library's in every variant; vector packs use the
// polynomials in the AVX2 builds and the library lane by lane in the Default build.
inline F1 Sine(F1 a) { return {sinf(a.v)}; }
inline D1 Sine(D1 a) { return {sin(a.v)}; }
template <typename P>
P Sine(P a) {
#if GLARVEX_KERNEL_WIDE
  if constexpr (P::kWidth == 8 || std::is_same_v<P, VF4>) return MVecSin(a);
  else return sin_double::Sin(a);
#else
  if constexpr (std::is_same_v<P, VF4>) {
    alignas(16) float lanes[4];
    a.Store(lanes);
    for (float& lane : lanes) lane = sinf(lane);
    return VF4::Load(lanes);
  } else {
    alignas(16) double lanes[2];
    a.Store(lanes);
    for (double& lane : lanes) lane = sin(lane);
    return VD2::Load(lanes);
  }
#endif
}

// midValue + halfAmplitude·sin((p − startX)·phaseRate − π/2), over packs of T.
template <typename T>
struct Sines {
  T startX, midValue, halfAmplitude, phaseRate;
  explicit Sines(const MEnvelopeComputerItemData& data)
      : startX(T(data.sines.startX)), midValue(T(data.sines.midValue)), halfAmplitude(T(data.sines.halfAmplitude)),
        phaseRate(T(data.sines.phaseRate)) {}
  template <typename P>
  P operator()(P p) const {
    constexpr T kMinusHalfPi = sizeof(T) == sizeof(float) ? T(-1.5707964f) : T(-1.5707963267948966);
    const P a = MFma(p - P::Set(startX), P::Set(phaseRate), P::Set(kMinusHalfPi));
    return MFma(Sine(a), P::Set(halfAmplitude), P::Set(midValue));
  }
};

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

GLARVEX_ENVELOPE_FILLED_SHAPE(Sines)
