/*
 * Cuts one channel into frames of N samples, windows each into a second array, transforms it there
 * and calls a hook at each stage. Actualise sizes the arrays and window that Process requires;
 * Reset restarts the framing. The fill position carries an unfinished frame from one Process call
 * to the next.
 */
#include "dsp/MAudioFFTReader.h"

#include "platform/accelerate/vDSP.h"
#include "platform/ipp/ipps.h"

void MAudioFFTReader::Actualise() {
  if (m_FillPosition > m_FrameSize) m_FillPosition = m_FrameSize;
  if (m_Window.GetLength() != m_FrameSize) m_Window.Actualise(m_FrameSize, MSignalWindowType::Hann, 0);
  // N = 1024 with overlap 0.875 gives g = 896, so each later frame takes 128 new samples. The cap
  // at N - 1 makes every frame consume input; with g = N the loop in Process would never end.
  int g = static_cast<int>(m_Overlap * m_FrameSize);
  if (g > m_FrameSize - 1) g = m_FrameSize - 1;
  if (g < 1) g = 0;
  m_OverlapSamples = g;
  m_OverlapRatio = m_FrameSize ? static_cast<double>(g) / m_FrameSize : 0.0;
  m_HopFraction = 1.0 - m_Overlap;
  if (m_Frame.GetCount() < m_FrameSize) m_Frame.AddMultiple(m_FrameSize - m_Frame.GetCount(), 0.0f);
  if (m_Work.GetCount() < m_FrameSize) m_Work.AddMultiple(m_FrameSize - m_Work.GetCount(), 0.0f);
  // Planned here so the first Process does not allocate.
  m_FFT.SetSize(m_FrameSize);
}

void MAudioFFTReader::Reset() {
  if (m_FrameSize == 0) return;
  m_FillPosition = 0;
  if (m_Frame.GetCount() > 0) vDSP_vclr(m_Frame.GetData(), 1, static_cast<vDSP_Length>(m_Frame.GetCount()));
  if (m_Work.GetCount() > 0) vDSP_vclr(m_Work.GetData(), 1, static_cast<vDSP_Length>(m_Work.GetCount()));
}

void MAudioFFTReader::ProcessBeforeWindowing(int, float*) {}
void MAudioFFTReader::ProcessBeforeFFT(int, float*) {}
void MAudioFFTReader::ProcessFFT(int, float*) {}

void MAudioFFTReader::Process(const float* input, int count) {
  const int n = m_FrameSize;
  // Frames shorter than N (an owner that skipped Actualise) are never touched.
  if (n < 2 || count <= 0 || m_Frame.GetCount() < n || m_Window.GetLength() != n) return;
  m_FFT.SetSize(n);
  float* frame = m_Frame.GetData();
  float* work = m_Work.GetData();
  const float* window = m_Window.GetValues();
  const int g = m_OverlapSamples;
  int done = 0;
  while (done < count) {
    int take = count - done;
    if (take > n - m_FillPosition) take = n - m_FillPosition;
    if (take > 0) ippsCopy_32f(input + done, frame + m_FillPosition, take);
    m_FillPosition += take;
    done += take;
    if (m_FillPosition < n) break;
    ProcessBeforeWindowing(n, frame);
    // The window goes into a copy because the raw tail of the frame starts the next one. Changes
    // made by ProcessBeforeWindowing therefore carry over into the overlap.
    for (int j = 0; j < n; ++j) work[j] = frame[j] * window[j];
    ProcessBeforeFFT(n, work);
    m_FFT.Forward(work);
    ProcessFFT(n, work);
    // A move, not a copy: source and target overlap once g exceeds N / 2.
    if (g > 0) ippsMove_32f(frame + n - g, frame, g);
    m_FillPosition = g;
  }
}
