#pragma once
// A counting replacement of the C allocator's entry points for benchmarks whose measured
// calls reach malloc and realloc directly (the framework's lists take their blocks there,
// below operator new): g_Allocations counts malloc, calloc and a realloc that grows a block
// (operator new comes through malloc) while g_Armed is set. Include it in exactly one source
// file of a benchmark binary, instead of BenchAllocations.h: it defines the replacements.
// Under the sanitizers, whose runtimes own the allocator, nothing is replaced and the count
// stays 0.
#include <malloc.h>

#include <atomic>
#include <cstddef>

namespace {
std::atomic<bool> g_Armed{false};
std::atomic<long> g_Allocations{0};
inline void CountAllocation() {
  if (g_Armed.load(std::memory_order_relaxed)) g_Allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  if (!block || size > malloc_usable_size(block)) CountAllocation();
  return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
}
#endif
