// The delay's block kernel on one core: stereo frames per second, DAZ and FTZ on, with
// rings that fit in L1/L2 (delays of 1000 and 1500 samples), beside a bare ring-buffer echo
// loop (read, add, write, power-of-two mask) over the same stereo data in the same run.
//   base    Default mode, no transition (goal: 100 M frames/s or more)
//   tape    a Tape glide (2000 <-> 3000 samples) in flight all the time
//   modern  a Modern cross-fade in flight all the time
//   stages  Default mode with both feedback filters and the saturation (4 double-precision
//           biquad steps and one saturator call for both channels per frame; goal: 20 M
//           frames/s or more), compared with the base routine on the other tap instead of
//           the bare echo, and with the filters alone (the same routine without saturation)
//           on the other tap in the same iterations: "vs_filters" is the stages' rate over
//           theirs, so the saturator's share shows
//   full    every stage on: the shuffled stereo PingPong routine with ramps, both offset
//           predelays, both feedback filters, saturation and freeze (8 double-precision
//           biquad steps, one saturator call for 4 lines and 2 predelay steps per frame; goal: 10 M
//           frames/s or more; real time at 48 kHz needs 96 k frames/s for two taps), run
//           through the routine table and compared with the base routine on the other tap
// Counters: frames_per_second (the kernel), echo_frames_per_second (the comparison) and
// ratio (kernel over comparison). The saturator runs all the lines of a frame as one pack of
// its lane kernel (within 1.5e-6 of its per-sample form, the tolerance its tests use), or, at
// a constant amount on lines of 32 samples or more, each line's stretch of 32 held samples in
// place in its ring in one call.
//
// BM_DelayKernelBesideLsp renders 64-sample stereo blocks at 48 kHz through the full routine
// and, in the same run, through Debian's lsp-plugins-vst "Artistic Delay Stereo" loaded by the
// test host's VST2 loader (one tap on, with feedback and its low-cut and high-cut filters),
// and prints both real-time factors and their ratio (ratio_to_lsp). It is skipped when that
// package is not installed.
//
// The 1,536 routines, twelve files of 128 (g++ 12, -O2 -g1, per-sample steps always
// inlined): 0.97 to 1.20 MB of code per file, 12.9 MB in all (40 MB of objects with line
// tables); 8.5 min of processor time for all twelve (95 to 118 s of wall time per file,
// 3.8 min in all with six jobs) on a machine loaded far beyond its cores (load 40 to 50 on
// 16); at most 570 MB of compiler memory for a file of twice the size. The sanitizer build
// does not force the inlining (under its instrumentation that multiplied compile time and
// memory: over 1.1 GB per file of 256 routines).
// Measured there with the saturator called once per line and sample (the library's tanh):
// base 122 to 157 M frames/s (echo loop 286 to 347 M), stages 11 to 13 M, full 4.5 to 5.8 M
// frames/s, about two thirds of the full routine's time in those calls; beside the packaged
// delay at 64-sample blocks: real-time factor 111 to 122 against its 98 to 112 (ratio_to_lsp
// 1.09 to 1.14). With the lines of a frame in one pack of the AVX2 lane kernel (a 16-core
// machine, load 8 to 15): stages 21 to 28 M frames/s (the filters alone 65 M, vs_filters
// 0.39), full 12 to 12.5 M; ratio_to_lsp 2.0 to 2.25. With the writes of 8 frames held for one
// lane-kernel call (a constant amount and lines of 8 samples or more; the per-frame call
// otherwise) and each filter run on both lines of a pair in one SSE2 step (the same machine,
// load 18 to 22): stages 39 to 48 M frames/s (ratio to the base routine 0.25 to 0.27; the
// filters alone 74 to 93 M, vs_filters 0.51 to 0.54), full 11 to 16 M; ratio_to_lsp 2.95 to
// 3.0. Batches of 16 frames (lines of 16 samples or more): vs_filters 0.57 to 0.58 against
// 0.54 to 0.56 for 8 in the same runs, stages 37 to 53 M frames/s.
// Where the stages' share went (perf, cpu-clock): the filters alone are bound by the latency of
// each biquad's recurrence (about 28 cycles a frame), and the saturation added a burst every
// batch that the out-of-order window could not hide beside it: the copy of the held values
// into and out of the lane kernel's buffer with the writes into the rings (about a quarter of
// the routine's own time), then the lane kernel, which ran packs of 4 with an out-of-line call
// of the curve per pack. Now the feed values go into the rings at once and each line's held
// stretch is shaped there in place (no copy, no per-value bookkeeping), the lane kernel runs
// packs of 8 before packs of 4 with the curve inlined, and a batch is 32 samples (16:
// vs_filters 0.68 to 0.71; a form choosing 64, 32 or 16 by the lines' room: about 0.71 with 64
// or 32 at most; the fixed 32: 0.75 to 0.76, in alternating runs). The output bits
// are unchanged: every lane is shaped alone, so packs of 8 give each value the bits of a pack
// of 4, and the delay module's outputs, rings and memories hash the same as before over every
// routine (saturation curves with and without knee, anti-aliased ones, the even term, filters
// on and off, lines in and out of glides, blocks of 1, 17, 64 and 1024) at the Default, AVX2
// and AVX512 kernel levels. Old and new binaries alternately, five rounds of three
// repetitions each, pinned with taskset -c 6,7 (16 cores, load 6 to 12), medians of the
// rounds' medians: stages 64.3 -> 81.9 M frames/s, vs_filters 0.585 -> 0.764 (0.585 to 0.589
// -> 0.728 to 0.782; the stages now take 1.31 times the filters' time, from 1.71), ratio to
// the base routine 0.315 -> 0.404; full 17.7 -> 17.7 M frames/s (its saturation amount
// ramps, so it takes the per-frame call).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "HostPlugin.h"
#include "kernel/MEventProcessor.h"
#include "modules/delay/MEchotrailPlugin.h"

namespace {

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
  const int kBlocks = kind == 0 || kind >= 3 ? 64 : 4;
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
  if (kind == 4) {
    // Shuffle and both offsets on tap 0 (tap 1 stays the base routine).
    auto& p = plugin->tapParameters[0];
    p.shuffleParameter.SetParameterProcessing(p.shuffleParameter.m_Value.ValueToRatio(0.3));
    p.leftOffsetParameter.SetParameterProcessing(p.leftOffsetParameter.m_Value.ValueToRatio(0.004));
    p.rightOffsetParameter.SetParameterProcessing(p.rightOffsetParameter.m_Value.ValueToRatio(0.002));
    voice.UpdateDelays(*plugin);
    voice.freezeGain[0] = 0.5f;
  }
  voice.SetTapDelay(*plugin, algorithm, 0, 1000);
  voice.SetTapDelay(*plugin, algorithm, 1, 1500);
  voice.UpdateBandPass(*plugin, 100, 5000, 0.5);
  MEchotrailPlugin::ProcessBlockSwitches full;
  full.ramp = full.leftOffset = full.rightOffset = full.highPass = full.lowPass = full.saturation = full.freeze = 1;
  full.mode = MEchotrailPlugin::kPingPong;
  if (kind == 4 && !(voice.shuffleActive[0] && voice.HasPredelay(0, 0) && voice.HasPredelay(0, 1))) {
    state.SkipWithError("the full routine's set-up failed");
    return;
  }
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
  MEchotrailPlugin::ProcessBlockState ramped = values;
  ramped.panorama = -0.2;
  ramped.panoramaStep = 0.4 / kBlock;
  ramped.gainSquaredStep = 0.1 / kBlock;
  ramped.feedbackSquaredStep = -0.1 / kBlock;
  ramped.saturationStep = 0.2 / kBlock;
  Echo echo;
  double kernelNs = 0, echoNs = 0, filtersNs = 0;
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
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) {
      if (kind == 4)
        plugin->RunBlock(full, ramped, voice, 0, in, out, 0, kBlock);
      else if (kind == 3)
        plugin->ProcessBlock<0, 0, 0, 0, 1, 1, 1, 0, 0, 0>(values, voice, 0, in, out, 0, kBlock);
      else if (algorithm == MEchotrailPlugin::kModern)
        plugin->ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 0, 1>(values, voice, 0, in, out, 0, kBlock);
      else
        plugin->ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 0, 0>(values, voice, 0, in, out, 0, kBlock);
    }
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) {
      if (kind >= 3)
        plugin->ProcessBlock<0, 0, 0, 0, 0, 0, 0, 0, 0, 0>(values, voice, 1, in, out, 0, kBlock);
      else
        echo.Block(in, out, kBlock);
    }
    const double t2 = ThreadSeconds();
    if (kind == 3) {
      for (int b = 0; b < kBlocks; ++b)
        plugin->ProcessBlock<0, 0, 0, 0, 1, 1, 0, 0, 0, 0>(values, voice, 1, in, out, 0, kBlock);
      filtersNs += (ThreadSeconds() - t2) * 1e9;
    }
    benchmark::DoNotOptimize(out[0][0]);
    kernelNs += (t1 - t0) * 1e9;
    echoNs += (t2 - t1) * 1e9;
    frames += kBlock * kBlocks;
  }
  const double kernelRate = kernelNs > 0 ? frames / (kernelNs * 1e-9) : 0;
  const double echoRate = echoNs > 0 ? frames / (echoNs * 1e-9) : 0;
  state.counters["frames_per_second"] = kernelRate;
  state.counters["echo_frames_per_second"] = echoRate;
  state.counters["ratio"] = echoRate > 0 ? kernelRate / echoRate : 0;
  if (kind == 3) {
    const double filtersRate = filtersNs > 0 ? frames / (filtersNs * 1e-9) : 0;
    state.counters["filters_frames_per_second"] = filtersRate;
    state.counters["vs_filters"] = filtersRate > 0 ? kernelRate / filtersRate : 0;
  }
  plugin->DestroyPlugin();
  plugin.reset();
  MEventProcessor::Global.ExecuteEvents();
}
BENCHMARK(BM_DelayKernel)->Arg(0)->ArgName("base")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayKernel)->Arg(1)->ArgName("tape")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayKernel)->Arg(2)->ArgName("modern")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayKernel)->Arg(3)->ArgName("stages")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayKernel)->Arg(4)->ArgName("full")->Unit(benchmark::kMicrosecond);

// Normalised values of "Artistic Delay Stereo" parameters (as its VST2 face lists them).
struct LspSetting {
  int index;
  float value;
};
constexpr LspSetting kLspTap[] = {
    {37, 1.0f},   // on0: tap 0 on
    {48, 0.02f},  // dadd0: its delay
    {49, 1.0f},   // eq0: its equaliser
    {50, 1.0f},   // lc0: low cut
    {52, 1.0f},   // hc0: high cut
    {63, 1.0f},   // fbe0: its feedback
    {64, 0.7f},   // fbg0: feedback gain
    {71, 0.02f},  // fbadd0: feedback delay
};

void BM_DelayKernelBesideLsp(benchmark::State& state) {
  constexpr int kFrames = 64;
  constexpr double kRate = 48000;
  std::unique_ptr<GlarvexHost::PluginInstance> lsp;
  try {
    auto library = std::make_shared<GlarvexHost::PluginLibrary>("/usr/lib/vst/lsp-plugins/art-delay-stereo.so");
    lsp = GlarvexHost::OpenVst2Plugin(library);
    GlarvexHost::ProcessSettings settings;
    settings.m_SampleRate = kRate;
    settings.m_BlockSize = kFrames;
    lsp->Start(settings);
    for (const LspSetting& s : kLspTap) lsp->SetParameter(s.index, s.value);
  } catch (const std::exception& e) {
    state.SkipWithError((std::string("lsp-plugins-vst delay not available: ") + e.what()).c_str());
    return;
  }
  _mm_setcsr(_mm_getcsr() | 0x8040);
  MPluginCreateParams params;
  auto plugin = std::make_unique<MEchotrailPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = kRate;
  plugin->m_FullChannels = 2;
  plugin->m_ChannelMode = MChannelMode::kLeftRight;
  plugin->Setup();
  auto& voice = plugin->ownVoice;
  auto& p = plugin->tapParameters[0];
  p.shuffleParameter.SetParameterProcessing(p.shuffleParameter.m_Value.ValueToRatio(0.3));
  p.leftOffsetParameter.SetParameterProcessing(p.leftOffsetParameter.m_Value.ValueToRatio(0.004));
  p.rightOffsetParameter.SetParameterProcessing(p.rightOffsetParameter.m_Value.ValueToRatio(0.002));
  voice.UpdateDelays(*plugin);
  voice.SetTapDelay(*plugin, MEchotrailPlugin::kTape, 0, 4800);
  voice.UpdateBandPass(*plugin, 100, 5000, 0.5);
  voice.freezeGain[0] = 0.5f;
  MEchotrailPlugin::ProcessBlockSwitches full;
  full.ramp = full.leftOffset = full.rightOffset = full.highPass = full.lowPass = full.saturation = full.freeze = 1;
  full.mode = MEchotrailPlugin::kPingPong;
  MEchotrailPlugin::ProcessBlockState values;
  values.gainSquared = 0.5;
  values.feedbackSquared = 0.5;
  values.saturation = 0.5;
  values.panoramaStep = 0.001;
  std::vector<float> data[4];
  for (int c = 0; c < 4; ++c) {
    data[c].assign(kFrames, 0.0f);
    for (int i = 0; i < kFrames; ++i) data[c][static_cast<size_t>(i)] = 0.001f * static_cast<float>((i * 37 + c) % 101);
  }
  float* in[2] = {data[0].data(), data[1].data()};
  float* out[2] = {data[2].data(), data[3].data()};
  constexpr int kBlocks = 256;
  double ours = 0, theirs = 0;
  long long frames = 0;
  int64_t position = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) plugin->RunBlock(full, values, voice, 0, in, out, 0, kFrames);
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) {
      lsp->Process(in, out, kFrames, position);
      position += kFrames;
    }
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(out[0][0]);
    ours += t1 - t0;
    theirs += t2 - t1;
    frames += kFrames * kBlocks;
  }
  const double seconds = static_cast<double>(frames) / kRate;
  state.counters["realtime_factor"] = ours > 0 ? seconds / ours : 0;
  state.counters["lsp_realtime_factor"] = theirs > 0 ? seconds / theirs : 0;
  state.counters["ratio_to_lsp"] = ours > 0 ? theirs / ours : 0;
  lsp->Stop();
  lsp.reset();
  plugin->DestroyPlugin();
  plugin.reset();
  MEventProcessor::Global.ExecuteEvents();
}
BENCHMARK(BM_DelayKernelBesideLsp)->Unit(benchmark::kMicrosecond);

}  // namespace
