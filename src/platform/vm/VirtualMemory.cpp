#include "platform/vm/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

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

bool PlatformPopulatePages(void* address, long long size) {
  if (!address || size <= 0) return true;
  if (madvise(address, static_cast<size_t>(size), MADV_POPULATE_WRITE) == 0) return true;
  // ENOMEM (and EFAULT, a page the system cannot back) is the answer itself; EINVAL is a
  // kernel older than the populate advice, where touching the pages has to do.
  if (errno != EINVAL) return false;
  // An atomic add of nothing: it writes the page without losing a value another thread
  // stores there meanwhile.
  const long long page = PlatformPageSize();
  char* bytes = static_cast<char*>(address);
  for (long long offset = 0; offset < size; offset += page) __atomic_fetch_add(bytes + offset, 0, __ATOMIC_RELAXED);
  return true;
}

void PlatformReleaseRegion(void* address, long long size) {
  if (address && size > 0) munmap(address, static_cast<size_t>(size));
}
