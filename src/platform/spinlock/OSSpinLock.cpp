#include "platform/spinlock/OSSpinLock.h"

#include "platform/spinlock/AudioThreadGuard.h"

#include <sched.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
// Pauses between attempts before the waiter starts yielding; about a microsecond of spinning.
constexpr int kPausesBeforeYield = 128;
}  // namespace

void PlatformPause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

void YieldToAnyThread() { sched_yield(); }

bool OSSpinLockTry(OSSpinLock* lock) {
  // Read first so a contended lock costs no cache-line ownership transfer.
  if (lock->load(std::memory_order_relaxed) != 0) return false;
  int32_t expected = 0;
  if (!lock->compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return false;
  PlatformRaceAcquire(lock);
  return true;
}

void OSSpinLockLock(OSSpinLock* lock) {
  GLARVEX_NOTE_BLOCKING_WAIT();
  int pauses = 0;
  while (!OSSpinLockTry(lock)) {
    if (pauses < kPausesBeforeYield) {
      PlatformPause();
      ++pauses;
    } else {
      YieldToAnyThread();
    }
  }
}

