#include <cmath>
#include <cstring>

#include "dsp/MInterpolation.h"

namespace {
// p(floor x) + frac(x) (p(floor x + 1) - p(floor x)); the last index reads itself only.
template <typename T>
T Lerp(const T* p, double x, int count) {
  int i = static_cast<int>(x);
  if (i >= count - 1) return p[count - 1];
  const double t = x - i;
  return static_cast<T>(p[i] + t * (p[i + 1] - p[i]));
}
}  // namespace

template <>
void MInterpolation::ResizeBuffer<float>(float* p, int a, int b) {
  if (b < 2 || a == b || a < 0) return;
  if (a > b) {
    // Ascending: x(i) >= i, so every read lies at or beyond the slot being written.
    const double ratio = double(a - 1) / double(b - 1);
    for (int i = 1; i <= b - 2; ++i) p[i] = Lerp(p, i * ratio, a);
    p[b - 1] = p[a - 1];
    return;
  }
  if (a == 0) return;
  if (a == 1) {
    for (int i = 1; i < b; ++i) p[i] = p[0];
    return;
  }
  // Descending: x(i) < i, so every read lies at or below the slot being written, none of
  // which has been rewritten yet.
  const double ratio = double(a - 1) / double(b - 1);
  p[b - 1] = p[a - 1];
  for (int i = b - 2; i >= 1; --i) {
    p[i] = Lerp(p, i * ratio, a);
  }
}

template <>
void MInterpolation::ResizeBufferOutPlace<float>(float* source, int sourceCount, float* destination,
                                                 int destinationCount) {
  if (source == destination) {
    ResizeBuffer(source, sourceCount, destinationCount);
    return;
  }
  if (sourceCount >= destinationCount) {
    ResizeBuffer(source, sourceCount, destinationCount);
    if (destinationCount > 0) std::memcpy(destination, source, size_t(destinationCount) * sizeof(float));
    return;
  }
  if (sourceCount > 0) std::memcpy(destination, source, size_t(sourceCount) * sizeof(float));
  ResizeBuffer(destination, sourceCount, destinationCount);
}

template <>
void MInterpolation::ResizeBufferPeriodic<float>(const float* source, int length, float* out, int outCount,
                                                 double step, char) {
  if (length < 1) return;
  // Floor modulo: non-negative for every index, the one before 0 included.
  auto at = [&](long long index) -> double {
    long long m = index % length;
    if (m < 0) m += length;
    return source[m];
  };
  for (int i = 0; i < outCount; ++i) {
    const double x = i * step;
    const double floored = std::floor(x);
    // Positions beyond the range of an index read as position 0 of the cycle.
    const long long e = std::fabs(floored) < 9e15 ? static_cast<long long>(floored) : 0;
    const double c = std::fabs(floored) < 9e15 ? x - floored : 0.0;
    const double p0 = at(e - 1), p1 = at(e), p2 = at(e + 1), p3 = at(e + 2);
    out[i] = static_cast<float>(p1 + c * (p2 - p0) / 2 + c * c * (p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) +
                                c * c * c * (1.5 * (p1 - p2) + 0.5 * (p3 - p0)));
  }
}
