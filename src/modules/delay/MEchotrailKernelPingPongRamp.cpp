// The delay kernel's "PingPong" routines with ramps, without the left predelay.
#include "modules/delay/MEchotrailKernelInstances.h"

M_ECHOTRAIL_LEFT_ROUTINES(1, 2, 0)
