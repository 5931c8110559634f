// The oscillator parameter set: bound parameters write into the oscillator, ask it to
// re-render and notify once per drain of the event queue; the advanced set, its
// registration, stamps, item events and the assignable detection.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kernel/MEventProcessor.h"
#include "params/MParameterExtOscillator.h"
#include "plugin/MAudioPlugin.h"

namespace {

// Counts the calls it gets. Tests pass its address to an event's Add, so it has to stay alive
// while it is registered.
class Listener : public MEventTarget {
 public:
  void OnUpdate(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

// The counterpart for the parameters' own events and the oscillator's group event. Tests use
// several at once to tell an immediate event from a deferred one.
class Counter : public MEventTarget {
 public:
  void On(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

// The shape counts list positions: its edited value is the index 5 within 0..15, not a fraction.
// The other three span 0..1, so their normalized and plain values are the same number.
TEST(OscillatorParameters, ConstructionGivesFourParametersAndNoAdvancedSet) {
  MParameterExtOscillator set;
  EXPECT_EQ(set.m_Shape.GetEdited(), 5) << "the shape starts at Sine";
  EXPECT_EQ(set.m_Shape.m_Value.m_Maximum, 15);
  for (auto* control : {&set.m_CustomMorph, &set.m_StepSequencer, &set.m_Smoothness}) {
    EXPECT_EQ(control->m_Value.m_Minimum, 0);
    EXPECT_EQ(control->m_Value.m_Maximum, 1);
  }
  EXPECT_EQ(set.m_Advanced, nullptr);
  set.m_Advanced = new MParameterExtOscillator::MAdvanced;  // deleted with the set
  set.m_Advanced->m_ShapeTransformation->m_Parameters.Add(new MParameterDoubleT<MValuePercents, double>());
}

TEST(OscillatorParameters, ProcessingChangesWriteTheOscillatorAndNotifyOnce) {
  MOscillator oscillator;
  MParameterExtOscillator set;
  set.Bind(oscillator);
  Listener listener;
  oscillator.m_OnUpdateRequested.Add(&listener, &Listener::OnUpdate);
  // Empties the global queue first, so that nothing queued during binding or by an earlier test is
  // counted below.
  MEventProcessor::Global.ExecuteEvents();

  // Set to true on purpose: the check further down then proves that a write through one of these
  // parameters clears it.
  oscillator.m_RegenerateHarmonics = true;
  // The argument is a fraction of the range: 11/15 of 0..15 stores 11.
  set.m_Shape.SetParameterProcessing(11.0 / 15);
  set.m_CustomMorph.SetParameterProcessing(0.25);
  set.m_Smoothness.SetParameterProcessing(0.75);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_Shape, 11);
  // The custom morph parameter lands in m_EnvelopeDepth, and the step sequencer parameter in
  // m_StepDepth. The field names differ from the parameter names.
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_EnvelopeDepth, 0.25);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_Smoothness, 0.75);
  EXPECT_DOUBLE_EQ(set.m_Shape.GetProcessing(), 11);
  EXPECT_FALSE(oscillator.m_RegenerateHarmonics);
  // Asking takes the request away: the first call returns true and clears it, so the second
  // returns false.
  EXPECT_TRUE(oscillator.TakeUpdatePending());
  EXPECT_FALSE(oscillator.TakeUpdatePending());
  EXPECT_EQ(listener.m_Count, 0) << "deferred to the main thread";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.m_Count, 1) << "three changes, one notification";
  // The drain before this re-armed the notification. A further change queues a new one and the
  // count goes from 1 to 2.
  set.m_StepSequencer.SetParameterProcessing(1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.m_Count, 2);
}

// Edited and processing values are separate copies in the oscillator. An edit of 0.2 on the shape
// stores 0.2 * 15 = 3 in the edited copy and returns true; the same edit again returns false
// because nothing changed.
TEST(OscillatorParameters, EditsReachTheEditedCopyAndInitializeByEditedCopiesThemAll) {
  MOscillator oscillator;
  MParameterExtOscillator set;
  set.Bind(oscillator);
  EXPECT_TRUE(set.m_Shape.SetParameterEdited(0.2));
  EXPECT_FALSE(set.m_Shape.SetParameterEdited(0.2));
  EXPECT_TRUE(set.m_StepSequencer.SetParameterEdited(0.4));
  EXPECT_DOUBLE_EQ(oscillator.m_EditedNormal.m_Shape, 3);
  EXPECT_DOUBLE_EQ(oscillator.m_EditedNormal.m_StepDepth, 0.4);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_Shape, 5) << "editing leaves the processing copy alone";
  EXPECT_FALSE(oscillator.TakeUpdatePending());

  // Called on the shape alone, yet it moves the oscillator's edited settings as a whole, so the
  // step depth of 0.4 edited through another parameter arrives too. The shape's previous value is
  // brought along, to 3.
  set.m_Shape.InitializeByEdited();
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_Shape, 3);
  EXPECT_DOUBLE_EQ(set.m_Shape.GetPrevious(), 3);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_StepDepth, 0.4) << "the whole edited copy is taken";
}

// Without Bind the values live in the parameter itself. InitializeByEdited then falls back to the
// edited value, which no one has set here, so 0.5 becomes 0.
TEST(OscillatorParameters, AnUnboundParameterBehavesAsItsType) {
  MParameterExtOscillator set;
  set.m_CustomMorph.SetParameterProcessing(0.5);
  EXPECT_DOUBLE_EQ(set.m_CustomMorph.GetProcessing(), 0.5);
  set.m_CustomMorph.InitializeByEdited();
  EXPECT_DOUBLE_EQ(set.m_CustomMorph.GetProcessing(), 0);
}

// ---- The extension on a plug-in -----------------------------------------------------------

using Ext = MParameterExtOscillator;

// Converts character by character through int to char, which suits the plain ASCII names compared
// here; wider characters would be narrowed.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A plug-in whose controllers drive exactly the parameters a test names; its product
// definition automates every part of a shape generator unless a test chooses the parts.
class Plugin : public MAudioPlugin {
 public:
  // The empty braces leave the switches at their defaults, which gives the same registered counts
  // as switching on all five parts.
  Plugin() : MAudioPlugin(MPluginCreateParams{nullptr, "Oscillator Plugin", ""}) { ChooseParts({}); }
  // Writes the choice into the plug-in's shared feature flags. Tests that choose parts call it
  // before creating the extension, so the flags are in place when the parameters are made and
  // registered.
  void ChooseParts(const Ext::MFeatureSwitches& parts) {
    MPluginShared::MFeatureFlags& product = m_SharedProcessing->m_FeatureFlags;
    product.m_OscAutomateStepSequencer = static_cast<uint8_t>(parts.m_StepSequencer);
    product.m_OscAutomateCustomShape = static_cast<uint8_t>(parts.m_CustomShape);
    product.m_OscAutomateTransform = static_cast<uint8_t>(parts.m_Transform);
    product.m_OscAutomateShapeHarmonics = static_cast<uint8_t>(parts.m_ShapeHarmonics);
    product.m_OscAutomateHarmonics = static_cast<uint8_t>(parts.m_Harmonics);
  }
  // Stands in for a host's controller assignments: a parameter counts as attached when its address
  // is in m_Attached. A rebuilt advanced set has new addresses, so the set must be filled again
  // after a rebuild.
  bool IsParameterAttached(MParameter& parameter) override { return m_Attached.count(&parameter) != 0; }
  std::set<MParameter*> m_Attached;
};

// Sets the process-wide compatibility mode for one scope. The destructor puts the old value back,
// also when a failed ASSERT leaves the test early, so one test cannot change the outcome of the
// next.
class CompatibilityMode {
 public:
  explicit CompatibilityMode(uint8_t value) : m_Saved(MAudioPluginBase::AutomationCompatibilityMode.load()) {
    MAudioPluginBase::AutomationCompatibilityMode.store(value);
  }
  ~CompatibilityMode() { MAudioPluginBase::AutomationCompatibilityMode.store(m_Saved); }

 private:
  uint8_t m_Saved;
};

class OscillatorExtension : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so events still queued for the parameters or
  // the oscillator are delivered while those objects exist.
  void TearDown() override {
    MEventProcessor::Global.ExecuteEvents();
  }
  // Creates the extension under section and registers it; the count of entries it added.
  int CreateAndRegister(const char* section) {
    m_Extension.Create(m_Plugin, m_Oscillator, MStringT<60>(section), 1);
    // Taking the difference counts just what this registration added, whatever the plug-in held
    // before.
    const int before = m_Plugin.GetRegistryCount();
    m_Extension.AddParametersToPlugin(m_Plugin);
    return m_Plugin.GetRegistryCount() - before;
  }
  // Goes through the registry index, so the parameter has to be registered first; Create alone is
  // not enough.
  std::string HostName(MParameter& parameter) {
    return Text(m_Plugin.GetParameterID(m_Plugin.GetParameterIndex(parameter)));
  }
  // Valid only while the advanced set exists: after Create on an assignable oscillator, and until
  // UpdateParameterSet deletes the set. References taken from it end with it.
  Ext::MAdvanced& A() { return *m_Extension.m_Advanced; }

  // The order of these members matters. The mode is set before the plug-in is built and restored
  // last, and the extension is destroyed before the oscillator and plug-in it was created with.
  CompatibilityMode m_Mode{0};
  Plugin m_Plugin;
  MOscillator m_Oscillator;
  Ext m_Extension;
};

TEST_F(OscillatorExtension, StepTypesPickTheirListEntryAndAlwaysAskForARender) {
  // Both step types are set before Create, to show what binding does with existing values: 12 is
  // within the 37 entries (0..36) and stays, 99 is cut to 36.
  m_Oscillator.m_Normal.m_StepTypes[3] = 12;
  m_Oscillator.m_Normal.m_StepTypes[4] = 99;
  m_Extension.Create(m_Plugin, m_Oscillator, MStringT<60>("Shape"), 0);
  EXPECT_EQ(m_Oscillator.m_Normal.m_StepTypes[3], 12) << "binding keeps the oscillator's step type";
  EXPECT_EQ(m_Oscillator.m_Normal.m_StepTypes[4], 36) << "held to the list";
  Ext::StepTypeParameter& type = A().m_StepTypes[2];
  EXPECT_EQ(type.GetParameterValueCount(), 37);
  EXPECT_EQ(Text(type.GetParameterName(0)), "Shape 3");
  // Pairs of normalized edit and expected entry. 0.25 gives 9 and 0.5 gives 18; 0.99 must reach
  // 36, which truncating 0.99 * 36 = 35.64 would miss. Values at or beyond the ends, such as -0.01
  // and 1.0, stay within 0..36.
  const struct {
    double v;
    int index;
  } cases[] = {{0.25, 9}, {0, 0}, {-0.01, 0}, {0.99, 36}, {0.5, 18}, {1.0, 36}, {0.0001, 0}};
  for (const auto& c : cases) {
    type.SetParameterEdited(c.v);
    EXPECT_EQ(m_Oscillator.m_Normal.m_StepTypes[2], c.index) << c.v;
  }

  Listener listener;
  m_Oscillator.m_OnUpdateRequested.Add(&listener, &Listener::OnUpdate);
  // The edits in the loop left a queued notification and a pending render request. Both are taken
  // away here, so the checks below see the next edits alone. The loop ended on entry 0, so 0.25 is
  // a real change.
  MEventProcessor::Global.ExecuteEvents();
  m_Oscillator.TakeUpdatePending();
  EXPECT_TRUE(type.SetParameterEdited(0.25));
  EXPECT_TRUE(m_Oscillator.TakeUpdatePending());
  // Draining between the two edits keeps their notifications apart; without it they would merge
  // into one and the final count would be 1 instead of 2.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_FALSE(type.SetParameterEdited(0.25)) << "the same entry again";
  EXPECT_EQ(m_Oscillator.m_Normal.m_StepTypes[2], 9);
  EXPECT_TRUE(m_Oscillator.TakeUpdatePending()) << "a list member renders even when unchanged";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.m_Count, 2);

  // A double member: the second identical edit reports no change and asks for nothing.
  Ext::PercentParameter& value = A().m_StepValues[0];
  EXPECT_TRUE(value.SetParameterEdited(0.75));
  // Step values span -1..1, so 0.75 becomes -1 + 0.75 * 2 = 0.5.
  EXPECT_DOUBLE_EQ(m_Oscillator.m_EditedNormal.m_Steps[0], 0.5);
  EXPECT_FALSE(value.SetParameterEdited(0.75));
  EXPECT_FALSE(m_Oscillator.TakeUpdatePending());
}

TEST_F(OscillatorExtension, SetDXBindsARangedUnstoredParameterWithTheOscillatorsValueAsDefault) {
  m_Oscillator.m_EditedNormal.m_Skew = 0.4;
  // The oscillator and the stamp are filled in by hand because SetDX is called directly here,
  // without Create.
  m_Extension.m_Oscillator = &m_Oscillator;
  m_Extension.m_Tag = 500;
  Ext::PercentParameter parameter;
  Counter group;
  m_Oscillator.m_OnAdvancedSettingsChanged.Add(&group, &Counter::On);
  MEvent<MOnNotifyParams>& setting = m_Oscillator.m_OnNormalChanged[MOscillator::kSkewChanged];
  // The range is passed with the maximum first: 1, then -1. The default is read from the edited
  // field, so binding must leave the 0.4 there untouched.
  parameter.SetDX(m_Extension, MStringT<60>("Skew"), 1, -1, m_Oscillator.m_EditedNormal.m_Skew,
                  m_Oscillator.m_ProcessingNormal.m_Skew, &setting, m_Oscillator.m_OnAdvancedSettingsChanged, 1, 78);
  EXPECT_EQ(parameter.m_Value.m_Minimum, -1);
  EXPECT_EQ(parameter.m_Value.m_Maximum, 1);
  EXPECT_DOUBLE_EQ(parameter.m_Value.m_Default, 0.4);
  EXPECT_DOUBLE_EQ(parameter.GetEdited(), 0.4) << "the oscillator's value stays";
  EXPECT_EQ(Text(parameter.GetParameterName(0)), "Skew");
  EXPECT_TRUE(parameter.m_Identifier.IsEmpty());
  EXPECT_FALSE(parameter.HasFlag(MParameter::kStored));
  EXPECT_EQ(parameter.m_Plugin, nullptr);
  EXPECT_TRUE(parameter.HasFlag(MParameter::kPublic));
  EXPECT_EQ(parameter.m_RegistrationNumber, 500) << "the extension's stamp is larger";

  // Processing writes reach the processing field; edits the edited field and, deferred,
  // the group event; the oscillator's own change is re-announced through the setting event.
  parameter.SetParameterProcessing(0.25);
  // A quarter of -1..1: -1 + 0.25 * 2 = -0.5.
  EXPECT_DOUBLE_EQ(m_Oscillator.m_ProcessingNormal.m_Skew, -0.5);
  EXPECT_TRUE(parameter.SetParameterEdited(1));
  EXPECT_DOUBLE_EQ(m_Oscillator.m_EditedNormal.m_Skew, 1);
  EXPECT_EQ(group.m_Count, 0);
  MEventProcessor::Global.ExecuteEvents();  // the refresh, which queues the group event
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(group.m_Count, 1);
  // Writing the field directly tells no one. Raising the setting event makes the parameter take
  // the edited value over into processing, where -0.5 becomes -0.2.
  m_Oscillator.m_EditedNormal.m_Skew = -0.2;
  setting.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, 0});
  EXPECT_DOUBLE_EQ(m_Oscillator.m_ProcessingNormal.m_Skew, -0.2);

  // With the extension's stamp at 0 the member's own 78 is the larger of the two and is used. This
  // call also shows that the range and the setting event can be left out.
  m_Extension.m_Tag = 0;
  Ext::PercentParameter low;
  low.SetDX(m_Extension, MStringT<60>("Halve"), m_Oscillator.m_EditedNormal.m_Halve,
            m_Oscillator.m_ProcessingNormal.m_Halve, nullptr, m_Oscillator.m_OnAdvancedSettingsChanged, 0, 78);
  EXPECT_EQ(low.m_RegistrationNumber, 78);
  EXPECT_FALSE(low.HasFlag(MParameter::kPublic));
  EXPECT_EQ(low.m_Value.m_Minimum, 0) << "without a range: the value type's";
}

// The switch turns on from 0.5 upwards. The return value reports a change of state, not of number:
// 0.9 after 0.5 returns false, since the switch is already on.
TEST_F(OscillatorExtension, SwitchAndGeneratorMembers) {
  m_Extension.Create(m_Plugin, m_Oscillator, MStringT<60>("Shape"), 0);
  Ext::SwitchParameter& invert = A().m_Invert;
  EXPECT_FALSE(invert.SetParameterEdited(0.49));
  EXPECT_FALSE(m_Oscillator.m_Invert);
  EXPECT_TRUE(invert.SetParameterEdited(0.5));
  EXPECT_TRUE(m_Oscillator.m_Invert);
  EXPECT_FALSE(invert.SetParameterEdited(0.9));
  EXPECT_TRUE(invert.SetParameterEdited(0.49));
  EXPECT_FALSE(m_Oscillator.m_Invert);

  Ext::GeneratorParameter& slope = A().m_Generator[1];
  // Guards the index: the writes below are checked against m_Slope, so the test stops here if
  // entry 1 is another parameter.
  ASSERT_EQ(Text(slope.GetParameterName(0)), "Slope");
  // Both requests are cleared first, so the true results below must come from the slope's write.
  m_Oscillator.m_RegenerateHarmonics = false;
  m_Oscillator.TakeUpdatePending();
  slope.SetParameterProcessing(1);
  EXPECT_DOUBLE_EQ(m_Oscillator.m_ProcessingHarmonics.m_Slope, 1);
  EXPECT_TRUE(m_Oscillator.m_RegenerateHarmonics);
  EXPECT_TRUE(m_Oscillator.TakeUpdatePending());
  A().m_Scale.SetParameterProcessing(0.5);
  EXPECT_DOUBLE_EQ(m_Oscillator.m_ProcessingNormal.m_PostScale, 5) << "Scale spans 0..10";
  EXPECT_FALSE(m_Oscillator.m_RegenerateHarmonics) << "other members clear the regeneration";

  // Every edit re-runs the generator over the edited settings, also an unchanged one.
  slope.SetParameterEdited(0.2);
  // A marker planted in the generator's output. The repeated edit returns false, yet the marker is
  // gone afterwards, which shows that the generator ran regardless of the return value.
  m_Oscillator.m_EditedHarmonics.m_Magnitudes[0] = 9;
  EXPECT_FALSE(slope.SetParameterEdited(0.2));
  EXPECT_NE(m_Oscillator.m_EditedHarmonics.m_Magnitudes[0], 9) << "the generator wrote the magnitudes again";
}

TEST_F(OscillatorExtension, RegisteredCountsFollowAssignabilityFeaturesAndOptions) {
  // An oscillator that is not assignable gets the four basic parameters and no advanced set.
  // UpdateParameterSet then returns false, as there is no set and none is needed.
  m_Oscillator.m_Assignable = false;
  EXPECT_EQ(CreateAndRegister("Shape"), 4);
  EXPECT_EQ(m_Extension.m_Advanced, nullptr);
  EXPECT_FALSE(m_Extension.UpdateParameterSet());
  EXPECT_EQ(m_Plugin.m_ParameterExt1.GetCount(), 1);
  EXPECT_EQ(m_Oscillator.m_ParameterExtension, &m_Extension);
  {
    CompatibilityMode on(1);
    EXPECT_TRUE(m_Extension.UpdateParameterSet()) << "compatibility mode makes the set";
    EXPECT_NE(m_Extension.m_Advanced, nullptr);
  }
  // The guard's scope has ended and the mode is 0 again, so the set is no longer wanted. The
  // result is true here as well, so true does not mean that a set exists; test m_Advanced for
  // that.
  EXPECT_TRUE(m_Extension.UpdateParameterSet()) << "and deletes it again";
  EXPECT_EQ(m_Extension.m_Advanced, nullptr);

  // The terms of the sum come from the parts: 64 are 32 step values and 32 step types, 384 are
  // three curves of 32 points with 4 parameters each, and 128 are 64 harmonic levels and phases.
  // With all parts off, 4 + 6 + 2 + 10 = 22 remain. Without the envelopes, 612 - 384 = 228.
  const struct {
    Ext::MFeatureSwitches switches;
    uint8_t options;
    int count;
  } cases[] = {
      {{1, 1, 1, 1, 1}, Ext::kAllOptions, 612},  // 4 + 64 + 6 + 384 + 14 + 2 + 10 + 128
      {{1, 1, 1, 1, 1}, Ext::kRegisterEnvelopes, 474},
      {{0, 0, 0, 0, 0}, Ext::kAllOptions, 22},
      {{1, 1, 1, 1, 1}, Ext::kAllOptions & ~Ext::kRegisterEnvelopes, 228},
      {{0, 1, 0, 0, 1}, Ext::kAllOptions, 278},
  };
  for (const auto& c : cases) {
    // A new plug-in for each case starts with an empty registry, so its total can be compared
    // directly.
    Plugin plugin;
    MOscillator oscillator;
    Ext extension;
    plugin.ChooseParts(c.switches);
    extension.m_Options = c.options;
    extension.Create(plugin, oscillator, MStringT<60>("Shape"), 1);
    extension.AddParametersToPlugin(plugin);
    EXPECT_EQ(plugin.GetRegistryCount(), c.count) << int(c.options);
    Ext::MAdvanced* set = extension.m_Advanced;
    EXPECT_TRUE(extension.UpdateParameterSet());
    EXPECT_EQ(extension.m_Advanced, set) << "a second call keeps the set";
  }
}

TEST_F(OscillatorExtension, TheLFOConfigurationPublishesNoCurvesOrShapeHarmonics) {
  m_Extension.m_Options = Ext::kRegisterEnvelopes;
  m_Extension.m_PublishAdvanced = 1;
  m_Extension.m_PublishBasic = 1;
  // Registering and publishing are separate: the curves and shape harmonics count towards the 474
  // although the checks below find them without the public flag.
  EXPECT_EQ(CreateAndRegister(""), 474);
  EXPECT_TRUE(m_Extension.m_Shape.HasFlag(MParameter::kPublic));
  EXPECT_TRUE(A().m_StepValues[0].HasFlag(MParameter::kPublic));
  EXPECT_TRUE(A().m_Invert.HasFlag(MParameter::kPublic));
  EXPECT_FALSE(A().m_CustomSample.HasFlag(MParameter::kPublic)) << "never published";
  EXPECT_FALSE(A().m_CustomShape->m_Parameters[0]->HasFlag(MParameter::kPublic));
  EXPECT_FALSE(A().m_AmplitudeTransformation->m_Parameters[0]->HasFlag(MParameter::kPublic));
  EXPECT_FALSE(A().m_ShapeHarmonicLevels[0].HasFlag(MParameter::kPublic));
  EXPECT_FALSE(A().m_Scale.HasFlag(MParameter::kPublic));
  // m_Generator is a pointer that stays null when the options leave the generator out, so it must
  // be tested before it is indexed.
  EXPECT_EQ(A().m_Generator, nullptr) << "no generator parameters";
  EXPECT_EQ(HostName(A().m_Invert), "Transformations - Invert");
  EXPECT_EQ(HostName(A().m_StepValues[0]), "Step sequencer - Value 1");
  EXPECT_EQ(HostName(m_Extension.m_Shape), "Shape");
}

// A name is built from the extension's section, the part's section and the parameter's own name.
// Numbers in names start at 1 while the arrays start at 0, so m_StepTypes[31] is "Shape 32".
TEST_F(OscillatorExtension, HostNamesCarryTheSections) {
  m_Extension.m_PublishAdvanced = 1;
  CreateAndRegister("Shape");
  EXPECT_EQ(HostName(m_Extension.m_CustomMorph), "Shape - Custom morph");
  EXPECT_EQ(HostName(A().m_CustomSample), "Shape - Custom sample");
  EXPECT_EQ(HostName(A().m_StepValues[0]), "Shape - Step sequencer - Value 1");
  EXPECT_EQ(HostName(A().m_StepTypes[31]), "Shape - Step sequencer - Shape 32");
  EXPECT_EQ(HostName(*A().m_CustomShape->m_Parameters[0]), "Shape - Custom shape - Point 1 X");
  EXPECT_EQ(HostName(*A().m_AmplitudeTransformation->m_Parameters[1]),
            "Shape - Shape amplitude transformation - Point 1 Y");
  EXPECT_EQ(HostName(A().m_ShapeHarmonicPhases[6]), "Shape - Shape harmonics - Phase 7");
  EXPECT_EQ(HostName(A().m_Offset), "Shape - Shape post-processing - Offset");
  EXPECT_EQ(HostName(A().m_Generator[4]), "Shape - Generator - Sample ratio");
  // One array serves two sections: entry 4 is still named under "Generator", entry 5 already under
  // "Post-processor".
  EXPECT_EQ(HostName(A().m_Generator[5]), "Shape - Post-processor - Sharpen");
  EXPECT_EQ(HostName(A().m_HarmonicPhases[63]), "Shape - Harmonics - Phase 64");
  EXPECT_TRUE(A().m_CustomShape->m_Parameters[0]->HasFlag(MParameter::kPublic));
  EXPECT_TRUE(A().m_Scale.HasFlag(MParameter::kPublic));
  // Registered in order: the host sees Level 1, Phase 1, Level 2 ...
  EXPECT_EQ(m_Plugin.GetParameterIndex(A().m_HarmonicPhases[0]), m_Plugin.GetParameterIndex(A().m_HarmonicLevels[0]) + 1);
}

// Each member has its own registration number, and the extension's m_Tag acts as a lower limit:
// the larger of the two is used.
TEST_F(OscillatorExtension, VersionStamps) {
  m_Oscillator.m_InterpolateShapeChanges = true;
  m_Extension.Create(m_Plugin, m_Oscillator, MStringT<60>("Shape"), 0);
  EXPECT_EQ(m_Extension.m_Shape.m_RegistrationNumber, 0);
  EXPECT_EQ(A().m_StepValues[0].m_RegistrationNumber, 78);
  EXPECT_EQ(A().m_StepTypes[0].m_RegistrationNumber, 78);
  EXPECT_EQ(A().m_Invert.m_RegistrationNumber, 150000);
  EXPECT_EQ(A().m_CustomSample.m_RegistrationNumber, 130300);
  EXPECT_EQ(A().m_Scale.m_RegistrationNumber, 110500);
  EXPECT_EQ(A().m_Offset.m_RegistrationNumber, 110500);
  EXPECT_EQ(A().m_Generator[0].m_RegistrationNumber, 78);
  EXPECT_EQ(A().m_HarmonicLevels[0].m_RegistrationNumber, 78);
  EXPECT_EQ(A().m_CustomShape->m_Parameters[5]->m_RegistrationNumber, 90000);
  EXPECT_EQ(A().m_ShapeTransformation->m_Parameters[0]->m_RegistrationNumber, 90000);

  MOscillator fixed;
  fixed.m_InterpolateShapeChanges = false;
  Ext stamped;
  // With 100000 as the limit, 78 and 90000 are both lifted to 100000, while 150000 is already
  // larger and stays.
  stamped.m_Tag = 100000;
  stamped.Create(m_Plugin, fixed, MStringT<60>(), 0);
  EXPECT_EQ(stamped.m_Advanced->m_Generator[9].m_RegistrationNumber, 100000);
  EXPECT_EQ(stamped.m_Advanced->m_StepValues[0].m_RegistrationNumber, 100000) << "lifted to the extension's";
  EXPECT_EQ(stamped.m_Advanced->m_Invert.m_RegistrationNumber, 150000);
  EXPECT_EQ(stamped.m_Advanced->m_CustomShape->m_Parameters[0]->m_RegistrationNumber, 100000);
  Ext plain;
  plain.Create(m_Plugin, fixed, MStringT<60>(), 0);
  // No tag is set, so the generator entry shows its own number, 90000, which the tag of 100000 had
  // covered above.
  EXPECT_EQ(plain.m_Advanced->m_Generator[9].m_RegistrationNumber, 90000);
}

TEST_F(OscillatorExtension, ItemEventsReannounceTheirParameterOrCopyTheHarmonic) {
  m_Extension.Create(m_Plugin, m_Oscillator, MStringT<60>("Shape"), 0);
  Ext::PercentParameter& value5 = A().m_StepValues[4];
  Counter edited, refreshed;
  value5.m_OnEdited.Add(&edited, &Counter::On);
  value5.m_OnActualise.Add(&refreshed, &Counter::On);
  // The field is changed behind the parameter's back, then the event names the item by its index,
  // 4. The handler carries the value into processing and raises m_OnEdited at once, while
  // m_OnActualise waits for the next drain.
  m_Oscillator.m_EditedNormal.m_Steps[4] = 0.5;
  m_Oscillator.m_OnStepLevelChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, 4});
  EXPECT_DOUBLE_EQ(m_Oscillator.m_ProcessingNormal.m_Steps[4], 0.5);
  EXPECT_EQ(edited.m_Count, 1);
  EXPECT_EQ(refreshed.m_Count, 0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(refreshed.m_Count, 1);

  // Indices outside the arrays are ignored.
  for (int64_t k : {-1LL, 32LL, 1LL << 40}) {
    // The indices are one below the range, one above it, and 2^40, whose low 32 bits are 0: a
    // handler that narrowed the index before checking it would hit item 0.
    m_Oscillator.m_OnStepLevelChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, k});
    m_Oscillator.m_OnStepTypeChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, k});
    m_Oscillator.m_OnNormalHarmonicLevelChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, k});
    // There are seven shape harmonic phases, 0 to 6, so 7 is the first index outside whatever k
    // is.
    m_Oscillator.m_OnNormalHarmonicPhaseChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, 7});
    // Magnitudes have indices up to 255, hence the factor: 32 * 8 = 256 is the first one outside.
    m_Oscillator.m_OnMagnitudeChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, k * 8});
  }
  EXPECT_EQ(edited.m_Count, 1);

  m_Oscillator.m_EditedNormal.m_HarmonicPhase[6] = 0.25;
  m_Oscillator.m_OnNormalHarmonicPhaseChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, 6});
  EXPECT_DOUBLE_EQ(m_Oscillator.m_ProcessingNormal.m_HarmonicPhase[6], 0.25);

  // Harmonics with parameters are re-announced, the others copied.
  for (int k : {10, 100, 255}) {
    // Cleared in every round, so the request found at the end belongs to this harmonic. Of the
    // three, 10 lies within the 64 harmonics that have parameters; 100 and 255 lie beyond and are
    // copied.
    m_Oscillator.TakeUpdatePending();
    m_Oscillator.m_EditedHarmonics.m_Magnitudes[k] = 0.7f;
    m_Oscillator.m_EditedHarmonics.m_Phases[k] = 0.3f;
    m_Oscillator.m_OnMagnitudeChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, k});
    m_Oscillator.m_OnPhaseChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, k});
    EXPECT_FLOAT_EQ(m_Oscillator.m_ProcessingHarmonics.m_Magnitudes[k], 0.7f) << k;
    EXPECT_FLOAT_EQ(m_Oscillator.m_ProcessingHarmonics.m_Phases[k], 0.3f) << k;
    EXPECT_TRUE(m_Oscillator.TakeUpdatePending()) << k;
  }

  // Without the advanced set the harmonic handlers copy as well; the others do nothing.
  m_Oscillator.m_Assignable = false;
  // This deletes the advanced set, so value5 must not be used from here on. The oscillator's
  // events stay connected to the extension, which has to cope with a null set.
  EXPECT_TRUE(m_Extension.UpdateParameterSet());
  ASSERT_EQ(m_Extension.m_Advanced, nullptr);
  m_Oscillator.m_EditedHarmonics.m_Magnitudes[3] = 0.4f;
  m_Oscillator.m_OnMagnitudeChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, 3});
  EXPECT_FLOAT_EQ(m_Oscillator.m_ProcessingHarmonics.m_Magnitudes[3], 0.4f);
  m_Oscillator.m_EditedNormal.m_Steps[1] = 0.9;
  m_Oscillator.m_OnStepLevelChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &m_Oscillator, 1});
  // Without a set there is no step parameter to re-announce, so the edited 0.9 stays out of the
  // processing copy.
  EXPECT_NE(m_Oscillator.m_ProcessingNormal.m_Steps[1], 0.9);
}

TEST_F(OscillatorExtension, CurvePointWritesAskTheOscillatorToRender) {
  m_Extension.Create(m_Plugin, m_Oscillator, MStringT<60>("Shape"), 0);
  MEnvelope& curve = m_Oscillator.m_Normal.m_Envelope;
  const int count = curve.GetCount();
  // The write below goes to the second point, which therefore has to exist.
  ASSERT_GT(count, 1);
  m_Oscillator.TakeUpdatePending();
  // Each point takes four consecutive parameters, X first and then Y, so 1 * 4 + 1 is the Y of the
  // second point. The normalized 1.0 becomes the curve's MaxY.
  A().m_CustomShape->m_Parameters[1 * 4 + 1]->SetParameterProcessing(1.0);
  EXPECT_DOUBLE_EQ(curve.ParameterMirror.m_Elements[1].y, curve.MaxY);
  EXPECT_TRUE(m_Oscillator.TakeUpdatePending());
  // The X of point 32, the last one that has parameters.
  A().m_CustomShape->m_Parameters[31 * 4]->SetParameterProcessing(0.5);
  EXPECT_TRUE(m_Oscillator.TakeUpdatePending()) << "also when no point was written";
}

TEST_F(OscillatorExtension, DetectAssignableLooksAtLevelsNotPhases) {
  m_Extension.Create(m_Plugin, m_Oscillator, MStringT<60>("Shape"), 0);
  // One attached harmonic level is enough to make the oscillator assignable, and so is one
  // parameter of a transformation curve below.
  m_Plugin.m_Attached = {&A().m_HarmonicLevels[9]};
  m_Extension.DetectAssignable(m_Plugin);
  EXPECT_TRUE(m_Oscillator.m_Assignable);
  m_Plugin.m_Attached = {A().m_ShapeTransformation->m_Parameters[3]};
  m_Extension.DetectAssignable(m_Plugin);
  EXPECT_TRUE(m_Oscillator.m_Assignable);

  // Both attached parameters are phases, which do not count, so detection switches the oscillator
  // from assignable to not assignable. DetectAssignable sets the flag; the set itself goes with
  // the UpdateParameterSet call that follows.
  m_Plugin.m_Attached = {&A().m_HarmonicPhases[9], &A().m_ShapeHarmonicPhases[2]};
  m_Extension.DetectAssignable(m_Plugin);
  EXPECT_FALSE(m_Oscillator.m_Assignable);
  EXPECT_TRUE(m_Extension.UpdateParameterSet());
  EXPECT_EQ(m_Extension.m_Advanced, nullptr);

  // Assignable again: a fresh set whose ranged members take the oscillator's values now.
  m_Oscillator.m_Assignable = true;
  // Changed while no advanced set exists. The new set reads the edited value as it is made, so the
  // default becomes 0.6.
  m_Oscillator.m_EditedNormal.m_Phase = 0.6;
  EXPECT_TRUE(m_Extension.UpdateParameterSet());
  EXPECT_DOUBLE_EQ(A().m_Phase.m_Value.m_Default, 0.6);
}

}  // namespace
