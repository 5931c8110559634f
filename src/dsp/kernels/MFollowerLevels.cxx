// Level follower kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MFollowerKernels.h"
#include "dsp/kernels/MVecLogExp.h"
#include "platform/accelerate/vForce.h"

namespace GLARVEX_KERNEL_NS {

// The follower's offset: levels of silence take ln 1e-15 instead of -infinity.
constexpr float kLevelOffset = 1e-15f;

}  // namespace GLARVEX_KERNEL_NS

void GLARVEX_KERNEL_ENTRY(MFollower_LogLevels_Float)(float* dst, const float* src, int count) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
#if GLARVEX_KERNEL_WIDE
  const VF8 offset = VF8::Set(kLevelOffset);
  int i = 0;
  for (; i + 8 <= count; i += 8) MVecLog(VF8::Load(src + i) + offset).Store(dst + i);
  if (i < count) {
    // The tail padded with ones (whose logarithm is left unstored), so every value takes the
    // same logarithm.
    alignas(32) float lanes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const int rest = count - i;
    for (int k = 0; k < rest; ++k) lanes[k] = src[i + k];
    MVecLog(VF8::Load(lanes) + offset).Store(lanes);
    for (int k = 0; k < rest; ++k) dst[i + k] = lanes[k];
  }
#else
  for (int i = 0; i < count; ++i) dst[i] = src[i] + kLevelOffset;
  vvlogf(dst, dst, &count);
#endif
}
