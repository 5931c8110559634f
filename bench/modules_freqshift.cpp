// The frequency shifter on one core, each figure beside a comparison run in the same
// iteration:
//   chain        the module on 512-sample stereo blocks at 48 kHz (shift 300 Hz, pre-filter
//                on, no feedback): samples per second per channel, beside the bare filter
//                kernels the chain runs (8 all-pass sections, 8 state-variable stages, one
//                biquad) over the same block; "ratio" is the module's speed over theirs
//   feedback     the same with feedback on a 1-sample line (every sample its own sub-block):
//                samples per second per channel and the real-time factor
//   realtime     64-sample stereo blocks at 48 kHz, feedback on a 10 ms line: the
//                real-time factor
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/kernels/MFilterKernels.h"
#include "modules/freqshift/MHertzslidePlugin.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSampleRate = 48000;

template <class F>
double Seconds(F&& f, int repeats) {
  const auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Module {
  explicit Module(int block) {
    MPluginCreateParams params;
    plugin = std::make_unique<MHertzslidePlugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = kSampleRate;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = block;
    plugin->Setup();
    Set(plugin->m_Shift, std::cbrt(0.03));
  }
  ~Module() { plugin->DestroyPlugin(); }
  template <class P>
  void Set(P& parameter, double value) {
    parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
  }
  void Block(float** in, float** out, int n) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, n);
  }
  std::unique_ptr<MHertzslidePlugin> plugin;
};

struct Stereo {
  std::vector<float> left, right;
  float* channels[2];
  explicit Stereo(int count) : left(count), right(count) {
    for (int i = 0; i < count; ++i) {
      left[i] = float(0.5 * std::sin(0.05 * i));
      right[i] = float(0.5 * std::cos(0.031 * i));
    }
    channels[0] = left.data();
    channels[1] = right.data();
  }
};

// The recursive sections of one channel's chain, run bare over a block.
struct BareKernels {
  MFilter allPass[8];
  MFilterState allPassStates[8] = {};
  MFilterSVF svf[2];
  MFilterSVFState svfStates[8] = {};
  MFilter dc;
  MFilterState dcState = {};
  std::vector<float> b;
  explicit BareKernels(int block) : b(block) {
    for (int k = 0; k < 8; ++k) allPass[k].Initialize(MFilterType::AllPass, 0, 1000.0 + 1500 * k, 44100, 0.4);
    svf[0].Initialize(MFilterSVFType::HighPass, 0, 1e-10, kSampleRate, 0.7);
    svf[1].Initialize(MFilterSVFType::LowPass, 0, 23700, kSampleRate, 0.7);
    dc.Initialize(MFilterType::HighPass, 0, 10, kSampleRate, 0.7071067811865476);
  }
  void Run(float* x, int n) {
    for (int k = 0; k < 8; ++k) MFilterSVFProcessSamplesFloatPtr(svf[k / 4], svfStates[k], x, x, n);
    MFilterProcessSamplesFloatPtr(dc, dcState, x, x, n);
    MFilterProcessSamplesFloatPtr(allPass[1], allPassStates[1], x, b.data(), n);
    for (int k = 3; k < 8; k += 2) MFilterProcessSamplesFloatPtr(allPass[k], allPassStates[k], b.data(), b.data(), n);
    for (int k = 0; k < 8; k += 2) MFilterProcessSamplesFloatPtr(allPass[k], allPassStates[k], x, x, n);
  }
};

void BM_FreqShiftChain(benchmark::State& state) {
  constexpr int kBlock = 512;
  Module module(kBlock);
  BareKernels bare[2] = {BareKernels(kBlock), BareKernels(kBlock)};
  Stereo in(kBlock), out(kBlock), work(kBlock);
  constexpr int kRepeats = 64;
  double own = 0, reference = 0;
  for (auto _ : state) {
    own += Seconds([&] { module.Block(in.channels, out.channels, kBlock); }, kRepeats);
    reference += Seconds(
        [&] {
          for (int c = 0; c < 2; ++c) bare[c].Run(work.channels[c], kBlock);
          benchmark::DoNotOptimize(work.channels[0]);
        },
        kRepeats);
    benchmark::DoNotOptimize(out.channels[0]);
  }
  const double samples = double(state.iterations()) * kRepeats * kBlock;
  state.counters["samples_per_s_per_channel"] = samples / own;
  state.counters["kernels_samples_per_s_per_channel"] = samples / reference;
  state.counters["ratio"] = reference / own;
}
BENCHMARK(BM_FreqShiftChain);

void BM_FreqShiftFeedbackOneSample(benchmark::State& state) {
  constexpr int kBlock = 512;
  Module module(kBlock);
  module.Set(module.plugin->m_Delay, 0.0);
  module.Set(module.plugin->m_Feedback, 0.5);
  Stereo in(kBlock), out(kBlock);
  module.Block(in.channels, out.channels, kBlock);
  constexpr int kRepeats = 16;
  double own = 0;
  for (auto _ : state) {
    own += Seconds([&] { module.Block(in.channels, out.channels, kBlock); }, kRepeats);
    benchmark::DoNotOptimize(out.channels[0]);
  }
  const double samples = double(state.iterations()) * kRepeats * kBlock;
  state.counters["samples_per_s_per_channel"] = samples / own;
  // Real time needs kSampleRate samples per second per channel.
  state.counters["realtime_factor"] = samples / own / kSampleRate;
}
BENCHMARK(BM_FreqShiftFeedbackOneSample);

void BM_FreqShiftRealtime64(benchmark::State& state) {
  constexpr int kBlock = 64;
  Module module(kBlock);
  module.Set(module.plugin->m_Delay, 0.01);
  module.Set(module.plugin->m_Feedback, 0.4);
  Stereo in(kBlock), out(kBlock);
  double blocks = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    module.Block(in.channels, out.channels, kBlock);
    benchmark::DoNotOptimize(out.channels[0]);
    ++blocks;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["realtime_factor"] = blocks * kBlock / kSampleRate / elapsed;
}
BENCHMARK(BM_FreqShiftRealtime64)->MinTime(1.0);

}  // namespace

