// Oversampling up and down (identity processing at the high rate) in base-rate samples per
// second on one core, for the linear-phase FIR (FFT overlap-add) and the recursive chain,
// beside a plain scalar reference: the same FIR run as a direct convolution.
// The FIR's spectra products run four complex pairs a step (the loop's own operations, the
// same bits). Timed on cores 4 and 5, the branch point's binary and the new one alternating,
// medians of 4 rounds, ns an iteration: LinearPhase/2 22,373 -> 20,588, /4 46,234 -> 44,152,
// /8 92,088 -> 85,172; the IIR rows, whose code stayed, moved 0.97 to 1.08 (the rounds'
// spread). The input here is never silent: a silent channel through a settled overlap runs
// no transform, which the product chain's silent side chain shows.
// At a power-of-two factor each pass runs one of its two transforms at the base rate (the
// zero-stuffed block's spectrum repeated on the way up, the filtered spectrum's aliases
// folded on the way down; the output within a few float steps of the plain passes', see
// the product chain's notes). Timed on cores 10 and 11, the branch point's binary and the
// new one alternating (the first of each round alternating too), medians of 12 rounds, ns an
// iteration: LinearPhase/2 20,870 -> 18,400 (new over old per round 0.840), /4 41,980 ->
// 29,140 (0.704), /8 87,590 -> 53,420 (0.607), lower in 12 of 12 each; 10 more rounds
// beside the product chain's longer ones: per round 0.890, 0.633 and 0.593.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/MAudioOversampling.h"

namespace {

constexpr int kBlock = 512;

std::vector<float> Input() {
  std::vector<float> in(kBlock);
  for (int i = 0; i < kBlock; ++i) in[i] = float(0.5 * std::sin(0.05 * i) + 0.25 * std::sin(1.3 * i));
  return in;
}

void UpDown(benchmark::State& state, bool linearPhase) {
  const int factor = static_cast<int>(state.range(0));
  MAudioOversampling oversampling;
  oversampling.Initialize(44100, factor, linearPhase);
  MAudioOversampling::State channel;
  oversampling.ClearState(channel);
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    oversampling.SetSource(channel, in.data(), kBlock);
    std::copy(channel.GetUpBuffer(), channel.GetUpBuffer() + kBlock * factor, channel.GetDownBuffer());
    oversampling.GetDestination(channel, out.data(), kBlock, false);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples_per_s"] = benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}

void BM_Oversampling_LinearPhase(benchmark::State& state) { UpDown(state, true); }
void BM_Oversampling_IIR(benchmark::State& state) { UpDown(state, false); }

// The same taps as direct convolutions at the high rate, one multiply-add per tap and sample.
void BM_Oversampling_ScalarReference(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  MAudioOversampling oversampling;
  oversampling.Initialize(44100, factor, true);
  const MFIRFFT<float>& fir = oversampling.GetFIR();
  const int taps = fir.GetTapCount();
  const float* h = fir.GetTaps();
  const int n = kBlock * factor;
  std::vector<float> upHistory(taps + n, 0.0f), downHistory(taps + n, 0.0f), high(n);
  const std::vector<float> in = Input();
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    std::copy(upHistory.end() - (taps - 1), upHistory.end(), upHistory.begin());
    std::fill(upHistory.begin() + taps - 1, upHistory.end(), 0.0f);
    for (int i = 0; i < kBlock; ++i) upHistory[taps - 1 + i * factor] = in[i] * factor;
    for (int i = 0; i < n; ++i) {
      float sum = 0;
      for (int k = 0; k < taps; ++k) sum += h[k] * upHistory[taps - 1 + i - k];
      high[i] = sum;
    }
    std::copy(downHistory.end() - (taps - 1), downHistory.end(), downHistory.begin());
    std::copy(high.begin(), high.end(), downHistory.begin() + taps - 1);
    for (int i = 0; i < kBlock; ++i) {
      float sum = 0;
      for (int k = 0; k < taps; ++k) sum += h[k] * downHistory[taps - 1 + i * factor - k];
      out[i] = sum;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["samples_per_s"] = benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Oversampling_LinearPhase)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_Oversampling_IIR)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_Oversampling_ScalarReference)->Arg(2)->Arg(4)->Arg(8);

}  // namespace

