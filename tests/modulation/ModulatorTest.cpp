// The LFOs' settings blocks, reset, publishing, set-up and the parts of the block step that
// every mode shares: transfer shapes, the first target's range, unresolved targets and the
// fall-back of the input modes on plug-ins without inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "kernel/MRand.h"
#include "modulation/MLFO.h"
#include "modulation/MParameterAccess.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

// Builds a small plug-in with two parameters, drives its LFOs directly and compares settings,
// registry entries and target values with literal or recomputed expectations. A test constructs a
// Module, calls InitializePlugin or Prepare, and takes an LFO afterwards. For the block step it
// attaches targets, sets the cycle phase by hand, runs Process and reads the parameter's edited
// value back. Each Module owns its parameters and LFOs, but the event queue, the global random
// generator and the highlight switch are shared by the whole process, so tests that touch them
// seed, drain or restore them.
std::string Text(const MStringT<60>& text) {
  std::string out;
  // Narrows each character to one byte, which is enough for the ASCII identifiers and labels
  // compared here.
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A module with two targets, LFOs and 0, 1 or 2 audio input buses.
class Module : public MAudioPlugin {
 public:
  explicit Module(int inputs, int lfos = 1)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    // These identifiers are what Target passes to find a parameter, so the strings "Gain" and
    // "Mix" must stay the same in both places.
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Features.m_LFOCount = lfos;
    // Total and active bus counts are kept equal, so a case with inputs has no inactive bus.
    m_InputBusCount = inputs;
    m_ActiveInputBusCount = inputs;
  }
  // The destructor body runs before m_Gain, m_Mix and the base are destroyed, so events queued by
  // this plug-in are executed while the objects they may refer to still exist.
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  // Makes the plug-in ready for Process. The sample rate and channel count are written before
  // Setup, which comes last so that it works from them; the set-up test later expects 48000 in the
  // envelope and the meters. Tests that look at settings or the registry alone call
  // InitializePlugin instead.
  void Prepare() {
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  MLFO& LFO(int i = 0) { return *m_LFOs[i]; }
  // The identifiers of the registry.
  std::vector<std::string> IDs() {
    std::vector<std::string> ids;
    for (int i = 0; i < GetRegistryCount(); ++i) ids.push_back(Text(GetParameterID(i)));
    return ids;
  }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

// Makes a target bound to the parameter with the given identifier. The name must be set before
// UpdateParameterAssociation, which resolves it; the two range ends follow. Tests that need an
// unresolved target overwrite m_ParameterIndex afterwards. The raw pointer is handed to AddItem,
// and no test deletes it.
MAudioPlugin::MLFOParameter* Target(MAudioPlugin& plugin, const char* id, double value, double maxValue) {
  auto* item = new MAudioPlugin::MLFOParameter(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kValuePart, value);
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kMaxValuePart, maxValue);
  return item;
}

// The pitch block stores frequencies as base-10 logarithms: a stored 3 reads as 1000 Hz.
double Hz(double log10Hz) { return std::pow(10.0, log10Hz); }

// With an input bus, the reset gives the detector blocks their own start values. The next test
// repeats some of the checks with no bus, where the follower is left at its class defaults and the
// envelope mode becomes MIDI.
TEST(ModulatorReset, SettingsWithInputs) {
  Module module(1);
  module.InitializePlugin();
  MAudioPlugin::MLFO& lfo = module.LFO();
  const auto& f = lfo.m_Follower;
  EXPECT_DOUBLE_EQ(f.m_LevelMin.GetEdited(), -50);
  EXPECT_DOUBLE_EQ(f.m_LevelMax.GetEdited(), 0);
  EXPECT_EQ(MKeywords::MLFOFollowerMode::GetText(f.m_FollowerMode), std::string("Logarithmic"));
  EXPECT_DOUBLE_EQ(f.m_Threshold.GetEdited(), 0.025);
  EXPECT_DOUBLE_EQ(f.m_BandPassQ.GetEdited(), 0.7071067811865476);
  EXPECT_EQ(Text(MStringT<60>(f.m_BandPassMin.GetAlternativeName())), "Min");
  const auto& e = lfo.m_EnvelopeSettings;
  EXPECT_DOUBLE_EQ(e.m_ThresholdOn.GetEdited(), -40);
  EXPECT_DOUBLE_EQ(e.m_ThresholdOff.GetEdited(), -60);
  EXPECT_EQ(MKeywords::MLFOEnvelopeMode::GetText(e.m_Mode), std::string("Audio"));
  EXPECT_EQ(MKeywords::MLFOEnvelopeAction::GetText(e.m_ActionOn), std::string("Start single"));
  EXPECT_EQ(MKeywords::MLFOEnvelopeAction::GetText(e.m_ActionOff), std::string("Stop single"));
  EXPECT_DOUBLE_EQ(lfo.m_Random.m_Smoothness.GetEdited(), 1);
  const auto& p = lfo.m_Pitch;
  // Raising 10 to a stored logarithm rounds, so these compare within a tolerance, wider for 20000
  // than for the smaller frequencies.
  EXPECT_NEAR(Hz(p.m_MinFrequencyRec.GetEdited()), 50, 1e-9);
  EXPECT_NEAR(Hz(p.m_MaxFrequencyRec.GetEdited()), 1000, 1e-9);
  EXPECT_NEAR(Hz(p.m_MinFrequency.GetEdited()), 20, 1e-9);
  EXPECT_NEAR(Hz(p.m_MaxFrequency.GetEdited()), 20000, 1e-6);
  EXPECT_EQ(p.m_FFTSize.m_Value.m_Storage.GetRaw(), 12);
  EXPECT_EQ(Text(MStringT<60>(p.m_DetectionMode.m_Identifier)), "PitchDetectionMode");
  // Writing to the storage directly leaves the text as the thing under test: 12.34 is shown with
  // its sign and one decimal, "+12.3".
  lfo.m_Pitch.m_Shift.m_Cents.m_Value.m_Storage.SetQuietly(12.34);
  EXPECT_EQ(Text(p.m_Shift.m_Cents.m_Value.GetText()), "+12.3");
  // The envelope of the block: both value copies.
  const MADSR& adsr = e.m_Envelope;
  for (const MADSR::ParameterSet* set : {&adsr.m_Edited, &adsr.m_Processing}) {
    EXPECT_DOUBLE_EQ((*set)[MADSR::kAttack], 0.02);
    EXPECT_DOUBLE_EQ((*set)[MADSR::kRelease], 0.2);
    EXPECT_DOUBLE_EQ((*set)[MADSR::kSustain], 1);
  }
  EXPECT_FALSE(adsr.m_ImmediateRelease);
  // The envelope's parameters show the reset values.
  EXPECT_DOUBLE_EQ(e.m_Parameters.m_Attack.GetEdited(), 0.02);
}

TEST(ModulatorReset, ResetWithoutInputsAndAfterUse) {
  Module module(0);
  module.InitializePlugin();
  MAudioPlugin::MLFO& lfo = module.LFO();
  EXPECT_EQ(MKeywords::MLFOEnvelopeMode::GetText(lfo.m_EnvelopeSettings.m_Mode), std::string("MIDI"));
  EXPECT_NE(lfo.m_Follower.m_LevelMin.GetEdited(), -50) << "the follower keeps its class defaults";
  EXPECT_DOUBLE_EQ(lfo.m_Random.m_Smoothness.GetEdited(), 1) << "the random block is always set up";

  // A used LFO returns to its defaults, its targets gone.
  lfo.AddItem(Target(module, "Gain", 0, 1));
  // Each value set from here on differs from what the reset should leave, so a field that the
  // reset skips shows up in the checks after SetUndefined.
  lfo.m_Enabled.SetParameterEdited(1);
  lfo.m_Frequency.SetParameterEdited(0.9);
  lfo.m_Mode = MLFOMode::Random;
  lfo.m_CyclePhase = 7.25;
  lfo.m_PhaseSyncGroup = 3;
  lfo.m_RestoreWhenDisabled = true;
  lfo.m_Random.m_EachTargetDifferent = true;
  lfo.m_EnvelopeSettings.m_Envelope.m_Edited[MADSR::kAttack] = 0.5;
  lfo.m_NeedEnvelopeInitialization = 1;
  lfo.SetUndefined();
  EXPECT_FALSE(lfo.m_Enabled.IsOn());
  EXPECT_DOUBLE_EQ(lfo.m_Frequency.GetEdited(), 1);
  EXPECT_EQ(lfo.m_Mode, MLFOMode::Normal);
  EXPECT_EQ(lfo.GetCount(), 0);
  // The cycle phase restarts at 1, not 0. Its fraction is the position in the period, so 1 is the
  // start of a period and the 7.25 set above was a quarter into one.
  EXPECT_EQ(lfo.m_CyclePhase, 1);
  EXPECT_EQ(lfo.m_PhaseSyncGroup, 0);
  EXPECT_FALSE(lfo.m_RestoreWhenDisabled);
  EXPECT_FALSE(lfo.m_Random.m_EachTargetDifferent);
  EXPECT_DOUBLE_EQ(lfo.m_EnvelopeSettings.m_Envelope.m_Processing[MADSR::kAttack], 0.02);
  EXPECT_EQ(lfo.m_NeedEnvelopeInitialization.load(), 0);
  EXPECT_EQ(lfo.m_SideChain.m_ButtonType, MParameterButtonType::kCheckBox);
}

// The targets: transfer shape, the first target's range with the own Invert, and targets
// that name no parameter of the registry.
TEST(ModulatorTargets, ShapeFirstRangeAndUnresolvedTargets) {
  Module module(1);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  auto* first = Target(module, "Gain", 0.2, 0.8);
  auto* outside = Target(module, "Gain", 0, 1);
  // The lookup succeeded, so the index is broken by hand: one past the registry here, -1 on the
  // next target. Both stand between the valid targets, so the step has to pass over them and still
  // reach the last. Had either been applied, its range of 0 to 1 would have overwritten the Gain
  // value that the first target gives.
  outside->m_ParameterIndex = module.GetParameterCount() + 1000;
  auto* negative = Target(module, "Gain", 0, 1);
  negative->m_ParameterIndex = -1;
  // The own range of 0.9 to 0.95 lies outside the first target's 0.2 to 0.8, so a Mix value
  // computed from the wrong range cannot match. Invert remains the target's own setting.
  auto* shared = Target(module, "Mix", 0.9, 0.95);
  shared->m_UseFirstRange = true;
  shared->m_Invert = true;
  shared->m_FullRange = MRangeMode::kUpward;  // ignored: the first target's mode counts
  lfo.AddItem(first);
  lfo.AddItem(outside);
  lfo.AddItem(negative);
  lfo.AddItem(shared);

  lfo.m_CyclePhase = 1.1;
  // A block of 0 samples evaluates the LFO at the phase set by hand. At 1.1 an ideal sine gives
  // sin(36°), about 0.59, hence the bound of 0.5 below.
  lfo.Process(nullptr, 0, 2);
  const double v = lfo.m_LastValue;
  ASSERT_GT(v, 0.5) << "a sine a tenth into its period";
  EXPECT_NEAR(module.m_Gain.GetEdited(), MRangeMode::GetValue(v, 0.2, 0.8, 1, MRangeMode::kBaseToMax, false), 1e-12);
  EXPECT_NEAR(module.m_Mix.GetEdited(), MRangeMode::GetValue(v, 0.2, 0.8, 1, MRangeMode::kBaseToMax, true), 1e-12);
  EXPECT_EQ(module.m_Gain.GetProcessing(), module.m_Gain.GetEdited());

  // With a transfer shape on the first target: u = v/2 + 1/2 through the curve, x = 2y - 1.
  first->GetShape().Insert(1, new MEnvelopeItem(0.3, 0.9, 0.4));
  first->GetShape().AdvanceChangeStamp();
  first->CompileShape();
  first->m_ShapeEnabled = true;
  // An ideal sine gives u of about 0.98, 0.65, 0.02 and 0.35 at these phases, which puts readings
  // on both sides of the inserted point at 0.3.
  for (double phase : {1.3, 1.05, 1.8, 1.55}) {
    lfo.m_CyclePhase = phase;
    lfo.Process(nullptr, 0, 2);
    const double value = lfo.m_LastValue;
    // A separate computer reads the envelope, so the expected value does not come from the curve
    // compiled inside the target.
    MEnvelopeComputer curve(first->GetShape());
    const double x = 2 * curve.Get(value * 0.5 + 0.5) - 1;
    EXPECT_NEAR(module.m_Gain.GetEdited(), MRangeMode::GetValue(x, 0.2, 0.8, 1, MRangeMode::kBaseToMax, false), 1e-12)
        << phase;
    EXPECT_NEAR(module.m_Mix.GetEdited(), MRangeMode::GetValue(value, 0.2, 0.8, 1, MRangeMode::kBaseToMax, true), 1e-12)
        << "the shared range does not share the curve";
  }
}

// Modes that listen to the input fall back to the plain LFO, for good, where there is none.
TEST(ModulatorModes, InputModesFallBackWithoutInputs) {
  struct Case {
    int inputs;
    int mode;
    int after;
  };
  // The first two rows listen to audio without a bus and end in Normal. MIDIEnvelope and Random
  // need no bus and keep their mode, and the last two rows have one or two buses to listen to.
  const Case cases[] = {
      {0, MLFOMode::Envelope, MLFOMode::Normal},     {0, MLFOMode::Pitch, MLFOMode::Normal},
      {0, MLFOMode::MIDIEnvelope, MLFOMode::MIDIEnvelope}, {0, MLFOMode::Random, MLFOMode::Random},
      {1, MLFOMode::Envelope, MLFOMode::Envelope},   {2, MLFOMode::Pitch, MLFOMode::Pitch},
  };
  for (const Case& c : cases) {
    Module module(c.inputs);
    module.Prepare();
    MAudioPlugin::MLFO& lfo = module.LFO();
    lfo.AddItem(Target(module, "Gain", 0, 1));
    lfo.m_Mode = c.mode;
    lfo.m_CyclePhase = 1.25;
    lfo.Process(nullptr, 0, 2);
    EXPECT_EQ(lfo.m_Mode, c.after) << c.inputs << " inputs, mode " << c.mode;
    // The value is predictable after a fall-back: phase 1.25 is a quarter into the sine, its peak
    // of 1. The other modes are checked for their mode alone.
    if (c.after == MLFOMode::Normal) {
      EXPECT_NEAR(lfo.m_LastValue, 1.0, 1e-6) << "the shape's value";
    }
  }
  // A mode outside the list drives the targets with 0.
  Module module(1);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.AddItem(Target(module, "Gain", 0, 1));
  lfo.m_Mode = 9;
  lfo.m_CyclePhase = 1.25;
  lfo.Process(nullptr, 0, 2);
  EXPECT_EQ(lfo.m_LastValue, 0);
  // LFO values run from -1 to 1, so 0 lands in the middle of the target's range of 0 to 1.
  EXPECT_DOUBLE_EQ(module.m_Gain.GetEdited(), 0.5);
}

// The registry after publishing: sections, help, group numbers, and what exists only with
// audio inputs.
TEST(ModulatorPublishing, SectionsGroupNumbersAndInputs) {
  for (int inputs : {0, 1}) {
    SCOPED_TRACE(inputs);
    Module module(inputs, 2);
    // With two LFOs and a threshold of 1, the first keeps its listed group numbers and the second
    // lies beyond. Both are still registered, as the "Mod 2" check shows.
    module.m_Features.m_LFOAutomationThreshold = 1;
    module.InitializePlugin();
    const std::vector<std::string> ids = module.IDs();
    auto count = [&](const std::string& prefix) {
      // Searching backwards from position 0 can match at the start alone, so this is a prefix
      // test.
      return std::count_if(ids.begin(), ids.end(), [&](const std::string& id) { return id.rfind(prefix, 0) == 0; });
    };
    auto has = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    MAudioPlugin::MLFO& lfo = module.LFO(0);
    EXPECT_TRUE(has("Modulators - Mod 1 - Frequency"));
    EXPECT_EQ(Text(lfo.m_Frequency.GetHelpMessage()), "<name>Frequency</name> defines the modulation speed.");
    EXPECT_TRUE(has("Modulators - Mod 1 - Shape - Shape"));
    EXPECT_TRUE(has("Modulators - Mod 2 - Shape - Smoothness"));
    EXPECT_EQ(has("Modulators - Mod 1 - Side-chain"), inputs != 0);
    EXPECT_EQ(count("Modulators - Mod 1 - Follower - ") > 0, inputs != 0);
    EXPECT_EQ(count("Modulators - Mod 1 - Pitch - ") > 0, inputs != 0);
    EXPECT_EQ(count("Modulators - Mod 1 - Randomizer - "), 5);
    // LFO modulation, Trigger, Phase, Interval size, the envelope's fourteen, and with
    // inputs the nine detector settings.
    EXPECT_EQ(count("Modulators - Mod 1 - Envelope - "), inputs ? 27 : 18);
    for (const char* name : {"LFO modulation", "Trigger", "Phase", "Interval size"})
      EXPECT_TRUE(has(std::string("Modulators - Mod 1 - Envelope - ") + name)) << name;
    if (inputs) {
      for (const char* name : {"Detector Attack", "Attack", "Bandpass min"})
        EXPECT_TRUE(has(std::string("Modulators - Mod 1 - Envelope - ") + name)) << name;
    }
    // Sorting a copy brings equal identifiers next to each other, where adjacent_find sees them,
    // and leaves ids in registry order.
    std::vector<std::string> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "identifiers are unique";
    EXPECT_FALSE(lfo.m_ResetParameter.HasFlag(MParameter::kPublic));
    EXPECT_FALSE(has("Modulators - Mod 1 - Parameter 1 Value")) << "no range proxies";

    // The second LFO is beyond the published count: 90000 wherever the listed number is
    // smaller, the listed one where it is larger, 160500 for the pitch detection mode always.
    MAudioPlugin::MLFO& beyond = module.LFO(1);
    EXPECT_EQ(beyond.m_Random.m_Speed.m_RegistrationNumber, 90000);
    EXPECT_EQ(lfo.m_Random.m_Speed.m_RegistrationNumber, 10);
    // This number is above 90000 and therefore stays, as does the 110000 below, while the Speed
    // number 10 was raised to 90000.
    EXPECT_EQ(beyond.m_EnvelopeSettings.m_Trigger.m_RegistrationNumber, 140000);
    EXPECT_EQ(beyond.m_Sync.m_Enabled.m_RegistrationNumber, 110000);
    if (inputs) {
      EXPECT_EQ(lfo.m_Pitch.m_DetectionMode.m_RegistrationNumber, 160500);
      EXPECT_EQ(beyond.m_Pitch.m_DetectionMode.m_RegistrationNumber, 160500);
      EXPECT_EQ(beyond.m_Follower.m_Attack.m_RegistrationNumber, 90000);
      EXPECT_EQ(lfo.m_Follower.m_Delay.m_RegistrationNumber, 100300);
      EXPECT_EQ(lfo.m_Pitch.m_Speed.m_RegistrationNumber, 74);
    }
  }
}

// With range proxies, their eight triples stand in the LFO's own section.
TEST(ModulatorPublishing, RangeProxiesInTheLFOsSection) {
  Module module(1, 2);
  module.m_Features.m_LFOAutomationThreshold = 1;
  module.InitializePlugin();
  for (int i = 0; i < 2; ++i) {
    // The flag alone adds nothing; UpdateParameterSet creates the proxies. InitializePlugin has
    // already filled the registry without them, so it is cleared and built again afterwards.
    module.LFO(i).m_ParameterRangesEnabled = true;
    module.LFO(i).UpdateParameterSet();
  }
  module.ClearParameters();
  module.InitializeParameters(1);
  const std::vector<std::string> ids = module.IDs();
  for (const char* mod : {"Modulators - Mod 1 - ", "Modulators - Mod 2 - "}) {
    const std::string prefix = std::string(mod) + "Parameter ";
    // Eight proxies with three parameters each make 24 entries per LFO.
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [&](const std::string& id) { return id.rfind(prefix, 0) == 0; }), 24);
    EXPECT_NE(std::find(ids.begin(), ids.end(), prefix + "8 Range"), ids.end());
  }
  EXPECT_EQ(module.LFO(0).GetRangeProxy(0, 0)->m_RegistrationNumber, 0);
  EXPECT_EQ(module.LFO(0).GetRangeProxy(5, 0)->m_RegistrationNumber, 71);
  EXPECT_EQ(module.LFO(1).GetRangeProxy(0, 0)->m_RegistrationNumber, 90000);
}

TEST(ModulatorInitialize, SeedsLocksAndRequests) {
  Module module(1);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  // Detector settings only raise requests, which the set-up clears.
  lfo.m_Follower.m_Hold.SetParameterProcessing(0.5);
  lfo.m_EnvelopeSettings.m_DetectorAttack.SetParameterProcessing(0.5);
  EXPECT_EQ(lfo.m_NeedFollowerInitialization.load(), 1);
  EXPECT_EQ(lfo.m_NeedEnvelopeInitialization.load(), 1);

  auto& global = MRandT<MRandBase, unsigned int>::Global;
  // A second generator with the same seed replays what Initialize will draw. The order counts: the
  // first number seeds all the per-target generators and the second becomes the random value, so
  // an extra draw in between would break both checks.
  global.Seed(0x123456789ull);
  MRandT<MRandBase, unsigned int> copy(0x123456789ull);
  const uint32_t r1 = copy.Next();
  const uint32_t r2 = copy.Next();
  lfo.Initialize();
  for (uint64_t seed : lfo.m_RandomSeeds) EXPECT_EQ(seed, r1);
  // The factor maps 32 bits onto 0 to 1: r2 = 0 gives 0, and the largest r2 gives 1 - 2^-64, which
  // rounds to 1 in a double.
  EXPECT_EQ(lfo.m_RandomValue, r2 * (std::ldexp(1.0, -32) + std::ldexp(1.0, -64)));
  EXPECT_EQ(lfo.m_NeedFollowerInitialization.load(), 0);
  EXPECT_EQ(lfo.m_NeedEnvelopeInitialization.load(), 0);
  EXPECT_EQ(lfo.m_CyclePhase, 1);

  // The oscillator, the envelope and its tremolo shape, if there is one, share the processing
  // lock, whereas the envelope's meters use the editor lock checked at the end.
  MSynchronizer* processing = &module.GetProcessingLock();
  EXPECT_EQ(lfo.m_Oscillator.m_Synchronizer, processing);
  const MADSR& adsr = lfo.m_EnvelopeSettings.m_Envelope;
  EXPECT_EQ(adsr.m_Lock, processing);
  EXPECT_EQ(adsr.m_SampleRate, 48000);
  if (adsr.m_TremoloShape) {
    EXPECT_EQ(adsr.m_TremoloShape->m_Synchronizer, processing);
  }
  EXPECT_EQ(lfo.m_Follower.m_Meters.GetRate(), 48000);
  EXPECT_EQ(lfo.m_EnvelopeSettings.m_Meters.m_Lock, &module.GetEditorLock());
}

// A rate that is not a number reaches the shape read-out as a phase that is not one.
TEST(ModulatorFaults, PositionThatIsNotANumberReadsTheStart) {
  Module module(0);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.AddItem(Target(module, "Gain", 0, 1));
  const double start = lfo.ReadShape(0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // None of these has a fraction to read at, so each must give the value at position 0. A finite
  // negative position wraps instead: -0.75 + 1 = 0.25.
  for (double pos : {nan, inf, -inf}) EXPECT_EQ(lfo.ReadShape(pos), start);
  EXPECT_EQ(lfo.ReadShape(-0.75), lfo.ReadShape(0.25));
  lfo.m_Frequency.m_Value.m_Storage.SetQuietly(nan);
  lfo.m_Frequency.InitializeByEdited();
  lfo.m_Enabled.SetParameterEdited(1);
  // A phase that has become NaN stays NaN under addition, so the later blocks must cope with it as
  // well as the first.
  for (int i = 0; i < 3; ++i) lfo.Process(nullptr, 32, 2);
  EXPECT_EQ(lfo.m_LastValue, start);
  // The value maps from -1..1 to the range 0..1 as 0.5 + v / 2.
  EXPECT_DOUBLE_EQ(module.m_Gain.GetEdited(), 0.5 + start / 2);
}

TEST(ModulatorDisplay, TimerRefreshesMetersAndAsksForOneRepaint) {
  struct Listener : MEventTarget {
    void OnRepaint(MOnNotifyParams&) { ++repaints; }
    int repaints = 0;
  } listener;
  Module module(1);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Oscillator.m_OnRepaint.Add(&listener, &Listener::OnRepaint);
  // The meters count the refreshes that reach an attached display.
  lfo.m_Follower.m_Meters.m_Attached = true;
  lfo.m_EnvelopeSettings.m_Meters.m_Attached = true;
  // The switch is static and would leak into other tests, so its value is kept here and put back
  // at the end.
  const bool show = MOscillator::ShowHighlightPosition;
  MOscillator::ShowHighlightPosition = true;
  // Two updates before the queue runs: the second finds a repaint pending and adds none, so the
  // listener sees one call.
  lfo.ProcessUpdate();
  lfo.ProcessUpdate();
  EXPECT_EQ(listener.repaints, 0) << "deferred to the main thread's queue";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.repaints, 1) << "once while one is pending";
  MOscillator::ShowHighlightPosition = false;
  lfo.ProcessUpdate();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.repaints, 1);
  MOscillator::ShowHighlightPosition = show;
  // All three updates reach the meters, including the one made with the highlight off.
  EXPECT_EQ(lfo.m_Follower.m_Meters.m_Updates, 3);
  EXPECT_EQ(lfo.m_EnvelopeSettings.m_Meters.m_Updates, 3);
}

TEST(ModulatorParameterSet, AdvancedShapeParametersFollowAssignable) {
  Module module(1);
  module.InitializePlugin();
  MAudioPlugin::MLFO& lfo = module.LFO();
  EXPECT_FALSE(lfo.m_Oscillator.m_Assignable) << "the reset";
  EXPECT_EQ(lfo.m_ShapeParameters.m_Advanced, nullptr);
  // The return value tells whether the set of parameters changed: false when nothing is to be
  // done, true when parameters are added or, as further down, removed.
  EXPECT_FALSE(lfo.UpdateParameterSet());
  lfo.m_Oscillator.m_Assignable = true;
  EXPECT_TRUE(lfo.UpdateParameterSet());
  EXPECT_NE(lfo.m_ShapeParameters.m_Advanced, nullptr);
  lfo.m_ParameterRangesEnabled = true;
  EXPECT_TRUE(lfo.UpdateParameterSet()) << "the range proxies alone";
  EXPECT_NE(lfo.GetRangeProxy(0, 0), nullptr);
  // Nothing of the plug-in controls the advanced parameters or the proxies.
  lfo.DetectAssignable();
  // DetectAssignable clears the flags; the parameters themselves go with the UpdateParameterSet
  // call that follows.
  EXPECT_FALSE(lfo.m_Oscillator.m_Assignable);
  EXPECT_FALSE(lfo.m_ParameterRangesEnabled);
  EXPECT_TRUE(lfo.UpdateParameterSet());
  EXPECT_EQ(lfo.m_ShapeParameters.m_Advanced, nullptr);
  EXPECT_EQ(lfo.GetRangeProxy(0, 0), nullptr);
}

}  // namespace
