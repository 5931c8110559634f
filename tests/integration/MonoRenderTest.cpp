// The product in one channel beside two, through its VST2 entry in-process: a mono signal
// rendered by a one-channel instance against the left channel of the same signal rendered
// by a stereo one. The chain treats its channels alike except for the delay modules, whose
// stereo path pans each tap at twice its gain (and has the left and right offsets), while
// one channel takes the tap's read times its gain alone. So with the delays on the two
// renders differ, and with them switched off they agree sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Render.h"
#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "kernel/MEventProcessor.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/MMainThread.h"

namespace {

using namespace GlarvexHost;

constexpr int kBlock = 256;

Vst2::VstIntPtr Callback(Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float) {
  return opcode == Vst2::audioMasterVersion ? 2400 : 0;
}

// Switches off every module of the product's chain made from module id (its own slots; the
// nested hosts hold no such module) and analyses the grid again.
void SwitchOff(MAudioPlugin& product, const char* id) {
  auto& host = dynamic_cast<MAudioPluginModular&>(product);
  int found = 0;
  for (int i = 0; i < host.GetSubPluginCount(); ++i) {
    MAudioPluginWithFX::MSubPlugin& slot = *host.GetSubPlugin(i);
    if (std::strcmp(reinterpret_cast<const char*>(slot.m_ID.GetUTF8(1).m_Data), id) != 0) continue;
    slot.m_Enabled.SetParameterEdited(0.0);
    slot.m_Enabled.NotifyChanged(0, 0, 0);
    ++found;
  }
  EXPECT_EQ(found, 2) << id;
  host.ProcessGridAndUpdate();
}

// Channel 0 of the mono signal rendered by an instance of `channels` channels each way (the
// side-chain bus unconnected), every input channel fed the signal. The caller holds the main
// lock: the message thread runs nothing meanwhile, so every block runs the whole chain.
std::vector<float> RenderLeft(const std::vector<float>& signal, int channels, bool delays) {
  Vst2::AudioEffect* made =
      MVST2DispatchCreateInstance("Glarvex", "", Vst2::MAudioPluginVSTAdapter::kUniqueID, &Callback);
  EXPECT_NE(made, nullptr);
  if (!made) return {};
  Vst2::AEffect* effect = made->getAeffect();
  auto dispatch = [effect](int32_t opcode, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return effect->dispatcher(effect, opcode, 0, value, ptr, opt);
  };
  dispatch(Vst2::effOpen);
  Vst2::VstSpeakerArrangement in{}, out{};
  in.type = out.type = channels == 1 ? Vst2::kSpeakerArrMono : Vst2::kSpeakerArrStereo;
  in.numChannels = out.numChannels = channels;
  EXPECT_EQ(dispatch(Vst2::effSetSpeakerArrangement, reinterpret_cast<Vst2::VstIntPtr>(&in), &out), 1);
  dispatch(Vst2::effSetSampleRate, 0, nullptr, 48000.0f);
  dispatch(Vst2::effSetBlockSize, kBlock);
  if (!delays) SwitchOff(*static_cast<Vst2::MAudioPluginVSTAdapter*>(made)->GetPlugin(), "Delay");
  dispatch(Vst2::effMainsChanged, 1);
  MEventProcessor::Global.ExecuteEvents();

  std::vector<std::vector<float>> ins(static_cast<size_t>(channels), std::vector<float>(kBlock)),
      outs(static_cast<size_t>(channels), std::vector<float>(kBlock));
  std::vector<float*> inPointers, outPointers;
  for (auto& c : ins) inPointers.push_back(c.data());
  for (auto& c : outs) outPointers.push_back(c.data());
  std::vector<float> left;
  for (size_t at = 0; at + kBlock <= signal.size(); at += kBlock) {
    for (auto& c : ins) std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(at), kBlock, c.begin());
    effect->processReplacing(effect, inPointers.data(), outPointers.data(), kBlock);
    for (int c = 1; c < channels; ++c) EXPECT_EQ(outs[c], outs[0]) << "channel " << c << " at " << at;
    left.insert(left.end(), outs[0].begin(), outs[0].end());
  }
  dispatch(Vst2::effMainsChanged, 0);
  dispatch(Vst2::effClose);
  MEventProcessor::Global.ExecuteEvents();
  return left;
}

double Energy(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return sum;
}

TEST(MonoRender, EqualsTheStereoLeftChannelWhereTheChainTreatsChannelsAlike) {
  const std::vector<float> signal = GenerateTestSignal(48000, 1.0, 1).m_Channels[0];
  MMainLockGuard mainLock;
  for (bool delays : {false, true}) {
    SCOPED_TRACE(delays ? "delays on" : "delays off");
    const std::vector<float> mono = RenderLeft(signal, 1, delays), stereo = RenderLeft(signal, 2, delays);
    ASSERT_EQ(mono.size(), stereo.size());
    for (float y : mono) ASSERT_TRUE(std::isfinite(y));
    EXPECT_GT(Energy(mono), 1e-4 * static_cast<double>(mono.size()));
    if (!delays) {
      size_t first = 0;
      while (first < mono.size() && mono[first] == stereo[first]) ++first;
      EXPECT_EQ(first, mono.size()) << "first differing sample; " << mono[first] << " against " << stereo[first];
    } else {
      // One channel hears a tap at its gain, two at twice it panned to the middle: the mono
      // render is clearly quieter, not merely rounded differently.
      EXPECT_LT(Energy(mono), 0.8 * Energy(stereo));
    }
  }
}

}  // namespace
