// The delay's per-sub-block voice refresh: UpdateDelays, UpdateBandPass with both stages on
// and SetTapDelay with an unchanged length, on a stereo voice at 48 kHz, beside two bare
// MFilter::Initialize calls (the band-pass design alone) in the same run. The per-voice road
// runs the refresh once per 16-sample sub-block; the goal is 300 ns per refresh or less.
// Counters: ns_per_call (the refresh), filter_ns_per_call (the comparison) and ratio
// (refresh over comparison).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "kernel/MEventProcessor.h"
#include "modules/delay/MEchotrailPlugin.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_DelayVoiceRefresh(benchmark::State& state) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MEchotrailPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_ChannelMode = MChannelMode::kLeftRight;
  plugin->Setup();
  plugin->tapParameters[1].tapPanel.m_Storage.Set(1);
  plugin->tapParameters[0].leftOffsetParameter.SetProcessing(0.01);
  plugin->tapParameters[1].rightOffsetParameter.SetProcessing(0.02);
  MEchotrailPlugin::MVoice& voice = plugin->ownVoice;
  voice.UpdateDelays(*plugin);
  voice.SetTapDelay(*plugin, 0, 0, 4800);
  voice.SetTapDelay(*plugin, 1, 1, 7200);
  MFilter low, high;
  constexpr int kCalls = 1000;
  double refresh = 0, filters = 0;
  long long calls = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      voice.UpdateDelays(*plugin);
      voice.UpdateBandPass(*plugin, 200.0 + (i & 7), 8000.0 - (i & 7), 0.5);
      voice.SetTapDelay(*plugin, 0, 0, 4800);
      voice.SetTapDelay(*plugin, 1, 1, 7200);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      low.Initialize(MFilterType::LowPass, 0.0, 8000.0 - (i & 7), 48000, 0.5);
      high.Initialize(MFilterType::HighPass, 0.0, 200.0 + (i & 7), 48000, 0.5);
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(voice.lowPass.b0);
    benchmark::DoNotOptimize(low.b0);
    benchmark::DoNotOptimize(high.b0);
    refresh += std::chrono::duration<double, std::nano>(t1 - t0).count();
    filters += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += kCalls;
  }
  const double ns = refresh / static_cast<double>(calls);
  const double comparison = filters / static_cast<double>(calls);
  state.counters["ns_per_call"] = ns;
  state.counters["filter_ns_per_call"] = comparison;
  state.counters["ratio"] = comparison > 0 ? ns / comparison : 0;
  plugin->DestroyPlugin();
  plugin.reset();
  MEventProcessor::Global.ExecuteEvents();
}
BENCHMARK(BM_DelayVoiceRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
