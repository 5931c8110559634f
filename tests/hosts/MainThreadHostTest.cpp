// The VST2 adapter in-process on the real clock, with the library's message thread: a
// gesture that an edit opened ends by itself once it is idle for more than a second, while
// the host makes no call at all; the interface's timer, which that thread ticks, first
// ticks an adapter once its constructor has ended; and a thread that failed to start is
// started by the next instance of either format.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "hosts/vst3/MAudioPluginVST3Adapter.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"
#include "support/GlobalStateUp.h"

namespace {

using namespace Vst2;
using Clock = std::chrono::steady_clock;

struct Edits {
  std::mutex m_Mutex;
  std::vector<std::pair<int32_t, Clock::time_point>> m_Calls;  // opcode, when
  std::vector<std::thread::id> m_EndThreads;
};
Edits* g_Edits = nullptr;

VstIntPtr Callback(AEffect*, int32_t opcode, int32_t, VstIntPtr, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  if (g_Edits && (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)) {
    std::lock_guard<std::mutex> lock(g_Edits->m_Mutex);
    g_Edits->m_Calls.emplace_back(opcode, Clock::now());
    if (opcode == audioMasterEndEdit) g_Edits->m_EndThreads.push_back(std::this_thread::get_id());
  }
  return 0;
}

class Plain : public MAudioPlugin {
 public:
  Plain() : MAudioPlugin(MPluginCreateParams{nullptr, "Plain", ""}) { m_Level.SetD(this, "Level", "", ""); }
  void AddParameters() override { MAudioPluginBase::AddParameters(); }
  void ProcessBasicPlugin(float**, float**, int) override {}
  MParameterDoubleT<MValuePercents, double> m_Level{MTypeStorage<double, double>(0.5), 0.0, 1.0};
};

TEST(MainThreadHost, AGestureClosesByItselfAfterASecondIdleOnTheRealClock) {
  // Up for the adapter's life, as its entry would have it: the message thread's drains and
  // this thread's queue changes take the event lock.
  GlobalStateUp globals;
  Edits edits;
  g_Edits = &edits;
  Plain* plugin = new Plain();
  auto* adapter = new MAudioPluginVSTAdapter(&Callback, plugin, MAudioPluginVSTAdapter::kUniqueID);
  AEffect* effect = adapter->getAeffect();
  ASSERT_TRUE(MMainThread::IsRunning());
  Clock::time_point edited;
  {
    // An edit on the main thread, as the editor makes it.
    MMainLockGuard main;
    edited = Clock::now();
    plugin->m_Level.SetParameterEdited(0.8);
    plugin->m_Level.NotifyChanged(1, 0, 1);
  }
  // The host calls nothing from here on; the gesture ends a second after the edit at the
  // earliest, from the message thread. When the tick after the second comes is counted on a
  // virtual clock (tests/plugin/MainThreadTest.cpp); here a gesture left open would stay
  // open, so the cap leaves a loaded machine any time.
  const Clock::time_point until = edited + std::chrono::seconds(30);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(edits.m_Mutex);
      if (edits.m_Calls.size() >= 2 || Clock::now() > until) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    std::lock_guard<std::mutex> lock(edits.m_Mutex);
    ASSERT_EQ(edits.m_Calls.size(), 2u);
    EXPECT_EQ(edits.m_Calls[0].first, audioMasterBeginEdit);
    EXPECT_EQ(edits.m_Calls[1].first, audioMasterEndEdit);
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(edits.m_Calls[1].second - edited).count();
    // Whole milliseconds: an end 1000.4 ms after the edit reads 1000.
    EXPECT_GE(idle, 1000);
    EXPECT_NE(edits.m_EndThreads[0], std::this_thread::get_id()) << "the message thread closed it";
  }
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
  EXPECT_FALSE(MMainThread::IsRunning()) << "the last instance joins the thread";
  g_Edits = nullptr;
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

namespace {

// An adapter whose constructor waits (here: sleeps, as one waiting for the main lock behind
// another instance's teardown) for longer than the interface's period, with the message
// thread running: no tick reaches it before it is whole, and ticks come once it is.
class SlowAdapter : public MAudioPluginInterface {
 public:
  explicit SlowAdapter(MAudioPlugin& plugin) {
    MMainThread::Acquire();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MMainLockGuard mainLock;
    SetPlugin(plugin, MStringT<60>("VST"));
    m_Whole.store(true);
  }
  ~SlowAdapter() override {
    {
      MMainLockGuard mainLock;
      TearDown();
    }
    MMainThread::Release();
  }
  void OnTimer() override {
    (m_Whole.load() ? m_TicksWhole : m_TicksEarly).fetch_add(1);
    MAudioPluginInterface::OnTimer();
  }
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
  std::atomic<bool> m_Whole{false};
  std::atomic<int> m_TicksEarly{0}, m_TicksWhole{0};
};

}  // namespace

TEST(MainThreadHost, NoTimerTickReachesAnAdapterBeforeItsConstructorEnds) {
  GlobalStateUp globals;
  // Another instance keeps the message thread running, as in a host with several.
  MMainThread::Acquire();
  auto* adapter = new SlowAdapter(*new Plain());
  const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
  while (adapter->m_TicksWhole.load() == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(adapter->m_TicksEarly.load(), 0);
  EXPECT_GT(adapter->m_TicksWhole.load(), 0);
  delete adapter;
  MMainThread::Release();
}

// A message thread that fails to start (the system has no thread left) counts no user: the
// instance is refused (its plug-in freed with it), and the next instance, in either format,
// starts the thread.
TEST(MainThreadHost, AMessageThreadWhoseStartFailedStartsForTheNextInstance) {
  GlobalStateUp globals;
  struct Format {
    const char* name;
    std::function<void*()> make;
    std::function<void(void*)> destroy;
  };
  const Format formats[] = {
      {"VST2",
       [] {
         return static_cast<void*>(new MAudioPluginVSTAdapter(&Callback, new Plain(), MAudioPluginVSTAdapter::kUniqueID));
       },
       [](void* adapter) { delete static_cast<MAudioPluginVSTAdapter*>(adapter); }},
      {"VST3", [] { return static_cast<void*>(new MAudioPluginVST3Adapter(*new Plain())); },
       [](void* adapter) { static_cast<MAudioPluginVST3Adapter*>(adapter)->release(); }}};
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    ASSERT_EQ(MMainThread::GetUserCount(), 0);
    MMainThread::FailNextStarts(1);
    EXPECT_THROW(format.make(), std::system_error);
    EXPECT_EQ(MMainThread::GetUserCount(), 0);
    EXPECT_FALSE(MMainThread::IsRunning());
    void* adapter = format.make();
    EXPECT_EQ(MMainThread::GetUserCount(), 1);
    EXPECT_TRUE(MMainThread::IsRunning());
    format.destroy(adapter);
    EXPECT_FALSE(MMainThread::IsRunning());
  }
}
