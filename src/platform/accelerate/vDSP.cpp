#include "platform/accelerate/vDSP.h"

#include <cmath>
#include <limits>

void vDSP_vsq(const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) {
  if (IA == 1 && IC == 1) {
    // The common contiguous case, written so the compiler vectorises it.
    for (vDSP_Length n = 0; n < N; ++n) C[n] = A[n] * A[n];
    return;
  }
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
  if (IA == 1 && IB == 1 && IC == 1 && ID == 1) {
    for (vDSP_Length n = 0; n < N; ++n) D[n] = A[n] * B[n] + C[n];
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) {
    const float product = A[n * IA] * B[n * IB];
    D[n * ID] = product + C[n * IC];
  }
}

void vDSP_vadd(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N) {
  if (IA == 1 && IB == 1 && IC == 1) {
    // The common contiguous case, written so the compiler vectorises it.
    for (vDSP_Length n = 0; n < N; ++n) C[n] = A[n] + B[n];
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA] + B[n * IB];
}

void vDSP_vmul(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N) {
  if (IA == 1 && IB == 1 && IC == 1) {
    for (vDSP_Length n = 0; n < N; ++n) C[n] = A[n] * B[n];
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA] * B[n * IB];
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

void vDSP_vclrD(double* C, vDSP_Stride IC, vDSP_Length N) {
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = 0.0;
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

void vDSP_vspdp(const float* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N) {
  if (IA == 1 && IC == 1) {
    for (vDSP_Length n = 0; n < N; ++n) C[n] = A[n];
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA];
}

void vDSP_vsmulD(const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC, vDSP_Length N) {
  const double factor = *B;
  if (IA == 1 && IC == 1) {
    for (vDSP_Length n = 0; n < N; ++n) C[n] = A[n] * factor;
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA] * factor;
}

void vDSP_vmulD(const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                vDSP_Length N) {
  if (IA == 1 && IB == 1 && IC == 1) {
    for (vDSP_Length n = 0; n < N; ++n) C[n] = A[n] * B[n];
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA] * B[n * IB];
}

void vDSP_maxv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N) {
  float largest = -std::numeric_limits<float>::infinity();
  if (N > 0) largest = A[0];
  for (vDSP_Length n = 1; n < N; ++n) {
    const float a = A[n * IA];
    if (a > largest) largest = a;
  }
  *C = largest;
}

void vDSP_maxmgv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N) {
  float largest = 0;
  if (N > 0) largest = std::fabs(A[0]);
  for (vDSP_Length n = 1; n < N; ++n) {
    const float a = std::fabs(A[n * IA]);
    if (a > largest) largest = a;
  }
  *C = largest;
}

void vDSP_vsadd(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N) {
  const float addend = *B;
  if (IA == 1 && IC == 1) {
    for (vDSP_Length n = 0; n < N; ++n) C[n] = A[n] + addend;
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA] + addend;
}

void vDSP_vsaddD(const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC,
                 vDSP_Length N) {
  const double addend = *B;
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = A[n * IA] + addend;
}

void vDSP_minv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N) {
  float smallest = std::numeric_limits<float>::infinity();
  if (N > 0) smallest = A[0];
  for (vDSP_Length n = 1; n < N; ++n) {
    const float a = A[n * IA];
    if (a < smallest) smallest = a;
  }
  *C = smallest;
}

void vDSP_zvphas(const DSPSplitComplex* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) {
  const float* re = A->realp;
  const float* im = A->imagp;
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = std::atan2(im[n * IA], re[n * IA]);
}

void vDSP_vswap(float* A, vDSP_Stride IA, float* B, vDSP_Stride IB, vDSP_Length N) {
  for (vDSP_Length n = 0; n < N; ++n) {
    const float a = A[n * IA];
    A[n * IA] = B[n * IB];
    B[n * IB] = a;
  }
}
