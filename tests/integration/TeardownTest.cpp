// Closing instances of the built library while its message thread is busy with them: each
// round makes two instances, moves state between them (every state load queues grid
// analyses for the message thread) and closes both right after the last load, as a host
// closing a project does. Everything goes through the test host's code (dlopen, the
// format entries); the sanitizer build runs the same rounds under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "HostPlugin.h"

namespace {

using namespace GlarvexHost;

// One buffer for every channel the plug-in lists (its side-chain bus too), as a host hands
// them over.
struct Blocks {
  static constexpr int kFrames = 64;
  explicit Blocks(const PluginInfo& info)
      : in(static_cast<size_t>(info.m_Inputs), std::vector<float>(kFrames, 0.1f)),
        out(static_cast<size_t>(info.m_Outputs), std::vector<float>(kFrames)) {
    for (auto& channel : in) ins.push_back(channel.data());
    for (auto& channel : out) outs.push_back(channel.data());
  }
  std::vector<std::vector<float>> in, out;
  std::vector<float*> ins, outs;
  void Run(PluginInstance& plugin, int64_t position) { plugin.Process(ins.data(), outs.data(), kFrames, position); }
};

// A then B, state A -> B -> A, then B and A closed at once (in that order).
void CloseRightAfterStateLoads(const std::string& format, const std::shared_ptr<PluginLibrary>& library, int round) {
  ProcessSettings settings;
  settings.m_SampleRate = 48000;
  settings.m_BlockSize = Blocks::kFrames;
  auto a = OpenPlugin(format, library);
  Blocks blocks(a->GetInfo());
  a->Start(settings);
  for (int block = 0; block < 4; ++block) {
    a->SetParameter(block % 2, static_cast<float>((round + block) % 5) * 0.25f);
    blocks.Run(*a, block * Blocks::kFrames);
  }
  const std::vector<uint8_t> stateA = a->SaveState();
  auto b = OpenPlugin(format, library);
  b->Start(settings);
  b->LoadState(stateA);
  blocks.Run(*b, 0);
  const std::vector<uint8_t> stateB = b->SaveState();
  a->LoadState(stateB);
  b.reset();
  a.reset();
}

#if defined(__SANITIZE_ADDRESS__)
#define TEARDOWN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEARDOWN_UNDER_ASAN 1
#endif
#endif

// Rounds per format: GLARVEX_TEARDOWN_ROUNDS when set (200 for a long soak), else a number
// that keeps the test short: without the main lock held through the teardown, 40 rounds met
// the fault in every run. The product is slow to make under AddressSanitizer.
int Rounds() {
  const char* text = std::getenv("GLARVEX_TEARDOWN_ROUNDS");
  const int rounds = text ? std::atoi(text) : 0;
#if defined(TEARDOWN_UNDER_ASAN)
  return rounds > 0 ? rounds : 8;
#else
  return rounds > 0 ? rounds : 40;
#endif
}

TEST(Teardown, ClosingRightAfterStateLoadsWhileTheMessageThreadAnalysesTheGrid) {
  auto library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
  for (const char* format : {"vst3", "vst2"}) {
    SCOPED_TRACE(format);
    for (int round = 0; round < Rounds(); ++round) CloseRightAfterStateLoads(format, library, round);
  }
}

}  // namespace
