// Smoothing, slope and stretch kernels: elements per second on one core, per variant, beside
// plain scalar loops. The moving average's time per element should not depend on the window.
// The "paired" runs time the AVX2 kernel and the same work written as a plain loop at 256
// elements in the same iterations (this file is built with -O3 -mavx2 -mfma) and print
// "avx2_vs_plain".
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/kernels/MArraySmoothingKernels.h"
#include "kernel/MSystemInformation.h"
#include "BenchClock.h"

namespace {

// Elements written per timed call in the runs that measure one loop at a time. The stretch runs
// allocate four times this as source, so changing it also moves how far their read positions
// reach.
constexpr int kCount = 1024;

// The seed is fixed, so repeated calls give the same sequence, and a shorter request is a prefix
// of a longer one. Values lie between 0 and 1 and are not negative, which the clamp in
// BM_MovingAveragePaired relies on.
std::vector<float> Input(int count) {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<float> in(static_cast<size_t>(count));
  for (float& v : in) v = value(random);
  return in;
}

const char* const kVariantNames[] = {"Default", "AVX2", "AVX512"};

// Returns true when the caller must leave before its timing loop. The label is set first, so a
// skipped run still shows its variant. Variant 0 runs on any processor.
bool Skip(benchmark::State& state, int variant) {
  state.SetLabel(kVariantNames[variant]);
  if (variant > 0 && MSystemInformationBase::GetInstructionSet() < 8) {
    state.SkipWithError("no AVX2");
    return true;
  }
  return false;
}

// Call it after the timing loop, when state.iterations() holds the final count; kIsRate then
// divides the total by the measured time.
void Rate(benchmark::State& state, int perIteration) {
  state.counters["elements/s"] =
      benchmark::Counter(double(state.iterations()) * perIteration, benchmark::Counter::kIsRate);
}

// range(0) window, range(1) variant.
void BM_MovingAverage(benchmark::State& state) {
  const int window = int(state.range(0));
  const int variant = int(state.range(1));
  if (Skip(state, variant)) return;
  // The order must match kVariantNames, since the same index picks both the kernel and the label.
  const MArray_MovingAverage_Float_Fn fns[] = {&MArray_MovingAverage_Float_Default, &MArray_MovingAverage_Float_AVX2,
                                               &MArray_MovingAverage_Float_AVX512};
  const std::vector<float> in = Input(kCount);
  std::vector<float> out(kCount);
  for (auto _ : state) {
    fns[variant](out.data(), in.data(), kCount, window, 1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Rate(state, kCount);
}
BENCHMARK(BM_MovingAverage)->ArgsProduct({{3, 31, 301}, {0, 1, 2}});

// The scalar reference: every window summed anew, so its cost grows with the window.
void BM_MovingAverageResumming(benchmark::State& state) {
  const int window = int(state.range(0));
  const std::vector<float> in = Input(kCount);
  std::vector<float> out(kCount);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      double sum = 0.0;
      // The window runs from i - window / 2 over window elements, so 3 covers i - 1 to i + 1.
      // Positions outside the input add nothing, yet the divisor stays window: the first output
      // for 3 is (in[0] + in[1]) / 3, so the edges sag towards zero.
      for (int j = i - window / 2; j < i - window / 2 + window; ++j)
        if (j >= 0 && j < kCount) sum += in[size_t(j)];
      out[size_t(i)] = float(sum / window);
    }
    // Makes the results count as used; without it the compiler could drop the whole loop above,
    // whose output is not read again.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Rate(state, kCount);
}
BENCHMARK(BM_MovingAverageResumming)->Arg(3)->Arg(31)->Arg(301);

void BM_SlopeFFT(benchmark::State& state) {
  const int variant = int(state.range(0));
  if (Skip(state, variant)) return;
  const MArray_SlopeFFT_Fn fns[] = {&MArray_SlopeFFT_Default, &MArray_SlopeFFT_AVX2, &MArray_SlopeFFT_AVX512};
  const std::vector<float> in = Input(kCount);
  std::vector<float> out(kCount);
  for (auto _ : state) {
    // The values 4.5 and 48000 recur in BM_SlopeFFTScalarPow; change them together, or the two
    // rates no longer describe the same work.
    fns[variant](out.data(), in.data(), kCount, 4.5, 48000.0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Rate(state, kCount);
}
BENCHMARK(BM_SlopeFFT)->Arg(0)->Arg(1)->Arg(2);

// The scalar reference: std::pow per bin.
void BM_SlopeFFTScalarPow(benchmark::State& state) {
  const std::vector<float> in = Input(kCount);
  std::vector<float> out(kCount);
  // The exponent comes to about 0.7474, so doubling x multiplies the gain by 2^0.7474, about
  // 1.679, which is 4.5 dB.
  const float k = float(4.5 * 0.16609640474436813);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      // Here x is i * 1.171875, so only bin 0 falls below 1 and is raised to it, giving a gain of
      // exactly 1. Without the floor, pow(0, k) would be 0 and erase that bin.
      const float x = std::fmax(float(i * 48000.0 / (40.0 * kCount)), 1.0f);
      out[size_t(i)] = in[size_t(i)] * std::pow(x, k);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Rate(state, kCount);
}
BENCHMARK(BM_SlopeFFTScalarPow);

// range(0) step in thousandths (1000: consecutive samples, the contiguous loads), range(1) variant.
void BM_CubicFast(benchmark::State& state) {
  // Benchmark arguments are integers, hence thousandths: 1337 becomes a step of 1.337.
  const double step = double(state.range(0)) / 1000.0;
  const int variant = int(state.range(1));
  if (Skip(state, variant)) return;
  const MArrayStretch_CubicFast_Fn fns[] = {&MArrayStretch_CubicFast_Default, &MArrayStretch_CubicFast_AVX2,
                                            &MArrayStretch_CubicFast_AVX512};
  MAudioBuffer buffer;
  // At the larger step the last output sits at 1023 * 1.337, about 1367.8, well inside the 4096
  // source samples.
  buffer.Allocate(1, 4 * kCount);
  const std::vector<float> in = Input(4 * kCount);
  for (int i = 0; i < 4 * kCount; ++i) buffer.GetChannel(0)[i] = in[size_t(i)];
  std::vector<float> out(kCount);
  for (auto _ : state) {
    fns[variant](out.data(), kCount, buffer.GetChannel(0), 4 * kCount - 2, 0.0, step);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Rate(state, kCount);
}
BENCHMARK(BM_CubicFast)->ArgsProduct({{1000, 1337}, {0, 1, 2}});

// The scalar reference: the spline per output with double positions.
void BM_CubicScalar(benchmark::State& state) {
  const std::vector<float> in = Input(4 * kCount);
  std::vector<float> out(kCount);
  for (auto _ : state) {
    for (int j = 0; j < kCount; ++j) {
      // Positions start at 1 so that in[i - 1] exists for the first output. The step is fixed at
      // 1.337, so the matching kernel run is BM_CubicFast with 1337.
      const double p = 1.0 + j * 1.337;
      const int i = int(p);
      const float t = float(p - i);
      const float y0 = in[size_t(i - 1)], y1 = in[size_t(i)], y2 = in[size_t(i + 1)], y3 = in[size_t(i + 2)];
      // Cubic through four neighbours: t = 0 gives y1, t = 1 gives y2, and the slope at y1 is half
      // of y2 - y0.
      const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
      const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
      out[size_t(j)] = ((c3 * t + c2) * t + 0.5f * (y2 - y0)) * t + y1;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Rate(state, kCount);
}
BENCHMARK(BM_CubicScalar);

// RunAvx2VsPlain receives this as the element count, so both callables of a pair must process
// exactly this many.
constexpr int kPairedCount = 256;

bool SkipPaired(benchmark::State& state) {
  if (MSystemInformationBase::GetInstructionSet() >= 8) return false;
  state.SkipWithError("no AVX2");
  return true;
}

// Both callables write the same out buffer, one over the other. The barrier after each keeps its
// stores from being discarded as overwritten.
template <class Kernel, class Plain>
void Paired(benchmark::State& state, std::vector<float>& out, Kernel kernel, Plain plain) {
  RunAvx2VsPlain(
      state, kPairedCount,
      [&] {
        kernel();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      },
      [&] {
        plain();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      });
}

// range(0) window. The plain loop keeps one running sum in double, adding the sample that
// enters the window and taking away the one that leaves it.
void BM_MovingAveragePaired(benchmark::State& state) {
  if (SkipPaired(state)) return;
  const int window = int(state.range(0));
  const std::vector<float> in = Input(kPairedCount);
  std::vector<float> out(kPairedCount);
  Paired(
      state, out, [&] { MArray_MovingAverage_Float_AVX2(out.data(), in.data(), kPairedCount, window, 1); },
      [&] {
        const int before = window / 2;
        const float scale = 1.0f / float(window);
        double sum = 0.0;
        // Preloads all but the newest element of the first window, because the main loop adds
        // before it stores. For window 3 this is in[0]; step i = 0 then adds in[1].
        for (int j = 0; j < window - before - 1 && j < kPairedCount; ++j) sum += in[size_t(j)];
        for (int i = 0; i < kPairedCount; ++i) {
          // For window 3, enter is i + 1 and leave is i - 2. For 301 the window is wider than the
          // input: nothing enters after i = 105, and nothing leaves before i = 151.
          const int enter = i + window - before - 1;
          const int leave = i - before - 1;
          if (enter < kPairedCount) sum += in[size_t(enter)];
          if (leave >= 0) sum -= in[size_t(leave)];
          const float v = float(sum) * scale;
          // The input is never negative, so a mean below zero can only be rounding left over from
          // the repeated adding and subtracting.
          out[size_t(i)] = v < 0.0f ? 0.0f : v;
        }
      });
}
BENCHMARK(BM_MovingAveragePaired)->Arg(3)->Arg(31)->Arg(301);

// The plain loop: std::pow per bin.
void BM_SlopeFFTPaired(benchmark::State& state) {
  if (SkipPaired(state)) return;
  const std::vector<float> in = Input(kPairedCount);
  std::vector<float> out(kPairedCount);
  // Same exponent as in BM_SlopeFFTScalarPow, about 0.7474, with its factor written out.
  const float k = float(4.5 * 3.321928094887362 / 20.0);
  Paired(
      state, out, [&] { MArray_SlopeFFT_AVX2(out.data(), in.data(), kPairedCount, 4.5, 48000.0); },
      [&] {
        for (int i = 0; i < kPairedCount; ++i) {
          // With 256 bins the spacing is 4.6875, so again only bin 0 is lifted to 1.
          const float x = std::fmax(float(i * 48000.0 / (40.0 * kPairedCount)), 1.0f);
          out[size_t(i)] = in[size_t(i)] * std::pow(x, k);
        }
      });
}
BENCHMARK(BM_SlopeFFTPaired);

// range(0) step in thousandths. The plain loop: the spline per output at double positions.
void BM_CubicFastPaired(benchmark::State& state) {
  if (SkipPaired(state)) return;
  const double step = double(state.range(0)) / 1000.0;
  MAudioBuffer buffer;
  buffer.Allocate(1, 4 * kPairedCount);
  const std::vector<float> in = Input(4 * kPairedCount);
  for (int i = 0; i < 4 * kPairedCount; ++i) buffer.GetChannel(0)[i] = in[size_t(i)];
  const float* source = buffer.GetChannel(0);
  std::vector<float> out(kPairedCount);
  Paired(
      state, out,
      [&] { MArrayStretch_CubicFast_AVX2(out.data(), kPairedCount, source, 4 * kPairedCount - 2, 0.0, step); },
      [&] {
        for (int j = 0; j < kPairedCount; ++j) {
          const double p = j * step;
          const int i = int(p);
          const float t = float(p - i);
          // Positions start at 0 here, so the first output reads source[-1]; source must point at
          // storage with a readable element ahead of it. With step 1000 t stays 0 and each output
          // equals y1.
          const float y0 = source[i - 1], y1 = source[i], y2 = source[i + 1], y3 = source[i + 2];
          const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
          const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
          out[size_t(j)] = ((c3 * t + c2) * t + 0.5f * (y2 - y0)) * t + y1;
        }
      });
}
BENCHMARK(BM_CubicFastPaired)->Arg(1000)->Arg(1337);

}  // namespace
