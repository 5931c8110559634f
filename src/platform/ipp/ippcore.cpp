#include "platform/ipp/ippcore.h"

#include <xmmintrin.h>

namespace {
constexpr unsigned int kDenormalsAreZero = 0x0040;
constexpr unsigned int kFlushToZero = 0x8000;
}  // namespace

IppStatus ippInit() { return ippStsNoErr; }

IppStatus ippSetDenormAreZeros(int value) {
  unsigned int csr = _mm_getcsr();
  _mm_setcsr(value ? (csr | kDenormalsAreZero) : (csr & ~kDenormalsAreZero));
  return ippStsNoErr;
}

IppStatus ippSetFlushToZero(int value, unsigned int* previous) {
  unsigned int csr = _mm_getcsr();
  if (previous) *previous = (csr & kFlushToZero) ? 1u : 0u;
  _mm_setcsr(value ? (csr | kFlushToZero) : (csr & ~kFlushToZero));
  return ippStsNoErr;
}
