/*
 * Fills a float buffer with one of nine window shapes and keeps the sum and the sum of squares of
 * the result. Initialize sizes the buffer through Resize, evaluates the chosen formula, optionally
 * rewrites the first half, and only then adds up the stored weights. Actualise skips this work
 * while length and type match the recorded ones, and Reserve raises the capacity beforehand.
 */
#include "dsp/MSignalWindow.h"

#include <cmath>
#include <cstdlib>

#include "kernel/MException.h"
#include "platform/accelerate/vDSP.h"
#include "platform/ipp/ipps.h"

// Order must follow the enum, because ParseString returns the matching index as the type.
const char* const MSignalWindowType::Names[MSignalWindowType::Count] = {
    "Rectangular", "Hamming", "Hann", "Blackman", "Cosine", "Lanczos", "Bartlett", "Gauss", "Kaiser"};

int MSignalWindowType::ParseString(const MStringT<60>& text) {
  for (int i = 0; i < Count; ++i) {
    if (MStringT<60>::CompareStrings(text, 0, MStringT<60>(Names[i]), 0, 2147483647) == 0) return i;
  }
  return -1;
}

double GetBesselForKaiser(double x) {
  const double y = x / 2.0;
  double term = y;
  // The sum starts with the terms for k = 0 and 1; term holds y^k / k!. For x = 2 it goes 2, 2.25,
  // 2.2778.
  double sum = 1.0 + y * y;
  for (int k = 2; k <= 24; ++k) {
    term *= y / k;
    const double square = term * term;
    sum += square;
    if (square < 1e-8 * sum) return sum;
  }
  term *= y / 25.0;
  return sum + term * term;
}

MSignalWindow<float>::~MSignalWindow() { std::free(m_Values); }

void MSignalWindow<float>::Resize(int n) {
  if (n > m_Capacity) {
    float* grown = static_cast<float*>(std::realloc(m_Values, sizeof(float) * static_cast<size_t>(n)));
    // A failed realloc leaves the old block alive and owned by m_Values, so its capacity stays
    // valid.
    if (!grown) {
      m_Length = 0;
      throw MException("", "Out of memory.", 0);
    }
    m_Values = grown;
    m_Capacity = n;
  }
  m_Length = n;
}

void MSignalWindow<float>::Actualise(int n, MSignalWindowType::Enum type, char complementary) {
  if (n != m_Length || type != m_Type) Initialize(n, type, complementary);
}

void MSignalWindow<float>::Reserve(int n) {
  if (n <= m_Capacity) return;
  const int length = m_Length;
  Resize(n);
  // Resize recorded n as the length; putting the old one back keeps Actualise's comparison right.
  m_Length = length;
}

void MSignalWindow<float>::Initialize(int n, MSignalWindowType::Enum type, char complementary) {
  m_Sum = 0.0f;
  m_SumOfSquares = 0.0f;
  m_Type = type;
  if (n < 1) {
    m_Length = 0;
    return;
  }
  Resize(n);
  if (type < 0 || type >= MSignalWindowType::Count) throw MException("", "Unknown signal window type.", 0);

  float* w = m_Values;
  const float one = 1.0f;
  vDSP_vfill(&one, w, 1, static_cast<vDSP_Length>(n));
  // One point: every formula below divides by n - 1, so the lone weight stays 1.
  if (n > 1) {
    const double last = n - 1;
    constexpr double kPi = 3.141592653589793;
    switch (type) {
      case MSignalWindowType::Rectangular:
        break;
      case MSignalWindowType::Hamming:
        for (int i = 0; i < n; ++i) w[i] = static_cast<float>(0.53836 - 0.46164 * std::cos(2.0 * kPi * i / last));
        break;
      case MSignalWindowType::Hann:
        ippsWinHann_32f_I(w, n);
        break;
      case MSignalWindowType::Blackman:
        ippsWinBlackmanStd_32f_I(w, n);
        break;
      case MSignalWindowType::Cosine:
        for (int i = 0; i < n; ++i) w[i] = static_cast<float>(std::sin(kPi * i / last));
        break;
      case MSignalWindowType::Lanczos:
        for (int i = 0; i < n; ++i) {
          const double x = 2.0 * i / last - 1.0;
          // An odd n puts its middle point at x = 0, where the quotient would be 0 / 0.
          w[i] = std::fabs(x) < 1e-10 ? 1.0f : static_cast<float>(std::sin(x) / x);
        }
        break;
      case MSignalWindowType::Bartlett:
        ippsWinBartlett_32f_I(w, n);
        break;
      case MSignalWindowType::Gauss:
        for (int i = 0; i < n; ++i) {
          // t runs from -2.5 to 2.5, so both end weights are exp(-3.125), about 0.044.
          const double t = (i - last / 2.0) * 5.0 / last;
          w[i] = static_cast<float>(std::exp(-0.5 * t * t));
        }
        break;
      case MSignalWindowType::Kaiser: {
        const double a = m_KaiserAttenuation;
        const double beta = a < 20.0 ? 0.0 : 0.1102 * a - 0.95874;
        const double norm = 1.0 / GetBesselForKaiser(beta);
        const double size = n;
        for (int i = 0; i < n; ++i) {
          // For n = 4, d is -2, -1, 0, 1, so the full weight falls on index 2.
          const double d = i - size / 2.0;
          const double r = std::sqrt(std::fmax(0.0, 1.0 - 4.0 * d * d / (size * size)));
          w[i] = static_cast<float>(GetBesselForKaiser(beta * r) * norm);
        }
        break;
      }
    }
    if (complementary) {
      const int h = n / 2;
      // Reads start at h and writes stop before it, so no source weight is overwritten.
      for (int i = 0; i < h; ++i) w[i] = 1.0f - w[h + i];
    }
  }
  vDSP_sve(w, 1, &m_Sum, static_cast<vDSP_Length>(n));
  vDSP_svesq(w, 1, &m_SumOfSquares, static_cast<vDSP_Length>(n));
}
