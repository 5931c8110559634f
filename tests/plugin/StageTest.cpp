// Processing stages, instrument pitch, the envelope step and the path test of dropped files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modulation/MADSR.h"
#include "params/MParameterGain.h"
#include "params/MValuePanorama.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInstrument.h"
#include "plugin/MParameterTextPath.h"

namespace {

class StagePlugin : public MAudioPlugin {
 public:
  // The stage methods are called directly on this object, so the constructor sets the channel
  // count, sample rate and meter rates they work from. Tests that need another layout or release
  // overwrite these members afterwards.
  StagePlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "StagePlugin", ""}) {
    m_MainChannels = 2;
    m_SampleRate = 48000;
    // A factor per sample: raised to the block length it gives the decay of a linear meter, so
    // 48000 samples bring a level down to 1/e of its value.
    m_MeterRelease = std::exp(-1.0 / 48000);
    // The decibel meter falls by this many decibels per sample: 40 / 48000 * 12000 samples = 10
    // dB.
    m_MeterAttack = 40.0 / 48000;
  }
};

}  // namespace

TEST(Stages, GainRampsFromZeroToMinusSixDecibels) {
  StagePlugin plugin;
  MParameterGain gain;
  gain.SetD(nullptr, "Gain", "Gain", "");
  // Sets the target alone and leaves the previous value at 0 dB, so the first block has a ramp
  // from factor 1 to 0.5.
  gain.SetProcessing(20 * std::log10(0.5));
  std::vector<float> left(100, 1), right(100, 1);
  float* data[] = {left.data(), right.data()};
  plugin.ProcessGain(gain, data, 100, 1.0);
  EXPECT_FLOAT_EQ(left[0], 1);
  // The ramp is linear in the factor, with a step of 0.5 / 100, and reaches its target at the
  // first element after the block: 1 - 99 * 0.005 = 0.505.
  EXPECT_NEAR(left[99], 0.505, 1e-5);
  EXPECT_NEAR(right[99], 0.505, 1e-5);
  // The buffers still hold the first ramp, but left[0] was 1 there, so this element shows the bare
  // factor of the second block. It must be 0.5 from the start, which needs the first call to have
  // stored its target as the previous value.
  plugin.ProcessGain(gain, data, 100, 1.0);  // still: holds
  EXPECT_NEAR(left[0], 0.5, 1e-5);
}

TEST(Stages, EqualPowerMixAtHalfScalesBoth) {
  StagePlugin plugin;
  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  mix.SetD(nullptr, "Mix", "Mix", "");
  // Dry sounds on the left alone and wet on the right alone, so after mixing into the wet buffers
  // wetL shows the dry weight and wetR the wet weight. Equal power makes both sqrt(0.5), about
  // 0.707, where a linear mix would give 0.5.
  std::vector<float> dryL(8, 1), dryR(8, 0), wetL(8, 0), wetR(8, 1);
  float* dry[] = {dryL.data(), dryR.data()};
  float* wet[] = {wetL.data(), wetR.data()};
  plugin.ProcessDryWet(mix, dry, wet, 8, 1);
  EXPECT_NEAR(wetL[3], std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(wetR[3], std::sqrt(0.5), 1e-6);
}

TEST(Stages, MovingMixOverALongBlockUsesChunks) {
  StagePlugin plugin;
  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  mix.SetD(nullptr, "Mix", "Mix", "");
  // The mix was constructed at 0, so a new value of 1 makes the whole block one ramp from dry to
  // wet.
  mix.SetProcessing(1);
  const int n = 100000;  // far beyond any stack table
  // With dry at 1 and wet at 0 the output equals 1 - mix, which makes the ramp itself readable at
  // any element.
  std::vector<float> dryL(n, 1), dryR(n, 1), wetL(n, 0), wetR(n, 0);
  float* dry[] = {dryL.data(), dryR.data()};
  float* wet[] = {wetL.data(), wetR.data()};
  plugin.ProcessDryWet(mix, dry, wet, n, 0);
  EXPECT_FLOAT_EQ(wetL[0], 1);
  EXPECT_NEAR(wetL[n / 2], 0.5, 1e-5);
  // The mix at the last element is (n - 1) / n, leaving 1 / n of the dry signal. Chunks that each
  // restarted the ramp, or rounded its position, would show here or at the middle element.
  EXPECT_NEAR(wetR[n - 1], 1.0 / n, 1e-5);
}

TEST(Stages, DecibelMeterFallsFortyDecibelsPerSecond) {
  StagePlugin plugin;
  MParameterGainT<MValueGainCO> meter;
  meter.m_Value.m_Minimum = -60;
  meter.m_Value.m_Maximum = 0;
  // The measured -20 dB lies below the meter, so the meter falls at its own rate: 0 - 10 = -10 dB.
  // It would stop at -20 if the block were long enough.
  plugin.UpdateMeterParameter(meter, -20, 12000);
  EXPECT_NEAR(meter.GetEdited(), -10, 1e-9);
  EXPECT_NEAR(meter.GetProcessing(), -10, 1e-9);

  MParameterGainT<MValueGainCO> reduction;
  reduction.m_Value.m_Minimum = -60;
  reduction.m_Value.m_Maximum = 0;
  // The gain reduction is passed as a linear factor while the meter holds decibels. A stronger
  // reduction shows at once, here after a single sample: 0.5 becomes about -6.02 dB.
  plugin.UpdateMeterGRParameter(reduction, 0.5, 1);
  EXPECT_NEAR(reduction.GetEdited(), 20 * std::log10(0.5), 1e-9);
  plugin.UpdateMeterGRParameter(reduction, 1.0, 48000);
  // The reduction recovers by shrinking its linear distance from 1, not by a fixed number of
  // decibels. The distance 0.5 times 1/e after 48000 samples is about 0.184, so the factor is
  // 0.816, or about -1.77 dB.
  EXPECT_NEAR(reduction.GetEdited(), 20 * std::log10(1 - 0.5 / std::exp(1.0)), 1e-6);
}

// The volume meters of two modules with their own release, block lengths changing and
// repeating, updated in turn on one thread: each update decays by its own module's release
// over its own length (a kept power must belong to both), to the bit of the computation.
TEST(Stages, VolumeMeterDecaysByItsOwnReleaseOverEachBlocksLength) {
  StagePlugin slow, fast;
  // Ten times as fast as the other module: over 512 samples the slow meter keeps about 0.989 of
  // its level and the fast one about 0.899, so using the wrong module's power can't go unnoticed.
  fast.m_MeterRelease = std::exp(-1.0 / 4800);
  MParameterVolumeSqrT<MValueVolumeSqr> slowMeter, fastMeter;
  struct Step {
    bool fast;
    int samples;
    double measured;
  };
  // The order matters. Equal lengths follow each other across the two modules, which would expose
  // a power kept by length alone, and lengths change within one module, which would expose one
  // kept by release alone. A length of 0 gives a power of 1 and so no decay.
  const Step steps[] = {{false, 64, 0.5}, {false, 64, 0.0},  {true, 64, 0.5},   {true, 64, 0.0},
                        {true, 0, 0.0},   {false, 64, 0.0},  {false, 512, 0.0}, {true, 512, 0.0},
                        {true, 64, 0.0},  {false, 64, 0.25}, {false, 1, 0.0},   {true, 0, 0.0},
                        {true, 48000, 0.0}};
  // Starts from whatever the fresh meters hold, so the test doesn't depend on their default value.
  double expectedSlow = slowMeter.GetEdited(), expectedFast = fastMeter.GetEdited();
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << (step.fast ? "fast " : "slow ") << step.samples << " " << step.measured);
    StagePlugin& plugin = step.fast ? fast : slow;
    auto& meter = step.fast ? fastMeter : slowMeter;
    double& expected = step.fast ? expectedFast : expectedSlow;
    const double decayed = expected * std::pow(plugin.m_MeterRelease, step.samples);
    // The louder of the decayed and the measured level wins, so a rise is immediate and a fall is
    // gradual. Clamping before the next step matters, because the following decay starts from the
    // limited value.
    expected = std::clamp(decayed > step.measured ? decayed : step.measured, meter.m_Value.m_Minimum, meter.m_Value.m_Maximum);
    plugin.UpdateMeterParameter(meter, step.measured, step.samples);
    // Compared exactly, not within a tolerance: the expected value is the same double computation,
    // so a rounded or approximated power fails.
    EXPECT_EQ(meter.GetEdited(), expected);
    EXPECT_EQ(meter.GetProcessing(), expected);
  }
}

// A meter an editor listens to queues one update for it per run of the queue, however many
// blocks set it meanwhile, and with the meter as the sender; a meter nobody listens to
// queues nothing.
TEST(Stages, MetersQueueOneEditorUpdateUntilTheQueueRuns) {
  class Editor : public MEventTarget {
   public:
    void On(MOnNotifyParams& params) {
      ++m_Count;
      m_Sender = params.m_Sender;
    }
    int m_Count = 0;
    void* m_Sender = nullptr;
  };
  StagePlugin plugin;
  // The queue is global, so events left by earlier tests are run first. Otherwise they could be
  // counted in the final check that the queue is empty.
  MEventProcessor::Global.ExecuteEvents();
  MParameterVolumeSqrT<MValueVolumeSqr> level, unheard;
  MParameterGainT<MValueGainCO> decibels;
  Editor levelEditor, decibelEditor;
  level.m_OnActualise.Add(&levelEditor, &Editor::On);
  decibels.m_OnActualise.Add(&decibelEditor, &Editor::On);
  // The second run shows that executing the queue clears the pending state. If it stayed set, the
  // first run would pass and the editors would hear nothing afterwards.
  for (int run = 1; run <= 2; ++run) {
    for (int block = 0; block < 3; ++block) {
      plugin.UpdateMeterParameter(level, 0.5, 64);
      plugin.UpdateMeterParameter(decibels, -6, 64);
      plugin.UpdateMeterParameter(unheard, 0.5, 64);
    }
    // Three blocks have set the meter by now, yet one update is waiting: later blocks join the
    // pending one instead of adding their own.
    EXPECT_EQ(level.m_OnActualise.GetPendingCount(), 1);
    EXPECT_EQ(decibels.m_OnActualise.GetPendingCount(), 1);
    EXPECT_EQ(levelEditor.m_Count, run - 1) << "deferred to the queue";
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(levelEditor.m_Count, run);
    EXPECT_EQ(decibelEditor.m_Count, run);
  }
  // The sender arrives as a void pointer, so the address must be that of the parameter object
  // itself for a listener to tell which meter changed.
  EXPECT_EQ(levelEditor.m_Sender, static_cast<void*>(&level));
  EXPECT_EQ(decibelEditor.m_Sender, static_cast<void*>(&decibels));
  EXPECT_EQ(unheard.m_OnActualise.GetPendingCount(), 0);
  EXPECT_EQ(MEventProcessor::Global.GetCount(), 0);
}

namespace {

using Pan = MParameterDoubleT<MValuePanorama, double>;

// A pan parameter whose last block ended at previous and whose new value is processing.
void SetPan(Pan& pan, double previous, double processing) {
  pan.SetD(nullptr, "Pan", "Pan", "");
  pan.SetPrevious(previous);
  pan.SetProcessing(processing);
}

// The balance law of a pan p, for one element: what the stages must give.
void Balance(double p, double l, double r, double& outL, double& outR) {
  // The side the pan moves away from is scaled down and what it loses is added to the other side,
  // so outL + outR stays l + r. At p = 1 the left is 0 and the right is l + r. For negative p the
  // term -p * r is an addition.
  if (p >= 0) {
    outL = (1 - p) * l;
    outR = r + p * l;
  } else {
    outL = l - p * r;
    outR = (1 + p) * r;
  }
}

// Left input 1, 2, 3, ... and right input 0.5, -0.25, 0.125, ...: every element tells the
// two inputs apart.
struct StereoBlock {
  // The left pattern repeats after 7 elements and the right one, 0.5, -0.5, 1.5, -0.25, 1, -0.75,
  // after 6. The pair therefore repeats after 42, and in a block of 21 no two elements are alike:
  // a shifted or swapped element shows.
  explicit StereoBlock(int n) : left(n), right(n), outL(n, 0.0f), outR(n, 0.0f) {
    for (int i = 0; i < n; ++i) {
      left[i] = static_cast<float>(1 + i % 7);
      right[i] = static_cast<float>((i % 2 ? -0.25 : 0.5) * (1 + i % 3));
    }
  }
  std::vector<float> left, right, outL, outR;
};

}  // namespace

// The plain pan stage: the balance law at the still pan (limited to -1..1), a centred pan
// passing the inputs (copied, or added when accumulating), and a moving pan ramping from the
// last block's value, limited so it ends inside -1..1, taking the new value as its previous.
TEST(Stages, PanFollowsTheBalanceLawStillAndMoving) {
  StagePlugin plugin;
  const int n = 21;  // whole vector packs and a tail
  struct Case {
    const char* what;
    double previous, processing;
    char accumulate;
    double startPan, panStep;  // the law's pan at element i: start + i step
  };
  // The expected start is the limited previous value, and the end is that start plus the unlimited
  // change, limited again. From 0.5 to 1.5 the end 1.5 is cut to 1, a step of 0.5 / n; from -2 to
  // -1.5 the start is -1 and the change of 0.5 is kept, ending at -0.5.
  const Case cases[] = {
      {"right", 1, 1, 0, 1, 0},
      {"left", -1, -1, 0, -1, 0},
      {"half right", 0.5, 0.5, 0, 0.5, 0},
      {"a third left", -1.0 / 3, -1.0 / 3, 0, -1.0 / 3, 0},
      {"centre passes the inputs", 0, 0, 0, 0, 0},
      {"centre adds the inputs", 0, 0, 1, 0, 0},
      {"beyond the right end: limited", 1.5, 1.5, 0, 1, 0},
      {"beyond the left end: limited", -3, -3, 0, -1, 0},
      {"still, accumulating", 0.25, 0.25, 1, 0.25, 0},
      {"moving through the centre", -0.5, 0.5, 0, -0.5, 1.0 / n},
      {"moving right, accumulating", 0, 1, 1, 0, 1.0 / n},
      {"moving past the end: stops at it", 0.5, 1.5, 0, 0.5, 0.5 / n},
      {"moving from beyond the end: from the end on", -2, -1.5, 0, -1, 0.5 / n},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pan pan;
    SetPan(pan, c.previous, c.processing);
    StereoBlock block(n);
    // Different values already in the two outputs show that accumulating adds to them instead of
    // overwriting, and that each sum lands in its own channel.
    std::fill(block.outL.begin(), block.outL.end(), c.accumulate ? 10.0f : 0.0f);
    std::fill(block.outR.begin(), block.outR.end(), c.accumulate ? 20.0f : 0.0f);
    plugin.ProcessPan(pan, block.left.data(), block.right.data(), block.outL.data(), block.outR.data(), n, c.accumulate);
    for (int i = 0; i < n; ++i) {
      double l = 0, r = 0;
      Balance(c.startPan + i * c.panStep, block.left[i], block.right[i], l, r);
      EXPECT_NEAR(block.outL[i], l + (c.accumulate ? 10 : 0), 1e-5) << i;
      EXPECT_NEAR(block.outR[i], r + (c.accumulate ? 20 : 0), 1e-5) << i;
    }
    // The stored value is the unlimited one, 1.5 and not 1 for a pan beyond the end. Limiting
    // happens on use, so the next block at 1.5 counts as still.
    EXPECT_EQ(pan.GetPrevious(), c.processing) << "the next block starts where this one was headed";
  }
}

// The pan law scales the balance law by 1 + (law - 1)|p| with law = 10^((L - 6) / 20): a 6 dB
// law is the plain pan, a 0 dB law halves the full pan (about -6 dB) and leaves the centre.
TEST(Stages, PanLawScalesTheBalanceByThePansDistanceFromTheCentre) {
  StagePlugin plugin;
  const int n = 21;
  struct Case {
    double lawDecibels, previous, processing;
    double startPan, panStep;
  };
  const Case cases[] = {
      {6, 0.75, 0.75, 0.75, 0}, {0, 1, 1, 1, 0},       {0, -1, -1, -1, 0},        {0, 0, 0, 0, 0},
      {3, 0.5, 0.5, 0.5, 0},    {4.5, -0.4, -0.4, -0.4, 0}, {0, -1, 1, -1, 2.0 / n}, {3, 2, 2, 1, 0},
      {6, -1, 1, -1, 2.0 / n},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lawDecibels << " dB law, pan " << c.previous << " to " << c.processing);
    Pan pan;
    SetPan(pan, c.previous, c.processing);
    MParameterGainT<MValueGainCO> law;
    law.SetProcessing(c.lawDecibels);
    // The law is applied at its present value over the whole block. A 0 dB law gives 10^(-0.3),
    // about 0.501, and a 3 dB law about 0.708.
    const double factor = std::pow(10.0, (c.lawDecibels - 6) / 20);
    StereoBlock block(n);
    plugin.ProcessPan(pan, law, block.left.data(), block.right.data(), block.outL.data(), block.outR.data(), n, 0);
    for (int i = 0; i < n; ++i) {
      const double p = c.startPan + i * c.panStep;
      double l = 0, r = 0;
      Balance(p, block.left[i], block.right[i], l, r);
      // For the 3 dB law at pan 0.5 this is 1 - 0.292 * 0.5, about 0.854. When a pan moves from -1
      // to 1 the factor rises to the centre and falls again, so a straight ramp between the
      // block's two end factors would be wrong in the middle.
      const double k = 1 + (factor - 1) * std::fabs(p);
      EXPECT_NEAR(block.outL[i], k * l, 1e-5) << i;
      EXPECT_NEAR(block.outR[i], k * r, 1e-5) << i;
    }
    EXPECT_EQ(pan.GetPrevious(), c.processing);
  }
  // At the centre the law passes the inputs in place untouched.
  Pan centre;
  SetPan(centre, 0, 0);
  MParameterGainT<MValueGainCO> law;
  law.SetProcessing(0);
  StereoBlock block(n);
  // Source and destination are the same buffers in the next call, so the inputs are kept here to
  // compare with, and exactly, as a centred pan must change no bit of their values.
  const std::vector<float> left = block.left, right = block.right;
  plugin.ProcessPan(centre, law, block.left.data(), block.right.data(), block.left.data(), block.right.data(), n, 0);
  EXPECT_EQ(block.left, left);
  EXPECT_EQ(block.right, right);
}

// Gain and pan in one pass: the pan offset is added before limiting, the gain ramps across
// the block, a centred pan is the gain stage alone, and a plug-in without two channels
// gets the gain only.
TEST(Stages, GainPanAddsTheOffsetAndLimitsThePan) {
  const int n = 21;
  struct Case {
    const char* what;
    double panPrevious, panProcessing, offset, gainPrevious, gainProcessing;
    double startPan, panStep;
    // Rows that end before these two fields get a factor of 1 and overwrite the output.
    double factor = 1;
    char accumulate = 0;
  };
  const double half = 20 * std::log10(0.5);
  // The offset applies to both ends of the move before limiting: 0.6 to 0.9 with 0.5 becomes 1.1
  // to 1.4, so the pan is held at 1 with no step. Likewise 0.25 - 0.25 is a centred pan, which
  // must leave the gain ramp and the accumulating intact.
  const Case cases[] = {
      {"right at unity", 1, 1, 0, 0, 0, 1, 0},
      {"offset to the right end", 0.5, 0.5, 0.75, 0, 0, 1, 0},
      {"offset to the centre: gain alone", 0.25, 0.25, -0.25, half, half, 0, 0},
      {"offset to the centre, accumulating with a factor", 0.25, 0.25, -0.25, 0, half, 0, 0, 3, 1},
      {"moving 0.6 to 0.9 by 0.5: held at the end", 0.6, 0.9, 0.5, 0, 0, 1, 0},
      {"moving left with the offset", 0, -0.5, -0.25, 0, 0, -0.25, -0.5 / n},
      {"moving, accumulating with a factor", 0, -0.5, 0, half, half, 0, -0.5 / n, 2, 1},
      {"still pan, moving gain", -0.5, -0.5, 0, 0, half, -0.5, 0},
      {"still pan and gain, accumulating with a factor", 0.5, 0.5, 0, half, half, 0.5, 0, 0.5, 1},
      {"moving pan and gain", -1, 1, 0, half, 0, -1, 2.0 / n},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagePlugin plugin;
    Pan pan;
    SetPan(pan, c.panPrevious, c.panProcessing);
    MParameterGain gain;
    gain.SetD(nullptr, "Gain", "Gain", "");
    gain.SetPrevious(c.gainPrevious);
    gain.SetProcessing(c.gainProcessing);
    // The extra factor scales both ends of the ramp and is no part of the gain's own stored value.
    const double g0 = c.factor * std::pow(10.0, c.gainPrevious / 20);
    const double g1 = c.factor * std::pow(10.0, c.gainProcessing / 20);
    StereoBlock block(n);
    const double held = c.accumulate ? -2 : 0;
    std::fill(block.outL.begin(), block.outL.end(), static_cast<float>(held));
    std::fill(block.outR.begin(), block.outR.end(), static_cast<float>(held));
    float* src[] = {block.left.data(), block.right.data()};
    float* dst[] = {block.outL.data(), block.outR.data()};
    plugin.ProcessGainPan(gain, pan, src, dst, n, c.factor, c.offset, c.accumulate);
    for (int i = 0; i < n; ++i) {
      // The gain moves linearly in amplitude, not in decibels: from 1 to 0.5 over 21 elements the
      // last one has 1 - 20 * 0.5 / 21, about 0.524.
      const double g = g0 + i * (g1 - g0) / n;
      double l = 0, r = 0;
      Balance(c.startPan + i * c.panStep, block.left[i], block.right[i], l, r);
      EXPECT_NEAR(block.outL[i], held + g * l, 1e-5) << i;
      EXPECT_NEAR(block.outR[i], held + g * r, 1e-5) << i;
    }
    // The pan is stored without the offset. Were the sum stored, the next block would add the
    // offset a second time.
    EXPECT_EQ(pan.GetPrevious(), c.panProcessing);
  }

  StagePlugin mono;
  mono.m_MainChannels = 1;
  Pan pan;
  // A full right pan would silence the left channel if it were applied, so half the left input in
  // the output shows that the gain alone was used.
  SetPan(pan, 1, 1);
  MParameterGain gain;
  gain.SetD(nullptr, "Gain", "Gain", "");
  gain.SetPrevious(half);
  gain.SetProcessing(half);
  StereoBlock block(n);
  float* src[] = {block.left.data(), block.right.data()};
  float* dst[] = {block.outL.data(), block.outR.data()};
  mono.ProcessGainPan(gain, pan, src, dst, n, 1.0, 0, 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(block.outL[i], 0.5 * block.left[i], 1e-6) << i;
  EXPECT_EQ(block.outR, std::vector<float>(n, 0.0f)) << "the second channel is not the mono plug-in's";
}

// The dual pan places each input as a mono source at its own pan, (1 - p) x / 2 left and
// (1 + p) x / 2 right, summed; the pans are not limited. Left -1 with right +1 passes the
// inputs; in place both inputs are read before they are written, also across the chunks a
// long moving block is done in.
TEST(Stages, DualPanPlacesEachInputAsAMonoSource) {
  struct Case {
    const char* what;
    double leftPrevious, leftProcessing, rightPrevious, rightProcessing;
    int n;
    bool inPlace;
    char accumulate;
  };
  const Case cases[] = {
      {"hard left and right pass", -1, -1, 1, 1, 8, false, 0},
      {"hard left and right pass in place", -1, -1, 1, 1, 8, true, 0},
      {"hard left and right add", -1, -1, 1, 1, 8, false, 1},
      {"both centred: (L + R) / 2 each", 0, 0, 0, 0, 8, false, 0},
      {"both centred in place", 0, 0, 0, 0, 8, true, 0},
      {"swapped", 1, 1, -1, -1, 8, true, 0},
      {"beyond the ends: not limited", -1.5, -1.5, 0.5, 0.5, 8, false, 0},
      {"still, accumulating", 0.25, 0.25, -0.75, -0.75, 8, false, 1},
      {"one moving", -1, 0, 1, 1, 21, false, 0},
      {"both moving over a long block, in place", -1, 1, 1, -1, 1000, true, 0},
      {"moving, accumulating", 0, -1, 0, 1, 600, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagePlugin plugin;
    Pan left, right;
    SetPan(left, c.leftPrevious, c.leftProcessing);
    SetPan(right, c.rightPrevious, c.rightProcessing);
    StereoBlock block(c.n);
    // The rows done in place overwrite the inputs, so the expected values need these copies.
    const std::vector<float> inL = block.left, inR = block.right;
    const float held = c.accumulate ? 3.0f : 0.0f;
    std::fill(block.outL.begin(), block.outL.end(), held);
    std::fill(block.outR.begin(), block.outR.end(), held);
    float* src[] = {block.left.data(), block.right.data()};
    float* out[] = {block.outL.data(), block.outR.data()};
    float** dst = c.inPlace ? src : out;
    plugin.ProcessDualPanChannel(left, right, src, dst, c.n, c.accumulate);
    // The pans are used as they are: at -1.5 an input has weight 1.25 on the left and -0.25 on the
    // right, so a limited pan would fail this row.
    const double stepL = (c.leftProcessing - c.leftPrevious) / c.n, stepR = (c.rightProcessing - c.rightPrevious) / c.n;
    for (int i = 0; i < c.n; ++i) {
      const double pl = c.leftPrevious + i * stepL, pr = c.rightPrevious + i * stepR;
      // With pans -1 and 1 this leaves inL[i], and the line below inR[i]. With both at 0 each side
      // gets (L + R) / 2.
      const double l = (1 - pl) * inL[i] / 2 + (1 - pr) * inR[i] / 2;
      const double r = (1 + pl) * inL[i] / 2 + (1 + pr) * inR[i] / 2;
      // An assertion that ends the test at the first miss, as a broken ramp would otherwise report
      // up to 1000 elements per row.
      ASSERT_NEAR(dst[0][i], l + held, 1e-4) << i;
      ASSERT_NEAR(dst[1][i], r + held, 1e-4) << i;
    }
    EXPECT_EQ(left.GetPrevious(), c.leftProcessing);
    EXPECT_EQ(right.GetPrevious(), c.rightProcessing);
  }

  // Without two channels the inputs pass.
  StagePlugin mono;
  mono.m_MainChannels = 1;
  Pan left, right;
  StereoBlock block(8);
  float* src[] = {block.left.data(), block.right.data()};
  float* dst[] = {block.outL.data(), block.outR.data()};
  mono.ProcessDualPanChannel(left, right, src, dst, 8, 0);
  // With one channel the first input is copied without any pan weight and the second output stays
  // as it was.
  EXPECT_EQ(block.outL, block.left);
  EXPECT_EQ(block.outR, std::vector<float>(8, 0.0f));
}

// The width stage in place: k = w + 1 mixes outL = c((1 + k)L + (1 - k)R), c = 0.5, or
// 0.5 / sqrt((1 + k^2) / 2) compensated. Width 0 leaves the signal, -1 gives mono, +1
// uncompensated doubles the side; a moving width ramps k from the last block's value.
TEST(Stages, WidthMixesMidAndSide) {
  struct Case {
    const char* what;
    double previous, processing;
    char compensate;
    int channels;
  };
  const Case cases[] = {
      {"zero: untouched", 0, 0, 1, 2},
      {"mono", -1, -1, 0, 2},
      {"mono, compensated", -1, -1, 1, 2},
      {"double side", 1, 1, 0, 2},
      {"double side, compensated", 1, 1, 1, 2},
      {"half", -0.5, -0.5, 0, 2},
      {"moving to mono", 0, -1, 0, 2},
      {"moving wider, compensated", -1, 1, 1, 2},
      {"three channels: the first two", -1, -1, 0, 3},
      {"one channel: nothing", -1, -1, 0, 1},
  };
  const int n = 21;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagePlugin plugin;
    plugin.m_MainChannels = c.channels;
    MParameterDoubleT<MValueWidening, double> width;
    width.SetD(nullptr, "Width", "Width", "");
    width.SetPrevious(c.previous);
    width.SetProcessing(c.processing);
    StereoBlock block(n);
    // A constant third channel is passed in each row; it must come back unchanged, also when the
    // plug-in has three channels.
    std::vector<float> third(n, 0.75f);
    const std::vector<float> inL = block.left, inR = block.right;
    float* data[] = {block.left.data(), block.right.data(), third.data()};
    plugin.ProcessWidening(width, data, n, c.compensate);
    for (int i = 0; i < n; ++i) {
      double l = inL[i], r = inR[i];
      if (c.channels >= 2) {
        // Width 0 is k = 1, where the other side's weight 1 - k vanishes. Width -1 is k = 0, where
        // both outputs become the same sum.
        const double k = c.previous + 1 + i * (c.processing - c.previous) / n;
        // The compensation follows the ramp element by element. Mono has a scale of 0.5 /
        // sqrt(0.5), about 0.707 instead of 0.5; double side has 0.5 / sqrt(2.5), about 0.316. At
        // k = 1 both forms give 0.5.
        const double scale = c.compensate ? 0.5 / std::sqrt((1 + k * k) / 2) : 0.5;
        l = scale * ((1 + k) * inL[i] + (1 - k) * inR[i]);
        r = scale * ((1 + k) * inR[i] + (1 - k) * inL[i]);
      }
      EXPECT_NEAR(block.left[i], l, 1e-5) << i;
      EXPECT_NEAR(block.right[i], r, 1e-5) << i;
    }
    EXPECT_EQ(third, std::vector<float>(n, 0.75f));
    if (c.channels >= 2) {
      EXPECT_EQ(width.GetPrevious(), c.processing);
    }
  }
}

TEST(InstrumentPitch, OffsetsAddUpToOneRatio) {
  MAudioPluginInstrument::ModeParameter mode;
  mode.SetE(nullptr, "Pitch mode", "PitchMode", "", 0);
  // One octave up and 12 semitones down cancel, which leaves the 50 cents, half a semitone: 2^(0.5
  // / 12), about 1.0293.
  MAudioPluginInstrument::OctavesParameter octaves(MTypeStorage<int, int>(1), -8, 8);
  MAudioPluginInstrument::PitchParameter semitones(MTypeStorage<double, double>(-12.0), -48.0, 48.0);
  MAudioPluginInstrument::PitchParameter cents(MTypeStorage<double, double>(50.0), -100.0, 100.0);
  semitones.SetProcessing(-12);
  cents.SetProcessing(50);
  MVoiceInfo voice;
  voice.m_Frequency = 100;
  voice.m_FrequencyFactor = 2;
  double out[1] = {0};
  EXPECT_FALSE(MAudioPluginInstrument::GeneratePitchArrayInterpolated(voice, mode, octaves, semitones, cents));
  // The return value false doesn't mean failure: the output is filled all the same, as the next
  // checks show. The last argument 0 asks for the bare ratio.
  EXPECT_FALSE(MAudioPluginInstrument::GeneratePitchArray(voice, out, 1, mode, octaves, semitones, cents, 0));
  EXPECT_NEAR(out[0], 1.0293, 1e-4);
  EXPECT_NEAR(out[0], std::pow(2.0, 0.5 / 12), 1e-12);
  // With 1 as the last argument the ratio is multiplied by the voice's frequency and its factor,
  // 100 * 2 = 200.
  MAudioPluginInstrument::GeneratePitchArray(voice, out, 1, mode, octaves, semitones, cents, 1);
  EXPECT_NEAR(out[0], std::pow(2.0, 0.5 / 12) * 200, 1e-9);

  mode.m_Value.m_Storage.Set(MInstrumentPitchMode::Constant);
  octaves.m_Value.m_Storage.Set(0);
  semitones.SetProcessing(0);
  cents.SetProcessing(0);
  MAudioPluginInstrument::GeneratePitchArray(voice, out, 1, mode, octaves, semitones, cents, 1);
  // Constant mode ignores the voice's 200 Hz and starts from 440 Hz; with all offsets at zero that
  // is the result.
  EXPECT_DOUBLE_EQ(out[0], 440);
}

namespace {
// level = position / 1000: a ramp that shows where the step evaluated, compiled into the
// voice's curve.
void CompileRamp(MADSR::State& state) {
  MEnvelope ramp;
  ramp.MaxX = 1000;
  ramp.Add(new MEnvelopeItem(0, 0, 0));
  ramp.Add(new MEnvelopeItem(1000, 1, 0));
  state.m_Computer.Initialize(ramp, 0, 1);
}
}  // namespace

TEST(EnvelopeStep, DelayReturnsZerosThenTheCurve) {
  MADSR envelope;
  MADSR::State state;
  CompileRamp(state);
  state.m_Position = -100;
  state.m_DecayEnd = 500;
  state.m_ReleaseStart = 500;
  // A call returns the level at the present position and then advances. The four calls start at
  // -100, -70, -40 and -10, all before the curve, and the last moves on to 20. The extra
  // parentheses keep the macro from splitting the template arguments at their comma.
  for (int i = 0; i < 4; ++i) EXPECT_EQ((envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, 30)), 0) << i;
  EXPECT_DOUBLE_EQ(state.m_Position, 20);
  EXPECT_DOUBLE_EQ((envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, 30)), 0.02);
}

TEST(EnvelopeStep, ReleaseTimerStartsTheReleaseFromTheHeldLevel) {
  MADSR envelope;
  MADSR::State state;
  CompileRamp(state);
  state.m_Position = 0;
  state.m_DecayEnd = 1000;
  state.m_ReleaseStart = 200;
  state.m_ReleasePending = true;
  // With steps of 20 the countdown lasts through two calls and runs out within the third, while
  // the position is 40.
  state.m_ReleaseCountdown = 50;
  auto step = [&] { return envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, 20); };
  EXPECT_DOUBLE_EQ(step(), 0);
  EXPECT_DOUBLE_EQ(step(), 0.02);
  EXPECT_DOUBLE_EQ(step(), 0.04);  // starts the release, still the held level
  EXPECT_TRUE(state.m_Released);
  // The release part of the curve starts at position 200 with level 0.2, but the voice is at 0.04.
  // Scaling the curve by 0.2 from there on joins the two without a jump: the next call gives 0.04
  // again, and position 220 gives 0.044.
  EXPECT_DOUBLE_EQ(state.m_ReleaseScale, 0.04 / 0.2);
  EXPECT_DOUBLE_EQ(step(), 0.2 * 0.2);
  EXPECT_DOUBLE_EQ(step(), 0.2 * 0.22);
}

TEST(TextPath, DroppedFileMustLieBelowTheFolder) {
  // A shared beginning isn't enough: "samplesX" starts with the folder's name but lacks the
  // separator after it. Letter case is ignored, a trailing slash on the folder makes no
  // difference, and the folder itself counts as inside with an empty relative path.
  const struct {
    const char* path;
    const char* folder;
    bool inside;
    const char* relative;
  } cases[] = {
      {"/data/samples/kick.wav", "/data/samples", true, "kick.wav"},
      {"/DATA/Samples/a/b.wav", "/data/samples", true, "a/b.wav"},
      {"/data/samplesX/kick.wav", "/data/samples", false, ""},
      {"/data/samples", "/data/samples", true, ""},
      {"/data/samples/x.wav", "/data/samples/", true, "x.wav"},
      {"/data", "/data/samples", false, ""},
  };
  for (const auto& c : cases) {
    MStringT<60> relative;
    EXPECT_EQ(MPathIsInsideFolder(c.path, c.folder, &relative), c.inside) << c.path;
    // For a path outside, the result in relative isn't checked, so callers shouldn't read a
    // meaning into it.
    if (c.inside) {
      MBuffer bytes = relative.GetUTF8(0);
      // The string is built from the pointer and the byte count, so a terminator counted in the
      // size would make the comparison fail.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size)), c.relative)
          << c.path;
    }
  }
}
