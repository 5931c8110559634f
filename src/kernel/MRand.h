#pragma once
// MRandT<MRandBase, unsigned int>: the process-wide pseudo-random generator: a 48-bit linear
// congruential generator (state := state * 25214903917 + 11 modulo 2^48, the constants of
// the POSIX drand48 family); a draw yields bits 16 to 47 of the new state.
//
// Threads: no lock. Draws from several threads at once lose no safety but may repeat
// numbers; users that need a reproducible sequence seed it first on their own thread.
#include <cstdint>

class MRandBase {
 public:
  uint64_t m_State = 0;
};

template <class Base, class T>
class MRandT : public Base {
 public:
  explicit MRandT(uint64_t seed = 0) { Seed(seed); }
  void Seed(uint64_t seed) { this->m_State = seed & kMask; }
  // The next 32 bits.
  T Next() {
    this->m_State = (this->m_State * 25214903917ull + 11u) & kMask;
    return static_cast<T>(this->m_State >> 16);
  }
  // Seeded from the time in milliseconds when the program loads.
  static MRandT Global;

 private:
  static constexpr uint64_t kMask = (1ull << 48) - 1;
};

// The global generator's seed is taken in MRand.cpp.
uint64_t MRandStartSeed();
template <class Base, class T>
MRandT<Base, T> MRandT<Base, T>::Global(MRandStartSeed());
