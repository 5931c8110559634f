/*
 * Checks the second-order sections, their cascades and the state-variable filter. Most tests
 * design a filter and then judge it from its coefficients through Response, which needs no audio,
 * or run samples through a processing kernel from a zeroed state. The Butterworth test does both
 * on the same cascade, tying the kernel to the coefficients. The rest cover rejected types, name
 * lookup and which types use a gain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/MFilter.h"
#include "dsp/MFilterSVF.h"
#include "dsp/kernels/MFilterKernels.h"
#include "kernel/MException.h"

namespace {

// The section's response at frequency f.
std::complex<double> Response(const MFilter& filter, double f, double sampleRate) {
  // z1 is a delay of one sample at frequency f. The feedback coefficients are stored with the sign
  // of the recursion, y = b0 x + b1 x1 + b2 x2 + fb1 y1 + fb2 y2, so they are subtracted in the
  // denominator.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / sampleRate);
  const std::complex<double> z2 = z1 * z1;
  return (filter.b0 + filter.b1 * z1 + filter.b2 * z2) / (1.0 - filter.fb1 * z1 - filter.fb2 * z2);
}

std::vector<float> Noise(int n) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = uniform(random);
  return x;
}

TEST(Filter, PeaksAtZeroDecibelsPassTheSignalUnchanged) {
  for (MFilterType::Enum type : {MFilterType::Peak, MFilterType::PeakAnalog}) {
    MFilter filter;
    filter.Initialize(type, 0.0, 1000.0, 48000.0, 2.0);
    // At 0 dB the numerator equals the denominator 1, -fb1, -fb2, so the two cancel at every
    // frequency.
    EXPECT_NEAR(filter.b0, 1.0, 1e-12);
    EXPECT_NEAR(filter.b1, -filter.fb1, 1e-12);
    EXPECT_NEAR(filter.b2, -filter.fb2, 1e-12);
    const std::vector<float> x = Noise(300);
    std::vector<float> y(300);
    MFilterState state{};
    MFilterProcessSamplesFloatPtr(filter, state, x.data(), y.data(), 300);
    for (int i = 0; i < 300; ++i) ASSERT_NEAR(y[i], x[i], 1e-5) << i;
  }
}

TEST(Filter, PeakAnalogReachesItsGainAtTheCentre) {
  MFilter filter;
  // The centre of 15000 Hz lies close to half the sample rate, 22050 Hz, where a digital peak is
  // easily distorted, hence the wide 0.5 dB. Far below it, at 20 Hz, the gain must be back at one.
  filter.Initialize(MFilterType::PeakAnalog, 12.0, 15000.0, 44100.0, 1.0);
  EXPECT_NEAR(20.0 * std::log10(std::abs(Response(filter, 15000.0, 44100.0))), 12.0, 0.5);
  EXPECT_NEAR(std::abs(Response(filter, 20.0, 44100.0)), 1.0, 1e-3);
}

// DC gains: (b0 + b1 + b2) / (1 - fb1 - fb2).
TEST(Filter, DcGainsOfEveryPassType) {
  // All types are designed with 6 dB, but at DC it shows only in the low shelf, as 10^(6/20) =
  // 1.995. The high shelf lifts the other end and stays at 1.
  const struct {
    MFilterType::Enum type;
    double dcGain;
  } cases[] = {{MFilterType::LowPass, 1.0},          {MFilterType::HighPass, 0.0},
               {MFilterType::LowPass6, 1.0},         {MFilterType::HighPass6, 0.0},
               {MFilterType::BandPass, 0.0},         {MFilterType::Notch, 1.0},
               {MFilterType::AllPass, 1.0},          {MFilterType::AllPass6, -1.0},
               {MFilterType::LowPass6Zero, 1.0},     {MFilterType::HighPass6Zero, 0.0},
               {MFilterType::LowPass6Bilinear, 1.0}, {MFilterType::HighPass6Bilinear, 0.0},
               {MFilterType::LowShelf, std::pow(10.0, 6.0 / 20.0)},
               {MFilterType::HighShelf, 1.0}};
  for (const auto& c : cases) {
    MFilter filter;
    filter.Initialize(c.type, 6.0, 2000.0, 48000.0, 0.7);
    EXPECT_NEAR(std::abs(Response(filter, 0.0, 48000.0)) * (c.dcGain < 0 ? -1 : 1), c.dcGain, 1e-9)
        << "type " << c.type;
  }
}

TEST(Filter, ComplementaryOnePolesSumToOne) {
  for (auto [low, high] : {std::pair{MFilterType::LowPass6Zero, MFilterType::HighPass6Zero},
                           std::pair{MFilterType::LowPass6Bilinear, MFilterType::HighPass6Bilinear}}) {
    MFilter a, b;
    a.Initialize(low, 0.0, 3000.0, 44100.0, 1.0);
    b.Initialize(high, 0.0, 3000.0, 44100.0, 1.0);
    for (double f : {0.0, 500.0, 3000.0, 15000.0}) {
      // The complex responses are added, not their magnitudes, so the phases must fit as well for
      // the sum to be one.
      const std::complex<double> sum = Response(a, f, 44100.0) + Response(b, f, 44100.0);
      EXPECT_NEAR(sum.real(), 1.0, 1e-12);
      EXPECT_NEAR(sum.imag(), 0.0, 1e-12);
    }
  }
  MFilter allPass;
  allPass.Initialize(MFilterType::AllPass6, 0.0, 3000.0, 44100.0, 1.0);
  // 22050 Hz is half the sample rate, where z1 is -1. The real part keeps the sign: the all-pass
  // is +1 here against the -1 listed for DC above.
  EXPECT_NEAR(Response(allPass, 22050.0, 44100.0).real(), 1.0, 1e-9);
}

TEST(Filter, InvalidTypesThrowCodeTwoAfterStoringTheDesign) {
  // A call that returns normally is a failure too; otherwise a missing exception would pass
  // unnoticed.
  auto expectInvalid = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const MException& e) {
      EXPECT_EQ(e.m_Code, 2);
      EXPECT_EQ(MStringT<60>::CompareStringsCS(e.m_Message, 0, MStringT<60>("Invalid filter type."), 0, 1000), 0);
    }
  };
  MFilter filter;
  expectInvalid([&] { filter.Initialize(static_cast<MFilterType::Enum>(16), 0.0, 1234.0, 48000.0, 3.0); });
  // The design values are stored before the type is rejected, so they hold the new numbers after
  // the throw: omega is 2 pi * 1234 / 48000 = 0.16153.
  EXPECT_EQ(filter.frequency, 1234.0);
  EXPECT_EQ(filter.q, 3.0);
  EXPECT_NEAR(filter.omega, 2.0 * M_PI * 1234.0 / 48000.0, 1e-15);
  filter.Initialize(MFilterType::LowPass6, 0.0, 1000.0, 48000.0, 1.0);
  // LowPass6 is a valid type for Initialize but not for InitializeWithMultiplier, which rejects it
  // with the same code and message.
  expectInvalid([&] { filter.InitializeWithMultiplier(2.0); });
}

// Every record's cascade is the Butterworth response: -3.01 dB at the corner, flat below.
TEST(Filter, ButterworthCascadesHaveTheTextbookCorner) {
  // Record k - 1 holds k sections, so its order is 2k. The fourth-order value is 1 / (2 sin(pi /
  // 8)) = 1.30656, the sixth-order one 1 / (2 cos(pi / 12)) = 0.51764.
  EXPECT_NEAR(MHigherOrderFilterDefinitions[1].q[0], 1.3065629649, 1e-10);
  EXPECT_NEAR(MHigherOrderFilterDefinitions[2].q[2], 0.5176380902, 1e-10);
  for (int k = 1; k <= 10; ++k) {
    const MHigherOrderFilterDefinition& record = MHigherOrderFilterDefinitions[k - 1];
    ASSERT_EQ(record.count, k);
    for (MFilterType::Enum type : {MFilterType::LowPass, MFilterType::HighPass}) {
      MMultiFilter<10> chain;
      chain.m_Count = k;
      std::complex<double> corner = 1.0, octaveAway = 1.0;
      for (int i = 0; i < k; ++i) {
        chain.m_Filters[i].Initialize(type, 0.0, 1000.0, 96000.0, record.q[i]);
        // Sections in series multiply their responses. No single section need be at -3.01 dB; only
        // the product is.
        corner *= Response(chain.m_Filters[i], 1000.0, 96000.0);
        // An octave into the pass band is 500 Hz for the low pass and 2000 Hz for the high pass.
        // For k = 1 the expected magnitude is 1 / sqrt(1 + 1/16) = 0.9701.
        octaveAway *= Response(chain.m_Filters[i], type == MFilterType::LowPass ? 500.0 : 2000.0, 96000.0);
      }
      EXPECT_NEAR(20.0 * std::log10(std::abs(corner)), -3.0103, 0.02) << k;
      // The Butterworth magnitude one octave into the pass band: 1/sqrt(1 + 2^-(4k)).
      EXPECT_NEAR(std::abs(octaveAway), 1.0 / std::sqrt(1.0 + std::pow(2.0, -4.0 * k)), 2e-3) << k;
      // The chain kernel runs the same cascade: a corner-frequency sine settles at 0.7071.
      std::vector<float> sine(9600);
      for (int i = 0; i < 9600; ++i) sine[i] = static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 96000.0));
      MMultiFilter<10>::State state;
      MFilterMultiProcessSamplesPtr(chain.m_Filters, state.states, chain.m_Count, sine.data(), sine.data(), 9600, 0);
      float peak = 0.0f;
      // The first 50 of the 100 periods are left for the start-up ringing. A period has 96
      // samples, so the largest sample can miss the true peak by at most 1 - cos(pi / 96), about
      // 0.0005 of it, well within the tolerance.
      for (int i = 4800; i < 9600; ++i) peak = std::max(peak, std::fabs(sine[i]));
      EXPECT_NEAR(peak, 0.70711f, 3e-3) << k;
    }
  }
}

TEST(Filter, SilenceStaysSilentForEveryType) {
  for (int type = 0; type < MFilterType::Count; ++type) {
    MFilter filter;
    filter.Initialize(static_cast<MFilterType::Enum>(type), 6.0, 500.0, 44100.0, 0.7);
    std::vector<float> zeros(64, 0.0f);
    MFilterState state{};
    MFilterProcessSamplesFloatPtr(filter, state, zeros.data(), zeros.data(), 64);
    for (float v : zeros) ASSERT_EQ(v, 0.0f) << type;
  }
}

TEST(Filter, NamesAndGainTable) {
  // Names match whatever their case, and an unknown one gives -1. The numbers are fixed here, so
  // reordering the types breaks this test, as does the rule below that those up to 3, the high
  // shelf, have a gain.
  EXPECT_EQ(MFilterType::ParseString(MStringT<60>("highshelf")), 3);
  EXPECT_EQ(MFilterType::ParseString(MStringT<60>("AllPass")), 10);
  EXPECT_EQ(MFilterType::ParseString(MStringT<60>("Comb")), -1);
  for (int type = 0; type < MFilterType::Count; ++type) {
    EXPECT_EQ(MFilterType::HasGain(type), type <= 3);
    EXPECT_FALSE(MFilterType::IsQPercentual(type));
  }
}

TEST(FilterSVF, TypesMixTheirOutputsAndUnknownTypesPassThrough) {
  MFilterSVF svf;
  // 5 is no known type, so the input must come out exactly, with no tolerance.
  svf.Initialize(static_cast<MFilterSVFType::Enum>(5), 0.0, 1000.0, 48000.0, 0.7);
  const std::vector<float> x = Noise(64);
  std::vector<float> y(64);
  MFilterSVFState state{};
  MFilterSVFProcessSamplesFloatPtr(svf, state, x.data(), y.data(), 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(y[i], x[i]);
  // Low pass: unity at DC once settled.
  svf.Initialize(MFilterSVFType::LowPass, 0.0, 1000.0, 48000.0, 0.7);
  std::vector<float> ones(4800, 1.0f);
  // The state still holds the noise run, so it is cleared to let the low pass start from rest. The
  // 4800 samples are 100 periods of the cutoff, ample time to settle.
  state = {};
  MFilterSVFProcessSamplesFloatPtr(svf, state, ones.data(), ones.data(), 4800);
  EXPECT_NEAR(ones.back(), 1.0f, 1e-5);
  svf.Initialize(MFilterSVFType::Peak, 6.0, 1000.0, 48000.0, 2.0);
  // With a Q of 2 and 6 dB, 1/Q is 0.5 and the linear gain 10^(6/20) = 1.99526, so the band output
  // is mixed in with 0.5 * 0.99526 = 0.49763.
  EXPECT_NEAR(svf.m1, 0.5 * (std::pow(10.0, 0.3) - 1.0), 1e-12);
}

}  // namespace
