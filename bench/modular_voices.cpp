// The modular host's voice path beside its block road.
//
// BM_VoiceBesideBlock/<ownBuffers>: a modular host with 4 copy modules in one lane, stereo
// 64-sample blocks at 48 kHz. Each iteration runs one voice block (ProcessVoicesBefore and
// ProcessVoice, in the host's lane buffers (0) or the voice's own (1)) and one block of the
// same grid on the host's road (Full_Process), side by side. Counters: ns_per_voice_block,
// ns_per_road_block and voice_to_road (the ratio of the two; below 1 the voice path is the
// cheaper of the two, since it skips the engine road's meters and sub-block scheduling).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "../tests/plugin/ModularTestModules.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MModulationProcessor.h"
#include "plugin/MAudioPluginModular.h"

namespace {
using namespace modular_test;

constexpr int kBlock = 64;
constexpr int kModules = 4;

// out = in on both paths; the voice record is a plain one.
class CopyModule : public MAudioPlugin {
 public:
  explicit CopyModule(const MPluginCreateParams& params) : MAudioPlugin(params) {}
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override { Copy(inputs, outputs, n); }
  int ProcessVoice(const MVoiceInfo&, MVoiceData*, float** inputs, float** outputs, int n, char) override {
    Copy(inputs, outputs, n);
    return 0;
  }

 private:
  void Copy(float** inputs, float** outputs, int n) {
    for (int c = 0; c < m_MainChannels; ++c)
      if (inputs[c] != outputs[c]) std::memcpy(outputs[c], inputs[c], sizeof(float) * static_cast<size_t>(n));
  }
};
MAudioPlugin& CreateCopy(MPluginCreateParams& params) { return *new CopyModule(params); }

struct VoiceGrid {
  VoiceGrid() : in(kBlock), out0(kBlock), out1(kBlock) {
    host.Descriptors.Add(new MPluginDescriptor("Copy", "", "", "Utility", CreateCopy, 1, 1, 0));
    host.m_Switches.m_SleepOnSilence = 0;
    host.m_PreferredMaxBlockSize = kBlock;
    Prepare(host);
    for (int y = 0; y < kModules; ++y) host.PutPlugin(MVector2DT<int>(0, y), *host.Descriptors[0], 0);
    host.ProcessGridAndUpdate();
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.25f * static_cast<float>(i % 32) / 32.0f;
    const int size = host.AllocateVoice(nullptr);
    memory.resize(static_cast<size_t>(size) / sizeof(std::max_align_t) + 1);
    voice = reinterpret_cast<MVoiceData*>(memory.data());
    host.AllocateVoice(voice);
    host.CreateVoice(info, voice);
  }
  ~VoiceGrid() {
    voice->Release();
    voice->~MVoiceData();
    host.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  void RunVoice(char ownBuffers) {
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {out0.data(), out1.data()};
    host.ProcessVoicesBefore(kBlock);
    host.ProcessVoice(info, voice, ins, outs, kBlock, ownBuffers);
  }
  void RunRoad() {
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {out0.data(), out1.data()};
    host.Full_Process(ins, outs, kBlock, transport);
  }
  MAudioPluginModular host{MPluginCreateParams{nullptr, "VoiceBench", ""}};
  MMIDIState transport;
  MVoiceInfo info;
  std::vector<std::max_align_t> memory;
  MVoiceData* voice = nullptr;
  std::vector<float> in, out0, out1;
};

void BM_VoiceBesideBlock(benchmark::State& state) {
  VoiceGrid grid;
  const char own = static_cast<char>(state.range(0));
  double voice = 0, road = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    grid.RunVoice(own);
    benchmark::DoNotOptimize(grid.out0.data());
    auto middle = std::chrono::steady_clock::now();
    grid.RunRoad();
    benchmark::DoNotOptimize(grid.out0.data());
    auto end = std::chrono::steady_clock::now();
    voice += std::chrono::duration<double>(middle - start).count();
    road += std::chrono::duration<double>(end - middle).count();
  }
  const double blocks = static_cast<double>(state.iterations());
  state.counters["ns_per_voice_block"] = voice * 1e9 / blocks;
  state.counters["ns_per_road_block"] = road * 1e9 / blocks;
  state.counters["voice_to_road"] = road > 0 ? voice / road : 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VoiceBesideBlock)->Arg(0)->Arg(1);

}  // namespace
