/*
 * Alerts go to the hook held in one atomic pointer, else to stderr with the answer 0.
 */
#include "platform/appkit/Alert.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<PlatformAlertHook> gAlertHook{nullptr};
}

int PlatformShowAlert(const char* caption, const char* text, int buttons) {
  // A single load, so a concurrent swap cannot null the pointer between test and call.
  if (PlatformAlertHook hook = gAlertHook.load(std::memory_order_acquire)) {
    return hook(caption ? caption : "", text ? text : "", buttons);
  }
  std::fprintf(stderr, "%s%s%s\n", caption && *caption ? caption : "", caption && *caption ? ": " : "",
               text ? text : "");
  return 0;
}

PlatformAlertHook PlatformSetAlertHook(PlatformAlertHook hook) {
  return gAlertHook.exchange(hook, std::memory_order_acq_rel);
}
