// Tearing instances down through the VST2 and VST3 adapters in-process, with the library's
// message thread running: instances of a modular host closed right after state loads, while
// the message thread analyses their grids; what was posted for a plug-in that is going never
// runs; and many instances made, loaded and closed on several threads at once leave no thread
// and no queued event behind (the sanitizer build's leak check covers the memory). Built a
// second time with ThreadSanitizer together with the event queue, the message thread, the
// interface, the adapters, the modular host and the locks.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "VST3HostObjects.h"
#include "plugin/ModularTestModules.h"
#include "plugin/MAudioPluginModular.h"
#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "hosts/vst3/MAudioPluginVST3Adapter.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"
#include "support/GlobalStateUp.h"
#include "support/SandboxEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;

Vst2::VstIntPtr Callback(Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float) {
  return opcode == Vst2::audioMasterVersion ? 2400 : 0;
}

// The sanitizers slow every instance down a lot; ThreadSanitizer finds a teardown that races
// the message thread in the first rounds.
#if defined(__SANITIZE_ADDRESS__)
#define TEARDOWN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEARDOWN_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 30, kCycles = 25;
#elif defined(TEARDOWN_UNDER_ASAN)
constexpr int kRounds = 50, kCycles = 100;
#else
constexpr int kRounds = 200, kCycles = 100;
#endif

std::atomic<int> Pings{0};
// Posts that the plug-in's own teardown got accepted.
std::atomic<int> PostsWhileGoing{0};

// One parameter, and an event of its own whose handler is the plug-in. With m_PostWhileGoing
// its DestroyPlugin posts that event and then drains the queue, as a modal alert's loop
// shown during a teardown would.
class Pinger : public MAudioPlugin {
 public:
  Pinger() : MAudioPlugin(MPluginCreateParams{nullptr, "Pinger", ""}) {
    m_Level.SetD(this, "Level", "lvl", "");
    m_Features.m_MultiParameterCount = 0;
    m_Ping.Add(this, &Pinger::OnPing);
  }
  void ProcessBasicPlugin(float**, float**, int) override {}
  void DestroyPlugin() override {
    if (m_PostWhileGoing) {
      if (m_Ping.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0})) ++PostsWhileGoing;
      MEventProcessor::Global.ExecuteEvents();
    }
    MAudioPlugin::DestroyPlugin();
  }
  void OnPing(MOnNotifyParams&) { ++Pings; }

  MParameterDoubleT<MValuePercents, double> m_Level{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  MEvent<MOnNotifyParams> m_Ping;
  bool m_PostWhileGoing = false;
};

// A modular host with a grid of the test gains; every state load queues grid analyses for
// the message thread.
class ModularHost : public MAudioPluginModular {
 public:
  ModularHost() : MAudioPluginModular(MPluginCreateParams{nullptr, "Modular", ""}) {
    Descriptors.Add(modular_test::NewGainDescriptor());
    m_Features.m_MultiParameterCount = 0;
  }
  void InitializePlugin() override {
    MAudioPluginModular::InitializePlugin();
    for (int lane = 0; lane < 2; ++lane)
      for (int row = 0; row < 2; ++row) PutPlugin(MVector2DT<int>(lane, row), *GetPluginDescriptorByID("Gain"), 0);
  }
  // As the product's loaded switches do: each slot's switch asks the message thread for an
  // analysis of the grid.
  void LoadUpdate() override {
    MAudioPluginModular::LoadUpdate();
    for (int i = 0; i < m_SubPlugins.GetCount(); ++i)
      m_SubPlugins[i]->m_Enabled.m_OnActualise.ExecuteOnceNoCheck(MEventProcessor::Global,
                                                                 MOnNotifyParams{nullptr, &m_SubPlugins[i]->m_Enabled, 0});
  }
};

// One instance in either format: made, set up, state loaded, closed as its host closes it.
struct Instance {
  explicit Instance(bool vst3, MAudioPlugin* made = nullptr) : plugin(made ? made : new Pinger()) {
    if (vst3) {
      vst3Adapter = new MAudioPluginVST3Adapter(*plugin);
      vst3Adapter->initialize(&application);
    } else {
      effect = (new Vst2::MAudioPluginVSTAdapter(&Callback, plugin, Vst2::MAudioPluginVSTAdapter::kUniqueID))->getAeffect();
      effect->dispatcher(effect, Vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
      effect->dispatcher(effect, Vst2::effSetBlockSize, 0, 64, nullptr, 0);
      effect->dispatcher(effect, Vst2::effMainsChanged, 0, 1, nullptr, 0);
    }
  }
  // One block of 64 samples, stereo. Under the main lock: these tests are about teardown, and
  // how a block meets the message thread's set-up of a grid is the road's own business.
  void Run() {
    MMainLockGuard main;
    std::vector<float> in0(64, 0.25f), in1(64, -0.25f), out0(64), out1(64);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    if (!vst3Adapter) {
      effect->processReplacing(effect, ins, outs, 64);
      return;
    }
    Steinberg::Vst::AudioBusBuffers inBus{2, 0, {ins}};
    Steinberg::Vst::AudioBusBuffers outBus{2, 0, {outs}};
    Steinberg::Vst::ProcessData data{};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = 64;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    vst3Adapter->process(&data);
  }
  std::vector<unsigned char> Save() {
    if (vst3Adapter) {
      GlarvexHost::Vst3Host::MemoryStream stream;
      EXPECT_EQ(vst3Adapter->getState(&stream), Steinberg::kResultOk);
      return stream.m_Bytes;
    }
    void* data = nullptr;
    const auto size = effect->dispatcher(effect, Vst2::effGetChunk, 0, 0, &data, 0);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
  }
  void Load(std::vector<unsigned char> state) {
    if (vst3Adapter) {
      GlarvexHost::Vst3Host::MemoryStream stream;
      stream.m_Bytes = state;
      EXPECT_EQ(vst3Adapter->setState(&stream), Steinberg::kResultOk);
    } else {
      EXPECT_EQ(effect->dispatcher(effect, Vst2::effSetChunk, 0, static_cast<Vst2::VstIntPtr>(state.size()), state.data(), 0), 1);
    }
  }
  // terminate and the last release, or effClose.
  void Close() {
    if (vst3Adapter) {
      vst3Adapter->terminate();
      vst3Adapter->release();
      vst3Adapter = nullptr;
    } else if (effect) {
      effect->dispatcher(effect, Vst2::effClose, 0, 0, nullptr, 0);
      effect = nullptr;
    }
  }

  Pinger& pinger() { return static_cast<Pinger&>(*plugin); }

  MAudioPlugin* plugin;
  GlarvexHost::Vst3Host::HostApplication application;
  MAudioPluginVST3Adapter* vst3Adapter = nullptr;
  Vst2::AEffect* effect = nullptr;
};

// The instances are made directly, not through the library's entries, so the global state is
// raised for each test's whole life: the message thread's drains and the test's queue changes
// and posts take the event lock, as they do in a host.
class TeardownHost : public ::testing::Test {
  GlobalStateUp m_Globals;
};

int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// A, then B loaded with A's state, then A loaded with B's, then B and A closed at once: the
// message thread still has the grid analyses of those loads to run.
TEST_F(TeardownHost, ClosingRightAfterStateLoadsWhileTheMessageThreadAnalysesTheGrid) {
  for (const bool vst3 : {true, false}) {
    SCOPED_TRACE(vst3 ? "vst3" : "vst2");
    for (int round = 0; round < kRounds; ++round) {
      Instance a(vst3, new ModularHost());
      a.Run();
      const std::vector<unsigned char> stateA = a.Save();
      Instance b(vst3, new ModularHost());
      b.Load(stateA);
      b.Run();
      {
        // The queue is read where the message thread cannot drain it.
        MMainLockGuard main;
        a.Load(b.Save());
        if (round == 0) {
          EXPECT_GT(MEventProcessor::Global.GetCount(), 0) << "the loads queued no analysis";
        }
      }
      b.Close();
      a.Close();
    }
  }
}

// A host may release an instance on another thread than the one that made it (a host's
// worker closing a project): right after a state load, with the message thread still to
// analyse the grid, the close from the other thread is as safe as one from the first.
TEST_F(TeardownHost, AnInstanceMadeOnOneThreadIsClosedOnAnother) {
  const int queued = MEventProcessor::Global.GetCount();
  for (const bool vst3 : {true, false}) {
    SCOPED_TRACE(vst3 ? "vst3" : "vst2");
    for (int round = 0; round < kRounds / 4; ++round) {
      Instance instance(vst3, new ModularHost());
      instance.Run();
      instance.Load(instance.Save());
      std::thread closer([&] { instance.Close(); });
      closer.join();
    }
  }
  MMainLockGuard main;
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(MEventProcessor::Global.GetCount(), queued);
}

TEST_F(TeardownHost, AnEventPostedForAPluginBeingDestroyedIsDroppedNeverRun) {
  for (const bool vst3 : {false, true}) {
    SCOPED_TRACE(vst3 ? "vst3" : "vst2");
    Pings = 0;
    PostsWhileGoing = 0;
    const int queued = MEventProcessor::Global.GetCount();
    Instance instance(vst3);
    Pinger& plugin = instance.pinger();
    plugin.m_PostWhileGoing = true;
    {
      // Held from the post to the close, so the message thread cannot run the ping first.
      MMainLockGuard main;
      ASSERT_TRUE(plugin.m_Ping.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, &plugin, 0}));
      EXPECT_GT(MEventProcessor::Global.GetCount(), queued);
      instance.Close();
    }
    EXPECT_EQ(PostsWhileGoing.load(), 0) << "the queue took an event for a plug-in being destroyed";
    MMainLockGuard main;
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(Pings.load(), 0) << "a ping for the closed plug-in ran";
    EXPECT_EQ(MEventProcessor::Global.GetCount(), queued);
  }
}

TEST_F(TeardownHost, HundredCyclesOnFourThreadsLeaveNoThreadAndNoEventBehind) {
  const bool alreadyRunning = MMainThread::IsRunning();
  // ThreadSanitizer's runtime starts a thread of its own with the process's first thread and
  // keeps it: one thread started and joined before the count, so that it is in it when this
  // test runs alone.
  std::thread([] {}).join();
  const int threads = ThreadCount();
  const int queued = MEventProcessor::Global.GetCount();
  std::vector<unsigned char> state;
  {
    Instance source(false);
    source.pinger().m_Level.SetParameterEdited(0.8);
    state = source.Save();
    source.Close();
  }
  ASSERT_FALSE(state.empty());
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int cycle = 0; cycle < kCycles; ++cycle) {
        Instance instance((cycle + w) % 2 == 1);
        instance.Load(state);
        if (std::abs(instance.pinger().m_Level.GetParameterEdited() - 0.8) > 1e-6) ++failures;
        instance.Close();
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(failures.load(), 0) << "a state did not load";
  EXPECT_EQ(MEventProcessor::Global.GetCount(), queued) << "events of closed instances are still queued";
  EXPECT_EQ(MMainThread::IsRunning(), alreadyRunning);
  // A joined thread may stay listed for a moment while the kernel finishes its exit.
  const auto start = Clock::now();
  int now = ThreadCount();
  while (now > threads && Clock::now() - start < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    now = ThreadCount();
  }
  // The count at the start may still list a thread of an earlier test that was ending.
  EXPECT_LE(now, threads);
}

}  // namespace
