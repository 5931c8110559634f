// The engine's modulation sub-systems: range mapping, creation, registration, macro controls,
// LFOs with phase synchronisation, the parameter lock, MIDI-learn controllers and the stores.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gui/lists/MListBox.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MArp.h"
#include "modulation/MAudioPluginHostSync.h"
#include "modulation/MController.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "modulation/MParamLock.h"
#include "modulation/MParameterTextProxyFromAudioPlugin.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

// Each character is narrowed to a single char, which suits the plain ASCII names and values
// compared in these tests.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A module with two continuous parameters the sub-systems can target.
class Module : public MAudioPlugin {
 public:
  // The counts go into m_Features here because InitializePlugin creates the macro controls, LFOs
  // and controllers from them. Changing a feature after that call comes too late for the objects
  // already made.
  explicit Module(int multis = 4, int lfos = 0, int controllers = 32)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    // The identifiers "Gain" and "Mix" are what items and controllers are given as
    // m_ParameterName, so the tests depend on these exact texts.
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = multis;
    m_Features.m_LFOCount = lfos;
    m_Features.m_MIDIControllerCount = controllers;
  }
  // Initialised and set up at 48 kHz, stereo, awake whatever the input.
  void Prepare() {
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    // Rate and channel count have to be in place before Setup. A test that afterwards changes a
    // mode or a time quietly calls Setup again.
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  // One block of silence through the whole road.
  void Run(int n) {
    // Input and output are separate buffers, all silent. The tests look at parameter values after
    // the block, not at the audio.
    std::vector<float> a(n, 0.0f), b(n, 0.0f), c(n, 0.0f), d(n, 0.0f);
    float* in[] = {a.data(), b.data()};
    float* out[] = {c.data(), d.data()};
    MMIDIState transport;
    // Clearing the flag makes each block start awake, whatever the one before decided.
    m_Asleep = 0;
    Full_Process(in, out, n, transport);
  }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

// Makes an item for a macro control, an LFO or the parameter lock. It is allocated with new and
// not freed here; each caller hands it on to AddItem. The plug-in must be initialised first,
// because the name is looked up among its registered parameters.
template <class Item>
Item* Target(MAudioPlugin& plugin, const char* id, double value = 0, double maxValue = 1) {
  Item* item = new Item(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  // The lookup needs the name set just before. An identifier that is not registered leaves the
  // item without a target.
  item->UpdateParameterAssociation();
  // The value part is the lower end of the range and the maximum part the upper end, so by default
  // a target is driven over 0..1.
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kValuePart, value);
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kMaxValuePart, maxValue);
  return item;
}

// Saves with store into a fresh item and returns it.
template <class F>
MXmlItem Save(F store) {
  MXmlItem item(MStringT<60>("Item"));
  // kSave turns the shared store methods into writers, while the loading stores in these tests
  // pass 0. The store points at the local item and is finished with before the item is returned.
  MXmlStore saving(MXmlStore::kSave, &item);
  store(saving);
  return item;
}

TEST(RangeMode, TheFiveMappings) {
  struct Case {
    double v, b, m, d;
    int mode;
    bool invert;
    double y;
  };
  // The two modes around a point swing half the width to each side: 0.5 - 0.4 / 2 = 0.3. The
  // one-sided modes use the full width, so 0.2 + 0.5 × 0.5 = 0.45 half way up, and 0.7 + 0.5 is
  // cut to 1. Base to max runs from 0.2 to 0.8, and inversion swaps its ends.
  const Case cases[] = {
      {1, 0.2, 1, 1, MRangeMode::kAroundBase, false, 0.4},      // swing limited by the lower border
      {-1, 0.5, 1, 0.4, MRangeMode::kAroundBase, false, 0.3},
      {1, 0.9, 1, 0.4, MRangeMode::kAroundCentre, false, 1.0},  // centre moved in to 0.8
      {-1, 0.9, 1, 0.4, MRangeMode::kAroundCentre, false, 0.6},
      {1, 0.7, 1, 0.5, MRangeMode::kUpward, false, 1.0},
      {0, 0.2, 1, 0.5, MRangeMode::kUpward, false, 0.45},
      {1, 0.3, 1, 0.5, MRangeMode::kDownward, false, 0.0},
      {-1, 0.3, 1, 0.5, MRangeMode::kDownward, false, 0.3},
      {-1, 0.2, 0.8, 1, MRangeMode::kBaseToMax, false, 0.2},
      {1, 0.2, 0.8, 1, MRangeMode::kBaseToMax, false, 0.8},
      {1, 0.2, 0.8, 1, MRangeMode::kBaseToMax, true, 0.2},
      {0.5, 0.6, 1, 1, -1, false, 0.6},                           // unknown modes give the base
      {0.5, 1.7, 1, 1, 7, false, 1.0},                            // and are limited to 0..1
  };
  for (const Case& c : cases)
    EXPECT_NEAR(MRangeMode::GetValue(c.v, c.b, c.m, c.d, c.mode, c.invert), c.y, 1e-12)
        << c.mode << " v=" << c.v << " b=" << c.b;
}

TEST(ModulationCreation, FeaturesDecideWhatExists) {
  struct Case {
    int multis, width;
  };
  // 15 and 16 lie on either side of the first step in width. Zero macro controls also has to leave
  // m_MultiParametersCreated false.
  for (const Case& c : {Case{15, 0}, Case{16, 2}, Case{32, 3}, Case{0, 0}}) {
    Module module(c.multis, 3, 2);
    // With a threshold of 2, the LFOs at index 0 and 1 keep group 0 and the one at index 2 gets
    // the other group.
    module.m_Features.m_LFOAutomationThreshold = 2;
    module.InitializePlugin();
    EXPECT_EQ(module.m_MultiParameters.GetCount(), c.multis);
    EXPECT_EQ(module.m_Features.m_MultiParameterWidth, c.width) << c.multis;
    EXPECT_EQ(module.m_Features.m_MultiParametersCreated, c.multis > 0);
    ASSERT_EQ(module.m_LFOs.GetCount(), 3);
    EXPECT_EQ(module.m_LFOs[1]->m_GroupNumber, 0);
    EXPECT_EQ(module.m_LFOs[2]->m_GroupNumber, 90000);
    EXPECT_EQ(module.m_Controllers.GetCount(), 2);
    EXPECT_EQ(module.m_NoteControllers.GetCount(), 2);
    EXPECT_TRUE(module.m_ParamLock != nullptr);
    EXPECT_TRUE(module.m_LFOsEnabled);
  }
  Module band;
  band.m_Features.m_BandInstance = true;
  band.InitializePlugin();
  // None of the three counts can be negative, so a sum of 0 means each of them is 0, although the
  // constructor asked for 4 macro controls and 32 controllers.
  EXPECT_EQ(band.m_MultiParameters.GetCount() + band.m_LFOs.GetCount() + band.m_Controllers.GetCount(), 0);
  EXPECT_TRUE(band.m_ParamLock == nullptr);
  EXPECT_EQ(band.GetRegistryCount(), 0);

  Module host(0, 0, 0);
  host.InitializePlugin();
  Module sub(4, 1, 32);
  // The host initialises the sub-plug-in, so InitializePlugin is not called on it here. The 32
  // controllers it asks for are not created.
  host.PrepareSubPlugin(sub, 0);
  EXPECT_EQ(sub.m_Controllers.GetCount() + sub.m_NoteControllers.GetCount(), 0) << "a sub-plug-in has none";
  EXPECT_TRUE(sub.m_LFOSideChain) << "one input, LFOs and a parent: the LFOs get a side chain";
  EXPECT_EQ(sub.m_InputBusCount, 2);
  ASSERT_EQ(host.m_MIDIChildren.GetCount(), 1);
  EXPECT_EQ(host.m_MIDIChildren[0], static_cast<MMIDIProcessorBase*>(&sub)) << "the host's MIDI reaches the sub-plug-in";
  EXPECT_EQ(sub.m_MIDIChildren.GetCount(), 1) << "and its LFO";
  // Destroying the sub-plug-in takes it out of the host's MIDI children, so the host keeps no
  // pointer to an object that is about to go.
  sub.DestroyPlugin();
  EXPECT_EQ(host.m_MIDIChildren.GetCount(), 0);
  // The event queue is global. Running it at the end of a test keeps events queued here from being
  // carried into the next one.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(ModulationRegistration, SectionsAndPublishing) {
  Module module(2, 1, 1);
  module.InitializePlugin();
  std::vector<std::string> ids;
  // The identifiers are collected in registry order, while the checks on them only ask whether a
  // name is present.
  for (int i = 0; i < module.GetRegistryCount(); ++i) ids.push_back(Text(module.GetParameterID(i)));
  auto has = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  EXPECT_TRUE(has("Param 1") && has("Param 2"));
  EXPECT_TRUE(has("MultiParameters - Param 2 - Enabled"));
  EXPECT_TRUE(has("Modulators - Mod 1 - Frequency"));
  EXPECT_TRUE(has("MIDI controllers - 1 Controller"));
  EXPECT_TRUE(has("MIDI note controllers - 1 Shift"));
  // The module's two parameters and the two macro values are the published ones, first.
  ASSERT_EQ(module.GetParameterCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(module.GetAutomaton(i)->m_Parameter->HasFlag(MParameter::kPublic)) << i;
  // The LFO's frequency has an identifier, as checked above, but is not published: being
  // registered does not make a parameter public.
  EXPECT_FALSE(module.m_LFOs[0]->m_Frequency.HasFlag(MParameter::kPublic));
  EXPECT_EQ(module.m_Controllers[0]->m_Controller.m_RegistrationNumber, 121100);

  // A sub-plug-in that publishes only its macro controls stands in its host for them and
  // its Bypass.
  Module host(0, 0, 0);
  host.InitializePlugin();
  Module sub(4, 0, 0);
  // The flag is set before the host prepares the sub-plug-in, so that it is in place when the
  // parameters are registered.
  sub.m_Features.m_SubPluginsPublishMultiParametersOnly = true;
  host.PrepareSubPlugin(sub, 0);
  // The host already has entries of its own, so the new ones are addressed from this count: four
  // macro values at before to before + 3, then Bypass at before + 4.
  const int before = host.GetRegistryCount();
  host.AddSubPluginParameters(sub, "Band", 0);
  ASSERT_EQ(host.GetRegistryCount() - before, 5);
  EXPECT_EQ(Text(host.GetParameterID(before)), "Band - Param 1");
  EXPECT_EQ(Text(host.GetParameterID(before + 4)), "Band - Bypass");
  EXPECT_TRUE(host.GetAutomaton(before + 3)->m_SubPlugin);
  sub.DestroyPlugin();

  Module only(2, 0, 0);
  only.m_Features.m_PublishMultiParametersOnly = true;
  only.InitializePlugin();
  // Gain and Mix drop out of the published set, leaving the two macro values where the module
  // above had four parameters.
  ASSERT_EQ(only.GetParameterCount(), 2);
  EXPECT_EQ(only.GetAutomaton(0)->m_Parameter, &only.m_MultiParameters[0]->m_Parameter);
}

// A proxy bound to a registry index shows and parses the registered parameter's texts; an
// index outside the registry, or no plug-in, leaves it with its own percentage.
TEST(TextProxyFromAudioPlugin, BindsOnlyToARegisteredIndex) {
  Module module;
  module.Prepare();
  const int gain = module.GetParameterByIDIfExists(MStringT<60>("Gain"));
  ASSERT_GE(gain, 0);
  // The constructor takes the index by address, so it is kept in a variable that lives longer than
  // the proxy.
  const int32_t gainIndex = gain;
  MParameterTextProxy_FromAudioPlugin bound(&module, &gainIndex);
  EXPECT_EQ(bound.GetProxy(), &module.m_Gain);
  // A proxy made without plug-in and index gives the percentage texts the failing cases are
  // compared with.
  MParameterTextProxy_FromAudioPlugin unbound;
  struct Case {
    MAudioPlugin* plugin;
    int32_t index;
  };
  // The first two indices lie just outside the registry, one below and one past its end. The third
  // case has a valid index but no plug-in to look it up in.
  for (const Case& c : {Case{&module, -1}, Case{&module, module.GetRegistryCount()}, Case{nullptr, gain}}) {
    MParameterTextProxy_FromAudioPlugin proxy(c.plugin, &c.index);
    EXPECT_EQ(proxy.GetProxy(), nullptr) << c.index;
    EXPECT_EQ(Text(proxy.GetParameterValueTextFrom01(0.25)), Text(unbound.GetParameterValueTextFrom01(0.25)));
  }
  EXPECT_EQ(Text(bound.GetParameterValueTextFrom01(0.25)), Text(module.m_Gain.GetParameterValueTextFrom01(0.25)));
  // The text to parse comes from the parameter itself, so the test does not depend on how the
  // value is formatted.
  const MStringT<60> typed = module.m_Gain.GetParameterValueTextFrom01(0.75);
  EXPECT_NEAR(bound.ParseParameterValueText(typed), 0.75, 1e-9);
}

TEST(MacroControl, DrivesItsTargetsThroughTheirRanges) {
  Module module;
  module.Prepare();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  // The first item sets the range that the follower borrows below: Gain runs from 0.2 to 0.6.
  macro.AddItem(Target<MAudioPlugin::MMultiParameterItem>(module, "Gain", 0.2, 0.6));
  // The follower's own range is empty, so Mix can only move if the first item's range is used.
  // Inverted, a macro value of 1 gives its lower end, 0.2.
  auto* follower = Target<MAudioPlugin::MMultiParameterItem>(module, "Mix", 0.0, 0.0);
  follower->m_UseFirstRange = true;
  follower->m_Invert = true;
  macro.AddItem(follower);
  // A disabled item on the same target. If it took part, its full range would push Gain to 1.0
  // instead of 0.6.
  auto* off = Target<MAudioPlugin::MMultiParameterItem>(module, "Gain");
  off->m_ParameterEnabled = false;
  macro.AddItem(off);
  // Mix counts as attached because an item targets it. Nothing targets Bypass.
  EXPECT_TRUE(module.IsParameterAttached(module.m_Mix));
  EXPECT_FALSE(module.IsParameterAttached(*module.m_Bypass));

  // Host automation of the macro value reaches the targets at once.
  const int index = module.GetParameterIndex(macro.m_Parameter);
  ASSERT_GE(index, 0);
  // Both values are set, as a change from the host does: the targets' edited values follow the
  // first call and their processing values the second.
  module.GetAutomaton(index)->m_Parameter->SetParameterEdited(1.0);
  module.GetAutomaton(index)->m_Parameter->SetParameterProcessing(1.0);
  EXPECT_NEAR(module.m_Gain.GetEdited(), 0.6, 1e-12);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.6, 1e-12);
  EXPECT_NEAR(module.m_Mix.GetEdited(), 0.2, 1e-12) << "first item's range, own inversion";
  // 0.2 + 0.25 × 0.4 = 0.3.
  macro.m_Parameter.SetParameterProcessing(0.25);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.3, 1e-12);
  // Five steps: 0.3 is taken as 0.25.
  macro.GetStepCountParameter().m_Value.m_Storage.SetQuietly(5);
  macro.m_Parameter.SetParameterProcessing(0.3);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.3, 1e-12);
  // A step count of 1 means no steps, so 0.3 passes unrounded: 0.2 + 0.3 × 0.4 = 0.32.
  macro.GetStepCountParameter().m_Value.m_Storage.SetQuietly(1);
  macro.m_Parameter.SetParameterProcessing(0.3);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.32, 1e-12);
  // Switched off, the macro control drives nothing.
  macro.m_Enabled.m_Storage.SetQuietly(0);
  macro.m_Parameter.SetParameterProcessing(1.0);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.32, 1e-12);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(MacroControl, GlidesOverSpeedThroughTheRoad) {
  Module module;
  module.Prepare();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  macro.AddItem(Target<MAudioPlugin::MMultiParameterItem>(module, "Gain"));
  macro.GetSpeedParameter().m_Value.m_Storage.SetQuietly(1.0);  // one second for the whole range
  // The line above sets only the edited value. This brings the processing value into line with it.
  macro.GetSpeedParameter().InitializeByEdited();
  // The speed was set quietly, so Setup runs again before the flag that announces running macro
  // controls is checked.
  module.Setup();
  ASSERT_TRUE(module.m_AnyMultiParameterProcessing);
  macro.m_Parameter.SetParameterProcessing(1.0);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.5, 1e-12) << "the glide starts from the current value";
  // 4800 samples are 0.1 seconds. At one full range per second the value climbs from 0.5 to 0.6.
  module.Run(4800);
  // Sub-blocks of 32 samples while the glide runs: 150 steps of 32 / 48000.
  EXPECT_EQ(module.m_SubBlockStep, 32);
  EXPECT_NEAR(macro.m_CurrentValue, 0.6, 1e-9);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.6, 1e-9);
  // One more second is ample for the remaining 0.4, and the glide must stop at its goal without
  // passing it.
  module.Run(48000);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 1.0, 1e-12);
  // An extra block that begins with the glide already over, so the sub-block step can return to
  // its full size.
  module.Run(64);
  EXPECT_EQ(module.m_SubBlockStep, module.m_MaxBlockSize) << "no glide pending: full sub-blocks";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(MacroControl, SwitchAndMeterModes) {
  Module module;
  module.Prepare();
  MAudioPlugin::MMultiParameter& sw = *module.m_MultiParameters[0];
  sw.m_Mode = MMultiParameterMode::Switch;
  // The two positions of the switch stand for the ends of this range: off gives 0.1 and on gives
  // 0.9.
  sw.AddItem(Target<MAudioPlugin::MMultiParameterItem>(module, "Gain", 0.1, 0.9));
  sw.GetSwitchTimeParameter().m_Value.m_Storage.SetQuietly(0.01);  // 480 samples
  sw.GetSwitchTimeParameter().InitializeByEdited();
  MAudioPlugin::MMultiParameter& meter = *module.m_MultiParameters[1];
  meter.m_Mode = MMultiParameterMode::Meter;
  // A meter works the other way round: it reads Mix and shows the result in its own value. Mix
  // itself stays at 0.25.
  meter.AddItem(Target<MAudioPlugin::MMultiParameterItem>(module, "Mix", 0.0, 0.5));
  // Edited and processing values are both put to off before Setup, so that the switch position
  // starts at 0 and the later change causes a transition.
  sw.m_Parameter.m_Value.m_Storage.SetQuietly(0.0);
  sw.m_Parameter.SetProcessing(0.0);
  module.Setup();
  EXPECT_EQ(sw.m_SwitchPosition, 0.0);
  // The two values differ and neither is a clean on. Both lie in the upper half, so the switch
  // goes on and its value becomes 1.0.
  sw.m_Parameter.m_Value.m_Storage.SetQuietly(0.8);
  sw.m_Parameter.SetProcessing(0.7);
  // 240 of 480 samples bring the position to 0.5, and 0.1 + 0.5 × 0.8 = 0.5.
  module.Run(240);
  EXPECT_TRUE(sw.m_TransitionRunning);
  EXPECT_EQ(sw.m_Parameter.GetProcessing(), 1.0) << "the value snaps to the switch state";
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.5, 1e-9) << "half way after half the switch time";
  // Longer than the 240 samples left, so the transition has to end exactly on 0.9 and clear its
  // flag.
  module.Run(480);
  EXPECT_FALSE(sw.m_TransitionRunning);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.9, 1e-12);
  // The meter shows its first target's place in the item's window.
  EXPECT_NEAR(meter.m_Parameter.GetProcessing(), 0.5, 1e-12) << "Mix 0.25 within 0..0.5";
  MEventProcessor::Global.ExecuteEvents();
}

// A switch without switch time drives its targets with the value the block hears. A host
// change that meets a busy main-thread queue is handed over: its processing value is set at
// once, its edited value only once the main thread gets to it, which drives nothing more
// (the targets once took the edited value there and kept the old state for good).
TEST(MacroControl, ASwitchWithoutSwitchTimeDrivesItsTargetsWithTheValueTheBlockHears) {
  Module module;
  module.Prepare();
  MAudioPlugin::MMultiParameter& sw = *module.m_MultiParameters[0];
  sw.m_Mode = MMultiParameterMode::Switch;
  sw.AddItem(Target<MAudioPlugin::MMultiParameterItem>(module, "Gain", 0.1, 0.9));
  sw.m_Parameter.m_Value.m_Storage.SetQuietly(0.0);
  sw.m_Parameter.SetProcessing(0.0);
  module.Setup();
  // The first block settles the targets on the off value, which makes the change to 0.9 visible.
  module.Run(64);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.1, 1e-12);
  // Only the processing value changes here, as in a change that is handed over. The edited value
  // still says off, and the targets must already follow.
  sw.m_Parameter.SetParameterProcessing(1.0);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.9, 1e-12) << "handed over";
  module.Run(64);
  sw.m_Parameter.SetParameterEdited(1.0);
  module.Run(64);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.9, 1e-12) << "the edited value set";
  // A restart must not bring the old state back either, now that both values say on.
  module.Setup();
  module.Run(64);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.9, 1e-12) << "after a restart";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(MacroControl, SettingsAndTargetsRoundTrip) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[1];
  EXPECT_FALSE(macro.IsDefined());
  macro.m_Mode = MMultiParameterMode::Banks;
  macro.m_BankCount = 3;
  macro.m_Name = MStringT<60>("Drive");
  // Storable is itself one of the settings, and turning it off does not keep the settings from
  // being written.
  macro.m_Storable = false;
  // Bank 1 is left alone and so stays at 0.5, which the blend at the end of the loading part
  // relies on.
  auto* item = Target<MAudioPlugin::MMultiParameterItem>(module, "Gain");
  item->EditBankValues()[0] = 0.1;
  item->EditBankValues()[2] = 0.9;
  macro.AddItem(item);
  macro.m_Parameter.m_Value.m_Storage.SetQuietly(0.75);
  EXPECT_TRUE(macro.IsDefined());
  // Settings and parameters go into one item, because the tests load them from one item in the
  // same order.
  const MXmlItem saved = Save([&](MXmlStore& s) {
    macro.StoreSettings(s);
    macro.StoreParameters(s);
  });
  EXPECT_EQ(Text(const_cast<MXmlItem&>(saved).GetAttribute("Mode", MStringT<60>())), "Banks");

  Module other;
  other.InitializePlugin();
  MAudioPlugin::MMultiParameter& loaded = *other.m_MultiParameters[1];
  // Loading works on a copy, as the saved item is used once more below with another mode.
  MXmlItem copy(saved);
  MXmlStore loading(0, &copy);
  loaded.StoreSettings(loading);
  loaded.StoreParameters(loading);
  EXPECT_EQ(loaded.m_Mode, MMultiParameterMode::Banks);
  EXPECT_EQ(Text(loaded.m_Name), "Drive");
  EXPECT_FALSE(loaded.m_Storable);
  // Loading sets the processing value and the current value too, so the macro control starts at
  // 0.75 and does not glide there.
  EXPECT_EQ(loaded.m_Parameter.GetProcessing(), 0.75);
  EXPECT_EQ(loaded.m_CurrentValue, 0.75);
  ASSERT_EQ(loaded.GetCount(), 1);
  EXPECT_EQ(loaded.GetItem(0).GetBankValue(2), 0.9);
  // The stored item carries the target's name. Its index is looked up again in the plug-in that
  // loads it.
  EXPECT_EQ(loaded.GetItem(0).m_ParameterIndex, other.GetParameterIndex(other.m_Gain));
  // Banks drive the blend of the two nearest banks: 0.75 of 2 steps is half way from 1 to 2.
  loaded.Process(0, 1);
  EXPECT_NEAR(other.m_Gain.GetProcessing(), 0.7, 1e-12);

  // A Normal macro control stores no bank values; loading gives 0.5 for all of them.
  MXmlItem normal(saved);
  // Only the mode changes. The bank values are still in the item, but outside their mode they are
  // not taken over.
  normal.SetAttribute("Mode", MVariant("Normal"));
  MXmlStore again(0, &normal);
  loaded.StoreSettings(again);
  loaded.StoreParameters(again);
  EXPECT_EQ(loaded.GetItem(0).GetBankValue(2), 0.5);
  EXPECT_EQ(loaded.GetItem(0).GetBankValueCount(), 0) << "outside Banks and Meter: none of its own";

  // Older items carry 32-bit floats without "ExtRes"; values outside 0..1 are limited.
  Module third;
  third.InitializePlugin();
  MAudioPlugin::MMultiParameter& old = *third.m_MultiParameters[0];
  // Mode and bank count are set by hand because the item is loaded on its own, and it takes both
  // from the macro control passed to Store.
  old.m_Mode = MMultiParameterMode::Banks;
  old.m_BankCount = 2;
  MXmlItem parameter(MStringT<60>("Parameter"));
  parameter.SetAttribute("ParameterName", MVariant("Gain"));
  const float floats[2] = {1.5f, 0.25f};
  // Two raw floats for two banks. Of these, 1.5 is limited to 1.0 and 0.25 is exact in both
  // precisions, so the comparisons can be exact.
  parameter.SetValue(floats, sizeof floats, 0);
  MAudioPlugin::MMultiParameterItem legacy(&third);
  MXmlStore reading(0, &parameter);
  legacy.Store(reading, old);
  EXPECT_EQ(legacy.GetBankValue(0), 1.0);
  EXPECT_EQ(legacy.GetBankValue(1), 0.25);
  EXPECT_GT(legacy.GetBankValueCount(), 0) << "a Banks load gives the item its own";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(MacroControl, TriggerWithRandomizerSurvivesOnlyInTriggerMode) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  macro.m_Mode = MMultiParameterMode::Trigger;
  macro.m_Randomizer = true;
  MXmlItem saved = Save([&](MXmlStore& s) { macro.StoreSettings(s); });
  // The macro control is emptied first, so the randomizer flag can only come from the stored item.
  macro.SetUndefined();
  MXmlStore loading(0, &saved);
  macro.StoreSettings(loading);
  EXPECT_TRUE(macro.m_Randomizer);
  // The same item with another mode still has the randomizer stored as on, and loading has to drop
  // it.
  saved.SetAttribute("Mode", MVariant("Normal"));
  MXmlStore again(0, &saved);
  macro.StoreSettings(again);
  EXPECT_FALSE(macro.m_Randomizer);
  EXPECT_FALSE(macro.m_ParameterRangesEnabled) << "no targets stored: ranges off";
  // Adding the same dependent twice reports false the second time and leaves the list as it was.
  EXPECT_TRUE(macro.AddDependent(3));
  EXPECT_FALSE(macro.AddDependent(3));
  EXPECT_TRUE(macro.IsDefined()) << "a macro control others depend on is in use";
  // With mode Normal and no targets, the dependents were the only reason for it to count as
  // defined.
  macro.ClearDependents();
  EXPECT_FALSE(macro.IsDefined());
}

TEST(LFO, RunsItsShapeAndAdvancesByFrequency) {
  Module module(0, 1, 0);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  lfo.AddItem(Target<MAudioPlugin::MLFOParameter>(module, "Gain", 0.0, 1.0));
  // The switch is set through SetParameterEdited and not quietly, because the change has to update
  // m_AnyLFOProcessing.
  lfo.m_Enabled.SetParameterEdited(1.0);
  EXPECT_TRUE(module.m_AnyLFOProcessing) << "enabled with a target";
  module.Setup();
  // The phase counts whole cycles and starts at 1.0, so 1.0 and 0 are the same place in the shape.
  EXPECT_EQ(lfo.m_CyclePhase, 1.0) << "the set-up's step does not advance";
  // The sine is moved into 0..1 before the range is applied: (sin 0 + 1) / 2 = 0.5.
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.5, 1e-7) << "position 0 of a sine period";
  module.Run(480);  // 1 Hz at 48 kHz: 0.01 of a cycle per 480 samples
  EXPECT_NEAR(lfo.m_CyclePhase, 1.01, 1e-12);
  // Both runs are multiples of 32 samples, 15 and 360 sub-blocks, and together make 12000 samples,
  // a quarter of a second.
  module.Run(12000 - 480);
  // The last sub-block started a quarter period minus one sub-block in.
  const double start = 0.25 - 32.0 / 48000.0;
  // The target is set once per sub-block from the phase at its start, so the expected value lags
  // the end of the run by 32 samples.
  EXPECT_NEAR(module.m_Gain.GetProcessing(), (std::sin(2 * M_PI * start) + 1) / 2, 1e-5);
  EXPECT_EQ(module.m_SubBlockStep, 32);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(LFO, MapsWithTheRangesProcessingValues) {
  Module module(0, 1, 0);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  auto* item = Target<MAudioPlugin::MLFOParameter>(module, "Gain", 0.0, 1.0);
  lfo.AddItem(item);
  // Automation has moved the upper end's processing value to 0.5; its edited value is still 1.
  item->GetMaxValueParameter().SetParameterProcessing(0.5);
  lfo.m_Enabled.SetParameterEdited(1.0);
  // The middle of 0..0.5 is 0.25. Had the edited upper end of 1 been used, the result would be
  // 0.5.
  module.Setup();
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.25, 1e-7) << "position 0 of a sine period: the middle of 0..0.5";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(LFO, AudioStepDoesNotWaitForTheListLock) {
  Module module(0, 1, 0);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  lfo.AddItem(Target<MAudioPlugin::MLFOParameter>(module, "Gain", 0.0, 1.0));
  lfo.m_Enabled.SetParameterEdited(1.0);
  module.Setup();
  // The value after Setup is the reference: it must stay while the lock is held and change once
  // the lock is free.
  const double atStart = module.m_Gain.GetProcessing();
  // Another thread (the editor changing the list) holds the list lock.
  std::atomic<int> stage{0};
  std::thread editor([&] {
    lfo.m_ListLock.Enter(true, 1, false);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    lfo.m_ListLock.Exit(1);
  });
  while (stage.load() != 1) std::this_thread::yield();
  // The editor waits for stage 2, which is set only after this call returns. An audio step that
  // waited for the lock would therefore hang here.
  module.Run(4800);
  // 4800 samples at 1 Hz are 0.1 of a cycle, counted on from the start at 1.0.
  EXPECT_NEAR(lfo.m_CyclePhase, 1.1, 1e-12) << "the cycle runs on";
  EXPECT_EQ(module.m_Gain.GetProcessing(), atStart) << "the target waits for the list";
  stage = 2;
  // Joining before the next block makes sure the lock has been released by the time it runs.
  editor.join();
  module.Run(32);
  EXPECT_NE(module.m_Gain.GetProcessing(), atStart) << "the lock is free again: the target moves";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(LFO, NotesRestartASingleShotCycle) {
  Module module(0, 1, 0);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  lfo.AddItem(Target<MAudioPlugin::MLFOParameter>(module, "Gain", 0.0, 1.0));
  lfo.m_Enabled.SetParameterEdited(1.0);
  lfo.m_ResetEnabled = true;
  // The phase is the one of the reset base class: a restart puts the cycle here and not at 0.
  lfo.MMIDIResetProcessor::m_Phase = 0.25;
  lfo.m_SingleShot = true;
  lfo.m_SingleShotReset = false;
  // Moves the cycle to about 1.1 first, so that the jump to 0.25 can be seen.
  module.Run(4800);
  // A note-on on the first channel with key 60 and velocity 100. The last byte is padding.
  char noteOn[4] = {static_cast<char>(0x90), 60, 100, 0};
  module.MMIDIProcessor::ProcessMIDIEvent(0, noteOn);
  EXPECT_EQ(lfo.m_CyclePhase, 0.25) << "the note reached the LFO through the plug-in's MIDI processor";
  // A full second from phase 0.25 would pass the end of the cycle, and a single shot has to stop
  // there.
  module.Run(48000);
  // The cycle stopped at its last table position instead of wrapping.
  const double last = std::sin(-2 * M_PI / 8192);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), (last + 1) / 2, 1e-6);
  // The reset parameter restarts the cycle on its rising edge only.
  lfo.m_ResetParameter.m_Storage.SetQuietly(1);
  module.Run(32);
  EXPECT_NEAR(lfo.m_CyclePhase, 0.25 + 32.0 / 48000, 1e-12);
  // The reset parameter is still 1. The phase adds another 0.1 to where it was, which shows that a
  // steady 1 does not restart the cycle.
  module.Run(4800);
  EXPECT_NEAR(lfo.m_CyclePhase, 0.35 + 32.0 / 48000, 1e-12);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(LFO, PhaseSyncGroupFollowsTheFirstOfABlock) {
  Module module(0, 2, 0);
  module.Prepare();
  MAudioPlugin::MLFO& a = *module.m_LFOs[0];
  MAudioPlugin::MLFO& b = *module.m_LFOs[1];
  // Both LFOs get the same shape, range and group and differ only in their target, so Gain and Mix
  // can be compared directly.
  for (MAudioPlugin::MLFO* lfo : {&a, &b}) {
    lfo->AddItem(Target<MAudioPlugin::MLFOParameter>(module, lfo == &a ? "Gain" : "Mix"));
    lfo->m_PhaseSyncGroup = 1;
    lfo->m_Enabled.SetParameterEdited(1.0);
  }
  // The second LFO is given another rate and another phase. If it did not follow the first, both
  // phase checks would fail.
  b.m_Frequency.m_Value.m_Storage.SetQuietly(7.0);
  b.m_Frequency.InitializeByEdited();
  b.m_CyclePhase = 0.3;
  // The LFO at index 0 runs first in each step, so it is the one that sets rate and phase for the
  // group.
  module.Run(960);
  EXPECT_NEAR(b.m_PhaseIncrement, a.m_PhaseIncrement, 1e-15) << "b runs at a's rate";
  EXPECT_NEAR(b.m_CyclePhase, a.m_CyclePhase, 1e-12) << "and at a's phase";
  EXPECT_NEAR(module.m_Gain.GetProcessing(), module.m_Mix.GetProcessing(), 1e-9);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(LFO, SynchronizePhaseSlotCycle) {
  MPluginShared shared;
  MPluginShared::PhaseSyncSlot& slot = shared.m_PhaseSync[0];
  // The first caller announces where it will be after its 100 samples: 0.2 + 100 × 0.001 = 0.3.
  double phase1 = 0.2, rate1 = 0.001;
  EXPECT_FALSE(MAudioPlugin::SynchronizePhase(shared, 0, phase1, rate1, 100)) << "the first publishes";
  EXPECT_TRUE(slot.m_Published);
  EXPECT_NEAR(slot.m_NextPhase, 0.3, 1e-12);
  // The follower takes the phase at the start of the block, 0.2, and not the announced 0.3,
  // because it still has to run the same block itself.
  double phase2 = 0.7, rate2 = 0.002;
  EXPECT_TRUE(MAudioPlugin::SynchronizePhase(shared, 0, phase2, rate2, 100)) << "a different rate follows";
  EXPECT_EQ(rate2, 0.001);
  EXPECT_EQ(phase2, 0.2);
  // The return value tells whether the rate had to change, not whether the caller follows: the
  // phase is taken over here as well, yet the answer is false.
  double phase3 = 0.9, rate3 = 0.001;
  EXPECT_FALSE(MAudioPlugin::SynchronizePhase(shared, 0, phase3, rate3, 100)) << "the same rate follows quietly";
  EXPECT_EQ(phase3, 0.2);
  // An index past the last slot changes nothing, neither phase nor rate.
  double phase = 0.5, rate = 1.0;
  EXPECT_FALSE(MAudioPlugin::SynchronizePhase(shared, 4, phase, rate, 1)) << "no such slot";
  EXPECT_EQ(phase, 0.5);
}

TEST(LFO, RestoreWhenDisabledAndStores) {
  Module module(0, 2, 0);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  lfo.AddItem(Target<MAudioPlugin::MLFOParameter>(module, "Mix", 0.0, 1.0));
  lfo.m_RestoreWhenDisabled = true;
  // Switching on is the moment at which the target's value is remembered, here the 0.25 that Mix
  // starts with.
  lfo.m_Enabled.SetParameterEdited(1.0);
  EXPECT_NEAR(lfo.GetItem(0).m_ValueBackup, 0.25, 1e-12);
  // An eighth of a cycle puts the sine at about 0.71 and Mix at about 0.85, clearly away from
  // 0.25.
  module.Run(6000);
  EXPECT_GT(std::fabs(module.m_Mix.GetProcessing() - 0.25), 0.1);
  lfo.m_Enabled.SetParameterEdited(0.0);
  EXPECT_NEAR(module.m_Mix.GetProcessing(), 0.25, 1e-12) << "back to the value at switching on";

  // Slightly off the default on purpose: a value this close counts as the default and is left out
  // of the stored item.
  lfo.m_Frequency.m_Value.m_Storage.SetQuietly(0.1000000001);
  lfo.m_PhaseSyncGroup = 2;
  lfo.m_Mode = MLFOMode::Random;
  lfo.m_ParameterRangesEnabled = true;
  // The LFO was switched off again above, so it is stored as off, which the last check on the
  // loaded one expects.
  MXmlItem saved = Save([&](MXmlStore& s) {
    lfo.StoreSettings(s);
    lfo.StoreParameters(s);
  });
  EXPECT_FALSE(saved.HasAttribute("Frequency")) << "within 1e-10 of the default 0.1";
  // The second LFO of the same plug-in does the loading, so the target's name leads to the same
  // parameter.
  MAudioPlugin::MLFO& other = *module.m_LFOs[1];
  MXmlStore loading(0, &saved);
  other.StoreSettings(loading);
  other.StoreParameters(loading);
  EXPECT_NEAR(other.m_Frequency.GetProcessing(), 0.1, 1e-12);
  EXPECT_EQ(other.m_PhaseSyncGroup, 2);
  EXPECT_EQ(other.m_Mode, MLFOMode::Random);
  EXPECT_TRUE(other.m_RestoreWhenDisabled);
  EXPECT_TRUE(other.m_ParameterRangesEnabled) << "stored on with a target";
  ASSERT_EQ(other.GetCount(), 1);
  EXPECT_NEAR(other.GetItem(0).m_ValueBackup, 0.25, 1e-12);
  EXPECT_FALSE(other.m_Enabled.IsOn());
  MEventProcessor::Global.ExecuteEvents();
}

TEST(ParamLock, KeepsLockedValuesAcrossNestedLoads) {
  Module module(0, 0, 0);
  module.InitializePlugin();
  MAudioPlugin::MParamLock& lock = *module.m_ParamLock;
  lock.AddItem(Target<MAudioPlugin::MParamLockParameter>(module, "Gain"));
  auto* disabled = Target<MAudioPlugin::MParamLockParameter>(module, "Mix");
  disabled->m_ParameterEnabled = false;
  lock.AddItem(disabled);
  // No parameter has this name, so the item has no target. It must do no harm when values are
  // remembered and written back.
  lock.AddItem(Target<MAudioPlugin::MParamLockParameter>(module, "Missing"));

  // Stands for a preset load, which overwrites both parameters.
  auto load = [&](double value) {
    module.m_Gain.SetParameterEdited(value);
    module.m_Mix.SetParameterEdited(value);
  };
  {
    // The scope object brackets a load: it prepares the lock when it is made and finishes when it
    // leaves the block. The nesting count is back at 0 afterwards.
    MParamLockProcess scope(&module, &module);
    load(0.9);
  }
  EXPECT_EQ(module.m_Gain.GetEdited(), 0.9) << "switched off: nothing kept";
  EXPECT_EQ(lock.m_NestingCount, 0);

  lock.m_Enabled = true;
  // The outermost call remembers the current value of Gain, 0.9.
  lock.ProcessBefore();
  load(0.1);
  // The second call finds the lock already at work and only counts. Remembering again would
  // replace 0.9 by the 0.1 of the outer load.
  lock.ProcessBefore();
  load(0.2);
  lock.m_Enabled = false;  // the writing back follows the state captured at the start
  // This ends the inner load. The count goes from 2 to 1 and nothing is written back.
  lock.ProcessAfter();
  EXPECT_EQ(module.m_Gain.GetEdited(), 0.2) << "inner loads only count";
  // The count reaches 0, so the remembered 0.9 goes back into both the edited and the processing
  // value of Gain.
  lock.ProcessAfter();
  EXPECT_EQ(lock.m_NestingCount, 0);
  EXPECT_EQ(module.m_Gain.GetEdited(), 0.9);
  EXPECT_EQ(module.m_Gain.GetProcessing(), 0.9);
  EXPECT_EQ(module.m_Mix.GetEdited(), 0.2) << "a disabled item is remembered, not written back";
  EXPECT_EQ(lock.GetItem(2).GetRangeEdited(MAudioPlugin::MParameterAccess::kValuePart), 0.0)
      << "an unresolved target remembers 0";

  lock.m_Enabled = true;
  MXmlItem saved = Save([&](MXmlStore& s) { lock.Store(s); });
  // Emptied before loading, so the three items and the switch have to come from the stored form.
  lock.SetUndefined();
  EXPECT_EQ(lock.GetCount(), 0);
  EXPECT_FALSE(lock.m_Enabled);
  MXmlStore loading(0, &saved);
  lock.Store(loading);
  EXPECT_TRUE(lock.m_Enabled);
  ASSERT_EQ(lock.GetCount(), 3);
  EXPECT_EQ(lock.GetItem(0).m_ParameterIndex, module.GetParameterIndex(module.m_Gain));
  // An item whose target does not exist is kept with index -1 and not dropped.
  EXPECT_EQ(lock.GetItem(2).m_ParameterIndex, -1);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(MIDIControllers, RoutingByResolvedSourceAndChannel) {
  Module module(0, 0, 3);
  module.Prepare();
  module.m_Switches.m_ControllersEnabled = 1;
  MAudioPlugin::MController& wheel = *module.m_Controllers[0];
  wheel.m_ParameterName = MStringT<60>("Gain");
  wheel.m_Enabled.m_Storage.SetQuietly(1);
  wheel.m_Controller.m_Value.m_Storage.SetQuietly(MMIDIControllerID::Main1);  // main 1 = CC 1
  // Without interpolation the processing value jumps, so it can be checked without running a
  // block.
  wheel.m_Interpolated = false;
  MAudioPlugin::MController& unassigned = *module.m_Controllers[1];
  unassigned.m_ParameterName = MStringT<60>("Mix");
  unassigned.m_Enabled.m_Storage.SetQuietly(1);
  unassigned.m_Controller.m_Value.m_Storage.SetQuietly(MMIDIControllerID::Main1 + 3);  // main 4 follows no MIDI
  MAudioPlugin::MController& toggle = *module.m_Controllers[2];
  toggle.m_ParameterName = MStringT<60>("Mix");
  toggle.m_Enabled.m_Storage.SetQuietly(1);
  toggle.m_Controller.m_Value.m_Storage.SetQuietly(64);
  // The stored channel counts from 1 while DriveControllers counts from 0, so channel 2 here
  // answers to a first argument of 1.
  toggle.m_Toggle = true;
  toggle.m_Channel = 2;
  // The names were written straight into the controllers, so their parameter indices have to be
  // looked up before any message arrives.
  module.UpdatePluginParameterAssociations();
  ASSERT_GE(wheel.m_ParameterIndex, 0);

  module.DriveControllers(5, 1, 0.75);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.75, 1e-12);
  // Goes through the controller numbers and a little beyond, leaving out the wheel's own. Number
  // 64 is included, but on the first channel, which the toggle does not listen to.
  for (int number = 0; number < 130; ++number)
    if (number != 1) module.DriveControllers(0, number, 0.1);
  EXPECT_NEAR(module.m_Mix.GetEdited(), 0.25, 1e-12) << "a main-controller entry of 135 matches no message";
  module.DriveControllers(0, 64, 1.0);
  EXPECT_NEAR(module.m_Mix.GetEdited(), 0.25, 1e-12) << "channel 2 only";
  module.DriveControllers(1, 64, 1.0);
  EXPECT_EQ(module.m_Mix.GetEdited(), 1.0) << "a press toggles";
  module.DriveControllers(1, 64, 1.0);
  EXPECT_EQ(module.m_Mix.GetEdited(), 1.0) << "held: no second toggle";
  // A release between two presses arms the toggle again, so the next press takes Mix from 1 back
  // to 0.
  module.DriveControllers(1, 64, 0.0);
  module.DriveControllers(1, 64, 1.0);
  EXPECT_EQ(module.m_Mix.GetEdited(), 0.0);
  // Until now no note had been played and channel 5 was accepted. With the last note on channel 3,
  // a controller without a fixed channel ignores channel 5, and Gain stays at 0.75.
  module.m_LastNoteOnChannel = 3;
  module.DriveControllers(5, 1, 0.25);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.75, 1e-12) << "any channel follows the last note-on";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(MIDIControllers, InterpolatedStepsRampOverTheEditRampOthersJump) {
  for (bool interpolated : {false, true}) {
    Module module(0, 0, 1);
    module.Prepare();
    module.m_Switches.m_ControllersEnabled = 1;
    MAudioPlugin::MController& wheel = *module.m_Controllers[0];
    wheel.m_ParameterName = MStringT<60>("Gain");
    wheel.m_Enabled.m_Storage.SetQuietly(1);
    wheel.m_Controller.m_Value.m_Storage.SetQuietly(MMIDIControllerID::Main1);
    wheel.m_Interpolated = interpolated;
    module.UpdatePluginParameterAssociations();
    module.Run(64);
    module.DriveControllers(0, 1, 1.0);
    // The edited value takes the new position at once in both cases. Only the processing value can
    // lag behind.
    EXPECT_EQ(module.m_Gain.GetEdited(), 1.0) << interpolated;
    if (!interpolated) {
      EXPECT_EQ(module.m_Gain.GetProcessing(), 1.0) << "at once";
    } else {
      // The edit ramp runs 20 ms (960 samples): half way after 480.
      module.Run(480);
      // Half of the way from 0.5 to 1.0. The tolerance leaves room for the steps in which the ramp
      // is worked out.
      EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.75, 0.05);
      // 480 + 512 = 992 samples, just past the 960 of the ramp, so the value has to be exactly at
      // its goal.
      module.Run(512);
      EXPECT_EQ(module.m_Gain.GetProcessing(), 1.0);
    }
    MEventProcessor::Global.ExecuteEvents();
  }
}

TEST(MIDIControllers, MessagesThroughThePluginsParser) {
  Module module(0, 0, 1);
  module.Prepare();
  MAudioPlugin::MController& volume = *module.m_Controllers[0];
  volume.m_ParameterName = MStringT<60>("Gain");
  volume.m_Enabled.m_Storage.SetQuietly(1);
  volume.m_Controller.m_Value.m_Storage.SetQuietly(7);
  volume.m_Interpolated = false;
  module.UpdatePluginParameterAssociations();
  // A control change on the first channel: controller 7 with the highest value, 127, which maps to
  // 1.0.
  char cc[4] = {static_cast<char>(0xB0), 7, 127, 0};
  module.MMIDIProcessor::ProcessMIDIEvent(0, cc);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.5, 1e-12) << "controllers switched off";
  module.m_Switches.m_ControllersEnabled = 1;
  module.MMIDIProcessor::ProcessMIDIEvent(0, cc);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 1.0, 1e-12);
  // Pitch bend and note sources.
  volume.m_Controller.m_Value.m_Storage.SetQuietly(MMIDIControllerID::PitchBend);
  // The lower seven bits come first, so the bend is 0x40 × 128 = 8192, the centre of the 14-bit
  // range, and gives 0.5.
  char bend[4] = {static_cast<char>(0xE0), 0, 0x40, 0};  // centre
  module.MMIDIProcessor::ProcessMIDIEvent(0, bend);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 0.5, 1e-12);
  volume.m_Controller.m_Value.m_Storage.SetQuietly(MMIDIControllerID::NoteIndexOn);
  // The low half of the status byte is the channel, here 3 counted from 0. Key 127 of 127 gives
  // 1.0.
  char noteOn[4] = {static_cast<char>(0x93), 127, 100, 0};
  module.MMIDIProcessor::ProcessMIDIEvent(0, noteOn);
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 1.0, 1e-12);
  EXPECT_EQ(module.m_LastNoteOnChannel, 3);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(MIDIControllers, StoreWritesOnlyAssignedControllers) {
  Module module(0, 0, 3);
  module.InitializePlugin();
  MAudioPlugin::MController& c = *module.m_Controllers[1];
  // A target name is what makes a controller count as assigned. Controllers 0 and 2 have none and
  // are not written.
  c.m_ParameterName = MStringT<60>("Mix");
  c.m_Channel = 4;
  c.m_Trigger = true;
  c.m_Controller.m_Value.m_Storage.SetQuietly(7);
  module.m_NoteControllers[2]->m_ParameterName = MStringT<60>("Gain");
  module.m_NoteControllers[2]->m_Mode = MNoteControllerMode::OnOff;
  MXmlItem saved = Save([&](MXmlStore& s) { module.StoreControllers(s); });
  EXPECT_TRUE(saved.HasAttribute("ControllersEnabled")) << "off is written";
  MXmlItem* controllers = saved.GetExistingSubItem("Controllers");
  ASSERT_NE(controllers, nullptr);
  EXPECT_EQ(controllers->GetSubItemCount(), 1);
  // The element's name carries the controller's index, so gaps in the list survive and each one
  // loads back into its own slot.
  EXPECT_NE(controllers->GetExistingSubItem("Controller1"), nullptr);
  ASSERT_NE(saved.GetExistingSubItem("NoteControllers"), nullptr);
  EXPECT_NE(saved.GetExistingSubItem("NoteControllers")->GetExistingSubItem("NoteController2"), nullptr);

  Module other(0, 0, 3);
  other.InitializePlugin();
  // This controller has an assignment that the stored item does not mention, and loading has to
  // clear it.
  other.m_Controllers[0]->m_ParameterName = MStringT<60>("Gain");
  MXmlStore loading(0, &saved);
  other.StoreControllers(loading);
  EXPECT_FALSE(other.m_Controllers[0]->IsDefined()) << "missing item: reset";
  const MAudioPlugin::MController& loaded = *other.m_Controllers[1];
  EXPECT_EQ(loaded.m_ParameterIndex, other.GetParameterIndex(other.m_Mix));
  EXPECT_EQ(loaded.m_Channel, 4);
  EXPECT_TRUE(loaded.m_Trigger);
  EXPECT_EQ(loaded.GetSource(), 7);
  EXPECT_EQ(other.m_NoteControllers[2]->m_Mode, MNoteControllerMode::OnOff);
  EXPECT_FALSE(other.m_Switches.m_ControllersEnabled);

  // A preset leaves the controllers alone when they are not to load from presets.
  other.m_ControllersDoNotLoadFromPresets = 1;
  // The preset holds no controllers, so without the switch above this load would reset controller
  // 1 just as controller 0 was reset before.
  MXmlItem preset(MStringT<60>("Preset"));
  // The mark is what identifies the item as a preset. The earlier load had no mark and was read in
  // full.
  preset.m_Marks = MXmlItem::kMarkPreset;
  MXmlStore presetLoad(0, &preset);
  other.StoreControllers(presetLoad);
  EXPECT_TRUE(other.m_Controllers[1]->IsDefined());
  MEventProcessor::Global.ExecuteEvents();
}

TEST(NoteControllers, KeyPositions) {
  Module module(0, 0, 1);
  module.InitializePlugin();
  MAudioPlugin::MNoteController& note = *module.m_NoteControllers[0];
  double out = -1;
  note.m_Mode = MNoteControllerMode::Logarithmic;
  ASSERT_TRUE(note.GetValue(69, 0, out));
  // Key 69 is 440 Hz. The position is logarithmic over the three decades from 20 Hz to 20 kHz:
  // log10(440 / 20) / 3, about 0.447.
  EXPECT_NEAR(out, (std::log10(440.0) - std::log10(20.0)) / 3, 1e-12);
  note.m_Mode = MNoteControllerMode::Key;
  note.m_NoteMin = 60;
  note.m_NoteMax = 72;
  // Key 66 lies 6 of 12 keys into the range, which is 0.5.
  ASSERT_TRUE(note.GetValue(66, 0, out));
  EXPECT_NEAR(out, 0.5, 1e-12);
  // A value the method would not return, so the check can tell that a rejected key leaves the
  // output untouched.
  out = -1;
  EXPECT_FALSE(note.GetValue(80, 0, out));
  EXPECT_EQ(out, -1);
  // With keys outside the range allowed, they take the nearest end: 80 is above 72 and gives 1.
  note.m_OutOfRangeNotes = true;
  ASSERT_TRUE(note.GetValue(80, 0, out));
  EXPECT_EQ(out, 1.0);
}

TEST(MacroControl, GlideGoesOnWhileThePluginSleeps) {
  Module module;
  // The set-up is written out because Prepare turns off sleeping on silence, which this test
  // needs.
  module.InitializePlugin();
  module.m_HostSampleRate = 48000;
  module.m_FullChannels = 2;
  module.Setup();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  macro.AddItem(Target<MAudioPlugin::MMultiParameterItem>(module, "Gain"));
  macro.GetSpeedParameter().m_Value.m_Storage.SetQuietly(0.5);
  macro.GetSpeedParameter().InitializeByEdited();
  // The speed was set after Setup, so the flag that keeps macro controls running is refreshed by
  // hand.
  module.UpdateAnyMultiParameterProcessing();
  macro.m_Parameter.SetParameterProcessing(1.0);
  std::vector<float> a(480, 0.0f), b(480, 0.0f);
  float* io[] = {a.data(), b.data()};
  MMIDIState transport;
  // 50 blocks of 480 samples make half a second. Gliding from 0.5 to 1.0 takes a quarter second,
  // so the glide ends only if it goes on during sleep.
  for (int i = 0; i < 50; ++i) module.Full_Process(io, io, 480, transport);
  EXPECT_TRUE(module.m_Asleep) << "silence put the plug-in to sleep";
  EXPECT_NEAR(module.m_Gain.GetProcessing(), 1.0, 1e-12) << "a quarter second glides half the range";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EngineList, RightClickTogglesBypass) {
  Module module(0, 0, 0);
  module.InitializePlugin();
  // The row's list box is not looked at.
  MListBox list(nullptr, MStringT<60>("Plugins"));
  // The return value says the click was dealt with. A second click undoes the first.
  EXPECT_TRUE(module.ProcessRClick(list));
  EXPECT_TRUE(module.IsBypassed());
  module.ProcessRClick(list);
  EXPECT_FALSE(module.IsBypassed());
  MEventProcessor::Global.ExecuteEvents();
}

// The loop has no expectations of its own. It builds and destroys a full plug-in repeatedly, and a
// leak shows under a memory checker.
TEST(EngineObject, ConstructionWithSubSystemsLeaksNothing) {
  for (int i = 0; i < 50; ++i) {
    Module module(8, 4, 32);
    module.Prepare();
    module.m_MultiParameters[0]->AddItem(Target<MAudioPlugin::MMultiParameterItem>(module, "Gain"));
    module.m_LFOs[0]->AddItem(Target<MAudioPlugin::MLFOParameter>(module, "Mix"));
    // Leaves an update waiting at the moment the plug-in is destroyed.
    module.RequestUpdateParameterSet(1);
    module.DestroyPlugin();
  }
  // The queue runs after the modules are gone, so an event that still pointed to one of them would
  // touch freed memory here.
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

namespace {

TEST(TempoSync, DivisorLengthsAndRates) {
  struct Case {
    int length, type;
    double tempo;
    int samples;
  };
  // "1 / 4" straight at 120 BPM is 500 ms; dotted and triplet quarters at 160 BPM; tuplet
  // eighths at 100 BPM.
  const Case cases[] = {{9, 0, 120, 24000}, {9, 2, 160, 13500}, {9, 1, 160, 12000}, {10, 3, 100, 11520}};
  for (const Case& c : cases) {
    MAudioPluginHostSync sync;
    sync.InitParameters(nullptr);
    sync.m_Enabled.m_Storage.SetQuietly(1);
    sync.m_Length.m_Value.m_Storage.SetQuietly(c.length);
    sync.m_Type.m_Value.m_Storage.SetQuietly(c.type);
    // Length and type were written quietly, so the divisor has to be worked out anew before the
    // sync is used.
    sync.Update();
    MMIDIState state;
    state.m_Tempo = c.tempo;
    EXPECT_EQ(sync.ProcessNoPhase(state, 48000), c.samples) << c.length << "/" << c.type;
  }
  MAudioPluginHostSync sync;
  // The flags decide which parameters InitParameters sets up, so they come first.
  sync.m_Flags |= MAudioPluginHostSync::kCount;
  sync.InitParameters(nullptr);
  sync.Update();
  EXPECT_EQ(sync.m_Divisor, 4.0) << "default length 1 / 4";
  MMIDIState state;
  state.m_Tempo = 120;
  state.m_PositionInBeats = 3;
  state.m_Flags = MMIDIState::kPlaying;
  double phase = 0.5, rate = 0.1;
  sync.Process(state, phase, rate, 48000);
  EXPECT_EQ(rate, 0.1) << "switched off: untouched";
  sync.m_Enabled.m_Storage.SetQuietly(1);
  // The phase passed in, 0.5, is replaced and not added to: with the length 1 / 4 the three beats
  // count as three cycles.
  sync.Process(state, phase, rate, 48000);
  EXPECT_DOUBLE_EQ(rate, 1.0 / 24000);
  EXPECT_DOUBLE_EQ(phase, 3 + 0.25) << "position / 4 × divisor + the phase offset";
  state.m_Tempo = -1;
  EXPECT_EQ(sync.ProcessNoPhase(state, 48000), 0);
  state.m_Tempo = 0;
  EXPECT_EQ(sync.ProcessNoPhase(state, 48000), 0) << "no finite length";

  // Stored: the length as index - 7; a missing length loads as "1".
  sync.m_Count.m_Value.m_Storage.SetQuietly(3);
  MXmlItem saved = Save([&](MXmlStore& s) { sync.Store(s); });
  // The default length has index 9, and 9 - 7 = 2 is what gets written.
  EXPECT_EQ(saved.GetAttribute("Length", MStringT<60>()).GetInt32(10, nullptr), 2);
  MAudioPluginHostSync loaded;
  loaded.m_Flags |= MAudioPluginHostSync::kCount;
  loaded.InitParameters(nullptr);
  MXmlStore reading(0, &saved);
  loaded.Store(reading);
  EXPECT_TRUE(loaded.IsEnabled());
  EXPECT_EQ(loaded.m_Count.m_Value.m_Storage.GetRaw(), 3);
  EXPECT_DOUBLE_EQ(loaded.m_Divisor, 4.0 / 3);
  // Loading an empty item also has to reset the count, or the divisor would be 1 / 3 and not 1.
  MXmlItem empty(MStringT<60>("Sync"));
  MXmlStore none(0, &empty);
  loaded.Store(none);
  EXPECT_EQ(loaded.m_Divisor, 1.0);
}

// Compares addresses, so a parameter with the same name elsewhere in the list does not count.
bool Lists(MAudioPlugin& plugin, MParameterWithGUI& parameter) {
  auto& list = plugin.GetGUIParameters();
  for (int i = 0; i < list.GetCount(); ++i)
    if (list[i] == &parameter) return true;
  return false;
}

TEST(TempoSync, SetUpFollowsTheOwnersFlags) {
  Module module(0, 0, 0);
  MAudioPluginHostSync sync;
  // Suffix and flags have to be known before InitParameters, which builds names and identifiers
  // from the one and chooses parameters by the other.
  sync.m_Suffix = MStringT<60>("2");
  sync.m_Flags = MAudioPluginHostSync::kCount | MAudioPluginHostSync::kModify | MAudioPluginHostSync::kDoubleSpeed;
  sync.InitParameters(&module);
  EXPECT_EQ(Text(sync.m_Enabled.m_Name), "Synchronization 2");
  EXPECT_EQ(Text(sync.m_Enabled.m_Identifier), "sync2");
  EXPECT_EQ(Text(sync.m_ShortName), "Sync");
  EXPECT_EQ(Text(sync.m_Length.m_Identifier), "synclength__2");
  // At double speed the same index reads as half the length: 9 is "1 / 8" here and "1 / 4" in
  // normal names. The stored index itself does not change.
  EXPECT_EQ(Text(sync.m_Length.m_Value.GetName(9)), "1 / 8") << "double-speed names";
  EXPECT_EQ(Text(sync.m_Length.m_Value.GetName(7)), "1 / 2");
  EXPECT_EQ(sync.m_Length.m_Value.m_Storage.GetRaw(), 9);
  EXPECT_EQ(sync.m_Modify.m_Value.m_Origin, 0.5);
  EXPECT_EQ(sync.m_Modify.m_RegistrationNumber, 110300);
  EXPECT_DOUBLE_EQ(sync.m_Modify.GetProcessing(), 1.0);
  EXPECT_EQ(sync.m_Count.m_RegistrationNumber, 110300);

  // The phase flag is clear: the parameter joins no list and is never stored.
  EXPECT_TRUE(Lists(module, sync.m_Enabled) && Lists(module, sync.m_Length) && Lists(module, sync.m_Type));
  EXPECT_TRUE(Lists(module, sync.m_Count) && Lists(module, sync.m_Modify));
  EXPECT_FALSE(Lists(module, sync.m_Phase));
  // The value 0.7 must neither be written nor be overwritten by the 0.1 put into the item below.
  // GetPhase still gives 0, because without the flag the parameter has no effect.
  sync.m_Phase.m_Value.m_Storage.SetQuietly(0.7);
  MXmlItem saved = Save([&](MXmlStore& s) { sync.Store(s); });
  EXPECT_FALSE(saved.HasAttribute(MStringAndHashT<24>(MStringT<60>("Phase"))));
  saved.SetAttribute(MStringAndHashT<24>(MStringT<60>("Phase")), MVariant(0.1));
  MXmlStore reading(0, &saved);
  sync.Store(reading);
  EXPECT_EQ(sync.m_Phase.GetEdited(), 0.7);
  EXPECT_EQ(sync.GetPhase(), 0.0);

  // Which count form the owner asks for decides the count's stamp; the first form wins.
  struct Case {
    uint8_t flags;
    int stamp;
  };
  // The third case asks for both forms at once, which shows which one takes precedence.
  for (const Case& c : {Case{MAudioPluginHostSync::kCount, 110300}, Case{MAudioPluginHostSync::kCountLater, 160900},
                        Case{MAudioPluginHostSync::kCount | MAudioPluginHostSync::kCountLater, 110300}}) {
    MAudioPluginHostSync owner;
    owner.m_Flags = c.flags;
    owner.InitParameters(nullptr);
    EXPECT_EQ(owner.m_Count.m_RegistrationNumber, c.stamp) << int(c.flags);
    EXPECT_EQ(Text(owner.m_Length.m_Value.GetName(9)), "1 / 4") << "normal names";
  }
}

TEST(TempoSync, LoadingBringsOutsideNumbersIntoRange) {
  struct Case {
    const char* key;
    int32_t stored;
    int length, type, count;
  };
  // A stored length has 7 added and is then held to 0..14. The largest integer would overflow in
  // that sum and still has to give 14. Counts are held to 1..64 and types to 0..3. A missing
  // length stands for index 7.
  const Case cases[] = {
      {"Length", -20, 0, 0, 1},          {"Length", 2147483647, 14, 0, 1}, {"Length", -2147483647 - 1, 0, 0, 1},
      {"Count", 0, 7, 0, 1},             {"Count", 70, 7, 0, 64},          {"Count", -5, 7, 0, 1},
      {"Type", 9, 7, 3, 1},              {"Type", -1, 7, 0, 1},
  };
  for (const Case& c : cases) {
    MAudioPluginHostSync sync;
    sync.m_Flags |= MAudioPluginHostSync::kCount | MAudioPluginHostSync::kModify;
    sync.InitParameters(nullptr);
    MXmlItem item(MStringT<60>("Sync"));
    item.SetAttribute(MStringAndHashT<24>(MStringT<60>("Enabled")), MVariant(int8_t(1)));
    item.SetAttribute(MStringAndHashT<24>(MStringT<60>(c.key)), MVariant(c.stored));
    MXmlStore reading(0, &item);
    sync.Store(reading);
    EXPECT_EQ(sync.m_Length.m_Value.m_Storage.GetRaw(), c.length) << c.key << "=" << c.stored;
    EXPECT_EQ(sync.m_Type.m_Value.m_Storage.GetRaw(), c.type) << c.key << "=" << c.stored;
    EXPECT_EQ(sync.m_Count.m_Value.m_Storage.GetRaw(), c.count) << c.key << "=" << c.stored;
    // An index outside the list of types would have no name to show, so the text must not be
    // empty.
    EXPECT_FALSE(sync.m_Type.GetParameterValueText().IsEmpty());
    MMIDIState state;
    state.m_Tempo = 120;
    state.m_PositionInBeats = 1;
    state.m_Flags = MMIDIState::kPlaying;
    double phase = 0, rate = 0;
    // Rate and phase divide by numbers derived from the loaded settings, so a bad length or count
    // would show up as an infinite, negative or undefined result.
    sync.Process(state, phase, rate, 48000);
    EXPECT_TRUE(std::isfinite(rate) && rate > 0) << c.key << "=" << c.stored;
    EXPECT_TRUE(std::isfinite(phase)) << c.key << "=" << c.stored;
  }
  // Phase and Modify loaded out of range, or not numbers, land inside it.
  MAudioPluginHostSync sync;
  // The flag is added to those a new object starts with. The phase is among them, since GetPhase
  // returns the loaded value below.
  sync.m_Flags |= MAudioPluginHostSync::kModify;
  sync.InitParameters(nullptr);
  MXmlItem item(MStringT<60>("Sync"));
  // A text that reads as "not a number" slips through plain comparisons with the limits, so it
  // needs a case of its own.
  item.SetAttribute(MStringAndHashT<24>(MStringT<60>("Modify")), MVariant(MStringT<60>("nan")));
  item.SetAttribute(MStringAndHashT<24>(MStringT<60>("Phase")), MVariant(7.0));
  MXmlStore reading(0, &item);
  sync.Store(reading);
  EXPECT_TRUE(std::isfinite(sync.m_Divisor));
  EXPECT_EQ(sync.GetPhase(), 1.0);
  // The previous value has to be limited along with the current one, or the first block would
  // still start from 7.
  EXPECT_EQ(sync.m_Phase.GetPrevious(), 1.0);
}

TEST(LFO, FollowsTheHostTempo) {
  Module module(0, 1, 0);
  module.Prepare();
  MAudioPlugin::MLFO& lfo = *module.m_LFOs[0];
  lfo.AddItem(Target<MAudioPlugin::MLFOParameter>(module, "Gain"));
  lfo.m_Enabled.SetParameterEdited(1.0);
  lfo.m_Sync.m_Enabled.m_Storage.SetQuietly(1);
  lfo.m_PhaseSyncGroup = 1;  // tempo sync wins over the phase-sync group
  // The helper Run passes an empty transport, so the block is processed directly to give the LFO a
  // tempo and a position.
  std::vector<float> a(480, 0.0f), b(480, 0.0f);
  float* io[] = {a.data(), b.data()};
  MMIDIState transport;
  transport.m_Tempo = 120;
  transport.m_PositionInBeats = 2;
  transport.m_Flags = MMIDIState::kPlaying;
  module.Full_Process(io, io, 480, transport);
  // 24000 samples are one quarter note at this tempo. The LFO's own frequency plays no part while
  // the sync is on.
  EXPECT_DOUBLE_EQ(lfo.m_PhaseIncrement, 1.0 / 24000) << "a quarter note per cycle at 120 BPM";
  // The last sub-block (32 samples) started at 2 beats + 448 samples, i.e. its phase.
  EXPECT_NEAR(lfo.m_CyclePhase, 2 + 0.25 + 480.0 / 24000, 1e-9);
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

namespace {

TEST(Arpeggiator, StoreWithBanks) {
  Module module(0, 0, 0);
  MAudioPlugin::MArp arp(module);
  ASSERT_NE(arp.GetBank(1), nullptr) << "the selected bank exists from the start";
  EXPECT_EQ(arp.GetBank(2), nullptr);
  // A fresh arpeggiator writes its rate index 2 (the store's missing value is 4).
  MXmlItem fresh = Save([&](MXmlStore& s) { arp.Store(s, 1); });
  EXPECT_EQ(fresh.GetAttribute("Rate", MStringT<60>()).GetInt32(10, nullptr), 2);
  EXPECT_EQ(fresh.GetSubItemCount(), 0) << "default matrices are not written";

  arp.m_Steps.m_Value.m_Storage.SetQuietly(12);
  arp.m_IgnoreVelocity = false;
  // One cell off its default makes the bank's step matrix worth storing.
  arp.GetBank(1)->m_Matrix[18][3] = 0;
  // Saving repairs the step: it gets a 1 in row 2, the row for offset 0. The octave matrix then
  // equals its default, which is why no element is written for it.
  arp.GetBank(1)->m_OctaveMatrix[2][5] = 0;  // a step without octave plays at offset 0
  // The array counts from 0 and bank numbers from 1, so index 6 is bank 7 and is stored as
  // "Bank7".
  arp.m_Banks[6] = std::make_unique<MAudioPlugin::MArp::MBank>();
  arp.m_Banks[6]->m_VelocityMatrix[1][0] = 1;
  MXmlItem saved = Save([&](MXmlStore& s) { arp.Store(s, 1); });
  EXPECT_EQ(arp.GetBank(1)->m_OctaveMatrix[2][5], 1);
  EXPECT_FALSE(saved.HasSubItem("OctaveMatrix"));
  ASSERT_TRUE(saved.HasSubItem("Bank7"));

  MAudioPlugin::MArp other(module);
  // Bank 4 exists only in the loading arpeggiator. As the stored item lacks it, it has to be gone
  // afterwards.
  other.m_Banks[3] = std::make_unique<MAudioPlugin::MArp::MBank>();
  MXmlStore loading(0, &saved);
  other.Store(loading, 1);
  EXPECT_EQ(other.m_Steps.m_Value.m_Storage.GetRaw(), 12);
  EXPECT_FALSE(other.m_IgnoreVelocity);
  EXPECT_EQ(other.GetBank(1)->m_Matrix[18][3], 0);
  EXPECT_FALSE(other.GetBank(1)->IsDefaultSequence());
  EXPECT_EQ(other.GetBank(4), nullptr) << "banks 2..64 are replaced by the stored ones";
  ASSERT_NE(other.GetBank(7), nullptr);
  EXPECT_EQ(other.GetBank(7)->m_VelocityMatrix[1][0], 1);

  // A matrix of the wrong size reads as its default; a rate out of range is limited.
  MXmlItem broken(MStringT<60>("Arp"));
  broken.SetAttribute("Rate", MVariant(int32_t(17)));
  const uint8_t shortOctaves[10] = {};
  // Ten bytes do not match the size of the matrix, so the data is not taken over even in part.
  broken.GetSubItem(MStringT<60>("OctaveMatrix"))->SetValue(shortOctaves, sizeof shortOctaves, 1);
  MXmlStore reading(0, &broken);
  other.Store(reading, 1);
  EXPECT_EQ(other.m_Rate.m_Value.m_Storage.GetRaw(), 9);
  EXPECT_TRUE(other.GetBank(1)->IsDefaultOctaves());
  // The step matrix is missing from this item, so the cell cleared by the previous load has to
  // return to its default.
  EXPECT_TRUE(other.GetBank(1)->IsDefaultSequence());
}

}  // namespace

namespace {

TEST(NoteControllers, NotesAndBendsDriveTheirTargets) {
  Module module(0, 0, 3);
  module.Prepare();
  module.m_Switches.m_NoteControllersEnabled = 1;
  // Sets only the name, so the parameter indices are looked up once for both controllers after the
  // assignments.
  auto assign = [&](int i, const char* target, int mode) -> MAudioPlugin::MNoteController& {
    MAudioPlugin::MNoteController& c = *module.m_NoteControllers[i];
    c.m_ParameterName = MStringT<60>(target);
    c.m_Enabled.m_Storage.SetQuietly(1);
    c.m_Mode = mode;
    return c;
  };
  MAudioPlugin::MNoteController& sw = assign(0, "Gain", MNoteControllerMode::Switch);
  sw.m_Note = 60;
  sw.m_Value.m_Value.m_Storage.SetQuietly(0.1);
  sw.m_MaxValue.m_Value.m_Storage.SetQuietly(0.9);
  assign(1, "Mix", MNoteControllerMode::Logarithmic);
  module.UpdatePluginParameterAssociations();
  // Gain starts below the switch's range, so the first press has to bring it to the upper end.
  module.m_Gain.SetParameterEdited(0.0);
  auto send = [&](int status, int note, int velocity) {
    char bytes[4] = {static_cast<char>(status), static_cast<char>(note), static_cast<char>(velocity), 0};
    module.MMIDIProcessor::ProcessMIDIEvent(0, bytes);
  };
  std::vector<double> seen;
  // Each press is followed by its release. Only the note-on toggles, so the values alternate
  // between the two ends of the range once per press.
  for (int press = 0; press < 4; ++press) {
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    seen.push_back(module.m_Gain.GetEdited());
  }
  EXPECT_EQ(seen, (std::vector<double>{0.9, 0.1, 0.9, 0.1}));
  // Key 72 is one octave above the switch's key 60. It leaves Gain alone but moves Mix, whose
  // controller answers to both keys.
  send(0x90, 72, 100);
  EXPECT_EQ(module.m_Gain.GetEdited(), 0.1) << "another octave: only the all-octaves mode toggles";
  EXPECT_NEAR(module.m_Mix.GetEdited(), std::log10(440.0 * std::exp2(3.0 / 12) / 20.0) / 3, 1e-9) << "key 72, logarithmic";
  // While key 72 is held, a full bend up moves the key modes by one semitone.
  const double before = module.m_Mix.GetEdited();
  // Both data bytes at their highest make the largest bend, 16383. One semitone is log10(2) / 12 /
  // 3, about 0.0084 of the range.
  send(0xE0, 0x7F, 0x7F);
  EXPECT_NEAR(module.m_Mix.GetEdited() - before, std::log10(std::exp2(1.0 / 12)) / 3, 1e-4);
  // The four presses of key 60 were each released, so only key 72 is still held.
  EXPECT_EQ(module.m_HeldNoteCount, 1);
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
