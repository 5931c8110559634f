/*
 * Validates thread class requests without applying them, and reports the hardware thread count,
 * where a forced value in one atomic outranks sysconf.
 */
#include "platform/pthread/QualityOfService.h"

#include <errno.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> gForcedCount{0};

bool IsKnownClass(qos_class_t c) {
  return c == QOS_CLASS_USER_INTERACTIVE || c == QOS_CLASS_USER_INITIATED || c == QOS_CLASS_DEFAULT ||
         c == QOS_CLASS_UTILITY || c == QOS_CLASS_BACKGROUND || c == QOS_CLASS_UNSPECIFIED;
}
}  // namespace

int pthread_attr_set_qos_class_np(pthread_attr_t* attributes, qos_class_t qosClass, int relativePriority) {
  if (!attributes || !IsKnownClass(qosClass) || relativePriority > 0 || relativePriority < -15) return EINVAL;
  return 0;
}

int PlatformHardwareThreadCount() {
  // Relaxed order is enough: the count stands alone and publishes no other data.
  int forced = gForcedCount.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on error, which becomes 1 here.
  return online > 0 ? static_cast<int>(online) : 1;
}

void PlatformForceHardwareThreadCount(int count) { gForcedCount.store(count > 0 ? count : 0, std::memory_order_relaxed); }
