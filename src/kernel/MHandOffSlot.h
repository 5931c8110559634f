#pragma once
// MHandOffSlot<T>: hands an object built off the audio thread (a compiled formula, a curve,
// a filter bank) to the audio thread without the audio thread allocating, freeing or
// waiting. The main thread builds the new object and offers it; the audio thread takes it at
// a block start with one atomic exchange and keeps using the object it has until then; the
// object it lets go is freed on the main thread by its next Offer or Collect.
//
//   main thread                         audio thread
//   Offer(new object)  -> pending       Take(): pending -> current, old current -> retired
//   Collect(): frees retired            Get(): the current object (null: none yet, or none offered)
//
// A null object may be offered: the audio thread then lets go of its object and runs
// without one. An offer the audio thread has not taken yet is replaced (and freed) by the
// next. While the retired place still holds an object the main thread has not freed, Take
// waits for a later block: the audio thread never frees.
//
// Threads: Offer, Collect and Clear on one thread at a time (main or set-up); Take and Get
// on the audio thread. Clear and the destructor assume no block runs.
#include <atomic>
#include <memory>

template <class T>
class MHandOffSlot {
 public:
  MHandOffSlot() = default;
  MHandOffSlot(const MHandOffSlot&) = delete;
  MHandOffSlot& operator=(const MHandOffSlot&) = delete;
  ~MHandOffSlot() { Clear(); }

  // [main-thread] Offers object (null: none) for the next Take; frees what the audio thread
  // let go and an earlier offer it did not take.
  void Offer(std::unique_ptr<T> object) {
    Collect();
    Box* box = new Box{std::move(object)};
    delete m_Pending.exchange(box, std::memory_order_acq_rel);
  }
  // [main-thread] Frees the object the audio thread let go, if any.
  void Collect() { delete m_Retired.exchange(nullptr, std::memory_order_acq_rel); }
  // [audio-thread, lock-free] Takes the offered object, if one waits and the retired place
  // is free; true when the current object changed. Allocates and frees nothing.
  bool Take() {
    if (!m_Pending.load(std::memory_order_relaxed)) return false;
    if (m_Retired.load(std::memory_order_acquire)) return false;
    Box* next = m_Pending.exchange(nullptr, std::memory_order_acq_rel);
    if (!next) return false;
    m_Retired.store(m_Current, std::memory_order_release);
    m_Current = next;
    return true;
  }
  // [audio-thread] The object in use; null before the first Take or after a null offer.
  T* Get() const { return m_Current ? m_Current->object.get() : nullptr; }
  // Whether an offer waits for Take.
  bool IsPending() const { return m_Pending.load(std::memory_order_acquire) != nullptr; }
  // [set-up] Frees everything: current, pending and retired.
  void Clear() {
    delete m_Pending.exchange(nullptr, std::memory_order_acq_rel);
    Collect();
    delete m_Current;
    m_Current = nullptr;
  }

 private:
  struct Box {
    std::unique_ptr<T> object;
  };
  std::atomic<Box*> m_Pending{nullptr};
  std::atomic<Box*> m_Retired{nullptr};
  Box* m_Current = nullptr;  // the audio thread's
};
