// The polyphonic tuner's per-frame work at N = 16384 in its worst case: 256 candidates, 12
// harmonics, eight strings, and no reference that qualifies, so both passes try every
// reference with every harmonic. Beside it the same frame with plain scans (every nearest-
// harmonic search from the first candidate) and FFTW's own 16384-point real transform.
// Counters: "ms_per_frame" is the time of one ProcessFFT call (a frame must fit well inside one
// audio block, 10.7 ms at 512 samples and 48 kHz; aim: under 1 ms), "plain_ms" and "fftw_ms"
// the comparators', "vs_fftw" the frame's time over the transform's and "plain_vs_searched"
// the plain scans' time over the searched ones'. Times are this thread's processor time.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "gui/meters/MTuner.h"
#include "BenchClock.h"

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

// FFTW's own real transform of the tuner's size, planned as the tuner's FFT is planned.
struct FftwTransform {
  FftwTransform() {
    data = static_cast<float*>(fftwf_malloc(sizeof(float) * kN));
    spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (kN / 2 + 1)));
    fftwf_set_timelimit(0.05);
    plan = fftwf_plan_dft_r2c_1d(kN, data, spectrum, FFTW_MEASURE);
    for (int i = 0; i < kN; ++i) data[i] = std::sin(0.01f * float(i));
  }
  ~FftwTransform() {
    fftwf_destroy_plan(plan);
    fftwf_free(spectrum);
    fftwf_free(data);
  }
  void Run() {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(spectrum);
  }
  float* data;
  fftwf_complex* spectrum;
  fftwf_plan plan;
};

// Each iteration runs one frame with searched scans, the same frame with plain scans and one
// FFTW transform, each timed on this thread's processor time.
void BM_PolyTunerFrame(benchmark::State& state) {
  MPolyTuner searched, plain;
  SetUpWorstCase(searched);
  SetUpWorstCase(plain);
  plain.m_PlainScans = true;
  FftwTransform fftw;
  const std::vector<std::vector<float>> spectra = DenseSpectra();
  std::vector<float> work(kN);
  size_t frame = 0;
  double searchedSeconds = 0, plainSeconds = 0, fftwSeconds = 0;
  for (auto _ : state) {
    const std::vector<float>& spectrum = spectra[frame++ % spectra.size()];
    std::copy(spectrum.begin(), spectrum.end(), work.begin());
    const double t0 = ThreadSeconds();
    searched.ProcessFFT(kN, work.data());
    const double t1 = ThreadSeconds();
    std::copy(spectrum.begin(), spectrum.end(), work.begin());
    const double t2 = ThreadSeconds();
    plain.ProcessFFT(kN, work.data());
    const double t3 = ThreadSeconds();
    fftw.Run();
    const double t4 = ThreadSeconds();
    benchmark::DoNotOptimize(searched.m_Detected);
    benchmark::DoNotOptimize(plain.m_Detected);
    searchedSeconds += t1 - t0;
    plainSeconds += t3 - t2;
    fftwSeconds += t4 - t3;
  }
  const double n = double(state.iterations());
  state.counters["ms_per_frame"] = n > 0 ? searchedSeconds / n * 1e3 : 0;
  state.counters["plain_ms"] = n > 0 ? plainSeconds / n * 1e3 : 0;
  state.counters["fftw_ms"] = n > 0 ? fftwSeconds / n * 1e3 : 0;
  state.counters["vs_fftw"] = fftwSeconds > 0 ? searchedSeconds / fftwSeconds : 0;
  state.counters["plain_vs_searched"] = searchedSeconds > 0 ? plainSeconds / searchedSeconds : 0;
}

}  // namespace

BENCHMARK(BM_PolyTunerFrame)->Unit(benchmark::kMillisecond);
