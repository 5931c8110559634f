#include "kernel/MEvent.h"

#include "platform/runloop/PostSignal.h"

// ---- MEventTarget ------------------------------------------------------------------------

MEventTarget::~MEventTarget() {
  Clear();
  m_Events.Clear(1, 1);
}

void MEventTarget::RegisterEvent(MEventBase& event) {
  MEventSynchronizer synchronizer;
  for (int i = 0; i < m_Events.GetCount(); ++i)
    if (m_Events[i] == &event) return;
  m_Events.Add(&event);
}

void MEventTarget::UnRegisterEvent(MEventBase& event) {
  MEventSynchronizer synchronizer;
  for (int i = 0; i < m_Events.GetCount(); ++i) {
    if (m_Events[i] == &event) {
      m_Events.Delete(i, 0, 1);
      return;
    }
  }
}

void MEventTarget::Clear() {
  if (m_Events.GetCount() == 0) return;
  MEventSynchronizer synchronizer;
  while (m_Events.GetCount() > 0) {
    MEventBase* event = m_Events[0];
    event->Delete(this);
    // An event that held no handler of ours would never let go by itself.
    if (m_Events.GetCount() > 0 && m_Events[0] == event) m_Events.Delete(0, 0, 1);
  }
}

// ---- MEventBase --------------------------------------------------------------------------

bool MEventBase::IsRunningElsewhere(const MEventBase* event) {
  const MStaticList<MPrivate::MDrainRun, 4>& runs = MPrivate::CurrentDrainRuns();
  const uint32_t self = PlatformCurrentThreadPort();
  for (int i = 0; i < runs.GetCount(); ++i)
    if (runs[i].m_Event == event && runs[i].m_Thread != self) return true;
  return false;
}

// ---- Runs of this thread -----------------------------------------------------------------

namespace MPrivate {
MEventRun*& CurrentEventRuns() {
  static thread_local MEventRun* runs = nullptr;
  return runs;
}

void NoteHandlerRemoved(const MEventBase* event, int index) {
  for (MEventRun* run = CurrentEventRuns(); run; run = run->m_Outer) {
    if (run->m_Event != event) continue;
    if (index < run->m_Count) --run->m_Count;
    if (index <= run->m_Index) --run->m_Index;
  }
}

void NoteEventDestroyed(const MEventBase* event) {
  for (MEventRun* run = CurrentEventRuns(); run; run = run->m_Outer) {
    if (run->m_Event == event) run->m_Destroyed = true;
  }
}
}  // namespace MPrivate

// ---- MEventProcessor ---------------------------------------------------------------------

namespace MPrivate {
MStaticList<MDrainRun, 4>& CurrentDrainRuns() {
  static MStaticList<MDrainRun, 4> runs;
  return runs;
}
}  // namespace MPrivate

MEventProcessor MEventProcessor::Global;

MEventProcessor::~MEventProcessor() {
  MEventSynchronizer synchronizer;
  while (m_Queue.GetCount() > 0) {
    MEventBase* event = m_Queue[0];
    event->RemovePendingEvents();
    // An event that last deferred itself elsewhere leaves its entry here.
    if (m_Queue.GetCount() > 0 && m_Queue[0] == event) m_Queue.Delete(0, 0, 0);
  }
}

void MEventProcessor::ExecuteEvent(MEventBase& event) {
  {
    MEventSynchronizer synchronizer;
    m_Queue.Add(&event);
  }
  // The main thread waits on this signal besides its timers, so the entry runs within a
  // millisecond rather than at its next tick.
  if (this == &Global) runloop::MainPostSignal().Raise();
}

int MEventProcessor::GetCount() const {
  MEventSynchronizer synchronizer;
  return m_Queue.GetCount();
}

void MEventProcessor::UnRegisterEvent(MEventBase& event) {
  MEventSynchronizer synchronizer;
  for (int i = 0; i < m_Queue.GetCount();) {
    if (m_Queue[i] == &event) m_Queue.Delete(i, 0, 0);
    else ++i;
  }
}

void MEventProcessor::DropSurplusEntry(MEventBase& event, int pending) {
  MEventSynchronizer synchronizer;
  int entries = 0, first = -1;
  for (int i = 0; i < m_Queue.GetCount(); ++i) {
    if (m_Queue[i] != &event) continue;
    if (first < 0) first = i;
    ++entries;
  }
  if (entries > pending) m_Queue.Delete(first, 0, 0);
}

void MEventProcessor::ExecuteEvents() {
  int rounds;
  {
    MEventSynchronizer synchronizer;
    rounds = m_Queue.GetCount();
  }
  const uint32_t self = PlatformCurrentThreadPort();
  for (int round = 0; round < rounds; ++round) {
    MEventBase* event;
    {
      MEventSynchronizer synchronizer;
      if (m_Queue.GetCount() == 0) break;
      event = m_Queue[0];
      m_Queue.Delete(0, 0, 0);
      // A destructor on another thread now waits until this run is over.
      MPrivate::CurrentDrainRuns().Add(MPrivate::MDrainRun{event, self});
    }
    event->ExecutePendingEvent();
    {
      MEventSynchronizer synchronizer;
      MStaticList<MPrivate::MDrainRun, 4>& runs = MPrivate::CurrentDrainRuns();
      for (int i = runs.GetCount() - 1; i >= 0; --i) {
        if (runs[i].m_Event == event && runs[i].m_Thread == self) {
          runs.Delete(i, 0, 1);
          break;
        }
      }
    }
  }
}
