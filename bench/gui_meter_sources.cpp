// The meters' value sources on the audio side: ProcessChannels of 8 channels x 4096 samples,
// 240 samples per pixel with a history ring, for the peak (Maximize, through the decibel
// transform the level views use), gain-reduction and waveform sources. Beside each, in the
// same run, a plain scalar largest-magnitude loop over the same data: the least work any
// meter does per sample.
// Counters: "Msamples/s" is ours per core (samples of all channels; real time at 48 kHz for 8
// channels needs 0.4 M; aim: 500 M or more), "plain_Msamples/s" the loop's, "vs_plain" our
// speed over the loop's (1 = as fast). Times are this thread's processor time.
//
// BM_ViewConstant: a level view fed one value per 32-sample sub-block through
// ProcessSamplesConst (the modulators' way), beside the same source's own ProcessSamples on
// a 32-sample buffer filled beforehand, and on one the caller fills with the value before
// every call, in the same run. Counters per call: "view_ns", "source_ns", "refill_ns";
// "overhead_ns" = view - source (the visibility test and the filling of the view's stack
// buffer, whose fresh stores the source's copy then reads), "vs_refill_ns" = view - refill
// (the view's own cost beside a caller that fills a buffer itself; aim: a few ns) and
// "vs_source" the view's time over the source's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "gui/meters/MMeterClassic.h"
#include "gui/meters/MMeters.h"
#include "gui/meters/MTimeGraph.h"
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

void BM_ViewConstant(benchmark::State& state) {
  constexpr int kSubBlock = 32;
  constexpr int kCalls = 4096;
  MMeters meters;
  meters.m_Attached = true;
  meters.m_TimeGraphStatic = false;
  MMetersPeakViewLog view;
  view.CreateObjects(MStringT<60>("Level"), MStringT<60>("Level"));
  view.AddObjects(meters);
  meters.Initialize(1, 48000);
  view.m_TimeGraph->PreparePainting(400);
  MMeters::MSource& source = *view.m_Source;
  std::vector<float> filled(kSubBlock, 0.5f);
  std::vector<float> refilled(kSubBlock);
  double viewSeconds = 0, sourceSeconds = 0, refillSeconds = 0;
  float value = 0.5f;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      benchmark::ClobberMemory();
      view.ProcessSamplesConst(0, value, kSubBlock);
    }
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      benchmark::ClobberMemory();
      source.ProcessSamples(0, filled.data(), kSubBlock);
    }
    const double t2 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      benchmark::ClobberMemory();
      std::fill(refilled.begin(), refilled.end(), value);
      source.ProcessSamples(0, refilled.data(), kSubBlock);
    }
    const double t3 = ThreadSeconds();
    viewSeconds += t1 - t0;
    sourceSeconds += t2 - t1;
    refillSeconds += t3 - t2;
    benchmark::DoNotOptimize(value);
  }
  const double calls = double(kCalls) * double(state.iterations());
  const double viewNs = calls > 0 ? 1e9 * viewSeconds / calls : 0;
  const double sourceNs = calls > 0 ? 1e9 * sourceSeconds / calls : 0;
  const double refillNs = calls > 0 ? 1e9 * refillSeconds / calls : 0;
  state.counters["view_ns"] = viewNs;
  state.counters["source_ns"] = sourceNs;
  state.counters["refill_ns"] = refillNs;
  state.counters["overhead_ns"] = viewNs - sourceNs;
  state.counters["vs_refill_ns"] = viewNs - refillNs;
  state.counters["vs_source"] = sourceNs > 0 ? viewNs / sourceNs : 0;
}

}  // namespace

BENCHMARK(BM_Maximize);
BENCHMARK(BM_GainReduction);
BENCHMARK(BM_WaveformAbs);
BENCHMARK(BM_ViewConstant);
BENCHMARK_MAIN();
