// The multiband host's audio road, its stored settings and its gain-reduction meters,
// driven through the engine's road with identity band instances (MultibandTwin.h). A
// parameter set before a block ramps over that block, so results are read from the block
// after, except where the ramp itself is the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ModularTestModules.h"
#include "MultibandTwin.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "plugin/MAudioPluginModular.h"

namespace {

using namespace multiband_test;
using Type = MAudioPluginMB::MCrossoverType;
using Samples = std::vector<float>;

// The 8192-sample signals further down are cut into blocks of this size. 8192 / 64 is exactly 128,
// so their loops never pass a pointer whose block would run over the end of the buffer. A new
// value has to divide 8192 as well.
constexpr int kBlock = 64;
// +6 dB as the road computes it.
const double kPlus6 = std::exp(6 * 0.11512925464970228);

// A parameter's edited and processing value; the last-processed one stays, so the next
// block ramps to it.
template <class P>
void Set(P& parameter, double value) {
  parameter.m_Value.m_Storage.SetQuietly(value);
  parameter.SetProcessing(value);
}

void Switch(MParameterBool& parameter, bool on) { parameter.m_Storage.Set(on ? 1 : 0); }

// The sample index runs on from block to block (block 1 starts at t = 64), so successive blocks
// join without a step. Each channel has its own phase and its own constant offset, so a swapped or
// mixed-up channel can't pass for the right one. With one or two channels no sample exceeds 0.7 in
// size.
Samples Signal(int channel, int block) {
  Samples s(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    const int t = block * kBlock + i;
    s[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(0.05 * t + channel) + 0.1 * (channel + 1));
  }
  return s;
}

// A root twin set up at 48 kHz, fed blocks of kBlock samples.
struct Rig {
  // The sample rate and the channel count are written between InitializePlugin and Setup, so Setup
  // is the call that sees them. Sleep on silence is switched off at the same point, before any
  // block runs.
  explicit Rig(uint16_t features = 0, int channels = 2, bool reporting = false)
      : twin(new Twin(features, false, reporting)), m_Channels(channels) {
    twin->InitializePlugin();
    twin->m_Switches.m_SleepOnSilence = 0;
    twin->m_HostSampleRate = 48000;
    twin->m_FullChannels = channels;
    twin->Setup();
  }
  ~Rig() {
    // The global event processor outlives the twin. It runs its events only after the twin is
    // destroyed and released, so whatever the tear-down has posted is dealt with here and doesn't
    // reach the next test.
    twin->DestroyPlugin();
    twin.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  // Active bands and crossover type, set up anew.
  void Bands(int count, int type, int analogMode = MCrossoverGeneralizedType::Slope24) {
    // The type and mode are written quietly, and the Setup at the end builds the split from them.
    // It has to stay last: a crossover value written after it would wait for another rebuild.
    twin->CreateDefaultBands(count, 0);
    twin->m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
    twin->m_CrossoverAnalogMode.m_Value.m_Storage.SetQuietly(analogMode);
    twin->Setup();
  }
  // One block; the outputs per channel.
  const std::vector<Samples>& Run() {
    m_In.clear();
    // The outputs start at 7, a value the input can't reach and no expected result comes near. A
    // sample the twin fails to write therefore shows up, also where silence is expected.
    m_Out.assign(static_cast<size_t>(m_Channels), Samples(kBlock, 7.0f));
    std::vector<float*> ins, outs;
    for (int c = 0; c < m_Channels; ++c) m_In.push_back(Signal(c, m_Blocks));
    for (auto& channel : m_In) ins.push_back(channel.data());
    for (auto& channel : m_Out) outs.push_back(channel.data());
    // Inputs and outputs are separate buffers here, so m_In still holds the untouched input when
    // ExpectScaled compares the two.
    twin->Full_Process(ins.data(), outs.data(), kBlock, MMIDIState());
    ++m_Blocks;
    // This is a reference to the member, not a copy. The next Run overwrites what a caller has
    // kept from it.
    return m_Out;
  }
  // Two blocks (the first takes the ramps); the second's outputs.
  const std::vector<Samples>& Settle() {
    Run();
    return Run();
  }
  // Every output sample is factor x its input.
  void ExpectScaled(double factor, const char* what) {
    // The comparison covers the latest Run only. A failed ASSERT leaves this helper but not the
    // test that called it, so the steps after it still run and may report follow-up failures.
    for (int c = 0; c < m_Channels; ++c)
      for (int i = 0; i < kBlock; ++i)
        ASSERT_NEAR(m_Out[c][i], factor * m_In[c][i], 2e-6) << what << " channel " << c << " sample " << i;
  }
  std::unique_ptr<Twin> twin;
  int m_Channels;
  int m_Blocks = 0;
  std::vector<Samples> m_In, m_Out;
};

// With the parallel type each band gets the whole input and the outputs are added, so two identity
// bands give a factor of 2. Band 0 stays at unity unless muted, and the cases differ mainly in
// what band 1 adds to it.
TEST(MultibandRoad, ParallelBandsAddUpAndMuteAndBypassDecideWhatEachBandAdds) {
  const struct {
    const char* what;
    bool mute0, mute1, bypass1;
    double bandGain1, instanceGain1;
    // Worked values: a muted band adds 0 even when it is bypassed and has +6 dB, which leaves 1
    // from band 0. Bypassed, band 1 keeps its +6 dB band gain but skips the instance's -12 dB, so
    // the sum is 1 + 1.9953 = 2.9953. Processed, both gains count, +6 - 12 = -6 dB, and the sum is
    // 1 + 0.5012 = 1.5012.
    double factor;
  } cases[] = {
      {"two identity bands", false, false, false, 0, 0, 2},
      {"every band muted", true, true, false, 0, 0, 0},
      {"muted and bypassed", false, true, true, 6, 0, 1},
      {"bypassed: band signal with band gain", false, false, true, 6, -12, 1 + kPlus6},
      {"processed: band gain, then instance", false, false, false, 6, -12, 1 + kPlus6 * std::exp(-12 * 0.11512925464970228)},
  };
  for (const auto& c : cases) {
    // A new rig for each case keeps switches, gains and half-finished ramps of one case out of the
    // next.
    Rig rig;
    rig.Bands(2, Type::kParallel);
    Switch(*rig.twin->m_BandMutes[0], c.mute0);
    Switch(*rig.twin->m_BandMutes[1], c.mute1);
    Switch(*rig.twin->m_BandBypasses[1], c.bypass1);
    Set(*rig.twin->m_BandGains[1], c.bandGain1);
    Set(rig.twin->Band(1).m_Gain, c.instanceGain1);
    rig.Settle();
    rig.ExpectScaled(c.factor, c.what);
  }
}

// With one band there is nothing to sum, so the instance is expected to write straight into the
// host's output buffers. The pointer comparison checks that, and the three gain checks then run on
// the same rig with its settings carried over from step to step.
TEST(MultibandRoad, OneBandWritesTheOutputsItself) {
  Rig rig;
  rig.Bands(1, Type::kAnalog);
  Set(rig.twin->Band(0).m_Gain, -6);
  const std::vector<Samples>& out = rig.Settle();
  EXPECT_EQ(rig.twin->Band(0).m_LastOutput, out[0].data()) << "no scratch between the instance and the outputs";
  rig.ExpectScaled(std::exp(-6 * 0.11512925464970228), "instance gain");

  Switch(*rig.twin->m_BandMutes[0], true);
  rig.Settle();
  // A factor of 0 is a real check because of the filler in the outputs: the muted road has to
  // write zeros, not just leave the buffers alone.
  rig.ExpectScaled(0, "muted");

  Switch(*rig.twin->m_BandMutes[0], false);
  Switch(*rig.twin->m_BandBypasses[0], true);
  // The instance gain is still -6 dB from the first step. If the bypassed band applied it too, the
  // two would cancel to a factor of 1. The expected 1.9953 shows that bypass skips the instance
  // and keeps the band gain.
  Set(*rig.twin->m_BandGains[0], 6);
  rig.Settle();
  rig.ExpectScaled(1.9952623, "bypassed with +6 dB band gain");
}

// In the serial type the gains multiply along the chain: -6 dB twice is 0.5012 * 0.5012 = 0.2512,
// or -12 dB. A bypassed band hands on what it received, so the factor returns to 0.5012.
TEST(MultibandRoad, SerialChainsTheBandsAndTakesTheInputGainOnce) {
  Rig rig;
  rig.Bands(2, Type::kSerial);
  const double half = std::exp(-6 * 0.11512925464970228);
  Set(rig.twin->Band(0).m_Gain, -6);
  Set(rig.twin->Band(1).m_Gain, -6);
  rig.Settle();
  rig.ExpectScaled(half * half, "band 1 takes band 0's output");

  Switch(*rig.twin->m_BandBypasses[1], true);
  rig.Settle();
  rig.ExpectScaled(half, "second band bypassed: the first band's output");

  Set(rig.twin->Band(0).m_Gain, 0);
  // Applied once per band, +6 dB would come out as 1.9953 * 1.9953 = 3.98. Band 1 is still
  // bypassed here, so its own -6 dB plays no part in the result.
  Set(rig.twin->m_InputGain, 6);
  rig.Settle();
  rig.ExpectScaled(1.9952623, "input gain once");

  // Muting both bands would silence a parallel sum. In a chain it would cut off everything after
  // the muted band, so the serial road ignores the switch and the factor stays what it was.
  Switch(*rig.twin->m_BandMutes[0], true);
  Switch(*rig.twin->m_BandMutes[1], true);
  rig.Settle();
  rig.ExpectScaled(1.9952623, "mute has no effect");
}

TEST(MultibandRoad, InputGainRampsOverTheBlockAfterItsChange) {
  Rig rig;
  rig.Bands(1, Type::kAnalog);
  // This settles the gain at 0 dB first, so that the ramp checked below starts from exactly 1.
  rig.Settle();
  Set(rig.twin->m_InputGain, 6);
  // Run and not Settle, because this is the block that holds the ramp. Sample i gets 1 + i * (g -
  // 1) / 64: gain 1 at sample 0, 1.4976 at sample 32 and 1.9797 at sample 63. The full gain is
  // first reached at the start of the next block.
  const std::vector<Samples>& ramp = rig.Run();
  const float g = 1.9952623f;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kBlock; ++i)
      ASSERT_NEAR(ramp[c][i], rig.m_In[c][i] * (1 + i * (g - 1) / kBlock), 2e-6) << i;
  rig.Run();
  rig.ExpectScaled(g, "after the ramp");
}

// The rig is built with the kTempGain feature bit. The gain goes in ahead of the band and its
// inverse comes after it, so with an identity band the two cancel and +6 dB leaves a factor of 1.
TEST(MultibandRoad, TemporaryGainIsUndoneAtTheOutput) {
  Rig rig(MAudioPluginMB::kTempGain);
  rig.Bands(1, Type::kParallel);
  Set(rig.twin->m_TempGain, 6);
  rig.Settle();
  rig.ExpectScaled(1, "+6 dB temporary gain alone");
}

// The band instance is set to -6 dB in each case, so a wet result shows as 0.5012 and a dry one as
// 1. That makes the source of the signal readable from the factor alone.
TEST(MultibandRoad, MixSwitchesDecideWhatTheMixAndTheOutputGainTouch) {
  const double half = std::exp(-6 * 0.11512925464970228);
  const double quarter = std::exp(-12 * 0.11512925464970228);
  const struct {
    const char* what;
    double mix;
    // When outputGainFollowsMix is true, a mix of 0 also takes the output gain away: -12 dB has no
    // effect and the factor is 1. When it is false, the same gain acts on the dry signal and gives
    // 0.2512. The two force switches override the mix value, and with both on the wet one wins.
    bool outputGainFollowsMix, dryWet0, dryWet100;
    double outputGain;
    double factor;
  } cases[] = {
      {"mix 0: the output gain has no effect", 0, true, false, false, -12, 1},
      {"mix 0, output gain independent of the mix", 0, false, false, false, -12, quarter},
      {"mix 100 %", 1, true, false, false, 0, half},
      {"DryWet0 forces the dry signal", 1, true, true, false, 0, 1},
      {"DryWet100 wins over DryWet0", 0, true, true, true, 0, half},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.Bands(1, Type::kAnalog);
    Set(rig.twin->Band(0).m_Gain, -6);
    Set(rig.twin->m_DryWet, c.mix);
    Set(rig.twin->m_OutputGain, c.outputGain);
    rig.twin->m_MBDryWetAffectsOutputGain = c.outputGainFollowsMix;
    rig.twin->m_DryWet0 = c.dryWet0;
    rig.twin->m_DryWet100 = c.dryWet100;
    rig.Settle();
    rig.ExpectScaled(c.factor, c.what);
  }
}

// Full pan to one side empties channel 0 and adds it to channel 1, so the signal is moved and not
// just turned down. The emptied side is compared exactly, since it has to be zero; the sum may
// differ by rounding.
TEST(MultibandRoad, BandPanMovesOneSideIntoTheOtherOnlyForAPair) {
  Rig stereo;
  stereo.Bands(1, Type::kParallel);
  Set(*stereo.twin->m_BandPans[0], 1);
  const std::vector<Samples>& out = stereo.Settle();
  for (int i = 0; i < kBlock; ++i) {
    ASSERT_EQ(out[0][i], 0.0f) << i;
    ASSERT_NEAR(out[1][i], stereo.m_In[0][i] + stereo.m_In[1][i], 2e-6) << i;
  }

  Rig mono(0, 1);
  mono.Bands(1, Type::kParallel);
  Set(*mono.twin->m_BandPans[0], 1);
  mono.Settle();
  mono.ExpectScaled(1, "one channel is not panned");
}

// The level of a steady sine from sample 2048 on, in dB.
// A crossover point moved without a rebuild request leaves the split as it is; a request
// is taken by the next block, once, for the lean path and the general one alike.
TEST(MultibandRoad, AMovedCrossoverPointReachesTheSplitOnlyThroughARebuildRequest) {
  for (const int type : {Type::kAnalog, Type::kSerial}) {
    SCOPED_TRACE(type);
    Rig rig;
    rig.Bands(3, type);
    // m_Limits is what the split works with, while m_BandLimits holds the parameters. Both are in
    // log10 of hertz, so the 0.25 added below multiplies the frequency by about 1.78.
    const double before = rig.twin->m_Limits[0];
    const double moved = before + 0.25;
    rig.twin->m_BandLimits[0]->m_Value.m_Storage.SetQuietly(moved);
    rig.Run();
    EXPECT_EQ(rig.twin->m_Limits[0], before) << "no request";
    rig.twin->m_CrossoverChangeRequest = true;
    rig.Run();
    EXPECT_EQ(rig.twin->m_Limits[0], moved);
    EXPECT_FALSE(rig.twin->m_CrossoverChangeRequest.load());
    // The parameter goes back to its old value without a new request. If the flag had stayed set,
    // this block would rebuild and m_Limits would follow.
    rig.twin->m_BandLimits[0]->m_Value.m_Storage.SetQuietly(before);
    rig.Run();
    EXPECT_EQ(rig.twin->m_Limits[0], moved) << "the request was taken once";
  }
}

// Leaves out the first 2048 samples, where filters are still settling, and returns the mean square
// of the rest in dB. The input must be longer than 2048 samples, because the count is unsigned and
// also the divisor. For the 1 kHz sine of 8192 samples the remaining 6144 hold exactly 128 cycles
// of 48 samples, so no partial cycle shifts the level; at full scale that is -3.01 dB.
double SteadyLevelDb(const Samples& s) {
  double sum = 0;
  for (size_t i = 2048; i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return 10 * std::log10(sum / static_cast<double>(s.size() - 2048));
}

TEST(MultibandRoad, BypassedSignalPassesTheAllPassCascadeOnlyForAnAnalogSplit) {
  Samples sine(8192);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / 48000));
  // The signal is taken by value and processed in place, channel 0 only, so the caller's sine
  // stays available for the comparison.
  auto bypass = [](Rig& rig, Samples s) {
    for (size_t i = 0; i < s.size(); i += kBlock) rig.twin->ProcessBypassed(s.data() + i, kBlock, 0);
    return s;
  };
  {
    Rig rig;
    rig.Bands(2, Type::kAnalog);
    const Samples out = bypass(rig, sine);
    EXPECT_NEAR(SteadyLevelDb(out), SteadyLevelDb(sine), 0.01);
    // An all-pass leaves the level alone, so the check above can't tell it from a plain copy. The
    // difference can: with the phase turned by half a cycle the output is about -sine, and the gap
    // comes close to 2 at the peaks.
    float largest = 0;
    for (size_t i = 2048; i < out.size(); ++i) largest = std::max(largest, std::fabs(out[i] - sine[i]));
    EXPECT_GT(largest, 1.0f) << "at the crossover point the cascade turns the phase by half a cycle";
  }
  {
    // Bypassed, the signal keeps the phase the summed bands give it.
    Rig rig(0, 1);
    rig.Bands(3, Type::kAnalog);
    Samples summed(sine.size());
    for (size_t i = 0; i < sine.size(); i += kBlock) {
      float* in[] = {sine.data() + i};
      float* out[] = {summed.data() + i};
      rig.twin->Full_Process(in, out, kBlock, MMIDIState());
    }
    // Both signals come from the same rig, first the summed bands and then the bypass. The
    // comparison starts at sample 0, so the start-up of the cascade has to match too, and not only
    // its settled phase.
    const Samples bypassed = bypass(rig, sine);
    for (size_t i = 0; i < sine.size(); ++i) ASSERT_NEAR(bypassed[i], summed[i], 1e-4) << i;
  }
  // In these setups there is no phase to make up for, or no crossover point at all. The result is
  // compared with == on the whole vector, so even a filter that only adds rounding noise would
  // fail.
  const struct {
    const char* what;
    int bands, type, mode;
  } untouched[] = {
      {"6dB/oct A", 2, Type::kAnalog, MCrossoverGeneralizedType::Slope6A},
      {"Parallel", 2, Type::kParallel, MCrossoverGeneralizedType::Slope24},
      {"one band", 1, Type::kAnalog, MCrossoverGeneralizedType::Slope24},
  };
  for (const auto& c : untouched) {
    Rig rig;
    rig.Bands(c.bands, c.type, c.mode);
    EXPECT_EQ(bypass(rig, sine), sine) << c.what;
  }
}

// Three renderings of one sine are compared sample by sample: processed, bypassed, and fading into
// bypass. A phase difference between the processed and the dry signal would show as partial
// cancellation while both are mixed.
TEST(MultibandRoad, ABypassedTwinKeepsThePhaseOfItsSummedBandsAlsoWhileItFades) {
  Samples sine(8192);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / 48000));
  // The whole signal through the engine's road of a fresh mono twin with three bands.
  auto render = [&](int type, bool bypassed, bool smart) {
    // Each rendering gets its own rig, so all filters start from rest and the signals can be
    // compared from the first sample. The bypass is set before the first block, which puts a
    // smart-bypass fade at the start of the signal, well inside the 8192 samples.
    Rig rig(0, 1);
    rig.Bands(3, type);
    rig.twin->m_Switches.m_SmartBypass = smart ? 1 : 0;
    rig.twin->SetBypass(bypassed ? 1 : 0);
    Samples out(sine.size());
    for (size_t i = 0; i < sine.size(); i += kBlock) {
      float* in[] = {sine.data() + i};
      float* o[] = {out.data() + i};
      rig.twin->Full_Process(in, o, kBlock, MMIDIState());
    }
    return out;
  };
  // Identity bands: the processed signal is the split summed again, the input's phase turned.
  const Samples summed = render(Type::kAnalog, false, false);
  float turned = 0;
  for (size_t i = 2048; i < sine.size(); ++i) turned = std::max(turned, std::fabs(summed[i] - sine[i]));
  // This guards the checks below. If the split didn't turn the phase, an untouched dry signal
  // would equal the summed one and the bypass comparisons would prove nothing.
  ASSERT_GT(turned, 0.1f);
  const Samples bypassed = render(Type::kAnalog, true, false);
  for (size_t i = 0; i < sine.size(); ++i) ASSERT_NEAR(bypassed[i], summed[i], 1e-4) << "bypassed, sample " << i;
  // The smart bypass fades from the processed signal to the dry one over 2400 samples: the
  // dry signal has the same phase, so nothing of the fade shows.
  const Samples faded = render(Type::kAnalog, true, true);
  for (size_t i = 0; i < sine.size(); ++i) ASSERT_NEAR(faded[i], summed[i], 1e-4) << "fading, sample " << i;
  EXPECT_EQ(render(Type::kParallel, true, false), sine) << "a split without phase turn passes untouched";
}

// ---- Stored settings ---------------------------------------------------------------------------

void Load(Twin& twin, MXmlItem& item) {
  MXmlStore store(0, &item);
  twin.PerformStoreAndUpdate(store, 1, 1);
}

MXmlItem Save(Twin& twin) {
  MXmlItem item(MStringT<60>("settings"));
  MXmlStore store(MXmlStore::kSave, &item);
  twin.PerformStoreAndUpdate(store, 1, 1);
  return item;
}

// The fallback text makes a missing key differ from one stored as an empty string or as 0.
std::string Attribute(MXmlItem& item, const char* key) {
  return TextOf(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), MStringT<60>("<none>")));
}

TEST(MultibandStore, OlderAndDamagedCrossoverSettingsLoadAsTheirNearestType) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, MVariant>> attributes;
    int type, mode;
  } cases[] = {
      {"Disabled is the old Parallel", {{"CrossoverType", MVariant("Disabled")}}, Type::kParallel, 3},
      {"linear phase with fixed Q", {{"LinearPhaseCrossover", MVariant(int8_t(1))}, {"LinearPhaseCrossoverFixedQ", MVariant(int8_t(1))}}, Type::kHybrid, 3},
      {"linear phase", {{"LinearPhaseCrossover", MVariant(int8_t(1))}}, Type::kLinearPhase, 3},
      {"disabled beats level", {{"CrossoverDisabled", MVariant(int8_t(1))}, {"CrossoverLevel", MVariant(int8_t(1))}}, Type::kParallel, 3},
      {"unknown names", {{"CrossoverType", MVariant("Sideways")}, {"CrossoverMode", MVariant("7dB/oct")}}, Type::kAnalog, 3},
      {"known names", {{"CrossoverType", MVariant("mid/side")}, {"CrossoverMode", MVariant("6dB/oct A")}}, Type::kMidSide, 0},
  };
  for (const auto& c : cases) {
    Rig rig;
    // The type starts at a value that none of the cases expects. A load that leaves the type alone
    // then fails, also where the expected result is kAnalog.
    rig.twin->m_CrossoverType.m_Value.m_Storage.SetQuietly(Type::kSpectrum);
    MXmlItem item(MStringT<60>("settings"));
    for (const auto& [key, value] : c.attributes) item.SetAttribute(MStringAndHashT<24>(MStringT<60>(key)), value);
    Load(*rig.twin, item);
    EXPECT_EQ(rig.twin->m_CrossoverType.m_Value.m_Storage.GetRaw(), c.type) << c.what;
    EXPECT_EQ(rig.twin->m_CrossoverAnalogMode.m_Value.m_Storage.GetRaw(), c.mode) << c.what;
    // Two cases end in kParallel, but only the one with the old name has a single attribute. The
    // other gets there through CrossoverDisabled and has no old name to rewrite.
    if (c.type == Type::kParallel && c.attributes.size() == 1) {
      EXPECT_EQ(Attribute(item, "CrossoverType"), "Parallel") << "the old name is rewritten in the loaded item";
    }
  }
}

TEST(MultibandStore, BandCountIsHeldToTheBandInstances) {
  // A twin has six band instances, so a stored 9 is cut to 6. A stored 0 is raised to 1, since at
  // least one band stays active. Counts between those limits load unchanged.
  for (const auto& [stored, loaded] : {std::pair{9, 6}, {0, 1}, {1, 1}, {4, 4}}) {
    Rig rig;
    MXmlItem item(MStringT<60>("settings"));
    item.SetAttribute("BandCount", MVariant(static_cast<int32_t>(stored)));
    item.GetSubItem(MStringT<60>("band0"));
    Load(*rig.twin, item);
    EXPECT_EQ(rig.twin->m_ActiveBandCount, loaded) << stored;
  }
}

TEST(MultibandStore, SettingsOfTheSingleBandModuleLoadIntoTheFirstBand) {
  Rig rig;
  MXmlItem item(MStringT<60>("settings"));
  // The count of 4 is there to be overruled. With the "#" attribute present the item is read as
  // settings of a single band: one band becomes active and "#Gain" goes to the gain of band 0,
  // while band 1 stays at 0 dB.
  item.SetAttribute("BandCount", MVariant(static_cast<int32_t>(4)));
  item.SetAttribute("#", MVariant(static_cast<int8_t>(1)));
  item.SetAttribute("#Gain", MVariant(-9.0));
  Load(*rig.twin, item);
  EXPECT_EQ(rig.twin->m_ActiveBandCount, 1);
  EXPECT_DOUBLE_EQ(rig.twin->Band(0).m_Gain.GetEdited(), -9.0);
  EXPECT_DOUBLE_EQ(rig.twin->Band(1).m_Gain.GetEdited(), 0.0);
}

MBuffer Bytes(MXmlItem& tree) {
  MMemoryStream stream;
  tree.SaveMBX(stream, 0);
  // Detaching hands the bytes to the returned buffer, so they outlive the local stream.
  return stream.GetMBufferAndDetach();
}

TEST(MultibandStore, SavedSettingsLoadIntoAFreshTwinAndSaveAgainByteForByte) {
  MBuffer first;
  MXmlItem saved;
  {
    Rig rig;
    rig.Bands(4, Type::kHybrid);
    Switch(rig.twin->m_BandLink, true);
    const double gains[4] = {-3, 0, 4.5, -12};
    for (int b = 0; b < 4; ++b) Set(*rig.twin->m_BandGains[static_cast<size_t>(b)], gains[b]);
    Set(rig.twin->Band(2).m_Gain, -1.5);
    Switch(*rig.twin->m_BandMutes[3], true);
    saved = Save(*rig.twin);
    // The bytes are taken before the item is loaded anywhere. A load may change the item, and the
    // comparison at the end has to be with what was saved.
    first = Bytes(saved);
    EXPECT_EQ(Attribute(saved, "CrossoverType"), "Hybrid");
    EXPECT_EQ(Attribute(saved, "CrossoverMode"), "24dB/oct");
    // Sub items are numbered from 0 and written for active bands only: four bands give band0 to
    // band3, and the two idle instances leave nothing behind.
    EXPECT_TRUE(saved.HasSubItem(MStringT<60>("band3")));
    EXPECT_FALSE(saved.HasSubItem(MStringT<60>("band4")));
  }
  Rig fresh;
  Load(*fresh.twin, saved);
  EXPECT_EQ(fresh.twin->m_ActiveBandCount, 4);
  EXPECT_TRUE(fresh.twin->m_BandLink.IsOn());
  EXPECT_EQ(fresh.twin->m_CrossoverTypeInUse, Type::kHybrid);
  EXPECT_DOUBLE_EQ(fresh.twin->m_BandGains[2]->GetEdited(), 4.5);
  EXPECT_DOUBLE_EQ(fresh.twin->Band(2).m_Gain.GetEdited(), -1.5);
  EXPECT_TRUE(fresh.twin->m_BandMutes[3]->IsOn());
  MXmlItem again = Save(*fresh.twin);
  const MBuffer second = Bytes(again);
  // The sizes are compared with ASSERT first, so memcmp never reads past the end of a shorter
  // second buffer.
  ASSERT_EQ(first.m_Size, second.m_Size);
  EXPECT_EQ(std::memcmp(first.m_Data, second.m_Data, static_cast<size_t>(first.m_Size)), 0);
}

TEST(MultibandStore, DefaultsWriteOnlyWhatAMissingKeyWouldNotGive) {
  Rig rig;
  MXmlItem saved = Save(*rig.twin);
  // These four are written even though they are at their defaults, while the keys in the loop are
  // left out. Whoever loads an item therefore has to take an absent key of that second group as
  // its default.
  EXPECT_EQ(Attribute(saved, "DryWetAffectsInputGain"), "1");
  EXPECT_EQ(Attribute(saved, "MBDryWetAffectsOutputGain"), "1");
  EXPECT_EQ(Attribute(saved, "Link"), "0");
  EXPECT_EQ(Attribute(saved, "BandCount"), "3");
  for (const char* key : {"DryWetAffectsInputPan", "FilterSideChain", "Gain0", "DryWet", "InputGain",
                          "MasterEnabled", "CrossoverLevelSlope"})
    EXPECT_EQ(Attribute(saved, key), "<none>") << key;
  EXPECT_TRUE(saved.HasSubItem(MStringT<60>("CrossoverAnalyzer2")));
  EXPECT_TRUE(saved.HasSubItem(MStringT<60>("band2")));
}

// ---- Meters ------------------------------------------------------------------------------------

float Meter(Twin& twin, int channel, int sample) { return twin.m_GainReportBuffers[channel][sample]; }

// A meter value is a gain factor: 1 means no reduction and smaller means more. Band 0 sets the
// buffers and each later active band keeps the lower value, so 0.25 and 0.5 show 0.25. With band 0
// muted the start is 1, and band 1 brings it to 0.5.
TEST(MultibandMeters, BandZeroStartsTheMetersAndLaterBandsOnlyLowerThem) {
  Rig rig(0, 2, true);
  rig.Bands(2, Type::kParallel);
  rig.twin->Band(0).m_Report = 0.25f;
  rig.twin->Band(1).m_Report = 0.5f;
  rig.Run();
  EXPECT_FLOAT_EQ(Meter(*rig.twin, 0, 10), 0.25f);
  EXPECT_FLOAT_EQ(Meter(*rig.twin, 1, 63), 0.25f);

  Switch(*rig.twin->m_BandMutes[0], true);
  rig.Run();
  EXPECT_FLOAT_EQ(Meter(*rig.twin, 0, 10), 0.5f) << "a muted band 0 starts at 1, band 1 still lowers it";

  Switch(*rig.twin->m_BandMutes[0], false);
  Switch(*rig.twin->m_BandMutes[1], true);
  rig.Run();
  EXPECT_FLOAT_EQ(Meter(*rig.twin, 0, 10), 0.25f) << "a muted later band leaves them";

  // A report from an instance outside the active bands changes nothing.
  std::vector<float> deep(kBlock, 0.01f);
  // Only bands 0 and 1 are active, so band 3 is outside. Its 0.01 lies well below the 0.25 on the
  // meter and would show at once if the report were taken.
  float* gains[2] = {deep.data(), deep.data()};
  rig.twin->ProcessGainReport(rig.twin->Band(3), gains, kBlock, 2);
  EXPECT_FLOAT_EQ(Meter(*rig.twin, 0, 10), 0.25f);
  // Nor does one longer than the block the meters were prepared for.
  std::vector<float> longer(2 * kBlock, 0.01f);
  float* longGains[2] = {longer.data(), longer.data()};
  rig.twin->ProcessGainReport(rig.twin->Band(0), longGains, 2 * kBlock, 2);
  EXPECT_FLOAT_EQ(Meter(*rig.twin, 0, 10), 0.25f);
}

// The lower of the two reports is 0.5. At a mix of 0.5 only half of that reduction reaches the
// listener, so the meter shows 1 - 0.5 * (1 - 0.5) = 0.75. The very first block already has this
// value at sample 0 as well as at sample 63, so the meter uses the mix that was set and doesn't
// follow its ramp.
TEST(MultibandMeters, TheMixShrinksTheReductionShown) {
  Rig rig(0, 2, true);
  rig.Bands(2, Type::kParallel);
  rig.twin->Band(0).m_Report = 0.5f;
  rig.twin->Band(1).m_Report = 1.0f;
  Set(rig.twin->m_DryWet, 0.5);
  // The engine ends every block with the meter hook, also for a twin at the root.
  rig.Run();
  EXPECT_FLOAT_EQ(Meter(*rig.twin, 0, 0), 0.75f);
  EXPECT_FLOAT_EQ(Meter(*rig.twin, 1, 63), 0.75f);
}

// A modular grid with a reporting twin as its one module.
struct Grid : MAudioPluginModular {
  Grid() : MAudioPluginModular(MPluginCreateParams{nullptr, "Grid", ""}) {
    // Registers the twin under an ID with CreateTwin as its factory, so the tests can find it by
    // that ID and place it in a slot like any other module.
    Descriptors.Add(new MPluginDescriptor("TwinMB", "", "", "Utility", CreateTwin, 1, 1, 0));
    m_Switches.m_SleepOnSilence = 0;
    modular_test::Prepare(*this, 48000, 2);
  }
  ~Grid() override {
    DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  static MAudioPlugin& CreateTwin(MPluginCreateParams& params) { return *new Twin(0, false, true, params); }
};

TEST(MultibandMeters, ATwinInAGridSlotFeedsTheSlotsGainReductionMeter) {
  Grid grid;
  MAudioPluginModular::MModularSubPlugin& slot = *grid.PutPlugin(MVector2DT<int>(0, 0), *grid.GetPluginDescriptorByID("TwinMB"), 0);
  grid.ProcessGridAndUpdate();
  Twin& twin = static_cast<Twin&>(*slot.m_Plugin);
  // A new twin has three active bands, and all three report 0.5, so the result doesn't depend on
  // which of them sets the meter. The slot shows it in dB: 20 * log10(0.5) = -6.02.
  twin.Band(0).m_Report = 0.5f;
  twin.Band(1).m_Report = 0.5f;
  twin.Band(2).m_Report = 0.5f;
  Samples left = Signal(0, 0), right = Signal(1, 0), outLeft(kBlock), outRight(kBlock);
  float* in[] = {left.data(), right.data()};
  float* out[] = {outLeft.data(), outRight.data()};
  grid.Full_Process(in, out, kBlock, MMIDIState());
  EXPECT_NEAR(slot.m_MeterGainReduction.GetEdited(), 20 * std::log10(0.5), 0.05);
}

TEST(MultibandStore, ATwinInsideAGridKeepsTheGridsLoadErrors) {
  Grid grid;
  MAudioPluginModular::MModularSubPlugin& slot = *grid.PutPlugin(MVector2DT<int>(0, 0), *grid.GetPluginDescriptorByID("TwinMB"), 0);
  Twin& twin = static_cast<Twin&>(*slot.m_Plugin);
  // The message is entered before the nested load, so that there is something to lose. While
  // m_LoadDepth is above zero, the twin's own load must not clear the text collected by the grid
  // around it.
  grid.AddLoadErrorMessage(MStringT<60>("Module not found: Gone"), MStringT<60>());
  MXmlItem item(MStringT<60>("PluginSettings"));
  MXmlStore store(0, &item);
  ++grid.m_LoadDepth;  // the grid's own load is under way
  twin.StoreAndUpdateSubPlugin(store);
  --grid.m_LoadDepth;
  EXPECT_EQ(TextOf(grid.GetLoadErrorText()), "Module not found: Gone");
}

}  // namespace
