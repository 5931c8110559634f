// Block conversion of modulated ratios to values, as a modulated double parameter runs it
// once per block on the audio thread: each curve's array form beside a plain scalar loop
// over the same value's RatioToValue. Figures are samples per second per core.
#include <benchmark/benchmark.h>

#include <vector>

#include "params/MValueScale.h"

namespace {

constexpr int kBlock = 256;

template <class V>
void Prepare(V& value) {
  value.m_Minimum = 20;
  value.m_Maximum = 20000;
  value.OnRangeChanged();
}

std::vector<float> Ratios() {
  std::vector<float> ratios(kBlock);
  for (int i = 0; i < kBlock; ++i) ratios[i] = static_cast<float>(i) / (kBlock - 1);
  return ratios;
}

template <class V>
void BM_Array(benchmark::State& state) {
  V value;
  Prepare(value);
  const std::vector<float> source = Ratios();
  std::vector<float> block(kBlock);
  for (auto _ : state) {
    block = source;
    value.RatioToValueArray(block.data(), kBlock);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}

template <class V>
void BM_ScalarLoop(benchmark::State& state) {
  V value;
  Prepare(value);
  const std::vector<float> source = Ratios();
  std::vector<float> block(kBlock);
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) block[i] = static_cast<float>(value.RatioToValue(source[i]));
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}

using Linear = MValueDouble;
using Power4 = MValueScalePowerT<MValueDouble, 4>;
using Power2 = MValueScalePowerT<MValueDouble, 2>;
using Mirrored = MValueScalePower11T<MValueDouble, 2>;
using Logarithmic = MValueScaleLogT<MValueDouble>;

}  // namespace

BENCHMARK_TEMPLATE(BM_Array, Linear);
BENCHMARK_TEMPLATE(BM_ScalarLoop, Linear);
BENCHMARK_TEMPLATE(BM_Array, Power4);
BENCHMARK_TEMPLATE(BM_ScalarLoop, Power4);
BENCHMARK_TEMPLATE(BM_Array, Power2);
BENCHMARK_TEMPLATE(BM_ScalarLoop, Power2);
BENCHMARK_TEMPLATE(BM_Array, Mirrored);
BENCHMARK_TEMPLATE(BM_ScalarLoop, Mirrored);
BENCHMARK_TEMPLATE(BM_Array, Logarithmic);
BENCHMARK_TEMPLATE(BM_ScalarLoop, Logarithmic);
