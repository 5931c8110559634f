// The dynamics processor's ProcessSamples in samples per second on one core, per shape
// mode (0 "Linear", 1 "Squared", 2 "Logarithmic") with the follower off and on, beside a
// plain scalar loop of one table lookup and one division per sample timed in the same
// iterations (thread processor time, so a loaded machine's waits do not count).
// "vs_scalar" is the processor's rate over the scalar loop's. The aim is 100 M samples/s
// for modes 0 and 1 with the follower off.
//
// BM_CreateShape builds the curve of four items (as the dynamics module does on every
// threshold, ratio, knee or range change, on the audio thread) and reports microseconds
// per curve.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "modules/dynamics/MDynamicsProcessor.h"
#include "BenchClock.h"

namespace {

constexpr int kBlock = 1024;
constexpr int kBlocksPerIteration = 8;

// Levels (follower off) or squared samples (follower on) of bursts and decays across the
// curve's bends.
std::vector<float> Input(bool squared) {
  std::vector<float> x(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    const double envelope = (i / 128) % 2 ? 0.05 : 0.9;
    const double v = envelope * std::fabs(std::sin(0.07 * i)) + 1e-4;
    x[i] = static_cast<float>(squared ? v * v : v);
  }
  return x;
}

void FourItems(MEnvelope& envelope) {
  MDynamicsProcessor::ItemSettings items[4] = {{0.5, 4, 0.2, 96, true},
                                               {0.1, 2, 0.1, 24, true},
                                               {0.9, 20, 0, 96, true},
                                               {0.01, 2, 0.1, 40, false}};
  MDynamicsProcessor::CreateShape(items, 4, nullptr, envelope, 0.0, 1);
}

// One lookup in a 256-entry table and one division per sample.
void Scalar(const float* table, const float* in, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    const float v = in[i] + 1e-15f;
    int index = static_cast<int>(v * 255.0f);
    index = index < 0 ? 0 : (index > 255 ? 255 : index);
    out[i] = table[index] / v;
  }
}

void BM_ProcessSamples(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const bool follower = state.range(1) != 0;
  MDynamicsProcessor processor;
  processor.m_FollowerOn = follower;
  MDynamicsProcessor::Settings settings;
  settings.sampleRate = 48000;
  settings.shapeMode = mode;
  settings.releaseTime = 0.1;
  FourItems(settings.shape);
  processor.Initialize(settings);
  MDynamicsProcessor::State channel;
  MDynamicsProcessor::ResetState(channel);
  processor.InitializeState(channel);

  std::vector<float> table(256);
  for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(std::sqrt(i / 255.0));
  const std::vector<float> input = Input(follower);
  std::vector<float> work(kBlock), reference(kBlock);
  double processorSeconds = 0, scalarSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      std::memcpy(work.data(), input.data(), sizeof(float) * kBlock);
      processor.ProcessSamples(channel, work.data(), kBlock);
      benchmark::DoNotOptimize(work.data());
    }
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      std::memcpy(work.data(), input.data(), sizeof(float) * kBlock);
      Scalar(table.data(), work.data(), reference.data(), kBlock);
      benchmark::DoNotOptimize(reference.data());
    }
    const double t2 = ThreadSeconds();
    processorSeconds += t1 - t0;
    scalarSeconds += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double samples = double(state.iterations()) * kBlock * kBlocksPerIteration;
  state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  state.counters["scalar_samples_per_s"] = samples / scalarSeconds;
  state.counters["vs_scalar"] = scalarSeconds / processorSeconds;
}

void Modes(benchmark::internal::Benchmark* b) {
  for (int follower : {0, 1})
    for (int mode : {0, 1, 2}) b->Args({mode, follower});
}

BENCHMARK(BM_ProcessSamples)->Apply(Modes)->UseManualTime();

void BM_CreateShape(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    MEnvelope envelope;
    FourItems(envelope);
    benchmark::DoNotOptimize(envelope.GetCount());
    seconds += ThreadSeconds() - t0;
  }
  state.counters["microseconds_per_curve"] = 1e6 * seconds / double(state.iterations());
}

BENCHMARK(BM_CreateShape);

}  // namespace
