#pragma once
// Binds every filter kernel pointer, the pair kernels' among them, to one variant (0 Default,
// 1 AVX2, 2 AVX512; below 0 back to dispatch), so that kernels calling others through their
// pointers, and the pair forms beside each channel's run, take that level throughout.
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"

namespace filter_test {

inline void UseFilterVariant(int v) {
#define FILTER_TEST_BIND(name, ret, params, args) \
  name##Ptr.store(v < 0 ? &name##_Dispatch : v == 0 ? &name##_Default : v == 1 ? &name##_AVX2 : &name##_AVX512);
  GLARVEX_MFILTER_KERNELS(FILTER_TEST_BIND)
  GLARVEX_MFILTER_PAIR_KERNELS(FILTER_TEST_BIND)
#undef FILTER_TEST_BIND
}

}  // namespace filter_test
