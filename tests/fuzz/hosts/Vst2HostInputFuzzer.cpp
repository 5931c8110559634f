// What a VST2 host hands the plug-in from outside: state chunks through the set-chunk
// opcode and event blocks through process-events, followed by a block of audio. The first
// input byte picks the split: chunk bytes first, the rest read as 32-byte event records
// (any type, any delta, any MIDI bytes). Nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// At exit the effect goes before the global pools the product's definition tree lives in:
// freed with the pools, the texts of that tree would count as leaked.
void CloseEffect() {
  if (TheEffect) TheEffect->dispatcher(TheEffect, effClose, 0, 0, nullptr, 0);
  TheEffect = nullptr;
  MMainLockGuard main;
  MEventProcessor::Global.ExecuteEvents();
}

AEffect* Effect() {
  static AEffect* effect = [] {
    PlatformSetAlertHook(&QuietAlert);
    AEffect* made = VSTPluginMain(&Host);
    made->dispatcher(made, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    made->dispatcher(made, effSetBlockSize, 0, 256, nullptr, 0);
    made->dispatcher(made, effMainsChanged, 0, 1, nullptr, 0);
    TheEffect = made;
    std::atexit(CloseEffect);
    return made;
  }();
  return effect;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AEffect* effect = Effect();
  if (size == 0) return 0;
  const size_t split = std::min<size_t>(size - 1, static_cast<size_t>(data[0]) * 8);
  std::vector<uint8_t> chunk(data + 1, data + 1 + split);
  if (!chunk.empty())
    effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0);

  const size_t eventBytes = size - 1 - split;
  const size_t count = std::min<size_t>(eventBytes / sizeof(VstMidiEvent), 64);
  std::vector<VstMidiEvent> records(count);
  if (count) std::memcpy(records.data(), data + 1 + split, count * sizeof(VstMidiEvent));
  std::vector<std::uintptr_t> block(2 + std::max<size_t>(count, 2), 0);
  block[0] = count;
  for (size_t i = 0; i < count; ++i) block[2 + i] = reinterpret_cast<std::uintptr_t>(&records[i]);
  effect->dispatcher(effect, effProcessEvents, 0, 0, block.data(), 0);

  std::vector<float> left(256, 0.25f), right(256, -0.25f), outLeft(256), outRight(256);
  // As many input pointers as the effect declares (the product adds a side chain).
  std::vector<float*> inputs;
  for (int i = 0; i < effect->numInputs; ++i) inputs.push_back(i % 2 ? right.data() : left.data());
  float* outputs[] = {outLeft.data(), outRight.data()};
  effect->processReplacing(effect, inputs.data(), outputs, 256);
  {
    // The message thread drains the same queue; a host's main thread holds the main lock.
    MMainLockGuard main;
    MEventProcessor::Global.ExecuteEvents();
  }
  return 0;
}
