// The delay kernel's "Default" routines with ramps, with the left predelay.
#include "modules/delay/MEchotrailKernelInstances.h"

M_ECHOTRAIL_LEFT_ROUTINES(1, 0, 1)
