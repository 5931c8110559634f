#pragma once
// The IPP core functions the system calls at start-up: library initialisation and the
// denormal controls of the calling thread (DAZ and FTZ in MXCSR).
#include "platform/ipp/ipps.h"

// [any-thread] Chooses code paths for the processor; nothing to choose here.
IppStatus ippInit();
// [any-thread] Sets or clears denormals-are-zero for the calling thread's SSE unit.
IppStatus ippSetDenormAreZeros(int value);
// [any-thread] Sets or clears flush-to-zero for the calling thread; the previous setting
// goes to *previous when it is not null.
IppStatus ippSetFlushToZero(int value, unsigned int* previous);
