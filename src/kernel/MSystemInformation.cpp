#include "kernel/MSystemInformation.h"

#include <atomic>

#include "platform/cpu/CpuLevel.h"

int MSystemInformationBase::GetInstructionSet() {
  // The test hook lets every kernel variant run on any machine.
  const int forced = PlatformForcedInstructionSet();
  if (forced >= 0) return forced;
  // Published in one store once complete: a racing first caller either computes the same
  // level itself or reads the final one, never a partial result.
  static std::atomic<int> cachedLevel{-1};
  int level = cachedLevel.load(std::memory_order_relaxed);
  if (level >= 0) return level;
  level = PlatformInstructionSetFromReport(PlatformReadCpuReport());
  cachedLevel.store(level, std::memory_order_relaxed);
  return level;
}
