// The "Default" routines of the delay's block kernel.
#include "modules/delay/MEchotrailKernelInstances.h"

M_ECHOTRAIL_MODE_ROUTINES(0)
