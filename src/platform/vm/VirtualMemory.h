#pragma once
// Page-granular virtual memory: whole regions reserved anywhere in the address space,
// pages handed back to the system while the region stays reserved, regions released.
// Realised over mmap, madvise and munmap.
#include <cstddef>

// [any-thread] The page size in bytes (asked from the system on every call).
long long PlatformPageSize();

// [any-thread] A new region of size bytes (a multiple of the page size), reading as zeros,
// backed by memory only where touched; nullptr when the system refuses.
void* PlatformReserveRegion(long long size);

// [any-thread] Tells the system that the pages of [address, address + size) are not needed
// any more; they read as zeros afterwards. address and size are page multiples.
void PlatformDiscardPages(void* address, long long size);

// [any-thread] Backs every page that holds a byte of [address, address + size) with memory
// now, keeping what the pages hold, so that later reads and writes take no page fault. The
// range may start and end anywhere (a heap block): the system's populate-write advice is
// given the whole pages around it. Where the system refuses the advice for any other reason
// than memory (an older kernel's EINVAL, a sandbox's EPERM or ENOSYS), each of those pages
// is read and written back instead. False only when the system has no memory for them
// (ENOMEM), or cannot back a page at all (EFAULT, EHWPOISON: a touch there would raise
// SIGBUS); the pages backed before stay.
bool PlatformPopulatePages(void* address, long long size);

// Test hook: answers in place of the system's populate-write advice, given the whole pages
// the advice would cover: 0 for done, or the error number the system would answer
// (ENOMEM, EPERM, ...). nullptr gives the advice to the system again. Returns the old hook.
using PlatformPopulateHook = int (*)(void* pages, long long size);
PlatformPopulateHook PlatformSetPopulateHook(PlatformPopulateHook hook);

// [any-thread] Releases a region made by PlatformReserveRegion, with its size.
void PlatformReleaseRegion(void* address, long long size);
