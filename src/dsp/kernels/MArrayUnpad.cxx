// Oversampling unpad kernels; compiled once per variant (see MKernelDispatch.h).
#include <type_traits>

#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MArrayKernels.h"
#include "platform/ipp/ipps.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// Picks W samples src[0], src[factor], ... src[(W − 1)·factor] into a pack. Kept inline: a
// call per pack costs more than the pick itself.
template <typename P>
[[gnu::always_inline]] inline P Pick(const float* src, int factor) {
  if constexpr (P::kWidth == 1) {
    return {*src};
  } else if (factor == 2) {
    // Factor 2 (the commonest) reads two whole packs and keeps the even lanes.
#if GLARVEX_KERNEL_WIDE
    if constexpr (P::kWidth == 8) {
      // src[0..7] and src[7..14]: the last picked sample is src[14], nothing past it is read.
      const __m256 a = _mm256_loadu_ps(src), b = _mm256_loadu_ps(src + 7);
      const __m256 picked = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 2, 0));
      return {_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(picked), 0xD8))};
    } else
#endif
    {
      // Reads src[0..6]: the last picked sample is src[6], so no read goes past it.
      const __m128 a = _mm_loadu_ps(src);
      const __m128 b = _mm_setr_ps(src[4], src[5], src[6], 0.0f);
      return {_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))};
    }
  } else {
#if GLARVEX_KERNEL_WIDE
    if constexpr (P::kWidth == 8) {
      if (factor == 4) {
        // Four loads and three shuffles: src[0..23] and src[21..28] (the last picked sample
        // is src[28], nothing past it is read). Per 128-bit lane, ab holds a0 a0 b0 b0 and
        // cd c0 c0 d0 d0; together a0 b0 c0 d0 | a4 b4 c4 d4, put in order by one permute.
        const __m256 a = _mm256_loadu_ps(src), b = _mm256_loadu_ps(src + 8);
        const __m256 c = _mm256_loadu_ps(src + 16), d = _mm256_loadu_ps(src + 21);
        const __m256 ab = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 0));
        const __m256 cd = _mm256_shuffle_ps(c, d, _MM_SHUFFLE(3, 3, 0, 0));
        const __m256 mixed = _mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0));
        return {_mm256_permutevar8x32_ps(mixed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7))};
      }
    }
#endif
    // Other factors: the picked samples at fixed offsets, one load each (faster here than a
    // gather instruction).
#if GLARVEX_KERNEL_WIDE
    if constexpr (P::kWidth == 8) {
      const long f = factor;
      return {_mm256_setr_ps(src[0], src[f], src[2 * f], src[3 * f], src[4 * f], src[5 * f], src[6 * f], src[7 * f])};
    } else
#endif
    {
      return {_mm_setr_ps(src[0], src[factor], src[2L * factor], src[3L * factor])};
    }
  }
}

template <bool kAdd>
void Unpad(float* dst, const float* src, int count, int factor) {
  if (count <= 0 || factor < 1) return;
  // Element i reads position i·factor >= i: with dst the source itself no element reads what
  // an earlier one wrote. Other overlaps go one element at a time.
  const long sourceBytes = (long(count - 1) * factor + 1) * long(sizeof(float));
  const bool vectors = MSameOrApart(dst, long(sizeof(float)) * count, src, sourceBytes);
  // The common factors get loops of their own, so the picker's choice is made once.
  auto run = [&](auto fixed) {
    constexpr int kFixed = decltype(fixed)::value;
    const int f = kFixed != 0 ? kFixed : factor;
    MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
      using P = typename decltype(tag)::Pack;
      P picked = Pick<P>(src + long(i) * f, f);
      if constexpr (kAdd) picked = P::Load(dst + i) + picked;
      picked.Store(dst + i);
    });
  };
  if (factor == 2) run(std::integral_constant<int, 2>{});
  else if (factor == 4) run(std::integral_constant<int, 4>{});
  else run(std::integral_constant<int, 0>{});
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MArray_Unpad_Float)(float* dst, const float* src, int count, int factor) {
  if (factor == 1) {
    ippsCopy_32f(src, dst, count);
    return;
  }
  Unpad<false>(dst, src, count, factor);
}

void GLARVEX_KERNEL_ENTRY(MArray_UnpadAdd_Float)(float* dst, const float* src, int count, int factor) {
  Unpad<true>(dst, src, count, factor);
}
