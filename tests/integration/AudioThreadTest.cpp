// The product library never waits and never allocates on the audio thread, seen through
// the test host's VST2 and VST3 code: a copy of the library built with the audio-thread
// guard counts the blocking lock acquisitions and allocations of every call inside its
// process entries. Blocks carry automation of every published parameter at random
// offsets, notes, controllers and program changes while a second thread keeps making the
// calls a host's main thread makes (parameter texts, state saves, program changes). The
// library is loaded once per run: each run starts from a fresh instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HostPlugin.h"

#include "support/AudioThread.h"
#include "support/CountingAllocator.h"

namespace {

using namespace GlarvexHost;

struct Counted {
  long waits = 0;
  long allocations = 0;
  // The audio thread's switches (kSwitching); the longest switch with its block and the
  // longest other block, in microseconds.
  long switches = 0;
  long worstSwitchBlock = 0;
  long worstBlock = 0;
};

// What the load adds to the blocks.
enum class Load {
  kPlain,
  // The blocks on a thread of their own, and every 8 blocks that thread suspends and resumes
  // the plug-in, as some VST2 hosts restart (effStopProcess, effMainsChanged 0 and 1,
  // effStartProcess), while the main thread keeps loading the state it saved.
  kSwitching,
  // The blocks on a thread of their own, "Bit Pattern" moving to another bank every 6
  // blocks (the block takes the bank's values over), while the main thread keeps loading
  // the state it saved (which makes the banks' hand-overs anew).
  kBankMoves,
};

// Runs the load through one format; what the guard counted after the first 10 blocks (the
// first blocks may finish set-up).
Counted RunUnderLoad(const char* format, Load load = Load::kPlain) {
  Counted counted;
  auto library = std::make_shared<PluginLibrary>(GLARVEX_GUARDED_LIBRARY);
  auto plugin = OpenPlugin(format, library);
  const int parameters = static_cast<int>(plugin->GetInfo().m_Parameters.size());
  EXPECT_GE(parameters, 52) << "the published parameters (VST3 lists its bypass as well)";
  ProcessSettings settings;
  settings.m_SampleRate = 48000;
  settings.m_BlockSize = 128;
  plugin->Start(settings);
  const bool vst2 = std::string(format) == "vst2";

  std::atomic<bool> stop{false};
  std::atomic<long> mainCalls{0};
  std::thread main([&] {
    std::mt19937 random(7);
    while (!stop.load()) {
      switch (mainCalls.load() % 3) {
        case 0: plugin->GetInfo(); break;  // names and value texts of every parameter
        case 1:
          if (load != Load::kPlain) plugin->LoadState(plugin->SaveState());
          else plugin->SaveState();
          break;
        default:
          if (vst2) plugin->SetProgram(static_cast<int>(random() % 4));
          break;
      }
      ++mainCalls;
    }
  });

  std::mt19937 random(11);
  // One buffer for every channel the plug-in lists (its side-chain bus too): a VST2 host
  // hands over that many pointers, and the plug-in reads them all.
  const PluginInfo info = plugin->GetInfo();
  std::vector<std::vector<float>> inBuffers(static_cast<size_t>(info.m_Inputs), std::vector<float>(128)),
      outBuffers(static_cast<size_t>(info.m_Outputs), std::vector<float>(128));
  std::vector<float*> ins, outs;
  for (auto& channel : inBuffers) ins.push_back(channel.data());
  for (auto& channel : outBuffers) outs.push_back(channel.data());
  // At least 2000 blocks, and on until the main thread has made a few rounds of its calls
  // (a busy machine may hold it back), for at most a minute.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto blocks = [&] {
    for (int block = 0; block < 2000 || (mainCalls.load() < 12 && std::chrono::steady_clock::now() < giveUp); ++block) {
      if (block == 10) AudioThreadGuard::Reset();
      for (int i = 0; i < 128; ++i) {
        const float x = 0.2f * std::sin(0.05f * static_cast<float>(block * 128 + i));
        for (auto& channel : inBuffers) channel[i] = x;
      }
      for (int p = 0; p < 52; ++p)
        if (random() % 4 == 0)
          plugin->SetParameterAt(p, static_cast<float>(random() % 1000) / 999.0f, static_cast<int>(random() % 128));
      if (block % 8 == 0) plugin->SendMIDI(static_cast<int>(random() % 128), 0x90, 48 + block % 24, 100);
      if (block % 8 == 4) plugin->SendMIDI(static_cast<int>(random() % 128), 0x80, 48 + (block - 4) % 24, 0);
      if (block % 5 == 0) plugin->SendMIDI(static_cast<int>(random() % 128), 0xB0, 1 + block % 16, block % 128);
      if (block % 400 == 200 && !vst2) plugin->SetProgram((block / 400) % 4);
      if (load == Load::kBankMoves && block % 6 == 0) plugin->SetParameterAt(1, static_cast<float>((block / 6) % 10 / 9.0), 0);
      if (load == Load::kSwitching && block % 8 == 7) {
        const auto start = std::chrono::steady_clock::now();
        {
          // The guarded library marks only its process entries as its audio thread.
          AudioThreadScope audio;
          plugin->SetProcessing(false);
          plugin->SetActive(false);
          plugin->SetActive(true);
          plugin->SetProcessing(true);
        }
        plugin->Process(ins.data(), outs.data(), 128, static_cast<int64_t>(block) * 128);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        if (block >= 10) {
          ++counted.switches;
          counted.worstSwitchBlock = std::max(counted.worstSwitchBlock, static_cast<long>(took.count()));
        }
        continue;
      }
      const auto start = std::chrono::steady_clock::now();
      plugin->Process(ins.data(), outs.data(), 128, static_cast<int64_t>(block) * 128);
      const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      if (block >= 10) counted.worstBlock = std::max(counted.worstBlock, static_cast<long>(took.count()));
    }
  };
  if (load != Load::kPlain) {
    // A thread of the host's own, not the one that made the plug-in and set it up.
    AudioThread audio;
    audio.Run(blocks);
  } else {
    blocks();
  }
  counted.waits = AudioThreadGuard::Waits();
  counted.allocations = AudioThreadGuard::Allocations();
  stop = true;
  main.join();
  EXPECT_GE(mainCalls.load(), 12) << "the main thread kept calling";
  plugin->Stop();
  return counted;
}

TEST(AudioThread, TheProductNeverWaitsUnderAHostsLoad) {
  for (const char* format : {"vst2", "vst3"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(RunUnderLoad(format).waits, 0) << "blocking lock acquisitions on the audio thread";
  }
}

TEST(AudioThread, TheProductNeverAllocatesUnderAHostsLoad) {
  for (const char* format : {"vst2", "vst3"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(RunUnderLoad(format).allocations, 0) << "allocations on the audio thread";
  }
}

// A VST2 host that suspends and resumes on its audio thread every 8 blocks (with the
// switches of processing around it) while its main thread loads states: the switches wait
// for nothing and allocate nothing (a resume used to set the plug-in up there, waiting for
// the main lock that the loads hold). The longest switch with its block is shown.
TEST(AudioThread, AVST2SuspendAndResumeOnTheAudioThreadNeitherWaitNorAllocate) {
  const Counted counted = RunUnderLoad("vst2", Load::kSwitching);
  std::printf("%ld switches: %ld waits, %ld allocations; the longest switch with its block %ld us (other blocks %ld us)\n",
              counted.switches, counted.waits, counted.allocations, counted.worstSwitchBlock, counted.worstBlock);
  EXPECT_GT(counted.switches, 200);
  EXPECT_EQ(counted.waits, 0) << "blocking lock acquisitions on the audio thread";
  EXPECT_EQ(counted.allocations, 0) << "allocations on the audio thread";
}

// Bank moves at a block boundary while the main thread loads states and so makes the banks'
// hand-overs anew: the blocks that take a bank over wait for nothing and allocate nothing
// (a move used to load the bank under the root's locks).
TEST(AudioThread, BankMovesWhileTheMainThreadLoadsStatesNeitherWaitNorAllocate) {
  for (const char* format : {"vst2", "vst3"}) {
    SCOPED_TRACE(format);
    const Counted counted = RunUnderLoad(format, Load::kBankMoves);
    EXPECT_EQ(counted.waits, 0) << "blocking lock acquisitions on the audio thread";
    EXPECT_EQ(counted.allocations, 0) << "allocations on the audio thread";
  }
}

}  // namespace
