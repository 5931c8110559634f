// Shape generator renders (Initialize) beside the time budget of one 256-sample block at
// 48 kHz (5333 us): a plain built-in shape, every Normal-mode stage on with Smoothness 1,
// and 256 harmonics, whose render is also set beside one 8192-point inverse FFT measured in
// the same run. Counters: us per render and its ratio to the comparison (the block, or the FFT).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "modulation/MOscillator.h"

namespace {

constexpr double kBlockMicroseconds = 256.0 / 48000.0 * 1e6;

void Report(benchmark::State& state, double seconds) {
  const double us = seconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["us_per_render"] = us;
  state.counters["ratio_to_256_block"] = us / kBlockMicroseconds;
}

template <class Prepare>
void RenderLoop(benchmark::State& state, Prepare prepare) {
  MOscillator oscillator;
  prepare(oscillator);
  oscillator.InitializeByEdited();
  oscillator.Initialize();  // first-use set-up (smoothing kernel, scratch) outside the timing
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    oscillator.Initialize();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(oscillator.m_Table);
  }
  Report(state, seconds);
}

void BM_ShapeGenerator_PlainShape(benchmark::State& state) {
  RenderLoop(state, [](MOscillator& o) { o.m_EditedNormal.m_Shape = 5.3; });
}

void BM_ShapeGenerator_EveryNormalStage(benchmark::State& state) {
  RenderLoop(state, [](MOscillator& o) {
    MOscillator::ParameterSetNormal& s = o.m_EditedNormal;
    s.m_Shape = 7.4;
    s.m_EnvelopeDepth = 0.3;
    s.m_StepDepth = 0.3;
    s.m_Phase = 0.1;
    s.m_Skew = 0.4;
    s.m_FullSkew = -0.3;
    s.m_Halve = 0.2;
    for (int j = 0; j < MOscillator::kNormalHarmonics; ++j) {
      s.m_Harmonic[j] = 0.1;
      s.m_HarmonicPhase[j] = 0.05 * j;
    }
    s.m_Smoothness = 1;
    s.m_PostEnable = true;
    s.m_PostScale = 1.5;
    s.m_PostAdd = 0.1;
    o.m_Normal.m_StepTypes[1] = 11;
    o.m_Normal.m_TransformEnable = true;
    o.m_Normal.m_AmplitudeTransformEnable = true;
    o.m_Invert = true;
  });
}

void BM_ShapeGenerator_256Harmonics(benchmark::State& state) {
  // The comparison: one inverse FFT of the class-wide 8192-point transform.
  MOscillator probe;
  std::vector<float> spectrum(MOscillator::kTableSize, 0.001f);
  constexpr int kRuns = 500;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) {
    MLockerT<1> locker(MOscillator::FFTLock);
    MOscillator::FFT.Inverse(spectrum.data());
  }
  const double fftUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRuns;
  RenderLoop(state, [](MOscillator& o) {
    o.m_Mode = MOscillatorMode::Harmonics;
    o.m_Harmonics.m_HarmonicsCount = 256;
    for (int k = 0; k < 256; ++k) {
      o.m_EditedHarmonics.m_Magnitudes[k] = 1.0f / (k + 1);
      o.m_EditedHarmonics.m_Phases[k] = 0.37f * k;
    }
  });
  state.counters["fft_us"] = fftUs;
  state.counters["ratio_to_fft"] = state.counters["us_per_render"] / fftUs;
}

}  // namespace

BENCHMARK(BM_ShapeGenerator_PlainShape);
BENCHMARK(BM_ShapeGenerator_EveryNormalStage);
BENCHMARK(BM_ShapeGenerator_256Harmonics);
