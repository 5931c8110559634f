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

// [any-thread] Backs the pages of [address, address + size) with memory now, keeping what
// they hold, so that later reads and writes take no page fault (madvise's populate-write;
// on a kernel without it, each page read and written back). False when the system has no
// memory for them. address and size are page multiples.
bool PlatformPopulatePages(void* address, long long size);

// [any-thread] Releases a region made by PlatformReserveRegion, with its size.
void PlatformReleaseRegion(void* address, long long size);
