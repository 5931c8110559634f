/*
 * Turns a phase ramp or a list of positions into output samples by handing them to a kernel picked
 * from a table. ProcessSamples first fills an array of positions and, if the amount moves, one of
 * amounts; then ProcessSamplesByIndices does the dispatch for both entry points. Type 0 bypasses
 * the table and needs no amounts.
 */
#include "modulation/MOscillatorTransformation.h"

#include <cmath>

#include "dsp/MTemp.h"
#include "dsp/kernels/MOscKernels.h"

namespace {

using TransformPointer = MKernelPointer<MOscTransform_PWM_Fn>*;

// The kernel pointers of types 1 .. 29 in type order.
#define GLARVEX_MOSC_TRANSFORM_POINTER(name, ret, params, args) &name##Ptr,
// Holds the addresses of the kernel pointers, so a call follows the pointer's current value. Type
// 1 sits at index 0.
TransformPointer const Transforms[MOscillatorTransformation::kTypeCount - 1] = {
    GLARVEX_MOSC_TRANSFORM_KERNELS(GLARVEX_MOSC_TRANSFORM_POINTER)};
#undef GLARVEX_MOSC_TRANSFORM_POINTER

// count floats on the stack when they fit, else from the scratch pool.
float* Scratch(float* stack, MTemp& temp, int count) {
  // 1024 samples still use the caller's array; 1025 ask the pool for 4100 bytes.
  if (count <= MOscillatorTransformation::kStackSamples) return stack;
  return static_cast<float*>(temp.GetBuffer(count * static_cast<int>(sizeof(float))));
}

}  // namespace

double MOscillatorTransformation::ProcessSamples(const MOscillatorInterpolator& interpolator, int type, float* out,
                                                 double phase, double phaseStep, double amount, double amountStep,
                                                 int count, char cubic) {
  if (type == 0) {
    return cubic ? MOsc_GetFrom01CubicPtr(interpolator, out, phase, phaseStep, count)
                 : MOsc_GetFrom01Ptr(interpolator, out, phase, phaseStep, count);
  }
  alignas(32) float positionStack[kStackSamples];
  alignas(32) float amountStack[kStackSamples];
  MTemp positionTemp;
  MTemp amountTemp;
  float* positions = Scratch(positionStack, positionTemp, count);
  const double next = MOsc_GeneratePositionsPtr(positions, phase, phaseStep, count);
  float single = static_cast<float>(amount);
  const float* amounts = &single;
  // k >> 30 is 0 for any k below 2^30, so each sample reads the one value in single.
  int shift = 30;
  if (std::fabs(amountStep) >= 1e-10 && count > 1) {
    float* ramp = Scratch(amountStack, amountTemp, count);
    for (int k = 0; k < count; ++k) {
      // Computed from the start value, so rounding errors do not add up: 0.9 with step 0.05 gives
      // 1.05 at k = 3, stored as 1.
      const float a = static_cast<float>(amount + k * amountStep);
      // NaN stays NaN: the kernels decide what it reads.
      ramp[k] = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    }
    amounts = ramp;
    shift = 0;
  }
  ProcessSamplesByIndices(interpolator, type, out, positions, amounts, shift, count, cubic);
  return next;
}

void MOscillatorTransformation::ProcessSamplesByIndices(const MOscillatorInterpolator& interpolator, int type,
                                                        float* out, const float* positions, const float* amounts,
                                                        int amountShift, int count, char cubic) {
  if (type == 0) {
    if (cubic) MOsc_GetFrom01CubicByIndicesPtr(interpolator, out, positions, count);
    else MOsc_GetFrom01ByIndicesPtr(interpolator, out, positions, count);
    return;
  }
  // Keeps type - 1 within the table's 0..28.
  if (type < 1 || type >= kTypeCount) return;
  (*Transforms[type - 1])(interpolator, out, positions, amounts, amountShift, count, cubic);
}
