// The product through the VST2 entry under layouts a host may choose: per input one or two
// set-ups, each with its own input and output channel counts (the arrangement may be
// refused), sample rate and block size (1 to 8192), then a few blocks of lengths up to that
// size with parameter changes between them. The host's arrays hold exactly the channels of
// the arrangement. Nothing may crash or read out of bounds, and every output sample is
// finite. A set-up of the whole product costs far more than its blocks, so an input has at
// most two of them and its samples are capped: each run stays short. One effect lives for
// the whole run and takes its own default state chunk (effSetChunk) before each input, as
// a host resets an instance, so every input starts from the same state.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "kernel/MEventProcessor.h"
#include "platform/appkit/Alert.h"
#include "plugin/MMainThread.h"

namespace {

using namespace Vst2;

int QuietAlert(const char*, const char*, int) { return 0; }

VstIntPtr Host(AEffect*, int32_t opcode, int32_t, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

AEffect* TheEffect = nullptr;
// The effect's state chunk right after it was opened.
std::vector<uint8_t>* TheDefaults = nullptr;

// At exit the effect goes before the global pools the product's definition tree lives in.
void CloseEffect() {
  if (TheEffect) TheEffect->dispatcher(TheEffect, effClose, 0, 0, nullptr, 0);
  TheEffect = nullptr;
  delete TheDefaults;
  TheDefaults = nullptr;
  MMainLockGuard main;
  MEventProcessor::Global.ExecuteEvents();
}

AEffect* Effect() {
  static AEffect* effect = [] {
    PlatformSetAlertHook(&QuietAlert);
    AEffect* made = VSTPluginMain(&Host);
    TheEffect = made;
    std::atexit(CloseEffect);
    void* chunk = nullptr;
    const VstIntPtr size = made->dispatcher(made, effGetChunk, 0, 0, &chunk, 0);
    if (size <= 0 || !chunk) std::abort();
    const uint8_t* bytes = static_cast<const uint8_t*>(chunk);
    TheDefaults = new std::vector<uint8_t>(bytes, bytes + size);
    return made;
  }();
  return effect;
}

// Reads the input front to back; past its end every read gives 0.
struct Reader {
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Position = 0;
  uint32_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0u; }
  uint32_t Word() { return Byte() | (Byte() << 8); }
};

constexpr int kMaxBlock = 8192;
// Samples per input over all set-ups and blocks.
constexpr int kSampleBudget = 8192;
const float kRates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f};

VstSpeakerArrangement Arrangement(int channels) {
  VstSpeakerArrangement arrangement{};
  arrangement.type = channels == 1 ? kSpeakerArrMono : channels == 2 ? kSpeakerArrStereo : kSpeakerArrUserDefined;
  arrangement.numChannels = channels;
  return arrangement;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AEffect* effect = Effect();
  auto dispatch = [effect](int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  };
  if (dispatch(effSetChunk, 0, static_cast<VstIntPtr>(TheDefaults->size()), TheDefaults->data(), 0) != 1) std::abort();
  Reader in{data, size};
  int budget = kSampleBudget;
  const int setups = 1 + static_cast<int>(in.Byte() % 2);
  for (int s = 0; s < setups && budget > 0; ++s) {
    dispatch(effMainsChanged, 0, 0, nullptr, 0);
    // Up to one channel more than the product's buses hold: such layouts are refused and the
    // previous one stays.
    int inputs = static_cast<int>(in.Byte() % (effect->numInputs + 2));
    int outputs = 1 + static_cast<int>(in.Byte() % (effect->numOutputs + 1));
    VstSpeakerArrangement inArrangement = Arrangement(inputs), outArrangement = Arrangement(outputs);
    if (dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&inArrangement), &outArrangement, 0) != 1) {
      // The host keeps what the plug-in had; it asked for its own full layout before.
      inputs = -1;
      outputs = -1;
    }
    static int lastInputs = -1, lastOutputs = -1;
    if (inputs < 0) {
      inputs = lastInputs >= 0 ? lastInputs : effect->numInputs;
      outputs = lastOutputs >= 0 ? lastOutputs : effect->numOutputs;
    }
    lastInputs = inputs;
    lastOutputs = outputs;
    const int maxBlock = 1 + static_cast<int>(in.Word() % kMaxBlock);
    dispatch(effSetSampleRate, 0, 0, nullptr, kRates[in.Byte() % 4]);
    dispatch(effSetBlockSize, 0, maxBlock, nullptr, 0);
    dispatch(effMainsChanged, 0, 1, nullptr, 0);

    const int blocks = 1 + static_cast<int>(in.Byte() % 3);
    for (int b = 0; b < blocks && budget > 0; ++b) {
      // Parameter changes before the block: index and value from the input.
      const int changes = static_cast<int>(in.Byte() % 4);
      for (int k = 0; k < changes && effect->numParams > 0; ++k) {
        const int index = static_cast<int>(in.Byte() % static_cast<uint32_t>(effect->numParams));
        effect->setParameter(effect, index, static_cast<float>(in.Byte()) / 255.0f);
      }
      int n = 1 + static_cast<int>(in.Word() % static_cast<uint32_t>(maxBlock));
      n = std::min(n, budget);
      budget -= n;
      std::vector<std::vector<float>> inBuffers(static_cast<size_t>(inputs)), outBuffers(static_cast<size_t>(outputs));
      std::vector<float*> inPointers, outPointers;
      for (int c = 0; c < inputs; ++c) {
        inBuffers[c].resize(static_cast<size_t>(n));
        const float step = 0.001f * static_cast<float>(1 + c);
        for (int i = 0; i < n; ++i) inBuffers[c][i] = 0.5f * std::sin(step * static_cast<float>(i));
        inPointers.push_back(inBuffers[c].data());
      }
      for (int c = 0; c < outputs; ++c) {
        outBuffers[c].assign(static_cast<size_t>(n), 0.0f);
        outPointers.push_back(outBuffers[c].data());
      }
      effect->processReplacing(effect, inPointers.empty() ? nullptr : inPointers.data(), outPointers.data(), n);
      for (const auto& channel : outBuffers)
        for (float y : channel)
          if (!std::isfinite(y)) __builtin_trap();
    }
  }
  {
    // The message thread drains the same queue; a host's main thread holds the main lock.
    MMainLockGuard main;
    MEventProcessor::Global.ExecuteEvents();
  }
  return 0;
}
