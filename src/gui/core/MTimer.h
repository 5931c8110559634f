#pragma once
// MTimer: a repeating timer of the main event loop (runloop::MainLoop(): the library's
// message thread runs it, a test may install a loop on a virtual clock). OnTimer is called
// one period after Start, then at every period; nothing calls it while the timer is stopped.
//
// Threads: Start, Stop and OnTimer belong to the main thread (the message thread's passes
// and the adapters' main-thread entries, which exclude each other through the main lock).
// Stop returns only once an OnTimer running on another thread has finished, so a derived
// class whose OnTimer uses its own members stops the timer in its own destructor.
//
// The timer event: handlers registered on m_OnTimer run, in registration order, on every
// tick of a timer that keeps the base OnTimer (or calls it).
#include "kernel/MEvent.h"
#include "platform/runloop/RunLoop.h"

class MTimer {
 public:
  MTimer() = default;
  MTimer(const MTimer&) = delete;
  MTimer& operator=(const MTimer&) = delete;
  // Stops the timer.
  virtual ~MTimer() { Stop(); }

  // [main-thread] Installs the timer on the main loop with a period in milliseconds (below
  // 1 counts as 1); a running timer is restarted with the new period.
  void Start(int milliseconds) {
    Stop();
    m_Period = milliseconds < 1 ? 1 : milliseconds;
    m_Loop = &runloop::MainLoop();
    m_Id = m_Loop->AddTimer(m_Period, &MTimer::Tick, this);
  }
  // [main-thread] Removes the timer; OnTimer is not called any more. The real main loop,
  // once gone at the end of the process, took its timers along.
  void Stop() {
    if (m_Loop && !runloop::RunLoop::HasEnded(m_Loop)) m_Loop->RemoveTimer(m_Id);
    m_Loop = nullptr;
    m_Id = 0;
    m_Period = 0;
  }
  bool IsRunning() const { return m_Period > 0; }
  // 0 while stopped.
  int GetPeriod() const { return m_Period; }

  // [main-thread] One period passed: runs the timer event's handlers at once (an
  // MException of a handler stays inside it).
  virtual void OnTimer() { m_OnTimer.ExecuteImmediately(MOnNotifyParams{}); }

  // The timer event; no handlers at construction.
  MEvent<MOnNotifyParams> m_OnTimer;

 private:
  static void Tick(void* timer) { static_cast<MTimer*>(timer)->OnTimer(); }

  int m_Period = 0;
  int m_Id = 0;
  runloop::RunLoop* m_Loop = nullptr;
};
