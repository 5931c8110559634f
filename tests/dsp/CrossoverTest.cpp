/*
 * Splits signals into bands by frequency, by level and by panorama, and checks the bands against
 * their input, against known gains or against another form of the same filter; a last test covers
 * the cross-fade that hides a jump in a signal. In the frequency tests Initialize designs the
 * crossover, and the caller then runs each block through the bands with a state it owns. A
 * StateOptimized is shared by all bands of a crossover, which run from band 0 upwards on one block
 * before the next block starts. Noise supplies the test signals, while Impulse and ResponseAt turn
 * a band into its complex gain at one frequency.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <random>
#include <utility>
#include <vector>

#include "dsp/MCrossoverGeneralized.h"
#include "dsp/MCrossoverLevel.h"
#include "dsp/kernels/FilterVariantBinding.h"
#include "kernel/MSystemInformation.h"

namespace {

// The seed fixes the sequence, so a failure repeats on the next run, and two channels given
// different seeds carry different signals.
std::vector<float> Noise(int n, unsigned seed = 5) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = uniform(random);
  return x;
}

constexpr double kRate = 48000.0;

// The band's impulse response over n samples (Process, fresh state).
std::vector<float> Impulse(MCrossoverGeneralized& crossover, int band, int n) {
  MCrossoverGeneralized::State state;
  std::vector<float> h(n, 0.0f);
  h[0] = 1.0f;
  // Input and output are the same buffer, so this relies on Process working in place.
  crossover.Process(state, band, h.data(), h.data(), n);
  return h;
}

// Evaluates the Fourier sum at a single frequency, which need not fall on a bin: at 12000 Hz each
// sample turns the phase by a quarter circle. Whatever the response still holds after its last
// sample is left out, so h must be long enough for the filter to die away; 16384 samples are about
// 0.34 s.
std::complex<double> ResponseAt(const std::vector<float>& h, double f) {
  std::complex<double> sum = 0;
  for (size_t i = 0; i < h.size(); ++i) sum += static_cast<double>(h[i]) * std::polar(1.0, -2 * M_PI * f / kRate * i);
  return sum;
}

TEST(CrossoverGeneralized, OneBandPassesTheInputForEveryType) {
  const std::vector<float> x = Noise(300);
  for (int type = 0; type < MCrossoverGeneralizedType::Count; ++type) {
    MCrossoverGeneralized crossover;
    // A crossover of N bands takes N - 1 points, so a single band needs no array.
    crossover.Initialize(1, nullptr, kRate, static_cast<MCrossoverGeneralizedType::Enum>(type));
    MCrossoverGeneralized::StateOptimized<float> optimized;
    MCrossoverGeneralized::State plain;
    std::vector<float> a(300), b(300);
    crossover.ProcessOptimized(optimized, 0, const_cast<float*>(x.data()), a.data(), 300);
    crossover.Process(plain, 0, const_cast<float*>(x.data()), b.data(), 300);
    for (int i = 0; i < 300; ++i) {
      // Equality is exact, so one band must hand the samples through without any rounding.
      ASSERT_EQ(a[i], x[i]) << type;
      ASSERT_EQ(b[i], x[i]) << type;
    }
  }
}

TEST(CrossoverGeneralized, FirstOrderBandsSumToTheInput) {
  const double frequencies[] = {300.0, 2000.0, 9000.0};
  std::vector<float> x = Noise(2000);
  for (auto type : {MCrossoverGeneralizedType::Slope6A, MCrossoverGeneralizedType::Slope6B}) {
    MCrossoverGeneralized crossover;
    crossover.Initialize(4, frequencies, kRate, type);
    MCrossoverGeneralized::StateOptimized<float> state;
    std::vector<float> sum(2000, 0.0f), band(2000);
    for (int b = 0; b < 4; ++b) {
      crossover.ProcessOptimized(state, b, x.data(), band.data(), 2000);
      for (int i = 0; i < 2000; ++i) sum[i] += band[i];
    }
    // Comparing sample by sample demands that phase survives as well as magnitude, which the
    // steeper slopes cannot offer; their tests compare only the magnitude of the sum. The
    // tolerance leaves room for the rounding of four float bands.
    for (int i = 0; i < 2000; ++i) ASSERT_NEAR(sum[i], x[i], 2e-6) << type << " " << i;
  }
}

TEST(CrossoverGeneralized, LinkwitzRileyIsMinusSixDecibelsAtTheCrossoverWithAnAllPassSum) {
  const double frequency = 1000.0;
  MCrossoverGeneralized crossover;
  crossover.Initialize(2, &frequency, kRate, MCrossoverGeneralizedType::Slope24);
  const std::vector<float> low = Impulse(crossover, 0, 16384), high = Impulse(crossover, 1, 16384);
  // -6.02 dB is a gain of one half. With both bands there and in phase, the halves add up to 1.
  EXPECT_NEAR(20 * std::log10(std::abs(ResponseAt(low, 1000.0))), -6.02, 0.05);
  EXPECT_NEAR(20 * std::log10(std::abs(ResponseAt(high, 1000.0))), -6.02, 0.05);
  // The complex responses are added before the magnitude is taken, because the sum may turn the
  // phase but must not change the level.
  for (double f : {50.0, 700.0, 1000.0, 1500.0, 10000.0}) {
    EXPECT_NEAR(std::abs(ResponseAt(low, f) + ResponseAt(high, f)), 1.0, 1e-3) << f;
  }
  // Not inverted: well above the crossover the high band follows the input.
  EXPECT_GT(ResponseAt(high, 15000.0).real(), 0.9);
}

// The two halves of a second-order split lie half a turn apart, so at the crossover they would
// cancel, 0.5 - 0.5 = 0. Inverting the high band makes them add to a magnitude of 1, at the price
// of a negative response above the crossover.
TEST(CrossoverGeneralized, TwelveDecibelTypeInvertsTheOddBand) {
  const double frequency = 1000.0;
  MCrossoverGeneralized crossover;
  crossover.Initialize(2, &frequency, kRate, MCrossoverGeneralizedType::Slope12);
  const std::vector<float> low = Impulse(crossover, 0, 16384), high = Impulse(crossover, 1, 16384);
  EXPECT_LT(ResponseAt(high, 15000.0).real(), -0.9);
  for (double f : {50.0, 1000.0, 10000.0}) {
    EXPECT_NEAR(std::abs(ResponseAt(low, f) + ResponseAt(high, f)), 1.0, 1e-3) << f;
  }
}

// Every higher-order type: the bands of Process add up to the all-pass cascade (unit
// magnitude), and ProcessOptimized in blocks gives the same bands as Process.
TEST(CrossoverGeneralized, OptimizedMatchesProcessAndBandsSumToUnitMagnitude) {
  const double frequencies[] = {200.0, 1500.0, 6000.0};
  const std::vector<float> x = Noise(1500);
  // Starting at 2 relies on the first two enum values being the first-order types, which have a
  // sum test of their own.
  for (int type = 2; type < MCrossoverGeneralizedType::Count; ++type) {
    MCrossoverGeneralized crossover;
    crossover.Initialize(4, frequencies, kRate, static_cast<MCrossoverGeneralizedType::Enum>(type));
    // The filters are linear, so the sum of the bands' impulse responses is the impulse response
    // of their sum, and one evaluation per frequency is enough.
    std::vector<float> sum(16384, 0.0f);
    for (int b = 0; b < 4; ++b) {
      const std::vector<float> h = Impulse(crossover, b, 16384);
      for (size_t i = 0; i < h.size(); ++i) sum[i] += h[i];
    }
    for (double f : {30.0, 200.0, 900.0, 1500.0, 6000.0, 15000.0}) {
      EXPECT_NEAR(std::abs(ResponseAt(sum, f)), 1.0, 2e-3) << type << " " << f;
    }
    MCrossoverGeneralized::StateOptimized<float> optimized;
    // Process gets a separate state for each band, so no band's history reaches another, whereas
    // the one optimised state goes to all four.
    MCrossoverGeneralized::State plain[4];
    std::vector<float> a(1500), b(1500);
    // The states live across the three blocks, so a filter that lost its history at a block edge
    // would differ from sample 500 on.
    for (int start = 0; start < 1500; start += 500) {
      for (int band = 0; band < 4; ++band) {
        crossover.ProcessOptimized(optimized, band, const_cast<float*>(x.data()) + start, a.data() + start, 500);
        crossover.Process(plain[band], band, const_cast<float*>(x.data()) + start, b.data() + start, 500);
        for (int i = start; i < start + 500; ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << type << " " << band << " " << i;
      }
    }
  }
}

using filter_test::UseFilterVariant;

// How far the pair form's float outputs may lie from each channel's run at the AVX-512 level,
// where its recursions round differently: a few float steps of the block's largest output
// (one step is 6e-8 of it), far inside the 1e-5 that the optimised forms keep to Process.
constexpr double kPairTolerance = 1e-6;

// The pair form gives each channel what ProcessOptimized gives it: every slope, one to six
// bands, blocks below and above the filter kernels' block form, at ordinary levels, loud,
// beyond the sections' limit and with infinities and NaNs, at each kernel level. Bit for bit
// at the levels without the look-ahead recursion; at the AVX-512 level within kPairTolerance
// of the block's peak, with every infinity and NaN where each channel's run has it.
TEST(CrossoverGeneralized, OptimizedPairMatchesOptimizedPerChannel) {
  // Five points serve up to six bands; a design with fewer bands uses only the first ones.
  const double frequencies[] = {120.0, 500.0, 1800.0, 5000.0, 11000.0};
  const struct {
    const char* name;
    float scale;
    bool nonFinite;
  } signals[] = {{"ordinary", 1.0f, false}, {"loud", 3000.0f, false}, {"beyond the limit", 4e5f, false},
                 {"with infinities and NaNs", 1.0f, true}};
  // Levels 1 and 2 run only where the instruction set number reaches 8; elsewhere the loop stays
  // at level 0.
  const int levels = MSystemInformationBase::GetInstructionSet() >= 8 ? 3 : 1;
  for (int level = 0; level < levels; ++level) {
    UseFilterVariant(level);
    for (const auto& signal : signals) {
      std::vector<float> left = Noise(1400, 3), right = Noise(1400, 8);
      for (size_t i = 0; i < left.size(); ++i) {
        left[i] *= signal.scale;
        right[i] *= 0.5f * signal.scale;
      }
      if (signal.nonFinite) {
        // With the block lengths used below, sample 40 lies in the first block, sample 70 is the
        // second one of the block of 300, and sample 730 lies inside the block of 512. From 40 to
        // 69 only the left channel has met a non-finite value, so a pair form that let its
        // channels mix would show it in the right one.
        left[40] = std::numeric_limits<float>::infinity();
        right[70] = std::numeric_limits<float>::quiet_NaN();
        left[730] = -std::numeric_limits<float>::infinity();
      }
      for (int type = 0; type < MCrossoverGeneralizedType::Count; ++type) {
        for (int bands = 1; bands <= 6; ++bands) {
          MCrossoverGeneralized crossover;
          crossover.Initialize(bands, frequencies, kRate, static_cast<MCrossoverGeneralizedType::Enum>(type));
          // The pair form takes one state per channel. The reference runs have their own two, so
          // each side builds up its history over the blocks independently.
          MCrossoverGeneralized::StateOptimized<float> pairL, pairR, singleL, singleR;
          int start = 0;
          // The lengths add up to 1230, within the 1400 samples of each channel.
          for (int count : {64, 5, 300, 331, 17, 1, 512}) {
            for (int band = 0; band < bands; ++band) {
              std::vector<float> a(count), b(count), c(count), d(count);
              float* l = left.data() + start;
              float* r = right.data() + start;
              crossover.ProcessOptimizedPair(pairL, pairR, band, l, r, a.data(), b.data(), count);
              crossover.ProcessOptimized(singleL, band, l, c.data(), count);
              crossover.ProcessOptimized(singleR, band, r, d.data(), count);
              const std::string where = std::string(signal.name) + ", level " + std::to_string(level) + ", type " +
                                        std::to_string(type) + ", " + std::to_string(bands) + " bands, band " +
                                        std::to_string(band) + ", count " + std::to_string(count);
              // Comparing bytes also tells -0 from +0 and one NaN pattern from another, which a
              // comparison of floats cannot.
              if (level < 2) {
                ASSERT_EQ(0, std::memcmp(a.data(), c.data(), sizeof(float) * count)) << where;
                ASSERT_EQ(0, std::memcmp(b.data(), d.data(), sizeof(float) * count)) << where;
                continue;
              }
              // The peak comes from the reference outputs of both channels and skips non-finite
              // values, since an infinite peak would make the tolerance infinite and let anything
              // pass. A peak of 3000 allows a difference of 0.003; a block without a finite
              // non-zero output has a peak of 0 and must match exactly.
              double peak = 0;
              for (int i = 0; i < count; ++i)
                for (float v : {c[i], d[i]})
                  if (std::isfinite(v)) peak = std::max(peak, static_cast<double>(std::fabs(v)));
              for (int i = 0; i < count; ++i) {
                for (auto [got, expected] : {std::pair{a[i], c[i]}, std::pair{b[i], d[i]}}) {
                  // These values need their own branch: the difference of two equal infinities is
                  // NaN, which no tolerance accepts.
                  if (!std::isfinite(expected)) {
                    // Both NaN, or the same infinity.
                    ASSERT_TRUE(std::isnan(expected) ? std::isnan(got) : got == expected) << where << ", sample " << i;
                  } else {
                    ASSERT_NEAR(got, expected, kPairTolerance * peak) << where << ", sample " << i;
                  }
                }
              }
            }
            // The position moves only after every band has had the same block.
            start += count;
          }
        }
      }
    }
  }
  UseFilterVariant(-1);
}

// One crossover designed again and again, as a host's block does when the band count or
// the slope or the points change: the optimised forms follow each new design (the bands
// they run are those of Process with fresh states), after a reservation for the most bands.
TEST(CrossoverGeneralized, OptimizedFormsFollowEveryNewDesign) {
  using Slope = MCrossoverGeneralizedType;
  const double points[] = {150.0, 700.0, 2500.0, 6000.0, 12000.0};
  // Rows 6 to 7 and 8 to 9 change nothing but the scale, so a redesign that looked only at band
  // count and slope would keep the old filters and fail there. The largest point, 1.5 * 12000 =
  // 18000 Hz, stays below half the sample rate.
  const struct {
    int bands;
    Slope::Enum slope;
    double scale;  // of every crossover point
  } designs[] = {{4, Slope::Slope24, 1.0},  {6, Slope::Slope120, 1.0}, {2, Slope::Slope12, 1.0},
                 {3, Slope::Slope6A, 1.0},  {5, Slope::Slope48, 1.0},  {3, Slope::Slope24, 1.0},
                 {3, Slope::Slope24, 1.5},  {3, Slope::Slope6B, 0.7},  {3, Slope::Slope6B, 1.3}};
  const std::vector<float> x = Noise(256, 11);
  MCrossoverGeneralized crossover;
  crossover.Reserve(6);
  for (const auto& design : designs) {
    double frequencies[5];
    for (int k = 0; k < 5; ++k) frequencies[k] = design.scale * points[k];
    crossover.Initialize(design.bands, frequencies, kRate, design.slope);
    const std::string where = std::to_string(design.bands) + " bands, slope " + std::to_string(design.slope) +
                              ", points times " + std::to_string(design.scale);
    // New states for each design leave the crossover object as the only thing that carries over
    // from the previous one.
    MCrossoverGeneralized::StateOptimized<float> single, pairL, pairR;
    for (int band = 0; band < design.bands; ++band) {
      MCrossoverGeneralized::State plain;
      std::vector<float> expected(256), a(256), b(256), c(256);
      float* in = const_cast<float*>(x.data());
      crossover.Process(plain, band, in, expected.data(), 256);
      crossover.ProcessOptimized(single, band, in, a.data(), 256);
      // Both channels get the same input, so each output can be held against the single run in a.
      crossover.ProcessOptimizedPair(pairL, pairR, band, in, in, b.data(), c.data(), 256);
      for (int i = 0; i < 256; ++i) {
        ASSERT_NEAR(a[i], expected[i], 1e-5) << where << ", band " << band << ", sample " << i;
        // The tolerance is absolute here, not scaled by a peak, because the input stays within -1
        // to 1.
        ASSERT_NEAR(b[i], a[i], kPairTolerance) << where << ", band " << band << ", sample " << i;
        ASSERT_NEAR(c[i], a[i], kPairTolerance) << where << ", band " << band << ", sample " << i;
      }
    }
  }
}

// Nothing clears the used state between the two designs, so it has to drop its three-band history
// by itself when it meets four bands. Exact equality with a fresh state shows that no old sample
// remains. Both states pass through the bands in the same order, so they stay comparable from band
// to band.
TEST(CrossoverGeneralized, ChangingTheBandCountRestartsTheFilters) {
  const double frequencies[] = {500.0, 3000.0, 8000.0};
  MCrossoverGeneralized crossover;
  crossover.Initialize(3, frequencies, kRate, MCrossoverGeneralizedType::Slope48);
  MCrossoverGeneralized::State used;
  std::vector<float> x = Noise(400), y(400), z(400);
  for (int b = 0; b < 3; ++b) crossover.Process(used, b, x.data(), y.data(), 400);
  crossover.Initialize(4, frequencies, kRate, MCrossoverGeneralizedType::Slope48);
  MCrossoverGeneralized::State fresh;
  for (int b = 0; b < 4; ++b) {
    crossover.Process(used, b, x.data(), y.data(), 400);
    crossover.Process(fresh, b, x.data(), z.data(), 400);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(y[i], z[i]) << b << " " << i;
  }
}

TEST(CrossoverGeneralized, NamesOfTheSlopes) {
  EXPECT_STREQ(MCrossoverGeneralizedType::Names[0], "6dB/oct A");
  EXPECT_STREQ(MCrossoverGeneralizedType::Names[7], "120dB/oct");
}

// ---- Level, panorama, cross-fade -----------------------------------------------------------

TEST(CrossoverLevel, SoftThresholdsSplitByLevel) {
  const double threshold = -20.0;
  MCrossoverLevel crossover;
  crossover.Initialize(2, &threshold, 1.0);
  // Beyond the threshold a band loses 1 dB for each dB of level: 10 dB above it, band 0 is at -6 -
  // 10 = -16 dB, and 20 dB below it, band 1 is at -6 - 20 = -26 dB. The other band is then at full
  // gain.
  const struct {
    float level;
    double band0Db, band1Db;
  } cases[] = {{-20.0f, -6.0, -6.0}, {-10.0f, -16.0, 0.0}, {-40.0f, 0.0, -26.0}};
  for (const auto& c : cases) {
    // With an input of 1 the output is the gain itself.
    const float input[1] = {1.0f};
    float out0[1], out1[1];
    crossover.Process(0, input, out0, 1, &c.level);
    crossover.Process(1, input, out1, 1, &c.level);
    EXPECT_NEAR(20 * std::log10(out0[0]), c.band0Db, 1e-4) << c.level;
    EXPECT_NEAR(20 * std::log10(out1[0]), c.band1Db, 1e-4) << c.level;
  }
  // At the threshold the two -6 dB gains (10^(-6/20) each) add to about 1.
  const float level = -20.0f, input = 1.0f;
  float a, b;
  crossover.Process(0, &input, &a, 1, &level);
  crossover.Process(1, &input, &b, 1, &level);
  // Exactly -6 dB is a gain of 0.50119, so the sum is 1.00237, and the tolerance has to cover that
  // excess.
  EXPECT_NEAR(a + b, 1.0, 3e-3);
}

TEST(CrossoverLevel, OneBandCopies) {
  MCrossoverLevel crossover;
  crossover.Initialize(1, nullptr, 1.0);
  // The levels range from very low to above 0 dB to show that a single band ignores them.
  const float input[3] = {0.5f, -1.0f, 2.0f}, levels[3] = {-100.0f, 0.0f, 30.0f};
  float out[3];
  crossover.Process(0, input, out, 3, levels);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], input[i]);
}

TEST(CrossoverPanorama, MidSideBandsSumToTheInput) {
  const double weight = 0.5;
  MCrossoverPanorama crossover;
  crossover.Initialize(2, &weight, 1);
  // The gains of the two bands add up to 1/3 + 1/6 = 0.5, for mid as for side. That half is what
  // turns sum and difference back into a channel: 0.5 * (L + R) + 0.5 * (L - R) = L.
  EXPECT_NEAR(crossover.GetMidGain(0), 2.0 / 3 * 0.5, 1e-12);
  EXPECT_NEAR(crossover.GetMidGain(1), 1.0 / 3 * 0.5, 1e-12);
  EXPECT_NEAR(crossover.GetSideGain(0), 1.0 / 3 * 0.5, 1e-12);
  EXPECT_NEAR(crossover.GetSideGain(1), 2.0 / 3 * 0.5, 1e-12);
  std::vector<float> left = Noise(64, 1), right = Noise(64, 2), sumL(64, 0.0f), sumR(64, 0.0f);
  for (int b = 0; b < 2; ++b) {
    std::vector<float> l(64), r(64);
    crossover.Process(b, left.data(), right.data(), l.data(), r.data(), 64);
    for (int i = 0; i < 64; ++i) sumL[i] += l[i], sumR[i] += r[i];
  }
  for (int i = 0; i < 64; ++i) {
    ASSERT_NEAR(sumL[i], left[i], 1e-6);
    ASSERT_NEAR(sumR[i], right[i], 1e-6);
  }
}

TEST(CrossoverPanorama, LeftRightOneBandPassesAndNewWeightsRampOnce) {
  MCrossoverPanorama single;
  single.Initialize(1, nullptr, 0);
  std::vector<float> left = Noise(32, 1), right = Noise(32, 2), l(32), r(32);
  single.Process(0, left.data(), right.data(), l.data(), r.data(), 32);
  EXPECT_EQ(l, left);
  EXPECT_EQ(r, right);

  MCrossoverPanorama crossover;
  const double first = 0.0, second = 1.0;
  crossover.Initialize(2, &first, 0);  // band 0: left 0.5, right 0
  crossover.Initialize(2, &second, 0);  // band 0: left 1, right 0.5 from the next block
  const std::vector<float> ones(4, 1.0f);
  std::vector<float> outL(4), outR(4);
  crossover.Process(0, ones.data(), ones.data(), outL.data(), outR.data(), 4);
  // The gains move by (new - old) / 4 per sample, 0.125 on both sides. The first sample still has
  // the old gain and the last stops one step short, at 0.875 and 0.375; the new gain itself is
  // reached at the start of the next block.
  const float expectedL[4] = {0.5f, 0.625f, 0.75f, 0.875f}, expectedR[4] = {0.0f, 0.125f, 0.25f, 0.375f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(outL[i], expectedL[i]) << i;
    EXPECT_FLOAT_EQ(outR[i], expectedR[i]) << i;
  }
  // A second block at constant gain shows that the ramp does not start again.
  crossover.Process(0, ones.data(), ones.data(), outL.data(), outR.data(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(outL[i], 1.0f);
    EXPECT_FLOAT_EQ(outR[i], 0.5f);
  }
}

TEST(CrossFade, ContinuesTheSlopeAndFadesTheOffsetAcrossBlocks) {
  MAudioEffectCrossFade fade;
  // One channel and a fade of four samples.
  fade.SetChannelCount(1, 4);
  float previous[2] = {0.0f, 1.0f};
  float* channel = previous;
  fade.Process(&channel, 2);  // x2 = 0, x1 = 1
  // The fade needs the last two samples of the old signal, so a block must have gone through
  // before the trigger.
  fade.Trigger();
  float block[3] = {0.0f, 0.0f, 0.0f};
  channel = block;
  fade.Process(&channel, 3);
  // The old signal rose from 0 to 1, so it would have gone on to 2 * 1 - 0 = 2, which is 2 above
  // the new signal's 0. That offset fades by quarters: 2 * 3/4 = 1.5, then 1, then 0.5.
  EXPECT_FLOAT_EQ(block[0], 1.5f);
  EXPECT_FLOAT_EQ(block[1], 1.0f);
  EXPECT_FLOAT_EQ(block[2], 0.5f);
  // The fourth and last step of the fade falls into this block and has weight 0, so the output
  // already equals the input and no samples remain.
  float next[2] = {0.0f, 0.0f};
  channel = next;
  fade.Process(&channel, 2);
  EXPECT_FLOAT_EQ(next[0], 0.0f);
  EXPECT_FLOAT_EQ(next[1], 0.0f);
  EXPECT_EQ(fade.m_Channels[0].remaining, 0);
}

}  // namespace
