// The LFOs' stored settings: the items of the follower and detector, of the envelope,
// random and pitch modes, the old forms, the resets of the modes not in use, and a whole
// plug-in state that survives a save and a load byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MArp.h"
#include "modulation/MLFO.h"
#include "modulation/MLFODynamics.h"
#include "modulation/MParameterAccess.h"
#include "plugin/MAudioPlugin.h"

namespace {

using Key = MStringT<60>;

// Each character goes through int to char, so the result is faithful only for characters that fit
// in a char. The names and values compared here are plain ASCII.
template <int N>
std::string Text(const MStringT<N>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A module with LFOs, 0, 1 or 2 input buses and, when asked, feedback channels.
class Module : public MAudioPlugin {
 public:
  explicit Module(int inputs, int lfos = 1, bool feedback = false)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    // The feature counts, the feedback flag and the bus counts are set before InitializePlugin,
    // and the sample rate and channel count before Setup, so both calls run with the test's values
    // in place.
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Features.m_LFOCount = lfos;
    m_Features.m_LFOFeedbackInput = feedback;
    m_InputBusCount = inputs;
    m_ActiveInputBusCount = inputs;
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  // A destructor's body runs before the members and the base class are destroyed, so events
  // executed here still find m_Gain, m_Mix and the LFOs alive.
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  MLFO& LFO(int i = 0) { return *m_LFOs[i]; }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

MXmlItem Save(MAudioPlugin::MLFO& lfo) {
  MXmlItem item(Key("LFO0"));
  // The store writes through a pointer to the local item, which must therefore outlive the
  // StoreSettings call. StoreSettings serves both directions: the flag given to the store decides
  // between saving here and loading in Load.
  MXmlStore store(MXmlStore::kSave, &item);
  lfo.StoreSettings(store);
  return item;
}

void Load(MAudioPlugin::MLFO& lfo, MXmlItem& item) {
  MXmlStore store(0, &item);
  lfo.StoreSettings(store);
}

bool Has(MXmlItem& item, const char* key) { return item.HasAttribute(MStringAndHashT<24>(Key(key))); }
// GetAttribute takes no key: it returns the attribute that HasAttribute found last. The call to
// Has is therefore the lookup as well as the check, and no other lookup on the item may come
// between the two. A missing key is reported as a failure but does not stop the test.
MVariant Get(MXmlItem& item, const char* key) {
  EXPECT_TRUE(Has(item, key)) << key;
  return item.GetAttribute();
}
void Put(MXmlItem& item, const char* key, const MVariant& value) { item.SetAttribute(MStringAndHashT<24>(Key(key)), value); }
// Gives null when there is no such child. Some tests check for exactly that; the ones that
// dereference the result rely on the child having been written.
MXmlItem* Child(MXmlItem& item, const char* name) { return item.GetExistingSubItem(Key(name)); }
// Joins the names with single spaces in stored order, so comparing with a literal checks the order
// and the absence of extra children too. An item without children gives an empty string.
std::string Children(MXmlItem& item) {
  std::string names;
  for (MXmlItem* c = item.GetFirstSubItem(); c; c = c->m_Next) names += (names.empty() ? "" : " ") + Text(c->m_Name);
  return names;
}
std::string Attributes(MXmlItem& item) {
  std::string names;
  for (MAttribute* a = item.m_Attributes.GetHead(); a; a = a->m_Next)
    names += (names.empty() ? "" : " ") + Text(a->m_Name.GetString());
  return names;
}

// At the storage defaults where they differ from the reset: 0.1 Hz, ranges published.
void StorageDefaults(MAudioPlugin::MLFO& lfo) {
  lfo.m_Frequency.m_Value.m_Storage.SetQuietly(0.1);
  lfo.m_ParameterRangesEnabled = true;
}

TEST(ModulatorStorage, NormalModulatorAtTheStorageDefaults) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = module.LFO();
  StorageDefaults(lfo);
  MXmlItem item = Save(lfo);
  // "Mode" is written even for "Normal", while the two values set by StorageDefaults leave no
  // attribute behind.
  EXPECT_EQ(Attributes(item), "Mode");
  EXPECT_EQ(Text(Get(item, "Mode").GetString()), "Normal");
  EXPECT_EQ(Children(item), "Envelope Signal Sync");
  // With an input bus the "Envelope" item is written even though it has nothing in it; without
  // one, as checked below, it is left out altogether.
  EXPECT_EQ(Child(item, "Envelope")->GetAttributeCount(), 0);
  EXPECT_EQ(Child(item, "Envelope")->GetSubItemCount(), 0);
  Module none(0);
  StorageDefaults(none.LFO());
  MXmlItem without = Save(none.LFO());
  EXPECT_EQ(Children(without), "Signal Sync");
}

TEST(ModulatorStorage, OldEnabledFormDecidesTheModeWithInputsOnly) {
  struct Case {
    int inputs;
    const char* mode;  // null: no "Mode"
    int enabled;
    int expected;
  };
  // With an input, "Enabled" overrules "Mode": 1 without a mode gives Envelope, and 0 turns a
  // stored "Random" into Normal. Without inputs "Enabled" is ignored, so "Random" stays and a
  // missing mode gives Normal although "Enabled" is 1.
  const Case cases[] = {{1, nullptr, 1, MLFOMode::Envelope},
                        {1, "Random", 0, MLFOMode::Normal},
                        {0, "Random", 0, MLFOMode::Random},
                        {0, nullptr, 1, MLFOMode::Normal}};
  for (const Case& c : cases) {
    Module module(c.inputs);
    MXmlItem item(Key("LFO0"));
    if (c.mode) Put(item, "Mode", MVariant(Key(c.mode)));
    // GetSubItem creates the child when it is missing, so its result can be dereferenced on a
    // fresh item, unlike that of GetExistingSubItem.
    Put(*item.GetSubItem(Key("Envelope")), "Enabled", MVariant(int8_t(c.enabled)));
    Load(module.LFO(), item);
    EXPECT_EQ(module.LFO().m_Mode, c.expected) << c.inputs << " " << (c.mode ? c.mode : "-");
  }
  // "Pitch" without inputs: the mode, but no pitch item and no reset of the pitch block.
  Module module(0);
  MAudioPlugin::MLFO& lfo = module.LFO();
  // 0.4 differs from the reset value of 0.1, so finding it again after the load shows that the
  // pitch block was neither read nor reset.
  lfo.m_Pitch.m_Threshold.m_Value.m_Storage.SetQuietly(0.4);
  MXmlItem item(Key("LFO0"));
  Put(item, "Mode", MVariant(Key("Pitch")));
  item.GetSubItem(Key("Pitch"));
  Load(lfo, item);
  EXPECT_EQ(lfo.m_Mode, MLFOMode::Pitch);
  EXPECT_EQ(lfo.m_Pitch.m_Threshold.GetEdited(), 0.4);
  MXmlItem saved = Save(lfo);
  EXPECT_EQ(Child(saved, "Pitch"), nullptr);
}

TEST(ModulatorStorage, ModesNotInUseReturnToTheirResetValues) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = module.LFO();
  MAudioPlugin::MLFOFollowerSettings& f = lfo.m_Follower;
  // Values are moved away from what the load should leave behind, one or more in each mode's
  // block, so that a block the load fails to reset shows up.
  f.m_Project = false;
  f.m_FollowerMode = 2;  // "Logarithmic"
  f.m_Attack.m_Value.m_Storage.SetQuietly(0.5);
  lfo.m_EnvelopeSettings.m_MIDINoteMin = 60;
  lfo.m_EnvelopeSettings.m_ActionOn = 2;
  lfo.m_Pitch.m_FFTSize.m_Value.m_Storage.SetQuietly(14);
  lfo.m_Pitch.m_Threshold.m_Value.m_Storage.SetQuietly(0.5);
  lfo.m_Random.m_EachTargetDifferent = true;
  lfo.m_TrueRandom = true;
  MXmlItem normal(Key("LFO0"));
  Put(normal, "Mode", MVariant(Key("Normal")));
  Load(lfo, normal);
  // For these two the load goes to the storage default and not to the set-up value: a new LFO has
  // m_Project false and "Logarithmic", as the first save in FollowerAndDetectorItems shows.
  EXPECT_TRUE(f.m_Project) << "the storage default";
  EXPECT_EQ(f.m_FollowerMode, 0) << "\"Linear\"";
  // The edited and the processing value are checked separately, because a reset that changed only
  // one would leave the other at its old value.
  EXPECT_EQ(f.m_Attack.GetEdited(), 0.01);
  EXPECT_EQ(f.m_Attack.GetProcessing(), 0.01);
  // The pitch block is reset only in part: the FFT size keeps its 14 while the threshold beside it
  // goes from 0.5 back to 0.1.
  EXPECT_EQ(lfo.m_Pitch.m_FFTSize.m_Value.m_Storage.GetRaw(), 14) << "kept";
  EXPECT_EQ(lfo.m_Pitch.m_Threshold.GetEdited(), 0.1) << "the reset default";
  EXPECT_EQ(lfo.m_EnvelopeSettings.m_ActionOn, 0);
  EXPECT_FALSE(lfo.m_Random.m_EachTargetDifferent);
  EXPECT_FALSE(lfo.m_TrueRandom);
  // "Random" keeps the envelope's note filter.
  MXmlItem random(Key("LFO0"));
  Put(random, "Mode", MVariant(Key("Random")));
  Load(lfo, random);
  // The 60 was set before the first load and not again, so it has survived the "Normal" load as
  // well as this one.
  EXPECT_EQ(lfo.m_EnvelopeSettings.m_MIDINoteMin, 60);
  EXPECT_EQ(lfo.m_Mode, MLFOMode::Random);
}

TEST(ModulatorStorage, FollowerAndDetectorItems) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Mode = MLFOMode::Envelope;
  MAudioPlugin::MLFOFollowerSettings& f = lfo.m_Follower;
  const MAudioPlugin::MLFO::MLFODynamics* madeAtSetUp = lfo.m_Dynamics;
  {
    MXmlItem item = Save(lfo);
    EXPECT_FALSE(Has(*Child(item, "Envelope"), "BandPassMin")) << "20 Hz";
    EXPECT_EQ(Text(Get(*Child(item, "Envelope"), "FollowerMode").GetString()), "Logarithmic");
    EXPECT_EQ(Get(*Child(item, "Envelope"), "Project").GetInt8(), 0);
  }
  f.m_BandPassMin.m_Value.m_Storage.SetQuietly(100);
  MXmlItem item = Save(lfo);
  MXmlItem& envelope = *Child(item, "Envelope");
  // The item does not hold the frequency itself: 100 on the parameter is written as the converted
  // value 2, hence the comparison with a tolerance.
  EXPECT_NEAR(Get(envelope, "BandPassMin").GetDouble(), 2, 1e-12);
  EXPECT_EQ(Children(envelope), "Meters2 Advanced");
  // Saving gives the audio side no new detector; what a new one holds is written.
  EXPECT_EQ(lfo.m_Dynamics, madeAtSetUp);
  EXPECT_EQ(Attributes(*Child(envelope, "Advanced")), "TrueHold EnabledSideChain");
  lfo.InitializeDetector();
  // ASSERT leaves the test on a null detector, before the reference below would dereference it.
  // The reference is taken only after InitializeDetector, so it names the detector that call
  // leaves in place.
  ASSERT_NE(lfo.m_Dynamics, nullptr);
  // Attack mode "Custom": its shape in "Advanced"; "Fast": none, and one is ignored.
  MAudioPlugin::MLFO::MLFODynamics& d = *lfo.m_Dynamics;
  d.m_FollowerSettings.attackMode = 6;
  d.m_Follower.m_AttackShape.AddEnvelopePoints(0.2, 0.9);
  MXmlItem custom = Save(lfo);
  MXmlItem& advanced = *Child(*Child(custom, "Envelope"), "Advanced");
  EXPECT_NE(Child(advanced, "CustomAttackShape"), nullptr);
  // Each shape depends on its own mode: only the attack was set to "Custom", so no release shape
  // is written.
  EXPECT_EQ(Child(advanced, "CustomReleaseShape"), nullptr);
  d.m_FollowerSettings.attackMode = 3;
  MXmlItem fast = Save(lfo);
  EXPECT_EQ(Child(*Child(*Child(fast, "Envelope"), "Advanced"), "CustomAttackShape"), nullptr);
  // The reference points into the tree of custom, so this edits the item loaded below. That item
  // still carries the shape saved from the point 0.2, 0.9, but its mode now says "Fast". The
  // detector's shape gets a height of 0.5 first, and keeping it shows that the stored shape was
  // passed over.
  Put(advanced, "AttackMode", MVariant(Key("Fast")));
  d.m_Follower.m_AttackShape.AddEnvelopePoints(0.5, 0.5);
  Load(lfo, custom);
  EXPECT_EQ(d.m_Follower.m_AttackShape.Point(0).y, 0.5) << "not read";
  // "Envelope" without "Advanced": the detector's defaults.
  d.m_FollowerSettings.releaseTime = 3;
  d.m_Preprocessor.SideChainGain = 4;
  // The item holds the mode alone, so the whole "Envelope" child is missing and not just
  // "Advanced". The release time must go from 3 to 0.01 and the side-chain gain from 4 to 1.
  MXmlItem bare(Key("LFO0"));
  Put(bare, "Mode", MVariant(Key("Envelope")));
  Load(lfo, bare);
  EXPECT_EQ(d.m_FollowerSettings.releaseTime, 0.01);
  EXPECT_EQ(d.m_Preprocessor.SideChainGain, 1);
  EXPECT_TRUE(f.m_Project);
  EXPECT_EQ(f.m_FollowerMode, 0);
  // The blends and the transient mode live on the LFO's own item.
  lfo.m_TransientMode = 2;
  MXmlItem blends = Save(lfo);
  EXPECT_EQ(Text(Get(blends, "TransientMode").GetString()), "Enhanced (attack only)");
  lfo.m_Mode = MLFOMode::Random;
  MXmlItem random = Save(lfo);
  // m_TransientMode is still 2 here; only the change of mode keeps it out of the item.
  EXPECT_FALSE(Has(random, "TransientMode"));
}

TEST(ModulatorStorage, FeedbackChannelOnlyWhereOffered) {
  for (bool offered : {false, true}) {
    Module module(1, 1, offered);
    MAudioPlugin::MLFO& lfo = module.LFO();
    MXmlItem item(Key("LFO0"));
    Put(*item.GetSubItem(Key("Envelope")), "FeedbackChannel", MVariant(int32_t(40)));
    Load(lfo, item);
    // Kept as stored: the block step reads a channel beyond the table as the input.
    EXPECT_EQ(lfo.m_FeedbackChannel, offered ? 40 : 0);
    // Set directly to a value other than 0, so that a missing key below comes from the feature
    // being off and not from a channel left at 0.
    lfo.m_FeedbackChannel = 3;
    MXmlItem saved = Save(lfo);
    EXPECT_EQ(Has(*Child(saved, "Envelope"), "FeedbackChannel"), offered);
  }
}

TEST(ModulatorStorage, EnvelopeModeItems) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Mode = MLFOMode::MIDIEnvelope;
  MAudioPlugin::MLFOEnvelopeSettings& e = lfo.m_EnvelopeSettings;
  {
    MXmlItem item = Save(lfo);
    MXmlItem& midi = *Child(item, "MIDIEnvelope");
    EXPECT_FALSE(Has(midi, "MIDINoteMax"));
    // Written although a load without the key gives the same action, as the bare item below shows.
    EXPECT_EQ(Text(Get(midi, "ActionOff").GetString()), "Stop single");
    MXmlItem& audio = *Child(item, "AudioEnvelope");
    EXPECT_FALSE(Has(audio, "ThresholdOn")) << "at its reset default";
    EXPECT_EQ(Text(Get(audio, "Threshold").GetString()), "Audio");
  }
  e.m_MIDINoteMax = 100;
  // Only the edited value is set, and the save takes it from there. The load into the other module
  // must also bring it to the processing side, which is checked below.
  e.m_Envelope.m_Edited[MADSR::kAttack] = 0.4;
  MXmlItem item = Save(lfo);
  EXPECT_EQ(Get(*Child(item, "MIDIEnvelope"), "MIDINoteMax").GetInt32(), 100);
  EXPECT_EQ(Get(*Child(item, "MIDIEnvelope"), "Attack").GetDouble(), 0.4);
  Module other(1);
  MAudioPlugin::MLFO& loaded = other.LFO();
  Load(loaded, item);
  EXPECT_EQ(loaded.m_EnvelopeSettings.m_MIDINoteMax, 100);
  EXPECT_EQ(loaded.m_EnvelopeSettings.m_Envelope.m_Processing[MADSR::kAttack], 0.4);
  // "ActionOff": missing gives "Stop single", unknown "Start single"; "Threshold" = "MIDI".
  MXmlItem& midi = *Child(item, "MIDIEnvelope");
  midi.DeleteAllSubItems();
  MXmlItem edited(item);
  // "Whenever" matches no action. An unknown name gives 0, while a missing key gives 4, so the two
  // cases must stay apart in the reader.
  Child(edited, "MIDIEnvelope")->SetAttribute(MStringAndHashT<24>(Key("ActionOff")), MVariant(Key("Whenever")));
  Put(*Child(edited, "AudioEnvelope"), "Threshold", MVariant(Key("MIDI")));
  Load(loaded, edited);
  EXPECT_EQ(loaded.m_EnvelopeSettings.m_ActionOff, 0);
  EXPECT_EQ(loaded.m_EnvelopeSettings.m_Mode, 0);
  MXmlItem bare(Key("LFO0"));
  Put(bare, "Mode", MVariant(Key("MIDI Envelope")));
  Load(loaded, bare);
  EXPECT_EQ(loaded.m_EnvelopeSettings.m_ActionOff, 4);
  EXPECT_EQ(loaded.m_EnvelopeSettings.m_Mode, 1);
  // Without inputs the envelope mode is neither written nor read.
  Module none(0);
  // The mode is set directly, since the point is what a save writes: the "AudioEnvelope" child is
  // still there with its meters, only "Threshold" is left out.
  none.LFO().m_Mode = MLFOMode::MIDIEnvelope;
  MXmlItem plain = Save(none.LFO());
  EXPECT_FALSE(Has(*Child(plain, "AudioEnvelope"), "Threshold"));
  EXPECT_EQ(Children(*Child(plain, "AudioEnvelope")), "Meters2");
}

TEST(ModulatorStorage, RandomAndPitchItems) {
  Module module(1);
  MAudioPlugin::MLFO& lfo = module.LFO();
  lfo.m_Mode = MLFOMode::Random;
  lfo.m_Random.m_Mode = 1;
  MXmlItem random = Save(lfo);
  EXPECT_FALSE(Has(*Child(random, "Random"), "Smoothness")) << "1";
  EXPECT_EQ(Text(Get(*Child(random, "Random"), "Mode").GetString()), "Steps");
  EXPECT_EQ(Get(*Child(random, "Random"), "Project").GetInt8(), 0);
  // Pitch at its reset values: the four keys whose storage defaults differ.
  lfo.m_Mode = MLFOMode::Pitch;
  MXmlItem pitch = Save(lfo);
  EXPECT_EQ(Attributes(*Child(pitch, "Pitch")), "MaxFrequencyRec Stabilization Speed Threshold");
  EXPECT_EQ(Get(*Child(pitch, "Pitch"), "MaxFrequencyRec").GetDouble(), 3);
  // A stored exponent outside 8 .. 14 is brought into it.
  Put(*Child(pitch, "Pitch"), "FFTSize", MVariant(int32_t(31)));
  Load(lfo, pitch);
  EXPECT_EQ(lfo.m_Pitch.m_FFTSize.m_Value.m_Storage.GetRaw(), 14);
  Put(*Child(pitch, "Pitch"), "FFTSize", MVariant(int32_t(-5)));
  Load(lfo, pitch);
  EXPECT_EQ(lfo.m_Pitch.m_FFTSize.m_Value.m_Storage.GetRaw(), 8);
}

// The tree as text: names, attributes with their values, children, depth first.
std::string Dump(MXmlItem& item, const std::string& indent = "") {
  std::string out = indent + Text(item.m_Name);
  for (MAttribute* a = item.m_Attributes.GetHead(); a; a = a->m_Next)
    out += " " + Text(a->m_Name.GetString()) + "=" + Text(a->m_Value.GetString());
  out += "\n";
  for (MXmlItem* c = item.GetFirstSubItem(); c; c = c->m_Next) out += Dump(*c, indent + "  ");
  return out;
}

// A whole plug-in state: four LFOs in four modes, saved, loaded into a fresh instance and
// saved again.
MXmlItem SaveState(MAudioPlugin& plugin) {
  MXmlStoreSave store(Key("settings"));
  plugin.PerformStoreAndUpdate(store, 1, 1);
  // The root belongs to the local store, which is gone after the return, so the caller gets a
  // copy.
  return MXmlItem(store.GetRoot());
}

TEST(ModulatorStorage, AStateOfFourModesSurvivesASaveAndALoad) {
  Module module(1, 4);
  const int modes[] = {MLFOMode::Envelope, MLFOMode::MIDIEnvelope, MLFOMode::Random, MLFOMode::Pitch};
  for (int i = 0; i < 4; ++i) {
    MAudioPlugin::MLFO& lfo = module.LFO(i);
    lfo.m_Mode = modes[i];
    // The name has to be set before UpdateParameterAssociation, which takes no argument and has
    // only the item's own data to go by. The test never deletes the item: AddItem hands it to the
    // LFO. Even LFOs get "Mix", odd ones "Gain".
    auto* item = new MAudioPlugin::MLFOParameter(&module);
    item->m_ParameterName = Key(i % 2 ? "Gain" : "Mix");
    item->UpdateParameterAssociation();
    lfo.AddItem(item);
    lfo.m_Enabled.SetParameterEdited(1);
  }
  // Each value changed belongs to the mode its LFO is in. A value of another mode could be reset
  // by the load and would not test the round trip.
  module.LFO(0).m_Follower.m_LevelMin.m_Value.m_Storage.SetQuietly(-40);
  module.LFO(0).m_TransientModulation.m_Value.m_Storage.SetQuietly(0.3);
  module.LFO(1).m_EnvelopeSettings.m_Envelope.m_Edited[MADSR::kRelease] = 0.7;
  module.LFO(1).m_EnvelopeSettings.m_ActionOn = 1;
  module.LFO(2).m_Random.m_Speed.m_Value.m_Storage.SetQuietly(2);
  module.LFO(3).m_Pitch.m_Shift.m_Semitones.m_Value.m_Storage.SetQuietly(5);
  // Set up as a loaded instance is: the detectors take their settings, the targets their
  // values.
  module.Setup();
  MXmlItem first = SaveState(module);
  // Without this check, two states that both lack the LFOs could compare equal and the test would
  // pass without testing them.
  ASSERT_NE(first.GetExistingSubItem(Key("LFOs")), nullptr);
  // The new instance has the same number of LFOs but none of the changes above, so what the second
  // save holds of them can only have come through the load.
  Module fresh(1, 4);
  MXmlStore load(0, &first);
  fresh.PerformStoreAndUpdate(load, 1, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fresh.LFO(i).m_Mode, modes[i]);
  EXPECT_EQ(fresh.LFO(3).m_Pitch.m_Shift.m_Semitones.m_Value.m_Storage.GetRaw(), 5);
  MXmlItem second = SaveState(fresh);
  // The dump comes first because its differences can be read; the encoded form then compares the
  // items as they are serialised.
  EXPECT_EQ(Dump(first), Dump(second));
  EXPECT_EQ(Text(first.SaveBASE64()), Text(second.SaveBASE64()));
}

}  // namespace
