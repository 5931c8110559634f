// The level follower's ProcessFollower in samples per second on one core, per attack/release
// mode (0 "Slowest", 3 "Fast", 5 "Extreme", 6 "Custom") and release-time mode (0 "Manual",
// 1 "Automatic", 4 "Linear 2"), beside a plain scalar one-pole over the same block timed in
// the same iterations (thread processor time, so a loaded machine's waits do not count). "vs_one_pole" is the follower's rate over the one-pole's. Real time
// needs 0.4 M samples/s for four followers of two channels at 48 kHz; the aim is 50 M.
// The follower's vector passes (roots, and the logarithms of the log curves through the
// dispatched kernel MFollower_LogLevels_Float) keep its levels within the follower tests'
// tolerance of the scalar form; the attack/release loop itself gives the scalar form's
// values bit for bit. The log curves' exponential lies on the loop's serial path, one per
// sample: it is MFastExp, inline, within 1e-13 of std::exp (relative), far inside the
// follower tests' tolerance of 1e-5 of a level (over every curve pair and release-time mode,
// 3.84 M float levels, none differed from those of std::exp). The Extreme pair, the slowest,
// runs a loop of its own.
//
// The default pair ("Fast" attack and release) in a loop of its own as well, without the jump
// through the curve table per sample: medians of 6 rounds alternating the binaries on cores
// 10 and 11, mode 3 before -> after: release-time mode 0 100.8 M -> 117.3 M samples/s
// (vs_one_pole 0.729 -> 0.794), mode 1 91.2 M -> 95.0 M (0.633 -> 0.648), mode 4 88.7 M ->
// 89.1 M (0.620 -> 0.626); modes 0 and 5 unchanged within the noise (vs_one_pole 0.427 ->
// 0.427 and 0.260 -> 0.261 with release-time mode 0).
//
// The loop's bound (none, floor, limit) and whether the release time updates chosen once per
// run, the samples between two updates stepped without counting, a fixed pair's log flags
// known at compile time: medians of 6 rounds alternating the binaries on cores 10 and 11,
// vs_one_pole before -> after, release-time modes 0 / 1 / 4:
//   mode 3   0.843 -> 0.900,  0.677 -> 0.727,  0.669 -> 0.704
//   mode 6   0.435 -> 0.447,  0.398 -> 0.422,  0.399 -> 0.417
//   modes 0 and 5 unchanged within the noise (0.437 -> 0.440 and 0.265 -> 0.270 with mode 0).
// Stepping the Fast and Extreme pairs in select form (both curves' values, one picked by the
// comparison) was slower (mode 3: 0.84 -> 0.76; mode 5: 0.262 -> 0.24): the level's serial
// path runs through the predicted branch in fewer steps than through both values and a select.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/MRunningMaximum.h"
#include "modules/dynamics/MDynamicsProcessorFollower.h"
#include "BenchClock.h"

namespace {

constexpr int kBlock = 1024;
constexpr int kBlocksPerIteration = 8;

// Squared samples of bursts and decays, so both curves and the release-time updates run.
std::vector<float> Powers() {
  std::vector<float> x(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    const double envelope = (i / 128) % 2 ? 0.05 : 0.9;
    const double v = envelope * std::sin(0.07 * i);
    x[i] = static_cast<float>(v * v);
  }
  return x;
}

// y = x + a (y - x) per sample in double: the cheapest follower there is.
void OnePole(const float* in, float* out, int n, double a, double& y) {
  for (int i = 0; i < n; ++i) {
    const double x = in[i];
    y = x + a * (y - x);
    out[i] = static_cast<float>(y);
  }
}

// Times the follower over pieces of powers (each piece the whole of powers) and the one-pole
// over the same pieces in turn, 8 blocks of 1,024 samples an iteration, and sets the counters.
void TimeBesideOnePole(benchmark::State& state, MDynamicsProcessorLevelFollower& follower,
                       MDynamicsProcessorLevelFollower::State& channel, const std::vector<float>& powers) {
  const int piece = static_cast<int>(powers.size());
  const int pieces = kBlocksPerIteration * kBlock / piece;
  std::vector<float> work(powers.size()), reference(powers.size());
  const double a = std::exp(-1.0 / 48);
  double y = 0;
  double followerSeconds = 0, onePoleSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < pieces; ++b) {
      std::memcpy(work.data(), powers.data(), sizeof(float) * powers.size());
      follower.ProcessFollower(channel, work.data(), piece);
      benchmark::DoNotOptimize(work.data());
    }
    const double t1 = ThreadSeconds();
    for (int b = 0; b < pieces; ++b) {
      std::memcpy(work.data(), powers.data(), sizeof(float) * powers.size());
      OnePole(work.data(), reference.data(), piece, a, y);
      benchmark::DoNotOptimize(reference.data());
    }
    const double t2 = ThreadSeconds();
    const double followerPart = t1 - t0;
    followerSeconds += followerPart;
    onePoleSeconds += t2 - t1;
    state.SetIterationTime(followerPart);
  }
  const double samples = double(state.iterations()) * pieces * piece;
  state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  state.counters["one_pole_samples_per_s"] = samples / onePoleSeconds;
  state.counters["vs_one_pole"] = onePoleSeconds / followerSeconds;
}

void BM_ProcessFollower(benchmark::State& state) {
  using Follower = MDynamicsProcessorFollower;
  Follower follower;
  Follower::Settings settings;
  settings.InitDefaults();
  settings.sampleRate = 48000;
  settings.attackMode = settings.releaseMode = static_cast<int>(state.range(0));
  settings.releaseTimeMode = static_cast<int>(state.range(1));
  settings.releaseTime = 0.1;
  settings.minimumReleaseTime = 0.005;
  follower.m_ReleaseShape.AddEnvelopePoints(0.5, 2.0);
  follower.Initialize(settings);
  Follower::State channel;
  Follower::ResetState(channel);
  follower.InitializeState(channel);
  TimeBesideOnePole(state, follower, channel, Powers());
}

void Modes(benchmark::internal::Benchmark* b) {
  for (int curve : {0, 3, 5, 6})
    for (int releaseTime : {0, 1, 4}) b->Args({curve, releaseTime});
}

BENCHMARK(BM_ProcessFollower)->Apply(Modes)->UseManualTime();

// The follower's true hold alone (MRunningMaximumT<float>::ProcessSamples) over the roots of a
// one-pole's levels of the bursts above, in the module's 64-sample pieces, for windows of 97
// values (2 ms at 48 kHz, the full row's), 241 and 14,401 (0.3 s), beside the one-pole over
// the same pieces: "vs_one_pole" is the hold's rate over the one-pole's. A piece as one step
// (in place of value by value), 8 rounds alternating the binaries on core 5, vs_one_pole
// before -> after: 97 values 2.002 -> 2.175 (higher in 5), 241 2.093 -> 2.212 (7), 14,401
// 1.782 -> 2.367 (8).
void BM_TrueHold(benchmark::State& state) {
  constexpr int kPiece = 64;
  const std::vector<float> powers = Powers();
  std::vector<float> levels(kBlock), work(kBlock), reference(kBlock);
  const double a = std::exp(-1.0 / 48);
  double y = 0;
  for (int i = 0; i < kBlock; ++i) {
    y = powers[i] + a * (y - powers[i]);
    levels[i] = static_cast<float>(std::sqrt(y));
  }
  MRunningMaximumT<float> hold;
  hold.SetWindowSize(static_cast<int>(state.range(0)), 1);
  double holdSeconds = 0, onePoleSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration * kBlock; b += kPiece)
      hold.ProcessSamples(levels.data() + b % kBlock, work.data() + b % kBlock, kPiece);
    benchmark::DoNotOptimize(work.data());
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration * kBlock; b += kPiece)
      OnePole(levels.data() + b % kBlock, reference.data() + b % kBlock, kPiece, a, y);
    benchmark::DoNotOptimize(reference.data());
    const double t2 = ThreadSeconds();
    holdSeconds += t1 - t0;
    onePoleSeconds += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  state.counters["samples_per_s"] = benchmark::Counter(double(state.iterations()) * kBlock * kBlocksPerIteration,
                                                       benchmark::Counter::kIsRate);
  state.counters["vs_one_pole"] = onePoleSeconds / holdSeconds;
}

BENCHMARK(BM_TrueHold)->Arg(97)->Arg(241)->Arg(14401)->UseManualTime();

// The default pair over a held detector, as the full row's dynamic equaliser bands meet it: a
// steady tone through a 2 ms RMS window and a 2 ms true hold (the bands' defaults), the
// release time fixed (0) or the bands' automatic one (5 "Opto", threshold 0), in the module's
// 64-sample pieces after a second of the tone, so the level sits at its fixed point; beside
// the one-pole over the same pieces of the tone's squares. Taking the fixed point's stretches
// at once against stepping them, medians of 9 rounds alternating the binaries on cores 12 and
// 13, vs_one_pole before -> after: release time fixed 0.4135 -> 0.6121, Opto 0.4009 -> 0.4974;
// BM_ProcessFollower unchanged within the noise (its runs start on two different values, so
// they take the loop without the test).
void BM_ProcessFollowerHeld(benchmark::State& state) {
  constexpr int kPiece = 64;
  using Follower = MDynamicsProcessorLevelFollower;
  Follower follower;
  Follower::Settings settings;
  settings.InitDefaults();
  settings.sampleRate = 48000;
  settings.rmsLength = 0.002;
  settings.peakHold = 0.002;
  settings.releaseTimeMode = static_cast<int>(state.range(0));
  settings.threshold = 0;
  settings.releaseTime = 0.005;
  follower.Initialize(settings);
  Follower::State channel;
  Follower::ResetState(channel);
  follower.InitializeState(channel);
  // 64 samples of a 750 Hz tone: the pieces repeat it.
  std::vector<float> powers(kPiece), work(kPiece);
  for (int i = 0; i < kPiece; ++i) powers[i] = static_cast<float>(std::pow(0.5 * std::sin(2 * M_PI * i / 64), 2));
  for (int b = 0; b < 750; ++b) {
    work = powers;
    follower.ProcessFollower(channel, work.data(), kPiece);
  }
  TimeBesideOnePole(state, follower, channel, powers);
}

BENCHMARK(BM_ProcessFollowerHeld)->Arg(0)->Arg(5)->UseManualTime();

}  // namespace
