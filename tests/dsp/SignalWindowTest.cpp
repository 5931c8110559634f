/*
 * Checks the window tables that Initialize writes against closed-form values, and the sums kept
 * beside them against sums taken here. Initialize rebuilds the table when called again, while
 * Actualise skips the work if length and type are unchanged; the third argument of both asks for a
 * complementary form meant for half-length overlap. The tests fetch GetValues anew after a rebuild
 * instead of relying on an earlier pointer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/MSignalWindow.h"
#include "io/MBuffer.h"
#include "kernel/MException.h"

namespace {

std::string Message(const MException& e) {
  MBuffer utf8 = e.m_Message.GetUTF8(1);
  // Copies up to the first zero byte while utf8 still owns the bytes.
  return std::string(reinterpret_cast<const char*>(utf8.GetData()));
}

TEST(SignalWindow, HannIsSymmetricAndItsComplementaryFormOverlapsToOne) {
  MSignalWindow<float> w;
  w.Initialize(8, MSignalWindowType::Hann, 0);
  const float* v = w.GetValues();
  EXPECT_NEAR(v[0], 0.0f, 1e-7);
  EXPECT_NEAR(v[7], 0.0f, 1e-7);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], v[7 - i], 1e-6);
  float plain[8];
  // Kept as a copy because the next Initialize rewrites the table.
  std::copy(v, v + 8, plain);
  w.Initialize(8, MSignalWindowType::Hann, 1);
  // Points half a window apart then add up to 1: plain[4] is 0.9505, so the first value becomes
  // 0.0495.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w.GetValues()[i], 1.0f - plain[4 + i]);
  for (int i = 4; i < 8; ++i) EXPECT_FLOAT_EQ(w.GetValues()[i], plain[i]);
  double sum = 0, squares = 0;
  for (int i = 0; i < 8; ++i) {
    sum += w.GetValues()[i];
    squares += w.GetValues()[i] * w.GetValues()[i];
  }
  // Four pairs of 1 make 4, whereas the plain form sums to 3.5, so the stored sum has to follow
  // the rebuild.
  EXPECT_NEAR(w.GetSum(), sum, 1e-6);
  EXPECT_NEAR(w.GetSumOfSquares(), squares, 1e-6);
}

TEST(SignalWindow, LanczosEndsAtSinOneAndPeaksAtTheCentre) {
  for (int n : {5, 9, 64}) {
    MSignalWindow<float> w;
    w.Initialize(n, MSignalWindowType::Lanczos, 0);
    EXPECT_NEAR(w.GetValues()[0], std::sin(1.0), 1e-6);
    EXPECT_NEAR(w.GetValues()[n - 1], 0.8415f, 1e-4);
    // An odd length has a point at the exact centre, where sin(x)/x is 0/0 and must come out as 1.
    if (n % 2) {
      EXPECT_FLOAT_EQ(w.GetValues()[n / 2], 1.0f);
    }
  }
}

TEST(SignalWindow, KaiserFollowsTheAttenuation) {
  MSignalWindow<float> w;
  w.Initialize(16, MSignalWindowType::Kaiser, 0);
  const double beta = 0.1102 * 170.0 - 0.95874;
  EXPECT_NEAR(beta, 17.775, 1e-3);
  // The peak sits at 16 / 2 = 8, not at the symmetric midpoint 7.5.
  EXPECT_FLOAT_EQ(w.GetValues()[8], 1.0f);
  EXPECT_NEAR(w.GetValues()[0], 1.0 / GetBesselForKaiser(beta), 1e-12);
  w.m_KaiserAttenuation = 10.0;  // beta 0: all ones
  w.Initialize(16, MSignalWindowType::Kaiser, 0);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(w.GetValues()[i], 1.0f);
}

TEST(SignalWindow, BesselSeriesMatchesTheLibrary) {
  // Compared as a ratio, since the values run from 1 to several million.
  for (double x : {0.0, 0.5, 3.0, 17.775}) EXPECT_NEAR(GetBesselForKaiser(x) / std::cyl_bessel_i(0.0, x), 1.0, 1e-7);
}

// Each formula at a point away from the ends, N = 10.
TEST(SignalWindow, EveryTypeFollowsItsFormula) {
  // Eleven points span 10 steps, so index 3 is t = 0.3: Bartlett gives 0.6 and Gauss exp(-0.5) =
  // 0.6065.
  const double t = 3.0 / 10.0;
  const struct {
    MSignalWindowType::Enum type;
    double expected;
  } cases[] = {
      {MSignalWindowType::Rectangular, 1.0},
      {MSignalWindowType::Hamming, 0.53836 - 0.46164 * std::cos(2 * M_PI * t)},
      {MSignalWindowType::Hann, 0.5 - 0.5 * std::cos(2 * M_PI * t)},
      {MSignalWindowType::Blackman, 0.42 - 0.5 * std::cos(2 * M_PI * t) + 0.08 * std::cos(4 * M_PI * t)},
      {MSignalWindowType::Cosine, std::sin(M_PI * t)},
      {MSignalWindowType::Lanczos, std::sin(2 * t - 1) / (2 * t - 1)},
      {MSignalWindowType::Bartlett, 2 * t},
      {MSignalWindowType::Gauss, std::exp(-0.5 * std::pow((3 - 5.0) * 5.0 / 10.0, 2))},
  };
  for (const auto& c : cases) {
    MSignalWindow<float> w;
    w.Initialize(11, c.type, 0);
    EXPECT_NEAR(w.GetValues()[3], c.expected, 1e-6) << MSignalWindowType::Names[c.type];
  }
}

// A lone point would divide by zero in most formulas: its weight is 1 for every type.
TEST(SignalWindow, OnePointWindowsWeighOne) {
  for (int type = 0; type < MSignalWindowType::Count; ++type) {
    MSignalWindow<float> w;
    w.Initialize(1, static_cast<MSignalWindowType::Enum>(type), 1);
    ASSERT_EQ(w.GetLength(), 1);
    EXPECT_FLOAT_EQ(w.GetValues()[0], 1.0f) << MSignalWindowType::Names[type];
    EXPECT_FLOAT_EQ(w.GetSum(), 1.0f);
  }
}

TEST(SignalWindow, UnknownTypeThrowsUnlessTheWindowIsEmpty) {
  MSignalWindow<float> w;
  try {
    w.Initialize(8, static_cast<MSignalWindowType::Enum>(9), 0);
    FAIL() << "no exception";
  } catch (const MException& e) {
    EXPECT_EQ(Message(e), "Unknown signal window type.");
  }
  // The length is set before the type is rejected, so it stays 8 after the exception.
  EXPECT_EQ(w.GetLength(), 8);
  EXPECT_NO_THROW(w.Initialize(0, static_cast<MSignalWindowType::Enum>(9), 0));
  EXPECT_EQ(w.GetLength(), 0);
}

TEST(SignalWindow, ActualiseRebuildsOnlyForLengthOrType) {
  MSignalWindow<float> w;
  w.Actualise(8, MSignalWindowType::Hann, 0);
  const float first = w.GetValues()[0];
  // A changed last argument alone rebuilds nothing: the value stays 0 instead of the complementary
  // form's 0.0495.
  w.Actualise(8, MSignalWindowType::Hann, 1);
  EXPECT_EQ(w.GetValues()[0], first);
  w.Actualise(8, MSignalWindowType::Rectangular, 0);
  EXPECT_EQ(w.GetValues()[0], 1.0f);
}

TEST(SignalWindow, NamesParseIgnoringCase) {
  EXPECT_EQ(MSignalWindowType::ParseString(MStringT<60>("kaiser")), 8);
  EXPECT_EQ(MSignalWindowType::ParseString(MStringT<60>("Hann")), 2);
  EXPECT_EQ(MSignalWindowType::ParseString(MStringT<60>("Welch")), -1);
}

}  // namespace
