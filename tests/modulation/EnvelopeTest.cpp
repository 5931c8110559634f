// The envelope: its prepared segments and curve, tempo-locked times, the tremolo steps,
// starting and stopping voices, the preset randomiser, and its parameter extension.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "kernel/MRand.h"
#include "modulation/MADSR.h"
#include "modulation/MOscillator.h"
#include "params/MParameterExtADSR.h"
#include "plugin/MAudioPlugin.h"
#include "support/ScriptedModulation.h"

namespace {

using Value = MADSR::Value;

// Advances one voice by n samples and returns the level it had before the move, which is why the
// step after a release begins can still return the held level. Passing 0 reads the level without
// moving the voice.
double Step(MADSR& envelope, MADSR::State& state, double n) {
  return envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, n);
}

// An envelope at 48 kHz whose processing values are set before the preparation.
struct Envelope {
  // The sample rate, time sync, tempo and values must all be set before Initialize, which derives
  // the segments and the curve from them. A test that changes a member later calls Initialize
  // again to see its effect.
  explicit Envelope(std::initializer_list<std::pair<Value, double>> values = {}, int timeSync = 0,
                    double tempo = 120) {
    adsr.m_SampleRate = 48000;
    adsr.m_TimeSync = timeSync;
    adsr.m_Tempo = tempo;
    // Only the processing copy is written, so the edited copy keeps its defaults. Tests that
    // compare both copies set the edited one themselves.
    for (const auto& [index, value] : values) adsr.m_Processing[index] = value;
    adsr.Initialize();
  }
  // The shared curve's points as (x, y).
  std::vector<std::pair<double, double>> Points() {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < adsr.m_Shape.GetCount(); ++i) points.emplace_back(adsr.m_Shape.Point(i).x, adsr.m_Shape.Point(i).y);
    return points;
  }
  // Starts a fresh voice now and runs it n samples at a time until its position is at least
  // target (or frozen below it).
  void RunTo(double target, double n = 16) {
    // Steps a voice that the caller has already started. It stops at the first position at or past
    // target, so it may overshoot: from -10 in steps of 16, a target of 100 is left at 102. The
    // count of 100000 bounds the loop.
    for (int i = 0; i < 100000 && state.m_Position < target && !state.m_Released; ++i) {
      const double before = state.m_Position;
      Step(adsr, state, n);
      // The sustain holds the position still, so a target beyond it would never be reached.
      // RunTo(2000) on the default envelope therefore ends at 960.
      if (state.m_Position == before) break;
    }
  }
  MADSR adsr;
  MADSR::State state;
};

// Counts how often an event runs its handler, which lets a test tell a deferred event from one
// that ran and several posts from a single delivery.
class Counter : public MEventTarget {
 public:
  void OnEvent(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

// ---- Segments and curve -------------------------------------------------------------------

TEST(EnvelopeCurve, DefaultsGiveTheDocumentedPositionsAndPoints) {
  // The default times are 0.01 s attack, 0.01 s decay, a 0.05 s sustain gap and 0.05 s release. At
  // 48 kHz that is 480 + 480 + 2400 + 2400 samples, so the last position is 5760.
  Envelope e;
  const MADSR::MSharedState& s = e.adsr.m_Shared;
  EXPECT_DOUBLE_EQ(s.m_DelayEnd, 0);
  EXPECT_DOUBLE_EQ(s.m_AttackEnd, 480);
  EXPECT_DOUBLE_EQ(s.m_HoldEnd, 480);
  EXPECT_DOUBLE_EQ(s.m_DecayEnd, 960);
  EXPECT_DOUBLE_EQ(s.m_ReleaseStart, 3360);
  EXPECT_DOUBLE_EQ(s.m_ReleaseEnd, 5760);
  // The points are compared exactly, so the sustain's end must be written as the same expression,
  // 1e-10 of a sample before the release start.
  const std::vector<std::pair<double, double>> expected = {
      {0, 0}, {480, 1}, {960, 0.5}, {3360 - 1e-10, 0.5}, {5760, 0}};
  EXPECT_EQ(e.Points(), expected);
  EXPECT_DOUBLE_EQ(e.adsr.m_Shape.MaxX, 5760);
  // The compiled curve: halfway up the attack, halfway down the decay, the sustain, the release.
  EXPECT_NEAR(MADSR::CurveAt(e.adsr.m_Shared.m_Computer, 240), 0.5, 1e-12);
  // Sample 720 is midway between 480 and 960, where the level falls from 1 to 0.5, hence 0.75.
  // Likewise 4560 is midway through the release from 0.5 to 0.
  EXPECT_NEAR(MADSR::CurveAt(e.adsr.m_Shared.m_Computer, 720), 0.75, 1e-12);
  EXPECT_NEAR(MADSR::CurveAt(e.adsr.m_Shared.m_Computer, 2000), 0.5, 1e-12);
  EXPECT_NEAR(MADSR::CurveAt(e.adsr.m_Shared.m_Computer, 4560), 0.25, 1e-12);
  // 300 / 480 = 0.625. The read comes after one at 4560, so it fails if the curve's cursor can
  // only move forward.
  EXPECT_NEAR(MADSR::CurveAt(e.adsr.m_Shared.m_Computer, 300), 0.625, 1e-12) << "the cursor walks back";
}

// Points that would add nothing are left out, and one is added where the release would otherwise
// have no height to scale. Positions and levels are checked on the curve itself, then through a
// playing voice.
TEST(EnvelopeCurve, SustainAndHoldDecideTheOptionalPoints) {
  {
    Envelope e({{Value::kSustain, 1}});
    const std::vector<std::pair<double, double>> expected = {{0, 0}, {480, 1}, {3360 - 1e-10, 1}, {5760, 0}};
    EXPECT_EQ(e.Points(), expected) << "no point at the decay end";
  }
  {
    // With a sustain of 0 a release drawn from the sustain level would be flat at 0. The extra
    // point of 0.5 at 3360 gives it a nonzero height, so a voice released during the decay can
    // scale it to its own level.
    Envelope e({{Value::kSustain, 0}});
    const std::vector<std::pair<double, double>> expected = {
        {0, 0}, {480, 1}, {960, 0}, {3360 - 1e-10, 0}, {3360, 0.5}, {5760, 0}};
    EXPECT_EQ(e.Points(), expected);
    // Released while still decaying: the release starts from the level reached, scaled
    // against the 0.5 of the extra point.
    e.adsr.Start(e.state, 0, nullptr);
    // Sample 720 is halfway down the decay, well before the sustain level of 0 is reached, so the
    // voice still has a level to release from.
    e.RunTo(720);
    e.adsr.Stop(e.state, 0, true, nullptr);
    // Stop only schedules the release; this step carries it out and returns the level from just
    // before. The next step then reads the first level of the release, which must be the same.
    const double held = Step(e.adsr, e.state, 16);
    EXPECT_TRUE(e.state.m_Released);
    EXPECT_NEAR(e.state.m_ReleaseScale, held / 0.5, 1e-12);
    EXPECT_NEAR(Step(e.adsr, e.state, 16), held, 1e-12) << "the release begins at the held level";
  }
  {
    // A hold of 1e-5 s is 0.48 samples, which is raised to the 0.001 s minimum of 48 samples. The
    // attack ends at 48000, so the hold point lies at 48048 with the hold level instead of the
    // peak.
    Envelope e({{Value::kAttack, 1}, {Value::kHold, 1e-5}, {Value::kHoldLevel, 0.8}});
    EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_HoldEnd - e.adsr.m_Shared.m_AttackEnd, 48) << "max(0.001 x 48000, 0.48)";
    EXPECT_EQ(e.Points()[2], std::make_pair(48048.0, 0.8));
  }
  {
    // Attack and decay times of 0 take no samples here, so the decay ends where the delay does, at
    // 0.01 x 48000 = 480.
    Envelope e({{Value::kDelay, 0.01}, {Value::kAttack, 0}, {Value::kDecay, 0}});
    EXPECT_EQ(e.Points()[1], std::make_pair(480.0, 0.0)) << "the delay point";
    EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_DecayEnd, 480);
  }
}

// The release step is the fraction of the release covered by one sample: 0.1 s is 4800 samples,
// hence 1 / 4800. A length of 0 has no such quotient and gives 1, the whole release in one sample.
TEST(EnvelopeCurve, ReleaseOfZeroAndTheReleaseStep) {
  // This overload takes the values and writes the segments and curve into objects the caller
  // passes, so the envelope's own shared state plays no part in the checks.
  MADSR adsr;
  adsr.m_SampleRate = 48000;
  MADSR::MSharedState state;
  MEnvelope curve;
  MADSR::ParameterSet values;
  values[Value::kRelease] = 0;
  adsr.Initialize(state, curve, values);
  EXPECT_DOUBLE_EQ(state.m_ReleaseEnd, state.m_ReleaseStart);
  EXPECT_DOUBLE_EQ(state.m_ReleaseStep, 1);
  values[Value::kRelease] = 0.1;
  adsr.Initialize(state, curve, values);
  EXPECT_DOUBLE_EQ(state.m_ReleaseStep, 1.0 / 4800);
  EXPECT_FALSE(state.m_TremoloOn);
  // Just above the depth at which the tremolo counts as on; a depth of 1e-5 still counts as off in
  // the test of depth and fade-in.
  values[Value::kTremoloDepth] = 2e-5;
  adsr.Initialize(state, curve, values);
  EXPECT_TRUE(state.m_TremoloOn);
}

TEST(EnvelopeCurve, CustomShapeLengthAndUnquantisedGap) {
  {
    // A custom shape has no separate decay: the drawn curve takes the attack's length and the
    // sustain gap follows directly. The default decay of 480 samples is therefore missing from the
    // expected sums.
    Envelope e({{Value::kAttack, 0}, {Value::kRelease, 0.1}});
    e.adsr.m_CustomShape = true;
    e.adsr.Initialize();
    const MADSR::MSharedState& s = e.adsr.m_Shared;
    // Unlike the plain envelope, whose attack may be empty, the drawn curve is given one sample,
    // so there is a length to stretch it over.
    EXPECT_DOUBLE_EQ(s.m_AttackEnd, 1) << "at least one sample";
    EXPECT_DOUBLE_EQ(s.m_ReleaseStart, 1 + 2400);
    EXPECT_DOUBLE_EQ(s.m_ReleaseEnd, 1 + 2400 + 4800);
  }
  {
    // "1/4" at 120 bpm: the attack becomes 0.5 s, the 0.05 s gap stays 2400 samples.
    Envelope e({{Value::kAttack, 0.01}, {Value::kRelease, 0.1}}, 7);
    e.adsr.m_CustomShape = true;
    e.adsr.Initialize();
    const MADSR::MSharedState& s = e.adsr.m_Shared;
    EXPECT_DOUBLE_EQ(s.m_DelayEnd, 0);
    EXPECT_DOUBLE_EQ(s.m_DecayEnd, 24000);
    // The gap is quantised when no custom shape is used, where the same 0.05 s becomes 0.5 s. With
    // one it keeps its 2400 samples, while attack and release both grow to 24000.
    EXPECT_DOUBLE_EQ(s.m_ReleaseStart, 24000 + 2400);
    EXPECT_DOUBLE_EQ(s.m_ReleaseEnd, 24000 + 2400 + 24000);
    // The drawn attack (0, 0), (0.5, 1), (1, 0.5) stretched over it, then the release from
    // the attack's last level down to 0.
    MEnvelopeComputer& c = e.adsr.m_Shared.m_Computer;
    // Half of 24000 is the drawn peak at x = 0.5. The later reads cover the attack's end, the end
    // of the gap at the same level, and the release's end at 50400.
    EXPECT_NEAR(MADSR::CurveAt(c, 12000), 1, 1e-9);
    EXPECT_NEAR(MADSR::CurveAt(c, 24000), 0.5, 1e-9);
    EXPECT_NEAR(MADSR::CurveAt(c, 26400), 0.5, 1e-9);
    EXPECT_NEAR(MADSR::CurveAt(c, 50400), 0, 1e-9);
  }
}

// ---- Tempo ---------------------------------------------------------------------------------

TEST(EnvelopeTempo, SegmentLengthsLockToTheTempo) {
  struct Case {
    int sync;
    double seconds, expected;
  };
  // Quantising lengthens a time to the next allowed step or keeps it; no case shortens one. Sync 1
  // halves or doubles the 0.5 s beat, so 0.3 gives 0.5 and 0.01 gives 0.5 / 32 = 0.015625. Sync 7
  // takes multiples of the beat, so 0.01 gives 0.5 and 0.75 gives 1.
  const Case cases[] = {
      {0, 0.3, 0.3},           {1, 0.3, 0.5},          {1, 0.01, 0.015625},  {1, 0, 0},
      {2, 0.5, 2.0 / 3},       {2, 0.2, 1.0 / 3},      {2, 1, 1},            {3, 0.05, 1.0 / 12},
      {4, 0.1, 1.0 / 6},       {5, 0.2, 0.25},         {6, 0.3, 0.5},        {7, 0.01, 0.5},
      {7, 0.75, 1},            {5, 0.25, 0.25},
  };
  for (const Case& c : cases) {
    // No tempo is set, so the expected seconds rest on the envelope's default of 120 bpm, a beat
    // of 0.5 s.
    MADSR adsr;
    adsr.m_TimeSync = c.sync;
    EXPECT_NEAR(adsr.Quantize(c.seconds), c.expected, 1e-12) << c.sync << " " << c.seconds;
  }
  // A time of 0 must stay 0 under each sync mode. Rounding it up to the smallest step would give
  // every synced envelope a delay the user never asked for.
  for (int sync = 0; sync < MADSRTempoSync::Count; ++sync) {
    Envelope e({{Value::kDelay, 0}}, sync);
    EXPECT_EQ(e.adsr.m_Shared.m_DelayEnd, 0) << MADSRTempoSync::Names[sync];
  }
  // Without a custom shape the sustain gap is quantised like the other segments: 0.05 s goes up to
  // one beat of 0.5 s, 24000 samples.
  Envelope quarter({}, 7);
  EXPECT_DOUBLE_EQ(quarter.adsr.m_Shared.m_ReleaseStart - quarter.adsr.m_Shared.m_DecayEnd, 24000)
      << "the sustain gap becomes 0.5 s";
}

TEST(EnvelopeTempo, OddTempiAndTimesNeitherHangNorGiveNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int sync = 1; sync < MADSRTempoSync::Count; ++sync) {
    for (double tempo : {0.0, -120.0, nan, inf, 1e-320, 1e300}) {
      MADSR adsr;
      adsr.m_TimeSync = sync;
      adsr.m_Tempo = tempo;
      const double q = adsr.Quantize(0.3);
      // The beat length decides the branch, not the tempo alone. For 1e-320 the quotient 60 /
      // tempo overflows to infinity, so the time stays unquantised, while an infinite tempo gives
      // a beat of 0, which is finite, and must still produce a finite time.
      if (tempo > 0 && std::isfinite(60 / tempo)) EXPECT_TRUE(std::isfinite(q)) << sync << " " << tempo;
      else EXPECT_EQ(q, 0.3) << "unquantised: " << sync << " " << tempo;
      // Negative and NaN times become 0 whatever the tempo, including the tempi that leave a valid
      // time unquantised.
      EXPECT_EQ(adsr.Quantize(-1), 0) << sync;
      EXPECT_EQ(adsr.Quantize(nan), 0) << sync;
    }
    MADSR adsr;
    adsr.m_TimeSync = sync;
    // A tiny but positive time must not collapse to 0, since 0 means that the segment is absent.
    // An infinite time comes back unchanged.
    EXPECT_GT(adsr.Quantize(1e-300), 0);
    EXPECT_EQ(adsr.Quantize(inf), inf);
  }
  // The audio thread's tempo update with time sync on re-prepares: a zero tempo is safe.
  Envelope e({}, 1);
  // Under sync 1 the attack was prepared as 0.015625 s, or 750 samples. With no usable tempo it
  // falls back to the plain 0.01 s, which is 480 samples.
  e.adsr.SetTempo(e.adsr.m_Shared, 0);
  EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_AttackEnd, 480);
}

// An unprepared attack value serves as the probe: m_AttackEnd moves from 750 to 24000 only if a
// preparation really ran. The event count separately shows whether the change was announced.
TEST(EnvelopeTempo, OnlyARealTempoChangeReprepares) {
  Envelope e({}, 1);
  Counter counter;
  e.adsr.m_OnTempoChanged.Add(&counter, &Counter::OnEvent);
  EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_AttackEnd, 0.015625 * 48000);
  e.adsr.m_Processing[Value::kAttack] = 0.3;  // not prepared yet
  // The difference of 5e-11 bpm lies within the tolerance for an unchanged tempo. Without one,
  // rounding noise in the host's tempo could cause a preparation in every block.
  e.adsr.SetTempo(e.adsr.m_Shared, 120 + 5e-11);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_AttackEnd, 0.015625 * 48000) << "no re-preparation";
  EXPECT_EQ(counter.m_Count, 0);
  // Two real changes before the queue runs post only one event. The tempo ends at 120 again, where
  // the attack of 0.3 s is quantised to 0.5 s.
  e.adsr.SetTempo(e.adsr.m_Shared, 60);
  e.adsr.SetTempo(e.adsr.m_Shared, 120);
  EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_AttackEnd, 0.5 * 48000) << "re-prepared with the new attack";
  EXPECT_EQ(counter.m_Count, 0) << "deferred";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.m_Count, 1) << "posted once until it ran";

  Envelope off;
  off.adsr.m_OnTempoChanged.Add(&counter, &Counter::OnEvent);
  off.adsr.m_Processing[Value::kAttack] = 0.3;
  // A tempo change is announced even with time sync off, although the segments don't depend on it.
  // That is why the shared counter goes from 1 to 2 while the attack stays at 480.
  off.adsr.SetTempo(off.adsr.m_Shared, 90);
  EXPECT_DOUBLE_EQ(off.adsr.m_Shared.m_AttackEnd, 480) << "time sync off: no re-preparation";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.m_Count, 2);
}

// ---- Tremolo -------------------------------------------------------------------------------

TEST(EnvelopeTremolo, PhaseStepFromRateOrTempo) {
  // The phase step is in cycles per sample, so each expected value is a rate in Hz divided by
  // 48000. At 120 bpm a quarter note lasts 0.5 s, which is 2 Hz, and its triplet is 1.5 times as
  // fast.
  struct Case {
    int sync;
    double tempo, expected;
  };
  const Case cases[] = {
      {0, 120, 6.0 / 48000},     // the default rate, 6 Hz
      {15, 120, 2.0 / 48000},    // "1/4"
      {16, 120, 6.25e-5},        // "1/4 T": 3 Hz
      {16, -1, 6.0 / 48000},     // no host tempo: the free rate
      {1, 120, 1.0 / 64 / 48000},  // "32": one cycle per 32 whole notes, 0.5 whole notes per second
  };
  for (const Case& c : cases) {
    Envelope e({{Value::kTremoloDepth, 0.5}});
    e.adsr.m_TremoloTempoSync = c.sync;
    // The tremolo sync is set after the constructor's preparation, and four cases repeat the
    // constructor's tempo. They hold only because SetTempo works out the phase step even when the
    // tempo is unchanged and time sync is off.
    e.adsr.SetTempo(e.adsr.m_Shared, c.tempo);
    EXPECT_NEAR(e.adsr.m_Shared.m_PhaseStep, c.expected, 1e-15) << c.sync << " " << c.tempo;
  }
  // Ties the bare numbers in the cases to their names. Parsing ignores case and returns -1 for a
  // name that isn't in the list.
  EXPECT_STREQ(MTempoSync::Names[16], "1/4 T");
  EXPECT_EQ(MTempoSync::ParseString("1/4 t"), 16);
  EXPECT_EQ(MTempoSync::ParseString("1/5"), -1);
  EXPECT_EQ(MADSRTempoSync::ParseString("straight"), 1);

  // A sample rate not yet set gives no phase step instead of a division by zero.
  MADSR unset;
  unset.m_Processing[Value::kTremoloDepth] = 0.5;
  unset.Initialize();
  EXPECT_EQ(unset.m_Shared.m_PhaseStep, 0);
  // A step of 1 takes the gain from 0 to full in a single sample, the neutral value when no
  // fade-in length can be worked out.
  EXPECT_EQ(unset.m_Shared.m_FadeInStep, 1);
}

TEST(EnvelopeTremolo, DepthAndFadeIn) {
  {
    // A depth of 1e-5 counts as no tremolo at all: the stored depth becomes exactly 0 instead of
    // keeping the tiny value.
    Envelope e({{Value::kTremoloDepth, 1e-5}, {Value::kRelease, 1}});
    const MADSR::MSharedState& s = e.adsr.m_Shared;
    EXPECT_FALSE(s.m_TremoloOn);
    EXPECT_EQ(s.m_FadeInStep, 1);
    EXPECT_EQ(s.m_ReleaseStep, 1);
    EXPECT_EQ(s.m_TremoloDepth, 0);
  }
  {
    // The fade-in of 0.1 s is 4800 samples, so the gain rises by 1 / 4800 per sample. With depth
    // scaled by sustain, 0.4 x 0.5 leaves 0.2.
    Envelope e({{Value::kTremoloDepth, 0.4}, {Value::kSustain, 0.5}, {Value::kTremoloFadeIn, 0.1}});
    EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_TremoloDepth, 0.4);
    EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_FadeInStep, 1.0 / 4800);
    e.adsr.m_TremoloBySustain = true;
    e.adsr.Initialize();
    EXPECT_DOUBLE_EQ(e.adsr.m_Shared.m_TremoloDepth, 0.2);
  }
  {
    // Random phase: a fade-in of 0 still fades in over 0.02 s.
    Envelope e({{Value::kTremoloDepth, 0.5}});
    e.adsr.m_TremoloRandomPhase = true;
    e.adsr.Initialize();
    // A random phase can begin anywhere in the wave, so entering at full depth could make the
    // level jump. The gain therefore starts at 0, and the phase is checked only for its range of 0
    // up to but not including 1.
    e.adsr.Start(e.state, 0, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_FadeGain, 0);
    EXPECT_GE(e.state.m_TremoloPhase, 0);
    EXPECT_LT(e.state.m_TremoloPhase, 1);
    e.RunTo(960);
    // 60 steps of 16 samples cover 0.02 s x 48000 = 960 samples, a complete fade-in within the
    // sustain alone, so the gain must have reached exactly 1.
    for (int i = 0; i < 60; ++i) Step(e.adsr, e.state, 16);  // 960 samples of sustain
    EXPECT_DOUBLE_EQ(e.state.m_FadeGain, 1);
  }
  {
    Envelope e({{Value::kTremoloDepth, 0.5}});
    e.adsr.Start(e.state, 0, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_FadeGain, 1) << "no fade-in without random phase";
    EXPECT_EQ(e.state.m_TremoloPhase, 0);
  }
}

TEST(EnvelopeTremolo, SubtractedInSustainFromAnyPhase) {
  Envelope e({{Value::kTremoloDepth, 0.25}});
  e.adsr.Start(e.state, 0, nullptr);
  e.RunTo(960);
  // At 1e12 a double still holds 0.25 exactly, so dropping the whole cycles must leave exactly the
  // phase 0.25. That is why the two wave reads can be compared for equality.
  e.state.m_TremoloPhase = 1e12 + 0.25;  // the phase grows without bound
  const double wave = e.adsr.TremoloWave(0.25);
  EXPECT_NEAR(std::fabs(wave), 1, 1e-3) << "a sine at a quarter period";
  EXPECT_DOUBLE_EQ(e.adsr.TremoloWave(1e12 + 0.25), wave);
  // The wave is subtracted from the sustain level and the result is held at 0 or above. A wave of
  // 1 gives about 0.5 - 0.25 = 0.25; the expression also holds for -1, since the wave's sign isn't
  // assumed.
  EXPECT_DOUBLE_EQ(Step(e.adsr, e.state, 64), std::max(0.0, 0.5 - 0.25 * wave));
  EXPECT_DOUBLE_EQ(e.state.m_Position, 960) << "the sustain holds its position";
  // Far beyond the 64-bit index range the read stays defined.
  EXPECT_TRUE(std::isfinite(e.adsr.TremoloWave(3e15)));
  // The magnitude of 3e20 alone exceeds the 64-bit limit of about 9.2e18. Converting such a double
  // straight to an integer is undefined in C++, so the phase has to be brought into range first.
  EXPECT_TRUE(std::isfinite(e.adsr.TremoloWave(-3e20)));
}

// ---- Start and Stop ------------------------------------------------------------------------

TEST(EnvelopeStart, RetriggerRules) {
  {
    // In the sustain with a straight attack: the middle of the attack (sustain 0.5).
    Envelope e;
    e.adsr.Start(e.state, 0, nullptr);
    e.RunTo(2000);
    EXPECT_DOUBLE_EQ(e.state.m_Position, 960);
    // The sustain's 0.5 is reached halfway up the 480 samples of the attack, so the voice goes
    // back to 240 and continues from its level. The offset of 32 doesn't show, because a start at
    // -32 would lie earlier than 240.
    e.adsr.Start(e.state, 32, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_Position, 240);
  }
  {
    // A curved attack: the bisection finds the level.
    Envelope e({{Value::kAttackShape, 0.6}});
    e.adsr.Start(e.state, 0, nullptr);
    e.RunTo(2000);
    e.adsr.Start(e.state, 0, nullptr);
    EXPECT_GT(e.state.m_Position, 0);
    EXPECT_LT(e.state.m_Position, 480);
    // A curved attack has no simple ratio between level and position, so the position is found by
    // search. The check reads the level back with a tolerance instead of fixing a position.
    EXPECT_NEAR(MADSR::CurveAt(e.state.m_Computer, e.state.m_Position), 0.5, 1e-5);
  }
  {
    // The drawn attack rises to 1 and falls back to 0.5: the search finds the rising side.
    Envelope e({{Value::kAttack, 0.1}});
    e.adsr.m_CustomShape = true;
    e.adsr.Initialize();
    e.adsr.Start(e.state, 0, nullptr);
    e.RunTo(6000);
    EXPECT_DOUBLE_EQ(e.state.m_Position, 4800);
    e.adsr.Start(e.state, 0, nullptr);
    // The drawn attack passes 0.5 twice: at a quarter of its 4800 samples on the way up, and at
    // its end. Choosing 1200 makes the voice rise again, while 4800 would leave it where it was.
    EXPECT_NEAR(e.state.m_Position, 1200, 1e-6);
  }
  {
    // With a delay every start restarts after its offset.
    Envelope e({{Value::kDelay, 0.001}});
    e.adsr.Start(e.state, 0, nullptr);
    e.RunTo(200);
    e.adsr.Start(e.state, 32, nullptr);
    // A negative position counts the samples left before the envelope begins, so -32 starts it 32
    // samples from now. The level already reached isn't carried over when there is a delay.
    EXPECT_DOUBLE_EQ(e.state.m_Position, -32);
  }
  {
    // In the attack the position stays, unless the start after the offset lies later.
    Envelope e;
    e.adsr.Start(e.state, 50, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_Position, -50) << "never started: after the offset";
    e.adsr.Start(e.state, 10, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_Position, -10);
    e.RunTo(100);
    e.adsr.Start(e.state, 20, nullptr);
    // Steps of 16 from -10 first pass 100 at 102. A restart would put the voice at -20, which is
    // earlier, so the position it has already reached is kept.
    EXPECT_DOUBLE_EQ(e.state.m_Position, 102);
  }
  {
    // A start cancels a pending release, and restarts a finished voice.
    Envelope e;
    e.adsr.Start(e.state, 0, nullptr);
    e.RunTo(500);
    e.adsr.Stop(e.state, 100, true, nullptr);
    EXPECT_TRUE(e.state.m_ReleasePending);
    e.adsr.Start(e.state, 0, nullptr);
    EXPECT_FALSE(e.state.m_ReleasePending);
    // 1e50 stands for no scheduled release; it is too large for any block to count down.
    EXPECT_EQ(e.state.m_ReleaseCountdown, 1e50);
    e.state.m_Finished = true;
    e.adsr.Start(e.state, 8, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_Position, -8);
    EXPECT_FALSE(e.state.m_Finished);
  }
}

TEST(EnvelopeStart, RetriggerInTheReleaseReattacksFromTheCurrentLevel) {
  Envelope e;
  e.adsr.Start(e.state, 0, nullptr);
  e.RunTo(960);
  e.adsr.Stop(e.state, 0, true, nullptr);
  Step(e.adsr, e.state, 16);
  // The step before this loop only enters the release. These 75 steps of 16 then cover 1200 of its
  // 2400 samples, so the level has dropped halfway from 0.5 to 0.
  for (int i = 0; i < 75; ++i) Step(e.adsr, e.state, 16);  // 1200 samples into the release
  const double level = Step(e.adsr, e.state, 0);
  EXPECT_NEAR(level, 0.25, 1e-3);
  e.adsr.Start(e.state, 0, nullptr);
  // The attack is straight, so level / 1 of its 480 samples gives the position with the same
  // level: about 0.25 x 480 = 120. Starting from 0 instead would make an audible jump.
  EXPECT_NEAR(e.state.m_Position, 480 * level, 1e-9);
  EXPECT_FALSE(e.state.m_Released);
  EXPECT_NEAR(Step(e.adsr, e.state, 16), level, 1e-9) << "no jump";
}

TEST(EnvelopeStop, CountdownAndFinishedVoices) {
  {
    Envelope e;
    e.adsr.m_ImmediateRelease = false;
    e.adsr.Start(e.state, 0, nullptr);
    e.RunTo(100);
    const double position = e.state.m_Position;
    e.adsr.Stop(e.state, 16, true, nullptr);
    // RunTo(100) leaves the voice at 112, so the countdown is 16 + 960 - 112 = 864 samples. The
    // stop's own offset is added to what remains up to the decay's end.
    EXPECT_DOUBLE_EQ(e.state.m_ReleaseCountdown, 16 + 960 - position) << "the decay plays to its end first";
    e.adsr.Stop(e.state, 0, true, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_ReleaseCountdown, 16 + 960 - position) << "the first stop stands";
  }
  {
    Envelope e;
    e.adsr.Start(e.state, 0, nullptr);
    e.RunTo(100);
    e.adsr.Stop(e.state, 16, true, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_ReleaseCountdown, 16) << "immediate release";
  }
  {
    Envelope e;
    // A voice that never started has nothing to release, so the stop finishes it at once. Position
    // and countdown keep their idle values of -1e50 and 1e50.
    e.adsr.Stop(e.state, 16, true, nullptr);
    EXPECT_TRUE(e.state.m_Finished) << "never started";
    EXPECT_FALSE(e.state.m_ReleasePending);
    EXPECT_EQ(e.state.m_Position, -1e50);
    EXPECT_EQ(e.state.m_ReleaseCountdown, 1e50);
  }
  {
    Envelope e;
    e.adsr.Start(e.state, 0, nullptr);
    e.RunTo(960);
    e.adsr.Stop(e.state, 0, true, nullptr);
    // 200 steps of 16 are 3200 samples, more than the 2400 of the release, so the position runs
    // past the curve's end at 5760.
    for (int i = 0; i < 200; ++i) Step(e.adsr, e.state, 16);
    EXPECT_GE(e.state.m_Position, 5760);
    EXPECT_EQ(Step(e.adsr, e.state, 16), 0) << "the curve's last level after the end";
    e.state.m_Released = false;  // as an owner that resets the flags but not the position
    e.state.m_ReleasePending = false;
    const double position = e.state.m_Position;
    // With the flags cleared, only the position shows that the curve has run out. Stop has to go
    // by it and finish the voice; scheduling another release would leave it waiting with nothing
    // left to play.
    e.adsr.Stop(e.state, 0, true, nullptr);
    EXPECT_TRUE(e.state.m_Finished) << "run out";
    EXPECT_FALSE(e.state.m_ReleasePending);
    EXPECT_EQ(e.state.m_Position, position);
    e.adsr.Start(e.state, 4, nullptr);
    EXPECT_DOUBLE_EQ(e.state.m_Position, -4);
  }
}

// ---- Randomiser ----------------------------------------------------------------------------

TEST(EnvelopeRandomize, TwoOfThreeDrawsRemoveTheTremolo) {
  // The generator is global and shared with other tests, so its state is saved here and put back
  // at the end. Otherwise their random sequences would depend on whether this test ran.
  auto& generator = MRandT<MRandBase, unsigned int>::Global;
  const uint64_t saved = generator.m_State;
  for (bool divisible : {true, false}) {
    // Searches upwards from 1 for a seed whose first draw is, or isn't, divisible by 3. Seeding
    // the global generator with it makes the outcome certain, so neither branch is left to chance.
    uint64_t seed = 1;
    for (;; ++seed) {
      MRandT<MRandBase, unsigned int> probe(seed);
      if ((probe.Next() % 3 == 0) == divisible) break;
    }
    Envelope e({{Value::kTremoloDepth, 0.5}});
    e.adsr.m_Edited[Value::kTremoloDepth] = 0.5;
    generator.Seed(seed);
    // The depth survives only a draw divisible by 3. Both copies must agree, and the shared state
    // must have been prepared again, or m_TremoloOn would still show the old depth.
    e.adsr.RandomizeUsingPresets();
    EXPECT_EQ(e.adsr.m_Processing[Value::kTremoloDepth], divisible ? 0.5 : 0);
    EXPECT_EQ(e.adsr.m_Edited[Value::kTremoloDepth], divisible ? 0.5 : 0);
    EXPECT_EQ(e.adsr.m_Shared.m_TremoloOn, divisible);
  }
  generator.m_State = saved;
}

// ---- Parameters ----------------------------------------------------------------------------

class Plugin : public MAudioPlugin {
 public:
  Plugin() : MAudioPlugin(MPluginCreateParams{nullptr, "EnvelopePlugin", ""}) {}
};

// Lists the names in registration order, so a test checks the order as well as the set. Each
// character is narrowed to char, which is enough for the plain ASCII names expected here.
std::vector<std::string> Published(MAudioPluginBase& plugin) {
  std::vector<std::string> names;
  for (int i = 0; i < plugin.GetRegistryCount(); ++i) {
    MStringT<60> name = plugin.GetAutomaton(i)->m_Parameter->GetParameterName(0);
    std::string text;
    for (int k = 0; k < name.GetLength(); ++k) text += static_cast<char>(static_cast<int>(name[k]));
    names.push_back(text);
  }
  return names;
}

TEST(EnvelopeParameters, PublishedSets) {
  const std::vector<std::string> fourteen = {
      "Delay",        "Attack",      "Hold",          "Decay",          "Release",
      "Tremolo fade-in", "Sustain",  "Smoothing",     "Hold level",     "Tremolo",
      "Attack shape", "Decay shape", "Release shape", "Tremolo rate"};
  {
    Plugin plugin;
    MADSR envelope;
    MParameterExtADSR extension;
    extension.m_Publish = true;
    extension.m_Tag = 90003;
    extension.Create(plugin, envelope, "Env", 1, nullptr);
    // The fourth argument decides whether the extension enters the plugin's list: 1 adds it, while
    // the blocks that pass 0 expect that list to stay empty.
    ASSERT_EQ(plugin.m_ParameterExt1.GetCount(), 1);
    extension.AddParametersToPlugin(plugin);
    EXPECT_EQ(Published(plugin), fourteen);
    EXPECT_TRUE(extension.m_Attack.HasFlag(MParameter::kPublic));
    EXPECT_EQ(extension.m_TremoloRate.m_RegistrationNumber, 90003);
    EXPECT_EQ(envelope.m_Parameters, &extension);
  }
  {
    Plugin plugin;
    MADSR envelope;
    MParameterExtADSR extension;
    extension.m_Publish = true;
    extension.m_SetFlags |= MParameterExtADSR::kReserved;
    extension.Create(plugin, envelope, "Env", 0, nullptr);
    EXPECT_EQ(plugin.m_ParameterExt1.GetCount(), 0);
    extension.AddParametersToPlugin(plugin);
    const std::vector<std::string> names = Published(plugin);
    ASSERT_EQ(names.size(), 21u);
    // The seven reserved names sit between the fourteen real ones, 21 in all. They hold their
    // places in the order, so their indices matter and not just their number.
    for (int index : {6, 11, 12, 16, 17, 19, 20}) EXPECT_EQ(names[index], "Reserved " + std::to_string(index));
    EXPECT_FALSE(extension.m_Reserved[0].HasFlag(MParameter::kStored)) << "known by name only";
  }
  {
    Plugin plugin;
    MADSR envelope;
    MParameterExtADSR extension;
    extension.m_SetFlags |= MParameterExtADSR::kReserved;
    extension.Create(plugin, envelope, "Env", 0, nullptr);
    EXPECT_EQ(extension.m_SetFlags & MParameterExtADSR::kReserved, 0) << "publishing off";
    extension.AddParametersToPlugin(plugin);
    EXPECT_EQ(Published(plugin), fourteen);
    EXPECT_FALSE(extension.m_Delay.HasFlag(MParameter::kPublic));
  }
  {
    Plugin plugin;
    MADSR envelope;
    MParameterExtADSR extension;
    extension.m_Publish = true;
    // Assigning instead of adding drops the default flags, and with them the hold level and the
    // three tremolo parameters. Ten real names remain, followed by a single reserved one.
    extension.m_SetFlags = MParameterExtADSR::kReserved;
    extension.Create(plugin, envelope, "Env", 0, nullptr);
    extension.AddParametersToPlugin(plugin);
    const std::vector<std::string> reduced = {"Delay",        "Attack",      "Hold",          "Decay",   "Release",
                                              "Sustain",      "Smoothing",   "Attack shape",  "Decay shape",
                                              "Release shape", "Reserved"};
    EXPECT_EQ(Published(plugin), reduced);
    // The values without a parameter reach the processing copy through their events.
    envelope.m_Edited[MADSR::kTremoloDepth] = 0.7;
    envelope.m_Edited[MADSR::kAttack] = 0.2;
    // The tremolo depth has no parameter in this reduced set, so the envelope's own event has to
    // carry it across. Only this event is fired, yet the attack arrives too, because the whole
    // edited copy is taken.
    envelope.m_OnValueChanged[MADSR::kTremoloDepth].ExecuteImmediately(MOnNotifyParams{});
    EXPECT_EQ(envelope.m_Processing[MADSR::kTremoloDepth], 0.7);
    EXPECT_EQ(envelope.m_Processing[MADSR::kAttack], 0.2) << "the whole edited copy";
    EXPECT_TRUE(envelope.TakePrepareRequest());
  }
}

TEST(EnvelopeParameters, BoundValuesRangesAndDefaults) {
  Plugin plugin;
  MADSR envelope;
  envelope.m_Edited[MADSR::kAttack] = 0.02;
  MParameterExtADSR extension;
  extension.Create(plugin, envelope, "Env", 0, nullptr);
  EXPECT_DOUBLE_EQ(extension.m_Attack.m_Value.m_Default, 0.02) << "the edited value at Create";
  EXPECT_DOUBLE_EQ(extension.m_Release.m_Value.m_Maximum, 10);
  EXPECT_DOUBLE_EQ(extension.m_ReleaseShape.m_Value.m_Minimum, -1);
  EXPECT_DOUBLE_EQ(extension.m_TremoloRate.m_Value.m_Minimum, -2);
  EXPECT_DOUBLE_EQ(extension.m_TremoloRate.m_Value.m_Default, MADSR::DefTremoloRate);
  EXPECT_DOUBLE_EQ(extension.m_Sustain.m_Value.m_Maximum, 1);

  EXPECT_FALSE(envelope.TakePrepareRequest());
  extension.m_ReleaseShape.SetParameterProcessing(0.25);
  // The ratio 0.25 on a range of -1 to 1 gives -1 + 0.25 x 2 = -0.5. Each processing change also
  // raises the prepare request, and TakePrepareRequest clears it when it reads it.
  EXPECT_DOUBLE_EQ(envelope.m_Processing[MADSR::kReleaseShape], -0.5);
  EXPECT_TRUE(envelope.TakePrepareRequest());
  extension.m_Attack.SetParameterProcessing(0.5);
  EXPECT_DOUBLE_EQ(envelope.m_Processing[MADSR::kAttack], 0.625) << "10 x 0.5^4";
  EXPECT_DOUBLE_EQ(envelope.m_Edited[MADSR::kAttack], 0.02) << "the edited copy is apart";
  EXPECT_TRUE(envelope.TakePrepareRequest());

  // Inverts the fourth-power scale: 10 x r^4 = 1 gives r as one over the fourth root of 10.
  extension.m_Decay.SetParameterEdited(1.0 / std::sqrt(std::sqrt(10.0)));
  EXPECT_NEAR(envelope.m_Edited[MADSR::kDecay], 1, 1e-12) << "edits the envelope in place";
  extension.m_Sustain.SetParameterEdited(0.25);
  // Called on one parameter, but it copies the envelope's whole edited set. The attack therefore
  // drops from 0.625 back to its edited 0.02, and no prepare request is raised, unlike with
  // SetParameterProcessing.
  extension.m_Decay.InitializeByEdited();
  EXPECT_NEAR(envelope.m_Processing[MADSR::kDecay], 1, 1e-12);
  EXPECT_DOUBLE_EQ(envelope.m_Processing[MADSR::kSustain], 0.25) << "all edited values are copied";
  EXPECT_DOUBLE_EQ(envelope.m_Processing[MADSR::kAttack], 0.02);
  EXPECT_FALSE(envelope.TakePrepareRequest());

  // Every bound parameter's edited change reaches the envelope's common event.
  MEventProcessor::Global.ExecuteEvents();
  Counter counter;
  envelope.m_OnAnyValueChanged.Add(&counter, &Counter::OnEvent);
  extension.m_Hold.SetParameterEdited(0.5);
  MEventProcessor::Global.ExecuteEvents();  // the parameter's deferred event forwards, deferred again
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.m_Count, 1);
  // The envelope's own value event makes the parameter announce the value: not attached,
  // the processing side follows at once.
  envelope.m_Edited[MADSR::kSmoothing] = 0.3;
  envelope.m_OnValueChanged[MADSR::kSmoothing].ExecuteImmediately(MOnNotifyParams{});
  EXPECT_DOUBLE_EQ(envelope.m_Processing[MADSR::kSmoothing], 0.3);
  EXPECT_TRUE(envelope.TakePrepareRequest());
  // Empties the global queue while the plugin, envelope and extension are still alive.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EnvelopeParameters, ModulationManagerGivesProcessorsAndDrift) {
  Plugin plugin;
  MADSR envelope;
  MModulationManager manager;
  MParameterExtADSR extension;
  extension.Create(plugin, envelope, "Env", 0, &manager);
  // The two lists split the fourteen parameters into eight that drift by default and six that
  // don't. A new parameter has to be added to one of them to be covered here.
  const MParameterDoubleBase* drifting[] = {&extension.m_Attack,      &extension.m_Hold,       &extension.m_Decay,
                                            &extension.m_Release,     &extension.m_Sustain,    &extension.m_AttackShape,
                                            &extension.m_DecayShape,  &extension.m_ReleaseShape};
  const MParameterDoubleBase* steady[] = {&extension.m_Delay,   &extension.m_Smoothing, &extension.m_HoldLevel,
                                          &extension.m_TremoloFadeIn, &extension.m_Tremolo, &extension.m_TremoloRate};
  for (const MParameterDoubleBase* p : drifting) {
    ASSERT_NE(p->m_ModulationProcessor, nullptr);
    EXPECT_EQ(p->m_ModulationProcessor->GetDefaultAnalogDrift(), 0.1);
  }
  for (const MParameterDoubleBase* p : steady) {
    ASSERT_NE(p->m_ModulationProcessor, nullptr);
    EXPECT_EQ(p->m_ModulationProcessor->GetDefaultAnalogDrift(), 0);
  }
}

// A processor whose voice modulation adds a fixed ratio.
class Offset : public ScriptedModulation {
 public:
  // The offset is added to the parameter's ratio from 0 to 1, not to its value in seconds or
  // level. It is the same for each voice and can be changed while a voice plays.
  explicit Offset(double offset) : m_Offset(offset) {
    m_Enabled = true;
    m_RowCount = 1;
  }
  double GetModulationValue(const MVoiceInfo&, int) const override { return m_Offset; }
  double m_Offset;
};

TEST(EnvelopeParameters, VoiceStartsAndStopsWithModulatedValues) {
  Plugin plugin;
  MADSR envelope;
  envelope.m_SampleRate = 48000;
  MParameterExtADSR extension;
  extension.Create(plugin, envelope, "Env", 0, nullptr);
  envelope.Initialize();
  // Sustain 0.5 moved by +0.1 of its ratio; the release's ratio (fourth root of 0.005)
  // moved to 0.5, i.e. 0.625 s.
  extension.m_Sustain.m_ModulationProcessor = new Offset(0.1);
  extension.m_Release.m_ModulationProcessor = new Offset(0.5 - std::sqrt(std::sqrt(0.005)));
  MVoiceInfo voice;
  MADSR::State state;
  // Passing a voice makes Start read the modulated values and prepare segments and a curve in the
  // voice's own state. The shared preparation stays as it was, so other voices aren't affected.
  envelope.Start(state, 0, &voice);
  EXPECT_TRUE(state.m_OwnValues);
  EXPECT_NEAR(state.m_VoiceValues[MADSR::kSustain], 0.6, 1e-12);
  EXPECT_NEAR(state.m_OwnSustain, 0.6, 1e-12);
  EXPECT_NEAR(state.m_VoiceValues[MADSR::kRelease], 0.625, 1e-12);
  EXPECT_DOUBLE_EQ(state.m_VoiceValues[MADSR::kAttack], 0.01) << "unmodulated values pass";
  // 0.625 s is 30000 samples, while the shared release keeps 0.05 s x 48000 = 2400.
  EXPECT_DOUBLE_EQ(state.m_ReleaseEnd - state.m_ReleaseStart, 0.625 * 48000);
  EXPECT_NEAR(MADSR::CurveAt(state.m_Computer, 2000), 0.6, 1e-12);
  EXPECT_DOUBLE_EQ(envelope.m_Shared.m_ReleaseEnd - envelope.m_Shared.m_ReleaseStart, 2400) << "shared untouched";

  static_cast<Offset*>(extension.m_Release.m_ModulationProcessor)->m_Offset = 0;
  // 1600 samples take the voice past the 960 of attack and decay into its sustain, so the stop
  // that follows finds it still sounding.
  for (int i = 0; i < 100; ++i) Step(envelope, state, 16);
  envelope.Stop(state, 0, true, &voice);
  // With the offset now 0, the release returns to 0.05 s. A voice that kept the value from its
  // start would still release over 30000 samples.
  EXPECT_NEAR(state.m_VoiceValues[MADSR::kRelease], 0.05, 1e-12) << "the release re-read at the stop";
  EXPECT_DOUBLE_EQ(state.m_ReleaseEnd - state.m_ReleaseStart, 2400);
}

}  // namespace
