#pragma once
// What the system knows about the machine it runs on: the processor's instruction-set
// level, the number of hardware threads, and page-granular virtual memory for large
// sample buffers.

// Queries that need no instance; MSystemInformation builds on it.
class MSystemInformationBase {
 public:
  // [any-thread, lock-free] The processor's instruction-set level, 0 to 9: 1 SSE, 2 SSE2,
  // 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2 with POPCNT, 7 AVX with the system saving the AVX
  // state, 8 AVX2 (with FMA and BMI2), 9 AVX2 with the AVX-512 state components. Found on
  // the first call and cached for the life of the process; never fails. The vector kernels
  // choose their variant by it (below 8 plain, 8 AVX2, above 8 the AVX-512 entry).
  static int GetInstructionSet();
};

class MSystemInformation : public MSystemInformationBase {
 public:
  // [any-thread, lock-free] The number of hardware threads the system reports (at least 1).
  // Tests replace it through PlatformForceHardwareThreadCount.
  static int GetCPUCount();
};

// The page size in bytes, asked from the system by the first virtual-memory call that
// needs it; 0 until then.
extern long long MVirtualBlockSize;

// [any-thread] A new page-aligned region of size bytes rounded up to whole pages, reading
// as zeros and backed by memory only where touched. Null for a size of 0 or less (nothing
// is asked of the system) and when the system refuses.
void* MVirtualReserve(long long size);
// [any-thread] Gives the whole pages between the byte offsets start and end of a region
// back to the system; the region stays reserved and those pages read as zeros later. Only
// pages entirely inside [start, end) go: start rounds up, end rounds down, so bytes outside
// the range are never lost. Nothing happens when no whole page lies in between (the audio
// buffer's call with end 0 right after reserving).
void MVirtualAlloc(void* base, long long end, long long start);
// [any-thread] Backs every page that holds a byte of [start, end) of the memory at base (a
// region or any block, page-aligned or not) with memory now, keeping its contents, so that
// the audio thread's first write there takes no page fault. False when the system has no
// memory for them (whatever pages it backed stay); a system that refuses the backing for
// another reason (a sandbox) has the pages touched instead.
bool MVirtualPopulate(void* base, long long end, long long start);
// [any-thread] Releases a region of MVirtualReserve with the size it was reserved with;
// null does nothing.
void MVirtualFree(void* base, long long size);
