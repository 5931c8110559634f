#pragma once
// Vector functions in the role of vDSP, with the names and signatures the system calls.
// Plain loops the compiler vectorises, evaluated exactly as written (no fused multiply-add),
// so results do not depend on the processor.
#include <cstddef>

typedef long vDSP_Stride;
typedef unsigned long vDSP_Length;

// [any-thread] C[n] = A[n]·A[n].
void vDSP_vsq(const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] The double form of vDSP_vsq.
void vDSP_vsqD(const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] D[n] = A[n]·B[n] + C[n], the product rounded before the sum.
void vDSP_vma(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C,
              vDSP_Stride IC, float* D, vDSP_Stride ID, vDSP_Length N);
// [any-thread] C[n] = A[n] + B[n]; C may be A or B.
void vDSP_vadd(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N);
// [any-thread] C[n] = A[n]·(*B).
void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N);
// [any-thread] C[n] = A[n]·B[n]; C may be A or B.
void vDSP_vmul(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N);
// [any-thread] C[n] = A[n] + (*B).
void vDSP_vsadd(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N);
// [any-thread] The double form of vDSP_vsadd.
void vDSP_vsaddD(const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC,
                 vDSP_Length N);

// [any-thread] Exchanges A[n] and B[n].
void vDSP_vswap(float* A, vDSP_Stride IA, float* B, vDSP_Stride IB, vDSP_Length N);

// [any-thread] C[n] = *A.
void vDSP_vfill(const float* A, float* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] C[n] = 0.
void vDSP_vclr(float* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] C[n] = 0, doubles.
void vDSP_vclrD(double* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] *C = the sum of the N values (accumulated in double, so long windows keep
// their precision); *C = 0 for N = 0.
void vDSP_sve(const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
// [any-thread] *C = the sum of the squares of the N values, accumulated likewise.
void vDSP_svesq(const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
// [any-thread] *C = the largest of the N values; -infinity for N = 0. A NaN is passed over
// unless it is the first value.
void vDSP_maxv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
// [any-thread] *C = the largest magnitude of the N values; 0 for N = 0. A NaN is passed
// over unless it is the first value.
void vDSP_maxmgv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
// [any-thread] *C = the smallest of the N values; +infinity for N = 0. A NaN is passed over
// unless it is the first value.
void vDSP_minv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N);

// ---- Real FFT --------------------------------------------------------------------------------
// Realised over FFTW. A setup holds the plans for one size 2^log2n; plans are made when the
// setup is created, under one process-wide mutex (the FFTW planner is not thread-safe), so
// creating and destroying setups belongs to set-up code, never to the audio path. A setup
// also holds its own work array, so one setup transforms on one thread at a time.
//
// Packed layout of n = 2^log2n real values viewed as n/2 complex values (realp[k*stride],
// imagp[k*stride]): element 0 carries the DC term in realp and the Nyquist term in imagp,
// element k (1 <= k < n/2) carries bin k.
//   forward: the packed spectrum of the n real samples, every term twice the DFT
//            X(k) = sum x(j) e^(-2 pi i jk/n);
//   inverse: from a packed spectrum Y, n real samples y(j) = sum over all n bins of
//            Y(k) e^(+2 pi i jk/n) (the bins above n/2 the conjugates), that is n x for the
//            plain DFT X of x, without scaling.
typedef int FFTDirection;
typedef int FFTRadix;
enum { kFFTDirection_Forward = 1, kFFTDirection_Inverse = -1 };
enum { kFFTRadix2 = 0, kFFTRadix3 = 1, kFFTRadix5 = 2 };

struct DSPSplitComplex {
  float* realp;
  float* imagp;
};
struct DSPDoubleSplitComplex {
  double* realp;
  double* imagp;
};
typedef struct OpaqueFFTSetup* FFTSetup;
typedef struct OpaqueFFTSetupD* FFTSetupD;

// [main-thread or set-up] A setup for transforms of 2^log2n real values (log2n 1 to 24), or
// null for another radix than kFFTRadix2, a log2n outside that range or failed memory. Owned
// by the caller; destroy it with vDSP_destroy_fftsetup.
FFTSetup vDSP_create_fftsetup(vDSP_Length log2n, FFTRadix radix);
// [main-thread or set-up] Frees a setup; null does nothing.
void vDSP_destroy_fftsetup(FFTSetup setup);
// [audio-thread, lock-free] The in-place real transform of 2^log2n values (layout above).
// A log2n other than the setup's, or a null setup, leaves the data unchanged. temp is
// accepted for compatibility and not used: the setup has its own work array. Data needs no
// alignment; interleaved data (stride 2, imagp = realp + 1) at the alignment FFTW allocates
// with transforms without an extra copy.
void vDSP_fft_zript(FFTSetup setup, const DSPSplitComplex* ioData, vDSP_Stride stride,
                    const DSPSplitComplex* temp, vDSP_Length log2n, FFTDirection direction);
// [audio-thread, lock-free] Our own addition: vDSP_fft_zript with every value of its result
// multiplied by scale, in the same pass that repacks the data, so a caller that rescales each
// transform needs no second pass. Results equal vDSP_fft_zript followed by a multiplication,
// exactly so for a power-of-two scale, within rounding otherwise (the inverse scales its input).
void vDSPExt_fft_zript_scaled(FFTSetup setup, const DSPSplitComplex* ioData, vDSP_Stride stride,
                              vDSP_Length log2n, FFTDirection direction, float scale);

// The same in double precision.
FFTSetupD vDSP_create_fftsetupD(vDSP_Length log2n, FFTRadix radix);
void vDSP_destroy_fftsetupD(FFTSetupD setup);
void vDSP_fft_zriptD(FFTSetupD setup, const DSPDoubleSplitComplex* ioData, vDSP_Stride stride,
                     const DSPDoubleSplitComplex* temp, vDSP_Length log2n, FFTDirection direction);

// [any-thread] C[n] = the phase of the complex value (A->realp[n·IA], A->imagp[n·IA]) in
// radians, -pi to pi (atan2 of imaginary over real; 0 for 0 + 0i). Interleaved pairs are read
// with stride 2 and imagp = realp + 1.
void vDSP_zvphas(const DSPSplitComplex* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);

// [any-thread] The double form of vDSP_vfill.
void vDSP_vfillD(const double* A, double* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] C[n] = A[n] widened to double (exact).
void vDSP_vspdp(const float* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] C[n] = A[n]·(*B) in double; C may be A.
void vDSP_vsmulD(const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC, vDSP_Length N);
// [any-thread] C[n] = A[n]·B[n] in double; C may be A or B.
void vDSP_vmulD(const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C, vDSP_Stride IC,
                vDSP_Length N);
