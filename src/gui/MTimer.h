#pragma once
// MTimer: a repeating timer of the main event loop. The loop (or a test, by hand) calls
// OnTimer at the period given to Start; nothing calls it while the timer is stopped.
//
// Threads: Start, Stop and OnTimer belong to the main thread.

class MTimer {
 public:
  MTimer() = default;
  MTimer(const MTimer&) = delete;
  MTimer& operator=(const MTimer&) = delete;
  // Stops the timer.
  virtual ~MTimer() { Stop(); }

  // [main-thread] Installs the timer with a period in milliseconds (below 1 counts as 1);
  // a running timer takes the new period.
  void Start(int milliseconds) { m_Period = milliseconds < 1 ? 1 : milliseconds; }
  // [main-thread] Removes the timer; OnTimer is not called any more.
  void Stop() { m_Period = 0; }
  bool IsRunning() const { return m_Period > 0; }
  // 0 while stopped.
  int GetPeriod() const { return m_Period; }

  // [main-thread] One period passed.
  virtual void OnTimer() {}

 private:
  int m_Period = 0;
};
