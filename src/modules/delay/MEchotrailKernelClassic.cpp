// The "Classic" routines of the delay's block kernel without ramps.
#include "modules/delay/MEchotrailKernelInstances.h"

M_ECHOTRAIL_MODE_ROUTINES(0, 1)
