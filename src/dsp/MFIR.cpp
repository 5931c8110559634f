#include "dsp/MFIR.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/MTemp.h"

namespace {

void ResizeZeroed(MStaticList<float>& list, int n) {
  if (n < 0) n = 0;
  if (n < list.GetCount()) {
    // From the end, without fitting the capacity: the storage stays for growing back.
    while (list.GetCount() > n) list.Delete(list.GetCount() - 1);
  } else if (n > list.GetCount()) {
    list.AllocateUp(n);
    list.AddMultiple(n - list.GetCount(), 0.0f);
  }
}

// to[i] += from[i]; the arrays do not overlap, so the compiler widens the loop.
void OverlapAdd(float* __restrict to, const float* __restrict from, int n) {
  for (int i = 0; i < n; ++i) to[i] += from[i];
}

// Whether all n floats are +0 (all bits clear): -0 and the smallest numbers are not.
bool AllPositiveZero(const float* values, int n) {
  const uint32_t* bits = reinterpret_cast<const uint32_t*>(values);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    uint32_t any = 0;
    for (int j = 0; j < 16; ++j) any |= bits[i + j];
    if (any != 0) return false;
  }
  uint32_t any = 0;
  for (; i < n; ++i) any |= bits[i];
  return any == 0;
}

}  // namespace

// ---- MFIR ----------------------------------------------------------------------------------

void MFIR<float>::SetTapCount(int count) {
  ResizeZeroed(m_Coefficients, count);
  if (m_ActiveTaps > GetTapCount()) m_ActiveTaps = GetTapCount();
}

void MFIR<float>::InitializeLowPass(double cutoff, double sampleRate, int taps, double transition, char window) {
  taps |= 1;
  SetTapCount(taps);
  m_ActiveTaps = taps;
  if (transition > 0) {
    // Kaiser's length estimate (A - 8) / (2.285 dw) for A - 8 = 180 dB, dw = 2 pi transition / rate.
    const int estimate = static_cast<int>(180.0 * sampleRate / (transition * 14.357078426905355)) | 1;
    if (estimate < m_ActiveTaps) m_ActiveTaps = estimate;
  }
  float* h = GetTaps();
  std::memset(h, 0, sizeof(float) * taps);
  const int centre = taps / 2;
  const double a = 2.0 * cutoff / sampleRate;
  h[centre] = static_cast<float>(a);
  for (int i = 1; i <= (m_ActiveTaps - 1) / 2; ++i) {
    const float v = static_cast<float>(std::sin(M_PI * i * a) / (M_PI * i));
    h[centre - i] = v;
    h[centre + i] = v;
  }
  if (window) ApplyWindowing(MSignalWindowType::Kaiser);
}

void MFIR<float>::ApplyWindowing(MSignalWindowType::Enum type) {
  if (m_ActiveTaps < 1) return;
  m_Window.Actualise(m_ActiveTaps, type, 0);
  const float* w = m_Window.GetValues();
  float* h = GetTaps() + GetTapCount() / 2 - (m_ActiveTaps - 1) / 2;
  for (int i = 0; i < m_ActiveTaps; ++i) h[i] *= w[i];
}

void MFIR<float>::Invert() {
  if (GetTapCount() < 1) return;
  float* h = GetTaps() + GetTapCount() / 2 - (m_ActiveTaps - 1) / 2;
  for (int i = 0; i < m_ActiveTaps; ++i) h[i] = -h[i];
  GetTaps()[GetTapCount() / 2] += 1.0f;
}

void MFIR<float>::CopyTaps(const MFIR& other) {
  SetTapCount(other.GetTapCount());
  if (GetTapCount() > 0) std::memcpy(GetTaps(), other.GetTaps(), sizeof(float) * GetTapCount());
  m_ActiveTaps = other.m_ActiveTaps;
}

// ---- MFIRFFT -------------------------------------------------------------------------------

void MFIRFFT<float>::StateFFT::Reset() {
  m_Input.~MArrayQueue();
  new (&m_Input) MArrayQueue<float>();
  m_Output.~MArrayQueue();
  new (&m_Output) MArrayQueue<float>();
  if (m_Tail.GetCount() > 0) std::memset(m_Tail.GetData(), 0, sizeof(float) * m_Tail.GetCount());
  m_First = true;
}

void MFIRFFT<float>::StateFFT::Restart() {
  m_Input.Clear();
  m_Output.Clear();
  if (m_Tail.GetCount() > 0) std::memset(m_Tail.GetData(), 0, sizeof(float) * m_Tail.GetCount());
  m_First = true;
}

MFIRFFT<float>::MFIRFFT() {
  m_FFT.m_NormaliseInverse = true;
  m_FFT.m_InverseGain = 1.0f;
}

int MFIRFFT<float>::FFTSizeFor(int taps) {
  int size = 2 * taps - 2;
  if (size >= 3) {
    int p = 1;
    while (p < size) p <<= 1;
    size = p;
  }
  // A kernel of one or two taps still needs a transform of two points.
  return size < 2 ? 2 : size;
}

void MFIRFFT<float>::Reserve(int taps) {
  if (taps < 1) return;
  m_Coefficients.AllocateUp(taps | 1);
  m_Window.Reserve(taps | 1);
  const int size = FFTSizeFor(taps);
  m_Spectrum.AllocateUp(size);
  m_FFT.SetSize(size);
  m_ReservedFFTSize = size;
  ForgetSilence();
}

void MFIRFFT<float>::ForgetSilence() {
  for (uint8_t& record : m_Silence) record = kSilenceUnknown;
}

void MFIRFFT<float>::InitializeFFT() {
  const int taps = GetTapCount();
  const int size = FFTSizeFor(taps);
  m_FFTSize = size;
  ResizeZeroed(m_Spectrum, size);
  float* spectrum = m_Spectrum.GetData();
  std::memset(spectrum, 0, sizeof(float) * size);
  const int used = taps < size ? taps : size;
  if (used > 0) std::memcpy(spectrum, GetTaps(), sizeof(float) * used);
  m_FFT.SetSize(size);
  m_FFT.Forward(spectrum);
  ForgetSilence();
}

bool MFIRFFT<float>::InitializeRateChange(int factor) {
  const bool power = factor >= 2 && (factor & (factor - 1)) == 0;
  if (!power || m_FFTSize < 4 * factor) {
    m_RateFactor = 0;
    m_RateFFT.Clear();
    return false;
  }
  m_RateFFT.SetSize(m_FFTSize / factor);
  m_RateFFT.m_NormaliseInverse = true;
  m_RateFFT.m_InverseGain = 1.0f / static_cast<float>(factor);
  m_RateFactor = factor;
  ForgetSilence();
  return true;
}

namespace {

// out = a b (or out += a b) for the complex pairs of n floats; out may be a when not adding,
// and does not overlap a or b when adding.
template <bool kAdding>
void ComplexProducts(float* out, const float* a, const float* b, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Four complex products a step, the loop's own operations on the same values: parts
  // gathered, the products and their difference and sum, parts put back in their pairs.
  for (; i + 8 <= n; i += 8) {
    const __m128 s0 = _mm_loadu_ps(a + i), s1 = _mm_loadu_ps(a + i + 4);
    const __m128 f0 = _mm_loadu_ps(b + i), f1 = _mm_loadu_ps(b + i + 4);
    const __m128 re = _mm_shuffle_ps(s0, s1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(s0, s1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 fr = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 fi = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 outRe = _mm_sub_ps(_mm_mul_ps(re, fr), _mm_mul_ps(im, fi));
    const __m128 outIm = _mm_add_ps(_mm_mul_ps(re, fi), _mm_mul_ps(im, fr));
    __m128 low = _mm_unpacklo_ps(outRe, outIm), high = _mm_unpackhi_ps(outRe, outIm);
    if (kAdding) {
      low = _mm_add_ps(_mm_loadu_ps(out + i), low);
      high = _mm_add_ps(_mm_loadu_ps(out + i + 4), high);
    }
    _mm_storeu_ps(out + i, low);
    _mm_storeu_ps(out + i + 4, high);
  }
#endif
  for (; i + 1 < n; i += 2) {
    const float re = a[i], im = a[i + 1];
    const float fr = b[i], fi = b[i + 1];
    const float productRe = re * fr - im * fi, productIm = re * fi + im * fr;
    if (kAdding) {
      out[i] += productRe;
      out[i + 1] += productIm;
    } else {
      out[i] = productRe;
      out[i + 1] = productIm;
    }
  }
}

}  // namespace

void MFIRMultiplyPackedSpectra(float* spectrum, const float* factor, int n) {
  if (n < 2) {
    if (n == 1) spectrum[0] *= factor[0];
    return;
  }
  spectrum[0] *= factor[0];
  spectrum[1] *= factor[1];
  ComplexProducts<false>(spectrum + 2, spectrum + 2, factor + 2, n - 2);
}

template <typename Transform>
void MFIRFFT<float>::RunBlocks(StateFFT& state, uint8_t& silence, int inBlock, int outBlock, Transform transform) {
  if (state.m_Input.GetCount() < inBlock) return;
  MTemp temp(static_cast<int>(sizeof(float)) * m_FFTSize);
  float* scratch = static_cast<float*>(temp.Get());
  float* tail = state.m_Tail.GetData();
  while (state.m_Input.GetCount() >= inBlock) {
    state.m_Input.Get(scratch, inBlock);
    // A silent block (a side chain left unconnected, an input gone quiet) through a
    // settled overlap: the transform gives +0 again, as it did the first time.
    const bool silent =
        silence != kSilenceChanges && AllPositiveZero(scratch, inBlock) && AllPositiveZero(tail, outBlock);
    if (silent && silence == kSilenceStays) {
      state.m_Output.Put(0.0f, outBlock);
      continue;
    }
    transform(scratch);
    OverlapAdd(scratch, tail, outBlock);
    if (silent) silence = AllPositiveZero(scratch, 2 * outBlock) ? kSilenceStays : kSilenceChanges;
    state.m_Output.Put(scratch, outBlock);
    std::memcpy(tail, scratch + outBlock, sizeof(float) * outBlock);
  }
}

void MFIRFFT<float>::ProcessSamplesFFT(StateFFT& state, const float* input, float* output, int count) {
  if (count <= 0) return;
  if (m_FFTSize < 2) {
    if (input != output) std::memmove(output, input, sizeof(float) * count);
    return;
  }
  const int block = m_FFTSize / 2;
  if (state.m_Tail.GetCount() < block) ResizeZeroed(state.m_Tail, block);
  if (state.m_First) {
    state.m_First = false;
    state.m_Output.Put(0.0f, block);
  }
  state.m_Input.Put(input, count);
  RunBlocks(state, m_Silence[0], block, block, [&](float* scratch) {
    std::memset(scratch + block, 0, sizeof(float) * block);
    m_FFT.Forward(scratch);
    MFIRMultiplyPackedSpectra(scratch, m_Spectrum.GetData(), m_FFTSize);
    m_FFT.Inverse(scratch);
  });
  state.m_Output.Get(output, count);
}

namespace {

// In place: the packed spectrum of `small` points of a block's every f-th sample (data[0 ..
// small)) becomes the packed spectrum of f small points of the zero-stuffed block, X(k) =
// V(k mod small), times the filter's spectrum h: V written out in full (conjugates above
// small / 2), each of the f / 2 lengths of `small` pairs its product with h (the last first,
// the first in place), and X's Nyquist term is V(0).
void RepeatedSpectrumProduct(float* data, const float* h, int small, int factor) {
  const float dc = data[0];
  for (int m = small / 2 + 1; m < small; ++m) {
    data[2 * m] = data[2 * (small - m)];
    data[2 * m + 1] = -data[2 * (small - m) + 1];
  }
  data[small] = data[1];
  data[small + 1] = 0.0f;
  data[1] = 0.0f;
  for (int copy = factor / 2 - 1; copy >= 1; --copy) {
    ComplexProducts<false>(data + 2 * small * copy, data, h + 2 * small * copy, 2 * small);
  }
  data[1] = dc;
  MFIRMultiplyPackedSpectra(data, h, 2 * small);
}

// In place: the packed spectrum X of f small points times the filter's spectrum h, Y = X h,
// becomes the packed spectrum of `small` points Z(m) = sum of Y(m + c small) over c < f,
// whose inverse holds every f-th sample of Y's (times f). The products of the half
// spectrum's f / 2 lengths of `small` are added into the first as A; the other half's
// aliases are A's conjugates mirrored, Z(m) = A(m) + conj A(small - m).
void FoldedSpectrumProduct(float* data, const float* h, int small, int factor) {
  const float dc = data[0] * h[0], nyquist = data[1] * h[1];
  ComplexProducts<false>(data + 2, data + 2, h + 2, 2 * small - 2);
  data[0] = data[1] = 0.0f;
  for (int copy = 1; copy < factor / 2; ++copy) {
    ComplexProducts<true>(data, data + 2 * small * copy, h + 2 * small * copy, 2 * small);
  }
  data[0] = dc + nyquist + 2.0f * data[0];
  data[1] = 2.0f * data[small];
  for (int m = 1; m < small / 2; ++m) {
    const float re = data[2 * m] + data[2 * (small - m)];
    const float im = data[2 * m + 1] - data[2 * (small - m) + 1];
    data[2 * m] = re;
    data[2 * m + 1] = im;
  }
}

}  // namespace

void MFIRFFT<float>::ProcessSamplesFFTUp(StateFFT& state, const float* input, float gain, float* output, int frames) {
  const int f = GetRateFactor();
  if (frames <= 0 || f == 0) return;
  const int block = m_FFTSize / 2, small = m_FFTSize / f;
  if (state.m_Tail.GetCount() < block) ResizeZeroed(state.m_Tail, block);
  if (state.m_First) {
    state.m_First = false;
    state.m_Output.Put(0.0f, block);
  }
  state.m_Input.Put(input, frames);
  RunBlocks(state, m_Silence[1], small / 2, block, [&](float* scratch) {
    for (int i = 0; i < small / 2; ++i) scratch[i] *= gain;
    std::memset(scratch + small / 2, 0, sizeof(float) * (small / 2));
    m_RateFFT.Forward(scratch);
    RepeatedSpectrumProduct(scratch, m_Spectrum.GetData(), small, f);
    m_FFT.Inverse(scratch);
  });
  state.m_Output.Get(output, f * frames);
}

void MFIRFFT<float>::ProcessSamplesFFTDown(StateFFT& state, const float* input, float* output, int frames, bool add) {
  const int f = GetRateFactor();
  if (frames <= 0 || f == 0) return;
  const int block = m_FFTSize / 2, small = m_FFTSize / f;
  if (state.m_Tail.GetCount() < small / 2) ResizeZeroed(state.m_Tail, small / 2);
  if (state.m_First) {
    state.m_First = false;
    state.m_Output.Put(0.0f, small / 2);
  }
  state.m_Input.Put(input, f * frames);
  RunBlocks(state, m_Silence[2], block, small / 2, [&](float* scratch) {
    std::memset(scratch + block, 0, sizeof(float) * block);
    m_FFT.Forward(scratch);
    FoldedSpectrumProduct(scratch, m_Spectrum.GetData(), small, f);
    m_RateFFT.Inverse(scratch);
  });
  if (add) state.m_Output.GetAdding(output, frames);
  else state.m_Output.Get(output, frames);
}

void MFIRFFT<float>::PrepareState(StateFFT& state, int maxCount) {
  // A filter reserved but not yet designed prepares for its reserved size.
  const int size = m_FFTSize > m_ReservedFFTSize ? m_FFTSize : m_ReservedFFTSize;
  if (size < 2 || maxCount < 1) return;
  const int block = size / 2;
  if (state.m_Tail.GetCount() < block) ResizeZeroed(state.m_Tail, block);
  // Input: less than a block waits, then a call adds maxCount. Output: the first call's
  // block of silence plus at most one more block than the calls took out.
  const int most = 2 * block + maxCount;
  state.m_Input.Reserve(2 * most);
  state.m_Output.Reserve(2 * most);
  // The transform's scratch, one buffer for the filter's calls: every state of the filter
  // runs on the owner's one processing thread.
  const int bytes = static_cast<int>(sizeof(float)) * size;
  if (m_Scratch.GetSize() != bytes) m_Scratch.Reserve(bytes, 1);
}

void MFIRFFT<float>::MultiplyFFTWithInverse(MFIRFFT<float>& target) {
  const int size = target.m_FFTSize;
  if (size < 2) return;
  MTemp temp(static_cast<int>(sizeof(float)) * size);
  float* inverse = static_cast<float*>(temp.Get());
  std::memset(inverse, 0, sizeof(float) * size);
  const int taps = GetTapCount() < size ? GetTapCount() : size;
  for (int i = 0; i < taps; ++i) inverse[i] = -GetTaps()[i];
  if (GetTapCount() / 2 < size) inverse[GetTapCount() / 2] += 1.0f;
  target.m_FFT.Forward(inverse);
  MFIRMultiplyPackedSpectra(target.m_Spectrum.GetData(), inverse, size);
  target.ForgetSilence();
}
