// The delay kernel's "Classic" routines without ramps, with the left predelay.
#include "modules/delay/MEchotrailKernelInstances.h"

M_ECHOTRAIL_LEFT_ROUTINES(0, 1, 1)
