// The plug-in base classes, the host face, the parameter registry and the automatons,
// driven through a recording host face and a hand-set clock.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "gui/core/MSystemEventParams.h"
#include "io/MHashStream.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameter.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "support/AlertRecorder.h"
#include "support/ResidentPages.h"

namespace {

// Narrows each unit to one char so texts can be compared with plain literals. Only units that fit
// a char come through unchanged, so the tests compare texts of plain letters.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// The clock in milliseconds, set by hand.
double g_NowMs = 1000000;
// The platform clock counts in seconds, the tests in milliseconds: 1000000 becomes 1000.0. The
// variable is shared by all tests here and not reset between them, so a test may rely only on the
// steps it adds itself.
CFAbsoluteTime HandClock() { return g_NowMs / 1000.0; }

// Installs the hand clock for the lifetime of the object. There is no nesting count: when two
// overrides are alive, the first one destroyed takes the hand clock away from both.
class ClockOverride {
 public:
  ClockOverride() { PlatformSetAbsoluteTimeSource(&HandClock); }
  ~ClockOverride() { PlatformSetAbsoluteTimeSource(nullptr); }
};

// A continuous parameter holding its edited and processing ratios.
class RatioParameter : public MParameterWithGUI {
 public:
  double m_Edited = 0;
  double m_Processing = 0;
  int m_ProcessingSets = 0;
  // The comparison has to come before the store, and it is exact: any different ratio counts as a
  // change here. The base's own result is dropped in favour of it.
  bool SetParameterEdited(double ratio) override {
    const bool changed = ratio != m_Edited;
    m_Edited = ratio;
    MParameter::SetParameterEdited(ratio);
    return changed;
  }
  double GetParameterEdited() override { return m_Edited; }
  bool SetParameterProcessing(double ratio) override {
    m_Processing = ratio;
    ++m_ProcessingSets;
    return MParameter::SetParameterProcessing(ratio);
  }
  // Copies the edited ratio directly, without passing through SetParameterProcessing, so preparing
  // a parameter doesn't raise the set count.
  void InitializeByEdited() override { m_Processing = m_Edited; }
  double GetParameterProcessing() override { return m_Processing; }
  // An edit from the editor.
  void Edit(double ratio) {
    // The new ratio is stored before the notification goes out, so whatever reads the parameter
    // while handling it already sees the new value.
    SetParameterEdited(ratio);
    NotifyChanged(1, 0, 1);
  }
};

// An entry that only shapes the section names of the parameters initialised after it. Being
// unlisted, it takes no registry index. With A as a section start, B as a plain group and End as a
// start that also ends sections, y after B reads "A - B - y" and z after End just "z".
class GroupParameter : public MParameterWithGUI {
 public:
  GroupParameter(bool sectionStart, bool ends) : m_Ends(ends) {
    SetFlag(kUnlisted, true);
    SetGuiFlag(kGuiSectionStart, sectionStart);
  }
  int GetParameterType() override { return 7; }
  uint32_t GetGroupFlags() const override { return m_Ends ? uint32_t(kGroupEndsSections) : 0u; }
  bool m_Ends;
};

class TestPlugin : public MAudioPlugin {
 public:
  TestPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "TestPlugin", ""}) {}
  int GetLatency() override { return m_Latency; }
  // The registry's tests look at the module's own entries, without the engine's four.
  void AddParameters() override { MAudioPluginBase::AddParameters(); }
  // Keeps the value from before the edit, not the new one, and doesn't call the base, so a test
  // can read which edits asked for an undo step.
  void UndoStore(int index, double previous) override { m_Undo.push_back({index, previous}); }
  int m_Latency = 0;
  std::vector<std::pair<int, double>> m_Undo;
};

// Records every call the host would receive.
class RecordingInterface : public MAudioPluginInterface {
 public:
  // The gesture calls are only written down and not passed to the base, so their order in m_Calls
  // is the order in which the host would see them.
  void StartAutomation(int index) override { m_Calls.push_back("Start " + std::to_string(index)); }
  void PerformAutomation(int index, double value) override {
    // std::to_string prints a double with six decimals, so 0.25 is expected as "0.250000", and two
    // values differing only beyond the sixth decimal look the same in the list.
    m_Calls.push_back("Perform " + std::to_string(index) + " " + std::to_string(value));
  }
  void FinishAutomation(int index) override { m_Calls.push_back("Finish " + std::to_string(index)); }
  void GenerateMIDIEvent(int, char*) override {}
  // Unlike the other recorded calls this one runs the base first, so the base's own handling of a
  // report still takes place.
  void ReportLatency(int samples) override {
    MAudioPluginInterface::ReportLatency(samples);
    m_Calls.push_back("Latency " + std::to_string(samples));
  }
  void UpdateParameterNames() override { m_Calls.push_back("Names"); }
  std::vector<std::string> m_Calls;
};

std::vector<std::string>& g_Alerts = AlertRecorder::Alerts();

// A plug-in with parameters p0..p3 bound to a recording host face.
struct HostedPlugin {
  // The body runs after every member is built, so plugin can be used here although it is declared
  // last. The vector gets its final size up front because the registry holds pointers to its
  // elements; growing it later would leave them dangling. There are names for at most four
  // parameters.
  explicit HostedPlugin(std::vector<bool> published = {true, true}) : parameters(published.size()) {
    for (size_t i = 0; i < parameters.size(); ++i) {
      // Literals: a text made from a char pointer refers to it without a copy.
      static const char* const kNames[] = {"p0", "p1", "p2", "p3"};
      parameters[i].Initialize(plugin, kNames[i], "", "");
      parameters[i].SetFlag(MParameter::kPublic, published[i]);
    }
    // Binding builds the registry, so the parameters must be initialised and their published flags
    // set before this call.
    host.SetPlugin(*plugin, "VST3");
    // Forgets whatever the binding itself reported, so that each test starts from an empty list.
    host.m_Calls.clear();
  }
  // A destructor's body runs before the members go, so events still queued for the plug-in or the
  // host face are delivered while both exist.
  ~HostedPlugin() { MEventProcessor::Global.ExecuteEvents(); }
  ClockOverride clock;
  // Declared before host and therefore destroyed after it: the plug-in goes away with the host
  // face while the parameters it points to are still alive.
  std::vector<RatioParameter> parameters;
  RecordingInterface host;
  // Owned by the host face.
  TestPlugin* plugin = new TestPlugin();
};

// A lone bus has no number and several are numbered from 1, except that a second input of exactly
// two is named as the sidechain instead of giving "In 1" and "In 2".
TEST(PluginBuses, NamesFollowTheBusCounts) {
  struct Case {
    int inputs, outputs;
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {2, 1, {"In", "Sidechain"}, {"Out"}},
      {1, 3, {"In"}, {"Out 1", "Out 2", "Out 3"}},
      {4, 1, {"In 1", "In 2", "In 3", "In 4"}, {"Out"}},
  };
  for (const Case& c : cases) {
    TestPlugin plugin;
    plugin.m_InputBusCount = c.inputs;
    plugin.m_OutputBusCount = c.outputs;
    for (size_t bus = 0; bus < c.in.size(); ++bus) EXPECT_EQ(Text(plugin.GetInputBusName(int(bus))), c.in[bus]);
    for (size_t bus = 0; bus < c.out.size(); ++bus) EXPECT_EQ(Text(plugin.GetOutputBusName(int(bus))), c.out[bus]);
  }
}

TEST(PluginRegistry, GroupsNameTheSectionsOfTheParametersAfterThem) {
  TestPlugin plugin;
  GroupParameter a(true, false), b(false, false), end(true, true);
  RatioParameter x, y, z;
  a.Initialize(&plugin, "A", "", "");
  x.Initialize(&plugin, "x", "", "");
  b.Initialize(&plugin, "B", "", "");
  y.Initialize(&plugin, "y", "", "");
  end.Initialize(&plugin, "End", "", "");
  z.Initialize(&plugin, "z", "", "");
  plugin.InitializeParameters(1);
  // Six parameters were initialised, but the three groups are unlisted and take no index.
  ASSERT_EQ(plugin.GetRegistryCount(), 3);
  EXPECT_EQ(Text(plugin.GetParameterID(0)), "A - x");
  EXPECT_EQ(Text(plugin.GetParameterID(1)), "A - B - y");
  EXPECT_EQ(Text(plugin.GetParameterID(2)), "z");
  // 3 is the count, one past the last index, and -1 lies below the first. Both must read as an
  // empty text rather than reach outside the registry.
  EXPECT_EQ(Text(plugin.GetParameterID(3)), "");
  EXPECT_EQ(Text(plugin.GetParameterID(-1)), "");
  EXPECT_EQ(plugin.GetParameterIndex(y), 1);
  EXPECT_EQ(plugin.GetParameterIndex(a), -1);
  EXPECT_TRUE(y.HasFlag(MParameter::kAttached));
}

// The initialisation order is a, b, c, d with only b and d published, so the registry must read b,
// d, a, c: published entries first, in their own order. The host can then use the indices 0 to
// count - 1 directly.
TEST(PluginRegistry, PublishedEntriesComeFirstAndASecondBuildChangesNothing) {
  TestPlugin plugin;
  RatioParameter n1, y1, n2, y2;
  RatioParameter* all[] = {&n1, &y1, &n2, &y2};
  const bool published[] = {false, true, false, true};
  for (int i = 0; i < 4; ++i) {
    static const char* const kNames[] = {"a", "b", "c", "d"};
    all[i]->Initialize(&plugin, kNames[i], "", "");
    all[i]->SetFlag(MParameter::kPublic, published[i]);
  }
  plugin.InitializeParameters(1);
  EXPECT_EQ(plugin.GetParameterCount(), 2);
  EXPECT_EQ(plugin.GetAutomaton(0)->m_Parameter, &y1);
  EXPECT_EQ(plugin.GetAutomaton(1)->m_Parameter, &y2);
  EXPECT_EQ(y2.m_HostIndex, 1);
  // A second build must replace the entries, not append to them; appending would give 8 registered
  // and 4 published.
  plugin.InitializeParameters(1);
  EXPECT_EQ(plugin.GetRegistryCount(), 4);
  EXPECT_EQ(plugin.GetParameterCount(), 2);
  EXPECT_EQ(plugin.GetAutomaton(1)->m_Parameter, &y2);
  plugin.ClearParameters();
  EXPECT_EQ(plugin.GetRegistryCount(), 0);
  EXPECT_EQ(plugin.GetParameterCount(), 0);
}

TEST(PluginRegistry, SectionAndNameTurnIntoHostNames) {
  TestPlugin plugin;
  RatioParameter sectioned, plain;
  plugin.AddParameter(sectioned, "S", 0, 1, 0);
  plugin.AddParameter(plain, "", 0, 1, 0);
  sectioned.m_Name = "N";
  plain.m_Name = "P";
  // The entries made so far were added while both names were still empty. They are thrown away,
  // and those read below come from the second round, made with the names in place.
  plugin.ClearParameters();
  plugin.AddParameter(sectioned, "S");
  plugin.AddParameter(plain, "");
  // The same parameter may be entered twice and gets a separate entry at index 2. Its section
  // already ends in "- ", so no second separator is put before the name.
  plugin.AddParameter(plain, "Dash- ");
  // The second argument picks the form: 0 puts the name first with the section in brackets, 1
  // gives the section, the separator and then the name.
  EXPECT_EQ(Text(plugin.GetParameterIDForHost(0, 0)), "N (S)");
  EXPECT_EQ(Text(plugin.GetParameterIDForHost(0, 1)), "S - N");
  EXPECT_EQ(Text(plugin.GetParameterIDForHost(1, 0)), "P");
  EXPECT_EQ(Text(plugin.GetParameterID(2)), "Dash- P");
  EXPECT_EQ(Text(plugin.GetParameterIDForHost(3, 0)), "");
  EXPECT_EQ(Text(plugin.GetParameterIDForHost(-1, 1)), "");
}

TEST(PluginRegistry, NamesHashAndItsReport) {
  HostedPlugin none({false});
  // The only parameter is unpublished, so no name goes into the hash. The result is still a full
  // digest, unlike the empty text a sub-plug-in returns at the end of this test.
  EXPECT_EQ(Text(none.plugin->GetParameterNamesHash()), "D41D8CD98F00B204E9800998ECF8427E");

  HostedPlugin hosted;
  const MStringT<60> first = hosted.plugin->GetParameterNamesHash();
  // The published names are hashed as one run of text in registry order, with nothing between
  // them.
  EXPECT_EQ(Text(first), Text(MMD5Stream::Get(MStringT<60>("p0p1"))));
  hosted.plugin->UpdateParameterNames(0);
  EXPECT_TRUE(hosted.host.m_Calls.empty());  // the first hash was kept at initialisation
  hosted.parameters[1].m_Name = "renamed";
  // The registry is rebuilt so that the hash is taken from the new name. The first update after it
  // finds a different hash and reports; the second finds the one just kept and stays silent.
  hosted.plugin->ClearParameters();
  hosted.plugin->InitializeParameters(1);
  hosted.plugin->UpdateParameterNames(0);
  hosted.plugin->UpdateParameterNames(0);
  EXPECT_EQ(hosted.host.m_Calls, std::vector<std::string>{"Names"});
  // An argument of 1 reports even though the hash hasn't changed since the last call.
  hosted.plugin->UpdateParameterNames(1);
  EXPECT_EQ(hosted.host.m_Calls.size(), 2u);

  TestPlugin sub;
  sub.SetPluginFlag(MPlugin::kSubPlugin, true);
  EXPECT_EQ(Text(sub.GetParameterNamesHash()), "");
}

TEST(PluginGestures, EditsOpenOneGestureThatTheTimerClosesAfterASecond) {
  HostedPlugin hosted;
  hosted.plugin->SetLastBlockTime(0);  // no audio: edits apply at once
  hosted.parameters[0].Edit(0.25);
  g_NowMs += 400;
  hosted.parameters[0].Edit(0.5);
  EXPECT_EQ(hosted.host.m_Calls, (std::vector<std::string>{"Start 0", "Perform 0 0.250000", "Perform 0 0.500000"}));
  // The second is counted from the last edit, not from the start of the gesture: at this point the
  // gesture is 1400 ms old but only 1000 ms have passed since the edit to 0.5.
  g_NowMs += 1000;
  hosted.host.OnTimer();  // exactly 1000 ms: still open
  EXPECT_EQ(hosted.host.GetOpenGestureCount(), 1);
  g_NowMs += 1;
  hosted.host.OnTimer();
  EXPECT_EQ(hosted.host.m_Calls.back(), "Finish 0");
  EXPECT_EQ(hosted.host.GetOpenGestureCount(), 0);
  hosted.parameters[0].Edit(0.75);
  // Entries 0 to 3 are the start, two values and the finish of the first gesture, so the next edit
  // has to open a new one at entry 4.
  EXPECT_EQ(hosted.host.m_Calls[4], "Start 0");
}

TEST(PluginGestures, ReportsSkipTinyChangesUnpublishedEntriesAndTheGuard) {
  HostedPlugin hosted({true, false});
  hosted.plugin->SetLastBlockTime(0);
  hosted.parameters[0].Edit(0.5);
  // A step of 1e-9 is too small to count as a change: it gives neither a host call nor an undo
  // entry.
  hosted.parameters[0].Edit(0.5 + 1e-9);
  hosted.parameters[1].Edit(0.3);  // registered, unpublished: undo only
  // While the guard is above zero an edit is kept from the host. The expected lists show that the
  // edit to 0.9 leaves no undo entry either.
  hosted.plugin->m_AutomationOutputGuard = 1;
  hosted.parameters[0].Edit(0.9);
  hosted.plugin->m_AutomationOutputGuard = 0;
  EXPECT_EQ(hosted.host.m_Calls, (std::vector<std::string>{"Start 0", "Perform 0 0.500000"}));
  EXPECT_EQ(hosted.plugin->m_Undo, (std::vector<std::pair<int, double>>{{0, 0.0}, {1, 0.0}}));
  hosted.host.SendAutomation(2, 0.1);  // index at the published count
  hosted.host.SendAutomation(-5, 0.1);
  EXPECT_EQ(hosted.host.m_Calls.size(), 2u);
  // Calls turned away for their index must leave the guard as they found it. A guard left above
  // zero would silence later edits, as it did the one to 0.9.
  EXPECT_EQ(hosted.plugin->m_AutomationOutputGuard.load(), 0);
}

TEST(PluginGestures, TouchOpensAndReleaseCloses) {
  HostedPlugin hosted;
  MSystemEventParams press, release, other;
  release.m_Kind = MSystemEventParams::kButtonRelease;
  other.m_Kind = MSystemEventParams::kRightButtonUp;
  MOnSystemEventParams params;
  params.m_Event = &press;
  hosted.parameters[1].OnParameterTouchHandler(params);
  params.m_Event = &other;
  // Only the release of the button that opened the gesture closes it; a right button coming up in
  // between neither closes it nor opens another. No value is reported, as a touch changes none.
  hosted.parameters[1].OnParameterTouchHandler(params);
  params.m_Event = &release;
  hosted.parameters[1].OnParameterTouchHandler(params);
  hosted.parameters[1].OnParameterTouchHandler(params);  // no open gesture: nothing
  EXPECT_EQ(hosted.host.m_Calls, (std::vector<std::string>{"Start 1", "Finish 1"}));
}

TEST(PluginAutomatons, EditsAreSmoothedOnlyWhileBlocksRun) {
  HostedPlugin hosted;
  TestPlugin& plugin = *hosted.plugin;
  // 1024 ms since the last block is the longest gap that still counts as audio running, so the
  // edit below waits as a request and the processing value stays at 0 until a block takes it.
  plugin.SetLastBlockTime(static_cast<int64_t>(g_NowMs) - 1024);
  plugin.m_EditRampLength = 960;
  plugin.m_Asleep = 0;
  hosted.parameters[0].Edit(0.5);
  ASSERT_EQ(plugin.GetPendingAutomationCount(), 1);
  EXPECT_EQ(hosted.parameters[0].m_Processing, 0);
  g_NowMs += 1;  // 1025 ms without a block: applies at once, pending requests dropped
  hosted.parameters[0].Edit(0.75);
  EXPECT_EQ(hosted.parameters[0].m_Processing, 0.75);
  EXPECT_EQ(plugin.GetPendingAutomationCount(), 0);
  // A stepped parameter never waits for the audio thread.
  plugin.SetLastBlockTime(static_cast<int64_t>(g_NowMs));
  hosted.parameters[1].SetFlag(MParameter::kDiscrete, true);
  hosted.parameters[1].Edit(1.0);
  EXPECT_EQ(hosted.parameters[1].m_Processing, 1.0);
  EXPECT_EQ(plugin.GetPendingAutomationCount(), 0);
}

TEST(PluginAutomatons, SubPluginEntriesAreNamedUnderTheirModule) {
  ClockOverride clock;
  TestPlugin module, product;
  RatioParameter gain;
  gain.Initialize(&module, "Gain", "", "");
  module.SetPluginFlag(MPlugin::kSubPlugin, true);
  module.InitializeParameters(1);
  // The product's entry refers to the module's own parameter instead of a copy. The parameter
  // keeps the module as its plug-in, so an edit still goes there first.
  MAudioPluginBase::MAutomaton* entry = product.AddSubPluginParameter(*module.GetAutomaton(0), "Delay");
  EXPECT_TRUE(entry->m_SubPlugin);
  EXPECT_EQ(Text(product.GetParameterID(0)), "Delay - Gain");
  EXPECT_EQ(Text(product.GetParameterIDForHost(0, 0)), "Gain (Delay)");
  EXPECT_EQ(gain.m_Plugin, &module);
  // Before the host's registry is built the entry has no index: an edit reaches only the
  // module's own automaton, and nothing indexes out of the host's table.
  module.SetLastBlockTime(0);
  gain.Edit(0.4);
  EXPECT_EQ(gain.m_Processing, 0.4);
  // Both plug-ins have the same name, so the expected text shows that the path is joined with a
  // separator but not which of the two comes first.
  module.m_Parent = &product;
  EXPECT_EQ(Text(module.GetIDUpToRootPlugin()), "TestPlugin - TestPlugin");
}

// A host lists its module's entries again under the module's prefix, and the host above
// it lists the host's: each forwarding entry reads back, is found and names the host's
// parameter as the joined text it stands for (a prefix ending in "- " adds no separator,
// an empty one nothing, an empty text no separator either), also after the registries
// below it were cleared and their stores' memory written again.
TEST(PluginAutomatons, ForwardedEntriesReadAsTheirJoinedIdentifiers) {
  ClockOverride clock;
  AlertRecorder alerts;
  TestPlugin module, chain, product;
  RatioParameter gain, drive, unnamed;
  gain.Initialize(&module, "Gain", "", "");
  drive.Initialize(&module, "Drive", "", "");
  unnamed.Initialize(&module, "", "", "");
  module.AddParameter(gain, "Input");
  module.AddParameter(drive, "");
  module.AddParameter(unnamed, "");
  // "Slot 2" with an o with macron (U+014D): the stores keep it as its base letter.
  const MChar slot[] = {'S', 'l', 0x14D, 't', ' ', '2'};
  MStringT<60> slotPrefix;
  slotPrefix.SetUnits(slot, 6);
  // The lists are stacked: the chain forwards the module's three entries, and the product forwards
  // the chain's three twice, once under a prefix and once under an empty one. Indices 0 to 2, 3 to
  // 5 and 6 thus match the rows of the expected table.
  for (int i = 0; i < 3; ++i) chain.AddSubPluginParameter(*module.GetAutomaton(i), slotPrefix);
  for (int i = 0; i < 3; ++i) product.AddSubPluginParameter(*chain.GetAutomaton(i), "Chain - ");
  for (int i = 0; i < 3; ++i) product.AddSubPluginParameter(*chain.GetAutomaton(i), "");
  // This entry has no section and its parameter no name, so the prefix stands alone, without a
  // trailing separator.
  product.AddSubPluginParameter(*module.GetAutomaton(2), "Rack");
  const char* const expected[] = {"Chain - Slot 2 - Input - Gain", "Chain - Slot 2 - Drive", "Chain - Slot 2",
                                  "Slot 2 - Input - Gain",         "Slot 2 - Drive",         "Slot 2",
                                  "Rack"};
  // Run twice, before and after the lower registries are overwritten, with when telling the two
  // apart in a failure. An ASSERT in here leaves only this lambda, not the whole test.
  auto check = [&](const char* when) {
    ASSERT_EQ(product.GetRegistryCount(), 7);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(Text(product.GetParameterID(i)), expected[i]) << when;
      EXPECT_EQ(product.GetParameterByIDIfExists(MStringT<60>(expected[i])), i) << when << ": " << expected[i];
    }
    // Only the last part counts as the name; everything before it, prefixes included, goes into
    // the brackets.
    EXPECT_EQ(Text(product.GetParameterIDForHost(0, 0)), "Gain (Chain - Slot 2 - Input)") << when;
    EXPECT_EQ(Text(product.GetParameterIDForHost(4, 1)), "Slot 2 - Drive") << when;
    MStringT<60> asked;
    const MChar drive[] = {'S', 'l', 0x14D, 't', ' ', '2', ' ', '-', ' ', 'D', 'r', 'i', 'v', 'e'};
    // The search text is given with the accented letter although the stored identifier has the
    // plain one. The lookup has to fold it the same way to find entry 4.
    asked.SetUnits(drive, 14);
    EXPECT_EQ(product.GetParameterByIDIfExists(asked), 4) << when;
  };
  check("built");
  EXPECT_EQ(Text(chain.GetParameterID(0)), "Slot 2 - Input - Gain");
  module.ClearParameters();
  chain.ClearParameters();
  // Fills the emptied stores with other, longer text. A forwarding entry that still pointed into
  // them would now read as a run of x or y instead of its identifier.
  for (int round = 0; round < 8; ++round) {
    module.AddParameter(gain, "Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    chain.AddParameter(drive, "Yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy");
  }
  check("after the registries below were cleared");
  EXPECT_TRUE(g_Alerts.empty());
}

// A host whose registry is its module's entries under a prefix.
class ForwardingPlugin : public TestPlugin {
 public:
  explicit ForwardingPlugin(TestPlugin& module) : m_Module(module) {}
  // The base isn't called, so the registry holds the forwarded entries and nothing else. The
  // module's registry must be filled before this runs, and the module must outlive this plug-in,
  // which keeps only a reference.
  void AddParameters() override {
    for (int i = 0; i < m_Module.GetRegistryCount(); ++i) AddSubPluginParameter(*m_Module.GetAutomaton(i), "Delay");
  }
  TestPlugin& m_Module;
};

TEST(PluginRegistry, NamesHashReadsForwardedEntriesAsTheirJoinedIdentifiers) {
  ClockOverride clock;
  TestPlugin module;
  RatioParameter gain, drive;
  gain.Initialize(&module, "Gain", "", "");
  drive.Initialize(&module, "Drive", "", "");
  module.SetPluginFlag(MPlugin::kSubPlugin, true);
  module.AddParameter(gain, "Input");
  module.AddParameter(drive, "");
  gain.SetFlag(MParameter::kPublic, true);
  drive.SetFlag(MParameter::kPublic, true);
  RecordingInterface host;
  // Owned by the host face.
  auto* product = new ForwardingPlugin(module);
  // The binding builds the product's registry from the module's, so the entries and their
  // published flags have to be in place by now.
  host.SetPlugin(*product, "VST3");
  ASSERT_EQ(product->GetParameterCount(), 2);
  // As with plain entries nothing separates the names, so "Gain" runs straight into the "Delay" of
  // the next identifier.
  EXPECT_EQ(Text(product->GetParameterNamesHash()), Text(MMD5Stream::Get(MStringT<60>("Delay - Input - GainDelay - Drive"))));
  // Delivers what the binding queued while the product, the host face and the module are all still
  // alive.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(PluginHost, SettersReportOnlyChanges) {
  HostedPlugin hosted;
  EXPECT_TRUE(hosted.host.SetSampleRate(44100));
  // This literal is a different double from 44100, the next one above it, so an exact comparison
  // would report a change. The setter treats it as the same rate, while the 0.0001 further down
  // counts as new.
  EXPECT_FALSE(hosted.host.SetSampleRate(44100.00000000001));
  EXPECT_EQ(hosted.plugin->m_HostSampleRate, 44100);
  EXPECT_TRUE(hosted.host.SetSampleRate(44100.0001));
  EXPECT_FALSE(hosted.host.SetChannels(8, 8));  // the plug-in's maximum after binding
  EXPECT_TRUE(hosted.host.SetChannels(1, 2));
  EXPECT_TRUE(hosted.host.SetOffline(1));
  EXPECT_FALSE(hosted.host.SetOffline(1));
}

TEST(PluginHost, LatencyRequestsReportOnlyWhatChanged) {
  HostedPlugin hosted;
  hosted.plugin->m_Latency = 64;
  hosted.host.SetSampleRate(48000);
  hosted.host.Setup(0);
  EXPECT_EQ(hosted.host.m_Calls, std::vector<std::string>{"Latency 64"});
  // The ramp follows the sample rate: 960 samples at 48000 Hz are 20 ms.
  EXPECT_EQ(hosted.plugin->m_EditRampLength, 960);
  hosted.host.m_TimerLatency = 64;
  hosted.host.OnTimer();  // request 1, unchanged: no host call
  EXPECT_EQ(hosted.host.m_Calls.size(), 1u);
  EXPECT_EQ(hosted.host.m_LatencyRequest, 0);
  hosted.host.m_LatencyRequest = 2;  // after a state load: always
  hosted.host.OnTimer();
  EXPECT_EQ(hosted.host.m_Calls.back(), "Latency 64");
  hosted.host.Setup(1);  // channels unchanged: nothing at all
  EXPECT_EQ(hosted.host.m_Calls.size(), 2u);
  hosted.plugin->m_Switches.m_EnableLatencyReporting = 0;
  hosted.host.Setup(0);
  // With reporting switched off the host is told 0, while the plug-in still remembers its real
  // latency of 64.
  EXPECT_EQ(hosted.host.m_Calls.back(), "Latency 0");
  EXPECT_EQ(hosted.plugin->m_LastReportedFullLatency, 64);
}

TEST(PluginHost, SetupQueuesOneGUISetupAndPreparesParameters) {
  HostedPlugin hosted;
  // Written straight to the field, so no edit is notified and the processing ratio stays 0. Only
  // the set-up can bring it to 0.6, by copying the edited value.
  hosted.parameters[0].m_Edited = 0.6;
  hosted.host.SetSampleRate(44100);
  hosted.host.Setup(0);
  hosted.host.Setup(0);
  EXPECT_EQ(hosted.parameters[0].m_Processing, 0.6);
  // The engine's set-up turns the base's pending mark into one AnyChangeNotify at once.
  EXPECT_FALSE(hosted.plugin->IsPendingChange());
  // The second Setup finds a GUI set-up already waiting and adds none, so two calls leave one
  // event.
  EXPECT_EQ(hosted.plugin->m_OnSetupGUI.GetPendingCount(), 1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(hosted.plugin->m_OnSetupGUI.GetPendingCount(), 0);
}

class FailingPlugin : public TestPlugin {
 public:
  void InitializePlugin() override { throw MException("", "No settings."); }
};

TEST(PluginHost, AFailedInitialisationIsShownFromTheMainThreadOnly) {
  AlertRecorder alerts;
  {
    RecordingInterface host;
    // The exception must not leave SetPlugin. The message waits in the event queue, and the
    // plug-in stays bound with its channel count at the maximum, as the next checks show.
    host.SetPlugin(*new FailingPlugin(), "VST");
    EXPECT_TRUE(g_Alerts.empty());  // the host's thread is never held by a modal box
    EXPECT_EQ(host.GetPlugin()->m_FullChannels, host.GetPlugin()->m_Features.m_MaxChannels);
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(g_Alerts, std::vector<std::string>{"No settings."});
  }
}

// The hand-off queues take no room in the plug-in object, whose pages the heap may have
// written before: on fresh pages, filling and draining the queues writes no page of the
// object the constructor left unwritten, and the queues still take their full counts, drop
// what comes beyond and hand over what they took.
TEST(PluginBase, HandOffRingsLieOutsideThePluginObject) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages, because memory is mapped and counted by the page: an object of 2.5
  // pages would get 3.
  const size_t size = (sizeof(TestPlugin) + page - 1) / page * page;
  // A private anonymous mapping takes up no memory until a page is written, so the resident pages
  // of the region show where the object was touched. Heap memory might have been written earlier
  // and would hide that.
  void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  const float* begin = static_cast<const float*>(region);
  const float* end = begin + size / sizeof(float);
  TestPlugin* plugin = new (region) TestPlugin();
  // The constructor writes some pages itself, so the baseline is taken after it. What matters is
  // that the number doesn't grow from here on.
  const int written = ResidentPages(begin, end);
  for (int i = 0; i < MAudioPluginBase::kHostReportCapacity; ++i)
    ASSERT_TRUE(plugin->QueueHostReport(i, 0.5, false, false)) << i;
  // A full queue refuses the newcomer and counts it as dropped; the reports already queued stay,
  // as the later drain returns the full capacity.
  EXPECT_FALSE(plugin->QueueHostReport(0, 0.5, false, false));
  EXPECT_EQ(plugin->GetHostReportsDropped(), 1);
  for (int i = 0; i < MAudioPluginBase::kKeptPointCapacity; ++i)
    ASSERT_TRUE(plugin->KeepAutomationPoint(i, i, 0.25, MAudioPluginBase::kKeptSchedule)) << i;
  EXPECT_FALSE(plugin->KeepAutomationPoint(0, 0, 0.25, MAudioPluginBase::kKeptSchedule));
  EXPECT_EQ(plugin->GetKeptAutomationPointCount(), MAudioPluginBase::kKeptPointCapacity);
  EXPECT_TRUE(plugin->HasKeptAutomationPoint(MAudioPluginBase::kKeptPointCapacity - 1));
  EXPECT_EQ(plugin->DrainHostReports(), MAudioPluginBase::kHostReportCapacity);
  EXPECT_EQ(plugin->DrainHostReports(), 0);
  // Counted after both filling and draining, since either could write to the object if the queues
  // lay inside it.
  EXPECT_EQ(ResidentPages(begin, end), written) << "of " << size / page << " pages";
  // The object was built with placement new in mapped memory, so it is destroyed by hand, and
  // before the mapping goes, instead of with delete.
  plugin->~TestPlugin();
  munmap(region, size);
}

TEST(PluginBase, StoreGroupStoresItsSectionOnly) {
  TestPlugin plugin;
  GroupParameter outside(true, false);
  RatioParameter x;
  MXmlStoreSave store("settings");
  // The group hasn't been initialised with this plug-in yet, so there is no section to store and
  // the call fails. Once it is registered the same call succeeds, even with no parameter following
  // the group.
  EXPECT_FALSE(plugin.StoreGroup(outside, store));
  x.Initialize(&plugin, "x", "", "");
  outside.Initialize(&plugin, "G", "", "");
  EXPECT_TRUE(plugin.StoreGroup(outside, store));
  EXPECT_TRUE(plugin.IsMKolvrane() == false);
}

}  // namespace
