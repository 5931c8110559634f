// The reduction module on one core (thread CPU time), each figure beside a comparison run in
// the same iteration:
//   stages/<form>   both stages (16 bits, 1000 Hz) in place over 1024 stereo samples through
//                   ProcessReducer, the values single (form 31) or per sample (form 0):
//                   samples per second per core, beside a plain loop that rounds every
//                   sample to the 16-bit grid with the C library's nearbyint; "ratio" is our
//                   rate over the plain loop's
//   block           the module on 64-sample stereo blocks at 48 kHz at the same settings:
//                   ns per block and the real-time factor
// Debian's lsp-plugins-vst has no plug-in that reduces bit depth or sample rate, so no
// outside comparator runs here.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "modules/reducer/MLowfinchPlugin.h"

namespace {

constexpr double kSampleRate = 48000;

template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

std::unique_ptr<MLowfinchPlugin> MakeReducer(int block) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MLowfinchPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = kSampleRate;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = block;
  plugin->Setup();
  plugin->m_Rate.SetParameterProcessing(plugin->m_Rate.m_Value.ValueToRatio(1000.0));
  plugin->m_Rate.SetPrevious(plugin->m_Rate.GetProcessing());
  return plugin;
}

void BM_Stages(benchmark::State& state) {
  constexpr int kCount = 1024;
  const int form = static_cast<int>(state.range(0));
  auto plugin = MakeReducer(kCount);
  MLowfinchPlugin& p = *plugin;
  std::vector<std::vector<float>> source(2, std::vector<float>(kCount)), data = source, plain = source;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kCount; ++i) source[c][i] = static_cast<float>(0.8 * std::sin(0.01 * (c + 1) * i));
  float* d[2] = {data[0].data(), data[1].data()};
  const int n = form == MLowfinchPlugin::kSingle ? 1 : kCount;
  std::vector<float> bits(n, 16.0f), bitsWidth(n, 0.0f);
  std::vector<double> rate(n, 1000.0), rateWidth(n, 0.0);
  const double m = 65536.0, r = 1.0 / 65536.0;
  constexpr int kRepeats = 64;
  double own = 0, reference = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          data = source;
          p.ProcessReducer(p.GetOwnVoice(), d, kCount, bits.data(), bitsWidth.data(), form, rate.data(),
                           rateWidth.data(), form);
          benchmark::DoNotOptimize(d[0]);
        },
        kRepeats);
    reference += Seconds(
        [&] {
          plain = source;
          for (auto& channel : plain)
            for (float& x : channel) x = static_cast<float>(std::nearbyint(static_cast<double>(x) * m) * r);
          benchmark::DoNotOptimize(plain[0].data());
        },
        kRepeats);
  }
  const double samples = double(state.iterations()) * kRepeats * kCount * 2;
  state.counters["samples_per_s"] = samples / own;
  state.counters["plain_samples_per_s"] = samples / reference;
  state.counters["ratio"] = reference / own;
  plugin->DestroyPlugin();
}
BENCHMARK(BM_Stages)->Arg(MLowfinchPlugin::kSingle)->Arg(MLowfinchPlugin::kPerSample);

void BM_Block(benchmark::State& state) {
  constexpr int kBlock = 64;
  auto plugin = MakeReducer(kBlock);
  MLowfinchPlugin& p = *plugin;
  std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kBlock; ++i) in[c][i] = float(0.5 * std::sin(0.01 * (c + 1) * i));
  float* ip[2] = {in[0].data(), in[1].data()};
  float* op[2] = {out[0].data(), out[1].data()};
  constexpr int kRepeats = 256;
  double own = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          if (p.TakePendingChange()) p.AnyChangeNotify();
          p.ProcessBasicPlugin(ip, op, kBlock);
          benchmark::DoNotOptimize(op[0]);
        },
        kRepeats);
  }
  const double blocks = double(state.iterations()) * kRepeats;
  state.counters["ns_per_block"] = own / blocks * 1e9;
  state.counters["realtime_factor"] = (blocks * kBlock / kSampleRate) / own;
  plugin->DestroyPlugin();
}
BENCHMARK(BM_Block);

}  // namespace
