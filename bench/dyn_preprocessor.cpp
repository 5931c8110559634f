// The detector pre-processor's stages at 48 kHz, stereo, 64-sample blocks, in samples per
// second on one core (both channels' samples counted): the psychoacoustic curve (four
// sections), the K-weighting (two) and the all-pass envelope (eight sections and the
// combining step). Beside each, the bare biquad kernel runs the same number of sections in
// cascade over the same blocks in the same iterations (thread processor time).
// "vs_kernel" is the kernel's time over the stage's: 1 means no cost beyond the sections,
// and the aim is at least 0.91 (the wrapper adds at most 10 %). "paired" 1 runs the two
// channels through ProcessSamplesPair (their sections side by side, as the module runs a
// stereo pair) instead of ProcessSamples on each; the bare kernel stays one channel after
// the other, so there vs_kernel above 1 is what the pairing gains.
//
// Running the channels in pairs, medians of 6 rounds alternating the binaries on cores 10
// and 11 (samples per second, vs_kernel), before (ProcessSamples per channel) -> after
// (paired 1):
//   psychoacoustic   150.4 M, 0.988 -> 189.2 M, 1.347
//   K-weighting      290.4 M, 0.973 -> 368.1 M, 1.325
//   envelope          68.8 M, 0.919 ->  92.0 M, 1.293
// (paired 0 after: 140.8 M, 0.981; 290.2 M, 0.971; 69.5 M, 0.917, as before.)
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "dsp/kernels/MFilterKernels.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MDynamicsProcessorPreprocessor.h"
#include "BenchClock.h"

namespace {

constexpr int kBlock = 64;
constexpr int kBlocksPerIteration = 64;

enum Stage { PsychoAcoustic, KWeighting, Envelope };

void BM_PreprocessorStage(benchmark::State& state) {
  const Stage stage = static_cast<Stage>(state.range(0));
  const bool paired = state.range(1) != 0;
  MModule module;
  MDynamicsProcessorPreprocessor pre(module);
  pre.DynamicsPsychoAcousticPrefiltering = stage == PsychoAcoustic;
  pre.DynamicsPsychoAcousticPrefilteringITU1770 = stage == KWeighting;
  pre.ThreePhaseFiltering = stage == Envelope;
  pre.Reset(48000);
  MDynamicsProcessorPreprocessor::State states[2];
  for (auto& s : states) MDynamicsProcessorPreprocessor::ResetState(s);

  const int sections = stage == PsychoAcoustic ? 4 : stage == KWeighting ? 2 : 8;
  std::vector<MFilter> bare(sections);
  for (int k = 0; k < sections; ++k) bare[k].Initialize(MFilterType::Peak, 3.0, 200.0 * (k + 1), 48000, 0.8);
  MFilterState bareStates[2][8] = {};

  std::vector<float> input(kBlock * kBlocksPerIteration);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(0.5 * std::sin(0.031 * i));
  float out[2][kBlock];
  double stageSeconds = 0, kernelSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      float* in = input.data() + b * kBlock;
      if (paired) {
        pre.ProcessSamplesPair(states[0], states[1], in, in, out[0], out[1], kBlock, 1);
      } else {
        for (int c = 0; c < 2; ++c) pre.ProcessSamples(states[c], in, out[c], kBlock, 1);
      }
      benchmark::DoNotOptimize(out);
    }
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b)
      for (int c = 0; c < 2; ++c) {
        const float* from = input.data() + b * kBlock;
        for (int k = 0; k < sections; ++k) {
          MFilterProcessSamplesFloatPtr(bare[k], bareStates[c][k], from, out[c], kBlock);
          from = out[c];
        }
        benchmark::DoNotOptimize(out[c]);
      }
    const double t2 = ThreadSeconds();
    stageSeconds += t1 - t0;
    kernelSeconds += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double samples = double(state.iterations()) * kBlock * kBlocksPerIteration * 2;
  state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  state.counters["kernel_samples_per_s"] = samples / kernelSeconds;
  state.counters["vs_kernel"] = kernelSeconds / stageSeconds;
}

BENCHMARK(BM_PreprocessorStage)
    ->ArgsProduct({{PsychoAcoustic, KWeighting, Envelope}, {0, 1}})
    ->ArgNames({"stage", "paired"})
    ->UseManualTime();

}  // namespace
