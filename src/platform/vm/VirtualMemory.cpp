#include "platform/vm/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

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

void PlatformReleaseRegion(void* address, long long size) {
  if (address && size > 0) munmap(address, static_cast<size_t>(size));
}
