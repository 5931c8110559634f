// The bit-manipulation module on one core (thread CPU time), each figure beside a comparison
// run in the same iteration:
//   words/<bits>/<control>  encode, the four operations (shift 3, rotate on) and decode over
//                           1024 samples: samples per second, beside a plain one-word loop
//                           that shifts and combines each word with the guarded per-word
//                           rule; "ratio" is the block form's rate over the plain loop's.
//                           control 1: against a separate control array (vector form),
//                           0: against the words themselves
//   block/<control>         the module on 64-sample stereo blocks at 48 kHz, filters off:
//                           ns per block and the real-time factor
// Encode, Decode and both operation forms as word kernels (MBitWordsKernels.h: 8 words a
// pack in the AVX2 variant, whose code the level-9 entry runs, in place of 4-lane loops at
// the library's baseline; the same bits). On an AVX-512 processor at load 1 to 6, the bench
// before and after, alternated, pinned to two cores, five rounds, medians: words/8/0
// 484 -> 1250 M samples/s, words/16/0 534 -> 1197 M, words/8/1 421 -> 989 M, words/16/1
// 386 -> 978 M (ratio 8.2 -> 20 to 22); block/0 285 -> 227 ns, block/1 538 -> 350 ns per
// block. In the whole product's chain (product_chain, BM_ProductChain/1, same rounds)
// realtime_factor 40.9 -> 46.3 and modules_ns 24.6 k -> 21.5 k; the word kernels are then
// about 4 % of that bench's samples (Encode 2.8 %, its 8-word loop ten instructions).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "modules/bitmanip/MCrinkletBits.h"
#include "modules/bitmanip/MCrinkletPlugin.h"
#include "BenchClock.h"

namespace {

using namespace MCrinkletBits;
constexpr double kSampleRate = 48000;

template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

void BM_Words(benchmark::State& state) {
  constexpr int kCount = 1024;
  const Width width(static_cast<int>(state.range(0)));
  const bool control = state.range(1) != 0;
  std::vector<float> in(kCount), side(kCount), out(kCount), plain(kCount);
  for (int i = 0; i < kCount; ++i) {
    in[i] = static_cast<float>(0.9 * std::sin(0.01 * i));
    side[i] = static_cast<float>(0.7 * std::sin(0.013 * i));
  }
  std::vector<uint32_t> w(kCount), k(kCount);
  Settings settings[4];
  for (int op = 0; op < 4; ++op) {
    settings[op].operation = static_cast<Operation>(op);
    settings[op].mask = 0x5A5Au & width.full;
    settings[op].shift = 3;
    settings[op].rotate = true;
  }
  constexpr int kRepeats = 64;
  double own = 0, reference = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          if (control) Encode(side.data(), k.data(), kCount, width);
          Encode(in.data(), w.data(), kCount, width);
          for (const Settings& s : settings) {
            if (control) ApplyVector(w.data(), k.data(), kCount, s, width);
            else ApplySelf(w.data(), kCount, s, width);
          }
          Decode(w.data(), out.data(), kCount, width);
          benchmark::DoNotOptimize(out.data());
        },
        kRepeats);
    reference += Seconds(
        [&] {
          for (int i = 0; i < kCount; ++i) {
            const uint32_t c = control ? EncodeWord(side[i], width) : 0u;
            uint32_t x = EncodeWord(in[i], width);
            for (const Settings& s : settings)
              x = ApplyWord(x, ShiftControl(control ? c : x, s.shift, s.rotate, width), s.operation, s.mask);
            plain[i] = DecodeWord(x, width);
          }
          benchmark::DoNotOptimize(plain.data());
        },
        kRepeats);
  }
  const double samples = double(state.iterations()) * kRepeats * kCount;
  state.counters["samples_per_s"] = samples / own;
  state.counters["plain_samples_per_s"] = samples / reference;
  state.counters["ratio"] = reference / own;
}
BENCHMARK(BM_Words)->ArgsProduct({{8, 16}, {0, 1}});

void BM_Block(benchmark::State& state) {
  constexpr int kBlock = 64;
  MPluginCreateParams params;
  auto plugin = std::make_unique<MCrinkletPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = kSampleRate;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = kBlock;
  plugin->Setup();
  MCrinkletPlugin& p = *plugin;
  p.m_LowPassFrequency.SetParameterProcessing(1.0);
  p.m_DCBlocker.SetParameterEdited(0.0);
  for (auto& group : p.m_Enable) group.SetParameterEdited(1.0);
  if (state.range(0)) p.m_SideChain.SetParameterEdited(1.0);
  std::vector<std::vector<float>> in(4, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < kBlock; ++i) in[c][i] = float(0.5 * std::sin(0.01 * (c + 1) * i));
  std::vector<float*> ip, op;
  for (auto& c : in) ip.push_back(c.data());
  for (auto& c : out) op.push_back(c.data());
  constexpr int kRepeats = 256;
  double own = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          if (p.TakePendingChange()) p.AnyChangeNotify();
          p.ProcessBasicPlugin(ip.data(), op.data(), kBlock);
          benchmark::DoNotOptimize(op[0]);
        },
        kRepeats);
  }
  const double blocks = double(state.iterations()) * kRepeats;
  state.counters["ns_per_block"] = own / blocks * 1e9;
  state.counters["realtime_factor"] = (blocks * kBlock / kSampleRate) / own;
  plugin->DestroyPlugin();
}
BENCHMARK(BM_Block)->Arg(0)->Arg(1);

}  // namespace
