// The multiband host's lean path against its general path, which a twin with an analyser to
// feed takes for every block: the same bits block after block, over the splits, bus
// layouts and twins the lean path takes (and a few it leaves to the general path).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "MultibandTwin.h"
#include "kernel/MEventProcessor.h"
#include "modules/bitmanip/MCrinkletPlugin.h"
#include "modules/delay/MEchotrailMBPlugin.h"
#include "modules/freqshift/MHertzslideMBPlugin.h"
#include "modules/granular/MSeedcloudMBPlugin.h"
#include "modules/ratio/MPortioxPlugin.h"
#include "modules/saturator/MGlowtubePlugin.h"
#include "modules/waveshaper/MCurlformPlugin.h"

namespace {

using multiband_test::Twin;
using Type = MAudioPluginMB::MCrossoverType;

using Factory = std::function<MAudioPluginMB*()>;

// Every call of the returned factory constructs a new T, so the two hosts of a case never share an
// instance. T has to derive from MAudioPluginMB for the pointer to convert.
template <class T>
Factory Module() {
  return [] {
    MPluginCreateParams params;
    return new T(params);
  };
}

// The features are captured by value because the lambda outlives this call.
Factory TestTwin(uint16_t features = 0) {
  return [features] { return new Twin(features); };
}

// A twin set up for stereo blocks of up to 64 samples; with general, an analyser to feed.
struct Host {
  Host(const Factory& make, int bands, int type, int channels, bool general) : plugin(make()) {
    plugin->InitializePlugin();
    plugin->m_Switches.m_SleepOnSilence = 0;
    plugin->m_HostSampleRate = 48000;
    plugin->m_FullChannels = channels;
    // Stereo gets left/right explicitly; mono and four channels keep the mode the plugin came up
    // with.
    plugin->m_ChannelMode = channels == 2 ? MChannelMode::kLeftRight : plugin->m_ChannelMode;
    plugin->m_PreferredMaxBlockSize = 64;
    plugin->CreateDefaultBands(bands, 0);
    plugin->m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
    // The one setting in which the two hosts of a case differ. Anything else set differently here
    // would make their outputs incomparable.
    plugin->m_CrossoverAnalyzer.m_EnableWhenHidden = general ? 1 : 0;
    plugin->Setup();
  }
  // The explicit reset makes the plugin's deletion come before the queue runs; left to the
  // member's own destructor, it would come after. The queue is global, so with two hosts in scope
  // the second one's destructor runs events while the first still exists.
  ~Host() {
    plugin->DestroyPlugin();
    plugin.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  std::unique_ptr<MAudioPluginMB> plugin;
};

void Switch(MParameterBool& parameter, bool on) { parameter.m_Storage.SetQuietly(on ? 1 : 0); }

struct LeanCase {
  const char* name;
  Factory make;
  int type;
  int bands;
  int channels = 2;
  bool inPlace = false;
  // Changes made to both twins before block k.
  std::function<void(MAudioPluginMB&, int k)> change = nullptr;
  // The block lengths, in turn (the set-up's maximum is 64).
  std::vector<int> lengths = {64};
};

// Depends on k alone, so both twins get identical values. The mix stays at 1 through block 29,
// then swings within 0.2 to 0.8. Band 0 is muted in blocks 2, 9, 16 and band 1 bypassed in 3, 8,
// 13; block 23 has both. Needs at least two bands.
void Moving(MAudioPluginMB& t, int k) {
  t.m_DryWet.SetProcessing(k < 30 ? 1.0 : 0.5 + 0.3 * std::sin(0.2 * k));
  t.m_OutputGain.SetProcessing(k < 50 ? -6.0 : 4 * std::cos(0.07 * k));
  t.m_BandGains[1]->SetProcessing(-5.0);
  t.m_BandPans[0]->SetProcessing(0.5 * std::sin(0.03 * k));
  Switch(*t.m_BandMutes[0], k % 7 == 2);
  Switch(*t.m_BandBypasses[1], k % 5 == 3);
}

// The comparison is made after each block, so a failure names the first block that differs. The
// ASSERT also ends the whole test: later cases don't run.
TEST(MultibandLeanPath, GivesTheGeneralPathsBitsForEverySplitAndTwin) {
  const LeanCase cases[] = {
      {"Analog, three bands", TestTwin(), Type::kAnalog, 3},
      {"Analog, six bands in place with uneven blocks, one over the set-up's", TestTwin(), Type::kAnalog, 6, 2, true,
       nullptr, {64, 1, 17, 100, 33}},
      {"Analog, mono", TestTwin(), Type::kAnalog, 4, 1},
      {"Analog, four channels", TestTwin(), Type::kAnalog, 2, 4},
      {"Analog, mix, gains, mutes and bypasses moving", TestTwin(), Type::kAnalog, 3, 2, false, Moving},
      {"Analog, temporary gain and a separate dry",
       TestTwin(MAudioPluginMB::kTempGain | MAudioPluginMB::kDry), Type::kAnalog, 3, 2, true,
       [](MAudioPluginMB& t, int k) {
         t.m_TempGain.SetProcessing(k < 20 ? 3.0 : -2.0);
         t.m_DryWet.SetProcessing(0.7);
         t.m_Dry.SetProcessing(k < 60 ? 0.2 : 0.0);
       }},
      {"Analog, aligned bands", TestTwin(MAudioPluginMB::kLatencyAlignment), Type::kAnalog, 3, 2, false,
       [](MAudioPluginMB& t, int) {
         // This cast, like those in the cases below, holds only because the case's factory is
         // TestTwin; a Module factory makes another type.
         static_cast<Twin&>(t).Band(1).m_Latency = 7;
         t.m_DryWet.SetProcessing(0.6);
       }},
      {"Analog, a band beyond the outputs' clamp, loud and then with an infinite gain", TestTwin(), Type::kAnalog, 3,
       2, false,
       [](MAudioPluginMB& t, int k) {
         static_cast<Twin&>(t).Band(1).m_Gain.SetProcessing(k < 50 ? 120.0 : std::numeric_limits<double>::infinity());
       }},
      {"Analog, the band instances' own bypass, surround volume, channel selection and MIDI", TestTwin(),
       Type::kAnalog, 3, 2, false,
       [](MAudioPluginMB& t, int k) {
         auto& twin = static_cast<Twin&>(t);
         // Checked once per twin, before its first block, so the case can't pass without the bands
         // being on the road it is meant to cover.
         if (k == 0) {
           EXPECT_GE(twin.Band(0).m_SteadyFrames, 64) << "the bands take the steady road";
         }
         twin.Band(0).SetBypass(k >= 20 && k < 40 ? 1 : 0);
         MAudioPlugin::MSurroundSettings& surround = twin.Band(1).m_Surround;
         if (surround.m_Volume.GetCount() > 1) surround.m_Volume[1] = k < 50 ? 1.0 : 0.5;
         surround.m_EnabledCount = k >= 60 && k < 70 ? 1 : 2;
         // A note-on (key 60, velocity 100) in blocks 4, 13, 22 and so on. The offset k % 50 stays
         // below this case's block length of 64; block 58, for instance, gets it at sample 8.
         if (k % 9 == 4) {
           char note[4] = {char(0x90), 60, 100, 0};
           twin.Band(2).ScheduleMIDIEvent(k % 50, note);
         }
       }},
      {"Parallel", TestTwin(), Type::kParallel, 3, 2, false, Moving},
      {"Linear-phase", TestTwin(), Type::kLinearPhase, 3},
      {"Panorama", TestTwin(), Type::kPanorama, 3, 2, true},
      {"Spectrum", TestTwin(), Type::kSpectrum, 4},
      {"Level (general path only)", TestTwin(), Type::kLevel, 3},
      {"Serial (general path only)", TestTwin(), Type::kSerial, 3},
      {"delay twin, wet and dry below one", Module<MEchotrailMBPlugin>(), Type::kAnalog, 4, 2, false,
       [](MAudioPluginMB& t, int k) {
         t.m_DryWet.SetProcessing(0.6);
         t.m_Dry.SetProcessing(k < 60 ? 0.25 : 0.0);
       }},
      {"compressor twin with its side-chain bus, in place", Module<MPortioxMBPlugin>(), Type::kAnalog, 3, 2, true,
       Moving},
      {"saturator twin", Module<MGlowtubeMBPlugin>(), Type::kAnalog, 3, 2, false, Moving},
      {"bit-manipulation twin, in place", Module<MCrinkletMBPlugin>(), Type::kAnalog, 3, 2, true, Moving},
      {"waveshaper twin", Module<MCurlformMBPlugin>(), Type::kAnalog, 4, 2, false, Moving},
      {"frequency shifter twin", Module<MHertzslideMBPlugin>(), Type::kAnalog, 3, 2, false, Moving},
      {"granular twin", Module<MSeedcloudMBPlugin>(), Type::kAnalog, 3, 2, false, Moving},
  };
  constexpr int kBlocks = 100;
  for (const LeanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host lean(c.make, c.bands, c.type, c.channels, false), general(c.make, c.bands, c.type, c.channels, true);
    const int buses = lean.plugin->m_InputBusCount;
    // Slots 0 to 7 hold inputs at b * F + ch and slots from 8 hold outputs, so buses times
    // channels must not exceed 8. Two stereo buses use inputs 0 to 3 and outputs 8 and 9.
    const int F = c.channels;
    // Each twin's own buffers (inputs of every bus, then outputs); in place, its outputs
    // overwrite its main bus's inputs.
    std::vector<float> data[2][16];
    // 128 samples cover the longest block of any case, 100; a longer entry in lengths needs larger
    // buffers.
    for (auto& twin : data)
      for (auto& channel : twin) channel.assign(128, 0.0f);
    double energy = 0;
    for (int k = 0; k < kBlocks; ++k) {
      const int n = c.lengths[static_cast<size_t>(k) % c.lengths.size()];
      float* in[2][8] = {};
      float* out[2][8] = {};
      for (int t = 0; t < 2; ++t)
        for (int b = 0; b < buses; ++b)
          for (int ch = 0; ch < F; ++ch) {
            std::vector<float>& x = data[t][b * F + ch];
            // The input is written anew for every block, since in-place processing has overwritten
            // it. The phase advances by 64 a block whatever n is, so uneven lengths make the
            // signal jump or overlap, equally for both twins.
            for (int i = 0; i < n; ++i)
              x[static_cast<size_t>(i)] =
                  0.5f * std::sin(0.013f * static_cast<float>((k * 64 + i) * (ch + 3 + 2 * b))) + 0.05f * ch;
            in[t][b * F + ch] = x.data();
            if (b == 0) out[t][ch] = c.inPlace ? x.data() : data[t][8 + ch].data();
          }
      // Both twins are changed with the same k before either renders, so a change falls on the
      // same block for both.
      if (c.change) {
        c.change(*lean.plugin, k);
        c.change(*general.plugin, k);
      }
      lean.plugin->ProcessBasicPlugin(in[0], out[0], n);
      general.plugin->ProcessBasicPlugin(in[1], out[1], n);
      for (int ch = 0; ch < F; ++ch) {
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different,
        // while NaNs of the same bits count as equal.
        ASSERT_EQ(std::memcmp(out[0][ch], out[1][ch], sizeof(float) * static_cast<size_t>(n)), 0)
            << "block " << k << " channel " << ch;
        for (int i = 0; i < n; ++i) energy += std::fabs(out[0][ch][i]);
      }
    }
    // Two silent twins would match trivially, so the summed output must be above 1. A NaN in the
    // lean output fails here too, as it makes the sum NaN.
    EXPECT_GT(energy, 1.0);
  }
}

}  // namespace
