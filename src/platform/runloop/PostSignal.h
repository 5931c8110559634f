#pragma once
// PostSignal: tells a waiting run loop that work was posted for it, from any thread, the
// audio thread included: raising it takes no lock, allocates nothing and never waits (one
// atomic exchange, and one write to an eventfd only when the signal was down).
//
// The waiting side opens the descriptor (Open) and watches it with its loop (poll's POLLIN);
// once it is readable the waiter takes the signal down (Take) before it looks at the posted
// work, so a post that comes after that raises it again and nothing posted is left waiting
// for a later wake-up. A signal raised before the descriptor exists does nothing (nobody
// waits yet). The thread set with SetQuietThread (the waiting thread itself) does not raise
// it: what that thread posts while it works is taken at its next pass anyway, and a handler
// that posts itself again must not keep the loop awake.
//
// Constant-initialised and trivially destructible, so it may be used from any static
// initialiser or destructor; Close gives the descriptor back.
#include <atomic>
#include <cstdint>

namespace runloop {

class PostSignal {
 public:
  constexpr PostSignal() = default;

  // [any-thread] Raises the signal (see above).
  void Raise();
  // [waiting thread] The descriptor to wait on, opened on first use; -1 when none can be had.
  int Open();
  // [waiting thread] Takes the signal down and empties the descriptor; true when it was up.
  bool Take();
  // Closes the descriptor (the end of the waiting side; raises that race with it do nothing
  // harmful only when no other thread posts any more).
  void Close();
  // The thread whose own posts do not raise the signal (0: none), as pthread_self gives it.
  void SetQuietThread(uintptr_t thread) { m_QuietThread.store(thread, std::memory_order_release); }
  uintptr_t GetQuietThread() const { return m_QuietThread.load(std::memory_order_acquire); }
  // Ends the quiet of thread, unless another thread was set since.
  void EndQuietThread(uintptr_t thread) { m_QuietThread.compare_exchange_strong(thread, 0, std::memory_order_acq_rel); }
  // The number of writes to the descriptor so far (tests).
  uint64_t GetWriteCount() const { return m_Writes.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> m_Fd{-1};
  std::atomic<bool> m_Raised{false};
  std::atomic<uintptr_t> m_QuietThread{0};
  std::atomic<uint64_t> m_Writes{0};
};

// The signal that posts to the process's main-thread event queue raise (MEventProcessor::Global)
// and that the library's message thread waits on.
PostSignal& MainPostSignal();

}  // namespace runloop
