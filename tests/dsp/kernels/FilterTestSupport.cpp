/*
 * Reads the CPU report once and caches whether its level reaches 8.
 */
#include "FilterTestSupport.h"

#include "platform/cpu/CpuLevel.h"

namespace filter_test {

bool CanRunAvx2() {
  static const bool canRun = PlatformInstructionSetFromReport(PlatformReadCpuReport()) >= 8;
  return canRun;
}

}  // namespace filter_test
