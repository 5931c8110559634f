/*
 * Reads the kernel's thread id once per thread; 0 in the cache means not read yet.
 */
#include "platform/mach/ThreadPort.h"

#include <sys/syscall.h>
#include <unistd.h>

mach_port_t PlatformCurrentThreadPort() {
  static thread_local mach_port_t cached = 0;
  if (cached == 0) {
    long id = syscall(SYS_gettid);
    cached = id > 0 ? static_cast<mach_port_t>(id) : 1u;
  }
  return cached;
}
