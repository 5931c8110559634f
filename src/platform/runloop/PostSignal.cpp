#include "platform/runloop/PostSignal.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace runloop {

void PostSignal::Raise() {
  const int fd = m_Fd.load(std::memory_order_acquire);
  if (fd < 0) return;
  const uintptr_t quiet = m_QuietThread.load(std::memory_order_relaxed);
  if (quiet != 0 && quiet == static_cast<uintptr_t>(pthread_self())) return;
  // An exchange, not a load: it orders the post before the waiter's Take, which reads it.
  if (m_Raised.exchange(true, std::memory_order_acq_rel)) return;
  const uint64_t one = 1;
  const ssize_t written = write(fd, &one, sizeof one);
  (void)written;
  m_Writes.fetch_add(1, std::memory_order_relaxed);
}

int PostSignal::Open() {
  int fd = m_Fd.load(std::memory_order_acquire);
  if (fd >= 0) return fd;
  const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (made < 0) return -1;
  if (m_Fd.compare_exchange_strong(fd, made, std::memory_order_acq_rel)) return made;
  close(made);
  return fd;
}

bool PostSignal::Take() {
  // The descriptor is emptied before the signal goes down: a raise in between finds the
  // signal still up and writes nothing, and its work is seen by this pass; a raise after it
  // writes again.
  const int fd = m_Fd.load(std::memory_order_acquire);
  if (fd >= 0) {
    uint64_t value;
    while (read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
    }
  }
  return m_Raised.exchange(false, std::memory_order_acq_rel);
}

void PostSignal::Close() {
  const int fd = m_Fd.exchange(-1, std::memory_order_acq_rel);
  if (fd >= 0) close(fd);
  m_Raised.store(false, std::memory_order_release);
}

namespace {
constinit PostSignal g_MainPostSignal;
}

PostSignal& MainPostSignal() { return g_MainPostSignal; }

}  // namespace runloop
