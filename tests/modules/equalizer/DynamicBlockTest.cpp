// The dynamic equaliser's block processing: the level-to-gain law, channel linking, channel
// enables, input measurement, the global passes, block splits and channels measured in pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "dsp/kernels/MFilterKernels.h"
#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqProcessor.h"

namespace {

using Type = MDynamicEqProcessorFilters::FilterType;
using Filter = MDynamicEqProcessorFilters::Filter;
using State = MDynamicEqProcessor::State;
constexpr double kRate = 48000;
using Signal = std::vector<float>;

Signal Sine(int n, double hz, double amplitude, double phase = 0) {
  Signal x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / kRate + phase));
  return x;
}

double Peak(const Signal& x, int from) {
  double p = 0;
  for (size_t i = from; i < x.size(); ++i) p = std::max(p, std::fabs(static_cast<double>(x[i])));
  return p;
}

constexpr int kMaxChannels = 5;

struct DynEq {
  MModule module;
  MDynamicEqProcessor eq;
  State states[kMaxChannels];
  int channels;
  explicit DynEq(int channelCount = 1, int bands = 5) : channels(channelCount) {
    eq.Create(module, bands, 0);
    eq.Setup(channelCount, kRate);
    for (int j = 0; j < bands; ++j) Band(j).enabled = false;
  }
  MDynamicEqProcessor::BandPoint& Band(int i) { return *eq.GetBands()[i]; }
  // Enables band i as type at hz with a static gain and a dynamic depth.
  MDynamicEqualizerBase::BandPoint& Set(int i, int type, double hz, double gain, double depth) {
    MDynamicEqProcessor::BandPoint& band = Band(i);
    band.enabled = true;
    band.type = type;
    band.x = std::log10(hz);
    band.y = gain;
    band.dynamics.Depth = depth;
    band.dynamics.Mode = MDynamicBandEqMode::EntireSpectrum;
    band.TakeProcessingCopies();
    return band;
  }
  void Build() {
    for (int j = 0; j < eq.GetBands().GetCount(); ++j) Band(j).TakeProcessingCopies();
    eq.Initialize();
    for (int c = 0; c < kMaxChannels; ++c) {
      eq.InitializeState(states[c]);
      eq.ResetState(states[c]);
    }
  }
  // Runs in (one signal per channel) through the equaliser in blocks of `block` samples,
  // out of place unless inPlace.
  std::vector<Signal> Run(std::vector<Signal> in, int block = 256, bool inPlace = false) {
    const int n = static_cast<int>(in[0].size());
    std::vector<Signal> out = inPlace ? in : std::vector<Signal>(in.size(), Signal(n));
    for (int start = 0; start < n; start += block) {
      const int count = std::min(block, n - start);
      float* ins[kMaxChannels];
      float* outs[kMaxChannels];
      for (int c = 0; c < channels; ++c) {
        ins[c] = (inPlace ? out[c].data() : in[c].data()) + start;
        outs[c] = out[c].data() + start;
      }
      eq.ProcessSamples(states, ins, nullptr, outs, count, channels);
    }
    return out;
  }
  double Gain(int filter, int channel) { return eq.perBandValues[filter][channel]; }
};

// A filter's law run directly: a state prepared for filter 0, detector power in, gains out.
Signal Law(DynEq& e, Signal power, float* extreme = nullptr) {
  float level = 0, gainExtreme = 0;
  e.eq.PostProcessChannelLevels(e.states[0], power.data(), static_cast<int>(power.size()), 0, level, gainExtreme);
  if (extreme) *extreme = gainExtreme;
  return power;
}

}  // namespace

TEST(DynamicEqBlock, LinearAndSquaredIgnoreThresholdsOfOneHundredThousandthOrLess) {
  for (auto shape : {MDynamicBandEqShape::Linear, MDynamicBandEqShape::Squared}) {
    SCOPED_TRACE(shape);
    auto run = [&](double threshold) {
      DynEq e;
      auto& band = e.Set(0, Type::Peak, 1000, 0, 6);
      band.dynamics.Shape = shape;
      band.dynamics.Threshold = std::sqrt(threshold);  // stored as amplitude, used squared for "Linear"
      e.Build();
      return Law(e, Signal(500, 0.04f));
    };
    const Signal none = run(0);
    EXPECT_GT(none.back(), 0.0f);
    EXPECT_EQ(run(shape == MDynamicBandEqShape::Linear ? 1e-5 : 1e-10), none);
    EXPECT_LT(run(shape == MDynamicBandEqShape::Linear ? 1e-3 : 1e-4).back(), none.back());
  }
}

TEST(DynamicEqBlock, LogarithmicRisesFromTheThresholdToFullDepthAtFullScale) {
  // The follower turns power into amplitude; the logarithmic shape compares that level with
  // the stored threshold term ln(0.01^2): 0 there, 1 at a level of 1 (0 dBFS).
  auto settled = [](double level) {
    DynEq e;
    auto& band = e.Set(0, Type::Peak, 1000, 0, 10);
    band.dynamics.Shape = MDynamicBandEqShape::Logarithmic;
    band.dynamics.Threshold = 0.01;
    e.Build();
    return Law(e, Signal(20000, static_cast<float>(level * level))).back();
  };
  EXPECT_NEAR(settled(1e-4), 0.0, 1e-3);    // at the threshold
  EXPECT_NEAR(settled(1e-2), 5.0, 1e-2);    // halfway in log level
  EXPECT_NEAR(settled(1.0), 10.0, 1e-3);    // full scale
  EXPECT_NEAR(settled(10.0), 10.0, 1e-6);   // and above
  EXPECT_NEAR(settled(1e-6), 0.0, 1e-6);    // below the threshold
}

TEST(DynamicEqBlock, CutDepthBoundsEveryGainAndReportsTheMinimum) {
  DynEq e;
  auto& band = e.Set(0, Type::Peak, 1000, 0, -8);
  band.dynamics.Shape = MDynamicBandEqShape::Linear;
  e.Build();
  Signal power(3000);
  for (int i = 0; i < 3000; ++i) power[i] = static_cast<float>(5.0 * std::fabs(std::sin(i * 0.01)));
  float extreme = 1;
  const Signal gains = Law(e, power, &extreme);
  float lowest = 0;
  for (float g : gains) {
    ASSERT_GE(g, -8.0f);
    ASSERT_LE(g, 0.0f);
    lowest = std::min(lowest, g);
  }
  EXPECT_EQ(extreme, lowest);
  EXPECT_EQ(lowest, -8.0f);  // the power reaches far beyond full scale
}

// The reported extreme is the gains' in order: the first gain, replaced by every later one
// strictly beyond it, bit for bit, so zeros of either sign keep the first one met and a NaN
// counts only as the first gain. Boosts and cuts over lengths around the vector widths, with
// the one most extreme gain at each place of a group of four.
TEST(DynamicEqBlock, ReportedExtremeIsTheFirstOfTheMostExtremeGains) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> power;  // repeated over the length
    bool nanFirst;
    int peakAt = -1;  // where the power peaks once, within the length
  };
  const Case cases[] = {{"ramp", {0.0f, 0.3f, 1.2f, 4.0f, 0.7f, 0.1f}, false},
                        {"silence", {0.0f}, false},
                        {"nan later", {0.2f, 0.0f, nan, 1.5f}, false},
                        {"nan first", {0.5f, 0.1f}, true},
                        {"one peak at place 0", {0.2f}, false, 4},
                        {"one peak at place 1", {0.2f}, false, 5},
                        {"one peak at place 2", {0.2f}, false, 6},
                        {"one peak at place 3", {0.2f}, false, 7}};
  for (double depth : {-8.0, 6.0}) {
    for (const Case& c : cases) {
      for (int n : {1, 5, 8, 9, 13, 64, 301}) {
        SCOPED_TRACE(testing::Message() << c.name << ", depth " << depth << ", " << n << " samples");
        DynEq e;
        auto& band = e.Set(0, Type::Peak, 1000, 0, depth);
        band.dynamics.Shape = MDynamicBandEqShape::Linear;
        band.dynamics.Attack = 1e-6;
        band.dynamics.Release = 1e-6;
        band.dynamics.RMSLength = 0;
        band.dynamics.PeakHold = 0;
        e.Build();
        Signal power(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) power[static_cast<size_t>(i)] = c.power[static_cast<size_t>(i) % c.power.size()];
        if (c.nanFirst) power[0] = nan;
        if (c.peakAt >= 0 && c.peakAt < n) power[static_cast<size_t>(c.peakAt)] = 4.0f;
        float extreme = 7;
        const Signal gains = Law(e, power, &extreme);
        float expected = gains[0];
        for (float g : gains)
          if (depth < 0 ? g < expected : g > expected) expected = g;
        EXPECT_EQ(std::memcmp(&extreme, &expected, sizeof(float)), 0) << extreme << " vs " << expected;
      }
    }
  }
}

TEST(DynamicEqBlock, NewDetectorDelayZeroesTheLineOnce) {
  DynEq e;
  auto& band = e.Set(0, Type::Peak, 1000, 0, 6);
  band.dynamics.Shape = MDynamicBandEqShape::Linear;
  band.dynamics.DetectorDelay = 200 / kRate;
  band.dynamics.Attack = 1e-6;  // a follower that keeps up with every sample
  band.dynamics.Release = 1e-6;
  band.dynamics.RMSLength = 0;
  band.dynamics.PeakHold = 0;
  e.Band(1).dynamics.DetectorDelay = 250 / kRate;  // an unused band: the lines' room holds 250
  e.Build();
  ASSERT_EQ(e.eq.filters[0]->detectorDelay, 200);
  // A loud block fills the line; the silence after it first hears 200 loud samples.
  Law(e, Signal(300, 1.0f));
  const Signal kept = Law(e, Signal(300, 0.0f));
  EXPECT_GT(kept[150], 5.0f);
  EXPECT_LT(kept[290], 0.01f);
  // A new length zeroes the line: the silence stays silent.
  Law(e, Signal(300, 1.0f));
  e.eq.filters[0]->detectorDelay = 250;
  const Signal changed = Law(e, Signal(300, 0.0f));
  for (int i = 20; i < 300; ++i) ASSERT_LT(changed[i], 0.01f) << i;
  // Only once: the same length keeps the line.
  Law(e, Signal(300, 1.0f));
  EXPECT_GT(Law(e, Signal(300, 0.0f))[200], 5.0f);
}

TEST(DynamicEqBlock, StoredDetectorDelayFarOutOfRangeStopsAtOneSecond) {
  DynEq e;
  auto& band = e.Set(0, Type::Peak, 1000, 0, 6);
  band.dynamics.DetectorDelay = 1e6;  // seconds, as a damaged preset may hold
  e.Build();
  Law(e, Signal(64, 1.0f));
  EXPECT_EQ(e.states[0].processorStates[0]->delay.GetCount(), 48000);
}

TEST(DynamicEqBlock, MonoUsesTwiceTheDetectorPower) {
  const Signal x = Sine(2048, 1000, 0.3);
  DynEq mono(1), stereo(2);
  for (DynEq* e : {&mono, &stereo}) {
    e->Set(2, Type::Peak, 1000, 0, -9);
    e->Build();
  }
  const Signal m = mono.Run({x})[0];
  const auto s = stereo.Run({x, x});
  EXPECT_EQ(m, s[0]);
  EXPECT_EQ(m, s[1]);
  EXPECT_EQ(mono.Gain(0, 0), stereo.Gain(0, 0));
}

TEST(DynamicEqBlock, LinkingSharesOrMixesTheDetectors) {
  const Signal l = Sine(4096, 1000, 0.5), r = Sine(4096, 1000, 0.1);
  auto gains = [&](double link, const Signal& left, const Signal& right) {
    DynEq e(2);
    e.Set(2, Type::Peak, 1000, 0, -12).dynamics.LinkChannels = link;
    e.Build();
    e.Run({left, right});
    return std::make_pair(e.Gain(0, 0), e.Gain(0, 1));
  };
  const auto linked = gains(1, l, r);
  EXPECT_EQ(linked.first, linked.second);
  EXPECT_LT(linked.first, -0.1);
  // Fully linked: both detectors hear the mean of the two powers, as independent channels
  // that both carry it.
  const Signal mean = Sine(4096, 1000, std::sqrt(0.5 * 0.25 + 0.5 * 0.01));
  EXPECT_NEAR(linked.first, gains(0, mean, mean).first, 1e-3);
  const auto independent = gains(0, l, r);
  EXPECT_LT(independent.first, independent.second);
  // Half linked: each detector hears 1.5 x its own power and 0.5 x the other's; the same
  // as independent channels whose power is 0.75 x own + 0.25 x other.
  const auto half = gains(0.5, l, r);
  const Signal l2 = Sine(4096, 1000, std::sqrt(0.75 * 0.25 + 0.25 * 0.01));
  const Signal r2 = Sine(4096, 1000, std::sqrt(0.75 * 0.01 + 0.25 * 0.25));
  const auto reference = gains(0, l2, r2);
  EXPECT_NEAR(half.first, reference.first, 1e-3);
  EXPECT_NEAR(half.second, reference.second, 1e-3);
}

TEST(DynamicEqBlock, LeftOnlyLeavesTheRightUnchangedButLetsItDriveTheLeft) {
  const Signal l = Sine(2048, 1000, 0.1), r = Sine(2048, 1000, 0.8);
  auto run = [&](const Signal& right) {
    DynEq e(2);
    e.Set(2, Type::Peak, 1000, 0, -12).right = false;
    e.Build();
    return e.Run({l, right});
  };
  const auto both = run(r);
  EXPECT_EQ(both[1], r);
  const auto quiet = run(Signal(2048, 0.0f));
  EXPECT_LT(Peak(both[0], 1024), Peak(quiet[0], 1024) * 0.9);
}

TEST(DynamicEqBlock, MonoStaticObeysLeftAndMonoDynamicIgnoresEnables) {
  const Signal x = Sine(1024, 1000, 0.5);
  DynEq statics(1), dynamic(1);
  statics.Set(2, Type::Peak, 1000, 6, 0).left = false;
  statics.Build();
  EXPECT_EQ(statics.Run({x})[0], x);
  auto& band = dynamic.Set(2, Type::Peak, 1000, 0, -12);
  band.left = false;
  band.right = false;
  dynamic.Build();
  EXPECT_LT(Peak(dynamic.Run({x})[0], 512), 0.45);
}

TEST(DynamicEqBlock, InPlaceInputMeasurementHearsTheUnfilteredInput) {
  const Signal x = Sine(2048, 1000, 0.5);
  auto run = [&](bool inPlace) {
    DynEq e(1);
    e.Set(1, Type::Peak, 1000, -12, 0);  // a static cut before the measuring band
    e.Set(3, Type::Peak, 1000, 0, -12).dynamics.InputMeasurement = true;
    e.Build();
    EXPECT_TRUE(e.eq.inputCopyNeeded);
    return e.Run({x}, 256, inPlace)[0];
  };
  EXPECT_EQ(run(true), run(false));
}

TEST(DynamicEqBlock, FullScaleSineSettlesAtTheDepth) {
  DynEq e(1);
  auto& band = e.Set(2, Type::Peak, 1000, 0, -12);
  band.dynamics.Shape = MDynamicBandEqShape::Logarithmic;
  band.dynamics.Threshold = 0.01;
  band.dynamics.Mode = MDynamicBandEqMode::FilteredCompensated;
  e.Build();
  const Signal out = e.Run({Sine(48000, 1000, 1.0)})[0];
  EXPECT_NEAR(20 * std::log10(Peak(out, 40000)), -12, 0.5);
  EXPECT_NEAR(e.Gain(0, 0), -12, 1e-6);
}

TEST(DynamicEqBlock, WithoutFiltersTheOutputIsTheGlobalStage) {
  const Signal x = Sine(1000, 50, 0.5);
  DynEq e(1);
  e.Build();
  ASSERT_EQ(e.eq.filterCount, 0);
  EXPECT_EQ(e.Run({x})[0], x);
  e.eq.highPassActive = true;
  e.eq.highPassCount = 2;
  e.eq.highPassFilters[0].Initialize(MFilterType::HighPass, 0, 100, kRate, 0.7);
  e.eq.highPassFilters[1].Initialize(MFilterType::HighPass, 0, 100, kRate, 0.7);
  MFilterState reference[2] = {};
  Signal expected(1000);
  MFilterMultiProcessSamplesPtr(e.eq.highPassFilters, reference, 2, x.data(), expected.data(), 1000, 0);
  EXPECT_EQ(e.Run({x}, 1000)[0], expected);
}

TEST(DynamicEqBlock, AnyBlockSplitGivesTheSameOutput) {
  Signal l = Sine(6000, 900, 0.7), r = Sine(6000, 2500, 0.3, 1);
  for (int i = 2000; i < 4000; ++i) l[i] *= 0.1f;
  auto run = [&](int block) {
    DynEq e(2);
    auto& a = e.Set(1, Type::Peak, 1000, 3, -10);
    a.dynamics.LinkChannels = 0.3;
    a.dynamics.Transient = 0.5;
    a.dynamics.DetectorDelay = 0.001;
    auto& b = e.Set(3, Type::HighShelf, 3000, 0, 6);
    b.dynamics.Shape = MDynamicBandEqShape::Logarithmic;
    b.dynamics.Threshold = 0.05;
    b.dynamics.Mode = MDynamicBandEqMode::Filtered;
    e.Build();
    return e.Run({l, r}, block);
  };
  const auto whole = run(6000);
  for (int block : {1, 7, 64, 1000}) {
    SCOPED_TRACE(block);
    const auto split = run(block);
    EXPECT_EQ(split[0], whole[0]);
    EXPECT_EQ(split[1], whole[1]);
  }
}

// A set-up again at another channel count or rate moves the band filters' banks into room
// for the new format (none stays in the room that goes) and the equaliser sounds exactly as
// one set up with that format from the start: bands with separate channels (a bank per
// channel), a shelf of many sections and a slope, dynamic, over two channels or one.
TEST(DynamicEqBlock, SettingUpAgainAtAnotherFormatSoundsAsAFreshSetUp) {
  struct Format {
    int channels;
    double rate;
  };
  const std::vector<std::vector<Format>> sequences = {
      {{2, 48000}, {1, 96000}, {2, 48000}},
      {{1, 48000}, {2, 48000}, {2, 44100}},
      {{2, 96000}, {2, 48000}, {1, 48000}, {2, 48000}},
  };
  auto bands = [](DynEq& e) {
    e.Set(0, Type::LowSlope, 150, 4, -6).dynamics.LinkChannels = 0.3;
    auto& shelf = e.Set(1, Type::BandShelfHO, 1200, -5, 6);
    shelf.dynamics.LinkChannels = 0.5;
    MRelaxedStore(shelf.processingQRatio, 0.02);  // the highest orders: the most sections
    auto& peak = e.Set(3, Type::Peak, 2000, 3, -9);  // with three harmonic copies
    peak.harmonicsMaxCount = 3;
    MRelaxedStore(peak.harmonicsDepth, 0.8);
    for (int h = 0; h < 3; ++h) peak.harmonicSwitches[h] = true;
    peak.TakeProcessingCopies();
  };
  const std::vector<Signal> input = {Sine(1024, 300, 0.6), Sine(1024, 2500, 0.4, 1)};
  for (const auto& sequence : sequences) {
    DynEq moved(sequence[0].channels);
    moved.eq.Setup(sequence[0].channels, sequence[0].rate);
    bands(moved);
    moved.Build();
    moved.Run(input);
    for (size_t k = 1; k < sequence.size(); ++k) {
      const Format& f = sequence[k];
      SCOPED_TRACE(testing::Message() << "step " << k << ": " << f.channels << " channels at " << f.rate << " Hz");
      moved.eq.Setup(f.channels, f.rate);
      moved.channels = f.channels;
      // New channel states (a state set up again keeps some of its past, whatever the room).
      for (State& state : moved.states) {
        state.~State();
        new (&state) State();
      }
      bands(moved);
      moved.Build();
      DynEq fresh(f.channels);
      fresh.eq.Setup(f.channels, f.rate);
      bands(fresh);
      fresh.Build();
      ASSERT_GT(fresh.eq.filterCount, 3);
      ASSERT_EQ(moved.eq.filterCount, fresh.eq.filterCount);
      const std::vector<Signal> a = moved.Run(input), b = fresh.Run(input);
      for (int c = 0; c < f.channels; ++c) ASSERT_EQ(a[c], b[c]) << "channel " << c;
    }
  }
}

namespace {

// Noise under a slow swell, so that levels cross the bands' thresholds.
Signal Swelling(int n, unsigned seed) {
  Signal x(n);
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<int>(seed >> 8) % 2000 / 1000.0 - 1;
    x[i] = static_cast<float>((0.1 + 0.5 * std::fabs(std::sin(i * 0.002))) * noise);
  }
  return x;
}

// Band 0 a dynamic peak, band 1 a dynamic low slope (a detector bank of several sections),
// both measured in mode through the detector's high-pass and low-pass and linked by link.
void PairBands(DynEq& e, MDynamicBandEqMode::Enum mode, double link) {
  for (int b = 0; b < 2; ++b) {
    auto& band = e.Set(b, b == 0 ? Type::Peak : Type::LowSlope, b == 0 ? 1200 : 3000, 0, b == 0 ? -8 : 6);
    band.dynamics.Mode = mode;
    band.dynamics.BandPassEnabled = true;
    band.dynamics.HighPass = std::log10(150.0 + 100 * b);
    band.dynamics.LowPass = std::log10(6000.0);
    band.dynamics.Threshold = 0.1;
    band.dynamics.LinkChannels = link;
    band.TakeProcessingCopies();
  }
  e.Build();
}

constexpr MDynamicBandEqMode::Enum kModes[] = {MDynamicBandEqMode::FilteredCompensated, MDynamicBandEqMode::Filtered,
                                               MDynamicBandEqMode::EntireSpectrum};

}  // namespace

TEST(DynamicEqBlock, PairedChannelsMeasureAsTheLeftOverChannelAlone) {
  // Five channels: 0 and 1, 2 and 3 measured as pairs, 4 alone. Signal x in channels 0, 3
  // and 4 (first of a pair, second of a pair, alone), y in 1 and 2: unlinked, the channels
  // with one signal must come out alike bit for bit; fully linked as well.
  const Signal x = Swelling(3000, 1), y = Swelling(3000, 2);
  for (auto mode : kModes) {
    for (double link : {0.0, 1.0}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " link " << link);
      DynEq e(5, 2);
      PairBands(e, mode, link);
      const std::vector<Signal> out = e.Run({x, y, y, x, x}, 250);
      ASSERT_NE(out[4], x);
      EXPECT_EQ(out[0], out[4]);
      EXPECT_EQ(out[3], out[4]);
      EXPECT_EQ(out[1], out[2]);
      ASSERT_NE(out[1], out[0]);
      for (int band = 0; band < 2; ++band) {
        EXPECT_EQ(e.Gain(band, 0), e.Gain(band, 4)) << band;
        EXPECT_EQ(e.Gain(band, 3), e.Gain(band, 4)) << band;
        EXPECT_EQ(e.Gain(band, 1), e.Gain(band, 2)) << band;
      }
    }
  }
}

TEST(DynamicEqBlock, PairedMeasurementEqualsEachChannelAloneInItsCorners) {
  // The measurement of band 0 run directly, two channels as a pair against each channel
  // alone, from the same history: a detector band without sections (the power is then the
  // square of what the detector buffer held, the measurement filters running elsewhere), and
  // a second channel without its detector low-pass state.
  struct Case {
    MDynamicBandEqMode::Enum mode;
    bool emptyDetector;
    bool oneSidedLowPass;
  };
  const Case cases[] = {{MDynamicBandEqMode::Filtered, false, false},
                        {MDynamicBandEqMode::Filtered, true, false},
                        {MDynamicBandEqMode::FilteredCompensated, true, false},
                        {MDynamicBandEqMode::Filtered, false, true},
                        {MDynamicBandEqMode::EntireSpectrum, false, true}};
  const Signal x = Swelling(200, 3), y = Swelling(200, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.emptyDetector ? " empty detector" : "")
                                    << (c.oneSidedLowPass ? " one-sided low-pass" : ""));
    DynEq pair(2, 2), single(2, 2);
    Signal detectors[2][2];
    for (DynEq* e : {&pair, &single}) {
      PairBands(*e, c.mode, 0);
      e->Run({x, y}, 200);
      if (c.emptyDetector) e->eq.filters[0]->detector.Reset();
      if (c.oneSidedLowPass) e->states[1].detectorLowPassStates.DeleteAllFrom(0);
    }
    for (int k = 0; k < 2; ++k)
      for (int ch = 0; ch < 2; ++ch) {
        detectors[k][ch].assign(200, 0.25f + 0.5f * ch);  // what the buffers held before
        (k == 0 ? pair : single).states[ch].detectorBuffer = detectors[k][ch].data();
      }
    Signal a = x, b = y;
    auto& filter = *pair.eq.filters[0];
    if (c.mode != MDynamicBandEqMode::EntireSpectrum) {
      ASSERT_EQ(filter.detector.GetCount() == 0, c.emptyDetector);
    }
    pair.eq.MeasureChannelPair(filter, pair.states[0], pair.states[1], 0, a.data(), b.data(), 200);
    for (int ch = 0; ch < 2; ++ch) {
      Signal source = ch == 0 ? x : y;
      single.eq.MeasureChannel(*single.eq.filters[0], single.states[ch], 0, source.data(), 200);
    }
    EXPECT_EQ(a, x);
    EXPECT_EQ(b, y);
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(ch);
      EXPECT_EQ(detectors[0][ch], detectors[1][ch]);
      const State &p = pair.states[ch], &s = single.states[ch];
      ASSERT_EQ(p.detectorHighPassStates.GetCount(), s.detectorHighPassStates.GetCount());
      ASSERT_EQ(p.detectorLowPassStates.GetCount(), s.detectorLowPassStates.GetCount());
      for (int i = 0; i < p.detectorHighPassStates.GetCount(); ++i)
        EXPECT_EQ(p.detectorHighPassStates[i].y1, s.detectorHighPassStates[i].y1);
      for (int i = 0; i < p.detectorLowPassStates.GetCount(); ++i)
        EXPECT_EQ(p.detectorLowPassStates[i].y1, s.detectorLowPassStates[i].y1);
      const auto &pb = p.processorStates[0]->detectorBand, &sb = s.processorStates[0]->detectorBand;
      ASSERT_EQ(pb.states.GetCount(), sb.states.GetCount());
      for (int i = 0; i < pb.states.GetCount(); ++i) EXPECT_EQ(pb.states[i].y1, sb.states[i].y1);
    }
  }
}
