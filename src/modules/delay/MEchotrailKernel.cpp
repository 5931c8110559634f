// The routines of the delay's block kernel built so far: Default mode without ramps,
// predelays, feedback filters or saturation, for every combination of Freeze, Silence and
// Algorithm.
#include "modules/delay/MEchotrailKernel.h"

#define M_ECHOTRAIL_BASE_ROUTINE(F, S, A)                                                                          \
  template void MEchotrailPlugin::ProcessBlock<0, 0, 0, 0, 0, 0, 0, F, S, A>(ProcessBlockState, MVoice&, int, float**, \
                                                                             float**, int, int);
M_ECHOTRAIL_BASE_ROUTINE(0, 0, 0)
M_ECHOTRAIL_BASE_ROUTINE(0, 0, 1)
M_ECHOTRAIL_BASE_ROUTINE(0, 1, 0)
M_ECHOTRAIL_BASE_ROUTINE(0, 1, 1)
M_ECHOTRAIL_BASE_ROUTINE(1, 0, 0)
M_ECHOTRAIL_BASE_ROUTINE(1, 0, 1)
M_ECHOTRAIL_BASE_ROUTINE(1, 1, 0)
M_ECHOTRAIL_BASE_ROUTINE(1, 1, 1)
#undef M_ECHOTRAIL_BASE_ROUTINE
