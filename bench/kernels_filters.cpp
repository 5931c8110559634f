// Filter kernels in samples per second on one core, per variant, beside a plain scalar
// direct-form loop. A recursive filter is bound by its dependency chain, so the interesting
// figure is how much the pair and group-of-four forms shorten it. The file is built with
// -O3 -mavx2 -mfma, as a user would build the plain loop for the same processor; the
// "VsPlain" runs time the AVX2 kernels and the plain loop in the same iterations and print
// the kernel's speed over the loop's ("avx2_vs_plain").
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/kernels/MFilterKernels.h"
#include "platform/cpu/CpuLevel.h"
#include "BenchClock.h"

namespace {

constexpr int kBlock = 512;

bool CanRunAvx2() { return PlatformInstructionSetFromReport(PlatformReadCpuReport()) >= 8; }

// Binds every filter kernel pointer to one variant (0 Default, 1 AVX2, 2 AVX512).
void UseVariant(int v) {
#define BENCH_BIND(name, ret, params, args) \
  name##Ptr.store(v == 0 ? &name##_Default : v == 1 ? &name##_AVX2 : &name##_AVX512);
  GLARVEX_MFILTER_KERNELS(BENCH_BIND)
#undef BENCH_BIND
}

MFilter LowPass(double frequency, double q) {
  const double w = 2 * M_PI * frequency, cs = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
  MFilter f;
  f.b0 = (1 - cs) / 2 / a0;
  f.b1 = (1 - cs) / a0;
  f.b2 = f.b0;
  f.fb1 = 2 * cs / a0;
  f.fb2 = -(1 - alpha) / a0;
  return f;
}

std::vector<float> Input() {
  std::vector<float> in(kBlock);
  for (int i = 0; i < kBlock; ++i) in[i] = float(std::sin(0.01 * i) + 0.25 * std::sin(1.3 * i));
  return in;
}

bool SkipVariant(benchmark::State& state, int variant) {
  if (variant > 0 && !CanRunAvx2()) {
    state.SkipWithError("no AVX2 on this processor");
    return true;
  }
  UseVariant(variant);
  return false;
}

// The plain direct-form I loop a developer would write first.
void ScalarSection(const MFilter& f, MFilterState& s, const float* in, float* out, int count) {
  double y1 = s.y1, x1 = s.x1, y2 = s.y2, x2 = s.x2;
  for (int i = 0; i < count; ++i) {
    const double x = in[i];
    const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 + f.fb1 * y1 + f.fb2 * y2;
    out[i] = float(y);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }
  s = {y1, x1, y2, x2};
}

void BM_SectionScalarReference(benchmark::State& state) {
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  MFilter filter = LowPass(0.05, 0.7);
  MFilterState s{};
  for (auto _ : state) {
    ScalarSection(filter, s, in.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SectionScalarReference);

void BM_Section(benchmark::State& state) {
  if (SkipVariant(state, int(state.range(0)))) return;
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  MFilter filter = LowPass(0.05, 0.7);
  MFilterState s{};
  for (auto _ : state) {
    MFilterProcessSamplesFloatPtr(filter, s, in.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Section)->ArgName("variant")->Arg(0)->Arg(1)->Arg(2);

void BM_ChainOf8ScalarReference(benchmark::State& state) {
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  std::vector<MFilter> chain;
  for (int k = 0; k < 8; ++k) chain.push_back(LowPass(0.05 + 0.02 * k, 0.7));
  std::vector<MFilterState> states(8, MFilterState{});
  for (auto _ : state) {
    ScalarSection(chain[0], states[0], in.data(), out.data(), kBlock);
    for (int k = 1; k < 8; ++k) ScalarSection(chain[k], states[k], out.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ChainOf8ScalarReference);

// Arguments: variant, fuse.
void BM_ChainOf8(benchmark::State& state) {
  if (SkipVariant(state, int(state.range(0)))) return;
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  std::vector<MFilter> chain;
  for (int k = 0; k < 8; ++k) chain.push_back(LowPass(0.05 + 0.02 * k, 0.7));
  chain[0].order4Allowed = 1;
  std::vector<MFilterState> states(8, MFilterState{});
  const char fuse = char(state.range(1));
  for (auto _ : state) {
    MFilterMultiProcessSamplesPtr(chain.data(), states.data(), 8, in.data(), out.data(), kBlock, fuse);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ChainOf8)->ArgNames({"variant", "fuse"})->ArgsProduct({{0, 1, 2}, {0, 1}});

void BM_SectionVsPlain(benchmark::State& state) {
  if (SkipVariant(state, 1)) return;
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock), plainOut(kBlock);
  MFilter filter = LowPass(0.05, 0.7);
  MFilterState s{}, plainState{};
  RunAvx2VsPlain(
      state, kBlock,
      [&] {
        MFilterProcessSamplesFloatPtr(filter, s, in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        ScalarSection(filter, plainState, in.data(), plainOut.data(), kBlock);
        benchmark::DoNotOptimize(plainOut.data());
      });
}
BENCHMARK(BM_SectionVsPlain);

void BM_ChainOf8VsPlain(benchmark::State& state) {
  if (SkipVariant(state, 1)) return;
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock), plainOut(kBlock);
  std::vector<MFilter> chain;
  for (int k = 0; k < 8; ++k) chain.push_back(LowPass(0.05 + 0.02 * k, 0.7));
  chain[0].order4Allowed = 1;
  std::vector<MFilterState> states(8, MFilterState{}), plainStates(8, MFilterState{});
  RunAvx2VsPlain(
      state, kBlock,
      [&] {
        MFilterMultiProcessSamplesPtr(chain.data(), states.data(), 8, in.data(), out.data(), kBlock, 1);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        ScalarSection(chain[0], plainStates[0], in.data(), plainOut.data(), kBlock);
        for (int k = 1; k < 8; ++k) ScalarSection(chain[k], plainStates[k], plainOut.data(), plainOut.data(), kBlock);
        benchmark::DoNotOptimize(plainOut.data());
      });
}
BENCHMARK(BM_ChainOf8VsPlain);

}  // namespace
