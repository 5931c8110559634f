// Real FFT, forward then inverse, through MFFT<float> beside the same transform pair run as
// FFTW plans directly (out of place into a complex array, no repacking or scaling). The
// ratio of the two is the wrapper's overhead. Figures are ns per transform (half a pair).
// BM_MFFTOverFFTW runs both in the same iterations, alternately, and prints the ratio of
// our time to FFTW's ("mfft_over_fftw") beside each one's ns per transform.
// BM_SetupOfALiveSize: what one more analyser or convolver of a size already in use costs at
// set-up: MFFT::SetSize while another transform of the size lives, then its release, beside
// FFTW measuring the same plan pair again in the same iterations (what each setup paid when
// it measured plans of its own; FFTW has learnt the size, so this is its cheapest measuring).
// Counters: setup_us, measure_us and their ratio "setup_over_measure".
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "dsp/MFFT.h"
#include "BenchClock.h"

namespace {

std::vector<float> Signal(int n) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(0.01 * i) + 0.3 * std::cos(0.37 * i));
  return x;
}

// The data lies `offset` floats past an FFTW-aligned address: 0 is the usual case (vectors,
// scratch buffers and stack arrays are all at least 16-byte aligned), 1 the odd address.
void MFFTForwardInverse(benchmark::State& state, int offset) {
  const int n = static_cast<int>(state.range(0));
  MFFT<float> fft;
  fft.SetSize(n);
  float* storage = static_cast<float*>(fftwf_malloc(sizeof(float) * (n + offset)));
  float* data = storage + offset;
  const std::vector<float> x = Signal(n);
  std::copy(x.begin(), x.end(), data);
  for (auto _ : state) {
    fft.Forward(data);
    fft.Inverse(data);
    benchmark::DoNotOptimize(data);
  }
  state.counters["ns_per_transform"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fftwf_free(storage);
}

void BM_MFFT_ForwardInverse(benchmark::State& state) { MFFTForwardInverse(state, 0); }
void BM_MFFT_ForwardInverseUnaligned(benchmark::State& state) { MFFTForwardInverse(state, 1); }

void BM_FFTWDirect_ForwardInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* data = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
  fftwf_complex* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
  fftwf_set_timelimit(0.05);
  fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, data, spectrum, FFTW_MEASURE | FFTW_DESTROY_INPUT);
  fftwf_plan backward = fftwf_plan_dft_c2r_1d(n, spectrum, data, FFTW_MEASURE | FFTW_DESTROY_INPUT);
  const std::vector<float> x = Signal(n);
  std::copy(x.begin(), x.end(), data);
  for (auto _ : state) {
    fftwf_execute(forward);
    fftwf_execute(backward);
    benchmark::DoNotOptimize(data);
  }
  state.counters["ns_per_transform"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(spectrum);
  fftwf_free(data);
}

void BM_MFFTOverFFTW(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MFFT<float> fft;
  fft.SetSize(n);
  float* ours = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
  float* data = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
  fftwf_complex* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
  fftwf_set_timelimit(0.05);
  fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, data, spectrum, FFTW_MEASURE | FFTW_DESTROY_INPUT);
  fftwf_plan backward = fftwf_plan_dft_c2r_1d(n, spectrum, data, FFTW_MEASURE | FFTW_DESTROY_INPUT);
  const std::vector<float> x = Signal(n);
  std::copy(x.begin(), x.end(), ours);
  std::copy(x.begin(), x.end(), data);
  // Enough pairs per timing that the clock's own cost stays out of the figure.
  const int repeats = n >= 16384 ? 1 : 16384 / n;
  double oursSeconds = 0, fftwSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < repeats; ++i) {
      fft.Forward(ours);
      fft.Inverse(ours);
    }
    benchmark::DoNotOptimize(ours);
    const double t1 = ThreadSeconds();
    for (int i = 0; i < repeats; ++i) {
      fftwf_execute(forward);
      fftwf_execute(backward);
    }
    benchmark::DoNotOptimize(data);
    const double t2 = ThreadSeconds();
    oursSeconds += t1 - t0;
    fftwSeconds += t2 - t1;
  }
  const double transforms = 2.0 * repeats * static_cast<double>(state.iterations());
  state.counters["mfft_ns"] = transforms > 0 ? 1e9 * oursSeconds / transforms : 0;
  state.counters["fftw_ns"] = transforms > 0 ? 1e9 * fftwSeconds / transforms : 0;
  state.counters["mfft_over_fftw"] = fftwSeconds > 0 ? oursSeconds / fftwSeconds : 0;
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(spectrum);
  fftwf_free(data);
  fftwf_free(ours);
}

void BM_SetupOfALiveSize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MFFT<float> live;
  live.SetSize(n);
  float* data = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
  fftwf_complex* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
  double setupSeconds = 0, measureSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    {
      MFFT<float> another;
      another.SetSize(n);
      benchmark::DoNotOptimize(another.GetScratch());
    }
    const double t1 = ThreadSeconds();
    fftwf_set_timelimit(0.05);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, data, spectrum, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    fftwf_plan backward = fftwf_plan_dft_c2r_1d(n, spectrum, data, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    const double t2 = ThreadSeconds();
    setupSeconds += t1 - t0;
    measureSeconds += t2 - t1;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["setup_us"] = runs > 0 ? 1e6 * setupSeconds / runs : 0;
  state.counters["measure_us"] = runs > 0 ? 1e6 * measureSeconds / runs : 0;
  state.counters["setup_over_measure"] = measureSeconds > 0 ? setupSeconds / measureSeconds : 0;
  fftwf_free(spectrum);
  fftwf_free(data);
}

}  // namespace

BENCHMARK(BM_MFFTOverFFTW)->RangeMultiplier(4)->Range(256, 65536);
BENCHMARK(BM_SetupOfALiveSize)->RangeMultiplier(4)->Range(256, 16384);
BENCHMARK(BM_MFFT_ForwardInverse)->RangeMultiplier(4)->Range(256, 65536);
BENCHMARK(BM_MFFT_ForwardInverseUnaligned)->RangeMultiplier(4)->Range(256, 65536);
BENCHMARK(BM_FFTWDirect_ForwardInverse)->RangeMultiplier(4)->Range(256, 65536);
