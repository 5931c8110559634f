// The calls a host may make on its audio thread besides the blocks (VST2 start and stop,
// bypass, precision, tail and the block's events; VST3 the processing switch, latency and
// tail), made by the built library in both formats while the host's main thread works on
// the instance: it saves and loads the state and opens and closes the editor in a parent
// window of ours on a private Xvfb, again and again. The library is a copy built with the
// audio-thread guard (its counters live here); the calling thread is marked as the audio
// thread, and none of its calls may wait for a lock or allocate, whatever the main thread
// holds meanwhile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostPlugin.h"
#include "support/CountingAllocator.h"
#include "support/XServer.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include "EditorWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

// The main thread's rounds (a save, a load, the editor opened, run and closed, another save
// and load) and the audio thread's calls at the least; a loaded machine takes longer, never
// this long: the bound of the whole run.
constexpr int kRounds = 4;
constexpr long kCalls = 2000;
constexpr auto kGiveUp = std::chrono::seconds(120);

class AudioThreadCalls : public testsupport::HostWindowTest {
 protected:
  void SetUp() override {
    HostWindowTest::SetUp();
    if (!Opened()) return;
    m_Library = std::make_shared<GlarvexHost::PluginLibrary>(GLARVEX_GUARDED_LIBRARY);
  }
  void TearDown() override {
    m_Library.reset();
    HostWindowTest::TearDown();
  }
  // A few passes of the host's editor loop, our window's events taken meanwhile.
  void RunEditorLoop(GlarvexHost::PluginInstance& plugin) {
    for (int pass = 0; pass < 5; ++pass) {
      plugin.IdleEditor();
      while (XPending(m_Display)) {
        XEvent event;
        XNextEvent(m_Display, &event);
      }
      usleep(10000);
    }
  }

  std::shared_ptr<GlarvexHost::PluginLibrary> m_Library;
};

TEST_P(AudioThreadCalls, NeverWaitWhileTheMainThreadLoadsSavesAndOpensTheEditor) {
  std::unique_ptr<GlarvexHost::PluginInstance> plugin = GlarvexHost::OpenPlugin(GetParam(), m_Library);
  GlarvexHost::ProcessSettings settings;
  settings.m_SampleRate = 48000;
  settings.m_BlockSize = 64;
  plugin->Start(settings);
  const std::vector<uint8_t> state = plugin->SaveState();
  ASSERT_FALSE(state.empty());

  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  const int count = plugin->AudioThreadCallCount();
  std::thread audio([&] {
    AudioThreadScope marked;
    while (!stop.load()) {
      for (int n = 0; n < count; ++n) plugin->AudioThreadCall(n);
      calls.fetch_add(count);
      std::this_thread::yield();
    }
  });
  // The thread's first touch of the library's thread-local data allocates its room (the C
  // library's, once a thread): counted from the second round on.
  while (calls.load() < 2 * count) std::this_thread::yield();
  AudioThreadGuard::Reset();

  int rounds = 0, opened = 0;
  long callsAtFirstRound = -1;
  const auto giveUp = Clock::now() + kGiveUp;
  while (Clock::now() < giveUp && (rounds < kRounds || calls.load() - callsAtFirstRound < kCalls)) {
    if (rounds == 0) callsAtFirstRound = calls.load();
    plugin->LoadState(plugin->SaveState());
    int width = 0, height = 0;
    if (plugin->OpenEditor(m_Parent, width, height)) {
      ++opened;
      RunEditorLoop(*plugin);
      plugin->CloseEditor();
    }
    plugin->LoadState(state);
    ++rounds;
  }
  stop = true;
  audio.join();
  EXPECT_GE(rounds, kRounds);
  EXPECT_EQ(opened, rounds) << "the editor opened every round";
  EXPECT_GE(calls.load() - callsAtFirstRound, kCalls) << "the audio thread called meanwhile";
  EXPECT_EQ(AudioThreadGuard::Waits(), 0) << "blocking lock acquisitions on the audio thread";
  EXPECT_EQ(AudioThreadGuard::Allocations(), 0) << "allocations on the audio thread";
  plugin->Stop();
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioThreadCalls, ::testing::Values("vst2", "vst3"),
                         [](const auto& info) { return info.param; });

}  // namespace
