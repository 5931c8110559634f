#pragma once
// The rounds of a test's editor thread (a second thread that keeps changing settings while
// the test's own thread runs blocks). The editor counts each round it finishes; the block
// loop waits now and then for the editor's next round, so changes land between its blocks
// even when a busy machine would otherwise run all blocks before the editor is scheduled.
// Waiting only yields: it allocates nothing and takes no lock, so it may run inside a
// counted stretch.
#include <atomic>
#include <thread>

class EditorRounds {
 public:
  // [editor thread] One round of changes is done.
  void Done() { m_Rounds.fetch_add(1, std::memory_order_release); }
  // [block thread] Returns once the editor has finished a round that started after this
  // call.
  void AwaitNext() const {
    const long start = m_Rounds.load(std::memory_order_acquire);
    while (m_Rounds.load(std::memory_order_acquire) < start + 2) std::this_thread::yield();
  }
  long Count() const { return m_Rounds.load(std::memory_order_acquire); }

 private:
  std::atomic<long> m_Rounds{0};
};
