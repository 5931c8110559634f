// The oscillator kernels' vector exponential, logarithm, power, sine and cosine of the AVX2 build, compiled
// with the AVX2 kernel flags and reached through plain functions (no std:: or gtest template
// may be instantiated here with AVX enabled). Each evaluates count elements in packs of 8
// (wide true) or 4; count must be a multiple of the width.
#define GLARVEX_KERNEL_VARIANT_AVX2 1
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MOscVecMath.h"
#include "dsp/kernels/MVecSin.h"

using namespace GLARVEX_KERNEL_NS;

namespace {
template <typename P>
void Run(int which, const float* a, const float* b, float* out, int count) {
  for (int i = 0; i + P::kWidth <= count; i += P::kWidth) {
    const P x = P::Load(a + i);
    const P y = P::Load(b + i);
    const P r = which == 0   ? MOscVecExp(x)
                : which == 1 ? MOscVecLog(x)
                : which == 2 ? MOscVecPow(x, y)
                : which == 3 ? MVecSin(x)
                             : MVecCos(x);
    r.Store(out + i);
  }
}
}  // namespace

// which: 0 e^a, 1 ln a, 2 a^b, 3 sin a, 4 cos a.
void OscVecMathProbe(int which, bool wide, const float* a, const float* b, float* out, int count) {
  if (wide) Run<VF8>(which, a, b, out, count);
  else Run<VF4>(which, a, b, out, count);
}
