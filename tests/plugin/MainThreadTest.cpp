// The host interface's timer on a run loop with a virtual clock: idle gestures close by
// themselves, and latency changes the processing road marked are reported from the timer
// (and tried again at the next tick when they cannot be carried out yet), with no host
// call in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "RoadFixture.h"
#include "UndoFixture.h"
#include "gui/core/MTimer.h"
#include "kernel/MGlobals.h"
#include "plugin/MMainThread.h"
#include "platform/runloop/RunLoop.h"

namespace {

// Installs a virtual-clock loop as the main loop; the absolute clock follows it.
class ManualMainLoop {
 public:
  ManualMainLoop() {
    s_Loop = &m_Loop;
    m_Previous = runloop::SetMainLoop(&m_Loop);
  }
  ~ManualMainLoop() {
    runloop::SetMainLoop(m_Previous);
    PlatformSetAbsoluteTimeSource(nullptr);
    s_Loop = nullptr;
  }
  // Makes the absolute clock read the loop's (after a fixture set its own).
  void FollowWithAbsoluteClock() { PlatformSetAbsoluteTimeSource(&Now); }
  runloop::RunLoopManual& operator*() { return m_Loop; }
  runloop::RunLoopManual* operator->() { return &m_Loop; }

 private:
  static CFAbsoluteTime Now() { return 1000.0 + s_Loop->NowMs() / 1000.0; }
  static inline runloop::RunLoopManual* s_Loop = nullptr;
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
};

TEST(InterfaceTimer, AGestureOpenedByAnEditClosesAfterASecondIdle) {
  ManualMainLoop loop;
  undotest::HostedUndoPlugin hosted;  // its timer goes on the virtual loop
  loop.FollowWithAbsoluteClock();
  loop->RunFor(100);
  hosted.Edit(0, 0.5);  // at the tick of 100 ms
  EXPECT_EQ(hosted.host.m_Calls, (std::vector<std::string>{"Start 0", "Perform 0 0.500000"}));
  EXPECT_EQ(hosted.host.GetOpenGestureCount(), 1);
  // The tick at 1100 finds the gesture exactly 1000 ms old: it stays open.
  loop->RunFor(1000);
  EXPECT_EQ(hosted.host.GetOpenGestureCount(), 1);
  loop->RunFor(99);
  EXPECT_EQ(hosted.host.GetOpenGestureCount(), 1);
  // The tick at 1200 closes it, with no call from outside.
  loop->RunFor(1);
  EXPECT_EQ(hosted.host.GetOpenGestureCount(), 0);
  EXPECT_EQ(hosted.host.m_Calls.back(), "Finish 0");
}

// Refuses the compensation's rebuild a given number of times.
class Stubborn : public road_test::PassThrough {
 public:
  bool UpdateLatencyCompensation() override {
    ++m_Asked;
    if (m_Refusals > 0) {
      --m_Refusals;
      return false;
    }
    return true;
  }
  int m_Refusals = 0;
  int m_Asked = 0;
};

struct LatencyHost : road_test::Host {
  void ReportLatency(int samples) override {
    road_test::Host::ReportLatency(samples);
    m_Reports.push_back(samples);
  }
  std::vector<int> m_Reports;
};

TEST(InterfaceTimer, TheRoadMarksALatencyChangeAndTheTimerReportsIt) {
  for (int refusals : {0, 1}) {
    SCOPED_TRACE(refusals);
    ManualMainLoop loop;
    LatencyHost host;
    Stubborn* plugin = new Stubborn();  // owned by the host face
    host.SetPlugin(*plugin, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(2, 2);
    host.Setup(false);
    plugin->m_Logging = false;
    host.m_Reports.clear();
    loop->RunFor(250);  // the set-up's own request settles
    host.m_Reports.clear();

    plugin->m_Latency = 48;
    plugin->m_Refusals = refusals;
    plugin->m_Asked = 0;
    MOnNotifyParams change{nullptr, plugin, 0};
    plugin->OnLatencyChangeHandler(change);
    std::vector<float> in0(64, 0.1f), in1(64, 0.1f), out0(64), out1(64);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    host.ProcessAudio(ins, outs, 64);
    EXPECT_TRUE(plugin->m_LatencyReportDue.load()) << "the road only marks";
    EXPECT_EQ(plugin->m_Asked, 0);
    EXPECT_TRUE(host.m_Reports.empty());
    // No host call from here on: the next tick (at 300) reports, or the one after it.
    loop->RunFor(50);
    EXPECT_EQ(plugin->m_Asked, 1);
    EXPECT_EQ(host.m_Reports.empty(), refusals > 0);
    loop->RunFor(100);
    ASSERT_FALSE(host.m_Reports.empty());
    EXPECT_EQ(host.m_Reports.front(), 48);
    EXPECT_EQ(plugin->m_Asked, 1 + refusals);
    EXPECT_FALSE(plugin->m_LatencyReportDue.load());
    EXPECT_EQ(host.m_ReportedLatency, 48);
  }
}

// ---- The library's message thread on the real clock ------------------------------------------

using Clock = std::chrono::steady_clock;

// What the scheduler reports of one thread: nanoseconds spent on a processor, and waiting,
// ready to run, for one (both 0 where the system keeps no such count).
struct SchedulerTimes {
  long long ran = 0;
  long long waited = 0;
};

SchedulerTimes ReadSchedulerTimes(const std::string& statPath) {
  std::ifstream stat(statPath);
  SchedulerTimes times;
  stat >> times.ran >> times.waited;
  return times;
}

// This thread's times.
SchedulerTimes OwnSchedulerTimes() { return ReadSchedulerTimes("/proc/thread-self/schedstat"); }

// Where a posted event ran, when, and the scheduler's times of the thread it ran on.
class PostedRuns : public MEventTarget {
 public:
  void OnPosted(MOnNotifyParams&) {
    m_Times = OwnSchedulerTimes();
    m_Thread.store(static_cast<long>(gettid()));
    m_OnMessageThread.store(MMainThread::IsMessageThread());
    m_At.store(Clock::now().time_since_epoch().count());
  }
  std::atomic<bool> m_OnMessageThread{false};
  std::atomic<long> m_Thread{0};
  SchedulerTimes m_Times;  // written before m_At, read after it
  std::atomic<Clock::rep> m_At{0};
};

class PeriodTicks : public MTimer {
 public:
  void OnTimer() override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Ticks.push_back(Clock::now());
  }
  std::mutex m_Mutex;
  std::vector<Clock::time_point> m_Ticks;
};

// Posting from another thread while the message thread drains needs the event lock, which
// is taken only while the global state is up (as it always is in a loaded library).
class MessageThread : public testing::Test {
 protected:
  void SetUp() override { MGlobalsInitialized = 1; }
  void TearDown() override { MGlobalsInitialized = 0; }
};

// Posts to the main-thread queue from another thread, a few milliseconds apart so they fall
// anywhere between the passes that come every 10 ms anyway. What is measured for each post
// is how long the message thread went on sleeping after it: the time until the event ran,
// less what the scheduler says the thread spent running or waiting for a processor in
// between (so a loaded machine adds nothing). A post that wakes the loop leaves next to no
// sleep; the passes alone would leave about 5 ms on the median post. A 20 ms timer on the
// same loop meanwhile ticks at its period, never more often.
TEST_F(MessageThread, APostWakesItWhileItsTimersKeepTheirPeriods) {
  MMainThread::Acquire();
  PeriodTicks timer;
  {
    MMainLockGuard main;
    timer.Start(20);
  }
  PostedRuns runs;
  MEvent<MOnNotifyParams> posted;
  posted.Add(&runs, &PostedRuns::OnPosted);
  // Runs the post and waits for it; false if it never ran.
  auto postAndWait = [&](Clock::time_point* sent) {
    runs.m_At.store(0);
    *sent = Clock::now();
    posted.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, &runs, 0});
    while (runs.m_At.load() == 0 && Clock::now() - *sent < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    return runs.m_At.load() != 0;
  };
  std::vector<double> asleep;
  std::thread poster([&] {
    Clock::time_point sent;
    ASSERT_TRUE(postAndWait(&sent)) << "a first post to learn the message thread";
    const std::string statPath = "/proc/self/task/" + std::to_string(runs.m_Thread.load()) + "/schedstat";
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(3000 + 397 * (i % 11)));
      const SchedulerTimes before = ReadSchedulerTimes(statPath);
      if (!postAndWait(&sent)) {
        asleep.push_back(10000.0);
        continue;
      }
      const Clock::time_point ran{Clock::duration(runs.m_At.load())};
      const double busyMs = 1e-6 * static_cast<double>((runs.m_Times.ran - before.ran) + (runs.m_Times.waited - before.waited));
      asleep.push_back(std::chrono::duration<double, std::milli>(ran - sent).count() - busyMs);
      EXPECT_TRUE(runs.m_OnMessageThread.load()) << i;
    }
  });
  poster.join();
  {
    MMainLockGuard main;
    timer.Stop();
  }
  MMainThread::Release();
  std::sort(asleep.begin(), asleep.end());
  ASSERT_EQ(asleep.size(), 100u);
  EXPECT_LT(asleep[49], 3.0) << "median ms the message thread slept on after a post; longest " << asleep.back();
  std::lock_guard<std::mutex> lock(timer.m_Mutex);
  // The ticks keep to their schedule: one per period over the span, give or take the one a
  // late pass moved (never one for each wake-up), and a late tick never brings the next
  // one closer, so a loaded machine only makes them fewer. Posts come more often than
  // the period: a timer that each wake-up set back would never tick.
  ASSERT_GE(timer.m_Ticks.size(), 3u) << "the timer ticked while the posts woke the loop";
  const double span = std::chrono::duration<double, std::milli>(timer.m_Ticks.back() - timer.m_Ticks.front()).count();
  const double periods = static_cast<double>(timer.m_Ticks.size() - 1);
  EXPECT_LE(periods, span / 20.0 + 1.0);
}

// Events that take a millisecond each, posted from another thread so that the message
// thread always has a pass to run.
struct BusyQueue : MEventTarget {
  void OnPosted(MOnNotifyParams&) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
  MEvent<MOnNotifyParams> m_Posted;
};

// A host's main thread that calls without pause, each call holding the main lock for a
// while, and a message thread that always has work: they take turns. A call waits out at
// most the pass under way (or the one whose try it found waiting), and the passes go on
// while the host calls (an unfair lock leaves one side out for seconds). The message thread
// gives way to a waiting host for 20 ms at the most, and a host that sleeps or waits for a
// processor may miss the moment to announce itself: on a loaded machine single calls see
// more passes go by. So the turns are counted over the calls the scheduler did not hold off
// for the courtesy's length: nine in ten of them wait out one pass or none. Taking turns
// gives that for nearly all; a message thread that goes again without looking for a
// waiting host leaves a third to half of the calls waiting out two to five.
TEST_F(MessageThread, AHostThatKeepsCallingAndABusyQueueTakeTurns) {
  MMainThread::Acquire();
  BusyQueue busy;
  busy.m_Posted.Add(&busy, &BusyQueue::OnPosted);
  std::atomic<bool> going{true};
  std::thread poster([&] {
    while (going.load()) {
      if (MEventProcessor::Global.GetCount() < 4) busy.m_Posted.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, &busy, 0});
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  const uint64_t passesBefore = MMainThread::GetPassCount();
  constexpr long long kCourtesyNs = 20'000'000;
  std::vector<uint64_t> waits;
  for (int call = 0; call < 200; ++call) {
    const long long heldOff = OwnSchedulerTimes().waited;
    const uint64_t before = MMainThread::GetPassCount();
    MMainLockGuard main;
    const uint64_t waited = MMainThread::GetPassCount() - before;
    if (OwnSchedulerTimes().waited - heldOff < kCourtesyNs) waits.push_back(waited);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const uint64_t passes = MMainThread::GetPassCount() - passesBefore;
  going = false;
  poster.join();
  while (MEventProcessor::Global.GetCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  MMainThread::Release();
  ASSERT_GE(waits.size(), 100u) << "calls the scheduler did not hold off";
  const auto taken = std::count_if(waits.begin(), waits.end(), [](uint64_t w) { return w <= 1; });
  std::sort(waits.begin(), waits.end());
  EXPECT_GE(10 * taken, 9 * static_cast<long>(waits.size()))
      << "calls that waited out one pass or none, of " << waits.size() << "; longest " << waits.back();
  // Taking turns gives about one pass per call; a loaded machine schedules the message
  // thread less often, while an unfair lock leaves it out altogether.
  EXPECT_GE(passes, 20u) << "passes while the host made 200 calls";
}

}  // namespace
