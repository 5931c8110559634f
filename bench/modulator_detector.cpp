// An LFO in mode "Envelope" following a stereo input in 256-sample blocks (band-pass off,
// the default follower), in samples per second on one core, beside the cheapest follower one
// could write over the same channels (sum of squares and a one-pole per sample) timed in the
// same iterations (thread processor time). Counters: samples_per_s, plain_samples_per_s and
// "vs_plain", the LFO's rate over the plain loop's (1 = as fast). The aim is about 100 M
// samples/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchClock.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MLFO.h"
#include "plugin/MAudioPlugin.h"

namespace {

constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 64;

class Module : public MAudioPlugin {
 public:
  Module() : MAudioPlugin(MPluginCreateParams{nullptr, "Bench", ""}) {
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Features.m_LFOCount = 1;
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    m_LFOs[0]->m_Mode = MLFOMode::Envelope;
    Setup();
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
};

void Plain(float** in, float* out, int n, double a, double& y) {
  for (int i = 0; i < n; ++i) {
    const double x = double(in[0][i]) * in[0][i] + double(in[1][i]) * in[1][i];
    y = x + a * (y - x);
    out[i] = static_cast<float>(y);
  }
}

void BM_ModulatorDetector(benchmark::State& state) {
  Module module;
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  const int total = kBlock * kBlocksPerIteration;
  std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total)), out(kBlock);
  for (int i = 0; i < total; ++i) {
    left[static_cast<size_t>(i)] = static_cast<float>(((i / 2048) % 2 ? 0.05 : 0.8) * std::sin(0.03 * i));
    right[static_cast<size_t>(i)] = -0.5f * left[static_cast<size_t>(i)];
  }
  const double a = std::exp(-1.0 / 480);
  double y = 0, own = 0, plain = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      float* in[] = {left.data() + b * kBlock, right.data() + b * kBlock};
      lfo.Process(in, kBlock, 2);
    }
    benchmark::DoNotOptimize(lfo.m_DetectorLevel);
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      float* in[] = {left.data() + b * kBlock, right.data() + b * kBlock};
      Plain(in, out.data(), kBlock, a, y);
      benchmark::DoNotOptimize(out.data());
    }
    const double t2 = ThreadSeconds();
    own += t1 - t0;
    plain += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double samples = double(state.iterations()) * total;
  state.counters["samples_per_s"] = own > 0 ? samples / own : 0;
  state.counters["plain_samples_per_s"] = plain > 0 ? samples / plain : 0;
  state.counters["vs_plain"] = own > 0 ? plain / own : 0;
}
BENCHMARK(BM_ModulatorDetector)->UseManualTime();

}  // namespace
