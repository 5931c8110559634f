// The transient detector's ProcessSamples in samples per second on one core, rising only (0)
// and in both directions (1), beside a plain loop with one square root and one division per
// sample over the same block, timed in the same iterations (thread processor time).
// Counters: samples_per_s, plain_samples_per_s and "vs_plain", the detector's rate over the
// loop's (1 = as fast). The aim is about 150 M samples/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchClock.h"
#include "dsp/MTransientDetector.h"

namespace {

constexpr int kBlock = 4096;
constexpr int kBlocksPerIteration = 8;

// Powers of bursts and decays, so the windows keep growing and shrinking.
std::vector<float> Powers() {
  std::vector<float> x(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    const double v = ((i / 512) % 2 ? 0.05 : 0.9) * std::sin(0.05 * i);
    x[static_cast<size_t>(i)] = static_cast<float>(v * v);
  }
  return x;
}

// The detector's arithmetic without its windows: a root and a quotient per sample.
void Plain(const float* in, float* out, int n, double& last) {
  for (int i = 0; i < n; ++i) {
    const double v = std::sqrt(static_cast<double>(in[i]) + 1e-9);
    out[i] = static_cast<float>(v / (last + 1e-8));
    last = v;
  }
}

template <int Mode>
void BM_TransientDetector(benchmark::State& state) {
  MTransientDetector detector;
  const double fs = 48000, t = 0.05;
  detector.m_SampleRate = fs;
  detector.m_Scale = fs / 44100;
  detector.m_ShortRMS.SetWindowSize(t * fs);
  detector.m_LongRMS.SetWindowSize(t * fs);
  detector.m_Limit = 0.0039149;
  const std::vector<float> in = Powers();
  std::vector<float> out(kBlock), reference(kBlock);
  double last = 0, own = 0, plain = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      detector.ProcessSamples<Mode, float>(in.data(), out.data(), kBlock, 1);
      benchmark::DoNotOptimize(out.data());
    }
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      Plain(in.data(), reference.data(), kBlock, last);
      benchmark::DoNotOptimize(reference.data());
    }
    const double t2 = ThreadSeconds();
    own += t1 - t0;
    plain += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double samples = double(state.iterations()) * kBlock * kBlocksPerIteration;
  state.counters["samples_per_s"] = own > 0 ? samples / own : 0;
  state.counters["plain_samples_per_s"] = plain > 0 ? samples / plain : 0;
  state.counters["vs_plain"] = own > 0 ? plain / own : 0;
}

BENCHMARK_TEMPLATE(BM_TransientDetector, 0)->UseManualTime();
BENCHMARK_TEMPLATE(BM_TransientDetector, 1)->UseManualTime();

}  // namespace
