#pragma once
// MEventProcessor: the queue of deferred event executions. Any thread defers an event
// (MEvent::Execute, ExecuteOnce, ExecuteOnceNoCheck, in MEvent.h); the main thread drains
// the queue with ExecuteEvents, which runs each entry's oldest pending parameter record. In
// a plug-in the library's message thread (plugin/MMainThread.h) drains it on every pass.
// The system has one queue, MEventProcessor::Global.
//
// Threads: the queue changes only under the global event lock (MEventSynchronizer); no
// handler runs under it. An event being run by the drain is not destroyed under it: its
// destructor on another thread waits until that run has finished. A group of targets about
// to go is closed first (CloseTargets): one pass drops what is queued for them, and the
// closing thread waits until no other thread's drain is inside one of their handlers.
#include <cstdint>

#include "kernel/MList.h"

class MEventBase;
class MEventTarget;

class MEventProcessor {
 public:
  MEventProcessor() = default;
  MEventProcessor(const MEventProcessor&) = delete;
  MEventProcessor& operator=(const MEventProcessor&) = delete;
  // Runs nothing that is still queued: the queued events drop their pending records, so
  // none of them refers to this queue afterwards.
  virtual ~MEventProcessor();

  // [any-thread] Appends one entry for the event (an event may stand in the queue several
  // times). An entry of the global queue raises the main thread's post signal
  // (runloop::MainPostSignal: lock-free, no allocation, no wait), which wakes the message
  // thread for it.
  void ExecuteEvent(MEventBase& event);
  // [main-thread] Runs at most the entries queued when it starts, oldest first; entries
  // added meanwhile wait for the next drain. Handler exceptions stay inside their handler.
  void ExecuteEvents();
  // [any-thread] Removes every entry of the event.
  void UnRegisterEvent(MEventBase& event);
  // [any-thread] Removes the event's first entry when the queue holds more of its entries
  // than it has pending runs (a run executed outside the drain).
  void DropSurplusEntry(MEventBase& event, int pending);
  // [any-thread] Closes the targets to deferred runs for good (see MEvent.h), then, in one
  // pass, drops every entry whose event reaches no open target any more, with its pending
  // records; then waits while another thread's drain is calling a handler of one of them.
  // The drain on the calling thread is not waited for (a handler may close its own tree).
  // For targets about to be destroyed: whatever was queued for them never runs.
  void CloseTargets(MEventTarget* const* targets, int count);

  int GetCount() const;
  // [any-thread] How many more entries the queue takes without growing its storage: the
  // rest of its fixed part, or of the larger block a burst of entries grew it to (it keeps
  // that block), so that adding up to that many allocates nothing.
  int GetRoom() const;
  // [any-thread] Nothing is queued and no drain of any queue is inside an entry's run: what
  // was posted before has run (or was dropped), and so has what those runs posted.
  bool IsIdle() const;

  // The process-wide queue, drained by the main thread (the message thread's passes).
  static MEventProcessor Global;
  // The entries the queue holds inside itself, before it takes a block from the heap.
  static constexpr int kFixedEntries = 32;

 private:

  MPointerList<MEventBase, kFixedEntries> m_Queue;
};

namespace MPrivate {
// The events that drains are running right now, with their threads (under the event lock).
// An event's destructor on another thread waits while its event is listed here.
struct MDrainRun {
  const MEventBase* m_Event;
  uint32_t m_Thread;
  // The target whose handler the run is calling right now; null between handlers.
  const MEventTarget* m_Target;
};
MStaticList<MDrainRun, 4>& CurrentDrainRuns();
}  // namespace MPrivate
