#include "platform/accelerate/vDSP.h"

void vDSP_vsq(const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) {
  for (vDSP_Length n = 0; n < N; ++n) {
    const float a = A[n * IA];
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
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA] * factor;
}

void vDSP_vfill(const float* A, float* C, vDSP_Stride IC, vDSP_Length N) {
  const float value = *A;
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = value;
}

void vDSP_vfillD(const double* A, double* C, vDSP_Stride IC, vDSP_Length N) {
  const double value = *A;
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = value;
}
