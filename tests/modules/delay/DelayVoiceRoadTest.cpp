// The delay module's per-voice road: voice values, sub-blocks of the host's voice step,
// tap lengths, freeze and silence, routing and the kernel calls it makes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DelayRecordingKernel.h"
#include "DelayTestSupport.h"
#include "modules/delay/MEchotrailLineAccess.h"
#include "modulation/MModulationProcessor.h"
#include "support/ResidentPages.h"

namespace {

using namespace delay_test;

// Drives the module one voice block at a time and checks which kernel calls it makes, with which
// values, buffers and offsets. In most tests the kernels are replaced by a recorder that writes no
// audio, so state a real kernel would advance, such as the freeze gain, stays where the test puts
// it. Voiced pairs a module with a separate voice, and its Block empties the recorder before each
// block, so the recorded calls belong to the latest block alone. The impulse and memory tests
// leave the real kernels in place.
const std::vector<KernelCall>& Recorded() { return RecordingKernel::Calls(); }

// A module with one engine voice of its own.
struct Voiced {
  explicit Voiced(int channels = 2, double rate = 48000, bool perVoice = false) : d(channels, rate, perVoice) {
    voice.Setup(*d.plugin);
  }
  // ProcessVoicesBefore comes first, as the step that prepares the block for the voices. The
  // result must be 0 for each block, the empty and negative lengths included.
  void Block(Buffers& in, Buffers& out, int n) {
    RecordingKernel::Calls().clear();
    d->ProcessVoicesBefore(n);
    EXPECT_EQ(d->ProcessVoice(info, &voice, in.get(), out.get(), n, 0), 0);
  }
  MEchotrailPlugin* operator->() { return d.plugin.get(); }
  // Declared ahead of the voice, so the module is built before the voice is set up on it and
  // destroyed after it.
  Delay d;
  MEchotrailPlugin::MVoice voice;
  MVoiceInfo info;
};

TEST(DelayVoiceRoad, DefaultsRunOneCallPerBlockWithValuesSquaredInSinglePrecision) {
  Voiced v;
  Record(*v.d.plugin);
  Buffers in(2, 128, 0.5f), out(2, 128);
  v.Block(in, out, 128);
  ASSERT_EQ(Recorded().size(), 1u);
  const KernelCall& call = Recorded()[0];
  EXPECT_EQ(call.tap, 0);
  // The instance number packs the kernel's switches; 256 means mode 1 with no ramp and the
  // offsets, filters, saturation, freeze and silence all off.
  EXPECT_EQ(call.instance, 256);
  EXPECT_EQ(call.offset, 0);
  EXPECT_EQ(call.count, 128);
  EXPECT_EQ(call.in, in.get());
  EXPECT_EQ(call.out, out.get());
  const float g = static_cast<float>(0.707106781186);
  // The square is taken in float and only then widened, which gives 0.49999997 and not 0.5.
  // Squaring in double would fail this exact comparison.
  EXPECT_EQ(call.state.gainSquared, static_cast<double>(g * g));
  EXPECT_EQ(static_cast<float>(call.state.gainSquared), 0.49999997f);
  EXPECT_EQ(static_cast<float>(call.state.feedbackSquared), 0.16000001f);
  EXPECT_EQ(call.state.panorama, 0);
  EXPECT_EQ(call.state.saturation, 0);
  EXPECT_EQ(call.state.gainSquaredStep + call.state.feedbackSquaredStep + call.state.panoramaStep +
                call.state.saturationStep,
            0);
  // The recorder adds nothing to the output, so what is left is the input passed on by the dry
  // stage.
  EXPECT_EQ(out.data[1][5], 0.5f);  // the dry signal at "Dry" 1
}

TEST(DelayVoiceRoad, AMovingVoicedValueCutsTheBlockIntoVoiceSteps) {
  MAudioPlugin::MInstrumentSettings settings;
  settings.m_VoiceStep = 32;
  struct Case {
    bool perVoice;
    int step;
    std::vector<std::pair<int, int>> pieces;
  } cases[] = {
      {true, 32, {{0, 32}, {32, 32}, {64, 32}, {96, 4}}},
      {false, 32, {{0, 100}}},  // no modulation processors: one value, no ramp
      {true, 0, {}},            // a step below 1 counts as 1
  };
  for (const Case& k : cases) {
    Voiced v(2, 48000, k.perVoice);
    settings.m_VoiceStep = k.step;
    v->m_InstrumentSettings = &settings;
    Record(*v.d.plugin);
    // The second tap's values stand still, which shows that one moving value cuts the block for
    // both taps.
    v->tapParameters[1].tapPanel.m_Storage.Set(1);
    Buffers in(2, 100), out(2, 100);
    // After this block the values are at rest, so the pan is the only thing that moves in the next
    // one.
    v.Block(in, out, 100);  // settles
    Set(v->tapParameters[0].panoramaParameter, 0.5);
    v.Block(in, out, 100);
    std::vector<std::pair<int, int>> pieces = k.pieces;
    // The row with step 0 leaves its list empty; it is filled here with 100 pieces of one sample
    // each.
    if (k.step == 0)
      for (int i = 0; i < 100; ++i) pieces.push_back({i, 1});
    ASSERT_EQ(Recorded().size(), 2 * pieces.size()) << k.perVoice << " " << k.step;
    for (size_t i = 0; i < Recorded().size(); ++i) {
      const KernelCall& call = Recorded()[i];
      // Both taps are called for a piece before the next piece starts, so calls 0 and 1 share
      // piece 0, calls 2 and 3 piece 1.
      const auto& piece = pieces[i / 2];
      EXPECT_EQ(call.tap, static_cast<int>(i % 2));
      EXPECT_EQ(call.offset, piece.first);
      EXPECT_EQ(call.count, piece.second);
      EXPECT_EQ(Ramp(call.instance), k.perVoice ? 1 : 0);
      // The steps stay 0 even while the pan moves, so the movement is not passed as a linear step.
      EXPECT_EQ(call.state.panoramaStep, 0);
      EXPECT_EQ(call.state.gainSquaredStep, 0);
      // The state carries the value at the start of the piece: on the way from 0 to 0.5 over 100
      // samples, the piece at offset 64 starts at 0.32. Without modulation processors the new
      // value applies at once.
      const double expected = call.tap == 0 ? (k.perVoice ? 0.5 * piece.first / 100 : 0.5) : 0.0;
      EXPECT_NEAR(call.state.panorama, expected, 1e-6) << piece.first;
    }
  }
  MAudioPlugin::DefaultInstrumentSettings.m_VoiceStep = 16;
}

TEST(DelayVoiceRoad, TapLengthTruncatesTheDelayTimeOrTakesHalfTheSyncedNote) {
  Voiced v(2, 48000);
  Record(*v.d.plugin);
  Buffers in(2, 16), out(2, 16);
  // 0.01239 * 48000 = 594.72 is cut to 594. With sync on, a beat at 150 bpm is 19200 samples and
  // half of it 9600, whatever the delay time says. Zero and NaN both end at the shortest length,
  // 1.
  struct Case {
    double delay;
    bool sync;
    int expected;
  } cases[] = {
      {0.01239, false, 594},
      {0.5, true, 9600},  // 150 bpm, "Length" item 9
      {3.0, true, 9600},
      {0.0, false, 1},
      {std::numeric_limits<double>::quiet_NaN(), false, 1},
      {1e30, false, -1},  // the longest line at this rate
  };
  for (const Case& k : cases) {
    v->tapParameters[0].delayParameter.SetProcessing(k.delay);
    v->hostSync[0].m_Enabled.m_Storage.Set(k.sync ? 1 : 0);
    v->hostSync[0].m_Length.m_Value.m_Storage.Set(9);
    v->m_MIDIState.m_Tempo = 150;
    v->AnyChangeNotify();
    v.Block(in, out, 16);
    // The longest line is known only once the module is set up, so the table marks it with -1.
    const int expected = k.expected < 0 ? v->GetLongestLine() : k.expected;
    EXPECT_EQ(v.voice.mainLines[0][0].GetRequestedDelay(), expected) << k.delay << " " << k.sync;
  }
}

TEST(DelayVoiceRoad, FreezeStaysOnThroughItsFadeOut) {
  Voiced v(2, 44100);
  Record(*v.d.plugin);
  auto& freeze = v->tapParameters[0].freezeParameter;
  Buffers in(2, 32), out(2, 32);
  freeze.m_Storage.Set(1);
  v.Block(in, out, 32);
  EXPECT_EQ(Freeze(Recorded().at(0).instance), 1);
  // The gain moves by 100 / rate per sample, so a full fade takes 441 samples at 44100 Hz, or 10
  // ms.
  EXPECT_EQ(v.voice.freezeStep[0], static_cast<float>(100.0 / 44100));
  v.voice.freezeGain[0] = 1.0f;
  freeze.m_Storage.Set(0);
  // The gain is set by hand because the recorder never advances it. As long as some is left, even
  // 1e-9, the freeze kernel must run, or the fade would break off.
  for (float gain : {1.0f, 0.5f, 1e-9f}) {
    v.voice.freezeGain[0] = gain;
    v.Block(in, out, 32);
    EXPECT_EQ(Freeze(Recorded().at(0).instance), 1) << gain;
    EXPECT_EQ(v.voice.freezeStep[0], -static_cast<float>(100.0 / 44100));
  }
  // 1e-11 counts as faded out: the kernel goes back to its form without freeze and the voice's
  // flag is cleared.
  v.voice.freezeGain[0] = 1e-11f;
  v.Block(in, out, 32);
  EXPECT_EQ(Freeze(Recorded().at(0).instance), 0);
  EXPECT_FALSE(v.voice.freezeActive[0]);
}

TEST(DelayVoiceRoad, SilenceFadesOverTenMillisecondsOrTheSubBlock) {
  struct Case {
    double rate;
    int block, length, ring, faded;
  } cases[] = {
      {48000, 1024, 600, 1024, 480},
      {48000, 16, 600, 1024, 16},  // the sub-block is shorter than 10 ms
      {40, 64, 4, 8, 0},           // no fade below 50 Hz: the ring is only cleared
  };
  using Access = MEchotrailLineAccess;
  for (const Case& k : cases) {
    Voiced v(2, k.rate);
    Record(*v.d.plugin);
    v->tapParameters[0].delayParameter.SetProcessing(k.length / k.rate);
    Buffers in(2, k.block), out(2, k.block);
    // The first block gives the line its length and ring; only then can the ring be filled with a
    // known value.
    v.Block(in, out, k.block);
    auto& line = v.voice.mainLines[0][0];
    ASSERT_EQ(Access::RingSize(line), k.ring);
    for (int i = 0; i < k.ring; ++i) Access::Ring(line)[i] = 2.0f;
    // Noted before the silencing block because the fade is laid from the read position, with the
    // oldest sample first.
    const int read = Access::Read(line);
    v->tapParameters[0].silenceParameter.m_Storage.Set(1);
    v.Block(in, out, k.block);
    EXPECT_EQ(Silence(Recorded().at(0).instance), 1);
    for (int j = 0; j < k.ring; ++j) {
      // With 480 faded samples, j = 240 gives 2 * 0.5 = 1, and from j = 480 on the ring is zero.
      // When nothing is faded the first branch is never taken, so there is no division by zero.
      const float expected = j < k.faded ? 2.0f * static_cast<float>(1.0 - static_cast<double>(j) / k.faded) : 0.0f;
      ASSERT_EQ(Access::Ring(line)[(read + j) % k.ring], expected) << k.rate << " " << j;
    }
  }
}

TEST(DelayVoiceRoad, RoutingInputFilterAndModesOutOfRange) {
  Voiced v(2, 48000);
  Record(*v.d.plugin);
  Buffers in(2, 64, 0.25f), out(2, 64);
  // Mode 1 chains the taps: the first active one reads the input, a later one reads the output
  // buffer. With the first tap off, the second takes its place and reads the input.
  v->delayModeParameter.m_Value.m_Storage.Set(1);
  v->tapParameters[1].tapPanel.m_Storage.Set(1);
  v->tapParameters[0].tapPanel.m_Storage.Set(0);
  v.Block(in, out, 64);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].in, in.get());

  v->tapParameters[0].tapPanel.m_Storage.Set(1);
  v.Block(in, out, 64);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[1].in, out.get());

  // Input filter with both stages: both taps read the filtered scratch.
  v->delayModeParameter.m_Value.m_Storage.Set(0);
  Set(v->minFrequencyParameter, 300.0);
  Set(v->maxFrequencyParameter, 3000.0);
  v.Block(in, out, 64);
  ASSERT_EQ(Recorded().size(), 2u);
  for (const KernelCall& call : Recorded()) {
    EXPECT_NE(call.in, in.get());
    // The filtering has already been done ahead of the taps, so neither kernel may filter again.
    EXPECT_EQ(HighPass(call.instance) + LowPass(call.instance), 0);
    EXPECT_NE(call.in[0][63], 0.25f);
  }

  // "Mode" 3: no call for tap 1, which still counts as rendered.
  v->delayModeParameter.m_Value.m_Storage.Set(1);
  // Kernels exist for modes 0 to 2 only. The skipped tap still hands its place on: the next one
  // reads the output, not the input.
  v->tapParameters[0].modeParameter.m_Value.m_Storage.Set(3);
  v.Block(in, out, 64);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].tap, 1);
  EXPECT_EQ(Recorded()[0].in, out.get());
}

TEST(DelayVoiceRoad, AnEmptyBlockEndsAfterTheDryStage) {
  Voiced v;
  Record(*v.d.plugin);
  Buffers in(2, 4), out(2, 4);
  for (int n : {0, -3}) {
    v.Block(in, out, n);
    EXPECT_TRUE(Recorded().empty());
  }
}

TEST(DelayVoiceRoad, RealKernelsEchoAnImpulse) {
  Voiced v(1, 48000);
  v->tapParameters[0].modeParameter.m_Value.m_Storage.Set(MEchotrailPlugin::kDefault);
  std::vector<float> result;
  // 160 blocks of 64 give 10240 samples, enough for the echoes at 4800 and 9600 and short of the
  // third at 14400.
  for (int b = 0; b < 160; ++b) {
    Buffers in(1, 64), out(1, 64);
    if (b == 0) in.data[0][0] = 1.0f;
    v.Block(in, out, 64);
    result.insert(result.end(), out.data[0].begin(), out.data[0].end());
  }
  for (size_t i = 0; i < result.size(); ++i) {
    // The default 0.1 seconds are 4800 samples. The first echo is the squared gain times the
    // squared feedback, 0.5 * 0.16 = 0.08, and the next is 0.08 * 0.16 = 0.0128.
    const float expected = i == 0 ? 1.0f : i == 4800 ? 0.08f : i == 9600 ? 0.0128f : 0.0f;
    ASSERT_NEAR(result[i], expected, 1e-7) << i;
  }

  // With the tap off only the dry stage is left, which scales the input by the square of "Dry".
  v->tapParameters[0].tapPanel.m_Storage.Set(0);
  Set(v->dryParameter, 0.3);
  Buffers in(1, 64), out(1, 64);
  for (int i = 0; i < 64; ++i) in.data[0][static_cast<size_t>(i)] = 0.01f * static_cast<float>(i) - 0.2f;
  v.Block(in, out, 64);
  // Read back from the parameter and not taken as 0.3, since the trip through the ratio may change
  // the last bits and the comparison is exact.
  const float k = static_cast<float>(v->dryParameter.GetProcessing() * v->dryParameter.GetProcessing());
  for (int i = 0; i < 64; ++i) ASSERT_EQ(out.data[0][static_cast<size_t>(i)], in.data[0][static_cast<size_t>(i)] * k);
}

TEST(DelayVoiceRoad, BlocksLongerThanTheScratchRenderInPieces) {
  Voiced v;
  Record(*v.d.plugin);
  // Two full scratch lengths and 10 samples more, so three pieces are due and the last holds 10.
  const int n = v->m_MaxBlockSize * 2 + 10;
  Buffers in(2, n), out(2, n);
  v.Block(in, out, n);
  ASSERT_EQ(Recorded().size(), 3u);
  EXPECT_EQ(Recorded()[2].count, 10);
  EXPECT_EQ(Recorded()[2].out[0], out.data[0].data() + 2 * v->m_MaxBlockSize);
}

// The voice road's per-sample values take memory only once that road ramps a value: set-up
// sizes them for the largest block without writing them, and the block road never touches
// them.
TEST(DelayVoiceRoad, ItsValuesTakeMemoryOnlyOnceTheRoadRampsOne) {
  MAudioPlugin::MInstrumentSettings settings;
  settings.m_VoiceStep = 32;
  Voiced v(2, 48000, true);
  v->m_InstrumentSettings = &settings;
  const float* begin = static_cast<const float*>(v->GetVoiceValueRoom());
  ASSERT_NE(begin, nullptr);
  const float* end = begin + v->GetVoiceValueBytes() / static_cast<long long>(sizeof(float));
  // Rounded down to whole pages; at least 8 are asked for, so that an untouched room is a
  // meaningful result.
  const int pages = static_cast<int>(v->GetVoiceValueBytes() / sysconf(_SC_PAGESIZE));
  ASSERT_GE(pages, 8);
  Buffers in(2, 256, 0.25f), out(2, 256);
  // Four blocks on the block road and one on the voice road with all values at rest: neither may
  // write to the room.
  for (int b = 0; b < 4; ++b) v->ProcessBasicPlugin(in.get(), out.get(), 256);
  v.Block(in, out, 256);
  EXPECT_EQ(ResidentPages(begin, end), 0) << "of " << pages;
  // The per-voice flag is on, so the moved pan is ramped across the next block and its per-sample
  // values have to be written.
  Set(v->tapParameters[0].panoramaParameter, 0.5);
  v.Block(in, out, 256);
  EXPECT_GT(ResidentPages(begin, end), 0);
}

}  // namespace
