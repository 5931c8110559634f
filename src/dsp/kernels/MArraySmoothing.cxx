// Smoothing, slope and stretch kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include <type_traits>

#include "dsp/kernels/MArraySmoothingKernels.h"
#include "dsp/kernels/MVecLogExp.h"
#include "platform/accelerate/vDSP.h"

namespace GLARVEX_KERNEL_NS {

// src·max(x, 1)^k, x being the bin's frequency over 20 Hz.
struct GLARVEX_KERNEL_PROCESSOR(MArray_SlopeFFT) {
  float k;
  template <typename P>
  P operator()(P src, P x) const {
    const P position = MMax(x, P::Set(1.0f));
    if constexpr (P::kWidth == 1) {
      return src * P::Set(expf(k * logf(position.v)));
    } else {
#if GLARVEX_KERNEL_WIDE
      return src * MVecExp(P::Set(k) * MVecLog(position));
#else
      alignas(16) float lanes[4];
      position.Store(lanes);
      for (float& lane : lanes) lane = expf(k * logf(lane));
      return src * P::Load(lanes);
#endif
    }
  }
};

// Catmull-Rom read-out at 32.32 fixed-point positions: origin[I] .. origin[I + 3] around the
// whole part I, t the fraction.
struct GLARVEX_KERNEL_PROCESSOR(MArray_InterpolateByIndicesCubic) {
  const float* origin;  // the source less one element (borrowed)
  char uniformRamp;     // positions evenly spaced: a block of consecutive samples may load at once

  static constexpr float kTwoToMinus32 = 2.3283064365386963e-10f;
  static constexpr float kTwoToMinus33 = 1.1641532182693481e-10f;

  template <typename Tag>
  auto operator()(Tag, int first, const int64_t* positions) const {
    using P = typename Tag::Pack;
    constexpr int W = P::kWidth;
    if constexpr (W == 1) {
      const int64_t p = positions[first];
      const int32_t whole = int32_t(p >> 32);
      const float t = float(uint32_t(p)) * kTwoToMinus32;
      const float* y = origin + whole;
      const float c0 = y[1];
      const float c1 = 0.5f * (y[2] - y[0]);
      const float c2 = y[0] - 2.5f * y[1] + 2.0f * y[2] - 0.5f * y[3];
      const float c3 = 0.5f * (y[3] - y[0]) + 1.5f * (y[1] - y[2]);
      return P{((c3 * t + c2) * t + c1) * t + c0};
    } else {
      // The halves of each position: the whole part above, the fraction below.
      alignas(32) float fraction[W];
      int32_t whole[W];
      for (int lane = 0; lane < W; ++lane) {
        const int64_t p = positions[first + lane];
        // The unsigned fraction as float: its top bit flipped, converted as signed, 2^31 added.
        fraction[lane] = float(int32_t(uint32_t(p) ^ 0x80000000u));
        whole[lane] = int32_t(p >> 32);
      }
      const P t2 = P::Load(fraction) + P::Set(2147483648.0f);
      P y0, y1, y2, y3;
      if (uniformRamp && whole[W - 1] == whole[0] + (W - 1)) {
        const float* y = origin + whole[0];
        y0 = P::Load(y);
        y1 = P::Load(y + 1);
        y2 = P::Load(y + 2);
        y3 = P::Load(y + 3);
      } else {
        alignas(32) float l0[W], l1[W], l2[W], l3[W];
        for (int lane = 0; lane < W; ++lane) {
          const float* y = origin + whole[lane];
          l0[lane] = y[0];
          l1[lane] = y[1];
          l2[lane] = y[2];
          l3[lane] = y[3];
        }
        y0 = P::Load(l0);
        y1 = P::Load(l1);
        y2 = P::Load(l2);
        y3 = P::Load(l3);
      }
      const P t = t2 * P::Set(kTwoToMinus32);
      const P halfT = t2 * P::Set(kTwoToMinus33);
      const P c3t = halfT * MFma(P::Set(3.0f), y1 - y2, y3 - y0);
      const P c2 = (P::Set(2.0f) * y2 + y0) - P::Set(0.5f) * MFma(P::Set(5.0f), y1, y3);
      const P c1 = P::Set(0.5f) * (y2 - y0);
      return MFma(MFma(c3t + c2, t, c1), t, y1);
    }
  }
};

}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MArray_MovingAverage_Float)(float* dst, const float* src, int count, int window,
                                                      char floorAtZero) {
  if (count <= 0) return;
  // A window below 1 would divide by zero; it averages nothing but the sample itself.
  if (window < 1) window = 1;
  const int half = window / 2;
  const int ahead = (window + 1) / 2;
  float head = 0.0f;
  vDSP_sve(src, 1, &head, vDSP_Length(ahead < count ? ahead : count));
  // before: src[i − half] .. src[i − 1]; from: src[i] .. src[i + ahead − 1], cut at the ends.
  // The scale and the floor are applied as each sum is stored (the same float product and
  // select a separate pass would make), so dst is written once.
  const float scale = float(1.0 / window);
  double before = 0.0;
  double from = head;
  auto run = [&](auto floor) {
    for (int i = 0; i < count; ++i) {
      const float value = float(before + from) * scale;
      if constexpr (decltype(floor)::value) dst[i] = value < 0.0f ? 0.0f : value;
      else dst[i] = value;
      from -= src[i];
      before += src[i];
      if (i >= half) before -= src[i - half];
      if (i + ahead < count) from += src[i + ahead];
    }
  };
  if (floorAtZero) run(std::true_type{});
  else run(std::false_type{});
}

void GLARVEX_KERNEL_ENTRY(MArray_SlopeLog_Float)(float* dst, const float* src, int count, double ratio) {
  double gain = 1.0;
  for (int i = 0; i < count; ++i) {
    dst[i] = float(double(src[i]) * gain);
    gain *= ratio;
  }
}

void GLARVEX_KERNEL_ENTRY(MArray_SlopeFFT)(float* dst, const float* src, int count, double slope,
                                           double sampleRate) {
  constexpr int kBlock = 1024;
  const GLARVEX_KERNEL_PROCESSOR(MArray_SlopeFFT) processor{float(slope * 0.16609640474436813)};
  const double binsPer20Hz = 40.0 * double(count);
  alignas(32) float positions[kBlock];
  for (int first = 0; first < count; first += kBlock) {
    const int n = count - first < kBlock ? count - first : kBlock;
    for (int j = 0; j < n; ++j) positions[j] = float(double(first + j) * sampleRate / binsPer20Hz);
    MVectorize2to1<float>(processor, dst + first, src + first, positions, n);
  }
}

int64_t GLARVEX_KERNEL_ENTRY(MArray_CopyIncreasingMaxCntInt64_Int64)(int64_t* dst, int count, int64_t start,
                                                                     int64_t step, int64_t max, int& validCount) {
  int64_t value = start;
  for (int i = 0; i < count; ++i) {
    dst[i] = value;
    value += step;
    if (value > max) {
      validCount = i;
      return value;
    }
  }
  validCount = count;
  return value;
}

void GLARVEX_KERNEL_ENTRY(MArrayStretch_CubicFast)(float* dst, int dstCount, const float* src, int srcLength,
                                                   double start, double step) {
  if (dstCount <= 0) return;
  constexpr int kStackPositions = 1024;
  constexpr double kFixedOne = 4294967296.0;
  alignas(32) int64_t stackPositions[kStackPositions];
  int64_t* positions = stackPositions;
  MArrayStretchScratch heap;  // frees its array on every way out of the kernel
  if (dstCount > kStackPositions) positions = heap.Allocate(dstCount);
  int valid = 0;
  MArray_CopyIncreasingMaxCntInt64_Int64Ptr(positions, dstCount, int64_t(start * kFixedOne),
                                            int64_t(step * kFixedOne), int64_t(double(srcLength) * kFixedOne), valid);
  const GLARVEX_KERNEL_PROCESSOR(MArray_InterpolateByIndicesCubic) readOut{src - 1, 1};
  MVectorizeManualto1(readOut, dst, positions, valid);
  if (valid < dstCount) vDSP_vclr(dst + valid, 1, vDSP_Length(dstCount - valid));
}
