#pragma once
// MSignalWindow<float>: an analysis window of one of nine types, computed once per change of
// type or length and kept with its sum and sum of squares (for gain correction).
//
// Threads: [set-up] for Initialize and Actualise (they allocate); the values are then read
// by the audio path without locks.
#include "kernel/MString.h"

// Window types; the names are what settings store.
struct MSignalWindowType {
  enum Enum : int {
    Rectangular = 0,
    Hamming = 1,
    Hann = 2,
    Blackman = 3,
    Cosine = 4,
    Lanczos = 5,
    Bartlett = 6,
    Gauss = 7,
    Kaiser = 8,
  };
  static constexpr int Count = 9;
  static const char* const Names[Count];
  // [any-thread] The type of a stored name (letter case ignored), -1 for an unknown name;
  // callers fall back to Hann.
  static int ParseString(const MStringT<60>& text);
};

// [any-thread] I0(x), the modified Bessel function of the first kind and order zero, by its
// power series (at most 26 terms, stopping once a term's square is below 1e-8 of the sum).
double GetBesselForKaiser(double x);

template <typename T>
class MSignalWindow;

template <>
class MSignalWindow<float> {
 public:
  MSignalWindow() = default;
  MSignalWindow(const MSignalWindow&) = delete;
  MSignalWindow& operator=(const MSignalWindow&) = delete;
  ~MSignalWindow();

  // [set-up] Records type and length and fills n values, w(i) for i = 0 .. n-1, N = n - 1:
  //   Rectangular 1; Hamming 0.53836 - 0.46164 cos(2 pi i/N); Hann 0.5 - 0.5 cos(2 pi i/N);
  //   Blackman 0.42 - 0.5 cos(2 pi i/N) + 0.08 cos(4 pi i/N); Cosine sin(pi i/N);
  //   Lanczos sin(x)/x with x = 2i/N - 1 (no factor pi; 1 near x = 0); Bartlett the
  //   triangle 2i/N up to N/2; Gauss exp(-0.5 ((i - N/2) 5/N)^2); Kaiser
  //   I0(beta sqrt(1 - 4 (i - n/2)^2 / n^2)) / I0(beta), beta from m_KaiserAttenuation.
  // A window of one point has the weight 1 whatever the type; Hann, Blackman and Bartlett
  // windows of two points are all ones. With `complementary` and n >= 2 the first half
  // becomes 1 - the second half, w(i) = 1 - w(n/2 + i), so two copies overlapped by half
  // the length add up to one. n below 1 leaves an empty window. Then the sums are stored.
  // Throws MException "Unknown signal window type." for a type outside 0 to 8 (after
  // recording type and length and resizing the values, which stay unfilled; n below 1 never
  // throws), and "Out of memory." when the values cannot be allocated.
  void Initialize(int n, MSignalWindowType::Enum type, char complementary);
  // [set-up] Initialize, only when n or the type differs from the recorded ones (a change of
  // the complementary flag alone keeps the values).
  void Actualise(int n, MSignalWindowType::Enum type, char complementary);
  // [set-up] Room for windows of up to n values, so that a later Initialize or Actualise
  // of that length allocates nothing; the recorded window stays as it is.
  void Reserve(int n);

  const float* GetValues() const { return m_Values; }
  int GetLength() const { return m_Length; }
  MSignalWindowType::Enum GetType() const { return m_Type; }
  float GetSum() const { return m_Sum; }
  float GetSumOfSquares() const { return m_SumOfSquares; }

  // Stop-band attenuation in dB of the Kaiser type: beta = 0 below 20 dB, else
  // 0.1102 (A - 8.7). Read by the next Initialize.
  double m_KaiserAttenuation = 170.0;

 private:
  void Resize(int n);

  float* m_Values = nullptr;  // owned, m_Length values
  int m_Capacity = 0;
  int m_Length = 0;
  MSignalWindowType::Enum m_Type = MSignalWindowType::Hann;
  float m_Sum = 0.0f;
  float m_SumOfSquares = 0.0f;
};
