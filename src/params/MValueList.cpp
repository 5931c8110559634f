/*
 * Instantiates the list templates for int indices and converts between power-of-two texts and
 * exponents.
 */
#include "params/MValueList.h"

template class MValueListBaseT<int>;
template class MValueList<const char*, const char* const*, int>;

int MValueIntPow2::ExponentOfText(const MStringT<60>& text) {
  int x = MValuePrivate::ReadInteger<int>(text);
  int exponent = 0;
  // Rounds down: 1000 halves nine times, giving 9 (512); 1 or less gives 0.
  while (x > 1) {
    x /= 2;
    ++exponent;
  }
  return exponent;
}

MStringT<60> MValueIntPow2::GetRatioText(double ratio) const {
  double exponent = std::nearbyint(static_cast<double>(m_Minimum) + Span() * ratio);
  if (!(exponent >= 0)) exponent = 0;  // NaN too
  // Bounded before the cast, which is undefined for oversized doubles.
  if (exponent > kMaximumExponent) exponent = kMaximumExponent;
  return FormatNumber(static_cast<long long>(Power(static_cast<long long>(exponent))));
}
