// Saturation kernels: samples per second on one core, each curve (soft and clip) plain and
// anti-aliased, per variant, beside std::tanh in a plain scalar loop. The "paired" runs time
// the AVX2 kernel and the same curve written as a plain loop at 256 samples in the same
// iterations (this file is built with -O3 -mavx2 -mfma) and print "avx2_vs_plain".
// BM_SaturationLanes: the lane kernels the stage hands to per-sample loops (the delay's
// feedback saturates the lines of a frame together), 2 or 4 values per call as a stereo or a
// shuffled stereo frame brings them, beside the stage's per-sample function on the same
// values in the same iterations: "lanes_vs_per_sample" is the lanes' rate over the per-sample
// rate. Each lane kernel stays within 1.5e-6 of the per-sample form (times |x| above 1), the
// tolerance its test checks over a dense range of inputs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/MSaturation.h"
#include "dsp/kernels/MSaturationKernels.h"
#include "kernel/MSystemInformation.h"
#include "BenchClock.h"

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

// The plain kernel (no knee, no fold) as a user would write it: the library's functions
// for the transcendental curves, the even term always (evenAmount is above 1e-8 here).
template <int shape>
void PlainCurveLoop(const MSaturation& sat, const float* in, float* out, int count) {
  const float k = sat.inScale, s = sat.outScale, n = sat.gain, c = sat.clipValue;
  const float mix = sat.mix, even = sat.evenAmount;
  for (int i = 0; i < count; ++i) {
    const float x = in[i];
    const float a = std::fabs(x);
    const float t = k * a;
    float f;
    if constexpr (shape == 0) f = s * std::sin(t);
    else if constexpr (shape == 1) f = s * (t - 0.15f * t * t - 0.15f * t * t * t);
    else if constexpr (shape == 2) f = s * (1.0f - (t - 1.0f) * (t - 1.0f));
    else if constexpr (shape == 3) f = a / (t * t + 1.0f);
    else if constexpr (shape == 4) f = s * std::tanh(t);
    else if constexpr (shape == 5) f = s * t * (t * t + 27.0f) / (9.0f * t * t + 27.0f);
    else f = s * std::atan(t);
    const float m = a >= 1.0f ? c : n * f;
    const float y = x < 0.0f ? -m : m;
    const float d = y - x;
    const float ay = std::fabs(y), ad = std::fabs(d);
    const float h = ay < ad ? ay : ad;
    out[i] = x + mix * (d + even * h * h);
  }
}
using PlainLoop = void (*)(const MSaturation&, const float*, float*, int);
const PlainLoop kPlainLoops[] = {&PlainCurveLoop<0>, &PlainCurveLoop<1>, &PlainCurveLoop<2>, &PlainCurveLoop<3>,
                                 &PlainCurveLoop<4>, &PlainCurveLoop<5>, &PlainCurveLoop<6>};
using AAFn = float (MSaturationBase::*)(MSaturationState&, float) const;
const AAFn kAAFns[] = {&MSaturationBase::ProcessSoft1AA, &MSaturationBase::ProcessSoft2AA,
                       &MSaturationBase::ProcessSoft3AA, &MSaturationBase::ProcessSoft4AA,
                       &MSaturationBase::ProcessClip1AA, &MSaturationBase::ProcessClip2AA,
                       &MSaturationBase::ProcessClip3AA};

// range(0) shape, range(1) anti-aliased: the AVX2 kernel and the plain loop at 256 samples.
// The anti-aliased plain loop calls the stage's per-sample function, the form a user of the
// stage writes without the block kernel.
void BM_SaturationPaired(benchmark::State& state) {
  constexpr int kCount = 256;
  const int shape = int(state.range(0));
  const bool antialiased = state.range(1) != 0;
  state.SetLabel(std::string(kShapeNames[shape]) + (antialiased ? " anti-aliased" : " plain"));
  if (MSystemInformationBase::GetInstructionSet() < 8) {
    state.SkipWithError("no AVX2");
    return;
  }
  const MSaturation sat = Stage(shape, antialiased);
  const MSaturationProcessSamplesFn kernel = MGetSaturationProcessSamplesFn_AVX2(antialiased, 0, 0, shape);
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  MSaturationState kernelChannel, plainChannel;
  RunAvx2VsPlain(
      state, kCount,
      [&] {
        kernel(sat, kernelChannel, in.data(), out.data(), kCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      },
      [&] {
        if (antialiased) {
          const AAFn fn = kAAFns[shape];
          for (int i = 0; i < kCount; ++i) out[size_t(i)] = (sat.*fn)(plainChannel, in[size_t(i)]);
        } else {
          kPlainLoops[shape](sat, in.data(), out.data(), kCount);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_SaturationPaired)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}});

// range(0) shape code (0 to 8), range(1) values per call, range(2) variant.
void BM_SaturationLanes(benchmark::State& state) {
  const int shape = int(state.range(0));
  const int lanes = int(state.range(1));
  const int variant = int(state.range(2));
  const char* const names[] = {"Soft1", "Soft2", "Soft3", "Soft4", "Clip1", "Clip2", "Clip3", "Folder1", "Folder2"};
  state.SetLabel(std::string(names[shape]) + " " + std::to_string(lanes) + " lanes " + kVariantNames[variant]);
  if (variant > 0 && MSystemInformationBase::GetInstructionSet() < 8) {
    state.SkipWithError("no AVX2");
    return;
  }
  using LaneSelector = MSaturationProcessLanesFn (*)(char, char, int);
  const LaneSelector selectors[] = {&MGetSaturationProcessLanesFn_Default, &MGetSaturationProcessLanesFn_AVX2,
                                    &MGetSaturationProcessLanesFn_AVX512};
  MSaturation sat;
  sat.Initialize(shape, 0.0, 1, 0);
  sat.mix = 0.8f;
  sat.evenAmount = 0.2f;
  const MSaturationProcessLanesFn kernel = selectors[variant](0, shape >= 7, shape);
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  MSaturationState channel;
  double lanesSeconds = 0, perSampleSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    std::copy(in.begin(), in.end(), out.begin());
    for (int i = 0; i + lanes <= kBlock; i += lanes) kernel(sat, out.data() + i, lanes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kBlock; ++i) out[size_t(i)] = sat.processSample(sat, channel, in[size_t(i)]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    lanesSeconds += t1 - t0;
    perSampleSeconds += t2 - t1;
  }
  const double samples = double(state.iterations()) * kBlock;
  state.counters["lanes_samples/s"] = lanesSeconds > 0 ? samples / lanesSeconds : 0;
  state.counters["per_sample_samples/s"] = perSampleSeconds > 0 ? samples / perSampleSeconds : 0;
  state.counters["lanes_vs_per_sample"] = lanesSeconds > 0 ? perSampleSeconds / lanesSeconds : 0;
}
BENCHMARK(BM_SaturationLanes)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {2, 4}, {0, 1, 2}});

}  // namespace
