#include "dsp/MAudioOversampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MFilterKernels.h"

namespace {

// Sizes a buffer to n samples: its capacity is the smallest power of two holding n (n itself
// below 3), grown or cut back to that, so a steady size never reallocates. It is never cut
// below the size the set-up prepared (floor), so changing block sizes within it never do.
int Fitted(int n) { return n < 3 ? n : MNextPowerOfTwo(n); }

void SizeBuffer(MGrowableSamples& buffer, int n, int floor) {
  if (n < 0) n = 0;
  const int fitted = std::max(Fitted(n), Fitted(floor));
  if (fitted > buffer.m_Capacity) {
    buffer.m_Size = 0;
    buffer.Reserve(fitted, false);
  } else if (fitted < buffer.m_Capacity) {
    buffer.m_Size = 0;
    if (fitted == 0) buffer.Free();
    else buffer.Shrink(fitted);
  }
  buffer.m_Size = n;
}

}  // namespace

MAudioOversampling::MAudioOversampling() { Initialize(); }

bool MAudioOversampling::Initialize(double sampleRate, int factor, bool linearPhase) {
  if (std::fabs(sampleRate - m_SampleRate) < 1e-10 && factor == m_Factor && linearPhase == IsLinearPhase()) {
    return false;
  }
  m_SampleRate = sampleRate;
  m_Factor = factor;
  m_Flags = static_cast<uint8_t>(kFilterDown | (linearPhase ? kLinearPhase : 0));
  Initialize();
  return true;
}

void MAudioOversampling::Initialize() {
  const int f = m_Factor;
  const double r = m_SampleRate;
  if (f < 2) return;
  if (IsLinearPhase()) {
    // The samples of 16/3000 s at the high rate, then the nearer of the two powers of two
    // around it (a tie takes the lower).
    const int length = static_cast<int>(std::nearbyint(0.005333333333333333 * f * r));
    int p = length;
    if (length >= 3) {
      p = 1;
      while (p < length) p <<= 1;
    }
    const int taps = std::abs(p - length) < std::abs(p / 2 - length) ? p : p / 2;
    m_FIR.InitializeLowPass(0.49 * r, f * r, taps, -1, 1);
    m_FIR.InitializeFFT();
    // The filter's rate-changing forms run one of each pass's two transforms at the base
    // rate; a factor they cannot take keeps the zero-stuffed and full-rate passes.
    m_FIR.InitializeRateChange(f);
    return;
  }
  const MHigherOrderFilterDefinition& record = MHigherOrderFilterDefinitions[9];
  for (int j = 0; j < record.count; ++j) {
    m_IIR.m_Filters[j].Initialize(MFilterType::LowPass, 0, 0.45351473922902497 * r, f * r, record.q[j]);
  }
  m_IIR.m_Count = record.count;
  m_IIR.m_Filters[0].order4Allowed = 1;
}

void MAudioOversampling::ClearState(State& state) {
  if (m_Factor < 2) return;
  if (IsLinearPhase()) {
    state.m_UpFFT.Reset();
    state.m_DownFFT.Reset();
  } else {
    std::memset(state.m_UpIIR, 0, sizeof(state.m_UpIIR));
    std::memset(state.m_DownIIR, 0, sizeof(state.m_DownIIR));
  }
}

void MAudioOversampling::RestartState(State& state) {
  if (m_Factor < 2) return;
  if (IsLinearPhase()) {
    state.m_UpFFT.Restart();
    state.m_DownFFT.Restart();
    return;
  }
  ClearState(state);
  // The fused sections built again as PrepareState builds them, at the size it prepared.
  PrepareState(state, state.m_PreparedSamples / m_Factor);
}

int MAudioOversampling::GetLatency() const {
  if (m_Factor < 2 || !IsLinearPhase()) return 0;
  return ((m_FIR.GetTapCount() + m_FIR.GetFFTSize()) & ~1) / m_Factor;
}

int MAudioOversampling::GetTailSize() const {
  if (m_Factor < 2) return 0;
  return IsLinearPhase() ? m_FIR.GetTapCount() / m_Factor : 1024;
}

void MAudioOversampling::Filter(MFIRFFT<float>::StateFFT& fftState, MFilterState* iirStates, float* data, int n) {
  if (IsLinearPhase()) {
    m_FIR.ProcessSamplesFFT(fftState, data, data, n);
  } else {
    MFilterMultiProcessSamplesPtr(m_IIR.m_Filters, iirStates, m_IIR.m_Count, data, data, n, 1);
  }
}

void MAudioOversampling::PrepareState(State& state, int frames) {
  const int f = m_Factor < 1 ? 1 : m_Factor;
  state.m_PreparedSamples = frames > 0 ? f * frames : 0;
  SetSource(state, nullptr, frames);
  if (m_Factor < 2 || frames < 1) return;
  if (!IsLinearPhase()) {
    // The filter chain builds its fused sections on first use: a few samples of silence
    // (from the silent up buffer) do that here; silence leaves cleared histories clear.
    const int n = std::min(state.m_PreparedSamples, 8);
    Filter(state.m_UpFFT, state.m_UpIIR, state.m_Up.m_Data, n);
    Filter(state.m_DownFFT, state.m_DownIIR, state.m_Up.m_Data, n);
    return;
  }
  m_FIR.PrepareState(state.m_UpFFT, m_Factor * frames);
  m_FIR.PrepareState(state.m_DownFFT, m_Factor * frames);
}

void MAudioOversampling::SetSource(State& state, const float* input, int frames) {
  const int f = m_Factor < 1 ? 1 : m_Factor;
  const int n = frames > 0 ? f * frames : 0;
  SizeBuffer(state.m_Up, n, state.m_PreparedSamples);
  SizeBuffer(state.m_Down, n, state.m_PreparedSamples);
  if (n == 0) return;
  float* up = state.m_Up.m_Data;
  // The gain f keeps the level of the zero-stuffed signal after the low pass.
  const float gain = static_cast<float>(f);
  if (input && RunsRateChange()) {
    m_FIR.ProcessSamplesFFTUp(state.m_UpFFT, input, gain, up, frames);
  } else {
    std::memset(up, 0, sizeof(float) * n);
    if (input) {
      for (int i = 0; i < frames; ++i) up[i * f] = input[i] * gain;
      if (f >= 2) Filter(state.m_UpFFT, state.m_UpIIR, up, n);
    }
  }
  std::memset(state.m_Down.m_Data, 0, sizeof(float) * n);
}

void MAudioOversampling::SetNullSource(State& state, int frames) {
  const int f = m_Factor < 1 ? 1 : m_Factor;
  const int n = frames > 0 ? f * frames : 0;
  SizeBuffer(state.m_Down, n, state.m_PreparedSamples);
  if (n > 0) std::memset(state.m_Down.m_Data, 0, sizeof(float) * n);
}

void MAudioOversampling::GetDestination(State& state, float* output, int frames, bool add) {
  const int f = m_Factor < 1 ? 1 : m_Factor;
  const int n = frames > 0 ? f * frames : 0;
  // A count beyond the prepared buffer would read past it; such a call writes nothing.
  if (n == 0 || n > state.m_Down.m_Size) return;
  float* down = state.m_Down.m_Data;
  if (RunsRateChange()) {
    m_FIR.ProcessSamplesFFTDown(state.m_DownFFT, down, output, frames, add);
    return;
  }
  if (f >= 2 && (IsLinearPhase() || (m_Flags & kFilterDown))) Filter(state.m_DownFFT, state.m_DownIIR, down, n);
  if (add) MArray_UnpadAdd_FloatPtr(output, down, frames, f);
  else MArray_Unpad_FloatPtr(output, down, frames, f);
}
