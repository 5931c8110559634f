// The product's own state: switches, editor size, preset names and the A/B snapshots of the
// public macro controls, saved and loaded through MCustomPlugin::Store, and the editor's A/B
// switch and copy commands on the same snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "io/MBuffer.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MCustomPluginData.h"
#include "plugin/ModularTestModules.h"
#include "product/MCustomPlugin.h"

namespace {

// Builds products over small in-memory XML definitions, moves macro controls and runs Store
// against an XML tree held in memory, then compares the tree, the live controls and the A/B
// snapshots. A test either saves and reads the tree back, or writes a tree by hand and loads it,
// which allows short, damaged or out-of-range input. Live values and snapshots are separate
// copies: saving and switching take the live values into the selected snapshot, loading and
// switching bring a snapshot back. The last test uses the embedded product instead of the fixture,
// because it needs real controls that depend on each other.
const char* const kEmptySettings = "<MHivemeshsettings><Plugins/></MHivemeshsettings>";

// An initialised product over a definition with the given attributes.
struct Product {
  explicit Product(const std::string& attributes) : definition("<plugin " + attributes + "/>"), settings(kEmptySettings) {
    // The sources are bare pointers and lengths into the two strings, so both strings have to be
    // filled before this line and keep their storage while the plugin may read them.
    sources = {definition.data(), definition.size(), settings.data(), settings.size()};
    plugin = std::make_unique<MCustomPlugin>(params, sources);
    plugin->InitializePlugin();
  }
  ~Product() {
    // DestroyPlugin comes before the pending events are run, and both happen while the object
    // still exists, because the unique_ptr member frees it after this body ends.
    plugin->DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  MCustomPlugin* operator->() { return plugin.get(); }
  MAudioPlugin::MCustomPluginData& Data() { return *plugin->m_CustomData; }
  // Indices count from zero, and the result is the edited value, which during a glide is already
  // the target and not the value reached so far.
  double Macro(int i) { return plugin->m_MultiParameters[i]->m_Parameter.GetEdited(); }
  // The macro control set and settled there: edited, processing and driven value alike.
  void MoveMacro(int i, double v) {
    auto& parameter = plugin->m_MultiParameters[i]->m_Parameter;
    // This writes the storage directly, so the two calls that follow are needed to carry the value
    // on. The glide tests repeat the first two steps but leave out UpdateAfterLoading, so the
    // driven value stays behind.
    parameter.m_Value.m_Storage.Set(v);
    parameter.InitializeByEdited();
    plugin->m_MultiParameters[i]->UpdateAfterLoading();
  }
  void Save(MXmlItem& root) {
    MXmlStore store(MXmlStore::kSave, &root);
    plugin->Store(store);
  }
  void Load(MXmlItem& root) {
    // Flags without kSave turn the same Store call into a load.
    MXmlStore store(0, &root);
    plugin->Store(store);
  }

  std::string definition;
  std::string settings;
  MCustomPluginSources sources;
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  std::unique_ptr<MCustomPlugin> plugin;
};

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  // The length is taken from the buffer, so the result does not depend on a terminating zero.
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

bool Has(MXmlItem& item, const char* key) { return item.HasAttribute(MStringAndHashT<24>(MStringT<60>(key))); }
int Int(MXmlItem& item, const char* key) {
  // HasAttribute has to run first: GetAttribute without a key reads the attribute that the lookup
  // just found. An absent key gives -99, a value no test expects.
  return item.HasAttribute(MStringAndHashT<24>(MStringT<60>(key))) ? item.GetAttribute().GetInt32() : -99;
}
// An absent key and a stored empty text both come back as "". Use Has where the difference
// matters.
std::string Attr(MXmlItem& item, const char* key) { return Text(item.GetAttribute(MStringAndHashT<24>(MStringT<60>(key)), "")); }

std::vector<double> ReadArray(MXmlItem& root, const char* name) {
  MXmlItem* item = root.GetExistingSubItem(MStringT<60>(name));
  // A missing item gives an empty vector, so a size check on the result also catches an array that
  // was not saved.
  if (!item) return {};
  // The buffer holds 64 doubles, more than the 52 macro controls that the largest definition here
  // publishes.
  std::vector<double> values(64, -1.0);
  const long long read = item->GetValue(values.data(), static_cast<int>(values.size() * 8), 1, 1);
  // GetValue reports bytes: 416 bytes become 52 values, and a trailing part of a double is dropped
  // by the division.
  values.resize(static_cast<size_t>(read / 8));
  return values;
}

std::vector<double> Values(const MStaticList<double, 0>& list) {
  // This is a copy, so later switches or loads do not change what a test has kept.
  return std::vector<double>(list.GetData(), list.GetData() + list.GetCount());
}

void SetArray(MXmlItem& root, const char* name, const std::vector<double>& values) {
  // The array is stored as raw bytes, so the length is the count times 8: ten values give 80
  // bytes.
  root.GetSubItem(MStringT<60>(name))->SetValue(values.data(), static_cast<long long>(values.size() * 8), 1);
}

TEST(ProductState, AFreshProductSavesOnlyTheAlwaysKeysAndTwoEqualSnapshots) {
  Product product("multi=\"52\" publicmulti=\"52\"");
  MXmlItem root(MStringT<60>("state"));
  product.Save(root);
  for (const char* key : {"Bypass", "Oversampling", "AB", "PresetFolderA", "PresetFolderB"})
    EXPECT_FALSE(Has(root, key)) << key;
  EXPECT_TRUE(Has(root, "EditorSize2"));
  EXPECT_EQ(Attr(root, "PresetNameA"), "INIT");
  EXPECT_EQ(Attr(root, "PresetNameB"), "INIT");
  const std::vector<double> a = ReadArray(root, "a");
  // ASSERT, not EXPECT, because a[0] is read below and would be out of bounds on an empty array.
  ASSERT_EQ(a.size(), 52u);
  EXPECT_EQ(ReadArray(root, "b"), a);
  EXPECT_EQ(a[0], product.Macro(0));
}

TEST(ProductState, RoundTripRestoresSwitchesMacrosAndOversamplingWithoutALatencyReport) {
  std::vector<double> moved;
  MXmlItem root(MStringT<60>("state"));
  {
    Product product("multi=\"4\" publicmulti=\"4\" maxoversampling=\"8\"");
    product->SetBypass(1);
    // The stored number is an index of powers of two: 2 is saved as 2 and reads back below as
    // factor 4.
    product.Data().m_Oversampling.m_Storage.Set(2);
    product.Data().m_AB = 1;
    product.MoveMacro(0, 0.1);
    product.MoveMacro(3, 0.9);
    // The values are kept outside the block because the saving product is destroyed at its end,
    // leaving the tree as the sole link to the fresh one.
    for (int i = 0; i < 4; ++i) moved.push_back(product.Macro(i));
    product.Save(root);
  }
  EXPECT_EQ(Int(root, "Bypass"), 1);
  EXPECT_EQ(Int(root, "Oversampling"), 2);
  EXPECT_EQ(Int(root, "AB"), 1);

  Product fresh("multi=\"4\" publicmulti=\"4\" maxoversampling=\"8\"");
  // If the default already equalled the moved value, the comparison after the load would prove
  // nothing.
  ASSERT_NE(fresh.Macro(0), moved[0]);
  // This has to precede the load, which changes the oversampling; the countdown is then expected
  // to stay at -1 with no report due.
  fresh->DisableNeedReportLatency();
  fresh.Load(root);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(fresh.Macro(i), moved[static_cast<size_t>(i)]) << i;
  EXPECT_TRUE(fresh->IsBypassed());
  EXPECT_EQ(fresh.Data().m_AB, 1);
  // The two selection values mirror m_AB as a pair: with B selected they read 0 and 1.
  EXPECT_EQ(fresh.Data().m_SelectedValues[0].m_Storage.GetRaw(), 0);
  EXPECT_EQ(fresh.Data().m_SelectedValues[1].m_Storage.GetRaw(), 1);
  EXPECT_EQ(fresh->GetOversamplingFactor(), 4);
  EXPECT_EQ(fresh->m_LatencyCountdown.load(), -1);
  EXPECT_FALSE(fresh->m_LatencyReportDue.load());
  EXPECT_EQ(fresh.Data().m_ABFilled, 1);
}

TEST(ProductState, EditorSizeLoadsFromCommaOrSemicolon) {
  for (const char* text : {"800,600", "800;600"}) {
    Product product("multi=\"1\" publicmulti=\"1\"");
    MXmlItem root(MStringT<60>("state"));
    root.SetAttribute(MStringAndHashT<24>(MStringT<60>("EditorSize2")), MVariant(MStringT<60>(text)));
    EXPECT_FALSE(product->m_EditorSizePending);
    product.Load(root);
    EXPECT_EQ(product->m_EditorWidth, 800) << text;
    EXPECT_EQ(product->m_EditorHeight, 600) << text;
    EXPECT_TRUE(product->m_EditorSizePending) << "the editor takes the loaded size when it is shown";
    MXmlItem saved(MStringT<60>("state"));
    product.Save(saved);
    // Either separator is accepted on load, but saving writes the comma.
    EXPECT_EQ(Attr(saved, "EditorSize2"), "800,600") << text;
  }
  // Not resizable: the key is neither written nor read.
  Product fixed("multi=\"1\" publicmulti=\"1\" resizable=\"0\"");
  MXmlItem root(MStringT<60>("state"));
  root.SetAttribute(MStringAndHashT<24>(MStringT<60>("EditorSize2")), MVariant(MStringT<60>("800,600")));
  fixed.Load(root);
  EXPECT_EQ(fixed->m_EditorWidth, 0);
  EXPECT_FALSE(fixed->m_EditorSizePending);
  MXmlItem saved(MStringT<60>("state"));
  fixed.Save(saved);
  EXPECT_FALSE(Has(saved, "EditorSize2"));
}

TEST(ProductState, AShortArrayKeepsTheLiveValuesAndAStateWithoutABSelectsA) {
  Product product("multi=\"52\" publicmulti=\"52\"");
  product->m_MultiParameters[2]->m_Storable = false;
  // B is selected beforehand, so that the return to A has to come from the load of a state without
  // the key.
  product.Data().m_AB = 1;
  // Live 0.25, A's 0.75 and B's 0.125 all differ, so each expected value shows where it came from.
  // All three are exact in binary, which permits plain equality.
  for (int i = 0; i < 52; ++i) product.MoveMacro(i, 0.25);
  MXmlItem root(MStringT<60>("state"));
  std::vector<double> a(10, 0.75);
  a[1] = std::numeric_limits<double>::quiet_NaN();
  a[4] = 7.0;  // beyond the range
  SetArray(root, "a", a);
  SetArray(root, "b", std::vector<double>(52, 0.125));
  product.Load(root);
  EXPECT_EQ(product.Data().m_AB, 0);
  EXPECT_EQ(product.Data().m_SelectedValues[0].m_Storage.GetRaw(), 1);
  const std::vector<double> stored = Values(product.Data().m_ABValues[0]);
  // Ten entries were stored, so snapshot entries 10 to 51 are filled from the live controls.
  for (int i = 10; i < 52; ++i) EXPECT_EQ(stored[static_cast<size_t>(i)], 0.25) << i;
  EXPECT_EQ(product.Macro(0), 0.75);
  EXPECT_EQ(product.Macro(1), 0.25) << "a NaN entry is a missing one";
  EXPECT_EQ(product.Macro(2), 0.25) << "not storable";
  EXPECT_EQ(product.Macro(4), 1.0) << "clamped to the range";
  EXPECT_EQ(product.Macro(20), 0.25);
}

TEST(ProductState, PresetFoldersAreStoredOnlyWhileEnabled) {
  for (const char* folders : {"1", "0"}) {
    const bool enabled = folders[0] == '1';
    Product product(std::string("multi=\"1\" publicmulti=\"1\" presetfolders=\"") + folders + "\"");
    // Saving is checked on folder A and loading on folder B, so both sides are covered in one
    // pass.
    product.Data().m_PresetFoldersA[0] = MStringT<60>("Drums");
    product.Data().m_PresetNamesB[0] = MStringT<60>("Loud");
    MXmlItem saved(MStringT<60>("state"));
    product.Save(saved);
    EXPECT_EQ(Has(saved, "PresetFolderA"), enabled) << folders;
    EXPECT_EQ(Attr(saved, "PresetNameB"), "Loud");

    MXmlItem root(MStringT<60>("state"));
    root.SetAttribute(MStringAndHashT<24>(MStringT<60>("PresetFolderB")), MVariant(MStringT<60>("Keys")));
    product.Load(root);
    EXPECT_EQ(Text(product.Data().m_PresetFoldersB[0]), enabled ? "Keys" : "") << folders;
    // The name was "Loud" before this load, so the empty result shows that an absent key clears it
    // instead of leaving it.
    EXPECT_EQ(Text(product.Data().m_PresetNamesB[0]), "") << "an absent name loads empty";
  }
}

TEST(ProductState, LoadedOversamplingIsClampedToTheDefinitionsChoices) {
  struct Case {
    int stored;
    int factor;
  };
  // The stored number is an index, and a maximum of 8 allows 0 to 3. So 40 and 259 end at 3,
  // factor 8; -3 ends at 0, factor 1; and 1 is kept, factor 2.
  for (const Case& c : {Case{40, 8}, Case{-3, 1}, Case{1, 2}, Case{259, 8}}) {
    Product product("multi=\"1\" publicmulti=\"1\" maxoversampling=\"8\"");
    MXmlItem root(MStringT<60>("state"));
    root.SetAttribute(MStringAndHashT<24>(MStringT<60>("Oversampling")), MVariant(int32_t(c.stored)));
    product.Load(root);
    EXPECT_EQ(product->GetOversamplingFactor(), c.factor) << c.stored;
  }
}

TEST(ProductState, ValuesShorterThanOneDoubleOrOfAnotherKindLoadAsMissingEntries) {
  for (int kind = 0; kind < 2; ++kind) {
    Product product("multi=\"3\" publicmulti=\"3\"");
    product.MoveMacro(0, 0.3);
    MXmlItem root(MStringT<60>("state"));
    const char junk[] = "abcde";
    // Five bytes hold no whole double, so the array counts as zero entries. The other kind
    // replaces the binary value with a text.
    if (kind == 0) root.GetSubItem(MStringT<60>("a"))->SetValue(junk, 5, 1);
    else root.GetSubItem(MStringT<60>("a"))->m_Value = MVariant(MStringT<60>("some text"));
    product.Load(root);
    EXPECT_EQ(product.Macro(0), 0.3);
    EXPECT_EQ(product.Data().m_ABValues[0][0], 0.3);
  }
}

// A module whose state cannot be read.
class BrokenModule : public modular_test::TestModule {
 public:
  using TestModule::TestModule;
  void Store(MXmlStore& store) override {
    // Saving passes quietly, so the failure is confined to loading.
    if (!store.IsSaving()) throw MException(MStringT<60>("Broken"), MStringT<60>("The module state is damaged."));
  }
};

TEST(ProductState, AFailingLoadThrowsNothingAndReachesTheLoadLog) {
  Product product("multi=\"2\" publicmulti=\"2\"");
  MPluginCreateParams params{nullptr, "Broken", ""};
  BrokenModule module(params, "Broken");
  auto record = std::make_unique<MAudioPlugin::MModuleToStore>();
  record->m_ID = MStringT<60>("Broken");
  // The record holds a plain pointer to a module on this test's stack, which is destroyed before
  // the product. That is why the list is cleared below, ahead of the module's own teardown.
  record->m_Plugin = &module;
  product.Data().m_ModulesToStore.push_back(std::move(record));
  product.MoveMacro(0, 0.4);
  MXmlItem root(MStringT<60>("state"));
  // Had the macro step still run, control 0 would read 0.9 instead of 0.4.
  SetArray(root, "a", {0.9, 0.9});
  EXPECT_NO_THROW(product.Load(root));
  EXPECT_EQ(Text(product->GetLoadErrorText()), "The module state is damaged.");
  EXPECT_EQ(product.Macro(0), 0.4) << "the steps after the failure are not run";
  EXPECT_EQ(product.Data().m_ABFilled, 0);
  product.Data().m_ModulesToStore.clear();
  module.DestroyPlugin();
}

TEST(ProductAB, TheFirstSwitchFillsBothStatesAndChangesNoMacro) {
  Product product("multi=\"3\" publicmulti=\"3\"");
  product.MoveMacro(0, 0.2);
  product.MoveMacro(1, 0.6);
  const std::vector<double> live{product.Macro(0), product.Macro(1), product.Macro(2)};
  product->CustomPerformAB();
  EXPECT_EQ(product.Data().m_AB, 1);
  EXPECT_EQ(product.Data().m_SelectedValues[1].m_Storage.GetRaw(), 1);
  EXPECT_EQ(product.Data().m_SelectedValues[0].m_Storage.GetRaw(), 0);
  EXPECT_EQ(Values(product.Data().m_ABValues[0]), live);
  EXPECT_EQ(Values(product.Data().m_ABValues[1]), live);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(product.Macro(i), live[static_cast<size_t>(i)]);

  // Moving B and switching back brings A's values; switching again brings B's.
  product.MoveMacro(0, 0.9);
  // Leaving B stores its 0.9 and A's 0.2 returns. This switch must not fill both states again, or
  // A's value would be lost.
  product->CustomPerformAB();
  EXPECT_EQ(product.Macro(0), 0.2);
  product->CustomPerformAB();
  EXPECT_EQ(product.Macro(0), 0.9);
}

// While a macro control glides towards a new value, the selected state keeps the value the
// control shows, where its glide ends: switched back, the control stands there again. The
// state first filled readies the other one with it.
TEST(ProductAB, TheSelectedStateHoldsTheValueEachMacroControlShowsWhileItGlides) {
  Product product("multi=\"2\" publicmulti=\"2\"");
  product.MoveMacro(0, 0.2);
  product.MoveMacro(1, 0.6);
  MAudioPlugin::MMultiParameter& macro = *product->m_MultiParameters[0];
  macro.m_SpeedValue = 1.0;  // a second across the whole range
  macro.GetSpeedParameter().SetProcessing(1.0);
  macro.m_Parameter.m_Value.m_Storage.Set(0.8);
  macro.m_Parameter.InitializeByEdited();
  macro.Process(0, 0);
  // The edited value is 0.8 and the driven one still 0.2, so the snapshots checked below reveal
  // which of the two was copied.
  ASSERT_EQ(product.Macro(0), 0.8);
  ASSERT_EQ(macro.GetCurrentValue(), 0.2) << "the glide has not moved yet";
  product->CustomCopyMultiToAB();
  EXPECT_EQ(Values(product.Data().m_ABValues[0]), (std::vector<double>{0.8, 0.6}));
  EXPECT_EQ(Values(product.Data().m_ABValues[1]), (std::vector<double>{0.8, 0.6}));
}

// A state saved while a glide runs keeps the value the glide heads for, which is what the
// host set and reads back: a project reopens there, not short of it.
TEST(ProductAB, AStateSavedDuringAGlideReopensAtTheValueTheHostSet) {
  Product product("multi=\"2\" publicmulti=\"2\"");
  product.MoveMacro(0, 0.2);
  product.MoveMacro(1, 0.6);
  MAudioPlugin::MMultiParameter& macro = *product->m_MultiParameters[0];
  macro.m_SpeedValue = 1.0;
  macro.GetSpeedParameter().SetProcessing(1.0);
  macro.m_Parameter.m_Value.m_Storage.Set(0.8);
  macro.m_Parameter.InitializeByEdited();
  macro.Process(0, 0);
  ASSERT_EQ(macro.GetCurrentValue(), 0.2) << "the glide has not moved yet";
  MXmlItem root(MStringT<60>("state"));
  product.Save(root);
  EXPECT_EQ(ReadArray(root, "a"), (std::vector<double>{0.8, 0.6}));

  // The second product has no glide set up, so its values can come from the saved tree alone.
  Product reopened("multi=\"2\" publicmulti=\"2\"");
  reopened.Load(root);
  EXPECT_EQ(reopened.Macro(0), 0.8);
  EXPECT_EQ(reopened.Macro(1), 0.6);
}

TEST(ProductAB, CopyGivesTheOtherStateValuesFoldersAndNames) {
  Product product("multi=\"2\" publicmulti=\"2\"");
  product.MoveMacro(0, 0.7);
  product.Data().m_PresetNamesA[0] = MStringT<60>("Warm");
  product.Data().m_PresetFoldersA[0] = MStringT<60>("Pads");
  product->CustomPerformCopyAB();
  // A copy goes from the selected state to the other one and neither switches the selection nor
  // moves a live control.
  EXPECT_EQ(product.Data().m_AB, 0);
  EXPECT_EQ(product.Data().m_ABValues[1][0], 0.7);
  EXPECT_EQ(Text(product.Data().m_PresetNamesB[0]), "Warm");
  EXPECT_EQ(Text(product.Data().m_PresetFoldersB[0]), "Pads");
  EXPECT_EQ(product.Macro(0), 0.7);
}

// The product's own controls: in state B, "B Source" mutes chain B (its controls switched
// off), then "Gain (B)" moves from 0.8 to 0.2 and the user switches to A at once. State B
// keeps 0.2, the value the control shows, and switching back brings it (a switched-off
// control's glide never ran, and it used to keep 0.8).
TEST(ProductAB, AControlMovedWhileItsChainIsMutedKeepsItsValueInItsState) {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  MCustomPlugin product(params);
  product.InitializePlugin();
  constexpr int kSource = 2, kGain = 32;
  auto set = [&](int i, double v) {
    auto& parameter = product.m_MultiParameters[i]->m_Parameter;
    parameter.SetParameterEdited(v);
    parameter.SetParameterProcessing(v);
  };
  // B is selected first, so that the gain changes below belong to state B and leaving it has to
  // store them.
  product.CustomPerformAB();
  ASSERT_EQ(product.m_CustomData->m_AB, 1);
  set(kGain, 0.8);
  product.m_MultiParameters[kGain]->UpdateAfterLoading();
  // The control is settled at 0.8 while still enabled, which gives the later move to 0.2 an older
  // value it could wrongly keep.
  product.m_MultiParameters[kGain]->Process(0, 1);
  set(kSource, 2 / 3.0);  // "Mute"
  // Without the control really switched off, the test would pass without reaching the case it is
  // about.
  ASSERT_FALSE(product.m_MultiParameters[kGain]->m_Enabled.IsOn());
  set(kGain, 0.2);
  product.CustomPerformAB();
  EXPECT_EQ(product.m_CustomData->m_ABValues[1][kGain], 0.2);
  product.CustomPerformAB();
  EXPECT_EQ(product.m_MultiParameters[kGain]->m_Parameter.GetEdited(), 0.2);
  // This product is not held by the fixture, so its teardown is done by hand in the same order.
  product.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
