// The plug-in's state: the host chunk and its forms, the store road around a load, the
// engine's keys, the instance-wide and advanced settings and the load log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MArp.h"
#include "modulation/MController.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "modulation/MParamLock.h"
#include "params/MParameterBool.h"
#include "params/MParameterEnum.h"
#include "params/MParameterGain.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "support/AlertRecorder.h"

namespace {

// The string is built from pointer and m_Size, so it does not depend on a terminating zero after
// the UTF-8 bytes.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The opposite of Text. m_Size is set by hand to the number of bytes copied, so SetUTF8 gets
// exactly the text, and an empty text gives an empty buffer.
MStringT<60> M(const std::string& text) {
  MBuffer bytes;
  bytes.Allocate(static_cast<long long>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) bytes.m_Data[i] = static_cast<unsigned char>(text[i]);
  bytes.m_Size = static_cast<long long>(text.size());
  MStringT<60> out;
  out.SetUTF8(bytes);
  return out;
}

// A reference to the recorder's shared list, not a copy. Tests that count alerts create an
// AlertRecorder first; the loops create a new one in each pass and expect the count to start from
// zero again.
std::vector<std::string>& g_Alerts = AlertRecorder::Alerts();

// A gain parameter whose Store fails on loading while m_Fail is set.
class FailingGain : public MParameterGain {
 public:
  // Throws before the base class reads anything, so the parameter keeps the value it had. Saving
  // still works while m_Fail is set.
  void Store(MXmlStore& store, char force) override {
    if (m_Fail && !store.IsSaving()) throw MException("", "Broken value.");
    MParameterGain::Store(store, force);
  }
  bool m_Fail = false;
};

// A plug-in with three gains and hooks that let a test place messages, missing resources and
// nested loads at known points of a load. The vectors hold plain pointers: the test owns the
// sub-plug-ins and must keep them alive while the plug-in loads.
class StatePlugin : public MAudioPlugin {
 public:
  explicit StatePlugin(const char* name = "State Plugin", int maxChannels = 8)
      : MAudioPlugin(MPluginCreateParams{nullptr, name, ""}) {
    m_Features.m_MaxChannels = maxChannels;
    // The order of these three calls matters: the failure test expects First to be loaded before
    // Failing throws, and Last not to be reached.
    first.SetD(this, "First", "First", "");
    failing.SetD(this, "Failing", "Failing", "");
    last.SetD(this, "Last", "Last", "");
  }
  // The engine's own part runs first, on saving as on loading. The rest is for loads: m_Messages
  // come before the sub-plug-ins and m_MessagesAfter follow them, which gives the log test an
  // order it can check.
  void Store(MXmlStore& store) override {
    MAudioPlugin::Store(store);
    if (store.IsSaving()) return;
    for (const char* message : m_Messages) AddLoadErrorMessage(message, "Title");
    // The name goes to the root's list, so a nested sub-plug-in and its host collect into the same
    // place.
    for (const char* resource : m_Missing) GetRootPlugin()->m_MissingResources.Add(MStringT<60>(resource));
    for (StatePlugin* sub : m_Subs) {
      // Saving has returned above, so a tree saved from this class has no "Sub" item. On loading,
      // GetSubItem adds an empty one, and the sub-plug-in loads from that.
      MXmlStore child(store, store.m_Item->GetSubItem("Sub"));
      sub->StoreAndUpdateSubPlugin(child);
    }
    for (const char* message : m_MessagesAfter) AddLoadErrorMessage(message, "Later");
  }
  // Counts the calls and passes them on, so tests can tell one update for a whole tree from one
  // per plug-in.
  void LoadUpdate() override {
    ++m_LoadUpdates;
    MAudioPlugin::LoadUpdate();
  }
  MParameterGain first;
  FailingGain failing;
  MParameterGain last;
  std::vector<const char*> m_Messages, m_MessagesAfter, m_Missing;
  std::vector<StatePlugin*> m_Subs;
  int m_LoadUpdates = 0;
};

class Host : public MAudioPluginInterface {
 public:
  // The default argument is evaluated at each call, so each Host made without an argument gets a
  // plug-in of its own.
  explicit Host(StatePlugin* plugin = new StatePlugin()) { SetPlugin(*plugin, "VST3"); }
  // Runs queued events here because a derived destructor runs before the base one: the interface
  // is still whole while the events execute.
  ~Host() override { MEventProcessor::Global.ExecuteEvents(); }
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
  // The cast holds because the constructor accepts nothing but a StatePlugin.
  StatePlugin& Plugin() { return *static_cast<StatePlugin*>(GetPlugin()); }

  // Copies the bytes out, since the stream and its memory end with this call.
  std::vector<unsigned char> Save() {
    MMemoryStream stream;
    SaveSettings(stream);
    return std::vector<unsigned char>(stream.m_Data, stream.m_Data + stream.m_Size);
  }
  // Takes the bytes by value because the buffer is attached to them rather than filled: the copy
  // stays valid and separate from the caller's vector until LoadSettings returns. An empty vector
  // is passed on with size 0.
  bool Load(std::vector<unsigned char> bytes) {
    MBuffer buffer;
    buffer.Attach(bytes.data(), static_cast<long long>(bytes.size()));
    return LoadSettings(buffer);
  }
};

std::vector<unsigned char> Bytes(MMemoryStream& stream) {
  return std::vector<unsigned char>(stream.m_Data, stream.m_Data + stream.m_Size);
}

std::vector<unsigned char> Bytes(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// The tree a plug-in writes.
MXmlItem SaveTree(MAudioPlugin& plugin, uint8_t marks = 0) {
  MXmlStoreSave store("settings");
  // The marks must be on the root before the store runs, because the plug-in chooses what to write
  // by them.
  store.GetRoot().m_Marks = marks;
  plugin.PerformStoreAndUpdate(store, 1, 1);
  // Returns a copy, as the root belongs to the local store.
  return MXmlItem(store.GetRoot());
}

// The store works on the caller's tree itself, not on a copy. The load therefore sees the marks
// set on that tree, and it may add empty items to it.
void LoadTree(MAudioPlugin& plugin, MXmlItem& tree) {
  MXmlStore store(0, &tree);
  plugin.PerformStoreAndUpdate(store, 1, 1);
}

}  // namespace

// ---- Chunk -------------------------------------------------------------------------------------

TEST(StateChunk, SettingsNameKeepsTheAsciiLettersAndDigits) {
  // Letters outside ASCII are dropped, not converted: the two UTF-8 bytes of the accented capital
  // vanish and "clat" remains. That literal is split in two because a hex escape takes in as many
  // hex digits as follow, and "c" is one. Names with nothing to keep still yield "settings".
  const struct {
    std::string name, expected;
  } cases[] = {{"Tape Echo 2", "TapeEcho2settings"},
               {"\xC3\x89" "clat", "clatsettings"},
               {" -.,!?\t()", "settings"},
               {"", "settings"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Text(MAudioPluginInterface::GetSettingsXMLName(M(c.name))), c.expected) << c.name;
  }
  // The member function must give the same result from the plug-in's own name.
  Host host(new StatePlugin("Tape Echo 2"));
  EXPECT_EQ(Text(host.GetSettingsXMLName()), "TapeEcho2settings");
}

TEST(StateChunk, SavedChunkIsCompressedBinaryXmlThatLoadsBack) {
  Host host;
  host.Plugin().first.m_Value.m_Storage.SetQuietly(5.5);
  std::vector<unsigned char> chunk = host.Save();

  MMemoryStream stream;
  stream.Write(chunk.data(), static_cast<long long>(chunk.size()));
  // Writing left the position at the end, so the stream is rewound before it is read.
  stream.Seek(0, MStream::kSeekFromBeginning);
  MZLibStream zlib;
  // The chunk is inflated by hand here to look at its first bytes; the four-byte mark appears
  // inside the compressed data.
  zlib.Reset(&stream, 0, 100);
  unsigned char magic[4] = {};
  ASSERT_EQ(zlib.Read(magic, 4), 4);
  EXPECT_EQ(std::vector<unsigned char>(magic, magic + 4), (std::vector<unsigned char>{0, 'M', 'B', 'X'}));

  MXmlItem tree;
  // The inflating stream has already consumed bytes from this one, so it is rewound again for
  // Load, which finds the compression by itself.
  stream.Seek(0, MStream::kSeekFromBeginning);
  tree.Load(stream);
  EXPECT_EQ(Text(tree.m_Name), "StatePluginsettings");

  // The load ends with the after-load updates: set-up with its GUI notifications run at
  // once, a forced latency report, the registry's last values at the loaded ones.
  host.SetSampleRate(48000);
  // Set-up and its queued events are finished before the request is cleared, so the value 2 seen
  // further down can come only from the load.
  host.Setup(0);
  MEventProcessor::Global.ExecuteEvents();
  host.m_LatencyRequest = 0;
  StatePlugin& plugin = host.Plugin();
  // Moves the value away from 5.5, so that finding 5.5 again proves it was read from the chunk.
  plugin.first.m_Value.m_Storage.SetQuietly(0);
  EXPECT_TRUE(host.Load(chunk));
  EXPECT_DOUBLE_EQ(plugin.first.GetEdited(), 5.5);
  EXPECT_EQ(host.m_LatencyRequest, 2);
  EXPECT_EQ(plugin.m_OnSetupGUI.GetPendingCount(), 0);
  const int index = plugin.GetParameterIndex(plugin.first);
  ASSERT_GE(index, 0);
  EXPECT_DOUBLE_EQ(plugin.GetAutomaton(index)->m_LastValue, plugin.first.GetParameterEdited());
}

// The failure is handled inside SaveSettings: the call returns normally, one alert is shown, and
// the plug-in is no longer marked as storing.
TEST(StateChunk, AFailedSaveIsShown) {
  Host host;
  AlertRecorder alerts;
  unsigned char room[4] = {};
  MMemoryStream tooSmall;
  tooSmall.Attach(room, sizeof(room));  // attached memory never grows
  host.SaveSettings(tooSmall);
  ASSERT_EQ(g_Alerts.size(), 1u);
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
  // reason that follows the blank line is left open.
  EXPECT_EQ(g_Alerts[0].rfind("Error saving plugin settings for State Plugin.\n\n", 0), 0u) << g_Alerts[0];
  EXPECT_FALSE(host.Plugin().IsStoring());
}

// Six forms are tried: binary and XML, each plain and compressed, then the BASE64 text, then what
// a host saves with the binary form switched off.
TEST(StateChunk, EveryAcceptedFormLoadsWhateverTheRootName) {
  Host source(new StatePlugin("Another Plugin"));
  source.Plugin().first.m_Value.m_Storage.SetQuietly(-3);
  MXmlItem tree = SaveTree(source.Plugin());
  // The name matches no plug-in here, so a load that compared root names would fail.
  tree.m_Name = "SomethingElsesettings";

  std::vector<std::vector<unsigned char>> forms;
  for (char compressed : {0, 1}) {
    MMemoryStream mbx;
    tree.SaveMBX(mbx, compressed);
    forms.push_back(Bytes(mbx));
    MMemoryStream xml;
    tree.SaveXML(xml, compressed, 0);
    forms.push_back(Bytes(xml));
  }
  forms.push_back(Bytes(Text(tree.SaveBASE64())));
  // This switch is static and shared by the whole test program. It must be turned back right after
  // the save, or later saves would also leave the binary form.
  MXmlItem::DisableMBX = true;
  forms.push_back(source.Save());
  MXmlItem::DisableMBX = false;

  for (size_t i = 0; i < forms.size(); ++i) {
    // A fresh host for each form, so -3 cannot be left over from the pass before.
    Host host;
    AlertRecorder alerts;
    EXPECT_TRUE(host.Load(forms[i])) << "form " << i;
    EXPECT_DOUBLE_EQ(host.Plugin().first.GetEdited(), -3) << "form " << i;
    EXPECT_TRUE(g_Alerts.empty());
  }
}

TEST(StateChunk, UnreadableBytesAreReportedAndChangeNothing) {
  // Some inputs are plainly foreign or empty. Others begin like an accepted form, such as the 0 M
  // B X mark, and break off or go wrong after it, so recognising the start is not enough.
  std::vector<std::vector<unsigned char>> garbage = {
      Bytes("this is no chunk"), Bytes("$!!!!"), Bytes("$"), Bytes("<open"), {}, {0, 'M', 'B', 'X', 'X', 3},
      {0x78, 0x9c, 0x01, 0x02}, Bytes("$" + std::string("AAAA"))};
  for (size_t i = 0; i < garbage.size(); ++i) {
    Host host;
    host.Plugin().first.m_Value.m_Storage.SetQuietly(2);
    host.Plugin().m_Surround.m_Volume[3] = 0.5;
    // Comparing complete saved chunks covers all that a save writes, not just the two values
    // changed above.
    const std::vector<unsigned char> before = host.Save();
    const int guard = host.Plugin().m_AutomationOutputGuard.load();
    AlertRecorder alerts;
    EXPECT_FALSE(host.Load(garbage[i])) << "input " << i;
    ASSERT_EQ(g_Alerts.size(), 1u) << "input " << i;
    EXPECT_EQ(g_Alerts[0].rfind("Error loading plugin settings for State Plugin.\n\n", 0), 0u) << g_Alerts[0];
    // The text must be longer than the heading, so a reason has to follow it.
    EXPECT_GT(g_Alerts[0].size(), std::string("Error loading plugin settings for State Plugin.\n\n").size());
    EXPECT_EQ(host.Save(), before) << "input " << i;
    EXPECT_EQ(host.Plugin().m_AutomationOutputGuard.load(), guard);
    // The nesting depth has to return to zero on the failing path too, or the next load would
    // count as a nested one.
    EXPECT_EQ(host.Plugin().m_LoadDepth, 0);
  }
}

// Unlike unreadable bytes, an exception from a parameter does not make the load fail as a whole:
// Load returns true, what was read before it stays, and the message goes to the log without the
// "Error loading" heading.
TEST(StateChunk, AFailureInsideStoreKeepsWhatLoadedAndGoesToTheLoadLog) {
  Host host;
  StatePlugin& plugin = host.Plugin();
  plugin.first.m_Value.m_Storage.SetQuietly(4);
  plugin.failing.m_Value.m_Storage.SetQuietly(6);
  plugin.last.m_Value.m_Storage.SetQuietly(8);
  const std::vector<unsigned char> chunk = host.Save();
  plugin.first.m_Value.m_Storage.SetQuietly(0);
  plugin.failing.m_Value.m_Storage.SetQuietly(0);
  plugin.last.m_Value.m_Storage.SetQuietly(0);
  // A value other than zero shows that the load puts back the guard it found, rather than setting
  // it to 0.
  plugin.m_AutomationOutputGuard.store(2);
  plugin.failing.m_Fail = true;

  AlertRecorder alerts;
  EXPECT_TRUE(host.Load(chunk));
  EXPECT_DOUBLE_EQ(plugin.first.GetEdited(), 4);   // loaded before the failure
  EXPECT_DOUBLE_EQ(plugin.last.GetEdited(), 0);    // the rest of the store did not run
  EXPECT_EQ(Text(plugin.GetLoadErrorText()), "Broken value.");
  EXPECT_EQ(g_Alerts, std::vector<std::string>{"Broken value."});
  EXPECT_EQ(plugin.m_AutomationOutputGuard.load(), 2);
  EXPECT_FALSE(plugin.IsStoring());

  // The next clean load of the root starts a new log.
  plugin.failing.m_Fail = false;
  // The same recorder lives on, so the first load's alert is removed by hand before the second
  // load is checked.
  g_Alerts.clear();
  EXPECT_TRUE(host.Load(chunk));
  EXPECT_TRUE(plugin.GetLoadErrorText().IsEmpty());
  EXPECT_TRUE(g_Alerts.empty());
}

// ---- Engine keys -------------------------------------------------------------------------------

TEST(EngineStore, VersionIsWrittenExceptByABandInstance) {
  // Features are set before InitializePlugin wherever a test changes them, because initialising
  // builds the engine's parts from them.
  StatePlugin plugin;
  plugin.InitializePlugin();
  MXmlItem tree = SaveTree(plugin);
  ASSERT_TRUE(tree.HasAttribute("Version"));
  // GetAttribute takes no name: it gives the attribute that the last successful HasAttribute
  // found. The two calls must stay together, with no other lookup on the same item in between.
  EXPECT_EQ(tree.GetAttribute().GetInt32(), 66048);
  EXPECT_TRUE(tree.HasAttribute("#"));

  // A number unlike the one just written, so the loaded version must come from the tree and not
  // from the running code.
  tree.SetAttribute("Version", MVariant(int32_t(4242)));
  LoadTree(plugin, tree);
  EXPECT_EQ(plugin.m_SharedProcessing->m_LoadedVersion, 4242);
  // A tree without the key sets the version to 0 and does not keep the 4242 of the load before.
  tree.DeleteAttribute("Version");
  LoadTree(plugin, tree);
  EXPECT_EQ(plugin.m_SharedProcessing->m_LoadedVersion, 0);

  StatePlugin band;
  band.m_Features.m_BandInstance = true;
  band.InitializePlugin();
  band.first.m_Value.m_Storage.SetQuietly(1.5);
  MXmlItem bandTree = SaveTree(band);
  EXPECT_FALSE(bandTree.HasAttribute("Version"));
  // A band instance leaves out the modulation sections as well as the version, while its own
  // parameters are still written.
  for (const char* section : {"MP", "MultiParameters", "LFOs", "Arp", "ParamLock"}) {
    EXPECT_EQ(bandTree.GetExistingSubItem(section), nullptr) << section;
  }
  EXPECT_TRUE(bandTree.HasAttribute("#First"));
}

TEST(EngineStore, EngineParametersAreNeverAmongTheParameterKeys) {
  StatePlugin plugin;
  plugin.InitializePlugin();
  // Switched on so that it has something to write. It then appears under its own key "Bypass",
  // without the "#" of the parameter keys.
  plugin.m_Bypass->m_Storage.Set(1);
  MXmlItem tree = SaveTree(plugin);
  // Walks the linked list of attributes, so a stray engine key is found under whatever name it was
  // written. The oversampling settings travel under "Upsampling" instead.
  for (MAttribute* a = tree.GetFirstAttribute(); a; a = a->m_Next) {
    const std::string name = Text(MStringT<60>(a->m_Name.GetString()));
    EXPECT_EQ(name.find('~'), std::string::npos) << name;
    EXPECT_EQ(name.find("Oversampling"), std::string::npos) << name;
  }
  EXPECT_TRUE(tree.HasAttribute("Bypass"));
}

TEST(EngineStore, LoadsRunTheUpdatesOnceForTheWholeTree) {
  StatePlugin root("Root");
  StatePlugin sub("Sub");
  root.PrepareSubPlugin(sub, 0);
  root.InitializePlugin();
  // From here on, loading the root also loads the sub-plug-in from within the root's Store, so the
  // two loads are nested.
  root.m_Subs = {&sub};
  MXmlItem tree = SaveTree(root);
  LoadTree(root, tree);
  EXPECT_EQ(root.m_LoadUpdates, 1);
  EXPECT_EQ(sub.m_LoadUpdates, 0);  // its host's load covers it

  StatePlugin fresh;  // not initialised
  LoadTree(fresh, tree);
  // The load itself still runs; just the updates are left out, as there is nothing set up to
  // update.
  EXPECT_EQ(fresh.m_LoadUpdates, 0);
}

TEST(EngineStore, ModulationSectionsWriteOnlyWhatIsInUse) {
  StatePlugin plugin;
  plugin.m_Features.m_LFOCount = 3;
  plugin.InitializePlugin();
  ASSERT_EQ(plugin.m_MultiParameters.GetCount(), 4);
  ASSERT_EQ(plugin.m_LFOs.GetCount(), 3);
  MXmlItem idle = SaveTree(plugin);
  EXPECT_EQ(idle.GetExistingSubItem("MultiParameters"), nullptr);
  EXPECT_EQ(idle.GetExistingSubItem("LFOs"), nullptr);

  // A name alone is enough to make a multiparameter count as in use, so it gets an item and the
  // other three do not.
  plugin.m_MultiParameters[1]->m_Name = "Macro";
  // Being enabled is the default and is not written. Disabling makes the "LFOs" item appear,
  // holding nothing but "Enabled" = 0, though no LFO is in use.
  plugin.m_LFOsEnabled = 0;
  MXmlItem tree = SaveTree(plugin);
  MXmlItem* multis = tree.GetExistingSubItem("MultiParameters");
  ASSERT_NE(multis, nullptr);
  EXPECT_EQ(multis->GetSubItemCount(), 1);
  EXPECT_NE(multis->GetExistingSubItem("MultiParameter1"), nullptr);
  MXmlItem* lfos = tree.GetExistingSubItem("LFOs");
  ASSERT_NE(lfos, nullptr);
  EXPECT_EQ(lfos->GetSubItemCount(), 0);
  ASSERT_EQ(lfos->GetAttributeCount(), 1);
  ASSERT_TRUE(lfos->HasAttribute("Enabled"));
  EXPECT_EQ(lfos->GetAttribute().GetInt32(), 0);

  // An LFO with an enabled target gets its item, the target included.
  auto* target = new MAudioPlugin::MLFOParameter(&plugin);
  target->m_ParameterName = "First";
  plugin.m_LFOs[2]->AddItem(target);
  plugin.m_LFOsEnabled = 1;
  // The assignment replaces the tree's content, so the pointers multis and lfos from above are not
  // used again and the items are looked up anew.
  tree = SaveTree(plugin);
  ASSERT_NE(tree.GetExistingSubItem("LFOs"), nullptr);
  EXPECT_NE(tree.GetExistingSubItem("LFOs")->GetExistingSubItem("LFO2"), nullptr);
  EXPECT_FALSE(tree.GetExistingSubItem("LFOs")->HasAttribute("Enabled"));

  // Loading replaces: sources without an item become undefined, targets come back.
  plugin.m_MultiParameters[0]->m_Name = "Stale";
  // The live state is made the opposite of the saved one: a name where the tree has none, none
  // where it has "Macro", no target, and LFOs off. Each check below can then pass only through the
  // load.
  plugin.m_MultiParameters[1]->m_Name = MStringT<60>();
  plugin.m_LFOs[2]->ClearParameters();
  plugin.m_LFOsEnabled = 0;
  LoadTree(plugin, tree);
  EXPECT_FALSE(plugin.m_MultiParameters[0]->IsDefined());
  EXPECT_EQ(Text(plugin.m_MultiParameters[1]->m_Name), "Macro");
  EXPECT_FALSE(plugin.m_MultiParameters[3]->IsDefined());
  ASSERT_EQ(plugin.m_LFOs[2]->GetCount(), 1);
  EXPECT_EQ(Text(plugin.m_LFOs[2]->GetItem(0).m_ParameterName), "First");
  // The tree has no "Enabled" key, and a missing key reads as 1, which replaces the 0 set above.
  EXPECT_EQ(plugin.m_LFOsEnabled, 1);
}

TEST(EngineStore, TheArpeggiatorTravelsInItsOwnItem) {
  StatePlugin plugin;
  MAudioPlugin::MArp arp(plugin);
  // The arpeggiator is attached before initialising, so that it takes part when the plug-in is set
  // up.
  plugin.m_Arp = &arp;
  plugin.InitializePlugin();
  arp.m_Enabled.m_Storage.Set(1);
  MXmlItem tree = SaveTree(plugin);
  ASSERT_NE(tree.GetExistingSubItem("Arp"), nullptr);
  arp.m_Enabled.m_Storage.Set(0);
  LoadTree(plugin, tree);
  EXPECT_TRUE(arp.m_Enabled.IsOn());
  // arp is declared after plugin and is therefore destroyed before it. The pointer is cleared and
  // the plug-in taken down while arp still exists, so the plug-in's destructor does not meet a
  // dead object.
  plugin.m_Arp = nullptr;
  plugin.DestroyPlugin();
}

TEST(EngineStore, StorePrepareClearsTargetsAndAssignments) {
  StatePlugin plugin;
  plugin.m_Features.m_LFOCount = 1;
  plugin.InitializePlugin();
  ASSERT_GT(plugin.m_Controllers.GetCount(), 0);
  ASSERT_GT(plugin.m_NoteControllers.GetCount(), 0);
  // Gives one source of each of the four kinds something to lose. It is called again further down
  // because the first loading pass clears most of it.
  auto arm = [&] {
    plugin.m_MultiParameters[0]->AddItem(new MAudioPlugin::MMultiParameterItem(&plugin));
    plugin.m_LFOs[0]->AddItem(new MAudioPlugin::MLFOParameter(&plugin));
    plugin.m_Controllers[0]->m_ParameterName = "First";
    plugin.m_NoteControllers[0]->m_ParameterName = "First";
  };
  arm();
  MXmlStoreSave saving("settings");
  plugin.StorePrepare(saving);
  EXPECT_EQ(plugin.m_MultiParameters[0]->GetCount(), 1);  // writing changes nothing

  MXmlItem preset("settings");
  preset.m_Marks = MXmlItem::kMarkPreset;
  // This option protects the controllers against presets alone; the note controllers are cleared
  // in the same pass despite it.
  plugin.m_ControllersDoNotLoadFromPresets = 1;
  MXmlStore loading(0, &preset);
  plugin.StorePrepare(loading);
  EXPECT_EQ(plugin.m_MultiParameters[0]->GetCount(), 0);
  EXPECT_EQ(plugin.m_LFOs[0]->GetCount(), 0);
  EXPECT_TRUE(plugin.m_Controllers[0]->IsDefined());  // kept from presets
  EXPECT_FALSE(plugin.m_NoteControllers[0]->IsDefined());

  arm();
  // The store refers to preset itself, so changing the mark here turns the same store into a full
  // load. The option is still on, yet the controllers are cleared now.
  preset.m_Marks = 0;
  plugin.StorePrepare(loading);
  EXPECT_FALSE(plugin.m_Controllers[0]->IsDefined());
}

TEST(EngineStore, TheParameterLockKeepsItsValuesAndPresetsKeepTheLock) {
  StatePlugin plugin;
  plugin.InitializePlugin();
  ASSERT_NE(plugin.m_ParamLock, nullptr);
  plugin.first.m_Value.m_Storage.SetQuietly(2);
  plugin.last.m_Value.m_Storage.SetQuietly(2);
  plugin.m_ParamLock->m_Enabled = true;
  auto* locked = new MAudioPlugin::MParamLockParameter(&plugin);
  locked->m_ParameterName = "First";
  // Comes after the name is set, since the name is what ties the lock entry to the parameter.
  locked->UpdateParameterAssociation();
  plugin.m_ParamLock->AddItem(locked);
  MXmlItem chunk = SaveTree(plugin);
  ASSERT_NE(chunk.GetExistingSubItem("ParamLock"), nullptr);

  // A preset keeps the locked parameter and the lock itself.
  plugin.first.m_Value.m_Storage.SetQuietly(7);
  // Both gains were saved as 2 and now stand at 7. After the preset, the locked First must still
  // be 7 and the free Last must be 2 again.
  plugin.last.m_Value.m_Storage.SetQuietly(7);
  MXmlItem preset(chunk);
  preset.m_Marks = MXmlItem::kMarkPreset;
  // Without its section the preset says nothing about the lock, so the one entry counted
  // afterwards is the plug-in's own.
  preset.DeleteSubItems("ParamLock");
  LoadTree(plugin, preset);
  EXPECT_DOUBLE_EQ(plugin.first.GetEdited(), 7);
  EXPECT_DOUBLE_EQ(plugin.last.GetEdited(), 2);
  EXPECT_EQ(plugin.m_ParamLock->GetCount(), 1);

  // A host chunk is the whole state: it replaces the lock and its values.
  plugin.m_ParamLock->SetUndefined();
  LoadTree(plugin, chunk);
  EXPECT_EQ(plugin.m_ParamLock->GetCount(), 1);
  EXPECT_TRUE(plugin.m_ParamLock->m_Enabled);
  // First follows the chunk to 2 although the chunk also brings back the lock on it: the lock does
  // not hold values against the load that restores it.
  EXPECT_DOUBLE_EQ(plugin.first.GetEdited(), 2);
}

// With this feature the state is one block of multiparameter values under "MP", and the ordinary
// parameters are neither written nor expected. The four multiparameters are set up differently, so
// each shows its own rule for restoring.
TEST(EngineStore, MultiParameterValuesOnly) {
  StatePlugin plugin;
  plugin.m_Features.m_StoreMultiParameterValuesOnly = true;
  plugin.InitializePlugin();
  auto& multis = plugin.m_MultiParameters;
  ASSERT_EQ(multis.GetCount(), 4);
  // Index 0 stays plain. Index 1, a trigger with the randomizer on, is not restored by either kind
  // of load. Index 2 is skipped by presets alone. Index 3 has a lower limit of 0.25.
  multis[1]->m_Mode = MMultiParameterMode::Trigger;
  multis[1]->m_Randomizer = true;
  multis[2]->m_StorableInPresets = false;
  multis[3]->m_Minimum = 0.25;
  const double stored[4] = {0.8, 0.9, 0.7, 0.6};
  // Only the processing value is set here, and these are the numbers that the loads below bring
  // back.
  for (int i = 0; i < 4; ++i) multis[i]->m_Parameter.SetProcessing(stored[i]);
  plugin.first.m_Value.m_Storage.SetQuietly(3);
  MXmlItem chunk = SaveTree(plugin);
  ASSERT_NE(chunk.GetExistingSubItem("MP"), nullptr);
  EXPECT_FALSE(chunk.HasAttribute("#First"));
  EXPECT_TRUE(chunk.HasAttribute("#"));

  // 0.3 equals none of the stored values, so a multiparameter that still reads 0.3 was left alone.
  // Both the edited and the processing value are reset, because the load has to set both.
  auto reset = [&] {
    for (int i = 0; i < 4; ++i) {
      multis[i]->m_Parameter.m_Value.m_Storage.SetQuietly(0.3);
      multis[i]->m_Parameter.SetProcessing(0.3);
    }
  };
  // Index 2 is what tells the two rows apart: 0.3 after a preset, 0.7 after a host chunk. Index 1
  // keeps 0.3 in both.
  const struct {
    uint8_t marks;
    double expected[4];
  } cases[] = {{MXmlItem::kMarkPreset, {0.8, 0.3, 0.3, 0.6}}, {0, {0.8, 0.3, 0.7, 0.6}}};
  for (const auto& c : cases) {
    reset();
    MXmlItem tree(chunk);
    tree.m_Marks = c.marks;
    LoadTree(plugin, tree);
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(multis[i]->m_Parameter.GetEdited(), c.expected[i]) << i << " marks " << int(c.marks);
      EXPECT_DOUBLE_EQ(multis[i]->m_Parameter.GetProcessing(), c.expected[i]) << i;
    }
  }

  // A short block loads zeros, held to each range; a tree without "MP" is a full state.
  reset();
  // Two values for four multiparameters. Index 0 takes 0.5, index 2 has no value and becomes 0,
  // and index 3 also gets 0 but is raised to its minimum of 0.25.
  const double two[2] = {0.5, 0.4};
  MXmlItem shortBlock("settings");
  shortBlock.GetSubItem("MP")->SetValue(two, sizeof(two), 1);
  LoadTree(plugin, shortBlock);
  EXPECT_DOUBLE_EQ(multis[0]->m_Parameter.GetEdited(), 0.5);
  EXPECT_DOUBLE_EQ(multis[2]->m_Parameter.GetEdited(), 0.0);
  EXPECT_DOUBLE_EQ(multis[3]->m_Parameter.GetEdited(), 0.25);
  plugin.first.m_Value.m_Storage.SetQuietly(0);
  // No "MP" item here, so "#First" is read as in a normal state even though the feature is still
  // on.
  MXmlItem full("settings");
  full.SetAttribute("#", MVariant(int8_t(1)));
  full.SetAttribute("#First", MVariant(5.0));
  LoadTree(plugin, full);
  EXPECT_DOUBLE_EQ(plugin.first.GetEdited(), 5.0);
}

// ---- Instance-wide settings ---------------------------------------------------------------------

TEST(InstanceSettings, UpsamplingSelectsTheSmallestFactorAtLeastTheValue) {
  // A value between two factors goes up to the next: 9 and 12 give 16x, and 513 gives 1024x. Above
  // 1024 nothing is large enough, so 1025 and 2000 fall back to 1x, as 0 does.
  const struct {
    int stored;
    const char* factor;
  } cases[] = {{12, "16x"}, {0, "1x"}, {2000, "1x"}, {1, "1x"}, {2, "2x"}, {8, "8x"},
               {9, "16x"}, {17, "32x"}, {513, "1024x"}, {1024, "1024x"}, {1025, "1x"}};
  for (const auto& c : cases) {
    // A new plug-in for each case, so a factor cannot be carried over from the case before.
    StatePlugin plugin;
    plugin.InitializePlugin();
    MXmlItem tree("settings");
    tree.SetAttribute("Upsampling", MVariant(int32_t(c.stored)));
    tree.SetAttribute("UpsamplingOffline", MVariant(int32_t(c.stored)));
    LoadTree(plugin, tree);
    EXPECT_EQ(Text(plugin.m_OversamplingNormal->GetParameterValueText()), c.factor) << c.stored;
    EXPECT_EQ(Text(plugin.m_OversamplingOffline->GetParameterValueText()), c.factor) << c.stored;
  }
  StatePlugin plugin;
  plugin.InitializePlugin();
  EXPECT_FALSE(SaveTree(plugin).HasAttribute("Upsampling"));
  plugin.m_OversamplingNormal->m_Value.m_Storage.Set(8);
  MXmlItem tree = SaveTree(plugin);
  ASSERT_TRUE(tree.HasAttribute("Upsampling"));
  // The key holds the factor, not the parameter's internal value: 8 was set, 16 is written.
  EXPECT_EQ(tree.GetAttribute().GetInt32(), 16);
}

TEST(InstanceSettings, DefaultsWriteNothingAndMissingKeysReadAsDefaults) {
  StatePlugin plugin;
  plugin.InitializePlugin();
  // 256 is this setting's default, so the key must be absent from the tree although the field was
  // set explicitly.
  plugin.m_SharedProcessing->m_MaxLFOBlockSize = 256;
  MXmlItem tree = SaveTree(plugin);
  for (const char* key : {"ChannelMode", "Bypass", "SmartBypass", "MaxLFOBlockSizeOffline", "MaxLFOBlockSize",
                          "RandomizerCompensation", "AGC", "Limiter", "EnableLatencyReporting", "SleepOnSilence",
                          "HighResolutionAutomation", "HQUpsampling", "MC1", "MC4", "SampleAccurateEvents",
                          "SurroundChannelsEnable", "MIDIThru"}) {
    EXPECT_FALSE(tree.HasAttribute(MStringT<60>(key))) << key;
  }
  EXPECT_EQ(tree.GetExistingSubItem("SurroundVolume"), nullptr);

  // Changed values travel and come back; an empty tree brings back the defaults.
  plugin.m_Switches.m_Limiter = 1;
  plugin.m_Switches.m_SleepOnSilence = 0;
  // The controller keys count from 1, the array from 0: index 3 travels as "MC4".
  plugin.m_MainControllers[3] = 7;
  plugin.m_SharedProcessing->m_MaxLFOBlockSizeOffline = 64;
  MXmlItem changed = SaveTree(plugin);
  EXPECT_TRUE(changed.HasAttribute("MC4"));
  // Puts the old values back by hand, so the checks after the load can pass only if the tree was
  // read.
  plugin.m_Switches.m_Limiter = 0;
  plugin.m_Switches.m_SleepOnSilence = 1;
  plugin.m_MainControllers[3] = 135;
  plugin.m_SharedProcessing->m_MaxLFOBlockSizeOffline = 2048;
  LoadTree(plugin, changed);
  EXPECT_EQ(plugin.m_Switches.m_Limiter, 1);
  EXPECT_EQ(plugin.m_Switches.m_SleepOnSilence, 0);
  EXPECT_EQ(plugin.m_MainControllers[3], 7);
  EXPECT_EQ(plugin.m_SharedProcessing->m_MaxLFOBlockSizeOffline, 64);
  MXmlItem empty("settings");
  // A host chunk without a key resets the setting instead of leaving it: the limiter goes off,
  // sleeping comes on, and the controller returns to 135.
  LoadTree(plugin, empty);
  EXPECT_EQ(plugin.m_Switches.m_Limiter, 0);
  EXPECT_EQ(plugin.m_Switches.m_SleepOnSilence, 1);
  EXPECT_EQ(plugin.m_MainControllers[3], 135);
}

TEST(InstanceSettings, ChannelModeAndSurround) {
  // "EnableSurroundProcessing" decides over the mode's name when present: "Mono" with 1 ends as
  // surround, "Ambisonics" with 0 as left and right. Whether the surround keys are read depends on
  // the name alone, so they are read even where the mode then falls back, as with two channels.
  // Unknown, empty and missing names give left and right.
  const struct {
    int maxChannels;
    const char* mode;       // nullptr: no "ChannelMode"
    int enableSurround;     // -1: no "EnableSurroundProcessing"
    int expectedMode;
    bool surroundKeysRead;
  } cases[] = {
      {8, "Surround", -1, MChannelMode::kSurround, true},
      {2, "Surround", -1, MChannelMode::kLeftRight, true},
      {8, "Mono", 1, MChannelMode::kSurround, false},
      {8, "Ambisonics", 0, MChannelMode::kLeftRight, true},
      {8, "no such mode", -1, MChannelMode::kLeftRight, false},
      {8, "", -1, MChannelMode::kLeftRight, false},
      {8, nullptr, -1, MChannelMode::kLeftRight, false},
      {8, "mono + stereo", -1, MChannelMode::kMonoStereo, false},
  };
  for (const auto& c : cases) {
    StatePlugin plugin("Surround", c.maxChannels);
    plugin.InitializePlugin();
    // No case expects this mode, so one that failed to set the mode would be noticed.
    plugin.m_ChannelMode = MChannelMode::kStereo;
    MXmlItem tree("settings");
    if (c.mode) tree.SetAttribute("ChannelMode", MVariant(c.mode));
    if (c.enableSurround >= 0) tree.SetAttribute("EnableSurroundProcessing", MVariant(int32_t(c.enableSurround)));
    // Serves as a probe: the order ends as 3 if the surround keys were read and stays 0 if not.
    tree.SetAttribute("AmbisonicsOrder", MVariant(int32_t(3)));
    LoadTree(plugin, tree);
    EXPECT_EQ(plugin.m_ChannelMode, c.expectedMode) << (c.mode ? c.mode : "none");
    EXPECT_EQ(plugin.m_Surround.m_AmbisonicsOrder, c.surroundKeysRead ? 3 : 0) << (c.mode ? c.mode : "none");
  }

  // A sub-plug-in's default is "Surround": it writes "Left + Right" but not "Surround".
  StatePlugin root("Root");
  StatePlugin sub("Sub");
  root.PrepareSubPlugin(sub, 0);
  EXPECT_FALSE(SaveTree(sub).HasAttribute("ChannelMode"));
  sub.m_ChannelMode = MChannelMode::kLeftRight;
  MXmlItem subTree = SaveTree(sub);
  ASSERT_TRUE(subTree.HasAttribute("ChannelMode"));
  EXPECT_EQ(Text(subTree.GetAttribute().GetString()), "Left + Right");
}

TEST(InstanceSettings, SurroundChannelsAndVolumes) {
  StatePlugin plugin;
  plugin.InitializePlugin();
  plugin.m_ChannelMode = MChannelMode::kSurround;
  plugin.m_Surround.m_Volume[0] = 1.00000000005;  // closer to 1 than 1e-10
  EXPECT_EQ(SaveTree(plugin).GetExistingSubItem("SurroundVolume"), nullptr);
  plugin.m_Surround.m_Volume[2] = 0.99;
  plugin.m_Surround.m_ChannelEnabled[1] = 0;
  MXmlItem tree = SaveTree(plugin);
  ASSERT_TRUE(tree.HasAttribute("SurroundChannelsEnable"));
  // One digit per channel, channel 0 first, so the 0 in second place is channel 1.
  EXPECT_EQ(Text(tree.GetAttribute().GetString()), "10111111");
  MXmlItem* volumes = tree.GetExistingSubItem("SurroundVolume");
  ASSERT_NE(volumes, nullptr);
  EXPECT_EQ(volumes->GetAttributeCount(), 1);
  ASSERT_TRUE(volumes->HasAttribute("Channel2"));
  EXPECT_DOUBLE_EQ(volumes->GetAttribute().GetDouble(), 0.99);

  // A shorter text changes only the channels it covers.
  for (int i = 0; i < 8; ++i) plugin.m_Surround.m_ChannelEnabled[i] = i < 4 ? 0 : 1;
  MXmlItem shortText("settings");
  shortText.SetAttribute("ChannelMode", MVariant("Surround"));
  shortText.SetAttribute("SurroundChannelsEnable", MVariant("10"));
  // The channels start as 0 0 0 0 1 1 1 1. "10" sets channel 0 to 1 and channel 1 to 0, and the
  // other six keep their state. The volumes behave differently: with no "SurroundVolume" item,
  // channel 2 goes from 0.99 back to 1.
  LoadTree(plugin, shortText);
  const uint8_t expected[8] = {1, 0, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(plugin.m_Surround.m_ChannelEnabled[i], expected[i]) << i;
  EXPECT_DOUBLE_EQ(plugin.m_Surround.m_Volume[2], 1.0);
}

TEST(InstanceSettings, PresetsLeaveTheInstanceSettingsAlone) {
  StatePlugin plugin;
  plugin.InitializePlugin();
  plugin.m_Switches.m_Limiter = 1;
  plugin.first.m_Value.m_Storage.SetQuietly(3);
  MXmlItem preset = SaveTree(plugin, MXmlItem::kMarkPreset);
  EXPECT_FALSE(preset.HasAttribute("Limiter"));
  EXPECT_TRUE(preset.HasAttribute("#First"));
  // Built by hand, because a saved preset has no "Limiter" key. It shows that loading a preset
  // ignores the key even when it is there.
  MXmlItem chunk("settings");
  chunk.SetAttribute("Limiter", MVariant(int8_t(1)));
  chunk.m_Marks = MXmlItem::kMarkPreset;
  plugin.m_Switches.m_Limiter = 0;
  LoadTree(plugin, chunk);
  EXPECT_EQ(plugin.m_Switches.m_Limiter, 0);

  // A module of a composite plug-in carries them in presets, unless randomized.
  StatePlugin root("Root");
  StatePlugin sub("Sub");
  root.PrepareSubPlugin(sub, 0);
  sub.m_Switches.m_Limiter = 1;
  for (uint8_t marks : {uint8_t(MXmlItem::kMarkPreset), uint8_t(MXmlItem::kMarkPreset | MXmlItem::kMarkRandomize)}) {
    MXmlStoreSave store("settings");
    store.GetRoot().m_Marks = marks;
    // The child store is made here directly because StatePlugin's own Store visits its
    // sub-plug-ins on loading only.
    MXmlStore child(store, store.GetRoot().GetSubItem("Sub"));
    sub.StoreAndUpdateSubPlugin(child);
    // Storing the sub-plug-in must leave the root's marks as they were, since the rest of the tree
    // is written by them.
    EXPECT_EQ(store.GetRoot().m_Marks, marks);
    EXPECT_EQ(store.GetRoot().GetSubItem("Sub")->HasAttribute("Limiter"), marks == MXmlItem::kMarkPreset);
  }
}

TEST(InstanceSettings, AFailureEndsOnlyTheInstanceSettingsAndIsLogged) {
  AlertRecorder alerts;
  StatePlugin plugin;
  plugin.InitializePlugin();
  // On, though the default is off. A load that got as far as the limiter would find no key and
  // reset it to 0, so a remaining 1 shows that the reading stopped earlier.
  plugin.m_Switches.m_Limiter = 1;
  MXmlItem tree("settings");
  tree.SetAttribute("ChannelMode", MVariant("Surround"));
  tree.GetSubItem("SurroundVolume")->GetSubItem("Channel0");  // legacy form without "value"
  // Belongs to the advanced settings, which are read apart from the instance settings, so it still
  // arrives after the failure.
  tree.SetAttribute("MaxLFOBlockSize", MVariant(int32_t(100)));
  LoadTree(plugin, tree);
  EXPECT_EQ(plugin.m_ChannelMode, MChannelMode::kSurround);      // before the failure
  EXPECT_EQ(plugin.m_Switches.m_Limiter, 1);                      // after it: untouched
  EXPECT_EQ(plugin.m_SharedProcessing->m_MaxLFOBlockSize, 100);   // the rest of the store ran
  EXPECT_EQ(Text(plugin.GetLoadErrorText()), "Could not find required attribute (value).");
  EXPECT_EQ(g_Alerts.size(), 1u);
}

// ---- Advanced settings --------------------------------------------------------------------------

TEST(AdvancedSettings, PresetsWriteButDoNotLoadTheLFOBlockSize) {
  StatePlugin plugin;
  plugin.InitializePlugin();
  plugin.m_SharedProcessing->m_MaxLFOBlockSize = 128;
  for (uint8_t marks : {uint8_t(0), uint8_t(MXmlItem::kMarkPreset)}) {
    MXmlItem tree = SaveTree(plugin, marks);
    ASSERT_TRUE(tree.HasAttribute("MaxLFOBlockSize"));
    EXPECT_EQ(tree.GetAttribute().GetInt32(), 128);
  }
  MXmlItem tree("settings");
  tree.SetAttribute("MaxLFOBlockSize", MVariant(int32_t(64)));
  tree.m_Marks = MXmlItem::kMarkPreset;
  // Under the preset mark the 64 is ignored and 128 stays. The same tree without the mark sets it.
  LoadTree(plugin, tree);
  EXPECT_EQ(plugin.m_SharedProcessing->m_MaxLFOBlockSize, 128);
  tree.m_Marks = 0;
  LoadTree(plugin, tree);
  EXPECT_EQ(plugin.m_SharedProcessing->m_MaxLFOBlockSize, 64);
}

TEST(AdvancedSettings, PhaseSyncIsAlwaysWrittenAndMIDIThruOnlyByARootThatTakesMIDI) {
  StatePlugin plugin;
  plugin.m_Features.m_PhaseSyncOffered = true;
  plugin.InitializePlugin();
  // Both values have to appear in the tree, so this setting has no default that is left out.
  for (uint8_t sync : {uint8_t(0), uint8_t(1)}) {
    plugin.m_SharedProcessing->m_SynchronizePhase = sync;
    MXmlItem tree = SaveTree(plugin);
    ASSERT_TRUE(tree.HasAttribute("SynchronizePhase"));
    EXPECT_EQ(tree.GetAttribute().GetInt32(), sync);
    tree.DeleteAttribute("SynchronizePhase");
    // Set to the other value, so a reset to either default would fail in one of the two passes. A
    // missing key leaves this setting as it is, unlike the instance settings.
    plugin.m_SharedProcessing->m_SynchronizePhase = 1 - sync;
    LoadTree(plugin, tree);
    EXPECT_EQ(plugin.m_SharedProcessing->m_SynchronizePhase, 1 - sync);  // left alone
  }

  plugin.m_MIDIOption = true;
  EXPECT_FALSE(SaveTree(plugin).HasAttribute("MIDIThru"));  // has audio inputs, takes no MIDI
  plugin.m_ReceivesMIDI = true;
  // This tree is kept for the sub-plug-in below, which must ignore the key on loading just as it
  // leaves it out on saving.
  MXmlItem thru = SaveTree(plugin);
  EXPECT_TRUE(thru.HasAttribute("MIDIThru"));
  plugin.m_MIDIOption = false;
  LoadTree(plugin, thru);
  EXPECT_TRUE(plugin.m_MIDIOption);

  StatePlugin root("Root");
  StatePlugin sub("Sub");
  root.PrepareSubPlugin(sub, 0);
  sub.m_ReceivesMIDI = true;
  sub.m_MIDIOption = true;
  EXPECT_FALSE(SaveTree(sub).HasAttribute("MIDIThru"));
  sub.m_MIDIOption = false;
  LoadTree(sub, thru);
  EXPECT_FALSE(sub.m_MIDIOption);
}

// ---- Load log -----------------------------------------------------------------------------------

TEST(LoadLog, NestedLoadsCollectOneLogShownOnce) {
  AlertRecorder alerts;
  StatePlugin root("Root");
  StatePlugin sub("Sub");
  root.PrepareSubPlugin(sub, 0);
  root.InitializePlugin();
  root.m_Subs = {&sub};
  root.m_Messages = {"m1"};
  sub.m_Messages = {"m2"};
  root.m_MessagesAfter = {"m3"};
  sub.m_Missing = {"a"};
  root.m_Missing = {"b"};
  MXmlItem tree = SaveTree(root);
  EXPECT_TRUE(g_Alerts.empty());  // saving shows nothing
  LoadTree(root, tree);

  // The order follows StatePlugin::Store: the root's first message, then the sub-plug-in's, then
  // the root's later one. Depth above zero holds the alert back until the outermost load ends, so
  // the three appear as one text with the first title.
  EXPECT_EQ(Text(root.GetLoadErrorText()), "m1\n\nm2\n\nm3");
  EXPECT_EQ(Text(root.GetLoadErrorTitle()), "Title");
  ASSERT_EQ(g_Alerts.size(), 2u);
  EXPECT_EQ(g_Alerts[0], "m1\n\nm2\n\nm3");
  const std::string resources = g_Alerts[1];
  EXPECT_EQ(resources.rfind("Could not find following resources.", 0), 0u);
  // The root adds "b" before it loads the sub-plug-in, which then adds "a". A blank line parts the
  // list from the heading, and the names follow one per line.
  EXPECT_EQ(resources.substr(resources.size() - 5), "\n\nb\na");
  // The resource list is emptied once shown, while the message text is kept for later reading.
  EXPECT_EQ(root.m_MissingResources.GetCount(), 0);
  EXPECT_EQ(root.m_LoadDepth, 0);

  // Saving afterwards shows nothing again; the text stays until the root's next load.
  g_Alerts.clear();
  SaveTree(root);
  EXPECT_TRUE(g_Alerts.empty());
  EXPECT_EQ(Text(root.GetLoadErrorText()), "m1\n\nm2\n\nm3");

  // A sub-plug-in's own load does not empty the shared text.
  sub.m_Missing.clear();
  sub.m_Messages.clear();
  MXmlItem subTree = SaveTree(sub);
  // Here the sub-plug-in's load is the outermost one, yet it adds nothing and clears nothing:
  // emptying the text is left to a load of the root.
  LoadTree(sub, subTree);
  EXPECT_EQ(Text(root.GetLoadErrorText()), "m1\n\nm2\n\nm3");
}

TEST(LoadLog, AnEmptyFirstMessageLeavesTheNextOneFirst) {
  StatePlugin plugin;
  // An empty message adds neither text nor title, so "x" still counts as the first and brings the
  // title "second". "y" is joined after a blank line, and its title is dropped.
  plugin.AddLoadErrorMessage(MStringT<60>(), "first");
  plugin.AddLoadErrorMessage("x", "second");
  plugin.AddLoadErrorMessage("y", "third");
  EXPECT_EQ(Text(plugin.GetLoadErrorText()), "x\n\ny");
  EXPECT_EQ(Text(plugin.GetLoadErrorTitle()), "second");
}
