// MVecLog and MVecExp of the AVX2 kernel build, compiled with the AVX2 kernel flags and
// reached through plain functions (no std:: or gtest template may be instantiated here with
// AVX enabled). Each evaluates count elements in packs of the named width; count must be a
// multiple of it.
#define GLARVEX_KERNEL_VARIANT_AVX2 1
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MVecLogExp.h"

using namespace GLARVEX_KERNEL_NS;

void VecLogExpProbe_Float8(const float* in, float* log, float* exp, int count) {
  for (int i = 0; i + 8 <= count; i += 8) {
    MVecLog(VF8::Load(in + i)).Store(log + i);
    MVecExp(VF8::Load(in + i)).Store(exp + i);
  }
}

void VecLogExpProbe_Float4(const float* in, float* log, float* exp, int count) {
  for (int i = 0; i + 4 <= count; i += 4) {
    MVecLog(VF4::Load(in + i)).Store(log + i);
    MVecExp(VF4::Load(in + i)).Store(exp + i);
  }
}

void VecLogExpProbe_Double4(const double* in, double* log, double* exp, int count) {
  for (int i = 0; i + 4 <= count; i += 4) {
    MVecLog(VD4::Load(in + i)).Store(log + i);
    MVecExp(VD4::Load(in + i)).Store(exp + i);
  }
}

void VecLogExpProbe_Double2(const double* in, double* log, double* exp, int count) {
  for (int i = 0; i + 2 <= count; i += 2) {
    MVecLog(VD2::Load(in + i)).Store(log + i);
    MVecExp(VD2::Load(in + i)).Store(exp + i);
  }
}
