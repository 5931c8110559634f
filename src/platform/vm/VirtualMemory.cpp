#include "platform/vm/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

long long PlatformPageSize() {
  long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? size : 4096;
}

void* PlatformReserveRegion(long long size) {
  if (size <= 0) return nullptr;
  void* region = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return region == MAP_FAILED ? nullptr : region;
}

void PlatformDiscardPages(void* address, long long size) {
  if (address && size > 0) madvise(address, static_cast<size_t>(size), MADV_DONTNEED);
}

namespace {
std::atomic<PlatformPopulateHook> gPopulateHook{nullptr};

// The advice's answer: 0 or an error number.
int AdvisePopulateWrite(void* pages, size_t size) {
  if (PlatformPopulateHook hook = gPopulateHook.load(std::memory_order_acquire))
    return hook(pages, static_cast<long long>(size));
  return madvise(pages, size, MADV_POPULATE_WRITE) == 0 ? 0 : errno;
}
}  // namespace

bool PlatformPopulatePages(void* address, long long size) {
  if (!address || size <= 0) return true;
  const uintptr_t page = static_cast<uintptr_t>(PlatformPageSize());
  const uintptr_t start = reinterpret_cast<uintptr_t>(address);
  const uintptr_t end = start + static_cast<uintptr_t>(size);
  const uintptr_t first = start / page * page;
  const uintptr_t last = (end + page - 1) / page * page;
  const int answer = AdvisePopulateWrite(reinterpret_cast<void*>(first), last - first);
  if (answer == 0) return true;
  if (answer == ENOMEM || answer == EFAULT || answer == EHWPOISON) return false;
  // An atomic add of nothing writes the page without losing a value another thread stores
  // there meanwhile. Each page is touched at a byte of the range itself: the bytes around it
  // on its first and last page belong to others (a heap block's neighbours).
  for (uintptr_t at = first; at < last; at += page)
    __atomic_fetch_add(reinterpret_cast<char*>(at < start ? start : at), 0, __ATOMIC_RELAXED);
  return true;
}

PlatformPopulateHook PlatformSetPopulateHook(PlatformPopulateHook hook) {
  return gPopulateHook.exchange(hook, std::memory_order_acq_rel);
}

void PlatformReleaseRegion(void* address, long long size) {
  if (address && size > 0) munmap(address, static_cast<size_t>(size));
}
