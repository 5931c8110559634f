// The dynamic equaliser's per-sample re-designed cascade (MFilterBank::ProcessSamplesDynamic)
// against the fixed section kernel (MFilterProcessSamplesFloat) over the same sections, in
// section-samples per second. Arguments: gain sections (1 to 5), channels (1 or 2). Counters:
// "dynamic" and "static" in M section-samples/s, "ratio" dynamic / static. The product needs
// 2.4 M/s (5 bands x 5 sections x 2 channels x 48 kHz).
//
// The gain multipliers and the sections' designs formed through the design kernels (eight
// exponentials at a time; four designs at a time, a run of 8 samples, 4 with two channels,
// ahead of the recursions so that their divisions overlap the stepping), medians of 8 rounds
// alternating the binaries on cores 10 and 11, before -> after, "ratio" (dynamic in M/s):
//   1 section   1 channel 0.173 -> 0.291 (68.5 -> 122.1)   2 channels 0.243 -> 0.346 (101.2 -> 158.7)
//   3 sections  1 channel 0.164 -> 0.268 (71.5 -> 119.1)   2 channels 0.241 -> 0.338 (114.3 -> 156.0)
//   5 sections  1 channel 0.161 -> 0.261 (77.1 -> 119.7)   2 channels 0.236 -> 0.324 (115.9 -> 153.6)
//
// Two channels' recursions in the two lanes of a register with their histories in registers,
// medians of 8 rounds alternating the binaries (in turn first) on cores 10 and 11, before ->
// after, "ratio" (dynamic in M/s), two channels:
//   1 section  0.388 -> 0.336 (177.8 -> 158.8)   3 sections 0.355 -> 0.324 (168.5 -> 169.0)
//   5 sections 0.338 -> 0.327 (173.4 -> 163.0)   (one channel, whose loop only took its
//   history into locals: 0.334 -> 0.336, 0.302 -> 0.303, 0.308 -> 0.289)
// Timed here the change reads as a loss (three more pairs of runs of 1 section were mixed:
// 174.1 -> 147.9, 168.3 -> 162.0, 151.2 -> 162.6, the shared machine's noise). A loop of its
// own over the same two-channel cascade (best of 30 runs of 4000 blocks, alternating the
// binaries on core 10) gave, in ns per block of 64 samples, 1 section 667 -> 570, 3 sections
// 1790 -> 1510, 17 sections 10100 -> 8900, and 2500 -> 2020 for 1 section over blocks of 256;
// under callgrind the module's cascade instructions fell by 19 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "dsp/kernels/MFilterKernels.h"
#include "modules/equalizer/MFilterBank.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 256;

void BM_DynamicBank(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  MFilterBank bank;
  for (int i = 0; i < sections; ++i)
    bank.InitializeResonant(MFilterType::Peak, 0, 200.0 * (i + 1), 48000, 1.0, 1.0 / sections);
  std::vector<std::vector<float>> signal(channels, std::vector<float>(kBlock));
  for (int c = 0; c < channels; ++c)
    for (int j = 0; j < kBlock; ++j) signal[c][j] = static_cast<float>(0.5 * std::sin(j * 0.07 * (c + 1)));
  std::vector<float> control(kBlock), multipliers(kBlock);
  for (int j = 0; j < kBlock; ++j) control[j] = static_cast<float>(-6 + 3 * std::sin(j * 0.01));
  std::vector<MFilterBank::State> states(channels);
  std::vector<MFilterBank::State*> statePointers(channels);
  for (int c = 0; c < channels; ++c) statePointers[c] = &states[c];
  std::vector<MFilterState> fixedStates(sections * channels, MFilterState{});

  std::chrono::duration<double> dynamicTime{0}, staticTime{0};
  long runs = 0;
  for (auto _ : state) {
    std::vector<float*> pointers(channels);
    for (int c = 0; c < channels; ++c) pointers[c] = signal[c].data();
    auto t0 = Clock::now();
    bank.ProcessSamplesDynamic<float>(statePointers.data(), pointers.data(), pointers.data(), kBlock, channels,
                                      control.data(), multipliers.data(), 0);
    auto t1 = Clock::now();
    for (int i = 0; i < sections; ++i)
      for (int c = 0; c < channels; ++c)
        MFilterProcessSamplesFloatPtr(bank.GetFilter(i), fixedStates[i * channels + c], signal[c].data(),
                                      signal[c].data(), kBlock);
    auto t2 = Clock::now();
    dynamicTime += t1 - t0;
    staticTime += t2 - t1;
    ++runs;
    benchmark::DoNotOptimize(signal[0][0]);
  }
  const double work = static_cast<double>(runs) * sections * channels * kBlock;
  const double dynamicRate = dynamicTime.count() > 0 ? work / dynamicTime.count() / 1e6 : 0;
  const double staticRate = staticTime.count() > 0 ? work / staticTime.count() / 1e6 : 0;
  state.counters["dynamic"] = dynamicRate;
  state.counters["static"] = staticRate;
  state.counters["ratio"] = staticRate > 0 ? dynamicRate / staticRate : 0;
}
BENCHMARK(BM_DynamicBank)->ArgsProduct({{1, 2, 3, 4, 5}, {1, 2}});

}  // namespace
