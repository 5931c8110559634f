// The grain engine on one core, each figure beside a comparison run in the same iteration:
//   recording     Process on 64-sample stereo blocks, ns per sample, beside a memcpy of the block
//   rendering     preparing a grain pitched down (Catmull-Rom) or warped by a curve, samples
//                 per second, beside a plain linear interpolation loop of the same length
//   streaming     rendering a long grain pitched down (streamed, linear) in the chunks its
//                 player asks for, beside the same loop
//   voice         one recording pipeline and 20 players (pitch, pan, gain, curves) on 64-sample
//                 stereo blocks at 48 kHz: the real-time factor
//   cross-fade    the ramps of two grains rendered at once (1200 samples of each, both
//                 channels), beside the plain ramp loop; both sides copy the rows back first
// The counter "ratio" is the engine's speed over the comparison's (above 1: faster).
// The pitch-down spline, the streamed linear reads and the warped reads run as vector kernels
// that give the scalar loops' very bits (tests/dsp/kernels compare them exactly), so the
// figures change no sound.
// Measured when the AVX-512 level formed the cross-fade ramps sixteen a pass (pinned to two
// cores with taskset -c 12,13, before and after alternately, 3 rounds, medians): cross-fade
// ratio 2.75 -> 3.14 (3.31G -> 3.95G faded samples per second, the row copies included).
// Measured when the AVX-512 level read warped places sixteen at a time (pinned to two cores
// with taskset -c 12,13, before and after alternately, 5 rounds, medians, a busy shared
// machine): curve warp ratio 2.98 -> 5.04 (1.20G -> 2.15G samples per second), voice
// realtime_factor 151.7 -> 153.1; the other rows unchanged within the noise (recording 0.26,
// Catmull-Rom 0.80 -> 0.82, cubic 0.60 -> 0.58, streaming 1.65 -> 1.66).
// The round before, when the warped reads took nearby places by permutes at AVX2 and the
// cross-fade ramped both channels a pass: curve warp ratio 2.84 -> 3.06, voice 106.9 -> 119.6.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/granular/MSeedcloudProcessor.h"

namespace {

using Clock = std::chrono::steady_clock;
using Grain = MSeedcloudProcessor::Grain;

constexpr int kBlock = 64;
constexpr double kSampleRate = 48000;

template <class F>
double Seconds(F&& f, int repeats) {
  const auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct StereoBlock {
  std::vector<float> left, right;
  float* channels[2];
  explicit StereoBlock(int count, double frequency = 0.01) : left(count), right(count) {
    for (int i = 0; i < count; ++i) {
      left[i] = float(std::sin(frequency * i));
      right[i] = float(std::cos(frequency * 1.3 * i));
    }
    channels[0] = left.data();
    channels[1] = right.data();
  }
};

void BM_GrainRecording(benchmark::State& state) {
  MSeedcloudProcessor engine;
  engine.Initialize(0);
  engine.SetGrainSizeLimits(2400, 2400, 0.5);
  MSeedcloudProcessor::Pipeline pipeline;
  engine.InitializePipeline(pipeline, 2, 0);
  StereoBlock in(kBlock), copy(kBlock);
  constexpr int kRepeats = 256;
  double own = 0, reference = 0;
  for (auto _ : state) {
    own += Seconds([&] { engine.Process(pipeline, in.channels, kBlock, 2, -1); }, kRepeats);
    reference += Seconds(
        [&] {
          for (int c = 0; c < 2; ++c) std::memcpy(copy.channels[c], in.channels[c], kBlock * sizeof(float));
          benchmark::DoNotOptimize(copy.channels[0]);
          benchmark::ClobberMemory();
        },
        kRepeats);
  }
  const double samples = double(state.iterations()) * kRepeats * kBlock;
  state.counters["ns_per_sample"] = own / samples * 1e9;
  state.counters["memcpy_ns_per_sample"] = reference / samples * 1e9;
  state.counters["ratio"] = reference / own;
}
BENCHMARK(BM_GrainRecording);

// The comparison of the renderers: one channel read linearly at evenly spaced positions.
void LinearLoop(float* dst, int o, const float* src, int L) {
  const double step = double(L - 1) / (o - 1);
  for (int k = 0; k < o; ++k) {
    const double t = k * step;
    int i = int(t);
    if (i > L - 2) i = L - 2;
    const float d = float(t - i);
    dst[k] = src[i] + (src[i + 1] - src[i]) * d;
  }
}

// Times render, which makes o output samples a channel from source's two channels of length
// samples, against the plain linear loop over the same source, and sets the counters.
template <typename Render>
void AgainstLinearLoop(benchmark::State& state, Render&& render, Grain& source, int length, int o, int repeats) {
  std::vector<float> reference0(o), reference1(o);
  double own = 0, reference = 0;
  for (auto _ : state) {
    own += Seconds(render, repeats);
    reference += Seconds(
        [&] {
          LinearLoop(reference0.data(), o, source.GetChannel(0), length);
          LinearLoop(reference1.data(), o, source.GetChannel(1), length);
          benchmark::DoNotOptimize(reference0.data());
          benchmark::DoNotOptimize(reference1.data());
          benchmark::ClobberMemory();
        },
        repeats);
  }
  const double samples = double(state.iterations()) * repeats * o * 2;
  state.counters["samples_per_s"] = samples / own;
  state.counters["linear_samples_per_s"] = samples / reference;
  state.counters["ratio"] = reference / own;
}

// range(0): 0 pitch down by 5 semitones (Catmull-Rom), 1 curve 15 at pitch 0 (warp), 2 pitch
// up by 5 semitones (cubic stretch).
void BM_GrainRendering(benchmark::State& state) {
  const int kind = int(state.range(0));
  static const char* const kLabels[] = {"Catmull-Rom pitch down", "curve warp", "cubic pitch up"};
  state.SetLabel(kLabels[kind]);
  const int length = 3000;
  Grain source;
  source.m_SampleCount = length;
  source.m_FadeSize = 300;
  MSeedcloudProcessor::ResizeRows(source.m_ChannelData, 2, length);
  StereoBlock signal(length);
  for (int c = 0; c < 2; ++c) std::memcpy(source.GetChannel(c), signal.channels[c], length * sizeof(float));
  MSeedcloudProcessor::GeneratorTransformations curves;
  MSeedcloudProcessor::GrainSynthesis synthesis;
  const double pitch = kind == 0 ? -5 : (kind == 2 ? 5 : 0);
  MEnvelope* curve = kind == 1 ? &curves.Curve(15) : nullptr;
  synthesis.Prepare(source, pitch, curve, 2);
  const int o = synthesis.m_SampleCount;
  AgainstLinearLoop(
      state,
      [&] {
        synthesis.Prepare(source, pitch, curve, 2);
        benchmark::DoNotOptimize(synthesis.GetChannel(0));
      },
      source, length, o, 16);
}
BENCHMARK(BM_GrainRendering)->Arg(0)->Arg(1)->Arg(2);

// A grain of 6000 samples pitched down by 5 semitones: about 8000 samples, streamed, rendered 64 at
// a time as a player reads them (chunks of 1024).
void BM_GrainStreaming(benchmark::State& state) {
  constexpr int kLength = 6000;
  Grain source;
  source.m_SampleCount = kLength;
  source.m_FadeSize = 600;
  MSeedcloudProcessor::ResizeRows(source.m_ChannelData, 2, kLength);
  StereoBlock signal(kLength);
  for (int c = 0; c < 2; ++c) std::memcpy(source.GetChannel(c), signal.channels[c], kLength * sizeof(float));
  MSeedcloudProcessor::GrainSynthesis synthesis;
  synthesis.Prepare(source, -5, nullptr, 2);
  const int o = synthesis.m_SampleCount;
  AgainstLinearLoop(
      state,
      [&] {
        synthesis.Prepare(source, -5, nullptr, 2);
        for (int from = 0; from < o; from += kBlock) synthesis.RenderAhead(2, from, std::min(kBlock, o - from));
        benchmark::DoNotOptimize(synthesis.GetChannel(0));
      },
      source, kLength, o, 8);
}
BENCHMARK(BM_GrainStreaming);

// The cross-fade of two grains rendered at once (2400 samples, the last 1200 of one fading out
// while the first 1200 of the other fade in, both channels), beside the plain loop of the ramp
// (formed in double, rounded to float, times the sample) over the same rows; both sides first
// copy the rows back from the source, so that the ramps meet the same samples every time.
void BM_GrainCrossFade(benchmark::State& state) {
  constexpr int kLength = 2400, kFade = 1200;
  Grain source;
  source.m_SampleCount = kLength;
  source.m_FadeSize = kFade;
  MSeedcloudProcessor::ResizeRows(source.m_ChannelData, 2, kLength);
  StereoBlock signal(kLength);
  for (int c = 0; c < 2; ++c) std::memcpy(source.GetChannel(c), signal.channels[c], kLength * sizeof(float));
  MSeedcloudProcessor::GrainSynthesis current, next;
  current.Prepare(source, 0, nullptr, 2);
  next.Prepare(source, 0, nullptr, 2);
  auto restore = [&] {
    for (int c = 0; c < 2; ++c) {
      std::memcpy(current.GetChannel(c), source.GetChannel(c), kLength * sizeof(float));
      std::memcpy(next.GetChannel(c), source.GetChannel(c), kLength * sizeof(float));
    }
  };
  auto ramp = [](float* row, int count, double start, double step) {
    for (int i = 0; i < count; ++i) row[i] = static_cast<float>(start + i * step) * row[i];
  };
  constexpr int kRepeats = 64;
  double own = 0, reference = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          restore();
          MSeedcloudProcessor::GrainSynthesis::StartCrossFade(current, kLength - kFade, next, 2);
          benchmark::DoNotOptimize(next.GetChannel(0));
          benchmark::ClobberMemory();
        },
        kRepeats);
    reference += Seconds(
        [&] {
          restore();
          for (int c = 0; c < 2; ++c) {
            ramp(next.GetChannel(c), kFade, 0.0, 1.0 / (kFade - 1));
            ramp(current.GetChannel(c) + kLength - kFade, kFade, 1.0, -1.0 / (kFade - 1));
          }
          benchmark::DoNotOptimize(next.GetChannel(0));
          benchmark::ClobberMemory();
        },
        kRepeats);
  }
  const double samples = double(state.iterations()) * kRepeats * kFade * 4;
  state.counters["faded_samples_per_s"] = samples / own;
  state.counters["loop_samples_per_s"] = samples / reference;
  state.counters["ratio"] = reference / own;
}
BENCHMARK(BM_GrainCrossFade);

void BM_GranularVoice(benchmark::State& state) {
  constexpr int kPlayers = 20;
  struct Voice {
    MSeedcloudProcessor engine;
    MSeedcloudProcessor::Pipeline pipeline;
    MSeedcloudProcessor::GeneratorTransformations curves;
    MSeedcloudProcessor::Generator players[kPlayers];
    MPointerList<Grain> lists[kPlayers];
  };
  auto voice = std::make_unique<Voice>();
  voice->engine.Initialize(0);
  // 100 ms grains with up to 50 ms more, half of the shortest as cross-fade.
  voice->engine.SetGrainSizeLimits(4800, 2400, 1.0);
  voice->engine.InitializePipeline(voice->pipeline, 2, 0);
  for (int i = 0; i < kPlayers; ++i) {
    auto& g = voice->players[i];
    g.m_Processor = &voice->engine;
    g.m_CurveSet = &voice->curves;
    g.m_TransformationMode = i % 3;
    g.m_PitchLow = -12;
    g.m_PitchHigh = 12;
    g.m_PanLow = -0.5;
    g.m_PanHigh = 0.5;
    g.m_GainLow = -6;
    g.m_GrainLimit = 8;
    g.Initialize(2);
  }
  StereoBlock in(kBlock), out(kBlock), sum(kBlock);
  int blocks = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    voice->engine.Process(voice->pipeline, in.channels, kBlock, 2, -1);
    for (int c = 0; c < 2; ++c) std::memset(sum.channels[c], 0, kBlock * sizeof(float));
    for (int i = 0; i < kPlayers; ++i) {
      auto& list = voice->lists[i];
      list.Clear(0, 0);
      for (int k = 0; k < voice->pipeline.m_Finished.GetCount(); ++k) list.Add(voice->pipeline.m_Finished[k]);
      voice->players[i].Process(list, out.channels, kBlock, 2);
      for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kBlock; ++k) sum.channels[c][k] += out.channels[c][k];
    }
    benchmark::DoNotOptimize(sum.channels[0]);
    ++blocks;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["realtime_factor"] = blocks * kBlock / kSampleRate / elapsed;
}
BENCHMARK(BM_GranularVoice)->MinTime(1.0);

}  // namespace
