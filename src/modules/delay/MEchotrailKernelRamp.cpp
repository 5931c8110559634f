// The "Default" routines of the delay's block kernel with per-sample ramps.
#include "modules/delay/MEchotrailKernelInstances.h"

M_ECHOTRAIL_MODE_ROUTINES(1, 0)
