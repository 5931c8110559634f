/*
 * Sends each line to the hook held in an atomic pointer, or to stderr without one.
 */
#include "platform/appkit/SystemLog.h"

#include <atomic>
#include <cstdio>

namespace appkit {

namespace {
std::atomic<SystemLogHook> gLogHook{nullptr};
}

void SystemLog(const char* text) {
  if (!text) return;
  if (SystemLogHook hook = gLogHook.load(std::memory_order_acquire)) {
    hook(text);
    return;
  }
  // The newline is added here only; a hook gets the text as passed.
  std::fprintf(stderr, "%s\n", text);
}

SystemLogHook SetSystemLogHook(SystemLogHook hook) { return gLogHook.exchange(hook, std::memory_order_acq_rel); }

}  // namespace appkit
