// The per-voice entry and the voice stages.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "params/MValuePanorama.h"
#include "modulation/MArp.h"
#include "params/MParameterGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

class ZeroModulation : public MModulationProcessor {
 public:
  double GetModulationValue(const MVoiceInfo&, int) const override { return 0; }
};

class VoicePlugin : public MAudioPlugin {
 public:
  VoicePlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "VoicePlugin", ""}) {
    m_MainChannels = 2;
    m_ProcessingChannels = 2;
    m_OutputBusCount = 2;
    m_ChannelsPerBus = 2;
  }
  int ProcessVoice(const MVoiceInfo&, MVoiceData*, float**, float** out, int n, char) override {
    for (int i = 0; i < n; ++i) out[0][i] = 7;
    return 1;
  }
};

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
  float* out[] = {buffers[0].data(), buffers[1].data(), nullptr, buffers[3].data()};
  int result = -1;
  std::thread holder([&] {
    MLockerT<1> busy(plugin.GetBusyLock());
    result = plugin.Full_ProcessVoice(voice, nullptr, out, out, 8, 0);
  });
  holder.join();
  // The holder is this plug-in's own thread here, so it re-enters; from elsewhere it cannot.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(buffers[0][0], 7);

  std::atomic<bool> held{false}, done{false};
  std::thread loader([&] {
    MLockerT<1> busy(plugin.GetBusyLock());
    held = true;
    while (!done) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(plugin.Full_ProcessVoice(voice, nullptr, out, out, 8, 0), 0);
  done = true;
  loader.join();
  for (int b : {0, 1, 3}) EXPECT_EQ(buffers[b], std::vector<float>(8, 0)) << b;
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
  plugin.m_Arp = nullptr;
}

TEST(VoiceStages, ConstantGainVolumeAndMix) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterGainT<MValueGainCO> gain;
  gain.SetProcessing(6);
  Stereo in(4, 1, -1), out(4, 0, 0);
  plugin.ProcessVoiceGain(voice, gain, in.data, out.data, 4, 0.5f, 2);
  EXPECT_NEAR(out.left[3], std::pow(10.0, 0.3) * 0.5, 1e-6);
  EXPECT_NEAR(out.right[0], -std::pow(10.0, 0.3) * 0.5, 1e-6);
  gain.SetProcessing(0);
  plugin.ProcessVoiceGain(voice, gain, in.data, out.data, 4, 1.0f, 1);  // copies channel 0 only
  EXPECT_EQ(out.left[2], 1);
  EXPECT_NEAR(out.right[2], -std::pow(10.0, 0.3) * 0.5, 1e-6);

  MParameterVolumeSqrT<MValueVolumeSqr> volume;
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
  ASSERT_FALSE(volume.m_BlockConstant);
  const int n = 1000;
  Stereo in(n, 1, 1), out(n, 0, 0);
  plugin.ProcessVoiceVolume(voice, volume, in.data, out.data, n, 0);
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
  law.SetProcessing(6);
  pan.SetProcessing(-1);
  Stereo in(4, 0.25f, 0.5f), out(4, 9, 9);
  plugin.ProcessVoicePanorama(voice, pan, law, in.data, out.data, 4, 0);
  EXPECT_FLOAT_EQ(out.left[0], 0.75f);
  EXPECT_FLOAT_EQ(out.right[0], 0);
  pan.SetProcessing(0);
  law.SetProcessing(-12);
  plugin.ProcessVoicePanorama(voice, pan, law, in.data, out.data, 4, 0);
  EXPECT_FLOAT_EQ(out.left[1], 0.25f);
  EXPECT_FLOAT_EQ(out.right[1], 0.5f);

  // Pan modulated per voice, law constant at 0 dB: the law factor follows |p| per sample.
  pan.m_ModulationProcessor = new ZeroModulation;
  pan.SetPrevious(0.5);
  pan.SetProcessing(0.5);
  pan.PrepareVoicedBlock();
  pan.m_BlockConstant = false;
  law.SetProcessing(0);
  plugin.ProcessVoicePanorama(voice, pan, law, in.data, out.data, 4, 0);
  const float k = (std::pow(10.0f, -6.0f / 20) - 1) * 0.5f + 1;
  EXPECT_NEAR(out.left[2], 0.5f * 0.25f * k, 1e-6);
  EXPECT_NEAR(out.right[2], (0.5f + 0.5f * 0.25f) * k, 1e-6);

  MParameterVolumeSqrT<MValueVolumeSqr> volume;
  volume.SetProcessing(0.5);
  MParameterDoubleT<MValuePanorama, double> still;
  still.SetProcessing(0.5);
  Stereo acc(4, 1, 1);
  plugin.ProcessVoiceVolumePanorama(voice, volume, still, in.data, acc.data, 4, 1);
  EXPECT_FLOAT_EQ(acc.left[0], 1 + 0.5f * 0.25f * 0.25f);
  EXPECT_FLOAT_EQ(acc.right[0], 1 + 0.25f * 0.5f + 0.5f * 0.25f * 0.25f);
}
