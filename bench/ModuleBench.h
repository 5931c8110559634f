#pragma once
// What the module benchmarks share: 64-sample stereo blocks at 48 kHz, a module set up the
// way the engine sets it up, this thread's processor time, and the comparisons run in the
// same iterations: our blocks alternately with a comparison's (a bare copy of the block, a
// plug-in of Debian's lsp-plugins-vst), so a busy machine stretches neither side alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "BenchClock.h"
#include "LspPluginRun.h"
#include "plugin/MAudioPlugin.h"

namespace module_bench {

constexpr double kSampleRate = 48000;
constexpr int kBlock = 64;

// This thread's processor time for repeats calls of f.
template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

// A stereo block: a sine of the given amplitude on each input channel, and two outputs.
struct Stereo {
  explicit Stereo(double leftAmplitude = 0.5, double rightAmplitude = 0.4)
      : left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      left[i] = float(leftAmplitude * std::sin(0.05 * i));
      right[i] = float(rightAmplitude * std::sin(0.031 * i));
    }
    in[0] = left.data();
    in[1] = right.data();
    out[0] = outLeft.data();
    out[1] = outRight.data();
  }
  std::vector<float> left, right, outLeft, outRight;
  float* in[2];
  float* out[2];
};

// A module of type T, stereo at kSampleRate with blocks of kBlock, set up as the engine does.
template <class T>
struct Rig {
  Rig() {
    MPluginCreateParams params;
    plugin = std::make_unique<T>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = kSampleRate;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = kBlock;
    plugin->Setup();
  }
  ~Rig() { plugin->DestroyPlugin(); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  // One block as the engine runs it: a pending change first.
  void Block(float** in, float** out) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, kBlock);
  }
  std::unique_ptr<T> plugin;
};

// ours() and theirs() alternately, repeats calls each per iteration: the two sums of time.
template <class Ours, class Theirs>
std::pair<double, double> Alternate(benchmark::State& state, int repeats, Ours ours, Theirs theirs) {
  double own = 0, other = 0;
  for (auto _ : state) {
    own += Seconds(ours, repeats);
    other += Seconds(theirs, repeats);
  }
  return {own, other};
}

// Counters of `seconds` spent on `blocks` stereo blocks: ns per block, the real-time factor
// and one channel's samples per second (both channels' samples over the time of both).
inline void ReportBlocks(benchmark::State& state, double seconds, double blocks) {
  if (!(seconds > 0)) return;
  state.counters["ns_per_block"] = 1e9 * seconds / blocks;
  state.counters["realtime_factor"] = blocks * kBlock / kSampleRate / seconds;
  state.counters["samples_per_s"] = 2 * blocks * kBlock / seconds;
}

// Our block (block()) beside a bare copy of the block: "ratio_to_copy" is our time over the
// copy's.
template <class Block>
void BesideCopy(benchmark::State& state, Stereo& io, int repeats, Block block) {
  const auto [own, copy] = Alternate(
      state, repeats,
      [&] {
        block();
        benchmark::DoNotOptimize(io.out[0]);
      },
      [&] {
        for (int c = 0; c < 2; ++c) std::memcpy(io.out[c], io.in[c], sizeof(float) * kBlock);
        benchmark::DoNotOptimize(io.out[0]);
        benchmark::ClobberMemory();
      });
  ReportBlocks(state, own, double(state.iterations()) * repeats);
  if (copy > 0) state.counters["ratio_to_copy"] = own / copy;
}

// Our block beside an lsp plug-in (opened, set and started by the caller) on the same
// buffers: its real-time factor and "ratio_to_lsp", its time over ours (above 1: we are
// faster).
template <class Block>
void BesideLsp(benchmark::State& state, LspPluginRun& lsp, Stereo& io, int repeats, Block block) {
  const auto [own, theirs] = Alternate(
      state, repeats,
      [&] {
        block();
        benchmark::DoNotOptimize(io.out[0]);
      },
      [&] {
        lsp.Process(io.in, io.out, kBlock);
        benchmark::DoNotOptimize(io.out[0]);
      });
  const double blocks = double(state.iterations()) * repeats;
  ReportBlocks(state, own, blocks);
  if (theirs > 0) {
    state.counters["lsp_realtime_factor"] = blocks * kBlock / kSampleRate / theirs;
    state.counters["ratio_to_lsp"] = theirs / own;
  }
}

}  // namespace module_bench
