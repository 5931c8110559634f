// Chunks an AAX host hands an instance from outside: the first input byte picks the chunk
// (the state chunk or the effect base's own one) and the header's size claim (the bytes
// given, fewer, or a negative count); the rest are the chunk's data. Nothing may crash,
// hang or read past the bytes given.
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

MAudioPluginAAXAdapter* TheAdapter = nullptr;

// At exit the adapter goes before the global pools the product's definition tree lives in:
// freed with the pools, the texts of that tree would count as leaked.
void DestroyAdapter() {
  if (TheAdapter) TheAdapter->Release();
  TheAdapter = nullptr;
  MEventProcessor::Global.ExecuteEvents();
}

MAudioPluginAAXAdapter* Instance() {
  static AAX_IController controller;
  static MAudioPluginAAXAdapter* adapter = [] {
    PlatformSetAlertHook(&QuietAlert);
    auto* made = static_cast<MAudioPluginAAXAdapter*>(MAAXDispatchCreateInstance("Glarvex", ""));
    if (made) made->Initialize(&controller);
    TheAdapter = made;
    std::atexit(DestroyAdapter);
    return made;
  }();
  return adapter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MAudioPluginAAXAdapter* adapter = Instance();
  if (!adapter || size == 0) return 0;
  const uint8_t selector = data[0];
  const size_t count = size - 1;
  // The record exactly as long as the header and the data: nothing beyond for a reader to find.
  std::vector<char> record(sizeof(AAX_SPlugInChunkHeader) + count);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  if (count) std::memcpy(AAX_ChunkData(chunk), data + 1, count);
  switch ((selector >> 1) & 3) {
    case 0: chunk->fSize = static_cast<int32_t>(count); break;
    case 1: chunk->fSize = static_cast<int32_t>(count / 2); break;
    case 2: chunk->fSize = -static_cast<int32_t>(selector); break;
    default: chunk->fSize = 0; break;
  }
  AAX_CTypeID identifier = MAudioPluginAAXAdapter::kStateChunkID;
  if (selector & 1) adapter->GetChunkIDFromIndex(0, &identifier);
  adapter->SetChunk(identifier, chunk);
  {
    // The message thread drains the same queue; a host's main thread holds the main lock.
    MMainLockGuard main;
    MEventProcessor::Global.ExecuteEvents();
  }
  return 0;
}
