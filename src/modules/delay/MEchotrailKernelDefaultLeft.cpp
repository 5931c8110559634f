// The delay kernel's "Default" routines without ramps, with the left predelay.
#include "modules/delay/MEchotrailKernelInstances.h"

M_ECHOTRAIL_LEFT_ROUTINES(0, 0, 1)
