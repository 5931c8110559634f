// Processing of the frequency shifter allocates nothing: this binary replaces the global
// allocation functions with counting ones (outside the address-sanitizer build also malloc
// and its relatives) and renders blocks with feedback, delay, shift, width and character
// changes through the module's own path and through an engine voice. It also bounds what the
// shape's advanced parameter set takes where the product automates none of its parts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "modules/freqshift/MHertzslidePlugin.h"

#include "support/CountingAllocator.h"

namespace {

template <class P>
void Set(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
}

TEST(FrequencyShifterAllocation, ProcessingAllocatesNothingAfterSetUp) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MHertzslidePlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = 256;
  plugin->Setup();
  constexpr int kBlock = 256;
  std::vector<float> left(kBlock), right(kBlock);
  for (int i = 0; i < kBlock; ++i) left[i] = right[i] = 0.3f * static_cast<float>(std::sin(0.07 * i));
  float* channels[] = {left.data(), right.data()};
  auto block = [&] {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(channels, channels, kBlock);
  };
  Set(plugin->m_Feedback, 0.6);
  block();

  const double delays[] = {0.2, 0.9, 0.001, 0.0, 0.35};
  const double shifts[] = {0.5, -0.8, 0.02, 1.0, -1.0};
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 5; ++k) {
    Set(plugin->m_Delay, delays[k]);
    Set(plugin->m_Shift, shifts[k]);
    Set(plugin->m_Width, k % 2 ? -2.0 : 1.5);
    Set(plugin->m_DryWet, 0.2 * k);
    plugin->m_Character.m_Value.m_Storage.Set(k % 4);
    plugin->MarkPendingChange();
    for (int j = 0; j < 4; ++j) block();
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);

  // An engine voice, created outside the measured part.
  std::vector<std::max_align_t> memory(static_cast<size_t>(plugin->AllocateVoice(nullptr)) / sizeof(std::max_align_t) + 1);
  MVoiceData* voice = reinterpret_cast<MVoiceData*>(memory.data());
  plugin->AllocateVoice(voice);
  MVoiceInfo info;
  plugin->CreateVoice(info, voice);
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 5; ++k) {
    Set(plugin->m_Delay, delays[k]);
    Set(plugin->m_Shift, shifts[k]);
    plugin->ProcessVoicesBefore(kBlock);
    plugin->ProcessVoice(info, voice, channels, channels, kBlock, 0);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  voice->~MVoiceData();
  plugin->DestroyPlugin();
}

// A shape that is a sum of harmonics renders its table inside the block when asked again
// (a host moving one of its parameters): in room and with a transform made at set-up.
TEST(FrequencyShifterAllocation, AHarmonicsShapeRendersInTheBlockWithoutAllocating) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MHertzslidePlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = 128;
  plugin->shape.m_Mode = MOscillatorMode::Harmonics;
  plugin->shape.m_Harmonics.m_HarmonicsCount = MOscillator::kHarmonicCount;
  plugin->Setup();
  constexpr int kBlock = 128;
  std::vector<float> left(kBlock, 0.25f), right(kBlock, -0.25f);
  float* channels[] = {left.data(), right.data()};
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 3; ++k) {
    plugin->shape.RequestRegeneration();
    plugin->ProcessBasicPlugin(channels, channels, kBlock);
    EXPECT_TRUE(plugin->m_ShapeRebuilt) << "round " << k;
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  plugin->DestroyPlugin();
}

// An assignable shape (the stored default) always has its advanced set, but the product
// definition automates none of its optional parts (step sequencer, curves, shape harmonics,
// harmonics): the set is then its eight ever-present parameters and the ten of the harmonic
// generator, about 14 KB, not all 338 of them (170 KB) of which 320 are never bound or
// registered. With every part on, the set still holds them all.
TEST(FrequencyShifterAllocation, TheShapesAdvancedSetHoldsOnlyThePartsTheProductAutomates) {
  const struct {
    uint8_t parts;
    long long atMost, atLeast;
  } cases[] = {{0, 24 << 10, 0}, {1, 1LL << 30, 160 << 10}};
  for (const auto& c : cases) {
    MPluginCreateParams params;
    auto plugin = std::make_unique<MHertzslidePlugin>(params);
    MPluginShared::MFeatureFlags& product = plugin->m_SharedProcessing->m_FeatureFlags;
    product.m_OscAutomateStepSequencer = product.m_OscAutomateCustomShape = product.m_OscAutomateTransform =
        product.m_OscAutomateShapeHarmonics = product.m_OscAutomateHarmonics = c.parts;
    plugin->InitializePlugin();
    const int registered = plugin->GetRegistryCount();
    MParameterExtOscillator& shape = plugin->shapeParameters;
    ASSERT_NE(shape.m_Advanced, nullptr) << "the shape is assignable";
    // The same set made again, alone: the module's shape gives it up and takes it back.
    plugin->shape.m_Assignable = false;
    ASSERT_TRUE(shape.UpdateParameterSet());
    plugin->shape.m_Assignable = true;
    t_Bytes = 0;
    t_Armed = true;
    ASSERT_TRUE(shape.UpdateParameterSet());
    t_Armed = false;
    EXPECT_LE(t_Bytes, c.atMost) << int(c.parts);
    EXPECT_GE(t_Bytes, c.atLeast) << int(c.parts);
    // The rebuilt registry holds the new set's parameters, as many as before.
    plugin->UpdateParameterSetRecursive();
    EXPECT_EQ(plugin->GetRegistryCount(), registered) << int(c.parts);
    EXPECT_GE(plugin->GetParameterIndex(shape.m_Advanced->m_Phase), 0);
    plugin->DestroyPlugin();
  }
}

}  // namespace
