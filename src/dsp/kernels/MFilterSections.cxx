// Filter section kernels: biquads, the saturating biquad, the state-variable filter, the
// one-pole smoother and fused fourth-order sections. Compiled once per variant (see
// MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterSteps.h"
#include "dsp/kernels/MFilterForms.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// The first 32-byte aligned address inside a storage area that has 32 bytes to spare.
double* AlignedArrays(unsigned char* storage) {
  // Adding 31 and clearing the low five bits rounds up: an address ending in 0x08 becomes one
  // ending in 0x20, and an aligned one stays where it is. At most 31 bytes are skipped.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(storage) + 31) & ~uintptr_t(31);
  return reinterpret_cast<double*>(at);
}

// The outputs of a group of four through the fused recursion for a unit value in each of the
// 12 positions x[-1..-4], x[0..3], y[-1..-4], by running the recursion itself.
void FillOrder4Arrays(const MFilterOrder4& o, double* arrays) {
  // The recursion is linear, so these 12 responses, scaled by the actual values and summed, give
  // the four outputs at once. MFilterOrder4ProcessSamplesBlock4 does that sum with one vector per
  // position.
  const double c[5] = {o.c0, o.c1, o.c2, o.c3, o.c4};
  const double d[5] = {0.0, o.d1, o.d2, o.d3, o.d4};
  // d[0] is only a filler, so that d[k] lines up with y[-k]; the inner loop starts at k = 1.
  for (int position = 0; position < 12; ++position) {
    double x[8] = {};  // x[k] at k + 4, k = -4 .. 3
    double y[8] = {};
    // History positions run newest first while x and y are stored oldest first, hence the
    // reversal: position 0 sets x[3], which is x[-1], and position 3 sets x[0], which is x[-4].
    if (position < 4) x[3 - position] = 1.0;
    else if (position < 8) x[position] = 1.0;
    else y[3 - (position - 8)] = 1.0;
    for (int j = 0; j < 4; ++j) {
      double sum = c[0] * x[j + 4];
      for (int k = 1; k <= 4; ++k) {
        sum = Fma(c[k], x[j + 4 - k], sum);
        sum = Fma(d[k], y[j + 4 - k], sum);
      }
      // Stored before the next j, so later outputs include the feedback of earlier ones: for
      // position 4 the first two outputs are c0 and c1 + d1·c0.
      y[j + 4] = sum;
      arrays[4 * position + j] = sum;
    }
  }
}

// Holds a fused section's spin lock for a scope, so that it is released on every way out.
class ArraysLockHolder {
 public:
  // Waiters spin on a plain load and retry the exchange only once the lock reads 0, which keeps
  // the cache line shared meanwhile. The acquire here pairs with the release in the destructor, so
  // a new holder sees what the previous one wrote.
  explicit ArraysLockHolder(int32_t* lock) : lock_(lock) {
    while (__atomic_exchange_n(lock_, 1, __ATOMIC_ACQUIRE) != 0)
      while (__atomic_load_n(lock_, __ATOMIC_RELAXED) != 0) _mm_pause();
  }
  ~ArraysLockHolder() { __atomic_store_n(lock_, 0, __ATOMIC_RELEASE); }
  // A copy would release the same lock twice.
  ArraysLockHolder(const ArraysLockHolder&) = delete;
  ArraysLockHolder& operator=(const ArraysLockHolder&) = delete;

 private:
  int32_t* lock_;
};

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

// Only clears the flag; the wide kernels call it through its pointer when arraysDirty is set,
// before they run any group.
void GLARVEX_KERNEL_ENTRY(MFilterUpdateArrays)(MFilter& filter) { filter.arraysDirty = 0; }

#if GLARVEX_KERNEL_WIDE
// Widens four floats at a time to double, filters them as a group and rounds back only on output,
// so the recursion itself stays in double. A count of 11 runs two groups and then three single
// samples.
void GLARVEX_KERNEL_ENTRY(MFilterProcessSamplesFloat)(MFilter& filter, MFilterState& state, const float* in,
                                                      float* out, int count) {
  if (count <= 0) return;
  if (count < 8) {
    ProcessOneByOne(BiquadOf(filter), state, in, out, count);
    return;
  }
  if (filter.arraysDirty) MFilterUpdateArraysPtr(filter);
  const int groups = count / 4;
  RunBiquadGroups(
      filter, state, groups, [&](int i) { return _mm256_cvtps_pd(_mm_loadu_ps(in + i)); },
      [&](int i, __m256d y) { _mm_storeu_ps(out + i, _mm256_cvtpd_ps(y)); });
  // Must follow the groups, since it continues from the history they leave in state.
  ProcessOneByOne(BiquadOf(filter), state, in + 4 * groups, out + 4 * groups, count - 4 * groups);
}

// The inputs x[-2], x[-1] of the first group come from the state, never from the caller's
// memory before `in`.
void GLARVEX_KERNEL_ENTRY(MFilterProcessSamplesBlock4)(MFilter& filter, MFilterState& state, double* in,
                                                       double* out, int count) {
  if (count <= 0) return;
  if (filter.arraysDirty) MFilterUpdateArraysPtr(filter);
  // Unlike the float kernel there is no cut for short blocks: a count of 1 to 3 gives no groups
  // and goes wholly to the single-sample tail.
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

// The caller hears the limited output y, but the history keeps SaturatedFeedback(y, amount)
// instead. With y = 3 and amount = 0.5 the line above 2.65 gives about 0.996, so out gets 3 while
// about 1.998 is fed back. An amount of 0 feeds back y itself.
void GLARVEX_KERNEL_ENTRY(MFilterProcessSamplesFloatWithSaturation)(MFilter& filter, MFilterState& state,
                                                                    const float* in, float* out, int count,
                                                                    double amount) {
  if (count <= 0) return;
  const Biquad c = BiquadOf(filter);
  // The loop works on a local copy that is stored once at the end, so state doesn't change during
  // the block.
  MFilterState s = LimitedHistory(state);
  for (int i = 0; i < count; ++i) {
    const double x = in[i];
    const double y = LimitOutput(BiquadStep(c, s, x));
    out[i] = float(y);
    ShiftBiquad(s, x, SaturatedFeedback(y, amount));
  }
  state = s;
}

// Each sample solves the band and low outputs from the two integrator memories ic1 and ic2, then
// mixes input, band and low with m0, m1 and m2. No output limit is applied here.
void GLARVEX_KERNEL_ENTRY(MFilterSVFProcessSamplesFloat)(MFilterSVF& svf, MFilterSVFState& state, const float* in,
                                                         float* out, int count) {
  if (count <= 0) return;
  const double a1 = svf.a1, a2 = svf.a2, a3 = svf.a3, m0 = svf.m0, m1 = svf.m1, m2 = svf.m2;
  double ic1 = state.ic1eq, ic2 = state.ic2eq;
  // Declared outside the loop because the last sample's values are saved in state too; the early
  // return ensures at least one sample has set them.
  double band = 0.0, low = 0.0, delta = 0.0;
  for (int i = 0; i < count; ++i) {
    const double x = in[i];
    delta = x - ic2;
    band = Fma(a2, delta, a1 * ic1);
    low = Fma(a3, delta, Fma(a2, ic1, ic2));
    out[i] = float(Fma(m2, low, Fma(m1, band, m0 * x)));
    // Both memories advance only after band and low are formed, since low still needs the old ic1.
    ic1 = 2.0 * band - ic1;
    ic2 = 2.0 * low - ic2;
  }
  state = MFilterSVFState{band, low, delta, ic1, ic2};
}

// Computes y = a·x + c·y and returns the last y in double, which the caller passes back in to
// continue the stream. An empty block returns y unchanged.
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
    // Each column holds what one input adds to the four outputs, with zeros before its own place.
    // With a = c = 0.5, an input of 1 in lane 0 adds 0.5, 0.25, 0.125 and 0.0625.
    const __m256d g0 = _mm256_setr_pd(a, ca, c2 * a, c3 * a);
    const __m256d g1 = _mm256_setr_pd(0.0, a, ca, c2 * a);
    const __m256d g2 = _mm256_setr_pd(0.0, 0.0, a, ca);
    const __m256d g3 = _mm256_setr_pd(0.0, 0.0, 0.0, a);
    // The previous group's last output reaches the four new ones through c, c², c³ and c⁴.
    const __m256d gy = _mm256_setr_pd(c, c2, c3, c4);
    __m256d previous = _mm256_set1_pd(y);
    __m256d outputs = previous;
    for (; count - i >= 4; i += 4) {
      const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(in + i));
      __m256d sum = _mm256_mul_pd(g0, Broadcast<0>(x));
      sum = _mm256_fmadd_pd(g1, Broadcast<1>(x), sum);
      sum = _mm256_fmadd_pd(g2, Broadcast<2>(x), sum);
      sum = _mm256_fmadd_pd(g3, Broadcast<3>(x), sum);
      // The carried output enters in the last step, so the input sums don't wait for the previous
      // group.
      outputs = _mm256_fmadd_pd(gy, previous, sum);
      _mm_storeu_ps(out + i, _mm256_cvtpd_ps(outputs));
      previous = Broadcast<3>(outputs);
    }
    // All lanes of previous hold the same last output, so the lowest one will do.
    y = _mm256_cvtsd_f64(previous);
  }
#endif
  // After the groups of four this runs at most once; without them it covers the block. y1 is
  // written out in terms of the old y, as c²·y + c·a·x0 + a·x1, so it need not wait for y0.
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

// Multiplies the two sections' polynomials. Feedback terms are added in the recursion, so each
// denominator is 1 − fb1·z⁻¹ − fb2·z⁻², which explains the signs of d2 to d4. For feedback pairs
// (1, −0.5) and (0.5, −0.25), d1 to d4 are 1.5, −1.25, 0.5 and −0.125.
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
  // The response vectors depend on all nine coefficients; the next wide process call rebuilds
  // them.
  order.arraysDirty = 1;
}

// Fills 48 doubles, 384 bytes after the alignment skip, from the current coefficients. The process
// kernel calls it with arraysLock held.
void GLARVEX_KERNEL_ENTRY(MFilterOrder4UpdateArrays)(MFilterOrder4& order) {
  order.arraysDirty = 0;
  order.arrays = AlignedArrays(order.arrayStorage);
  FillOrder4Arrays(order, order.arrays);
}

// Filters samples in place: groups of four through the response vectors in wide builds, then what
// is left through Order4Step, both sharing state.
void GLARVEX_KERNEL_ENTRY(MFilterOrder4ProcessSamplesBlock4)(MFilterOrder4& order, MFilterOrder4State& state,
                                                             double* samples, int count) {
  if (count <= 0) return;
  state = LimitedHistory(state);
  int i = 0;
#if GLARVEX_KERNEL_WIDE
  {
    // Testing and rebuilding under one lock means a second thread waits and then finds the flag
    // clear, rather than filling the same arrays at the same time. The null test catches an order
    // whose arrays were never built.
    ArraysLockHolder hold(&order.arraysLock);
    if (order.arraysDirty || order.arrays == nullptr) MFilterOrder4UpdateArraysPtr(order);
  }
  // Whole groups only; the rest one by one below, never past the end of the block.
  const int groups = count / 4;
  if (groups > 0) {
    __m256d g[12];
    // The aligned load relies on the address AlignedArrays chose.
    for (int k = 0; k < 12; ++k) g[k] = _mm256_load_pd(order.arrays + 4 * k);
    // Oldest first matches the order of samples in memory, so a finished group serves as the next
    // history without a shuffle.
    __m256d xs = _mm256_setr_pd(state.x4, state.x3, state.x2, state.x1);  // oldest first
    __m256d ys = _mm256_setr_pd(state.y4, state.y3, state.y2, state.y1);
    for (; i < 4 * groups; i += 4) {
      const __m256d x = _mm256_loadu_pd(samples + i);
      __m256d sum = _mm256_mul_pd(g[4], Broadcast<0>(x));
      sum = _mm256_fmadd_pd(g[5], Broadcast<1>(x), sum);
      sum = _mm256_fmadd_pd(g[6], Broadcast<2>(x), sum);
      sum = _mm256_fmadd_pd(g[7], Broadcast<3>(x), sum);
      // History vectors are numbered newest first, so g[0] pairs with lane 3, x[-1], and g[3] with
      // lane 0, x[-4]. The ys below follow the same rule with g[8] to g[11].
      sum = _mm256_fmadd_pd(g[0], Broadcast<3>(xs), sum);
      sum = _mm256_fmadd_pd(g[1], Broadcast<2>(xs), sum);
      sum = _mm256_fmadd_pd(g[2], Broadcast<1>(xs), sum);
      sum = _mm256_fmadd_pd(g[3], Broadcast<0>(xs), sum);
      // The output history in two independent halves, joined last.
      __m256d near = _mm256_fmadd_pd(g[9], Broadcast<2>(ys), sum);
      const __m256d far = _mm256_fmadd_pd(g[10], Broadcast<1>(ys), _mm256_mul_pd(g[11], Broadcast<0>(ys)));
      near = _mm256_fmadd_pd(g[8], Broadcast<3>(ys), near);
      // The limit falls on the whole group after the sum, so outputs within a group build on
      // unlimited predecessors, while the next group sees limited ones. The single-sample loop
      // limits before every step.
      ys = LimitGroup(_mm256_add_pd(near, far));
      _mm256_storeu_pd(samples + i, ys);
      // x was loaded before the store above replaced the inputs in samples.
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
  // For a count of 10 the wide path leaves i at 8 and this loop takes the last two; in other
  // builds it takes the whole block.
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

// ---- Sections side by side ---------------------------------------------------------------------

namespace GLARVEX_KERNEL_NS {
namespace {

// sum[i] (or nothing with Assign) + a[i], then + b[i] with Two, in float.
template <bool Assign, bool Two>
void AddOutputs(float* sum, const float* a, const float* b, int count) {
  // The order is (sum + a) + b, as in the wide loop, because float addition rounds differently in
  // another order. With Assign the old sum is never read, and without Two neither is b.
  for (int i = 0; i < count; ++i) {
    float s = Assign ? a[i] : sum[i] + a[i];
    if (Two) s = s + b[i];
    sum[i] = s;
  }
}

// Feeds the same input to one or two sections and adds their outputs, each rounded to float first.
// Two and Assign are template constants, so the loops carry no test per sample; second and
// secondState may be null only without Two.
template <bool Assign, bool Two>
void SumSections(MFilter& first, MFilterState& firstState, MFilter* second, MFilterState* secondState,
                 const float* in, float* sum, int count) {
  // The tails of each section's own kernel, through small buffers.
  auto tails = [&](int from) {
    // Eight places suffice: a whole block comes here only below 8 samples, and the tail after the
    // groups is at most 3.
    float a[8], b[8];
    const int rest = count - from;
    if (rest <= 0) return;
    ProcessOneByOne(BiquadOf(first), firstState, in + from, a, rest);
    if (Two) ProcessOneByOne(BiquadOf(*second), *secondState, in + from, b, rest);
    AddOutputs<Assign, Two>(sum + from, a, b, rest);
  };
#if GLARVEX_KERNEL_WIDE
  if (count < 8) {
    tails(0);
    return;
  }
  // The flags are settled before BiquadGroups is built from each filter.
  if (first.arraysDirty) MFilterUpdateArraysPtr(first);
  if (Two && second->arraysDirty) MFilterUpdateArraysPtr(*second);
  const int groups = count / 4;
  const BiquadGroups ka(first);
  GroupHistory ha(firstState);
  if (Two) {
    const BiquadGroups kb(*second);
    GroupHistory hb(*secondState);
    for (int i = 0; i < 4 * groups; i += 4) {
      const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(in + i));
      const __m128 a = _mm256_cvtpd_ps(ha.Step(ka, x));
      const __m128 b = _mm256_cvtpd_ps(hb.Step(kb, x));
      const __m128 s = Assign ? a : _mm_add_ps(_mm_loadu_ps(sum + i), a);
      _mm_storeu_ps(sum + i, _mm_add_ps(s, b));
    }
    // Finish hands the running history back to the state, which tails then reads; the same holds
    // for ha below.
    hb.Finish(*secondState);
  } else {
    for (int i = 0; i < 4 * groups; i += 4) {
      const __m128 a = _mm256_cvtpd_ps(ha.Step(ka, _mm256_cvtps_pd(_mm_loadu_ps(in + i))));
      _mm_storeu_ps(sum + i, Assign ? a : _mm_add_ps(_mm_loadu_ps(sum + i), a));
    }
  }
  ha.Finish(firstState);
  tails(4 * groups);
#else
  (void)tails;
  const PairForm fa(first);
  PairForm::History ha(firstState);
  const PairForm fb(Two ? *second : first);
  PairForm::History hb(Two ? *secondState : firstState);
  int i = 0;
  for (; count - i >= 2; i += 2) {
    double a0, a1, b0 = 0, b1 = 0;
    fa.Pair(ha, in[i], in[i + 1], a0, a1);
    if (Two) fb.Pair(hb, in[i], in[i + 1], b0, b1);
    const float a[2] = {float(a0), float(a1)}, b[2] = {float(b0), float(b1)};
    AddOutputs<Assign, Two>(sum + i, a, b, 2);
  }
  if (i < count) {
    const float a = float(fa.Single(ha, in[i]));
    const float b = Two ? float(fb.Single(hb, in[i])) : 0.0f;
    AddOutputs<Assign, Two>(sum + i, &a, &b, 1);
  }
  firstState = ha.State();
  if (Two) *secondState = hb.State();
#endif
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

// Turns the run-time choices into template arguments. If either second or secondState is null,
// only the first section runs. A count of 0 or less leaves sum as it was, even with assign set.
void GLARVEX_KERNEL_ENTRY(MFilterSumSamplesFloat)(MFilter& first, MFilterState& firstState, MFilter* second,
                                                  MFilterState* secondState, const float* in, float* sum, int count,
                                                  char assign) {
  if (count <= 0) return;
  if (second != nullptr && secondState != nullptr) {
    if (assign) SumSections<true, true>(first, firstState, second, secondState, in, sum, count);
    else SumSections<false, true>(first, firstState, second, secondState, in, sum, count);
  } else {
    if (assign) SumSections<true, false>(first, firstState, second, secondState, in, sum, count);
    else SumSections<false, false>(first, firstState, second, secondState, in, sum, count);
  }
}
