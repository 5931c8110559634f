// The LFO's level detector and pitch detector: the detector state, its set-up, one block of
// detection with the pitch and transient blends, and the pitch read-out.
#include "modulation/MLFODynamics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/MTemp.h"
#include "dsp/kernels/MArrayKernels.h"
#include "kernel/MException.h"
#include "plugin/MEventGate.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"

namespace {

// Differences below this count as no change, so a parameter that stays put does not trigger
// recomputation, and a blend amount this near 0 or 1 takes the shortcut for that end.
constexpr double kTolerance = 1e-10;
// The floor of the blends: ln never sees 0.
constexpr float kFloor = 0.0001f;

}  // namespace

// ---- The detector state ------------------------------------------------------------------------

void* (*MAudioPlugin::MLFO::MLFODynamics::Reallocate)(void*, size_t) = std::realloc;

MAudioPlugin::MLFO::MLFODynamics::MLFODynamics(MAudioPlugin& plugin) {
  // The preprocessor is created before Initialize runs, because Initialize resets it and uses it
  // to initialise the channel states.
  if (MModule* module = plugin.GetCreateParams().m_Module) m_Preprocessor.Create(*module);
  m_FollowerSettings.InitDefaults();
  Initialize(plugin);
}

// The block buffer is released with std::free, so any function put into Reallocate has to return
// memory that std::free accepts.
MAudioPlugin::MLFO::MLFODynamics::~MLFODynamics() { std::free(m_Buffer); }

// A sixth-degree polynomial in t, with the even powers summed on the first line and the odd ones
// on the second, each by Horner's scheme in t². At t = 0 only the constant 0.0104 remains; at t =
// 0.1 the halves are about 0.2200 and -0.2183, giving 0.0017. The halves nearly cancel, so
// shortening the coefficients quickly spoils the result.
double MAudioPlugin::MLFO::MLFODynamics::TransientLimit(double t) {
  const double t2 = t * t;
  return ((6571.60321045 * t2 + 1110.73858786) * t2 + 9.19609538838) * t2 + 0.010402976880000026 +
         ((-4340.17949486 * t2 - 139.423931897) * t2 - 0.354776623542) * t;
}

void MAudioPlugin::MLFO::MLFODynamics::Initialize(MAudioPlugin& plugin) {
  const double fs = plugin.m_SampleRate;
  MDynamicsProcessorFollower::ResetState(m_FollowerState);
  m_Preprocessor.EnabledSideChain = true;
  m_Preprocessor.Reset(fs);
  // This comes before the scratch size and the state loops below, which both go by the number of
  // channel states.
  ResizeStates(std::max(plugin.m_ProcessingChannels, plugin.m_MainChannels));
  // The block buffer is sized here for the longest block the host announced, so blocks
  // never grow it on the audio thread.
  EnsureBuffer(std::max(plugin.m_MaxBlockSize, 1));
  // The size is in bytes, one row of floats for each channel state: 2 states and blocks of 512
  // samples give 4 * 2 * 512 = 4096.
  const int rows = static_cast<int>(sizeof(float) * m_PreprocessorStates.size()) * std::max(plugin.m_MaxBlockSize, 1);
  if (m_Scratch.GetSize() != rows) m_Scratch.Reserve(rows, 2);
  // Every channel state gets its equaliser state here: a block that changes the band-pass
  // initialises the states and must not make them.
  for (auto& state : m_PreprocessorStates) m_Preprocessor.InitializeState(state);
  for (auto& state : m_PreprocessorStates) MDynamicsProcessorPreprocessor::ResetState(state);
  MTransientDetector& t = m_Transient;
  if (t.m_WindowTime != kTransientWindow) t.m_WindowTime = kTransientWindow;
  t.m_SampleRate = fs;
  // The factor is 1/44100, so the scale is 1 at 44.1 kHz and about 1.088 at 48 kHz.
  t.m_Scale = fs * 2.2675736961451248e-05;
  t.m_ShortRMS.SetWindowSize(std::max(t.m_WindowTime, 0.01) * fs);
  t.m_LongRMS.SetWindowSize(t.m_WindowTime * fs);
  t.m_Limit = TransientLimit(t.m_WindowTime);
  t.m_ShortRMS.Reset();
  t.m_LongRMS.Reset();
  t.m_LastLevel = 0;
}

// Clears what the detector remembers of earlier audio (follower, preprocessor, transient windows
// and delay line) and leaves settings and sizes alone. Nothing is resized here, so it relies on
// Initialize having run.
void MAudioPlugin::MLFO::MLFODynamics::Restart(const MLFO& lfo) {
  MDynamicsProcessorFollower::ResetState(m_FollowerState);
  if (lfo.NeedsDetector()) m_Follower.InitializeState(m_FollowerState);
  for (auto& state : m_PreprocessorStates) MDynamicsProcessorPreprocessor::ResetState(state);
  m_Transient.m_ShortRMS.Reset();
  m_Transient.m_LongRMS.Reset();
  m_Transient.m_LastLevel = 0;
  m_Delay.Silence();
}

// Keeps m_Rows exactly as long as m_PreprocessorStates, so one channel index is valid in both. A
// negative count is taken as 0. States added here are not yet initialised; Initialize and
// InitializeDetector both run InitializeState over them afterwards.
void MAudioPlugin::MLFO::MLFODynamics::ResizeStates(int channels) {
  const size_t c = static_cast<size_t>(std::max(channels, 0));
  if (m_PreprocessorStates.size() != c) m_PreprocessorStates.resize(c);
  if (m_Rows.size() != c) m_Rows.resize(c, nullptr);
}

// Returns the block buffer with room for n floats. It grows but does not shrink, and growth may
// move it, so a pointer from an earlier call must not be kept across this one.
float* MAudioPlugin::MLFO::MLFODynamics::EnsureBuffer(int n) {
  if (m_Capacity < n) {
    int capacity = n;
    // Capacities are rounded up to a power of two, so 1000 becomes 1024. 1 and 2 are powers of two
    // already, and above 2^30 the exact count is used because the next shift would overflow an
    // int.
    if (n >= 3 && n <= (1 << 30)) {
      capacity = 1;
      while (capacity < n) capacity <<= 1;
    }
    // A failed growth leaves the old buffer in place (still owned and freed later).
    void* grown = Reallocate(m_Buffer, static_cast<size_t>(capacity) * sizeof(float));
    if (!grown) throw MException("", "Out of memory.", 0);
    m_Buffer = static_cast<float*>(grown);
    m_Capacity = capacity;
  }
  m_Count = n;
  return m_Buffer;
}

// ---- Set-up ------------------------------------------------------------------------------------

bool MAudioPlugin::MLFO::NeedsDetector() const { return m_Mode != MLFOMode::Normal && m_Mode != MLFOMode::Random; }

void MAudioPlugin::MLFO::CreateDetector() {
  // The old state goes only once the new one is complete.
  MLFODynamics* created = new MLFODynamics(*m_Plugin);
  MLFODynamics* old = m_Dynamics;
  m_Dynamics = created;
  delete old;
}

// Brings the detector in line with the mode and its parameters. The detector is made the first
// time a mode needs it and is kept when the mode later goes back to Normal or Random. With no
// input bus there is nothing to detect, so nothing is made or updated.
void MAudioPlugin::MLFO::InitializeDetector() {
  if (m_Plugin->m_InputBusCount == 0) return;
  if (!m_Dynamics && NeedsDetector()) CreateDetector();
  if (!m_Dynamics || m_Mode == MLFOMode::Normal || m_Mode == MLFOMode::Random) return;
  MLFODynamics& d = *m_Dynamics;
  const double fs = m_Plugin->m_SampleRate;
  MDynamicsProcessorFollower::Settings& s = d.m_FollowerSettings;
  s.sampleRate = fs;
  // The two sources fill the same five follower settings, so a new setting has to be added to both
  // branches.
  if (m_Mode == MLFOMode::MIDIEnvelope) {
    const MLFOEnvelopeSettings& e = m_EnvelopeSettings;
    s.attackTime = e.m_DetectorAttack.GetProcessing();
    s.releaseTime = e.m_DetectorRelease.GetProcessing();
    s.rmsLength = e.m_RMSLength.GetProcessing();
    s.peakHold = e.m_DetectorHold.GetProcessing();
    s.releaseTimeMode = e.m_ReleaseTimeMode;
  } else {
    const MLFOFollowerSettings& f = m_Follower;
    s.attackTime = f.m_Attack.GetProcessing();
    s.releaseTime = f.m_Release.GetProcessing();
    s.rmsLength = f.m_RMSLength.GetProcessing();
    s.peakHold = f.m_Hold.GetProcessing();
    s.releaseTimeMode = f.m_ReleaseTimeMode;
  }
  // The follower takes the settings first, and its state is then initialised from the configured
  // follower.
  d.m_Follower.Initialize(s);
  d.m_Follower.InitializeState(d.m_FollowerState);
  int delay = 0;
  if (m_Mode != MLFOMode::MIDIEnvelope) {
    // Truncated toward zero; the parameter's range keeps it well inside an int.
    const double samples = m_Follower.m_Delay.GetProcessing() * fs;
    // At 48 kHz a delay of 0.01 gives 480 samples. Anything under one sample means no delay, and a
    // NaN fails the first comparison and also gives 0. In MIDIEnvelope mode the count stays 0,
    // which also removes a delay set by another mode.
    delay = samples >= 1 && samples < 2147483647.0 ? static_cast<int>(samples) : 0;
  }
  d.m_Delay.SetCount(delay);
  d.m_Preprocessor.EnabledSideChain = true;
  d.m_Preprocessor.Initialize(fs);
  // The channel count may have changed since the detector was made, so the states are resized
  // first and then all initialised with the new preprocessor settings.
  d.ResizeStates(std::max(m_Plugin->m_ProcessingChannels, m_Plugin->m_MainChannels));
  for (auto& state : d.m_PreprocessorStates) d.m_Preprocessor.InitializeState(state);
}

// ---- One block of detection ----------------------------------------------------------------

float* MAudioPlugin::MLFO::ProcessDetector(float** channels, int n, int c, char direct, double bandPassMin,
                                          double bandPassMax, double bandPassQ, char maximize) {
  // The result points into the detector's own buffer and lasts until the next call that grows it.
  // Null means nothing was computed, and m_DetectorLevel then keeps its previous value.
  if (n <= 0 || !m_Dynamics) return nullptr;
  MLFODynamics& d = *m_Dynamics;
  // Never more channels than there are channel states.
  c = std::min(c, static_cast<int>(d.m_PreprocessorStates.size()));
  if (c <= 0 || !channels) return nullptr;
  MDynamicsProcessorPreprocessor& pre = d.m_Preprocessor;
  bool changed = false;
  // The filter is set up again only when a band-pass value really moved, so a steady block skips
  // that work.
  if (std::fabs(bandPassMin - pre.SideChainMinF) >= kTolerance) {
    pre.SideChainMinF = bandPassMin;
    changed = true;
  }
  if (std::fabs(bandPassMax - pre.SideChainMaxF) >= kTolerance) {
    pre.SideChainMaxF = bandPassMax;
    changed = true;
  }
  // One Q drives both fields, so a difference in either of them counts as a change.
  if (std::fabs(bandPassQ - pre.SideChainResonance) >= kTolerance || std::fabs(bandPassQ - pre.SideChainMaxQ) >= kTolerance) {
    pre.SideChainResonance = bandPassQ;
    pre.SideChainMaxQ = bandPassQ;
    changed = true;
  }
  if (changed) {
    pre.Initialize(m_Plugin->m_SampleRate);
    for (int k = 0; k < c; ++k) pre.InitializeState(d.m_PreprocessorStates[static_cast<size_t>(k)]);
  }
  float* signal = d.EnsureBuffer(n);
  // Declared at function level because sources may point into its memory until the squares are
  // summed further down.
  MTemp temp;
  float** sources = channels;
  // When the preprocessor is off, sources stays on the caller's channels and no copy is made. When
  // it is on, the output goes to separate rows, so the channels still hold the unfiltered input
  // for the pitch detector.
  if (pre.IsEnabled()) {
    float* rows = static_cast<float*>(temp.GetBuffer(c * n * static_cast<int>(sizeof(float))));
    for (int k = 0; k < c; ++k) {
      float* row = rows + static_cast<size_t>(k) * static_cast<size_t>(n);
      pre.ProcessSamples(d.m_PreprocessorStates[static_cast<size_t>(k)], channels[k], row, n, 1);
      d.m_Rows[static_cast<size_t>(k)] = row;
    }
    sources = d.m_Rows.data();
  }
  // The direct path skips squaring, blends, follower and delay. Its result is m_DetectorLevel, the
  // midpoint of the lowest and highest sample over all channels: ranges of -0.2 to 0.6 and -0.4 to
  // 0.5 give (-0.4 + 0.6) / 2 = 0.1. No samples are written to the returned buffer.
  if (direct) {
    float low = 0, high = 0;
    ippsMinMax_32f(sources[0], n, &low, &high);
    for (int k = 1; k < c; ++k) {
      float l = 0, h = 0;
      ippsMinMax_32f(sources[k], n, &l, &h);
      low = std::min(low, l);
      high = std::max(high, h);
    }
    m_DetectorLevel = (static_cast<double>(low) + static_cast<double>(high)) * 0.5;
    return signal;
  }
  MArray_SumSquares_FloatPtr(signal, sources, c, n);
  // The threshold is compared with the sum of squares over the channels, not their mean, because
  // the division by c comes after it. Two channels at 0.5 sum to 0.5 and so pass a threshold of
  // 0.4.
  if (maximize) {
    const double threshold = m_Follower.m_Threshold.GetProcessing();
    for (int i = 0; i < n; ++i) signal[i] = static_cast<double>(signal[i]) < threshold ? 0.0f : 1.0f;
  }
  const float scale = 1.0f / static_cast<float>(c);
  vDSP_vsmul(signal, 1, &scale, signal, 1, static_cast<vDSP_Length>(n));
  // The blends get the raw channels, not sources, so the band-pass does not affect pitch
  // detection. They run before the follower, which therefore smooths the blended level.
  const bool transient = PerformLevelModulation(channels, n, signal);
  d.m_Follower.ProcessFollower(d.m_FollowerState, signal, n);
  d.m_Delay.ProcessSamples(signal, n);
  // Squaring comes after the follower and the delay, and before the level is read, so
  // m_DetectorLevel and the returned samples agree.
  if (transient) vDSP_vsq(signal, 1, signal, 1, static_cast<vDSP_Length>(n));
  m_DetectorLevel = signal[n - 1];
  return signal;
}

// Blends pitch and then transients into the level in place. Returns true only when a transient
// measure was applied, which tells ProcessDetector to square the result.
bool MAudioPlugin::MLFO::PerformLevelModulation(float** channels, int n, float* signal) {
  const double p = m_PitchModulation.GetProcessing();
  if (std::fabs(p) >= kTolerance) {
    const double v = ProcessPitchDetector(channels, n, 1);
    // A negative value leaves the level untouched. It can come from m_LastPitch, which holds -1 to
    // 1 after a call that was not linear.
    if (v >= 0) {
      // The product of powers is computed as a sum of logarithms. With p = 0.5, a level of 0.04
      // and v = 0.5, the result is the square root of 0.04 * 0.25, which is 0.1.
      if (std::fabs(p - 1) >= kTolerance) {
        // signal^(1 - p) * max(v², 0.0001)^p
        ippsThreshold_LT_32f_I(signal, n, kFloor);
        vvlogf(signal, signal, &n);
        const float add = static_cast<float>(std::log(std::max(v * v, 0.0001)) * p);
        MArray_MultiplyThenAdd_FloatPtr(signal, signal, n, static_cast<float>(1 - p), add);
        vvexpf(signal, signal, &n);
      } else {
        // At p = 1 the level drops out of the formula and the whole block becomes v², with no
        // logarithm and so no floor.
        const float square = static_cast<float>(v * v);
        vDSP_vfill(&square, signal, 1, static_cast<vDSP_Length>(n));
      }
    }
  }
  const double t = m_TransientModulation.GetProcessing();
  if (std::fabs(t) < kTolerance) return false;
  const bool whole = std::fabs(t - 1) < kTolerance;
  MTemp temp;
  // At full strength the detector writes its measure straight over the signal, so ProcessSamples
  // has to work with the same array as input and output.
  float* measure = whole ? signal : static_cast<float*>(temp.GetBuffer(n * static_cast<int>(sizeof(float))));
  MTransientDetector& detector = m_Dynamics->m_Transient;
  // The "enhanced" modes weigh the signal itself, the basic ones give the bare weight.
  bool known = true;
  switch (m_TransientMode) {
    case 0: detector.ProcessSamples<1, float>(signal, measure, n, 1); break;
    case 1: detector.ProcessSamples<1, float>(signal, measure, n, 0); break;
    case 2: detector.ProcessSamples<0, float>(signal, measure, n, 1); break;
    case 3: detector.ProcessSamples<0, float>(signal, measure, n, 0); break;
    default: known = false; break;
  }
  // This runs after the detector has read the signal, so the detector sees the values without the
  // floor. It also applies when the mode is unknown, in which case the floored level is all that
  // changes.
  ippsThreshold_LT_32f_I(signal, n, kFloor);
  // Without a measure there is nothing to blend in.
  if (!known) return false;
  if (!whole) {
    // signal^(1 - t) * measure^t
    vvlogf(signal, signal, &n);
    // With t = 0.25, a level of 0.01 and a measure of 1, the result is 0.01^0.75, about 0.0316.
    const float keep = static_cast<float>(1 - t);
    vDSP_vsmul(signal, 1, &keep, signal, 1, static_cast<vDSP_Length>(n));
    ippsThreshold_LT_32f_I(measure, n, kFloor);
    vvlogf(measure, measure, &n);
    MArray_MultiplyAdd_FloatPtr(signal, measure, n, static_cast<float>(t));
    vvexpf(signal, signal, &n);
  }
  return true;
}

// ---- Pitch -------------------------------------------------------------------------------------

int MAudioPlugin::MLFO::PitchFrameSize(double fs, int exponent) {
  // The analysis size is set for 48 kHz: 2^8 .. 2^14 points there, scaled with the rate to
  // the nearer of the two powers of two around it (the lower one on a tie).
  exponent = std::min(std::max(exponent, 8), 14);
  // At 44.1 kHz and exponent 12 the target is 0.91875 * 4096, rounded to 3763. The neighbours are
  // 4096 and 2048, and 4096 is nearer.
  const double target = std::rint(fs * 2.0833333333333333e-05 * static_cast<double>(1 << exponent));
  // Targets of 1 and 2 are powers of two already. The negated test also catches NaN, which ends as
  // 0 like any target below 1.
  if (!(target >= 3)) return target >= 1 ? static_cast<int>(target) : 0;
  // The cap keeps the doubling loop below from overflowing an int.
  if (target >= 1073741824.0) return 1 << 30;
  int p = 1;
  while (p < target) p <<= 1;
  const double half = p / 2;
  return std::fabs(p - target) < std::fabs(half - target) ? p : p / 2;
}

// Changes the detector in place and dereferences m_Detector unchecked, so one must exist. The
// block code uses RequestPitchDetector instead, which leaves the running detector as it is.
void MAudioPlugin::MLFO::ResizePitchDetector(double fs, int size) {
  MPitchDetectorFFT& detector = *m_Pitch.m_Detector;
  if (detector.MAudioFFTReader::m_FrameSize != size) {
    detector.MAudioFFTReader::m_FrameSize = size;
    detector.MPitchFFTBase::m_SampleRate = fs;
    detector.Actualise();
  }
  detector.InitializePitchDetector(detector.MAudioFFTReader::m_Overlap, fs, size);
  detector.MAudioFFTReader::Reset();
}

void MAudioPlugin::MLFO::RequestPitchDetector(double fs, int size) {
  MLFOPitchSettings& p = m_Pitch;
  // An identical request that is still waiting is not posted again, so blocks that keep asking for
  // the same size and rate do not flood the event queue.
  if (p.m_DetectorWanted.load(std::memory_order_acquire) && p.m_WantedSize.load(std::memory_order_relaxed) == size &&
      p.m_WantedRate.load(std::memory_order_relaxed) == fs)
    return;
  p.m_WantedSize.store(size, std::memory_order_relaxed);
  p.m_WantedRate.store(fs, std::memory_order_relaxed);
  // The flag goes up only when Post returns true, so after a refused post the next block that
  // needs the detector tries again.
  if (MEventGate::Post(m_OnPitchDetectorWanted, MOnNotifyParams{nullptr, this, 0}))
    p.m_DetectorWanted.store(true, std::memory_order_release);
}

// Builds a complete new detector without touching the one in use. The settings left out here
// (level threshold, frequency range, method, stabilisation and speed) are brought up to date by
// ProcessPitchDetector on each block that has a detector.
std::unique_ptr<MPitchDetectorFFT> MAudioPlugin::MLFO::MakePitchDetector(double fs, int size) const {
  auto detector = std::make_unique<MPitchDetectorFFT>();
  const double a = m_Pitch.m_Accuracy.GetProcessing();
  // Accuracy 0 gives an overlap of 0.70, 0.5 gives 0.92125 and 1 gives 0.995. ProcessPitchDetector
  // uses the same formula, and the two must stay equal, or the first block with a new detector
  // would find a difference and run Actualise again.
  const double overlap = 0.995 - 0.295 * (1 - a) * (1 - a);
  detector->MAudioFFTReader::m_Overlap = overlap;
  detector->MAudioFFTReader::m_FrameSize = size;
  detector->MPitchFFTBase::m_SampleRate = fs;
  detector->Actualise();
  detector->InitializePitchDetector(overlap, fs, size);
  detector->MAudioFFTReader::Reset();
  return detector;
}

void MAudioPlugin::MLFO::OnPitchDetectorWanted(MOnNotifyParams&) {
  MLFOPitchSettings& p = m_Pitch;
  // Lowered first: a block that wants yet another size meanwhile posts again.
  p.m_DetectorWanted.store(false, std::memory_order_release);
  const int size = p.m_WantedSize.load(std::memory_order_relaxed);
  const double fs = p.m_WantedRate.load(std::memory_order_relaxed);
  // Written as a negation so that a NaN rate is refused too.
  if (!(fs >= 1)) return;
  p.m_DetectorSlot.Offer(MakePitchDetector(fs, size));
}

// Feeds one block to the pitch detector and returns the pitch as a position in the frequency
// range: 0 to 1 when linear, otherwise -1 to 1. Until a detector exists, and whenever no usable
// pitch is found, the last result is returned, so the modulation holds instead of jumping.
double MAudioPlugin::MLFO::ProcessPitchDetector(float** channels, int n, char linear) {
  MLFOPitchSettings& p = m_Pitch;
  const double fs = m_Plugin->m_SampleRate;
  const int exponent = p.m_FFTSize.m_Value.m_Storage.GetRaw();
  // A detector the main thread built replaces the block's one here; the old one is freed there.
  if (p.m_DetectorSlot.Take()) p.m_Detector = p.m_DetectorSlot.Get();
  const int size = PitchFrameSize(fs, exponent);
  if (!p.m_Detector) {
    if (fs >= 1) RequestPitchDetector(fs, size);
    return p.m_LastPitch;
  }
  MPitchDetectorFFT& detector = *p.m_Detector;
  const bool current = detector.MAudioFFTReader::m_FrameSize == size &&
                       std::fabs(detector.MPitchFFTBase::m_SampleRate - fs) < kTolerance;
  // Re-sizing allocates: the main thread builds the new detector; this one goes on meanwhile.
  if (!current && fs >= 1) RequestPitchDetector(fs, size);
  const double threshold = p.m_Threshold.GetProcessing();
  detector.m_LevelThreshold = threshold * threshold;
  constexpr double kLn10 = 2.302585092994046;
  // The frequency limits are stored as base-10 logarithms, so a setting of 2 means 100 Hz. Both
  // limits are written before UpdateFrequencyRange is called.
  detector.m_MinimumFrequency = std::exp(p.m_MinFrequencyRec.GetProcessing() * kLn10);
  detector.m_MaximumFrequency = std::exp(p.m_MaxFrequencyRec.GetProcessing() * kLn10);
  detector.m_Method = p.m_DetectionMode.m_Value.m_Storage.GetRaw();
  detector.UpdateFrequencyRange();
  const double a = p.m_Accuracy.GetProcessing();
  const double overlap = 0.995 - 0.295 * (1 - a) * (1 - a);
  if (std::fabs(overlap - detector.MAudioFFTReader::m_Overlap) >= kTolerance) {
    detector.MAudioFFTReader::m_Overlap = overlap;
    if (detector.MAudioFFTReader::m_FrameSize > 0) detector.Actualise();
  }
  const double stabilization = p.m_Stabilization.GetProcessing();
  if (std::fabs(stabilization - detector.m_StabilizationTime) >= kTolerance) {
    detector.m_StabilizationTime = stabilization;
    detector.UpdateStabilization();
  }
  const double speed = p.m_Speed.GetProcessing();
  if (std::fabs(speed - detector.m_Speed) >= kTolerance) {
    detector.m_Speed = speed;
    detector.UpdateSpeed();
  }
  // Only the first channel is analysed. The pitch is read after this call, so it includes whatever
  // this block completed.
  if (n > 0 && channels && channels[0]) detector.MAudioFFTReader::Process(channels[0], n);
  double f = detector.m_Pitch;
  // A NaN or anything below 20 Hz counts as no pitch. This also keeps the logarithms below away
  // from zero.
  if (!(f >= 20)) return p.m_LastPitch;
  if (p.m_AutoTuneEnable) {
    MAutoTunePitchComputer& computer = p.m_PitchComputer;
    const double depth = p.m_AutoTuneDepth.GetProcessing();
    if (std::fabs(depth - computer.m_GlideSpeed) >= kTolerance) {
      computer.m_GlideSpeed = depth;
      computer.Initialize();
    }
    const double tuneSpeed = p.m_AutoTuneSpeed.GetProcessing();
    if (std::fabs(tuneSpeed - computer.m_RampSpeed) >= kTolerance) {
      computer.m_RampSpeed = tuneSpeed;
      computer.Initialize();
    }
    // Converts to a MIDI note number, 12 / ln 2 semitones per unit of ln: 440 Hz gives 69 and 880
    // Hz gives 81. The line after ProcessPitch reverses it, where 81 / 12 - 5.75 = 1 octave above
    // 440.
    const double note = std::log(f * (1.0 / 440)) * 17.31234049066756 + 69;
    computer.ProcessPitch(note, n);
    f = 440 * std::exp((computer.m_OutputPitch / 12 - 5.75) * 0.6931471805599453);
  }
  double lo = p.m_MinFrequency.GetProcessing(), hi = p.m_MaxFrequency.GetProcessing();
  // An empty or reversed range is replaced by 20 Hz to 20 kHz in base-10 logarithms, which also
  // keeps hi - lo from being zero in the division below.
  if (hi <= lo + kTolerance) {
    lo = 1.3010299956639813;
    hi = 4.301029995663981;
  }
  const MLFOPitchSettings::MPitchShift& shift = p.m_Shift;
  // The three shifts add up in octaves: 1 octave, 6 semitones and -600 cents make exactly 1, a
  // factor of 2. Dividing by 12.0 keeps the fraction that an integer division would drop.
  const double octaves = shift.m_Cents.GetProcessing() / 1200 + shift.m_Octaves.m_Value.m_Storage.GetRaw() +
                         shift.m_Semitones.m_Value.m_Storage.GetRaw() / 12.0;
  const double s = std::exp(octaves * 0.6931471805599453);
  double value;
  if (linear) {
    const double low = std::exp(lo * kLn10), high = std::exp(hi * kLn10);
    // The bottom of the range maps to 0.0001 and the top to almost 1. For 100 to 1000 Hz, a
    // shifted pitch of 550 Hz gives about 0.50005. The max keeps the divisor above zero when the
    // limits nearly meet.
    value = (s * f - low) * 0.9998999834060669 / (std::max(low + 0.00001, high) - low) + 0.00009999999747378752;
    value = std::max(std::min(value, 1.0), 0.0);
  } else {
    // Equal musical intervals give equal steps here. For 20 Hz to 20 kHz, 200 Hz lies one third of
    // the way up and gives 2/3 - 1, about -0.33. Pitches outside the range stop at -1 or 1.
    value = 2 * std::min(std::max((std::log10(s * f) - lo) / (hi - lo), 0.0), 1.0) - 1;
  }
  // The value is kept in the scale of this call, so a later call that falls back on it gets that
  // scale whatever its own linear argument says.
  p.m_LastPitch = value;
  return value;
}
