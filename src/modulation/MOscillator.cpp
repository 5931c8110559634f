/*
 * Builds one cyclic period of 8192 samples and keeps it in m_Table for the interpolator. Normal
 * mode mixes a morph of class-wide shapes with a drawn curve, steps and a sample, then warps,
 * smooths and levels the result; Harmonics mode turns magnitudes and phases into a period by an
 * inverse FFT. Edited settings are copied to a processing set, a request sets an atomic flag, and
 * the next block's RenderIfRequested renders under m_Synchronizer through Initialize. RenderEdited
 * runs the same stages on the edited set into a caller's buffer, with working memory of its own so
 * that it can run beside a table render.
 */
#include "modulation/MOscillator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "dsp/MEnvelopeComputer.h"
#include "dsp/MTemp.h"
#include "dsp/kernels/MArrayKernels.h"
#include "kernel/MException.h"
#include "kernel/MSystemInformation.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MRand.h"
#include "kernel/MStringFormatter.h"
#include "params/MTypeStorage.h"
#include "plugin/MEventGate.h"
#include "platform/accelerate/vForce.h"

const char* const MOscillatorMode::Names[MOscillatorMode::Count] = {"Normal", "Harmonics"};

// The position of a name is the index of its shape in Essentials and the whole part of m_Shape.
// FillEssentials writes the shapes by literal index, so reordering this list means reordering the
// shapes there as well.
const char* const MOscillator::TypeNames[kTypeCount] = {
    "Exponential",  "Triangle",         "Sine power 8", "Sine power 4", "Sine square", "Sine",
    "Harmonics",    "More harmonics",   "Disharmonics", "Sine square root", "Sine 4-root", "Rectangle",
    "Rect-saw",     "Saw",              "Noise",        "Mess"};

// Indexed by the values in m_StepTypes. The wobble names occur twice because FillStepShapes makes
// two families: 21..24 use the exponent 1.6 and 25..28 use 0.625, with their mirrors at 29..32 and
// 33..36.
const char* const MOscillator::StepSequencerTypeNames[kStepShapeCount] = {
    "Default",         "Linear up",         "Linear down",     "Sqr up",          "Sqr down",
    "4th up",          "4th down",          "SqrRoot up",      "SqrRoot down",    "1/4th up",
    "1/4th down",      "Sine up",           "Sine down",       "Step left smooth", "Step right smooth",
    "Step left",       "Step right",        "Saw",             "Saw down",        "Sine saw",
    "Sine saw down",   "Wobble 1",          "Wobble 2",        "Wobble 3",        "Wobble 4",
    "Wobble 1",        "Wobble 2",          "Wobble 3",        "Wobble 4",        "Wobble 1 mirror",
    "Wobble 2 mirror", "Wobble 3 mirror",   "Wobble 4 mirror", "Wobble 1 mirror", "Wobble 2 mirror",
    "Wobble 3 mirror", "Wobble 4 mirror"};

float MOscillator::Essentials[kTypeCount][kTableSize];
float MOscillator::StepSequencerShapes[kStepShapeCount][kStepShapeSize];
// Stored with release order after the tables are full, so a thread that reads true with acquire
// order also sees the finished tables.
std::atomic<bool> MOscillator::PrecomputationDone{false};
std::atomic<int> MOscillator::PrecomputationRuns{0};
MFFT<float> MOscillator::FFT;
// Held around each transform made with the shared FFT; a table render with its own prepared
// m_RenderFFT does without it.
MLock MOscillator::FFTLock;
// Positions on the shape axis. They stay at -1 until InitializeEssentialShapes puts in the
// matching indices of Essentials: 1, 5, 5, 11 and 13.
double MOscillator::Triangle = -1.0;
double MOscillator::Sine = -1.0;
double MOscillator::Default = -1.0;
double MOscillator::Rectangle = -1.0;
double MOscillator::Saw = -1.0;
bool MOscillator::ShowHighlightPosition = true;

MLock MOscillatorFFTTemp::Lock;
// Temps receives an entry once, when it is made, while TempsAvailable holds those not lent out at
// the moment. The pool therefore grows to the largest number of holders at one time and no
// further.
MList<MOscillatorFFTTemp::MFFTTempType, 0> MOscillatorFFTTemp::Temps;
MPointerList<MOscillatorFFTTemp::MFFTTempType, 0> MOscillatorFFTTemp::TempsAvailable;

namespace {

constexpr int kN = MOscillator::kTableSize;
// Works as a modulo because the table size is a power of two: 8192 gives 0 and -1 gives 8191.
constexpr int kMask = kN - 1;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kThresholdOff = 1e-5;   // a weight below it leaves its source out
constexpr double kThresholdFull = 0.99999;  // a weight at or above it replaces the mix
constexpr double kThresholdStage = 1e-10;

// Wraps any integer into 0..8191 (a floor modulo, also for negative values).
inline int Wrap(long long k) { return static_cast<int>(k & kMask); }

// The linear read of a cyclic period at a fractional position (any finite value).
inline float WrappedRead(const float* b, double pos) {
  // Floor rather than truncation keeps the fraction in 0..1 for negative positions too: -0.25
  // gives whole -1 and fraction 0.75, a point between samples 8191 and 0.
  const double whole = std::floor(pos);
  const int k = Wrap(static_cast<long long>(whole));
  const double fraction = pos - whole;
  return static_cast<float>(b[k] + (static_cast<double>(b[(k + 1) & kMask]) - b[k]) * fraction);
}

// NaN as 0, then into lo..hi.
inline double Sanitize(double x, double lo, double hi) {
  // Has to come before the clamp, which would hand a NaN through, and callers convert the result
  // to an integer or use it in a power.
  if (!(x == x)) return 0;
  return std::clamp(x, lo, hi);
}

float MaxMagnitude(const float* a, int n) {
  float m = 0;
  // With this argument order a NaN sample fails the comparison and leaves the running peak as it
  // was.
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i]));
  return m;
}

// Copies a settings record with each number read and written as a relaxed atomic, since
// bound parameters write single numbers of either copy from other threads.
template <class T>
inline void CopyRelaxed(T& to, const T& from) {
  // Each number is whole, but the record is not copied as one unit: a copy taken during an edit
  // may hold some new numbers beside old ones.
  MRelaxedStore(to, MRelaxedLoad(from));
}
template <class T, int N>
inline void CopyRelaxed(MArray<T, N>& to, const MArray<T, N>& from) {
  for (int i = 0; i < N; ++i) CopyRelaxed(to[i], from[i]);
}
template <class T, size_t N>
inline void CopyRelaxed(T (&to)[N], const T (&from)[N]) {
  for (size_t i = 0; i < N; ++i) CopyRelaxed(to[i], from[i]);
}

// Lists the fields one by one, so a field added to the record must be added here too. Otherwise
// RenderNormal's snapshot would keep that field's constructed default, whatever the user had set.
void CopySet(MOscillator::ParameterSetNormal& to, const MOscillator::ParameterSetNormal& from) {
  CopyRelaxed(to.m_Shape, from.m_Shape);
  CopyRelaxed(to.m_EnvelopeDepth, from.m_EnvelopeDepth);
  CopyRelaxed(to.m_StepDepth, from.m_StepDepth);
  CopyRelaxed(to.m_Smoothness, from.m_Smoothness);
  CopyRelaxed(to.m_SampleDepth, from.m_SampleDepth);
  CopyRelaxed(to.m_Phase, from.m_Phase);
  CopyRelaxed(to.m_Skew, from.m_Skew);
  CopyRelaxed(to.m_FullSkew, from.m_FullSkew);
  CopyRelaxed(to.m_Halve, from.m_Halve);
  CopyRelaxed(to.m_Harmonic, from.m_Harmonic);
  CopyRelaxed(to.m_HarmonicPhase, from.m_HarmonicPhase);
  CopyRelaxed(to.m_Steps, from.m_Steps);
  CopyRelaxed(to.m_PostEnable, from.m_PostEnable);
  CopyRelaxed(to.m_PostWrap, from.m_PostWrap);
  CopyRelaxed(to.m_PostScale, from.m_PostScale);
  CopyRelaxed(to.m_PostAdd, from.m_PostAdd);
}

void CopySet(MOscillator::ParameterSetHarmonics& to, const MOscillator::ParameterSetHarmonics& from) {
  CopyRelaxed(to.m_Magnitudes, from.m_Magnitudes);
  CopyRelaxed(to.m_Phases, from.m_Phases);
  CopyRelaxed(to.m_Harmonicity, from.m_Harmonicity);
  CopyRelaxed(to.m_Slope, from.m_Slope);
  CopyRelaxed(to.m_Fullness, from.m_Fullness);
  CopyRelaxed(to.m_FundamentalMinimum, from.m_FundamentalMinimum);
  CopyRelaxed(to.m_SampleRatio, from.m_SampleRatio);
  CopyRelaxed(to.m_Sharpen, from.m_Sharpen);
  CopyRelaxed(to.m_Noise, from.m_Noise);
  CopyRelaxed(to.m_Clean, from.m_Clean);
  CopyRelaxed(to.m_Compress, from.m_Compress);
  CopyRelaxed(to.m_Harmonize, from.m_Harmonize);
}

// ---- Class-wide tables ------------------------------------------------------------------

// An odd shape: the first half from f(k), k = 0..4095 (sample 0 = 0), the second half its
// negative.
template <class F>
void FillOdd(float* t, F f) {
  t[0] = 0;
  // Calls f just for the half where the sine is not negative, which keeps the powers 0.5 and 0.2
  // real. The even powers get their negative half from the mirrored copy below.
  for (int k = 1; k < kN / 2; ++k) t[k] = static_cast<float>(f(k));
  for (int k = 0; k < kN / 2; ++k) t[kN / 2 + k] = -t[k];
}

void FillEssentials() {
  using S = MOscillator;
  auto x = [](int k) { return kTwoPi * k / kN; };
  // Rises from 0 to 1 at k = 2048 and falls back towards 0 at 4096; k = 1024 gives 0.5.
  auto triangle = [](int k) { return std::min(k, kN / 2 - k) / 2048.0; };
  FillOdd(S::Essentials[0], [&](int k) { return std::pow(triangle(k), 4.0); });
  FillOdd(S::Essentials[1], triangle);
  FillOdd(S::Essentials[2], [&](int k) { return std::pow(std::sin(x(k)), 8.0); });
  FillOdd(S::Essentials[3], [&](int k) { return std::pow(std::sin(x(k)), 4.0); });
  FillOdd(S::Essentials[4], [&](int k) { return std::pow(std::sin(x(k)), 2.0); });
  FillOdd(S::Essentials[9], [&](int k) { return std::pow(std::sin(x(k)), 0.5); });
  FillOdd(S::Essentials[10], [&](int k) { return std::pow(std::sin(x(k)), 0.2); });
  for (int k = 0; k < kN; ++k) {
    const double v = x(k);
    S::Essentials[5][k] = static_cast<float>(std::sin(v));
    S::Essentials[6][k] = static_cast<float>(0.5 * std::sin(v) + 0.3 * std::sin(2 * v) + 0.1 * std::sin(4 * v));
    // Starts from the value just stored in shape 6 for the same k, so that assignment must stay
    // ahead of this one.
    S::Essentials[7][k] =
        static_cast<float>(S::Essentials[6][k] + 0.05 * std::sin(8 * v) + 0.02 * std::sin(16 * v));
    S::Essentials[8][k] = static_cast<float>(0.3 * std::sin(v) +
                                             0.2 * (std::sin(1.1 * v) + std::sin(1.2 * v) + std::sin(1.3 * v)) +
                                             0.1 * std::sin(1.4 * v));
    S::Essentials[11][k] = k < kN / 2 ? 1.0f : -1.0f;
    // Holds 1 up to k = 2048, falls through 0 at 4096 to -1 at 6144 and stays there.
    S::Essentials[12][k] = static_cast<float>(std::clamp(2.0 - k / 2048.0, -1.0, 1.0));
    S::Essentials[13][k] = static_cast<float>(1.0 - k / 4096.0);
  }
  // The partials at 1.1 to 1.4 do not complete whole cycles in a period, so its ends would not
  // meet. Fading 1024 samples at each end to exactly 0 closes the loop without a jump.
  for (int i = 0; i < 1024; ++i) {
    const double fade = i / 1023.0;
    S::Essentials[8][i] = static_cast<float>(S::Essentials[8][i] * fade);
    S::Essentials[8][kN - 1 - i] = static_cast<float>(S::Essentials[8][kN - 1 - i] * fade);
  }
  // Sixteen-sample ramps at both ends of each half take the rectangle through 0 at its two sign
  // changes instead of jumping from 1 to -1.
  for (int i = 0; i < 16; ++i) {
    const float ramp = static_cast<float>(i / 15.0);
    S::Essentials[11][i] = S::Essentials[11][kN / 2 - 1 - i] = ramp;
    S::Essentials[11][kN / 2 + i] = S::Essentials[11][kN - 1 - i] = -ramp;
  }
  // A fixed start makes the noise table the same in every run. The first step gives 2531011, whose
  // upper bits are 38, so sample 0 is 38 * 2 / 32767 - 1, about -0.998.
  uint32_t r = 0;
  for (int k = 0; k < kN; ++k) {
    r = r * 214013u + 2531011u;
    S::Essentials[14][k] = static_cast<float>(((r >> 16) & 0x7fff) % 32767 * 2.0 / 32767 - 1);
    // Depends on k alone; unsigned overflow scatters neighbouring indices, and the remainder maps
    // to -1 up to 0.999998.
    const uint32_t v = (static_cast<uint32_t>(k) * 1111917978u) ^ 0xccdd1122u;
    S::Essentials[15][k] = static_cast<float>((v % 1000000) * 0.000002 - 1);
  }
}

void FillStepShapes() {
  constexpr int n = MOscillator::kStepShapeSize;
  float(*t)[n] = MOscillator::StepSequencerShapes;
  auto reverse = [&](int to, int from) {
    for (int k = 0; k < n; ++k) t[to][k] = t[from][n - 1 - k];
  };
  auto set = [&](int index, auto f) {
    for (int k = 0; k < n; ++k) t[index][k] = static_cast<float>(f(k / 1023.0, k));
  };
  const double pi = kTwoPi / 2;
  set(0, [](double, int) { return 1.0; });
  set(1, [](double u, int) { return u; });
  set(3, [](double u, int) { return u * u; });
  set(5, [](double u, int) { return std::pow(u, 4.0); });
  set(7, [](double u, int) { return std::pow(u, 0.5); });
  set(9, [](double u, int) { return std::pow(u, 0.25); });
  set(11, [&](double u, int) { return 0.5 + 0.5 * std::sin(pi * u - pi / 2); });
  set(13, [&](double u, int) { return std::pow(0.5 + 0.5 * std::cos(pi * u - pi / 2), 8.0); });
  set(15, [](double, int k) { return k < 512 ? 0.0 : 1.0; });
  set(17, [](double u, int) { return 1 - std::fabs(2 * u - 1); });
  set(18, [](double u, int) { return std::fabs(2 * u - 1); });
  set(19, [&](double u, int) { return 0.5 + 0.5 * std::sin(2 * pi * u - pi / 2); });
  set(20, [&](double u, int) { return 1 - (0.5 + 0.5 * std::sin(2 * pi * u - pi / 2)); });
  // Fills the even shapes 2..16 as the time reversal of the odd shape before each, so the odd ones
  // must already be set.
  for (int i = 1; i <= 15; i += 2) reverse(i + 1, i);
  // The first shape of a family is a single power curve; the next three repeat it 2, 3 and 4 times
  // with peaks that climb from 0.8 towards 1. For m = 2 the second tooth starts at u = 0.5, where
  // v - floor(v) drops back to 0.
  for (int w = 0; w < 2; ++w) {
    const double e = w == 0 ? 1.6 : 0.625;
    const int base = 21 + 4 * w;
    set(base, [&](double u, int) { return std::pow(u, e); });
    for (int m = 2; m <= 4; ++m)
      set(base + m - 1, [&](double u, int) {
        const double v = m * u;
        return std::pow(v - std::floor(v), e) * (0.8 + 0.2 * u);
      });
    for (int m = 0; m < 4; ++m) reverse(29 + 4 * w + m, base + m);
  }
}

}  // namespace

// ---- MOscillatorFFTTemp ---------------------------------------------------------------------

MOscillatorFFTTemp::MFFTTempType::~MFFTTempType() { std::free(m_Block); }

// Takes the entry at the end of the list, the one returned last, so uses that follow one another
// share one entry and the block it already has. A new entry is made only when all are lent out.
MOscillatorFFTTemp::MOscillatorFFTTemp() {
  MLockerT<1> locker(Lock);
  const int available = TempsAvailable.GetCount();
  if (available > 0) {
    m_Entry = TempsAvailable[available - 1];
    TempsAvailable.Delete(available - 1);
    return;
  }
  m_Entry = new MFFTTempType;
  Temps.Add(m_Entry);
}

MOscillatorFFTTemp::~MOscillatorFFTTemp() {
  MLockerT<1> locker(Lock);
  TempsAvailable.Add(m_Entry);
}

// Allocates on the first call for an entry and keeps the block when the entry goes back to the
// pool. The contents are either uninitialised or left from an earlier holder, so the caller must
// write before reading. When the allocation fails the entry still has no block, and a later holder
// tries again.
float* MOscillatorFFTTemp::GetBlock() {
  if (!m_Entry->m_Block) {
    m_Entry->m_Block = static_cast<float*>(std::malloc(sizeof(float) * 2 * kN));
    if (!m_Entry->m_Block) throw MException("", "Out of memory.", 0);
  }
  return m_Entry->m_Block;
}

// ---- Settings -------------------------------------------------------------------------------

MOscillator::ParameterSetNormal::ParameterSetNormal() {
  for (int i = 0; i < kMaxSteps; ++i) m_Steps[i] = (i & 1) ? -1.0 : 1.0;
}

// With just the first harmonic at 1, the default spectrum is the fundamental alone.
MOscillator::ParameterSetHarmonics::ParameterSetHarmonics() { m_Magnitudes[0] = 1.0f; }

void MOscillator::SettingsNormal::CreateDefaultCustomShape() {
  m_Envelope.Clear();
  m_Envelope.AdvanceChangeStamp();
  m_Envelope.AddEnvelopePoints(0, 0);
  // Runs before the two inserts, so the points made by AddEnvelopePoints get the fixed height
  // while the peak at 0.25 and the trough at 0.75 do not.
  for (int i = 0; i < m_Envelope.GetCount(); ++i) m_Envelope.Point(i).Flags |= MEnvelopeItem::FixedY;
  m_Envelope.MinY = -1;
  m_Envelope.Insert(1, new MEnvelopeItem(0.25, 1, 0));
  m_Envelope.Insert(2, new MEnvelopeItem(0.75, -1, 0));
  m_Envelope.RefreshMirror();
  m_Envelope.AdvanceChangeStamp();
}

void MOscillator::SettingsNormal::Clear() {
  CreateDefaultCustomShape();
  m_SampleLoaded = false;
  std::fill(std::begin(m_Sample), std::end(m_Sample), 0.0f);
  m_StepItemCount = 8;
  for (int32_t& type : m_StepTypes) type = 0;
  m_StepBaseLowest = true;
  m_StepQuantization = 1;
  m_Fundamental = 1.0;
  m_TransformEnable = false;
  m_AmplitudeTransformEnable = false;
  m_Transform.Clear();
  m_Transform.AdvanceChangeStamp();
  m_Transform.Add(new MEnvelopeItem(0, 0, 0));
  m_Transform.Add(new MEnvelopeItem(1, 1, 0));
  m_AmplitudeTransform.Clear();
  // This curve maps sample values, not positions, so both axes start at -1. The line from (-1, -1)
  // to (1, 1) returns each value unchanged.
  m_AmplitudeTransform.MinX = -1;
  m_AmplitudeTransform.MinY = -1;
  m_AmplitudeTransform.Add(new MEnvelopeItem(-1, -1, 0));
  m_AmplitudeTransform.Add(new MEnvelopeItem(1, 1, 0));
  m_AmplitudeTransform.AdvanceChangeStamp();
}

// ---- Construction -----------------------------------------------------------------------------

void MOscillator::InitializeEssentialShapes() {
  static std::once_flag once;
  // The first oscillator built does this work and others constructed meanwhile wait for it. If
  // something in here throws, the flag stays unset and the next construction starts again, which
  // is why the transform size is tested before it is set.
  std::call_once(once, [] {
    if (FFT.GetSize() != kN) {
      FFT.Clear();
      FFT.SetSize(kN);
    }
    FillEssentials();
    Triangle = 1;
    Sine = Default = 5;
    Rectangle = 11;
    Saw = 13;
    FillStepShapes();
    // The FFT smoothing of a period runs at 16384 points; planning that size once here lets
    // each generator's first smoothing reuse what the planner learnt instead of measuring on
    // the rendering (perhaps audio) thread.
    {
      MFFT<float> smoothingSize;
      smoothingSize.SetSize(2 * kN);
    }
    // One scratch entry ready, so the first harmonic render allocates nothing.
    {
      MOscillatorFFTTemp temp;
      temp.GetBlock();
    }
    PrecomputationRuns.fetch_add(1, std::memory_order_relaxed);
    PrecomputationDone.store(true, std::memory_order_release);
  });
}

// The table begins one element into its storage, so index -1 is a valid place for a guard point.
// The shared shapes have to exist before SetDefault(1), which renders from them at once.
MOscillator::MOscillator() : m_Table(m_TableStorage + 1), m_Synchronizer(&m_RWLock) {
  m_Interpolator.m_Table = m_Table;
  InitializeEssentialShapes();
  SetDefault(1);
  m_PresetManager.Initialize(*this, "MToneloom", nullptr, MStringT<60>());
  m_PresetManager.m_OnRandomized.Add(this, &MOscillator::OnRandomizeHandler);
}

MOscillator::~MOscillator() = default;

// Resets the edited and the processing settings together. With render at 0 the table keeps its old
// period until another call renders.
void MOscillator::SetDefault(char render) {
  m_Mode = MOscillatorMode::Normal;
  m_Normal.Clear();
  m_EditedNormal = ParameterSetNormal();
  m_ProcessingNormal = ParameterSetNormal();
  m_EditedNormal.m_Shape = m_ProcessingNormal.m_Shape = 5;
  HarmonicState& h = m_Harmonics;
  h.m_HarmonicsCount = 32;
  // A new seed for each reset; it takes effect when HarmonicGenerator next runs, since the default
  // harmonics do not depend on it.
  h.m_Seed = MRandT<MRandBase, unsigned int>::Global.Next();
  h.m_SamplePosition = 0.2;
  h.m_SampleAveraging = 1.0;
  h.m_DetectionMode = 2;
  h.m_SampleAvailable = false;
  h.m_SampleBuffer.Clear();
  h.m_SamplePeriod.Clear();
  std::fill(std::begin(h.m_SampleMagnitudes), std::end(h.m_SampleMagnitudes), 0.0f);
  std::fill(std::begin(h.m_SamplePhases), std::end(h.m_SamplePhases), 0.0f);
  m_EditedHarmonics = ParameterSetHarmonics();
  m_ProcessingHarmonics = ParameterSetHarmonics();
  if (!render) return;
  InitializeByEdited();
  Initialize();
}

// ---- Requests -----------------------------------------------------------------------------------

void MOscillator::InitializeByEdited() {
  InitializeByEditedNormal();
  InitializeByEditedHarmonics();
}

// Copies and nothing more: the table changes when Initialize runs afterwards, called directly or
// through a pending request.
void MOscillator::InitializeByEditedNormal() { CopySet(m_ProcessingNormal, m_EditedNormal); }

void MOscillator::InitializeByEditedHarmonics() { CopySet(m_ProcessingHarmonics, m_EditedHarmonics); }

// Remembers the outcome in one bit per event: a post that goes through clears its bit, a refused
// one sets it for PostRefused. The atomic and/or leave the other event's bit alone.
void MOscillator::PostOrKeep(MEvent<MOnNotifyParams>& event, uint8_t bit) {
  if (MEventGate::Post(event, MOnNotifyParams{nullptr, this, 0})) m_RefusedPosts.fetch_and(static_cast<uint8_t>(~bit));
  else m_RefusedPosts.fetch_or(bit);
}

void MOscillator::PostRefused() {
  const uint8_t refused = m_RefusedPosts.load(std::memory_order_relaxed);
  // A second refusal sets the bit again inside PostOrKeep, so the event is retried block after
  // block until the gate accepts it.
  if (refused & kUpdateRequestedPost) PostOrKeep(m_OnUpdateRequested, kUpdateRequestedPost);
  if (refused & kRenderedPost) PostOrKeep(m_OnRendered, kRenderedPost);
}

// Bound parameters call these on the audio thread under host automation: the editors'
// event goes through the gate, and a refused one waits for the next block's render check.
void MOscillator::RequestUpdate() {
  m_UpdatePending.store(true, std::memory_order_release);
  // Harmonics changed by hand are to be rendered as they stand, so this also drops a regeneration
  // still waiting from an earlier randomisation.
  m_RegenerateHarmonics.store(false, std::memory_order_relaxed);
  PostOrKeep(m_OnUpdateRequested, kUpdateRequestedPost);
}

void MOscillator::OnRandomizeHandler(MOnNotifyParams&) {
  m_UpdatePending.store(true, std::memory_order_release);
  // Makes the next render in Harmonics mode run HarmonicGenerator first. The flag is taken with an
  // exchange, so one randomisation leads to one regeneration.
  m_RegenerateHarmonics.store(true, std::memory_order_relaxed);
  PostOrKeep(m_OnUpdateRequested, kUpdateRequestedPost);
}

void MOscillator::RandomizeUsingPresets() {
  // Does nothing in Normal mode. Otherwise it draws new generator settings, computes the harmonics
  // into the edited set and copies that to the processing set; it neither renders nor raises a
  // request itself.
  if (m_Mode != MOscillatorMode::Harmonics) return;
  RandomizeHarmonicGenerator(1.0);
  HarmonicGenerator(m_EditedHarmonics);
  InitializeByEdited();
}

// ---- Rendering ----------------------------------------------------------------------------------

bool MOscillator::RenderIfRequested() {
  if (m_RefusedPosts.load(std::memory_order_relaxed) != 0) PostRefused();
  // A block with nothing pending ends here without touching a lock. The acquire load pairs with
  // the release stores of the requests, so settings written before a request are visible to the
  // render.
  if (!m_UpdatePending.load(std::memory_order_acquire)) return false;
  // Only tried: the request stays for the next block when another thread renders or
  // analyses under the lock (Initialize then re-enters what this holds).
  MTryLocker locker(*m_Synchronizer);
  if (!locker.IsHeld()) return false;
  Initialize();
  return true;
}

// Makes in advance the memory and plans a table render uses. Without it the render still works,
// but RenderNormal takes its room from MTemp, and RenderHarmonics uses the pool and waits for the
// lock of the shared transform.
void MOscillator::PrepareSmoothing() {
  MLockerT<1> locker(m_Synchronizer);
  if (!m_RenderScratch) m_RenderScratch = std::make_unique_for_overwrite<float[]>(3 * kN);
  m_RenderFFT.SetSize(kN);
  // Reserves for at least kMostCurvePoints even when the present curve is shorter, which leaves
  // room for points added later.
  m_CustomShapeCurve.Reserve(std::max(kMostCurvePoints, m_Normal.m_Envelope.GetCount()));
  m_TransformCurve.Reserve(std::max(kMostCurvePoints, m_Normal.m_Transform.GetCount()));
  m_AmplitudeCurve.Reserve(std::max(kMostCurvePoints, m_Normal.m_AmplitudeTransform.GetCount()));
  // The widest kernel a render uses (256) needs the largest room and the transform: sized
  // and planned here without smoothing anything, so a set-up that finds them made (every
  // load of a state after the first) costs no transform of a period.
  m_Smoothing.Initialize(256, 0);
  m_Smoothing.Reserve(kTableSize);
}

// Asks the system to back the scratch pages, 3 * 8192 * 4 = 98304 bytes, which were allocated
// without being written. The flag is set only after success, so a call that threw can be repeated.
void MOscillator::PopulateRenderRoom() const {
  if (m_RenderScratch && !m_RenderScratchBacked) {
    const long long bytes = 3 * static_cast<long long>(kN) * static_cast<long long>(sizeof(float));
    if (!MVirtualPopulate(m_RenderScratch.get(), bytes, 0)) throw MException("", "Out of memory.", 0);
    m_RenderScratchBacked = true;
  }
  m_Smoothing.Populate();
}

void MOscillator::Initialize() {
  MLockerT<1> locker(m_Synchronizer);
  // Taken before the settings are read: a change made while this render runs asks again.
  m_UpdatePending.store(false, std::memory_order_release);
  if (m_Mode == MOscillatorMode::Harmonics) {
    if (m_RegenerateHarmonics.exchange(false)) HarmonicGenerator(m_ProcessingHarmonics);
    RenderHarmonics(m_Table, m_ProcessingHarmonics);
  } else if (m_Mode == MOscillatorMode::Normal) {
    m_RegenerateHarmonics.store(false);
    // Compile raises this flag when a curve could not be compiled at the moment. It must be
    // cleared before the render and read after it; a raised flag renews the request, so a later
    // block renders the curve again.
    m_CurveBusy = false;
    RenderNormal(m_Table, m_ProcessingNormal);
    if (m_CurveBusy) m_UpdatePending.store(true, std::memory_order_release);
  }
  // The guard points belong to the period just written, so they are refreshed after the render and
  // before the lock is released.
  FillGuards();
  // The two values are reciprocal: factors A = 1 and B = 2 give a ratio of 2 and a length of 4096
  // samples.
  m_ReadOutRatio = m_PeriodFactorB / m_PeriodFactorA;
  m_ReadOutLength = kN * m_PeriodFactorA / m_PeriodFactorB;
  // Several renders before the queue drains give one notification, so a render on the audio
  // thread never grows the pending list; one the gate refuses goes with the next block.
  PostOrKeep(m_OnRendered, kRenderedPost);
}

void MOscillator::FillGuards() { MOscillatorInterpolator::FillGuardPoints(m_Table, m_Interpolate10); }

// Needs room for 8192 floats in out. It leaves m_Table, its guard points and the pending request
// as they are.
void MOscillator::RenderEdited(float* out) {
  if (m_Mode == MOscillatorMode::Harmonics) {
    if (m_RegenerateHarmonics.exchange(false)) HarmonicGenerator(m_EditedHarmonics);
    RenderHarmonics(out, m_EditedHarmonics, true);
  } else if (m_Mode == MOscillatorMode::Normal) {
    RenderNormal(out, m_EditedNormal, true);
  }
}

void MOscillator::RenderStepSequencer(const ParameterSetNormal& set, float* out, double depth) {
  const int count = std::min<int>(m_Normal.m_StepItemCount, kMaxSteps);
  if (count < 1) {
    // No steps means silence, and leaving here also keeps the divisions by count below from
    // meeting a zero.
    std::fill(out, out + kN, 0.0f);
    return;
  }
  const bool fromLowest = m_Normal.m_StepBaseLowest;
  for (int i = 0; i < count; ++i) {
    // The end of one step uses the same formula as the start of the next, so rounding leaves no
    // gap or overlap. Three steps begin at 0, 2730 and 5461, and the last ends at 8192.
    const int begin = static_cast<int>(static_cast<double>(i) * kN / count);
    const int end = static_cast<int>(static_cast<double>(i + 1) * kN / count);
    const int length = end - begin;
    // Depth scales the level here, and RenderNormal uses the same depth as the mixing weight: at
    // 0.5 a flat step of 1 is written as 0.5 and adds 0.25 to the mix.
    const double level = MRelaxedLoad(set.m_Steps[i]) * depth;
    const int type = m_Normal.m_StepTypes[i];
    // Type 0 is the plain held level, and a type outside the table is drawn the same way, which
    // keeps the lookup below within bounds.
    if (type <= 0 || type >= kStepShapeCount) {
      std::fill(out + begin, out + end, static_cast<float>(level));
      continue;
    }
    const float* shape = StepSequencerShapes[type];
    for (int j = 0; j < length; ++j) {
      const double v = shape[(kStepShapeSize * j) / length];
      // From the lowest base the shape runs from -1 to the level, otherwise from 0 to the level.
      // With level 0.5 and v = 0.5 the results are -0.25 and 0.25.
      out[begin + j] = fromLowest ? static_cast<float>(v * (level + 1)) - 1.0f : static_cast<float>(v * level);
    }
  }
}

MEnvelopeComputer& MOscillator::Compile(MEnvelopeComputer& computer, MEnvelope& curve, bool preview) {
  // Always compiled, as a new computer would be: a render runs only when something changed.
  if (preview) computer.Initialize(curve, 0, 1);
  else if (computer.TryInitialize(curve, 0, 1) < 0) m_CurveBusy = true;
  return computer;
}

void MOscillator::RenderNormal(float* out, ParameterSetNormal& target, bool preview) {
  // Bound parameters may write single numbers meanwhile: render from one snapshot.
  ParameterSetNormal set;
  CopySet(set, target);
  MTemp temp;
  // Three periods of working room: a carries the shape from stage to stage, b holds the copy a
  // stage reads while it overwrites a, and c holds the steps and later the transformation curve. A
  // preview takes its room from MTemp, as a table render may be using m_RenderScratch at the same
  // time.
  float* a = !preview && m_RenderScratch ? m_RenderScratch.get()
                                         : static_cast<float*>(temp.GetBuffer(3 * kN * static_cast<int>(sizeof(float))));
  float* b = a + kN;
  float* c = b + kN;

  // Morph position.
  double s = set.m_Shape;
  if (!(s == s)) s = 0;
  s = std::min(s, 15.0);
  int lower = 0;
  float f = 0;
  if (s < 0) {
    s = 0;
  } else if (s >= 15) {
    // The last position is expressed as shape 14 with weight 1 for its neighbour, so lower + 1
    // stays inside the table. A position of 5.25 gives lower 5 and f 0.25, three quarters sine and
    // one quarter of the next shape.
    lower = 14;
    f = 1;
  } else {
    lower = static_cast<int>(s);
    f = static_cast<float>(s - lower);
  }
  // The cleaned position goes back to the settings, so a NaN or an out-of-range value there is
  // replaced by the one rendered.
  MRelaxedStore(target.m_Shape, s);

  const bool sampleLoaded = m_Normal.m_SampleLoaded;
  if (!sampleLoaded) MRelaxedStore(target.m_SampleDepth, 0.0);
  const double sampleDepth = sampleLoaded ? set.m_SampleDepth : 0.0;
  if (sampleLoaded && sampleDepth >= kThresholdFull) {
    std::memcpy(a, m_Normal.m_Sample, sizeof(float) * kN);
  } else {
    const double e = set.m_EnvelopeDepth;
    const double t = set.m_StepDepth;
    if (t >= kThresholdOff) RenderStepSequencer(set, c, t);
    // When the curve or the steps replace the mix completely, a stays unwritten here and one of
    // the copies below fills it.
    if (!(e >= kThresholdFull || t >= kThresholdFull))
      MArray_Combine_FloatPtr(a, Essentials[lower], Essentials[lower + 1], kN, 1 - f, f);
    // Sources are mixed in sequence, each scaling what came before by one minus its own weight.
    // Curve and steps both at 0.5 leave a quarter for the morph, a quarter for the curve and half
    // for the steps.
    if (e >= kThresholdOff && t < kThresholdFull) {
      MEnvelopeComputer local;
      MEnvelopeComputer& computer = Compile(preview ? local : m_CustomShapeCurve, m_Normal.m_Envelope, preview);
      // Steps of 1/8192 stop just short of position 1, because the end of the curve coincides with
      // the start of the next period.
      computer.GetIncreasing(b, 0, 1.0 / kN, kN);
      if (e >= kThresholdFull) std::memcpy(a, b, sizeof(float) * kN);
      else MArray_CombineI_FloatPtr(a, b, kN, static_cast<float>(1 - e), static_cast<float>(e));
    }
    if (t >= kThresholdOff) {
      if (t >= kThresholdFull) std::memcpy(a, c, sizeof(float) * kN);
      else MArray_CombineI_FloatPtr(a, c, kN, static_cast<float>(1 - t), static_cast<float>(t));
    }
    if (sampleLoaded && sampleDepth >= kThresholdOff)
      MArray_CombineI_FloatPtr(a, m_Normal.m_Sample, kN, static_cast<float>(1 - sampleDepth),
                               static_cast<float>(sampleDepth));
  }

  // Phase: a rotation by whole samples; a whole period or more does nothing.
  const double phase = set.m_Phase;
  // The bound also rejects NaN and keeps the conversion to an integer in range. A phase of 0.25
  // moves the shape 2048 samples later; -0.25 becomes a shift of 6144.
  if (std::fabs(phase) < 2) {
    int k = static_cast<int>(std::nearbyint(phase * kN));
    if (k < 0) k += kN;
    if (k >= 1 && k <= kN - 1) {
      std::memcpy(b, a, sizeof(float) * kN);
      for (int i = 0; i < kN; ++i) a[i] = b[(i - k) & kMask];
    }
  }

  // Skew: the cubic through (0, 0) and (1, 1) with slope 3^skew at both ends.
  const double skew = Sanitize(set.m_Skew, -1, 1);
  if (std::fabs(skew) >= kThresholdStage) {
    // The slope g lies between 1/3 and 3, and 3 is the steepest with which this cubic never turns
    // back, hence the limit of 1 on skew. At skew 1 it is 4x^3 - 6x^2 + 3x: x = 0.25 reads from
    // 0.4375 while the middle stays at 0.5.
    const double g = std::exp2(skew * std::log2(3.0));
    const double c3 = 2 * g - 2, c2 = 3 - 3 * g;
    std::memcpy(b, a, sizeof(float) * kN);
    for (int i = 0; i < kN; ++i) {
      const double x = i / 8191.0;
      const float y = static_cast<float>(((c3 * x + c2) * x + g) * x);
      a[i] = WrappedRead(b, 8191.0 * y);
    }
  }

  // Full skew: a power warp from one end.
  const double fullSkew = Sanitize(set.m_FullSkew, -1e300, 1e300);
  if (std::fabs(fullSkew) >= kThresholdStage) {
    std::memcpy(b, a, sizeof(float) * kN);
    // An exponent of 2, from a full skew of about 0.301, makes the middle of the period read from
    // a quarter. For a huge setting q becomes infinite, but the powers are then 0 or 1 and the
    // positions stay finite.
    const double q = std::pow(10.0, std::fabs(fullSkew));
    for (int i = 0; i < kN; ++i) {
      const double x = i / 8191.0;
      const double pos = fullSkew > 0 ? 8191.0 * std::pow(x, q) : 8191.0 - 8191.0 * std::pow(1 - x, q);
      a[i] = WrappedRead(b, pos);
    }
  }

  // Halve: each half period resampled to its new length, ends kept.
  const int shift = static_cast<int>(Sanitize(set.m_Halve, -1, 1) * 4094);
  if (shift != 0) {
    std::memcpy(b, a, sizeof(float) * kN);
    const int lengths[2] = {kN / 2 + shift, kN / 2 - shift};
    int start = 0;
    for (int half = 0; half < 2; ++half) {
      const float* source = b + half * (kN / 2);
      const int length = lengths[half];
      float* dst = a + start;
      dst[0] = source[0];
      dst[length - 1] = source[kN / 2 - 1];
      const double step = 4095.0 / (length - 1);
      for (int j = 1; j < length - 1; ++j) {
        const double pos = j * step;
        const int k = static_cast<int>(pos);
        // Interior positions stay below 4095, so source[k + 1] never reaches into the other half.
        dst[j] = static_cast<float>(source[k] + (static_cast<double>(source[k + 1]) - source[k]) * (pos - k));
      }
      start += length;
    }
  }

  // Harmonics 2..8: the shape itself played h times per period.
  bool anyHarmonic = false;
  for (double level : set.m_Harmonic) anyHarmonic |= std::fabs(level) >= kThresholdStage;
  if (anyHarmonic) {
    std::memcpy(b, a, sizeof(float) * kN);
    // The level of the fundamental applies only when at least one harmonic is on; the harmonics
    // themselves read the unscaled copy in b.
    const double fundamental = m_Normal.m_Fundamental;
    if (std::fabs(fundamental - 1) >= kThresholdStage)
      for (int i = 0; i < kN; ++i) a[i] = static_cast<float>(a[i] * fundamental);
    for (int j = 0; j < kNormalHarmonics; ++j) {
      const double level = set.m_Harmonic[j];
      if (!(std::fabs(level) >= kThresholdStage)) continue;
      const int h = j + 2;
      double phi = std::fmod(set.m_HarmonicPhase[j], 1.0);
      if (!(phi == phi)) phi = 0;
      if (std::fabs(phi) < kThresholdStage) {
        // The mask restarts the shape: for h = 2, i = 4096 reads sample 0 again.
        for (int i = 0; i < kN; ++i) a[i] = static_cast<float>(a[i] + level * b[(h * i) & kMask]);
        continue;
      }
      const double o = phi * kN;
      const double whole = std::floor(o);
      // As h * i is a whole number, the fraction is the same for all samples and is worked out
      // once. A negative phase gives a negative k0, which Wrap brings back into the period.
      const double r = o - whole;
      const int k0 = static_cast<int>(whole);
      for (int i = 0; i < kN; ++i) {
        const int k = Wrap(static_cast<long long>(k0) + static_cast<long long>(h) * i);
        a[i] = static_cast<float>(a[i] + level * (b[k] + (static_cast<double>(b[(k + 1) & kMask]) - b[k]) * r));
      }
    }
  }

  // Shape transformation: the curve gives the source position of every target position.
  if (m_Normal.m_TransformEnable) {
    std::memcpy(b, a, sizeof(float) * kN);
    MEnvelopeComputer local;
    MEnvelopeComputer& computer = Compile(preview ? local : m_TransformCurve, m_Normal.m_Transform, preview);
    computer.GetIncreasing(c, 0, 1.0 / 8191, kN);
    MArray_Limit_FloatPtr(c, c, kN, 0.0f, 1.0f);
    // A curve value of 1 becomes position 8192, which wraps to sample 0.
    for (int i = 0; i < kN; ++i) a[i] = WrappedRead(b, static_cast<float>(c[i] * 8192.0f));
  }

  // Smoothing over the cyclic period.
  const double smoothness = set.m_Smoothness;
  if (smoothness > kThresholdStage) {
    // Previews share one smoother and take turns by this lock. The table render passes none, since
    // its own smoother is already guarded by m_Synchronizer.
    MLockerT<1> locker(preview ? &m_SmoothingLock : nullptr);
    MSmoothingGauss<float>& smoothing = preview ? m_PreviewSmoothing : m_Smoothing;
    // A smoothness of 0.5 gives a width of 128. The upper limit matches the 256 that
    // PrepareSmoothing sized for, so raising it here means raising it there.
    const double width = std::clamp(smoothness * 256, 1.0, 256.0);
    smoothing.Initialize(width, 0);
    smoothing.ProcessWrapped(a, a, kN, 1);
  }

  // Normalisation: the peak to 1, a peak below 0.1 raised at most 10 times.
  if (m_Normalize) {
    const float peak = std::max(MaxMagnitude(a, kN), 0.1f);
    MArray_MultiplyThenAdd_FloatPtr(out, a, kN, 1.0f / peak, 0.0f);
  } else {
    std::memcpy(out, a, sizeof(float) * kN);
  }

  if (m_Normal.m_AmplitudeTransformEnable) {
    MEnvelopeComputer local;
    MEnvelopeComputer& computer = Compile(preview ? local : m_AmplitudeCurve, m_Normal.m_AmplitudeTransform, preview);
    // Follows the normalisation, so a shape brought to a peak of 1 uses the full -1..1 domain of
    // the curve.
    computer.GetByIndices(out, out, kN);
  }

  if (set.m_PostEnable) {
    const double scale = set.m_PostScale;
    // The offset is scaled by scale + 1, so m_PostAdd at 1 lifts even the lowest point, -scale, to
    // 1. At scale 1 and add 0.5 the range -1..1 becomes 0..2.
    MArray_MultiplyThenAdd_FloatPtr(out, out, kN, static_cast<float>(scale),
                                    static_cast<float>((scale + 1) * set.m_PostAdd));
    if (set.m_PostWrap) {
      // Folds by whole multiples of 2 into -1..1: 1.5 turns into -0.5.
      for (int i = 0; i < kN; ++i) out[i] = out[i] - 2.0f * std::nearbyint(out[i] * 0.5f);
    } else {
      MArray_Limit_FloatPtr(out, out, kN, -1.0f, 1.0f);
    }
  }

  // Comes last, so the offset and limits of the post stage are mirrored as well.
  if (m_Invert) MArray_NegI_FloatPtr(out, kN);
}

// ---- Harmonics ----------------------------------------------------------------------------------

void MOscillator::RenderHarmonics(float* out, ParameterSetHarmonics& set, bool preview) {
  const int count = std::clamp<int>(m_Harmonics.m_HarmonicsCount, 0, kHarmonicCount);
  // The table's render (under Synchronizer, also on the audio thread) uses the room and the
  // transform the set-up made, so it neither allocates nor waits for a lock that a preview
  // may hold; a preview, which may run beside it, the pool's and the shared transform.
  const bool own = !preview && m_RenderScratch && m_RenderFFT.GetSize() == kN;
  MTemp temp;
  std::optional<MOscillatorFFTTemp> pooled;
  float* sines;
  float* spectrum;
  if (own) {
    sines = m_RenderScratch.get();
    spectrum = sines + 2 * kN;
  } else {
    sines = static_cast<float*>(temp.GetBuffer(2 * kN * static_cast<int>(sizeof(float))));
    spectrum = pooled.emplace().GetBlock();
  }
  float* cosines = sines + kN;
  std::fill(spectrum, spectrum + kN, 0.0f);
  for (int k = 0; k < count; ++k) sines[k] = MRelaxedLoad(set.m_Phases[k]) * 6.2831855f;
  // The angles are read from the same array that receives the sines.
  vvsincosf(sines, cosines, sines, &count);
  for (int k = 0; k < count; ++k) {
    const float magnitude = MRelaxedLoad(set.m_Magnitudes[k]);
    // The amplitude is the square of the stored magnitude: 0.5 sounds at 0.25.
    // ConvertBufferToHarmonics takes the square root to match.
    const float m = magnitude * magnitude;
    // Harmonic k + 1 goes to bin k + 1, and bin 0 stays zero so the period has no constant offset.
    // With this pair of signs, phase 0 is a sine and phase 0.25 a cosine.
    spectrum[2 * (k + 1)] = m * sines[k];
    spectrum[2 * (k + 1) + 1] = -m * cosines[k];
  }
  if (own) {
    m_RenderFFT.Inverse(spectrum);
  } else {
    MLockerT<1> locker(FFTLock);
    FFT.Inverse(spectrum);
  }
  std::memcpy(out, spectrum, sizeof(float) * kN);
  RenderHarmonicsLevel(out);
}

void MOscillator::RenderHarmonicsLevel(float* out) {
  const float peak = MaxMagnitude(out, kN);
  if (m_Normalize) {
    if (peak > kThresholdStage) MArray_MultiplyThenAdd_FloatPtr(out, out, kN, 1.0f / peak, 0.0f);
  } else {
    // Without normalisation the result is scaled by 4096 unless that would pass 1, in which case
    // the peak is set to 1. A raw peak of 1/8192 ends at 0.5.
    const float gain = peak * 4096.0f > 1.0f ? 1.0f / peak : 4096.0f;
    MArray_MultiplyThenAdd_FloatPtr(out, out, kN, gain, 0.0f);
  }
  if (m_Invert) MArray_NegI_FloatPtr(out, kN);
}

// Analyses a period into magnitudes and phases, then switches to Harmonics mode and renders from
// the edited set. The new harmonics are heard when the arrays passed in belong to
// m_EditedHarmonics, as in ConvertShapeToHarmonics.
void MOscillator::ConvertBufferToHarmonics(const float* period, MArray<float, kHarmonicCount>& magnitudes,
                                           MArray<float, kHarmonicCount>& phases) {
  double r[kHarmonicCount];
  double phi[kHarmonicCount];
  {
    MOscillatorFFTTemp scratch;
    float* spectrum = scratch.GetBlock();
    MLockerT<1> locker(m_Synchronizer);
    std::memcpy(spectrum, period, sizeof(float) * kN);
    {
      // Taken inside m_Synchronizer, the same order as in a table render that falls back to the
      // shared transform. Taking the two the other way round elsewhere could deadlock.
      MLockerT<1> fftLocker(FFTLock);
      FFT.Forward(spectrum);
    }
    for (int j = 1; j <= kHarmonicCount; ++j) {
      const double re = spectrum[2 * j], im = spectrum[2 * j + 1];
      r[j - 1] = std::sqrt(re * re + im * im);
      phi[j - 1] = std::atan2(im, re);
    }
  }
  if (m_Normalize) {
    // Stretches the range so that the weakest harmonic becomes 0 and the strongest 1: 10, 60 and
    // 110 turn into 0, 0.5 and 1. A silent period has no range, and the division is skipped.
    const double lo = *std::min_element(r, r + kHarmonicCount);
    const double hi = *std::max_element(r, r + kHarmonicCount);
    if (hi - lo >= kThresholdStage)
      for (double& x : r) x = (x - lo) / (hi - lo);
  } else {
    for (double& x : r) x = std::clamp(x / 4096, 0.0, 1.0);
  }
  for (int i = 0; i < kHarmonicCount; ++i) {
    const double magnitude = std::sqrt(r[i]);
    magnitudes[i] = static_cast<float>(magnitude);
    double fraction = 0;
    if (magnitude > 0.001) {
      // Adds a quarter turn to go from cosine to sine phase, and a full turn so that the sum is
      // positive for fmod. A pure sine has the angle -pi/2 and comes out as 0. Harmonics too weak
      // for a meaningful angle get phase 0.
      fraction = std::fmod(phi[i] + 2.5 * kTwoPi / 2, kTwoPi) / kTwoPi;
      if (!(fraction < 0.99999)) fraction = 0;
    }
    phases[i] = static_cast<float>(fraction);
  }
  m_Mode = MOscillatorMode::Harmonics;
  m_Harmonics.m_HarmonicsCount = kHarmonicCount;
  InitializeByEdited();
  Initialize();
}

void MOscillator::ConvertShapeToHarmonics() {
  if (m_Mode != MOscillatorMode::Normal) return;
  float period[kN];
  {
    MLockerT<0> locker(m_Synchronizer);
    // Copied under the lock, so a render on another thread cannot replace part of the period
    // meanwhile. The source is the finished table, with smoothing, post stage and inversion
    // included.
    std::memcpy(period, m_Table, sizeof(period));
  }
  ConvertBufferToHarmonics(period, m_EditedHarmonics.m_Magnitudes, m_EditedHarmonics.m_Phases);
}

namespace {

// The generator's own sequence: reproducible from the seed on every run.
class GeneratorRandom {
 public:
  explicit GeneratorRandom(uint64_t seed) : m_State(seed * (seed * 2882400018ull + 2882400018ull)) {}
  uint64_t Next() {
    m_State = m_State * 214013ull + 2531011ull;
    return m_State == ~0ull ? 0 : m_State;
  }
  double Uniform() { return static_cast<double>(Next()) * 0x1p-64; }
  double Symmetric() { return static_cast<double>(Next()) * 0x1p-63 - 1; }

 private:
  uint64_t m_State;
};

// Indexed by the distance from the fundamental in semitones, modulo 12: octaves weigh 1, the fifth
// at index 7 weighs 0.8 and the semitone at index 1 weighs 0.1.
constexpr double kSemitoneHarmonicity[12] = {1.0, 0.1, 0.6, 0.3, 0.3, 0.5, 0.15, 0.8, 0.15, 0.4, 0.45, 0.2};

// Blends from favouring consonant harmonics to favouring dissonant ones, with branches that meet
// at their borders. c = 1 gives w^5, 0.5 gives w, 0 gives 1 for all, -0.5 gives 1 - w and -1 gives
// (1 - w)^5.
double Consonance(double w, double c) {
  if (c >= 0.5) return std::pow(w, 8 * c - 3);
  if (c >= 0) return 2 * c * w + (1 - 2 * c);
  if (c > -0.5) return 1 + 2 * c * w;
  return std::pow(1 - w, -3 - 8 * c);
}

}  // namespace

// Works on a snapshot and writes back just the magnitudes and phases. It blends generated
// harmonics with those of a sample, scales the peak to 1, then applies sharpen, noise, clean,
// compress and harmonize in that order.
void MOscillator::HarmonicGenerator(ParameterSetHarmonics& target) {
  MLockerT<1> locker(m_Synchronizer);
  ParameterSetHarmonics set;
  CopySet(set, target);
  float* magnitudes = set.m_Magnitudes.begin();
  float* phases = set.m_Phases.begin();
  double a = 1;
  if (m_Harmonics.m_SampleAvailable) {
    std::copy(std::begin(m_Harmonics.m_SampleMagnitudes), std::end(m_Harmonics.m_SampleMagnitudes), magnitudes);
    std::copy(std::begin(m_Harmonics.m_SamplePhases), std::end(m_Harmonics.m_SamplePhases), phases);
    // The weight of the generated part: 1 without a sample, and 0 at a sample ratio of 1, where
    // the generation is skipped altogether.
    a = 1 - set.m_SampleRatio;
  }
  // The draws are tied to their order: adding, removing or moving one changes the result of an
  // existing seed. Each harmonic takes two draws whatever the settings, so turning a control keeps
  // the same random values under it.
  GeneratorRandom random(m_Harmonics.m_Seed);
  if (std::fabs(a) >= kThresholdStage) {
    float generated[kHarmonicCount];
    generated[0] = static_cast<float>(set.m_FundamentalMinimum + (1 - set.m_FundamentalMinimum) * random.Uniform());
    phases[0] = static_cast<float>(phases[0] * (1 - a));
    const double m = std::pow(1 - set.m_Fullness, 10.0);
    const double power = 10 * set.m_Slope * set.m_Slope;
    const double c = set.m_Harmonicity;
    for (int i = 0; i < kHarmonicCount - 1; ++i) {
      const int h = i + 2;
      phases[i + 1] = static_cast<float>(phases[i + 1] * (1 - a) + random.Uniform() * a);
      const double o = std::log(static_cast<double>(h)) * 12 / std::log(2.0);
      const double rounded = std::nearbyint(o);
      const double d = o - rounded;
      // The third harmonic lies 19.02 semitones up, index 7, and gets almost the full 0.8. The
      // eleventh lies at 41.51, nearly halfway between two semitones, so the penalty of 0.95
      // exceeds its 0.15 and it gets 0.
      const double w = std::max(kSemitoneHarmonicity[static_cast<int>(rounded) % 12] - 4 * d * d, 0.0);
      const double consonance = Consonance(w, c);
      // At fullness 1 the gate is the plain random value. At fullness 0, m is 1 and a harmonic
      // needs a draw above 1000/1201, so about one in six survives.
      const double gate = std::clamp(random.Uniform() * (1 + 1200 * m) - 1000 * m, 0.0, 1.0);
      const double bend = (i + 1) / 256.0;
      // A slope of 0 makes the power 0 and leaves all harmonics level; negative slopes weaken the
      // high ones, positive slopes the low ones.
      const double slope = set.m_Slope < 0 ? std::pow(1 - bend, power) : std::pow(bend, power);
      generated[i + 1] = static_cast<float>(slope * gate * consonance);
    }
    if (std::fabs(a - 1) >= kThresholdStage) {
      for (int i = 0; i < kHarmonicCount; ++i) magnitudes[i] = static_cast<float>(magnitudes[i] * (1 - a));
      MArray_MultiplyAdd_FloatPtr(magnitudes, generated, kHarmonicCount, static_cast<float>(a));
    } else {
      std::copy(generated, generated + kHarmonicCount, magnitudes);
    }
  }

  const float peak = *std::max_element(magnitudes, magnitudes + kHarmonicCount);
  if (peak > kThresholdStage)
    for (int i = 0; i < kHarmonicCount; ++i) magnitudes[i] /= peak;

  bool processed = false;
  if (std::fabs(set.m_Sharpen) >= kThresholdStage) {
    // The exponent runs from 1/4 to 4; at -1 a magnitude of 0.0625 rises to 0.5.
    const float exponent = static_cast<float>(std::pow(4.0, set.m_Sharpen));
    for (int i = 0; i < kHarmonicCount; ++i) magnitudes[i] = std::pow(magnitudes[i], exponent);
    processed = true;
  }
  if (set.m_Noise > kThresholdOff) {
    const float noise = static_cast<float>(set.m_Noise);
    // Starts at index 1, so the fundamental gets no noise.
    for (int i = 1; i < kHarmonicCount; ++i)
      magnitudes[i] = std::clamp(static_cast<float>(magnitudes[i] + random.Symmetric() * noise), 0.0f, 1.0f);
    processed = true;
  }
  if (set.m_Clean > kThresholdOff) {
    const float q = static_cast<float>(set.m_Clean);
    for (int i = 0; i < kHarmonicCount; ++i) {
      const float x = magnitudes[i];
      // Between 0.9q and q the value climbs from 0 to q, which joins the untouched part without a
      // step. With q = 0.5, 0.475 becomes 0.25.
      if (x < q) magnitudes[i] = x < 0.9f * q ? 0.0f : (x - 0.9f * q) * 9.999998f;
    }
    processed = true;
  }
  if (set.m_Compress > kThresholdOff) {
    const float t = static_cast<float>(0.5 - 0.499 * set.m_Compress);
    for (int i = 0; i < kHarmonicCount; ++i) {
      const float x = magnitudes[i];
      // Two straight lines through (0, 0), (t, 1 - t) and (1, 1). Half compression gives t =
      // 0.2505, so a magnitude of about 0.25 is raised to about 0.75.
      magnitudes[i] = x < t ? x * (1 - t) / t : (x - t) * t / (1 - t) + (1 - t);
    }
    processed = true;
  }
  if (set.m_Harmonize > kThresholdOff) {
    const float z = static_cast<float>(set.m_Harmonize);
    // Each harmonic spreads to its octaves: with z = 0.5 a fundamental of 1 adds 0.5 to the
    // second, 0.25 to the fourth and 0.125 to the eighth. Going from high to low means a harmonic
    // is read before lower ones add to it; the other direction would spread the same share twice.
    for (int i = kHarmonicCount / 2 - 1; i >= 0; --i) {
      float x = magnitudes[i];
      int k = 2 * (i + 1);
      while (x >= 1e-5f) {
        x *= z;
        magnitudes[k - 1] += x;
        // Doubling k past half the count would leave the array, so the spread ends here.
        if (k > kHarmonicCount / 2) break;
        k *= 2;
      }
    }
    processed = true;
  }
  if (processed)
    for (int i = 0; i < kHarmonicCount; ++i) magnitudes[i] = std::clamp(magnitudes[i], 0.0f, 1.0f);
  CopyRelaxed(target.m_Magnitudes, set.m_Magnitudes);
  CopyRelaxed(target.m_Phases, set.m_Phases);
}

// Near an amount of 1 it draws all settings and the seed afresh. Below that each setting moves by
// at most the amount, and the seed stays, so the result is a variation on the same random
// spectrum.
void MOscillator::RandomizeHarmonicGenerator(double amount) {
  auto draw = [] {
    const uint32_t r = MRandT<MRandBase, unsigned int>::Global.Next();
    // Folding the highest value to 0 keeps the quotient below strictly under 1.
    return r == 4294967295u ? 0u : r;
  };
  auto uniform = [&] { return draw() / 4294967295.0; };
  ParameterSetHarmonics& set = m_EditedHarmonics;
  if (amount >= 0.9999999999) {
    // The square root leans towards the high end, with a median near 0.41, while the square used
    // for the slope leans towards negative values, with a median of -0.5.
    set.m_Harmonicity = 2 * std::sqrt(uniform()) - 1;
    const double slope = uniform();
    set.m_Slope = 2 * slope * slope - 1;
    set.m_Fullness = uniform();
    set.m_FundamentalMinimum = std::sqrt(uniform());
    m_Harmonics.m_Seed = draw();
    set.m_Sharpen = uniform() > 0.5 ? -1.0 : 2 * uniform() - 1;
    // Each of these is switched off in about half of the draws.
    for (double* value : {&set.m_Noise, &set.m_Clean, &set.m_Compress, &set.m_Harmonize, &set.m_SampleRatio})
      *value = uniform() > 0.5 ? 0.0 : uniform();
    return;
  }
  struct Move {
    double* value;
    double low;
  };
  const Move moves[] = {{&set.m_Harmonicity, -1}, {&set.m_Slope, -1},   {&set.m_Fullness, 0},
                        {&set.m_FundamentalMinimum, 0}, {&set.m_Sharpen, -1}, {&set.m_Noise, 0},
                        {&set.m_Clean, 0},         {&set.m_Compress, 0}, {&set.m_Harmonize, 0},
                        {&set.m_SampleRatio, 0}};
  for (const Move& move : moves) *move.value = std::clamp(*move.value + (2 * uniform() - 1) * amount, move.low, 1.0);
}

// ---- Names ----------------------------------------------------------------------------------------

MStringT<60> MOscillator::GetText(double x) {
  // The negated test also turns NaN into 0.
  if (!(x > 0)) x = 0;
  if (x > kTypeCount - 1) x = kTypeCount - 1;
  const int i = static_cast<int>(x);
  const int c = static_cast<int>(std::nearbyint((x - i) * 100));
  if (c == 0 || i >= kTypeCount - 1) return MStringT<60>(TypeNames[i]);
  // A fraction of 0.995 or more can round to 100, which names the next shape alone instead of
  // showing 0% of this one. A position of 5.25 reads "75% Sine, 25% Harmonics".
  if (c >= 100) return MStringT<60>(TypeNames[i + 1]);
  MStringFormatter formatter{MStringT<60>("{0}% {1}, {2}% {3}")};
  formatter.arg(static_cast<long long>(100 - c)).arg(TypeNames[i]).arg(static_cast<long long>(c)).arg(TypeNames[i + 1]);
  return formatter.GetString();
}
