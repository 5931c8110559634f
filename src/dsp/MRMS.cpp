#include "dsp/MRMS.h"

#include <cmath>
#include <cstring>

#include "dsp/kernels/MArrayKernels.h"
#include "platform/accelerate/vDSP.h"

// ---- MRMS ----------------------------------------------------------------------------------

void MRMS::Clear() {
  m_Position = 0;
  m_Sum = 0;
  m_Ring.Clear();
}

void MRMS::Reset() {
  m_Position = 0;
  m_Sum = 0;
  if (m_Ring.GetCount() > 0) std::memset(m_Ring.GetData(), 0, sizeof(float) * m_Ring.GetCount());
}

void MRMS::SetWindowSize(double length) {
  int n = static_cast<int>(length);
  if (n < 2) n = 1;
  if (n == m_Ring.GetCount()) return;
  m_Ring.Clear(0, 0);
  m_Ring.AllocateUp(n);
  m_Ring.AddMultiple(n, 0.0f);
  m_Reciprocal = 1.0 / n;
  m_Position = 0;
  m_Sum = 0;
}

void MRMS::Reserve(double length) {
  if (!(length >= 1)) return;
  m_Ring.AllocateUp(static_cast<int>(length < 2147483647.0 ? length : 2147483647.0));
}

void MRMS::WriteSamplesLinear(const float* values, int count) {
  const int n = m_Ring.GetCount();
  if (count <= 0 || n < 1) return;
  float* ring = m_Ring.GetData();
  if (count >= n) {
    std::memcpy(ring, values + count - n, sizeof(float) * n);
    float sum = 0;
    vDSP_sve(ring, 1, &sum, n);
    m_Sum = sum;
    m_Position = 0;
    return;
  }
  double sum = m_Sum;
  int position = m_Position;
  for (int i = 0; i < count; ++i) {
    const float old = ring[position];
    ring[position] = values[i];
    if (++position == n) position = 0;
    sum = values[i] + (sum - old);
  }
  m_Sum = sum;
  m_Position = position;
}

void MRMS::ProcessSamplesLinear(const float* values, float* out, int count) {
  const int n = m_Ring.GetCount();
  if (count <= 0 || n < 1) return;
  float* ring = m_Ring.GetData();
  double sum = m_Sum;
  int position = m_Position;
  for (int i = 0; i < count; ++i) {
    const float v = values[i];
    const float old = ring[position];
    ring[position] = v;
    if (++position == n) position = 0;
    sum = v + (sum - old);
    out[i] = static_cast<float>(sum);
  }
  m_Sum = sum;
  m_Position = position;
  const float reciprocal = static_cast<float>(m_Reciprocal);
  for (int i = 0; i < count; ++i) {
    const float mean = out[i] * reciprocal;
    out[i] = mean < 0.0f ? 0.0f : mean;
  }
}

// ---- Harmonic generator --------------------------------------------------------------------

template <>
void MHarmonicGenerator<5>::Process<float>(const Settings& settings, float* samples, int count) {
  if (count <= 0) return;
  const double* w = settings.weights;
  int order = 0;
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
  constexpr int kPiece = 256;
  alignas(32) float x[kPiece], t[kPiece], y[kPiece], previous[kPiece], current[kPiece];
  const float g = static_cast<float>(settings.gain);
  const float weights[5] = {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2]),
                            static_cast<float>(w[3]), static_cast<float>(w[4])};
  for (int start = 0; start < count; start += kPiece) {
    const int n = count - start < kPiece ? count - start : kPiece;
    float* s = samples + start;
    vDSP_vsmul(s, 1, &g, x, 1, n);
    vDSP_vsmul(x, 1, &weights[0], y, 1, n);
    MArray_Limit_FloatPtr(x, x, n, -1.0f, 1.0f);
    for (int i = 0; i < n; ++i) t[i] = 2.0f * x[i];
    // T2 = t x = 2x^2; the shifted T2 + 1 goes out, the recursion continues with T2.
    float* older = previous;
    float* newer = current;
    for (int i = 0; i < n; ++i) newer[i] = t[i] * x[i];
    MArray_MultiplyAdd_FloatPtr(y, newer, n, weights[1]);
    for (int i = 0; i < n; ++i) newer[i] -= 1.0f;
    std::memcpy(older, x, sizeof(float) * n);  // T1
    for (int k = 3; k <= order; ++k) {
      // T(k) = t T(k-1) - T(k-2), written over T(k-2).
      for (int i = 0; i < n; ++i) older[i] = t[i] * newer[i] - older[i];
      float* swap = older;
      older = newer;
      newer = swap;
      if (k & 1) {
        MArray_MultiplyAdd_FloatPtr(y, newer, n, weights[k - 1]);
      } else {
        for (int i = 0; i < n; ++i) y[i] += weights[k - 1] * (newer[i] - 1.0f);
      }
    }
    std::memcpy(s, y, sizeof(float) * n);
  }
}
