// Saturation kernels: samples per second on one core, each curve (soft and clip) plain and
// anti-aliased, per variant, beside std::tanh in a plain scalar loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/MSaturation.h"
#include "dsp/kernels/MSaturationKernels.h"
#include "kernel/MSystemInformation.h"

namespace {

constexpr int kBlock = 512;

std::vector<float> Input() {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> value(-1.2f, 1.2f);
  std::vector<float> in(kBlock);
  for (float& v : in) v = value(random);
  return in;
}

// A stage with the curve constants of its shape; the values only need to be plausible.
MSaturation Stage(int shape, bool antialiased) {
  const float ki[] = {1.57079637f, 1.19419193f, 1.0f, 1.0f, 3.14159274f, 3.0f, 6.28318548f};
  const float ko[] = {0.636619747f, 0.83738637f, 0.5f, 1.0f, 0.318309873f, 0.333333343f, 0.159154937f};
  MSaturation sat;
  sat.shapeType = shape;
  sat.antialiased = antialiased;
  sat.mix = 0.8f;
  sat.evenAmount = 0.2f;
  sat.inScale = ki[shape];
  sat.outScale = ko[shape];
  sat.gain = antialiased ? 1.0f : 1.0f / ko[shape];
  return sat;
}

using Selector = MSaturationProcessSamplesFn (*)(char, char, char, int);
const Selector kSelectors[] = {&MGetSaturationProcessSamplesFn_Default, &MGetSaturationProcessSamplesFn_AVX2,
                               &MGetSaturationProcessSamplesFn_AVX512};
const char* const kVariantNames[] = {"Default", "AVX2", "AVX512"};
const char* const kShapeNames[] = {"Soft1", "Soft2", "Soft3", "Soft4", "Clip1", "Clip2", "Clip3"};

// range(0) shape, range(1) anti-aliased, range(2) variant.
void BM_Saturation(benchmark::State& state) {
  const int shape = int(state.range(0));
  const bool antialiased = state.range(1) != 0;
  const int variant = int(state.range(2));
  state.SetLabel(std::string(kShapeNames[shape]) + (antialiased ? " anti-aliased " : " plain ") + kVariantNames[variant]);
  if (variant > 0 && MSystemInformationBase::GetInstructionSet() < 8) {
    state.SkipWithError("no AVX2");
    return;
  }
  const MSaturation sat = Stage(shape, antialiased);
  const MSaturationProcessSamplesFn kernel = kSelectors[variant](antialiased, 0, 0, shape);
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  MSaturationState channel;
  for (auto _ : state) {
    kernel(sat, channel, in.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Saturation)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}, {0, 1, 2}});

// The scalar reference: the library's hyperbolic tangent, one sample at a time.
void BM_StdTanhScalar(benchmark::State& state) {
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) out[size_t(i)] = std::tanh(in[size_t(i)]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StdTanhScalar);

}  // namespace
