#pragma once
// MRMS: a sliding mean-square window over values the caller has already squared. The
// "Linear" operations take no square and no root: what comes out is a mean square.
//
// Threads: none inside; one owner. SetWindowSize allocates for windows above 8 values;
// the other operations are [audio-thread, lock-free] and O(1) per value.
#include <cstdint>

#include "kernel/MList.h"

class MRMS {
 public:
  MRMS() { SetWindowSize(1); }

  // Position and sum 0; the ring's storage is released and its length becomes 0 (a window
  // must be set again before use).
  void Clear();
  // Position and sum 0 and every value 0; the length stays.
  void Reset();
  // [set-up] n = length truncated, at least 1. The current length keeps everything running;
  // a new one zeroes the ring, the position and the sum.
  void SetWindowSize(double length);
  // [set-up] Room for windows up to length (truncated) without allocating; the ring's
  // storage never shrinks. Length and contents stay.
  void Reserve(double length);
  // [audio-thread, lock-free] Feeds count values without output. A block at least as long as
  // the window replaces the ring with its last n values.
  void WriteSamplesLinear(const float* values, int count);
  // [audio-thread, lock-free] Feeds count values and writes the mean of the window after each
  // one; a rounding remnant below 0 comes out as 0. values may be out.
  void ProcessSamplesLinear(const float* values, float* out, int count);
  // [audio-thread, lock-free] ProcessSamplesLinear of several windows over the same count:
  // window k feeds values[k] and writes out[k] (which may be values[k]; each window listed
  // once, and the arrays of different windows must not overlap), with exactly the results of
  // calling it window by window. The running sums of up to four windows advance side by
  // side, so their additions overlap instead of waiting for one another. Windows of no length
  // (after Clear) are left alone, as the single call leaves them; a count of 0 or less does
  // nothing.
  static void ProcessSamplesLinear(MRMS* const* windows, const float* const* values, float* const* out,
                                   int windowCount, int count);

  // [audio-thread, lock-free] Feeds one value and returns the new sum: WriteSamplesLinear of
  // one value, inline for per-sample callers. The window must have been set.
  double PushLinear(float value) {
    float* ring = m_Ring.GetData();
    const float old = ring[m_Position];
    ring[m_Position] = value;
    if (++m_Position == m_Ring.GetCount()) m_Position = 0;
    m_Sum = value + (m_Sum - old);
    return m_Sum;
  }

  // For an enclosing list that moved this object as bytes: a short window lives in the
  // object's own inline room and must be pointed at again.
  void RepointAfterMove() { m_Ring.RepointAfterMove(); }

  // The mean over the window now (sum / n), never below 0.
  double GetMeanSquare() const { return m_Sum * m_Reciprocal > 0 ? m_Sum * m_Reciprocal : 0.0; }
  int GetWindowSize() const { return m_Ring.GetCount(); }
  double GetSum() const { return m_Sum; }
  double GetReciprocal() const { return m_Reciprocal; }

 private:
  int32_t m_Position = 0;
  double m_Sum = 0;
  double m_Reciprocal = 1;
  MStaticList<float, 8> m_Ring;
};

// The Chebyshev harmonic generator of the saturation modules: the clipped, gained input x
// gives w1 g x + w2 (T2(x) + 1) + w3 T3(x) + w4 (T4(x) - 1) + w5 T5(x), so a full-scale cosine
// yields harmonic k at amplitude wk and silence stays silent.
template <int N>
class MHarmonicGenerator;

template <>
class MHarmonicGenerator<5> {
 public:
  struct Settings {
    double gain = 1;                        // g, linear
    double weights[5] = {1, 0, 0, 0, 0};  // w1 (the fundamental) .. w5
  };

  // [audio-thread, lock-free] Processes count samples in place, in one pass of the
  // dispatched Chebyshev kernel (MHarmonicKernels.h). Weights all below 1e-8 in magnitude
  // silence the block; only w1 is a plain gain. The fundamental uses the unclipped input;
  // the harmonics clip it to -1 .. 1.
  template <typename T>
  static void Process(const Settings& settings, T* samples, int count);
};
