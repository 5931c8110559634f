// The dynamic equaliser's set-up: which band filters, banks, detectors and followers the bands
// become, and what values each filter prepares for the block processing.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqProcessor.h"

namespace {

using Type = MDynamicEqProcessorFilters::FilterType;
using Filter = MDynamicEqProcessorFilters::Filter;
// A double, so that kRate / 44100 further down is a floating-point division. Half of it, 24 kHz,
// is the Nyquist limit that ends the harmonic series and holds the listening frequency down.
constexpr double kRate = 48000;

// One processor per test, created and set up but not yet initialised: each test changes bands
// first and then calls Initialize() itself. The module is declared before eq, so it is destroyed
// after the processor that was created with it.
struct DynEq {
  MModule module;
  MDynamicEqProcessor eq;
  explicit DynEq(int bands = 5, int channels = 1) {
    eq.Create(module, bands, 0);
    eq.Setup(channels, kRate);
  }
  MDynamicEqProcessor::BandPoint& Band(int i) { return *eq.GetBands()[i]; }
  // Only band i enabled: type, frequency, gain and dynamic depth.
  MDynamicEqProcessor::BandPoint& Solo(int i, int type, double hz, double gain, double depth = 0) {
    // Calling Solo again moves the one enabled band or changes its values. Fields it does not
    // write, such as the harmonics and the other dynamics settings, keep what an earlier step gave
    // them.
    for (int j = 0; j < eq.GetBands().GetCount(); ++j) Band(j).enabled = false;
    MDynamicEqProcessor::BandPoint& band = Band(i);
    band.enabled = true;
    band.type = type;
    // A band stores its frequency as log10 of hertz: 1000 Hz becomes x = 3.
    band.x = std::log10(hz);
    band.y = gain;
    band.dynamics.Depth = depth;
    // Tests go on to change fields through the returned reference without taking the copies again,
    // and the next Initialize() is expected to see those changes.
    band.TakeProcessingCopies();
    return band;
  }
  // Indices below filterCount describe what the last Initialize() built, so a count is asserted
  // before a filter is read; a failed build then ends the test there.
  Filter& F(int i) { return *eq.filters[i]; }
  // The first section of filter i's first bank.
  const MFilter& Section(int i) { return F(i).banks[0].GetFilter(0); }
};

TEST(DynamicEqProcessor, NoDepthBuildsNothingButStillRepaints) {
  DynEq e;
  // The band has both a gain and a depth and would normally get a filter, so the empty result
  // comes from the processor's own depth of 0 alone.
  e.Solo(2, Type::Peak, 1000, 6, -6);
  e.eq.depth = 0;
  // Both flags start opposite to the expected result, so the test fails if Initialize() returns
  // before writing them.
  e.eq.channelsDiffer = true;
  e.eq.updatePending = false;
  EXPECT_TRUE(e.eq.anyDynamic);  // until the first initialisation
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 0);
  EXPECT_FALSE(e.eq.anyDynamic);
  EXPECT_FALSE(e.eq.channelsDiffer);
  EXPECT_TRUE(e.eq.updatePending);
}

TEST(DynamicEqProcessor, FlatStaticBandAddsNothingAndADepthMakesItDynamic) {
  DynEq e;
  // A gain of 0 dB and a depth of 0 leave the band nothing to do, so it takes neither a filter nor
  // a follower.
  MDynamicEqProcessor::BandPoint& band = e.Solo(2, Type::Peak, 1000, 0, 0);
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 0);
  EXPECT_FALSE(e.eq.anyDynamic);
  EXPECT_FALSE(e.eq.ProcessBand(band, 1.0f));

  // This is the same band point as before, so the reference taken above stays usable for the
  // direct ProcessBand call below.
  e.Solo(2, Type::Peak, 1000, 0, -6);
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_EQ(e.eq.processors.GetCount(), 1);
  EXPECT_TRUE(e.eq.anyDynamic);
  EXPECT_TRUE(e.F(0).dynamic);
  EXPECT_DOUBLE_EQ(e.F(0).dynamicGainLimit, -6);
  // ProcessBand adds to the filters already counted; emptying the count makes the direct call
  // build from index 0 again.
  e.eq.filterCount = 0;
  EXPECT_TRUE(e.eq.ProcessBand(band, 1.0f));
}

TEST(DynamicEqProcessor, PassBandAlwaysFiltersNeverFollowsAndIsHeardThroughItsComplement) {
  DynEq e;
  // At 0 dB a peak band without depth would be dropped, but a low-pass changes the sound at any
  // gain. Its depth of -6 is ignored, hence no follower.
  MDynamicEqProcessor::BandPoint& band = e.Solo(1, Type::LowPass, 2000, 0, -6);
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_EQ(e.eq.processors.GetCount(), 0);
  EXPECT_FALSE(e.eq.anyDynamic);
  EXPECT_FALSE(e.F(0).dynamic);
  EXPECT_EQ(e.F(0).dynamicGain, 0);
  EXPECT_EQ(e.Section(0).type, MFilterType::LowPass);
  // The call builds a filter and still returns false: the result tells whether the band is
  // dynamic, not whether it added anything.
  e.eq.filterCount = 0;
  EXPECT_FALSE(e.eq.ProcessBand(band, 1.0f));

  e.eq.autoListenEnabled = true;
  e.eq.autoListenBand = 1;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_TRUE(e.F(0).listen);
  // Listening to a low-pass plays what it takes away, so the section built for it is a high-pass.
  EXPECT_EQ(e.Section(0).type, MFilterType::HighPass);
}

// A follower set up by hand with the given times in the automatic release mode.
MDynamicsProcessor Reference(double attack) {
  MDynamicsProcessor::Settings settings;
  settings.sampleRate = kRate;
  settings.rmsLength = 0.002;
  settings.peakHold = 0.002;
  settings.attackTime = attack;
  // The automatic release is five times the attack: an attack of 1/50 s, 20 ms, gives 100 ms.
  settings.releaseTime = 5 * attack;
  settings.threshold = 0;
  settings.releaseTimeMode = MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode::Opto;
  MDynamicsProcessor processor;
  processor.Initialize(settings);
  return processor;
}

TEST(DynamicEqProcessor, AutomaticTimesFollowTheBandFrequency) {
  struct Case {
    int type;
    double hz;
    double attack;
  };
  const Case cases[] = {
      {Type::LowShelf, 100, 1.0 / 50},  // half the frequency for the low bands
      {Type::Peak, 20, 1.0 / 40},       // at most 1/40 s
      {Type::Peak, 20000, 1.0 / 1000},  // at least 1 ms
      {Type::LowSlope, 20000, 1.0 / 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.hz);
    DynEq e;
    // The depth makes the band dynamic, which it must be to get a follower at all. Attack and
    // release stay untouched, which selects the automatic times.
    e.Solo(2, c.type, c.hz, 0, -6);
    e.eq.Initialize();
    ASSERT_EQ(e.eq.processors.GetCount(), 1);
    const MDynamicsProcessorLevelFollower& got = *e.eq.processors[0];
    MDynamicsProcessor expected = Reference(c.attack);
    // The follower is compared by its coefficients. Both sides derive them from times and sample
    // rate through the same kind of set-up, so equal times give equal numbers.
    EXPECT_DOUBLE_EQ(got.m_AttackCoefficient, expected.m_AttackCoefficient);
    EXPECT_DOUBLE_EQ(got.m_ManualReleaseCoefficient, expected.m_ManualReleaseCoefficient);
    EXPECT_EQ(got.m_ReleaseTimeMode, MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode::Opto);
  }
  // Given times are taken as they are.
  DynEq e;
  MDynamicEqProcessor::BandPoint& band = e.Solo(2, Type::Peak, 1000, 0, -6);
  band.dynamics.Attack = 0.05;
  band.dynamics.Release = 0.4;
  e.eq.Initialize();
  // releaseTimeMode is left at its default here, and the band's follower has to end up in that
  // same mode once its times are given.
  MDynamicsProcessor::Settings settings;
  settings.sampleRate = kRate;
  settings.rmsLength = 0.002;
  settings.peakHold = 0.002;
  settings.attackTime = 0.05;
  settings.releaseTime = 0.4;
  MDynamicsProcessor expected;
  expected.Initialize(settings);
  EXPECT_DOUBLE_EQ(e.eq.processors[0]->m_AttackCoefficient, expected.m_AttackCoefficient);
  EXPECT_DOUBLE_EQ(e.eq.processors[0]->m_ManualReleaseCoefficient, expected.m_ManualReleaseCoefficient);
  EXPECT_EQ(e.eq.processors[0]->m_ReleaseTimeMode, expected.m_ReleaseTimeMode);
}

TEST(DynamicEqProcessor, HarmonicCopiesStepGainAndFrequency) {
  DynEq e;
  MDynamicEqProcessor::BandPoint& band = e.Solo(2, Type::Peak, 500, 8, -4);
  band.harmonicsDepth = 0.5;
  band.harmonicsSemitones = 7;
  band.harmonicsMaxCount = 3;
  e.eq.Initialize();
  // The band itself plus three copies. Frequencies run about 500, 749, 1122 and 1682 Hz, gains 8,
  // 4, 2 and 1 dB, and depth limits -4, -2, -1 and -0.5 dB.
  ASSERT_EQ(e.eq.filterCount, 4);
  // Each copy is dynamic in its own right and has its own follower.
  EXPECT_EQ(e.eq.processors.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(e.Section(i).frequency, 500 * std::pow(2.0, 7.0 * i / 12), 1e-6);
    EXPECT_NEAR(e.F(i).gain, 8 * std::pow(0.5, i), 1e-12);
    EXPECT_NEAR(e.F(i).dynamicGainLimit, -4 * std::pow(0.5, i), 1e-12);
    // The detector follows the copy.
    EXPECT_NEAR(e.F(i).detector.GetFilter(0).frequency, e.Section(i).frequency, 1e-6);
  }

  // A switched-off copy is skipped; the next keeps its place in the series.
  band.harmonicSwitches[0] = 0;
  // With this switch the detectors of all copies stay at the band's 500 Hz, while the copies' own
  // sections still move up.
  band.dynamics.HarmonicsByFundamental = true;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 3);
  // Filter 1 is now the second copy: 14 semitones up, about 1122 Hz, with 8 · 0.25 = 2 dB.
  EXPECT_NEAR(e.Section(1).frequency, 500 * std::pow(2.0, 14.0 / 12), 1e-6);
  EXPECT_NEAR(e.F(1).gain, 2, 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(e.F(i).detector.GetFilter(0).frequency, 500, 1e-9);

  band.harmonicsMaxCount = 0;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 1);
  // A count of 0 leaves the band without copies, but a negative count removes the band's own
  // filter too.
  band.harmonicsMaxCount = -1;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 0);
  EXPECT_EQ(e.eq.processors.GetCount(), 0);
}

TEST(DynamicEqProcessor, LinearHarmonicsAreMultiplesUntilTheGainFadesOrNyquist) {
  DynEq e;
  MDynamicEqProcessor::BandPoint& band = e.Solo(2, Type::Peak, 5000, 6, 0);
  // Gains of 6, 3, 1.5 and 0.75 dB are far from the fading limit, so only the frequency can end
  // this first series.
  band.harmonicsDepth = 0.5;
  band.harmonicsLinear = true;
  e.eq.Initialize();
  // 5, 10, 15, 20 kHz; 25 kHz is above Nyquist.
  ASSERT_EQ(e.eq.filterCount, 4);
  double q = e.Section(0).q;
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(e.Section(i).frequency, 5000.0 * (i + 1), 1e-6);
    // Each copy is narrower than the one before, its Q moving towards 20, where 0.9 · 20 + 2 gives
    // 20 again. A first Q of 1 would be followed by 2.9, 4.61 and 6.149.
    q = 0.9 * q + 2;
    EXPECT_NEAR(e.Section(i).q, q, 1e-9);
  }
  // Gains fading below 0.001 dB end the series: 6 · 0.1^3 is still above, 6 · 0.1^4 not.
  e.Solo(2, Type::Peak, 100, 6, 0);
  // harmonicsLinear is still on from above. The fifth filter would sit at 500 Hz, far below
  // Nyquist, so here it is the gain that ends the series.
  band.harmonicsDepth = 0.1;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 4);
}

TEST(DynamicEqProcessor, ThresholdInTheScaleOfTheShape) {
  // The band's threshold is an amplitude. Linear squares it, 0.2 to 0.04; Squared takes it as it
  // stands; Logarithmic takes the logarithm of the square. For the logarithm the ends are held
  // just inside 0 and 1, so a threshold of 0 gives about -23.03 instead of minus infinity.
  struct Case {
    double threshold;
    MDynamicBandEqShape::Enum shape;
    float expected;
  };
  const Case cases[] = {
      {0.2, MDynamicBandEqShape::Linear, 0.04f},
      {0.2, MDynamicBandEqShape::Squared, 0.2f},
      {0.5, MDynamicBandEqShape::Logarithmic, std::log(0.25f)},
      {1.0, MDynamicBandEqShape::Logarithmic, std::log(0.9999899864196777f)},
      {0.0, MDynamicBandEqShape::Logarithmic, std::log(1.000000013351432e-10f)},
  };
  for (const Case& c : cases) {
    DynEq e;
    MDynamicEqProcessor::BandPoint& band = e.Solo(2, Type::Peak, 1000, 0, -6);
    band.dynamics.Threshold = c.threshold;
    band.dynamics.Shape = c.shape;
    e.eq.Initialize();
    ASSERT_EQ(e.eq.filterCount, 1);
    EXPECT_FLOAT_EQ(e.F(0).threshold, c.expected) << c.threshold << " shape " << c.shape;
  }
}

TEST(DynamicEqProcessor, CompensationLiftsTheDepthByTypeAndFrequency) {
  struct Case {
    int type;
    double hz;
    MDynamicBandEqMode::Enum mode;
    double factor;
  };
  // The fourth root of 0.8746 is about 0.967, which makes this Q about 0.707. The peak factor
  // below is then about 1.68, and a depth of -6 dB becomes roughly -10.1 dB.
  const double peakQ = 20 - 19.95 * std::sqrt(std::sqrt(0.8746168546108438));
  const Case cases[] = {
      {Type::LowShelf, 20, MDynamicBandEqMode::FilteredCompensated, 1.9},
      {Type::HighShelf, 20000, MDynamicBandEqMode::FilteredCompensated, 2.35},
      {Type::LowSlope, 20000, MDynamicBandEqMode::FilteredCompensated, 1.0},
      {Type::Peak, 1000, MDynamicBandEqMode::FilteredCompensated, 2 * std::sqrt(peakQ)},
      {Type::BandShelfHO, 1000, MDynamicBandEqMode::FilteredCompensated, 1.0},
      {Type::LowShelf, 20, MDynamicBandEqMode::Filtered, 1.0},
      {Type::HighShelf, 20000, MDynamicBandEqMode::EntireSpectrum, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode);
    DynEq e;
    MDynamicEqProcessor::BandPoint& band = e.Solo(2, c.type, c.hz, 0, -6);
    band.dynamics.Mode = c.mode;
    e.eq.Initialize();
    ASSERT_EQ(e.eq.filterCount, 1);
    // dynamicGain carries the lifted depth, -11.4 dB for the low shelf at 20 Hz, while
    // dynamicGainLimit keeps the depth the band asked for. Only the compensated mode separates the
    // two.
    EXPECT_NEAR(e.F(0).dynamicGain, -6 * c.factor, 1e-9);
    EXPECT_DOUBLE_EQ(e.F(0).dynamicGainLimit, -6);
  }
  // The detector's band-pass adds its own lift.
  DynEq e;
  // This type has a factor of 1 in the table above, so whatever lift appears comes from the
  // band-pass alone.
  MDynamicEqProcessor::BandPoint& band = e.Solo(2, Type::BandShelfHO, 1000, 0, -6);
  band.dynamics.BandPassEnabled = true;
  band.dynamics.HighPass = 2;  // 100 Hz
  band.dynamics.LowPass = 4;   // 10 kHz
  e.eq.Initialize();
  EXPECT_TRUE(e.F(0).highPassOn);
  EXPECT_TRUE(e.F(0).lowPassOn);
  EXPECT_NEAR(e.F(0).highPass.frequency, 100, 1e-9);
  // Each bracket equals 1 when its filter is fully open, at log10 of 20 Hz (1.30103) and of 20 kHz
  // (4.30103). Narrowed to 100 Hz and 10 kHz they give about 1.315 · 1.090, so the depth becomes
  // about -8.6 dB.
  EXPECT_NEAR(e.F(0).dynamicGain, -6 * (0.45 * 2 + 0.4145365019512084) * (2.290308998699194 - 0.3 * 4), 1e-9);
}

TEST(DynamicEqProcessor, DetectorValuesComeFromTheBandSettings) {
  DynEq e;
  MDynamicEqProcessor::BandPoint& band = e.Solo(2, Type::Peak, 1000, 0, -6);
  band.dynamics.LevelGain = 6;
  band.dynamics.Transient = 0.5;
  band.dynamics.DetectorDelay = 0.01;
  band.dynamics.SideChain = true;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  const Filter& f = e.F(0);
  EXPECT_TRUE(f.levelGainOn);
  // 6 dB as an amplitude factor, about 1.995.
  EXPECT_FLOAT_EQ(f.levelGainFactor, static_cast<float>(std::pow(10.0, 6.0 / 20)));
  EXPECT_TRUE(f.transientOn);
  EXPECT_FLOAT_EQ(f.transientAmount, 0.5f);
  // The transient detector's times are scaled relative to 44.1 kHz, here by about 1.088.
  EXPECT_NEAR(f.transientDetector.m_Scale, kRate / 44100, 1e-12);
  // 0.01 s at 48 kHz is 480 samples.
  EXPECT_EQ(f.detectorDelay, 480);
  EXPECT_TRUE(f.sideChain);
  EXPECT_EQ(f.bandPoint, &band);
  // The detector hears the band's difference bank at 0 dB: unity at the band's centre.
  EXPECT_NEAR(f.detector.GetResponseDb(1000, kRate), 0, 1e-6);

  // The gain shape: the band's curve (the line from 0 to 1) moved up, then scaled.
  band.dynamics.GainShapeEnabled = true;
  band.dynamics.GainShapeShift = 0.25;
  band.dynamics.GainShapeScale = 2;
  e.eq.Initialize();
  EXPECT_TRUE(e.F(0).gainShapeOn);
  // The shift comes before the scale: (0.5 + 0.25) · 2 = 1.5. The other order would give 1.25.
  EXPECT_NEAR(e.F(0).gainShape->computer.Get(0.5), 1.5, 1e-9);
  EXPECT_NEAR(band.dynamics.GainShape.Get(0.5), 0.5, 1e-9);  // the band's own curve stays
  // Back at neutral values the plain curve returns, so a rebuild starts from the band's own curve
  // and not from the shifted and scaled one.
  band.dynamics.GainShapeShift = 0;
  band.dynamics.GainShapeScale = 1;
  e.eq.Initialize();
  EXPECT_NEAR(e.F(0).gainShape->computer.Get(0.5), 0.5, 1e-9);

  // Stored delays of any size stay a sample count.
  const double delays[] = {1e300, -1, std::nan("")};
  // The delay has to be limited before it becomes an integer, because C++ leaves the conversion of
  // NaN or of a value beyond the int32_t range undefined.
  const int32_t samples[] = {2147483647, 0, 0};
  for (int i = 0; i < 3; ++i) {
    band.dynamics.DetectorDelay = delays[i];
    e.eq.Initialize();
    EXPECT_EQ(e.F(0).detectorDelay, samples[i]) << delays[i];
  }
}

// A band's harmonic copies run the band's gain shape, each band its own, shifted and scaled
// as that band says: the copies share one compiled shape per band.
TEST(DynamicEqProcessor, HarmonicCopiesRunTheirOwnBandsGainShape) {
  DynEq e;
  // Called for its side effect of switching all the other bands off; the loop then enables bands 0
  // to 2 and sets them up in full.
  e.Solo(0, Type::Peak, 200, 0, -6);
  const double shifts[] = {0.25, 0.0, 0.1};
  const double scales[] = {2.0, 1.0, 0.5};
  for (int b = 0; b < 3; ++b) {
    MDynamicEqProcessor::BandPoint& band = e.Band(b);
    band.enabled = true;
    band.type = Type::Peak;
    band.x = std::log10(200.0 * (b + 1));
    band.dynamics.Depth = -6;
    band.dynamics.GainShapeEnabled = true;
    band.dynamics.GainShapeShift = shifts[b];
    band.dynamics.GainShapeScale = scales[b];
    // The depths fade only from 6 to about 4.4 dB over three copies, so the count of 3 ends each
    // series and not the fading.
    band.harmonicsDepth = 0.9;
    band.harmonicsMaxCount = 3;
    band.TakeProcessingCopies();
  }
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 12);
  for (int i = 0; i < e.eq.filterCount; ++i) {
    // Filters are laid out band by band, four for each: 0 to 3 belong to band 0, 4 to 7 to band 1
    // and 8 to 11 to band 2.
    const int b = i / 4;
    SCOPED_TRACE(testing::Message() << "filter " << i);
    ASSERT_EQ(e.F(i).bandPoint, &e.Band(b));
    ASSERT_TRUE(e.F(i).gainShapeOn);
    // The bands expect 1.5, 0.5 and 0.3 at the middle of the curve, so a filter running another
    // band's shape shows up.
    EXPECT_NEAR(e.F(i).gainShape->computer.Get(0.5), (0.5 + shifts[b]) * scales[b], 1e-9);
  }
}

TEST(DynamicEqProcessor, AreaListeningReplacesEveryBand) {
  DynEq e;
  e.Solo(2, Type::Peak, 1000, 6, -6);
  e.eq.listenToArea = true;
  // Above Nyquist on purpose: the section is held at 0.499 of the sample rate, 23952 Hz.
  e.eq.listenFrequency = 30000;
  e.eq.listenWidth = 0.5;
  // Unlike the build without depth, area listening leaves this flag as it was.
  e.eq.updatePending = false;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_TRUE(e.F(0).listen);
  EXPECT_FALSE(e.eq.updatePending);
  EXPECT_FALSE(e.eq.anyDynamic);
  EXPECT_EQ(e.Section(0).type, MFilterType::BandPass);
  EXPECT_NEAR(e.Section(0).frequency, 0.499 * kRate, 1e-9);
  // The width goes through the same curve as a band's Q: 0.5 gives about 3.22.
  EXPECT_NEAR(e.Section(0).q, 20 - 19.95 * std::sqrt(std::sqrt(0.5)), 1e-12);
}

TEST(DynamicEqProcessor, ListeningToABandBuildsOnlyItsListeningFilter) {
  DynEq e;
  for (int i = 0; i < 5; ++i) {
    e.Band(i).enabled = true;
    e.Band(i).y = 3;
    e.Band(i).type = Type::Peak;
    e.Band(i).TakeProcessingCopies();
  }
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 5);
  e.eq.autoListenEnabled = true;
  e.eq.autoListenBand = 3;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_TRUE(e.F(0).listen);
  EXPECT_EQ(e.F(0).bandPoint, &e.Band(3));
  // Its bank passes only what the band adds: the band's linear gain at its centre.
  EXPECT_NEAR(e.F(0).banks[0].GetResponseDb(std::pow(10.0, e.Band(3).x), kRate), 3, 1e-6);
  // -1 means that no band is being listened to, so all five return although autoListenEnabled is
  // still on.
  e.eq.autoListenBand = -1;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 5);
}

TEST(DynamicEqProcessor, RebuildStartsEachChannelAtItsRememberedGain) {
  DynEq e(5, 2);
  MDynamicEqProcessor::BandPoint& band = e.Solo(2, Type::Peak, 1000, 2, -6);
  // Below 1 the channels may move apart, so each needs a bank of its own, and each filter keeps
  // one remembered gain per channel.
  band.dynamics.LinkChannels = 0.5;
  MDynamicEqProcessor::State state;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_TRUE(e.eq.channelsDiffer);
  ASSERT_EQ(e.F(0).bankCount, 2);
  EXPECT_NEAR(e.F(0).banks[1].GetFilter(0).gainDb, 2, 1e-12);
  ASSERT_EQ(e.eq.perBandValues.GetCount(), 1);
  ASSERT_EQ(e.eq.perBandValues[0].GetCount(), 2);

  // What the block processing would leave behind.
  e.eq.perBandValues[0][0] = -1;
  e.eq.perBandValues[0][1] = -3;
  // Without this flag the remembered gains are ignored and the banks start at the static 2 dB.
  e.eq.perBandValuesValid = true;
  e.eq.Initialize();
  EXPECT_NEAR(e.F(0).banks[0].GetFilter(0).gainDb, -1, 1e-12);
  EXPECT_NEAR(e.F(0).banks[1].GetFilter(0).gainDb, -3, 1e-12);
  // Only the banks start at the remembered gains; the filter's static gain stays the band's own.
  EXPECT_NEAR(e.F(0).gain, 2, 1e-12);

  // After a reset the bands' static gains count again.
  e.eq.InitializeState(state);
  EXPECT_EQ(state.processorStates.GetCount(), e.eq.GetMaxFilterCount());  // one per filter set-up made room for
  e.eq.ResetState(state);
  EXPECT_FALSE(e.eq.perBandValuesValid);
  e.eq.Initialize();
  EXPECT_NEAR(e.F(0).banks[1].GetFilter(0).gainDb, 2, 1e-12);

  // A band on one channel only also makes the channels differ; linked channels share a bank.
  band.dynamics.LinkChannels = 1;
  e.eq.Initialize();
  EXPECT_FALSE(e.eq.channelsDiffer);
  EXPECT_EQ(e.F(0).bankCount, 1);
  // Linked channels still count as different once the band is off on one of them.
  band.right = false;
  e.eq.Initialize();
  EXPECT_TRUE(e.eq.channelsDiffer);
  EXPECT_EQ(e.F(0).channelSwitches[1], 0);
}

TEST(DynamicEqProcessor, WatchedBandsReceiveTheirFirstFilter) {
  DynEq e;
  for (int i = 0; i < 5; ++i) {
    e.Band(i).enabled = i != 1;
    e.Band(i).y = 3;
    e.Band(i).type = Type::Peak;
    e.Band(i).TakeProcessingCopies();
  }
  e.eq.bandSlots[0].band = 3;
  e.eq.bandSlots[1].band = 1;
  e.eq.Initialize();
  EXPECT_EQ(e.eq.bandSlots[0].firstFilter, 2);  // bands 0 and 2 before it
  // Index 1 is where band 1 would have started and now holds band 2's filter. firstFilter alone
  // therefore does not show that the watched band has a filter.
  EXPECT_EQ(e.eq.bandSlots[1].firstFilter, 1);  // recorded even though band 1 is off
}

TEST(DynamicEqProcessor, OddStoredTypesAndOrdersBuildSafely) {
  DynEq e;
  // A type that matches no known filter builds nothing, even with a gain and a depth set.
  MDynamicEqProcessor::BandPoint& band = e.Solo(2, 99, 1000, 6, -6);
  e.eq.Initialize();
  EXPECT_EQ(e.eq.filterCount, 0);
  band.type = Type::LowPass;
  // The stored order is limited while building: 1000 ends at 10 sections, and -50 below still
  // gives 2.
  band.order = 1000;
  e.eq.Initialize();
  ASSERT_EQ(e.eq.filterCount, 1);
  EXPECT_EQ(e.F(0).banks[0].GetCount(), 10);
  band.type = Type::BandShelfOrderHO;
  band.order = -50;
  e.eq.Initialize();
  EXPECT_EQ(e.F(0).banks[0].GetCount(), 2);
}

}  // namespace
