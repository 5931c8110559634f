// MIDI-learn and note controllers in their targets' units, triggers and their release,
// the note positions, targets named by older identifiers; the glue around them: the title
// enable buttons of the macro controls, the parameter lock's switch, and the text entry of
// a value that borrows another parameter's texts.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MLocale.h"
#include "modulation/MController.h"
#include "modulation/MMultiParameter.h"
#include "modulation/MParamLock.h"
#include "params/MParameterDouble.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterTextProxy.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

using Frequency = MParameterFrequency_GetSetT<MParameterDoubleT<MValueScaleLogT<MValueFrequencyLinear>, double>>;

// A module with a cut-off frequency (20 Hz to 20 kHz on a logarithmic knob) and two
// percentages; older versions called "Mix" "Old mix".
class Module : public MAudioPlugin {
 public:
  explicit Module(int controllers = 4, int multis = 0)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Cutoff.SetD(this, "Cutoff", "", "");
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = multis;
    m_Features.m_LFOCount = 0;
    m_Features.m_MIDIControllerCount = controllers;
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  bool GetBCParameterID(MStringT<60>& id) override {
    if (Text(id) != "Old mix") return false;
    id = MStringT<60>("Mix");
    return true;
  }
  // Initialised and set up at 48 kHz, stereo, awake whatever the input.
  void Prepare() {
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  // One block of silence through the whole road (queued MIDI events included).
  void Run(int n) {
    std::vector<float> a(n, 0.0f), b(n, 0.0f), c(n, 0.0f), d(n, 0.0f);
    float* in[] = {a.data(), b.data()};
    float* out[] = {c.data(), d.data()};
    MMIDIState transport;
    m_Asleep = 0;
    Full_Process(in, out, n, transport);
  }
  void Send(int status, int data1, int data2) {
    char bytes[4] = {static_cast<char>(status), static_cast<char>(data1), static_cast<char>(data2), 0};
    MMIDIProcessor::ProcessMIDIEvent(0, bytes);
  }
  Frequency m_Cutoff;
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

MAudioPlugin::MController& Assign(Module& module, int i, const char* target, int source) {
  MAudioPlugin::MController& c = *module.m_Controllers[i];
  c.m_ParameterName = MStringT<60>(target);
  c.m_Enabled.m_Storage.SetQuietly(1);
  c.m_Controller.m_Value.m_Storage.SetQuietly(source);
  c.UpdateParameterAssociation();
  return c;
}

TEST(MIDIControllers, ValueAndMaxValueReadAndParseInTheTargetsUnits) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MController& c = *module.m_Controllers[0];
  // No target: percentages.
  EXPECT_EQ(Text(c.m_Value.GetParameterValueText()), Text(Locale.PercentsToString(0.0)));
  EXPECT_EQ(Text(c.m_MaxValue.GetParameterValueText()), Text(Locale.PercentsToString(1.0)));
  EXPECT_NEAR(c.m_MaxValue.ParseParameterValueText(MStringT<60>("40")), 0.4, 1e-12);

  Assign(module, 0, "Cutoff", 1);
  ASSERT_EQ(c.GetTarget(), &module.m_Cutoff);
  for (auto* end : {&c.m_Value, &c.m_MaxValue}) {
    const std::string text = Text(end->GetParameterValueText());
    EXPECT_EQ(text, Text(module.m_Cutoff.GetParameterValueTextFrom01(end->GetEdited())));
    EXPECT_NE(text.find("Hz"), std::string::npos) << text;
  }
  // 1 kHz sits at log10(1000 / 20) / 3 of the logarithmic knob.
  const double kilohertz = std::log10(50.0) / 3.0;
  EXPECT_NEAR(c.m_Value.ParseParameterValueText(MStringT<60>("1000 Hz")), kilohertz, 1e-9);
  EXPECT_NEAR(module.m_Cutoff.ParseParameterValueText(MStringT<60>("1000 Hz")), kilohertz, 1e-9);
  // Typed into the value object, as a control's text entry does.
  EXPECT_TRUE(c.m_MaxValue.m_Value.SetText_(MStringT<60>("1000 Hz")));
  EXPECT_NEAR(c.m_MaxValue.m_Value.m_Storage.GetRaw(), kilohertz, 1e-9);
  EXPECT_EQ(Text(c.m_MaxValue.m_Value.GetText_()), Text(module.m_Cutoff.GetParameterValueTextFrom01(kilohertz)));
  // The note controllers' ends do the same.
  MAudioPlugin::MNoteController& n = *module.m_NoteControllers[0];
  n.m_ParameterName = MStringT<60>("Cutoff");
  n.UpdateParameterAssociation();
  EXPECT_NEAR(n.m_Value.ParseParameterValueText(MStringT<60>("1000 Hz")), kilohertz, 1e-9);
}

TEST(MIDIControllers, ATriggerReleasesItselfOnlyThroughARealControllerNumber) {
  Module module(3);
  module.Prepare();
  module.m_Switches.m_ControllersEnabled = 1;
  MAudioPlugin::MController& trigger = Assign(module, 0, "Gain", 7);
  trigger.m_Trigger = true;
  MSetParameterQuietly(trigger.m_Value, 0.2);
  MSetParameterQuietly(trigger.m_MaxValue, 0.8);

  module.ProcessMIDIController(0, 0.0, 3, 7, 0.7);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.8, 1e-12) << "a press: the mapping of +1";
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.8, 1e-12);
  ASSERT_EQ(module.m_MIDIEvents.size(), 1u);
  EXPECT_EQ(module.m_MIDIEvents[0].m_Offset, 1024);
  const std::vector<int> bytes(module.m_MIDIEvents[0].m_Bytes, module.m_MIDIEvents[0].m_Bytes + 4);
  EXPECT_EQ(bytes, (std::vector<int>{0xB3, 0x07, 0x00, 0x01}));
  module.Run(1000);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.8, 1e-12) << "not yet";
  module.Run(64);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.2, 1e-12) << "the scheduled value 0: the mapping of -1";
  EXPECT_TRUE(module.m_MIDIEvents.empty());

  // A trigger on a note source has no controller number to release with; a controller on
  // the number the source's index would wrap to (132 & 127 = 4) must stay untouched.
  trigger.m_Controller.m_Value.m_Storage.SetQuietly(MMIDIControllerID::NoteOnOff);
  MAudioPlugin::MController& bystander = Assign(module, 1, "Mix", 4);
  bystander.m_Interpolated = false;
  module.Send(0x92, 60, 100);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.8, 1e-12);
  EXPECT_TRUE(module.m_MIDIEvents.empty()) << "nothing scheduled";
  module.Run(2048);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.8, 1e-12) << "held until the note ends";
  EXPECT_NEAR(module.m_Mix.GetEdited(), 0.25, 1e-12);
  module.Send(0x82, 60, 0);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.2, 1e-12) << "the note-off releases";
  // Aftertouch and pitch bend alike.
  trigger.m_Controller.m_Value.m_Storage.SetQuietly(MMIDIControllerID::PitchBend);
  module.Send(0xE2, 0x7F, 0x7F);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.8, 1e-12);
  EXPECT_TRUE(module.m_MIDIEvents.empty());
  module.Send(0xE2, 0x00, 0x40);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.8, 1e-12) << "the centre is still a press";
  module.Send(0xE2, 0x00, 0x00);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.2, 1e-12);
}

TEST(NoteControllers, PositionsInTheNoteRange) {
  Module module(1);
  module.InitializePlugin();
  MAudioPlugin::MNoteController& note = *module.m_NoteControllers[0];
  struct Case {
    int mode, min, max;
    bool outOfRange;
    int key;
    double expected;
  };
  const int key = MNoteControllerMode::Key, octave = MNoteControllerMode::KeyInOctave;
  const int linear = MNoteControllerMode::Linear, logarithmic = MNoteControllerMode::Logarithmic;
  const Case cases[] = {
      {octave, 0, 127, false, 11, 1.0},
      {octave, 0, 127, false, 23, 1.0},
      {octave, 0, 127, false, 12, 0.0},
      {logarithmic, 48, 72, false, 60, 0.5},
      {linear, 48, 72, false, 60, 1.0 / 3.0},
      {linear, 0, 127, false, 69, 420.0 / 19980.0},
      {logarithmic, 0, 127, false, 69, std::log10(22.0) / 3.0},
      {logarithmic, 0, 127, false, 0, 0.0},  // below 20 Hz, clamped at the end
      {key, 36, 96, false, 66, 0.5},
      {key, 36, 96, true, 30, 0.0},
      // A range of one key: a step at that key, never a division 0 / 0.
      {key, 60, 60, false, 60, 1.0},
      {linear, 60, 60, false, 60, 1.0},
      {logarithmic, 60, 60, false, 60, 1.0},
      {linear, 60, 60, true, 59, 0.0},
      {logarithmic, 60, 60, true, 61, 1.0},
  };
  for (const Case& c : cases) {
    note.m_Mode = c.mode;
    note.m_NoteMin = c.min;
    note.m_NoteMax = c.max;
    note.m_OutOfRangeNotes = c.outOfRange;
    double out = -1;
    ASSERT_TRUE(note.GetValue(c.key, 0, out)) << c.mode << " key " << c.key;
    EXPECT_NEAR(out, c.expected, 1e-12) << c.mode << " " << c.min << ".." << c.max << " key " << c.key;
  }
  note.m_NoteMin = 36;
  note.m_NoteMax = 96;
  note.m_OutOfRangeNotes = false;
  double out = -1;
  EXPECT_FALSE(note.GetValue(30, 0, out));
  EXPECT_EQ(out, -1) << "outside the range: nothing";
}

TEST(NoteControllers, AOneKeyPitchRangeDrivesTheTargetWithANumber) {
  Module module(1);
  module.Prepare();
  module.m_Switches.m_NoteControllersEnabled = 1;
  MAudioPlugin::MNoteController& note = *module.m_NoteControllers[0];
  note.m_ParameterName = MStringT<60>("Gain");
  note.m_Enabled.m_Storage.SetQuietly(1);
  note.m_NoteMin = note.m_NoteMax = 60;
  note.UpdateParameterAssociation();
  MSetParameterQuietly(note.m_Value, 0.1);
  MSetParameterQuietly(note.m_MaxValue, 0.7);
  for (int mode : {MNoteControllerMode::Linear, MNoteControllerMode::Logarithmic}) {
    note.m_Mode = mode;
    module.m_Gain.SetParameterEdited(0.0);
    module.m_Gain.SetParameterProcessing(0.0);
    module.Send(0x90, 60, 100);
    module.Run(64);
    EXPECT_EQ(module.m_Gain.GetEdited(), 0.7) << mode;
    EXPECT_LT(module.m_Gain.GetProcessing(), 0.7) << "on its way over the edit ramp";
    module.Run(960);
    EXPECT_EQ(module.m_Gain.GetProcessing(), 0.7) << mode;
    module.Send(0x80, 60, 0);
  }
}

TEST(MIDIControllers, TargetsNamedByOlderIdentifiersResolveAndSaveTheCurrentOne) {
  // A state whose controller and note controller name "Old mix".
  MXmlItem state(MStringT<60>("State"));
  state.GetSubItem(MStringT<60>("Controllers"))->GetSubItem(MStringT<60>("Controller0"))->SetAttribute("ParameterName", MVariant(MStringT<60>("Old mix")));
  state.GetSubItem(MStringT<60>("NoteControllers"))->GetSubItem(MStringT<60>("NoteController1"))->SetAttribute("ParameterName", MVariant(MStringT<60>("Old mix")));
  Module module(2);
  module.InitializePlugin();
  MXmlStore loading(0, &state);
  module.StoreControllers(loading);
  const int mix = module.GetParameterIndex(module.m_Mix);
  EXPECT_EQ(module.m_Controllers[0]->m_ParameterIndex, mix);
  EXPECT_EQ(module.m_NoteControllers[1]->m_ParameterIndex, mix);
  EXPECT_EQ(Text(module.m_Controllers[0]->m_ParameterName), "Mix");
  EXPECT_NE(Text(module.m_SharedProcessing->m_ReplacementLog).find("Old mix   >>>>   Mix"), std::string::npos);
  MXmlItem saved(MStringT<60>("Saved"));
  MXmlStore saving(MXmlStore::kSave, &saved);
  module.StoreControllers(saving);
  EXPECT_EQ(Text(saved.GetExistingSubItem("Controllers")->GetExistingSubItem("Controller0")->GetAttribute("ParameterName", MStringT<60>())), "Mix");
  EXPECT_EQ(Text(saved.GetExistingSubItem("NoteControllers")->GetExistingSubItem("NoteController1")->GetAttribute("ParameterName", MStringT<60>())), "Mix");

  // A registry rebuild resolves the same way; an unknown name gives -1, no name -1 without
  // asking the registry (nothing logged).
  Module other(3);
  other.InitializePlugin();
  other.m_Controllers[0]->m_ParameterName = MStringT<60>("Old mix");
  other.m_Controllers[1]->m_ParameterName = MStringT<60>("Nothing like it");
  other.m_Controllers[2]->m_ParameterIndex = 0;
  other.m_NoteControllers[0]->m_ParameterIndex = 1;
  other.UpdatePluginParameterAssociations();
  EXPECT_EQ(other.m_Controllers[0]->m_ParameterIndex, other.GetParameterIndex(other.m_Mix));
  EXPECT_EQ(Text(other.m_Controllers[0]->m_ParameterName), "Mix");
  EXPECT_EQ(other.m_Controllers[1]->m_ParameterIndex, -1);
  EXPECT_EQ(Text(other.m_Controllers[1]->m_ParameterName), "Nothing like it") << "kept for a later match";
  EXPECT_EQ(other.m_Controllers[2]->m_ParameterIndex, -1);
  EXPECT_EQ(other.m_NoteControllers[0]->m_ParameterIndex, -1);

  Module empty(2);
  empty.InitializePlugin();
  empty.m_Controllers[0]->m_ParameterIndex = 2;
  empty.m_SharedProcessing->m_ReplacementLog = MStringT<60>();
  empty.UpdatePluginParameterAssociations();
  EXPECT_EQ(empty.m_Controllers[0]->m_ParameterIndex, -1);
  EXPECT_TRUE(empty.m_SharedProcessing->m_ReplacementLog.IsEmpty());
}

// ---- Title enable buttons -------------------------------------------------------------------

struct Control {
  const char* name;
  const char* group;
  bool title;
};

// Sets up the module's macro controls as listed and links them; the index each one is
// linked to (-1: none).
std::vector<int> Links(Module& module, const std::vector<Control>& controls) {
  for (size_t i = 0; i < controls.size(); ++i) {
    MAudioPlugin::MMultiParameter& m = *module.m_MultiParameters[static_cast<int>(i)];
    m.m_Name = MStringT<60>(controls[i].name);
    m.m_Group = MStringT<60>(controls[i].group);
    m.m_GUIEditorMode2 = controls[i].title ? MAudioPlugin::MMultiParameter::MMultiParameterEditorMode::TitleEnableButton
                                           : MAudioPlugin::MMultiParameter::MMultiParameterEditorMode::Normal;
  }
  module.UpdateTitleEnableButtonAssociations(module.m_MultiParameters);
  std::vector<int> links;
  for (size_t i = 0; i < controls.size(); ++i) {
    MAudioPlugin::MMultiParameter* link = module.m_MultiParameters[static_cast<int>(i)]->m_ActiveControls.m_EnablingMultiParameter;
    links.push_back(link ? link->m_Index : -1);
  }
  return links;
}

TEST(TitleEnableButtons, LinkTheirGroupAroundThem) {
  Module module(0, 6);
  module.InitializePlugin();
  struct Case {
    std::vector<Control> controls;
    std::vector<int> links;
  };
  const Case cases[] = {
      // A named in the group, C without a name in another group, D in the group: linked;
      // E of another group stops the walk.
      {{{"A", "Grp", false}, {"B", "Grp", true}, {"", "Other", false}, {"D", "Grp", false}, {"E", "X", false}, {"F", "Grp", false}},
       {1, -1, 1, 1, -1, -1}},
      // Tab prefixes are not part of the group; case does not count.
      {{{"A", "1#Grp", false}, {"B", "Grp", true}, {"C", "2#gRP", false}, {"D", "X", false}, {"E", "Grp", false}, {"F", "Grp", false}},
       {1, -1, 1, -1, -1, -1}},
      // Two title controls of one group: the later one's links win, and each links the other.
      {{{"A", "Grp", false}, {"T1", "Grp", true}, {"B", "Grp", false}, {"T2", "Grp", true}, {"C", "Grp", false}, {"D", "Y", false}},
       {3, 3, 3, 1, 3, -1}},
      // No title control: every earlier link is cleared.
      {{{"A", "Grp", false}, {"B", "Grp", false}, {"C", "Grp", false}, {"D", "Grp", false}, {"E", "Grp", false}, {"F", "Grp", false}},
       {-1, -1, -1, -1, -1, -1}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Links(module, cases[i].controls), cases[i].links) << "case " << i;
}

// ---- The parameter lock's switch and the access sets' processing mark -----------------------

TEST(ParamLockStore, AMissingEnabledLoadsOffAndLoadingClearsTheProcessingMark) {
  Module module(0);
  module.InitializePlugin();
  MAudioPlugin::MParamLock& lock = *module.m_ParamLock;
  lock.m_Enabled = true;
  MXmlItem saved(MStringT<60>("Lock"));
  MXmlStore saving(MXmlStore::kSave, &saved);
  lock.Store(saving);
  ASSERT_TRUE(saved.HasAttribute("Enabled"));
  EXPECT_EQ(saved.GetAttribute().GetInt32(), 1);

  MXmlItem without(MStringT<60>("Lock"));
  without.GetSubItem(MStringT<60>("Parameter"))->SetAttribute("ParameterName", MVariant(MStringT<60>("Gain")));
  lock.m_ProcessingMark = 1;
  MXmlStore loading(0, &without);
  lock.Store(loading);
  EXPECT_FALSE(lock.m_Enabled);
  EXPECT_EQ(lock.m_ProcessingMark, 0);
  ASSERT_EQ(lock.GetCount(), 1);
  EXPECT_EQ(lock.GetItem(0).GetTarget(), &module.m_Gain);
}

// ---- A value that borrows another parameter's texts ------------------------------------------

// Borrows the texts of a percentage parameter; parse can be made to answer a fixed ratio, as
// a target whose parse lands beyond its own range would.
class BorrowedValue : public MValueTextByParameter {
 public:
  BorrowedValue() : m_Lender(MTypeStorage<double, double>(0.0), 0.0, 1.0) {}
  MParameter* GetProxy() const override { return &m_Lender; }
  double ParseRatioText(const MStringT<60>& text) const override {
    return m_FixedParse ? m_ParseResult : MValueTextByParameter::ParseRatioText(text);
  }
  mutable MParameterDoubleT<MValuePercents, double> m_Lender;
  bool m_FixedParse = false;
  double m_ParseResult = 0;
};

TEST(ValueTextByParameter, TextEntryAndTheTextOfAnEmptyRange) {
  BorrowedValue value;
  value.m_Minimum = 0.0;
  value.m_Maximum = 2.0;
  value.m_Storage.SetQuietly(0.5);
  value.m_Storage.SetChanged(false);
  // The lender's "50" is the ratio 0.5: the value 1 of the range 0..2.
  EXPECT_TRUE(value.SetText_(MStringT<60>("50")));
  EXPECT_EQ(value.m_Storage.GetRaw(), 1.0);
  EXPECT_EQ(Text(value.GetText_()), Text(value.m_Lender.GetParameterValueTextFrom01(0.5)));
  value.m_Storage.SetChanged(false);
  EXPECT_FALSE(value.SetText_(MStringT<60>("50"))) << "the current value";
  EXPECT_TRUE(value.m_Storage.IsChanged()) << "still marked changed";

  // The current value out of range, and a text that gives exactly it: false, yet clamped.
  value.m_Storage.SetQuietly(3.0);
  value.m_FixedParse = true;
  value.m_ParseResult = 1.5;
  EXPECT_FALSE(value.SetText_(MStringT<60>("anything")));
  EXPECT_EQ(value.m_Storage.GetRaw(), 2.0);

  // An empty range: the text of ratio 0, not of the top.
  value.m_Minimum = value.m_Maximum = 0.7;
  value.m_Storage.SetQuietly(0.7);
  EXPECT_EQ(Text(value.GetText_()), Text(value.m_Lender.GetParameterValueTextFrom01(0.0)));
  EXPECT_NE(Text(value.GetText_()), Text(value.m_Lender.GetParameterValueTextFrom01(1.0)));
}

}  // namespace
