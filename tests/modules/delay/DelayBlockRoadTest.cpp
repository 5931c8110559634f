// The delay module's own-voice road: stored legacy keys, change notification, the dry
// stage, input filter, tap lengths, ramps, serial routing, freeze and silence, and the
// switch selection into the routine table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DelayRecordingKernel.h"
#include "DelayTestSupport.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/delay/MEchotrailLineAccess.h"

namespace {

using namespace delay_test;
using Calls = std::vector<KernelCall>;

// The list is the recorder's own and changes with the next block, so a reference to one of its
// elements must not be kept across Block; tests that need a call for longer copy it.
const Calls& Recorded() { return RecordingKernel::Calls(); }

// Clearing first makes the recorded calls those of this block alone, so a test can count them and
// index from 0.
void Block(Delay& d, Buffers& in, Buffers& out, int n) {
  RecordingKernel::Calls().clear();
  d->ProcessBasicPlugin(in.get(), out.get(), n);
}

// Both taps' modes and the delay mode a fresh module takes from a state that holds the
// given legacy attributes (null: absent) on top of tap modes PingPong and "Serial".
struct LegacyCase {
  // The three attributes are held as texts so that null can mean absent, which is a different case
  // from "0" or an empty text.
  const char* classic;  // parameterclassicmode, an integer
  const char* classic1;  // parameterclassicmode1, a text
  const char* serial;    // parameterserialmode, an integer
  // The mode indexes expected after loading.
  int tap1, tap2, delayMode;
};

TEST(DelayStore, LegacyModeAttributesOverrideTheLoadedModes) {
  // The source state holds 2, 2 and 1, so a row that overrides nothing must end with those. The
  // rows also pin down the conversion: 7 is cut to the highest mode 2, -4 and -2 are raised to 0,
  // "1x" reads as 1, "abc" and the empty text read as 0, and a serial value of 3 becomes 1.
  const LegacyCase cases[] = {
      {"1", nullptr, nullptr, 1, 0, 1},  // without parameterclassicmode1 tap 2 is Default
      {nullptr, "1", nullptr, 2, 2, 1},  // parameterclassicmode1 alone changes nothing
      {"7", nullptr, nullptr, 2, 0, 1},  {"-4", nullptr, nullptr, 0, 0, 1},
      {"0", "-2", nullptr, 0, 0, 1},     {"0", "1x", nullptr, 0, 1, 1},
      {"0", "abc", nullptr, 0, 0, 1},    {"2", "", nullptr, 2, 0, 1},
      {nullptr, nullptr, "3", 2, 2, 1},  {nullptr, nullptr, "0", 2, 2, 0},
      {nullptr, nullptr, "-1", 2, 2, 0},
  };
  for (const LegacyCase& k : cases) {
    MXmlItem root(MStringT<60>("Plugin"));
    {
      // The source module lives in its own scope: what the second module loads can come from the
      // XML item alone.
      Delay source;
      source->tapParameters[0].modeParameter.m_Value.m_Storage.Set(2);
      source->tapParameters[1].modeParameter.m_Value.m_Storage.Set(2);
      source->delayModeParameter.m_Value.m_Storage.Set(1);
      MXmlStore store(MXmlStore::kSave, &root);
      source->Store(store);
    }
    // Saving must not write the old keys itself, otherwise the rows with a null attribute would
    // not test its absence.
    for (const char* key : {"parameterclassicmode", "parameterclassicmode1", "parameterserialmode"})
      ASSERT_FALSE(root.HasAttribute(MStringAndHashT<24>(MStringT<60>(key)))) << key;
    if (k.classic) root.SetAttribute(MStringAndHashT<24>(MStringT<60>("parameterclassicmode")), MVariant(std::atoi(k.classic)));
    // An empty text still creates the attribute; a null one does not.
    if (k.classic1)
      root.SetAttribute(MStringAndHashT<24>(MStringT<60>("parameterclassicmode1")), MVariant(MStringT<60>(k.classic1)));
    if (k.serial) root.SetAttribute(MStringAndHashT<24>(MStringT<60>("parameterserialmode")), MVariant(std::atoi(k.serial)));
    Delay d;
    MXmlStore load(0, &root);
    d->Store(load);
    const std::string what = std::string(k.classic ? k.classic : "-") + "/" + (k.classic1 ? k.classic1 : "-") + "/" +
                             (k.serial ? k.serial : "-");
    EXPECT_EQ(d->tapParameters[0].modeParameter.m_Value.GetIndex(), k.tap1) << what;
    EXPECT_EQ(d->tapParameters[1].modeParameter.m_Value.GetIndex(), k.tap2) << what;
    EXPECT_EQ(d->delayModeParameter.m_Value.GetIndex(), k.delayMode) << what;
  }
}

TEST(DelayNotify, PerVoiceModulationLeavesTheOwnVoiceButUpdatesTheSyncs) {
  // The same changes are made with and without per-voice modulation, and the two runs must differ
  // in the own voice but not in the syncs.
  for (bool perVoice : {false, true}) {
    Delay d(2, 48000, perVoice);
    d->AnyChangeNotify();
    ASSERT_FALSE(d.voice().highPassOn);
    Set(d->minFrequencyParameter, 1000.0);
    d->tapParameters[0].leftOffsetParameter.SetProcessing(0.01);
    for (int t = 0; t < 2; ++t) {
      d->hostSync[t].m_Enabled.m_Storage.Set(1);
      // -1 marks the divisor as stale, so a positive value afterwards proves that the notification
      // worked it out again.
      d->hostSync[t].m_Divisor = -1;
    }
    d->AnyChangeNotify();
    // With per-voice modulation the own voice keeps its earlier state: high-pass off and a
    // predelay of 0.
    EXPECT_EQ(d.voice().highPassOn, !perVoice);
    EXPECT_EQ(d.voice().offsetLines[0][0].GetDelay() > 0, !perVoice);
    for (int t = 0; t < 2; ++t) EXPECT_GT(d->hostSync[t].m_Divisor, 0) << perVoice << " tap " << t;
  }
}

// ---- Dry stage and input filter ---------------------------------------------------------------

TEST(DelayBlockRoad, BothTapsOffGiveTheInputTimesTheSquaredDryBitForBit) {
  Delay d;
  // Tap 2 is off in a fresh module, so switching tap 1 off leaves the dry stage alone.
  d->tapParameters[0].tapPanel.m_Storage.Set(0);
  Set(d->dryParameter, 0.6);
  d->AnyChangeNotify();
  Buffers in(2, 64), out(2, 64);
  for (int i = 0; i < 64; ++i) in.data[0][i] = in.data[1][i] = std::sin(0.3 * i) * 0.9f;
  Block(d, in, out, 64);  // the dry gain ramps from its previous value once
  Block(d, in, out, 64);
  // The gain is squared in double and rounded to float once. Squaring a float could differ in the
  // last bit and fail the exact comparison below.
  const float k = static_cast<float>(d->dryParameter.GetProcessing() * d->dryParameter.GetProcessing());
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out.data[c][i], in.data[c][i] * k) << c << " " << i;
}

TEST(DelayBlockRoad, TheInputFilterRunsOnlyWhenAStageIsOnAndNeverInTheKernel) {
  // Each row gives the filter place and both cut-offs, then whether the taps get a filtered copy
  // and which filter switches the kernel runs with. At the limits 20 and 20000 a stage counts as
  // off, so the last row turns on the high-pass alone.
  struct Case {
    int filterMode;
    double minimum, maximum;
    bool filtered;
    int highPass, lowPass;  // the kernel's switches
  } cases[] = {
      {0, 20, 20000, false, 0, 0},   // both stages "Off": the taps hear the input itself
      {0, 200, 5000, true, 0, 0},    // input filter: low-pass then high-pass into scratch
      {1, 200, 5000, false, 1, 1},   // feedback filter: inside the kernel
      {1, 200, 20000, false, 1, 0},
  };
  for (const Case& k : cases) {
    Delay d;
    Record(*d.plugin);
    d->filterModeParameter.m_Value.m_Storage.Set(k.filterMode);
    Set(d->minFrequencyParameter, k.minimum);
    Set(d->maxFrequencyParameter, k.maximum);
    d->AnyChangeNotify();
    Buffers in(2, 32, 0.25f), out(2, 32);
    Block(d, in, out, 32);
    ASSERT_EQ(Recorded().size(), 1u);
    const KernelCall& call = Recorded()[0];
    // Comparing the pointers shows whether the kernel was handed the caller's own buffers or the
    // scratch.
    EXPECT_EQ(call.in == in.get(), !k.filtered) << k.minimum << " " << k.maximum;
    EXPECT_NE(call.in, out.get());
    EXPECT_EQ(HighPass(call.instance), k.highPass);
    EXPECT_EQ(LowPass(call.instance), k.lowPass);
    if (k.filtered) {
      // The scratch holds the filtered input, which differs from a constant input.
      EXPECT_NE(call.in[0][31], 0.25f);
      // The second channel of the scratch must start on a 32-byte boundary too, not just the
      // first.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(call.in[1]) % 32, 0u);
    }
  }
}

// ---- Lengths ------------------------------------------------------------------------------------

TEST(DelayBlockRoad, TapLengthComesFromDelayOrHalfTheSyncedNote) {
  Delay d(2, 44100);
  Record(*d.plugin);
  d->AnyChangeNotify();
  Buffers in(2, 16), out(2, 16);
  Block(d, in, out, 16);
  // The default delay of 0.1 s gives 0.1 × 44100 = 4410 samples.
  EXPECT_EQ(d.voice().mainLines[0][0].GetRequestedDelay(), 4410);

  // A sync whose note lasts 9601 samples: 48000 × 240 / (tempo × 4) with a quarter note.
  auto& sync = d->hostSync[0];
  sync.m_Enabled.m_Storage.Set(1);
  // The notification works out the divisor for the enabled sync, so it has to run before the
  // divisor is read.
  d->AnyChangeNotify();
  const double divisor = sync.m_Divisor;
  ASSERT_GT(divisor, 0);
  // The tempo is solved from the note length formula. Aiming at 9601.5 keeps the result half a
  // sample away from both whole numbers, so rounding errors in the division cannot move the
  // truncated 9601.
  d->m_MIDIState.m_Tempo = 44100.0 * 240 / (divisor * 9601.5);
  ASSERT_EQ(sync.ProcessNoPhase(d->m_MIDIState, 44100), 9601);
  Block(d, in, out, 16);
  // An odd note length shows the rounding: 9601 / 2 is 4800.5, cut to 4800.
  EXPECT_EQ(d.voice().mainLines[0][0].GetRequestedDelay(), 4800);

  // A tempo of zero or below gives no usable note length, so the tap falls back to its own "Delay"
  // although the sync stays enabled.
  for (double tempo : {0.0, -5.0}) {
    d->m_MIDIState.m_Tempo = tempo;
    Block(d, in, out, 16);
    EXPECT_EQ(d.voice().mainLines[0][0].GetRequestedDelay(), 4410) << tempo;
  }
  // The tempo is still -5 here, so "Delay" decides the length, and even a setting of 0 ends at one
  // sample.
  Set(d->tapParameters[0].delayParameter, 0.0);
  Block(d, in, out, 16);
  EXPECT_EQ(d.voice().mainLines[0][0].GetRequestedDelay(), 1);
}

// ---- Ramps ----------------------------------------------------------------------------------------

TEST(DelayBlockRoad, ChangedTapValuesRampAcrossTheBlockSquaredForGainAndFeedback) {
  Delay d;
  Record(*d.plugin);
  d->AnyChangeNotify();
  auto& p = d->tapParameters[0];
  Buffers in(2, 100), out(2, 100);
  Block(d, in, out, 100);  // steady: nothing ramps
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Ramp(Recorded()[0].instance), 0);
  EXPECT_DOUBLE_EQ(Recorded()[0].state.gainSquared, 0.707106781186 * 0.707106781186);
  EXPECT_EQ(Recorded()[0].state.gainSquaredStep, 0);

  p.panoramaParameter.SetProcessing(0.5);
  Block(d, in, out, 50);
  // This is a copy, because the next Block clears the list.
  KernelCall call = Recorded().at(0);
  EXPECT_EQ(Ramp(call.instance), 1);
  EXPECT_EQ(call.state.panorama, 0);
  // The panorama goes from 0 to 0.5 over 50 samples, a step of 0.01; the step depends on the
  // block's length.
  EXPECT_DOUBLE_EQ(call.state.panoramaStep, 0.01);
  EXPECT_EQ(call.state.feedbackSquaredStep, 0);
  // The block stores its target as the previous value, which is where the next ramp starts.
  EXPECT_EQ(p.panoramaParameter.GetPrevious(), 0.5);

  // The ramp is linear between the squares, not the square of a linear ramp. Feedback 0.5 to 1.0
  // runs from 0.25 to 1.0, a step of 0.75 / 100 = 0.0075; gain 0.2 to 0.4 runs from 0.04 to 0.16,
  // a step of 0.0012.
  p.feedbackParameter.SetPrevious(0.5);
  p.feedbackParameter.SetProcessing(1.0);
  p.gainParameter.SetPrevious(0.2);
  p.gainParameter.SetProcessing(0.4);
  Block(d, in, out, 100);
  call = Recorded().at(0);
  EXPECT_EQ(Ramp(call.instance), 1);
  EXPECT_DOUBLE_EQ(call.state.feedbackSquared, 0.25);
  EXPECT_DOUBLE_EQ(call.state.feedbackSquaredStep, 0.0075);
  EXPECT_DOUBLE_EQ(call.state.gainSquared, 0.04);
  EXPECT_DOUBLE_EQ(call.state.gainSquaredStep, 0.0012);
  EXPECT_DOUBLE_EQ(call.state.panorama, 0.5);
  EXPECT_EQ(call.state.panoramaStep, 0);

  // Only "Saturation" moves: no ramp of the tap values, saturation on and ramping.
  d->saturationParameter.SetProcessing(0.3);
  Block(d, in, out, 100);
  call = Recorded().at(0);
  EXPECT_EQ(Ramp(call.instance), 0);
  EXPECT_EQ(Saturation(call.instance), 1);
  EXPECT_EQ(call.state.saturation, 0);
  EXPECT_DOUBLE_EQ(call.state.saturationStep, 0.003);
  Block(d, in, out, 100);  // steady at 0.3: still on, no step
  EXPECT_EQ(Saturation(Recorded().at(0).instance), 1);
  EXPECT_EQ(Recorded().at(0).state.saturationStep, 0);
  // The saturation switch stays on while either end of the ramp is above 0. The block from 0.3 to
  // 0 therefore still saturates, and the one after it, with 0 at both ends, does not.
  d->saturationParameter.SetProcessing(0.0);
  Block(d, in, out, 100);  // down to 0: the ramp runs
  EXPECT_EQ(Saturation(Recorded().at(0).instance), 1);
  Block(d, in, out, 100);
  EXPECT_EQ(Saturation(Recorded().at(0).instance), 0);
}

TEST(DelayBlockRoad, ASwitchedOffTapKeepsItsRememberedValues) {
  Delay d;
  Record(*d.plugin);
  d->AnyChangeNotify();
  auto& p = d->tapParameters[1];
  ASSERT_FALSE(d.voice().tapEnabled[1]);
  p.feedbackParameter.SetProcessing(0.9);
  p.gainParameter.SetProcessing(0.1);
  p.panoramaParameter.SetProcessing(-1.0);
  Buffers in(2, 40), out(2, 40);
  Block(d, in, out, 40);
  // The new values were set while the tap was off, so the previous ones must still be the
  // defaults.
  EXPECT_EQ(p.feedbackParameter.GetPrevious(), 0.4);
  EXPECT_EQ(p.gainParameter.GetPrevious(), 0.707106781186);
  EXPECT_EQ(p.panoramaParameter.GetPrevious(), 0.0);
  // Switched on, its first block ramps from them.
  p.tapPanel.m_Storage.Set(1);
  d->AnyChangeNotify();
  Block(d, in, out, 40);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[1].tap, 1);
  EXPECT_EQ(Ramp(Recorded()[1].instance), 1);
  // The ramp starts at the remembered feedback of 0.4, squared to 0.16, and not at the 0.9 set
  // meanwhile.
  EXPECT_DOUBLE_EQ(Recorded()[1].state.feedbackSquared, 0.16);
}

// ---- Serial routing ---------------------------------------------------------------------------

TEST(DelayBlockRoad, SerialTapTwoHearsTheOutputOnlyAfterTapOne) {
  for (bool first : {false, true}) {
    Delay d;
    Record(*d.plugin);
    d->delayModeParameter.m_Value.m_Storage.Set(1);
    d->tapParameters[0].tapPanel.m_Storage.Set(first ? 1 : 0);
    d->tapParameters[1].tapPanel.m_Storage.Set(1);
    d->AnyChangeNotify();
    Buffers in(2, 8), out(2, 8);
    Block(d, in, out, 8);
    ASSERT_EQ(Recorded().size(), first ? 2u : 1u);
    EXPECT_EQ(Recorded().back().tap, 1);
    // With tap 1 off nothing has been rendered for tap 2 to follow, so it takes the input as in
    // the parallel mode.
    EXPECT_EQ(Recorded().back().in, first ? out.get() : in.get());
  }
}

TEST(DelayBlockRoad, SerialEchoesOfAnImpulseComeAtBothDelaysAndTheirSum) {
  Delay d(1, 48000);
  d->delayModeParameter.m_Value.m_Storage.Set(1);
  const int d1 = 100, d2 = 250;
  for (int t = 0; t < 2; ++t) {
    auto& p = d->tapParameters[t];
    p.tapPanel.m_Storage.Set(1);
    p.modeParameter.m_Value.m_Storage.Set(MEchotrailPlugin::kClassic);
    // No feedback means one echo per tap, and equal previous and current values keep ramps from
    // changing the echo levels.
    p.feedbackParameter.SetProcessing(0.0);
    p.feedbackParameter.SetPrevious(0.0);
    p.gainParameter.SetProcessing(1.0);
    p.gainParameter.SetPrevious(1.0);
    p.delayParameter.SetProcessing((t == 0 ? d1 : d2) / 48000.0);
  }
  d->AnyChangeNotify();
  std::vector<float> result;
  // Eight blocks of 64 give 512 samples, enough for the last echo at 350, and they make the echoes
  // cross block borders.
  for (int b = 0; b < 8; ++b) {
    Buffers in(1, 64), out(1, 64);
    if (b == 0) in.data[0][0] = 1.0f;
    d->ProcessBasicPlugin(in.get(), out.get(), 64);
    result.insert(result.end(), out.data[0].begin(), out.data[0].end());
  }
  for (int i = 0; i < static_cast<int>(result.size()); ++i) {
    // Tap 1 turns the impulse at 0 into a second one at 100. Tap 2 hears both in the output and
    // repeats them 250 samples later, at 250 and 350.
    const bool echo = i == 0 || i == d1 || i == d2 || i == d1 + d2;
    if (echo) EXPECT_NEAR(result[static_cast<size_t>(i)], 1.0f, 1e-6) << i;
    else EXPECT_NEAR(result[static_cast<size_t>(i)], 0.0f, 1e-6) << i;
  }
}

// ---- Freeze and silence ----------------------------------------------------------------------

TEST(DelayBlockRoad, FreezeFadesInOutAndBackUpWhenSwitchedOnAgain) {
  Delay d(2, 48000);
  Record(*d.plugin);
  d->AnyChangeNotify();
  auto& v = d.voice();
  auto& freeze = d->tapParameters[0].freezeParameter;
  // A full fade takes 10 ms, which is 480 samples at 48000 Hz, so the gain moves by 1/480 per
  // sample.
  const float up = static_cast<float>(100.0 / 48000);
  Buffers in(2, 16), out(2, 16);
  freeze.m_Storage.Set(1);
  Block(d, in, out, 16);
  EXPECT_TRUE(v.freezeActive[0]);
  EXPECT_EQ(v.freezeGain[0], 0.0f);
  EXPECT_EQ(v.freezeStep[0], up);
  EXPECT_EQ(Freeze(Recorded().at(0).instance), 1);

  v.freezeGain[0] = 0.4f;  // part of the way in (the recorder moves nothing)
  freeze.m_Storage.Set(0);
  Block(d, in, out, 16);
  // Switching off turns the direction round and keeps the freeze routine running, since the
  // fade-out still has to be rendered.
  EXPECT_EQ(v.freezeStep[0], -up);
  EXPECT_EQ(Freeze(Recorded().at(0).instance), 1);

  v.freezeGain[0] = 0.3f;  // fading out; on again within 10 ms
  freeze.m_Storage.Set(1);
  Block(d, in, out, 16);
  EXPECT_TRUE(v.freezeActive[0]);
  // The fade goes on from 0.3; a restart at 0 would make the level jump.
  EXPECT_EQ(v.freezeGain[0], 0.3f);
  EXPECT_EQ(v.freezeStep[0], up);

  freeze.m_Storage.Set(0);
  // The freeze ends at the start of a block that finds the switch off and the gain at 0, and from
  // then on the routine without freeze runs.
  v.freezeGain[0] = 0.0f;  // the fade-out has ended
  Block(d, in, out, 16);
  EXPECT_FALSE(v.freezeActive[0]);
  EXPECT_EQ(Freeze(Recorded().at(0).instance), 0);
}

TEST(DelayBlockRoad, SilenceFadesTheMainLinesFromTheirReadPositionAndClearsTheRest) {
  Delay d(2, 44100);
  Record(*d.plugin);
  auto& p = d->tapParameters[0];
  p.delayParameter.SetProcessing(40000 / 44100.0);  // a ring of 65536
  p.leftOffsetParameter.SetProcessing(0.01);
  p.shuffleParameter.SetProcessing(0.3);  // the shuffle line is in use too
  d->AnyChangeNotify();
  Buffers in(2, 512), out(2, 512);
  Block(d, in, out, 512);
  using Access = MEchotrailLineAccess;
  auto& v = d.voice();
  auto& line = v.mainLines[0][1];
  ASSERT_EQ(Access::RingSize(line), 65536);
  // A ring full of ones makes each sample show directly the factor it was multiplied by.
  auto fill = [](MEchotrailMod<float>& l) {
    for (int i = 0; i < Access::RingSize(l); ++i) Access::Ring(l)[i] = 1.0f;
  };
  fill(line);
  Access::Read(line) = 65000;  // the fade wraps round the ring's end
  fill(v.offsetLines[0][0]);
  // The check that the shuffle line below stays untouched means something only if that line is in
  // use.
  ASSERT_TRUE(v.shuffleActive[0]);
  fill(v.shuffleLines[0][1]);
  p.silenceParameter.m_Storage.Set(1);
  Block(d, in, out, 512);
  EXPECT_EQ(Silence(Recorded().at(0).instance), 1);
  EXPECT_TRUE(v.silenceActive[0]);
  const float* ring = Access::Ring(line);
  int faded = 0, zeroed = 0;
  // k counts from the read position, oldest sample first. k = 0 is index 65000 and keeps 1.0, k =
  // 441 is index 65441 and the first zero, and k = 536 wraps to index 0.
  for (int k = 0; k < 65536; ++k) {
    const float x = ring[(65000 + k) % 65536];
    if (k < 441) {
      // The fade lasts 10 ms, 441 samples at 44100 Hz. The comparison is exact, so the module has
      // to compute the factor in double and narrow it last.
      ASSERT_EQ(x, static_cast<float>(1.0 - k / 441.0)) << k;
      ++faded;
    } else {
      ASSERT_EQ(x, 0.0f) << k;
      ++zeroed;
    }
  }
  EXPECT_EQ(faded, 441);
  EXPECT_EQ(zeroed, 65095);
  // The predelay and shuffle rings keep their ones: the silence switch fades the main lines alone.
  for (auto* other : {&v.offsetLines[0][0], &v.shuffleLines[0][1]}) {
    ASSERT_GT(Access::RingSize(*other), 0);
    for (int i = 0; i < Access::RingSize(*other); ++i) ASSERT_EQ(Access::Ring(*other)[i], 1.0f);
  }
  // Held on, nothing more is faded.
  fill(line);
  Block(d, in, out, 512);
  EXPECT_EQ(ring[65000], 1.0f);
  EXPECT_EQ(ring[100], 1.0f);
}

TEST(DelayBlockRoad, BlocksLongerThanTheScratchRenderInPieces) {
  Delay d;
  Record(*d.plugin);
  d->AnyChangeNotify();
  const int n = d->m_MaxBlockSize + 5;
  Buffers in(2, n, 0.5f), out(2, n);
  Block(d, in, out, n);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].count, d->m_MaxBlockSize);
  EXPECT_EQ(Recorded()[1].count, 5);
  // The second piece must read on where the first ended, in every channel; starting over would
  // repeat the block's beginning.
  EXPECT_EQ(Recorded()[1].in[1], in.data[1].data() + d->m_MaxBlockSize);
  EXPECT_EQ(out.data[1][static_cast<size_t>(n - 1)], 0.5f);  // the dry stage reached the end
}

// ---- Selection ------------------------------------------------------------------------------------

TEST(DelaySelection, EveryCombinationReachesItsOwnInstance) {
  Delay d(2, 48000);
  Record(*d.plugin);
  auto& v = d.voice();
  // Each index is decoded into switches, the voice is put into the matching state, and the
  // selection made from that state must lead back to the same index. A switch that is ignored or
  // swapped with another would land on a different one.
  for (int n = 0; n < MEchotrailPlugin::ProcessBlockSwitches::kCount; ++n) {
    const auto s = MEchotrailPlugin::ProcessBlockSwitches::FromIndex(n);
    const int tap = n % 2;
    v.offsetLines[tap][0].SetCount(s.leftOffset ? 3 : 0);
    v.offsetLines[tap][1].SetCount(s.rightOffset ? 5 : 0);
    // Filters off in the feedback read as 0 whatever the stages say.
    const bool inFeedback = s.highPass || s.lowPass || (n % 3 == 0);
    v.filterInFeedback = inFeedback;
    v.highPassOn = inFeedback ? s.highPass != 0 : true;
    v.lowPassOn = inFeedback ? s.lowPass != 0 : true;
    v.freezeActive[tap] = s.freeze != 0;
    // The routines know two kinds of algorithm, zero and non-zero, so the values 1 to 5 take turns
    // and must all select the same switch.
    const auto selected = MEchotrailPlugin::SelectSwitches(v, tap, s.ramp, s.mode, s.saturation, s.silence,
                                                           s.algorithm ? 1 + n % 5 : 0);
    RecordingKernel::Calls().clear();
    // Null buffers and a count of 0 will do, because the recorder notes the call without touching
    // audio.
    ASSERT_TRUE(d->RunBlock(selected, {}, v, tap, nullptr, nullptr, 0, 0));
    ASSERT_EQ(Recorded().size(), 1u);
    ASSERT_EQ(Recorded()[0].instance, n);
  }
}

TEST(DelaySelection, SteadyDefaultsRunInstanceZeroAndAModeOutOfRangeRunsNothing) {
  Delay d;
  Record(*d.plugin);
  d->tapParameters[0].modeParameter.m_Value.m_Storage.Set(MEchotrailPlugin::kDefault);
  d->AnyChangeNotify();
  Buffers in(2, 64), out(2, 64);
  Block(d, in, out, 64);
  ASSERT_EQ(Recorded().size(), 1u);
  // Instance 0 is the combination with every switch at 0.
  EXPECT_EQ(Recorded()[0].instance, 0);
  EXPECT_EQ(Recorded()[0].offset, 0);
  EXPECT_EQ(Recorded()[0].count, 64);

  d->tapParameters[1].tapPanel.m_Storage.Set(1);
  d->delayModeParameter.m_Value.m_Storage.Set(1);
  d->AnyChangeNotify();
  // The modes run from 0 to 2, so 3 has no routine. Tap 1 is then skipped without a call, and the
  // block still goes on to tap 2.
  d->tapParameters[0].modeParameter.m_Value.m_Storage.Set(3);
  Block(d, in, out, 64);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].tap, 1);
  EXPECT_EQ(Recorded()[0].in, out.get());  // tap 1 still counts as processed
  EXPECT_EQ(Mode(Recorded()[0].instance), MEchotrailPlugin::kClassic);
}

}  // namespace
