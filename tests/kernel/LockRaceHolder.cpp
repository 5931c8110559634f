// Built without the race detector, like the framework's library: the locks are taken and
// left in code the detector does not instrument.
#include "LockRaceVisit.h"

namespace lock_race {

bool UninstrumentedVisit(Locks& locks, Kind kind, Guarded& data, bool wait) { return Visit(locks, kind, data, wait); }

}  // namespace lock_race
