// The utility module: parameters and identifiers, the block road panel by panel, latency
// and tail, set-up and change notification, and the per-sample expression channels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../ratio/RatioTestSupport.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/utility/MKitboxPlugin.h"
#include "plugin/MModuleFactories.h"

namespace {

using ratio_test::Set;
using Utility = ratio_test::Module<MKitboxPlugin>;

// Narrows each character to a single byte, so the result is faithful for plain ASCII text such as
// the identifiers and formulas compared here.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// Writes the edited and the processing value alike, so the switch reads the same whichever of the
// two the code under test looks at.
void On(MParameterWithGUI& parameter, bool on = true) {
  parameter.SetParameterEdited(on ? 1.0 : 0.0);
  parameter.SetParameterProcessing(on ? 1.0 : 0.0);
}

// Turns a value in the parameter's own units into the 0 to 1 ratio that SetParameterEdited takes:
// in a range of 0 to 200, 50 would become 0.25. The range must not be empty, or the division has a
// zero divisor. Just the edited value is written here; a test that also wants the processing value
// set has to do that itself.
void SetInt(MParameterIntT<MValueNumber<int, int, 1, 0> >& parameter, int value) {
  const double minimum = parameter.m_Value.m_Minimum, maximum = parameter.m_Value.m_Maximum;
  parameter.SetParameterEdited((value - minimum) / (maximum - minimum));
}

// The processing value becomes the remembered one: no ramp in the next block.
template <class P>
void Settle(P& parameter) {
  // Has to follow the Set it applies to, since it copies whatever processing value is current at
  // the time.
  parameter.SetPrevious(parameter.GetProcessing());
}

// Runs one block of channels x n samples, channel c's input from signal(c, i).
template <class F>
std::vector<std::vector<float>> Render(Utility& m, int channels, int n, F signal) {
  std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n)));
  // The outputs start at -7, a value no test expects, so a sample that the block leaves unwritten
  // fails the comparison instead of passing as silence.
  std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(n), -7.0f));
  // The pointers go into vectors that already have their final size and are not resized
  // afterwards, so they stay valid through the call to Block.
  std::vector<float*> ip, op;
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < n; ++i) in[size_t(c)][size_t(i)] = signal(c, i);
    ip.push_back(in[size_t(c)].data());
    op.push_back(out[size_t(c)].data());
  }
  m.Block(ip.data(), op.data(), n);
  return out;
}

// A repeatable signal, not a random one: tests call it again with the same channel and index to
// get the expected sample. The channels differ in phase, so swapped or mixed channels show up, and
// the magnitude cannot exceed 0.7, which stays clear of limiting at 1.
float Noise(int c, int i) { return static_cast<float>(std::sin(0.37 * i + c) * 0.6 + 0.1 * std::cos(2.1 * i)); }

TEST(UtilityModule, IdentifiersDefaultsAndVersionStamps) {
  Utility m(2);
  MKitboxPlugin& p = *m.plugin;
  struct Row {
    MParameterWithGUI* parameter;
    const char* id;
  };
  const Row rows[] = {{&p.m_Basic, "Basic"},           {&p.m_Volume, "Volume"},
                      {&p.m_Gain, "Gain"},             {&p.m_Panorama, "panorama"},
                      {&p.m_PanLaw, "panlaw2"},        {&p.m_PanoramaLeft, "panoramaleft"},
                      {&p.m_PanoramaRight, "panoramaright"}, {&p.m_Attack, "Attack"},
                      {&p.m_Release, "Release"},       {&p.m_Add, "Add"},
                      {&p.m_Exp, "Exp"},               {&p.m_Log, "Log"},
                      {&p.m_Base, "Base"},             {&p.m_Coder, "Coder"},
                      {&p.m_Expression, "Expression"}, {&p.m_CoderMode, "CoderMode"}};
  for (const Row& row : rows) EXPECT_EQ(Text(MStringT<60>(row.parameter->m_Identifier)), row.id);
  int own = 0;
  // Counts the parameters that belong to this plugin and lie at or after m_Basic in memory.
  // Parameters held in a base class come earlier in the object and drop out, so the 40 depends on
  // m_Basic staying the first parameter the module itself declares.
  for (int i = 0; i < p.GetGUIParameterCount(); ++i)
    if (p.GetParameter(i).m_Plugin == &p && &p.GetParameter(i) >= static_cast<MParameter*>(&p.m_Basic)) ++own;
  EXPECT_EQ(own, 40);
  EXPECT_EQ(p.m_PanLaw.m_RegistrationNumber, 800);
  EXPECT_EQ(p.m_PanoramaLeft.m_RegistrationNumber, 62);
  EXPECT_EQ(p.m_VolumeLeft.m_RegistrationNumber, 90700);
  EXPECT_EQ(p.m_SilenceOffline.m_RegistrationNumber, 150000);
  EXPECT_EQ(p.m_DelayReportLatency.m_RegistrationNumber, 110000);
  EXPECT_DOUBLE_EQ(p.m_PanLaw.GetProcessing(), 6);
  EXPECT_DOUBLE_EQ(p.m_PanoramaLeft.GetProcessing(), -1);
  EXPECT_DOUBLE_EQ(p.m_RMSLength.GetProcessing(), 0.01);
  EXPECT_EQ(Text(p.m_Expression.GetText()), "x");
  EXPECT_EQ(Text(p.m_CoderMode.m_Value.GetText_()), "Left+Right -> Mono+Stereo");
  EXPECT_EQ(Text(p.m_DCBlockerAttenuation.m_Value.GetText_()), "-6dB / octave");
  EXPECT_TRUE(p.m_Delay.HasGroupFlag(MParameterGroup::kOwnSwitch));
  EXPECT_FALSE(p.m_Basic.HasGroupFlag(MParameterGroup::kOwnSwitch));
  EXPECT_EQ(p.m_Delay.m_Collapsed, 1);
}

TEST(UtilityModule, DefaultsPassAudioUnchangedInMonoAndStereo) {
  for (int channels : {1, 2}) {
    Utility m(channels);
    for (int block = 0; block < 3; ++block) {
      // The index runs on across blocks, so the three blocks form one continuous signal. The
      // comparison below is exact: at the defaults not even rounding may alter a sample.
      const auto out = Render(m, channels, 64, [block](int c, int i) { return Noise(c, i + 64 * block); });
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 64; ++i) ASSERT_EQ(out[size_t(c)][size_t(i)], Noise(c, i + 64 * block)) << channels << " " << c << " " << i;
    }
  }
}

// A basic stage away from its rest setting changes the audio, also once it holds still;
// coming back to rest it still ramps there over one block, and only the block after passes
// the audio unchanged.
TEST(UtilityModule, BasicStagesRampBackToRestBeforeTheyPassTheBlock) {
  struct Row {
    const char* name;
    std::function<void(MKitboxPlugin&, double)> set;
    double away, rest;
  };
  const Row rows[] = {
      {"volume", [](MKitboxPlugin& p, double v) { Set(p.m_Volume, v); }, 0.5, 1.0},
      {"gain", [](MKitboxPlugin& p, double v) { Set(p.m_Gain, v); }, -6.0, 0.0},
      {"volume left", [](MKitboxPlugin& p, double v) { Set(p.m_VolumeLeft, v); }, 1.5, 1.0},
      {"volume right", [](MKitboxPlugin& p, double v) { Set(p.m_VolumeRight, v); }, 0.5, 1.0},
      {"panorama", [](MKitboxPlugin& p, double v) { Set(p.m_Panorama, v); }, 0.5, 0.0},
      {"panorama left", [](MKitboxPlugin& p, double v) { Set(p.m_PanoramaLeft, v); }, 0.0, -1.0},
      {"panorama right", [](MKitboxPlugin& p, double v) { Set(p.m_PanoramaRight, v); }, 0.0, 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new module for each row, so no other stage is still ramping when this one is judged.
    Utility m(2);
    MKitboxPlugin& p = *m.plugin;
    // Looks at the first eight samples alone because that is where a ramp is closest to its
    // starting point. A return that jumped straight to rest would leave them equal to the input
    // and be caught.
    auto changesTheFirstSamples = [](const std::vector<std::vector<float>>& out) {
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
          if (out[size_t(c)][size_t(i)] != Noise(c, i)) return true;
      return false;
    };
    row.set(p, row.away);
    // This block holds the ramp away from rest and its output is dropped; the next one shows the
    // setting standing still.
    Render(m, 2, 64, Noise);
    EXPECT_TRUE(changesTheFirstSamples(Render(m, 2, 64, Noise))) << "held away from rest";
    row.set(p, row.rest);
    EXPECT_TRUE(changesTheFirstSamples(Render(m, 2, 64, Noise))) << "the return starts from the old setting";
    const auto rested = Render(m, 2, 64, Noise);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i) ASSERT_EQ(rested[size_t(c)][size_t(i)], Noise(c, i)) << c << " " << i;
  }
}

TEST(UtilityModule, SilenceWhilePlaybackIsOffKeepsEveryState) {
  Utility m(2);
  MKitboxPlugin& p = *m.plugin;
  On(p.m_RMS);
  On(p.m_Delay);
  SetInt(p.m_DelaySamples, 3);
  On(p.m_ExpressionPanel);
  // The formula reads the running sample count n and not the input x, so the output depends on how
  // far n has advanced.
  p.m_Expression.SetTextFromEditor("sin(1000 * 2 * pi * n / sr)");
  p.MarkPendingChange();
  const auto first = Render(m, 2, 32, Noise);
  // Copies taken after 32 samples. They are compared for exact equality after the silent block, so
  // a panel that ran even one sample during the silence would be noticed.
  const std::vector<double> rms = p.GetRMSValues();
  const double n = (*p.GetExpressionChannels()[0])[MKitboxPlugin::ExpressionChannel::kN];
  const int position = p.GetDelayLines()[0].GetPosition();
  On(p.m_SilencePlaybackOff);
  const auto silent = Render(m, 2, 32, Noise);
  for (const auto& channel : silent)
    for (float x : channel) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(p.GetRMSValues(), rms);
  EXPECT_EQ((*p.GetExpressionChannels()[0])[MKitboxPlugin::ExpressionChannel::kN], n);
  EXPECT_EQ(p.GetDelayLines()[0].GetPosition(), position);
  // The generator resumes where it stopped: block 2 continues block 1.
  On(p.m_SilencePlaybackOff, false);
  const auto resumed = Render(m, 2, 32, Noise);
  // n stands at 32, so the expected sample is the sine at 240 degrees, about -0.866. Had the
  // silent block advanced n to 64, the result would be +0.866; had it reset n, the result would be
  // 0.
  EXPECT_FLOAT_EQ(resumed[0][0], static_cast<float>(std::sin(1000 * 2 * M_PI * 32 / 48000)));
  // Playing: the playback-on switch silences instead.
  On(p.m_SilencePlaybackOn);
  p.m_MIDIState.m_Flags |= MMIDIState::kPlaying;
  EXPECT_EQ(Render(m, 2, 8, Noise)[1][3], 0.0f);
}

TEST(UtilityModule, DelayEitherDelaysOrReportsLatency) {
  Utility m(2);
  MKitboxPlugin& p = *m.plugin;
  int notified = 0;
  struct Counter : MEventTarget {
    int* count;
    void On(MOnNotifyParams&) { ++*count; }
  } counter;
  counter.count = &notified;
  // Registered before the delay is touched, so the changes made by the switch and the length are
  // counted. The checks use lower bounds because one edit may notify more than once.
  p.m_OnLatencyChanged.Add(&counter, &Counter::On);
  On(p.m_Delay);
  SetInt(p.m_DelaySamples, 100);
  p.m_DelaySamples.SetParameterProcessing(p.m_DelaySamples.GetParameterEdited());
  EXPECT_GE(notified, 2);
  std::vector<float> output;
  // Four blocks of 64 samples make the 100-sample delay cross a block edge: the first input sample
  // comes out at index 36 of the second block.
  for (int block = 0; block < 4; ++block) {
    const auto out = Render(m, 2, 64, [block](int c, int i) { return Noise(c, i + 64 * block); });
    output.insert(output.end(), out[0].begin(), out[0].end());
  }
  for (int i = 0; i < 100; ++i) ASSERT_EQ(output[size_t(i)], 0.0f) << i;
  for (int i = 100; i < 256; ++i) ASSERT_EQ(output[size_t(i)], Noise(0, i - 100)) << i;
  EXPECT_EQ(p.GetLatency(), 0);
  EXPECT_EQ(p.GetTailSamples(), 100);

  const int before = notified;
  // With reporting on, the same 100 samples move from the audio into the latency figure. The audio
  // itself is checked on a new module, whose delay line holds nothing from the blocks above.
  On(p.m_DelayReportLatency);
  EXPECT_GT(notified, before);
  EXPECT_EQ(p.GetLatency(), 100);
  Utility fresh(2);
  On(fresh.plugin->m_Delay);
  SetInt(fresh.plugin->m_DelaySamples, 100);
  On(fresh.plugin->m_DelayReportLatency);
  const auto undelayed = Render(fresh, 2, 16, Noise);
  EXPECT_EQ(undelayed[0][0], Noise(0, 0));
  EXPECT_EQ(fresh.plugin->GetLatency(), 100);
  // Milliseconds round halves to even: 4.8 samples become 5.
  Utility ms(1);
  On(ms.plugin->m_Delay);
  Set(ms.plugin->m_DelayMilliseconds, 0.0001);
  EXPECT_EQ(ms.plugin->ComputeDelaySamples(), 5);
}

// The delay a block applies follows each of its inputs from one block to the next:
// "Samples", "Milliseconds" and a set-up at another rate.
TEST(UtilityModule, DelayLengthFollowsSamplesMillisecondsAndRate) {
  Utility m(2);
  MKitboxPlugin& p = *m.plugin;
  On(p.m_Delay);
  struct Step {
    int samples;
    double seconds;
    double rate;  // 0: no new set-up
    int length;
  };
  // 0.1 ms is 4.8 samples at 48 kHz (rounds to 5) and 9.6 at 96 kHz (10).
  const Step steps[] = {{10, 0.0, 0, 10}, {10, 0.0001, 0, 15}, {20, 0.0001, 0, 25}, {20, 0.0, 0, 20},
                        {20, 0.0001, 0, 25}, {20, 0.0001, 96000, 30}, {3, 0.0001, 0, 13}};
  for (const Step& step : steps) {
    if (step.rate > 0) {
      p.m_HostSampleRate = step.rate;
      p.Setup();
    }
    SetInt(p.m_DelaySamples, step.samples);
    Set(p.m_DelayMilliseconds, step.seconds);
    // The line takes its new length while a block runs, so the count is read after rendering. It
    // is the delay length and not the number of samples written: after the new set-up, 16 samples
    // already give a count of 30.
    Render(m, 2, 16, Noise);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(p.GetDelayLines()[size_t(c)].GetCount(), step.length) << step.samples << " " << step.seconds;
  }
}

TEST(UtilityModule, DCBlockerDecaysByThePolePerSampleAndSetsTheTail) {
  Utility m(1);
  MKitboxPlugin& p = *m.plugin;
  On(p.m_DCBlocker);
  // A constant input of 1 is a step at the first sample. It passes in full and then fades by the
  // factor 0.997: 1, 0.997, 0.994009 and so on.
  const auto out = Render(m, 1, 5, [](int, int) { return 1.0f; });
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[0][size_t(i)], std::pow(0.997, i), 1e-6) << i;
  EXPECT_EQ(p.GetTailSamples(), 1024);
  On(p.m_ExpressionPanel);
  p.AnyChangeNotify();
  // The expression panel makes the tail -1 in place of the blocker's 1024; the two are not added.
  EXPECT_EQ(p.GetTailSamples(), -1);
}

TEST(UtilityModule, MathAddRampsAndExpLogMix) {
  Utility m(1);
  MKitboxPlugin& p = *m.plugin;
  On(p.m_Math);
  Set(p.m_Add, 0.5);
  // The ramp from 0 to 0.5 takes steps of 0.5 / 4 = 0.125 and stops one step short, at 0.375. The
  // target itself is first heard at the start of the next block.
  auto out = Render(m, 1, 4, [](int, int) { return 0.0f; });
  EXPECT_EQ(out[0], (std::vector<float>{0, 0.125f, 0.25f, 0.375f}));
  out = Render(m, 1, 4, [](int, int) { return 0.0f; });
  EXPECT_EQ(out[0], (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  Set(p.m_Add, 0);
  // Without settling, the next block would still ramp from the old 0.5 down to 0 and blur the
  // exact values expected from the exponential, 2^0 = 1 and 2^1 = 2.
  Settle(p.m_Add);
  Set(p.m_Exp, 1);
  Settle(p.m_Exp);
  out = Render(m, 1, 2, [](int, int i) { return i == 0 ? 0.0f : 1.0f; });
  EXPECT_EQ(out[0], (std::vector<float>{1.0f, 2.0f}));
  Set(p.m_Exp, 0);
  Settle(p.m_Exp);
  p.m_Base.SetParameterEdited(1.0);
  Set(p.m_Log, 1);
  Settle(p.m_Log);
  // The logarithm now works to base 10, so 0.1 gives -1. The negative input has no real logarithm
  // and comes out as the finite value -20.
  out = Render(m, 1, 2, [](int, int i) { return i == 0 ? 0.1f : -0.5f; });
  EXPECT_FLOAT_EQ(out[0][0], -1.0f);
  EXPECT_FLOAT_EQ(out[0][1], -20.0f);
}

TEST(UtilityModule, RmsEnvelopeAndCoder) {
  Utility m(2);
  MKitboxPlugin& p = *m.plugin;
  On(p.m_RMS);
  p.AnyChangeNotify();
  // The default length of 0.01 s is 480 samples at 48 kHz, which gives a factor of about 0.9979
  // per sample. The notification above has to come first, as it derives the factor from the switch
  // and the length.
  EXPECT_DOUBLE_EQ(p.GetRMSSmoothing(), std::exp(-1.0 / 480));
  EXPECT_EQ(p.GetRMSHold(), 0.0);
  On(p.m_RMS, false);
  On(p.m_Envelope);
  p.AnyChangeNotify();
  std::vector<float> last;
  // 300 blocks of 64 samples are 0.4 s at 48 kHz, long enough to settle. The expected end value is
  // about 10^-7.5, nowhere near the input's magnitude of 0.25.
  for (int block = 0; block < 300; ++block) last = Render(m, 2, 64, [](int, int) { return -0.25f; })[0];
  EXPECT_NEAR(last.back(), 3.1623e-8, 1e-11);

  // The coder in mono changes nothing; mode 0 then mode 1 restores the input.
  Utility mono(1);
  On(mono.plugin->m_Coder);
  EXPECT_EQ(Render(mono, 1, 8, Noise)[0][5], Noise(0, 5));
  Utility encode(2), decode(2);
  On(encode.plugin->m_Coder);
  On(decode.plugin->m_Coder);
  ratio_test::Select(decode.plugin->m_CoderMode, 1);
  const auto ms = Render(encode, 2, 16, Noise);
  const auto lr = Render(decode, 2, 16, [&](int c, int i) { return ms[size_t(c)][size_t(i)]; });
  // A tolerance and not equality, because encoding and decoding each round to float.
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(lr[size_t(c)][size_t(i)], Noise(c, i), 1e-6);
}

TEST(UtilityModule, ExpressionChannels) {
  struct Case {
    const char* formula;
    double p1;
    float input;
    std::vector<float> expected;  // first four samples of each channel
  };
  // An input of 3 shows the limit: 0.5 * 3 = 1.5 and plain x both come out as 1. The name z
  // evaluates to 0, asin(2) has no real value and gives 1, and "1+" does not compile, so the input
  // of 0.5 passes through.
  const Case cases[] = {
      {"0.5*x + 0.5*y1", 0, 3.0f, {1, 1, 1, 1}},
      {"p1*x", 0.25, 0.5f, {0.125f, 0.125f, 0.125f, 0.125f}},
      {"z", 0, 0.5f, {0, 0, 0, 0}},
      {"asin(2)", 0, 0.5f, {1, 1, 1, 1}},
      {"x", 0, 3.0f, {1, 1, 1, 1}},
      {"1+", 0, 0.5f, {0.5f, 0.5f, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Utility m(2);
    MKitboxPlugin& p = *m.plugin;
    On(p.m_ExpressionPanel);
    Set(p.m_Param1, c.p1);
    p.m_Expression.SetTextFromEditor(c.formula);
    p.MarkPendingChange();
    const auto out = Render(m, 2, 4, [&](int, int) { return c.input; });
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(out[1], c.expected);
  }
  // y1 keeps the unlimited result and grows towards the input.
  Utility m(1);
  On(m.plugin->m_ExpressionPanel);
  m.plugin->m_Expression.SetTextFromEditor("0.5*x + 0.5*y1");
  m.plugin->MarkPendingChange();
  Render(m, 1, 8, [](int, int) { return 3.0f; });
  // From 0, y1 goes 1.5, 2.25, 2.625 and so on, reaching 3 * (1 - 1/256) = 2.98828125 after eight
  // samples. The output is held at 1 meanwhile, so feeding back the limited value could not get
  // there.
  EXPECT_NEAR((*m.plugin->GetExpressionChannels()[0])[MKitboxPlugin::ExpressionChannel::kY1], 3 * (1 - std::pow(0.5, 8)), 1e-12);
  // A formula that does not compile gives the tail back to the other panels.
  m.plugin->m_Expression.SetTextFromEditor("1+");
  m.plugin->AnyChangeNotify();
  EXPECT_FALSE(m.plugin->IsExpressionActive());
  // No other panel is on in this module, so what remains is 0 and no longer the -1 of a running
  // expression.
  EXPECT_EQ(m.plugin->GetTailSamples(), 0);
  // The sine generator: the same 1 kHz sine on every channel, 0 at the first sample.
  Utility sine(2);
  On(sine.plugin->m_ExpressionPanel);
  sine.plugin->m_Expression.SetTextFromEditor("sin(1000 * 2 * pi * n / sr)");
  sine.plugin->MarkPendingChange();
  // 48 samples are one full period of 1 kHz at 48 kHz. The two inputs differ, yet the outputs must
  // match exactly, since the formula ignores x and both channels count n from 0.
  const auto out = Render(sine, 2, 48, Noise);
  for (int i = 0; i < 48; ++i) {
    EXPECT_FLOAT_EQ(out[0][size_t(i)], static_cast<float>(std::sin(1000 * 2 * M_PI * i / 48000))) << i;
    EXPECT_EQ(out[1][size_t(i)], out[0][size_t(i)]);
  }
}

TEST(UtilityModule, SetUpEmptiesChannelStateAndChangesKeepIt) {
  Utility m(2);
  MKitboxPlugin& p = *m.plugin;
  On(p.m_RMS);
  On(p.m_DCBlocker);
  On(p.m_Delay);
  SetInt(p.m_DelaySamples, 10);
  On(p.m_ExpressionPanel);
  p.MarkPendingChange();
  Render(m, 2, 32, Noise);
  EXPECT_NE(p.GetRMSValues()[0], 0.0);
  p.AnyChangeNotify();
  EXPECT_NE(p.GetRMSValues()[0], 0.0) << "a change notification keeps the state";
  // 32 samples were rendered, and the notification must not restart the count.
  EXPECT_EQ((*p.GetExpressionChannels()[1])[MKitboxPlugin::ExpressionChannel::kN], 32);
  p.Setup();
  ASSERT_EQ(p.GetChannelStateCount(), 2);
  EXPECT_EQ(p.GetRMSValues(), (std::vector<double>{0, 0}));
  EXPECT_EQ(p.GetDCBlockers()[0].m_PreviousOutput[0], 0.0);
  EXPECT_EQ(p.GetDelayLines()[0].GetCount(), 0);
  ASSERT_EQ(p.GetExpressionChannels().size(), 2u);
  for (auto& channel : p.GetExpressionChannels()) {
    ASSERT_EQ(channel->m_Parameters.GetCount(), 13);
    // Of the 13 values a channel holds, the sample rate alone is non-zero after set-up; the
    // counter and the remembered samples are back at 0.
    for (int i = 0; i < 13; ++i)
      EXPECT_EQ((*channel)[i], i == MKitboxPlugin::ExpressionChannel::kSR ? 48000.0 : 0.0) << i;
  }
  // The tail reads the first line's length that the road last set, not the list itself.
  EXPECT_EQ(p.GetTailSamples(), -1);
  On(p.m_ExpressionPanel, false);
  p.AnyChangeNotify();
  // Four times the RMS length in samples: 4 * 48000 * 0.01 = 1920. The tail is therefore 1024 +
  // 1920 = 2944 before a block has run and 2954 after it, once the block has given the delay line
  // its 10 samples.
  const int rmsTail = static_cast<int>(4 * 48000 * 0.01);
  EXPECT_EQ(p.GetTailSamples(), 1024 + rmsTail);
  Render(m, 2, 8, Noise);
  EXPECT_EQ(p.GetTailSamples(), 10 + 1024 + rmsTail);
}

TEST(UtilityModule, StoredStateKeepsTheText) {
  Utility source(2);
  MKitboxPlugin& p = *source.plugin;
  p.m_Panorama.m_Value.m_Storage.Set(0.25);
  // Each stored value differs from its default, so a target that loaded nothing would fail the
  // checks.
  p.m_Expression.SetTextFromEditor("p2*x1");
  On(p.m_Math);
  MXmlItem saved(MStringT<60>("Plugin"));
  {
    // The inner scope ends the saving store before the loading one opens on the same item.
    MXmlStore save(MXmlStore::kSave, &saved);
    p.Store(save);
  }
  Utility target(2);
  MXmlStore load(0, &saved);
  target.plugin->Store(load);
  EXPECT_EQ(Text(target.plugin->m_Expression.GetText()), "p2*x1");
  EXPECT_TRUE(target.plugin->m_Math.IsOn());
  EXPECT_NEAR(target.plugin->m_Panorama.GetProcessing(), 0.25, 1e-12);
}

TEST(UtilityModule, CatalogueFactoryMakesTheBasicTwin) {
  MPluginCreateParams params;
  MAudioPlugin& plugin = MKitboxPluginBasicInterface(params);
  // The pointer form of the cast yields null for a wrong type, so a mismatch fails the check
  // without throwing. The factory returns a reference to a heap object that the caller owns, hence
  // the delete through its address.
  EXPECT_NE(dynamic_cast<MKitboxPluginBasic*>(&plugin), nullptr);
  delete &plugin;
}

}  // namespace
