#pragma once
// The clock benchmarks compare against: this thread's processor time, so a busy machine's
// other work does not enter the ratio of our code to its comparator in the same run.
#include <ctime>

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
