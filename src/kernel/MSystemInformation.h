#pragma once
// What the system knows about the machine it runs on.

// Queries that need no instance; MSystemInformation builds on it.
class MSystemInformationBase {
 public:
  // [any-thread, lock-free] The processor's instruction-set level, 0 to 9: 1 SSE, 2 SSE2,
  // 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2 with POPCNT, 7 AVX with the system saving the AVX
  // state, 8 AVX2 (with FMA and BMI2), 9 AVX2 with the AVX-512 state components. Found on
  // the first call and cached for the life of the process; never fails. The vector kernels
  // choose their variant by it (below 8 plain, 8 AVX2, above 8 the AVX-512 entry).
  static int GetInstructionSet();
};
