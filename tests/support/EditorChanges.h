#pragma once
// Tests where an editor thread changes settings while the test's thread renders blocks: on a
// loaded machine the editor may not run for many blocks, and a run that met too few changes
// shows nothing. The editor counts its changes; before a block the renderer waits (for a
// second at most) until a change came since the last one it saw.
#include <atomic>
#include <chrono>
#include <thread>

namespace test_support {

// [any-thread] Returns the change count once it differs from `seen`, or after about a second.
inline int AwaitChangeAfter(const std::atomic<int>& changes, int seen) {
  for (int spin = 0; spin < 100000; ++spin) {
    const int now = changes.load(std::memory_order_relaxed);
    if (now != seen) return now;
    std::this_thread::sleep_for(std::chrono::microseconds(10));
  }
  return changes.load(std::memory_order_relaxed);
}

}  // namespace test_support
