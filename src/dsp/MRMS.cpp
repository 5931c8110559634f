/*
 * Keeps a running sum over a ring of the last n values and turns it into means, and applies a
 * weighted harmonic shaper to a block. Feeding a value overwrites the oldest one at the position
 * and corrects the sum by the difference, so cost does not grow with window length. Sizing must
 * come before feeding, since a window of length 0 is skipped. The ring sits either in the object's
 * own list or in borrowed room, and a flag tracks borrowed room that still reads as zeros, so code
 * that writes the ring must drop that flag.
 */
#include "dsp/MRMS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MHarmonicKernels.h"
#include "dsp/kernels/MRunningSumKernels.h"
#include "platform/accelerate/vDSP.h"

// ---- MRMS ----------------------------------------------------------------------------------

namespace {

// Sums to means in place, a remnant below 0 as 0: four at a time, max(0, v) taking v for
// NaN and -0 as the scalar test does, so every value is the one that test gives.
void Means(float* values, int count, float reciprocal) {
  const __m128 factor = _mm_set1_ps(reciprocal);
  const __m128 zero = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(values + i, _mm_max_ps(zero, _mm_mul_ps(_mm_loadu_ps(values + i), factor)));
  for (; i < count; ++i) {
    const float mean = values[i] * reciprocal;
    values[i] = mean < 0.0f ? 0.0f : mean;
  }
}

}  // namespace

// Values are copied in raw slot order, not oldest first, so the copied position still points at
// the oldest one. The self-assignment test matters because the ring is emptied before the source
// is read.
MRMS& MRMS::operator=(const MRMS& other) {
  if (this == &other) return *this;
  m_Position = other.m_Position;
  m_Sum = other.m_Sum;
  m_Reciprocal = other.m_Reciprocal;
  m_Lent = nullptr;
  m_LentRoom = 0;
  m_LentLength = 0;
  m_LentZeros = false;
  m_Ring.Clear(0, 0);
  const int n = other.GetWindowSize();
  const float* values = other.m_Lent ? other.m_Lent : other.m_Ring.GetData();
  m_Ring.AllocateUp(n);
  for (int i = 0; i < n; ++i) m_Ring.Add(values[i]);
  return *this;
}

// Bytes are compared rather than numbers, so 0 and -0 differ while identical NaNs match. Two rings
// holding the same values at different rotations also count as different.
bool MRMS::SameRunningValues(const MRMS& other) const {
  const int n = GetWindowSize();
  return n == other.GetWindowSize() && m_Position == other.m_Position &&
         std::memcmp(&m_Sum, &other.m_Sum, sizeof(double)) == 0 &&
         std::memcmp(&m_Reciprocal, &other.m_Reciprocal, sizeof(double)) == 0 &&
         (n <= 0 || std::memcmp(Ring(), other.Ring(), sizeof(float) * static_cast<size_t>(n)) == 0);
}

void MRMS::CopyRunningValues(const MRMS& other) {
  if (this == &other) return;
  const int n = GetWindowSize();
  m_Position = other.m_Position;
  m_Sum = other.m_Sum;
  m_Reciprocal = other.m_Reciprocal;
  // Two rings that still read as zeros stay unwritten.
  if (n > 0 && !(m_Lent && m_LentZeros && other.m_Lent && other.m_LentZeros)) {
    std::memcpy(Ring(), other.Ring(), sizeof(float) * static_cast<size_t>(n));
    m_LentZeros = false;
  }
}

// Reads from the lent room, so that room must still be alive here. Position and sum are left alone
// because each value keeps its slot.
void MRMS::TakeBack(int room) {
  float* from = m_Lent;
  const int n = m_LentLength;
  const bool zeros = m_LentZeros;
  m_Lent = nullptr;
  m_LentRoom = 0;
  m_LentLength = 0;
  m_LentZeros = false;
  m_Ring.Clear(0, 0);
  m_Ring.AllocateUp(std::max(room, n));
  if (zeros) m_Ring.AddMultiple(n, 0.0f);
  else
    for (int i = 0; i < n; ++i) m_Ring.Add(from[i]);
}

void MRMS::Lend(float* room, int size, bool zeros) {
  const int n = GetWindowSize();
  if (!room || size < n) {
    if (m_Lent) TakeBack(n);
    return;
  }
  // The same room again changes only the known size; the ring is already in place.
  if (room == m_Lent) {
    m_LentRoom = size;
    return;
  }
  const float* values = Ring();
  bool silent = m_Lent ? m_LentZeros : false;
  // An own ring, or a lent one already written, is scanned for silence. A -0 ends the scan because
  // its bits are not those of zeroed memory.
  if (!silent) {
    silent = true;
    for (int i = 0; i < n && silent; ++i) silent = values[i] == 0.0f && !std::signbit(values[i]);
  }
  // Room that reads as zeros takes a silent ring without a write.
  if (!(silent && zeros) && n > 0) std::memmove(room, values, sizeof(float) * n);
  // Only now may the own storage go: until the move above, values may point into it.
  m_Ring.Clear(0, 1);
  m_Lent = room;
  m_LentRoom = size;
  m_LentLength = n;
  // Both conditions are needed: if the room did not read as zeros, the silent ring was just
  // written into it.
  m_LentZeros = silent && zeros;
}

void MRMS::Clear() {
  m_Position = 0;
  m_Sum = 0;
  m_Lent = nullptr;
  m_LentRoom = 0;
  m_LentLength = 0;
  m_LentZeros = false;
  m_Ring.Clear();
}

void MRMS::Reset() {
  m_Position = 0;
  m_Sum = 0;
  const int n = GetWindowSize();
  // Zeroing untouched lent room would write to it for no change in value.
  if (n > 0 && !(m_Lent && m_LentZeros)) std::memset(Ring(), 0, sizeof(float) * n);
}

void MRMS::SetWindowSize(double length) {
  int n = static_cast<int>(length);
  // Truncation comes first: 4.9 gives a window of 4 and a reciprocal of 0.25, while 0 or a
  // negative length gives 1.
  if (n < 2) n = 1;
  // After Clear the length is 0, which never equals n, so a cleared window is always set up again.
  if (n == GetWindowSize()) return;
  if (m_Lent && n > m_LentRoom) TakeBack(n);
  if (m_Lent) {
    // Skipping the write when the window grows within its room relies on the whole room, not just
    // the current length, reading as zeros while the flag is set.
    if (!m_LentZeros) std::memset(m_Lent, 0, sizeof(float) * n);
    m_LentLength = n;
  } else {
    m_Ring.Clear(0, 0);
    m_Ring.AllocateUp(n);
    m_Ring.AddMultiple(n, 0.0f);
  }
  m_Reciprocal = 1.0 / n;
  m_Position = 0;
  m_Sum = 0;
}

void MRMS::Reserve(double length) {
  // Written as a negation so that NaN is turned away too; the clamp below keeps the conversion to
  // int in range.
  if (!(length >= 1)) return;
  const int n = static_cast<int>(length < 2147483647.0 ? length : 2147483647.0);
  if (m_Lent && n > m_LentRoom) TakeBack(n);
  if (!m_Lent) m_Ring.AllocateUp(n);
}

void MRMS::WriteSamplesLinear(const float* values, int count) {
  const int n = GetWindowSize();
  if (count <= 0 || n < 1) return;
  float* ring = Ring();
  m_LentZeros = false;
  // Only the last n values can remain: with n = 4 and count = 6, values[2] to values[5] fill the
  // ring. The oldest is then in slot 0, hence position 0, and the fresh sum drops any rounding
  // gathered so far.
  if (count >= n) {
    std::memcpy(ring, values + count - n, sizeof(float) * n);
    float sum = 0;
    vDSP_sve(ring, 1, &sum, n);
    m_Sum = sum;
    m_Position = 0;
    return;
  }
  // The ring in runs up to its end: each run's change to the sum gathered in four partial
  // sums (a chain of one add per four values instead of two per value), then added.
  double sum = m_Sum;
  int position = m_Position;
  for (int i = 0; i < count;) {
    // With n = 8, position 6 and count 5, the runs are 2 and then 3, leaving position 3.
    const int run = std::min(count - i, n - position);
    float* r = ring + position;
    const float* v = values + i;
    double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    int k = 0;
    for (; k + 4 <= run; k += 4) {
      d0 += double(v[k]) - double(r[k]);
      d1 += double(v[k + 1]) - double(r[k + 1]);
      d2 += double(v[k + 2]) - double(r[k + 2]);
      d3 += double(v[k + 3]) - double(r[k + 3]);
    }
    for (; k < run; ++k) d0 += double(v[k]) - double(r[k]);
    // The copy must follow the differences, which need the old values still in the ring.
    std::memcpy(r, v, sizeof(float) * static_cast<size_t>(run));
    sum += (d0 + d1) + (d2 + d3);
    position += run;
    if (position == n) position = 0;
    i += run;
  }
  m_Sum = sum;
  m_Position = position;
}

void MRMS::ProcessSamplesLinear(const float* values, float* out, int count) {
  const int n = GetWindowSize();
  if (count <= 0 || n < 1) return;
  float* ring = Ring();
  m_LentZeros = false;
  double sum = m_Sum;
  // Where every addition is exact, the vector form gives the same sums in fewer steps.
  const int moved = MRunningSum_SlideExactPtr(values, out, count, ring, n, m_Position, &sum);
  // A negative result means the block was not taken. The loop below then starts again from the
  // first value, so it relies on ring and input being unchanged.
  if (moved >= 0) {
    m_Sum = sum;
    m_Position = moved;
    Means(out, count, static_cast<float>(m_Reciprocal));
    return;
  }
  int position = m_Position;
  for (int i = 0; i < count; ++i) {
    // The input is read before out[i] is written, which is what lets both be the same array.
    const float v = values[i];
    const float old = ring[position];
    ring[position] = v;
    if (++position == n) position = 0;
    // With a sum of 10, an old value of 1 and a new one of 5, the sum becomes 14; for n = 4 the
    // mean is later 3.5. The order of these two operations fixes the rounding, so PushLinear and
    // ProcessWindows use the same one.
    sum = v + (sum - old);
    out[i] = static_cast<float>(sum);
  }
  m_Sum = sum;
  m_Position = position;
  Means(out, count, static_cast<float>(m_Reciprocal));
}

namespace {

// K windows of one call, each ring run up to its end before the position wraps, so the inner
// loop holds no test; every sum takes the single call's additions in the single call's order.
template <int K>
void ProcessWindows(const float* const* values, float* const* out, int count, float** rings,
                    const int* lengths, int* positions, double* sums) {
  for (int done = 0; done < count;) {
    int run = count - done;
    // The ring closest to its end limits the run. Lengths 8 and 5 at positions 6 and 1 with a
    // count of 10 give runs of 2, 2, 5 and 1. Positions stay below their lengths, so a run is at
    // least 1 and the loop ends.
    for (int k = 0; k < K; ++k) run = std::min(run, lengths[k] - positions[k]);
    float* ring[K];
    const float* in[K];
    float* to[K];
    double sum[K];
#pragma GCC unroll 4
    for (int k = 0; k < K; ++k) {
      ring[k] = rings[k] + positions[k];
      in[k] = values[k] + done;
      to[k] = out[k] + done;
      sum[k] = sums[k];
    }
    for (int i = 0; i < run; ++i) {
#pragma GCC unroll 4
      for (int k = 0; k < K; ++k) {
        const float v = in[k][i];
        const float old = ring[k][i];
        ring[k][i] = v;
        sum[k] = v + (sum[k] - old);
        to[k][i] = static_cast<float>(sum[k]);
      }
    }
    for (int k = 0; k < K; ++k) {
      sums[k] = sum[k];
      positions[k] += run;
      if (positions[k] == lengths[k]) positions[k] = 0;
    }
    done += run;
  }
}

}  // namespace

void MRMS::ProcessSamplesLinear(MRMS* const* windows, const float* const* values, float* const* out,
                                int windowCount, int count) {
  if (count <= 0) return;
  constexpr int kGroup = 4;
  MRMS* group[kGroup];
  const float* groupValues[kGroup];
  float* groupOut[kGroup];
  int k = 0;
  while (k < windowCount) {
    int taken = 0;
    // Skipped and exact windows advance k without filling a slot. If only the third of six windows
    // is exact, the first group holds windows 0, 1, 3 and 4, and the next holds 5.
    for (; k < windowCount && taken < kGroup; ++k) {
      MRMS& w = *windows[k];
      if (w.GetWindowSize() < 1) continue;
      // A window whose additions are all exact runs alone in the vector form.
      double sum = w.m_Sum;
      const int moved = MRunningSum_SlideExactPtr(values[k], out[k], count, w.Ring(), w.GetWindowSize(), w.m_Position, &sum);
      if (moved >= 0) {
        w.m_LentZeros = false;
        w.m_Sum = sum;
        w.m_Position = moved;
        Means(out[k], count, static_cast<float>(w.m_Reciprocal));
        continue;
      }
      group[taken] = windows[k];
      groupValues[taken] = values[k];
      groupOut[taken] = out[k];
      ++taken;
    }
    // An empty group means the scan reached the end of the list.
    if (taken == 0) break;
    float* rings[kGroup];
    int lengths[kGroup], positions[kGroup];
    double sums[kGroup];
    for (int g = 0; g < taken; ++g) {
      rings[g] = group[g]->Ring();
      lengths[g] = group[g]->GetWindowSize();
      group[g]->m_LentZeros = false;
      positions[g] = group[g]->m_Position;
      sums[g] = group[g]->m_Sum;
    }
    // The group size becomes a template constant so the inner loops have a fixed length; taken is
    // 1 to 4 here, so the default is 4.
    switch (taken) {
      case 1: ProcessWindows<1>(groupValues, groupOut, count, rings, lengths, positions, sums); break;
      case 2: ProcessWindows<2>(groupValues, groupOut, count, rings, lengths, positions, sums); break;
      case 3: ProcessWindows<3>(groupValues, groupOut, count, rings, lengths, positions, sums); break;
      default: ProcessWindows<4>(groupValues, groupOut, count, rings, lengths, positions, sums); break;
    }
    for (int g = 0; g < taken; ++g) {
      MRMS& w = *group[g];
      w.m_Sum = sums[g];
      w.m_Position = positions[g];
      Means(groupOut[g], count, static_cast<float>(w.m_Reciprocal));
    }
  }
}

// ---- Harmonic generator --------------------------------------------------------------------

template <>
void MHarmonicGenerator<5>::Process<float>(const Settings& settings, float* samples, int count) {
  if (count <= 0) return;
  const double* w = settings.weights;
  int order = 0;
  // Finds the highest harmonic in use: weights {1, 0, 0.2, 0, 0} give order 3. The fundamental is
  // looked at only when no harmonic counts.
  for (int k = 5; k >= 2 && order == 0; --k) {
    if (std::fabs(w[k - 1]) > 1e-8) order = k;
  }
  if (order == 0 && std::fabs(w[0]) > 1e-8) order = 1;
  if (order == 0) {
    std::memset(samples, 0, sizeof(float) * count);
    return;
  }
  if (order == 1) {
    const float gain = static_cast<float>(w[0] * settings.gain);
    vDSP_vsmul(samples, 1, &gain, samples, 1, count);
    return;
  }
  const float weights[5] = {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]),
                            static_cast<float>(w[3]), static_cast<float>(w[4])};
  MHarmonics_Chebyshev_FloatPtr(samples, count, order, static_cast<float>(settings.gain), weights);
}
