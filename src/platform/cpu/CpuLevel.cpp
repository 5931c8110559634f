/*
 * Reads the processor's CPUID registers into a report, then derives from it a level and,
 * separately, an AVX-512 mask. The level is worked out from the report alone; the forced level is
 * only stored and handed back here, so neither derivation heeds it.
 */
#include "platform/cpu/CpuLevel.h"

#include <atomic>
#include <cpuid.h>

namespace {

std::atomic<int> gForcedLevel{-1};

bool Bit(uint64_t value, int bit) { return ((value >> bit) & 1u) != 0; }

}  // namespace

PlatformCpuReport PlatformReadCpuReport() {
  PlatformCpuReport report;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // On failure the report stays all zeros, which derives level 0.
  if (!__get_cpuid(0, &a, &b, &c, &d)) return report;
  report.maxLeaf = a;
  if (report.maxLeaf < 1) return report;
  __cpuid(1, a, b, c, d);
  report.leaf1Ecx = c;
  report.leaf1Edx = d;
  if (Bit(report.leaf1Ecx, 27)) {
    // XGETBV faults unless the system has set CR4.OSXSAVE, which leaf 1 reports.
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    report.xcr0 = (uint64_t(hi) << 32) | lo;
  }
  if (report.maxLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    report.leaf7Ebx = b;
  }
  if (report.maxLeaf >= 13) {
    __cpuid_count(13, 0, a, b, c, d);
    report.leaf13Eax = a;
  }
  return report;
}

int PlatformInstructionSetFromReport(const PlatformCpuReport& r) {
  if (r.maxLeaf < 1) return 0;
  const uint32_t edx = r.leaf1Edx, ecx = r.leaf1Ecx;
  if (!(Bit(edx, 0) && Bit(edx, 15) && Bit(edx, 23) && Bit(edx, 24) && Bit(edx, 25))) return 0;
  if (!Bit(edx, 26)) return 1;
  if (!Bit(ecx, 0)) return 2;
  if (!Bit(ecx, 9)) return 3;
  if (!Bit(ecx, 19)) return 4;
  if (!(Bit(ecx, 20) && Bit(ecx, 23))) return 5;
  // The AVX flag alone is not enough: without the XCR0 bits the system does not preserve the YMM
  // registers.
  if (!Bit(ecx, 27) || !(Bit(r.xcr0, 1) && Bit(r.xcr0, 2)) || !Bit(ecx, 28)) return 6;
  const bool fma = Bit(ecx, 12);
  if (r.maxLeaf < 7 || !Bit(r.leaf7Ebx, 5) || !fma || !Bit(r.leaf7Ebx, 8)) return 7;
  if (r.maxLeaf < 13 || !(Bit(r.leaf13Eax, 5) && Bit(r.leaf13Eax, 6))) return 8;
  return 9;
}

void PlatformForceInstructionSet(int level) {
  // Anything outside 0 to 9 is stored as -1, so 12 clears the forcing.
  gForcedLevel.store(level >= 0 && level <= 9 ? level : -1, std::memory_order_relaxed);
}

int PlatformForcedInstructionSet() { return gForcedLevel.load(std::memory_order_relaxed); }

constinit int gPlatformAvx512 = -1;

int PlatformReadAvx512() {
  const PlatformCpuReport r = PlatformReadCpuReport();
  int found = 0;
  // 0xE6 is bits 1, 2, 5, 6 and 7, all of which must be set. F alone gives 1, F with DQ gives 3.
  if (Bit(r.leaf1Ecx, 27) && (r.xcr0 & 0xE6u) == 0xE6u && Bit(r.leaf7Ebx, 16)) found = Bit(r.leaf7Ebx, 17) ? 3 : 1;
  // Relaxed order suffices because the value publishes no other data.
  __atomic_store_n(&gPlatformAvx512, found, __ATOMIC_RELAXED);
  return found;
}
