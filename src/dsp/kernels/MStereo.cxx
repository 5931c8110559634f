// Panorama and stereo kernels; compiled once per variant (see MKernelDispatch.h).
#include <type_traits>

#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MStereoKernels.h"
#include "platform/cpu/CpuLevel.h"
#include "platform/ipp/ipps.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// The four gains of one element (or of the lanes of a pack).
template <typename P>
struct Matrix {
  P ll, rl, rr, lr;
};

// a·b + c·d: the first product rounded, the second fused in the AVX2 builds.
template <typename P>
P SumOfProducts(P a, P b, P c, P d) {
  return MFma(c, d, a * b);
}

// (1 − p)·g and (1 + p)·g; the AVX2 builds form them as g − p·g and g + p·g.
template <typename P>
P OneMinusTimes(P p, P g) {
  if constexpr (kWide) return MFma(MNeg(p), g, g);
  else return (P::Set(1.0f) - p) * g;
}
template <typename P>
P OnePlusTimes(P p, P g) {
  if constexpr (kWide) return MFma(p, g, g);
  else return (P::Set(1.0f) + p) * g;
}

// The panorama matrix; the row is chosen per lane, so a pan NaN takes the p < 0 row. Inlined:
// the kernels form it once a call, where a call of its own cost as much as a short block.
template <typename P>
[[gnu::always_inline]] inline Matrix<P> PanMatrix(P gain, P pan) {
  const P zero = P::Set(0.0f);
  const P right = MCmpGE(pan, zero);
  return {MSelect(right, OneMinusTimes(pan, gain), gain), MSelect(right, zero, MNeg(gain) * pan),
          MSelect(right, gain, OnePlusTimes(pan, gain)), MSelect(right, pan * gain, zero)};
}

// k = (law − 1)·|p| + 1; fused in the AVX2 builds.
template <typename P>
P LawFactor(P law, P pan) {
  return MFma(law - P::Set(1.0f), MAbs(pan), P::Set(1.0f));
}

template <typename P>
Matrix<P> Broadcast(const Matrix<F1>& m) {
  return {P::Set(m.ll.v), P::Set(m.rl.v), P::Set(m.rr.v), P::Set(m.lr.v)};
}

// D = c·(1 + w) and X = c·(1 − w); the AVX2 builds form c + c·w and c − c·w.
template <typename P>
void WidthGains(P c, P w, P& direct, P& cross) {
  if constexpr (kWide) {
    direct = MFma(c, w, c);
    cross = MFma(MNeg(c), w, c);
  } else {
    direct = c * (P::Set(1.0) + w);
    cross = c * (P::Set(1.0) - w);
  }
}

// The compensation factor 0.5/sqrt(0.5·w² + 0.5) in single precision.
F1 Compensation(F1 w) {
  const F1 f = (w * w) * F1::Set(0.5f) + F1::Set(0.5f);
  return F1::Set(0.5f) / MSqrt(f);
}

// Runs the matrix of matrixAt(tag, i) over the block; withLaw: matrixAt also yields the
// element's law factor, which multiplies both sums.
template <bool kWithLaw, typename MatrixAt>
void MatrixLoop(float* outLeft, float* outRight, const float* left, const float* right, int count, char add,
                const float* gains, MatrixAt&& matrixAt) {
  if (count <= 0) return;
  // One loop per use of the gains and of adding, so neither is asked per pack.
  auto run = [&](auto withGains, auto adding) {
    MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
      using P = typename decltype(tag)::Pack;
      P l = P::Load(left + i);
      P r = P::Load(right + i);
      if constexpr (decltype(withGains)::value) {
        const P a = P::Load(gains + i);
        l = a * l;
        r = a * r;
      }
      P law = P::Set(1.0f);
      const Matrix<P> m = matrixAt(tag, i, law);
      P outL = SumOfProducts(m.ll, l, m.rl, r);
      P outR = SumOfProducts(m.rr, r, m.lr, l);
      if constexpr (kWithLaw) {
        outL = outL * law;
        outR = outR * law;
      }
      if constexpr (decltype(adding)::value) {
        outL = P::Load(outLeft + i) + outL;
        outR = P::Load(outRight + i) + outR;
      }
      outL.Store(outLeft + i);
      outR.Store(outRight + i);
    });
  };
  if (gains != nullptr) {
    if (add) run(std::true_type{}, std::true_type{});
    else run(std::true_type{}, std::false_type{});
  } else {
    if (add) run(std::false_type{}, std::true_type{});
    else run(std::false_type{}, std::false_type{});
  }
}

template <typename P>
P FloatRamp(float start, float step, int first) {
  // start + i·step, with one rounding in the AVX2 builds.
  return MFma(P::Index(first), P::Set(step), P::Set(start));
}
template <>
F1 FloatRamp<F1>(float start, float step, int first) {
  return MFma(F1::Set(float(first)), F1::Set(step), F1::Set(start));
}

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The level-9 entry's own form of the pair where the processor and the system offer AVX-512F:
// 16 elements a pass, each lane with the very operations of the 8-wide form (the same fused
// sums), so the bits stay the AVX2 variant's. Only the functions with the target attribute
// touch 512-bit registers, so a processor without AVX-512F (or a system that does not save
// its state) never meets one.
#define GLARVEX_WIDE_PAIR __attribute__((target("avx512f")))

// a·b + c·d as SumOfProducts forms it: the first product rounded, the second fused.
GLARVEX_WIDE_PAIR inline __m512 WideSumOfProducts(__m512 a, __m512 b, __m512 c, __m512 d) {
  return _mm512_fmadd_ps(c, d, _mm512_mul_ps(a, b));
}

// The lanes a last pass of 16 takes: the first `left` (1 to 16).
GLARVEX_WIDE_PAIR inline __mmask16 FirstLanes(int left) {
  return static_cast<__mmask16>(0xFFFFu >> (16 - left));
}

// One pass of the pair over the lanes given: each lane as the narrower forms compute it.
GLARVEX_WIDE_PAIR inline void PanoramaPairPass(float* outLeft, float* outRight, const float* left0,
                                               const float* right0, const float* left1, const float* right1,
                                               const __m512 (&a)[4], const __m512 (&b)[4], __mmask16 lanes) {
  const __m512 l0 = _mm512_maskz_loadu_ps(lanes, left0), r0 = _mm512_maskz_loadu_ps(lanes, right0);
  const __m512 l1 = _mm512_maskz_loadu_ps(lanes, left1), r1 = _mm512_maskz_loadu_ps(lanes, right1);
  _mm512_mask_storeu_ps(outLeft, lanes,
                        _mm512_add_ps(WideSumOfProducts(a[0], l0, a[1], r0), WideSumOfProducts(b[0], l1, b[1], r1)));
  _mm512_mask_storeu_ps(outRight, lanes,
                        _mm512_add_ps(WideSumOfProducts(a[2], r0, a[3], l0), WideSumOfProducts(b[2], r1, b[3], l1)));
}

// The matrix's gains in the order the passes take them: ll, rl, rr, lr.
GLARVEX_WIDE_PAIR inline void WideGains(const Matrix<F1>& m, __m512 (&gains)[4]) {
  gains[0] = _mm512_set1_ps(m.ll.v);
  gains[1] = _mm512_set1_ps(m.rl.v);
  gains[2] = _mm512_set1_ps(m.rr.v);
  gains[3] = _mm512_set1_ps(m.lr.v);
}

// The pair's passes of 16, the last one masked to what is left: every element, so one short
// pass takes the place of the narrower forms' three.
GLARVEX_WIDE_PAIR __attribute__((noinline)) void PanoramaPairWide(float* outLeft, float* outRight, const float* left0,
                                                                  const float* right0, const float* left1,
                                                                  const float* right1, int count,
                                                                  const Matrix<F1>& m0, const Matrix<F1>& m1) {
  __m512 a[4], b[4];
  WideGains(m0, a);
  WideGains(m1, b);
  int i = 0;
  for (; count - i >= 16; i += 16)
    PanoramaPairPass(outLeft + i, outRight + i, left0 + i, right0 + i, left1 + i, right1 + i, a, b, 0xFFFF);
  if (i < count)
    PanoramaPairPass(outLeft + i, outRight + i, left0 + i, right0 + i, left1 + i, right1 + i, a, b,
                     FirstLanes(count - i));
}

// One pair through its matrix (no per-element gains) the same way, added to the outputs or
// not. Each pass loads its inputs before it stores, so outputs may be the inputs themselves.
template <bool kAdd>
GLARVEX_WIDE_PAIR inline void PanoramaPass(float* outLeft, float* outRight, const float* left, const float* right,
                                           const __m512 (&m)[4], __mmask16 lanes) {
  const __m512 l = _mm512_maskz_loadu_ps(lanes, left), r = _mm512_maskz_loadu_ps(lanes, right);
  __m512 outL = WideSumOfProducts(m[0], l, m[1], r), outR = WideSumOfProducts(m[2], r, m[3], l);
  if constexpr (kAdd) {
    outL = _mm512_add_ps(_mm512_maskz_loadu_ps(lanes, outLeft), outL);
    outR = _mm512_add_ps(_mm512_maskz_loadu_ps(lanes, outRight), outR);
  }
  _mm512_mask_storeu_ps(outLeft, lanes, outL);
  _mm512_mask_storeu_ps(outRight, lanes, outR);
}

template <bool kAdd>
GLARVEX_WIDE_PAIR __attribute__((noinline)) void PanoramaWide(float* outLeft, float* outRight, const float* left,
                                                              const float* right, int count, const Matrix<F1>& m) {
  __m512 gains[4];
  WideGains(m, gains);
  int i = 0;
  for (; count - i >= 16; i += 16)
    PanoramaPass<kAdd>(outLeft + i, outRight + i, left + i, right + i, gains, 0xFFFF);
  if (i < count) PanoramaPass<kAdd>(outLeft + i, outRight + i, left + i, right + i, gains, FirstLanes(count - i));
}
#endif

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MArray_LRtoMS_Float)(float* mid, float* side, const float* left, const float* right,
                                               int count) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    const P l = P::Load(left + i), r = P::Load(right + i);
    ((l + r) * P::Set(0.5f)).Store(mid + i);
    ((l - r) * P::Set(0.5f)).Store(side + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_MStoLR_Float)(float* left, float* right, const float* mid, const float* side,
                                               int count) {
  if (count <= 0) return;
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    const P m = P::Load(mid + i), s = P::Load(side + i);
    (m + s).Store(left + i);
    (m - s).Store(right + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_Panorama_Float)(float* outLeft, float* outRight, const float* left,
                                                 const float* right, int count, float gain, float pan, char add,
                                                 const float* gains) {
  const Matrix<F1> m = PanMatrix(F1::Set(gain), F1::Set(pan));
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  // From 4 elements on: one or two go quicker through the single-element form.
  if (!gains && count >= 4 && PlatformAvx512Usable()) {
    if (add) PanoramaWide<true>(outLeft, outRight, left, right, count, m);
    else PanoramaWide<false>(outLeft, outRight, left, right, count, m);
    return;
  }
#endif
  MatrixLoop<false>(outLeft, outRight, left, right, count, add, gains, [&](auto tag, int, auto&) {
    return Broadcast<typename decltype(tag)::Pack>(m);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_PanoramaPair_Float)(float* outLeft, float* outRight, const float* left0,
                                                     const float* right0, const float* left1, const float* right1,
                                                     int count, float gain0, float pan0, float gain1, float pan1) {
  if (count <= 0) return;
  const Matrix<F1> m0 = PanMatrix(F1::Set(gain0), F1::Set(pan0));
  const Matrix<F1> m1 = PanMatrix(F1::Set(gain1), F1::Set(pan1));
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  if (count >= 4 && PlatformAvx512Usable()) {
    PanoramaPairWide(outLeft, outRight, left0, right0, left1, right1, count, m0, m1);
    return;
  }
#endif
  MVectorizeFloatBlocks(count, true, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    const Matrix<P> a = Broadcast<P>(m0), b = Broadcast<P>(m1);
    const P l0 = P::Load(left0 + i), r0 = P::Load(right0 + i);
    const P l1 = P::Load(left1 + i), r1 = P::Load(right1 + i);
    // The first pair's result is stored and loaded back by the two calls it replaces: the
    // same float, so the sum is theirs.
    const P outL = SumOfProducts(a.ll, l0, a.rl, r0) + SumOfProducts(b.ll, l1, b.rl, r1);
    const P outR = SumOfProducts(a.rr, r0, a.lr, l0) + SumOfProducts(b.rr, r1, b.lr, l1);
    outL.Store(outLeft + i);
    outR.Store(outRight + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_PanoramaIncreasing_Float)(float* outLeft, float* outRight, const float* left,
                                                           const float* right, int count, float gainStart,
                                                           float gainStep, float panStart, float panStep, char add,
                                                           const float* gains) {
  MatrixLoop<false>(outLeft, outRight, left, right, count, add, gains, [&](auto tag, int i, auto&) {
    using P = typename decltype(tag)::Pack;
    return PanMatrix(FloatRamp<P>(gainStart, gainStep, i), FloatRamp<P>(panStart, panStep, i));
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_PanoramaLaw_Float)(float* outLeft, float* outRight, const float* left,
                                                    const float* right, int count, float gain, float pan, float law,
                                                    char add, const float* gains) {
  Matrix<F1> m = PanMatrix(F1::Set(gain), F1::Set(pan));
  const F1 k = LawFactor(F1::Set(law), F1::Set(pan));
  m = {m.ll * k, m.rl * k, m.rr * k, m.lr * k};
  MatrixLoop<false>(outLeft, outRight, left, right, count, add, gains, [&](auto tag, int, auto&) {
    return Broadcast<typename decltype(tag)::Pack>(m);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_PanoramaLawIncreasing_Float)(float* outLeft, float* outRight, const float* left,
                                                              const float* right, int count, float gainStart,
                                                              float gainStep, float panStart, float panStep,
                                                              float lawStart, float lawStep, char add,
                                                              const float* gains) {
  MatrixLoop<true>(outLeft, outRight, left, right, count, add, gains, [&](auto tag, int i, auto& law) {
    using P = typename decltype(tag)::Pack;
    const P pan = FloatRamp<P>(panStart, panStep, i);
    law = LawFactor(FloatRamp<P>(lawStart, lawStep, i), pan);
    return PanMatrix(FloatRamp<P>(gainStart, gainStep, i), pan);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_PanoramaWidening_Float)(float* outLeft, float* outRight, const float* left,
                                                         const float* right, int count, float gain, float pan,
                                                         float width, char add, const float* gains) {
  const Matrix<F1> p = PanMatrix(F1::Set(gain), F1::Set(pan));
  const F1 w = F1::Set(width);
  F1 d{}, x{};
  WidthGains(Compensation(w), w, d, x);
  // The width matrix first, then the panorama matrix, folded into one.
  const Matrix<F1> m = {SumOfProducts(p.ll, d, p.rl, x), SumOfProducts(p.ll, x, p.rl, d),
                        SumOfProducts(p.rr, d, p.lr, x), SumOfProducts(p.rr, x, p.lr, d)};
  MatrixLoop<false>(outLeft, outRight, left, right, count, add, gains, [&](auto tag, int, auto&) {
    return Broadcast<typename decltype(tag)::Pack>(m);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_StereoControl_Float)(float* outLeft, float* outRight, const float* left,
                                                      const float* right, int count, float width, char compensate) {
  const float distance = MAbs(F1::Set(width - 1.0f)).v;
  if (double(distance) < 1e-10 || width != width) {
    // Width 1 passes the data bit for bit (no arithmetic that could touch a NaN's payload).
    if (outLeft != left) ippsCopy_32f(left, outLeft, count);
    if (outRight != right) ippsCopy_32f(right, outRight, count);
    return;
  }
  if (count < 1) return;
  const F1 w = F1::Set(width);
  F1 d{}, x{};
  WidthGains(compensate ? Compensation(w) : F1::Set(0.5f), w, d, x);
  const Matrix<F1> m = {d, x, d, x};
  MatrixLoop<false>(outLeft, outRight, left, right, count, 0, nullptr, [&](auto tag, int, auto&) {
    return Broadcast<typename decltype(tag)::Pack>(m);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_StereoControlInterpolated_Float)(float* outLeft, float* outRight, const float* left,
                                                                  const float* right, int count, double widthStart,
                                                                  double widthStep, char compensate) {
  // D and X of the lanes starting at element i, in double, rounded to float per lane.
  auto gainsAt = [&](auto tag, int i, bool wantDirect) {
    using P = typename decltype(tag)::Pack;
    return MFloatFromDoubles<P>(i, [&](auto dtag, int first) {
      using D = typename decltype(dtag)::Pack;
      const D w = D::Set(widthStart) + D::Index(first) * D::Set(widthStep);
      D direct, cross;
      if (compensate) {
        const D b = D::Set(0.5) / MSqrt((w * w) * D::Set(0.5) + D::Set(0.5));
        WidthGains(b, w, direct, cross);
      } else {
        const D h = w * D::Set(0.5);
        direct = h + D::Set(0.5);
        cross = D::Set(0.5) - h;
      }
      return wantDirect ? direct : cross;
    });
  };
  MatrixLoop<false>(outLeft, outRight, left, right, count, 0, nullptr, [&](auto tag, int i, auto&) {
    using P = typename decltype(tag)::Pack;
    const P d = gainsAt(tag, i, true), x = gainsAt(tag, i, false);
    return Matrix<P>{d, x, d, x};
  });
}
