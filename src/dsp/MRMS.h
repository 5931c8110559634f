#pragma once
// MRMS: a sliding mean-square window over values the caller has already squared. The
// "Linear" operations take no square and no root: what comes out is a mean square.
//
// Threads: none inside; one owner. SetWindowSize allocates for windows above 8 values
// (within lent room it allocates nothing); the other operations are [audio-thread,
// lock-free] and O(1) per value.
//
// Storage: the ring lives in storage of its own, or in room an owner lent (Lend) from a
// region it keeps for many windows. Lent room that still reads as zeros is not written
// until values arrive, so that windows sized but never fed cost no resident memory; a
// window longer than its lent room moves into storage of its own.
#include <cstdint>

#include "kernel/MList.h"

class MRMS {
 public:
  MRMS() { SetWindowSize(1); }
  // A copy runs in storage of its own, whatever the other's ring lives in.
  MRMS(const MRMS& other) { *this = other; }
  MRMS& operator=(const MRMS& other);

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
  // one; a rounding remnant below 0 comes out as 0. values may be out. Blocks whose additions
  // are all exact take the vector form, with the same sums.
  void ProcessSamplesLinear(const float* values, float* out, int count);
  // [audio-thread, lock-free] ProcessSamplesLinear of several windows over the same count:
  // window k feeds values[k] and writes out[k] (which may be values[k]; each window listed
  // once, and the arrays of different windows must not overlap), with exactly the results of
  // calling it window by window. A window whose additions over the block are all exact runs
  // alone in the vector form (MRunningSum_SlideExact, the same sums); the running sums of up
  // to four others advance side by side, so their additions overlap instead of waiting for
  // one another. Windows of no length
  // (after Clear) are left alone, as the single call leaves them; a count of 0 or less does
  // nothing.
  static void ProcessSamplesLinear(MRMS* const* windows, const float* const* values, float* const* out,
                                   int windowCount, int count);

  // [set-up] Runs the ring in `room` (borrowed, `size` values, alive while lent) from now on,
  // its values moved there; `zeros` says the room reads as zeros, and then it is written
  // only once values arrive. Null, or room shorter than the window, gives the ring storage
  // of its own.
  void Lend(float* room, int size, bool zeros);
  bool IsLent() const { return m_Lent != nullptr; }
  // Whether the ring holds no storage beyond the object's own (nor lent room).
  bool HoldsNoStorage() const { return !m_Lent && m_Ring.GetCapacity() <= 8; }

  // [audio-thread, lock-free] Feeds one value and returns the new sum: WriteSamplesLinear of
  // one value, inline for per-sample callers. The window must have been set.
  double PushLinear(float value) {
    float* ring = Ring();
    const float old = ring[m_Position];
    ring[m_Position] = value;
    m_LentZeros = false;
    if (++m_Position == GetWindowSize()) m_Position = 0;
    m_Sum = value + (m_Sum - old);
    return m_Sum;
  }

  // Whether other runs the same window: length, position, sum and values, bit for bit
  // (wherever either ring lives).
  bool SameRunningValues(const MRMS& other) const;
  // [audio-thread, lock-free] Takes other's position, sum and values; the windows must be
  // as long (the first thing SameRunningValues compares).
  void CopyRunningValues(const MRMS& other);
  // For an enclosing list that moved this object as bytes: a short window lives in the
  // object's own inline room and must be pointed at again.
  void RepointAfterMove() { m_Ring.RepointAfterMove(); }

  // The mean over the window now (sum / n), never below 0.
  double GetMeanSquare() const { return m_Sum * m_Reciprocal > 0 ? m_Sum * m_Reciprocal : 0.0; }
  int GetWindowSize() const { return m_Lent ? m_LentLength : m_Ring.GetCount(); }
  double GetSum() const { return m_Sum; }
  double GetReciprocal() const { return m_Reciprocal; }

 private:
  float* Ring() { return m_Lent ? m_Lent : m_Ring.GetData(); }
  const float* Ring() const { return m_Lent ? m_Lent : m_Ring.GetData(); }
  // The lent ring's values into storage of their own, with room for `room`.
  void TakeBack(int room);

  int32_t m_Position = 0;
  double m_Sum = 0;
  double m_Reciprocal = 1;
  MStaticList<float, 8> m_Ring;  // the ring in storage of its own (empty while lent)
  float* m_Lent = nullptr;       // borrowed: the ring in an owner's room, or null
  int32_t m_LentRoom = 0;
  int32_t m_LentLength = 0;
  bool m_LentZeros = false;  // the lent ring still reads as zeros and was never written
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
