// The dynamics module's AnyChangeNotify with four processors and four followers on, stereo at
// 48 kHz: the time of one call in microseconds, against the 667 us of a 32-sample sub-block
// at 48 kHz (the aim is below 20 us). "us_per_call" is the mean time of a call and
// "vs_subblock" its share of the sub-block's time.
#include <benchmark/benchmark.h>

#include <ctime>

#include "kernel/MModule.h"
#include "modules/dynamics/MSquashforgePlugin.h"
#include "BenchClock.h"

namespace {

constexpr double kSubBlockSeconds = 32.0 / 48000.0;

void BM_SquashforgeAnyChangeNotify(benchmark::State& state) {
  MModule module;
  MPluginCreateParams params{&module, "MSquashforge", ""};
  MSquashforgePlugin& plugin = static_cast<MSquashforgePlugin&>(MSquashforgePluginInterface(params));
  plugin.InitializePlugin();
  for (int i = 0; i < MSquashforgePlugin::kFollowers; ++i) plugin.m_FollowerParameters[i].group.SetParameterEdited(1.0);
  for (int i = 0; i < MSquashforgePlugin::kProcessors; ++i) {
    MSquashforgePlugin::MProcessorParameters& p = plugin.m_ProcessorParameters[i];
    p.group.SetParameterEdited(1.0);
    p.threshold.SetProcessing(0.8 - 0.15 * i);
    p.knee.SetProcessing(0.2);
    p.ratio.SetProcessing(2.0 + i);
  }
  for (int i = 0; i < MSquashforgePlugin::kFollowers; ++i) plugin.m_FollowerParameters[i].delay.SetProcessing(0.002);
  plugin.m_HostSampleRate = 48000;
  plugin.m_FullChannels = 2;
  plugin.Setup();

  long calls = 0;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    plugin.AnyChangeNotify();
    benchmark::DoNotOptimize(plugin.m_DriveGain);
    ++calls;
  }
  const double seconds = ThreadSeconds() - start;
  const double perCall = calls > 0 ? seconds / double(calls) : 0;
  state.counters["us_per_call"] = perCall * 1e6;
  state.counters["vs_subblock"] = perCall / kSubBlockSeconds;
  plugin.DestroyPlugin();
  delete &plugin;
}
BENCHMARK(BM_SquashforgeAnyChangeNotify)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
