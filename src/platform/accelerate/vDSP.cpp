#include "platform/accelerate/vDSP.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <xmmintrin.h>

namespace {

// The smallest (or largest, of the magnitudes when magnitude is set) of A[0..N), N >= 9, as
// the one-by-one loops find it: a value replaces the one kept only when it compares below
// (above), so a NaN never replaces and a NaN first value stays. Eight lanes start from A[0]
// and take the rest in packs of four (the last pack overlapping, which changes nothing), then
// fold. Of equal values (only +0 and -0 differ) the lanes may keep another than the loop.
template <bool smallest, bool magnitude>
float Extreme(const float* A, vDSP_Length N) {
  const __m128 signs = _mm_set1_ps(-0.0f);
  auto load = [&](const float* p) {
    const __m128 v = _mm_loadu_ps(p);
    return magnitude ? _mm_andnot_ps(signs, v) : v;
  };
  // minps(a, b) is a < b ? a : b and maxps(a, b) is a > b ? a : b: the loops' own tests.
  auto keep = [](__m128 a, __m128 b) { return smallest ? _mm_min_ps(a, b) : _mm_max_ps(a, b); };
  const float first = magnitude ? std::fabs(A[0]) : A[0];
  __m128 x = _mm_set1_ps(first), y = x;
  vDSP_Length n = 1;
  for (; n + 8 <= N; n += 8) {
    x = keep(load(A + n), x);
    y = keep(load(A + n + 4), y);
  }
  if (n + 4 <= N) {
    x = keep(load(A + n), x);
    n += 4;
  }
  if (n < N) y = keep(load(A + N - 4), y);
  // Lanes that never saw a NaN hold values; a NaN first value is in every lane.
  x = keep(y, x);
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, x);
  float result = lanes[0];
  for (int k = 1; k < 4; ++k)
    if (smallest ? lanes[k] < result : lanes[k] > result) result = lanes[k];
  return result;
}

}  // namespace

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
  if (IC == 1) {
    for (vDSP_Length n = 0; n < N; ++n) C[n] = value;
    return;
  }
  for (vDSP_Length n = 0; n < N; ++n) C[n * IC] = value;
}

void vDSP_vclr(float* C, vDSP_Stride IC, vDSP_Length N) {
  if (IC == 1) {
    if (N > 0) std::memset(C, 0, sizeof(float) * N);
    return;
  }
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
  if (IA == 1 && N >= 9) {
    *C = Extreme<false, false>(A, N);
    return;
  }
  for (vDSP_Length n = 1; n < N; ++n) {
    const float a = A[n * IA];
    if (a > largest) largest = a;
  }
  *C = largest;
}

void vDSP_maxmgv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N) {
  float largest = 0;
  if (N > 0) largest = std::fabs(A[0]);
  if (IA == 1 && N >= 9) {
    *C = Extreme<false, true>(A, N);
    return;
  }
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
  if (IA == 1 && N >= 9) {
    *C = Extreme<true, false>(A, N);
    return;
  }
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
