// How long the calls a host may make on its audio thread besides the blocks take while the
// host's main thread works on the instance: the built plug-in library through its VST2 and
// its VST3 entry (the test host's code), 48 kHz and 64-sample blocks. An audio thread of
// ours runs a block and then each of those calls (VST2: the block's events, stop and start,
// bypass, precision, tail; VST3: the processing switch off and on, latency and tail) at the
// pace of real time, timing every call, while the main thread saves the state and loads it
// back without a pause. The same run does the same with lsp-plugins' "compressor-stereo"
// through VST2 (skipped when the package is absent). Counters, for each of the three:
//   worst_ms       the longest single call
//   p999_ms        the 99.9th percentile of the calls
// and "worst_ratio": our longer worst (of the two entries) over theirs. A 64-sample block
// lasts 1.33 ms; the aim is a worst call under 0.1 ms. GLARVEX_AUDIO_CALLS_LIBRARY, when set,
// names another build of the library to measure (an older copy, to compare in one run).
//
// Before the calls stopped waiting for the library's main lock (which a state load, a pass
// of the message thread or an editor holds), the worst call took 2.2-4.8 ms on a quiet
// machine (99.9th percentile 1.9-2.4 ms) and 31.4 ms loaded; compressor-stereo's 0.007-0.030 ms.
// Since, on a machine under load (load 50 to 67 on 16 cores), three runs and one of the
// library before beside them: worst 31.0 ms (VST2) and 19.2 ms (VST3) before, 99.9th
// percentile 11.8 and 12.0 ms; after, worst 0.003-0.026 ms and 0.001 ms, 99.9th percentile
// 0.0008-0.0011 ms; compressor-stereo in the same runs worst 0.002-0.042 ms, 99.9th
// percentile 0.0010-0.0018 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostPlugin.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlock = 64;
constexpr double kRate = 48000;
// About three seconds of blocks.
constexpr int kRounds = 2250;

struct CallTimes {
  bool m_Measured = false;
  double m_WorstMs = 0, m_P999Ms = 0;
  long m_Calls = 0, m_Loads = 0;
};

CallTimes Measure(const std::string& path, const char* format) {
  CallTimes times;
  std::shared_ptr<GlarvexHost::PluginLibrary> library;
  std::unique_ptr<GlarvexHost::PluginInstance> plugin;
  try {
    library = std::make_shared<GlarvexHost::PluginLibrary>(path);
    plugin = GlarvexHost::OpenPlugin(format, library);
  } catch (const std::exception& e) {
    std::printf("%s (%s): %s (skipped)\n", path.c_str(), format, e.what());
    return times;
  }
  GlarvexHost::ProcessSettings settings;
  settings.m_SampleRate = kRate;
  settings.m_BlockSize = kBlock;
  plugin->Start(settings);
  const GlarvexHost::PluginInfo info = plugin->GetInfo();
  std::vector<std::vector<float>> in(static_cast<size_t>(std::max(1, info.m_Inputs)), std::vector<float>(kBlock)),
      out(static_cast<size_t>(std::max(1, info.m_Outputs)), std::vector<float>(kBlock));
  std::vector<float*> ins, outs;
  for (auto& channel : in) ins.push_back(channel.data());
  for (auto& channel : out) outs.push_back(channel.data());
  for (int i = 0; i < kBlock; ++i)
    for (auto& channel : in) channel[static_cast<size_t>(i)] = 0.25f * static_cast<float>((i % 32) - 16) / 16.0f;

  const int count = plugin->AudioThreadCallCount();
  std::vector<double> durations(static_cast<size_t>(kRounds) * static_cast<size_t>(count));
  std::atomic<bool> done{false};
  std::thread audio([&] {
    const auto period = std::chrono::nanoseconds(static_cast<long>(kBlock / kRate * 1e9));
    auto next = Clock::now();
    size_t k = 0;
    for (int round = 0; round < kRounds; ++round) {
      plugin->Process(ins.data(), outs.data(), kBlock, static_cast<int64_t>(round) * kBlock);
      for (int n = 0; n < count; ++n) {
        const auto start = Clock::now();
        plugin->AudioThreadCall(n);
        durations[k++] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      next += period;
      const auto now = Clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else next = now;
    }
    done = true;
  });
  while (!done.load()) {
    plugin->LoadState(plugin->SaveState());
    ++times.m_Loads;
  }
  audio.join();
  plugin->Stop();
  plugin.reset();

  times.m_Calls = static_cast<long>(durations.size());
  std::sort(durations.begin(), durations.end());
  times.m_WorstMs = durations.back();
  times.m_P999Ms = durations[std::min(durations.size() - 1, durations.size() * 999 / 1000)];
  times.m_Measured = true;
  return times;
}

void Print(const char* name, const CallTimes& t) {
  std::printf("%-24s worst %8.4f ms, 99.9th percentile %8.4f ms (%ld calls, %ld state loads meanwhile)\n", name,
              t.m_WorstMs, t.m_P999Ms, t.m_Calls, t.m_Loads);
}

void BM_ProductAudioThreadCalls(benchmark::State& state) {
  CallTimes vst2, vst3, theirs;
  for (auto _ : state) {
    const char* other = std::getenv("GLARVEX_AUDIO_CALLS_LIBRARY");
    const std::string ours = other && *other ? other : GLARVEX_LIBRARY;
    vst2 = Measure(ours, "vst2");
    vst3 = Measure(ours, "vst3");
    theirs = Measure("/usr/lib/vst/lsp-plugins/compressor-stereo.so", "vst2");
  }
  Print("product (VST2)", vst2);
  Print("product (VST3)", vst3);
  if (theirs.m_Measured) Print("compressor-stereo (VST2)", theirs);
  state.counters["vst2_worst_ms"] = vst2.m_WorstMs;
  state.counters["vst2_p999_ms"] = vst2.m_P999Ms;
  state.counters["vst3_worst_ms"] = vst3.m_WorstMs;
  state.counters["vst3_p999_ms"] = vst3.m_P999Ms;
  if (theirs.m_Measured) {
    state.counters["lsp_worst_ms"] = theirs.m_WorstMs;
    state.counters["lsp_p999_ms"] = theirs.m_P999Ms;
    if (theirs.m_WorstMs > 0)
      state.counters["worst_ratio"] = std::max(vst2.m_WorstMs, vst3.m_WorstMs) / theirs.m_WorstMs;
  } else {
    state.SetLabel("compressor-stereo absent: comparison skipped");
  }
}
// One iteration: each figure is of some 10,000 calls.
BENCHMARK(BM_ProductAudioThreadCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
