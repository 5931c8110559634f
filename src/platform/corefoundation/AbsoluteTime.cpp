/*
 * Answers the time from a replaceable source function or, when none is set, from the system's
 * real-time clock moved to the 2001 epoch. Both getters consult the same atomic pointer, so one
 * override governs both.
 */
#include "platform/corefoundation/AbsoluteTime.h"

#include <atomic>
#include <time.h>

namespace {
std::atomic<PlatformAbsoluteTimeSource> gTimeSource{nullptr};
}

CFAbsoluteTime CFAbsoluteTimeGetCurrent() {
  // Loaded once into a local, so a concurrent reset to null cannot fall between test and call.
  if (PlatformAbsoluteTimeSource source = gTimeSource.load(std::memory_order_acquire)) {
    return source();
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // For example, tv_sec 978307201 and tv_nsec 500000000 give 1.5.
  return static_cast<double>(now.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
         static_cast<double>(now.tv_nsec) * 1e-9;
}

CFAbsoluteTime PlatformAbsoluteTimeGetCoarse() {
  if (PlatformAbsoluteTimeSource source = gTimeSource.load(std::memory_order_acquire)) {
    return source();
  }
  timespec now{};
#ifdef CLOCK_REALTIME_COARSE
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
  clock_gettime(CLOCK_REALTIME, &now);
#endif
  return static_cast<double>(now.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
         static_cast<double>(now.tv_nsec) * 1e-9;
}

void PlatformSetAbsoluteTimeSource(PlatformAbsoluteTimeSource source) {
  gTimeSource.store(source, std::memory_order_release);
}
