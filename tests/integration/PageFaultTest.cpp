// The product library takes no page faults on the audio thread once a host has switched it
// on: the pages what it processes writes are written (or populated) at switch-on, on the
// thread the host switches it on from, not when a feature first sounds. Loaded through the
// test host's code as a host loads it; the blocks run on a thread of their own, as a host's
// audio thread does, and each block's minor faults are read on that thread
// (getrusage(RUSAGE_THREAD)). Each block automates three parameters picked at random to
// random values before it renders, as a host's automation lanes do between blocks.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HostPlugin.h"

namespace {

using namespace GlarvexHost;

constexpr int kBlock = 64;
constexpr int kBlocks = 3000;

long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

struct Faults {
  std::vector<long> perBlock;
  long total = 0;
  long worstAfterFirst = 0;
  int worstBlock = -1;
};

// One fresh instance through format, switched on on this thread, its blocks rendered on
// another.
Faults RunAutomated(const char* format, unsigned seed) {
  auto library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
  auto plugin = OpenPlugin(format, library);
  const PluginInfo info = plugin->GetInfo();
  const int parameters = static_cast<int>(info.m_Parameters.size());
  EXPECT_GT(parameters, 3);
  ProcessSettings settings;
  settings.m_SampleRate = 48000;
  settings.m_BlockSize = kBlock;
  plugin->Start(settings);

  Faults faults;
  faults.perBlock.resize(kBlocks);
  // The buffers are the host's: made and written here, before the audio thread starts.
  std::vector<std::vector<float>> inBuffers(static_cast<size_t>(std::max(1, info.m_Inputs)), std::vector<float>(kBlock)),
      outBuffers(static_cast<size_t>(std::max(1, info.m_Outputs)), std::vector<float>(kBlock));
  std::vector<float*> ins, outs;
  for (auto& channel : inBuffers) ins.push_back(channel.data());
  for (auto& channel : outBuffers) outs.push_back(channel.data());
  std::vector<int> picks(static_cast<size_t>(kBlocks) * 3);
  std::vector<float> values(picks.size());
  std::mt19937 random(seed);
  for (size_t i = 0; i < picks.size(); ++i) {
    picks[i] = static_cast<int>(random() % static_cast<unsigned>(parameters));
    values[i] = static_cast<float>(random() % 1001) / 1000.0f;
  }

  std::thread audio([&] {
    for (int block = 0; block < kBlocks; ++block) {
      const long before = ThreadMinorFaults();
      for (int k = 0; k < 3; ++k) {
        const size_t i = static_cast<size_t>(block) * 3 + static_cast<size_t>(k);
        plugin->AutomateParameter(picks[i], values[i]);
      }
      // A tone that moves through the levels the dynamics react to.
      const float level = 0.05f + 0.9f * static_cast<float>((block / 50) % 10) / 9.0f;
      for (int s = 0; s < kBlock; ++s) {
        const float x = level * std::sin(0.07f * static_cast<float>(block * kBlock + s));
        for (auto& channel : inBuffers) channel[static_cast<size_t>(s)] = x;
      }
      plugin->Process(ins.data(), outs.data(), kBlock, static_cast<int64_t>(block) * kBlock);
      faults.perBlock[static_cast<size_t>(block)] = ThreadMinorFaults() - before;
    }
  });
  audio.join();
  plugin->Stop();
  for (int block = 0; block < kBlocks; ++block) {
    const long n = faults.perBlock[static_cast<size_t>(block)];
    faults.total += n;
    if (block > 0 && n > faults.worstAfterFirst) {
      faults.worstAfterFirst = n;
      faults.worstBlock = block;
    }
  }
  return faults;
}

// Minor faults the audio thread may take in one block after the first: the host's own
// buffers and the odd page the C library's or the kernel's bookkeeping touches.
constexpr long kMostFaultsABlock = 8;

TEST(PageFaults, AutomatedBlocksAfterSwitchOnTouchNoFreshPages) {
  for (const char* format : {"vst2", "vst3"}) {
    for (unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(format) + " seed " + std::to_string(seed));
      const Faults faults = RunAutomated(format, seed);
      std::printf("%s seed %u: %ld faults in %d blocks, first block %ld, worst after it %ld (block %d)\n", format,
                  seed, faults.total, kBlocks, faults.perBlock[0], faults.worstAfterFirst, faults.worstBlock);
      EXPECT_LE(faults.worstAfterFirst, kMostFaultsABlock) << "in block " << faults.worstBlock;
    }
  }
}

}  // namespace
