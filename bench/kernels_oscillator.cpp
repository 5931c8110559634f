// Oscillator read-outs of a phase ramp (what the frequency shifter runs twice per block):
// samples per second on one core for each build of MOsc_GetFrom01 and MOsc_GetFrom01Cubic
// at 64, 512 and 8192 samples per call, beside a plain scalar loop over the same table.
// Counters: samples/s; vs_scalar, the ratio to the scalar loop timed in the same run;
// vs_goal, the ratio to 30 % of the expected speed (AVX2 builds: linear 1.5 G/s, cubic
// 0.7 G/s; the scalar loop about 1 G/s, which shows how fast this machine runs), so 1 or
// more meets it;
// allocations, counted by the global allocator while the kernel runs (must be 0).
// The "paired" runs time the AVX2 read-out and the plain loop at 256 samples in the same
// iterations (this file is built with -O3 -mavx2 -mfma, so the compiler vectorises what it
// can of the loop) and print "avx2_vs_plain".
//
// Transforms (what the oscillator display runs to draw one period): every transform kernel in
// each build over 512 positions of a period with one amount, linear read-out. Counters:
// samples/s; vs_default, the ratio to the Default build of the same kernel timed in the same
// run (the AVX2 builds replace the library's powers, sines and cosines of the Default lanes
// by vector polynomials); allocations (must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <vector>

#include "dsp/kernels/MOscKernels.h"
#include "platform/cpu/CpuLevel.h"
#include "BenchAllocations.h"
#include "BenchClock.h"


namespace {

enum Build { kScalar, kDefault, kAVX2, kAVX512 };

struct Oscillator {
  Oscillator() : storage(MOscillatorInterpolator::kStorageSize) {
    for (int k = 0; k < MOscillatorInterpolator::kTableSize; ++k)
      storage[size_t(k) + 1] = float(std::sin(6.283185307179586 * k / MOscillatorInterpolator::kTableSize));
    interpolator.m_Table = storage.data() + 1;
    MOscillatorInterpolator::FillGuardPoints(interpolator.m_Table, true);
  }
  std::vector<float> storage;
  MOscillatorInterpolator interpolator;
};

constexpr double kIncrement = 440.0 / 48000.0;

// The plain loop: the same fixed-point phase, one sample at a time.
double ScalarRamp(const float* t, float* out, double start, int count, bool cubic) {
  uint32_t phase = uint32_t(int64_t((start - std::trunc(start)) * 4294967295.0));
  const uint32_t step = uint32_t(int64_t(kIncrement * 4294967295.0));
  for (int i = 0; i < count; ++i, phase += step) {
    const int k = int(phase >> 19);
    const float f = float(phase & 0x7FFFF) * (1.0f / 524288.0f);
    if (!cubic) {
      out[i] = t[k] + (t[k + 1] - t[k]) * f;
    } else {
      const float tm = t[k - 1], t0 = t[k], t1 = t[k + 1], t2 = t[k + 2];
      const float c1 = 0.5f * (t1 - tm);
      const float c2 = tm - 2.5f * t0 + 2.0f * t1 - 0.5f * t2;
      const float c3 = 0.5f * (t2 - tm) + 1.5f * (t0 - t1);
      out[i] = t0 + f * (c1 + f * (c2 + f * c3));
    }
  }
  return double(phase) * 2.3283064370807974e-10;
}

using RampFn = double (*)(const MOscillatorInterpolator&, float*, double, double, int);
const RampFn kKernels[2][3] = {{&MOsc_GetFrom01_Default, &MOsc_GetFrom01_AVX2, &MOsc_GetFrom01_AVX512},
                               {&MOsc_GetFrom01Cubic_Default, &MOsc_GetFrom01Cubic_AVX2, &MOsc_GetFrom01Cubic_AVX512}};

// Samples per second of the scalar loop, timed for about 20 ms.
double ScalarRate(const Oscillator& osc, std::vector<float>& out, bool cubic) {
  const int count = int(out.size());
  double phase = 0;
  long samples = 0;
  const auto begin = std::chrono::steady_clock::now();
  auto now = begin;
  do {
    for (int r = 0; r < 64; ++r) phase = ScalarRamp(osc.interpolator.m_Table, out.data(), phase, count, cubic);
    benchmark::DoNotOptimize(out.data());
    samples += 64L * count;
    now = std::chrono::steady_clock::now();
  } while (now - begin < std::chrono::milliseconds(20));
  return double(samples) / std::chrono::duration<double>(now - begin).count();
}

void BM_OscillatorRamp(benchmark::State& state) {
  const bool cubic = state.range(0) != 0;
  const Build build = Build(state.range(1));
  const int count = int(state.range(2));
  if (build >= kAVX2 && PlatformInstructionSetFromReport(PlatformReadCpuReport()) < 8) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const Oscillator osc;
  std::vector<float> out(static_cast<size_t>(count));
  const double scalarRate = ScalarRate(osc, out, cubic);
  double phase = 0;
  g_Armed.store(true);
  const long allocationsBefore = g_Allocations.load();
  for (auto _ : state) {
    if (build == kScalar) phase = ScalarRamp(osc.interpolator.m_Table, out.data(), phase, count, cubic);
    else phase = kKernels[cubic][build - kDefault](osc.interpolator, out.data(), phase, kIncrement, count);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const long allocations = g_Allocations.load() - allocationsBefore;
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate);
  state.counters["vs_scalar"] =
      benchmark::Counter(double(state.iterations()) * count / scalarRate, benchmark::Counter::kIsRate);
  if (build != kDefault) {
    const double expected = build == kScalar ? 1.0e9 : cubic ? 0.7e9 : 1.5e9;
    state.counters["vs_goal"] =
        benchmark::Counter(double(state.iterations()) * count / (0.3 * expected), benchmark::Counter::kIsRate);
  }
  state.counters["allocations"] = double(allocations);
}

// {linear, cubic} × {scalar loop, Default, AVX2, AVX512} × samples per call.
BENCHMARK(BM_OscillatorRamp)->ArgsProduct({{0, 1}, {kScalar, kDefault, kAVX2, kAVX512}, {64, 512, 8192}});

// range(0) cubic: MOsc_GetFrom01(Cubic)_AVX2 and the plain loop, 256 samples per call.
void BM_OscillatorRampPaired(benchmark::State& state) {
  const bool cubic = state.range(0) != 0;
  constexpr int kCount = 256;
  if (PlatformInstructionSetFromReport(PlatformReadCpuReport()) < 8) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const Oscillator osc;
  std::vector<float> out(kCount);
  double kernelPhase = 0, plainPhase = 0;
  RunAvx2VsPlain(
      state, kCount,
      [&] {
        kernelPhase = kKernels[cubic][kAVX2 - kDefault](osc.interpolator, out.data(), kernelPhase, kIncrement, kCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      },
      [&] {
        plainPhase = ScalarRamp(osc.interpolator.m_Table, out.data(), plainPhase, kCount, cubic);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_OscillatorRampPaired)->Arg(0)->Arg(1);

using TransformFn = void (*)(const MOscillatorInterpolator&, float*, const float*, const float*, int, int, char);
struct TransformBuilds {
  const char* name;
  TransformFn builds[3];  // Default, AVX2, AVX512
};
#define OSC_BENCH_TRANSFORM(name, ret, params, args) {#name, {&name##_Default, &name##_AVX2, &name##_AVX512}},
const TransformBuilds kTransforms[] = {GLARVEX_MOSC_TRANSFORM_KERNELS(OSC_BENCH_TRANSFORM)};
#undef OSC_BENCH_TRANSFORM

struct TransformRun {
  explicit TransformRun(int count) : phases(static_cast<size_t>(count)), out(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) phases[size_t(i)] = float(i) / float(count);
  }
  void Run(TransformFn fn) {
    fn(osc.interpolator, out.data(), phases.data(), &amount, 30, int(out.size()), 0);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Oscillator osc;
  std::vector<float> phases, out;
  float amount = 0.3f;
};

// Samples per second of one build, timed for about 20 ms.
double TransformRate(TransformRun& run, TransformFn fn) {
  long samples = 0;
  const auto begin = std::chrono::steady_clock::now();
  auto now = begin;
  do {
    for (int r = 0; r < 16; ++r) run.Run(fn);
    samples += 16L * long(run.out.size());
    now = std::chrono::steady_clock::now();
  } while (now - begin < std::chrono::milliseconds(20));
  return double(samples) / std::chrono::duration<double>(now - begin).count();
}

void BM_OscillatorTransform(benchmark::State& state) {
  const TransformBuilds& transform = kTransforms[state.range(0)];
  const int build = int(state.range(1));
  const int count = 512;
  state.SetLabel(transform.name);
  if (build > 0 && PlatformInstructionSetFromReport(PlatformReadCpuReport()) < 8) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  TransformRun run(count);
  const double defaultRate = TransformRate(run, transform.builds[0]);
  g_Armed.store(true);
  const long allocationsBefore = g_Allocations.load();
  for (auto _ : state) run.Run(transform.builds[build]);
  const long allocations = g_Allocations.load() - allocationsBefore;
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate);
  state.counters["vs_default"] =
      benchmark::Counter(double(state.iterations()) * count / defaultRate, benchmark::Counter::kIsRate);
  state.counters["allocations"] = double(allocations);
}

// Every transform × {Default, AVX2, AVX512}.
BENCHMARK(BM_OscillatorTransform)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int64_t(std::size(kTransforms)) - 1, 1), {0, 1, 2}});

}  // namespace
