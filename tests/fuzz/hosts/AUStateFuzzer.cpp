// What an Audio Unit host hands back as a unit's saved state: a dictionary whose "name" and
// "data" entries come from outside, with any types. The first byte picks the shape (bit 0:
// a "name" entry, bit 1: the name as a number instead of a string, bit 2: a "data" entry,
// bit 3: the data as a string instead of a data block, bit 4: the identity entries too), the
// second the name's length; the name's bytes follow (any bytes: the string layer's UTF-8
// reading is fuzzed with them), the rest is the data. Nothing may crash, hang or read out of
// bounds, and every answer is 0 or the invalid-value error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hosts/au/MAudioPluginAUAdapter.h"
#include "kernel/MEventProcessor.h"
#include "plugin/MMainThread.h"
#include "platform/appkit/Alert.h"

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

MAudioPluginAUAdapter* TheUnit = nullptr;
void* TheMemory = nullptr;

// At exit the unit goes before the global pools the product's definition tree lives in:
// freed with the pools, the texts of that tree would count as leaked.
void DestroyUnit() {
  MAUDispatchDestroyInstance(TheUnit);
  TheUnit = nullptr;
  std::free(TheMemory);
  TheMemory = nullptr;
  MEventProcessor::Global.ExecuteEvents();
}

MAudioPluginAUAdapter* Unit() {
  static MAudioPluginAUAdapter* unit = [] {
    PlatformSetAlertHook(&QuietAlert);
    TheMemory = std::aligned_alloc(64, (sizeof(MAudioPluginAUAdapter) + 63) / 64 * 64);
    TheUnit = MAUDispatchCreateInstance(TheMemory, nullptr, "Glarvex", "", 0,
                                        static_cast<int>(MAudioPluginAUAdapter::kProductCode), nullptr);
    std::atexit(DestroyUnit);
    return TheUnit;
  }();
  return unit;
}

void Put(CFMutableDictionaryRef dictionary, const char* key, CFTypeRef value) {
  if (!value) return;
  CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFDictionarySetValue(dictionary, name, value);
  CFRelease(name);
  CFRelease(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MAudioPluginAUAdapter* unit = Unit();
  if (!unit || size < 2) return 0;
  const uint8_t shape = data[0];
  const size_t nameLength = std::min<size_t>(data[1], size - 2);
  const std::string name(reinterpret_cast<const char*>(data + 2), nameLength);
  const uint8_t* rest = data + 2 + nameLength;
  const size_t restSize = size - 2 - nameLength;

  CFMutableDictionaryRef state =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (shape & 1) {
    if (shape & 2) {
      const SInt32 number = static_cast<SInt32>(nameLength);
      Put(state, "name", CFNumberCreate(nullptr, kCFNumberSInt32Type, &number));
    } else {
      // Bytes with a zero inside end the text there, as a C string does.
      Put(state, "name", CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
    }
  }
  if (shape & 4) {
    if (shape & 8) Put(state, "data", CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
    else Put(state, "data", CFDataCreate(nullptr, rest, static_cast<CFIndex>(restSize)));
  }
  if (shape & 16) {
    const SInt32 code = static_cast<SInt32>(static_cast<uint32_t>(shape) * 0x01010101u);
    Put(state, "version", CFNumberCreate(nullptr, kCFNumberSInt32Type, &code));
    Put(state, "type", CFDataCreate(nullptr, rest, static_cast<CFIndex>(std::min<size_t>(restSize, 4))));
  }
  const OSStatus restored = unit->RestoreState(state);
  if (restored != 0 && restored != kAudioUnitErr_InvalidPropertyValue) std::abort();
  if (!(shape & 4) && restored == 0) std::abort();
  CFRelease(state);

  // The name read back goes out again in the next save.
  CFPropertyListRef saved = nullptr;
  if (unit->SaveState(&saved) == 0 && saved) CFRelease(saved);
  {
    MMainLockGuard mainLock;
    MEventProcessor::Global.ExecuteEvents();
  }
  return 0;
}
