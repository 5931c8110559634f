#pragma once
// Band sum kernels: a multiband host's pass that mixes one band's wet and dry signals and adds
// the result to the bands summed so far, in place of the separate gain, multiply-add and add
// passes over the same samples.
//
// Call every kernel through its pointer (MBandSum_AddMixed_FloatPtr(...)).
// [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock. A count
// of 0 or less writes nothing.
#include "dsp/kernels/MKernelDispatch.h"

// What MBandSum_AddMixed_Float does besides the sum (bits of form).
enum MBandSumForm : int {
  kBandSumScaleWet = 1,  // the wet signal times wetGain
  kBandSumAddDry = 2,    // dry·dryGain added to the (scaled) wet signal, fused
  kBandSumLimitWet = 4,  // the wet signal held within -limit..limit first, as the road's clamp does
};

#define GLARVEX_MBANDSUM_KERNELS(X)                                                                     \
  /* dst[i] = sum[i] + w, with w = wet[i], held within -limit..limit as MArray_Limit_Float holds   \
     it (form kBandSumLimitWet; a NaN becomes limit), then w·wetGain (form kBandSumScaleWet), then \
     MFma(dry[i], dryGain, w) (form kBandSumAddDry); a null sum reads as 0 (0 + w, so a -0 band     \
     gives +0 as an add to a cleared sum does). Each step is the one the host's former passes     \
     made (the road's clamp, a plain product, the fused multiply-add of MArray_MultiplyAdd_Float, \
     an add), so the result has their bits in every variant. dst may be sum; wet and dry may be   \
     any buffers apart from dst (wet is only read); dry is not read without kBandSumAddDry. */    \
  X(MBandSum_AddMixed_Float, void,                                                                   \
    (float* dst, const float* sum, const float* wet, const float* dry, int count, float wetGain,     \
     float dryGain, int form, float limit),                                                          \
    (dst, sum, wet, dry, count, wetGain, dryGain, form, limit))

GLARVEX_MBANDSUM_KERNELS(GLARVEX_DECLARE_KERNEL)
