#include "kernel/MEvent.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/runloop/PostSignal.h"

// ---- MEventTarget ------------------------------------------------------------------------

MEventTarget::~MEventTarget() {
  Clear();
  if (m_EventCount > 1) std::free(static_cast<void*>(m_ManyEvents));
}

void MEventTarget::RegisterEvent(MEventBase& event) {
  MEventSynchronizer synchronizer;
  AddEventHeld(event);
}

void MEventTarget::AddEventHeld(MEventBase& event) {
  MEventBase* const* events = GetEvents();
  for (int i = 0; i < m_EventCount; ++i)
    if (events[i] == &event) return;
  if (m_EventCount == 0) {
    m_OneEvent = &event;
  } else if (m_EventCount == 1) {
    auto* block = static_cast<MEventBase**>(std::malloc(kFirstBlockSlots * sizeof(MEventBase*)));
    if (!block) throw std::bad_alloc();
    block[0] = m_OneEvent;
    block[1] = &event;
    m_ManyEvents = block;
  } else {
    // A full block grows to the next power of two.
    if (m_EventCount == BlockSlots(m_EventCount)) {
      const size_t slots = std::bit_ceil(static_cast<uint32_t>(m_EventCount + 1));
      void* grown = std::realloc(static_cast<void*>(m_ManyEvents), slots * sizeof(MEventBase*));
      if (!grown) throw std::bad_alloc();
      m_ManyEvents = static_cast<MEventBase**>(grown);
    }
    m_ManyEvents[m_EventCount] = &event;
  }
  ++m_EventCount;
}

void MEventTarget::RemoveEventAt(int index) {
  if (m_EventCount == 1) {
    m_OneEvent = nullptr;
  } else if (m_EventCount == 2) {
    MEventBase** block = m_ManyEvents;
    m_OneEvent = block[1 - index];
    std::free(static_cast<void*>(block));
  } else {
    std::memmove(static_cast<void*>(m_ManyEvents + index), static_cast<const void*>(m_ManyEvents + index + 1),
                 static_cast<size_t>(m_EventCount - index - 1) * sizeof(MEventBase*));
    // Down to a smaller block's count: it shrinks (a failed shrink keeps the larger block,
    // which the next growth then reallocates anyway).
    if (BlockSlots(m_EventCount - 1) < BlockSlots(m_EventCount)) {
      if (void* shrunk = std::realloc(static_cast<void*>(m_ManyEvents), static_cast<size_t>(m_EventCount - 1) * sizeof(MEventBase*)))
        m_ManyEvents = static_cast<MEventBase**>(shrunk);
    }
  }
  --m_EventCount;
}

void MEventTarget::UnRegisterEvent(MEventBase& event) {
  MEventSynchronizer synchronizer;
  RemoveEventHeld(event);
}

void MEventTarget::RemoveEventHeld(MEventBase& event) {
  MEventBase* const* events = GetEvents();
  for (int i = 0; i < m_EventCount; ++i) {
    if (events[i] == &event) {
      RemoveEventAt(i);
      return;
    }
  }
}

void MEventTarget::Clear() {
  if (m_EventCount == 0) return;
  MEventSynchronizer synchronizer;
  while (m_EventCount > 0) {
    MEventBase* event = GetEvents()[0];
    event->Delete(this);
    // An event that held no handler of ours would never let go by itself.
    if (m_EventCount > 0 && GetEvents()[0] == event) RemoveEventAt(0);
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

namespace {
// This thread's innermost drain run of event, or null (a run outside a drain).
MDrainRun* FindDrainRun(const MEventBase* event) {
  MStaticList<MDrainRun, 4>& runs = CurrentDrainRuns();
  const uint32_t self = PlatformCurrentThreadPort();
  for (int i = runs.GetCount() - 1; i >= 0; --i)
    if (runs[i].m_Event == event && runs[i].m_Thread == self) return &runs[i];
  return nullptr;
}
}  // namespace

bool EnterDeferredHandler(const MEventBase* event, const MEventTarget* target) {
  // The check and the mark under one lock: a closing thread either finds the target marked
  // here and waits, or this run finds it closed.
  MEventSynchronizer synchronizer;
  if (target->IsClosed()) return false;
  if (MDrainRun* run = FindDrainRun(event)) run->m_Target = target;
  return true;
}

void LeaveDeferredHandler(const MEventBase* event) {
  MEventSynchronizer synchronizer;
  if (MDrainRun* run = FindDrainRun(event)) run->m_Target = nullptr;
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

void MEventProcessor::CloseTargets(MEventTarget* const* targets, int count) {
  {
    MEventSynchronizer synchronizer;
    for (int i = 0; i < count; ++i) targets[i]->m_Closed.store(true, std::memory_order_release);
    // One pass for the whole group; an event's entries all go or all stay, so its pending
    // records and its entries keep matching.
    const int n = m_Queue.GetCount();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      MEventBase* event = m_Queue[i];
      if (event->ReachesOpenTarget()) m_Queue[kept++] = event;
      else event->ForgetPendingRecords();
    }
    while (m_Queue.GetCount() > kept) m_Queue.Delete(m_Queue.GetCount() - 1, 0, 0);
  }
  const uint32_t self = PlatformCurrentThreadPort();
  auto callingAnyElsewhere = [&] {
    const MStaticList<MPrivate::MDrainRun, 4>& runs = MPrivate::CurrentDrainRuns();
    for (int r = 0; r < runs.GetCount(); ++r) {
      if (runs[r].m_Thread == self || !runs[r].m_Target) continue;
      for (int i = 0; i < count; ++i)
        if (runs[r].m_Target == targets[i]) return true;
    }
    return false;
  };
  for (int attempt = 0;; ++attempt) {
    {
      MEventSynchronizer synchronizer;
      if (!callingAnyElsewhere()) return;
    }
    if (attempt < 64) PlatformPause();
    else YieldToAnyThread();
  }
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
      MPrivate::CurrentDrainRuns().Add(MPrivate::MDrainRun{event, self, nullptr});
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
