// The library's message thread runs the interface timers of two instances while a host
// thread makes main-thread calls (gestures, latency changes) and each instance's audio
// thread runs blocks, reports MIDI-controlled changes and meets the other in a shared
// phase-sync slot. Built a second time with ThreadSanitizer together with the run loop,
// the message thread, the interface, the hand-off queues, the road, the modulation and
// the locks, which then reports any access the threads do not order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "RoadFixture.h"
#include "platform/runloop/RunLoop.h"
#include "plugin/MMainThread.h"
#include "support/SandboxEnvironment.h"

namespace {

using road_test::Road;

TEST(MainThreadRace, TimersAgainstHostCallsAndTwoAudioThreads) {
  const bool alreadyRunning = MMainThread::IsRunning();
  Road a, b;
  MPluginShared shared;
  for (Road* r : {&a, &b}) {
    r->plugin->m_Logging = false;
    r->plugin->m_Switches.m_SleepOnSilence = 0;
    r->plugin->m_SharedProcessing = &shared;
    ASSERT_GT(r->plugin->GetParameterCount(), 0);
  }
  MMainThread::Acquire();
  const uint64_t passes = MMainThread::GetPassCount();
  std::atomic<bool> stop{false};
  auto audio = [&](Road& r, double rate) {
    std::vector<float> in0(64, 0.1f), in1(64, 0.1f), out0(64), out1(64);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    double phase = 0;
    for (int block = 0; !stop; ++block) {
      r.plugin->SendAutomationToHost(0, block % 2 ? 0.2 : 0.8);
      r.host.ProcessAudio(ins, outs, 64);
      double followed = rate;
      MAudioPlugin::SynchronizePhase(shared, 0, phase, followed, 64);
      phase += 64 * followed;
      phase -= static_cast<int>(phase);
    }
  };
  std::thread audioA(audio, std::ref(a), 1e-4), audioB(audio, std::ref(b), 2e-4);
  std::thread host([&] {
    for (int round = 0; !stop; ++round) {
      {
        MMainLockGuard main;
        a.host.SendAutomation(0, round % 3 * 0.25);
        b.host.SendAutomation(0, round % 5 * 0.2);
        if (round % 50 == 0) {
          a.plugin->m_Latency = round % 100 ? 16 : 32;
          MOnNotifyParams change{nullptr, a.plugin, 0};
          a.plugin->OnLatencyChangeHandler(change);
        }
        if (round % 20 == 0) b.host.FinishAllAutomation();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The threads race for at least 0.7 s, and on until a tick has reported a latency change
  // and its pass has ended: a loaded machine or the race detector may hold the message
  // thread back for most of that time.
  const auto start = std::chrono::steady_clock::now();
  const auto giveUp = start + std::chrono::seconds(30);
  const auto reported = [&] { return std::atomic_ref<int>(a.host.m_ReportedLatency).load() > 0; };
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(700) ||
         ((!reported() || MMainThread::GetPassCount() == passes) && std::chrono::steady_clock::now() < giveUp))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  audioA.join();
  audioB.join();
  host.join();
  EXPECT_GT(MMainThread::GetPassCount(), passes);
  MMainThread::Release();
  EXPECT_EQ(MMainThread::IsRunning(), alreadyRunning);
  // The timers ran: the latency change reached the host face.
  EXPECT_GT(a.host.m_ReportedLatency, 0);
  for (Road* r : {&a, &b}) r->plugin->m_SharedProcessing = &r->plugin->m_Shared;
}

// A test's manual loop installed as the main loop, as the editor tests install one: the
// message thread passes it while a host thread adds and removes timers, which read the
// loop's clock that the passes move.
TEST(MainThreadRace, AManualMainLoopTakesTimersFromAHostThreadWhileTheMessageThreadPassesIt) {
  ASSERT_FALSE(MMainThread::IsRunning()) << "the message thread would pass the loop it started with";
  runloop::RunLoopManual loop;
  runloop::RunLoop* previous = runloop::SetMainLoop(&loop);
  MMainThread::Acquire();
  std::atomic<int> ticks{0};
  const runloop::TimerCallback tick = [](void* count) { static_cast<std::atomic<int>*>(count)->fetch_add(1); };
  for (int i = 0; i < 200; ++i) loop.RemoveTimer(loop.AddTimer(5, tick, &ticks));
  const int kept = loop.AddTimer(5, tick, &ticks);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ticks.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(loop.RemoveTimer(kept));
  MMainThread::Release();
  runloop::SetMainLoop(previous);
  EXPECT_GT(ticks.load(), 0);
}

}  // namespace
