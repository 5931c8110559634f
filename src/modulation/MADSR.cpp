/*
 * Turns a set of envelope values into a curve measured in samples and reads that curve out for
 * each voice, with an optional tremolo on top. Edited values are copied to the processing set;
 * Initialize snapshots that set, builds m_Shape and m_Shared from it and finishes with SetTempo,
 * which derives the tremolo steps. Start gives a voice either a copy of m_Shared or a curve built
 * from its own modulated values, GetT returns a level and advances the voice, and Stop schedules
 * the jump to the release part. Store loads or saves the edited values.
 */
#include "modulation/MADSR.h"

#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MRand.h"
#include "kernel/MVector2D.h"
#include "modulation/MModulationProcessor.h"
#include "modulation/MOscillator.h"
#include "params/MParameterExtADSR.h"
#include "params/MTypeStorage.h"
#include "plugin/MEventGate.h"

// ---- Tempo tables ---------------------------------------------------------------------------

const char* const (&MTempoSync::Names)[MTempoSync::Count] = MKeywords::MTempoSync::Names;
const double MTempoSync::Values[12] = {0.03125, 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8, 16, 32, 64};

// Two indices share each table entry, the even one 1.5 times faster: index 11 gives Values[5] = 1
// cycle per whole note, index 12 gives 1.5. Index 0 and indices out of range give 0, which stops
// the tremolo phase in SetTempo. With 12 entries, Count must not exceed 25.
double MTempoSync::GetCyclesPerWholeNote(int index) {
  if (index < 1 || index >= Count) return 0;
  const double v = Values[(index - 1) / 2];
  return ((index - 1) & 1) ? v * 1.5 : v;
}

int MTempoSync::ParseString(const MStringT<60>& text) {
  static MKeywordResolver<Count, 2, int> resolver(MKeywords::MTempoSync::Names);
  return resolver.Get(text);
}

const char* const (&MADSRTempoSync::Names)[MADSRTempoSync::Count] = MKeywords::MADSRTempoSync::Names;

int MADSRTempoSync::ParseString(const MStringT<60>& text) {
  static MKeywordResolver<Count, 2, int> resolver(MKeywords::MADSRTempoSync::Names);
  return resolver.Get(text);
}

// ---- Values and states ----------------------------------------------------------------------

namespace {
// log10(6): tremolo rates are kept as exponents of ten, so the default is 6 cycles per second.
constexpr double kLog6 = 0.7781512503836436;
// The quantisation loops halve or double a finite positive length towards another finite
// positive one: about 2100 steps span the whole double range.
constexpr int kMaxQuantizeSteps = 2200;
// Segments each computer gets room for up front, so that copying an ordinary curve into a voice
// need not allocate. BuildFixedCurve writes at most 8 points.
constexpr int kCurveRoom = 32;

// The smallest p·2^k (k any integer) not below t − 1e-10.
double QuantizeStraight(double t, double p) {
  // Halving stops at the first p not above t, then doubling climbs to the first one not below it:
  // p = 0.5 and t = 0.3 go to 0.25 and back to 0.5. The tolerance keeps a t that exceeds a step
  // only by rounding on that step.
  for (int i = 0; i < kMaxQuantizeSteps && t < p; ++i) p *= 0.5;
  for (int i = 0; i < kMaxQuantizeSteps && p < t - 1e-10; ++i) p *= 2;
  return p;
}

// Straight above the triplet length, else the triplet length or one of its halves.
double QuantizeTriplet(double t, double beat, double triplet) {
  // With a beat of 0.5 and a triplet of 0.333, a t of 0.4 gives the straight 0.5, 0.3 gives 0.333,
  // and 0.1 gives 0.167, half the triplet.
  if (t > triplet + 1e-10) return QuantizeStraight(t, beat);
  if (t > triplet / 2 + 1e-10) return triplet;
  return QuantizeStraight(t, triplet / 2);
}

// The computer's segments and cursor into the room target already has: the list only
// grows, so copying curves of the same size again allocates nothing.
void CopyComputer(MEnvelopeComputer& target, const MEnvelopeComputer& source) {
  target.LastX = source.LastX;
  target.Cursor = source.Cursor;
  target.MinX = source.MinX;
  target.MaxX = source.MaxX;
  target.ZeroFromX = source.ZeroFromX;
  target.Segments.Clear(0, 0);
  target.Segments.AllocateUp(source.Segments.GetCount());
  for (int i = 0; i < source.Segments.GetCount(); ++i) target.Segments.Add(source.Segments[i]);
  // The copy names no envelope as its source: a voice plays on from its own segments while the
  // object rebuilds m_Shape.
  target.SourceStamp = -1;
  target.SourceEnvelope = nullptr;
}

MADSR::ParameterSet Snapshot(const MADSR::ParameterSet& values) {
  MADSR::ParameterSet copy;
  // Each value is read whole, but the set is not read as one unit: values from an edit in progress
  // may mix with older ones.
  for (int i = 0; i < MADSR::kValueCount; ++i) copy[i] = MRelaxedLoad(values.m_Values[i]);
  return copy;
}

// A uniform number in [0, 1) from the process-wide generator.
double RandomUnit() {
  const uint32_t u = MRandT<MRandBase, unsigned int>::Global.Next();
  // The factor is 2^-32 + 2^-64, so the largest u would give 1 - 2^-64, which rounds to 1.0 in a
  // double and would break the open upper bound.
  if (u == 0xFFFFFFFFu) return 0;
  return u * (1.0 / 4294967296.0 + 1.0 / 18446744073709551616.0);
}
}  // namespace

// As exponents of ten, -2 to 2 spans 0.01 to 100 cycles per second.
const double MADSR::MinTremoloRate = -2;
const double MADSR::MaxTremoloRate = 2;
const double MADSR::DefTremoloRate = kLog6;

// One number per value index. They agree with the fallbacks in Store, so a new object and one
// loaded from an item without attributes start alike; change both together.
MADSR::ParameterSet::ParameterSet() : m_Values{0, 0.01, 0, 0.01, 0.05, 0, 0.5, 0, 1, 0, 0, 0, 0, kLog6} {}

void MADSR::MSharedState::CopyFrom(const MSharedState& other) {
  // CopyComputer empties the target's segments before it reads the source, so a self-copy would
  // lose the curve.
  if (&other == this) return;
  m_DelayEnd = other.m_DelayEnd;
  m_AttackEnd = other.m_AttackEnd;
  m_HoldEnd = other.m_HoldEnd;
  m_DecayEnd = other.m_DecayEnd;
  m_ReleaseStart = other.m_ReleaseStart;
  m_ReleaseEnd = other.m_ReleaseEnd;
  m_FadeInStep = other.m_FadeInStep;
  m_ReleaseStep = other.m_ReleaseStep;
  m_PhaseStep = other.m_PhaseStep;
  m_TremoloDepth = other.m_TremoloDepth;
  CopyComputer(m_Computer, other.m_Computer);
  m_TremoloOn = other.m_TremoloOn;
  m_OwnValues = other.m_OwnValues;
  m_OwnTremoloRate = other.m_OwnTremoloRate;
  m_OwnTremoloDepth = other.m_OwnTremoloDepth;
  m_OwnSustain = other.m_OwnSustain;
  m_OwnTremoloFadeIn = other.m_OwnTremoloFadeIn;
}

MADSR::State::State() {
  m_Computer.Segments.AllocateUp(kCurveRoom);
  Reset();
}

void MADSR::State::Reset() {
  m_Released = false;
  m_ReleasePending = false;
  m_Finished = false;
  // Read before the gain is cleared below, because the flag depends on where the previous run left
  // the fade.
  m_FadeInUnfinished = m_FadeGain < 0.5;
  // So far below zero that adding ordinary steps does not change it: GetT keeps returning 0 until
  // Start, and Start and Stop recognise an unstarted voice by a position of -1e10 or less.
  m_Position = -1e50;
  m_ReleaseCountdown = 1e50;
  m_ReleaseScale = 1;
  m_TremoloPhase = 0;
  m_FadeGain = 0;
}

// ---- Object ---------------------------------------------------------------------------------

MADSR::MADSR() {
  m_Shared.m_Computer.Segments.AllocateUp(kCurveRoom);
  ResetCustomShapes();
  m_PresetManager.Initialize(*this, "MADSR", nullptr, MStringT<60>());
}

MADSR::~MADSR() {
  // Only a link back to this envelope is cut; the parameters may point to another one by now.
  if (m_Parameters && m_Parameters->m_Envelope == this) m_Parameters->m_Envelope = nullptr;
  delete m_TremoloShape;
}

void MADSR::ResetCustomShapes() {
  m_CustomAttackShape.Clear();
  m_CustomAttackShape.AdvanceChangeStamp();
  m_CustomAttackShape.AddEnvelopePoints(0, 0.5);
  m_CustomAttackShape.Insert(1, new MEnvelopeItem(0.5, 1, 0));
  m_CustomReleaseShape.Clear();
  m_CustomReleaseShape.AdvanceChangeStamp();
  m_CustomReleaseShape.MinX = 0;
  m_CustomReleaseShape.MaxX = 1;
  m_CustomReleaseShape.AddEnvelopePoints(1, 0);
}

MOscillator& MADSR::GetTremoloShape() {
  if (!m_TremoloShape) {
    m_TremoloShape = new MOscillator();
    // A lock set before the oscillator exists is applied here, one set afterwards in SetLock, so
    // the order of the two does not matter.
    if (m_Lock) m_TremoloShape->m_Synchronizer = m_Lock;
  }
  return *m_TremoloShape;
}

void MADSR::SetLock(MSynchronizer* lock) {
  m_Lock = lock;
  if (m_TremoloShape) m_TremoloShape->m_Synchronizer = lock ? lock : &m_TremoloShape->m_RWLock;
}

void MADSR::CopyEditedToProcessing() {
  for (int i = 0; i < kValueCount; ++i) MRelaxedStore(m_Processing.m_Values[i], MRelaxedLoad(m_Edited.m_Values[i]));
}

void MADSR::RandomizeUsingPresets() {
  const uint32_t u = MRandT<MRandBase, unsigned int>::Global.Next();
  // One remainder in three keeps the tremolo: a draw of 9 leaves it, 10 removes it.
  if (u % 3 == 0) return;
  // Cleared in both sets, or the next CopyEditedToProcessing would bring the old depth back.
  MRelaxedStore(m_Processing.m_Values[kTremoloDepth], 0.0);
  MRelaxedStore(m_Edited.m_Values[kTremoloDepth], 0.0);
  m_Shared.m_TremoloOn = false;
}

// ---- Preparation ----------------------------------------------------------------------------

void MADSR::Initialize() {
  MLockerT<1> locker(m_Lock);
  GetTremoloShape();
  const ParameterSet values = Snapshot(m_Processing);
  Initialize(m_Shared, m_Shape, values);
  m_Shared.m_Computer.Initialize(m_Shape, 0, 0);
  // Comes last because it needs the tremolo switch that the build has just set. The tempo passed
  // equals m_Tempo, so it counts as unchanged and SetTempo does not call back into Initialize.
  SetTempo(m_Shared, m_Tempo);
}

// Rounds a length in seconds up to the tempo grid. At tempo 120 a beat is 0.5 s: mode 5 has a grid
// of 0.125, so 0.3 becomes ceil(2.4) * 0.125 = 0.375, while mode 1 gives 0.5. With sync on, zero,
// negative and NaN lengths give 0; a tempo that yields no finite beat leaves the length as it is.
double MADSR::Quantize(double t) const {
  if (m_TimeSync == 0) return t;
  if (!(t > 0)) return 0;
  const double tempo = m_Tempo;
  if (!(tempo > 0) || !std::isfinite(tempo) || !std::isfinite(t)) return t;
  const double beat = 60 / tempo;
  if (!std::isfinite(beat)) return t;
  double grid;
  switch (m_TimeSync) {
    case 1: return QuantizeStraight(t, beat);
    case 2: return QuantizeTriplet(t, beat, beat * 4 / 3);
    case 3: return QuantizeTriplet(t, beat, beat * 2 / 3);
    case 4: return QuantizeTriplet(t, beat, beat / 3);
    case 5: grid = beat / 4; break;
    case 6: grid = beat / 2; break;
    case 7: grid = beat; break;
    default: return t;
  }
  if (!(grid > 0)) return t;
  return std::ceil(t / grid) * grid;
}

void MADSR::Initialize(MSharedState& state, MEnvelope& curve, const ParameterSet& values) {
  MLockerT<1> locker(m_Lock);
  if (m_CustomShape) BuildCustomCurve(state, curve, values);
  else BuildFixedCurve(state, curve, values);
  state.m_TremoloOn = values[kTremoloDepth] > 1e-5;
  const double releaseLength = state.m_ReleaseEnd - state.m_ReleaseStart;
  // The lower limit of one sample avoids a division by zero for an empty release. With 2400
  // samples of release the tremolo gain falls by 1/2400 per sample.
  state.m_ReleaseStep = 1 / std::max(1.0, releaseLength);
  curve.AdvanceChangeStamp();
}

// Lays the stages end to end in samples. With the default values at 48000 Hz and no time sync,
// attack ends at 480, decay at 960, release starts at 3360 and ends at 5760; the points are (0,
// 0), (480, 1), (960, 0.5), one just before 3360 at 0.5, and (5760, 0).
void MADSR::BuildFixedCurve(MSharedState& state, MEnvelope& curve, const ParameterSet& values) {
  const double sr = m_SampleRate;
  const double delayEnd = Quantize(values[kDelay]) * sr;
  const double attackLength = Quantize(values[kAttack]) * sr;
  const double attackEnd = delayEnd + attackLength;
  // A hold that is switched on lasts at least a thousandth of the attack; without one, holdEnd
  // equals attackEnd and no hold point is written.
  const double holdLength = values[kHold] > 1e-10 ? std::max(0.001 * attackLength, Quantize(values[kHold]) * sr) : 0;
  const double holdEnd = attackEnd + holdLength;
  const double decayEnd = std::max(1.0, holdEnd + Quantize(values[kDecay]) * sr);
  // The curve stays flat at the sustain level over this gap, so a step that carries the position
  // past the decay end still reads the sustain level.
  const double releaseStart = decayEnd + Quantize(0.05) * sr;
  const double releaseEnd = releaseStart + Quantize(values[kRelease]) * sr;
  state.m_DelayEnd = delayEnd;
  state.m_AttackEnd = attackEnd;
  state.m_HoldEnd = holdEnd;
  state.m_DecayEnd = decayEnd;
  state.m_ReleaseStart = releaseStart;
  state.m_ReleaseEnd = releaseEnd;

  const double sustain = values[kSustain];
  const double holdLevel = values[kHoldLevel];
  const double smoothing = values[kSmoothing];
  const double attackShape = values[kAttackShape];
  const double decayShape = values[kDecayShape];
  const double releaseShape = values[kReleaseShape];

  // The point objects are overwritten in place, so preparing the same number of points
  // again allocates nothing.
  curve.AdvanceChangeStamp();
  int used = 0;
  auto put = [&](double x, double y, double c, double smoothLeft, double smoothRight) {
    MEnvelopeItem item(x, y, c);
    item.Flags &= static_cast<uint8_t>(~(MEnvelopeItem::LockSides | MEnvelopeItem::Proportional));
    item.SmoothX1 = smoothLeft;
    item.SmoothX2 = smoothRight;
    if (used < curve.GetCount()) curve.Point(used) = item;
    else curve.Add(new MEnvelopeItem(item));
    ++used;
  };
  put(0, 0, -attackShape, 0, 0);
  if (delayEnd > 0) put(delayEnd, 0, -attackShape, smoothing, smoothing);
  put(attackEnd, 1, decayShape, smoothing, smoothing);
  if (attackEnd < holdEnd - 1e-10) put(holdEnd, holdLevel, decayShape, smoothing, smoothing);
  // Left out only when hold level and sustain are both 1, where the line is flat without it.
  if (std::fabs(sustain - 1) >= 1e-10 || std::fabs(holdLevel - 1) >= 1e-10) put(decayEnd, sustain, 0, smoothing, 0);
  // Set just before the release start, so that for a silent sustain the rise to 0.5 at the next
  // point stays out of the sustain part.
  put(releaseStart - 1e-10, sustain, releaseShape, 0, 0);
  // A silent sustain still gives the release a level to scale against.
  if (sustain < 1e-5) put(releaseStart, 0.5, releaseShape, 0, 0);
  put(releaseEnd, 0, 0, 0, 0);
  while (curve.GetCount() > used) curve.Delete(curve.GetCount() - 1, 0, 0);
  curve.MinX = 0;
  curve.MaxX = releaseEnd;
}

void MADSR::BuildCustomCurve(MSharedState& state, MEnvelope& curve, const ParameterSet& values) {
  const double sr = m_SampleRate;
  // The attack value stands for the length of the whole attack shape. Delay, hold and decay have
  // no extent of their own here: the last two end where the attack does, and GetT goes straight
  // from the shape into the sustain.
  const double length = std::max(1.0, Quantize(values[kAttack]) * sr);
  const double releaseStart = length + 0.05 * sr;  // the sustain gap is not quantised here
  const double releaseLength = Quantize(values[kRelease]) * sr;
  const double releaseEnd = releaseStart + releaseLength;
  state.m_DelayEnd = 0;
  state.m_AttackEnd = length;
  state.m_HoldEnd = length;
  state.m_DecayEnd = length;
  state.m_ReleaseStart = releaseStart;
  state.m_ReleaseEnd = releaseEnd;

  m_CustomAttackShape.AdvanceChangeStamp();
  curve = m_CustomAttackShape;
  curve.MultiplyX(length, 1);
  curve.MinX = 0;
  curve.MaxX = releaseEnd;

  m_CustomReleaseShape.AdvanceChangeStamp();
  MEnvelope release(m_CustomReleaseShape);
  release.MultiplyX(releaseLength, 1);
  release.Move(MVector2DT<double>(releaseStart, 0), 0);
  if (curve.GetCount() > 0 && release.GetCount() > 0) {
    // An attack shape ending at 0.5 and a release shape starting at 1 give the factor 0.5, so both
    // meet at 0.5. With either end near zero no scaling is done: it would divide by zero or shrink
    // the release to nothing.
    const double r0 = release.Point(0).y;
    const double a1 = curve.Point(curve.GetCount() - 1).y;
    // The release begins where the attack shape ends.
    if (r0 >= 1e-5 && a1 >= 1e-5) release.MultiplyY(a1 / r0, 1);
  }
  release.NormalizeY(1);
  for (int i = 0; i < release.GetCount(); ++i) curve.Add(new MEnvelopeItem(release.Point(i)));
  curve.RepairFull();
}

void MADSR::SetTempo(MSharedState& state, double tempo) {
  const double old = m_Tempo;
  // A comparison with NaN is false, so the change between a number and NaN needs its own test; NaN
  // after NaN counts as unchanged.
  const bool changed = std::fabs(old - tempo) >= 1e-10 || std::isnan(old) != std::isnan(tempo);
  // Stored before Initialize runs, which reads it for Quantize and passes it back to this method.
  m_Tempo = tempo;
  if (changed && m_TimeSync != 0) Initialize();
  // A post that fails leaves the flag set, so the next call tries again even at the same tempo.
  if (changed || m_TempoPostPending)
    m_TempoPostPending = !MEventGate::Post(m_OnTempoChanged, MOnNotifyParams{nullptr, this, 0});
  // Without tremolo the phase stands still and the depth is 0; the fade-in step of 1 lets Start
  // begin at full gain.
  if (!state.m_TremoloOn) {
    state.m_PhaseStep = 0;
    state.m_TremoloDepth = 0;
    state.m_FadeInStep = 1;
    state.m_ReleaseStep = 1;
    return;
  }
  // A voice with its own modulated values keeps using them; otherwise the current processing
  // values apply.
  const bool own = state.m_OwnValues;
  const double rate = own ? state.m_OwnTremoloRate : MRelaxedLoad(m_Processing.m_Values[kTremoloRate]);
  const double depth = own ? state.m_OwnTremoloDepth : MRelaxedLoad(m_Processing.m_Values[kTremoloDepth]);
  const double sustain = own ? state.m_OwnSustain : MRelaxedLoad(m_Processing.m_Values[kSustain]);
  double fadeIn = own ? state.m_OwnTremoloFadeIn : MRelaxedLoad(m_Processing.m_Values[kTremoloFadeIn]);
  // The phase step is in cycles per sample. A whole note lasts 240 / tempo seconds, so one cycle
  // per whole note at tempo 120 is 0.5 cycles per second; without sync the default rate gives 6 /
  // 48000 = 0.000125 at 48000 Hz.
  const double sr = m_SampleRate;
  // A rate below one sample per second (not set yet) gives no phase step instead of a
  // division by zero.
  if (!(sr >= 1)) state.m_PhaseStep = 0;
  else if (tempo >= 0 && m_TremoloTempoSync != 0)
    state.m_PhaseStep = MTempoSync::GetCyclesPerWholeNote(m_TremoloTempoSync) * tempo / (240 * sr);
  else state.m_PhaseStep = std::pow(10.0, rate) / sr;
  state.m_TremoloDepth = (m_TremoloBySustain ? sustain : 1.0) * depth;
  // A random phase can start the wave away from zero, so the tremolo is faded in over at least
  // 0.02 s, 960 samples at 48000 Hz.
  if (m_TremoloRandomPhase) fadeIn = std::max(fadeIn, 0.02);
  state.m_FadeInStep = 1 / std::max(1.0, fadeIn * sr);
}

// ---- Voices ---------------------------------------------------------------------------------

void MADSR::PrepareVoice(State& state, const MVoiceInfo& voice, bool onlyRelease) {
  static const int kOrder[] = {kDelay,   kAttack,       kAttackShape,  kHold,         kHoldLevel,
                               kDecay,   kDecayShape,   kSustain,      kRelease,      kReleaseShape,
                               kSmoothing, kTremoloDepth, kTremoloFadeIn, kTremoloRate};
  // A release-only refresh needs the other values from an earlier full pass; a voice that still
  // runs on the shared values gets all of them now. Both callers make sure that m_Parameters is
  // set.
  const bool all = !onlyRelease || !state.m_OwnValues;
  for (int index : kOrder) {
    if (!all && index != kRelease && index != kReleaseShape) continue;
    double value = MRelaxedLoad(m_Processing.m_Values[index]);
    m_Parameters->ModulateForVoice(index, value, voice);
    state.m_VoiceValues[index] = value;
  }
  if (all) {
    // From now on SetTempo takes the tremolo values from this state instead of from the processing
    // set.
    state.m_OwnValues = true;
    state.m_OwnSustain = state.m_VoiceValues[kSustain];
    state.m_OwnTremoloDepth = state.m_VoiceValues[kTremoloDepth];
    state.m_OwnTremoloFadeIn = state.m_VoiceValues[kTremoloFadeIn];
    state.m_OwnTremoloRate = state.m_VoiceValues[kTremoloRate];
  }
  MEnvelope curve;
  Initialize(state, curve, state.m_VoiceValues);
  state.m_Computer.Initialize(curve, 0, 1);
}

// Finds where the attack reaches level v. A straight attack is solved directly: from 0 to 480 a
// level of 0.25 lies at 120. Otherwise the range is halved on the assumption that the level rises;
// 20 halvings bring 480 samples below a thousandth of a sample.
double MADSR::FindAttackPosition(State& state, double v) {
  MEnvelopeComputer& curve = state.m_Computer;
  double lo = state.m_DelayEnd;
  double hi = state.m_AttackEnd;
  int halvings = 20;
  if (!m_CustomShape) {
    if (std::fabs(MRelaxedLoad(m_Processing.m_Values[kAttackShape])) < 1e-10) return lo + (hi - lo) * v;
  } else {
    // A custom shape that ends no higher than it begins gives the search no rise to follow, so the
    // voice starts from its beginning.
    if (CurveAt(curve, 0) >= CurveAt(curve, state.m_AttackEnd)) return 0;
    halvings = 40;
  }
  for (int i = 0; i < halvings; ++i) {
    const double mid = (lo + hi) / 2;
    if (CurveAt(curve, mid) >= v) hi = mid;
    else lo = mid;
  }
  return (lo + hi) / 2;
}

void MADSR::Start(State& state, double sampleOffset, const MVoiceInfo* voice) {
  GetTremoloShape();
  const double t = state.m_Position;
  if (voice && m_Parameters) PrepareVoice(state, *voice, false);
  else state.CopyFrom(m_Shared);

  // A fresh, finished or delayed envelope begins at -sampleOffset, and GetT returns 0 until the
  // position reaches 0. A voice restarted before the hold end carries on from its place. Later
  // stages move to the attack position with the same level, so the restart makes no jump; reading
  // that level with a step of 0 needs the release flag and scale, hence the resets come
  // afterwards.
  double position;
  if (state.m_DelayEnd >= 1 || state.m_Finished) position = -sampleOffset;
  else if (t >= state.m_ReleaseEnd || t <= -1e10) position = -sampleOffset;
  else if (t < state.m_HoldEnd) position = std::max(-sampleOffset, t);
  else position = FindAttackPosition(state, GetT<MBoolValue<true>, MBoolValue<true>>(state, 0));

  state.m_FadeInUnfinished = state.m_FadeGain < 0.5;
  state.m_Released = false;
  state.m_ReleasePending = false;
  state.m_Finished = false;
  state.m_ReleaseCountdown = 1e50;
  state.m_ReleaseScale = 1;
  state.m_TremoloPhase = 0;
  state.m_FadeGain = 0;
  state.m_Position = position;
  // The voice description carries no generator of its own: the process-wide one serves.
  if (m_TremoloRandomPhase) state.m_TremoloPhase = RandomUnit();
  else if (state.m_DecayEnd < 1e-5) state.m_TremoloPhase = 0.5;
  // A step above 0.5 means a fade shorter than two samples, which is treated as no fade.
  state.m_FadeGain = state.m_FadeInStep > 0.5 ? 1 : 0;
}

void MADSR::Stop(State& state, double sampleOffset, bool immediate, const MVoiceInfo* voice) {
  if (state.m_Released || state.m_ReleasePending || state.m_Finished) return;
  // A voice that never started or has passed its end has nothing to release and is only marked
  // finished.
  if (state.m_Position >= state.m_ReleaseEnd || state.m_Position <= -1e10) {
    state.m_Finished = true;
    return;
  }
  state.m_ReleasePending = true;
  // Counts the samples until GetT jumps to the release. Unless release is immediate, the rest of
  // the curve up to the decay end plays first: offset 16, position 200 and decay end 960 give 16 +
  // 760 = 776.
  double countdown = sampleOffset;
  if (!(immediate && m_ImmediateRelease)) countdown += std::max(0.0, state.m_DecayEnd - state.m_Position);
  state.m_ReleaseCountdown = countdown;
  if (voice && m_Parameters && m_Parameters->IsReleaseModulated()) PrepareVoice(state, *voice, true);
}

// ---- Read-out -------------------------------------------------------------------------------

double MADSR::CurveAt(MEnvelopeComputer& computer, double x) {
  const int last = computer.Segments.GetCount() - 1;
  if (last < 0) return 0;
  // The search starts from the last segment used, so steady playback rarely moves more than one
  // segment. The clamp covers a cursor left over from a longer list. Segments exclude their end,
  // and the last one also serves positions beyond it.
  int i = computer.Cursor < 0 ? 0 : (computer.Cursor > last ? last : computer.Cursor);
  if (x < computer.LastX) {
    while (i > 0 && x < computer.Segments[i - 1].GetEnd()) --i;
  }
  while (i < last && x >= computer.Segments[i].GetEnd()) ++i;
  computer.Cursor = i;
  computer.LastX = x;
  const MEnvelopeComputer::Item& segment = computer.Segments[i];
  return segment.IsPlaceholder() ? 0 : segment.Get(x);
}

double MADSR::TremoloWave(double phase) const {
  if (!m_TremoloShape) return 0;
  // The index runs from 0 to kSize - 1 and the next entry is read as well, so the table must hold
  // kSize + 1 entries.
  const float* table = m_TremoloShape->m_Table;
  constexpr int kSize = MOscillator::kTableSize;
  const double scaled = kSize * phase;
  const double whole = std::trunc(scaled);
  // The phase grows without bound: the index wraps in 64 bits (and a phase beyond that
  // range reads the start of the table rather than overflowing).
  long long index = std::fabs(whole) < 9e18 ? static_cast<long long>(whole) % kSize : 0;
  if (index < 0) index += kSize;
  const float f = static_cast<float>(scaled - whole);
  const float a = table[index];
  const float b = table[index + 1];
  return a + (b - a) * f;
}

// Returns the level at the current position and then advances by dt samples; a step of 0 only
// reads. The branches are the wait before the start, the released part, and everything before the
// release, where a pending countdown may switch to the released part for the next call.
template <class A, class B>
double MADSR::GetT(State& state, double dt) {
  if (state.m_Position < 0) {
    state.m_Position += dt;
    return 0;
  }
  double level = CurveAt(state.m_Computer, state.m_Position);
  if (state.m_Released) {
    state.m_Position += dt;
    double result = state.m_ReleaseScale * level;
    if (!(state.m_TremoloOn && m_TremoloInReleaseStage)) return result;
    result -= state.m_TremoloDepth * state.m_FadeGain * TremoloWave(state.m_TremoloPhase);
    state.m_TremoloPhase += state.m_PhaseStep * dt;
    // A fade-in cut short by the release still completes; after that the gain sinks to 0 over the
    // release length.
    if (state.m_FadeInUnfinished) {
      state.m_FadeGain += state.m_FadeInStep * dt;
      if (state.m_FadeGain >= 1) {
        state.m_FadeGain = 1;
        state.m_FadeInUnfinished = false;
      }
    } else {
      const double gain = state.m_FadeGain - state.m_ReleaseStep * dt;
      state.m_FadeGain = gain > 0 ? gain : 0;
    }
    return result > 0 ? result : 0;
  }
  bool tremolo;
  // From the decay end on the position stands still, which is what holds the sustain until the
  // release.
  if (state.m_Position >= state.m_DecayEnd) {
    tremolo = state.m_TremoloOn;
  } else {
    const double position = state.m_Position + dt;
    state.m_Position = position < state.m_ReleaseStart ? position : state.m_ReleaseStart;
    tremolo = state.m_TremoloOn && m_TremoloInDecayStage && state.m_Position >= state.m_HoldEnd;
  }
  double tremoloAmount = 0;
  if (tremolo) {
    // Kept apart from the level, because the release scale below may have to leave it out.
    tremoloAmount = state.m_TremoloDepth * state.m_FadeGain * TremoloWave(state.m_TremoloPhase);
    level -= tremoloAmount;
    state.m_TremoloPhase += state.m_PhaseStep * dt;
    const double gain = state.m_FadeGain + state.m_FadeInStep * dt;
    state.m_FadeGain = gain < 1 ? gain : 1;
  }
  if (state.m_ReleasePending) {
    state.m_ReleaseCountdown -= dt;
    // The call that passes zero still returns the old level; the next one reads from the release
    // start.
    if (state.m_ReleaseCountdown < 0) {
      state.m_Released = true;
      state.m_Position = state.m_ReleaseStart;
      const double v = CurveAt(state.m_Computer, state.m_ReleaseStart);
      // Scaling makes the release begin at the level just reached: 0.3 over a curve value of 0.5
      // gives 0.6. When the tremolo goes on in the release its share is added back first, since
      // that branch subtracts it again. A value near zero cannot be divided by.
      if (v <= 0.00001) state.m_ReleaseScale = 1;
      else state.m_ReleaseScale = (m_TremoloInReleaseStage ? level + tremoloAmount : level) / v;
    }
  }
  if (tremolo) return level > 0 ? level : 0;
  return level;
}

// The template body is in this source file, so callers elsewhere link to this instance.
template double MADSR::GetT<MBoolValue<true>, MBoolValue<true>>(MADSR::State&, double);

// ---- Storage ---------------------------------------------------------------------------------

namespace {

// One stored value of the envelope: its key, default and the range its parameter allows.
struct StoredValue {
  const char* key;
  int index;
  double fallback;
  double minimum, maximum;
};

void StoreNumber(MXmlStore& store, const StoredValue& v, MADSR::ParameterSet& edited) {
  const MStringAndHashT<24> key{MStringT<60>(v.key)};
  double& value = edited[v.index];
  if (store.IsSaving()) {
    // Only values that differ from the fallback are written; loading restores the others from the
    // same table entry.
    if (std::fabs(value - v.fallback) >= 1e-10) store.m_Item->SetAttribute(key, MVariant(value));
    return;
  }
  // GetAttribute takes no key: it returns what HasAttribute has just found, so the two calls must
  // stay together.
  double loaded = store.m_Item->HasAttribute(key) ? store.m_Item->GetAttribute().GetDouble() : v.fallback;
  // Stored trees are outside input: a number outside the parameter's range is brought into
  // it, one that is not a number takes the default.
  if (std::isnan(loaded)) loaded = v.fallback;
  // An attack of 12 loads as 10. NaN would pass through max and min unchanged, which is why it is
  // replaced first.
  value = std::min(std::max(loaded, v.minimum), v.maximum);
}

void StoreSwitch(MXmlStore& store, const char* name, bool& value, bool fallback) {
  const MStringAndHashT<24> key{MStringT<60>(name)};
  if (store.IsSaving()) {
    if (value != fallback) store.m_Item->SetAttribute(key, MVariant(static_cast<int8_t>(value ? 1 : 0)));
    return;
  }
  value = store.m_Item->HasAttribute(key) ? store.m_Item->GetAttribute().GetInt8() != 0 : fallback;
}

// A tempo-sync setting stored by its name; "Off" (0) is not written, and a missing, empty or
// unknown name loads 0.
void StoreSyncName(MXmlStore& store, const char* name, int& index, const char* const* names, int count,
                   int (*parse)(const MStringT<60>&)) {
  const MStringAndHashT<24> key{MStringT<60>(name)};
  if (store.IsSaving()) {
    // The range test also guards the access to names.
    if (index > 0 && index < count) store.m_Item->SetAttribute(key, MVariant(MStringT<60>(names[index])));
    return;
  }
  // Set first, so that each early return below loads 0.
  index = 0;
  if (!store.m_Item->HasAttribute(key)) return;
  const MStringT<60> text = store.m_Item->GetAttribute().GetString();
  if (text.IsEmpty()) return;
  index = std::max(parse(text), 0);
}

}  // namespace

void MADSR::Store(MXmlStore& store) {
  const bool saving = store.IsSaving();
  MXmlItem& item = *store.m_Item;
  constexpr double kMaxTime = 10;
  const StoredValue attack{"Attack", kAttack, 0.01, 0, kMaxTime};
  const StoredValue release{"Release", kRelease, 0.05, 0, kMaxTime};
  StoreNumber(store, attack, m_Edited);
  StoreNumber(store, release, m_Edited);
  // Must be handled before the branch below, which depends on the loaded value.
  StoreSwitch(store, "CustomShape", m_CustomShape, false);
  StoreSwitch(store, "ImmediateRelease", m_ImmediateRelease, true);
  if (m_CustomShape) {
    MXmlStore attackShape(store, item.GetSubItem(MStringT<60>("EnvelopeAttack")));
    m_CustomAttackShape.Store(attackShape, 1);
    MXmlStore releaseShape(store, item.GetSubItem(MStringT<60>("EnvelopeRelease")));
    m_CustomReleaseShape.Store(releaseShape, 1);
  } else {
    static const StoredValue fixed[] = {
        {"Delay", kDelay, 0, 0, kMaxTime},         {"Hold", kHold, 0, 0, kMaxTime},
        {"HoldLevel", kHoldLevel, 1, 0, 1},        {"Decay", kDecay, 0.01, 0, kMaxTime},
        {"AttackShape", kAttackShape, 0, -1, 1},   {"DecayShape", kDecayShape, 0, -1, 1},
        {"ReleaseShape", kReleaseShape, 0, -1, 1}, {"Sustain", kSustain, 0.5, 0, 1},
        {"Smoothing", kSmoothing, 0, 0, 1},
    };
    for (const StoredValue& v : fixed) StoreNumber(store, v, m_Edited);
    // A stored fixed envelope carries no custom shapes, so those of the previous state are reset.
    if (!saving) ResetCustomShapes();
  }
  const StoredValue tremolo[] = {
      {"Tremolo", kTremoloDepth, 0, 0, 1},
      {"TremoloRate", kTremoloRate, DefTremoloRate, MinTremoloRate, MaxTremoloRate},
      {"TremoloFadeIn", kTremoloFadeIn, 0, 0, kMaxTime},
  };
  for (const StoredValue& v : tremolo) StoreNumber(store, v, m_Edited);
  StoreSwitch(store, "TremoloInDecayStage", m_TremoloInDecayStage, false);
  StoreSwitch(store, "TremoloInReleaseStage", m_TremoloInReleaseStage, false);
  StoreSwitch(store, "TremoloRandomPhase", m_TremoloRandomPhase, false);
  StoreSwitch(store, "TremoloBySustain", m_TremoloBySustain, false);
  StoreSyncName(store, "TempoSync", m_TremoloTempoSync, MTempoSync::Names, MTempoSync::Count, &MTempoSync::ParseString);
  StoreSyncName(store, "ADSRTempoSync", m_TimeSync, MADSRTempoSync::Names, MADSRTempoSync::Count,
                &MADSRTempoSync::ParseString);
  MOscillator& shape = GetTremoloShape();
  MXmlItem* shapeItem = item.GetSubItem(MStringT<60>("TremoloShape"));
  MXmlStore shapeStore(store, shapeItem);
  shape.Store(shapeStore);
  // An oscillator that stored nothing leaves no empty sub-item behind.
  if (shapeItem->GetAttributeCount() == 0 && shapeItem->GetSubItemCount() == 0) shapeItem->Delete();
  // Needed before Initialize below, which builds from the processing set and not from the edited
  // one.
  CopyEditedToProcessing();
  m_PresetManager.m_State.Store(store);
  if (!saving) {
    RequestPrepare();
    Initialize();
  }
}
