// The delay's multiband twin on the host's lean path against the same twin on the general
// path (an analyser to feed sends every block there): the same bits, block after block,
// through the delay's separate "Dry", its mutes, bypasses and moving mixes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modules/delay/MEchotrailMBPlugin.h"

namespace {

// Plays the same input and the same parameter changes through two copies of the multiband delay
// and requires their outputs to match byte for byte. The copies differ only in the analyser's
// run-while-hidden flag, which picks the path. Each table row gives the band count, the buffer
// arrangement, the block lengths and an optional change, which is applied to both copies before a
// block is processed, so a mismatch points at the path taken. The energy summed over a run keeps
// two silent outputs from passing as agreement.
struct Twin {
  Twin(int bands, int maxBlock, bool general) {
    MPluginCreateParams params;
    plugin = std::make_unique<MEchotrailMBPlugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = 48000;
    plugin->m_FullChannels = 2;
    plugin->m_ChannelMode = MChannelMode::kLeftRight;
    plugin->m_PreferredMaxBlockSize = maxBlock;
    if (bands != plugin->m_ActiveBandCount) plugin->CreateDefaultBands(bands, 0);
    plugin->m_CrossoverAnalyzer.m_EnableWhenHidden = general ? 1 : 0;
    plugin->Setup();
  }
  // Events still queued globally are run after the object is gone, so none is left over for the
  // next row's twins.
  ~Twin() {
    plugin->DestroyPlugin();
    plugin.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  MEchotrailMBPlugin* operator->() { return plugin.get(); }
  std::unique_ptr<MEchotrailMBPlugin> plugin;
};

void Switch(MParameterBool& parameter, bool on) { parameter.m_Storage.SetQuietly(on ? 1 : 0); }

struct RoadCase {
  const char* name;
  int bands;
  bool inPlace;
  // Changes made to both twins before block k.
  std::function<void(MEchotrailMBPlugin&, int k)> change;
  // The block lengths, in turn (the set-up's maximum is 64).
  std::vector<int> lengths = {64};
};

TEST(DelayMultibandRoad, TheLeanPathGivesTheGeneralPathsBits) {
  const RoadCase cases[] = {
      {"three bands as the twin starts", 3, false, nullptr},
      {"six bands", 6, false, nullptr},
      {"two bands, host processing in place", 2, true, nullptr},
      {"first band muted, last bypassed", 3, false,
       [](MEchotrailMBPlugin& t, int) {
         Switch(*t.m_BandMutes[0], true);
         Switch(*t.m_BandBypasses[2], true);
       }},
      {"every band muted, then the middle one bypassed", 3, false,
       [](MEchotrailMBPlugin& t, int k) {
         // Blocks 0 to 39 run with all three bands muted; from block 40 on band 1 is muted and
         // bypassed at once.
         for (auto& m : t.m_BandMutes) Switch(*m, true);
         Switch(*t.m_BandBypasses[1], k >= 40);
       }},
      {"wet and dry below one, then dry off", 4, false,
       [](MEchotrailMBPlugin& t, int k) {
         t.m_DryWet.SetProcessing(0.6);
         t.m_Dry.SetProcessing(k < 60 ? 0.25 : 0.0);
       }},
      {"full wet and no dry, in place", 3, true,
       [](MEchotrailMBPlugin& t, int) {
         t.m_DryWet.SetProcessing(1.0);
         t.m_Dry.SetProcessing(0.0);
       }},
      {"mix moving every other block", 3, false,
       [](MEchotrailMBPlugin& t, int k) {
         // Odd blocks move the wet amount and even blocks the dry one, so one of the two holds
         // still in each block. Both stay between 0.1 and 0.9.
         if (k % 2) t.m_DryWet.SetProcessing(0.5 + 0.4 * std::sin(0.1 * k));
         else t.m_Dry.SetProcessing(0.5 + 0.4 * std::cos(0.1 * k));
       }},
      {"gains and pans moving", 3, false,
       [](MEchotrailMBPlugin& t, int k) {
         t.m_InputGain.SetProcessing(3 * std::sin(0.05 * k));
         t.m_OutputGain.SetProcessing(k < 50 ? -6.0 : 4 * std::cos(0.07 * k));
         t.m_BandGains[1]->SetProcessing(-5.0);
         t.m_BandPans[0]->SetProcessing(0.5 * std::sin(0.03 * k));
       }},
      {"uneven blocks, one longer than the set-up's", 3, true, nullptr, {64, 1, 17, 100, 33}},
  };
  constexpr int kBlocks = 120;
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Twin lean(c.bands, 64, false), host(c.bands, 64, true);
    // Each twin's own buffers: in place, its outputs overwrite its inputs.
    std::vector<float> data[2][4];
    // Channels 0 and 1 hold the input, 2 and 3 the output when it is separate. 128 samples cover
    // the longest block in the table, 100.
    for (auto& twin : data)
      for (auto& channel : twin) channel.assign(128, 0.0f);
    double energy = 0;
    for (int k = 0; k < kBlocks; ++k) {
      // The lengths repeat in turn: with five of them, block 3 has 100 samples and block 5 starts
      // again at 64.
      const int n = c.lengths[static_cast<size_t>(k) % c.lengths.size()];
      float* in[2][2];
      float* out[2][2];
      for (int t = 0; t < 2; ++t)
        for (int ch = 0; ch < 2; ++ch) {
          // The input is written afresh for each block because in-place processing has replaced it
          // with output. The factor ch + 3 gives the two channels different frequencies, so
          // swapped channels would show.
          for (int i = 0; i < n; ++i)
            data[t][ch][static_cast<size_t>(i)] = 0.5f * std::sin(0.013f * static_cast<float>((k * 64 + i) * (ch + 3)));
          in[t][ch] = data[t][ch].data();
          out[t][ch] = c.inPlace ? in[t][ch] : data[t][ch + 2].data();
        }
      // Rows without a change hold an empty std::function, and calling one would throw.
      if (c.change) {
        c.change(*lean.plugin, k);
        c.change(*host.plugin, k);
      }
      lean->ProcessBasicPlugin(in[0], out[0], n);
      host->ProcessBasicPlugin(in[1], out[1], n);
      for (int ch = 0; ch < 2; ++ch) {
        // Compares bit patterns, not values: 0.0 against -0.0 fails here, though a float
        // comparison would accept it.
        ASSERT_EQ(std::memcmp(out[0][ch], out[1][ch], sizeof(float) * static_cast<size_t>(n)), 0)
            << "block " << k << " channel " << ch;
        for (int i = 0; i < n; ++i) energy += std::fabs(out[0][ch][i]);
      }
    }
    // The row is recognised by the text of its name, so renaming it would bring the energy check
    // back for it.
    if (std::string(c.name).find("every band muted") == std::string::npos) {
      EXPECT_GT(energy, 1.0);
    }
  }
}

}  // namespace
