// The polyphonic tuner's per-frame work at N = 16384 in its worst case: 256 candidates, 12
// harmonics, eight strings, and no reference that qualifies, so both passes try every
// reference with every harmonic. Beside it the same frame with plain scans (every nearest-
// harmonic search from the first candidate) and FFTW's own 16384-point real transform.
// Counter "ms_per_frame" is the time of one ProcessFFT call; a frame must fit well inside one
// audio block (10.7 ms at 512 samples and 48 kHz).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "gui/MTuner.h"

namespace {

constexpr int kN = 16384;

// Packed spectra with a peak every third bin (far more than 256 candidates), each bin's phase
// advancing by one hop's worth from frame to frame as a steady partial's does, so the refined
// frequencies are the bin centres, in order. Eight frames make the cycle.
std::vector<std::vector<float>> DenseSpectra() {
  std::vector<std::vector<float>> frames(8, std::vector<float>(kN, 0.0f));
  for (int f = 0; f < 8; ++f)
    for (int k = 1; k < kN / 2; ++k) {
      const double m = k % 3 == 2 ? 1000.0 : 1.0;
      const double phase = 0.3 * k + 2 * M_PI * k * f / 8;
      frames[size_t(f)][size_t(2 * k)] = float(m * std::cos(phase));
      frames[size_t(f)][size_t(2 * k + 1)] = float(m * std::sin(phase));
    }
  return frames;
}

void SetUpWorstCase(MPolyTuner& tuner) {
  MTunerSettings& s = tuner.Settings();
  // Strings low enough that the twelfth harmonic of every target lies among the candidates.
  for (int t = 0; t < 8; ++t) s.Notes[t] = 40 + t;
  s.HarmonicCount = 12;
  s.MaxHarmonicDeviation = 1;  // every harmonic is found...
  s.MinAverageLevel = 2;       // ...and no reference reaches the level sum
  tuner.UpdateFrequencies();
  tuner.Initialize(48000);
}

void RunFrames(benchmark::State& state, bool plain) {
  MPolyTuner tuner;
  SetUpWorstCase(tuner);
  tuner.m_PlainScans = plain;
  const std::vector<std::vector<float>> spectra = DenseSpectra();
  std::vector<float> work(kN);
  size_t frame = 0;
  for (auto _ : state) {
    const std::vector<float>& spectrum = spectra[frame++ % spectra.size()];
    std::copy(spectrum.begin(), spectrum.end(), work.begin());
    tuner.ProcessFFT(kN, work.data());
    benchmark::DoNotOptimize(tuner.m_Detected);
  }
  state.counters["ms_per_frame"] =
      benchmark::Counter(double(state.iterations()) / 1e3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PolyTunerFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_PolyTunerFramePlainScans(benchmark::State& state) { RunFrames(state, true); }

void BM_FFTW16384(benchmark::State& state) {
  float* data = static_cast<float*>(fftwf_malloc(sizeof(float) * kN));
  fftwf_complex* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (kN / 2 + 1)));
  fftwf_set_timelimit(0.05);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kN, data, spectrum, FFTW_MEASURE);
  for (int i = 0; i < kN; ++i) data[i] = std::sin(0.01f * i);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(spectrum);
  }
  state.counters["ms_per_frame"] =
      benchmark::Counter(double(state.iterations()) / 1e3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fftwf_destroy_plan(plan);
  fftwf_free(spectrum);
  fftwf_free(data);
}

}  // namespace

BENCHMARK(BM_PolyTunerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyTunerFramePlainScans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTW16384)->Unit(benchmark::kMillisecond);

