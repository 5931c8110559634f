// An LFO in mode "Pitch" at 48 kHz following a sung-like tone in 256-sample blocks, with
// "Detection accuracy" 0.8 (a hop of about 69 samples) and 1.0 (a hop of 20), beside the
// bare cost of its analysis: one 4096-point real FFT per hop, timed in the same iterations
// (thread processor time). Counters: cpu_percent, the share of one core that real time
// takes (the aim is 0.5 to 2 %); fft_cpu_percent, the bare transforms' share; and
// "vs_fft", the LFO's time over the transforms' (how much the detection adds to them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchClock.h"
#include "dsp/MFFT.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MLFO.h"
#include "plugin/MAudioPlugin.h"

namespace {

constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 188;  // about one second at 48 kHz
constexpr double kRate = 48000;

class Module : public MAudioPlugin {
 public:
  Module() : MAudioPlugin(MPluginCreateParams{nullptr, "Bench", ""}) {
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Features.m_LFOCount = 1;
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = kRate;
    m_FullChannels = 2;
    m_LFOs[0]->m_Mode = MLFOMode::Pitch;
    Setup();
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
};

void BM_ModulatorPitch(benchmark::State& state) {
  Module module;
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  lfo.m_Pitch.m_Accuracy.SetParameterProcessing(static_cast<double>(state.range(0)) / 100);
  const int total = kBlock * kBlocksPerIteration;
  std::vector<float> tone(static_cast<size_t>(total));
  double phase = 0;
  for (int i = 0; i < total; ++i) {
    const double f = 220 * std::exp2(0.2 * std::sin(2 * M_PI * 3 * i / kRate));
    phase += 2 * M_PI * f / kRate;
    tone[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(phase) + 0.2 * std::sin(2 * phase));
  }
  // Size and overlap settle in the first blocks.
  for (int b = 0; b < 4; ++b) {
    float* in[] = {tone.data() + b * kBlock, tone.data() + b * kBlock};
    lfo.Process(in, kBlock, 2);
  }
  const MPitchDetectorFFT& detector = *lfo.m_Pitch.m_Detector;
  const int size = detector.MAudioFFTReader::m_FrameSize;
  const int hop = size - detector.GetOverlapSamples();
  MFFT<float> fft;
  fft.SetSize(size);
  std::vector<float> frame(static_cast<size_t>(size));
  const int hops = total / hop;
  double own = 0, bare = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      float* in[] = {tone.data() + b * kBlock, tone.data() + b * kBlock};
      lfo.Process(in, kBlock, 2);
    }
    benchmark::DoNotOptimize(lfo.m_LastValue);
    const double t1 = ThreadSeconds();
    for (int h = 0; h < hops; ++h) {
      std::copy(tone.begin(), tone.begin() + size, frame.begin());
      fft.Forward(frame.data());
      benchmark::DoNotOptimize(frame.data());
    }
    const double t2 = ThreadSeconds();
    own += t1 - t0;
    bare += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double audioSeconds = double(state.iterations()) * total / kRate;
  state.counters["hop"] = hop;
  state.counters["cpu_percent"] = 100 * own / audioSeconds;
  state.counters["fft_cpu_percent"] = 100 * bare / audioSeconds;
  state.counters["vs_fft"] = bare > 0 ? own / bare : 0;
}
BENCHMARK(BM_ModulatorPitch)->Arg(80)->Arg(100)->UseManualTime();

}  // namespace
