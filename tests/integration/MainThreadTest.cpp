// The library's own main thread, seen from a host that never calls it between blocks: a
// sub-plug-in's latency change reaches the host by itself within two ticks of the
// interface's 100 ms timer, and many load-create-destroy-unload cycles leave no thread
// behind. Everything goes through the test host's code (dlopen, the format entries).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostPlugin.h"
#include "Render.h"

namespace {

using namespace GlarvexHost;
using Clock = std::chrono::steady_clock;

int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// The thread count once it reaches want, or what it is after 2 s: a joined thread may
// stay listed for a moment while the kernel finishes its exit.
int ThreadCountSettlingAt(int want) {
  const auto start = Clock::now();
  int count = ThreadCount();
  while (count != want && Clock::now() - start < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    count = ThreadCount();
  }
  return count;
}

// Waits (without calling the plug-in) until the notice arrives; the time it took, or -1.
int64_t WaitForNotice(PluginInstance& plugin, const std::string& notice, size_t seenBefore, int64_t capMs) {
  const auto start = Clock::now();
  for (;;) {
    const std::vector<std::string> notices = plugin.GetNotices();
    if (std::find(notices.begin() + static_cast<std::ptrdiff_t>(std::min(seenBefore, notices.size())), notices.end(),
                  notice) != notices.end())
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (Clock::now() - start > std::chrono::milliseconds(capMs)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(MainThread, ASubPluginsLatencyReachesTheHostWithNoHostCallInBetween) {
  for (const char* format : {"vst2", "vst3"}) {
    SCOPED_TRACE(format);
    auto plugin = OpenPlugin(format, std::make_shared<PluginLibrary>(GLARVEX_TEST_PRODUCT));
    ProcessSettings settings;
    settings.m_SampleRate = 48000;
    settings.m_BlockSize = 64;
    plugin->Start(settings);
    ASSERT_EQ(plugin->GetInfo().m_Latency, 0);
    std::vector<float> in0(64, 0.1f), in1(64, 0.1f), out0(64), out1(64);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    // Let the start-up's own reports settle before looking.
    for (int i = 0; i < 4; ++i) plugin->Process(ins, outs, 64, i * 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const size_t before = plugin->GetNotices().size();
    plugin->SetParameter(1, 0.25f);  // the slot's delay: 250 samples
    plugin->Process(ins, outs, 64, 256);
    plugin->Process(ins, outs, 64, 320);
    // From here on the host only watches: the message thread's timer reports it (the tick
    // that does is counted on a virtual clock in tests/plugin/MainThreadTest.cpp). A report
    // that waited for a host call never comes, so the cap leaves a loaded machine any time.
    const int64_t waited = WaitForNotice(*plugin, "latency", before, 30000);
    ASSERT_GE(waited, 0) << "the host never heard of the new latency";
    EXPECT_EQ(plugin->GetInfo().m_Latency, 250);
  }
}

// Each cycle loads the library, makes an instance, renders, destroys it and unloads the
// library: the message thread exists exactly while an instance does. The sanitizer build's
// leak check runs over the whole process.
TEST(MainThread, HundredLoadUnloadCyclesLeaveNoThreadBehind) {
  const int start = ThreadCount();
  const AudioData input = GenerateTestSignal(48000, 0.01, 2);
  RenderOptions options;
  options.m_Settings.m_BlockSize = 128;
  for (int cycle = 0; cycle < 100; ++cycle) {
    auto library = std::make_shared<PluginLibrary>(GLARVEX_TEST_PRODUCT);
    {
      auto plugin = OpenPlugin(cycle % 2 ? "vst3" : "vst2", library);
      EXPECT_EQ(ThreadCount(), start + 1) << "the message thread runs while an instance exists";
      Render(*plugin, input, options);
      // A second instance shares the thread.
      auto second = OpenPlugin("vst2", library);
      EXPECT_EQ(ThreadCount(), start + 1);
    }
    EXPECT_EQ(ThreadCountSettlingAt(start), start) << "cycle " << cycle;
  }
}

}  // namespace
