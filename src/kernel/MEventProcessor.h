#pragma once
// MEventProcessor: the queue of deferred event executions. Any thread defers an event
// (MEvent::Execute, ExecuteOnce, ExecuteOnceNoCheck, in MEvent.h); the GUI thread drains
// the queue with ExecuteEvents, which runs each entry's oldest pending parameter record.
// The system has one queue, MEventProcessor::Global.
//
// Threads: the queue changes only under the global event lock (MEventSynchronizer); no
// handler runs under it. An event being run by the drain is not destroyed under it: its
// destructor on another thread waits until that run has finished.
#include <cstdint>

#include "kernel/MList.h"

class MEventBase;

class MEventProcessor {
 public:
  MEventProcessor() = default;
  MEventProcessor(const MEventProcessor&) = delete;
  MEventProcessor& operator=(const MEventProcessor&) = delete;
  // Frees the queue; runs nothing that is still queued.
  virtual ~MEventProcessor() = default;

  // [any-thread] Appends one entry for the event (an event may stand in the queue several times).
  void ExecuteEvent(MEventBase& event);
  // [main-thread] Runs at most the entries queued when it starts, oldest first; entries
  // added meanwhile wait for the next drain. Handler exceptions stay inside their handler.
  void ExecuteEvents();
  // [any-thread] Removes every entry of the event.
  void UnRegisterEvent(MEventBase& event);

  int GetCount() const;

  // The process-wide queue, drained by the GUI timer.
  static MEventProcessor Global;

 private:
  friend class MEventBase;

  MPointerList<MEventBase, 32> m_Queue;
  // The event whose entry the drain is running, and the draining thread (under the lock).
  MEventBase* m_Running = nullptr;
  uint32_t m_RunningThread = 0;
};
