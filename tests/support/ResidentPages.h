#pragma once
// How many whole memory pages of a float range are resident (mincore): for tests that a
// set-up sizes storage without writing it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// Whether a large heap block is fresh pages from the system, as the C library's allocator
// gives them (with mallopt's mmap threshold below the block): the sanitizers' allocators keep
// pools and headers of their own, so what a heap block's pages hold there says nothing about
// what the code wrote.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GLARVEX_HEAP_PAGES_COUNTABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GLARVEX_HEAP_PAGES_COUNTABLE 0
#endif
#endif
#ifndef GLARVEX_HEAP_PAGES_COUNTABLE
#define GLARVEX_HEAP_PAGES_COUNTABLE 1
#endif
constexpr bool kHeapPagesCountable = GLARVEX_HEAP_PAGES_COUNTABLE;

// The resident pages among the whole pages of the floats [begin, end); -1 when the range
// cannot be asked about.
inline int ResidentPages(const float* begin, const float* end) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) / page * page;
  if (last <= first) return 0;
  std::vector<unsigned char> flags((last - first) / page);
  if (mincore(reinterpret_cast<void*>(first), last - first, flags.data()) != 0) return -1;
  int resident = 0;
  for (unsigned char f : flags) resident += f & 1;
  return resident;
}

// Whether the page holding address was written by this process: present and mapped only
// here (a page only read maps the system's shared zero page). -1 when the page map is not
// readable.
inline int PageWritten(const void* address) {
  std::FILE* map = std::fopen("/proc/self/pagemap", "rb");
  if (!map) return -1;
  const long page = sysconf(_SC_PAGESIZE);
  uint64_t entry = 0;
  const long offset = static_cast<long>(reinterpret_cast<uintptr_t>(address) / page * sizeof entry);
  const bool read = std::fseek(map, offset, SEEK_SET) == 0 && std::fread(&entry, sizeof entry, 1, map) == 1;
  std::fclose(map);
  if (!read) return -1;
  const bool present = (entry >> 63) & 1, exclusive = (entry >> 56) & 1;
  return present && exclusive ? 1 : 0;
}
