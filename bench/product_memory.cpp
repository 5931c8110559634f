// One product instance's memory: its stored configuration loaded and set up through the host
// face at 48 kHz stereo (64-sample blocks), then a settle of 200 blocks. The process's resident
// set (VmRSS) is read before the instance is made, after set-up and after the settle; the
// counters are the differences in MiB. Reserving delay lines, grain pools and filter banks for
// their largest settings at set-up shows in the address space at once and in the resident
// set as the pages are first written, and every separate block the allocator hands out costs
// the page it writes the block's header on, written or not (which is why the granular pools
// carve their rows from one region each); the settle shows what blocks still add.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../tests/plugin/RoadFixture.h"
#include "product/MCustomPlugin.h"

namespace {

constexpr int kBlock = 64;
constexpr double kSampleRate = 48000;

// A field of /proc/self/status in KiB: VmRSS (resident) or VmSize (address space).
long StatusKiB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    const size_t n = std::strlen(field);
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
      kib = std::atol(line + n + 1);
      break;
    }
  }
  std::fclose(f);
  return kib;
}

void BM_ProductResidentMemory(benchmark::State& state) {
  double setupMiB = 0, settledMiB = 0, mappedMiB = 0;
  for (auto _ : state) {
    const long before = StatusKiB("VmRSS"), mappedBefore = StatusKiB("VmSize");
    road_test::Host host;
    MPluginCreateParams params{nullptr, MCustomPlugin::kIdentity, ""};
    auto* product = new MCustomPlugin(params);  // owned by the host face
    host.SetPlugin(*product, "VST3");
    host.SetSampleRate(kSampleRate);
    host.SetChannels(2, 2);
    product->m_Switches.m_SleepOnSilence = 0;
    host.Setup(false);
    host.m_HostInputChannels = 2;
    host.m_HostOutputChannels = 2;
    const long afterSetup = StatusKiB("VmRSS"), mappedAfterSetup = StatusKiB("VmSize");
    std::vector<std::vector<float>> data(4, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
    for (int i = 0; i < kBlock; ++i) data[0][i] = data[1][i] = float(0.3 * std::sin(0.0288 * i));
    float* in[4] = {data[0].data(), data[1].data(), data[2].data(), data[3].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    for (int b = 0; b < 200; ++b) host.ProcessAudio(in, outs, kBlock);
    const long settled = StatusKiB("VmRSS");
    setupMiB = (afterSetup - before) / 1024.0;
    settledMiB = (settled - before) / 1024.0;
    mappedMiB = (mappedAfterSetup - mappedBefore) / 1024.0;
    std::printf("product instance at 48 kHz: resident %.1f MiB after set-up, %.1f MiB after 200 blocks "
                "(address space %.1f MiB after set-up)\n",
                setupMiB, settledMiB, mappedMiB);
  }
  state.counters["setup_MiB"] = setupMiB;
  state.counters["settled_MiB"] = settledMiB;
  state.counters["mapped_MiB"] = mappedMiB;
}
// One iteration: a second instance in the same process would reuse the first one's pages.
BENCHMARK(BM_ProductResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
