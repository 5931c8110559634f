/*
 * Sines, silence and out-of-range values are run through the frequency shifter, and the results
 * are checked by fitting sines at the expected frequencies or by reading the module's filters,
 * delay lines and counters. Most tests drive the module's own path through Shifter, where a set
 * value takes effect with the next processed block. A second group attaches a modulation manager
 * and renders through a voice record instead, calling ProcessVoicesBefore ahead of each
 * ProcessVoice, and compares this with the own path or a freshly set up module. Further tests
 * cover storing, the parameter list, the factories and the multiband version, whose bands are
 * shifters themselves.
 */
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "FreqshiftTestUtil.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "modules/freqshift/MHertzslideMBPlugin.h"
#include "modules/freqshift/MHertzslidePlugin.h"
#include "support/ResidentPages.h"
#include "support/ScriptedModulation.h"

using namespace freqshift_test;

namespace {

// A module initialised and set up at rate with the given channels, processed the way the
// engine does: a pending change notification first, then the block.
struct Shifter {
  // Rate, channels and block size go in between InitializePlugin and Setup, because Setup sizes
  // the module from them. Changing them later needs another Setup, as the test with fewer channels
  // does.
  Shifter(double rate, int channels, int maxBlock = 512) {
    MPluginCreateParams params;
    plugin = std::make_unique<MHertzslidePlugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = rate;
    plugin->m_FullChannels = channels;
    plugin->m_ChannelMode = channels > 2 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    plugin->m_PreferredMaxBlockSize = maxBlock;
    plugin->Setup();
  }
  ~Shifter() { plugin->DestroyPlugin(); }

  // Takes the value in the parameter's own unit and converts it to the ratio that
  // SetParameterProcessing expects. Nothing is recalculated here: the change stays pending until
  // Block takes it, so a test must run at least one block before it reads derived state.
  template <class P>
  void Set(P& parameter, double value) {
    parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
  }
  void Block(float** in, float** out, int n) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, n);
  }
  // Runs whole signals (one vector per channel) through in blocks of `block`; in place
  // when out is null.
  std::vector<std::vector<float>> Run(std::vector<std::vector<float>> in, int block = 256, bool inPlace = false) {
    // The output starts as a copy of the input, so with inPlace set the read and write pointers
    // address the same buffer, already filled with the signal. The length comes from channel 0, so
    // there must be at least one channel and the others must be as long.
    std::vector<std::vector<float>> out = in;
    const size_t n = in[0].size();
    std::vector<float*> ip(in.size()), op(in.size());
    for (size_t p = 0; p < n; p += static_cast<size_t>(block)) {
      // The last block is cut to what is left: 1000 samples in blocks of 256 run as 256, 256, 256
      // and 232.
      const int len = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), n - p));
      for (size_t c = 0; c < in.size(); ++c) {
        ip[c] = (inPlace ? out[c].data() : in[c].data()) + p;
        op[c] = out[c].data() + p;
      }
      Block(ip.data(), op.data(), len);
    }
    return out;
  }
  std::unique_ptr<MHertzslidePlugin> plugin;
};

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

double DB(double ratio) { return 20 * std::log10(ratio); }

TEST(FrequencyShifter, ShiftsDownByTwoHundredHertzWithTheImageFarBelow) {
  Shifter s(44100, 1);
  // The shift follows a cube law, hertz = 10000 x value^3, with the sign kept. The cube of
  // -cbrt(0.02) is -0.02, which gives -200 Hz and moves 1000 Hz to 800 Hz.
  s.Set(s.plugin->m_Shift, -std::cbrt(0.02));
  const auto out = s.Run({Sine(1000, 44100, 44100 * 3, 0.5)});
  // The fit begins one second in, after the filters have settled and the start-up ramps are over.
  const Fit wanted = FitSine(out[0], 44100, 800, 44100);
  const Fit image = FitSine(out[0], 44100, 1200, 44100);
  const Fit input = FitSine(out[0], 44100, 1000, 44100);
  EXPECT_NEAR(DB(wanted.amplitude / 0.5), 0.0, 0.1);
  EXPECT_LT(DB(image.amplitude / 0.5), -38.0);
  // The image is bounded from both sides. A quadrature error of e degrees leaves an image of about
  // tan(e / 2), so -38 dB stands for roughly 1.4 degrees and -50 dB for 0.4; a much cleaner result
  // would also mean that the phase design has changed.
  EXPECT_GT(DB(image.amplitude / 0.5), -50.0);
  EXPECT_LT(DB(input.amplitude / 0.5), -60.0);
}

TEST(FrequencyShifter, WidthScalesTheShiftOfEachFurtherChannel) {
  struct Case {
    // The second channel is shifted by shift x width. With +200 Hz, a width of -1 gives -200 Hz
    // and 800 Hz, 2 gives +400 Hz and 1400 Hz, and 1 gives the same 1200 Hz as the first channel,
    // which ignores the width.
    double width;
    double left, right;
  } cases[] = {{-1.0, 1200, 800}, {2.0, 1200, 1400}, {1.0, 1200, 1200}};
  for (const Case& c : cases) {
    Shifter s(44100, 2);
    s.Set(s.plugin->m_Shift, std::cbrt(0.02));
    s.Set(s.plugin->m_Width, c.width);
    const auto in = Sine(1000, 44100, 44100 * 3, 0.5);
    const auto out = s.Run({in, in});
    EXPECT_NEAR(FitSine(out[0], 44100, c.left, 44100).amplitude, 0.5, 0.01) << c.width;
    EXPECT_NEAR(FitSine(out[1], 44100, c.right, 44100).amplitude, 0.5, 0.01) << c.width;
    if (c.width == 1.0) {
      // Identical carriers: identical channels.
      for (size_t i = 0; i < out[0].size(); i += 97) ASSERT_EQ(out[0][i], out[1][i]);
    }
  }
}

TEST(FrequencyShifter, PreFilterFollowsTheShift) {
  Shifter s(48000, 1);
  auto check = [&](double hertz, double highPass, double lowPass) {
    s.Set(s.plugin->m_Shift, hertz < 0 ? -std::cbrt(-hertz / 10000) : std::cbrt(hertz / 10000));
    float x[16] = {}, *p = x;
    // One short silent block carries the new shift into the voice's filters; read before it, they
    // would still hold the previous design.
    s.Block(&p, &p, 16);
    // The expected coefficients come from filters designed directly at the wanted cut-offs, so a
    // wrong frequency shows up without measuring any audio.
    MFilterSVF hp, lp;
    hp.Initialize(MFilterSVFType::HighPass, 0, highPass, 48000, 0.7);
    lp.Initialize(MFilterSVFType::LowPass, 0, lowPass, 48000, 0.7);
    const MFilterSVF& h = s.plugin->ownVoice.preHighPass[0];
    const MFilterSVF& l = s.plugin->ownVoice.preLowPass[0];
    EXPECT_NEAR(h.a1, hp.a1, 1e-9) << hertz;
    EXPECT_NEAR(h.a2, hp.a2, 1e-9) << hertz;
    EXPECT_NEAR(h.m2, hp.m2, 1e-9) << hertz;
    EXPECT_NEAR(l.a1, lp.a1, 1e-9) << hertz;
    EXPECT_NEAR(l.a2, lp.a2, 1e-9) << hertz;
    EXPECT_NEAR(l.a3, lp.a3, 1e-9) << hertz;
  };
  // Shifting up by 2000 Hz needs the low-pass at 24000 - 2000 = 22000 Hz, or content would pass
  // half the rate and fold back; the high-pass is practically off. Shifting down by 2000 Hz needs
  // the high-pass at 2000 Hz, or content would cross 0 Hz; the low-pass then rests at 0.499 x
  // 48000 = 23952 Hz.
  check(2000, 1e-10, 22000);
  check(-2000, 2000, 23952);
  // At or above half the rate the low-pass stays at 1e-10 Hz instead of a negative cut-off.
  EXPECT_DOUBLE_EQ(MHertzslidePlugin::PreLowPassFrequency(24000, 48000), 1e-10);
  EXPECT_DOUBLE_EQ(MHertzslidePlugin::PreLowPassFrequency(40000, 48000), 1e-10);
  // A downward shift of 40000 Hz would ask for a high-pass at 40000 Hz, so the cut-off is held
  // just under half the rate, where the filter can still be designed.
  EXPECT_DOUBLE_EQ(MHertzslidePlugin::PreHighPassFrequency(-40000, 48000), 0.499 * 48000);
}

TEST(FrequencyShifter, ThirdChannelBeyondHalfTheRateStaysFinite) {
  // 10 kHz, width 200 %: the third channel is shifted by 40 kHz at 48 kHz.
  Shifter s(48000, 3);
  s.Set(s.plugin->m_Shift, 1.0);
  s.Set(s.plugin->m_Width, 2.0);
  const auto in = Sine(3000, 48000, 48000, 0.5);
  const auto out = s.Run({in, in, in});
  // The limit of 10 is twenty times the input's amplitude: it catches a filter that runs away, not
  // a level that is slightly off.
  for (float v : out[2]) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 10);
}

TEST(FrequencyShifter, LineLengthsFollowDelayAndSynchronisation) {
  {
    Shifter s(44100, 2);
    EXPECT_EQ(s.plugin->GetSilenceDetectionSamples(), 1);
    s.Set(s.plugin->m_Delay, 0.25);
    // The contents do not matter here. The 64 silent samples are needed because the new delay
    // reaches the lines with a block: 0.25 s x 44100 = 11025 samples.
    s.Run({std::vector<float>(64), std::vector<float>(64)});
    EXPECT_EQ(s.plugin->GetSilenceDetectionSamples(), 11025);
    EXPECT_EQ(s.plugin->ownVoice.feedbackLines[1].GetCount(), 11025);
    s.Set(s.plugin->m_Delay, 0.0);
    s.Run({std::vector<float>(64), std::vector<float>(64)});
    // A delay of 0 still leaves a line of one sample, the shortest possible feedback path.
    EXPECT_EQ(s.plugin->GetSilenceDetectionSamples(), 1);
  }
  {
    Shifter s(48000, 1);
    MAudioPluginHostSync& sync = s.plugin->hostSync;
    sync.m_Enabled.SetParameterEdited(1.0);
    ASSERT_TRUE(sync.IsEnabled());
    // Without a tempo right after set-up: 10 ms.
    s.Run({std::vector<float>(64)});
    EXPECT_EQ(s.plugin->GetSilenceDetectionSamples(), 480);
    sync.m_Length.m_Value.m_Storage.Set(9);
    sync.Update();
    s.plugin->m_MIDIState.m_Tempo = 90;
    s.Run({std::vector<float>(64)});
    // At a tempo of 90 a beat lasts 60 / 90 s, which is 32000 samples at 48 kHz, so 16000 samples
    // are half a beat.
    EXPECT_EQ(s.plugin->GetSilenceDetectionSamples(), 16000);
    // The tempo goes away: the length stays.
    s.plugin->m_MIDIState.m_Tempo = -1;
    s.Run({std::vector<float>(64)});
    EXPECT_EQ(s.plugin->GetSilenceDetectionSamples(), 16000);
  }
}

// "Delay" reaches every length of the rings' room from the audio thread: the set-up backs
// the whole room, so that no length change there waits for the system's pages.
TEST(FrequencyShifter, LineRoomIsBackedAtSetUp) {
  Shifter s(48000, 2);
  const MEchotrail<float>& line = s.plugin->ownVoice.feedbackLines[1];
  ASSERT_GE(line.GetRoom(), 48000);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // The range starts 1024 samples in, so that pages touched by the one-sample default line do not
  // count as backed by the set-up.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(line.GetData() + 1024), end = reinterpret_cast<uintptr_t>(line.GetData() + 48000);
  // The start is rounded up and the end down, which leaves whole pages inside the range. With
  // pages of 4096 bytes, 46976 floats are 187904 bytes and hold 44 or 45 of them.
  const int whole = static_cast<int>(end / page - (begin + page - 1) / page);
  ASSERT_GT(whole, 40);
  EXPECT_EQ(ResidentPages(line.GetData() + 1024, line.GetData() + 48000), whole);
  // A length clears what it reads: the delayed feedback of silence is silence.
  s.Set(s.plugin->m_Delay, 0.25);
  s.Set(s.plugin->m_Feedback, 0.9);
  // A line of 0.25 s has 12000 entries, so 12288 samples read all of them once and begin again. A
  // leftover value anywhere in the ring would be heard in one of the channels.
  const auto out = s.Run({std::vector<float>(12288), std::vector<float>(12288)});
  for (const auto& channel : out)
    for (float v : channel) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(line.GetCount(), 12000);
}

// The voice path's per-sample values are sized at set-up without being written: the own
// path never touches them, so a shifter without engine voices keeps them out of memory.
TEST(FrequencyShifter, VoiceValuesAreSizedWithoutBeingWritten) {
  Shifter s(48000, 2, 2048);
  const float* begin = static_cast<const float*>(s.plugin->GetVoiceValueRoom());
  ASSERT_NE(begin, nullptr);
  // "Dry/Wet", "Shift", "Width" as doubles and "Feedback", "Delay" as floats, per sample.
  ASSERT_GE(s.plugin->GetVoiceValueBytes(), 2048 * (3 * 8 + 2 * 4));
  s.Set(s.plugin->m_Feedback, 0.5);
  s.Run({Sine(900, 48000, 8192), Sine(700, 48000, 8192)}, 2048);
  const float* end = begin + s.plugin->GetVoiceValueBytes() / static_cast<long long>(sizeof(float));
  // The room spans at least 65536 bytes, which is 16 pages of 4096 bytes. A single write to a
  // whole page of it, by the set-up or by the own path, would make the count non-zero.
  EXPECT_EQ(ResidentPages(begin, end), 0);
}

TEST(FrequencyShifter, FeedbackCutsBlocksIntoLineLengths) {
  Shifter s(48000, 1);
  std::vector<float> in = Sine(700, 48000, 512);
  // Feedback is still 0 here, so no sample of the block depends on an earlier one through the
  // line, and 512 samples run in one piece although the line is one sample long.
  s.Run({in}, 512);
  EXPECT_EQ(s.plugin->m_LastSubBlocks, 1);

  // A 1-sample line with feedback: every sample is its own sub-block, and a block renders
  // as the same samples one by one would.
  Shifter a(48000, 1), b(48000, 1);
  for (Shifter* x : {&a, &b}) {
    x->Set(x->plugin->m_Delay, 0.0);
    x->Set(x->plugin->m_Feedback, 0.5);
    x->Set(x->plugin->m_Shift, 0.3);
    // This run uses up the feedback ramp from 0 to 0.5. Without it the comparison below would
    // start with a ramp spread over 512 samples on one side and over a single sample on the other.
    x->Run({in}, 512);
  }
  const auto blockwise = a.Run({in}, 512);
  EXPECT_EQ(a.plugin->m_LastSubBlocks, 512);
  const auto samplewise = b.Run({in}, 1);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(blockwise[0][i], samplewise[0][i], 1e-6) << i;
}

TEST(FrequencyShifter, FeedbackRampRunsAcrossSubBlocks) {
  // Feedback 0 -> 0.9 with a 100-sample line: the block after the change runs as sub-blocks of
  // 100, 100, 100, 100, 100 and 12 samples, and the ramp target is remembered for the next block.
  Shifter s(48000, 1);
  s.Set(s.plugin->m_Delay, 100.0 / 48000);
  s.Set(s.plugin->m_DryWet, 1.0);
  // The first block sets the line to 100 samples while the feedback is still 0, so the second
  // block has nothing but the feedback change to ramp.
  s.Run({Sine(500, 48000, 512)}, 512);
  s.Set(s.plugin->m_Feedback, 0.9);
  s.Run({Sine(500, 48000, 512)}, 512);
  EXPECT_EQ(s.plugin->m_LastSubBlocks, 6);
  EXPECT_NEAR(s.plugin->m_LastFeedback, 0.9, 1e-12);
}

TEST(FrequencyShifter, DryIsTheInputAlsoInPlace) {
  const auto in = Sine(1234, 44100, 4096, 0.7);
  {
    Shifter s(44100, 1);
    s.Set(s.plugin->m_Shift, 0.4);
    s.Set(s.plugin->m_DryWet, 0.0);
    // Dry/wet also ramps from the last block's value. With the start left at the old mix, the
    // first block would still contain shifted signal and the exact comparison would fail.
    s.plugin->m_LastDryWet = 0.0;
    const auto out = s.Run({in}, 256, true);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[0][i], in[i]) << i;
  }
  Shifter separate(44100, 1), inPlace(44100, 1);
  for (Shifter* x : {&separate, &inPlace}) {
    x->Set(x->plugin->m_Shift, 0.4);
    x->Set(x->plugin->m_DryWet, 0.5);
  }
  const auto a = separate.Run({in}, 256, false);
  // With the mix at one half each output sample needs both signals. In place, the module must hold
  // on to the dry samples before it writes over them, or the two runs would differ.
  const auto b = inPlace.Run({in}, 256, true);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(a[0][i], b[0][i]) << i;
}

TEST(FrequencyShifter, LineStoresBoundedValuesOnly) {
  struct Case {
    // NaN becomes +10, infinities take the limit of their sign, and values within -10 to 10 pass
    // unchanged. A NaN stored in the line would otherwise come back through the feedback again and
    // again.
    float wet, stored;
  } cases[] = {{std::nanf(""), 10.0f}, {INFINITY, 10.0f}, {-INFINITY, -10.0f}, {3.5f, 3.5f}, {-11.0f, -10.0f}};
  for (const Case& c : cases) EXPECT_EQ(MHertzslidePlugin::ClampForLine(c.wet), c.stored) << c.wet;

  Shifter s(48000, 1);
  s.Set(s.plugin->m_Delay, 0.01);
  s.Set(s.plugin->m_Feedback, 0.9);
  std::vector<float> loud(2048, 1e30f);
  loud[7] = INFINITY;
  loud[9] = std::nanf("");
  s.Run({loud}, 256);
  const MEchotrail<float>& line = s.plugin->ownVoice.feedbackLines[0];
  // The line has 480 entries, so 2048 samples have overwritten it four times. The comparison is
  // written so that NaN fails too, since NaN <= 10 is false.
  for (int i = 0; i < line.GetCount(); ++i) ASSERT_TRUE(std::fabs(line.GetData()[i]) <= 10.0f) << i;
}

TEST(FrequencyShifter, CharacterChangeReplacesDesignsAndKeepsHistories) {
  Shifter s(44100, 1);
  s.Set(s.plugin->m_Shift, 0.3);
  s.Run({Sine(440, 44100, 1024)});
  const MPhaseShifter::State before = s.plugin->ownVoice.phaseShifterStates[0];
  // An edit as the engine applies it: the edited entry, then the processing notification.
  s.plugin->m_Character.SetParameterEdited(1.0);
  s.plugin->m_Character.SetParameterProcessing(1.0);
  // The pending change is taken by hand instead of through Block, so no sample is processed
  // between the snapshot and the byte comparison and a difference can only come from the change
  // itself.
  ASSERT_TRUE(s.plugin->TakePendingChange());
  s.plugin->AnyChangeNotify();
  MPhaseShifter ugly;
  ugly.Initialize(MPhaseShifterCharacter::Ugly);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(s.plugin->phaseShifter.sections[k].b0, ugly.sections[k].b0) << k;
    EXPECT_EQ(s.plugin->phaseShifter.sections[k].fb1, ugly.sections[k].fb1) << k;
  }
  EXPECT_EQ(0, std::memcmp(&before, &s.plugin->ownVoice.phaseShifterStates[0], sizeof(before)));
}

TEST(FrequencyShifter, SilenceDetectionWithoutChannelsIsZero) {
  MPluginCreateParams params;
  MHertzslidePlugin plugin(params);
  // Without InitializePlugin and Setup there is no feedback line whose length could be returned,
  // so the query has to cope with having no channels.
  EXPECT_EQ(plugin.GetSilenceDetectionSamples(), 0);
}

TEST(FrequencyShifter, StoresShapeAfterTheEngineContentAndOffersNoOversampling) {
  Shifter s(48000, 2);
  MXmlStoreSave save(MStringT<60>("Settings"));
  s.plugin->Store(save);
  MXmlItem* last = save.GetRoot().GetLastSubItem();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Text(last->m_Name), "Shape");

  bool reserved = false, oversampling = false;
  for (int i = 0; i < s.plugin->GetGUIParameterCount(); ++i) {
    // Parameters are recognised by their address, which also works when m_OversamplingNormal holds
    // nothing: a null pointer never equals the address of a listed parameter.
    MParameterWithGUI& p = s.plugin->GetParameter(i);
    if (&p == &s.plugin->m_Reserved) reserved = true;
    if (&p == s.plugin->m_OversamplingNormal.get()) oversampling = true;
  }
  EXPECT_TRUE(reserved);
  EXPECT_FALSE(oversampling);
  EXPECT_EQ(Text(s.plugin->GetPluginID()), "MHertzslide");
  EXPECT_FALSE(s.plugin->m_Features.m_RegisterOversampling);
}

TEST(FrequencyShifter, ShapeParametersComeLastFromTheShapesExtensionWithTheProductsParts) {
  for (uint8_t stepSequencer : {0, 1}) {
    MPluginCreateParams params;
    MHertzslidePlugin plugin(params);
    // The flag must be set before InitializePlugin, which builds the parameter list checked below.
    plugin.m_SharedProcessing->m_FeatureFlags.m_OscAutomateStepSequencer = stepSequencer;
    plugin.InitializePlugin();
    MParameterExtOscillator& shape = plugin.shapeParameters;
    const int smoothness = plugin.GetParameterIndex(shape.m_Smoothness);
    ASSERT_GE(smoothness, 0);
    EXPECT_EQ(Text(plugin.GetParameterID(smoothness)), "Shape - Smoothness");
    EXPECT_GT(smoothness, plugin.GetParameterIndex(plugin.m_Reserved)) << "after the module's own";
    // The shape saves these values itself, so the plug-in does not store them again.
    EXPECT_FALSE(shape.m_CustomMorph.HasFlag(MParameter::kStored));
    ASSERT_NE(shape.m_Advanced, nullptr) << "the shape is assignable: the advanced set exists";
    const auto& steps = shape.m_Advanced->m_StepValues;
    // The step values may not exist at all, so they are tested before the first is indexed; a
    // negative index means that a parameter is not in the list.
    EXPECT_EQ(steps && plugin.GetParameterIndex(steps[0]) >= 0, stepSequencer != 0)
        << "the step sequencer's values only where the product asks for them";
    plugin.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
}

TEST(FrequencyShifter, BandInstanceFactorySetsTheBandFlag) {
  MPluginCreateParams params;
  // The factory returns a reference to an object on the heap and leaves it to the caller, hence
  // the delete by address below.
  MAudioPlugin& plugin = MHertzslidePluginBasicInterface(params);
  EXPECT_TRUE(plugin.m_Features.m_BandInstance);
  EXPECT_NE(dynamic_cast<MHertzslidePlugin*>(&plugin), nullptr);
  delete &plugin;
}

TEST(FrequencyShifter, MultibandTwinRunsSixBandInstances) {
  MPluginCreateParams params;
  std::unique_ptr<MAudioPlugin> plugin(&MHertzslideMBPluginInterface(params));
  auto* twin = dynamic_cast<MHertzslideMBPlugin*>(plugin.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(Text(twin->GetPluginID()), "MHertzslideMB");
  EXPECT_EQ(Text(twin->GetLegacyID()), "MMultiBandHertzslide");
  EXPECT_EQ(Text(twin->GetSecondID()), "Modulation");
  twin->m_Switches.m_SleepOnSilence = 0;
  twin->InitializePlugin();
  EXPECT_EQ(twin->m_LFOs.GetCount(), 4);
  EXPECT_EQ(twin->m_MultiParameters.GetCount(), 64);
  EXPECT_EQ(twin->m_Controllers.GetCount(), 32);
  ASSERT_EQ(twin->GetBandCount(), 6);
  for (int b = 0; b < 6; ++b) {
    auto* band = dynamic_cast<MHertzslidePluginBasic*>(&twin->GetBand(b));
    ASSERT_NE(band, nullptr) << b;
    EXPECT_TRUE(band->m_Features.m_BandInstance);
    EXPECT_EQ(band->m_Parent, twin);
  }
  // The band shifts: a 1 kHz sine through one band shifting by -200 Hz comes out at 800 Hz.
  twin->m_HostSampleRate = 44100;
  twin->m_FullChannels = 1;
  twin->CreateDefaultBands(1, 0);
  twin->Setup();
  auto& shifter = static_cast<MHertzslidePlugin&>(twin->GetBand(0));
  shifter.m_Shift.SetParameterProcessing(shifter.m_Shift.m_Value.ValueToRatio(-std::cbrt(0.02)));
  const std::vector<float> input = Sine(1000, 44100, 44100);
  std::vector<float> output(input.size());
  for (size_t p = 0; p < input.size(); p += 256) {
    float* in[] = {const_cast<float*>(input.data()) + p};
    float* out[] = {output.data() + p};
    twin->Full_Process(in, out, static_cast<int>(std::min<size_t>(256, input.size() - p)), MMIDIState());
  }
  // The reference level is measured on the input with the same fit, so the result does not depend
  // on the amplitude Sine uses by default. Both fits skip the first half second.
  const double dry = FitSine(input, 22050, 1000, 44100).amplitude;
  EXPECT_NEAR(DB(FitSine(output, 22050, 800, 44100).amplitude / dry), 0, 0.1);
  EXPECT_LT(FitSine(output, 22050, 1000, 44100).amplitude, 0.01 * dry);
  twin->DestroyPlugin();
  plugin.reset();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

namespace {

// A modulation that never holds still within a block.
class MovingModulation : public ScriptedModulation {
 public:
  using ScriptedModulation::ScriptedModulation;
  bool IsConstantAlways() const override { return false; }
  // A sawtooth from 0 to 0.006 that repeats every 7 samples, so neighbouring samples always
  // differ.
  double GetModulationValue(const MVoiceInfo&, int sample) const override { return 0.001 * (sample % 7); }
};

struct ModulatedShifter {
  explicit ModulatedShifter(int voiceStep) {
    // The manager must be reachable through the settings before InitializePlugin runs, as that is
    // where the parameters receive their modulation processors. A module initialised without it
    // has none.
    settings.m_ModulationManager = &manager;
    settings.m_VoiceStep = voiceStep;
    MPluginCreateParams params;
    plugin = std::make_unique<MHertzslidePlugin>(params);
    plugin->m_InstrumentSettings = &settings;
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = 48000;
    plugin->m_FullChannels = 1;
    plugin->m_PreferredMaxBlockSize = 256;
    plugin->Setup();
  }
  ~ModulatedShifter() { plugin->DestroyPlugin(); }
  // The order of these members matters: they are destroyed from last to first, so the module goes
  // before the settings and the manager it points to.
  MModulationManager manager;
  MAudioPlugin::MInstrumentSettings settings;
  std::unique_ptr<MHertzslidePlugin> plugin;
};

// A voice record in engine-style raw memory.
struct Voice {
  explicit Voice(MHertzslidePlugin& plugin)
      : memory(static_cast<size_t>(plugin.AllocateVoice(nullptr)) / sizeof(std::max_align_t) + 1) {
    EXPECT_EQ(plugin.AllocateVoice(reinterpret_cast<MVoiceData*>(memory.data())), plugin.AllocateVoice(nullptr));
    data = reinterpret_cast<MVoiceData*>(memory.data());
    EXPECT_TRUE(plugin.CreateVoice(info, data));
  }
  // The record was built inside the vector's memory, which the vector frees without running a
  // destructor for it. The explicit call happens while that memory still exists.
  ~Voice() { data->~MVoiceData(); }
  // max_align_t elements keep the record aligned.
  std::vector<std::max_align_t> memory;
  MVoiceInfo info;
  MVoiceData* data;
};

TEST(FrequencyShifter, ModulationMakesTheFiveDoublesModulatableAndDropsReserved) {
  ModulatedShifter s(16);
  MHertzslidePlugin& p = *s.plugin;
  for (MParameterDoubleBase* d : std::initializer_list<MParameterDoubleBase*>{&p.m_DryWet, &p.m_Shift, &p.m_Width,
                                                                              &p.m_Feedback, &p.m_Delay})
    EXPECT_NE(d->m_ModulationProcessor, nullptr);
  for (int i = 0; i < p.GetGUIParameterCount(); ++i) EXPECT_NE(&p.GetParameter(i), &p.m_Reserved);
  Shifter plain(48000, 1);
  EXPECT_EQ(plain.plugin->m_Shift.m_ModulationProcessor, nullptr);
}

TEST(FrequencyShifter, VoiceRendersAsTheOwnPathWithoutModulation) {
  const auto in = Sine(900, 48000, 2048);
  Shifter own(48000, 1, 256);
  ModulatedShifter voiced(16);
  for (MHertzslidePlugin* p : {own.plugin.get(), voiced.plugin.get()}) {
    p->m_Shift.SetParameterProcessing(p->m_Shift.m_Value.ValueToRatio(0.35));
    p->m_Feedback.SetParameterProcessing(p->m_Feedback.m_Value.ValueToRatio(0.4));
    // 0.00105 s is 50.4 samples at 48 kHz, so both paths also have to turn a fractional delay into
    // the same whole line length.
    p->m_Delay.SetParameterProcessing(p->m_Delay.m_Value.ValueToRatio(0.00105));
    p->m_DryWet.SetParameterProcessing(p->m_DryWet.m_Value.ValueToRatio(0.7));
  }
  // The own path ramps the first block from the old values; start both from the new ones.
  own.plugin->m_LastFeedback = own.plugin->m_Feedback.GetProcessing();
  own.plugin->m_LastDryWet = own.plugin->m_DryWet.GetProcessing();
  MHertzslidePlugin& v = *voiced.plugin;
  v.m_DryWet.SetPrevious(v.m_DryWet.GetProcessing());
  v.m_Shift.SetPrevious(v.m_Shift.GetProcessing());
  v.m_Feedback.SetPrevious(v.m_Feedback.GetProcessing());
  v.m_Delay.SetPrevious(v.m_Delay.GetProcessing());
  const auto expected = own.Run({in}, 256);
  Voice voice(*voiced.plugin);
  std::vector<float> out(in.size());
  for (size_t p = 0; p < in.size(); p += 256) {
    float* ip = const_cast<float*>(in.data()) + p;
    float* op = out.data() + p;
    // Called once ahead of every voice block, so that the parameters' values for these 256 samples
    // are ready when the voice reads them.
    voiced.plugin->ProcessVoicesBefore(256);
    EXPECT_EQ(voiced.plugin->ProcessVoice(voice.info, voice.data, &ip, &op, 256, 0), 0);
  }
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], expected[0][i], 1e-6) << i;
}

// A set-up that lowers the channel count raises the engine's maximum block only after the
// module's own set-up: the voice path's scratch must already hold the longer block, so a
// 1024-sample voice block is written whole and as a module set up at 2 x 1024 renders it.
TEST(FrequencyShifter, VoiceRendersTheLongerBlockAfterFewerChannelsWhole) {
  constexpr int kBlock = 1024;
  constexpr float kSentinel = 12345.0f;
  Shifter changed(48000, 8, 512);
  ASSERT_EQ(changed.plugin->m_MainChannels, 8);
  changed.plugin->m_FullChannels = 2;
  changed.plugin->m_ChannelMode = MChannelMode::kLeftRight;
  // Going from 8 x 512 to 2 x 1024 halves the total number of samples but doubles the block of a
  // single channel, so scratch that holds one value per sample has to grow.
  changed.plugin->m_PreferredMaxBlockSize = kBlock;
  changed.plugin->Setup();
  ASSERT_EQ(changed.plugin->m_MaxBlockSize, kBlock);
  Shifter fresh(48000, 2, kBlock);
  const auto left = Sine(700, 48000, 4 * kBlock), right = Sine(1300, 48000, 4 * kBlock, 0.3);
  std::vector<std::vector<float>> rendered[2];
  Shifter* shifters[2] = {&changed, &fresh};
  for (int k = 0; k < 2; ++k) {
    MHertzslidePlugin& p = *shifters[k]->plugin;
    shifters[k]->Set(p.m_Shift, 0.3);
    shifters[k]->Set(p.m_Feedback, 0.5);
    // Both modules get a new voice, so the two renderings start from the same empty histories and
    // can be compared exactly.
    Voice voice(p);
    std::vector<float> outLeft(kBlock), outRight(kBlock);
    for (int block = 0; block < 4; ++block) {
      float* in[] = {const_cast<float*>(left.data()) + block * kBlock, const_cast<float*>(right.data()) + block * kBlock};
      // The marker is written again before each block; otherwise samples left from the previous
      // block would hide a part that was not written.
      std::fill(outLeft.begin(), outLeft.end(), kSentinel);
      std::fill(outRight.begin(), outRight.end(), kSentinel);
      float* out[] = {outLeft.data(), outRight.data()};
      p.ProcessVoicesBefore(kBlock);
      ASSERT_EQ(p.ProcessVoice(voice.info, voice.data, in, out, kBlock, 0), 0);
      for (int i = 0; i < kBlock; ++i) {
        ASSERT_NE(outLeft[i], kSentinel) << "block " << block << " sample " << i;
        ASSERT_NE(outRight[i], kSentinel) << "block " << block << " sample " << i;
        ASSERT_TRUE(std::isfinite(outLeft[i]) && std::isfinite(outRight[i])) << i;
      }
      rendered[k].push_back(outLeft);
      rendered[k].push_back(outRight);
    }
  }
  EXPECT_EQ(rendered[0], rendered[1]);
}

TEST(FrequencyShifter, ModulatedDelayWithAZeroUpdateIntervalStillAdvances) {
  ModulatedShifter s(0);
  MHertzslidePlugin& p = *s.plugin;
  // The processor is held by a raw pointer, so the one made at initialisation is deleted before
  // the pointer is replaced. The new one is not deleted here and stays with the parameter.
  delete p.m_Delay.m_ModulationProcessor;
  auto* moving = new MovingModulation(&s.manager, &p.m_Delay, &p);
  moving->m_Enabled = true;
  moving->m_RowCount = 1;
  p.m_Delay.m_ModulationProcessor = moving;
  p.m_Feedback.SetParameterProcessing(p.m_Feedback.m_Value.ValueToRatio(0.5));
  // Unmodulated, 0.002 s is 96 samples, longer than the block of 64, so the line length alone
  // would not cut the block. The sub-blocks counted below come from the update interval.
  p.m_Delay.SetParameterProcessing(p.m_Delay.m_Value.ValueToRatio(0.002));
  Voice voice(p);
  std::vector<float> in = Sine(500, 48000, 64), out(64);
  float* ip = in.data();
  float* op = out.data();
  p.ProcessVoicesBefore(64);
  // These checks make sure the intended case is reached: the delay moves within the block, while
  // the feedback is on, can be modulated and holds still.
  ASSERT_FALSE(p.m_Delay.m_BlockConstant);
  ASSERT_NEAR(p.m_Feedback.GetProcessing(), 0.5, 1e-12);
  ASSERT_NE(p.m_Feedback.m_ModulationProcessor, nullptr);
  ASSERT_FALSE(p.m_Feedback.m_ModulationActive);
  p.ProcessVoice(voice.info, voice.data, &ip, &op, 64, 0);
  // An interval of 0 has to count as one sample, which makes 64 sub-blocks. A step of 0 would
  // never reach the end of the block.
  EXPECT_EQ(p.m_LastSubBlocks, 64);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
