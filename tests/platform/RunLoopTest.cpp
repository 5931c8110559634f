// The run loop on its virtual clock (order and timing of ticks, restart, removal) and on the
// real clock (timerfd and descriptors), and MTimer on top of it.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gui/core/MTimer.h"
#include "platform/runloop/RunLoop.h"

namespace {

using runloop::RunLoop;
using runloop::RunLoopManual;

// Collects what the timers did. The loop is kept so that each line can carry the loop's own time,
// as in "a@100".
struct Log {
  RunLoop* loop;
  std::vector<std::string> lines;
};

// One named timer target. The loop is given its address as the user pointer, so a Tick and its Log
// must live as long as the timer can run.
struct Tick {
  Log* log;
  const char* name;
  static void Run(void* self) {
    Tick& t = *static_cast<Tick*>(self);
    t.log->lines.push_back(std::string(t.name) + "@" + std::to_string(t.log->loop->NowMs()));
  }
};

TEST(RunLoopManual, TimersRepeatInOrderOfTheirDueTimes) {
  RunLoopManual loop;
  Log log{&loop, {}};
  Tick a{&log, "a"}, b{&log, "b"};
  loop.AddTimer(100, &Tick::Run, &a);
  // Advance moves the clock without running anything. Timer b is therefore added at 30 and falls
  // due at 80, 130, 180 and 230, between the ticks of a at 100 and 200. The tick due exactly at
  // the end of RunFor still runs.
  loop.Advance(30);
  loop.AddTimer(50, &Tick::Run, &b);
  loop.RunFor(200);  // to 230
  EXPECT_EQ(log.lines, (std::vector<std::string>{"b@80", "a@100", "b@130", "b@180", "a@200", "b@230"}));
}

TEST(RunLoopManual, RemovedTimerNeverRunsAgainAndUnknownIdsAreRefused) {
  RunLoopManual loop;
  Log log{&loop, {}};
  Tick a{&log, "a"};
  const int id = loop.AddTimer(10, &Tick::Run, &a);
  loop.RunFor(25);
  EXPECT_TRUE(loop.RemoveTimer(id));
  EXPECT_FALSE(loop.RemoveTimer(id));
  EXPECT_FALSE(loop.RemoveTimer(12345));
  loop.RunFor(100);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a@10", "a@20"}));
  EXPECT_EQ(loop.GetTimerCount(), 0);
}

TEST(RunLoopManual, ALateLoopRunsATimerOncePerPassAndKeepsItsPeriodAfter) {
  RunLoopManual loop;
  Log log{&loop, {}};
  Tick a{&log, "a"};
  loop.AddTimer(10, &Tick::Run, &a);
  loop.Advance(95);  // nine ticks missed
  // One pass runs the timer once, at 95, and drops the other missed ticks. The period then counts
  // from this late run, so the next tick is at 105 and not at 100.
  loop.RunOnce(0);
  loop.RunFor(20);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a@95", "a@105", "a@115"}));
}

// A timer that removes itself (and adds another) from inside its own callback.
struct SelfRemoving {
  RunLoop* loop;
  int id = 0;
  int runs = 0;
  static void Run(void* self) {
    SelfRemoving& s = *static_cast<SelfRemoving*>(self);
    ++s.runs;
    // A removal from another thread waits for the running callback. Here the callback itself is
    // the caller, so waiting would never end, and the call has to return at once.
    EXPECT_TRUE(s.loop->RemoveTimer(s.id));
  }
};

TEST(RunLoopManual, ACallbackMayRemoveItsOwnTimer) {
  RunLoopManual loop;
  SelfRemoving s{&loop};
  s.id = loop.AddTimer(5, &SelfRemoving::Run, &s);
  loop.RunFor(50);
  EXPECT_EQ(s.runs, 1);
}

TEST(RunLoopManual, RunUntilStopsWhenDoneOrAtTheCap) {
  RunLoopManual loop;
  Log log{&loop, {}};
  Tick a{&log, "a"};
  loop.AddTimer(10, &Tick::Run, &a);
  // The loop stops at the third tick, at 30 ms, and does not run on to the cap. The cap counts
  // from the time of the call, so the next run ends at 30 + 25 = 55.
  EXPECT_TRUE(loop.RunUntil([&] { return log.lines.size() == 3; }, 1000));
  EXPECT_EQ(loop.NowMs(), 30);
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 25));
  EXPECT_EQ(loop.NowMs(), 55);
}

struct Counter {
  std::atomic<int> count{0};
  static void Run(void* self) { ++static_cast<Counter*>(self)->count; }
};

TEST(RunLoop, RealTimersFireThroughTheTimerDescriptor) {
  RunLoop loop;
  Counter c;
  const int64_t start = loop.NowMs();
  loop.AddTimer(20, &Counter::Run, &c);
  // The cap only bounds a run in which the timer fails; three periods normally take about 60 ms.
  ASSERT_TRUE(loop.RunUntil([&] { return c.count >= 3; }, 5000));
  // Three periods at least; nothing fires early.
  EXPECT_GE(loop.NowMs() - start, 60);
}

struct FdReader {
  int reads = 0;
  static void Run(void* self, int fd, short) {
    char byte;
    // Taking the byte out matters: a pipe that stays readable would wake each following pass
    // again.
    if (read(fd, &byte, 1) == 1) ++static_cast<FdReader*>(self)->reads;
  }
};

TEST(RunLoop, ADescriptorWakesAWaitingPass) {
  RunLoop loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FdReader reader;
  ASSERT_TRUE(loop.AddFd(fds[0], POLLIN, &FdReader::Run, &reader));
  // A descriptor can be registered only once, so the second AddFd is refused.
  EXPECT_FALSE(loop.AddFd(fds[0], POLLIN, &FdReader::Run, &reader));
  std::thread writer([&] {
    // The delay lets the loop reach its wait first, so that the byte has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
  });
  EXPECT_TRUE(loop.RunUntil([&] { return reader.reads == 1; }, 5000));
  writer.join();
  // The descriptor leaves the loop before it is closed, so the loop never polls a closed or reused
  // number.
  EXPECT_TRUE(loop.RemoveFd(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

// RemoveTimer from another thread waits for a callback that is running.
struct Slow {
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  static void Run(void* self) {
    Slow& s = *static_cast<Slow*>(self);
    s.inside = true;
    // Keeps the callback running long enough for RemoveTimer to be called in the middle of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.finished = true;
  }
};

TEST(RunLoop, RemovingATimerWaitsForItsRunningCallback) {
  RunLoop loop;
  Slow slow;
  const int id = loop.AddTimer(1, &Slow::Run, &slow);
  // The flag stays set once the callback has begun, so this loop ends by itself and the thread can
  // be joined.
  std::thread runner([&] { loop.RunUntil([&] { return slow.inside.load(); }, 5000); });
  while (!slow.inside) std::this_thread::yield();
  EXPECT_TRUE(loop.RemoveTimer(id));
  // The flag is set after the sleep, so it is true here only if RemoveTimer waited.
  EXPECT_TRUE(slow.finished);
  runner.join();
}

class CountingTimer : public MTimer {
 public:
  std::vector<int64_t> ticks;
  void OnTimer() override { ticks.push_back(runloop::MainLoop().NowMs()); }
  // Stopping here, and not only in the base class, keeps a tick from arriving when ticks and this
  // OnTimer are already gone.
  ~CountingTimer() override { Stop(); }
};

TEST(MTimer, TicksAfterOnePeriodRestartsOnStartAndLeavesTheLoopOnDestruction) {
  RunLoopManual loop;
  RunLoop* previous = runloop::SetMainLoop(&loop);
  {
    // The inner scope destroys the timer while the manual loop is still the main loop, so the
    // timer count can be checked before the previous loop returns.
    CountingTimer timer;
    EXPECT_FALSE(timer.IsRunning());
    timer.Start(100);
    EXPECT_EQ(timer.GetPeriod(), 100);
    loop.RunFor(250);
    EXPECT_EQ(timer.ticks, (std::vector<int64_t>{100, 200}));
    // A second Start restarts: the next tick is one new period later.
    timer.Start(40);
    // The restart at 250 gives ticks at 290 and 330; the old timer's tick at 300 must not appear.
    loop.RunFor(90);  // 250 -> 340
    EXPECT_EQ(timer.ticks, (std::vector<int64_t>{100, 200, 290, 330}));
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    loop.RunFor(200);
    EXPECT_EQ(timer.ticks.size(), 4u);
    timer.Start(0);  // below 1 ms counts as 1
    EXPECT_EQ(timer.GetPeriod(), 1);
    // Starting again replaces the loop's timer and does not add another.
    EXPECT_EQ(loop.GetTimerCount(), 1);
  }
  EXPECT_EQ(loop.GetTimerCount(), 0);
  runloop::SetMainLoop(previous);
}

}  // namespace
