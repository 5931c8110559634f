// The modules that read a side-chain, inside the product's modular host of one and of two
// channels. A module's second input takes lane 3, which carries the host's side-chain bus;
// the host's own host either hands that bus over or leaves it unconnected (null pointers),
// which reads as silence. The host's pointer arrays are exactly as long as its buses need,
// so a module reaching past them is seen (by the address sanitizer, or as a wrong result).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modules/bitmanip/MCrinkletBits.h"
#include "modules/bitmanip/MCrinkletPlugin.h"
#include "modules/granular/MSeedcloudPlugin.h"
#include "modules/ratio/MPortioxMultiPlugin.h"
#include "modules/ratio/MPortioxPlugin.h"
#include "plugin/MHivemeshPlugin.h"

namespace {

using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;
using Samples = std::vector<float>;

constexpr int kBlock = 256;
constexpr int kSideChainLane = 3;

template <class P>
void SetValue(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
  parameter.SetPrevious(parameter.GetProcessing());
}

void Select(MParameterWithGUI& parameter, int index, int count) {
  parameter.SetParameterEdited(count > 1 ? index / double(count - 1) : 0);
  parameter.NotifyChanged(0, 0, 0);
}

void On(MParameterWithGUI& parameter, bool on) { parameter.SetParameterEdited(on ? 1.0 : 0.0); }

// Channel c of the main input and of the side-chain at sample i (of the whole run).
float Main(int c, int i) { return static_cast<float>(0.4 * std::sin(0.013 * i + c)); }
float Side(int c, int i) { return static_cast<float>(0.7 * std::cos(0.029 * i + 2 * c)); }

// The product's modular host with one module at lane 0, row 0, its side-chain on lane 3.
struct Host {
  Host(int channels, const char* id) : channels(channels) {
    MPluginCreateParams params{nullptr, "MHivemesh", ""};
    host = std::make_unique<MHivemeshPlugin>(params, 6);
    host->InitializePlugin();
    host->m_Switches.m_SleepOnSilence = 0;
    host->m_HostSampleRate = 48000;
    host->m_FullChannels = channels;
    host->Setup();
    slot = host->PutPlugin(MVector2DT<int>(0, 0), *host->GetPluginDescriptorByID(id), 0);
    if (slot->m_Descriptor->InputCount < 0) slot->MaskIn = (uint64_t(1) << 0) | (uint64_t(1) << kSideChainLane);
    else slot->InputIndex[1] = kSideChainLane;
  }
  ~Host() {
    host->DestroyPlugin();
    host.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  MAudioPlugin& Module() { return *slot->m_Plugin; }
  // Runs blocks from sample `from` on; the side-chain bus is null unless connected. Returns
  // the output channels of the last block.
  std::vector<Samples> Run(int blocks, bool sideChain) {
    host->ProcessGridAndUpdate();
    EXPECT_EQ(host->Processors.GetCount(), 1);
    std::vector<Samples> in(static_cast<size_t>(2 * channels), Samples(kBlock)), out;
    for (int b = 0; b < blocks; ++b) {
      // Exactly the host's buses, on the heap.
      auto ins = std::make_unique<float*[]>(static_cast<size_t>(2 * channels));
      auto outs = std::make_unique<float*[]>(static_cast<size_t>(channels));
      out.assign(static_cast<size_t>(channels), Samples(kBlock, 5.0f));
      for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < kBlock; ++i) {
          in[c][i] = Main(c, b * kBlock + i);
          in[channels + c][i] = Side(c, b * kBlock + i);
        }
        ins[c] = in[c].data();
        ins[channels + c] = sideChain ? in[channels + c].data() : nullptr;
        outs[c] = out[c].data();
      }
      host->Full_Process(ins.get(), outs.get(), kBlock, MMIDIState());
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kBlock; ++i) EXPECT_TRUE(std::isfinite(out[c][i])) << c << " " << i;
    }
    return out;
  }
  int channels;
  std::unique_ptr<MHivemeshPlugin> host;
  MModularSubPlugin* slot = nullptr;
};

// The last block's first sample index of a run of `blocks`.
int LastBlockStart(int blocks) { return (blocks - 1) * kBlock; }

struct Case {
  const char* id;
  // Sets the module up for the case.
  std::function<void(MAudioPlugin&)> prepare;
  // The expected output of channel c at whole-run sample i, given the side-chain's value
  // there (0 when it is not connected).
  std::function<float(int c, int i, float side)> expected;
};

TEST(SideChainInAModularHost, EveryModuleReadsItsSideChainInOneAndTwoChannels) {
  const Case cases[] = {
      // "Linear" at 50 %: half of each input.
      {"Ratio",
       [](MAudioPlugin& m) {
         auto& p = static_cast<MPortioxPlugin&>(m);
         Select(p.m_Mode, MPortioxBlender::MCurveType::kLinear, MPortioxBlender::MCurveType::Count);
         SetValue(p.m_Ratio, 0.5);
       },
       [](int c, int i, float side) { return 0.5f * Main(c, i) + 0.5f * side; }},
      // Two inputs, "Linear" at 50 %: half of each.
      {"RatioMulti",
       [](MAudioPlugin& m) {
         auto& p = static_cast<MPortioxMultiPlugin&>(m);
         Select(p.m_Mode, MPortioxBlender::MCurveType::kLinear, MPortioxBlender::MCurveType::Count);
         SetValue(p.m_Ratio, 0.5);
       },
       [](int c, int i, float side) { return 0.5f * Main(c, i) + 0.5f * side; }},
      // XOR of bits 1, 3, 6 and 8 of 8 against the undelayed side-chain, filters off.
      {"Crinklet",
       [](MAudioPlugin& m) {
         auto& p = static_cast<MCrinkletPlugin&>(m);
         SetValue(p.m_LowPassFrequency, 20000.0);
         On(p.m_DCBlocker, false);
         SetValue(p.m_Delay, 0.0);
         for (auto& group : p.m_Enable) On(group, false);
         On(p.m_SideChain, true);
         On(p.m_Enable[MCrinkletBits::kXor], true);
         for (int k : {1, 3, 6, 8}) On(p.m_Switches[MCrinkletBits::kXor][k - 1], true);
       },
       [](int c, int i, float side) {
         const MCrinkletBits::Width width(8);
         const uint32_t w = MCrinkletBits::EncodeWord(Main(c, i), width) ^ (MCrinkletBits::EncodeWord(side, width) & 0xA5u);
         return MCrinkletBits::DecodeWord(w, width);
       }},
  };
  for (const Case& k : cases) {
    for (int channels : {1, 2}) {
      for (bool sideChain : {true, false}) {
        SCOPED_TRACE(std::string(k.id) + " channels " + std::to_string(channels) + (sideChain ? " with" : " without") +
                     " side-chain");
        Host host(channels, k.id);
        k.prepare(host.Module());
        const int blocks = 3;
        const std::vector<Samples> out = host.Run(blocks, sideChain);
        ASSERT_EQ(host.Module().m_ChannelsPerBus, channels);
        const int start = LastBlockStart(blocks);
        for (int c = 0; c < channels; ++c)
          for (int i = 0; i < kBlock; ++i) {
            const float side = sideChain ? Side(c, start + i) : 0.0f;
            ASSERT_NEAR(out[c][i], k.expected(c, start + i, side), 1e-6) << "channel " << c << " sample " << i;
          }
      }
    }
  }
}

// The granular module with every grain taken from the side-chain: a side-chain that is not
// connected leaves pure silence, a connected one is heard.
TEST(SideChainInAModularHost, GranularGrainsComeFromTheSideChainAlone) {
  for (int channels : {1, 2}) {
    for (bool sideChain : {true, false}) {
      SCOPED_TRACE(std::to_string(channels) + (sideChain ? " channels with side-chain" : " channels without"));
      Host host(channels, "Granular");
      auto& p = static_cast<MSeedcloudPlugin&>(host.Module());
      SetValue(p.dryWet, 1.0);
      SetValue(p.grainSize, 0.005);
      SetValue(p.voiceParameters[0].sideChain, 1.0);
      p.AnyChangeNotify();
      const std::vector<Samples> out = host.Run(20, sideChain);
      double energy = 0;
      for (const Samples& channel : out)
        for (float x : channel) energy += static_cast<double>(x) * x;
      if (sideChain) EXPECT_GT(energy, 1e-3);
      else EXPECT_EQ(energy, 0.0);
    }
  }
}

}  // namespace
