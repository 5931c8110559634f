// The editor's live displays on the audio thread: ProcessCustomAnalyzers with all 16 analyser
// slots and all 16 tuner views filled, each fed a 512-sample stereo block of its feedback bus
// at 48 kHz (us per block), beside the transforms that work stands for: the FFTs (MFFT, the
// framework's own) that 512 samples complete on average for the same 16 analysers (4096
// points, every 1024 samples), 16 monophonic tuners (4096 points, every 819 samples) and 16
// polyphonic tuners (16384 points, every 2048 samples). Counters: "us_per_block",
// "fft_us_per_block", "over_fft" (the displays' time over the transforms'), "allocations"
// (made by the measured calls; must be 0) and "update_lock_us", how long one
// UpdateCustomAnalyzers (the GUI timer's repaint requests) holds the slots' lock. Times are
// this thread's processor time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../tests/plugin/RoadFixture.h"
#include "BenchAllocations.h"
#include "BenchClock.h"
#include "dsp/MFFT.h"
#include "plugin/MAudioPluginProcessing.h"
#include "plugin/MCustomPluginData.h"

namespace {

using namespace road_test;

constexpr int kBlock = 512;
constexpr int kSlots = MAudioPlugin::MCustomPluginData::kSlots;

struct Displays {
  Displays() : left(kBlock), right(kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      left[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 220.0 * i / 48000));
      right[size_t(i)] = float(0.25 * std::sin(2 * M_PI * 330.0 * i / 48000));
    }
    MAudioPlugin& p = *road.plugin;
    p.InitFeedback();
    MPluginFeedbackState& feedback = *p.m_SharedProcessing->m_Feedback;
    MAudioPlugin::MCustomPluginData& data = p.GetOrCreateCustomData();
    for (int i = 0; i < kSlots; ++i) {
      feedback.m_Buses[i].m_Channels.Add({left.data(), 0});
      feedback.m_Buses[i].m_Channels.Add({right.data(), 0});
      data.m_Analyzers[i] = std::make_unique<MSpectralAnalyzerAdvanced>();
      data.m_Tuners[i] = std::make_unique<MPolyTunerViewWithProcessors>();
    }
    p.InitializeCustomAnalyzers(1);
    data.m_AnalyzersRequested = true;
  }
  void Run() {
    MPluginFeedbackState& feedback = *road.plugin->m_SharedProcessing->m_Feedback;
    for (int i = 0; i < kSlots; ++i) feedback.m_Buses[i].m_Pending = kBlock;
    road.plugin->ProcessCustomAnalyzers();
  }
  Road road;
  std::vector<float> left, right;
};

// The transforms 512 samples complete on average, as whole transform counts per 8 blocks.
struct Transforms {
  Transforms() : small(4096, 0.1f), large(16384, 0.1f) {
    fft4096.SetSize(4096);
    fft16384.SetSize(16384);
  }
  // Eight blocks' worth: 4096 samples give 16 x 4 analyser frames, 16 x 5 monophonic tuner
  // frames and 16 x 2 polyphonic tuner frames.
  void RunEightBlocks() {
    for (int i = 0; i < kSlots * (4 + 5); ++i) fft4096.Forward(small.data());
    for (int i = 0; i < kSlots * 2; ++i) fft16384.Forward(large.data());
  }
  MFFT<float> fft4096, fft16384;
  std::vector<float> small, large;
};

void BM_SixteenAnalysersAndTunersPerBlock(benchmark::State& state) {
  Displays displays;
  Transforms transforms;
  for (int i = 0; i < 16; ++i) displays.Run();  // past the first frames' set-up
  double displaySeconds = 0, fftSeconds = 0, lockSeconds = 0;
  long blocks = 0, allocations = 0, updates = 0;
  for (auto _ : state) {
    g_Allocations = 0;
    g_Armed = true;
    const double t0 = ThreadSeconds();
    for (int i = 0; i < 8; ++i) displays.Run();
    const double t1 = ThreadSeconds();
    g_Armed = false;
    allocations += g_Allocations.load();
    transforms.RunEightBlocks();
    const double t2 = ThreadSeconds();
    displays.road.plugin->UpdateCustomAnalyzers();
    const double t3 = ThreadSeconds();
    displaySeconds += t1 - t0;
    fftSeconds += t2 - t1;
    lockSeconds += t3 - t2;
    blocks += 8;
    ++updates;
    benchmark::DoNotOptimize(transforms.small.data());
  }
  state.counters["us_per_block"] = 1e6 * displaySeconds / double(blocks);
  state.counters["fft_us_per_block"] = 1e6 * fftSeconds / double(blocks);
  state.counters["over_fft"] = fftSeconds > 0 ? displaySeconds / fftSeconds : 0;
  state.counters["allocations"] = double(allocations);
  state.counters["update_lock_us"] = 1e6 * lockSeconds / double(updates);
}
BENCHMARK(BM_SixteenAnalysersAndTunersPerBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
