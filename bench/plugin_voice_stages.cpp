// The voice stages with a parameter that moves within the block (read per sample for the
// voice): gain in dB, square-law volume added to a mix bus, and the linear dry/wet mix, on
// two channels. Each beside a plain scalar loop doing the same arithmetic per sample over
// the same per-voice table. Figures are samples per second per core (one channel's sample
// counts once).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

// Sizes the buffers, the scalar loops' tables and the figure in Count, so changing it here keeps
// them in step.
constexpr int kBlock = 512;

class VoicePlugin : public MAudioPlugin {
 public:
  VoicePlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "BenchVoices", ""}) { m_MainChannels = 2; }
};

// Members initialise in declaration order, so data must stay below the vectors whose storage it
// points into. Copying a Stereo would leave the copy's data pointing at the source's buffers.
struct Stereo {
  Stereo() : left(kBlock, 0.5f), right(kBlock, -0.25f) {}
  std::vector<float> left, right;
  float* data[2] = {left.data(), right.data()};
};

// A ramp for the block: previous a, processing b, prepared for per-voice reads.
template <class P>
void Ramp(P& parameter, double a, double b) {
  parameter.SetPrevious(a);
  parameter.SetProcessing(b);
  parameter.PrepareVoicedBlock();
}

// Call after the loop, once the iteration count is final. One iteration counts 512 * 2 = 1024
// samples, and kIsRate divides the total by the measured time.
void Count(benchmark::State& state) {
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 2, benchmark::Counter::kIsRate);
}

void BM_GainStage(benchmark::State& state) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterGainT<MValueGainCO> gain;
  gain.m_ModulationProcessor = new MModulationProcessor;
  Stereo in, out;
  for (auto _ : state) {
    Ramp(gain, 0, -6);
    plugin.ProcessVoiceGain(voice, gain, in.data, out.data, kBlock, 0.5f, 2);
    benchmark::DoNotOptimize(out.left.data());
  }
  Count(state);
}

void BM_GainScalarLoop(benchmark::State& state) {
  MVoiceInfo voice;
  MParameterGainT<MValueGainCO> gain;
  gain.m_ModulationProcessor = new MModulationProcessor;
  Stereo in, out;
  // Allocated before the loop so that the allocation isn't timed.
  std::vector<float> table(kBlock);
  for (auto _ : state) {
    Ramp(gain, 0, -6);
    // The next step overwrites the table in place, so it has to be refilled in each iteration;
    // otherwise the conversion would run on its own results.
    gain.GetDVoicedModulated(voice, 0, kBlock, kBlock, table.data());
    // 0.115129255 is ln(10)/20, so the exponential equals 10^(dB/20). An entry of -6 gives about
    // 0.501, and 0.251 after the fixed factor 0.5.
    for (int i = 0; i < kBlock; ++i) table[i] = std::exp(table[i] * 0.115129255f) * 0.5f;
    // Both channels read the one table, so the exponential runs 512 times a block, not 1024.
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlock; ++i) out.data[c][i] = in.data[c][i] * table[i];
    benchmark::DoNotOptimize(out.left.data());
  }
  Count(state);
}

void BM_VolumeAddStage(benchmark::State& state) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterVolumeSqrT<MValueVolumeSqr> volume;
  volume.m_ModulationProcessor = new MModulationProcessor;
  Stereo in, out;
  for (auto _ : state) {
    Ramp(volume, 0.25, 1);
    plugin.ProcessVoiceVolume(voice, volume, in.data, out.data, kBlock, 1);
    benchmark::DoNotOptimize(out.left.data());
  }
  Count(state);
}

void BM_VolumeAddScalarLoop(benchmark::State& state) {
  MVoiceInfo voice;
  MParameterVolumeSqrT<MValueVolumeSqr> volume;
  volume.m_ModulationProcessor = new MModulationProcessor;
  Stereo in, out;
  std::vector<float> table(kBlock);
  for (auto _ : state) {
    Ramp(volume, 0.25, 1);
    volume.GetDVoicedModulated(voice, 0, kBlock, kBlock, table.data());
    // Squared once for both channels: an entry of 0.25 becomes 0.0625, and 1 stays 1.
    for (int i = 0; i < kBlock; ++i) table[i] *= table[i];
    // The bus is not cleared between iterations, so the sums keep growing. With addends of about
    // 0.5 at most, float rounding stops the growth far below overflow.
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlock; ++i) out.data[c][i] += in.data[c][i] * table[i];
    benchmark::DoNotOptimize(out.left.data());
  }
  Count(state);
}

void BM_DryWetStage(benchmark::State& state) {
  VoicePlugin plugin;
  MVoiceInfo voice;
  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  mix.m_ModulationProcessor = new MModulationProcessor;
  Stereo dry, wet;
  for (auto _ : state) {
    Ramp(mix, 0.2, 0.8);
    plugin.ProcessVoiceDryWet(voice, mix, dry.data, wet.data, kBlock, 0);
    benchmark::DoNotOptimize(wet.left.data());
  }
  Count(state);
}

void BM_DryWetScalarLoop(benchmark::State& state) {
  MVoiceInfo voice;
  MParameterDoubleT<MValuePercents, double> mix(MTypeStorage<double, double>(0.0), 0.0, 1.0);
  mix.m_ModulationProcessor = new MModulationProcessor;
  Stereo dry, wet;
  std::vector<float> table(kBlock);
  for (auto _ : state) {
    Ramp(mix, 0.2, 0.8);
    mix.GetDVoicedModulated(voice, 0, kBlock, kBlock, table.data());
    // The table weights wet and its complement weights dry. The result replaces wet and feeds the
    // next iteration, but both start with equal samples, so the level holds: at 0.2, 0.5 * 0.2 +
    // 0.5 * 0.8 is 0.5 again.
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlock; ++i)
        wet.data[c][i] = wet.data[c][i] * table[i] + dry.data[c][i] * (1 - table[i]);
    benchmark::DoNotOptimize(wet.left.data());
  }
  Count(state);
}

}  // namespace

BENCHMARK(BM_GainStage);
BENCHMARK(BM_GainScalarLoop);
BENCHMARK(BM_VolumeAddStage);
BENCHMARK(BM_VolumeAddScalarLoop);
BENCHMARK(BM_DryWetStage);
BENCHMARK(BM_DryWetScalarLoop);
