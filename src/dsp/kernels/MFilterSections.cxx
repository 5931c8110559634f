// Filter section kernels: biquads, the saturating biquad, the state-variable filter, the
// one-pole smoother and fused fourth-order sections. Compiled once per variant (see
// MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterSteps.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// The first 32-byte aligned address inside a storage area that has 32 bytes to spare.
double* AlignedArrays(unsigned char* storage) {
  const uintptr_t at = (reinterpret_cast<uintptr_t>(storage) + 31) & ~uintptr_t(31);
  return reinterpret_cast<double*>(at);
}

// The pair form of the Default variants: two outputs per step from the state before the
// pair, the second through pre-combined coefficients, so the serial dependency is halved.
template <typename T>
void ProcessPairs(const MFilter& filter, MFilterState& state, const T* in, T* out, int count) {
  if (count <= 0) return;
  const Biquad c = BiquadOf(filter);
  const double cx0 = c.fb1 * c.b0 + c.b1;
  const double cx1 = c.fb1 * c.b1 + c.b2;
  const double cx2 = c.fb1 * c.b2;
  const double cy1 = c.fb1 * c.fb1 + c.fb2;
  const double cy2 = c.fb1 * c.fb2;
  double y1 = state.y1, x1 = state.x1, y2 = state.y2, x2 = state.x2;
  int i = 0;
  for (; count - i >= 2; i += 2) {
    const double xa = in[i];
    const double xb = in[i + 1];
    const double ya = c.b0 * xa + c.b1 * x1 + c.b2 * x2 + c.fb2 * y2 + c.fb1 * y1;
    const double yb = c.b0 * xb + cx0 * xa + cx1 * x1 + cx2 * x2 + cy2 * y2 + cy1 * y1;
    const double la = LimitOutput(ya);
    const double lb = LimitOutput(yb);
    out[i] = T(la);
    out[i + 1] = T(lb);
    y2 = la;
    x2 = xa;
    y1 = lb;
    x1 = xb;
  }
  if (i < count) {
    const double x = in[i];
    const double y = LimitOutput(c.b0 * x + c.b1 * x1 + c.b2 * x2 + c.fb2 * y2 + c.fb1 * y1);
    out[i] = T(y);
    y2 = y1;
    x2 = x1;
    y1 = y;
    x1 = x;
  }
  state = MFilterState{y1, x1, y2, x2};
}

// One sample at a time by the plain equation.
template <typename T>
void ProcessOneByOne(const Biquad& c, MFilterState& state, const T* in, T* out, int count) {
  MFilterState s = state;
  for (int i = 0; i < count; ++i) {
    const double x = in[i];
    const double y = LimitOutput(BiquadStep(c, s, x));
    out[i] = T(y);
    ShiftBiquad(s, x, y);
  }
  state = s;
}

// The outputs of a group of four that a unit value in one position produces, everything else
// zero: positions y[-2], y[-1], v[0], v[1], v[2], v[3] (v = the feed-forward sum).
void FillBiquadArrays(double fb1, double fb2, double* arrays) {
  double h[5];
  h[0] = 1.0;
  h[1] = fb1;
  for (int n = 2; n < 5; ++n) h[n] = Fma(fb1, h[n - 1], fb2 * h[n - 2]);
  for (int j = 0; j < 4; ++j) {
    arrays[0 + j] = fb2 * h[j];
    arrays[4 + j] = h[j + 1];
    for (int k = 0; k < 4; ++k) arrays[8 + 4 * k + j] = j >= k ? h[j - k] : 0.0;
  }
}

// The outputs of a group of four through the fused recursion for a unit value in each of the
// 12 positions x[-1..-4], x[0..3], y[-1..-4], by running the recursion itself.
void FillOrder4Arrays(const MFilterOrder4& o, double* arrays) {
  const double c[5] = {o.c0, o.c1, o.c2, o.c3, o.c4};
  const double d[5] = {0.0, o.d1, o.d2, o.d3, o.d4};
  for (int position = 0; position < 12; ++position) {
    double x[8] = {};  // x[k] at k + 4, k = -4 .. 3
    double y[8] = {};
    if (position < 4) x[3 - position] = 1.0;
    else if (position < 8) x[position] = 1.0;
    else y[3 - (position - 8)] = 1.0;
    for (int j = 0; j < 4; ++j) {
      double sum = c[0] * x[j + 4];
      for (int k = 1; k <= 4; ++k) {
        sum = Fma(c[k], x[j + 4 - k], sum);
        sum = Fma(d[k], y[j + 4 - k], sum);
      }
      y[j + 4] = sum;
      arrays[4 * position + j] = sum;
    }
  }
}

// Holds a fused section's spin lock for a scope, so that it is released on every way out.
class ArraysLockHolder {
 public:
  explicit ArraysLockHolder(int32_t* lock) : lock_(lock) {
    while (__atomic_exchange_n(lock_, 1, __ATOMIC_ACQUIRE) != 0)
      while (__atomic_load_n(lock_, __ATOMIC_RELAXED) != 0) _mm_pause();
  }
  ~ArraysLockHolder() { __atomic_store_n(lock_, 0, __ATOMIC_RELEASE); }
  ArraysLockHolder(const ArraysLockHolder&) = delete;
  ArraysLockHolder& operator=(const ArraysLockHolder&) = delete;

 private:
  int32_t* lock_;
};

#if GLARVEX_KERNEL_WIDE
template <int k>
inline __m256d Broadcast(__m256d v) {
  return _mm256_permute4x64_pd(v, k * 0x55);
}
inline __m256d LimitGroup(__m256d v) {
  return _mm256_max_pd(_mm256_min_pd(v, _mm256_set1_pd(kOutputLimit)), _mm256_set1_pd(-kOutputLimit));
}

// A biquad section in group-of-four form: the block arrays and the feed-forward gains, in
// registers for the whole call.
struct BiquadGroups {
  __m256d g[6];
  __m256d b0, b1, b2;

  explicit BiquadGroups(const MFilter& f) {
    for (int k = 0; k < 6; ++k) g[k] = _mm256_load_pd(f.arrays + 4 * k);
    b0 = _mm256_set1_pd(f.b0);
    b1 = _mm256_set1_pd(f.b1);
    b2 = _mm256_set1_pd(f.b2);
  }

  // Four limited outputs for the inputs x, with the previous group's inputs in previous
  // (lanes 2 and 3: x[-2], x[-1]) and the last two outputs broadcast in y2 and y1.
  __m256d Run(__m256d x, __m256d previous, __m256d y2, __m256d y1) const {
    const __m256d back2 = _mm256_permute2f128_pd(previous, x, 0x21);  // x[-2], x[-1], x[0], x[1]
    const __m256d back1 = _mm256_shuffle_pd(back2, x, 0x5);          // x[-1], x[0], x[1], x[2]
    __m256d v = _mm256_mul_pd(b0, x);
    v = _mm256_fmadd_pd(b1, back1, v);
    v = _mm256_fmadd_pd(b2, back2, v);
    __m256d sum = _mm256_mul_pd(g[2], Broadcast<0>(v));
    sum = _mm256_fmadd_pd(g[3], Broadcast<1>(v), sum);
    sum = _mm256_fmadd_pd(g[4], Broadcast<2>(v), sum);
    sum = _mm256_fmadd_pd(g[5], Broadcast<3>(v), sum);
    // The history terms last: only they wait for the previous group.
    sum = _mm256_fmadd_pd(g[0], y2, sum);
    sum = _mm256_fmadd_pd(g[1], y1, sum);
    return LimitGroup(sum);
  }
};

// Runs count / 4 groups; Load reads four inputs as doubles at an index, Store writes four.
template <typename Load, typename Store>
void RunBiquadGroups(const MFilter& filter, MFilterState& state, int groups, Load&& load, Store&& store) {
  const BiquadGroups k(filter);
  __m256d previous = _mm256_set_pd(state.x1, state.x2, 0.0, 0.0);
  __m256d y2 = _mm256_set1_pd(state.y2);
  __m256d y1 = _mm256_set1_pd(state.y1);
  __m256d y = _mm256_setzero_pd();
  for (int g = 0; g < groups; ++g) {
    const __m256d x = load(4 * g);
    y = k.Run(x, previous, y2, y1);
    store(4 * g, y);
    previous = x;
    y2 = Broadcast<2>(y);
    y1 = Broadcast<3>(y);
  }
  if (groups > 0) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, previous);
    state.x2 = lanes[2];
    state.x1 = lanes[3];
    _mm256_store_pd(lanes, y);
    state.y2 = lanes[2];
    state.y1 = lanes[3];
  }
}
#endif

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MFilterUpdateArrays)(MFilter& filter) {
  filter.arraysDirty = 0;
  filter.arrays = AlignedArrays(filter.arrayStorage);
  FillBiquadArrays(filter.fb1, filter.fb2, filter.arrays);
}

#if GLARVEX_KERNEL_WIDE
void GLARVEX_KERNEL_ENTRY(MFilterProcessSamplesFloat)(MFilter& filter, MFilterState& state, const float* in,
                                                      float* out, int count) {
  if (count <= 0) return;
  if (count < 8) {
    ProcessOneByOne(BiquadOf(filter), state, in, out, count);
    return;
  }
  if (filter.arrays == nullptr || filter.arraysDirty) MFilterUpdateArraysPtr(filter);
  const int groups = count / 4;
  RunBiquadGroups(
      filter, state, groups, [&](int i) { return _mm256_cvtps_pd(_mm_loadu_ps(in + i)); },
      [&](int i, __m256d y) { _mm_storeu_ps(out + i, _mm256_cvtpd_ps(y)); });
  ProcessOneByOne(BiquadOf(filter), state, in + 4 * groups, out + 4 * groups, count - 4 * groups);
}

// The inputs x[-2], x[-1] of the first group come from the state, never from the caller's
// memory before `in`.
void GLARVEX_KERNEL_ENTRY(MFilterProcessSamplesBlock4)(MFilter& filter, MFilterState& state, double* in,
                                                       double* out, int count) {
  if (count <= 0) return;
  if (filter.arrays == nullptr || filter.arraysDirty) MFilterUpdateArraysPtr(filter);
  const int groups = count / 4;
  RunBiquadGroups(
      filter, state, groups, [&](int i) { return _mm256_loadu_pd(in + i); },
      [&](int i, __m256d y) { _mm256_storeu_pd(out + i, y); });
  ProcessOneByOne(BiquadOf(filter), state, in + 4 * groups, out + 4 * groups, count - 4 * groups);
}
#else
void MFilterProcessSamplesDouble_Default(MFilter& filter, MFilterState& state, const double* in, double* out,
                                         int count) {
  ProcessPairs(filter, state, in, out, count);
}

void MFilterProcessSamplesFloat_Default(MFilter& filter, MFilterState& state, const float* in, float* out,
                                        int count) {
  ProcessPairs(filter, state, in, out, count);
}

void MFilterProcessSamplesBlock4_Default(MFilter& filter, MFilterState& state, double* in, double* out,
                                         int count) {
  MFilterProcessSamplesDouble_Default(filter, state, in, out, count);
}
#endif

void GLARVEX_KERNEL_ENTRY(MFilterProcessSamplesFloatWithSaturation)(MFilter& filter, MFilterState& state,
                                                                    const float* in, float* out, int count,
                                                                    double amount) {
  if (count <= 0) return;
  const Biquad c = BiquadOf(filter);
  MFilterState s = state;
  for (int i = 0; i < count; ++i) {
    const double x = in[i];
    const double y = LimitOutput(BiquadStep(c, s, x));
    out[i] = float(y);
    ShiftBiquad(s, x, SaturatedFeedback(y, amount));
  }
  state = s;
}

void GLARVEX_KERNEL_ENTRY(MFilterSVFProcessSamplesFloat)(MFilterSVF& svf, MFilterSVFState& state, const float* in,
                                                         float* out, int count) {
  if (count <= 0) return;
  const double a1 = svf.a1, a2 = svf.a2, a3 = svf.a3, m0 = svf.m0, m1 = svf.m1, m2 = svf.m2;
  double ic1 = state.ic1eq, ic2 = state.ic2eq;
  double band = 0.0, low = 0.0, delta = 0.0;
  for (int i = 0; i < count; ++i) {
    const double x = in[i];
    delta = x - ic2;
    band = Fma(a2, delta, a1 * ic1);
    low = Fma(a3, delta, Fma(a2, ic1, ic2));
    out[i] = float(Fma(m2, low, Fma(m1, band, m0 * x)));
    ic1 = 2.0 * band - ic1;
    ic2 = 2.0 * low - ic2;
  }
  state = MFilterSVFState{band, low, delta, ic1, ic2};
}

double GLARVEX_KERNEL_ENTRY(MFilterOrder1ProcessSamples)(float* out, const float* in, int count, double a, double c,
                                                         double y) {
  if (count <= 0) return y;
  const double ca = c * a;
  const double c2 = c * c;
  int i = 0;
#if GLARVEX_KERNEL_WIDE
  if (count >= 4) {
    const double c3 = c2 * c;
    const double c4 = c2 * c2;
    const __m256d g0 = _mm256_setr_pd(a, ca, c2 * a, c3 * a);
    const __m256d g1 = _mm256_setr_pd(0.0, a, ca, c2 * a);
    const __m256d g2 = _mm256_setr_pd(0.0, 0.0, a, ca);
    const __m256d g3 = _mm256_setr_pd(0.0, 0.0, 0.0, a);
    const __m256d gy = _mm256_setr_pd(c, c2, c3, c4);
    __m256d previous = _mm256_set1_pd(y);
    __m256d outputs = previous;
    for (; count - i >= 4; i += 4) {
      const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(in + i));
      __m256d sum = _mm256_mul_pd(g0, Broadcast<0>(x));
      sum = _mm256_fmadd_pd(g1, Broadcast<1>(x), sum);
      sum = _mm256_fmadd_pd(g2, Broadcast<2>(x), sum);
      sum = _mm256_fmadd_pd(g3, Broadcast<3>(x), sum);
      outputs = _mm256_fmadd_pd(gy, previous, sum);
      _mm_storeu_ps(out + i, _mm256_cvtpd_ps(outputs));
      previous = Broadcast<3>(outputs);
    }
    y = _mm256_cvtsd_f64(previous);
  }
#endif
  for (; count - i >= 2; i += 2) {
    const double x0 = in[i];
    const double x1 = in[i + 1];
    const double y0 = Fma(c, y, a * x0);
    const double y1 = Fma(c2, y, Fma(ca, x0, a * x1));
    out[i] = float(y0);
    out[i + 1] = float(y1);
    y = y1;
  }
  if (i < count) {
    y = Fma(c, y, a * double(in[i]));
    out[i] = float(y);
  }
  return y;
}

void GLARVEX_KERNEL_ENTRY(MFilterOrder4Initialize)(MFilterOrder4& order, const MFilter& first, const MFilter& second) {
  const MFilter& f = first;
  const MFilter& g = second;
  order.c0 = f.b0 * g.b0;
  order.c1 = Fma(f.b0, g.b1, f.b1 * g.b0);
  order.c2 = Fma(f.b1, g.b1, Fma(f.b0, g.b2, f.b2 * g.b0));
  order.c3 = Fma(f.b1, g.b2, f.b2 * g.b1);
  order.c4 = f.b2 * g.b2;
  order.d1 = f.fb1 + g.fb1;
  order.d2 = Fma(-f.fb1, g.fb1, f.fb2 + g.fb2);
  order.d3 = -Fma(f.fb1, g.fb2, f.fb2 * g.fb1);
  order.d4 = -(f.fb2 * g.fb2);
  order.arraysDirty = 1;
}

void GLARVEX_KERNEL_ENTRY(MFilterOrder4UpdateArrays)(MFilterOrder4& order) {
  order.arraysDirty = 0;
  order.arrays = AlignedArrays(order.arrayStorage);
  FillOrder4Arrays(order, order.arrays);
}

void GLARVEX_KERNEL_ENTRY(MFilterOrder4ProcessSamplesBlock4)(MFilterOrder4& order, MFilterOrder4State& state,
                                                             double* samples, int count) {
  if (count <= 0) return;
  int i = 0;
#if GLARVEX_KERNEL_WIDE
  {
    ArraysLockHolder hold(&order.arraysLock);
    if (order.arraysDirty || order.arrays == nullptr) MFilterOrder4UpdateArraysPtr(order);
  }
  // Whole groups only; the rest one by one below, never past the end of the block.
  const int groups = count / 4;
  if (groups > 0) {
    __m256d g[12];
    for (int k = 0; k < 12; ++k) g[k] = _mm256_load_pd(order.arrays + 4 * k);
    __m256d xs = _mm256_setr_pd(state.x4, state.x3, state.x2, state.x1);  // oldest first
    __m256d ys = _mm256_setr_pd(state.y4, state.y3, state.y2, state.y1);
    for (; i < 4 * groups; i += 4) {
      const __m256d x = _mm256_loadu_pd(samples + i);
      __m256d sum = _mm256_mul_pd(g[4], Broadcast<0>(x));
      sum = _mm256_fmadd_pd(g[5], Broadcast<1>(x), sum);
      sum = _mm256_fmadd_pd(g[6], Broadcast<2>(x), sum);
      sum = _mm256_fmadd_pd(g[7], Broadcast<3>(x), sum);
      sum = _mm256_fmadd_pd(g[0], Broadcast<3>(xs), sum);
      sum = _mm256_fmadd_pd(g[1], Broadcast<2>(xs), sum);
      sum = _mm256_fmadd_pd(g[2], Broadcast<1>(xs), sum);
      sum = _mm256_fmadd_pd(g[3], Broadcast<0>(xs), sum);
      // The output history in two independent halves, joined last.
      __m256d near = _mm256_fmadd_pd(g[9], Broadcast<2>(ys), sum);
      const __m256d far = _mm256_fmadd_pd(g[10], Broadcast<1>(ys), _mm256_mul_pd(g[11], Broadcast<0>(ys)));
      near = _mm256_fmadd_pd(g[8], Broadcast<3>(ys), near);
      ys = LimitGroup(_mm256_add_pd(near, far));
      _mm256_storeu_pd(samples + i, ys);
      xs = x;
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, xs);
    state.x4 = lanes[0];
    state.x3 = lanes[1];
    state.x2 = lanes[2];
    state.x1 = lanes[3];
    _mm256_store_pd(lanes, ys);
    state.y4 = lanes[0];
    state.y3 = lanes[1];
    state.y2 = lanes[2];
    state.y1 = lanes[3];
  }
#endif
  const Order4 o = Order4Of(order);
  MFilterOrder4State s = state;
  for (; i < count; ++i) {
    const double x = samples[i];
    const double y = LimitOutput(Order4Step(o, s, x));
    samples[i] = y;
    ShiftOrder4(s, x, y);
  }
  state = s;
}
