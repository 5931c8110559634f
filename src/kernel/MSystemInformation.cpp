#include "kernel/MSystemInformation.h"

#include <atomic>

#include "platform/cpu/CpuLevel.h"
#include "platform/pthread/QualityOfService.h"
#include "platform/vm/VirtualMemory.h"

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

int MSystemInformation::GetCPUCount() { return PlatformHardwareThreadCount(); }

// ---- Virtual memory -------------------------------------------------------------------------

long long MVirtualBlockSize = 0;

namespace {
// Every thread that asks stores the same value, so a plain race-free atomic view suffices.
long long BlockSize() {
  long long size = __atomic_load_n(&MVirtualBlockSize, __ATOMIC_RELAXED);
  if (size == 0) {
    size = PlatformPageSize();
    __atomic_store_n(&MVirtualBlockSize, size, __ATOMIC_RELAXED);
  }
  return size;
}
}  // namespace

void* MVirtualReserve(long long size) {
  if (size <= 0) return nullptr;
  const long long page = BlockSize();
  if (size > (static_cast<long long>(~0ull >> 1) - page)) return nullptr;
  return PlatformReserveRegion((size + page - 1) / page * page);
}

void MVirtualAlloc(void* base, long long end, long long start) {
  if (!base) return;
  const long long page = BlockSize();
  if (start < 0) start = 0;
  const long long first = (start + page - 1) / page * page;
  const long long last = end / page * page;
  if (last > first) PlatformDiscardPages(static_cast<char*>(base) + first, last - first);
}

bool MVirtualPopulate(void* base, long long end, long long start) {
  if (!base) return true;
  if (start < 0) start = 0;
  // The platform widens the range to whole pages from the addresses themselves: base need
  // not lie on a page (a heap block's does not).
  return end <= start || PlatformPopulatePages(static_cast<char*>(base) + start, end - start);
}

void MVirtualFree(void* base, long long size) {
  if (!base) return;
  const long long page = BlockSize();
  PlatformReleaseRegion(base, (size + page - 1) / page * page);
}
