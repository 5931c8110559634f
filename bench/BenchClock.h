#pragma once
// The clock benchmarks compare against: this thread's processor time, so a busy machine's
// other work does not enter the ratio of our code to its comparator in the same run.
#include <ctime>

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A kernel and the plain loop a user would write for the same work, alternately, each timed
// over 64 calls on this thread's processor time per iteration. Counters: avx2_Gelem/s and
// plain_Gelem/s, and "avx2_vs_plain", the kernel's speed over the loop's (1 = as fast).
// Built in files compiled with -O3 -mavx2 -mfma, so the plain loop is what the compiler
// vectorises by itself for the same processor.
template <class State, class Kernel, class Plain>
void RunAvx2VsPlain(State& state, int elementsPerCall, Kernel&& kernel, Plain&& plain) {
  constexpr int kCalls = 64;
  double kernelSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) kernel();
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) plain();
    const double t2 = ThreadSeconds();
    kernelSeconds += t1 - t0;
    plainSeconds += t2 - t1;
  }
  const double elements = double(kCalls) * double(elementsPerCall) * double(state.iterations());
  state.counters["avx2_Gelem/s"] = kernelSeconds > 0 ? 1e-9 * elements / kernelSeconds : 0;
  state.counters["plain_Gelem/s"] = plainSeconds > 0 ? 1e-9 * elements / plainSeconds : 0;
  state.counters["avx2_vs_plain"] = kernelSeconds > 0 ? plainSeconds / kernelSeconds : 0;
}
