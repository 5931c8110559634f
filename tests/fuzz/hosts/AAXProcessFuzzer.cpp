// What an AAX host hands an instance's block from outside: the transport (any position,
// meter, loop and tempo), the block length, where the side-chain sits in the input array
// and how many entries it has there, and the MIDI input node's packets (any time stamp,
// length and bytes). A 32-byte header, then 16-byte packets. The host's records are kept
// consistent with what they state (the input array holds every entry it claims); nothing
// else is. Nothing may crash, hang or read out of bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/aax/MAudioPluginAAXAdapter.h"
#include "kernel/MEventProcessor.h"
#include "platform/appkit/Alert.h"
#include "plugin/MMainThread.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

constexpr int kMaxFrames = 1024;

struct Header {
  int64_t m_Ticks;
  int64_t m_LoopStart;
  int32_t m_Numerator;
  int32_t m_Denominator;
  uint8_t m_Looping;
  uint8_t m_SideChainIndex;
  uint8_t m_SideChainEntries;
  uint8_t m_Length;
  float m_Tempo;
};
static_assert(sizeof(Header) == 32, "a 32-byte header");

AAX_IController TheController;
MAudioPluginAAXAdapter* TheAdapter = nullptr;

// At exit the adapter goes before the global pools the product's definition tree lives in:
// freed with the pools, the texts of that tree would count as leaked.
void DestroyAdapter() {
  if (TheAdapter) TheAdapter->Release();
  TheAdapter = nullptr;
  MMainLockGuard main;
  MEventProcessor::Global.ExecuteEvents();
}

MAudioPluginAAXAdapter* Instance() {
  static MAudioPluginAAXAdapter* adapter = [] {
    PlatformSetAlertHook(&QuietAlert);
    auto* made = static_cast<MAudioPluginAAXAdapter*>(MAAXDispatchCreateInstance("Glarvex", ""));
    if (made) made->Initialize(&TheController);
    TheAdapter = made;
    std::atexit(DestroyAdapter);
    return made;
  }();
  return adapter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MAudioPluginAAXAdapter* adapter = Instance();
  if (!adapter || size < sizeof(Header)) return 0;
  Header header;
  std::memcpy(&header, data, sizeof header);
  AAX_VTransport& transport = TheController.m_Transport;
  transport.m_Ticks = header.m_Ticks;
  transport.m_Numerator = header.m_Numerator;
  transport.m_Denominator = header.m_Denominator;
  transport.m_Looping = header.m_Looping & 1;
  transport.m_LoopStart = header.m_LoopStart;
  transport.m_LoopEnd = header.m_Ticks;
  transport.m_Tempo = header.m_Tempo;
  transport.m_Playing = (header.m_Looping & 2) != 0;
  transport.m_SampleLocation = header.m_LoopStart;
  transport.m_Failing = header.m_Looping >> 2;

  const size_t count = std::min<size_t>((size - sizeof header) / sizeof(AAX_CMidiPacket), 256);
  std::vector<AAX_CMidiPacket> packets(count);
  if (count) std::memcpy(packets.data(), data + sizeof header, count * sizeof(AAX_CMidiPacket));
  AAX_IMIDINode midiIn, midiOut;
  midiIn.m_Stream = {static_cast<uint32_t>(count), packets.empty() ? nullptr : packets.data()};

  // The main stereo input, then the side-chain's entries from its index on.
  int32_t first = header.m_SideChainIndex % 8;
  int32_t entries = header.m_SideChainEntries % 5;
  int32_t length = 1 + header.m_Length * 4;
  const size_t slots = std::max<size_t>(2, static_cast<size_t>(first + entries));
  std::vector<std::vector<float>> inputs(slots, std::vector<float>(kMaxFrames, 0.25f));
  std::vector<float*> inputArray(slots);
  for (size_t i = 0; i < slots; ++i) inputArray[i] = inputs[i].data();
  std::vector<float> outLeft(kMaxFrames), outRight(kMaxFrames);
  float* outputs[] = {outLeft.data(), outRight.data()};

  MAudioPluginAAXAdapter* self = nullptr;
  adapter->ResetFieldData(MAudioPluginAAXAdapter::kPrivateDataField, &self, sizeof self);
  MAAXContext context{};
  context.m_Inputs = inputArray.data();
  context.m_SideChain = &first;
  context.m_SideChainChannels = &entries;
  context.m_Outputs = outputs;
  context.m_BufferLength = &length;
  context.m_MIDIInput = &midiIn;
  context.m_MIDIOutput = &midiOut;
  context.m_Adapter = &self;
  MAAXContext* contexts[] = {&context};
  MAAXProcessCallback(contexts, contexts + 1);
  {
    // The message thread drains the same queue; a host's main thread holds the main lock.
    MMainLockGuard main;
    MEventProcessor::Global.ExecuteEvents();
  }
  return 0;
}
