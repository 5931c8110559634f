#pragma once
// The processor's instruction-set level, read with CPUID and XGETBV.
//
// Levels, each requiring all lower ones (the first failing test fixes the level):
//   0 none usable, 1 SSE (with FPU, CMOV, MMX, FXSR), 2 SSE2, 3 SSE3, 4 SSSE3, 5 SSE4.1,
//   6 SSE4.2 and POPCNT, 7 AVX with the AVX state enabled by the system (OSXSAVE, XCR0
//   bits 1 and 2), 8 AVX2 together with FMA and BMI2 (a virtual machine may hide either
//   while showing AVX2, and the AVX2 code paths use both), 9 level 8 plus the opmask and
//   upper-ZMM state components (CPUID leaf 13).
#include <cstdint>

// The raw registers the level is derived from; kept apart from the reading so that the
// derivation can be tested with any processor's report.
struct PlatformCpuReport {
  uint32_t maxLeaf = 0;       // leaf 0 EAX
  uint32_t leaf1Ecx = 0;
  uint32_t leaf1Edx = 0;
  uint64_t xcr0 = 0;          // XGETBV(0); only read when leaf 1 reports OSXSAVE
  uint32_t leaf7Ebx = 0;      // leaf 7 sub-leaf 0, when maxLeaf >= 7
  uint32_t leaf13Eax = 0;     // leaf 13 sub-leaf 0, when maxLeaf >= 13
};

// [any-thread] Executes CPUID (and XGETBV where the system allows it).
PlatformCpuReport PlatformReadCpuReport();

// [any-thread] The level 0..9 that a report stands for.
int PlatformInstructionSetFromReport(const PlatformCpuReport& report);

// Test hook: a level from 0 to 9 replaces the detected one for every later query; -1 goes
// back to the detected level. Set it only while no kernel runs on another thread.
void PlatformForceInstructionSet(int level);

// [any-thread] The forced level, or -1 when none is forced.
int PlatformForcedInstructionSet();

// What the processor offers of AVX-512 as PlatformAvx512Usable reads it: -1 until first
// read, then bit 0 for F and bit 1 for F and DQ (each with the system's state components).
// Only PlatformReadAvx512 writes it, always the same value; read and written relaxed.
extern constinit int gPlatformAvx512;

// [any-thread] Reads the processor's report, keeps what it offers of AVX-512 in
// gPlatformAvx512 and returns it.
int PlatformReadAvx512();

// [any-thread, lock-free] Whether the processor offers AVX-512F (with AVX-512DQ too when dq)
// and the system saves the opmask and upper-ZMM state (XCR0 bits 5 to 7, besides the AVX
// state): what a kernel's own 512-bit form needs before it runs, whatever level is forced.
// Read once, then one relaxed load inline in the caller. Internal linkage: a kernel source
// compiled for a wider instruction set keeps its copy to itself.
[[gnu::always_inline]] static inline bool PlatformAvx512Usable(bool dq = false) {
  int found = __atomic_load_n(&gPlatformAvx512, __ATOMIC_RELAXED);
  if (found < 0) [[unlikely]] found = PlatformReadAvx512();
  return (found & (dq ? 2 : 1)) != 0;
}
