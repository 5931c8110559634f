// The meters' value sources on the audio side: ProcessChannels of 8 channels x 4096 samples,
// 240 samples per pixel with a history ring, for the peak (Maximize, through the decibel
// transform the level views use), gain-reduction and waveform sources. Beside each, in the
// same run, a plain scalar largest-magnitude loop over the same data: the least work any
// meter does per sample.
// Counters: "Msamples/s" is ours per core (samples of all channels; real time at 48 kHz for 8
// channels needs 0.4 M; aim: 500 M or more), "plain_Msamples/s" the loop's, "vs_plain" our
// speed over the loop's (1 = as fast). Times are this thread's processor time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gui/MMeters.h"
#include "BenchClock.h"

namespace {

constexpr int kChannels = 8;
constexpr int kSamples = 4096;

struct Data {
  Data() : samples(kChannels, std::vector<float>(kSamples)) {
    for (int c = 0; c < kChannels; ++c)
      for (int i = 0; i < kSamples; ++i)
        samples[size_t(c)][size_t(i)] = 0.9f * std::sin(0.001f * float(i) * float(c + 1)) * (c % 2 ? 1.0f : 0.5f);
    for (auto& s : samples) pointers.push_back(s.data());
  }
  std::vector<std::vector<float>> samples;
  std::vector<float*> pointers;
};

// The plain loop: one running maximum of |x| per channel.
float PlainLargestMagnitude(const Data& data) {
  float overall = 0;
  for (int c = 0; c < kChannels; ++c) {
    const float* x = data.samples[size_t(c)].data();
    float largest = 0;
    for (int i = 0; i < kSamples; ++i) {
      const float a = std::fabs(x[i]);
      if (a > largest) largest = a;
    }
    overall = overall > largest ? overall : largest;
  }
  return overall;
}

template <class Source>
void Run(benchmark::State& state) {
  MMeters meters;
  meters.m_TimeGraphStatic = false;
  auto* source = new Source();
  meters.AddSource(*source);
  meters.Initialize(kChannels, 48000);
  source->PrepareTimeGraphs(400);
  Data data;
  constexpr int kCalls = 16;
  double ours = 0, plain = 0;
  float sink = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) source->ProcessChannels(data.pointers.data(), kSamples, kChannels);
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      // The data counts as changed between calls, so the loop cannot be hoisted out.
      benchmark::ClobberMemory();
      sink += PlainLargestMagnitude(data);
    }
    const double t2 = ThreadSeconds();
    ours += t1 - t0;
    plain += t2 - t1;
    benchmark::DoNotOptimize(sink);
  }
  const double samples = double(kCalls) * kChannels * kSamples * double(state.iterations());
  state.counters["Msamples/s"] = ours > 0 ? 1e-6 * samples / ours : 0;
  state.counters["plain_Msamples/s"] = plain > 0 ? 1e-6 * samples / plain : 0;
  state.counters["vs_plain"] = ours > 0 ? plain / ours : 0;
}

void BM_Maximize(benchmark::State& state) {
  Run<MMeters::MSourceTransformLog1<MMeters::MSourceSingleValueMultiChannelMaximize>>(state);
}
void BM_GainReduction(benchmark::State& state) {
  Run<MMeters::MSourceTransformLog3<MMeters::MSourceGainReduction>>(state);
}
void BM_WaveformAbs(benchmark::State& state) { Run<MMeters::MSourceWaveformAbs>(state); }

}  // namespace

BENCHMARK(BM_Maximize);
BENCHMARK(BM_GainReduction);
BENCHMARK(BM_WaveformAbs);
BENCHMARK_MAIN();
