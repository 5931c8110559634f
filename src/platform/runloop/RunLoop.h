#pragma once
// The run loop of a thread that has no system loop of its own: repeating timers and file
// descriptors waited for with poll, the earliest timer armed on one timerfd, and an
// eventfd that wakes a waiting pass when the timer table changes.
//
// A timer's first tick comes one period after AddTimer; then it repeats at its period
// (a tick that came late moves the next one to a full period after it, so a stalled loop
// never bursts). A pass (RunOnce) waits for the first due timer or ready descriptor, then
// runs every timer due at that moment and every ready descriptor's callback.
//
// RunLoopManual is the same loop on a virtual clock, for tests: a pass never sleeps, it
// moves the clock to the next due timer (or by the wait it was given, whichever comes
// first) and runs what is due there.
//
// Threads: AddTimer, RemoveTimer, AddFd, RemoveFd and Wake may come from any thread; the
// passes from one thread at a time. Callbacks run on the pass's thread with no lock of the
// loop held. RemoveTimer returns only once the removed timer's callback is not running on
// another thread, so its context may go away afterwards; called from inside that callback
// it returns at once. A pass may be split in two (Wait, then Dispatch) by a caller that
// must hold a lock of its own while callbacks run but not while waiting.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace runloop {

using TimerCallback = void (*)(void* context);
using FdCallback = void (*)(void* context, int fd, short revents);

class RunLoop {
 public:
  RunLoop();
  virtual ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // [any-thread] True for the real main loop once it went with the statics of an ending
  // process (or of an unloaded library): its timers went with it, and objects still alive
  // then, such as modules the host never released, have nothing left to remove. Any other
  // loop lives as long as its owner keeps it.
  static bool HasEnded(const RunLoop* loop);

  // Adds a repeating timer (a period below 1 ms counts as 1); its id, never 0.
  int AddTimer(int periodMs, TimerCallback callback, void* context);
  // False for an unknown id. See the threads note above.
  bool RemoveTimer(int id);
  // Watches fd for events (poll's flags); one callback per descriptor.
  bool AddFd(int fd, short events, FdCallback callback, void* context);
  bool RemoveFd(int fd);
  // Ends the current or the next wait early.
  void Wake();

  // Waits up to timeoutMs (-1: until something is due) for a due timer or a ready descriptor;
  // true when there is something to dispatch.
  bool Wait(int timeoutMs);
  // Runs what is due now; the number of callbacks run.
  int Dispatch();
  // Wait, then Dispatch.
  int RunOnce(int timeoutMs) {
    Wait(timeoutMs);
    return Dispatch();
  }
  // Passes until done() answers true (asked before each pass) or capMs of the loop's clock
  // went by; true when done.
  bool RunUntil(const std::function<bool()>& done, int capMs);

  // The loop's clock in milliseconds (monotonic).
  virtual int64_t NowMs() const;
  int GetTimerCount() const;

 protected:
  // The wait itself: poll on the wake and timer descriptors and the watched ones.
  virtual bool WaitFor(int timeoutMs);
  // Milliseconds until the earliest timer is due (0 when overdue), -1 without timers.
  int64_t MsToNextTimer() const;

 private:
  struct Timer {
    int m_Id;
    int m_Period;
    int64_t m_Due;
    TimerCallback m_Callback;
    void* m_Context;
  };
  struct Watch {
    int m_Fd;
    short m_Events;
    FdCallback m_Callback;
    void* m_Context;
    short m_Ready;
  };
  void ArmTimerFd();

  mutable std::mutex m_Mutex;
  std::condition_variable m_Finished;
  std::vector<Timer> m_Timers;
  std::vector<Watch> m_Watches;
  int m_NextId = 1;
  // The timer whose callback runs now, and the thread running it.
  int m_Running = 0;
  std::thread::id m_RunningThread;
  int m_WakeFd = -1;
  int m_TimerFd = -1;
};

// The loop on a virtual clock that starts at 0. The clock is atomic: the passes move it
// while AddTimer reads it on any thread.
class RunLoopManual : public RunLoop {
 public:
  int64_t NowMs() const override { return m_Clock.load(std::memory_order_relaxed); }
  // Moves the clock by ms without running anything.
  void Advance(int64_t ms) { m_Clock.fetch_add(ms, std::memory_order_relaxed); }
  // Passes until the clock has moved by ms, running every timer due on the way in order.
  void RunFor(int64_t ms);

 protected:
  bool WaitFor(int timeoutMs) override;

 private:
  std::atomic<int64_t> m_Clock{0};
};

// The loop the process's main-thread timers go on: the one installed with SetMainLoop,
// else the real one, DefaultMainLoop.
RunLoop& MainLoop();
// The real main loop, made on first use and gone with the library's statics.
RunLoop& DefaultMainLoop();
// Installs loop as the main loop (null: back to the real one); the previous one.
RunLoop* SetMainLoop(RunLoop* loop);

}  // namespace runloop
