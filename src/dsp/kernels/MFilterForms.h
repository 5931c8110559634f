#pragma once
// The block forms of one second-order section, shared by the filter kernel sources: the pair
// form of the Default variants, the one-by-one form every variant runs on short blocks and
// tails, and the group-of-four form of the AVX2 variants. Included by family sources (.cxx)
// after dsp/kernels/MVectorize.h and dsp/kernels/MFilterSteps.h, so every variant gets its
// own copy inside its namespace.
//
// Each form is split into a start (history into registers), a step and a finish (history
// back into the state), so that a kernel can interleave independent sections or channels in
// one loop while every one of them computes exactly what the single-section kernels compute.

namespace GLARVEX_KERNEL_NS {

// One sample at a time by the plain equation.
template <typename T>
void ProcessOneByOne(const Biquad& c, MFilterState& state, const T* in, T* out, int count) {
  if (count <= 0) return;
  MFilterState s = LimitedHistory(state);
  for (int i = 0; i < count; ++i) {
    const double x = in[i];
    const double y = LimitOutput(BiquadStep(c, s, x));
    out[i] = T(y);
    ShiftBiquad(s, x, y);
  }
  state = s;
}

// The pair form: two outputs per step from the history before the pair, the second through
// pre-combined coefficients, so the serial dependency is halved.
struct PairForm {
  Biquad c;
  double cx0, cx1, cx2, cy1, cy2;

  explicit PairForm(const MFilter& filter)
      : c(BiquadOf(filter)),
        cx0(c.fb1 * c.b0 + c.b1),
        cx1(c.fb1 * c.b1 + c.b2),
        cx2(c.fb1 * c.b2),
        cy1(c.fb1 * c.fb1 + c.fb2),
        cy2(c.fb1 * c.fb2) {}

  // The running history of one section.
  struct History {
    double y1, x1, y2, x2;
    explicit History(const MFilterState& state) {
      const MFilterState start = LimitedHistory(state);
      y1 = start.y1;
      x1 = start.x1;
      y2 = start.y2;
      x2 = start.x2;
    }
    MFilterState State() const { return MFilterState{y1, x1, y2, x2}; }
  };

  // The limited outputs of the inputs xa, xb (in that order) into la, lb.
  void Pair(History& h, double xa, double xb, double& la, double& lb) const {
    const double ya = c.b0 * xa + c.b1 * h.x1 + c.b2 * h.x2 + c.fb2 * h.y2 + c.fb1 * h.y1;
    const double yb = c.b0 * xb + cx0 * xa + cx1 * h.x1 + cx2 * h.x2 + cy2 * h.y2 + cy1 * h.y1;
    la = LimitOutput(ya);
    lb = LimitOutput(yb);
    h.y2 = la;
    h.x2 = xa;
    h.y1 = lb;
    h.x1 = xb;
  }

  // The limited output of one last input.
  double Single(History& h, double x) const {
    const double y = LimitOutput(c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 + c.fb2 * h.y2 + c.fb1 * h.y1);
    h.y2 = h.y1;
    h.x2 = h.x1;
    h.y1 = y;
    h.x1 = x;
    return y;
  }
};

template <typename T>
void ProcessPairs(const MFilter& filter, MFilterState& state, const T* in, T* out, int count) {
  if (count <= 0) return;
  const PairForm form(filter);
  PairForm::History h(state);
  int i = 0;
  for (; count - i >= 2; i += 2) {
    double la, lb;
    form.Pair(h, in[i], in[i + 1], la, lb);
    out[i] = T(la);
    out[i + 1] = T(lb);
  }
  if (i < count) out[i] = T(form.Single(h, in[i]));
  state = h.State();
}

#if GLARVEX_KERNEL_WIDE
template <int k>
inline __m256d Broadcast(__m256d v) {
  return _mm256_permute4x64_pd(v, k * 0x55);
}
inline __m256d LimitGroup(__m256d v) {
  return _mm256_max_pd(_mm256_min_pd(v, _mm256_set1_pd(kOutputLimit)), _mm256_set1_pd(-kOutputLimit));
}
// A section's state after a group of four: the group's last two inputs and outputs.
inline void StoreGroupHistory(MFilterState& state, __m256d inputs, __m256d outputs) {
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, inputs);
  state.x2 = lanes[2];
  state.x1 = lanes[3];
  _mm256_store_pd(lanes, outputs);
  state.y2 = lanes[2];
  state.y1 = lanes[3];
}

// A biquad section in group-of-four form: the outputs of a group of four that a unit value
// in one position produces, everything else zero (positions y[-2], y[-1], v[0], v[1], v[2],
// v[3], v the feed-forward sum), and the feed-forward gains, in registers for the whole
// call. The group responses follow from the feedback coefficients alone, so each call makes
// them from the section's current design and the section stores none.
struct BiquadGroups {
  __m256d g[6];
  __m256d b0, b1, b2;

  explicit BiquadGroups(const MFilter& f) {
    // h: the recursion's response to a unit v[0].
    double h[5];
    h[0] = 1.0;
    h[1] = f.fb1;
    for (int n = 2; n < 5; ++n) h[n] = Fma(f.fb1, h[n - 1], f.fb2 * h[n - 2]);
    g[0] = _mm256_setr_pd(f.fb2 * h[0], f.fb2 * h[1], f.fb2 * h[2], f.fb2 * h[3]);
    g[1] = _mm256_setr_pd(h[1], h[2], h[3], h[4]);
    g[2] = _mm256_setr_pd(h[0], h[1], h[2], h[3]);
    g[3] = _mm256_setr_pd(0.0, h[0], h[1], h[2]);
    g[4] = _mm256_setr_pd(0.0, 0.0, h[0], h[1]);
    g[5] = _mm256_setr_pd(0.0, 0.0, 0.0, h[0]);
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

// The running history of one section's groups of four.
struct GroupHistory {
  __m256d previous, y2, y1, y;
  bool ran = false;

  explicit GroupHistory(MFilterState& state) {
    state = LimitedHistory(state);
    previous = _mm256_set_pd(state.x1, state.x2, 0.0, 0.0);
    y2 = _mm256_set1_pd(state.y2);
    y1 = _mm256_set1_pd(state.y1);
    y = _mm256_setzero_pd();
  }

  // The four outputs of the next four inputs x.
  __m256d Step(const BiquadGroups& k, __m256d x) {
    y = k.Run(x, previous, y2, y1);
    previous = x;
    y2 = Broadcast<2>(y);
    y1 = Broadcast<3>(y);
    ran = true;
    return y;
  }

  // Writes the history back after at least one step (the state stays as the start left it
  // otherwise).
  void Finish(MFilterState& state) const {
    if (ran) StoreGroupHistory(state, previous, y);
  }
};

// Runs count / 4 groups; Load reads four inputs as doubles at an index, Store writes four.
template <typename Load, typename Store>
void RunBiquadGroups(const MFilter& filter, MFilterState& state, int groups, Load&& load, Store&& store) {
  const BiquadGroups k(filter);
  if (groups <= 0) return;
  GroupHistory h(state);
  for (int g = 0; g < groups; ++g) store(4 * g, h.Step(k, load(4 * g)));
  h.Finish(state);
}
#endif

}  // namespace GLARVEX_KERNEL_NS
