#pragma once
// The system spin lock and the processor hints that waiting loops use: a 32-bit word,
// 0 when free. Locking never fails: it spins with pause hints, then yields the processor
// to other threads between attempts, so a holder that was preempted gets to run. Taking
// and freeing also tell a race detector, when one runs, what the lock orders
// (RaceDetector.h), since the freeing store is inlined into callers it may not instrument.
#include <atomic>
#include <cstdint>

#include "platform/spinlock/RaceDetector.h"

typedef std::atomic<int32_t> OSSpinLock;
#define OS_SPINLOCK_INIT 0

// [any-thread] Takes the lock, waiting as long as it takes.
void OSSpinLockLock(OSSpinLock* lock);
// [any-thread, lock-free] One attempt; true when the caller now holds the lock.
bool OSSpinLockTry(OSSpinLock* lock);
// [any-thread, lock-free] Frees the lock; the caller must hold it.
inline void OSSpinLockUnlock(OSSpinLock* lock) {
  PlatformRaceRelease(lock);
  lock->store(0, std::memory_order_release);
}

// [any-thread, lock-free] One processor pause hint (the x86 PAUSE instruction).
void PlatformPause();
// [any-thread] Lets any other ready thread run; returns at once when there is none.
void YieldToAnyThread();
