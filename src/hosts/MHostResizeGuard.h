#pragma once
// MHostResizeGuard: marks an editor resize (or the opening that resizes) in progress, so
// that the host's answer re-entering the editor does not start another. Taken only when no
// other is in progress (m_Taken); released at the end of the scope.
#include <atomic>

struct MHostResizeGuard {
  explicit MHostResizeGuard(std::atomic<int>& guard) : m_Guard(guard) {
    int expected = 0;
    m_Taken = m_Guard.compare_exchange_strong(expected, 1);
  }
  ~MHostResizeGuard() {
    if (m_Taken) m_Guard.store(0);
  }
  MHostResizeGuard(const MHostResizeGuard&) = delete;
  MHostResizeGuard& operator=(const MHostResizeGuard&) = delete;

  std::atomic<int>& m_Guard;
  bool m_Taken = false;
};
