// Oscillator read-out kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MOscFrame.h"

namespace GLARVEX_KERNEL_NS {
namespace {

using namespace osc;

// Phases of a block of P's width starting at phase: phase + lane·step, wrapping.
template <typename P>
typename Ints<P>::T BlockPhases(uint32_t phase, uint32_t step) {
  // Unsigned sums wrap modulo 2^32, and 2^32 is one whole period, so a block that crosses the
  // period's end needs no extra step. Lane 0 holds the earliest sample, which keeps a plain store
  // in output order.
  if constexpr (P::kWidth == 4) {
    return Ints<VF4>::Lanes(phase, phase + step, phase + 2 * step, phase + 3 * step);
  }
#if GLARVEX_KERNEL_WIDE
  else {
    return _mm256_setr_epi32(int(phase), int(phase + step), int(phase + 2 * step), int(phase + 3 * step),
                             int(phase + 4 * step), int(phase + 5 * step), int(phase + 6 * step),
                             int(phase + 7 * step));
  }
#endif
}

// The point index and the fraction of block phases.
template <typename P>
typename Ints<P>::T PhasePoint(typename Ints<P>::T phases) {
  // The top 13 of the 32 bits pick the point, 0 to 8191: phase 0x80000000 gives 4096. The low 19
  // bits are left for PhaseFractionBits.
  return Ints<P>::ShiftRight(phases, 19);
}
template <typename P>
P PhaseFractionBits(typename Ints<P>::T phases) {
  // The masked value stays below 2^19, so it is never negative as a signed lane and a float holds
  // it exactly. It is returned unscaled because the callers apply their own factor.
  return Ints<P>::ToFloat(Ints<P>::And(phases, Ints<P>::Set(0x7FFFF)));
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MOsc_GetFrom01ByIndices)(const MOscillatorInterpolator& interpolator, float* out,
                                                   const float* positions, int count) {
  MVectorize1to1<float>(osc::LinearByIndices{interpolator.m_Table}, out, positions, count);
}

void GLARVEX_KERNEL_ENTRY(MOsc_GetFrom01CubicByIndices)(const MOscillatorInterpolator& interpolator, float* out,
                                                        const float* positions, int count) {
  const GLARVEX_MOSC_CUBIC_BY_INDICES_PROCESSOR processor{interpolator.m_Table, &interpolator};
  MVectorize1to1<float>(processor, out, positions, count);
}

// Returns the phase after count samples, in periods, so a caller can start the next block from it.
double GLARVEX_KERNEL_ENTRY(MOsc_GeneratePositions)(float* out, double start, double increment, int count) {
  uint32_t phase = osc::PhaseOf(start);
  const uint32_t step = osc::PhaseOf(increment);
  // Every phase goes through double exactly and is rounded once, product and conversion
  // alike in every variant, so the positions are the same bits everywhere.
  int i = 0;
  // The conversion to double takes signed lanes only. Flipping the top bit subtracts 2^31 and
  // unbias adds it back: 0xC0000000 becomes 1073741824, then 3221225472 again.
  const __m128i bias = _mm_set1_epi32(int(0x80000000u));
  const __m128d unbias = _mm_set1_pd(2147483648.0);
  const __m128d scale = _mm_set1_pd(osc::kPhaseToPeriods);
  for (; count - i >= 4; i += 4) {
    const __m128i phases = _mm_xor_si128(
        _mm_setr_epi32(int(phase), int(phase + step), int(phase + 2 * step), int(phase + 3 * step)), bias);
    const __m128d low = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(phases), unbias), scale);
    // The conversion reads the two lowest lanes, so lanes 2 and 3 are moved down by 8 bytes first.
    const __m128d high = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(phases, 8)), unbias), scale);
    _mm_storeu_ps(out + i, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
    phase += 4 * step;
  }
  for (; i < count; ++i) {
    out[i] = float(double(phase) * osc::kPhaseToPeriods);
    phase += step;
  }
  // The phase is rounded to float before scaling, so 0xFFFFFFFF returns exactly 1.0.
  return double(float(phase) * 2.3283064365386963e-10f);  // 2^-32
}

double GLARVEX_KERNEL_ENTRY(MOsc_GetFrom01)(const MOscillatorInterpolator& interpolator, float* out, double start,
                                            double increment, int count) {
  const float* table = interpolator.m_Table;
  uint32_t phase = osc::PhaseOf(start);
  const uint32_t step = osc::PhaseOf(increment);
  int i = 0;
#if GLARVEX_KERNEL_WIDE
  // The Default variant has no lanes here: its samples run one at a time.
  if (count >= 8) {
    using N = osc::Ints<MVec8F>;
    auto phases = BlockPhases<MVec8F>(phase, step);
    // The product is formed unsigned, where overflow wraps as the phase does; the cast only hands
    // the bits to the lanes.
    const auto blockStep = N::Set(int(8 * step));
    for (; count - i >= 8; i += 8) {
      const MVec8F f = PhaseFractionBits<MVec8F>(phases) * MVec8F::Set(osc::kFractionScale);
      osc::LinearLanes(table, PhasePoint<MVec8F>(phases), f).Store(out + i);
      phases = N::Add(phases, blockStep);
    }
    // The lane loop leaves phase untouched, so it catches up here: with count 19, i is 16 and the
    // last three samples start at phase + 16·step.
    phase += uint32_t(i) * step;
  }
#endif
  for (; i < count; ++i) {
    // Phase 0x80040000 reads between points 4096 and 4097, with fraction bits 0x40000, half of
    // 2^19.
    out[i] = osc::LinearSample(table, int(phase >> 19), float(phase & 0x7FFFFu) * osc::kFractionScale);
    phase += step;
  }
  return double(phase) * osc::kPhaseToPeriods;
}

double GLARVEX_KERNEL_ENTRY(MOsc_GetFrom01Cubic)(const MOscillatorInterpolator& interpolator, float* out,
                                                 double start, double increment, int count) {
  using P = FloatPack<kFloatWidth>;
  const float* table = interpolator.m_Table;
  uint32_t phase = osc::PhaseOf(start);
  const uint32_t step = osc::PhaseOf(increment);
  int i = 0;
  // Blocks run here in the Default variant too; a shorter call skips the lane setup and goes
  // sample by sample.
  if (count >= P::kWidth) {
    using N = osc::Ints<P>;
    auto phases = BlockPhases<P>(phase, step);
    const auto blockStep = N::Set(int(uint32_t(P::kWidth) * step));
    for (; count - i >= P::kWidth; i += P::kWidth) {
      const P bits = PhaseFractionBits<P>(phases);
      const P f = bits * P::Set(osc::kFractionScale);
      // Half the fraction comes straight from the bits, so it does not wait for f.
      const P halfF = bits * P::Set(0.5f * osc::kFractionScale);
      osc::CubicLanes(table, PhasePoint<P>(phases), f, halfF).Store(out + i);
      phases = N::Add(phases, blockStep);
    }
    phase += uint32_t(i) * step;
  }
  // Fewer than P::kWidth samples remain here, and they continue from the phase brought forward
  // above.
  for (; i < count; ++i) {
    out[i] = osc::CubicSample(table, int(phase >> 19), float(phase & 0x7FFFFu) * osc::kFractionScale);
    phase += step;
  }
  return double(phase) * osc::kPhaseToPeriods;
}
