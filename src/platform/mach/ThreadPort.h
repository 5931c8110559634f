#pragma once
// The identity of the calling thread, in the role the Mach thread port plays: a
// non-zero number, stable for the thread's life, cheap to read (cached per thread).
#include <cstdint>

typedef uint32_t mach_port_t;

// [any-thread, lock-free] Never 0.
mach_port_t PlatformCurrentThreadPort();
