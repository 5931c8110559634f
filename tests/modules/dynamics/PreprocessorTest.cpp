// The detector pre-processor: defaults and gain, stored settings, side-chain filter
// switching, the weighting curves' designs, the all-pass envelope and the side-chain
// equaliser as every channel's first channel; two channels at once as each in turn; one
// pre-processor's result and memories standing for another's run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MLock.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MDynamicsProcessorPreprocessor.h"

namespace {

using Pre = MDynamicsProcessorPreprocessor;

// Holds one pre-processor and one channel state that is ready to run. The module is declared
// before pre because members are built in declaration order and pre is constructed from it.
// InitializeState comes after ResetState, since it gives the state the equaliser memories that a
// merely reset state lacks. A test that moves a side-chain frequency afterwards has to call
// Initialize again before it runs samples, while the gain and the stage switches are simply set.
struct Fixture {
  MModule module;
  Pre pre{module};
  Pre::State state;
  explicit Fixture(double rate = 48000) {
    pre.Reset(rate);
    Pre::ResetState(state);
    pre.InitializeState(state);
  }
  // The input is taken by value, which gives ProcessSamples a writable buffer and leaves the
  // caller's vector untouched. The output starts at -7, a value outside the test signals, so a
  // sample that was never written shows up in a comparison. The filter memories stay in state, so
  // a second Run continues where the first one ended.
  std::vector<float> Run(std::vector<float> in, char envelope = 1) {
    std::vector<float> out(in.size(), -7.0f);
    pre.ProcessSamples(state, in.data(), out.data(), static_cast<int>(in.size()), envelope);
    return out;
  }
};

// Repeatable noise: the same seed gives the same samples, which lets two runs be compared exactly.
// The unsigned product wraps by definition, and the shift by 8 leaves 24 bits, so the cast to int
// is never negative. The values run from -1.0 to 0.999 in steps of 0.001. Seed 3 first becomes
// 1018897798, shifted 3980069, modulo 2000 it is 69, and the sample is -0.931.
std::vector<float> Noise(int n, unsigned seed = 3) {
  std::vector<float> samples(n);
  for (float& s : samples) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<float>(static_cast<int>(seed >> 8) % 2000 - 1000) / 1000.0f;
  }
  return samples;
}

// Starts at phase zero, so the first sample is 0. At 48000 Hz a 1000 Hz tone repeats every 48
// samples.
std::vector<float> Sine(int n, double hz, double rate = 48000, double amplitude = 1) {
  std::vector<float> samples(n);
  for (int i = 0; i < n; ++i) samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return samples;
}

// Every filter memory of a state, in one list, for comparing states whole.
std::vector<double> Memories(const Pre::State& s) {
  // The order of the additions is fixed, so equal lists mean equal memories stage by stage. The
  // lists are compared with ==, which takes -0 and 0 as the same, unlike StatesMatch, which
  // compares bits.
  std::vector<double> m;
  auto add = [&](const MFilterState& f) { m.insert(m.end(), {f.y1, f.x1, f.y2, f.x2}); };
  add(s.lowPass);
  add(s.highPass);
  for (const MFilterState& f : s.psychoAcoustic) add(f);
  for (const MFilterState& f : s.itu1770) add(f);
  for (const MFilterState& f : s.allPass.sections) add(f);
  // A state without equaliser memories gives a shorter list, so it can't compare equal to a state
  // that has them.
  if (s.equalizer) {
    for (int i = 0; i < s.equalizer->filterStates.GetCount(); ++i) add(s.equalizer->filterStates[i]);
    for (const MFilterState& f : s.equalizer->highPassStates) add(f);
    for (const MFilterState& f : s.equalizer->lowPassStates) add(f);
  }
  return m;
}

// The settings the pair is checked under, one stage at a time and all together.
struct PairCase {
  const char* name;
  // A plain function pointer, which takes both the named functions and the lambdas below, as those
  // capture nothing.
  void (*set)(Pre&);
};

// Leaves just the second band on, so the result does not depend on how the other bands are set by
// default. The band's x is the base-10 logarithm of its frequency, here about 2.845 for 700 Hz,
// and y is its gain in dB. Setup comes last, after the band is complete, and the filters
// themselves are rebuilt inside the next processed block.
void SideChainBand(Pre& pre) {
  pre.SideChainEqEnabled = true;
  auto& bands = pre.equalizer.GetBands();
  for (int i = 0; i < bands.GetCount(); ++i) bands[i]->enabled = false;
  auto& band = *bands[1];
  band.enabled = true;
  band.type = MFilterType::Peak;
  band.x = std::log10(700.0);
  band.y = 9;
  band.TakeProcessingCopies();
  pre.equalizer.Setup(1, 48000);
}

// Every stage but the side-chain equaliser.
void AllStages(Pre& p) {
  p.DynamicsPsychoAcousticPrefiltering = true;
  p.DynamicsPsychoAcousticPrefilteringITU1770 = true;
  // Both side-chain filters really run with these limits: 80 is more than 1 Hz above the 20 Hz
  // border, and 9000 lies below both the 20000 Hz border and 0.499 times the rates used here.
  p.EnabledSideChain = true;
  p.SideChainMinF = 80;
  p.SideChainMaxF = 9000;
  p.ThreePhaseFiltering = true;
  p.SideChainGain = 2;
}

// Stages are tried alone first, so that a failure in one of them is named by its case and not just
// by the last one, where they all run together.
const PairCase kPairCases[] = {
    {"none", [](Pre&) {}},
    {"gain", [](Pre& p) { p.SideChainGain = 0.5; }},
    {"psychoacoustic", [](Pre& p) { p.DynamicsPsychoAcousticPrefiltering = true; }},
    {"k-weighting", [](Pre& p) { p.DynamicsPsychoAcousticPrefilteringITU1770 = true; }},
    {"low and high pass",
     [](Pre& p) {
       p.EnabledSideChain = true;
       p.SideChainMinF = 150;
       p.SideChainMaxF = 5000;
     }},
    {"envelope", [](Pre& p) { p.ThreePhaseFiltering = true; }},
    {"equaliser", SideChainBand},
    {"all",
     [](Pre& p) {
       AllStages(p);
       SideChainBand(p);
     }},
};


TEST(DetectorPreprocessor, DefaultsCopyAndGainScales) {
  Fixture f;
  EXPECT_FALSE(f.pre.IsEnabled());
  const std::vector<float> in = Noise(100);
  // With the defaults the block is an exact copy, so == on the floats is right here and no
  // tolerance is needed.
  EXPECT_EQ(f.Run(in), in);

  // A gain other than 1 is enough to enable the pre-processor, and it acts on the next block
  // without another Initialize.
  f.pre.SideChainGain = 0.5;
  EXPECT_TRUE(f.pre.IsEnabled());
  const std::vector<float> out = f.Run(in);
  for (int i = 0; i < 100; ++i) EXPECT_FLOAT_EQ(out[i], in[i] * 0.5f) << i;

  // In place as well.
  std::vector<float> buffer = in;
  f.pre.ProcessSamples(f.state, buffer.data(), buffer.data(), 100, 1);
  for (int i = 0; i < 100; ++i) EXPECT_FLOAT_EQ(buffer[i], in[i] * 0.5f) << i;
}

// The switches are stored in both modes, the numbers only with full set. Each round saves one
// pre-processor and loads the tree into a fresh one, so whatever was not stored must show up as a
// default there.
TEST(DetectorPreprocessor, StoreKeepsFilterNumbersOnlyWhenFull) {
  const char* const numbers[] = {"SideChainMinF", "SideChainMaxF", "SideChainResonance", "SideChainMaxQ",
                                 "SideChainGain"};
  for (char full : {0, 1}) {
    MModule module;
    Pre pre(module);
    pre.EnabledSideChain = true;
    pre.SideChainMinF = 120;
    pre.SideChainMaxF = 9000;
    pre.SideChainResonance = 2;
    pre.SideChainMaxQ = 1.5;
    pre.SideChainGain = 0.25;
    pre.ThreePhaseFiltering = true;
    MXmlItem saved(MStringT<60>("Pre"));
    MXmlStore save(MXmlStore::kSave, &saved);
    pre.Store(save, full);
    for (const char* key : numbers)
      EXPECT_EQ(saved.FindAttribute(MStringAndHashT<24>{MStringT<60>(key)}) != nullptr, full != 0) << key;
    EXPECT_EQ(saved.GetSubItemCount(), 0);  // the equaliser is off

    Pre back(module);
    MXmlStore load(0, &saved);
    back.Store(load, full);
    EXPECT_TRUE(back.EnabledSideChain);
    EXPECT_TRUE(back.ThreePhaseFiltering);
    EXPECT_FALSE(back.DynamicsPsychoAcousticPrefiltering);
    // Without full these five keep a new object's defaults: 20, 20000, 0.7071067811865476, 0.5 and
    // 1. The values saved above all differ from those, so a number that was stored or read by
    // mistake can't go unnoticed.
    EXPECT_EQ(back.SideChainMinF, full ? 120 : 20);
    EXPECT_EQ(back.SideChainMaxF, full ? 9000 : 20000);
    EXPECT_EQ(back.SideChainResonance, full ? 2 : 0.7071067811865476);
    EXPECT_EQ(back.SideChainMaxQ, full ? 1.5 : 0.5);
    EXPECT_EQ(back.SideChainGain, full ? 0.25 : 1.0);
  }
}

// The equaliser's settings sit in a child item of their own, which is written only while its
// switch is on and read only if the stored switch is on.
TEST(DetectorPreprocessor, EqualizerIsStoredOnlyWhileSwitchedOn) {
  MModule module;
  Pre pre(module);
  pre.SideChainEqEnabled = true;
  pre.equalizer.GetBands()[0]->y = 9.5;
  MXmlItem saved(MStringT<60>("Pre"));
  MXmlStore save(MXmlStore::kSave, &saved);
  pre.Store(save, 0);
  ASSERT_NE(saved.GetExistingSubItem(MStringT<60>("SideChainEq")), nullptr);

  Pre back(module);
  MXmlStore load(0, &saved);
  back.Store(load, 0);
  EXPECT_TRUE(back.SideChainEqEnabled);
  EXPECT_EQ(back.equalizer.GetBands()[0]->y, 9.5);

  // Switched off in the tree: the equaliser's child is not read, the bands stay.
  saved.SetAttribute(MStringAndHashT<24>{MStringT<60>("SideChainEqEnabled")}, MVariant(static_cast<int8_t>(0)));
  Pre kept(module);
  // The tree still holds the child with 9.5 for this band, so -4 surviving the load shows that the
  // child was passed over rather than missing.
  kept.equalizer.GetBands()[0]->y = -4;
  MXmlStore reload(0, &saved);
  kept.Store(reload, 0);
  EXPECT_FALSE(kept.SideChainEqEnabled);
  EXPECT_EQ(kept.equalizer.GetBands()[0]->y, -4);
}

// Each side-chain filter has its own test for being worth running. The high-pass needs its
// frequency at least 1 Hz above 20, the low-pass needs its frequency clear of the 20000 border,
// and both need to lie below 0.499 times the rate.
TEST(DetectorPreprocessor, SideChainFiltersRunOnlyAwayFromTheirBorders) {
  struct Row {
    bool on;
    double minF, maxF, rate;
    bool highPass, lowPass;
  };
  // The rate limit is 23952 Hz at 48000, so 23953 is just past it, and 5501.475 Hz at 11025, so
  // 5600 and 15000 both are. At the lower border 20.9 is 0.9 Hz away and stays off, while 21 is
  // exactly 1 Hz away and runs.
  const Row rows[] = {
      {true, 100, 20000, 48000, true, false},   // the maximum at its border
      {true, 100, 20000.5, 48000, true, false}, // within 1 Hz of the border
      {true, 20.9, 5000, 48000, false, true},   // the minimum within 1 Hz of 20
      {true, 21, 19000, 48000, true, true},
      {true, 100, 23953, 48000, true, false},   // above 0.499 times the rate
      {true, 5600, 15000, 11025, false, false}, // both above 0.499 times the rate
      {false, 100, 5000, 48000, false, false},  // the switch off
  };
  for (const Row& row : rows) {
    Fixture f;
    f.pre.EnabledSideChain = row.on;
    f.pre.SideChainMinF = row.minF;
    f.pre.SideChainMaxF = row.maxF;
    // The frequencies were changed after the fixture was set up, so the filters are designed
    // again, here for the row's own rate.
    f.pre.Initialize(row.rate);
    EXPECT_EQ(f.pre.highPassActive, row.highPass) << row.minF << " " << row.maxF << " " << row.rate;
    EXPECT_EQ(f.pre.lowPassActive, row.lowPass) << row.minF << " " << row.maxF << " " << row.rate;
    // IsEnabled follows the filters that run, not the switch: in the row at 11025 Hz the switch is
    // on, yet nothing runs and the whole pre-processor counts as disabled.
    EXPECT_EQ(f.pre.IsEnabled(), row.highPass || row.lowPass);
  }
  // The high-pass takes SideChainMaxQ (0.5) and filters: a 40 Hz tone almost vanishes.
  Fixture f;
  f.pre.EnabledSideChain = true;
  f.pre.SideChainMinF = 1000;
  f.pre.Initialize(48000);
  EXPECT_EQ(f.pre.highPass.type, MFilterType::HighPass);
  EXPECT_EQ(f.pre.highPass.q, 0.5);
  EXPECT_EQ(f.pre.highPass.frequency, 1000);
  const std::vector<float> out = f.Run(Sine(4800, 40));
  float peak = 0;
  // The first 2400 samples, 50 ms, are left for the filter to settle. With q 0.5 a second-order
  // high-pass at 1000 Hz passes 40 Hz at about (40/1000) squared, or 0.0016, well under the limit
  // of 0.01.
  for (int i = 2400; i < 4800; ++i) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_LT(peak, 0.01f);
}

// At 11025 Hz the first three rows of the curve are designed as usual, while the fourth becomes a
// pass-through with b0 at 1 and the other coefficients at 0. The row stays in the chain, so the
// kernel still runs four rows and gets the result of three.
TEST(DetectorPreprocessor, WeightingCurvesAtLowRate) {
  Fixture f(11025);
  for (int i = 0; i < 3; ++i) {
    const MFilter& filter = f.pre.psychoAcoustic.filters[i];
    EXPECT_EQ(filter.type, MPsychoAcousticFilter::FilterDefinitions[i].type) << i;
    EXPECT_NEAR(filter.frequency, std::pow(10.0, MPsychoAcousticFilter::FilterDefinitions[i].log10Frequency), 1e-9);
    // A pass-through row would have b0 at exactly 1, so this tells a designed row from a neutral
    // one.
    EXPECT_NE(filter.b0, 1.0) << i;
  }
  const MFilter& shelf = f.pre.psychoAcoustic.filters[3];
  EXPECT_EQ(shelf.b0, 1.0);
  EXPECT_EQ(shelf.b1, 0.0);
  EXPECT_EQ(shelf.b2, 0.0);
  EXPECT_EQ(shelf.fb1, 0.0);
  EXPECT_EQ(shelf.fb2, 0.0);

  f.pre.DynamicsPsychoAcousticPrefiltering = true;
  const std::vector<float> in = Noise(300);
  const std::vector<float> curve = f.Run(in);
  // The whole curve equals the kernel running the first three rows alone.
  Fixture g(11025);
  g.pre.DynamicsPsychoAcousticPrefiltering = true;
  // Shortens the chain to the designed rows, which gives the reference for the full curve.
  g.pre.psychoAcoustic.count = 3;
  const std::vector<float> three = g.Run(in);
  for (int i = 0; i < 300; ++i) EXPECT_NEAR(curve[i], three[i], 1e-6) << i;
  // Makes sure that the curve changes the signal at all. Two runs that merely copied the input
  // would pass the comparison above.
  float difference = 0;
  for (int i = 0; i < 300; ++i) difference = std::max(difference, std::fabs(curve[i] - in[i]));
  EXPECT_GT(difference, 0.01f);
}

// Only the three feed-forward coefficients carry the factor. Scaling them together multiplies the
// response by the same factor at every frequency, and the untouched feedback coefficients leave
// the poles where they were. The shelf is row 0 and the high-pass row 1.
TEST(DetectorPreprocessor, KWeightingHighPassNumeratorIsScaled) {
  Fixture f(48000);
  MFilter plain;
  plain.Initialize(MFilterType::HighPass, 0, 38.05, 48000, 0.5);
  const MFilter& scaled = f.pre.itu1770.filters[1];
  const double k = 1.0049859725991726;
  EXPECT_DOUBLE_EQ(scaled.b0, plain.b0 * k);
  EXPECT_DOUBLE_EQ(scaled.b1, plain.b1 * k);
  EXPECT_DOUBLE_EQ(scaled.b2, plain.b2 * k);
  EXPECT_DOUBLE_EQ(scaled.fb1, plain.fb1);
  EXPECT_DOUBLE_EQ(scaled.fb2, plain.fb2);
  const MFilter& shelf = f.pre.itu1770.filters[0];
  EXPECT_EQ(shelf.type, MFilterType::HighShelf);
  EXPECT_EQ(shelf.frequency, 1501.5);
  EXPECT_EQ(shelf.gainDb, 4.0);
  EXPECT_EQ(shelf.q, 0.7072);
}

// The rows all fit half the sum of the larger magnitude and of both magnitudes added and divided
// by the square root of 2. For 0.5 and 0.5 that is (0.5 + 0.7071068) / 2 = 0.6035534, and for 0
// and -2 it is (2 + 1.4142136) / 2 = 1.7071068. The signs drop out, so the result can't be
// negative.
TEST(DetectorPreprocessor, CombiningTwoChainOutputs) {
  struct Row {
    float a, b, out;
  };
  const Row rows[] = {{1, 0, 0.85355339f},          {0.9238795f, 0.3826834f, 0.9238795f},
                      {-0.9238795f, 0.3826834f, 0.9238795f}, {0, -2, 1.7071068f},
                      {0, 0, 0},                    {0.5f, 0.5f, 0.6035534f}};
  for (const Row& row : rows) {
    float a[1] = {row.a}, b[1] = {row.b}, out[1];
    Pre::CombinePhases(a, b, out, 1);
    EXPECT_NEAR(out[0], row.out, 2e-7) << row.a << " " << row.b;
  }
}

TEST(DetectorPreprocessor, EnvelopeFollowsTheMagnitude) {
  Fixture f;
  f.pre.ThreePhaseFiltering = true;
  EXPECT_TRUE(f.pre.IsEnabled());
  // A 1 kHz tone of amplitude 0.5 becomes a nearly flat envelope between 0.854 and 0.924
  // times the amplitude, never negative; a block longer than the stack pieces runs whole.
  const std::vector<float> in = Sine(3000, 1000, 48000, 0.5);
  const std::vector<float> out = f.Run(in);
  for (int i = 0; i < 3000; ++i) EXPECT_GE(out[i], 0.0f) << i;
  // The first 1000 samples are skipped while the all-pass chains settle; only the sign is checked
  // there.
  for (int i = 1000; i < 3000; ++i) {
    EXPECT_GT(out[i], 0.5f * 0.85f) << i;
    EXPECT_LT(out[i], 0.5f * 0.93f) << i;
  }
  // Noise: never negative.
  for (float v : f.Run(Noise(500))) EXPECT_GE(v, 0.0f);

  // Without envelope the stage is skipped.
  const std::vector<float> noise = Noise(200, 9);
  // The state still holds memories from the runs above, but the envelope was the only stage
  // switched on, so leaving it out makes the output an exact copy.
  EXPECT_EQ(f.Run(noise, 0), noise);
}

// The pre-processor sets its equaliser up for one channel and runs each channel state through it
// as channel 0. The band's left flag therefore decides for both states, and the right flag, which
// is on in both rounds, has no effect.
TEST(DetectorPreprocessor, SideChainEqualizerRunsEveryChannelAsTheFirst) {
  for (bool left : {false, true}) {
    Fixture f;
    f.pre.SideChainEqEnabled = true;
    auto& bands = f.pre.equalizer.GetBands();
    for (int i = 0; i < bands.GetCount(); ++i) bands[i]->enabled = false;
    auto& band = *bands[2];
    band.enabled = true;
    band.type = MFilterType::Peak;
    band.x = std::log10(1000.0);
    band.y = 12;
    band.left = left;
    band.right = true;
    band.TakeProcessingCopies();
    f.pre.equalizer.Setup(1, 48000);
    // Setup only marks the filters as due. The first ProcessSamples below rebuilds them, and the
    // second state then runs through filters that are ready. Equal outputs show that the rebuild
    // happened before the first block was filtered.
    ASSERT_TRUE(f.pre.equalizer.needsInitialize);
    // Two channel states, as a stereo owner keeps them.
    Pre::State second;
    Pre::ResetState(second);
    // This gives the second state its own equaliser memories. The stage is skipped for a state
    // without them, as the unprepared one at the end of the loop shows.
    f.pre.InitializeState(second);
    const std::vector<float> in = Sine(480, 1000);
    std::vector<float> out0(480), out1(480);
    f.pre.ProcessSamples(f.state, const_cast<float*>(in.data()), out0.data(), 480, 1);
    EXPECT_FALSE(f.pre.equalizer.needsInitialize);  // served inside the block
    f.pre.ProcessSamples(second, const_cast<float*>(in.data()), out1.data(), 480, 1);
    EXPECT_EQ(out0, out1);
    float peak = 0;
    // The second half is measured, after the filter has settled. A gain of 12 dB is a factor of
    // about 3.98, so a band that acts takes the tone of amplitude 1 clearly above 3.
    for (int i = 240; i < 480; ++i) peak = std::max(peak, std::fabs(out1[i]));
    if (left)
      EXPECT_GT(peak, 3.0f);
    else
      EXPECT_EQ(out1, in);
    // A state never given its equaliser state skips the stage instead of making one.
    Pre::State unprepared;
    Pre::ResetState(unprepared);
    std::vector<float> out2(480);
    f.pre.ProcessSamples(unprepared, const_cast<float*>(in.data()), out2.data(), 480, 1);
    EXPECT_EQ(out2, in);
    EXPECT_EQ(unprepared.equalizer, nullptr);
  }
}

// A lock that is never free.
class BusyLock final : public MSynchronizer {
 public:
  // Refusing at once, whatever the arguments, stands for a lock that another thread keeps holding.
  bool Enter(bool, int, bool) override { return false; }
  // Nothing is ever entered, so there is nothing to release.
  void Exit(int) override {}
};

TEST(DetectorPreprocessor, BusyEqualizerLockDefersTheRebuildWithoutThrowing) {
  Fixture f;
  BusyLock busy;
  f.pre.SideChainEqEnabled = true;
  f.pre.SideChainGain = 0.5;
  // The lock is put in place only after the fixture has prepared its state, so it is the rebuild
  // inside the block that meets it.
  f.pre.equalizer.processingLock = &busy;
  f.pre.equalizer.Setup(1, 48000);
  const std::vector<float> in = Noise(64);
  std::vector<float> out;
  EXPECT_NO_THROW(out = f.Run(in));
  EXPECT_TRUE(f.pre.equalizer.needsInitialize);  // tried again with the next block
  // The other stages go on without the rebuild, so the gain is still applied to the whole block.
  for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(out[i], in[i] * 0.5f) << i;
  // The busy lock is declared after the fixture and is therefore destroyed before it, so the
  // equaliser must not keep the pointer. Without a lock the next block can do the rebuild that was
  // put off.
  f.pre.equalizer.processingLock = nullptr;
  f.Run(in);
  EXPECT_FALSE(f.pre.equalizer.needsInitialize);
}

// Compares one pair call with two single calls, both in output and in filter memories, and exactly
// rather than within a tolerance. An optimised pair kernel therefore has to keep the same order of
// floating-point operations for each channel as the single path.
TEST(DetectorPreprocessor, PairEqualsEachChannelInTurnOverBlocks) {
  // Blocks shorter than a group of four, odd, longer than the pair kernel's chunk and than
  // the envelope stage's stack piece; in place and into other buffers; with and without the
  // envelope stage. Halfway every stage is designed again for another rate, which the pair's
  // kept kernel rows follow.
  const int blocks[] = {1, 6, 17, 64, 300, 1500, 9};
  for (const PairCase& c : kPairCases) {
    for (char envelope : {0, 1}) {
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << " envelope " << int(envelope) << (inPlace ? " in place" : ""));
        MModule module;
        Pre pre(module);
        c.set(pre);
        pre.Reset(48000);
        pre.Initialize(48000);
        Pre::State pair[2], single[2];
        // Made after the case's settings are in place, so that all four states start equal and
        // hold what the stages need.
        for (Pre::State* s : {&pair[0], &pair[1], &single[0], &single[1]}) {
          Pre::ResetState(*s);
          pre.InitializeState(*s);
        }
        unsigned seed = 1;
        for (int n : blocks) {
          // The states are not reset here. They carry their old memories into the new designs, as
          // they would when the rate changes while running.
          if (n == 300) {
            pre.Reset(44100);
            pre.Initialize(44100);
          }
          // Each channel gets a seed of its own, 2 and 3 in the first block, so swapped or
          // mixed-up channels can't give matching results.
          std::vector<float> a = Noise(n, ++seed), b = Noise(n, ++seed);
          std::vector<float> outA(n, -7.0f), outB(n, -7.0f), refA(n, -7.0f), refB(n, -7.0f);
          // The pair works on copies, because the in-place runs overwrite their input and the
          // single runs below still need a and b unchanged.
          std::vector<float> inA = a, inB = b;
          float* toA = inPlace ? inA.data() : outA.data();
          float* toB = inPlace ? inB.data() : outB.data();
          pre.ProcessSamplesPair(pair[0], pair[1], inA.data(), inB.data(), toA, toB, n, envelope);
          pre.ProcessSamples(single[0], a.data(), refA.data(), n, envelope);
          pre.ProcessSamples(single[1], b.data(), refB.data(), n, envelope);
          ASSERT_EQ(std::vector<float>(toA, toA + n), refA) << "block " << n;
          ASSERT_EQ(std::vector<float>(toB, toB + n), refB) << "block " << n;
          // The memories are compared after every block, so a wrong one is found at the block that
          // caused it, even if it could not yet be heard in the output.
          ASSERT_EQ(Memories(pair[0]), Memories(single[0])) << "block " << n;
          ASSERT_EQ(Memories(pair[1]), Memories(single[1])) << "block " << n;
        }
      }
    }
  }
}

// When both arguments are the same state, the second block has to start from the memories that the
// first one leaves behind. Advancing both channels side by side would break that, so the result
// must equal two single calls, first a and then b. Three rounds check that the memories also carry
// over between calls.
TEST(DetectorPreprocessor, PairOfOneStateRunsItThroughBothBlocksInTurn) {
  Fixture pair, single;
  for (Fixture* f : {&pair, &single}) {
    f->pre.DynamicsPsychoAcousticPrefiltering = true;
    f->pre.ThreePhaseFiltering = true;
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<float> a = Noise(40, 11 + round), b = Noise(40, 21 + round);
    std::vector<float> outA(40), outB(40), refA(40), refB(40);
    pair.pre.ProcessSamplesPair(pair.state, pair.state, a.data(), b.data(), outA.data(), outB.data(), 40, 1);
    single.pre.ProcessSamples(single.state, a.data(), refA.data(), 40, 1);
    single.pre.ProcessSamples(single.state, b.data(), refB.data(), 40, 1);
    ASSERT_EQ(outA, refA);
    ASSERT_EQ(outB, refB);
    ASSERT_EQ(Memories(pair.state), Memories(single.state));
  }
}

// Two pre-processors set up alike, then changed by the case's second function.
struct SameCase {
  const char* name;
  void (*set)(Pre&);
  // Applied to the second pre-processor only, after both have been set up with the same function.
  void (*change)(Pre&);
  bool runsAs;  // with the envelope stage allowed
};


// Gains are compared as floats. Near 2 floats lie about 2.4e-7 apart, so 2.000001 is a different
// gain, while 2 + 1e-12 rounds to 2 and 1 + 1e-12 rounds to 1, which is the same as no gain. A
// minimum of 20 sits on its border and stops the high-pass, so there the set of running stages
// differs and not just a coefficient.
const SameCase kSameCases[] = {
    {"none", [](Pre&) {}, [](Pre&) {}, true},
    {"all stages", AllStages, [](Pre&) {}, true},
    {"psychoacoustic", [](Pre& p) { p.DynamicsPsychoAcousticPrefiltering = true; }, [](Pre&) {}, true},
    {"one psychoacoustic switched off", [](Pre& p) { p.DynamicsPsychoAcousticPrefiltering = true; },
     [](Pre& p) { p.DynamicsPsychoAcousticPrefiltering = false; }, false},
    {"one k-weighting switched on", AllStages, [](Pre& p) { p.DynamicsPsychoAcousticPrefilteringITU1770 = false; },
     false},
    {"another low-pass frequency", AllStages, [](Pre& p) { p.SideChainMaxF = 9001; }, false},
    {"another high-pass frequency", AllStages, [](Pre& p) { p.SideChainMinF = 81; }, false},
    {"a high-pass on its border", AllStages, [](Pre& p) { p.SideChainMinF = 20; }, false},
    {"another gain", AllStages, [](Pre& p) { p.SideChainGain = 2.000001; }, false},
    {"a gain within the float of the other", AllStages, [](Pre& p) { p.SideChainGain = 2 + 1e-12; }, true},
    {"a gain of one beside none", [](Pre&) {}, [](Pre& p) { p.SideChainGain = 1 + 1e-12; }, true},
    {"one envelope switched off", AllStages, [](Pre& p) { p.ThreePhaseFiltering = false; }, false},
    {"another weighting design", [](Pre& p) { p.DynamicsPsychoAcousticPrefiltering = true; },
     [](Pre& p) { p.psychoAcoustic.filters[2].Initialize(MFilterType::Peak, -2.5, 1371, 48000, 2.2); }, false},
    {"an equaliser", [](Pre& p) { p.DynamicsPsychoAcousticPrefiltering = true; }, SideChainBand, false},
};

// RunsAs tells whether one pre-processor's output can be used in place of another's run. The cases
// that say yes are then put to the test: one state is only ever handed results and memories, and
// it has to stay equal to a state that did the work itself.
TEST(DetectorPreprocessor, AnotherResultStandsForItsOwnRunOnlyWhenItWouldGiveTheSame) {
  for (const SameCase& c : kSameCases) {
    SCOPED_TRACE(c.name);
    MModule module;
    Pre first(module), second(module);
    c.set(first);
    c.set(second);
    for (Pre* p : {&first, &second}) {
      p->Reset(48000);
      p->Initialize(48000);
    }
    c.change(second);
    // Designs the side-chain filters again for a changed frequency. The weighting rows keep their
    // coefficients through this call, and the case that alters one of them directly relies on
    // that.
    second.Initialize(48000);
    if (second.SideChainEqEnabled) second.equalizer.Setup(1, 48000);
    EXPECT_EQ(second.RunsAs(first, 1), c.runsAs);
    // The answer has to be the same whichever of the two is asked.
    EXPECT_EQ(first.RunsAs(second, 1), c.runsAs);
    // Without the envelope stage a difference there does not count.
    if (first.ThreePhaseFiltering != second.ThreePhaseFiltering) {
      EXPECT_TRUE(second.RunsAs(first, 0));
    }
    // Where the results would differ there is nothing to share, so the block runs below apply only
    // to interchangeable pairs.
    if (!c.runsAs) continue;

    // The second's state takes the first's result and memories over blocks of several
    // lengths and then runs on by itself as a state that ran every block itself.
    Pre::State ran, took, own;
    for (Pre::State* s : {&ran, &took, &own}) {
      Pre::ResetState(*s);
      first.InitializeState(*s);
    }
    unsigned seed = 5;
    for (int n : {1, 17, 64, 300}) {
      std::vector<float> in = Noise(n, ++seed), shared(n), mine(n);
      // Sharing is allowed only from equal memories, so this is checked before every block and not
      // just once at the start.
      ASSERT_TRUE(second.StatesMatch(took, ran, 1));
      first.ProcessSamples(ran, in.data(), shared.data(), n, 1);
      // Copies from the first state to the second, and only after the block has run: took then
      // holds the memories it would have after running the block itself.
      second.CopyActiveStates(ran, took, 1);
      second.ProcessSamples(own, in.data(), mine.data(), n, 1);
      ASSERT_EQ(shared, mine) << "block " << n;
      ASSERT_EQ(Memories(took), Memories(own)) << "block " << n;
    }
    std::vector<float> in = Noise(50, 99), after(50), reference(50);
    // From here on took runs without help. A memory that was missed while copying would make it
    // part from own in this block.
    second.ProcessSamples(took, in.data(), after.data(), 50, 1);
    second.ProcessSamples(own, in.data(), reference.data(), 50, 1);
    EXPECT_EQ(after, reference);
  }
}

TEST(DetectorPreprocessor, StatesMatchAndCopyOnlyTheStagesInUse) {
  Fixture f;
  f.pre.DynamicsPsychoAcousticPrefiltering = true;
  f.pre.EnabledSideChain = true;
  // The minimum stays at its default of 20, on its border, so the high-pass does not run and its
  // memories must be ignored.
  f.pre.SideChainMaxF = 5000;  // the low-pass only
  f.pre.Initialize(48000);
  // Reset states are enough here, since the equaliser is off and no samples are processed.
  Pre::State a, b;
  for (Pre::State* s : {&a, &b}) Pre::ResetState(*s);
  // Memories of stages that do not run neither count nor move.
  b.itu1770[1].y1 = 0.25;
  b.highPass.x2 = 0.5;
  b.allPass.sections[7].y2 = 0.125;
  EXPECT_TRUE(f.pre.StatesMatch(a, b, 0));
  EXPECT_TRUE(f.pre.StatesMatch(a, b, 1));
  f.pre.ThreePhaseFiltering = true;
  EXPECT_TRUE(f.pre.StatesMatch(a, b, 0));
  // The all-pass memory set above now counts, but only with the envelope allowed; the call before
  // it passes 0 and still finds the states equal.
  EXPECT_FALSE(f.pre.StatesMatch(a, b, 1));
  f.pre.ThreePhaseFiltering = false;
  // Any running stage's memory counts, to the bit: -0 is not 0.
  for (double* memory : {&b.psychoAcoustic[3].x2, &b.lowPass.y1}) {
    *memory = -0.0;
    // An ordinary == would take -0 and 0 as equal, so this holds only for a comparison of the
    // bits.
    EXPECT_FALSE(f.pre.StatesMatch(a, b, 1));
    *memory = 0.0;
    EXPECT_TRUE(f.pre.StatesMatch(a, b, 1));
  }
  a.psychoAcoustic[0].y1 = 0.75;
  a.lowPass.x1 = -0.375;
  // Belongs to the stopped high-pass, so the copy below has to leave the 0.5 in b alone.
  a.highPass.x2 = 3;
  f.pre.CopyActiveStates(a, b, 1);
  EXPECT_EQ(b.psychoAcoustic[0].y1, 0.75);
  EXPECT_EQ(b.lowPass.x1, -0.375);
  EXPECT_EQ(b.highPass.x2, 0.5);
  EXPECT_EQ(b.itu1770[1].y1, 0.25);
  EXPECT_EQ(b.allPass.sections[7].y2, 0.125);
}

}  // namespace
