#pragma once
// Counting semaphores in the shape of the Multiprocessing Services: created with a maximum
// and an initial count, waited on either without limit or not at all, signalled from any
// thread. Realised over POSIX unnamed semaphores.
#include <cstdint>

typedef struct OpaqueMPSemaphoreID* MPSemaphoreID;
typedef int32_t OSStatus;
typedef int32_t Duration;
typedef uint32_t MPSemaphoreCount;

enum : int32_t {
  kDurationImmediate = 0,      // do not wait
  kDurationForever = 0x7FFFFFFF,  // wait without limit
};
enum : OSStatus {
  noErr = 0,
  kMPTimeoutErr = -29296,               // the count was 0 and the caller did not wait
  kMPInsufficientResourcesErr = -29298,  // creation failed, or a signal above the maximum
  paramErr = -50,
};

// [any-thread] A new semaphore; *semaphore is null on failure.
OSStatus MPCreateSemaphore(MPSemaphoreCount maximumValue, MPSemaphoreCount initialValue, MPSemaphoreID* semaphore);
// [any-thread] Takes one unit. kDurationForever blocks until one is there (an interrupted
// wait resumes); any other timeout only tries.
OSStatus MPWaitOnSemaphore(MPSemaphoreID semaphore, Duration timeout);
// [any-thread] Returns one unit; refused when the count is already at the maximum.
OSStatus MPSignalSemaphore(MPSemaphoreID semaphore);
// [any-thread] Frees the semaphore; no thread may still wait on it.
OSStatus MPDeleteSemaphore(MPSemaphoreID semaphore);
