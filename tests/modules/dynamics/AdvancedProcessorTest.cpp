// The multi-channel dynamics processor: look-ahead against the undelayed detector, the off
// switch, channel linking, side-chain input, silent blocks and listening to the detector.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/MModule.h"
#include "modules/dynamics/MDynamicsProcessorAdvanced.h"

namespace {

using Processor = MDynamicsProcessorAdvanced;

// A compressor (threshold 0.1, ratio 4) whose gain depends on the level.
Processor::Settings Compressor() {
  Processor::Settings settings;
  settings.sampleRate = 48000;
  settings.shapeMode = Processor::MShapeProcessor::Mode::Linear;
  Processor::ItemSettings item{0.1, 4, 0, 96, true};
  Processor::CreateShape(&item, 1, nullptr, settings.shape, 0.0, 1);
  return settings;
}

// Holds one processor with a state for each channel. The pointer list refers to elements of the
// states vector, so that vector must not be resized, and a copied fixture would still point into
// the original.
struct Fixture {
  MModule module;
  Processor processor;
  std::vector<Processor::State> states;
  std::vector<Processor::State*> pointers;

  // Without preprocessor the owner never calls Create: the processor has none.
  explicit Fixture(int channels, int lookAhead = 0, double link = 1.0, bool follower = true,
                   Processor::Settings settings = Compressor(), bool preprocessor = true)
      : states(channels) {
    if (preprocessor) processor.Create(module);
    processor.Reset(48000);
    processor.m_LookAhead = lookAhead;
    processor.m_Link = link;
    processor.m_FollowerOn = follower;
    processor.m_LevelReport = processor.m_GainReport = true;
    // The fields above must be set before this call, because initialising works out values such as
    // m_LookAheadActive from them. Tests that change a field afterwards call Setup again before
    // they run samples.
    Setup(settings);
    for (Processor::State& s : states) {
      processor.ResetState(s);
      processor.InitializeState(s);
      pointers.push_back(&s);
    }
  }
  void Setup(Processor::Settings& settings) {
    processor.Initialize(settings);
    for (Processor::State& s : states) processor.InitializeState(s);
  }
  // Blocks of 64 over whole channels, in place when out is in.
  void Run(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, char gainOnly = 0,
           std::vector<std::vector<float>>* sideChain = nullptr) {
    // The channel count and length come from the input, so it needs at least one channel, and each
    // channel of the input, output and side chain must be at least as long as the first input
    // channel.
    const int channels = static_cast<int>(in.size());
    const int n = static_cast<int>(in[0].size());
    for (int at = 0; at < n; at += 64) {
      std::vector<float*> i(channels), o(channels), s(channels);
      for (int c = 0; c < channels; ++c) {
        i[c] = in[c].data() + at;
        o[c] = out[c].data() + at;
        s[c] = sideChain ? (*sideChain)[c].data() + at : nullptr;
      }
      // An absent side chain is passed as a null list, not as a list of null pointers. The states
      // carry over from block to block and from one Run to the next.
      processor.ProcessChannels(i.data(), o.data(), sideChain ? s.data() : nullptr, std::min(64, n - at), channels,
                                pointers.data(), gainOnly);
    }
  }
};

// Gives the same noise for the same seed; the unsigned arithmetic wraps by definition. Stretches
// of 100 samples go quiet, loud, quiet, so samples 100 to 199 and 400 to 499 are loud. The shift
// leaves 24 bits, which fit an int, and the noise runs from -1 to 0.999. Loud stretches therefore
// reach 0.9, well above the compressor's threshold of 0.1, and the others stay within 0.05, below
// it.
std::vector<float> Burst(int n, unsigned seed) {
  std::vector<float> samples(n);
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float noise = static_cast<float>(static_cast<int>(seed >> 8) % 2000 - 1000) / 1000.0f;
    samples[i] = noise * (i / 100 % 3 == 1 ? 0.9f : 0.05f);
  }
  return samples;
}

// A processor that was never created has no pre-processor: it keeps no state for one and
// sounds as one with the pre-processor's defaults (which change nothing), also listening,
// with a look-ahead, on the side chain and in gain-only blocks.
TEST(AdvancedDynamicsProcessor, WithoutPreprocessorTheDetectorHearsItsInputAsItIs) {
  const int n = 1024;
  for (const bool listen : {false, true})
    for (const char gainOnly : {char(0), char(1)}) {
      SCOPED_TRACE(testing::Message() << "listen " << listen << " gain only " << int(gainOnly));
      Fixture with(2, 32, 0.5), without(2, 32, 0.5, true, Compressor(), false);
      ASSERT_EQ(without.processor.m_Preprocessor, nullptr);
      EXPECT_EQ(without.states[0].preprocessor.equalizer, nullptr);
      EXPECT_NE(with.states[0].preprocessor.equalizer, nullptr);
      std::vector<std::vector<float>> in = {Burst(n, 1), Burst(n, 2)}, side = {Burst(n, 3), Burst(n, 4)};
      std::vector<std::vector<float>> a(2, std::vector<float>(n)), b(2, std::vector<float>(n));
      for (Fixture* f : {&with, &without}) {
        f->processor.m_Listen = listen;
        f->processor.m_SideChainInput = true;
        Processor::Settings settings = Compressor();
        // The side-chain and listen switches were changed after construction, so the processor is
        // initialised again before it runs.
        f->Setup(settings);
      }
      with.Run(in, a, gainOnly, &side);
      without.Run(in, b, gainOnly, &side);
      // The comparison is exact: the default pre-processor may not add even a rounding difference.
      EXPECT_EQ(a, b);
    }
}

TEST(AdvancedDynamicsProcessor, LookAheadDelaysTheAudioNotTheDetector) {
  const int n = 1024, d = 64;
  std::vector<std::vector<float>> in = {Burst(n, 1), Burst(n, 2)};

  Fixture plain(2);
  std::vector<std::vector<float>> gains(2, std::vector<float>(n));
  // In gain-only mode the output receives the gain of each sample instead of audio, which gives
  // the undelayed reference for the look-ahead below.
  plain.Run(in, gains, 1);

  Fixture ahead(2, d);
  EXPECT_TRUE(ahead.processor.m_LookAheadActive);
  std::vector<std::vector<float>> buffers = in;  // in place
  ahead.Run(buffers, buffers);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < n; ++i) {
      // Output sample 100 is input sample 36 times gain 100. The gain thus reacts to the burst at
      // sample 100 while the burst itself leaves at 164. The first 64 outputs are silence from the
      // empty delay.
      const float delayed = i >= d ? in[c][i - d] : 0.0f;
      ASSERT_NEAR(buffers[c][i], delayed * gains[c][i], 1e-6) << c << " " << i;
    }
  bool compressed = false;
  // Without a clear gain reduction somewhere, the comparison above would also pass for a processor
  // that merely delays.
  for (int i = 0; i < n; ++i) compressed |= gains[0][i] < 0.5f;
  EXPECT_TRUE(compressed);

  // Gains only: written at once, without delay.
  Fixture gainsAhead(2, d);
  std::vector<std::vector<float>> written(2, std::vector<float>(n));
  gainsAhead.Run(in, written, 1);
  EXPECT_EQ(written, gains);
}

TEST(AdvancedDynamicsProcessor, OffGivesTheConstantBlendGain) {
  Processor::Settings settings = Compressor();
  settings.outputGain = 2;
  Fixture f(2, 64, 1.0, true, settings);
  f.processor.m_Off = true;
  // The second set-up makes the off switch end the look-ahead. With it still active the output
  // would lag by 64 samples and not match the input at the same index.
  f.Setup(settings);
  EXPECT_FALSE(f.processor.m_LookAheadActive);
  std::vector<std::vector<float>> in = {Burst(128, 1), Burst(128, 2)};
  std::vector<std::vector<float>> out(2, std::vector<float>(128));
  f.Run(in, out);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 128; ++i) EXPECT_FLOAT_EQ(out[c][i], in[c][i] * 2) << c << " " << i;
  f.Run(in, out, 1);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 128; ++i) EXPECT_EQ(out[c][i], 2.0f);
  EXPECT_EQ(f.processor.m_ReportChannels, 1);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(f.states[0].levelReport[i], 0.0f);
    // The reported gain stays at 1 although the samples are multiplied by 2, so the output gain is
    // not part of the report.
    EXPECT_EQ(f.states[0].gainReport[i], 1.0f);
  }
  // No channels or no samples: nothing, not even the reports of a missing first state.
  f.processor.ProcessChannels(nullptr, nullptr, nullptr, 64, 0, nullptr, 0);
  // All pointers are null here and in the calls around it, so touching a buffer or a state before
  // checking the counts would crash.
  f.processor.ProcessChannels(nullptr, nullptr, nullptr, 0, 2, nullptr, 0);
  f.processor.ProcessChannelsSilence(64, 0, nullptr);
  f.processor.m_Off = false;
  f.processor.ProcessChannels(nullptr, nullptr, nullptr, 64, 0, nullptr, 0);
  f.processor.ProcessChannelsSilence(0, 2, nullptr);
}

TEST(AdvancedDynamicsProcessor, LinkSharesOneGainFromTheCombinedDetector) {
  const int n = 512;
  std::vector<float> loud = Burst(n, 1), quiet(n);
  // The second channel is the first at a tenth of the level and rotated by 37 samples, so the two
  // differ in both level and timing. It peaks at about 0.09, just under the threshold, and equal
  // gains cannot come from equal signals.
  for (int i = 0; i < n; ++i) quiet[i] = loud[(i + 37) % n] * 0.1f;
  for (bool follower : {true, false}) {
    std::vector<float> a = loud, b = quiet;
    if (!follower)  // levels: positive values
      for (int i = 0; i < n; ++i) a[i] = std::fabs(a[i]), b[i] = std::fabs(b[i]);
    std::vector<std::vector<float>> in = {a, b};

    // Link 0: each channel as if it were alone.
    Fixture unlinked(2, 0, 0.0, follower);
    std::vector<std::vector<float>> gains(2, std::vector<float>(n));
    unlinked.Run(in, gains, 1);
    EXPECT_EQ(unlinked.processor.m_ReportChannels, 2);
    for (int c = 0; c < 2; ++c) {
      Fixture alone(1, 0, 0.0, follower);
      std::vector<std::vector<float>> one = {in[c]}, g(1, std::vector<float>(n));
      alone.Run(one, g, 1);
      EXPECT_EQ(gains[c], g[0]) << follower << " " << c;
    }

    // Link 1: one gain, from the mean of the squares or of the levels.
    Fixture linked(2, 0, 1.0, follower);
    linked.Run(in, gains, 1);
    EXPECT_EQ(gains[0], gains[1]);
    std::vector<float> mix(n);
    // With the follower on the powers are averaged, otherwise the levels. For 0.8 and 0.06 that is
    // sqrt((0.64 + 0.0036) / 2), about 0.567, against 0.43, so mixing up the two rules shows
    // clearly.
    for (int i = 0; i < n; ++i)
      mix[i] = follower ? std::sqrt((a[i] * a[i] + b[i] * b[i]) / 2) : (a[i] + b[i]) / 2;
    Fixture alone(1, 0, 0.0, follower);
    std::vector<std::vector<float>> one = {mix}, g(1, std::vector<float>(n));
    alone.Run(one, g, 1);
    // The mix is rounded to float before the single channel sees it, so the gains agree closely
    // but not bit for bit.
    for (int i = 0; i < n; ++i) ASSERT_NEAR(gains[0][i], g[0][i], 1e-4) << follower << " " << i;
  }
}

TEST(AdvancedDynamicsProcessor, SideChainInputFeedsTheDetector) {
  const int n = 256;
  std::vector<std::vector<float>> in = {Burst(n, 1)}, out(1, std::vector<float>(n));
  std::vector<std::vector<float>> silent(1, std::vector<float>(n, 0.0f));
  Fixture f(1);
  f.processor.m_SideChainInput = true;
  Processor::Settings settings = Compressor();
  f.Setup(settings);
  f.Run(in, out, 0, &silent);
  EXPECT_EQ(out, in);  // a silent side chain leaves the loud input alone
  f.Run(silent, out, 0, &in);
  EXPECT_EQ(out, silent);
  // Silence times any gain is silence, so the run above cannot show what the detector did. The
  // gain-only run makes it visible.
  f.Run(silent, out, 1, &in);
  float smallest = 1;
  for (float g : out[0]) smallest = std::min(smallest, g);
  EXPECT_LT(smallest, 0.5f);  // the side chain's bursts set the gains
}

TEST(AdvancedDynamicsProcessor, SilentBlockAdvancesTheLinkedStatesOnly) {
  for (double link : {1.0, 0.0}) {
    Fixture f(2, 0, link);
    std::vector<std::vector<float>> in(2, std::vector<float>(128, 0.8f)), out(2, std::vector<float>(128));
    f.Run(in, out);
    // Both levels are taken after loud input, so a state that advances through silence must fall
    // below its value here.
    const double first = f.states[0].level, second = f.states[1].level;
    f.processor.ProcessChannelsSilence(64, 2, f.pointers.data());
    EXPECT_LT(f.states[0].level, first) << link;
    if (link == 1.0) {
      // With full linking the first state serves all channels, and the second has to stay exactly
      // as it was.
      EXPECT_EQ(f.states[1].level, second);
      EXPECT_EQ(f.processor.m_ReportChannels, 1);
    } else {
      EXPECT_LT(f.states[1].level, second);
      EXPECT_EQ(f.processor.m_ReportChannels, 2);
    }
  }
}

TEST(AdvancedDynamicsProcessor, SilentBlockClearsActivePreprocessingMemories) {
  Fixture f(1);
  f.processor.m_Preprocessor->EnabledSideChain = true;
  f.processor.m_Preprocessor->SideChainMinF = 500;
  Processor::Settings settings = Compressor();
  f.Setup(settings);
  std::vector<std::vector<float>> in = {Burst(128, 4)}, out(1, std::vector<float>(128));
  f.Run(in, out);
  // The high-pass must have run and kept a sample, or finding 0 after the silent block would prove
  // nothing.
  EXPECT_NE(f.states[0].preprocessor.highPass.x1, 0.0);
  f.processor.ProcessChannelsSilence(64, 1, f.pointers.data());
  EXPECT_EQ(f.states[0].preprocessor.highPass.x1, 0.0);
}

TEST(AdvancedDynamicsProcessor, ListenSendsTheDetectorToTheOutputs) {
  const int n = 512;
  std::vector<std::vector<float>> in = {Burst(n, 1), Burst(n, 2)};
  // Listening replaces the output with the detector signal when the side-chain switch is on. With
  // the switch off the processor still puts out its normal delayed audio.
  for (bool filterSwitch : {true, false}) {
    Fixture f(2, 32);
    Processor& p = f.processor;
    p.m_Listen = true;
    p.m_Preprocessor->ThreePhaseFiltering = true;  // skipped while listening
    p.m_Preprocessor->EnabledSideChain = filterSwitch;
    p.m_Preprocessor->SideChainMinF = 2000;
    Processor::Settings settings = Compressor();
    f.Setup(settings);
    std::vector<std::vector<float>> out(2, std::vector<float>(n));
    f.Run(in, out);

    // The same pre-processing on its own, without the envelope.
    MModule module;
    MDynamicsProcessorPreprocessor pre(module);
    pre.EnabledSideChain = filterSwitch;
    // Three-phase filtering is left at its default here although the processor under test has it
    // on. The match below therefore also shows that listening leaves that stage out.
    pre.SideChainMinF = 2000;
    pre.Reset(48000);
    for (int c = 0; c < 2; ++c) {
      // Each channel starts from a fresh state, as in the processor, so no filter memory passes
      // from one channel to the other.
      MDynamicsProcessorPreprocessor::State state;
      std::vector<float> detector(n);
      pre.ProcessSamples(state, in[c].data(), detector.data(), n, 0);
      if (filterSwitch) {
        for (int i = 0; i < n; ++i) ASSERT_NEAR(out[c][i], detector[i], 1e-6) << c << " " << i;
      } else {
        EXPECT_NE(out[c], detector);
        // Sample 10 lies inside the look-ahead of 32, where the delayed audio has not arrived yet.
        EXPECT_EQ(out[c][10], 0.0f);  // delayed audio, not the detector
      }
    }
  }
}

}  // namespace
