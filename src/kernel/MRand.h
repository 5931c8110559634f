#pragma once
// MRandT<MRandBase, unsigned int>: the process-wide pseudo-random generator: a 48-bit linear
// congruential generator (state := state * 25214903917 + 11 modulo 2^48, the constants of
// the POSIX drand48 family); a draw yields bits 16 to 47 of the new state.
//
// Threads: the state is one atomic word and a draw replaces it by compare-and-swap, so
// draws from several threads at once (the audio thread among them) never lose or repeat a
// step: together they take consecutive values of the one sequence, in some order. A single
// thread sees exactly the sequence of the plain recurrence. Users that need a reproducible
// sequence seed it first on their own thread.
#include <atomic>
#include <cstdint>

class MRandBase {
 public:
  MRandBase() = default;
  // Copies take the state as it is at that moment.
  MRandBase(const MRandBase& other) : m_State(other.m_State.load(std::memory_order_relaxed)) {}
  MRandBase& operator=(const MRandBase& other) {
    m_State.store(other.m_State.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  std::atomic<uint64_t> m_State{0};
};

template <class Base, class T>
class MRandT : public Base {
 public:
  explicit MRandT(uint64_t seed = 0) { Seed(seed); }
  // [any-thread, lock-free]
  void Seed(uint64_t seed) { this->m_State.store(seed & kMask, std::memory_order_relaxed); }
  // [any-thread, lock-free] The next 32 bits.
  T Next() {
    uint64_t current = this->m_State.load(std::memory_order_relaxed);
    uint64_t next;
    do {
      next = Step(current);
    } while (!this->m_State.compare_exchange_weak(current, next, std::memory_order_relaxed, std::memory_order_relaxed));
    return static_cast<T>(next >> 16);
  }
  // The state that follows state.
  static constexpr uint64_t Step(uint64_t state) { return (state * 25214903917ull + 11u) & kMask; }
  // Seeded from the time in milliseconds when the program loads.
  static MRandT Global;

 private:
  static constexpr uint64_t kMask = (1ull << 48) - 1;
};

// The global generator's seed is taken in MRand.cpp.
uint64_t MRandStartSeed();
template <class Base, class T>
MRandT<Base, T> MRandT<Base, T>::Global(MRandStartSeed());
