#pragma once
// One visit of a thread to data a lock guards, for the two-thread lock race tests. The
// test builds this twice: once into its own, instrumented file and once into a file built
// without the race detector, as the framework's library is, so a lock whose order the
// detector cannot see from uninstrumented code shows as a race on the data.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/MLock.h"

namespace lock_race {

// The lock classes a thread may only try: each kind takes one of them its own way.
enum class Kind {
  kLockExclusive,   // MLock, mode 1
  kLockShared,      // MLock, mode 0 (exclusive all the same)
  kLockAsReentered, // MLock::EnterAs, entered twice by the holder
  kFastSemaphore,   // MFastSemaphore holding one unit
  kSpinLock,        // the bare spin lock
  kRWLockExclusive, // MRWLock, mode 1
};

struct Locks {
  Locks() { semaphore.Exit(1); }  // the one unit the holders pass on
  MLock lock;
  MFastSemaphore semaphore;
  OSSpinLock spin{0};
  MRWLock rwLock;
};

// What the locks guard: bytes one holder fills with one value and the number of visits so
// far, whose low byte is that value.
struct Guarded {
  static constexpr size_t kBytes = 256;
  unsigned char bytes[kBytes] = {};
  long visits = 0;
  // Where the two threads' visits met: counted without ordering anything.
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> stale{0};
};

namespace {

bool Take(Locks& locks, Kind kind, bool wait) {
  switch (kind) {
    case Kind::kLockExclusive:
      return locks.lock.Enter(wait, 1, false);
    case Kind::kLockShared:
      return locks.lock.Enter(wait, 0, false);
    case Kind::kLockAsReentered: {
      const uint32_t self = PlatformCurrentThreadPort();
      if (!locks.lock.EnterAs(self, wait)) return false;
      return locks.lock.EnterAs(self, false);
    }
    case Kind::kFastSemaphore:
      return locks.semaphore.Enter(wait, 1, false);
    case Kind::kSpinLock:
      if (wait) OSSpinLockLock(&locks.spin);
      return wait || OSSpinLockTry(&locks.spin);
    case Kind::kRWLockExclusive:
      return locks.rwLock.Enter(wait, 1, false);
  }
  return false;
}

void Leave(Locks& locks, Kind kind) {
  switch (kind) {
    case Kind::kLockExclusive:
      locks.lock.Exit(1);
      break;
    case Kind::kLockShared:
      locks.lock.Exit(0);
      break;
    case Kind::kLockAsReentered:
      // The first exit leaves the lock held: the visit still writes after it.
      locks.lock.Exit(0);
      break;
    case Kind::kFastSemaphore:
      locks.semaphore.Exit(1);
      break;
    case Kind::kSpinLock:
      OSSpinLockUnlock(&locks.spin);
      break;
    case Kind::kRWLockExclusive:
      locks.rwLock.Exit(1);
      break;
  }
}

// Takes the lock (waiting or trying once), checks that the last holder's bytes are all
// there and nobody else is inside, writes the next value and leaves. The bytes are read and
// written through memcpy and memset, which the detector watches from any code. Returns
// whether it got in.
bool Visit(Locks& locks, Kind kind, Guarded& data, bool wait) {
  if (!Take(locks, kind, wait)) return false;
  if (data.inside.fetch_add(1, std::memory_order_relaxed) != 0) data.overlaps.fetch_add(1, std::memory_order_relaxed);
  // A runtime size keeps the compiler from turning the copies into plain moves.
  volatile size_t size = Guarded::kBytes;
  unsigned char seen[Guarded::kBytes];
  std::memcpy(seen, data.bytes, size);
  const unsigned char expected = static_cast<unsigned char>(data.visits);
  for (size_t i = 0; i < Guarded::kBytes; ++i)
    if (seen[i] != expected) {
      data.stale.fetch_add(1, std::memory_order_relaxed);
      break;
    }
  if (kind == Kind::kLockAsReentered) Leave(locks, kind);
  ++data.visits;
  std::memset(data.bytes, static_cast<unsigned char>(data.visits), size);
  data.inside.fetch_sub(1, std::memory_order_relaxed);
  Leave(locks, kind);
  return true;
}

}  // namespace

// The same visit built without the race detector (LockRaceHolder.cpp).
bool UninstrumentedVisit(Locks& locks, Kind kind, Guarded& data, bool wait);

}  // namespace lock_race
