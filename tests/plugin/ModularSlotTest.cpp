// Hosts of sub-plug-in slots: unique full names, module descriptors, the slot meters and
// the gain and level reports, the hooks the host hands on to its slots, the slot's stored
// state and the deletion of the slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ModularTestModules.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "plugin/MPluginDescriptor.h"

namespace {

using namespace modular_test;
using MSubPlugin = MAudioPluginWithFX::MSubPlugin;

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

std::vector<std::string> RegistryIDs(MAudioPlugin& plugin) {
  std::vector<std::string> ids;
  for (int i = 0; i < plugin.GetRegistryCount(); ++i) ids.push_back(Text(plugin.GetParameterID(i)));
  return ids;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// A host with its slots made, initialised, set up and its registry rebuilt.
struct Hosted {
  explicit Hosted(std::vector<MPluginDescriptor*> descriptors, bool slotMeters = false) {
    host.SetSubPluginOption(MAudioPluginWithFX::kSlotMeters, slotMeters);
    Prepare(host);
    for (MPluginDescriptor* descriptor : descriptors) {
      host.AddSlot(*descriptor);
      delete descriptor;
    }
    host.Setup();
    host.RequestUpdateParameterSet(0);
  }
  ~Hosted() {
    host.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  SlotHost host;
};

// A slot that stays out of the host's sleep on silence.
class QuietSlot : public MSubPlugin {
 public:
  using MSubPlugin::MSubPlugin;
  bool IsRelevantForSleepOnSilence() override { return false; }
};

TEST(SlotNames, TheNumberIsAlwaysAppendedAndTakenSlotsBlockTheirNames) {
  SlotHost host;
  Prepare(host);
  EXPECT_EQ(Text(host.GetUniqueSubPluginFullName("Gain")), "Gain 1");
  new MSubPlugin(host, "Gain", "GAIN 1", "Gain", CreateGain, 1);
  EXPECT_EQ(Text(host.GetUniqueSubPluginFullName("Gain")), "Gain 2") << "names compare ignoring case";
  new MSubPlugin(host, "Gain", "Gain 3", "Gain", CreateGain, 1);
  EXPECT_EQ(Text(host.GetUniqueSubPluginFullName("Gain")), "Gain 2");
  EXPECT_EQ(Text(host.GetUniqueSubPluginFullName("Mixer")), "Mixer 1");
  // A slot made without append is the caller's, not the host's.
  MSubPlugin* loose = new MSubPlugin(host, "Gain", "Gain 2", "Gain", CreateGain, 0);
  EXPECT_EQ(host.GetSubPluginCount(), 2);
  EXPECT_EQ(Text(host.GetUniqueSubPluginFullName("Gain")), "Gain 2");
  delete loose;
  host.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

TEST(SlotNames, EverySlotsParametersAreRegisteredUnderItsFullName) {
  Hosted hosted({NewGainDescriptor(), NewGainDescriptor(), NewMixerDescriptor()});
  SlotHost& host = hosted.host;
  EXPECT_EQ(Text(host.GetSubPlugin(1)->m_FullName), "Gain 2");
  EXPECT_EQ(Text(host.GetSubPlugin(2)->m_ID), "Mixer");
  const std::vector<std::string> ids = RegistryIDs(host);
  for (const char* id : {"Gain 1 - Gain", "Gain 2 - Gain", "Gain 1 - Bypass", "Mixer 1 - Bypass"})
    EXPECT_TRUE(Contains(ids, id)) << id;
  // Private sub-plug-in parameters: registered, not published.
  const int index = static_cast<int>(std::find(ids.begin(), ids.end(), "Gain 2 - Gain") - ids.begin());
  EXPECT_FALSE(host.GetAutomaton(index)->m_Parameter->HasFlag(MParameter::kPublic));
  // Without slot meters no meter is registered.
  EXPECT_FALSE(Contains(ids, "Gain 1 - Meters - In"));
  // Modules are made under the host's identity, as its sub-plug-ins.
  MAudioPlugin& module = *host.GetSubPlugin(0)->m_Plugin;
  EXPECT_EQ(Text(module.GetCreateParams().m_Identity), "SlotHost");
  EXPECT_EQ(module.m_Parent, &host);
  EXPECT_TRUE(module.IsSubPlugin());
}

TEST(ModuleDescriptors, EmptyNamesTakeTheIdentifierAndGivenNamesStay) {
  const struct {
    const char *id, *name, *fullName, *wantName, *wantFullName;
  } cases[] = {
      {"VolPan", "", "", "VolPan", "VolPan"},
      {"VolPan", "Volume", "", "Volume", "Volume"},
      {"VolPan", "", "Volume and pan", "VolPan", "Volume and pan"},
      {"VolPan", "Volume", "Volume and pan", "Volume", "Volume and pan"},
  };
  for (const auto& c : cases) {
    MPluginDescriptor descriptor(c.id, c.name, c.fullName, "Utility", CreateGain, -1, -2, 1);
    EXPECT_EQ(Text(descriptor.ID), c.id);
    EXPECT_EQ(Text(descriptor.Name), c.wantName) << c.name;
    EXPECT_EQ(Text(descriptor.FullName), c.wantFullName) << c.fullName;
    EXPECT_EQ(Text(descriptor.Category), "Utility");
    EXPECT_EQ(descriptor.InputCount, -1);
    EXPECT_EQ(descriptor.OutputCount, -2);
    EXPECT_EQ(descriptor.EnableMIDIInput, 1);
    EXPECT_EQ(descriptor.Factory, &CreateGain);
  }
  // The test catalogue: a source without inputs, a mixer with two, a splitter with two outputs.
  for (auto [descriptor, inputs, outputs] : {std::tuple{NewGeneratorDescriptor(), 0, 1},
                                             std::tuple{NewMixerDescriptor(), 2, 1},
                                             std::tuple{NewSplitterDescriptor(), 1, 2}}) {
    EXPECT_EQ(descriptor->InputCount, inputs);
    EXPECT_EQ(descriptor->OutputCount, outputs);
    MPluginCreateParams params;
    MAudioPlugin& module = descriptor->Factory(params);
    EXPECT_EQ(module.m_InputBusCount, inputs) << Text(descriptor->ID);
    EXPECT_EQ(module.m_OutputBusCount, outputs) << Text(descriptor->ID);
    delete &module;
    delete descriptor;
  }
}

TEST(SlotMeters, RegisteredPerFeatureAndMeasuredFromEachBlock) {
  Hosted hosted({NewGainDescriptor(), NewMixerDescriptor()}, true);
  SlotHost& host = hosted.host;
  // The first slot's module has both meter features, the second none.
  host.ModuleOf(0).m_Features.m_GainReport1 = true;
  host.ModuleOf(0).m_Features.m_GainReport2 = true;
  host.RequestUpdateParameterSet(0);
  const std::vector<std::string> ids = RegistryIDs(host);
  for (const char* id : {"Gain 1 - Meters - In", "Gain 1 - Meters - In dB", "Gain 1 - Meters - Out",
                         "Gain 1 - Meters - Out dB", "Gain 1 - Meters - Gain reduction", "Gain 1 - Meters - Level detector",
                         "Mixer 1 - Meters - In", "Mixer 1 - Meters - Out dB"})
    EXPECT_TRUE(Contains(ids, id)) << id;
  EXPECT_FALSE(Contains(ids, "Mixer 1 - Meters - Gain reduction"));
  EXPECT_FALSE(Contains(ids, "Mixer 1 - Meters - Level detector"));

  MSubPlugin& slot = *host.GetSubPlugin(0);
  EXPECT_DOUBLE_EQ(slot.m_MeterInDB.GetEdited(), -80);
  EXPECT_DOUBLE_EQ(slot.m_MeterGainReduction.GetEdited(), 0);
  // A block peaking at -0.5 on its second channel; the third channel pointer is null.
  std::vector<float> left(64, 0.1f), right(64, 0.0f);
  right[17] = -0.5f;
  float* block[] = {left.data(), right.data(), nullptr};
  slot.ProcessMetersSrc(block, 64, 3);
  EXPECT_NEAR(slot.m_MeterIn.GetEdited(), 0.70710678, 1e-6);
  EXPECT_NEAR(slot.m_MeterInDB.GetEdited(), -6.0206, 1e-3);
  EXPECT_DOUBLE_EQ(slot.m_MeterOut.GetEdited(), 0) << "the output meters are the other call's";
  slot.ProcessMetersDst(block, 64, 1);
  EXPECT_NEAR(slot.m_MeterOutDB.GetEdited(), -20, 1e-3);

  // Nothing with a null array or a null first channel.
  Hosted fresh({NewGainDescriptor()}, true);
  MSubPlugin& other = *fresh.host.GetSubPlugin(0);
  float* firstMissing[] = {nullptr, right.data()};
  other.ProcessMetersSrc(nullptr, 64, 2);
  other.ProcessMetersSrc(firstMissing, 64, 2);
  EXPECT_DOUBLE_EQ(other.m_MeterIn.GetEdited(), 0);
  EXPECT_DOUBLE_EQ(other.m_MeterInDB.GetEdited(), -80);
  // No samples: level 0, about -200 dB (held at the meter's -80 dB floor).
  other.ProcessMetersSrc(block, 0, 2);
  EXPECT_DOUBLE_EQ(other.m_MeterIn.GetEdited(), 0);
  EXPECT_DOUBLE_EQ(other.m_MeterInDB.GetEdited(), -80);
}

// Block after block the dB meters hold the larger of their fallen value and the block's
// peak in dB, each meter from its own peaks: repeated peaks (a steady or a silent input), a
// negative zero, the floor and peaks beyond full scale, the input and the output meter
// going their own ways. Compared with the computation of every block.
TEST(SlotMeters, TheDecibelMetersTakeEveryBlocksPeak) {
  Hosted hosted({NewGainDescriptor()}, true);
  MSubPlugin& slot = *hosted.host.GetSubPlugin(0);
  const double attack = slot.m_Plugin->m_MeterAttack;
  ASSERT_GT(attack, 0);
  struct Block {
    float in, out;
    int samples;
  };
  const Block blocks[] = {{0.5f, 0.25f, 64},  {0.5f, 0.25f, 64}, {0.5f, 0.5f, 64},   {0.25f, 0.5f, 64},
                          {0.25f, 0.5f, 4800}, {0.5f, 0.5f, 64}, {0.0f, 0.5f, 64},   {0.0f, -0.0f, 64},
                          {-0.0f, 0.0f, 64},  {2.0f, 0.0f, 64},  {2.0f, 1e-12f, 64}, {0.5f, 1e-12f, 48000}};
  const double floor = static_cast<double>(1e-10f);
  auto expected = [&](double previous, float peak, int samples) {
    const double fallen = previous - samples * attack;
    const double measured = std::log(std::max(static_cast<double>(peak), floor)) * 8.685889638065037;
    return std::clamp(fallen > measured ? fallen : measured, -80.0, 0.0);
  };
  double in = slot.m_MeterInDB.GetEdited(), out = slot.m_MeterOutDB.GetEdited();
  for (const Block& b : blocks) {
    SCOPED_TRACE(testing::Message() << b.in << " " << b.out << " " << b.samples);
    slot.ProcessMetersSrcPeak(b.in, b.samples);
    slot.ProcessMetersDstPeak(b.out, b.samples);
    in = expected(in, b.in, b.samples);
    out = expected(out, b.out, b.samples);
    EXPECT_EQ(slot.m_MeterInDB.GetEdited(), in);
    EXPECT_EQ(slot.m_MeterOutDB.GetEdited(), out);
  }
}

// Down a row of slots each input meter mostly takes the peak the slot above took at its
// output, and a slot's meters take peaks other meters took one or two updates before:
// every meter still holds its own fallen value against its own block's peak in dB,
// compared with the computation of every block.
TEST(SlotMeters, TheDecibelMetersOfSlotsInARowTakePeaksTheOthersTookFirst) {
  Hosted hosted({NewGainDescriptor(), NewGainDescriptor()}, true);
  MSubPlugin& above = *hosted.host.GetSubPlugin(0);
  MSubPlugin& below = *hosted.host.GetSubPlugin(1);
  const double attack = above.m_Plugin->m_MeterAttack;
  ASSERT_GT(attack, 0);
  ASSERT_EQ(below.m_Plugin->m_MeterAttack, attack);
  // Per block: the slot above's input and output peaks, the slot below's output peak; the
  // slot below's input is the slot above's output.
  struct Block {
    float in, between, out;
    int samples;
  };
  const Block blocks[] = {{0.5f, 0.25f, 0.125f, 64}, {0.25f, 0.75f, 0.125f, 64}, {0.125f, 0.25f, 0.5f, 64},
                          {0.25f, 0.5f, 0.25f, 64},   {0.5f, 0.5f, 0.5f, 64},     {0.125f, 0.5f, 0.6f, 4800},
                          {0.6f, 0.125f, 0.6f, 64},   {0.0f, 0.6f, 0.0f, 48000},  {0.6f, 0.0f, 0.6f, 48000}};
  const double floor = static_cast<double>(1e-10f);
  auto expected = [&](double previous, float peak, int samples) {
    const double fallen = previous - samples * attack;
    const double measured = std::log(std::max(static_cast<double>(peak), floor)) * 8.685889638065037;
    return std::clamp(fallen > measured ? fallen : measured, -80.0, 0.0);
  };
  double meters[4] = {above.m_MeterInDB.GetEdited(), above.m_MeterOutDB.GetEdited(), below.m_MeterInDB.GetEdited(),
                      below.m_MeterOutDB.GetEdited()};
  for (const Block& b : blocks) {
    SCOPED_TRACE(testing::Message() << b.in << " " << b.between << " " << b.out << " " << b.samples);
    above.ProcessMetersSrcPeak(b.in, b.samples);
    above.ProcessMetersDstPeak(b.between, b.samples);
    below.ProcessMetersSrcPeak(b.between, b.samples);
    below.ProcessMetersDstPeak(b.out, b.samples);
    const float peaks[4] = {b.in, b.between, b.between, b.out};
    for (int k = 0; k < 4; ++k) meters[k] = expected(meters[k], peaks[k], b.samples);
    EXPECT_EQ(above.m_MeterInDB.GetEdited(), meters[0]);
    EXPECT_EQ(above.m_MeterOutDB.GetEdited(), meters[1]);
    EXPECT_EQ(below.m_MeterInDB.GetEdited(), meters[2]);
    EXPECT_EQ(below.m_MeterOutDB.GetEdited(), meters[3]);
  }
}

TEST(SlotMeters, SwitchedOffTheyLeaveInAndOutUntouched) {
  Hosted hosted({NewGainDescriptor()}, false);
  MSubPlugin& slot = *hosted.host.GetSubPlugin(0);
  std::vector<float> loud(64, 0.9f);
  float* block[] = {loud.data(), loud.data()};
  slot.ProcessMetersSrc(block, 64, 2);
  slot.ProcessMetersDst(block, 64, 2);
  EXPECT_DOUBLE_EQ(slot.m_MeterIn.GetEdited(), 0);
  EXPECT_DOUBLE_EQ(slot.m_MeterOut.GetEdited(), 0);
  EXPECT_DOUBLE_EQ(slot.m_MeterInDB.GetEdited(), -80);
  EXPECT_DOUBLE_EQ(slot.m_MeterOutDB.GetEdited(), -80);
}

TEST(SlotReports, GainAndLevelReportsFeedTheReportersSlot) {
  Hosted hosted({NewGainDescriptor(), NewGainDescriptor()}, true);
  SlotHost& host = hosted.host;
  MSubPlugin& first = *host.GetSubPlugin(0);
  MSubPlugin& second = *host.GetSubPlugin(1);
  MAudioPlugin& reporter = *second.m_Plugin;
  EXPECT_EQ(reporter.m_IndexInOwner, 1);

  host.ProcessGainReport(reporter, nullptr, 64, 2);
  EXPECT_NEAR(second.m_MeterGainReduction.GetEdited(), 0, 1e-9) << "no gains: no reduction";
  std::vector<float> a(64, 1.0f), b(64, 1.0f);
  a[5] = 0.5f;
  b[60] = 0.25f;
  float* gains[] = {a.data(), nullptr, b.data()};
  host.ProcessGainReport(reporter, gains, 64, 3);
  EXPECT_NEAR(second.m_MeterGainReduction.GetEdited(), -12.0412, 1e-3);
  EXPECT_DOUBLE_EQ(first.m_MeterGainReduction.GetEdited(), 0) << "only the reporter's slot";

  std::vector<float> levels(64, 0.0f);
  levels[3] = -0.75f;
  float* levelChannels[] = {nullptr, levels.data()};
  host.ProcessLevelDetectorReport(reporter, levelChannels, 64, 2);
  EXPECT_NEAR(second.m_MeterLevelDetector.GetEdited(), 0.75, 1e-7);

  // Reporters the host cannot place are ignored: a stale index, and an index whose slot
  // holds another plug-in.
  const double before = second.m_MeterGainReduction.GetEdited();
  float* deep[] = {b.data(), b.data()};
  b.assign(64, 0.01f);
  reporter.m_IndexInOwner = 7;
  host.ProcessGainReport(reporter, deep, 64, 2);
  host.ProcessLevelDetectorReport(reporter, deep, 64, 2);
  reporter.m_IndexInOwner = 0;
  host.ProcessGainReport(reporter, deep, 64, 2);
  host.ProcessLevelDetectorReport(reporter, deep, 64, 2);
  reporter.m_IndexInOwner = 1;
  EXPECT_DOUBLE_EQ(second.m_MeterGainReduction.GetEdited(), before);
  EXPECT_DOUBLE_EQ(first.m_MeterGainReduction.GetEdited(), 0);
  EXPECT_DOUBLE_EQ(first.m_MeterLevelDetector.GetEdited(), 0);

  // A host without slots does nothing.
  SlotHost empty;
  Prepare(empty);
  empty.ProcessGainReport(reporter, deep, 64, 2);
  empty.ProcessLevelDetectorReport(reporter, deep, 64, 2);
  EXPECT_DOUBLE_EQ(second.m_MeterGainReduction.GetEdited(), before);
  empty.DestroyPlugin();
}

TEST(SlotFanOut, SilenceDetectionReadinessAndSleepPermission) {
  SlotHost bare;
  Prepare(bare);
  EXPECT_EQ(bare.GetSilenceDetectionSamples(), 0);
  EXPECT_TRUE(bare.IsFinishedReady());
  bare.DestroyPlugin();

  Hosted hosted({NewGainDescriptor(), NewMixerDescriptor()});
  SlotHost& host = hosted.host;
  QuietSlot* quiet = new QuietSlot(host, "Gain", host.GetUniqueSubPluginFullName("Gain"), "Gain", CreateGain, 1);
  host.ModuleOf(0).m_SilenceDetection = 100;
  host.ModuleOf(1).m_SilenceDetection = 300;
  static_cast<TestModule&>(*quiet->m_Plugin).m_SilenceDetection = 500;
  EXPECT_EQ(host.GetSilenceDetectionSamples(), 300) << "the quiet slot does not count";

  // Readiness: a switched-off slot, a bypassed module and a quiet slot are passed over.
  static_cast<TestModule&>(*quiet->m_Plugin).m_FinishedReady = false;
  EXPECT_TRUE(host.IsFinishedReady());
  host.ModuleOf(0).m_FinishedReady = false;
  EXPECT_FALSE(host.IsFinishedReady());
  host.GetSubPlugin(0)->m_Enabled.m_Storage.SetQuietly(0);
  EXPECT_TRUE(host.IsFinishedReady());
  host.ModuleOf(1).m_FinishedReady = false;
  EXPECT_FALSE(host.IsFinishedReady());
  host.ModuleOf(1).SetBypass(1);
  EXPECT_TRUE(host.IsFinishedReady());

  // Sleep permission: the first relevant module that may not sleep withdraws the host's,
  // and the modules after it are not asked.
  host.ModuleOf(0).m_MaySleep = false;
  host.ModuleOf(1).m_SleepDecisions = 0;
  host.PerformDetectSleepOnSilenceAvailable();
  EXPECT_FALSE(host.m_Features.m_SleepOnSilence);
  EXPECT_EQ(host.ModuleOf(1).m_SleepDecisions, 0);
  host.ModuleOf(0).m_MaySleep = true;
  static_cast<TestModule&>(*quiet->m_Plugin).m_MaySleep = false;
  host.PerformDetectSleepOnSilenceAvailable();
  EXPECT_TRUE(host.m_Features.m_SleepOnSilence) << "the quiet slot is not asked";
  EXPECT_EQ(host.ModuleOf(1).m_SleepDecisions, 1);
}

TEST(SlotFanOut, BlockSizeParameterSetsFilesAndPluginList) {
  Hosted hosted({NewGainDescriptor(), NewGainDescriptor()});
  SlotHost& host = hosted.host;
  host.ModuleOf(1).m_ForcedMaxBlockSize = 256;
  host.ModuleOf(1).UpdateMaxBlockSize();
  host.UpdateMaxBlockSize();
  EXPECT_EQ(host.m_MaxBlockSize, 256);
  host.ModuleOf(0).m_ForcedMaxBlockSize = 0;
  host.ModuleOf(0).UpdateMaxBlockSize();
  host.UpdateMaxBlockSize();
  EXPECT_EQ(host.m_MaxBlockSize, 1) << "never below 1";

  // Every slot is asked, also after one answered true.
  host.ModuleOf(0).m_ParameterSetChanges = true;
  host.ModuleOf(0).m_ParameterSetRequests = host.ModuleOf(1).m_ParameterSetRequests = 0;
  EXPECT_TRUE(host.UpdateParameterSet());
  EXPECT_EQ(host.ModuleOf(0).m_ParameterSetRequests, 1);
  EXPECT_EQ(host.ModuleOf(1).m_ParameterSetRequests, 1);
  host.ModuleOf(0).m_ParameterSetChanges = false;
  EXPECT_FALSE(host.UpdateParameterSet());
  // The recursive rebuild: every module's set, then the host's, which holds them again.
  host.ModuleOf(0).m_ParameterSetRequests = host.ModuleOf(1).m_ParameterSetRequests = 0;
  host.UpdateParameterSetRecursive();
  EXPECT_GE(host.ModuleOf(0).m_ParameterSetRequests, 1);
  EXPECT_GE(host.ModuleOf(1).m_ParameterSetRequests, 1);
  EXPECT_TRUE(Contains(RegistryIDs(host), "Gain 2 - Gain"));
  EXPECT_GT(host.ModuleOf(1).GetRegistryCount(), 0);

  host.ModuleOf(0).m_MissingFiles.Add(MStringT<60>("a.wav"));
  host.ModuleOf(1).m_MissingFiles.Add(MStringT<60>("b.wav"));
  MStringList missing;
  host.GetMissingFileList(missing);
  ASSERT_EQ(missing.GetCount(), 2);
  EXPECT_EQ(Text(missing[1]), "b.wav");
  host.ModuleOf(0).m_Relocated = 2;
  host.ModuleOf(1).m_Relocated = 3;
  MHashMapStringToString found;
  alignas(16) unsigned char progressStorage[64] = {};  // nothing reads the progress display
  EXPECT_EQ(host.RelocateMissingFiles(found, *reinterpret_cast<MProgressWindowOrBar*>(progressStorage)), 5);

  // One level: a host inside a slot is listed, its own slots are not.
  Hosted outer({});
  MSubPlugin* nestedSlot = new MSubPlugin(
      outer.host, "Nest", "Nest 1", "Nest", [](MPluginCreateParams&) -> MAudioPlugin& { return *new SlotHost("Nested"); },
      1);
  SlotHost& nested = static_cast<SlotHost&>(*nestedSlot->m_Plugin);
  std::unique_ptr<MPluginDescriptor> gain(NewGainDescriptor());
  nested.AddSlot(*gain);
  MPointerList<MAudioPlugin, 0> list;
  outer.host.GetAudioPluginList(list);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list[0], &outer.host);
  EXPECT_EQ(list[1], &nested);
}

TEST(SlotFanOut, SetupNumbersTheModulesAndSetsThemUp) {
  Hosted hosted({NewGainDescriptor(), NewGeneratorDescriptor(), NewSplitterDescriptor()});
  SlotHost& host = hosted.host;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host.ModuleOf(i).m_IndexInOwner, i);
    EXPECT_EQ(host.ModuleOf(i).m_SampleRate, 48000);
    EXPECT_EQ(host.ModuleOf(i).m_MainChannels, 2);
  }
  // A latency change of a module reaches the host's own notification.
  struct Counter : MEventTarget {
    void On(MOnNotifyParams&) { ++m_Count; }
    int m_Count = 0;
  } latency;
  host.m_OnLatencyChanged.Add(&latency, &Counter::On);
  GainModule& gain = host.ModuleOf<GainModule>(0);
  gain.m_Latency = 3;
  gain.SetupAndUpdateLatency();
  EXPECT_EQ(latency.m_Count, 1);
  // The gain module now delays by its latency.
  std::vector<float> in(8), out(8, -1.0f);
  for (int i = 0; i < 8; ++i) in[i] = static_cast<float>(i + 1);
  float* ins[] = {in.data(), in.data()};
  float* outs[] = {out.data(), out.data()};
  gain.ProcessBasicPlugin(ins, outs, 8);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
}

TEST(SlotStore, RenamedFlagPluginSettingsAndARoundTrip) {
  Hosted hosted({NewGainDescriptor(), NewGainDescriptor()});
  SlotHost& host = hosted.host;
  MSubPlugin& slot = *host.GetSubPlugin(0);

  // Nothing written by a module that writes nothing, and no flag while it is clear.
  host.ModuleOf(0).m_StoresNothing = true;
  MXmlItem quiet("Plugin");
  MXmlStore saveQuiet(MXmlStore::kSave, &quiet);
  slot.Store(saveQuiet);
  EXPECT_FALSE(quiet.HasAttribute("Renamed"));
  EXPECT_FALSE(quiet.HasSubItem("PluginSettings"));
  EXPECT_EQ(quiet.GetSubItemCount(), 0);

  // A rename of the module sets the flag, stored as an 8-bit 1.
  host.ModuleOf(0).m_StoresNothing = false;
  host.ModuleOf(0).m_Setting = 2.5;
  host.ModuleOf<GainModule>(0).m_GainDB.m_Value.m_Storage.Set(-6.0);
  slot.m_Plugin->m_OnRename.ExecuteImmediately(MOnNotifyParams{nullptr, slot.m_Plugin, 0});
  EXPECT_EQ(slot.m_Renamed, 1);
  MXmlItem saved("Plugin");
  MXmlStore save(MXmlStore::kSave, &saved);
  slot.Store(save);
  ASSERT_TRUE(saved.HasAttribute("Renamed"));
  EXPECT_EQ(saved.GetAttribute().GetInt8(), 1);
  EXPECT_EQ(saved.GetAttribute().Compare(MVariant(static_cast<int8_t>(1))), 0);
  ASSERT_TRUE(saved.HasSubItem("PluginSettings"));

  // Into a slot of a fresh host.
  Hosted fresh({NewGainDescriptor()});
  MSubPlugin& target = *fresh.host.GetSubPlugin(0);
  MXmlStore load(0, &saved);
  target.Store(load);
  EXPECT_EQ(target.m_Renamed, 1);
  EXPECT_DOUBLE_EQ(fresh.host.ModuleOf(0).m_Setting, 2.5);
  EXPECT_DOUBLE_EQ(fresh.host.ModuleOf<GainModule>(0).m_GainDB.GetEdited(), -6.0);
  EXPECT_TRUE(saved.HasSubItem("PluginSettings")) << "a filled item stays after loading";

  // A tree without the flag clears it; an empty "PluginSettings" is removed after loading.
  MXmlItem bare("Plugin");
  MXmlStore loadBare(0, &bare);
  target.Store(loadBare);
  EXPECT_EQ(target.m_Renamed, 0);
  EXPECT_EQ(bare.GetSubItemCount(), 0);
}

TEST(SlotLifecycle, DestroyPluginDeletesEverySlotAfterItsModulesOwnDestroy) {
  std::vector<std::string> log;
  Log = &log;
  {
    SlotHost host;
    Prepare(host);
    for (auto* descriptor : {NewGainDescriptor(), NewMixerDescriptor()}) {
      host.AddSlot(*descriptor);
      delete descriptor;
    }
    host.Setup();
    host.RequestUpdateParameterSet(0);
    MAudioPlugin* first = host.GetSubPlugin(0)->m_Plugin;
    EXPECT_EQ(first->m_Parent, &host);
    host.DestroyPlugin();
    EXPECT_EQ(log, (std::vector<std::string>{"Gain destroy", "Gain delete", "Mixer destroy", "Mixer delete"}));
    EXPECT_EQ(host.GetSubPluginCount(), 0);
    EXPECT_EQ(host.m_MIDIChildren.GetCount(), 0) << "the modules left the host's MIDI list";
    // The notifications the modules were chained into still run, without the slots.
    host.m_OnLatencyChanged.ExecuteImmediately(MOnNotifyParams{nullptr, &host, 0});
    host.m_OnParameterSetChange.ExecuteImmediately(MOnNotifyParams{nullptr, &host, 0});
    host.RequestUpdateParameterSet(0);
    MEventProcessor::Global.ExecuteEvents();
    log.clear();
  }
  EXPECT_TRUE(log.empty()) << "nothing left to delete";
  // A host destroyed without DestroyPlugin still deletes its slots.
  {
    SlotHost host;
    Prepare(host);
    std::unique_ptr<MPluginDescriptor> descriptor(NewSplitterDescriptor());
    host.AddSlot(*descriptor);
    host.RequestUpdateParameterSet(0);
  }
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"Splitter destroy", "Splitter delete"}));
  Log = nullptr;
}

}  // namespace
