/*
 * Expands the smoothing kernel list's definitions and owns the stretch scratch's allocation.
 */
#include "dsp/kernels/MArraySmoothingKernels.h"

#include <cstddef>

GLARVEX_MARRAY_SMOOTHING_KERNELS(GLARVEX_DEFINE_KERNEL)

MArrayStretchScratch::~MArrayStretchScratch() { delete[] positions; }

int64_t* MArrayStretchScratch::Allocate(int count) {
  delete[] positions;
  // Should new throw, the destructor then deletes null, not the freed array again.
  positions = nullptr;
  positions = new int64_t[size_t(count)];
  return positions;
}
