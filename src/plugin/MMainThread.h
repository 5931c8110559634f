#pragma once
// The library's main thread on Linux, where a host gives a plug-in no run loop of its own:
// one message thread for the whole library, started when the first host-facing instance
// is made and joined when the last one goes, so nothing runs after the library is
// unloaded. Each pass of the thread waits for the main loop (runloop::MainLoop: the
// MTimer timers, and the post signal that every entry added to the main-thread event queue
// from another thread raises: runloop::MainPostSignal) with no lock held, then, holding
// the main lock, runs what is due and drains the main-thread event queue
// (MEventProcessor::Global). So a post runs within a millisecond or so, while the timers
// keep their periods. A pass comes at least every 10 ms; entries the thread posts itself
// during a pass wait for the next one.
//
// The main lock: one per library. Every pass of the message thread holds it, and so does
// every adapter entry that runs on the host's main thread (see the adapters' headers) and
// every teardown of an instance, whichever thread it comes from, so main-thread code of an
// instance never runs on two threads at once and no pass runs inside a teardown. It is recursive, so
// a host that calls back into the plug-in from inside one of its callbacks is let in. The
// audio thread never takes it. The message thread only tries it (it never waits on it),
// so a thread that holds it may join the message thread.
#include <cstdint>

#include "kernel/MLock.h"
#include "platform/spinlock/AudioThreadGuard.h"

// The library's main lock.
MLock& MGetMainLock();

// Holds the main lock for one scope (waiting). The lock is not fair, so a host's calls and
// the message thread's passes take turns: a host entry that finds the message thread
// waiting lets its pass in first, and the message thread lets waiting host entries in
// before its next pass (both for a bounded time), so neither keeps the other out while it
// calls again and again.
// Where the audio-thread guard is built into the caller's code, each entry counts as a
// blocking wait.
class MMainLockGuard {
 public:
  MMainLockGuard() {
    GLARVEX_NOTE_BLOCKING_WAIT();
    Take();
  }
  ~MMainLockGuard() { MGetMainLock().Exit(1); }
  MMainLockGuard(const MMainLockGuard&) = delete;
  MMainLockGuard& operator=(const MMainLockGuard&) = delete;

 private:
  static void Take();
};

// Lets go of every hold the calling thread has on the main lock for its scope and takes them
// all back at its end, waiting: what a modal loop does while it waits for events, so that the
// host's calls and the message thread's passes are answered meanwhile. Nothing for a thread
// that holds none. The caller expects the main-thread state to have changed when it has the
// lock again.
class MMainLockRelease {
 public:
  MMainLockRelease();
  ~MMainLockRelease();
  MMainLockRelease(const MMainLockRelease&) = delete;
  MMainLockRelease& operator=(const MMainLockRelease&) = delete;

 private:
  int m_Held = 0;
};

namespace MMainThread {
// [any-thread] One more user; the first starts the thread. Throws what starting a thread
// throws (std::system_error when the system has no thread left), counting no user then:
// a later Acquire tries to start it again.
void Acquire();
// Test hook: the next count starts of the thread fail as when the system has no thread
// left; 0 lets every start through again.
void FailNextStarts(int count);
// [any-thread] One user less; the last stops the thread and joins it (a call from the
// message thread itself lets it end on its own).
void Release();
int GetUserCount();
bool IsRunning();
// [any-thread] Whether a message thread runs: from Acquire's start of it until its last pass
// is over, also while the last Release waits for it. Takes no lock.
bool IsAlive();
// [any-thread] True on the message thread.
bool IsMessageThread();
// The number of passes so far (tests wait on it).
uint64_t GetPassCount();
// [audio-thread, offline only] Wakes the message thread and waits until its passes have run
// everything queued for the main thread (MEventProcessor::Global), what those runs queued
// in turn included, so that an offline block hears at once what the changes before it set off
// there (a grid analysis, the rooms of a feature switched on). Offline rendering has no
// deadline to keep; a real-time block never calls it. Returns at once where no pass can come
// meanwhile: on the message thread, on a thread holding the main lock, or with no message
// thread running. The wait never depends on the host: while it lasts, no thread holding the
// main lock calls the host (HostCall holds the call back), and a host call that was under
// way when it began (a host that serialises its calls may hold it until this block ends) is
// given 10 ms to return, else the block goes on without the queue's work. A queue that 64
// passes leave busy (a post on every pass) is left to later passes. True when the queue was
// found idle.
bool AwaitQueueRun();
// [any-thread] Whether an offline block waits in AwaitQueueRun now, or (with running) runs
// at all.
bool IsOfflineBlockWaiting();
bool IsOfflineBlockRunning();

// [audio-thread, lock-free] Marks an offline block from its start to its end (inactive where
// the block is not offline). A host that serialises its calls to the plug-in holds its mutex
// over the whole process call, so a host call the main lock's holder started meanwhile would
// wait until the block ended, and the block's AwaitQueueRun for that holder: host calls are
// held back for the whole block, not only while it waits, and are made between blocks.
class OfflineBlockScope {
 public:
  explicit OfflineBlockScope(bool offline);
  ~OfflineBlockScope();
  OfflineBlockScope(const OfflineBlockScope&) = delete;
  OfflineBlockScope& operator=(const OfflineBlockScope&) = delete;

 private:
  bool m_Counted;
};

// A call into the host made by a thread that holds the main lock (the message thread's
// reports, gestures and latency news; a host entry that calls back). Made on the stack
// around the call: IsHeld says that an offline block runs or waits for the message thread,
// and the caller keeps the call for later instead of making it (a host that holds one mutex around
// its process call and its callback handler would keep it waiting until that block ended,
// which waits for this thread). A call made without the main lock is never held.
class HostCall {
 public:
  HostCall();
  ~HostCall();
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;
  bool IsHeld() const { return m_Held; }

 private:
  bool m_Counted = false;
  bool m_Held = false;
};
}  // namespace MMainThread
