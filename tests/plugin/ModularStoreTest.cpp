// The modular host's stored configuration: what it writes, how it reads (messages, defaults,
// older forms, hostile numbers) and a byte-exact round trip through compressed binary XML.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ModularTestModules.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "platform/appkit/Alert.h"
#include "plugin/MHivemeshPlugin.h"

namespace {

using namespace modular_test;
using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;

// Each character is narrowed to one byte, so the result is right for the ASCII names and messages
// these tests compare with string literals.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// Shared by all tests here. Each StoreHost clears it while being built, so a check sees only the
// alerts raised since the latest host was made.
std::vector<std::string> Alerts;
// Stands in for the platform's alert while a StoreHost lives. It keeps only the text, shows
// nothing and answers 0 at once, so a load never waits for a user.
int RecordAlert(const char*, const char* text, int) {
  Alerts.push_back(text);
  return 0;
}

// A module that stores nothing of its own.
struct SilentModule : TestModule {
  // The flag leaves a saved bank of such a module without attributes or children, which lets the
  // tests check the slot's own keys alone.
  explicit SilentModule(const MPluginCreateParams& params) : TestModule(params, "Silent") { m_StoresNothing = true; }
};
MAudioPlugin& CreateSilent(MPluginCreateParams& params) { return *new SilentModule(params); }

MPluginCreateParams HostParams{nullptr, "MHivemesh", ""};

// The product's host with "Delay" storing nothing and "Saturator" a gain module that stores
// its "Setting"; prepared at 48 kHz in stereo. Alerts are recorded.
struct StoreHost : MHivemeshPlugin {
  // The factories are swapped before any slot exists, so both Put and Load build the test modules.
  // The list is cleared last, which drops whatever an earlier host recorded.
  StoreHost() : MHivemeshPlugin(HostParams, 6) {
    GetPluginDescriptorByID("Delay")->Factory = CreateSilent;
    GetPluginDescriptorByID("Saturator")->Factory = CreateGain;
    Prepare(*this);
    m_OldHook = PlatformSetAlertHook(&RecordAlert);
    Alerts.clear();
  }
  // The previous hook comes back first, then the slots are deleted, and the queued events run
  // last, while the base class of the host is still alive to receive them.
  ~StoreHost() override {
    PlatformSetAlertHook(m_OldHook);
    DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  // Looks the module up in the host's own catalogue and dereferences the result unchecked, so id
  // must name a module that exists there.
  MModularSubPlugin& Put(int lane, int row, const char* id) {
    return *PutPlugin(MVector2DT<int>(lane, row), *GetPluginDescriptorByID(id), 0);
  }
  // The saved tree lives in the local store object, so the caller gets an item of its own. Trees
  // from successive calls can be held side by side and compared.
  MXmlItem Save() {
    MXmlStoreSave save("MHivemeshsettings");
    Store(save);
    return MXmlItem(save.GetRoot());
  }
  // Through the engine's state road, as a host's chunk is loaded.
  void Load(MXmlItem& root) {
    // The store works on the caller's tree through a pointer rather than on a copy, so root has to
    // outlive the call and cannot be const.
    MXmlStore load(0, &root);
    PerformStoreAndUpdate(load, 0, 1);
  }
  int ModuleCount() const { return GetSubPluginCount(); }
  PlatformAlertHook m_OldHook = nullptr;
};

// Joins the names with spaces in their stored order, so one string comparison checks which
// attributes exist, that no others do, and their sequence. An item without attributes gives an
// empty string.
std::string Attributes(MXmlItem& item) {
  std::string names;
  for (MAttribute* a = item.GetFirstAttribute(); a; a = a->m_Next)
    names += (names.empty() ? "" : " ") + Text(a->m_Name.GetString());
  return names;
}

// The same for the direct children; deeper levels are not visited.
std::string Children(MXmlItem& item) {
  std::string names;
  for (MXmlItem* c = item.GetFirstSubItem(); c; c = c->m_Next) names += (names.empty() ? "" : " ") + Text(c->m_Name);
  return names;
}

// A settings root with "Plugins" and one "Plugin" per call of Add.
struct Config {
  // On the fresh root GetSubItem creates "Plugins". The pointer kept here leads into this object's
  // own tree, so a copied Config would still add to the original.
  Config() : root(MStringT<60>("MHivemeshsettings")) { plugins = root.GetSubItem("Plugins"); }
  // The new element is attached to "Plugins" through its constructor, and the tree owns it from
  // then on. The reference lets a test add or delete attributes before loading. Nothing checks the
  // cell, so positions outside the grid can be written on purpose.
  MXmlItem& Add(int x, int y, const char* name) {
    MXmlItem* element = new MXmlItem(MStringT<60>("Plugin"), plugins);
    element->SetAttribute("X", MVariant(int32_t(x)));
    element->SetAttribute("Y", MVariant(int32_t(y)));
    element->SetAttribute("Name", MVariant(name));
    return *element;
  }
  MXmlItem root;
  MXmlItem* plugins;
};

// Three states are saved in turn: an untouched host, one output changed, and one module placed and
// then changed. Each time only the keys that differ from their defaults may appear.
TEST(ModularStore, WritesOnlyWhatDiffersFromWhatAMissingKeyReads) {
  StoreHost host;
  MXmlItem empty = host.Save();
  ASSERT_NE(empty.GetExistingSubItem("Plugins"), nullptr);
  EXPECT_EQ(empty.GetExistingSubItem("Plugins")->GetSubItemCount(), 0);
  EXPECT_EQ(Children(empty).find("Output"), std::string::npos) << Children(empty);

  host.m_OutputSettings[3].Enabled = 0;
  MXmlItem lane = host.Save();
  // Equal positions mean that the first child starting with "Output" is "Output3", so no lower
  // output was written before it. Two failed searches would also be equal, which is why the next
  // line asserts that the item exists.
  EXPECT_EQ(Children(lane).find("Output"), Children(lane).find("Output3"));
  ASSERT_NE(lane.GetExistingSubItem("Output3"), nullptr);
  EXPECT_EQ(Attributes(*lane.GetExistingSubItem("Output3")), "Enabled");
  EXPECT_EQ(lane.GetExistingSubItem("Output3")->GetExistingAttribute("Enabled").GetInt32(), 0);
  // Back to the default, so that the later saves are about the module alone.
  host.m_OutputSettings[3].Enabled = 1;

  MModularSubPlugin& slot = host.Put(0, 0, "Delay");
  host.ProcessGridAndUpdate();
  MXmlItem one = host.Save();
  MXmlItem& element = *one.GetExistingSubItem("Plugins")->GetFirstSubItem();
  EXPECT_EQ(Attributes(element), "X Y Name FullName");
  EXPECT_EQ(Children(element), "Bank0");
  // Neither count can be negative, so a zero sum means that the bank has no attributes and no
  // children.
  EXPECT_EQ(element.GetExistingSubItem("Bank0")->GetAttributeCount() + element.GetExistingSubItem("Bank0")->GetSubItemCount(), 0);
  EXPECT_EQ(Text(element.GetExistingAttribute("FullName").GetString()), "Delay 1");

  slot.Mute = 1;
  // The value is a number in memory but is stored as a keyword, "Length", as the last check of
  // this test shows.
  slot.TVOBy = MModularSubPlugin::kVelocityLength;
  MXmlItem changed = host.Save();
  MXmlItem& after = *changed.GetExistingSubItem("Plugins")->GetFirstSubItem();
  EXPECT_EQ(Attributes(after), "X Y Name FullName Mute TVOBy");
  EXPECT_EQ(after.GetExistingAttribute("Mute").GetInt32(), 1);
  EXPECT_EQ(Text(after.GetExistingAttribute("TVOBy").GetString()), "Length");
}

// The modules are placed as (4,0), (0,2), (1,0) and come back as (1,0), (4,0), (0,2): sorted by Y
// first, then by X, whatever the order of placing.
TEST(ModularStore, ModulesAreWrittenRowByRowLeftToRight) {
  StoreHost host;
  host.Put(4, 0, "Delay");
  host.Put(0, 2, "Delay");
  host.Put(1, 0, "Delay");
  MXmlItem tree = host.Save();
  std::vector<std::pair<int, int>> cells;
  for (MXmlItem* e = tree.GetExistingSubItem("Plugins")->GetFirstSubItem(); e; e = e->m_Next)
    cells.emplace_back(e->GetExistingAttribute("X").GetInt32(), e->GetExistingAttribute("Y").GetInt32());
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{1, 0}, {4, 0}, {0, 2}}));
}

TEST(ModularStore, ReadingTakesDefaultsKeywordsAndLegacyKeys) {
  StoreHost host;
  Config config;
  // A known keyword is turned back into its number, here 1. The unknown "Foo" on the next module
  // reads as 0 and raises no alert.
  config.Add(0, 0, "Delay").SetAttribute("TVOBy", MVariant("Constant"));
  config.Add(1, 0, "Delay").SetAttribute("TVOBy", MVariant("Foo"));
  MXmlItem& root = config.Add(2, 0, "Delay");
  root.SetAttribute("BankUpdateLevel", MVariant(int32_t(3)));
  // The older flag wins over the level stored beside it: the 3 is dropped and the level becomes
  // 2147483647, the largest 32-bit integer.
  root.SetAttribute("BankUpdateRoot", MVariant(int8_t(1)));
  // A count below the range is raised to 1. The 100 given to the module in lane 3 is cut to 64,
  // and its list of banks gets exactly that length.
  root.SetAttribute("BankCount", MVariant(int32_t(0)));
  MXmlItem& bypass = config.Add(3, 0, "Saturator");
  bypass.SetAttribute("Bypass", MVariant(int8_t(1)));
  bypass.SetAttribute("BankCount", MVariant(int32_t(100)));
  // Integers in any width.
  config.Add(4, 0, "Delay").SetAttribute("MaskIn", MVariant(int8_t(3)));
  host.Load(config.root);

  ASSERT_EQ(host.ModuleCount(), 5);
  EXPECT_EQ(host.GetPluginAt(0, 0)->TVOBy, 1);
  EXPECT_EQ(host.GetPluginAt(1, 0)->TVOBy, 0);
  EXPECT_EQ(host.GetPluginAt(2, 0)->BankUpdateLevel, 2147483647);
  EXPECT_EQ(host.GetPluginAt(2, 0)->BankCount, 1);
  EXPECT_EQ(host.GetPluginAt(3, 0)->BankCount, 64);
  EXPECT_EQ(host.GetPluginAt(3, 0)->m_Banks.GetCount(), 64);
  EXPECT_TRUE(host.GetPluginAt(3, 0)->m_Plugin->IsBypassed());
  EXPECT_FALSE(host.GetPluginAt(0, 0)->m_Plugin->IsBypassed());
  EXPECT_EQ(host.GetPluginAt(0, 0)->TNoteOn, 1) << "absent keys read as their defaults";
  EXPECT_EQ(host.GetPluginAt(0, 0)->NoteMax, 127);
  EXPECT_TRUE(Alerts.empty());
}

// An unknown name skips one element and the loading goes on: modules 0 and 2 of three remain. An
// element without a coordinate empties the whole grid, including the valid module read before it.
TEST(ModularStore, AnUnknownModuleCostsOnlyItselfAndAMissingCellCostsAll) {
  {
    StoreHost host;
    Config config;
    config.Add(0, 0, "Delay");
    config.Add(1, 0, "Foo");
    config.Add(2, 0, "Delay");
    host.Load(config.root);
    EXPECT_EQ(Alerts, (std::vector<std::string>{"Module not found: Foo"}));
    EXPECT_EQ(host.ModuleCount(), 2);
    EXPECT_NE(Text(host.GetLoadErrorText()).find("Module not found: Foo"), std::string::npos);
  }
  {
    StoreHost host;
    Config config;
    config.Add(0, 0, "Delay");
    // Add writes both coordinates, so the missing one has to be taken out afterwards.
    config.Add(1, 0, "Delay").DeleteAttribute("Y");
    host.Load(config.root);
    EXPECT_EQ(Alerts.size(), 1u);
    EXPECT_EQ(host.ModuleCount(), 0);
    EXPECT_FALSE(host.GetLoadErrorText().IsEmpty());
  }
}

// Full names are compared ignoring case, so "echo" collides with "Echo". The second module does
// not become "echo 1"; it gets a numbered name built from its module, "Delay 1".
TEST(ModularStore, ARepeatedFullNameMovesToTheNextFreeName) {
  StoreHost host;
  Config config;
  config.Add(0, 0, "Delay").SetAttribute("FullName", MVariant("Echo"));
  config.Add(1, 0, "Delay").SetAttribute("FullName", MVariant("echo"));
  host.Load(config.root);
  EXPECT_EQ(Text(host.GetPluginAt(0, 0)->m_FullName), "Echo");
  EXPECT_EQ(Text(host.GetPluginAt(1, 0)->m_FullName), "Delay 1");
}

TEST(ModularStore, HostileNumbersStayInsideTheGrid) {
  StoreHost host;
  Config config;
  // Lanes run from 0 to 5, so 6 is the first one outside. With row 16 and lane -1, three of the
  // five elements are skipped and two load.
  config.Add(6, 0, "Delay");
  config.Add(0, 16, "Delay");
  config.Add(-1, 0, "Delay");
  MXmlItem& wild = config.Add(0, 0, "RatioMulti");
  wild.SetAttribute("InputCount", MVariant(int32_t(1000)));
  // As a 64-bit mask, -1 has every bit set. Only bits 0 to 5, one per lane, may survive, which the
  // checks test by masking with the complement of 0x3f.
  wild.SetAttribute("MaskIn", MVariant(static_cast<long long>(-1)));
  wild.SetAttribute("MaskInSteal", MVariant(static_cast<long long>(-1)));
  // A channel out of range falls back to 0 instead of being held at the nearest valid one.
  wild.SetAttribute("MIDIChannel", MVariant(int32_t(40)));
  wild.SetAttribute("InputIndex0", MVariant(int32_t(99)));
  wild.SetAttribute("InputIndex1", MVariant(int32_t(-7)));
  MXmlItem& fixed = config.Add(1, 0, "Delay");
  fixed.SetAttribute("InputIndex0", MVariant(int32_t(1 << 30)));
  fixed.SetAttribute("MaskOut", MVariant(static_cast<long long>(0x7fffffffffffffffLL)));
  fixed.SetAttribute("OutputIndex0", MVariant(int32_t(64)));
  host.Load(config.root);

  EXPECT_EQ(host.ModuleCount(), 2) << "cells outside the grid are skipped";
  EXPECT_NE(Text(host.GetLoadErrorText()).find("outside the grid"), std::string::npos);
  MModularSubPlugin& r = *host.GetPluginAt(0, 0);
  EXPECT_LE(r.InputCount, 6);
  EXPECT_EQ(r.MIDIChannel, 0);
  EXPECT_EQ(r.MaskIn & ~uint64_t(0x3f), 0u);
  EXPECT_EQ(r.MaskInSteal & ~uint64_t(0x3f), 0u);
  MModularSubPlugin& d = *host.GetPluginAt(1, 0);
  EXPECT_EQ(d.InputIndex[0], -1) << "a lane outside the grid reads as the module's own";
  EXPECT_EQ(d.MaskOut & ~uint64_t(0x3f), 0u);

  // The grid still runs.
  std::vector<float> l(64, 0.5f), r2(64, 0.5f), sl(64), sr(64), ol(64), orr(64);
  // Four input pointers: a loud pair at 0.5 and a silent pair. The vectors stay alive through the
  // call.
  float* in[4] = {l.data(), r2.data(), sl.data(), sr.data()};
  float* out[2] = {ol.data(), orr.data()};
  // No output value is checked. The point is that a block of 64 samples runs through the routing
  // left by the wild numbers, where an index kept out of range would reach past the lanes.
  host.ProcessBasicPlugin(in, out, 64);
}

TEST(ModularStore, OlderFormsLoad) {
  {
    StoreHost host;
    Config inner;
    inner.Add(2, 3, "Delay");
    MXmlItem root(MStringT<60>("MHivemeshsettings"));
    MXmlItem* band = root.GetSubItem("band0");
    *band = inner.root;
    // The assignment above replaced the whole item, its name included, so the name is set again;
    // the reader has to find the configuration under "band0".
    band->m_Name = "band0";
    host.Load(root);
    EXPECT_TRUE(Alerts.empty());
    EXPECT_EQ(host.ModuleCount(), 1);
    EXPECT_NE(host.GetPluginAt(2, 3), nullptr);
  }
  {
    StoreHost host;
    // Switched off beforehand to show that importing a foreign tree also puts the outputs back to
    // their defaults.
    host.m_OutputSettings[2].Enabled = 0;
    MXmlItem root(MStringT<60>("MLimitersettings"));
    root.SetAttribute("Setting", MVariant(0.75));
    host.Load(root);
    // The message appears although the import succeeds: the foreign settings end up in one module
    // at lane 0, row 1.
    EXPECT_EQ(Alerts, (std::vector<std::string>{"Modular with incorrect settings."}));
    ASSERT_EQ(host.ModuleCount(), 1);
    MModularSubPlugin* slot = host.GetPluginAt(0, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(Text(slot->m_ID), "Saturator");
    EXPECT_DOUBLE_EQ(static_cast<GainModule&>(*slot->m_Plugin).m_Setting, 0.75) << "the module reads the whole tree";
    EXPECT_EQ(host.m_OutputSettings[2].Enabled, 1);
  }
  {
    // The host's own name is no module; nothing is imported, the message still shows.
    StoreHost host;
    MXmlItem root(MStringT<60>("MHivemesh"));
    host.Load(root);
    EXPECT_EQ(Alerts.size(), 1u);
    EXPECT_EQ(host.ModuleCount(), 0);
  }
}

// Writes the tree uncompressed, so the bytes can be compared directly. The buffer is detached from
// the stream because the stream ends with this function.
MBuffer Bytes(MXmlItem& tree) {
  MMemoryStream stream;
  tree.SaveMBX(stream, 0);
  return stream.GetMBufferAndDetach();
}

// Saves a host, sends the tree through the compressed form, loads it into a new host and saves
// again. Both saves are compared uncompressed, so any key lost, added, reordered or stored in
// another width shows up.
TEST(ModularStore, ARoundTripThroughCompressedBinaryIsByteIdentical) {
  MMemoryStream compressed;
  MBuffer first;
  {
    StoreHost host;
    MModularSubPlugin& nested = host.Put(0, 0, "Modular");
    nested.BankCount = 2;
    // Brings the list of banks in line with the new count before the second bank is made current.
    nested.UpdateBanks(1);
    nested.CurrentBank = 1;
    // The current bank is held twice, as a plain number and as a parameter. Both are set to 1 so
    // that the saved state agrees with itself.
    nested.m_Bank.m_Value.m_Storage.Set(1);
    auto& inner = static_cast<MHivemeshPlugin&>(*nested.m_Plugin);
    inner.PutPlugin(MVector2DT<int>(1, 2), *inner.GetPluginDescriptorByID("Utility"), 0);
    MModularSubPlugin& multi = host.Put(1, 1, "RatioMulti");
    // Binary 10110: bits 1, 2 and 4, a pattern with gaps that a plain count of lanes could not
    // reproduce.
    multi.MaskIn = 0x16;
    MModularSubPlugin& triggers = host.Put(2, 0, "Saturator");
    // Note triggering is on by default, so 0 is a value that really gets written. The settings
    // below likewise give the round trip something to carry.
    triggers.TNoteOn = 0;
    triggers.TCCOn = 1;
    triggers.TCC = 12;
    triggers.TProbability = 0.5;
    triggers.TVOBy = MModularSubPlugin::kVelocityConstant;
    triggers.FeedbackChannel = 3;
    triggers.Notes = "hello";
    static_cast<GainModule&>(*triggers.m_Plugin).m_Setting = 2.5;
    host.ProcessGridAndUpdate();
    MXmlItem tree = host.Save();
    first = Bytes(tree);
    tree.SaveMBX(compressed, 1);
  }
  // Writing left the position at the end of the stream; reading has to start from the beginning.
  compressed.Seek(0, MStream::kSeekFromBeginning);
  MXmlItem loaded;
  loaded.LoadMBXCompressed(compressed);
  StoreHost fresh;
  fresh.Load(loaded);
  EXPECT_TRUE(Alerts.empty()) << (Alerts.empty() ? "" : Alerts[0]);
  ASSERT_EQ(fresh.ModuleCount(), 3);
  EXPECT_EQ(fresh.GetPluginAt(0, 0)->CurrentBank, 1);
  EXPECT_EQ(fresh.GetPluginAt(2, 0)->TCC, 12);
  MXmlItem again = fresh.Save();
  MBuffer second = Bytes(again);
  // An assertion rather than an expectation, since memcmp below reads the first buffer's size from
  // both buffers.
  ASSERT_EQ(first.m_Size, second.m_Size);
  EXPECT_EQ(std::memcmp(first.m_Data, second.m_Data, static_cast<size_t>(first.m_Size)), 0);
}

// A chain of nested modular modules, each in the cell (0, 0) of the one above it.
MXmlItem NestedConfiguration(int depth) {
  MXmlItem root(MStringT<60>("MHivemeshsettings"));
  MXmlItem* level = &root;
  // Each turn adds "Plugins", "Plugin" and "PluginSettings" and moves level into the last one,
  // where the next nested host reads its own "Plugins". A depth of 2 gives two modular modules,
  // one inside the other.
  for (int i = 0; i < depth; ++i) {
    MXmlItem* plugins = new MXmlItem(MStringT<60>("Plugins"), level);
    MXmlItem* element = new MXmlItem(MStringT<60>("Plugin"), plugins);
    element->SetAttribute("X", MVariant(int32_t(0)));
    element->SetAttribute("Y", MVariant(int32_t(0)));
    element->SetAttribute("Name", MVariant(MStringT<60>("Modular")));
    level = new MXmlItem(MStringT<60>("PluginSettings"), element);
  }
  // The innermost host gets an empty list, so it is a complete configuration without modules. With
  // a depth of 0 this is the only child of the root.
  new MXmlItem(MStringT<60>("Plugins"), level);
  return root;
}

// Nested hosts below host, counted down the cells (0, 0).
int NestingBelow(MAudioPluginModular& host) {
  int depth = 0;
  for (MAudioPluginModular* level = &host;;) {
    MModularSubPlugin* slot = level->GetPluginAt(0, 0);
    // An empty cell and a module that is not a modular host both give null here, which ends the
    // count. A host with nothing in cell (0, 0) therefore counts 0.
    auto* inner = slot ? dynamic_cast<MAudioPluginModular*>(slot->m_Plugin) : nullptr;
    if (!inner) return depth;
    ++depth;
    level = inner;
  }
}

TEST(ModularStore, NestedHostsLoadUpToTheNestingLimitAndNoDeeper) {
  {
    StoreHost host;
    // Exactly at the limit everything loads and no error text is left.
    MXmlItem fits = NestedConfiguration(MAudioPluginModular::kMaxNesting);
    host.Load(fits);
    EXPECT_EQ(NestingBelow(host), MAudioPluginModular::kMaxNesting);
    EXPECT_EQ(Text(host.GetLoadErrorText()), "");
  }
  // Far deeper than any real configuration: the stack must not run out.
  StoreHost host;
  MXmlItem deep = NestedConfiguration(2000);
  host.Load(deep);
  // The host below the limit is made, but reads nothing.
  EXPECT_EQ(NestingBelow(host), MAudioPluginModular::kMaxNesting + 1);
  EXPECT_NE(Text(host.GetLoadErrorText()).find("Modular settings nested too deeply."), std::string::npos);
  // Unlike a missing coordinate, too deep a nesting does not empty the outer grid.
  EXPECT_EQ(host.ModuleCount(), 1) << "the levels above the limit load";
}

}  // namespace

// A module's banks are kept packed once loaded; a bank change and a save rebuild them, so
// the module reads and the state keeps exactly what was loaded.
TEST(ModularStore, LoadedBanksAreKeptPackedAndReadBackWhole) {
  Config config;
  MXmlItem& element = config.Add(0, 0, "Saturator");
  element.SetAttribute("BankCount", MVariant(int8_t(2)));
  // With nothing in it this bank is left unpacked, so both cases are covered by one module.
  new MXmlItem(MStringT<60>("Bank0"), &element);
  MXmlItem* bank = new MXmlItem(MStringT<60>("Bank1"), &element);
  bank->SetAttribute("Setting", MVariant(2.5));
  // An empty child beside the attribute: packing has to keep the structure of the tree, not just
  // its values.
  new MXmlItem(MStringT<60>("Shape"), bank);
  // A copy taken before loading, so the comparison does not depend on what the load does to the
  // source tree.
  const MXmlItem loadedBank(*bank);

  StoreHost host;
  host.Load(config.root);
  ASSERT_EQ(host.ModuleCount(), 1);
  MModularSubPlugin& slot = *host.GetPluginAt(0, 0);
  ASSERT_EQ(slot.m_Banks.GetCount(), 2);
  EXPECT_FALSE(slot.m_Banks[0]->IsPacked()) << "an empty bank stays as it is";
  EXPECT_TRUE(slot.m_Banks[1]->IsPacked());

  // Returns the uncompressed form as a string, so that one comparison covers length and content,
  // zero bytes included.
  auto bytes = [](const MXmlItem& tree) {
    MMemoryStream stream;
    tree.SaveMBX(stream, 0);
    return std::string(reinterpret_cast<const char*>(stream.m_Data), static_cast<size_t>(stream.m_Size));
  };
  // Makes a full save each time and returns a copy of "Bank1", because the saved tree is gone when
  // the lambda ends.
  auto savedBank = [&host] {
    MXmlItem saved = host.Save();
    MXmlItem* plugin = saved.GetExistingSubItem("Plugins")->GetFirstSubItem();
    return MXmlItem(*plugin->GetExistingSubItem("Bank1"));
  };
  EXPECT_EQ(bytes(savedBank()), bytes(loadedBank));
  EXPECT_TRUE(slot.m_Banks[1]->IsPacked()) << "saving reads a copy";

  // The change goes through the parameter, as an edit would, and the event queue is run before the
  // results are checked.
  slot.m_Bank.SetParameterEdited(1.0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(slot.CurrentBank, 1);
  // The value stored in "Bank1" has reached the module, so the packed bank was read back when it
  // became current.
  EXPECT_DOUBLE_EQ(static_cast<GainModule&>(*slot.m_Plugin).m_Setting, 2.5);
  EXPECT_TRUE(slot.m_Banks[1]->IsPacked());
  // Saved once more with bank 1 current: the switch neither lost nor added anything, and the bank
  // is still packed.
  EXPECT_EQ(bytes(savedBank()), bytes(loadedBank));
}
