#pragma once
// What a lock orders, told to the thread-race detector when the program runs under one.
//
// The detector learns of ordering only from code it instruments. Our race tests build their
// own sources with it and take the rest of the framework as it is, uninstrumented; a lock
// whose taking or leaving is inlined into such code (the inline fast paths do that at -O3,
// where the compiler sees through MLock's virtual calls) would then order threads for real
// while the detector sees no order at all and reports the data it guards. So every lock says
// itself where it acquires and releases, whatever code it was compiled into. Outside the
// detector the hooks are missing, their addresses read null and each costs one predicted
// branch.

// The detector's own entry points, weak so that a program without it still links.
extern "C" {
void __tsan_acquire(void* address) __attribute__((weak, visibility("default")));
void __tsan_release(void* address) __attribute__((weak, visibility("default")));
}

// [any-thread, lock-free] Call right after taking a lock at address: what the last releaser
// of that address wrote counts as seen.
inline void PlatformRaceAcquire(const volatile void* address) {
  if (__tsan_acquire) __tsan_acquire(const_cast<void*>(address));
}
// [any-thread, lock-free] Call right before the store or signal that frees a lock at
// address (after it another thread may already be the holder and acquire).
inline void PlatformRaceRelease(const volatile void* address) {
  if (__tsan_release) __tsan_release(const_cast<void*>(address));
}
