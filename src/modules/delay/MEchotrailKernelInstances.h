#pragma once
// Explicit instances of the delay's block kernel for one mode (0 "Default", 1 "Classic",
// 2 "PingPong"): without ramps or predelays, for every combination of the feedback filters,
// saturation, Freeze, Silence and Algorithm. Each mode is instantiated in a file of its own
// so the three build in parallel.
#include "modules/delay/MEchotrailKernel.h"

#define M_ECHOTRAIL_ROUTINE(M, H, L, S, F, Q, A)                                                  \
  template void MEchotrailPlugin::ProcessBlock<0, M, 0, 0, H, L, S, F, Q, A>(ProcessBlockState, MVoice&, int, \
                                                                            float**, float**, int, int);
#define M_ECHOTRAIL_ROUTINES(M, H, L, S)   \
  M_ECHOTRAIL_ROUTINE(M, H, L, S, 0, 0, 0) \
  M_ECHOTRAIL_ROUTINE(M, H, L, S, 0, 0, 1) \
  M_ECHOTRAIL_ROUTINE(M, H, L, S, 0, 1, 0) \
  M_ECHOTRAIL_ROUTINE(M, H, L, S, 0, 1, 1) \
  M_ECHOTRAIL_ROUTINE(M, H, L, S, 1, 0, 0) \
  M_ECHOTRAIL_ROUTINE(M, H, L, S, 1, 0, 1) \
  M_ECHOTRAIL_ROUTINE(M, H, L, S, 1, 1, 0) \
  M_ECHOTRAIL_ROUTINE(M, H, L, S, 1, 1, 1)
#define M_ECHOTRAIL_MODE_ROUTINES(M) \
  M_ECHOTRAIL_ROUTINES(M, 0, 0, 0)   \
  M_ECHOTRAIL_ROUTINES(M, 0, 0, 1)   \
  M_ECHOTRAIL_ROUTINES(M, 0, 1, 0)   \
  M_ECHOTRAIL_ROUTINES(M, 0, 1, 1)   \
  M_ECHOTRAIL_ROUTINES(M, 1, 0, 0)   \
  M_ECHOTRAIL_ROUTINES(M, 1, 0, 1)   \
  M_ECHOTRAIL_ROUTINES(M, 1, 1, 0)   \
  M_ECHOTRAIL_ROUTINES(M, 1, 1, 1)
