// The real FFT of vDSP.h over FFTW, in float and double.
#include <dlfcn.h>
#include <fftw3.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/accelerate/vDSP.h"

namespace {

// FFTW's planner (plan creation and destruction) is not thread-safe; executing a plan is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

// FFTW keeps its planner (its algorithms and what it measured) for the life of the
// process, in memory of its own. When this library is unloaded and FFTW has no other user,
// FFTW would be unloaded with it and that memory lost: so the first plan of each precision
// pins FFTW in the process (it stays loaded, its planner reachable and reused by the next
// load). Releasing the planner instead is no choice: the host or another plug-in may hold
// plans of the same FFTW. Called under PlannerMutex.
void PinLibraryOf(void* symbol, bool& pinned) {
  if (pinned) return;
  pinned = true;
  Dl_info info{};
  if (dladdr(symbol, &info) == 0 || !info.dli_fname) return;
  // Only raises the count of the loaded library; the handle is kept for good.
  dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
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
  static void Pin() {
    static bool pinned = false;
    PinLibraryOf(reinterpret_cast<void*>(&fftwf_malloc), pinned);
  }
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
  static void Pin() {
    static bool pinned = false;
    PinLibraryOf(reinterpret_cast<void*>(&fftw_malloc), pinned);
  }
};

constexpr vDSP_Length kLargestLog2 = 24;
// The largest size whose plans are measured (64 points); larger ones are planned by estimate
// (RealSetup::Plan says why).
constexpr vDSP_Length kLargestMeasuredLog2 = 6;

// The plans of one size, shared by every setup of that size in the process. Planning costs
// a millisecond or more a size even by estimate, and many analysers, crossovers
// and convolvers of many instances ask for the same few sizes. A plan keeps no array of its
// own that a run uses (each setup runs it on its own arrays through the new-array execute
// functions, which may run at once on several threads), so it serves every setup whose
// arrays have the alignment it was measured on. The last setup of the size destroys it.
// Reached only under PlannerMutex.
template <typename T>
struct SharedPlans {
  typename Fftw<T>::Plan forward = nullptr;
  typename Fftw<T>::Plan backward = nullptr;
  int samplesAlignment = 0;
  int spectrumAlignment = 0;
  int users = 0;  // 0: none measured
};

template <typename T>
SharedPlans<T>& SharedPlansOf(vDSP_Length log2n) {
  static SharedPlans<T> bySize[kLargestLog2 + 1];
  return bySize[log2n];
}

// to[i] = from[i] * scale over arrays that do not overlap. Written in fixed blocks so that
// the compiler vectorises it at -O2, where a loop of unknown count stays scalar. A scale of
// one (MFFT's forward transform) is a plain copy, which the C library does faster.
template <typename T>
void ScaledCopy(const T* __restrict from, T* __restrict to, int count, T scale) {
  if (scale == T(1)) {
    std::memcpy(to, from, sizeof(T) * static_cast<size_t>(count));
    return;
  }
  constexpr int kBlock = 32 / sizeof(T);
  int i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (int j = 0; j < kBlock; ++j) to[i + j] = from[i + j] * scale;
  }
  for (; i < count; ++i) to[i] = from[i] * scale;
}

// Plans for one size: out of place between a real array of n values and the setup's work
// array of n/2 + 1 complex values, shared with the other setups of the size (SharedPlans).
// They were measured on arrays aligned as `samples`, so they run on any real array with the
// same alignment (FFTW's new-array execute functions); data at another alignment is copied
// through `samples`. FFTW writes n/2 + 1 bins, two floats more than the
// packed layout holds, so the transform cannot run in the caller's array, and one pass
// between it and the work array stays: it repacks and scales at once.
template <typename T>
struct RealSetup {
  using F = Fftw<T>;
  int n = 0;
  vDSP_Length log2n = 0;
  T* samples = nullptr;                    // planning array, aligned as FFTW allocates
  typename F::Complex* spectrum = nullptr;  // the work array
  typename F::Plan forward = nullptr;
  typename F::Plan backward = nullptr;

  bool sharesPlans = false;  // forward and backward are SharedPlansOf(log2n)'s

  void Release() {
    std::lock_guard<std::mutex> lock(PlannerMutex());
    if (sharesPlans) {
      SharedPlans<T>& shared = SharedPlansOf<T>(log2n);
      if (--shared.users == 0) {
        F::Destroy(shared.forward);
        F::Destroy(shared.backward);
        shared = SharedPlans<T>();
      }
    } else {
      for (typename F::Plan plan : {forward, backward}) {
        if (plan) F::Destroy(plan);
      }
    }
    forward = backward = nullptr;
    sharesPlans = false;
    F::Free(samples);
    F::Free(spectrum);
    samples = nullptr;
    spectrum = nullptr;
  }

  bool Plan() {
    samples = static_cast<T*>(F::Malloc(sizeof(T) * static_cast<size_t>(n)));
    spectrum = static_cast<typename F::Complex*>(F::Malloc(sizeof(typename F::Complex) * static_cast<size_t>(n / 2 + 1)));
    if (!samples || !spectrum) return false;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    F::Pin();
    SharedPlans<T>& shared = SharedPlansOf<T>(log2n);
    const int samplesAlignment = F::AlignmentOf(samples);
    const int spectrumAlignment = F::AlignmentOf(reinterpret_cast<T*>(spectrum));
    const bool fits = samplesAlignment == shared.samplesAlignment && spectrumAlignment == shared.spectrumAlignment;
    if (shared.users > 0 && fits) {
      forward = shared.forward;
      backward = shared.backward;
      ++shared.users;
      sharesPlans = true;
      return true;
    }
    // Measuring picks the fastest algorithm for this machine. It overwrites the planning
    // arrays, which hold nothing yet. Within the time limit FFTW first plans by estimate,
    // then measures, and keeps the estimated plan when measuring runs out of time. A process's
    // first measuring of 128 points or more does (64 points take some 20 ms, 1,024 points
    // some 180 ms, 16,384 some 380 ms): those sizes got the estimated plan after 50 ms a
    // direction, and only the smaller sizes are measured now. The estimated plans ran within
    // 3 % of the measured ones at 8,192 and 16,384 points.
    F::LimitPlanningTime(0.05);
    const unsigned rigour = log2n <= kLargestMeasuredLog2 ? FFTW_MEASURE : FFTW_ESTIMATE;
    forward = F::Forward(n, samples, spectrum, rigour | FFTW_DESTROY_INPUT);
    backward = F::Backward(n, spectrum, samples, rigour | FFTW_DESTROY_INPUT);
    if (!forward || !backward) return false;
    // Arrays at an alignment the shared plans were not measured on (FFTW's allocator gives
    // all the same one, so only in principle) keep plans of their own.
    if (shared.users == 0) {
      shared.forward = forward;
      shared.backward = backward;
      shared.samplesAlignment = samplesAlignment;
      shared.spectrumAlignment = spectrumAlignment;
      shared.users = 1;
      sharesPlans = true;
    }
    return true;
  }

  // The packed spectrum times factor from FFTW's bins (DC and Nyquist real, in the first
  // slot); bins[1], the imaginary part of DC, is zero and gives way to Nyquist.
  void PackInterleaved(T* data, T factor) const {
    const T* bins = reinterpret_cast<const T*>(spectrum);
    ScaledCopy(bins, data, n, factor);
    data[1] = bins[n] * factor;
  }

  // The reverse: FFTW's bins from a packed spectrum times factor.
  void UnpackInterleaved(const T* data, T factor) {
    T* bins = reinterpret_cast<T*>(spectrum);
    ScaledCopy(data, bins, n, factor);
    bins[1] = T(0);
    bins[n] = data[1] * factor;
    bins[n + 1] = T(0);
  }

  // Forward: FFTW's bins doubled (the packed layout's definition) and times scale, in one
  // multiplication by the exact product 2 * scale. Inverse: the input times scale, which for
  // a power of two gives the same floats as scaling the output.
  void Transform(T* realp, T* imagp, vDSP_Stride stride, int direction, T scale) {
    const bool interleaved = stride == 2 && imagp == realp + 1;
    if (interleaved && F::AlignmentOf(realp) == F::AlignmentOf(samples)) {
      if (direction == kFFTDirection_Forward) {
        F::RunForward(forward, realp, spectrum);
        PackInterleaved(realp, T(2) * scale);
      } else {
        UnpackInterleaved(realp, scale);
        F::RunBackward(backward, spectrum, realp);
      }
      return;
    }
    // Another alignment or layout: through the planning array, so the measured plans serve
    // here too. The copy costs less than FFTW's slower codelets for unaligned data.
    const int half = n / 2;
    if (direction == kFFTDirection_Forward) {
      if (interleaved) {
        std::memcpy(samples, realp, sizeof(T) * static_cast<size_t>(n));
      } else {
        for (int k = 0; k < half; ++k) {
          samples[2 * k] = realp[k * stride];
          samples[2 * k + 1] = imagp[k * stride];
        }
      }
      F::RunForward(forward, samples, spectrum);
      const T factor = T(2) * scale;
      if (interleaved) {
        PackInterleaved(realp, factor);
        return;
      }
      const T* bins = reinterpret_cast<const T*>(spectrum);
      realp[0] = bins[0] * factor;
      imagp[0] = bins[n] * factor;
      for (int k = 1; k < half; ++k) {
        realp[k * stride] = bins[2 * k] * factor;
        imagp[k * stride] = bins[2 * k + 1] * factor;
      }
      return;
    }
    if (interleaved) {
      UnpackInterleaved(realp, scale);
    } else {
      T* bins = reinterpret_cast<T*>(spectrum);
      bins[0] = realp[0] * scale;
      bins[1] = T(0);
      for (int k = 1; k < half; ++k) {
        bins[2 * k] = realp[k * stride] * scale;
        bins[2 * k + 1] = imagp[k * stride] * scale;
      }
      bins[n] = imagp[0] * scale;
      bins[n + 1] = T(0);
    }
    F::RunBackward(backward, spectrum, samples);
    if (interleaved) {
      std::memcpy(realp, samples, sizeof(T) * static_cast<size_t>(n));
      return;
    }
    for (int k = 0; k < half; ++k) {
      realp[k * stride] = samples[2 * k];
      imagp[k * stride] = samples[2 * k + 1];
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
  setup->Transform(ioData->realp, ioData->imagp, stride, direction, 1.0f);
}

void vDSPExt_fft_zript_scaled(FFTSetup setup, const DSPSplitComplex* ioData, vDSP_Stride stride,
                              vDSP_Length log2n, FFTDirection direction, float scale) {
  if (!setup || !ioData || log2n != setup->log2n) return;
  setup->Transform(ioData->realp, ioData->imagp, stride, direction, scale);
}

FFTSetupD vDSP_create_fftsetupD(vDSP_Length log2n, FFTRadix radix) {
  return CreateSetup<OpaqueFFTSetupD>(log2n, radix);
}

void vDSP_destroy_fftsetupD(FFTSetupD setup) { DestroySetup(setup); }

void vDSP_fft_zriptD(FFTSetupD setup, const DSPDoubleSplitComplex* ioData, vDSP_Stride stride,
                     const DSPDoubleSplitComplex*, vDSP_Length log2n, FFTDirection direction) {
  if (!setup || !ioData || log2n != setup->log2n) return;
  setup->Transform(ioData->realp, ioData->imagp, stride, direction, 1.0);
}
