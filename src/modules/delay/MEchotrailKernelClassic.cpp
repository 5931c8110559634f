// The "Classic" routines of the delay's block kernel built so far: without ramps or
// predelays, for every combination of the feedback filters, saturation, Freeze, Silence and
// Algorithm.
#include "modules/delay/MEchotrailKernel.h"

#define M_ECHOTRAIL_ROUTINE(H, L, S, F, Q, A) \
  template void MEchotrailPlugin::ProcessBlock<0, 1, 0, 0, H, L, S, F, Q, A>(ProcessBlockState, MVoice&, int, float**, \
                                                                            float**, int, int);
#define M_ECHOTRAIL_ROUTINES(H, L, S)   \
  M_ECHOTRAIL_ROUTINE(H, L, S, 0, 0, 0) \
  M_ECHOTRAIL_ROUTINE(H, L, S, 0, 0, 1) \
  M_ECHOTRAIL_ROUTINE(H, L, S, 0, 1, 0) \
  M_ECHOTRAIL_ROUTINE(H, L, S, 0, 1, 1) \
  M_ECHOTRAIL_ROUTINE(H, L, S, 1, 0, 0) \
  M_ECHOTRAIL_ROUTINE(H, L, S, 1, 0, 1) \
  M_ECHOTRAIL_ROUTINE(H, L, S, 1, 1, 0) \
  M_ECHOTRAIL_ROUTINE(H, L, S, 1, 1, 1)
M_ECHOTRAIL_ROUTINES(0, 0, 0)
M_ECHOTRAIL_ROUTINES(0, 0, 1)
M_ECHOTRAIL_ROUTINES(0, 1, 0)
M_ECHOTRAIL_ROUTINES(0, 1, 1)
M_ECHOTRAIL_ROUTINES(1, 0, 0)
M_ECHOTRAIL_ROUTINES(1, 0, 1)
M_ECHOTRAIL_ROUTINES(1, 1, 0)
M_ECHOTRAIL_ROUTINES(1, 1, 1)
#undef M_ECHOTRAIL_ROUTINES
#undef M_ECHOTRAIL_ROUTINE
