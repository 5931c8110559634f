#pragma once
// Smoothing, slope and stretch kernels over float arrays: spectrum smoothing and tilt, and
// cubic resampling at fixed-point positions.
//
// Call every kernel through its pointer (MArray_MovingAverage_FloatPtr(dst, src, n, w, 1)).
// [any-thread, lock-free] Pure functions of their arguments; a count of 0 or less reads and
// writes nothing. Only the stretch kernel may allocate (below).
#include <cstdint>

#include "dsp/kernels/MKernelDispatch.h"

// X(name, return type, (parameters), (arguments)) for every kernel of the family.
#define GLARVEX_MARRAY_SMOOTHING_KERNELS(X)                                                               \
  /* Centred moving average over a window of w: output i averages src[i − w/2] .. src[i +          */ \
  /* (w + 1)/2 − 1], samples outside the array counting as 0 and the divisor staying w (so the     */ \
  /* edges fall off). Two running sums in double: the same work per element for every w. Then    */ \
  /* every output is multiplied by the float nearest 1/w, and with floorAtZero raised to 0 where  */ \
  /* negative. A window below 1 counts as 1 (a copy). dst and src must be different arrays.      */ \
  X(MArray_MovingAverage_Float, void, (float* dst, const float* src, int count, int window, char floorAtZero), \
    (dst, src, count, window, floorAtZero))                                                               \
  /* dst[i] = src[i]·ratio^i in double, rounded once; ratio^i by repeated multiplication, in the   */ \
  /* same order in every variant, so all variants give the same bits. In place allowed.          */ \
  X(MArray_SlopeLog_Float, void, (float* dst, const float* src, int count, double ratio),                \
    (dst, src, count, ratio))                                                                             \
  /* Tilt of a linear-frequency spectrum of count bins (an FFT of 2·count points at sampleRate):  */ \
  /* bin i, x = i·sampleRate/(40·count) its frequency over 20 Hz, is multiplied by                */ \
  /* max(x, 1)^k with k = float(slope·log2(10)/20): slope dB per octave above 20 Hz, bins below    */ \
  /* unchanged. Positions are tabled 1024 at a time on the stack. The Default variant and the     */ \
  /* last count mod 4 bins use logf and expf; the AVX2 packs MVecLog and MVecExp. In place allowed. */ \
  X(MArray_SlopeFFT, void, (float* dst, const float* src, int count, double slope, double sampleRate),     \
    (dst, src, count, slope, sampleRate))                                                                 \
  /* Reads src at start, start + step, ... (32.32 fixed point, truncated toward zero) with       */ \
  /* Catmull-Rom interpolation into dst[0 .. dstCount − 1]. A position is computed only while     */ \
  /* the one after it stays at or below srcLength (MArray_CopyIncreasingMaxCntInt64_Int64); the  */ \
  /* outputs after the last computed one are 0. No index is clamped: each computed position p     */ \
  /* reads src[floor(p) − 1] .. src[floor(p) + 2], so the caller provides one readable sample     */ \
  /* before src and two after src[srcLength] (the guard samples of MAudioBuffer's channels with    */ \
  /* a start of 0 or more and srcLength = length − 2). Positions are kept on the stack for up to   */ \
  /* 1024 outputs; more take a heap array, released also when an exception passes (the           */ \
  /* allocation's own failure leaves the kernel). dst and src must be different arrays.          */ \
  X(MArrayStretch_CubicFast, void,                                                                       \
    (float* dst, int dstCount, const float* src, int srcLength, double start, double step),             \
    (dst, dstCount, src, srcLength, start, step))                                           \
  /* dst[i] = start + i·step for i = 0, 1, ... until the value after dst[i] passes max: that        */ \
  /* dst[i] is written, validCount = i, and the kernel stops; otherwise validCount = count.        */ \
  /* Returns the value after the last one written (start for count <= 0, validCount = count).    */ \
  X(MArray_CopyIncreasingMaxCntInt64_Int64, int64_t,                                                     \
    (int64_t* dst, int count, int64_t start, int64_t step, int64_t max, int& validCount),               \
    (dst, count, start, step, max, validCount))

GLARVEX_MARRAY_SMOOTHING_KERNELS(GLARVEX_DECLARE_KERNEL)

// The heap scratch of MArrayStretch_CubicFast: 64-bit positions, owned until destruction.
// Built once (not per variant), so the kernels call no inline library code of the allocator.
class MArrayStretchScratch {
 public:
  MArrayStretchScratch() = default;
  ~MArrayStretchScratch();
  MArrayStretchScratch(const MArrayStretchScratch&) = delete;
  MArrayStretchScratch& operator=(const MArrayStretchScratch&) = delete;
  // [audio-thread] An array of count positions, owned by the scratch (any earlier one is
  // freed); throws what the allocation throws (std::bad_alloc).
  int64_t* Allocate(int count);

 private:
  int64_t* positions = nullptr;
};
