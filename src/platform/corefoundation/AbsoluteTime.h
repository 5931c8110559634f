#pragma once
// The system clock of timers, gestures, undo and tempo taps: seconds since
// 2001-01-01 00:00:00 UTC, as a double.

typedef double CFAbsoluteTime;

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double kCFAbsoluteTimeIntervalSince1970 = 978307200.0;

// [any-thread, lock-free] The current absolute time, or the test override's answer.
CFAbsoluteTime CFAbsoluteTimeGetCurrent();
// [any-thread, lock-free] As CFAbsoluteTimeGetCurrent, read from the clock the system
// advances on its timer tick (a few milliseconds coarse, a fraction of the cost), or the
// test override's answer. For stamps compared over much longer spans.
CFAbsoluteTime PlatformAbsoluteTimeGetCoarse();

// [main-thread] Tests replace the clock; nullptr restores the real one.
using PlatformAbsoluteTimeSource = CFAbsoluteTime (*)();
void PlatformSetAbsoluteTimeSource(PlatformAbsoluteTimeSource source);
