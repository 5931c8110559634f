// A 4-band crossover over one channel in samples per second on one core: the recursive
// crossover through ProcessOptimized (shared prefixes) beside Process (every band's whole
// path, the plain reference), the linear-phase FIR crossover and the spectral crossover.
//
// One channel: the pair kernel is not on this road. With its new level-9 form, old and new
// alternated, pinned to two cores, six rounds, medians, samples per second of
// BM_Crossover_Optimized: type 0 61.0 M -> 57.6 M (rounds 52.9 to 65.1 and 49.0 to 65.3),
// type 3 21.8 M -> 21.7 M, type 5 7.6 M -> 7.7 M: the same code, within the machine's noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/MCrossoverFIRFFT.h"
#include "dsp/MCrossoverGeneralized.h"
#include "dsp/MCrossoverSpectral.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBands = 4;
const double kFrequencies[kBands - 1] = {150.0, 1200.0, 6000.0};

std::vector<float> Input() {
  std::vector<float> in(kBlock);
  for (int i = 0; i < kBlock; ++i) in[i] = float(0.5 * std::sin(0.05 * i) + 0.25 * std::sin(1.3 * i));
  return in;
}

void Count(benchmark::State& state) {
  state.counters["samples_per_s"] = benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}

void BM_Crossover_Optimized(benchmark::State& state) {
  MCrossoverGeneralized crossover;
  crossover.Initialize(kBands, kFrequencies, 48000, static_cast<MCrossoverGeneralizedType::Enum>(state.range(0)));
  MCrossoverGeneralized::StateOptimized<float> channel;
  std::vector<float> in = Input(), out(kBlock);
  for (auto _ : state) {
    for (int b = 0; b < kBands; ++b) crossover.ProcessOptimized(channel, b, in.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

void BM_Crossover_ProcessReference(benchmark::State& state) {
  MCrossoverGeneralized crossover;
  crossover.Initialize(kBands, kFrequencies, 48000, static_cast<MCrossoverGeneralizedType::Enum>(state.range(0)));
  MCrossoverGeneralized::State channel;
  std::vector<float> in = Input(), out(kBlock);
  for (auto _ : state) {
    for (int b = 0; b < kBands; ++b) crossover.Process(channel, b, in.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

void BM_Crossover_FIR(benchmark::State& state) {
  MCrossoverFIRFFT<float> crossover;
  crossover.Initialize(kBands, kFrequencies, 48000, static_cast<int>(state.range(0)), 0);
  MFIRFFT<float>::StateFFT channels[kBands];
  std::vector<float> in = Input(), out(kBlock);
  for (auto _ : state) {
    for (int b = 0; b < kBands; ++b) crossover.GetFilter(b).ProcessSamplesFFT(channels[b], in.data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

void BM_Crossover_Spectral(benchmark::State& state) {
  MCrossoverSpectral crossover;
  MCrossoverSpectral::Settings settings;
  settings.fftSize = static_cast<int>(state.range(0));
  settings.bandCount = kBands;
  settings.sampleRate = 48000;
  settings.overlap = 0.75;
  for (double t : {-40.0, -25.0, -10.0}) settings.thresholds.Add(t);
  crossover.Initialize(settings);
  std::vector<float> in = Input(), out(kBlock);
  float* input = in.data();
  float* output = out.data();
  for (auto _ : state) {
    for (int b = 0; b < kBands; ++b) crossover.Process(b, &input, &output, kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}

BENCHMARK(BM_Crossover_Optimized)->Arg(0)->Arg(3)->Arg(5);
BENCHMARK(BM_Crossover_ProcessReference)->Arg(0)->Arg(3)->Arg(5);
BENCHMARK(BM_Crossover_FIR)->Arg(1024)->Arg(4096);
BENCHMARK(BM_Crossover_Spectral)->Arg(1024)->Arg(2048);

}  // namespace

