// The AAX adapter in-process over our platform layer: the effect description a host's scan
// reads, instance creation, parameters in both directions, the state chunk and the host's
// notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AAXProbe.h"
#include "gui/core/MSystemEventParams.h"
#include "hosts/aax/MAudioPluginAAXAdapter.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "platform/appkit/Alert.h"
#include "plugin/MMainThread.h"

namespace {

// Hooked in for the length of each test, so an alert raised by a failing construction is answered
// with 0 at once and does not wait for a user.
int QuietAlert(const char*, const char*, int) { return 0; }

// The bytes are read as a C string and copied into the result before the buffer goes out of scope.
std::string Text(const MStringT<60>& text) {
  const MBuffer bytes = text.GetUTF8(1);
  return reinterpret_cast<const char*>(bytes.GetData());
}

// The adapter publishes a plug-in parameter under its index in plain decimal, so index 3 is "3";
// only the master bypass has an identifier in words.
std::string ID(int index) { return std::to_string(index); }

// A chunk record with room for size data bytes.
struct ChunkBuffer {
  // fSize goes in as the room on offer and comes back as the bytes written. It is set after the
  // fill, so a fill character marks all other bytes, header included, and a test can see whether
  // anything was touched.
  explicit ChunkBuffer(size_t room, char fill = 0) : m_Bytes(sizeof(AAX_SPlugInChunkHeader) + room + 1, fill) {
    Get()->fSize = static_cast<int32_t>(room);
  }
  AAX_SPlugInChunk* Get() { return reinterpret_cast<AAX_SPlugInChunk*>(m_Bytes.data()); }
  // The length comes from fSize as it stands now: the room before a GetChunk, the state's size
  // after a successful one. It must not be negative.
  std::vector<char> Data() { return {AAX_ChunkData(Get()), AAX_ChunkData(Get()) + Get()->fSize}; }
  std::vector<char> m_Bytes;
};

class AAXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recipe is a global that shapes each probe plug-in made, so it goes back to its defaults
    // here; otherwise a failure or channel range set by one test would carry over into the next.
    ProbeRecipe = AAXProbeRecipe();
    m_PreviousAlert = PlatformSetAlertHook(&QuietAlert);
  }
  // The adapters are released first, then the events still queued run, and the quiet alert stays
  // hooked until both are done.
  void TearDown() override {
    for (MAudioPluginAAXAdapter* adapter : m_Adapters) adapter->Release();
    MEventProcessor::Global.ExecuteEvents();
    PlatformSetAlertHook(m_PreviousAlert);
  }
  // A new instance through the exported creator, initialised by the controller.
  MAudioPluginAAXAdapter& Make(AAX_IController* controller = nullptr) {
    // The fixture keeps the adapter and releases it in TearDown, so the returned reference holds
    // until the end of the test and the caller must not release it. Settings of the controller
    // that Initialize reads have to be made before this call.
    AAX_CEffectParameters* made = MAAXDispatchCreateInstance("Glarvex", "");
    EXPECT_NE(made, nullptr);
    auto* adapter = dynamic_cast<MAudioPluginAAXAdapter*>(made);
    m_Adapters.push_back(adapter);
    EXPECT_EQ(adapter->Initialize(controller ? controller : &m_Controller), AAX_SUCCESS);
    return *adapter;
  }
  // The unchecked cast relies on the plug-in factory of this test program building an AAXProbe and
  // nothing else.
  static AAXProbe& Probe(MAudioPluginAAXAdapter& adapter) { return *static_cast<AAXProbe*>(adapter.GetPlugin()); }
  // Looks the index up from the parameter object, so the tests do not depend on the order in which
  // the probe registers its parameters.
  static std::string IDOf(MAudioPluginAAXAdapter& adapter, MParameter& parameter) {
    return ID(adapter.GetPlugin()->GetParameterIndex(parameter));
  }

  AAX_IController m_Controller;
  std::vector<MAudioPluginAAXAdapter*> m_Adapters;
  PlatformAlertHook m_PreviousAlert = nullptr;
};

// ---- Effect description -----------------------------------------------------------------------

TEST_F(AAXTest, CollectionWithoutDescriptorAndFailingProbeAnswerFailure) {
  AAX_ICollection refusing;
  refusing.m_RefuseDescriptors = true;
  EXPECT_EQ(GetEffectDescriptions(&refusing), -20004);
  EXPECT_EQ(GetEffectDescriptions(nullptr), -20004);
  // Nothing of the temporary plug-in's failure reaches the registration.
  for (int failure : {1, 2, 3}) {
    ProbeRecipe.m_Failure = failure;
    // A fresh collection for each failure, so the emptiness below speaks for this run alone.
    AAX_ICollection collection;
    EXPECT_EQ(GetEffectDescriptions(&collection), -20004) << failure;
    EXPECT_TRUE(collection.m_Effects.empty());
  }
}

TEST_F(AAXTest, EffectIdentityAndCreators) {
  AAX_ICollection collection;
  ASSERT_EQ(GetEffectDescriptions(&collection), 0);
  ASSERT_EQ(collection.m_Effects.size(), 1u);
  EXPECT_EQ(collection.m_Effects[0].first, "Glarvex");
  EXPECT_EQ(collection.m_ManufacturerName, "Ferndusk");
  EXPECT_EQ(collection.m_PackageNames, std::vector<std::string>{"Glarvex"});
  EXPECT_EQ(collection.m_PackageVersion, 0x10200u);
  const AAX_IEffectDescriptor& effect = *collection.m_Effects[0].second;
  EXPECT_EQ(effect.m_Names, std::vector<std::string>{"Glarvex"});
  ASSERT_EQ(effect.m_ProcPtrs.size(), 2u);
  EXPECT_EQ(effect.m_ProcPtrs[0].first, 0);
  EXPECT_EQ(effect.m_ProcPtrs[1].first, 1);
  // The registered instance creator makes a working instance.
  auto create = reinterpret_cast<AAX_CEffectParameters* (*)()>(effect.m_ProcPtrs[0].second);
  AAX_CEffectParameters* instance = create();
  ASSERT_NE(dynamic_cast<MAudioPluginAAXAdapter*>(instance), nullptr);
  // This instance did not come from Make, so TearDown does not know it and the test has to release
  // it itself.
  instance->Release();
}

// Each case sets the channel range, describes the effect and compares the components in order of
// registration, so a changed order fails as much as a wrong stem or id.
TEST_F(AAXTest, ComponentLadderFollowsTheChannelRange) {
  using Component = std::tuple<int64_t, int64_t, int64_t>;  // input stem, output stem, id index
  const int64_t none = AAX_eStemFormat_None;
  // A stem format holds the channel count in its low 16 bits and the format's index above them:
  // stereo is 1 * 65536 + 2 = 65538, mono 0 * 65536 + 1 = 1.
  auto plain = [](int n) { return int64_t(MAAXStemFormat(n, false)); };
  struct Case {
    int m_Minimum, m_Maximum;
    std::vector<Component> m_Expected;
  };
  std::vector<Component> oneToEight = {{plain(1), plain(1), 0}, {plain(1), plain(2), 1}, {plain(2), plain(2), 2}};
  // The id index counts pairs of input and output widths with input no wider than output. The pair
  // n to n is the last one for its output width, so 3 gives 3 * 4 / 2 - 1 = 5, 4 gives 9 and 8
  // gives 35.
  for (int n = 3; n <= 8; ++n) oneToEight.emplace_back(plain(n), plain(n), n * (n + 1) / 2 - 1);
  std::vector<Component> oneToSixteen = oneToEight;
  // The three ambisonic formats have 4, 9 and 16 channels and share the index 36, the first one
  // after the 35 of eight channels.
  const std::vector<Component> ambisonic = {
      {4 + 14 * 65536, 4 + 14 * 65536, 36}, {9 + 18 * 65536, 9 + 18 * 65536, 36}, {16 + 19 * 65536, 16 + 19 * 65536, 36}};
  // A maximum of 16 brings in all three ambisonic formats, the one with 4 channels too, whatever
  // the minimum; a maximum of 8 brings in none.
  oneToSixteen.insert(oneToSixteen.end(), ambisonic.begin(), ambisonic.end());
  // The minimum applies to the output side: from 2 to 2 channels still offers mono in and stereo
  // out. A minimum of 0 adds no component without a stem.
  const Case cases[] = {
      {1, 2, {{1, 1, 0}, {1, 65538, 1}, {65538, 65538, 2}}},
      {2, 2, {{1, 65538, 1}, {65538, 65538, 2}}},
      {0, 1, {{1, 1, 0}}},
      {1, 8, oneToEight},
      {1, 16, oneToSixteen},
      {9, 16, ambisonic},
      {3, 4, {{plain(3), plain(3), 5}, {plain(4), plain(4), 9}}},
  };
  EXPECT_EQ(none, -100 * 65536);
  for (const Case& c : cases) {
    // The recipe must be set before GetEffectDescriptions, which makes a temporary plug-in to
    // learn the range.
    ProbeRecipe.m_MinimumChannels = c.m_Minimum;
    ProbeRecipe.m_MaximumChannels = c.m_Maximum;
    AAX_ICollection collection;
    ASSERT_EQ(GetEffectDescriptions(&collection), 0);
    std::vector<Component> found;
    for (const AAX_IComponentDescriptor* component : collection.m_Effects[0].second->m_Components) {
      const AAX_IPropertyMap* properties = component->GetProcessProperties();
      ASSERT_NE(properties, nullptr);
      // Zero stands for a property that is absent, which matches none of the expected stems.
      int64_t in = 0, out = 0, plugInID = 0;
      properties->GetProperty(51, &in);
      properties->GetProperty(52, &out);
      properties->GetProperty(13, &plugInID);
      // The component's id is a four-character base plus its index, so subtracting the base leaves
      // the index to compare.
      found.emplace_back(in, out, plugInID - AAX_FourChar('F', 'd', 's', 'k'));
    }
    EXPECT_EQ(found, c.m_Expected) << c.m_Minimum << ".." << c.m_Maximum;
  }
}

TEST_F(AAXTest, StereoComponentPropertiesAndFields) {
  ProbeRecipe.m_MinimumChannels = 2;
  AAX_IEffectDescriptor effect;
  MAAXPluginInformation information;
  information.m_InputBusses = 1;
  information.m_OutputBusses = 1;
  // Calls the description of a single component directly, with no collection around it. The stereo
  // pair has the index 2 * 3 / 2 - 1 = 2, which is added to both ids expected below.
  DescribeAlgorithmComponent(&effect, information, 2, 2, 2, false);
  ASSERT_EQ(effect.m_Components.size(), 1u);
  const AAX_IComponentDescriptor& component = *effect.m_Components[0];
  const AAX_IPropertyMap& properties = *component.GetProcessProperties();
  const std::vector<std::pair<uint32_t, int64_t>> expected = {
      {11, AAX_FourChar('F', 'd', 's', 'k')},     {12, AAX_FourChar('G', 'l', 'a', 'V')},
      {60, 1},
      {51, 65538},
      {52, 65538},
      {13, AAX_FourChar('F', 'd', 's', 'k') + 2}, {14, AAX_FourChar('Z', 'o', 'b', 'q') + 2},
      {304, 1},
      {308, 1}};
  // Compares the whole list, so an extra property or a different order fails too.
  EXPECT_EQ(properties.GetAll(), expected);
  EXPECT_EQ(component.GetProcessProc(), reinterpret_cast<AAX_CProcessProc>(&MAAXProcessCallback));
  // One input bus: no side-chain; no MIDI: neither MIDI node.
  EXPECT_EQ(component.FindField(1), nullptr);
  EXPECT_EQ(component.FindField(5), nullptr);
  EXPECT_EQ(component.FindField(6), nullptr);
  ASSERT_NE(component.FindField(4), nullptr);
  // Four bytes, as the bypass travels to this field as a float.
  EXPECT_EQ(component.FindField(4)->m_Size, 4);
  EXPECT_EQ(component.FindField(4)->m_Type, 1);
  ASSERT_NE(component.FindField(7), nullptr);
  // Eight bytes hold the adapter's address on a 64-bit system; ResetFieldData writes it there.
  EXPECT_EQ(component.FindField(7)->m_Size, 8);
  for (int field : {0, 2, 3}) EXPECT_NE(component.FindField(field), nullptr) << field;

  // Two input busses, three output busses, MIDI both ways.
  information.m_InputBusses = 2;
  information.m_OutputBusses = 3;
  information.m_ReceivesMIDI = information.m_SendsMIDI = true;
  // Describing into the same effect appends, so the full component is the second one.
  DescribeAlgorithmComponent(&effect, information, 2, 2, 2, false);
  const AAX_IComponentDescriptor& full = *effect.m_Components[1];
  ASSERT_NE(full.FindField(1), nullptr);
  EXPECT_EQ(full.FindField(1)->m_Kind, AAX_SFieldDeclaration::SideChainIn);
  std::vector<std::string> stems;
  for (const AAX_SFieldDeclaration& field : full.GetFields())
    if (field.m_Kind == AAX_SFieldDeclaration::AuxOutputStem) {
      stems.push_back(field.m_Name);
      EXPECT_EQ(field.m_Type, 65538);
    }
  // The first output bus is the main output and gets no auxiliary stem, so three busses give two
  // stems, numbered from 2.
  EXPECT_EQ(stems, (std::vector<std::string>{"Output 2", "Output 3"}));
  ASSERT_NE(full.FindField(5), nullptr);
  EXPECT_EQ(full.FindField(5)->m_Name, "Glarvex");
  EXPECT_EQ(full.FindField(5)->m_Options, 0xFFFFu);
  ASSERT_NE(full.FindField(6), nullptr);
  EXPECT_EQ(full.FindField(6)->m_Name, "Glarvex Out");
  EXPECT_EQ(full.FindField(6)->m_Type, 1);

  // A descriptor that gives no component gets nothing.
  AAX_IEffectDescriptor refusing;
  refusing.m_RefuseComponents = true;
  DescribeAlgorithmComponent(&refusing, information, 2, 2, 2, false);
  EXPECT_TRUE(refusing.m_Components.empty());
}

// ---- Instances ----------------------------------------------------------------------------------

TEST_F(AAXTest, FailingConstructionGivesNull) {
  // The creator has to turn a failed construction into null. There is no instance then, so nothing
  // is left to release.
  for (int failure : {1, 2}) {
    ProbeRecipe.m_Failure = failure;
    EXPECT_EQ(MAAXDispatchCreateInstance("Glarvex", ""), nullptr) << failure;
  }
}

TEST_F(AAXTest, NewInstancePublishesItsParameters) {
  // The controller is filled in before Make, as Initialize takes the channel counts from its stem
  // formats: AAX_StemFormat(0, 1) is one channel in, AAX_StemFormat(1, 2) two out.
  m_Controller.m_SampleRate = 96000;
  m_Controller.m_InputStemFormat = AAX_StemFormat(0, 1);
  m_Controller.m_OutputStemFormat = AAX_StemFormat(1, 2);
  MAudioPluginAAXAdapter& adapter = Make();
  EXPECT_EQ(Text(adapter.m_HostInfo.m_HostName), "ProTools");
  EXPECT_EQ(adapter.GetInputChannels(), 1);
  EXPECT_EQ(adapter.GetOutputChannels(), 2);
  // The latency reached the controller (the set-ups report it too).
  ASSERT_FALSE(m_Controller.m_Latencies.empty());
  // Only the last report counts, since several may arrive during the set-up.
  EXPECT_EQ(m_Controller.m_Latencies.back(), 0);
  const int count = adapter.GetPlugin()->GetParameterCount();
  ASSERT_GE(count, 4);
  AAX_CParameterManager& manager = adapter.ParameterManager();
  // One more than the plug-in has: the master bypass belongs to the adapter. It is found by its
  // own identifier, so the number just past the last index names nothing.
  ASSERT_EQ(manager.NumParameters(), count + 1);
  const AAX_IParameter& bypass = *manager.GetParameterByID("MasterBypassID");
  EXPECT_EQ(bypass.Name(), "Master Bypass");
  EXPECT_EQ(bypass.GetNumberOfSteps(), 2u);
  EXPECT_EQ(bypass.GetType(), AAX_eParameterType_Discrete);
  for (int i = 0; i < count; ++i) EXPECT_NE(manager.GetParameterByID(ID(i).c_str()), nullptr) << i;
  EXPECT_EQ(manager.GetParameterByID(ID(count).c_str()), nullptr);

  // Names: cut to 32 characters; characters above 255 become their base letters.
  AAXProbe& probe = Probe(adapter);
  const AAX_IParameter& longName = *manager.GetParameterByID(IDOf(adapter, probe.m_Long).c_str());
  // Exactly 32 characters remain, cut in the middle of the phrase and without any mark.
  EXPECT_EQ(longName.Name(), "A parameter name of clearly more");
  // The accented letter with code 0xE9 is not above 255 and stays as a single byte; only letters
  // beyond that are reduced.
  EXPECT_EQ(manager.GetParameterByID(IDOf(adapter, probe.m_Accented).c_str())->Name(), "Ab\xE9s");
  // The published default is the parameter's default, its value the current one.
  EXPECT_FLOAT_EQ(longName.GetNormalizedDefaultValue(), 0.75);
  EXPECT_FLOAT_EQ(longName.GetNormalizedValue(), 0.25);

  // The private block holds the adapter's address; a block too small for it stays as it is.
  unsigned char block[16];
  std::memset(block, 0xEE, sizeof block);
  EXPECT_EQ(adapter.ResetFieldData(7, block, 16), 0);
  MAudioPluginAAXAdapter* stored = nullptr;
  std::memcpy(&stored, block, sizeof stored);
  EXPECT_EQ(stored, &adapter);
  // The address takes the first bytes and the rest of the block is cleared, so the fill of 0xEE is
  // gone from the last byte.
  EXPECT_EQ(block[15], 0);
  std::memset(block, 0xEE, sizeof block);
  // Four bytes cannot hold the address, and field 3 is not the private block. Both calls answer 0
  // and leave the fill as it was.
  EXPECT_EQ(adapter.ResetFieldData(7, block, 4), 0);
  EXPECT_EQ(adapter.ResetFieldData(3, block, 16), 0);
  for (unsigned char byte : block) EXPECT_EQ(byte, 0xEE);
}

// ---- Parameters -----------------------------------------------------------------------------------

TEST_F(AAXTest, HostChangesReachThePlugin) {
  MAudioPluginAAXAdapter& adapter = Make();
  AAXProbe& probe = Probe(adapter);
  const std::string id = IDOf(adapter, probe.m_Long);
  // Values are limited to the range from 0 to 1, so 1.7 arrives as 1.0 in the plug-in and in the
  // published parameter alike.
  EXPECT_EQ(adapter.SetParameterNormalizedValue(id.c_str(), 1.7), 0);
  EXPECT_EQ(probe.m_Long.m_Value, 1.0);
  double value = -1;
  adapter.GetParameterNormalizedValue(id.c_str(), &value);
  EXPECT_EQ(value, 1.0);
  EXPECT_FLOAT_EQ(adapter.ParameterManager().GetParameterByID(id.c_str())->GetNormalizedValue(), 1.0);

  // Written past the adapter, so the published value is still 1.0. The relative change has to
  // start from the plug-in's own value: 0.1 - 0.25 is limited to 0, whereas starting from the
  // published value would give 0.75.
  probe.m_Long.m_Value = 0.1;
  EXPECT_EQ(adapter.SetParameterNormalizedRelative(id.c_str(), -0.25), 0);
  EXPECT_EQ(probe.m_Long.m_Value, 0.0);
  EXPECT_FLOAT_EQ(adapter.ParameterManager().GetParameterByID(id.c_str())->GetNormalizedValue(), 0.0);

  // The bypass switches at one half.
  EXPECT_EQ(adapter.SetParameterNormalizedValue("MasterBypassID", 0.5), 0);
  EXPECT_TRUE(probe.IsBypassed());
  EXPECT_EQ(adapter.SetParameterNormalizedValue("MasterBypassID", 0.49), 0);
  EXPECT_FALSE(probe.IsBypassed());

  // A host's reset to default reaches the stored default, not the current value.
  probe.m_Long.m_Value = 0.3;
  adapter.GetParameterDefaultNormalizedValue(id.c_str(), &value);
  EXPECT_EQ(value, 0.75);
  adapter.GetParameterDefaultNormalizedValue("MasterBypassID", &value);
  EXPECT_EQ(value, 0.0);
}

TEST_F(AAXTest, IdentifiersThatAreNoNumberNameNoParameter) {
  MAudioPluginAAXAdapter& adapter = Make();
  AAXProbe& probe = Probe(adapter);
  const int index = adapter.GetPlugin()->GetParameterIndex(probe.m_Long);
  ASSERT_GE(index, 0);
  // A known value to compare with at the end, when none of the calls may have changed it.
  probe.m_Long.m_Value = 0.25;
  const std::string trailing = ID(index) + "x";
  // The usual number conversions would accept several of these: they skip a leading blank, take a
  // sign and stop at trailing letters. 99999999999 does not fit into 32 bits, and the bypass
  // identifier must match in letter case.
  const char* invalid[] = {"foo", "", trailing.c_str(), "-1", " 0", "+0", "99999999999", "masterbypassid"};
  for (const char* id : invalid) {
    SCOPED_TRACE(id);
    // Both setters answer 0 for an unknown identifier and change nothing; only
    // UpdateParameterNormalizedValue reports it as an error.
    EXPECT_EQ(adapter.SetParameterNormalizedValue(id, 0.9), 0);
    EXPECT_EQ(adapter.SetParameterNormalizedRelative(id, 0.5), 0);
    EXPECT_EQ(adapter.UpdateParameterNormalizedValue(id, 0.9, AAX_eUpdateSource_Unspecified),
              AAX_ERROR_NO_SUCH_PARAMETER);
    double value = -1;
    EXPECT_EQ(adapter.GetParameterNormalizedValue(id, &value), 0);
    // The out value is overwritten with 0 and not left at -1, so a host that ignores the result
    // reads a defined number.
    EXPECT_EQ(value, 0.0);
    AAX_IString text("stale");
    adapter.GetParameterName(id, &text);
    // Texts behave likewise: they are emptied, so no name from an earlier query remains.
    EXPECT_STREQ(text.Get(), "");
    text.Set("stale");
    adapter.GetParameterStringFromValue(id, 0.5, &text, 31);
    EXPECT_STREQ(text.Get(), "");
  }
  EXPECT_EQ(probe.m_Long.m_Value, 0.25);
  EXPECT_EQ(probe.m_Long.m_Edits, 0);
  EXPECT_FALSE(probe.IsBypassed());
  EXPECT_EQ(MAudioPluginAAXAdapter::ParseParameterID("12"), 12);
  // Leading zeros are accepted, so "007" and "7" name the same parameter; -1 is the answer for
  // whatever is no number.
  EXPECT_EQ(MAudioPluginAAXAdapter::ParseParameterID("007"), 7);
  EXPECT_EQ(MAudioPluginAAXAdapter::ParseParameterID(nullptr), -1);
}

TEST_F(AAXTest, BypassTexts) {
  MAudioPluginAAXAdapter& adapter = Make();
  // The longest of the fixed texts that fits is chosen, never a cut one: "MstByp" needs 6
  // characters, "Mast Byp" 8 and "Master Bypass" 13. The lengths listed lie on both sides of each
  // step.
  const std::pair<int, const char*> names[] = {{4, "MByp"}, {5, "MByp"}, {6, "MstByp"}, {7, "MstByp"},
                                               {8, "Mast Byp"}, {12, "Mast Byp"}, {13, "Master Bypass"}};
  AAX_IString text;
  for (const auto& [length, expected] : names) {
    adapter.GetParameterNameOfLength("MasterBypassID", &text, length);
    EXPECT_STREQ(text.Get(), expected) << length;
  }
  adapter.GetParameterName("MasterBypassID", &text);
  EXPECT_STREQ(text.Get(), "Master Bypass");
  adapter.GetParameterStringFromValue("MasterBypassID", 0.0, &text, 31);
  EXPECT_STREQ(text.Get(), "Off");
  adapter.GetParameterStringFromValue("MasterBypassID", 1.0, &text, 7);
  // "Bypassed" has 8 characters, so a length of 7 gets the short form and 8 the full word.
  EXPECT_STREQ(text.Get(), "Byp");
  adapter.GetParameterStringFromValue("MasterBypassID", 1.0, &text, 8);
  EXPECT_STREQ(text.Get(), "Bypassed");

  // Parameter texts are bounded by the length asked for.
  AAXProbe& probe = Probe(adapter);
  const std::string id = IDOf(adapter, probe.m_Long);
  adapter.GetParameterStringFromValue(id.c_str(), 0.5, &text, 7);
  // Unlike the bypass, a plug-in parameter's text is simply cut: 7 characters leave the word, the
  // blank and the first digit.
  EXPECT_STREQ(text.Get(), "value 0");
  adapter.GetParameterNameOfLength(id.c_str(), &text, 10);
  EXPECT_LE(text.Length(), 10u);
  EXPECT_GT(text.Length(), 0u);
  adapter.GetParameterName(id.c_str(), &text);
  EXPECT_LE(text.Length(), 32u);
  EXPECT_GT(text.Length(), 0u);
}

TEST_F(AAXTest, HostEchoDuringBypassAutomationStaysOutOfThePlugin) {
  m_Controller.m_Echo = true;
  MAudioPluginAAXAdapter& adapter = Make();
  AAXProbe& probe = Probe(adapter);
  // Counts the automation outputs in progress. SendBypassAutomation must leave it at 0, as a count
  // left standing could make later host changes look like echoes.
  std::atomic<int>& counter = probe.m_AutomationOutputGuard;
  adapter.SendBypassAutomation(true);
  // The published value follows the automation while the plug-in's own bypass stays off, which
  // shows that nothing came back from the host into the plug-in.
  EXPECT_FLOAT_EQ(adapter.ParameterManager().GetParameterByID("MasterBypassID")->GetNormalizedValue(), 1.0);
  ASSERT_FALSE(m_Controller.m_Posted.empty());
  EXPECT_EQ(m_Controller.m_Posted.back().first, "MasterBypassID");
  EXPECT_FALSE(probe.IsBypassed());
  EXPECT_EQ(counter.load(), 0);
  // The bypass packet went to the algorithm's port.
  ASSERT_FALSE(adapter.PacketDispatcher().GetPosted().empty());
  EXPECT_EQ(adapter.PacketDispatcher().GetPosted().back().m_Field, 4);
  EXPECT_EQ(adapter.PacketDispatcher().GetPosted().back().m_Value, 1.0f);

  // A counter already below zero ends at zero.
  counter.store(-1);
  // Raising and lowering the count by one would end at -1 again, so the end has to correct it to
  // 0.
  adapter.SendBypassAutomation(false);
  EXPECT_EQ(counter.load(), 0);

  // Outside the automation the host's change reaches the plug-in.
  EXPECT_EQ(adapter.UpdateParameterNormalizedValue("MasterBypassID", 1.0, AAX_eUpdateSource_Unspecified), 0);
  EXPECT_TRUE(probe.IsBypassed());
  const std::string id = IDOf(adapter, probe.m_Long);
  EXPECT_EQ(adapter.UpdateParameterNormalizedValue(id.c_str(), 0.6, AAX_eUpdateSource_Unspecified), 0);
  EXPECT_EQ(probe.m_Long.m_Value, 0.6);
}

// The plug-in's report of a change is on its way to the host (on another thread) when the
// host changes a parameter: that is no echo of the report but the host's own value.
TEST_F(AAXTest, HostChangeDuringAReportFromAnotherThreadIsTaken) {
  MAudioPluginAAXAdapter& adapter = Make();
  AAXProbe& probe = Probe(adapter);
  const int index = adapter.GetPlugin()->GetParameterIndex(probe.m_Long);
  const std::string id = IDOf(adapter, probe.m_Long);
  // Steps the two threads through a fixed order: the reporter sets 1 once it is inside the
  // controller's post and waits there, and the test sets 2 to let it go on.
  std::atomic<int> stage{0};
  m_Controller.m_OnPost = [&stage] {
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
  };
  // Runs on its own thread because it blocks in m_OnPost until the host's change below is done.
  std::thread reporter([&] { adapter.SendAutomation(index, 0.75); });
  while (stage.load() != 1) std::this_thread::yield();
  // Made while the report is held up in the post. Echo suppression that looked only at whether
  // some report is in progress, and not at which thread is sending it, would drop this value.
  EXPECT_EQ(adapter.UpdateParameterNormalizedValue(id.c_str(), 0.5, AAX_eUpdateSource_Unspecified), 0);
  stage = 2;
  // The join comes before the hook is cleared, as the reporter may still be running it, and the
  // hook refers to the local stage, which ends with this test.
  reporter.join();
  m_Controller.m_OnPost = nullptr;
  EXPECT_EQ(probe.m_Long.m_Value, 0.5);
}

TEST_F(AAXTest, PluginGesturesReachTheHost) {
  MAudioPluginAAXAdapter& adapter = Make();
  AAXProbe& probe = Probe(adapter);
  const int index = adapter.GetPlugin()->GetParameterIndex(probe.m_Level);
  // Sending a value for an untouched parameter first opens a touch; FinishAllAutomation then
  // releases it, which gives the pair of touches expected below.
  adapter.SendAutomation(index, 0.7);
  adapter.FinishAllAutomation();
  const std::vector<std::pair<std::string, bool>> touches = {{ID(index), true}, {ID(index), false}};
  EXPECT_EQ(m_Controller.m_Touches, touches);
  // Neither opening nor finishing the gesture posts a value of its own.
  ASSERT_EQ(m_Controller.m_Posted.size(), 1u);
  EXPECT_EQ(m_Controller.m_Posted[0].first, ID(index));
  EXPECT_FLOAT_EQ(m_Controller.m_Posted[0].second, 0.7);
  // A press and a release open and close the gesture, under the main lock as the editor
  // hands them on, which keeps the message thread's timer out of the gestures.
  MMainLockGuard main;
  MSystemEventParams event;
  event.m_Kind = MSystemEventParams::kButtonPress;
  adapter.TouchAutomation(index, event);
  // The gesture stays open between press and release with no value sent, so a mouse held still
  // keeps the host's touch.
  EXPECT_EQ(adapter.GetOpenGestureCount(), 1);
  event.m_Kind = MSystemEventParams::kButtonRelease;
  adapter.TouchAutomation(index, event);
  EXPECT_EQ(adapter.GetOpenGestureCount(), 0);
}

// ---- Chunks ---------------------------------------------------------------------------------------

TEST_F(AAXTest, StateChunkRoundTrip) {
  MAudioPluginAAXAdapter& adapter = Make();
  int32_t count = 0;
  EXPECT_EQ(adapter.GetNumberOfChunks(&count), 0);
  EXPECT_EQ(count, 2);
  AAX_CTypeID chunkID = 0;
  EXPECT_EQ(adapter.GetChunkIDFromIndex(1, &chunkID), 0);
  EXPECT_EQ(chunkID, AAX_FourChar('T', 'r', 'n', 'w'));
  EXPECT_EQ(adapter.GetChunkIDFromIndex(0, &chunkID), 0);
  EXPECT_NE(chunkID, AAX_FourChar('T', 'r', 'n', 'w'));

  AAXProbe& probe = Probe(adapter);
  // The state needs a value other than the default, or the round trip at the end would prove
  // nothing.
  const std::string level = IDOf(adapter, probe.m_Level);
  adapter.SetParameterNormalizedValue(level.c_str(), 0.8);
  ASSERT_DOUBLE_EQ(probe.m_Level.GetParameterEdited(), 0.8);

  const AAX_CTypeID state = MAudioPluginAAXAdapter::kStateChunkID;
  uint32_t size = 0;
  ASSERT_EQ(adapter.GetChunkSize(state, &size), 0);
  ASSERT_GT(size, 0u);
  // Offers exactly the size GetChunkSize reported, which has to be enough.
  ChunkBuffer exact(size);
  ASSERT_EQ(adapter.GetChunk(state, exact.Get()), 0);
  EXPECT_EQ(exact.Get()->fSize, static_cast<int32_t>(size));

  // GetChunk alone serialises the whole state; a second one again.
  ChunkBuffer roomy(size + 4096);
  ASSERT_EQ(adapter.GetChunk(state, roomy.Get()), 0);
  // With 4096 bytes to spare, fSize must come back as the state's size, since Data() measures by
  // it; left at the room on offer, the two would differ in length. Equal bytes also show that
  // saving does not change the state.
  EXPECT_EQ(roomy.Data(), exact.Data());
  ChunkBuffer again(size + 4096);
  ASSERT_EQ(adapter.GetChunk(state, again.Get()), 0);
  EXPECT_EQ(again.Data(), exact.Data());

  // A fresh instance takes the state.
  MAudioPluginAAXAdapter& fresh = Make();
  // The fresh instance starts at 0.5, so the 0.8 further down can only come from the chunk.
  ASSERT_DOUBLE_EQ(Probe(fresh).m_Level.GetParameterEdited(), 0.5);
  EXPECT_EQ(fresh.SetChunk(state, exact.Get()), 0);
  EXPECT_DOUBLE_EQ(Probe(fresh).m_Level.GetParameterEdited(), 0.8);
}

TEST_F(AAXTest, ChunkFailures) {
  MAudioPluginAAXAdapter& adapter = Make();
  const AAX_CTypeID state = MAudioPluginAAXAdapter::kStateChunkID;
  uint32_t size = 0;
  ASSERT_EQ(adapter.GetChunkSize(state, &size), 0);
  // Less room than the state: nothing is written.
  ChunkBuffer small(size - 1, 'q');
  EXPECT_EQ(adapter.GetChunk(state, small.Get()), -20004);
  // On refusal fSize still gives the room on offer, which also makes Data() below cover all of the
  // filled bytes.
  EXPECT_EQ(small.Get()->fSize, static_cast<int32_t>(size - 1));
  for (char byte : small.Data()) ASSERT_EQ(byte, 'q');
  ChunkBuffer negative(16, 'q');
  // The room has to be checked as a signed number: taken as unsigned 32 bits, -5 would be
  // 4294967291 and pass for ample space.
  negative.Get()->fSize = -5;
  EXPECT_EQ(adapter.GetChunk(state, negative.Get()), -20004);
  // The stream does not hold a stale state after the refusal: a later chunk is whole.
  ChunkBuffer whole(size + 64);
  EXPECT_EQ(adapter.GetChunk(state, whole.Get()), 0);
  EXPECT_EQ(whole.Get()->fSize, static_cast<int32_t>(size));

  // Bytes that hold no state.
  ChunkBuffer garbage(40, 0x5A);
  // Bytes that are no state, a chunk of length 0 and a null chunk all get the same error.
  EXPECT_EQ(adapter.SetChunk(state, garbage.Get()), -20008);
  ChunkBuffer empty(0);
  EXPECT_EQ(adapter.SetChunk(state, empty.Get()), -20008);
  EXPECT_EQ(adapter.SetChunk(state, nullptr), -20008);
}

// ---- Notifications ----------------------------------------------------------------------------------

TEST_F(AAXTest, NotificationsSwitchOfflineAndFollowTheTrackName) {
  MAudioPluginAAXAdapter& adapter = Make();
  AAXProbe& probe = Probe(adapter);
  EXPECT_EQ(probe.m_Offline, 0);
  // The first of these two notifications turns offline processing on and the second turns it off;
  // neither brings any data.
  adapter.NotificationReceived(AAX_FourChar('A', 'X', 'o', 'f'), nullptr, 0);
  EXPECT_NE(probe.m_Offline, 0);
  adapter.NotificationReceived(AAX_FourChar('A', 'X', 'o', 'x'), nullptr, 0);
  EXPECT_EQ(probe.m_Offline, 0);

  AAX_IString track("Vocals");
  // The data pointer is an AAX_IString here, not raw characters.
  adapter.NotificationReceived(AAX_FourChar('A', 'X', 't', 'n'), &track, sizeof track);
  EXPECT_EQ(probe.m_HostInfoChanges, 1);
  EXPECT_EQ(Text(adapter.m_HostInfo.m_TrackName), "Vocals");
  adapter.NotificationReceived(AAX_FourChar('A', 'X', 't', 'n'), &track, sizeof track);
  // The same name again is no change, so the plug-in is not told a second time.
  EXPECT_EQ(probe.m_HostInfoChanges, 1);
  // Letter case counts.
  AAX_IString lower("vocals");
  adapter.NotificationReceived(AAX_FourChar('A', 'X', 't', 'n'), &lower, sizeof lower);
  EXPECT_EQ(probe.m_HostInfoChanges, 2);
  adapter.NotificationReceived(AAX_FourChar('A', 'X', 't', 'n'), nullptr, 0);
  // A track notification without data is ignored and does not count as an empty name.
  EXPECT_EQ(probe.m_HostInfoChanges, 2);
}

}  // namespace
