#pragma once
// MComplexT<T>: a complex number as two values, real part first, for evaluating filter
// responses (response-curve graphs, filter banks).
//
// Threads: a plain value; no shared state.
#include <cmath>

#include "kernel/MException.h"

template <typename T>
struct MComplexT {
  T re = 0;
  T im = 0;

  constexpr MComplexT() = default;
  constexpr MComplexT(T real, T imaginary) : re(real), im(imaginary) {}

  // Divides in place by Smith's method, which scales by the larger part of the divisor so
  // that neither |c|² + |d|² nor the products overflow or underflow early. A divisor that
  // is zero or has a NaN part (or whose scaled denominator is) throws MException "Complex
  // division by zero." (empty context, code 0) and leaves this number unchanged.
  MComplexT& operator/=(const MComplexT& divisor) {
    const T a = re;
    const T b = im;
    const T c = divisor.re;
    const T d = divisor.im;
    if (std::fabs(d) >= std::fabs(c)) {
      if (d == 0 || std::isnan(d)) ThrowDivisionByZero();
      const T r = c / d;
      const T t = c * r + d;
      if (t == 0 || std::isnan(t)) ThrowDivisionByZero();
      const T inverse = 1 / t;
      re = (a * r + b) * inverse;
      im = (b * r - a) * inverse;
    } else {
      if (c == 0 || std::isnan(c)) ThrowDivisionByZero();
      const T r = d / c;
      const T t = d * r + c;
      if (t == 0 || std::isnan(t)) ThrowDivisionByZero();
      const T inverse = 1 / t;
      re = (b * r + a) * inverse;
      im = (b - a * r) * inverse;
    }
    return *this;
  }

  bool operator==(const MComplexT& other) const = default;

 private:
  [[noreturn]] static void ThrowDivisionByZero() { throw MException("", "Complex division by zero.", 0); }
};
