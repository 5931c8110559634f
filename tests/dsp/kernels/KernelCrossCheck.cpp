/*
 * Caches whether the reported instruction set level is at least 8.
 */
#include "KernelCrossCheck.h"

#include "platform/cpu/CpuLevel.h"

namespace kernel_test {

bool CanRunAvx2() {
  static const bool canRun = PlatformInstructionSetFromReport(PlatformReadCpuReport()) >= 8;
  return canRun;
}

}  // namespace kernel_test
