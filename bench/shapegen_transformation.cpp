// The transformation read-out of the shape generator's preview beside the bare kernels it
// fronts, measured in the same run: a 512-sample block (stack scratch) and a 2048-sample
// block (pooled scratch) through PWM with a ramped amount, against filling positions and
// amounts by hand and calling the kernel pointer. Counters: ns per sample and the ratio of
// the front end to the bare kernel (the front end's own cost; about 1 is the goal).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "dsp/kernels/MOscKernels.h"
#include "modulation/MOscillator.h"
#include "modulation/MOscillatorTransformation.h"

namespace {

template <class Call>
double Time(int rounds, Call call) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ShapeTransformation_FrontEndVersusKernel(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MOscillator oscillator;
  std::vector<float> out(count), positions(count), amounts(count);
  double frontEnd = 0, bare = 0;
  constexpr int kRounds = 64;
  for (auto _ : state) {
    frontEnd += Time(kRounds, [&] {
      MOscillatorTransformation::ProcessSamples(oscillator.m_Interpolator, 1, out.data(), 0.1, 1.0 / count, 0.2,
                                                0.5 / count, count, 1);
      benchmark::DoNotOptimize(out.data());
    });
    bare += Time(kRounds, [&] {
      MOsc_GeneratePositionsPtr(positions.data(), 0.1, 1.0 / count, count);
      for (int k = 0; k < count; ++k) amounts[k] = std::clamp(static_cast<float>(0.2 + k * (0.5 / count)), 0.0f, 1.0f);
      MOscTransform_PWMPtr(oscillator.m_Interpolator, out.data(), positions.data(), amounts.data(), 0, count, 1);
      benchmark::DoNotOptimize(out.data());
    });
  }
  const double samples = static_cast<double>(state.iterations()) * kRounds * count;
  state.counters["ns_per_sample"] = frontEnd * 1e9 / samples;
  state.counters["kernel_ns_per_sample"] = bare * 1e9 / samples;
  state.counters["ratio_to_kernel"] = frontEnd / bare;
}

}  // namespace

BENCHMARK(BM_ShapeTransformation_FrontEndVersusKernel)->Arg(512)->Arg(2048);
BENCHMARK_MAIN();
