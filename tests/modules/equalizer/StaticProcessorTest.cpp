// The static equaliser's processor: which filters the bands become and how a block runs
// through them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EqualizerTestSupport.h"
#include "dsp/kernels/FilterVariantBinding.h"
#include "dsp/kernels/MFilterKernels.h"
#include "kernel/MModule.h"
#include "platform/cpu/CpuLevel.h"

namespace {

using Processor = MEqualizerProcessor<(char)0>;

// The module is declared before the equaliser and so outlives it. The constructor leaves the
// filter list unbuilt: a test adjusts the bands first and then calls Initialize itself.
struct Eq {
  MModule module;
  Processor eq;
  Eq(int bands, double rate, int channels = 1, char parallel = 0) {
    eq.Create(module, bands, parallel);
    eq.Setup(channels, rate);
  }
  Processor::BandPoint& Band(int i) { return *eq.GetBands()[i]; }
  // Only band i enabled, at hz with gain dB.
  Processor::BandPoint& Solo(int i, int type, double hz, double dB) {
    // Switching a band off needs no new processing copies, but type, frequency and gain are set
    // before TakeProcessingCopies. Fields that tests change on the returned band afterwards, such
    // as order, left or the harmonics, reach the next Initialize without another copy.
    for (int j = 0; j < eq.GetBands().GetCount(); ++j) Band(j).enabled = false;
    Processor::BandPoint& band = Band(i);
    band.enabled = true;
    band.type = type;
    band.x = std::log10(hz);
    band.y = dB;
    band.TakeProcessingCopies();
    return band;
  }
  const MFilter& Filter(int i) { return eq.filters[i]->filter; }
};

// The same seed gives the same samples, so a reference can be computed from a second call. The
// unsigned product wraps by definition. The shift leaves at most 24 bits, so the cast to int stays
// non-negative and the samples run from -1 to 0.999.
std::vector<float> Noise(int n, unsigned seed = 1) {
  std::vector<float> samples(n);
  for (float& s : samples) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<float>(static_cast<int>(seed >> 8) % 2000 - 1000) / 1000.0f;
  }
  return samples;
}

// The block through one section from rest.
std::vector<float> Through(const MFilter& section, const std::vector<float>& in) {
  // The zeroed state makes each call start from silence. To continue a history over several
  // blocks, a test has to keep its own MFilterState instead.
  MFilter copy = section;
  MFilterState state{};
  std::vector<float> out(in.size());
  MFilterProcessSamplesFloatPtr(copy, state, in.data(), out.data(), static_cast<int>(in.size()));
  return out;
}

TEST(StaticEqualizerProcessor, DefaultEqualizerPassesTheSignal) {
  Eq e(6, 48000);
  e.eq.Initialize();
  // One of the six default bands is switched on, a peak with 0 dB gain. The section still runs, so
  // the output is compared with a small tolerance and not for equality.
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_EQ(e.Filter(0).type, MFilterType::Peak);
  EXPECT_NEAR(e.Filter(0).q, 0.7071, 1e-4);
  EXPECT_NEAR(e.Filter(0).frequency, 1035.9, 0.1);
  EXPECT_EQ(e.Filter(0).gainDb, 0);
  EXPECT_TRUE(e.eq.updatePending);

  std::vector<float> in = Noise(300), out(300);
  Processor::State state;
  e.eq.ProcessSamples(0, state, in.data(), out.data(), 300);
  for (int i = 0; i < 300; ++i) EXPECT_NEAR(out[i], in[i], 1e-6) << i;
}

TEST(StaticEqualizerProcessor, BandsThatBuildNoFilter) {
  Eq e(6, 48000);
  for (int j = 0; j < 6; ++j) e.Band(j).enabled = false;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 0);
  // The output starts at 9, a value the noise never takes, so the comparison proves that an empty
  // filter list still copies the input across.
  std::vector<float> in = Noise(64), out(64, 9.0f);
  Processor::State state;
  e.eq.ProcessSamples(0, state, in.data(), out.data(), 64);
  EXPECT_EQ(out, in);

  Eq muted(6, 48000);
  // Band 3 is the one that is on by default, so muting it leaves nothing to build.
  muted.Band(3).mute = true;
  muted.eq.Initialize();
  EXPECT_EQ(muted.eq.filterCount, 0);

  Eq zeroDepth(6, 48000);
  zeroDepth.Solo(2, MFilterType::Peak, 1000, 6);
  zeroDepth.eq.depth = 0;
  zeroDepth.eq.Initialize();
  EXPECT_EQ(zeroDepth.eq.filterCount, 0);
}

TEST(StaticEqualizerProcessor, DepthAndCurvatureScaleTheGain) {
  struct Case {
    float depth;
    float curvature;
    double gain;
    double built;
  };
  // With l = gain / 24 the curve keeps 0 and full scale in place and bends what lies between. For
  // curvature 1 and 12 dB, l = 0.5 gives 0.0625 - 0.5 + 1.5 - 1 = 0.0625, or 1.5 dB. The curve is
  // odd, so -12 dB gives -1.5 dB. Curvature 0 leaves the depth alone: 0.5 * 6 = 3 dB. Curvature -1
  // bends the other way, to 0.9375 * 24 = 22.5 dB.
  const Case cases[] = {
      {1, 1, 12, 1.5},  {1, 1, -12, -1.5}, {1, 1, 24, 24},   {0.5f, 0, 6, 3},
      {1, -1, 12, 24 * (-0.0625 + 0.5 - 1.5 + 2)},  // c·l⁴ − 4c·l³ + 6c·l² + (1 − 3c)·l at l = 0.5
  };
  for (const Case& c : cases) {
    Eq e(6, 48000);
    e.Solo(2, MFilterType::Peak, 1000, c.gain);
    e.eq.depth = c.depth;
    e.eq.gainCurvature = c.curvature;
    e.eq.Initialize();
    ASSERT_EQ(e.eq.filterCount, 1);
    EXPECT_NEAR(e.Filter(0).gainDb, c.built, 1e-9) << c.gain << " " << c.curvature;
  }
}

TEST(StaticEqualizerProcessor, HarmonicCopies) {
  struct Case {
    double hz;
    bool linear;
    int maxCount;
    std::vector<double> frequencies;
  };
  // harmonicsMaxCount counts the copies and not the band's own filter, so 3 gives four filters.
  // The copies double the frequency each time, or add the base frequency each time when linear. A
  // copy above half the sample rate is dropped.
  const Case cases[] = {
      {8000, false, 16, {8000, 16000}},  // 32 kHz is above half the sample rate
      {1000, false, 3, {1000, 2000, 4000, 8000}},
      {1000, true, 3, {1000, 2000, 3000, 4000}},
  };
  for (const Case& c : cases) {
    Eq e(6, 48000);
    Processor::BandPoint& band = e.Solo(1, MFilterType::Peak, c.hz, 6);
    band.harmonicsDepth = 0.5;
    band.harmonicsMaxCount = c.maxCount;
    band.harmonicsLinear = c.linear;
    e.eq.Initialize();
    ASSERT_EQ(e.eq.filterCount, static_cast<int>(c.frequencies.size())) << c.hz;
    double gain = 6;
    double q = 20 - 19.95 * std::pow(StaticEq::kDefaultQRatio, 0.25);
    for (int i = 0; i < e.eq.filterCount; ++i) {
      EXPECT_NEAR(e.Filter(i).frequency, c.frequencies[i], 1e-6);
      EXPECT_NEAR(e.Filter(i).gainDb, gain, 1e-9);
      EXPECT_NEAR(e.Filter(i).q, q, 1e-9);
      gain *= 0.5;
      // Each linear copy moves a tenth of the way towards a q of 20, so it gets narrower: 0.7
      // becomes 2.63. Doubling copies keep the band's q.
      if (c.linear) q = 0.9 * q + 2;
    }
  }

  // A switched-off copy is skipped, the next one keeps its place in the series.
  Eq e(6, 48000);
  Processor::BandPoint& band = e.Solo(1, MFilterType::Peak, 1000, 6);
  band.harmonicsDepth = 0.5;
  band.harmonicsMaxCount = 3;
  // Switch 0 belongs to the first copy, at 2000 Hz. The next copy still has 4000 Hz and a quarter
  // of the gain, 6 * 0.5 * 0.5 = 1.5 dB, as if the skipped one were there.
  band.harmonicSwitches[0] = 0;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 3);
  EXPECT_NEAR(e.Filter(1).frequency, 4000, 1e-6);
  EXPECT_NEAR(e.Filter(1).gainDb, 1.5, 1e-9);
}

TEST(StaticEqualizerProcessor, OrderBandsRepeatOneFilter) {
  Eq e(6, 48000);
  Processor::BandPoint& band = e.Solo(0, MFilterType::LowPass, 2000, 0);
  // The order counts the extra sections, so 3 builds four. Below, 40 is held to 16 and builds 17,
  // and -3 is held to 0 and builds one.
  band.order = 3;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e.Filter(i).type, MFilterType::LowPass);
    EXPECT_EQ(e.Filter(i).b0, e.Filter(0).b0);
    EXPECT_EQ(e.Filter(i).fb1, e.Filter(0).fb1);
  }

  // An order beyond the 16 harmonic switches is used as 16; the band keeps what was stored.
  band.order = 40;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 17);
  EXPECT_EQ(band.order, 40);
  band.order = -3;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 1);
}

TEST(StaticEqualizerProcessor, ListeningToABandPlaysWhatItChanges) {
  Eq e(6, 48000);
  e.Solo(2, MFilterType::Peak, 1000, 6);
  e.eq.autoListenActive = true;
  e.eq.autoListenBand = 2;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  // Listening plays the peak less the input, so the peak is built one unit louder in linear gain.
  // 10^(6/20) + 1 = 2.9953 is 9.53 dB, and taking the input away leaves 1.9953 at the centre, the
  // 6 dB that was set.
  const double loud = 20 * std::log10(std::pow(10, 6 / 20.0) + 1);
  EXPECT_NEAR(e.Filter(0).gainDb, loud, 1e-9);
  EXPECT_NEAR(loud, 9.53, 0.01);

  // The section plays H(z) - 1 of that peak: the peak's response less the input.
  MFilter peak;
  // The reference takes its q from the built filter, so the comparison rests on the gain and on
  // the subtraction alone.
  peak.Initialize(MFilterType::Peak, loud, 1000, 48000, e.Filter(0).q);
  std::vector<float> in = Noise(256, 7);
  std::vector<float> expected = Through(peak, in);
  Processor::State state;
  std::vector<float> out(256);
  e.eq.ProcessSamples(0, state, in.data(), out.data(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(out[i], expected[i] - in[i], 1e-5) << i;

  // A pass band plays what it removes.
  Processor::BandPoint& pass = e.Solo(4, MFilterType::HighPass, 300, 0);
  // Order 1 makes two sections. For a high-pass, what it removes lies below its frequency, hence
  // the low-pass type.
  pass.order = 1;
  e.eq.autoListenBand = 4;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 2);
  EXPECT_EQ(e.Filter(0).type, MFilterType::LowPass);

  // A listened band is built even when it is switched off; the band index is held in range.
  e.eq.autoListenBand = 40;
  e.Solo(5, MFilterType::Notch, 500, 0).enabled = false;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 0);
}

TEST(StaticEqualizerProcessor, ListeningToAnAreaBuildsOneBandPass) {
  Eq e(6, 44100);
  e.eq.listenToArea = true;
  // 30000 Hz is beyond half the rate and is held to 0.499 * 44100 = 22005.9 Hz. The full width of
  // 1 gives the lowest q, 0.05.
  e.eq.listenFrequency = 30000;
  e.eq.listenWidth = 1;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_EQ(e.Filter(0).type, MFilterType::BandPass);
  EXPECT_NEAR(e.Filter(0).frequency, 22005.9, 1e-9);
  EXPECT_NEAR(e.Filter(0).q, 0.05, 1e-12);
  EXPECT_TRUE(e.eq.filters[0]->left && e.eq.filters[0]->right);
}

TEST(StaticEqualizerProcessor, SideBySideAveragesOrSums) {
  for (int n : {64, 1500}) {
    for (int mode : {1, 2}) {
      for (bool inPlace : {false, true}) {
        // The last argument creates the equaliser for side-by-side use, where each band filters
        // the original input and not the output of the band before it.
        Eq e(3, 48000, 1, 1);
        for (int j = 0; j < 3; ++j) {
          e.Band(j).enabled = true;
          e.Band(j).type = MFilterType::Peak;
          e.Band(j).y = 0;
          e.Band(j).TakeProcessingCopies();
        }
        e.eq.routingMode = mode;
        e.eq.Initialize();
        ASSERT_EQ(e.eq.filterCount, 3);
        std::vector<float> in = Noise(n, 3), out(n);
        std::vector<float> buffer = in;
        Processor::State state;
        // With one buffer for input and output, the result may not be written before the last band
        // has read its input. Three 0 dB bands each return the input, so their mean is the input
        // and their sum three times the input.
        if (inPlace) e.eq.ProcessSamples(0, state, buffer.data(), buffer.data(), n);
        else e.eq.ProcessSamples(0, state, in.data(), out.data(), n);
        const std::vector<float>& result = inPlace ? buffer : out;
        for (int i = 0; i < n; ++i) ASSERT_NEAR(result[i], (mode == 1 ? 1 : 3) * in[i], 1e-5) << n << mode << i;
      }
    }
  }
}

using filter_test::UseFilterVariant;

// Side by side, sections run two at a time: every sample as the sections run one after the
// other into a scratch block and summed in list order, bit for bit, in every kernel variant,
// with bands that skip a channel (also the first), odd and even filter counts and blocks
// continuing the history.
TEST(StaticEqualizerProcessor, SideBySideSumsEachSectionInListOrder) {
  // Variants other than 0 are run just when the processor reports a high enough instruction set
  // level. On a lesser machine the test covers variant 0 alone.
  const int variants = PlatformInstructionSetFromReport(PlatformReadCpuReport()) >= 8 ? 3 : 1;
  const double hz[5] = {90, 400, 1200, 3000, 9000};
  const double dB[5] = {5, -4, 7, -6, 3};
  for (int v = 0; v < variants; ++v) {
    UseFilterVariant(v);
    for (int bands : {4, 5})
      for (int skipped : {0, 1})
        for (int mode : {1, 2})
          for (bool inPlace : {false, true})
            for (int n : {5, 64, 1500}) {
              SCOPED_TRACE("variant " + std::to_string(v) + " bands " + std::to_string(bands) + " skipped " +
                           std::to_string(skipped) + " mode " + std::to_string(mode) + " in place " +
                           std::to_string(inPlace) + " n " + std::to_string(n));
              Eq e(5, 48000, 2, 1);
              for (int j = 0; j < 5; ++j) {
                Processor::BandPoint& band = e.Band(j);
                band.enabled = j < bands;
                band.type = MFilterType::Peak;
                band.x = std::log10(hz[j]);
                band.y = dB[j];
                band.left = j != skipped;
                band.TakeProcessingCopies();
              }
              e.eq.routingMode = mode;
              e.eq.Initialize();
              // The band that skips the left channel still has its place in the list. The skipping
              // happens per channel while a block runs, so the count is the same for both.
              ASSERT_EQ(e.eq.filterCount, bands);
              std::vector<MFilter> sections;
              for (int i = 0; i < bands; ++i) sections.push_back(e.Filter(i));
              for (int channel : {0, 1}) {
                Processor::State state;
                e.eq.InitializeState(state);
                // Declared outside the block loop so that the second block continues from the
                // first, just as the processor's own state does.
                std::vector<MFilterState> referenceStates(bands, MFilterState{});
                for (int block = 0; block < 2; ++block) {
                  const std::vector<float> in = Noise(n, 7 + block + 2 * channel);
                  std::vector<float> expected(n), target(n);
                  for (int i = 0; i < bands; ++i) {
                    // A band switched off for a channel contributes the unfiltered input, not
                    // silence, and still counts in the divisor of the mean.
                    if (channel == 1 || i != skipped)
                      MFilterProcessSamplesFloatPtr(sections[i], referenceStates[i], in.data(), target.data(), n);
                    else target = in;
                    // The first section is assigned and not added to zero. 0.0f + -0.0f gives
                    // +0.0f, which would change the sign bit that the comparison below looks at.
                    for (int j = 0; j < n; ++j) expected[j] = i == 0 ? target[j] : expected[j] + target[j];
                  }
                  // The finished sum is multiplied once by the rounded float factor. Scaling each
                  // section, or dividing by the count, could round differently and fail the
                  // bitwise check.
                  if (mode == 1)
                    for (float& x : expected) x *= static_cast<float>(1.0 / bands);
                  std::vector<float> buffer = in, out(n);
                  if (inPlace) e.eq.ProcessSamples(channel, state, buffer.data(), buffer.data(), n);
                  else e.eq.ProcessSamples(channel, state, buffer.data(), out.data(), n);
                  const std::vector<float>& result = inPlace ? buffer : out;
                  // memcmp compares the bits, so unlike == it tells -0 from +0.
                  for (int j = 0; j < n; ++j)
                    ASSERT_EQ(std::memcmp(&result[j], &expected[j], sizeof(float)), 0)
                        << "channel " << channel << " block " << block << " sample " << j << ": " << result[j]
                        << " vs " << expected[j];
                }
              }
            }
  }
  // The chosen variant is not tied to any Eq object, so it is given up here and does not carry
  // over into later tests.
  UseFilterVariant(-1);
}

TEST(StaticEqualizerProcessor, ChannelSwitchesChooseWhereABandActs) {
  Eq e(6, 48000, 2);
  e.Solo(2, MFilterType::Peak, 1000, 9).left = false;
  e.eq.Initialize();
  EXPECT_TRUE(e.eq.channelsDiffer);
  std::vector<float> in = Noise(128), left(128), right(128);
  // Each channel needs a state of its own, since the filter memory in it belongs to one signal.
  Processor::State states[2];
  e.eq.ProcessSamples(0, states[0], in.data(), left.data(), 128);
  e.eq.ProcessSamples(1, states[1], in.data(), right.data(), 128);
  EXPECT_EQ(left, in);
  EXPECT_EQ(right, Through(e.Filter(0), in));

  e.Band(2).left = true;
  e.eq.Initialize();
  EXPECT_FALSE(e.eq.channelsDiffer);
}

TEST(StaticEqualizerProcessor, RebuildWithTheSameCountKeepsFilterMemory) {
  Eq e(6, 48000);
  e.Solo(2, MFilterType::Peak, 1000, 6);
  e.eq.Initialize();
  std::vector<float> in = Noise(512), out(512);
  Processor::State state;
  e.eq.ProcessSamples(0, state, in.data(), out.data(), 256);
  const MFilterState before = state.filterStates[0];
  // Makes sure there is some memory to keep. With zeros the comparisons after the rebuild would
  // prove nothing.
  EXPECT_NE(before.y1, 0);

  // Written to the processing copy alone, so the band's own y stays at 6 and the rebuild has to
  // pick up the 3.
  e.Band(2).processingY = 3;  // an automated gain change
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_EQ(state.filterStates[0].y1, before.y1);
  EXPECT_EQ(state.filterStates[0].x2, before.x2);

  // A second band: the first state stays, the new one starts from rest.
  e.Band(4).enabled = true;
  e.eq.Initialize();
  // Initialize is not given the state, so the state adapts to the new filter count on the next
  // call of ProcessSamples. A block of 0 samples does that without running a filter, which lets
  // the kept memory be compared exactly.
  e.eq.ProcessSamples(0, state, in.data() + 256, out.data() + 256, 0);
  ASSERT_EQ(state.filterStates.GetCount(), 2);
  EXPECT_EQ(state.filterStates[0].y1, before.y1);
  EXPECT_EQ(state.filterStates[1].y1, 0);

  e.eq.ResetState(state);
  EXPECT_EQ(state.filterStates[0].y1, 0);
}

TEST(StaticEqualizerProcessor, CascadesRunAfterTheBands) {
  Eq e(6, 48000);
  for (int j = 0; j < 6; ++j) e.Band(j).enabled = false;
  e.eq.Initialize();
  // Set by hand once Initialize has run, with no rebuild afterwards that could replace them. All
  // bands are off, so this one section makes the whole output, which must equal the reference
  // exactly.
  e.eq.highPassActive = true;
  e.eq.highPassCount = 1;
  e.eq.highPassFilters[0].Initialize(MFilterType::HighPass, 0, 200, 48000, 0.7071);
  std::vector<float> in = Noise(200), out(200);
  Processor::State state;
  e.eq.ProcessSamples(0, state, in.data(), out.data(), 200);
  EXPECT_EQ(out, Through(e.eq.highPassFilters[0], in));
}

}  // namespace
