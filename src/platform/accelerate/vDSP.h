#pragma once
// Vector functions in the role of vDSP, with the names and signatures the system calls.
// Plain loops the compiler vectorises, evaluated exactly as written (no fused multiply-add),
// so results do not depend on the processor.
#include <cstddef>

typedef long vDSP_Stride;
typedef unsigned long vDSP_Length;

// [any-thread] C[n] = A[n]·A[n].
void vDSP_vsq(const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] D[n] = A[n]·B[n] + C[n], the product rounded before the sum.
void vDSP_vma(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C,
              vDSP_Stride IC, float* D, vDSP_Stride ID, vDSP_Length N);
// [any-thread] C[n] = A[n]·(*B).
void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N);
// [any-thread] C[n] = *A: fills N elements with one value.
void vDSP_vfill(const float* A, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vfillD(const double* A, double* C, vDSP_Stride IC, vDSP_Length N);
