#include "modules/dynamics/MDynamicsProcessorFollower.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "dsp/MFastExp.h"
#include "dsp/MSameBits.h"
#include "dsp/MTemp.h"
#include "dsp/kernels/MFollowerKernels.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MKeywordResolver.h"
#include "platform/accelerate/vDSP.h"

using Follower = MDynamicsProcessorLevelFollower;
using ReleaseTime = MDynamicsProcessorLevelFollower::MReleaseTimeProcessor;
using AttackRelease = MDynamicsProcessorLevelFollower::MAttackReleaseProcessor;

const char* const (&ReleaseTime::Mode::Names)[ReleaseTime::Mode::Count] =
    MKeywords::MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode::Names;
const char* const (&AttackRelease::Mode::Names)[AttackRelease::Mode::Count] =
    MKeywords::MDynamicsProcessorFollower::MAttackReleaseProcessor::Mode::Names;

namespace {

// Logarithms of a block are taken into a stack array of this many floats at a time.
constexpr int kChunk = 1024;

// exp(-1 / samples): the one-pole coefficient of a time constant; 0 (instant) for a time
// within 1e-10 samples of 0.
double Coefficient(double samples) { return std::fabs(samples) < 1e-10 ? 0.0 : std::exp(-1.0 / samples); }

// A hold length in whole samples, halves to even; NaN gives 0, magnitudes are cut to the
// longest window.
int32_t RoundedSamples(double samples) {
  if (!(samples == samples)) return 0;
  const double limit = Follower::kMaxWindowSamples;
  return static_cast<int32_t>(std::nearbyint(std::clamp(samples, -limit, limit)));
}

// A window length for MRMS, which truncates it: NaN and values below 1 give 1.
double WindowSamples(double samples) {
  if (!(samples >= 1.0)) return 1.0;
  return std::min(samples, static_cast<double>(Follower::kMaxWindowSamples));
}

// The custom shape at the distance d, from the segment used last, stepping back or forth
// only as far as d moved. d is held inside the shape's x range: beyond it the shape keeps
// its end values. A shape without points gives 0.
double ShapeAt(MEnvelopeComputer& computer, double d) {
  const int last = computer.Segments.GetCount() - 1;
  if (last < 0) return 0;
  if (d < computer.MinX) d = computer.MinX;
  if (d > computer.MaxX) d = computer.MaxX;
  int segment = std::clamp(static_cast<int>(computer.Cursor), 0, last);
  while (segment > 0 && d < computer.Segments[segment - 1].GetEnd()) --segment;
  while (segment < last && d >= computer.Segments[segment].GetEnd()) ++segment;
  computer.Cursor = segment;
  computer.LastX = d;
  return computer.Segments[segment].Get(d);
}

// The step of a custom curve: (g² + 1e-10)·(1 - c), at most 1.
double CustomStep(double g, double c) { return std::min((g * g + 1e-10) * (1.0 - c), 1.0); }

// Powers to amplitudes in place, four at a time: the processor's root is exact, so every
// value is the one std::sqrt gives.
void SquareRoots(float* values, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(values + i, _mm_sqrt_ps(_mm_loadu_ps(values + i)));
  for (; i < count; ++i) values[i] = std::sqrt(values[i]);
}

// Coefficient through the state's record of the last release time it was taken for: a
// release time with the bits of that one (a level held still between updates) takes the
// recorded value, the exponential of the same double, without calling it again.
double ReleaseCoefficient(Follower::State& s, double samples) {
  if (!MSameBits(samples, s.releaseTimeSamples)) {
    s.releaseTimeSamples = samples;
    s.releaseTimeCoefficient = Coefficient(samples);
  }
  return s.releaseTimeCoefficient;
}

// Counts a sample; true on every 16th, when the adaptive release time is due.
bool UpdateDue(Follower::State& s) {
  ++s.writes;
  if (++s.counter < 16) return false;
  s.counter = 0;
  return true;
}

// ---- Settings store helpers ----------------------------------------------------------------

void StoreDouble(MXmlStore& store, const char* key, double& value, double storeDefault) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (std::fabs(value - storeDefault) >= 1e-10) item.SetAttribute(name, MVariant(value));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  value = attribute ? attribute->m_Value.GetDouble() : storeDefault;
}

void StoreSwitch(MXmlStore& store, const char* key, bool& value, bool storeDefault) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (value != storeDefault) item.SetAttribute(name, MVariant(static_cast<int8_t>(value ? 1 : 0)));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  value = attribute ? attribute->m_Value.GetInt8() != 0 : storeDefault;
}

// A mode as its keyword; an empty or unknown text loads as the store default.
template <int N>
void StoreMode(MXmlStore& store, const char* key, int32_t& value, int32_t storeDefault,
               const char* const (&names)[N], MKeywordResolver<N, 2, int>& resolver) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (value != storeDefault) item.SetAttribute(name, MVariant(MKeywordText(names, value)));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  if (!attribute) {
    value = storeDefault;
    return;
  }
  const int found = resolver.Get(attribute->m_Value.GetString());
  value = found >= 0 ? found : storeDefault;
}

}  // namespace

// ---- Release-time functions ------------------------------------------------------------------
// Per mode, what Initialize puts into the parameters (m the minimum release, R the release,
// θ the threshold, speed the automatic release speed):
//   1, 2  up 16·speed, down -16·speed, bounds m·fs and R·fs (samples)
//   3     down 1/(1 - θ), up R - m, bounds m and R (seconds)
//   4     down (R - m)/(1 - θ), lower bound m, upper bound R
//   5     down (m - R)/(1 - θ), both bounds R: the release shortens as the level grows

double ReleaseTime::Manual(const Params&, State&, double r, double) { return r; }

double ReleaseTime::AutomaticProportional(const Params& p, State& s, double r, double y) {
  if (!UpdateDue(s)) return r;
  double t = s.adaptiveReleaseTime;
  if (y > p.threshold) t = std::min(t + p.upFactor * (y - p.threshold), p.upperBound);
  else t = std::max(t - p.upFactor * (p.threshold - y), p.lowerBound);
  s.adaptiveReleaseTime = t;
  return ReleaseCoefficient(s, t);
}

double ReleaseTime::Automatic(const Params& p, State& s, double r, double y) {
  if (!UpdateDue(s)) return r;
  double t = s.adaptiveReleaseTime;
  if (y > p.threshold) t = std::min(t + p.upFactor, p.upperBound);
  else t = std::max(t + p.downFactor, p.lowerBound);
  s.adaptiveReleaseTime = t;
  return ReleaseCoefficient(s, t);
}

double ReleaseTime::Nonlinear(const Params& p, State& s, double r, double y) {
  if (!UpdateDue(s)) return r;
  const double v = y > p.threshold ? p.upFactor * std::sqrt((y - p.threshold) * p.downFactor) : 0.0;
  return ReleaseCoefficient(s, (v + p.lowerBound) * p.sampleRate);
}

double ReleaseTime::Linear(const Params& p, State& s, double r, double y) {
  if (!UpdateDue(s)) return r;
  const double v = y > p.threshold ? p.downFactor * std::min(y - p.threshold, 1.0) : 0.0;
  return ReleaseCoefficient(s, std::max(v + p.lowerBound, 0.0001) * p.sampleRate);
}

double ReleaseTime::LinearWithThreshold0(const Params& p, State& s, double r, double y) {
  if (!UpdateDue(s)) return r;
  return ReleaseCoefficient(s, (p.downFactor * std::min(y, 1.0) + p.lowerBound) * p.sampleRate);
}

// ---- Attack and release curves -------------------------------------------------------------
// The bodies are inline helpers, so the block loop steps them without a call; the members
// are what the mode tables and the owners point at. The level y of the last sample is the
// loop's serial path: the distance curves keep the terms of x and c apart from it, so fewer
// operations wait for y before the logarithm's step and its exponential (MFastExp, inline:
// a library call would spill and reload the loop's values on every sample).

namespace {

using State = Follower::State;

// ly moved by k towards lx, and the new level e^ly. The exponential's argument is formed from
// the old ly and the distance, both known before k, so after k only one multiply and one add
// stand between k and the exponential (in place of the new ly and its scaling).
[[gnu::always_inline]] inline double StepTowards(double k, double lx, double& ly) {
  const double d = lx - ly;
  const double z = ly * kMFastExpScale + k * (d * kMFastExpScale);
  ly += k * d;
  return MFastExpScaled(z);
}

[[gnu::always_inline]] inline double StepLinear(State&, double y, double x, double c, double, double&) { return x + c * (y - x); }

[[gnu::always_inline]] inline double StepSqr(State&, double y, double x, double c, double, double&) {
  return std::sqrt(x * x + c * (y * y - x * x));
}

[[gnu::always_inline]] inline double StepSqrt(State&, double y, double x, double c, double, double&) {
  const double root = std::sqrt(x);
  const double v = root + c * (std::sqrt(y) - root);
  return v * v;
}

[[gnu::always_inline]] inline double StepLogarithmic(State&, double, double, double c, double lx, double& ly) {
  ly = lx + c * (ly - lx);
  return MFastExp(ly);
}

[[gnu::always_inline]] inline double StepDistanceLinearAttack(State&, double y, double x, double c, double lx, double& ly) {
  const double w = 1.0 - c;
  const double k = std::min(w * (0.9 + x) - w * y, 1.0);
  return StepTowards(k, lx, ly);
}

[[gnu::always_inline]] inline double StepDistanceSqrAttack(State&, double y, double x, double c, double lx, double& ly) {
  const double w = 1.0 - c;
  const double k = std::min(w * (4.0 * x + 0.9) - 4.0 * w * y, 1.0);
  return StepTowards(k, lx, ly);
}

[[gnu::always_inline]] inline double StepDistanceLinearRelease(State&, double y, double x, double c, double lx, double& ly) {
  const double w = 1.0 - c;
  const double k = std::min(w * (0.9 - x) + w * y, 1.0);
  return StepTowards(k, lx, ly);
}

[[gnu::always_inline]] inline double StepDistanceSqrRelease(State&, double y, double x, double c, double lx, double& ly) {
  const double q = std::max(2.1 * y + (0.7 - 2.1 * x), 0.9);
  const double k = std::min((1.0 - c) * q * q, 1.0);
  return StepTowards(k, lx, ly);
}

[[gnu::always_inline]] inline double StepCustomAttack(State& s, double y, double x, double c, double, double&) {
  const double d = x - y;
  return y + CustomStep(ShapeAt(*s.owner->m_AttackCurve, d), c) * d;
}

[[gnu::always_inline]] inline double StepCustomAttackLogarithmic(State& s, double y, double x, double c, double lx, double& ly) {
  const double k = CustomStep(ShapeAt(*s.owner->m_AttackCurve, x - y), c);
  return StepTowards(k, lx, ly);
}

[[gnu::always_inline]] inline double StepCustomRelease(State& s, double y, double x, double c, double, double&) {
  const double d = y - x;
  return y - CustomStep(ShapeAt(*s.owner->m_ReleaseCurve, d), c) * d;
}

[[gnu::always_inline]] inline double StepCustomReleaseLogarithmic(State& s, double y, double x, double c, double lx, double& ly) {
  const double k = CustomStep(ShapeAt(*s.owner->m_ReleaseCurve, y - x), c);
  return StepTowards(k, lx, ly);
}

}  // namespace

double AttackRelease::Linear(State& s, double y, double x, double c, double lx, double& ly) {
  return StepLinear(s, y, x, c, lx, ly);
}
double AttackRelease::Sqr(State& s, double y, double x, double c, double lx, double& ly) {
  return StepSqr(s, y, x, c, lx, ly);
}
double AttackRelease::Sqrt(State& s, double y, double x, double c, double lx, double& ly) {
  return StepSqrt(s, y, x, c, lx, ly);
}
double AttackRelease::Logarithmic(State& s, double y, double x, double c, double lx, double& ly) {
  return StepLogarithmic(s, y, x, c, lx, ly);
}
double AttackRelease::DistanceLinearAttack(State& s, double y, double x, double c, double lx, double& ly) {
  return StepDistanceLinearAttack(s, y, x, c, lx, ly);
}
double AttackRelease::DistanceSqrAttack(State& s, double y, double x, double c, double lx, double& ly) {
  return StepDistanceSqrAttack(s, y, x, c, lx, ly);
}
double AttackRelease::DistanceLinearRelease(State& s, double y, double x, double c, double lx, double& ly) {
  return StepDistanceLinearRelease(s, y, x, c, lx, ly);
}
double AttackRelease::DistanceSqrRelease(State& s, double y, double x, double c, double lx, double& ly) {
  return StepDistanceSqrRelease(s, y, x, c, lx, ly);
}
double AttackRelease::CustomAttack(State& s, double y, double x, double c, double lx, double& ly) {
  return StepCustomAttack(s, y, x, c, lx, ly);
}
double AttackRelease::CustomAttackLogarithmic(State& s, double y, double x, double c, double lx, double& ly) {
  return StepCustomAttackLogarithmic(s, y, x, c, lx, ly);
}
double AttackRelease::CustomRelease(State& s, double y, double x, double c, double lx, double& ly) {
  return StepCustomRelease(s, y, x, c, lx, ly);
}
double AttackRelease::CustomReleaseLogarithmic(State& s, double y, double x, double c, double lx, double& ly) {
  return StepCustomReleaseLogarithmic(s, y, x, c, lx, ly);
}

namespace {

struct CurveChoice {
  AttackRelease::Function function;
  bool logarithmic;
};

// Rows by mode value: the attack curve and the release curve.
const CurveChoice kAttackCurves[AttackRelease::Mode::Count] = {
    {&AttackRelease::Logarithmic, true},          {&AttackRelease::Sqrt, false},
    {&AttackRelease::DistanceLinearAttack, true}, {&AttackRelease::Linear, false},
    {&AttackRelease::Sqr, false},                 {&AttackRelease::DistanceSqrAttack, true},
    {&AttackRelease::CustomAttack, false},        {&AttackRelease::CustomAttackLogarithmic, true}};
const CurveChoice kReleaseCurves[AttackRelease::Mode::Count] = {
    {&AttackRelease::Sqr, false},                   {&AttackRelease::Linear, false},
    {&AttackRelease::Sqrt, false},                  {&AttackRelease::Logarithmic, true},
    {&AttackRelease::DistanceLinearRelease, true},  {&AttackRelease::DistanceSqrRelease, true},
    {&AttackRelease::CustomRelease, false},         {&AttackRelease::CustomReleaseLogarithmic, true}};

int ValidMode(int mode, int count, int fallback) { return mode >= 0 && mode < count ? mode : fallback; }

}  // namespace

// ---- Settings --------------------------------------------------------------------------------

void Follower::Settings::InitDefaults() {
  const double rate = sampleRate;
  *this = Settings();
  sampleRate = rate;
}

void Follower::Settings::Store(MXmlStore& store) {
  static MKeywordResolver<ReleaseTime::Mode::Count, 2, int> releaseTimeModes(ReleaseTime::Mode::Names);
  static MKeywordResolver<AttackRelease::Mode::Count, 2, int> curveModes(AttackRelease::Mode::Names);
  StoreDouble(store, "Attack", attackTime, 0.001);
  StoreDouble(store, "Release", releaseTime, 0.01);
  StoreDouble(store, "ReleaseMin", minimumReleaseTime, 0.0);
  StoreDouble(store, "AutoReleaseSpeed", autoReleaseSpeed, 0.1);
  StoreDouble(store, "Threshold", threshold, 0.3);
  StoreDouble(store, "RMSLength", rmsLength, 0.0);
  StoreDouble(store, "PeakHold", peakHold, 0.0);
  StoreSwitch(store, "TrueRMS", trueRMS, true);
  StoreSwitch(store, "TrueHold", trueHold, false);
  StoreSwitch(store, "LimitLevel", limitLevel, false);
  StoreMode(store, "ReleaseTimeMode", releaseTimeMode, ReleaseTime::Mode::Manual, ReleaseTime::Mode::Names,
            releaseTimeModes);
  StoreMode(store, "AttackMode", attackMode, AttackRelease::Mode::Fast, AttackRelease::Mode::Names, curveModes);
  StoreMode(store, "ReleaseMode", releaseMode, AttackRelease::Mode::Fast, AttackRelease::Mode::Names, curveModes);
}

// ---- Follower --------------------------------------------------------------------------------

MDynamicsProcessorFollower::MDynamicsProcessorFollower() {
  LendCurves();
  InitDefaults();
}

MDynamicsProcessorFollower::MDynamicsProcessorFollower(const MDynamicsProcessorFollower& other)
    : Follower(other),
      m_AttackShape(other.m_AttackShape),
      m_AttackComputer(other.m_AttackComputer),
      m_ReleaseShape(other.m_ReleaseShape),
      m_ReleaseComputer(other.m_ReleaseComputer) {
  LendCurves();
}

MDynamicsProcessorFollower& MDynamicsProcessorFollower::operator=(const MDynamicsProcessorFollower& other) {
  Follower::operator=(other);
  m_AttackShape = other.m_AttackShape;
  m_AttackComputer = other.m_AttackComputer;
  m_ReleaseShape = other.m_ReleaseShape;
  m_ReleaseComputer = other.m_ReleaseComputer;
  LendCurves();
  return *this;
}

void MDynamicsProcessorFollower::LendCurves() {
  m_AttackCurveShape = &m_AttackShape;
  m_AttackCurve = &m_AttackComputer;
  m_ReleaseCurveShape = &m_ReleaseShape;
  m_ReleaseCurve = &m_ReleaseComputer;
}

void MDynamicsProcessorFollower::InitDefaults() {
  for (MEnvelope* shape : {&m_AttackShape, &m_ReleaseShape}) {
    shape->MinY = 0;
    shape->MaxY = 4;
    shape->AddEnvelopePoints(1.0, 1.0);
  }
}

void Follower::Initialize(const Settings& settings) {
  const double fs = settings.sampleRate;
  m_SampleRate = fs;

  m_AttackCoefficient = Coefficient(settings.attackTime * fs);
  m_FloorLevel = settings.floorLevel;
  const double minimumRelease = std::max({settings.attackTime, 0.001, settings.minimumReleaseTime});
  const double release = settings.releaseTime;
  const double threshold = settings.threshold;

  m_TrueRMS = settings.trueRMS;
  m_RMSLength = settings.rmsLength * fs;
  m_NoAveraging = std::fabs(m_RMSLength) < 1e-10;
  if (!m_NoAveraging && !m_TrueRMS) {
    const double e = std::exp(-1.0 / m_RMSLength);
    m_RMSInputWeight = 1.0 - e;
    m_RMSFeedback = e;
  }

  const double holdSamples = settings.peakHold * fs;
  m_HoldCoefficient = Coefficient(holdSamples);
  m_HoldLength = RoundedSamples(holdSamples);
  m_TrueHoldActive = settings.trueHold && m_HoldLength >= 2;
  m_LimitLevel = settings.limitLevel;

  int attackMode = ValidMode(settings.attackMode, AttackRelease::Mode::Count, AttackRelease::Mode::Fast);
  int releaseMode = ValidMode(settings.releaseMode, AttackRelease::Mode::Count, AttackRelease::Mode::Fast);
  if (attackMode >= AttackRelease::Mode::Custom) {
    if (m_AttackCurve) m_AttackCurve->Initialize(*m_AttackCurveShape, 0, 0);
    else attackMode = AttackRelease::Mode::Fast;
  }
  if (releaseMode >= AttackRelease::Mode::Custom) {
    if (m_ReleaseCurve) m_ReleaseCurve->Initialize(*m_ReleaseCurveShape, 0, 0);
    else releaseMode = AttackRelease::Mode::Fast;
  }
  m_AttackFunction = kAttackCurves[attackMode].function;
  m_AttackIsLog = kAttackCurves[attackMode].logarithmic;
  m_ReleaseFunction = kReleaseCurves[releaseMode].function;
  m_ReleaseIsLog = kReleaseCurves[releaseMode].logarithmic;

  m_ReleaseTimeMode = ValidMode(settings.releaseTimeMode, ReleaseTime::Mode::Count, ReleaseTime::Mode::Manual);
  m_ManualReleaseCoefficient = Coefficient(release * fs);
  ReleaseTime::Params& p = m_ReleaseTimeParams;
  p = ReleaseTime::Params();
  p.threshold = threshold;
  p.sampleRate = fs;
  // 1 - θ keeps away from 0, so a threshold of 1 or more cannot divide by zero.
  const double headroom = std::max(1.0 - threshold, 1e-10);
  const bool thresholdZero = std::fabs(threshold) < 1e-10;
  switch (m_ReleaseTimeMode) {
    case ReleaseTime::Mode::Automatic:
    case ReleaseTime::Mode::AutomaticFast:
      p.upFactor = 16.0 * settings.autoReleaseSpeed;
      p.downFactor = -16.0 * settings.autoReleaseSpeed;
      p.lowerBound = minimumRelease * fs;
      p.upperBound = release * fs;
      m_ReleaseTimeFunction = m_ReleaseTimeMode == ReleaseTime::Mode::Automatic ? &ReleaseTime::AutomaticProportional
                                                                                 : &ReleaseTime::Automatic;
      break;
    case ReleaseTime::Mode::Linear1:
      p.downFactor = 1.0 / headroom;
      p.upFactor = std::max(0.0, release - minimumRelease);
      p.lowerBound = minimumRelease;
      p.upperBound = release;
      m_ReleaseTimeFunction = &ReleaseTime::Nonlinear;
      break;
    case ReleaseTime::Mode::Linear2:
      p.downFactor = (release - minimumRelease) / headroom;
      p.lowerBound = minimumRelease;
      p.upperBound = release;
      m_ReleaseTimeFunction = thresholdZero ? &ReleaseTime::LinearWithThreshold0 : &ReleaseTime::Linear;
      break;
    case ReleaseTime::Mode::Opto:
      p.downFactor = (minimumRelease - release) / headroom;
      p.lowerBound = release;
      p.upperBound = release;
      m_ReleaseTimeFunction = thresholdZero ? &ReleaseTime::LinearWithThreshold0 : &ReleaseTime::Linear;
      break;
    default:
      m_ReleaseTimeFunction = &ReleaseTime::Manual;
      break;
  }
}

void Follower::InitializeState(State& s) {
  ++s.writes;
  s.counter = 0;
  s.owner = this;
  s.attackCoefficient = m_AttackCoefficient;
  if (!m_NoAveraging && m_TrueRMS) s.rms.SetWindowSize(WindowSamples(m_RMSLength));
  if (m_TrueHoldActive) s.hold.SetWindowSize(m_HoldLength + 1, 0);
  if (m_ReleaseTimeMode == ReleaseTime::Mode::Automatic || m_ReleaseTimeMode == ReleaseTime::Mode::AutomaticFast) {
    s.adaptiveReleaseTime = 0;
  } else if (m_ReleaseTimeMode == ReleaseTime::Mode::Manual) {
    s.releaseCoefficient = m_ManualReleaseCoefficient;
  }
}

void Follower::ResetState(State& s) {
  ++s.writes;
  s.detectorValue = 0;
  s.level = 0;
  s.lastFallingLevel = -1.0;
  s.blockMaximum = 0;
  s.attackCoefficient = 0;
  s.releaseCoefficient = 0;
  s.adaptiveReleaseTime = 0;
  s.counter = 0;
  s.rms.Reset();
  s.hold.Reset();
}

void Follower::ProcessFollower(State& s, float* buffer, int count) {
  if (count <= 0 || !m_AttackFunction) return;
  s.owner = this;
  ++s.writes;

  // Detector stage, on powers.
  const double h = m_HoldCoefficient;
  const bool decayingHold = m_HoldLength > 0 && !m_TrueHoldActive;
  if (m_NoAveraging) {
    if (decayingHold) {
      double z = s.detectorValue;
      for (int i = 0; i < count; ++i) {
        z = std::max(z * h, static_cast<double>(buffer[i]));
        buffer[i] = static_cast<float>(z);
      }
      s.detectorValue = z;
    }
  } else if (m_TrueRMS) {
    s.rms.ProcessSamplesLinear(buffer, buffer, count);
    if (decayingHold) {
      double z = s.detectorValue;
      for (int i = 0; i < count; ++i) {
        z = std::max(z * h, static_cast<double>(buffer[i]));
        buffer[i] = static_cast<float>(z);
      }
      s.detectorValue = z;
    }
  } else {
    const double w = m_RMSInputWeight;
    const double e = m_RMSFeedback;
    double z = s.detectorValue;
    if (decayingHold) {
      for (int i = 0; i < count; ++i) {
        z = std::max(z * h, e * z + w * buffer[i]);
        buffer[i] = static_cast<float>(z);
      }
    } else {
      for (int i = 0; i < count; ++i) {
        z = w * buffer[i] + e * z;
        buffer[i] = static_cast<float>(z);
      }
    }
    s.detectorValue = z;
  }

  SquareRoots(buffer, count);
  if (m_TrueHoldActive) s.hold.ProcessSamples(buffer, buffer, count);

  // The logarithms are taken in stack-sized runs (a host may hand over blocks of
  // any length), which Run forms in the scratch set; the curves' running logarithm carries
  // over from run to run. At the block's start it is the logarithm of the level, taken
  // where a log curve first needs it (a block that starts on another curve takes it from
  // the level there anyway).
  const bool logs = m_AttackIsLog || m_ReleaseIsLog;
  double ly = 0.0;
  bool stale = logs;
  alignas(32) float scratch[kChunk];
  for (int start = 0; start < count; start += kChunk) {
    int n = std::min(kChunk, count - start);
    stale = Run(s, buffer + start, n, logs ? scratch : nullptr, ly, stale);
  }

  float maximum = 0;
  vDSP_maxv(buffer, 1, &maximum, static_cast<vDSP_Length>(count));
  s.blockMaximum = maximum;
}

namespace {

// The built-in curves by kind, so the block loop can step them inline: a call through the
// function pointer costs the loop the spill and reload of every live value on its serial
// path. kOther: a function the follower does not know, which the plain loop calls.
enum CurveKind {
  kLinear, kSqr, kSqrt, kLogarithmic, kDistanceLinearAttack, kDistanceSqrAttack, kDistanceLinearRelease,
  kDistanceSqrRelease, kCustomAttack, kCustomAttackLogarithmic, kCustomRelease, kCustomReleaseLogarithmic, kOther
};

CurveKind KindOf(AttackRelease::Function f) {
  static constexpr AttackRelease::Function kKnown[kOther] = {
      &AttackRelease::Linear,
      &AttackRelease::Sqr,
      &AttackRelease::Sqrt,
      &AttackRelease::Logarithmic,
      &AttackRelease::DistanceLinearAttack,
      &AttackRelease::DistanceSqrAttack,
      &AttackRelease::DistanceLinearRelease,
      &AttackRelease::DistanceSqrRelease,
      &AttackRelease::CustomAttack,
      &AttackRelease::CustomAttackLogarithmic,
      &AttackRelease::CustomRelease,
      &AttackRelease::CustomReleaseLogarithmic};
  for (int k = 0; k < kOther; ++k)
    if (kKnown[k] == f) return static_cast<CurveKind>(k);
  return kOther;
}

[[gnu::always_inline]] inline double StepCurve(CurveKind kind, Follower::State& s, double y, double x, double c, double lx, double& ly) {
  switch (kind) {
    case kLinear: return StepLinear(s, y, x, c, lx, ly);
    case kSqr: return StepSqr(s, y, x, c, lx, ly);
    case kSqrt: return StepSqrt(s, y, x, c, lx, ly);
    case kLogarithmic: return StepLogarithmic(s, y, x, c, lx, ly);
    case kDistanceLinearAttack: return StepDistanceLinearAttack(s, y, x, c, lx, ly);
    case kDistanceSqrAttack: return StepDistanceSqrAttack(s, y, x, c, lx, ly);
    case kDistanceLinearRelease: return StepDistanceLinearRelease(s, y, x, c, lx, ly);
    case kDistanceSqrRelease: return StepDistanceSqrRelease(s, y, x, c, lx, ly);
    case kCustomAttack: return StepCustomAttack(s, y, x, c, lx, ly);
    case kCustomAttackLogarithmic: return StepCustomAttackLogarithmic(s, y, x, c, lx, ly);
    case kCustomRelease: return StepCustomRelease(s, y, x, c, lx, ly);
    default: return StepCustomReleaseLogarithmic(s, y, x, c, lx, ly);
  }
}

// The release-time functions that count their 16 samples with UpdateDue.
bool CountsSixteen(ReleaseTime::Function f) {
  return f == &ReleaseTime::AutomaticProportional || f == &ReleaseTime::Automatic || f == &ReleaseTime::Nonlinear ||
         f == &ReleaseTime::Linear || f == &ReleaseTime::LinearWithThreshold0;
}

// Whether a built-in curve works on logarithms (the mode tables' second column).
constexpr bool IsLogKind(CurveKind kind) {
  return kind == kLogarithmic || kind == kDistanceLinearAttack || kind == kDistanceSqrAttack ||
         kind == kDistanceLinearRelease || kind == kDistanceSqrRelease || kind == kCustomAttackLogarithmic ||
         kind == kCustomReleaseLogarithmic;
}

// How a step's new level is held: not at all, raised to the floor, or cut at 1.0.
enum LevelBound { kUnbounded, kFloorBound, kLimitBound };

template <LevelBound Bound>
[[gnu::always_inline]] inline double Bounded(double next, double floor) {
  if constexpr (Bound == kFloorBound) return next < floor ? floor : next;
  if constexpr (Bound == kLimitBound) return next > 1.0 ? 1.0 : next;
  return next;
}

// The attack/release loop over amplitudes: one curve step, the floor or the limit, the
// release-time update. Everything that stays fixed over a run is a template argument: the
// curve kinds where they are fixed (kOther: taken from the arguments), the bound, and
// whether the release time updates, so the loop between two updates (runs of 16 samples,
// the whole run with a manual release time) carries no test of them. The rise or fall
// stays a branch: the level's serial path is shorter through a predicted branch than
// through both curves' values and a select.
// With a fixed attack curve that reads no logarithm, the run's logarithms are formed from
// its first fall on, when the loop meets it (runs that only rise, most of the full row's
// equaliser bands' levels, take none); otherwise the caller formed them all. The kernel
// takes every value's logarithm alike wherever the values start, so the bits are the same.
// Check (the Fast pair only): each step is tested for a fixed point. A detector that holds
// still (a held peak, a steady tone's mean square, silence) brings the pair's level to one,
// where every step gives back the level it met; the stretch of the detector's same bits
// (MSameBitsEnd) then takes that level at once instead of stepping through it.
template <CurveKind FixedAttack, CurveKind FixedRelease, LevelBound Bound, bool Timed, bool Check>
bool RunInline(const Follower& f, Follower::State& s, float* buffer, int count, float* logs, double& runningLog,
               bool stale, CurveKind attackKind, CurveKind releaseKind) {
  constexpr bool kFixed = FixedAttack != kOther && FixedRelease != kOther;
  constexpr bool kLateLogs = kFixed && !IsLogKind(FixedAttack);
  // Formed where the loop first meets a fall with the logarithm stale (after any rise it
  // is), so the steps between need no test of their own; a run that starts with a fresh
  // logarithm forms them at once.
  bool formed = !kLateLogs || logs == nullptr;
  if (!formed && !stale) {
    MFollower_LogLevels_FloatPtr(logs, buffer, count);
    formed = true;
  }
  if constexpr (FixedAttack != kOther) attackKind = FixedAttack;
  if constexpr (FixedRelease != kOther) releaseKind = FixedRelease;
  // The same steps as Follower::RunCalls, with the curves inline and the release-time
  // function called only on the sample where it updates (between updates it only counts).
  // A fixed pair's flags are its kinds' (Run chooses it only then).
  bool anyLog = logs != nullptr;
  bool attackIsLog = f.m_AttackIsLog;
  bool releaseIsLog = f.m_ReleaseIsLog;
  if constexpr (kFixed) {
    attackIsLog = IsLogKind(FixedAttack);
    releaseIsLog = IsLogKind(FixedRelease);
    anyLog = attackIsLog || releaseIsLog;
  }
  const ReleaseTime::Function releaseTime = f.m_ReleaseTimeFunction;
  const ReleaseTime::Params& p = f.m_ReleaseTimeParams;
  const double floor = f.m_FloorLevel;
  const double a = s.attackCoefficient;
  double y = s.level;
  double r = s.releaseCoefficient;
  // A local copy: through the reference every step would store it.
  double ly = runningLog;
  // Samples up to and including the next update; a counter at 16 or more updates at once.
  int left = Timed ? (s.counter >= 16 ? 1 : 16 - s.counter) : count;
  for (int i = 0; i < count;) {
    const int end = count - i < left ? count : i + left;
    if constexpr (Timed) left -= end - i;
    for (; i < end; ++i) {
      const float detector = buffer[i];
      const double x = detector;
      double next;
      [[maybe_unused]] bool held;       // whether the step gave back what it met (see below)
      [[maybe_unused]] double before;  // the logarithm the step met
      if (y < x) {
        if (attackIsLog && stale) {
          ly = std::log(y + 1e-15);
          stale = false;
        }
        if constexpr (Check) before = ly;
        next = StepCurve(attackKind, s, y, x, a, anyLog && !kLateLogs ? logs[i] : 0.0, ly);
        stale = anyLog && !attackIsLog;
        if constexpr (Check) {
          next = Bounded<Bound>(next, floor);
          held = next == y;
        }
      } else {
        // A fall that takes its logarithm afresh is left for the next one to test, which
        // meets the logarithm this one leaves.
        if constexpr (Check) held = !stale;
        if (releaseIsLog && stale) {
          if (kLateLogs && !formed) {
            // The values from here on are still the detector's: the loop writes levels
            // only behind it. The kernel starts on a multiple of 8 before them, so it
            // runs whole registers where the eager call did (the levels' logarithms it
            // takes there are never read).
            const int from = i & ~7;
            MFollower_LogLevels_FloatPtr(logs + from, buffer + from, count - from);
            formed = true;
          }
          ly = std::log(y + 1e-15);
          stale = false;
        }
        if constexpr (Check) before = ly;
        next = StepCurve(releaseKind, s, y, x, r, anyLog ? logs[i] : 0.0, ly);
        stale = anyLog && !releaseIsLog;
        if constexpr (Check) {
          next = Bounded<Bound>(next, floor);
          held = held && ly == before;
        }
      }
      if constexpr (!Check) next = Bounded<Bound>(next, floor);
      const float level = static_cast<float>(next);
      buffer[i] = level;
      if constexpr (Check) {
        // The comparisons above are of values, which +0 and -0 pass alike: the bits decide.
        if (held && MSameBits(next, y) && MSameBits(ly, before)) {
          // A step that gave back its level (and its logarithm): every next sample of the
          // same detector bits, up to the next update, meets the same values and repeats it.
          const int last = MSameBitsEnd(buffer, i + 1, end, detector);
          std::fill(buffer + i + 1, buffer + last, level);
          i = last - 1;
        }
      }
      y = next;
    }
    if (Timed && left == 0) {
      s.counter = 15;  // the function's own count reaches 16 and starts again
      r = releaseTime(p, s, r, y);
      left = 16;
    }
  }
  if constexpr (Timed) s.counter = static_cast<uint8_t>(16 - left);
  runningLog = ly;
  s.level = y;
  s.releaseCoefficient = r;
  return stale;
}

// RunInline with whether the release time updates chosen once for the run.
template <CurveKind FixedAttack, CurveKind FixedRelease, LevelBound Bound, bool Check>
bool RunBounded(const Follower& f, Follower::State& s, float* buffer, int count, float* logs, double& ly,
                bool stale, CurveKind attackKind, CurveKind releaseKind) {
  if (f.m_ReleaseTimeFunction != &ReleaseTime::Manual)
    return RunInline<FixedAttack, FixedRelease, Bound, true, Check>(f, s, buffer, count, logs, ly, stale, attackKind,
                                                                   releaseKind);
  return RunInline<FixedAttack, FixedRelease, Bound, false, Check>(f, s, buffer, count, logs, ly, stale, attackKind,
                                                                  releaseKind);
}

// RunInline with the bound and the release-time updates chosen once for the run.
template <CurveKind FixedAttack, CurveKind FixedRelease, bool Check = false>
bool RunChosen(const Follower& f, Follower::State& s, float* buffer, int count, float* logs, double& ly,
               bool stale, CurveKind attackKind, CurveKind releaseKind) {
  const bool floorOn = f.m_FloorLevel > 1e-5;
  const bool limitOn = !floorOn && f.m_LimitLevel;
  if (floorOn)
    return RunBounded<FixedAttack, FixedRelease, kFloorBound, Check>(f, s, buffer, count, logs, ly, stale, attackKind,
                                                                    releaseKind);
  if (limitOn)
    return RunBounded<FixedAttack, FixedRelease, kLimitBound, Check>(f, s, buffer, count, logs, ly, stale, attackKind,
                                                                    releaseKind);
  return RunBounded<FixedAttack, FixedRelease, kUnbounded, Check>(f, s, buffer, count, logs, ly, stale, attackKind,
                                                                 releaseKind);
}

}  // namespace

bool Follower::Run(State& s, float* buffer, int count, float* logs, double& ly, bool stale) {
  const CurveKind attackKind = KindOf(m_AttackFunction);
  const CurveKind releaseKind = KindOf(m_ReleaseFunction);
  const bool manualTime = m_ReleaseTimeFunction == &ReleaseTime::Manual;
  const bool known = attackKind != kOther && releaseKind != kOther;
  const bool ownFlags = known && m_AttackIsLog == IsLogKind(attackKind) && m_ReleaseIsLog == IsLogKind(releaseKind);
  // Only curves whose flags say truly whether they read the logarithm may meet it unformed.
  if (stale && !ownFlags) {
    ly = std::log(s.level + 1e-15);
    stale = false;
  }
  // The Fast pair's loop forms its logarithms itself, from its first fall on.
  const bool fastPair = ownFlags && attackKind == kLinear && releaseKind == kLogarithmic;
  const bool inlined = known && (manualTime || CountsSixteen(m_ReleaseTimeFunction));
  if (logs && !(inlined && fastPair)) MFollower_LogLevels_FloatPtr(logs, buffer, count);
  if (!inlined) return RunCalls(s, buffer, count, logs, ly, stale);
  // The Extreme pair, whose exponential of every sample makes it the slowest of the
  // built-in ones, and the default pair run loops of their own, where their flags are
  // their curves' own.
  if (ownFlags && attackKind == kDistanceSqrAttack && releaseKind == kDistanceSqrRelease)
    return RunChosen<kDistanceSqrAttack, kDistanceSqrRelease>(*this, s, buffer, count, logs, ly, stale, attackKind,
                                                              releaseKind);
  // The Fast pair, every follower's default (the dynamic equaliser's bands among them):
  // its loop steps without a jump through the curve table.
  // A run whose detector starts by repeating its value takes the loop that looks for the
  // pair's fixed point (see RunInline); any other run the loop without that test.
  if (fastPair) {
    if (count >= 2 && MSameBits(buffer[0], buffer[1]))
      return RunChosen<kLinear, kLogarithmic, true>(*this, s, buffer, count, logs, ly, stale, attackKind, releaseKind);
    return RunChosen<kLinear, kLogarithmic>(*this, s, buffer, count, logs, ly, stale, attackKind, releaseKind);
  }
  return RunChosen<kOther, kOther>(*this, s, buffer, count, logs, ly, stale, attackKind, releaseKind);
}

bool Follower::RunCalls(State& s, float* buffer, int count, const float* logs, double& ly, bool stale) {
  const AttackRelease::Function attack = m_AttackFunction;
  const AttackRelease::Function release = m_ReleaseFunction;
  const ReleaseTime::Function releaseTime = m_ReleaseTimeFunction;
  const ReleaseTime::Params& p = m_ReleaseTimeParams;
  const bool anyLog = logs != nullptr;
  const bool attackIsLog = m_AttackIsLog;
  const bool releaseIsLog = m_ReleaseIsLog;
  const double floor = m_FloorLevel;
  const bool floorOn = floor > 1e-5;
  const bool limitOn = !floorOn && m_LimitLevel;
  const double a = s.attackCoefficient;
  const bool manual = releaseTime == &ReleaseTime::Manual;
  double y = s.level;
  double r = s.releaseCoefficient;
  // A log curve keeps the logarithm it wrote (before the clamp); after any other curve the
  // next log curve needs the logarithm of the new level, taken only when one comes.
  for (int i = 0; i < count; ++i) {
    const double x = buffer[i];
    double next;
    if (y < x) {
      if (attackIsLog && stale) {
        ly = std::log(y + 1e-15);
        stale = false;
      }
      next = attack(s, y, x, a, anyLog ? logs[i] : 0.0, ly);
      stale = anyLog && !attackIsLog;
    } else {
      if (releaseIsLog && stale) {
        ly = std::log(y + 1e-15);
        stale = false;
      }
      next = release(s, y, x, r, anyLog ? logs[i] : 0.0, ly);
      stale = anyLog && !releaseIsLog;
    }
    if (floorOn) {
      if (next < floor) next = floor;
    } else if (limitOn && next > 1.0) {
      next = 1.0;
    }
    if (!manual) r = releaseTime(p, s, r, next);
    buffer[i] = static_cast<float>(next);
    y = next;
  }
  s.level = y;
  s.releaseCoefficient = r;
  return stale;
}

void Follower::ProcessFollowerFromSamples(float** input, float** output, int count, int channels, State** states,
                                          double link) {
  if (channels <= 0 || count <= 0) return;
  if (std::fabs(link - 1.0) < 1e-10) {
    const float scale = static_cast<float>(1.0 / channels);
    float* mix = output[0];
    if (channels == 2) {
      // The sum 0 + a² + b² is a² + b² exactly (a square is never -0), so the pair runs
      // four samples at a time. The loads come first: mix may be one of the inputs.
      const float* a = input[0];
      const float* b = input[1];
      const __m128 s = _mm_set1_ps(scale);
      int i = 0;
      for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_loadu_ps(a + i), y = _mm_loadu_ps(b + i);
        _mm_storeu_ps(mix + i, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), s));
      }
      for (; i < count; ++i) mix[i] = (a[i] * a[i] + b[i] * b[i]) * scale;
    } else {
      for (int i = 0; i < count; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += input[c][i] * input[c][i];
        mix[i] = sum * scale;
      }
    }
    ProcessFollower(*states[0], mix, count);
    for (int c = 1; c < channels; ++c) {
      if (output[c] != mix) std::memcpy(output[c], mix, sizeof(float) * static_cast<size_t>(count));
    }
    return;
  }
  if (channels == 1 || std::fabs(link) < 1e-10) {
    for (int c = 0; c < channels; ++c) {
      vDSP_vsq(input[c], 1, output[c], 1, static_cast<vDSP_Length>(count));
      ProcessFollower(*states[c], output[c], count);
    }
    return;
  }
  // Every channel's square is taken before any output is written, since an output may be
  // an input: a later channel must mix squared samples, not levels already written.
  const float share = static_cast<float>(1.0 / channels);
  const float other = static_cast<float>(link * share);
  const float own = static_cast<float>(1.0 - link + static_cast<double>(other));
  MTemp temp;
  float* squares = static_cast<float*>(temp.GetBuffer(static_cast<int>(sizeof(float)) * count * channels));
  for (int c = 0; c < channels; ++c) vDSP_vsq(input[c], 1, squares + static_cast<size_t>(c) * count, 1, static_cast<vDSP_Length>(count));
  for (int c = 0; c < channels; ++c) {
    float* out = output[c];
    vDSP_vsmul(squares + static_cast<size_t>(c) * count, 1, &own, out, 1, static_cast<vDSP_Length>(count));
    for (int j = 0; j < channels; ++j) {
      if (j == c) continue;
      const float* square = squares + static_cast<size_t>(j) * count;
      for (int i = 0; i < count; ++i) out[i] += square[i] * other;
    }
    ProcessFollower(*states[c], out, count);
  }
}

bool Follower::IsFinished(int channels, State** states) {
  for (int c = 0; c < channels; ++c) {
    State& s = *states[c];
    if (s.level < s.lastFallingLevel - 1e-8) {
      s.lastFallingLevel = s.level;
      if (s.level >= 1e-5) return false;
    } else if (s.level > s.lastFallingLevel) {
      // A rise (or the first look after a reset, whose record is -1) raises the record, so
      // the next fall is measured from the new height; falls of 1e-8 or less add up.
      s.lastFallingLevel = s.level;
    }
  }
  return true;
}

namespace {

bool IsCustomCurve(AttackRelease::Function f) {
  return f == &AttackRelease::CustomAttack || f == &AttackRelease::CustomAttackLogarithmic ||
         f == &AttackRelease::CustomRelease || f == &AttackRelease::CustomReleaseLogarithmic;
}

}  // namespace

bool Follower::RunsAs(const Follower& other) const {
  if (IsCustomCurve(m_AttackFunction) || IsCustomCurve(m_ReleaseFunction)) return false;
  const ReleaseTime::Params& p = m_ReleaseTimeParams;
  const ReleaseTime::Params& q = other.m_ReleaseTimeParams;
  return m_AttackFunction == other.m_AttackFunction && m_ReleaseFunction == other.m_ReleaseFunction &&
         m_AttackIsLog == other.m_AttackIsLog && m_ReleaseIsLog == other.m_ReleaseIsLog &&
         m_ReleaseTimeFunction == other.m_ReleaseTimeFunction && m_ReleaseTimeMode == other.m_ReleaseTimeMode &&
         m_TrueRMS == other.m_TrueRMS && m_NoAveraging == other.m_NoAveraging &&
         m_TrueHoldActive == other.m_TrueHoldActive && m_LimitLevel == other.m_LimitLevel &&
         m_HoldLength == other.m_HoldLength && MSameBits(m_SampleRate, other.m_SampleRate) &&
         MSameBits(m_RMSLength, other.m_RMSLength) && MSameBits(m_RMSInputWeight, other.m_RMSInputWeight) &&
         MSameBits(m_RMSFeedback, other.m_RMSFeedback) && MSameBits(m_HoldCoefficient, other.m_HoldCoefficient) &&
         MSameBits(m_AttackCoefficient, other.m_AttackCoefficient) && MSameBits(m_FloorLevel, other.m_FloorLevel) &&
         MSameBits(m_ManualReleaseCoefficient, other.m_ManualReleaseCoefficient) &&
         MSameBits(p.downFactor, q.downFactor) && MSameBits(p.upFactor, q.upFactor) &&
         MSameBits(p.lowerBound, q.lowerBound) && MSameBits(p.upperBound, q.upperBound) &&
         MSameBits(p.threshold, q.threshold) && MSameBits(p.sampleRate, q.sampleRate);
}

bool Follower::StatesMatch(const State& a, const State& b) const {
  if (!MSameBits(a.detectorValue, b.detectorValue) || !MSameBits(a.level, b.level) ||
      !MSameBits(a.attackCoefficient, b.attackCoefficient) || !MSameBits(a.releaseCoefficient, b.releaseCoefficient) ||
      !MSameBits(a.adaptiveReleaseTime, b.adaptiveReleaseTime) || a.counter != b.counter)
    return false;
  if (!m_NoAveraging && m_TrueRMS && !a.rms.SameRunningValues(b.rms)) return false;
  return !m_TrueHoldActive || a.hold.SameRunningValues(b.hold);
}

bool Follower::CopyState(const State& from, State& to) const {
  if (&from == &to) return true;
  const bool rms = !m_NoAveraging && m_TrueRMS;
  if ((rms && from.rms.GetWindowSize() != to.rms.GetWindowSize()) ||
      (m_TrueHoldActive && from.hold.GetWindowSize() != to.hold.GetWindowSize()))
    return false;
  ++to.writes;
  to.detectorValue = from.detectorValue;
  to.level = from.level;
  to.blockMaximum = from.blockMaximum;
  to.attackCoefficient = from.attackCoefficient;
  to.releaseCoefficient = from.releaseCoefficient;
  to.adaptiveReleaseTime = from.adaptiveReleaseTime;
  to.counter = from.counter;
  if (rms) to.rms.CopyRunningValues(from.rms);
  if (m_TrueHoldActive) to.hold.CopyRunningValues(from.hold);
  return true;
}

int Follower::ComparedWindow(const State& s) const {
  const int rms = !m_NoAveraging && m_TrueRMS ? s.rms.GetWindowSize() : 0;
  return std::max(rms, m_TrueHoldActive ? s.hold.GetWindowSize() : 0);
}

void MDynamicsProcessorFollower::StoreCustomReleaseShape(MXmlStore& store, MAttackReleaseProcessor::Mode::Enum mode) {
  if (mode != AttackRelease::Mode::Custom && mode != AttackRelease::Mode::CustomLogarithmic) return;
  MXmlStore child(store, store.m_Item->GetSubItem("CustomReleaseShape"));
  m_ReleaseShape.Store(child, 1);
}
