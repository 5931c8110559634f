// A processing reset leaves every module of the product's catalogue as a set-up with its
// layout does: two identical modular hosts, each holding the module, hear the same noise;
// one is set up again, the other reset on a thread marked as the audio thread; then both
// hear more noise and must put out the same samples, bit for bit. The reset and the blocks
// after it allocate and wait no more than the blocks after the set-up. Each module runs at its defaults and with every parameter
// at a random value (the same on both hosts), so the features its defaults leave off keep
// states too.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "kernel/MRand.h"
#include "params/MParameter.h"
#include "plugin/MHivemeshPlugin.h"
#include "support/CountingAllocator.h"

namespace {

using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;
using Samples = std::vector<float>;

constexpr int kBlock = 128;
constexpr int kChannels = 2;
constexpr uint64_t kSeed = 0x5eed;

// The product's modular host with one module at lane 0, row 0, at 48 kHz, sleep off; its
// second input (where it has one) reads the side-chain bus on lane 3.
struct Host {
  Host(const char* id, unsigned parameters, int oversampling, bool linearPhase) {
    MPluginCreateParams params{nullptr, "MHivemesh", ""};
    host = std::make_unique<MHivemeshPlugin>(params, 6);
    host->InitializePlugin();
    if (oversampling > 1) host->SetOversamplingFactor(oversampling);
    if (!linearPhase) {
      host->m_HQOversampling->SetParameterEdited(0.0);
      host->m_HQOversampling->InitializeByEdited();
    }
    host->m_Switches.m_SleepOnSilence = 0;
    host->m_HostSampleRate = 48000;
    host->m_FullChannels = kChannels;
    host->Setup();
    slot = host->PutPlugin(MVector2DT<int>(0, 0), *host->GetPluginDescriptorByID(id), 0);
    if (slot->m_Descriptor->InputCount < 0) slot->MaskIn = 1 | (uint64_t(1) << 3);
    else if (slot->m_Descriptor->InputCount > 1) slot->InputIndex[1] = 3;
    if (parameters) {
      MAudioPlugin& module = *slot->m_Plugin;
      std::mt19937 random(parameters);
      std::uniform_real_distribution<double> ratio(0.0, 1.0);
      for (int i = 0; i < module.GetGUIParameterCount(); ++i) {
        MParameterWithGUI& parameter = module.GetParameter(i);
        const double value = ratio(random);
        // A bypassed module would keep nothing to reset.
        if (&parameter == module.m_Bypass.get()) continue;
        parameter.SetParameterEdited(value);
        parameter.InitializeByEdited();
      }
      MEventProcessor::Global.ExecuteEvents();
    }
    host->ProcessGridAndUpdate();
  }
  ~Host() {
    host->DestroyPlugin();
    host.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  // Blocks of noise from seed on (both buses), the outputs appended to out.
  void Run(int blocks, unsigned seed, Samples* out) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<Samples> in(2 * kChannels, Samples(kBlock)), result(kChannels, Samples(kBlock));
    float* ins[2 * kChannels];
    float* outs[kChannels];
    for (int b = 0; b < blocks; ++b) {
      for (int c = 0; c < 2 * kChannels; ++c) {
        for (float& x : in[c]) x = noise(random);
        ins[c] = in[c].data();
      }
      for (int c = 0; c < kChannels; ++c) outs[c] = result[c].data();
      host->Full_Process(ins, outs, kBlock, MMIDIState());
      if (out)
        for (const Samples& channel : result) out->insert(out->end(), channel.begin(), channel.end());
    }
  }
  std::unique_ptr<MHivemeshPlugin> host;
  MModularSubPlugin* slot = nullptr;
};

struct Reset {
  Samples output;
  long waits = 0;
  long allocations = 0;
};

// What the host puts out after noise, then a set-up (reset false) or a reset.
Reset Render(const char* id, unsigned parameters, bool reset, int oversampling, bool linearPhase) {
  Host host(id, parameters, oversampling, linearPhase);
  MRandT<MRandBase, unsigned int>::Global.Seed(kSeed);
  host.Run(20, 1, nullptr);
  MRandT<MRandBase, unsigned int>::Global.Seed(kSeed + 1);
  Reset result;
  if (!reset) host.host->Setup();
  // The reset and the blocks right after it (where a state it emptied would be given room
  // again) on the audio thread.
  AudioThreadGuard::Reset();
  {
    AudioThreadScope audio;
    if (reset) {
      EXPECT_TRUE(host.host->ResetProcessingTree());
    }
    MRandT<MRandBase, unsigned int>::Global.Seed(kSeed + 2);
    host.Run(2, 2, &result.output);
  }
  result.waits = AudioThreadGuard::Waits();
  result.allocations = AudioThreadGuard::Allocations();
  host.Run(38, 3, &result.output);
  return result;
}

// Random parameter sets a module runs with besides its defaults (set 0).
constexpr unsigned kParameterSets = 6;

class ModuleReset : public testing::TestWithParam<const char*> {};

void ExpectAResetAsASetUp(const char* id, unsigned parameters, int oversampling = 1, bool linearPhase = true) {
  const Reset setUp = Render(id, parameters, false, oversampling, linearPhase);
  const Reset reset = Render(id, parameters, true, oversampling, linearPhase);
  // Blocks driven straight (no host's adapter) allocate and wait a little of their own
  // after a set-up too: the reset adds none.
  EXPECT_LE(reset.waits, setUp.waits);
  EXPECT_LE(reset.allocations, setUp.allocations);
  ASSERT_EQ(setUp.output.size(), reset.output.size());
  size_t first = 0;
  while (first < setUp.output.size() && std::memcmp(&setUp.output[first], &reset.output[first], sizeof(float)) == 0)
    ++first;
  EXPECT_EQ(first, setUp.output.size()) << "first different sample " << first << " (block "
                                        << first / (kBlock * kChannels) << "): " << setUp.output[first]
                                        << " after the set-up, " << reset.output[first] << " after the reset";
}

TEST_P(ModuleReset, SoundsAfterAResetAsAfterASetUp) {
  for (unsigned parameters = 0; parameters < kParameterSets; ++parameters) {
    SCOPED_TRACE(parameters ? "parameters of seed " + std::to_string(parameters) : std::string("defaults"));
    ExpectAResetAsASetUp(GetParam(), parameters);
  }
}

// Oversampled, with the linear-phase filters (the default) and the IIR ones: the filters'
// queues are emptied where they are, not freed for the next block to take room again.
TEST(ModuleResetOversampled, TheOversamplersFiltersStartAfreshInTheirOwnRoom) {
  for (const bool linearPhase : {true, false}) {
    SCOPED_TRACE(linearPhase ? "linear phase" : "IIR");
    ExpectAResetAsASetUp("Saturator", 0, 2, linearPhase);
  }
}

// The whole catalogue (ModularCatalogueTest holds it in table order).
INSTANTIATE_TEST_SUITE_P(Catalogue, ModuleReset,
                         testing::Values("Squashforge", "BandPass", "Delay", "DelayMB", "Granular", "GranulMB",
                                         "Crinklet", "CrinkletMB", "Reducer", "Saturator", "SatMB", "WShaper",
                                         "WShapMB", "FreqShift", "FreqShMB", "Ratio", "RatioMB", "RatioMulti",
                                         "Modular", "Modular16", "Modular32", "ModularEx", "Utility", "VolPan"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
