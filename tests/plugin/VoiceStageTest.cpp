// The per-voice entry and the voice stages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "io/MBuffer.h"
#include "params/MValuePanorama.h"
#include "modulation/MArp.h"
#include "params/MParameterGain.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInstrument.h"
#include "support/ScriptedModulation.h"

namespace {

// Stands in for a modulation source. With it attached the stages treat a parameter as modulated,
// yet its offset of 0 leaves the plain ramp from the previous to the processing value, so expected
// results can be written in closed form.
class ZeroModulation : public ScriptedModulation {
 public:
  double GetModulationValue(const MVoiceInfo&, int) const override { return 0; }
};

// Two buses of two channels give four output pointers per call, which is why the entry test below
// hands over four.
class VoicePlugin : public MAudioPlugin {
 public:
  VoicePlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "VoicePlugin", ""}) {
    m_MainChannels = 2;
    m_ProcessingChannels = 2;
    m_OutputBusCount = 2;
    m_ChannelsPerBus = 2;
  }
  // The 7 goes to channel 0 alone and marks that a call got through to this method. The return
  // value 1 then has to come back from Full_ProcessVoice.
  int ProcessVoice(const MVoiceInfo&, MVoiceData*, float**, float** out, int n, char) override {
    for (int i = 0; i < n; ++i) out[0][i] = 7;
    return 1;
  }
};

// The length is taken from m_Size, so the conversion does not rely on a terminator.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A two-channel buffer in the pointer form the stages take. data must stay declared after left and
// right, because its initialiser reads their addresses. The pointers refer to this object's own
// vectors, so pass it by reference or through data.
struct Stereo {
  explicit Stereo(int n, float l, float r) : left(n, l), right(n, r) {}
  std::vector<float> left, right;
  float* data[2] = {left.data(), right.data()};
};

}  // namespace

TEST(VoiceEntry, BusyModuleGivesSilenceOnEveryOutput) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  std::vector<std::vector<float>> buffers(4, std::vector<float>(8, 1));
  // The null entry plays an output that is not connected: the entry has to skip it when it writes
  // silence.
  float* out[] = {buffers[0].data(), buffers[1].data(), nullptr, buffers[3].data()};
  int result = -1;
  // result and the buffers need no atomics, because join() orders the thread's writes before the
  // checks.
  std::thread holder([&] {
    MLockerT<1> busy(plugin.GetBusyLock());
    result = plugin.Full_ProcessVoice(voice, nullptr, out, out, 8, 0);
  });
  holder.join();
  // The holder is this plug-in's own thread here, so it re-enters; from elsewhere it cannot.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(buffers[0][0], 7);

  // held and done form a handshake: the call is made after the loader owns the lock, and the lock
  // is released after the call has returned. Without it the call could find the lock free and
  // reach ProcessVoice.
  std::atomic<bool> held{false}, done{false};
  std::thread loader([&] {
    MLockerT<1> busy(plugin.GetBusyLock());
    held = true;
    while (!done) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  // EXPECT rather than ASSERT matters here: an early return would leave the loader spinning and
  // destroy a thread that is still joinable, which terminates the program.
  EXPECT_EQ(plugin.Full_ProcessVoice(voice, nullptr, out, out, 8, 0), 0);
  done = true;
  loader.join();
  // Buffer 0 still held the 7 and the others their initial ones, so zeros prove that the entry
  // wrote silence and did not merely return. Buffer 2 was never handed over and is left out.
  for (int b : {0, 1, 3}) EXPECT_EQ(buffers[b], std::vector<float>(8, 0)) << b;
  // The refused call must not leave the lock taken: with both threads gone it can be entered at
  // once. Exit pairs with this Enter.
  EXPECT_EQ(plugin.GetBusyLock().Enter(false, 1, false), true);
  plugin.GetBusyLock().Exit(1);
}

TEST(VoiceEntry, DestroyVoicesResetsTheArpeggiator) {
  VoicePlugin plugin;
  plugin.DestroyVoices();  // none: nothing to do
  MAudioPlugin::MArp arp(plugin);
  plugin.m_Arp = &arp;
  arp.m_CurrentStep = 5;
  arp.m_HeldCount[60] = 2;
  plugin.DestroyVoices();
  EXPECT_EQ(arp.m_CurrentStep, 0);
  EXPECT_EQ(arp.m_HeldCount[60], 0);
  // arp is declared after plugin and so is destroyed first. Clearing the pointer keeps the
  // plug-in's destructor from seeing a dead object.
  plugin.m_Arp = nullptr;
}

TEST(VoiceStages, ConstantGainVolumeAndMix) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterGainT<MValueGainCO> gain;
  // 6 dB is a factor of 10^(6/20) = 10^0.3, about 1.995. With the extra factor 0.5 an input of 1
  // comes out near 0.998.
  gain.SetProcessing(6);
  Stereo in(4, 1, -1), out(4, 0, 0);
  plugin.ProcessVoiceGain(voice, gain, in.data, out.data, 4, 0.5f, 2);
  EXPECT_NEAR(out.left[3], std::pow(10.0, 0.3) * 0.5, 1e-6);
  EXPECT_NEAR(out.right[0], -std::pow(10.0, 0.3) * 0.5, 1e-6);
  // 0 dB with factor 1 must return the input exactly, hence the exact comparison. Channel 1 still
  // holds the result of the first call.
  gain.SetProcessing(0);
  plugin.ProcessVoiceGain(voice, gain, in.data, out.data, 4, 1.0f, 1);  // copies channel 0 only
  EXPECT_EQ(out.left[2], 1);
  EXPECT_NEAR(out.right[2], -std::pow(10.0, 0.3) * 0.5, 1e-6);

  MParameterVolumeSqrT<MValueVolumeSqr> volume;
  // The volume is squared: 0.5 gives a gain of 0.25. The last argument 1 adds to the output, so 1
  // + 0.25 = 1.25 on the left and 1 - 0.25 = 0.75 on the right.
  volume.SetProcessing(0.5);
  Stereo acc(4, 1, 1);
  plugin.ProcessVoiceVolume(voice, volume, in.data, acc.data, 4, 1);
  EXPECT_FLOAT_EQ(acc.left[0], 1.25f);
  EXPECT_FLOAT_EQ(acc.right[0], 0.75f);

  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(1.0), 0.0, 1.0);
  mix.SetProcessing(1);
  Stereo dry(4, 1, 1), wet(4, 0.25f, 0.25f);
  plugin.ProcessVoiceDryWet(voice, mix, dry.data, wet.data, 4, 1);
  EXPECT_EQ(wet.left, std::vector<float>(4, 0.25f));
  // The stage works in place on the wet buffer: 0.25 of the wet 0.25 plus 0.75 of the dry 1 is
  // 0.8125.
  mix.SetProcessing(0.25);
  plugin.ProcessVoiceDryWet(voice, mix, dry.data, wet.data, 4, 0);
  EXPECT_FLOAT_EQ(wet.left[1], 0.25f * 0.25f + 0.75f);
}

// A ramp read per voice over a block longer than one stack chunk runs on without restarting.
TEST(VoiceStages, ModulatedVolumeRampsAcrossALongBlock) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterVolumeSqrT<MValueVolumeSqr> volume;
  volume.m_ModulationProcessor = new ZeroModulation;
  volume.SetPrevious(0);
  volume.SetProcessing(1);
  volume.PrepareVoicedBlock();
  // A constant block would bypass the ramp that this test is about, so stop here if the setup did
  // not produce one.
  ASSERT_FALSE(volume.m_BlockConstant);
  const int n = 1000;
  Stereo in(n, 1, 1), out(n, 0, 0);
  plugin.ProcessVoiceVolume(voice, volume, in.data, out.data, n, 0);
  // The ramp is linear in the ratio, not in the value, and sample i sits at i/n, so sample 999
  // stays just short of the target. 255 and 256 lie on both sides of a multiple of 256, where a
  // restarted ramp would fall back to 0.
  for (int i : {0, 255, 256, 600, 999}) {
    const double v = volume.m_Value.RatioToValue(volume.m_Value.ValueToRatio(0) +
                                                 (volume.m_Value.ValueToRatio(1) - volume.m_Value.ValueToRatio(0)) * i / n);
    EXPECT_NEAR(out.left[i], v * v, 1e-5) << i;
  }
}

TEST(VoiceStages, PanoramaLawAndVolumePan) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterDoubleT<MValuePanorama, double> pan;
  MParameterGainT<MValueGainCO> law;
  // A law of 6 dB is neutral, so hard left simply folds both channels together: 0.25 + 0.5 = 0.75.
  // The 9s in the output must be overwritten, not added to.
  law.SetProcessing(6);
  pan.SetProcessing(-1);
  Stereo in(4, 0.25f, 0.5f), out(4, 9, 9);
  plugin.ProcessVoicePanorama(voice, pan, law, in.data, out.data, 4, 0);
  EXPECT_FLOAT_EQ(out.left[0], 0.75f);
  EXPECT_FLOAT_EQ(out.right[0], 0);
  pan.SetProcessing(0);
  // In the centre |p| is 0, so even a law of -12 dB must not change the level.
  law.SetProcessing(-12);
  plugin.ProcessVoicePanorama(voice, pan, law, in.data, out.data, 4, 0);
  EXPECT_FLOAT_EQ(out.left[1], 0.25f);
  EXPECT_FLOAT_EQ(out.right[1], 0.5f);

  // Pan modulated per voice, law constant at 0 dB: the law factor follows |p| per sample.
  pan.m_ModulationProcessor = new ZeroModulation;
  pan.SetPrevious(0.5);
  pan.SetProcessing(0.5);
  pan.PrepareVoicedBlock();
  // Start and end of the ramp are equal. Clearing the flag by hand forces the per-sample path at a
  // steady pan, so one expected number fits every sample.
  pan.m_BlockConstant = false;
  law.SetProcessing(0);
  plugin.ProcessVoicePanorama(voice, pan, law, in.data, out.data, 4, 0);
  // About 0.751: the factor 10^(-6/20), near 0.501, applied halfway because |p| is 0.5. The left
  // keeps half of its 0.25 and the other half moves to the right.
  const float k = (std::pow(10.0f, -6.0f / 20) - 1) * 0.5f + 1;
  EXPECT_NEAR(out.left[2], 0.5f * 0.25f * k, 1e-6);
  EXPECT_NEAR(out.right[2], (0.5f + 0.5f * 0.25f) * k, 1e-6);

  MParameterVolumeSqrT<MValueVolumeSqr> volume;
  // Gain 0.5² = 0.25 and pan 0.5, with no law factor in this stage. Added to 1, the left gets
  // 0.03125 and the right 0.125 + 0.03125.
  volume.SetProcessing(0.5);
  MParameterDoubleT<MValuePanorama, double> still;
  still.SetProcessing(0.5);
  Stereo acc(4, 1, 1);
  plugin.ProcessVoiceVolumePanorama(voice, volume, still, in.data, acc.data, 4, 1);
  EXPECT_FLOAT_EQ(acc.left[0], 1 + 0.5f * 0.25f * 0.25f);
  EXPECT_FLOAT_EQ(acc.right[0], 1 + 0.25f * 0.5f + 0.5f * 0.25f * 0.25f);
}

TEST(VoiceStages, ModulatedGainAndMixFollowTheirRampPerSample) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterGainT<MValueGainCO> gain;
  gain.m_ModulationProcessor = new ZeroModulation;
  gain.SetPrevious(0);
  // -6.0206 dB is a factor of one half, so with the constant 0.5 the left output falls from 0.5
  // towards 0.25.
  gain.SetProcessing(-6.0206);
  gain.PrepareVoicedBlock();
  const int n = 300;
  Stereo in(n, 1, -2), out(n, 0, 0);
  plugin.ProcessVoiceGain(voice, gain, in.data, out.data, n, 0.5f, 2);
  const double a = gain.m_Value.ValueToRatio(0), b = gain.m_Value.ValueToRatio(-6.0206);
  for (int i : {0, 99, 257, 299}) {
    const double g = std::pow(10.0, gain.m_Value.RatioToValue(a + (b - a) * i / n) / 20) * 0.5;
    EXPECT_NEAR(out.left[i], g, 1e-5) << i;
    EXPECT_NEAR(out.right[i], -2 * g, 2e-5) << i;
  }

  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  mix.m_ModulationProcessor = new ZeroModulation;
  mix.SetPrevious(0);
  mix.SetProcessing(1);
  mix.PrepareVoicedBlock();
  // The wet signal is 0, so the output shows the dry weight alone. The mix reads 0, 0.25, 0.5,
  // 0.75 over the four samples.
  Stereo dry(4, 1, 1), wet(4, 0, 0);
  plugin.ProcessVoiceDryWet(voice, mix, dry.data, wet.data, 4, 0);
  EXPECT_EQ(wet.left, (std::vector<float>{1, 0.75f, 0.5f, 0.25f}));
  Stereo wet2(4, 0, 0);
  // The same prepared ramp is read again from its start. With the last argument 1 the dry weight
  // follows a cosine: at sample 2 the mix is 0.5 and the weight about 0.707, not 0.5.
  plugin.ProcessVoiceDryWet(voice, mix, dry.data, wet2.data, 4, 1);
  EXPECT_NEAR(wet2.right[2], std::cos(0.5 * M_PI / 2), 1e-6);
}

TEST(VoiceStages, WideningWithItsLoudnessCorrection) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterDoubleT<MValueWidening, double> width;
  width.SetProcessing(1);
  // Left 1 and right 0 are mid 0.5 and side 0.5. Width 1 doubles the side, giving 0.5 + 1 = 1.5
  // and 0.5 - 1 = -0.5 before the correction.
  Stereo data(4, 1, 0);
  plugin.ProcessVoiceWidening(voice, width, data.data, 4);
  const double k = std::pow(10.0, -4.3 / 20);  // ≈ 0.610
  EXPECT_NEAR(data.left[0], 1.5 * k, 1e-6);
  EXPECT_NEAR(data.right[0], -0.5 * k, 1e-6);
  EXPECT_NEAR(data.left[0] - data.right[0], 2 * k, 1e-6) << "the side signal is doubled";

  // The side is halved to 0.25, giving 0.75 and 0.25. The level is raised by 1.15 dB, half of the
  // 2.3 dB that full narrowing gets.
  width.SetProcessing(-0.5);
  Stereo narrow(4, 1, 0);
  plugin.ProcessVoiceWidening(voice, width, narrow.data, 4);
  const double up = std::pow(10.0, 1.15 / 20);
  EXPECT_NEAR(narrow.left[3], 0.75 * up, 1e-6);
  EXPECT_NEAR(narrow.right[3], 0.25 * up, 1e-6);

  // With a single main channel there is no side signal, so the stage must leave the data alone
  // although the width is still -0.5.
  plugin.m_MainChannels = 1;
  Stereo mono(4, 1, 0);
  plugin.ProcessVoiceWidening(voice, width, mono.data, 4);
  EXPECT_EQ(mono.left, std::vector<float>(4, 1));
}

// A modulated width is followed in pieces of the voice step, each at its first sample's width.
TEST(VoiceStages, ModulatedWideningWorksInPiecesOfTheVoiceStep) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  // The sample positions checked below hold for a step of 16 only.
  ASSERT_EQ(plugin.m_InstrumentSettings->m_VoiceStep, 16);
  MParameterDoubleT<MValueWidening, double> width;
  width.m_ModulationProcessor = new ZeroModulation;
  width.SetPrevious(-1);
  width.SetProcessing(1);  // ratio 0 -> 2/3 over 32 samples: width 0 at sample 16
  width.PrepareVoicedBlock();
  Stereo data(40, 1, 0);
  plugin.ProcessVoiceWidening(voice, width, data.data, 32);
  // The first piece keeps width -1 throughout: the side vanishes and both channels carry the mid
  // 0.5, raised by 2.3 dB to about 0.652. The second piece, at width 0, returns the input
  // unchanged.
  const float mono = static_cast<float>(0.5 * std::pow(10.0, 2.3 / 20));
  for (int i : {0, 15}) {
    EXPECT_NEAR(data.left[i], mono, 1e-6) << i;
    EXPECT_NEAR(data.right[i], mono, 1e-6) << i;
  }
  for (int i : {16, 31}) {
    EXPECT_NEAR(data.left[i], 1, 1e-6) << i;
    EXPECT_NEAR(data.right[i], 0, 1e-6) << i;
  }
  EXPECT_EQ(data.left[32], 1) << "nothing past n";
}

TEST(InstrumentPitch, CreatePitchParametersSetsUpThePanel) {
  VoicePlugin plugin;
  MModulationManager manager;
  MAudioPlugin::MInstrumentSettings settings;
  settings.m_ModulationManager = &manager;
  // This has to precede CreatePitchParameters, since the modulation processors it creates take
  // their manager from these settings.
  plugin.m_InstrumentSettings = &settings;
  MAudioPluginInstrument::ModeParameter mode;
  MAudioPluginInstrument::OctavesParameter octaves;
  MAudioPluginInstrument::PitchParameter semitones, cents;
  MAudioPluginInstrument::CreatePitchParameters(plugin, mode, octaves, semitones, cents, "Osc");

  MParameterWithGUI* expected[] = {&mode, &octaves, &semitones, &cents};
  const char* identifiers[] = {"PitchMode", "Octaves", "Semitones", "Cents"};
  const char* names[] = {"Osc - Pitch mode", "Osc - Octaves", "Osc - Semitones", "Osc - Cents"};
  auto& list = plugin.GetGUIParameters();
  ASSERT_EQ(list.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i], expected[i]);
    EXPECT_EQ(Text(MStringT<60>(expected[i]->m_Identifier)), identifiers[i]);
    EXPECT_EQ(Text(expected[i]->GetParameterName(0)), names[i]);
    EXPECT_FALSE(expected[i]->HasFlag(MParameter::kAnyChangeNotification));
    EXPECT_FALSE(expected[i]->HasFlag(MParameter::kModuleFlag80));
  }
  EXPECT_EQ(mode.m_Value.m_Storage.GetRaw(), MInstrumentPitchMode::Normal);
  EXPECT_EQ(octaves.m_Value.m_Minimum, -8);
  EXPECT_EQ(octaves.m_Value.m_Maximum, 8);
  EXPECT_EQ(octaves.m_IntFlags & 0x7, 2);
  EXPECT_EQ(semitones.m_Value.m_Minimum, -48);
  EXPECT_EQ(cents.m_Value.m_Maximum, 100);
  EXPECT_EQ(cents.GetProcessing(), 0);
  ASSERT_NE(semitones.m_ModulationProcessor, nullptr);
  EXPECT_EQ(semitones.m_ModulationProcessor->m_Manager, &manager);
  EXPECT_EQ(semitones.m_ModulationProcessor->GetDefaultAnalogDrift(), 0);
  ASSERT_NE(cents.m_ModulationProcessor, nullptr);
  EXPECT_EQ(cents.m_ModulationProcessor->GetDefaultAnalogDrift(), 0.2);

  // +1 octave, -12 semitones, +50 cents, nothing modulated: one value.
  octaves.m_Value.m_Storage.Set(1);
  semitones.SetProcessing(-12);
  semitones.SetPrevious(-12);
  cents.SetProcessing(50);
  cents.SetPrevious(50);
  semitones.PrepareVoicedBlock();
  cents.PrepareVoicedBlock();
  MVoiceInfo voice;
  voice.m_Frequency = 100;
  double out[4] = {0, 0, 0, 0};
  EXPECT_FALSE(MAudioPluginInstrument::GeneratePitchArray(voice, out, 4, mode, octaves, semitones, cents, 1));
  EXPECT_NEAR(out[0], 100 * std::pow(2.0, 0.5 / 12), 1e-9);
}

TEST(InstrumentPitch, ASubPluginWithoutManagerTakesItsHostsSettings) {
  VoicePlugin host;
  MModulationManager manager;
  MAudioPlugin::MInstrumentSettings settings;
  settings.m_ModulationManager = &manager;
  host.m_InstrumentSettings = &settings;
  VoicePlugin sub;
  EXPECT_EQ(sub.m_InstrumentSettings, &MAudioPlugin::DefaultInstrumentSettings);
  host.PrepareSubPlugin(sub, 0);
  // The addresses are compared: the sub-plug-in points to its host's settings object and holds no
  // copy, so later changes there reach both.
  EXPECT_EQ(sub.m_InstrumentSettings, &settings);
  EXPECT_EQ(sub.m_SharedProcessing, host.m_SharedProcessing);
}
