#pragma once
// Comparisons of values by their bits, for code that takes a result as unchanged only when
// what it was formed from is the same to the bit: +0 and -0 differ, and a NaN is the same
// as a NaN of the same bits.
// [any-thread, lock-free] Pure functions.
#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

template <typename T>
inline bool MSameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The first position from `from` on (before `end`) whose value's bits differ from value's,
// or end. The first is compared alone, so a stretch that ends at once costs one compare; the
// rest go four words a register.
inline int MSameBitsEnd(const float* values, int from, int end, float value) {
  const int32_t key = std::bit_cast<int32_t>(value);
  if (from >= end || std::bit_cast<int32_t>(values[from]) != key) return from;
  const __m128i repeated = _mm_set1_epi32(key);
  int k = from + 1;
  for (; k + 4 <= end; k += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, repeated)));
    if (same != 0xF) return k + __builtin_ctz(static_cast<unsigned>(~same));
  }
  while (k < end && std::bit_cast<int32_t>(values[k]) == key) ++k;
  return k;
}
