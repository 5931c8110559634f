/*
 * Smooths float arrays with a bell-shaped kernel, tap by tap or through spectra, and can blend
 * several widths along one array. A fixed smoother builds its kernel in Initialize; its processing
 * calls lay out an extended copy of the input in m_Work and compute from that copy, which is what
 * permits in-place use. InitializeFFT makes the kernel spectrum on demand and reuses it until the
 * kernel or the length changes. The variable smoother runs its whole ladder over the input, then
 * interpolates between neighbouring results at positions taken from the envelope.
 */
#include "dsp/MSmoothingGauss.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MTemp.h"
#include "dsp/kernels/MArrayKernels.h"
#include "kernel/MException.h"
#include "kernel/MSystemInformation.h"
#include "platform/ipp/ipps.h"
#include "platform/accelerate/vForce.h"

namespace {
int NextPowerOfTwo(int n) {
  // Values below 3 come back unchanged; 100 gives 128 and 128 stays 128.
  if (n < 3) return n;
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

void Copy(const float* in, float* out, int count) {
  if (in != out && count > 0) std::memmove(out, in, static_cast<size_t>(count) * sizeof(float));
}
}  // namespace

// ---- MSmoothingGauss ---------------------------------------------------------------------

MSmoothingGauss<float>::MSmoothingGauss(int width) { Initialize(width, 0); }

void MSmoothingGauss<float>::Initialize(double width, double strength) {
  // The kernel check lets a smoother that has no taps yet through, even when the numbers match the
  // initial zeros.
  if (std::fabs(width - m_Width) < 1e-10 && std::fabs(strength - m_Strength) < 1e-10 && !m_Kernel.empty()) return;
  m_Width = width;
  m_Strength = strength;
  // ceil of a NaN or huge width would be undefined as an int: such widths keep no kernel.
  const double ceiling = std::ceil(width);
  m_HalfWidth = (ceiling >= 1 && ceiling < 1 << 24) ? static_cast<int>(ceiling) : 0;
  const int n = m_HalfWidth;
  if (n < 1) return;
  m_Kernel.assign(static_cast<size_t>(2 * n + 1), 0.0f);
  // The stored spectrum belongs to the old kernel; zeroing the size makes InitializeFFT transform
  // the new one even at an unchanged length.
  m_PreparedFFTSize = 0;
  float* k = m_Kernel.data();
  k[n] = 1.0f;
  // Side taps from the centre outward, k(n - j) for j = 1 .. n, stored at k(0 .. n-1)
  // in reverse so one vector exponential covers them.
  for (int j = 1; j <= n; ++j) {
    // The exact width scales the exponent, not its ceiling: width 2.5 has n = 3 and side taps
    // exp(-0.64), exp(-2.56) and exp(-5.76).
    const double x = 2.0 * j / width;
    k[n - j] = static_cast<float>(-(x * x));
  }
  vvexpf(k, k, &n);
  // A tap of 0.2 at strength 0.5 becomes 0.6. The centre tap is left out because 1 maps to itself.
  if (std::fabs(strength) >= 1e-10) MArray_MultiplyThenAdd_FloatPtr(k, k, n, float(1 - strength), float(strength));
  double total = 1;
  for (int j = 1; j <= n; ++j) {
    k[n + j] = k[n - j];
    total += 2.0 * k[n - j];
  }
  // Kept from before the scaling so that ProcessMaximized can undo it. Width 2 gives about 1.772,
  // which makes the centre tap about 0.564.
  m_KernelTotal = total;
  const float scale = static_cast<float>(1.0 / total);
  for (float& tap : m_Kernel) tap *= scale;
}

int MSmoothingGauss<float>::InitializeFFT(int count, char useFFT) {
  const int n = m_HalfWidth;
  const int padded = count + 2 * n;
  if (!useFFT) {
    GrowWork(static_cast<size_t>(padded));
    return padded;
  }
  // With count = 100 and n = 31 the padded length is 162 and the transform length 256.
  const int length = NextPowerOfTwo(padded);
  GrowWork(static_cast<size_t>(length));
  if (length != m_PreparedFFTSize) {
    m_FFT.SetSize(length);
    // Growing moves the spectrum to a new block, possibly at the old address, so Populate's
    // address comparison alone could take it for backed.
    if (static_cast<size_t>(length) > m_KernelSpectrum.capacity()) m_BackedSpectrum = nullptr;
    m_KernelSpectrum.assign(static_cast<size_t>(length), 0.0f);
    // The kernel starts at index 0 instead of being centred there, which delays the result by n;
    // with the n values of left padding, the first wanted output sits at 2n.
    std::copy(m_Kernel.begin(), m_Kernel.end(), m_KernelSpectrum.begin());
    m_FFT.Forward(m_KernelSpectrum.data());
    m_PreparedFFTSize = length;
  }
  return length;
}

void MSmoothingGauss<float>::GrowWork(size_t size) {
  if (size <= m_WorkSize) return;
  // Old contents are dropped, so pointers taken from m_Work before this call must not be used
  // afterwards.
  m_Work = std::make_unique_for_overwrite<float[]>(size);
  m_WorkSize = size;
  m_BackedWork = nullptr;
}

void MSmoothingGauss<float>::Reserve(int count) {
  const int n = m_HalfWidth;
  if (n <= 1 || count < 1) return;
  const int padded = count + 2 * n;
  const bool useFFT = n >= 31;
  // A wide kernel is sized for the FFT; the rounded length also covers a direct call of the same
  // count.
  const int length = useFFT ? NextPowerOfTwo(padded) : padded;
  GrowWork(static_cast<size_t>(length));
  if (!useFFT) return;
  m_FFT.SetSize(length);
  if (static_cast<size_t>(length) > m_KernelSpectrum.capacity()) {
    m_KernelSpectrum.reserve(static_cast<size_t>(length));
    m_BackedSpectrum = nullptr;
  }
}

void MSmoothingGauss<float>::ProcessSamples(const float* in, float* out, int count, char allowFFT) {
  const int n = m_HalfWidth;
  if (n <= 1 || count < 1) {
    Copy(in, out, count);
    return;
  }
  const bool useFFT = allowFFT && n > 30;
  const int length = InitializeFFT(count, useFFT);
  float* work = m_Work.get();
  // With n = 2 the input 1, 2, 3 is laid out as 1, 1, 1, 2, 3, 3, 3. An FFT tail beyond that only
  // needs defined values, as no output that is kept depends on it.
  std::fill(work, work + n, in[0]);
  std::memmove(work + n, in, static_cast<size_t>(count) * sizeof(float));
  std::fill(work + n + count, work + length, in[count - 1]);
  if (useFFT) {
    m_FFT.Forward(work);
    const float* k = m_KernelSpectrum.data();
    // DC and Nyquist share the first pair as two real terms; the other pairs are bins.
    work[0] *= k[0];
    work[1] *= k[1];
    if (length > 2)
      ippsMul_32fc(reinterpret_cast<const Ipp32fc*>(work + 2), reinterpret_cast<const Ipp32fc*>(k + 2),
                   reinterpret_cast<Ipp32fc*>(work + 2), (length - 2) / 2);
    m_FFT.Inverse(work);
    // The first 2n outputs mix in values wrapped round from the end of the block; the next count
    // outputs are free of them. The kernel's symmetry makes them agree with the direct sum below.
    std::memmove(out, work + 2 * n, static_cast<size_t>(count) * sizeof(float));
    return;
  }
  const float* k = m_Kernel.data();
  // The first tap assigns and the later ones accumulate, so out needs no clearing.
  for (int i = 0; i < count; ++i) out[i] = work[i] * k[0];
  for (int t = 1; t <= 2 * n; ++t) MArray_MultiplyAdd_FloatPtr(out, work + t, count, k[t]);
}

void MSmoothingGauss<float>::ProcessWrapped(float* dst, const float* src, int count, char allowFFT) {
  const int n = m_HalfWidth;
  if (n <= 1 || count < 1) {
    Copy(src, dst, count);
    return;
  }
  const bool useFFT = allowFFT && n >= 31;
  const int size = InitializeFFT(count, useFFT);
  // Fetched after InitializeFFT, which may have replaced the work array.
  float* temp = m_Work.get();
  ProcessWrapped_InitTemp(src, temp, count, size);
  if (useFFT) ProcessWrapped_FFT(dst, temp, count, size);
  else ProcessWrapped_Direct(dst, temp, count);
}

void MSmoothingGauss<float>::ProcessWrapped_InitTemp(const float* src, float* temp, int count, int size) const {
  const int n = m_HalfWidth;
  // Index by modulo so that a kernel wider than the period still wraps correctly.
  for (int i = 0; i < size; ++i) {
    // The remainder takes the sign of the dividend: for count = 3 and n = 5, i = 0 gives -5 % 3 =
    // -2, which the next line turns into 1.
    int k = (i - n) % count;
    if (k < 0) k += count;
    temp[i] = src[k];
  }
}

void MSmoothingGauss<float>::ProcessWrapped_Direct(float* dst, const float* temp, int count) const {
  const float* k = m_Kernel.data();
  for (int i = 0; i < count; ++i) dst[i] = temp[i] * k[0];
  for (int t = 1; t <= 2 * m_HalfWidth; ++t) MArray_MultiplyAdd_FloatPtr(dst, temp + t, count, k[t]);
}

void MSmoothingGauss<float>::ProcessWrapped_FFT(float* dst, float* temp, int count, int size) {
  // InitializeFFT must have prepared the transform and kernel spectrum for this same size. The
  // wrapped input in temp is lost here, replaced by its spectrum.
  m_FFT.Forward(temp);
  const float* k = m_KernelSpectrum.data();
  temp[0] *= k[0];
  temp[1] *= k[1];
  if (size > 2)
    ippsMul_32fc(reinterpret_cast<const Ipp32fc*>(temp + 2), reinterpret_cast<const Ipp32fc*>(k + 2),
                 reinterpret_cast<Ipp32fc*>(temp + 2), (size - 2) / 2);
  m_FFT.Inverse(temp);
  std::memmove(dst, temp + 2 * m_HalfWidth, static_cast<size_t>(count) * sizeof(float));
}

void MSmoothingGauss<float>::ProcessMaximized(const float* in, float* out, int count) {
  const int n = m_HalfWidth;
  if (n <= 1 || count < 1) {
    Copy(in, out, count);
    return;
  }
  // One block holds a scratch row of count products followed by the padded input of count + 2n
  // values.
  const size_t needed = static_cast<size_t>(count) * 2 + 2 * n;
  GrowWork(needed);
  float* row = m_Work.get();
  float* padded = row + count;
  std::fill(padded, padded + n, in[0]);
  std::memmove(padded + n, in, static_cast<size_t>(count) * sizeof(float));
  std::fill(padded + n + count, padded + 2 * n + count, in[count - 1]);
  // The maximum is seeded with the first tap's products rather than zero, so an all-negative
  // neighbourhood keeps its true largest value.
  const float* k = m_Kernel.data();
  // out may be in: the padded copy is complete before out is first written.
  for (int i = 0; i < count; ++i) out[i] = padded[i] * k[0];
  for (int t = 1; t <= 2 * n; ++t) {
    for (int i = 0; i < count; ++i) row[i] = padded[t + i] * k[t];
    for (int i = 0; i < count; ++i) out[i] = std::max(out[i], row[i]);
  }
  // The stored taps sum to 1; multiplying by the total brings the centre weight back to 1.
  const float total = static_cast<float>(m_KernelTotal);
  for (int i = 0; i < count; ++i) out[i] *= total;
}

// ---- MSmoothingGaussVariable -------------------------------------------------------------

void MSmoothingGaussVariable<float>::Initialize(double minimumWidth, double maximumWidth) {
  const double a = std::max(minimumWidth, 1.0);
  const double b = std::max(maximumWidth, a);
  if (std::fabs(a - m_MinimumWidth) < 1e-10 && std::fabs(b - m_MaximumWidth) < 1e-10) return;
  m_MinimumWidth = a;
  m_MaximumWidth = b;
  // Widths 1 to 10 give log2 = 3.32, so c = 4 and five smoothers of widths 1, 1.5625, 3.25, 6.0625
  // and 10.
  const double steps = std::ceil(std::log2(b / a));
  // More than 64 rungs would only repeat nearly equal widths; a NaN width gives none.
  const int c = steps > 0 ? static_cast<int>(std::min(steps, 64.0)) : 0;
  int wanted = c > 0 ? c + 1 : (a > 1 ? 1 : 0);
  while (m_Smoothers.GetCount() < wanted) m_Smoothers.Add(new MSmoothingGauss<float>(1));
  // Smoothers within the wanted count are kept and reinitialised below, so their work arrays
  // survive a change of widths.
  if (m_Smoothers.GetCount() > wanted) m_Smoothers.DeleteAllFrom(wanted);
  if (c > 0) {
    for (int i = 0; i <= c; ++i)
      m_Smoothers[i]->Initialize(a + (b - a) * double(i) * double(i) / (double(c) * double(c)), 0);
  } else if (wanted == 1) {
    m_Smoothers[0]->Initialize(a, 0);
  }
  m_Computer.Clear();
}

template <class Action>
void MSmoothingGaussVariable<float>::ProcessSamplesHelper(const float* in, float* out, int count, Action action) {
  const int r = m_Smoothers.GetCount();
  if (count < 1) return;
  if (r == 0) {
    Copy(in, out, count);
    return;
  }
  if (r == 1) {
    // A single rung writes straight to out and never consults the envelope.
    action(*m_Smoothers[0], in, out, count);
    return;
  }
  // The map, the computer and the smoothers' work arrays are shared between callers, so the lock
  // comes before the first use of them.
  MLockerT<0> locker(m_Lock);
  if (static_cast<int>(m_Map.size()) < count) m_Map.resize(static_cast<size_t>(count));
  alignas(32) float stackRows[1024 * 4];
  MTemp temp;
  float* rows = stackRows;
  const long long needed = static_cast<long long>(r) * count;
  // Five rungs of 819 values (4095) still fit on the stack; 820 values (4100) need the temporary
  // buffer.
  if (needed > 1024 * 4) rows = static_cast<float*>(temp.GetBuffer(static_cast<int>(needed * sizeof(float))));

  const bool changed = m_Computer.Initialize(m_Envelope, 0, 0);
  if (changed || count != m_MapLength) {
    // The last element lands on envelope position 1; the special case avoids dividing by zero for
    // a single element.
    const double step = count < 3 ? 1.0 : 1.0 / (count - 1);
    m_Computer.GetIncreasing(m_Map.data(), 0.0, step, count);
    const float scale = static_cast<float>(r - 1);
    // With five rungs an envelope value of 0.75 becomes 0.5625 * 4 = 2.25, a quarter of the way
    // from rung 2 to rung 3. The scale ties the map to the present rung count.
    for (int i = 0; i < count; ++i) m_Map[i] = m_Map[i] * m_Map[i] * scale;
    m_MapLength = count;
  }
  // Every rung filters the whole input before out is written, so in may be the same array.
  for (int s = 0; s < r; ++s) action(*m_Smoothers[s], in, rows + static_cast<size_t>(s) * count, count);
  for (int i = 0; i < count; ++i) {
    const float f = m_Map[i];
    // A NaN position (a broken envelope) reads the narrowest rung.
    const int q = std::isnan(f) ? -1 : static_cast<int>(std::max(-1.0f, std::min(f, float(r))));
    if (q < 0 || std::isnan(f)) {
      out[i] = rows[i];
    } else if (q >= r - 1) {
      // The top rung stands alone, as there is no row q + 1 to blend with.
      out[i] = rows[static_cast<size_t>(r - 1) * count + i];
    } else {
      const float lower = rows[static_cast<size_t>(q) * count + i];
      const float upper = rows[static_cast<size_t>(q + 1) * count + i];
      out[i] = lower + (f - static_cast<float>(q)) * (upper - lower);
    }
  }
}

void MSmoothingGaussVariable<float>::ProcessSamples(const float* in, float* out, int count, char allowFFT) {
  ProcessSamplesHelper(in, out, count, [allowFFT](MSmoothingGauss<float>& smoother, const float* from, float* to, int n) {
    // Each rung applies its own half-width test, so one run can mix direct and FFT smoothing.
    smoother.ProcessSamples(from, to, n, allowFFT);
  });
}

void MSmoothingGaussVariable<float>::ProcessMaximized(const float* in, float* out, int count) {
  ProcessSamplesHelper(in, out, count, [](MSmoothingGauss<float>& smoother, const float* from, float* to, int n) {
    smoother.ProcessMaximized(from, to, n);
  });
}

void MSmoothingGauss<float>::Populate() const {
  const long long work = static_cast<long long>(m_WorkSize) * static_cast<long long>(sizeof(float));
  // Capacity rather than size, because Reserve allocates the spectrum without changing its size.
  const long long spectrum = static_cast<long long>(m_KernelSpectrum.capacity()) * static_cast<long long>(sizeof(float));
  if (m_Work.get() != m_BackedWork) {
    if (!MVirtualPopulate(m_Work.get(), work, 0)) throw MException("", "Out of memory.", 0);
    // Recorded only after success, so a failed call is tried again next time.
    m_BackedWork = m_Work.get();
  }
  if (m_KernelSpectrum.data() != m_BackedSpectrum) {
    if (!MVirtualPopulate(const_cast<float*>(m_KernelSpectrum.data()), spectrum, 0))
      throw MException("", "Out of memory.", 0);
    m_BackedSpectrum = m_KernelSpectrum.data();
  }
}
