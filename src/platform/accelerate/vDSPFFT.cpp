// The real FFT of vDSP.h over FFTW, in float and double.
#include <fftw3.h>

#include <complex>
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/accelerate/vDSP.h"

namespace {

// FFTW's planner (plan creation and destruction) is not thread-safe; executing a plan is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

// FFTW's calls by precision, so that one setup template serves both.
template <typename T>
struct Fftw;

template <>
struct Fftw<float> {
  using Plan = fftwf_plan;
  using Complex = fftwf_complex;
  static void* Malloc(size_t bytes) { return fftwf_malloc(bytes); }
  static void Free(void* p) { fftwf_free(p); }
  static Plan Forward(int n, float* in, Complex* out, unsigned flags) {
    return fftwf_plan_dft_r2c_1d(n, in, out, flags);
  }
  static Plan Backward(int n, Complex* in, float* out, unsigned flags) {
    return fftwf_plan_dft_c2r_1d(n, in, out, flags);
  }
  static void RunForward(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void RunBackward(Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
  static void Destroy(Plan p) { fftwf_destroy_plan(p); }
  static int AlignmentOf(float* p) { return fftwf_alignment_of(p); }
  static void LimitPlanningTime(double seconds) { fftwf_set_timelimit(seconds); }
};

template <>
struct Fftw<double> {
  using Plan = fftw_plan;
  using Complex = fftw_complex;
  static void* Malloc(size_t bytes) { return fftw_malloc(bytes); }
  static void Free(void* p) { fftw_free(p); }
  static Plan Forward(int n, double* in, Complex* out, unsigned flags) {
    return fftw_plan_dft_r2c_1d(n, in, out, flags);
  }
  static Plan Backward(int n, Complex* in, double* out, unsigned flags) {
    return fftw_plan_dft_c2r_1d(n, in, out, flags);
  }
  static void RunForward(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
  static void RunBackward(Plan p, Complex* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
  static void Destroy(Plan p) { fftw_destroy_plan(p); }
  static int AlignmentOf(double* p) { return fftw_alignment_of(p); }
  static void LimitPlanningTime(double seconds) { fftw_set_timelimit(seconds); }
};

constexpr vDSP_Length kLargestLog2 = 24;

// Plans for one size: out of place between the caller's real array and the setup's work
// array of n/2 + 1 complex values. The aligned pair runs when the caller's array has the
// alignment the planner saw (SIMD codelets); the unaligned pair serves every other address.
template <typename T>
struct RealSetup {
  using F = Fftw<T>;
  int n = 0;
  vDSP_Length log2n = 0;
  T* samples = nullptr;                    // planning array, aligned as FFTW allocates
  typename F::Complex* spectrum = nullptr;  // the work array
  typename F::Plan forward = nullptr;
  typename F::Plan backward = nullptr;
  typename F::Plan forwardUnaligned = nullptr;
  typename F::Plan backwardUnaligned = nullptr;

  void Release() {
    std::lock_guard<std::mutex> lock(PlannerMutex());
    for (typename F::Plan plan : {forward, backward, forwardUnaligned, backwardUnaligned}) {
      if (plan) F::Destroy(plan);
    }
    F::Free(samples);
    F::Free(spectrum);
  }

  bool Plan() {
    samples = static_cast<T*>(F::Malloc(sizeof(T) * static_cast<size_t>(n)));
    spectrum = static_cast<typename F::Complex*>(F::Malloc(sizeof(typename F::Complex) * static_cast<size_t>(n / 2 + 1)));
    if (!samples || !spectrum) return false;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    // Measuring costs time once per size and process (FFTW keeps what it learnt); it picks
    // the fastest algorithm for this machine. It overwrites the planning arrays, which
    // hold nothing yet. The limit keeps set-up of large sizes short; the best plan found
    // in that time is kept.
    F::LimitPlanningTime(0.05);
    const unsigned measured = FFTW_MEASURE | FFTW_DESTROY_INPUT;
    forward = F::Forward(n, samples, spectrum, measured);
    backward = F::Backward(n, spectrum, samples, measured);
    // The unaligned plans only run for odd addresses; estimating them is enough.
    const unsigned estimated = FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_DESTROY_INPUT;
    forwardUnaligned = F::Forward(n, samples, spectrum, estimated);
    backwardUnaligned = F::Backward(n, spectrum, samples, estimated);
    return forward && backward && forwardUnaligned && backwardUnaligned;
  }

  bool IsAligned(T* data) const { return F::AlignmentOf(data) == F::AlignmentOf(samples); }

  // Contiguous interleaved data (stride 2, imagp = realp + 1): FFTW reads and writes the
  // caller's array directly; other layouts are gathered and scattered through `samples`.
  void Transform(T* realp, T* imagp, vDSP_Stride stride, int direction) {
    const int half = n / 2;
    const bool direct = stride == 2 && imagp == realp + 1;
    T* data = direct ? realp : samples;
    if (!direct) {
      for (int k = 0; k < half; ++k) {
        samples[2 * k] = realp[k * stride];
        samples[2 * k + 1] = imagp[k * stride];
      }
    }
    const bool aligned = IsAligned(data);
    T* bins = reinterpret_cast<T*>(spectrum);
    if (direction == kFFTDirection_Forward) {
      F::RunForward(aligned ? forward : forwardUnaligned, data, spectrum);
      // Doubling, as the packed layout defines it, folded into the repacking.
      data[0] = bins[0] * T(2);
      data[1] = bins[2 * half] * T(2);
      for (int i = 2; i < n; ++i) data[i] = bins[i] * T(2);
    } else {
      bins[0] = data[0];
      bins[1] = T(0);
      for (int i = 2; i < n; ++i) bins[i] = data[i];
      bins[2 * half] = data[1];
      bins[2 * half + 1] = T(0);
      F::RunBackward(aligned ? backward : backwardUnaligned, spectrum, data);
    }
    if (!direct) {
      for (int k = 0; k < half; ++k) {
        realp[k * stride] = samples[2 * k];
        imagp[k * stride] = samples[2 * k + 1];
      }
    }
  }
};

}  // namespace

struct OpaqueFFTSetup : RealSetup<float> {};
struct OpaqueFFTSetupD : RealSetup<double> {};

namespace {

template <typename Setup>
Setup* CreateSetup(vDSP_Length log2n, FFTRadix radix) {
  if (radix != kFFTRadix2 || log2n < 1 || log2n > kLargestLog2) return nullptr;
  Setup* setup = new (std::nothrow) Setup;
  if (!setup) return nullptr;
  setup->log2n = log2n;
  setup->n = 1 << log2n;
  if (!setup->Plan()) {
    setup->Release();
    delete setup;
    return nullptr;
  }
  return setup;
}

template <typename Setup>
void DestroySetup(Setup* setup) {
  if (!setup) return;
  setup->Release();
  delete setup;
}

}  // namespace

FFTSetup vDSP_create_fftsetup(vDSP_Length log2n, FFTRadix radix) {
  return CreateSetup<OpaqueFFTSetup>(log2n, radix);
}

void vDSP_destroy_fftsetup(FFTSetup setup) { DestroySetup(setup); }

void vDSP_fft_zript(FFTSetup setup, const DSPSplitComplex* ioData, vDSP_Stride stride,
                    const DSPSplitComplex*, vDSP_Length log2n, FFTDirection direction) {
  if (!setup || !ioData || log2n != setup->log2n) return;
  setup->Transform(ioData->realp, ioData->imagp, stride, direction);
}

FFTSetupD vDSP_create_fftsetupD(vDSP_Length log2n, FFTRadix radix) {
  return CreateSetup<OpaqueFFTSetupD>(log2n, radix);
}

void vDSP_destroy_fftsetupD(FFTSetupD setup) { DestroySetup(setup); }

void vDSP_fft_zriptD(FFTSetupD setup, const DSPDoubleSplitComplex* ioData, vDSP_Stride stride,
                     const DSPDoubleSplitComplex*, vDSP_Length log2n, FFTDirection direction) {
  if (!setup || !ioData || log2n != setup->log2n) return;
  setup->Transform(ioData->realp, ioData->imagp, stride, direction);
}
