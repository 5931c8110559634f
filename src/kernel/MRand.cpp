/*
 * Reads the system clock as whole milliseconds since its epoch.
 */
#include "kernel/MRand.h"

#include <chrono>

uint64_t MRandStartSeed() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
