// The product library takes no page faults on the audio thread once a host has switched it
// on: the pages what it processes writes are written (or populated) at switch-on, on the
// thread the host switches it on from, not when a feature first sounds. Loaded through the
// test host's code as a host loads it; the blocks run on a thread of their own, as a host's
// audio thread does, and each block's minor faults are read on that thread
// (getrusage(RUSAGE_THREAD)). Each block automates three parameters picked at random to
// random values before it renders, as a host's automation lanes do between blocks.
//
// The granular recorder writes its recording's fresh pages as it records, so an instance
// that only renders faults in bursts too: the bound is on what automating adds to that.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
// another; the parameters automated are those whose name automate accepts (none: the
// blocks only render).
Faults RunAutomated(const char* format, unsigned seed, const std::function<bool(const std::string&)>& automate) {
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
  std::vector<int> automated;
  for (int i = 0; i < parameters; ++i)
    if (automate(info.m_Parameters[static_cast<size_t>(i)].m_Name)) automated.push_back(i);
  std::mt19937 random(seed);
  for (size_t i = 0; i < picks.size(); ++i) {
    picks[i] = automated.empty() ? -1 : automated[random() % automated.size()];
    values[i] = static_cast<float>(random() % 1001) / 1000.0f;
  }

  std::thread audio([&] {
    for (int block = 0; block < kBlocks; ++block) {
      const long before = ThreadMinorFaults();
      for (int k = 0; k < 3; ++k) {
        const size_t i = static_cast<size_t>(block) * 3 + static_cast<size_t>(k);
        if (picks[i] >= 0) plugin->AutomateParameter(picks[i], values[i]);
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

// The parameters whose automation reaches no fresh page: the gain stages, pans, filters,
// feedbacks and drives of both paths and the master, the frequency shifts, and the master's
// gain control switch (its windows are backed by the message thread before it measures).
// Not yet: the delay times and syncs (a growing ring writes its new stretch), the rates and
// errors (they move the delay taps), and the swap section's routing and the random
// buttons, which reach modules' lanes and all of the above.
bool Covered(const std::string& name) {
  static const char* const kCovered[] = {
      "Gain (A)",   "Gain (B)",       "Pan (A)",        "Pan (B)",       "HP (A)",      "LP (A)",
      "HP (B)",     "LP (B)",         "Feed (A)",       "Feed (B)",      "Shift (A)",   "Shift (B)",
      "Dry/Wet (Master)", "Press (Master)", "Heat (Master)", "HP (Master)", "LP (Master)", "Clip (Master)",
      "Out (Master)", "Auto Bit Gain (Master)"};
  return std::find(std::begin(kCovered), std::end(kCovered), name) != std::end(kCovered);
}

// Automating the covered parameters adds no burst of faults beyond what rendering alone
// takes: no block after the first faults more than the unautomated run's worst block (the
// recorder's) and a few pages. All parameters automated, the figures are printed for
// comparison.
TEST(PageFaults, AutomatedBlocksAfterSwitchOnTouchNoFreshPages) {
  // The sanitizers' shadow memory and allocators take page faults of their own on every
  // thread: the counts measure the product only without them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "page faults are not the product's under a sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "page faults are not the product's under a sanitizer";
#endif
#endif
  for (const char* format : {"vst2", "vst3"}) {
    const Faults plain = RunAutomated(format, 1, [](const std::string&) { return false; });
    std::printf("%s unautomated: %ld faults in %d blocks, first block %ld, worst after it %ld (block %d)\n", format,
                plain.total, kBlocks, plain.perBlock[0], plain.worstAfterFirst, plain.worstBlock);
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(format) + " seed " + std::to_string(seed));
      const Faults faults = RunAutomated(format, seed, Covered);
      std::printf("%s seed %u covered: %ld faults, first block %ld, worst after it %ld (block %d)\n", format, seed,
                  faults.total, faults.perBlock[0], faults.worstAfterFirst, faults.worstBlock);
      EXPECT_LE(faults.worstAfterFirst, plain.worstAfterFirst + kMostFaultsABlock) << "in block " << faults.worstBlock;
      const Faults all = RunAutomated(format, seed, [](const std::string&) { return true; });
      std::printf("%s seed %u all: %ld faults, first block %ld, worst after it %ld (block %d)\n", format, seed,
                  all.total, all.perBlock[0], all.worstAfterFirst, all.worstBlock);
    }
  }
}

}  // namespace
