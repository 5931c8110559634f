// The delay's block kernel on one core: stereo frames per second, DAZ and FTZ on, with
// rings that fit in L1/L2 (delays of 1000 and 1500 samples), beside a bare ring-buffer echo
// loop (read, add, write, power-of-two mask) over the same stereo data in the same run.
//   base    Default mode, no transition (goal: 100 M frames/s or more)
//   tape    a Tape glide (2000 <-> 3000 samples) in flight all the time
//   modern  a Modern cross-fade in flight all the time
//   stages  Default mode with both feedback filters and the saturation (4 double-precision
//           biquad steps and 2 saturator calls per frame; goal: 20 M frames/s or more),
//           compared with the base routine on the other tap instead of the bare echo
// Counters: frames_per_second (the kernel), echo_frames_per_second (the comparison) and
// ratio (kernel over comparison).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <chrono>
#include <memory>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modules/delay/MEchotrailPlugin.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 256;

struct Echo {
  std::vector<float> ring[2];
  int write = 0;
  static constexpr int kSize = 2048, kDelay = 1000;
  Echo() {
    for (auto& r : ring) r.assign(kSize, 0.0f);
  }
  void Block(float** in, float** out, int n) {
    const int mask = kSize - 1;
    for (int c = 0; c < 2; ++c) {
      float* r = ring[c].data();
      int w = write;
      for (int i = 0; i < n; ++i) {
        const float x = r[(w - kDelay) & mask];
        r[w] = (in[c][i] + x) * 0.5f;
        out[c][i] += x * 0.5f;
        w = (w + 1) & mask;
      }
    }
    write = (write + n) & mask;
  }
};

void BM_DelayKernel(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  // Transitions are longer than one timed stretch, so they stay in flight throughout.
  const int kBlocks = kind == 0 || kind == 3 ? 64 : 4;
  _mm_setcsr(_mm_getcsr() | 0x8040);
  MPluginCreateParams params;
  auto plugin = std::make_unique<MEchotrailPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_ChannelMode = MChannelMode::kLeftRight;
  plugin->Setup();
  auto& voice = plugin->ownVoice;
  const int algorithm = kind == 2 ? MEchotrailPlugin::kModern : MEchotrailPlugin::kTape;
  for (int c = 0; c < 2; ++c) voice.mainLines[0][c].m_CrossfadeLength = 1 << 20;
  voice.SetTapDelay(*plugin, algorithm, 0, 1000);
  voice.SetTapDelay(*plugin, algorithm, 1, 1500);
  voice.UpdateBandPass(*plugin, 100, 5000, 0.5);
  std::vector<float> data[4];
  float* in[2];
  float* out[2];
  for (int c = 0; c < 4; ++c) {
    data[c].assign(kBlock, 0.0f);
    for (int i = 0; i < kBlock; ++i) data[c][static_cast<size_t>(i)] = 0.001f * static_cast<float>((i * 37 + c) % 101);
  }
  in[0] = data[0].data();
  in[1] = data[1].data();
  out[0] = data[2].data();
  out[1] = data[3].data();
  MEchotrailPlugin::ProcessBlockState values;
  values.gainSquared = 0.5;
  values.feedbackSquared = 0.5;
  values.saturation = 0.5;
  Echo echo;
  double kernelNs = 0, echoNs = 0;
  long long frames = 0;
  bool longer = true;
  for (auto _ : state) {
    if (kind == 1) {
      // Re-aim the glide before it ends.
      voice.SetTapDelay(*plugin, algorithm, 0, longer ? 3000 : 2000);
      longer = !longer;
    } else if (kind == 2 && voice.mainLines[0][0].GetRemaining() < kBlock * kBlocks) {
      voice.SetTapDelay(*plugin, algorithm, 0, longer ? 3000 : 2000);
      longer = !longer;
    }
    auto t0 = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      if (kind == 3)
        plugin->ProcessBlock<0, 0, 0, 0, 1, 1, 1, 0, 0, 0>(values, voice, 0, in, out, 0, kBlock);
      else if (algorithm == MEchotrailPlugin::kModern)
        plugin->ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 0, 1>(values, voice, 0, in, out, 0, kBlock);
      else
        plugin->ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 0, 0>(values, voice, 0, in, out, 0, kBlock);
    }
    auto t1 = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      if (kind == 3)
        plugin->ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 0, 0>(values, voice, 1, in, out, 0, kBlock);
      else
        echo.Block(in, out, kBlock);
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(out[0][0]);
    kernelNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    echoNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    frames += kBlock * kBlocks;
  }
  const double kernelRate = kernelNs > 0 ? frames / (kernelNs * 1e-9) : 0;
  const double echoRate = echoNs > 0 ? frames / (echoNs * 1e-9) : 0;
  state.counters["frames_per_second"] = kernelRate;
  state.counters["echo_frames_per_second"] = echoRate;
  state.counters["ratio"] = echoRate > 0 ? kernelRate / echoRate : 0;
  plugin->DestroyPlugin();
  plugin.reset();
  MEventProcessor::Global.ExecuteEvents();
}
BENCHMARK(BM_DelayKernel)->Arg(0)->ArgName("base")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayKernel)->Arg(1)->ArgName("tape")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayKernel)->Arg(2)->ArgName("modern")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayKernel)->Arg(3)->ArgName("stages")->Unit(benchmark::kMicrosecond);

}  // namespace
