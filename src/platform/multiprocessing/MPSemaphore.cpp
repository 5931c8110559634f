/*
 * Implements counting semaphores as heap records that pair a POSIX semaphore with its maximum,
 * which sem_t itself does not store. The opaque identifier is the record's address, so it must not
 * be used after MPDeleteSemaphore.
 */
#include "platform/multiprocessing/MPSemaphore.h"

#include <errno.h>
#include <semaphore.h>

#include <new>

namespace {
struct SemaphoreRecord {
  sem_t semaphore;
  MPSemaphoreCount maximum;
};
SemaphoreRecord* Record(MPSemaphoreID id) { return reinterpret_cast<SemaphoreRecord*>(id); }
}  // namespace

OSStatus MPCreateSemaphore(MPSemaphoreCount maximumValue, MPSemaphoreCount initialValue, MPSemaphoreID* semaphore) {
  if (!semaphore) return paramErr;
  *semaphore = nullptr;
  // A maximum of 0 with an initial count of 0 passes, and every signal on that semaphore is then
  // refused.
  if (initialValue > maximumValue) return paramErr;
  SemaphoreRecord* record = new (std::nothrow) SemaphoreRecord;
  if (!record) return kMPInsufficientResourcesErr;
  // The 0 in the middle shares the semaphore between the threads of this process only.
  if (sem_init(&record->semaphore, 0, initialValue) != 0) {
    delete record;
    return kMPInsufficientResourcesErr;
  }
  record->maximum = maximumValue;
  *semaphore = reinterpret_cast<MPSemaphoreID>(record);
  return noErr;
}

OSStatus MPWaitOnSemaphore(MPSemaphoreID semaphore, Duration timeout) {
  if (!semaphore) return paramErr;
  sem_t* s = &Record(semaphore)->semaphore;
  if (timeout == kDurationForever) {
    while (sem_wait(s) != 0) {
      if (errno != EINTR) return paramErr;
    }
    return noErr;
  }
  // With a count of 0 this fails at once and becomes kMPTimeoutErr; only an interrupted call is
  // repeated.
  while (sem_trywait(s) != 0) {
    if (errno != EINTR) return kMPTimeoutErr;
  }
  return noErr;
}

OSStatus MPSignalSemaphore(MPSemaphoreID semaphore) {
  if (!semaphore) return paramErr;
  SemaphoreRecord* record = Record(semaphore);
  // POSIX allows sem_getvalue to report waiting threads as a negative number. The value >= 0 test
  // keeps the unsigned cast from turning that into a huge count and refusing the signal.
  int value = 0;
  // The maximum is advisory under concurrent signals, as a check without a lock can be.
  if (sem_getvalue(&record->semaphore, &value) == 0 && value >= 0 &&
      static_cast<MPSemaphoreCount>(value) >= record->maximum)
    return kMPInsufficientResourcesErr;
  return sem_post(&record->semaphore) == 0 ? noErr : kMPInsufficientResourcesErr;
}

OSStatus MPDeleteSemaphore(MPSemaphoreID semaphore) {
  if (!semaphore) return paramErr;
  SemaphoreRecord* record = Record(semaphore);
  sem_destroy(&record->semaphore);
  delete record;
  return noErr;
}
