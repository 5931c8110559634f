#include "graphics/raster/MPixelRows.h"

#include "platform/cpu/CpuLevel.h"

bool MPixelRows::ProcessorRunsAVX512() {
  // AVX-512F (leaf 7 EBX bit 16) and BW (bit 30), and the system saving the SSE, AVX, opmask
  // and both upper-ZMM states (XCR0 bits 1, 2, 5, 6 and 7); level 9 reads only the state
  // components the processor offers (leaf 13). Read on every call: the dispatchers ask once.
  const PlatformCpuReport report = PlatformReadCpuReport();
  const bool avx512bw = ((report.leaf7Ebx >> 16) & 1u) && ((report.leaf7Ebx >> 30) & 1u);
  return avx512bw && (report.xcr0 & 0xE6u) == 0xE6u;
}

// The dsp kernels' dispatch (GLARVEX_DEFINE_KERNEL), except that a level-9 processor without
// AVX-512BW gets the AVX2 build, which the level-9 entries of the dsp kernels are anyway.
#define GLARVEX_DEFINE_PIXEL_ROW_KERNEL(name, ret, params, args)                                     \
  constinit MKernelPointer<name##_Fn> name##Ptr{&name##_Dispatch};                                   \
  ret name##_Dispatch params {                                                                       \
    const name##_Fn level9 = MPixelRows::ProcessorRunsAVX512() ? &name##_AVX512 : &name##_AVX2;      \
    const name##_Fn chosen = MKernelChooseVariant<name##_Fn>(&name##_Default, &name##_AVX2, level9); \
    name##Ptr.store(chosen, std::memory_order_relaxed);                                              \
    return chosen args;                                                                              \
  }

GLARVEX_MPIXELROWS_KERNELS(GLARVEX_DEFINE_PIXEL_ROW_KERNEL)
