#pragma once
// Explicit instances of the delay's block kernel for one Ramp (0, 1), one mode (0
// "Default", 1 "Classic", 2 "PingPong") and one LeftOffset (0, 1): every combination of the
// right predelay, the feedback filters, saturation, Freeze, Silence and Algorithm, 128
// routines. Each of the twelve triples is instantiated in a file of its own, so they build
// in parallel and no compiler holds more than 128 routines at once.
#include "modules/delay/MEchotrailKernel.h"

#define M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, F, Q, A)                                                          \
  template void MEchotrailPlugin::ProcessBlock<R, M, O, P, H, L, S, F, Q, A>(ProcessBlockState, MVoice&, int, float**, \
                                                                            float**, int, int);
#define M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, H, L, S) \
  M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, 0, 0, 0)   \
  M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, 0, 0, 1)   \
  M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, 0, 1, 0)   \
  M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, 0, 1, 1)   \
  M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, 1, 0, 0)   \
  M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, 1, 0, 1)   \
  M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, 1, 1, 0)   \
  M_ECHOTRAIL_ROUTINE(R, M, O, P, H, L, S, 1, 1, 1)
#define M_ECHOTRAIL_ROUTINES_HLS(R, M, O, P)    \
  M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, 0, 0, 0) \
  M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, 0, 0, 1) \
  M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, 0, 1, 0) \
  M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, 0, 1, 1) \
  M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, 1, 0, 0) \
  M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, 1, 0, 1) \
  M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, 1, 1, 0) \
  M_ECHOTRAIL_ROUTINES_FQA(R, M, O, P, 1, 1, 1)
#define M_ECHOTRAIL_LEFT_ROUTINES(R, M, O) \
  M_ECHOTRAIL_ROUTINES_HLS(R, M, O, 0)     \
  M_ECHOTRAIL_ROUTINES_HLS(R, M, O, 1)
