/*
 * Implements the waiting and bookkeeping behind the semaphores and the reader-writer lock.
 * MFastSemaphore settles uncontended calls on its own counter and falls back to the MSemaphore it
 * derives from. MRWLock keeps its readers, owner and waiting writers consistent under a short spin
 * lock, m_StateLock, which is never held across a pause or yield of its waiting loop. Its waiters
 * use PollInStages only as a hint that a retry is worthwhile; access itself is granted in a
 * separate step under the state lock.
 */
#include "kernel/MLock.h"

#include "platform/spinlock/AudioThreadGuard.h"

namespace {
// Waits in escalating stages until ready() or the stages run out: 64 polls back to back,
// 256 after one pause each, 256 after four, then 256 after sixteen (spin) or one yield.
// Returns true as soon as a poll finds ready().
template <class Ready>
bool PollInStages(bool spin, Ready&& ready) {
  for (int i = 0; i < 64; ++i)
    if (ready()) return true;
  for (int i = 0; i < 256; ++i) {
    PlatformPause();
    if (ready()) return true;
  }
  for (int i = 0; i < 256; ++i) {
    for (int p = 0; p < 4; ++p) PlatformPause();
    if (ready()) return true;
  }
  if (spin) {
    for (int i = 0; i < 256; ++i) {
      for (int p = 0; p < 16; ++p) PlatformPause();
      if (ready()) return true;
    }
  } else {
    // No poll follows the yield; the caller's loop makes the next check.
    YieldToAnyThread();
  }
  return false;
}
}  // namespace

// ---- MLock -------------------------------------------------------------------------------

bool MLock::EnterBusy() { return OSSpinLockTry(&m_SpinLock); }

// ---- MSemaphore --------------------------------------------------------------------------

MSemaphore::MSemaphore(int initialCount) {
  // A negative initial count is treated as 0 before the conversion to the system's count type.
  MPCreateSemaphore(65535, initialCount < 0 ? 0 : static_cast<MPSemaphoreCount>(initialCount), &m_Semaphore);
}

MSemaphore::~MSemaphore() {
  if (m_Semaphore) MPDeleteSemaphore(m_Semaphore);
}

bool MSemaphore::Enter(bool wait, int, bool) {
  // Only a waiting entry is reported to the guard; a try returns at once.
  if (wait) GLARVEX_NOTE_BLOCKING_WAIT();
  return MPWaitOnSemaphore(m_Semaphore, wait ? kDurationForever : kDurationImmediate) == noErr;
}

void MSemaphore::Exit(int) { MPSignalSemaphore(m_Semaphore); }

bool MFastSemaphore::Enter(bool wait, int mode, bool spin) {
  // fetch_sub returns the old value: 1 means a free unit was taken, while 0 or less sends the
  // caller to the system semaphore and leaves the counter negative.
  if (m_Counter.fetch_sub(1, std::memory_order_acq_rel) > 0) {
    // Reported even though a unit was free, so a waiting call is noted whether or not it would
    // have blocked. The other path reports inside MSemaphore::Enter.
    if (wait) GLARVEX_NOTE_BLOCKING_WAIT();
  } else if (!MSemaphore::Enter(wait, mode, spin)) {
    return false;
  }
  PlatformRaceAcquire(&m_Counter);
  return true;
}

void MFastSemaphore::Exit(int mode) {
  // Must come before the increment, since from then on another thread can take the unit and reach
  // the matching acquire.
  PlatformRaceRelease(&m_Counter);
  // A new value of 0 or less means an Enter went to the system semaphore: from -1 the counter
  // rises to 0 and a signal is sent, from 0 it rises to 1 and the unit stays in the counter.
  if (m_Counter.fetch_add(1, std::memory_order_acq_rel) + 1 <= 0) MSemaphore::Exit(mode);
}

// ---- MRWLock -----------------------------------------------------------------------------

int MRWLock::GetReaderCount() const {
  MSpinLocker locker(&m_StateLock);
  // Counts reading threads, not nested entries.
  return m_Readers.m_Threads.GetCount();
}

int MRWLock::GetReaderCapacity() const {
  MSpinLocker locker(&m_StateLock);
  return m_Readers.m_Threads.GetCapacity();
}

// Under the state lock.
bool MRWLock::TryGrantExclusive(uint32_t self) {
  if (m_ExclusiveOwner.load(std::memory_order_relaxed) != 0) return false;
  int readers = m_Readers.m_Threads.GetCount();
  if (readers > 1) return false;
  // A sole reader may upgrade. Its reader entry stays in the list, so its shared Exit is still
  // due.
  if (readers == 1 && m_Readers.m_Threads[0].m_Thread != self) return false;
  // Takes back the caller's own registration, so the caller must have raised m_WaitingWriters
  // first.
  m_WaitingWriters.fetch_sub(1, std::memory_order_relaxed);
  m_ExclusiveCount.store(1, std::memory_order_relaxed);
  m_ExclusiveOwner.store(self, std::memory_order_relaxed);
  return true;
}

// Under the state lock. Check number `check` finds shared access available.
bool MRWLock::SharedAvailable(uint32_t self, int check, bool) {
  if (m_ExclusiveOwner.load(std::memory_order_relaxed) != 0) return false;
  // Checks 0 to 7 give way to waiting writers and 8 to 15 do not, so a steady stream of writers
  // cannot hold readers back on every check.
  if (check % 16 >= 8) return true;
  if (m_WaitingWriters.load(std::memory_order_relaxed) <= 0) return true;
  int index = m_Readers.Find(self);
  return index >= 0 && m_Readers.m_Threads[index].m_Count > 0;
}

bool MRWLock::Enter(bool wait, int mode, bool spin) {
  const uint32_t self = PlatformCurrentThreadPort();
  if (mode != 0) {
    // Reading the owner without the state lock is enough here, because only this thread ever
    // stores its own id.
    if (m_ExclusiveOwner.load(std::memory_order_relaxed) == self) {
      m_ExclusiveCount.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
    // Registered before the first attempt and kept while waiting, which is what holds back new
    // readers. A failed try has to remove it again.
    m_WaitingWriters.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
      {
        MSpinLocker locker(&m_StateLock);
        if (TryGrantExclusive(self)) return true;
        if (!wait) {
          m_WaitingWriters.fetch_sub(1, std::memory_order_relaxed);
          return false;
        }
      }
      // The result is ignored: another thread may get in after the poll, so TryGrantExclusive
      // decides anew under the lock.
      PollInStages(spin, [&] {
        if (m_ExclusiveOwner.load(std::memory_order_relaxed) != 0) return false;
        MSpinLocker locker(&m_StateLock);
        int readers = m_Readers.m_Threads.GetCount();
        return readers == 0 || (readers == 1 && m_Readers.m_Threads[0].m_Thread == self);
      });
    }
  }

  if (m_ExclusiveOwner.load(std::memory_order_relaxed) == self) {
    MSpinLocker locker(&m_StateLock);
    // The owner also gets a reader entry, so if it leaves exclusive access first it carries on as
    // a reader.
    m_Readers.Increment(self);
    return true;
  }
  if (!wait) {
    MSpinLocker locker(&m_StateLock);
    if (m_ExclusiveOwner.load(std::memory_order_relaxed) != 0) return false;
    int index = m_Readers.Find(self);
    bool reads = index >= 0 && m_Readers.m_Threads[index].m_Count > 0;
    // A try has no series of checks to wait through, so a waiting writer turns a new reader away
    // at once.
    if (m_WaitingWriters.load(std::memory_order_relaxed) > 0 && !reads) return false;
    m_Readers.Increment(self);
    return true;
  }
  // One count runs through both the locked checks and the polls. With only a waiting writer in the
  // way, checks 0 to 7 fail, poll 8 succeeds and locked check 9 grants access.
  int check = 0;
  for (;;) {
    {
      MSpinLocker locker(&m_StateLock);
      if (SharedAvailable(self, check++, true)) {
        m_Readers.Increment(self);
        return true;
      }
    }
    PollInStages(spin, [&] {
      int r = check++;
      if (m_ExclusiveOwner.load(std::memory_order_relaxed) != 0) return false;
      if (r % 16 >= 8 || m_WaitingWriters.load(std::memory_order_relaxed) <= 0) return true;
      MSpinLocker locker(&m_StateLock);
      int index = m_Readers.Find(self);
      return index >= 0 && m_Readers.m_Threads[index].m_Count > 0;
    });
  }
}

void MRWLock::Exit(int mode) {
  MSpinLocker locker(&m_StateLock);
  if (mode != 0) {
    // Ownership ends only when the outermost exclusive level is left.
    if (m_ExclusiveCount.fetch_sub(1, std::memory_order_relaxed) - 1 <= 0)
      m_ExclusiveOwner.store(0, std::memory_order_relaxed);
    return;
  }
  int index = m_Readers.Find(PlatformCurrentThreadPort());
  if (index < 0) return;
  // The entry must go with its last level, because TryGrantExclusive counts entries and a leftover
  // one would keep other threads from exclusive access.
  if (m_Readers.m_Threads[index].m_Count-- <= 1) m_Readers.m_Threads.Delete(index, 0, 1);
}
