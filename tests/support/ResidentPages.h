#pragma once
// How many whole memory pages of a float range are resident (mincore): for tests that a
// set-up sizes storage without writing it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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
