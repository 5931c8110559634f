#include "kernel/MEvent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/runloop/PostSignal.h"

// ---- MEventTarget ------------------------------------------------------------------------

static_assert(alignof(MEventBase) >= 8, "the low three bits of an event's address are free");

MEventTarget::~MEventTarget() {
  Clear();
  const uintptr_t first = m_First.load(std::memory_order_relaxed);
  if (first & kBlockBit) std::free(reinterpret_cast<void*>(first & ~kTagBits));
}

void MEventTarget::RegisterEvent(MEventBase& event) {
  MEventSynchronizer synchronizer;
  AddEventHeld(event);
}

void MEventTarget::AddEventHeld(MEventBase& event) {
  const int count = GetEventCount();
  for (int i = 0; i < count; ++i)
    if (GetEventAt(i) == &event) return;
  const uintptr_t address = reinterpret_cast<uintptr_t>(&event);
  if (count == 0) {
    SetFirst(address);
  } else if (count == 1) {
    m_Second.store(address, std::memory_order_relaxed);
  } else if (count == 2) {
    if (KeepThirdInPlace(event)) return;
    auto* block = static_cast<MEventBase**>(std::malloc(kFirstBlockSlots * sizeof(MEventBase*)));
    if (!block) throw std::bad_alloc();
    block[0] = GetEventAt(0);
    block[1] = GetEventAt(1);
    block[2] = &event;
    // The count before the block, so that a count read without the lock is 2 or 3.
    m_Second.store(3, std::memory_order_relaxed);
    SetFirst(reinterpret_cast<uintptr_t>(block) | kBlockBit);
  } else if (m_First.load(std::memory_order_relaxed) & kThirdBit) {
    // From three in place to a block of four.
    auto* block = static_cast<MEventBase**>(std::malloc(static_cast<size_t>(BlockSlots(4)) * sizeof(MEventBase*)));
    if (!block) throw std::bad_alloc();
    for (int i = 0; i < 3; ++i) block[i] = GetEventAt(i);
    block[3] = &event;
    // The count before the block: a count read without the lock is 3 or 4.
    m_Second.store(4, std::memory_order_relaxed);
    SetFirst(reinterpret_cast<uintptr_t>(block) | kBlockBit);
  } else {
    auto* block = reinterpret_cast<MEventBase**>(m_First.load(std::memory_order_relaxed) & ~kTagBits);
    // A full block grows to the next power of two.
    if (count == BlockSlots(count)) {
      const size_t slots = std::bit_ceil(static_cast<uint32_t>(count + 1));
      void* grown = std::realloc(static_cast<void*>(block), slots * sizeof(MEventBase*));
      if (!grown) throw std::bad_alloc();
      block = static_cast<MEventBase**>(grown);
      SetFirst(reinterpret_cast<uintptr_t>(block) | kBlockBit);
    }
    block[count] = &event;
    m_Second.store(static_cast<uintptr_t>(count + 1), std::memory_order_relaxed);
  }
}

bool MEventTarget::KeepThirdInPlace(MEventBase& event) {
  if constexpr (!kThreeInPlace) {
    (void)event;
    return false;
  } else {
    const uintptr_t second = m_Second.load(std::memory_order_relaxed);
    if (SecondOfThree(second) != second || !EventsLieTogether()) return false;
    // Both addresses are multiples of eight (the static_assert above), and never equal.
    const int64_t steps = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&event) - second) / 8;
    if (steps < INT16_MIN || steps > INT16_MAX) return false;
    const uintptr_t packed = second | (static_cast<uintptr_t>(steps) << kDistanceShift);
    if (ThirdOfThree(packed) != reinterpret_cast<uintptr_t>(&event)) return false;
    // The second slot before the bit, so that a count read without the lock is 2 or 3.
    m_Second.store(packed, std::memory_order_relaxed);
    SetFirst((m_First.load(std::memory_order_relaxed) & ~kClosedBit) | kThirdBit);
    return true;
  }
}

void MEventTarget::RemoveEventAt(int index) {
  const int count = GetEventCount();
  const uintptr_t first = m_First.load(std::memory_order_relaxed);
  if (first & kThirdBit) {
    // Back to two in place; the bit goes first, so that a count read without the lock is
    // 2 or 3.
    const uintptr_t kept0 = reinterpret_cast<uintptr_t>(GetEventAt(index == 0 ? 1 : 0));
    const uintptr_t kept1 = reinterpret_cast<uintptr_t>(GetEventAt(index == 2 ? 1 : 2));
    SetFirst(kept0);
    m_Second.store(kept1, std::memory_order_relaxed);
    return;
  }
  if (!(first & kBlockBit)) {
    if (index == 0) SetFirst(m_Second.load(std::memory_order_relaxed));
    m_Second.store(0, std::memory_order_relaxed);
    return;
  }
  auto* block = reinterpret_cast<MEventBase**>(first & ~kTagBits);
  if (count == 3) {
    // Back in place; the count stays in the second slot until the first is an event, so
    // that a count read without the lock is 2 or 3.
    const uintptr_t kept0 = reinterpret_cast<uintptr_t>(block[index == 0 ? 1 : 0]);
    const uintptr_t kept1 = reinterpret_cast<uintptr_t>(block[index == 2 ? 1 : 2]);
    SetFirst(kept0);
    m_Second.store(kept1, std::memory_order_relaxed);
    std::free(static_cast<void*>(block));
    return;
  }
  std::memmove(static_cast<void*>(block + index), static_cast<const void*>(block + index + 1),
               static_cast<size_t>(count - index - 1) * sizeof(MEventBase*));
  // Down to a smaller block's count: it shrinks (a failed shrink keeps the larger block,
  // which the next growth then reallocates anyway).
  if (BlockSlots(count - 1) < BlockSlots(count)) {
    if (void* shrunk = std::realloc(static_cast<void*>(block), static_cast<size_t>(BlockSlots(count - 1)) * sizeof(MEventBase*)))
      SetFirst(reinterpret_cast<uintptr_t>(shrunk) | kBlockBit);
  }
  m_Second.store(static_cast<uintptr_t>(count - 1), std::memory_order_relaxed);
}

void MEventTarget::UnRegisterEvent(MEventBase& event) {
  MEventSynchronizer synchronizer;
  RemoveEventHeld(event);
}

void MEventTarget::RemoveEventHeld(MEventBase& event) {
  const int count = GetEventCount();
  for (int i = 0; i < count; ++i) {
    if (GetEventAt(i) == &event) {
      RemoveEventAt(i);
      return;
    }
  }
}

void MEventTarget::Clear() {
  if ((m_First.load(std::memory_order_acquire) & ~kClosedBit) == 0) return;
  MEventSynchronizer synchronizer;
  while (GetEventCount() > 0) {
    MEventBase* event = GetEventAt(0);
    event->Delete(this);
    // An event that held no handler of ours would never let go by itself.
    if (GetEventCount() > 0 && GetEventAt(0) == event) RemoveEventAt(0);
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

int MEventProcessor::GetRoom() const {
  MEventSynchronizer synchronizer;
  return std::max(m_Queue.GetCapacity(), kFixedEntries) - m_Queue.GetCount();
}

bool MEventProcessor::IsIdle() const {
  MEventSynchronizer synchronizer;
  return m_Queue.GetCount() == 0 && MPrivate::CurrentDrainRuns().GetCount() == 0;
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
    for (int i = 0; i < count; ++i) targets[i]->MarkClosed();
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
