#pragma once
// Mutual exclusion: the interface MSynchronizer and its implementations
//   MLock            recursive spin lock; the lock used almost everywhere
//   MRWLock          reader-writer lock with per-thread recursion; writers hold back new
//                    readers part of the time, never a thread that already reads
//   MSemaphore       system counting semaphore (no owner: any thread may release)
//   MFastSemaphore   atomic counter in front of a semaphore; the system is involved only
//                    when a caller must wait
// and the scoped lockers MLockerT<1> (exclusive), MLockerT<0> (shared) and MSpinLocker.
//
// A lock that cannot be had through MLockerT throws MException "Could not acquire lock."
// (code 0); callers treat it as a reason to skip their work. No lock here is fair.
#include <atomic>
#include <cstdint>

#include "kernel/MException.h"
#include "kernel/MList.h"
#include "platform/mach/ThreadPort.h"
#include "platform/multiprocessing/MPSemaphore.h"
#include "platform/spinlock/OSSpinLock.h"

// The interface of every lock. No virtual destructor: owners destroy locks through their
// concrete type.
class MSynchronizer {
 public:
  // Takes the lock. wait false returns at once; mode 0 asks for shared access, any other
  // value for exclusive (only MRWLock tells them apart); spin only affects MRWLock's last
  // waiting stage. True when the caller now holds it.
  virtual bool Enter(bool wait, int mode, bool spin) = 0;
  // Releases one level of what Enter took; mode as given to that Enter.
  virtual void Exit(int mode) = 0;

 protected:
  ~MSynchronizer() = default;
};

class MLock final : public MSynchronizer {
 public:
  MLock() = default;
  MLock(const MLock&) = delete;
  MLock& operator=(const MLock&) = delete;
  ~MLock() { Clear(); }

  // [any-thread, audio-thread] Recursive exclusive entry: the holder re-enters with one
  // atomic increment; others spin (wait) or fail at once (wait false). Never allocates.
  // The re-entered lock and a try of the free one are taken here, inline where the caller
  // knows the type; a waiting entry goes through the system spin lock, where the tests'
  // audio-thread guard sees it.
  bool Enter(bool wait, int, bool) override { return EnterAs(PlatformCurrentThreadPort(), wait); }
  // Enter for a caller that already knows its thread port (self), taking several locks.
  bool EnterAs(uint32_t self, bool wait) {
    if (m_Owner.load(std::memory_order_relaxed) != self) {
      int32_t expected = 0;
      if (wait) OSSpinLockLock(&m_SpinLock);
      else if (m_SpinLock.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        PlatformRaceAcquire(&m_SpinLock);
      else if (!EnterBusy())
        return false;
      m_Owner.store(self, std::memory_order_relaxed);
    }
    // Only the holder changes the depth, so it needs no read-modify-write.
    m_RecursionCount.store(m_RecursionCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
  }
  // [any-thread, audio-thread, lock-free] Leaves one level; the last frees the lock. Does
  // not check that the caller is the holder.
  void Exit(int) override {
    const int32_t depth = m_RecursionCount.load(std::memory_order_relaxed) - 1;
    m_RecursionCount.store(depth, std::memory_order_relaxed);
    if (depth == 0) {
      m_Owner.store(0, std::memory_order_relaxed);
      OSSpinLockUnlock(&m_SpinLock);
    }
  }
  // Clean-up hook; nothing to do.
  void Clear() {}

  // The holder's thread id, 0 when free; the depth of its entries.
  uint32_t GetOwner() const { return m_Owner.load(std::memory_order_relaxed); }
  int GetRecursionCount() const { return m_RecursionCount.load(std::memory_order_relaxed); }

 private:
  // The lock was taken when first tried: tries once more.
  bool EnterBusy();

  OSSpinLock m_SpinLock{0};
  std::atomic<int32_t> m_RecursionCount{0};
  // Only the holder sets it to its own id, so a reader without the lock can trust equality.
  std::atomic<uint32_t> m_Owner{0};
};

class MSemaphore : public MSynchronizer {
 public:
  // [main-thread] A system semaphore with the given initial count and a maximum of 65535.
  explicit MSemaphore(int initialCount = 0);
  MSemaphore(const MSemaphore&) = delete;
  MSemaphore& operator=(const MSemaphore&) = delete;
  ~MSemaphore();

  // [any-thread] Takes a unit, waiting without limit or not at all; mode and spin ignored.
  bool Enter(bool wait, int mode, bool spin) override;
  // [any-thread] Returns a unit.
  void Exit(int mode) override;

 private:
  MPSemaphoreID m_Semaphore = nullptr;
};

class MFastSemaphore : public MSemaphore {
 public:
  MFastSemaphore() : MSemaphore(0) {}

  // [any-thread] A free unit is taken with one atomic decrement; otherwise the caller goes
  // to the system semaphore. A failed try leaves the counter one lower; the next Exit then
  // signals the system semaphore, so no unit is lost.
  bool Enter(bool wait, int mode, bool spin) override;
  // [any-thread] Returns a unit; signals the system semaphore when someone went to it.
  void Exit(int mode) override;

  int GetCounter() const { return m_Counter.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> m_Counter{0};
};

// The readers of an MRWLock: one entry per reading thread, in the order they came.
struct MThreadCounter {
  struct MThreadListItem {
    uint32_t m_Thread;
    int32_t m_Count;
  };
  MStaticList<MThreadListItem, 32> m_Threads;

  // Index of the thread's entry, or -1.
  int Find(uint32_t thread) const {
    for (int i = 0; i < m_Threads.GetCount(); ++i)
      if (m_Threads[i].m_Thread == thread) return i;
    return -1;
  }
  // Adds one to the thread's entry, creating it with 1.
  void Increment(uint32_t thread) {
    int index = Find(thread);
    if (index >= 0) ++m_Threads[index].m_Count;
    else m_Threads.Add(MThreadListItem{thread, 1});
  }
};

class MRWLock : public MSynchronizer {
 public:
  MRWLock() = default;
  MRWLock(const MRWLock&) = delete;
  MRWLock& operator=(const MRWLock&) = delete;

  // [any-thread] mode 0: shared access. The exclusive owner and threads that already read
  // get it at once; while a writer waits, new readers are held back for 8 of every 16
  // checks. mode not 0: exclusive access, granted when no other thread reads (a sole reader
  // upgrades). Waiting polls without the state lock: busy, then with pauses, then yielding
  // (spin true: pausing longer instead of yielding). Never fails when wait is true.
  bool Enter(bool wait, int mode, bool spin) override;
  // [any-thread] Leaves one level of the mode; a shared Exit of a thread that holds no
  // shared access changes nothing.
  void Exit(int mode) override;

  int GetReaderCount() const;
  int GetReaderCapacity() const;
  int GetWaitingWriters() const { return m_WaitingWriters.load(std::memory_order_relaxed); }
  uint32_t GetExclusiveOwner() const { return m_ExclusiveOwner.load(std::memory_order_relaxed); }

 private:
  bool TryGrantExclusive(uint32_t self);
  bool SharedAvailable(uint32_t self, int check, bool ownEntryCounts);

  mutable OSSpinLock m_StateLock{0};
  MThreadCounter m_Readers;
  std::atomic<int32_t> m_ExclusiveCount{0};
  std::atomic<int32_t> m_WaitingWriters{0};
  std::atomic<uint32_t> m_ExclusiveOwner{0};
};

// Holds a bare spin lock for its lifetime.
class MSpinLocker {
 public:
  MSpinLocker() = default;
  // Locks (waiting) and keeps the lock's address.
  explicit MSpinLocker(OSSpinLock* lock) : m_Lock(lock) {
    if (m_Lock) OSSpinLockLock(m_Lock);
  }
  MSpinLocker(const MSpinLocker&) = delete;
  MSpinLocker& operator=(const MSpinLocker&) = delete;
  ~MSpinLocker() {
    if (m_Lock) {
      OSSpinLockUnlock(m_Lock);
      m_Lock = nullptr;
    }
  }

 private:
  OSSpinLock* m_Lock = nullptr;
};

// Holds a synchronizer for its lifetime: MLockerT<1> exclusive (mode 1), MLockerT<0>
// shared (mode 0). Throws MException "Could not acquire lock." when Enter fails; a null
// synchronizer holds nothing.
template <int N>
class MLockerT {
 public:
  MLockerT(MSynchronizer* synchronizer, bool wait = true, int mode = N) { Take(synchronizer, wait, mode); }
  MLockerT(MSynchronizer& synchronizer, bool wait = true, int mode = N) { Take(&synchronizer, wait, mode); }
  MLockerT(const MLockerT&) = delete;
  MLockerT& operator=(const MLockerT&) = delete;
  ~MLockerT() { Release(); }
  // Leaves the synchronizer now instead of at the end of the scope; later calls do nothing.
  void Release() {
    if (m_Synchronizer) m_Synchronizer->Exit(m_Mode);
    m_Synchronizer = nullptr;
  }

 private:
  void Take(MSynchronizer* synchronizer, bool wait, int mode) {
    if (!synchronizer) return;
    if (!synchronizer->Enter(wait, mode, false)) throw MException("", "Could not acquire lock.", 0);
    m_Synchronizer = synchronizer;
    m_Mode = mode;
  }

  MSynchronizer* m_Synchronizer = nullptr;
  int m_Mode = N;
};

// Tries a synchronizer once, exclusively, and leaves it when it goes if the try succeeded.
// The audio thread's way into state that other threads also touch: it never waits and
// never throws; IsHeld says whether it may go on.
class MTryLocker {
 public:
  explicit MTryLocker(MSynchronizer& synchronizer)
      : m_Synchronizer(synchronizer), m_Held(synchronizer.Enter(false, 1, false)) {}
  MTryLocker(const MTryLocker&) = delete;
  MTryLocker& operator=(const MTryLocker&) = delete;
  ~MTryLocker() {
    if (m_Held) m_Synchronizer.Exit(1);
  }
  bool IsHeld() const { return m_Held; }

 private:
  MSynchronizer& m_Synchronizer;
  bool m_Held;
};
