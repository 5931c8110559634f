// The delay kernel's "Classic" routines without ramps, without the left predelay.
#include "modules/delay/MEchotrailKernelInstances.h"

M_ECHOTRAIL_LEFT_ROUTINES(0, 1, 0)
