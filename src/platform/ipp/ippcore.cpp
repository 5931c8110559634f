/*
 * Switches denormal handling by reading MXCSR, changing one bit and writing it back only if it
 * differs. The register belongs to the calling thread, so each thread that needs a setting makes
 * the call itself.
 */
#include "platform/ipp/ippcore.h"

#include <xmmintrin.h>

namespace {
constexpr unsigned int kDenormalsAreZero = 0x0040;
constexpr unsigned int kFlushToZero = 0x8000;
}  // namespace

IppStatus ippInit() { return ippStsNoErr; }

IppStatus ippSetDenormAreZeros(int value) {
  // Writing the control register stalls the pipeline; reading it does not.
  const unsigned int csr = _mm_getcsr();
  const unsigned int wanted = value ? (csr | kDenormalsAreZero) : (csr & ~kDenormalsAreZero);
  if (wanted != csr) _mm_setcsr(wanted);
  return ippStsNoErr;
}

IppStatus ippSetFlushToZero(int value, unsigned int* previous) {
  const unsigned int csr = _mm_getcsr();
  // Taken from the value read before the write, so passing it back as value later restores the old
  // setting.
  if (previous) *previous = (csr & kFlushToZero) ? 1u : 0u;
  const unsigned int wanted = value ? (csr | kFlushToZero) : (csr & ~kFlushToZero);
  if (wanted != csr) _mm_setcsr(wanted);
  return ippStsNoErr;
}
