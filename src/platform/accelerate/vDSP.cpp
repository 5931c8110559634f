#include "platform/accelerate/vDSP.h"

void vDSP_vsq(const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) {
  for (vDSP_Length n = 0; n < N; ++n) {
    const float a = A[n * IA];
    C[n * IC] = a * a;
  }
}

void vDSP_vsqD(const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N) {
  for (vDSP_Length n = 0; n < N; ++n) {
    const double a = A[n * IA];
    C[n * IC] = a * a;
  }
}

void vDSP_vma(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C,
              vDSP_Stride IC, float* D, vDSP_Stride ID, vDSP_Length N) {
  for (vDSP_Length n = 0; n < N; ++n) {
    const float product = A[n * IA] * B[n * IB];
    D[n * ID] = product + C[n * IC];
  }
}

void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N) {
  const float factor = *B;
  if (IA == 1 && IC == 1) {
    // The common contiguous case, written so the compiler vectorises it.
    for (vDSP_Length n = 0; n < N; ++n) C[n] = A[n] * factor;
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA] * factor;
}

void vDSP_vfill(const float* A, float* C, vDSP_Stride IC, vDSP_Length N) {
  const float value = *A;
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = value;
}

void vDSP_vclr(float* C, vDSP_Stride IC, vDSP_Length N) {
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = 0.0f;
}

void vDSP_sve(const float* A, vDSP_Stride IA, float* C, vDSP_Length N) {
  double sum = 0.0;
  for (vDSP_Length n = 0; n < N; ++n) sum += A[n * IA];
  *C = static_cast<float>(sum);
}

void vDSP_svesq(const float* A, vDSP_Stride IA, float* C, vDSP_Length N) {
  double sum = 0.0;
  for (vDSP_Length n = 0; n < N; ++n) sum += static_cast<double>(A[n * IA]) * A[n * IA];
  *C = static_cast<float>(sum);
}

void vDSP_vfillD(const double* A, double* C, vDSP_Stride IC, vDSP_Length N) {
  const double value = *A;
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = value;
}
