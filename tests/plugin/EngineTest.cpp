// The engine object: feature stages, set-up with its channel modes and block sizes, latency
// and tail, oversampling control, bypass, sub-plug-ins and the configuration files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "kernel/MModule.h"
#include "modulation/MModulationProcessor.h"
#include "params/MParameterBool.h"
#include "params/MParameterEnum.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MAudioPluginProcessing.h"
#include "plugin/MPluginWindow.h"

namespace {

// Narrows each character to char separately, so it suits the ASCII names and paths compared here
// and would garble wider characters.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A concrete plug-in whose latency and tail are plain members. Writing them tells the base
// nothing: a test that changes m_Latency has to run Setup() or SetupAndUpdateLatency() before the
// delay lines or the host's listeners follow. AnyChangeNotify() just counts, so the tests can tell
// a skipped notification from a doubled one.
class Engine : public MAudioPlugin {
 public:
  explicit Engine(int maxChannels = 8) : MAudioPlugin(MPluginCreateParams{nullptr, "Engine", ""}) {
    // Set after the base constructor has finished and before InitializePlugin(), which may still
    // alter it: with ambisonics activated in the configuration a limit of 8 becomes 64, while 2
    // stays 2.
    m_Features.m_MaxChannels = maxChannels;
  }
  int GetLatency() override { return m_Latency; }
  int GetTailSamples() override { return m_Tail; }
  void AnyChangeNotify() override { ++m_AnyChanges; }
  int m_Latency = 0;
  // -1 is no length in samples: it passes through the full-tail calculation unchanged, without
  // division by the factor or an oversampler share.
  int m_Tail = -1;
  int m_AnyChanges = 0;
};

// Initialised and set up at rate with hostChannels channels.
void Prepare(Engine& engine, double rate, int hostChannels, int mode) {
  // InitializePlugin() has to come first; the host's values are then written straight into the
  // fields that Setup() reads. Tests that change the surround settings in between spell out these
  // steps instead of calling this.
  engine.InitializePlugin();
  engine.m_HostSampleRate = rate;
  engine.m_FullChannels = hostChannels;
  engine.m_ChannelMode = mode;
  engine.Setup();
}

// Works for both kinds of notification, but at different times: attached to m_OnProcessing the
// count rises during the change itself, attached to m_OnActualise only once the event queue has
// been executed.
class Counter : public MEventTarget {
 public:
  void On(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

// The block limit shrinks as the processed channels grow: 1024 up to 7 channels here, then 512 at
// 8, 256 at 16 and 128 at 32. It does not fall further at 64.
TEST(EngineSetup, MaximumBlockFollowsTheProcessedChannels) {
  struct Case {
    int hostChannels, mode, order, custom, mainChannels, block;
  };
  const Case cases[] = {
      {2, MChannelMode::kLeftRight, 0, 10, 2, 1024},
      {7, MChannelMode::kSurround, 0, 10, 7, 1024},
      {8, MChannelMode::kSurround, 0, 10, 8, 512},
      {16, MChannelMode::kAmbisonics, 2, 10, 16, 256},
      {32, MChannelMode::kAmbisonics, 7, 32, 32, 128},
      {64, MChannelMode::kAmbisonics, 6, 10, 64, 128},
  };
  for (const Case& c : cases) {
    Engine engine(64);
    engine.InitializePlugin();
    // The order is a stored choice, not a channel count. In these cases 2 ends at 16 channels and
    // 6 at 64, while 7 selects the custom count, which is why only the 32-channel row changes that
    // from 10.
    engine.m_Surround.m_AmbisonicsOrder = c.order;
    engine.m_Surround.m_CustomAmbisonicsChannels = c.custom;
    engine.m_HostSampleRate = 48000;
    engine.m_FullChannels = c.hostChannels;
    engine.m_ChannelMode = c.mode;
    engine.Setup();
    EXPECT_EQ(engine.m_MainChannels, c.mainChannels) << c.hostChannels;
    EXPECT_EQ(engine.m_MaxBlockSize, c.block) << c.hostChannels;
  }
  Engine small;
  // UpdateMaxBlockSize() is called directly, without any set-up. A preferred size of 0 is raised
  // to 1, so the maximum never becomes an empty block.
  small.m_PreferredMaxBlockSize = 0;
  small.UpdateMaxBlockSize();
  EXPECT_EQ(small.m_MaxBlockSize, 1);
}

TEST(EngineSetup, ChannelModes) {
  {  // a plug-in of at most 2 channels runs surround as "Left + Right"
    Engine engine(2);
    Prepare(engine, 44100, 6, MChannelMode::kSurround);
    EXPECT_FALSE(engine.m_Features.m_SurroundCapable);
    // The requested mode and the effective one are separate: surround is asked for, 0 is what
    // runs, and two of the six host channels are processed.
    EXPECT_EQ(engine.m_EffectiveChannelMode, 0);
    EXPECT_EQ(engine.m_ProcessingChannels, 2);
    EXPECT_EQ(engine.m_MainChannels, 2);
  }
  {  // every surround channel disabled: the first one is processed
    Engine engine(8);
    engine.InitializePlugin();
    // Clears the user's flags after InitializePlugin() and before Setup(). The fallback then goes
    // into the working copy, so the processed layout keeps its 6 channels while the main channels
    // drop to 1.
    for (int i = 0; i < engine.m_Surround.m_ChannelEnabled.GetCount(); ++i) engine.m_Surround.m_ChannelEnabled[i] = 0;
    engine.m_HostSampleRate = 44100;
    engine.m_FullChannels = 6;
    engine.m_ChannelMode = MChannelMode::kSurround;
    engine.Setup();
    EXPECT_EQ(engine.m_EffectiveChannelMode, MChannelMode::kSurround);
    EXPECT_EQ(engine.m_ProcessingChannels, 6);
    EXPECT_EQ(engine.m_MainChannels, 1);
    EXPECT_EQ(engine.m_Surround.m_ChannelEnabledWorking[0], 1);
    EXPECT_EQ(engine.m_Surround.m_ChannelEnabled[0], 0) << "the user's flags stay as they are";
    EXPECT_EQ(engine.m_ChannelsPerBus, 6);
  }
  {  // ambisonics with the custom count on a 16-channel host
    Engine engine(64);
    engine.InitializePlugin();
    // Choice 7 takes the custom channel count, left at its initial 10 here. 10 is below the host's
    // 16, so 10 channels are processed and not all 16.
    engine.m_Surround.m_AmbisonicsOrder = 7;
    engine.m_HostSampleRate = 44100;
    engine.m_FullChannels = 16;
    engine.m_ChannelMode = MChannelMode::kAmbisonics;
    engine.Setup();
    EXPECT_EQ(engine.m_ProcessingChannels, 10);
    EXPECT_EQ(engine.m_MainChannels, 10);
  }
  {  // a mono mode processes one of two channels; the root records mid/side
    Engine engine;
    Prepare(engine, 44100, 2, MChannelMode::kMono);
    EXPECT_EQ(engine.m_MainChannels, 1);
    EXPECT_EQ(engine.m_Shared.m_MidSide, 1);
  }
}

TEST(EngineSetup, NothingBelowOneHertzAndTheInternalRateFollowsTheFactor) {
  Engine engine;
  engine.InitializePlugin();
  // No host rate has been given yet, so this call returns before it computes a rate or notifies
  // anyone. The second Setup() below therefore starts from an untouched engine.
  engine.Setup();
  EXPECT_EQ(engine.m_SampleRate, 0);
  EXPECT_EQ(engine.m_AnyChanges, 0);
  // The storage holds the position in the list, not the factor: 1 is "2x", 3 is "4x" and 7 is
  // "8x".
  engine.m_OversamplingNormal->m_Value.m_Storage.Set(3);  // "4x"
  engine.m_HostSampleRate = 44100;
  engine.Setup();
  EXPECT_EQ(engine.GetOversamplingFactor(), 4);
  EXPECT_EQ(engine.m_SampleRate, 176400);
  // The ramp is 20 ms at the internal rate: 176400 * 0.02 = 3528. Taken from the host rate it
  // would be 882.
  EXPECT_EQ(engine.m_EditRampLength, 3528);
  EXPECT_EQ(engine.m_SilenceCountdown, -100000000);
  // Set-up has already consumed the base's mark, so the next voice block does not notify a second
  // time for the same change.
  EXPECT_FALSE(engine.IsPendingChange());
  EXPECT_EQ(engine.m_AnyChanges, 2) << "once after the basic set-up, once for the base's mark";
  ASSERT_NE(engine.GetOversampler(), nullptr);
  EXPECT_EQ(engine.GetOversampler()->GetFactor(), 4);
  EXPECT_EQ(engine.m_Processing->m_OversamplingStates.GetCount(), 2);
  // The event queue is global and outlives the test. Draining it here, while the engine still
  // exists, keeps leftover events from reaching the counts of a later test.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EngineLatency, FullLatencyAndTail) {
  // The plug-in's latency is counted at the internal rate and divided down in integers, then the
  // oversampler's own share is added: 99 / 2 = 49, plus 10 gives 59.
  EXPECT_EQ(MAudioPlugin::ComputeFullLatency(99, 2, 10), 59);
  EXPECT_EQ(MAudioPlugin::ComputeFullLatency(99, 1, 10), 99) << "no oversampler share at 1x";
  EXPECT_EQ(MAudioPlugin::ComputeFullTail(-1, 1, 10), -1);
  EXPECT_EQ(MAudioPlugin::ComputeFullTail(-1, 4, 10), -1);
  // A tail of 0 is finite and still gets the oversampler's share: 0 / 4 + 10 = 10. Only the -1
  // cases above skip it.
  EXPECT_EQ(MAudioPlugin::ComputeFullTail(0, 4, 10), 10);
  EXPECT_EQ(MAudioPlugin::ComputeFullTail(99, 1, 10), 99);

  Engine engine;
  // Latency and factor are both in place before Prepare(), because the delay lines and the
  // oversampler are configured during set-up.
  engine.m_Latency = 99;
  engine.m_OversamplingNormal->m_Value.m_Storage.Set(1);  // "2x"
  Prepare(engine, 48000, 2, 0);
  const int oversampler = engine.GetOversampler()->GetLatency();
  EXPECT_GT(oversampler, 0) << "the linear-phase oversampler delays";
  EXPECT_EQ(engine.GetFull_Latency(), 49 + oversampler);
  EXPECT_EQ(engine.GetLatencyToReportToDAW(), 49 + oversampler);
  // The switch is read when the question is asked: the reported value drops to 0 without another
  // Setup().
  engine.m_Switches.m_EnableLatencyReporting = 0;
  EXPECT_EQ(engine.GetLatencyToReportToDAW(), 0);
  EXPECT_EQ(engine.GetFull_TailSamples(), -1);
  engine.m_Tail = 0;
  // With a tail of 0 the plug-in's part vanishes, so what remains is exactly the oversampler's own
  // tail.
  EXPECT_EQ(engine.GetFull_TailSamples(), engine.GetOversampler()->GetTailSize());
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EngineLatency, DelayLinesFollowLatencyAndChannels) {
  Engine engine;
  engine.m_Latency = 64;
  // Set before Prepare(), since Setup() is what decides which delay lines exist.
  engine.m_Switches.m_AuditionDifference = 1;
  Prepare(engine, 48000, 4, MChannelMode::kLeftRight);
  // 4 host channels, 2 processed: two pass-through lines, two dry lines, two audition lines.
  ASSERT_EQ(engine.m_Processing->m_PassThroughDelays.GetCount(), 2);
  // At 1x the full latency equals the plug-in's own, so the line is asked for 64 samples. Channels
  // that bypass the processing need this delay to stay aligned with the processed ones.
  EXPECT_EQ(engine.m_Processing->m_PassThroughDelays[0]->GetRequestedCount(), 64);
  EXPECT_EQ(engine.m_Processing->m_DryDelays.GetCount(), 2);
  EXPECT_EQ(engine.m_Processing->m_AuditionDelays.GetCount(), 2);
  EXPECT_EQ(engine.m_Processing->m_LeftOutDelays.GetCount(), 0);
  // Only one channel of the stereo pair is processed now. The other has to be delayed by the same
  // 64 samples, hence one left-out line where left/right mode had none.
  engine.m_ChannelMode = MChannelMode::kLeft;
  engine.Setup();
  EXPECT_EQ(engine.m_Processing->m_LeftOutDelays.GetCount(), 1);
  // Without latency there is nothing to align, and the next Setup() removes the lines instead of
  // keeping them at length 0.
  engine.m_Latency = 0;
  engine.Setup();
  EXPECT_EQ(engine.m_Processing->m_PassThroughDelays.GetCount(), 0);
  EXPECT_EQ(engine.m_Processing->m_DryDelays.GetCount(), 0);
  EXPECT_EQ(engine.m_Processing->m_LeftOutDelays.GetCount(), 0);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EngineOversampling, RequestedFactorsSelectTheFirstOfferedOneNotBelow) {
  struct Case {
    int requested;
    const char* name;
  };
  const Case cases[] = {{12, "16x"}, {2000, "1x"}, {0, "1x"},     {-5, "1x"},    {1, "1x"},
                        {2, "2x"},   {8, "8x"},    {9, "16x"},    {17, "32x"},   {1024, "1024x"},
                        {1025, "1x"}, {513, "1024x"}, {129, "256x"}};
  Engine engine;
  // One engine runs through all the rows, so each request also has to replace the previous choice.
  // 12 goes up to 16x and 513 to 1024x; requests below 1 or above 1024 fall back to 1x and are not
  // clamped to the nearest end.
  for (const Case& c : cases) {
    engine.SetOversamplingFactor(c.requested);
    EXPECT_EQ(Text(engine.m_OversamplingNormal->GetParameterValueText()), c.name) << c.requested;
  }
  // Runs the changes queued by the loop before the counter is attached, so that only the two
  // requests below can be counted. The loop ended at 256x, which makes the first of them a real
  // change.
  MEventProcessor::Global.ExecuteEvents();
  Counter counter;
  engine.m_OversamplingNormal->m_OnActualise.Add(&counter, &Counter::On);
  engine.SetOversamplingFactor(2);
  engine.SetOversamplingFactor(2);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(counter.m_Count, 1) << "the same factor again fires no change";
}

TEST(EngineOversampling, OfflineNeverUsesLessThanPlayback) {
  Engine engine;
  engine.m_OversamplingNormal->m_Value.m_Storage.Set(1);   // "2x"
  engine.m_OversamplingOffline->m_Value.m_Storage.Set(7);  // "8x"
  // Recomputes the factor from the stored choices and m_Offline alone; no host rate or set-up is
  // needed. Offline the larger choice wins: 8 against 2 gives 8, and once the offline choice is
  // back at position 0 the playback choice of 2 applies.
  engine.UpdateOversamplingFactor();
  EXPECT_EQ(engine.GetOversamplingFactor(), 2);
  engine.m_Offline = 1;
  engine.UpdateOversamplingFactor();
  EXPECT_EQ(engine.GetOversamplingFactor(), 8);
  engine.m_OversamplingOffline->m_Value.m_Storage.Set(0);
  engine.UpdateOversamplingFactor();
  EXPECT_EQ(engine.GetOversamplingFactor(), 2);
}

TEST(EngineOversampling, ChangesTakeEffectOnlyForTheModeInUse) {
  Engine engine;
  Prepare(engine, 48000, 2, 0);
  // The offline choice during playback: no new set-up.
  engine.m_OversamplingOffline->m_Value.m_Storage.Set(3);
  // Announces the value written straight into the storage above, so the change handlers have
  // something to react to. The rate must stay at 48000 because the offline choice is not the one
  // in use.
  engine.m_OversamplingOffline->NotifyChanged(1, 0, 1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(engine.m_SampleRate, 48000);
  // The normal choice re-runs it.
  engine.SetOversamplingFactor(2);
  // The choice's handlers run from the event queue, so the new rate is read only after it has been
  // executed: 48000 * 2 = 96000.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(engine.m_SampleRate, 96000);
  // Rendering offline takes the larger offline choice at the next set-up.
  engine.m_Offline = 1;
  // Setting m_Offline is just a flag; the rate follows with this set-up. Offline takes 4x over the
  // playback choice of 2x, so 48000 * 4 = 192000.
  engine.Setup();
  EXPECT_EQ(engine.m_SampleRate, 192000);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EngineBypass, SettingTheSameStateTwiceFiresOnce) {
  Engine engine;
  // The two counters separate the two stages of a bypass change: m_OnProcessing has fired by the
  // time SetBypass() returns, while m_OnActualise waits for ExecuteEvents().
  Counter processing, deferred;
  engine.m_Bypass->m_OnProcessing.Add(&processing, &Counter::On);
  engine.m_Bypass->m_OnActualise.Add(&deferred, &Counter::On);
  engine.SetBypass(1);
  engine.SetBypass(1);
  EXPECT_TRUE(engine.IsBypassed());
  EXPECT_EQ(processing.m_Count, 1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(deferred.m_Count, 1);
  engine.SetBypass(0);
  EXPECT_FALSE(engine.IsBypassed());
  EXPECT_EQ(processing.m_Count, 2);
  // Delivers the second deferred change while the local counter attached to it still exists.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EngineObject, EngineParametersAreRegisteredButNotPublished) {
  Engine engine;
  // The optional multi-parameters and MIDI controllers are switched off before InitializePlugin(),
  // which leaves just the engine's own four entries in the registry. They count as registered but
  // not as published parameters, hence 4 and 0 below.
  engine.m_Features.m_MultiParameterCount = 0;
  engine.m_Features.m_MIDIControllerCount = 0;
  engine.InitializePlugin();
  ASSERT_EQ(engine.GetRegistryCount(), 4);
  EXPECT_EQ(engine.GetParameterCount(), 0);
  EXPECT_EQ(engine.GetAutomaton(0)->m_Parameter, engine.m_Bypass.get());
  EXPECT_EQ(engine.m_UndoSuppression.load(), 0) << "a root records undo from now on";
  EXPECT_TRUE(engine.m_Features.m_Initialised);
  // Empties the registry while the object itself lives on, so clearing does not depend on the
  // destructor.
  engine.DestroyPlugin();
  EXPECT_EQ(engine.GetRegistryCount(), 0);
}

TEST(EngineObject, ParameterSetRebuildUnderTheRootsLocks) {
  Engine engine;
  engine.m_Features.m_MultiParameterCount = 0;
  engine.m_Features.m_MIDIControllerCount = 0;
  engine.InitializePlugin();
  // A planted text that shows whether the rebuild clears the log. It is planted again before the
  // second call so that both cases start alike.
  engine.m_Shared.m_ReplacementLog = MStringT<60>("old -> new");
  engine.RequestUpdateParameterSet(0);
  EXPECT_EQ(engine.GetRegistryCount(), 4) << "cleared and built again";
  EXPECT_EQ(Text(engine.m_Shared.m_ReplacementLog), "old -> new") << "without showLog the log survives the rebuild";
  // The guard is a counter; back at 0 it shows that the rebuild has released whatever it took, so
  // automation output is not left blocked.
  EXPECT_EQ(engine.m_AutomationOutputGuard.load(), 0);
  engine.m_Shared.m_ReplacementLog = MStringT<60>("old -> new");
  engine.RequestUpdateParameterSet(1);
  EXPECT_TRUE(engine.m_Shared.m_ReplacementLog.IsEmpty());
  EXPECT_EQ(engine.GetRegistryCount(), 4);
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EngineSubPlugin, RunsAtItsHostsInternalRate) {
  Engine host;
  host.m_OversamplingNormal->m_Value.m_Storage.Set(1);  // "2x"
  Prepare(host, 96000, 2, 0);
  {
    // Lives in an inner block so that it goes before the host, to which its m_Parent points.
    Engine sub;
    sub.m_Features.m_MultiParameterCount = 0;
    // Links the two: parent, shared processing data and surround mode come from here. Undo
    // suppression stays at 1, unlike in a root, whose count drops to 0 during initialisation.
    host.PrepareSubPlugin(sub, 1);
    EXPECT_TRUE(sub.IsSubPlugin());
    EXPECT_EQ(sub.m_Parent, &host);
    EXPECT_EQ(sub.m_ChannelMode, MChannelMode::kSurround);
    EXPECT_EQ(sub.m_SharedProcessing, host.m_SharedProcessing);
    EXPECT_EQ(sub.m_UndoSuppression.load(), 1);
    EXPECT_TRUE(sub.m_Features.m_SubPluginFeatures);
    // Passes on the host's internal rate as the sub-plug-in's host rate: 96000 * 2 = 192000. The
    // sub-plug-in runs at 1x itself, so its own internal rate is the same.
    host.SetupSubPlugin(sub, 1);
    EXPECT_EQ(sub.m_HostSampleRate, 192000);
    EXPECT_EQ(sub.m_SampleRate, 192000);
    EXPECT_EQ(sub.m_MainChannels, 2);
    // A sub-plug-in's latency change reaches its host.
    Counter latency;
    host.m_OnLatencyChanged.Add(&latency, &Counter::On);
    sub.m_Latency = 10;
    // Re-runs the set-up and announces the new latency. The host's listener is counted right
    // afterwards, without executing the event queue.
    sub.SetupAndUpdateLatency();
    EXPECT_EQ(latency.m_Count, 1);
    // The host registers the sub-plug-in's entries under its prefix.
    host.AddSubPluginParameters(sub, "Slot", 1);
    EXPECT_EQ(Text(host.GetParameterID(host.GetRegistryCount() - 1)), "Slot - HQ oversampling");
    // The path is built from the plug-in names, and both were constructed as "Engine".
    EXPECT_EQ(Text(sub.GetIDUpToRootPlugin()), "Engine - Engine");
    sub.DestroyPlugin();
  }
  MEventProcessor::Global.ExecuteEvents();
}

// Every optional hook of a plug-in that overrides none of them.
TEST(EngineDefaults, ABareEngineAnswersEveryOptionalHookWithItsDefault) {
  Engine engine;
  MVoiceInfo voice;
  MHashMapStringToString found;
  found.Add(MStringT<60>("old.wav"), MStringT<60>("new.wav"));
  // Nothing reads the progress display here, so storage of no particular type stands in.
  alignas(16) unsigned char progressStorage[64] = {};
  MProgressWindowOrBar& progress = *reinterpret_cast<MProgressWindowOrBar*>(progressStorage);
  MStringList files;
  // An entry planted in advance, so that a hook that clears the list is noticed as well as one
  // that adds to it.
  files.Add(MStringT<60>("kept"));
  // Both channels point at the same buffer of ones, so a write to either channel by the base voice
  // would show up.
  std::vector<float> buffer(8, 1.0f);
  float* channels[] = {buffer.data(), buffer.data()};
  // The hooks are called in the listed order while this table is being filled, and the comparison
  // follows afterwards. Every answer is turned into a double so that one loop can check them all
  // and name the hook that differs.
  const struct {
    const char* hook;
    double answer, expected;
  } cases[] = {
      {"GetMeterInputGain", engine.GetMeterInputGain(), 1.0},
      {"GetMeterOutputGain", engine.GetMeterOutputGain(), 1.0},
      {"GetAnalysisTime", engine.GetAnalysisTime(), -1.0},
      {"AllocateVoice", static_cast<double>(engine.AllocateVoice(nullptr)), 0},
      {"CreateVoice", static_cast<double>(engine.CreateVoice(voice, nullptr)), 1},
      {"ProcessVoice through Full_ProcessVoice",
       static_cast<double>(engine.Full_ProcessVoice(voice, nullptr, channels, channels, 8, 0)), 3},
      {"SelectSample", static_cast<double>(engine.SelectSample("Sample", "/a.wav")), 0},
      {"RelocateMissingFiles", static_cast<double>(engine.RelocateMissingFiles(found, progress)), 0},
      {"GetAdditionalMetersHelpMessage length", static_cast<double>(engine.GetAdditionalMetersHelpMessage().GetLength()),
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.hook;
  EXPECT_EQ(buffer, std::vector<float>(8, 1.0f)) << "the base voice processes nothing";

  // The hooks that do nothing leave what they are handed alone.
  engine.StartStopAnalysis(1);
  for (auto hook : {&MAudioPlugin::ReleaseVoice, &MAudioPlugin::StopVoice, &MAudioPlugin::RestartVoice,
                    &MAudioPlugin::KillVoice})
    (engine.*hook)(voice, nullptr);
  // These hooks would fill the list in a plug-in that uses files. The count of 1 shows that the
  // defaults neither add nor remove anything.
  engine.GetRequiredFileList(files);
  engine.GetMissingFileList(files);
  EXPECT_EQ(files.GetCount(), 1);
  engine.DetectAssignable();
  engine.FinishCreateEditorContents();
  engine.CreateAdditionalMeterItems();
  engine.FinishCreateMeters();
  EXPECT_EQ(engine.m_AnyChanges, 0);

  // A pending any-change notification is taken once before the voices.
  engine.ProcessVoicesBefore(64);
  EXPECT_EQ(engine.m_AnyChanges, 0);
  // The first call below finds this mark, notifies and clears it; the second finds nothing, so the
  // total is 1. The call before the mark must not notify at all.
  engine.MarkPendingChange();
  engine.ProcessVoicesBefore(64);
  engine.ProcessVoicesBefore(64);
  EXPECT_EQ(engine.m_AnyChanges, 1);
  EXPECT_FALSE(engine.IsPendingChange());

  // The editor is initialised anew only while it is displayed.
  MControl parent;
  MAudioPlugin::MPluginWindow window(parent, "Window", engine);
  engine.m_PluginWindow = &window;
  engine.InitializeEditorAndDetectMinimalSize();
  // The window is already assigned here, so it is the displayed flag alone that holds the
  // initialisation back.
  EXPECT_EQ(window.GetInitializeCount(), 0);
  engine.m_SharedWindow->m_WindowDisplayed = 1;
  engine.InitializeEditorAndDetectMinimalSize();
  EXPECT_EQ(window.GetInitializeCount(), 1);
  // The engine holds a plain pointer to a local window that is destroyed before it, so the pointer
  // has to be cleared first.
  engine.m_PluginWindow = nullptr;
  engine.m_SharedWindow->m_WindowDisplayed = 0;
}

TEST(EngineDefaults, AModuleOverridingTheVoiceIsCalledThroughTheVoiceEntry) {
  struct Voice : Engine {
    // Writing the voice's index to the last sample shows that the voice record, the output
    // pointers and the sample count all arrive. The answer 5, against 3 from the base voice, shows
    // that the return value is handed back as well.
    int ProcessVoice(const MVoiceInfo& voice, MVoiceData*, float**, float** out, int n, char) override {
      out[0][n - 1] = static_cast<float>(voice.m_Index);
      return 5;
    }
  } module;
  MVoiceInfo voice;
  voice.m_Index = 60;
  std::vector<float> buffer(4, 0.0f);
  float* channels[] = {buffer.data(), buffer.data()};
  EXPECT_EQ(module.Full_ProcessVoice(voice, nullptr, channels, channels, 4, 0), 5);
  EXPECT_EQ(buffer[3], 60.0f);
}

TEST(EngineDefaults, HostInformationReadsEmptyUntilAHostFaceAttaches) {
  Engine host;
  Engine sub;
  sub.m_Features.m_MultiParameterCount = 0;
  host.PrepareSubPlugin(sub, 0);
  for (Engine* plugin : {&host, &sub}) {
    // The record exists from the start, in a root and in a sub-plug-in alike, so its names can be
    // read without a host; they are merely empty.
    ASSERT_NE(plugin->m_HostInfo, nullptr);
    EXPECT_TRUE(plugin->m_HostInfo->m_HostName.IsEmpty());
    EXPECT_TRUE(plugin->m_HostInfo->m_FormatName.IsEmpty());
    EXPECT_TRUE(plugin->m_HostInfo->m_TrackName.IsEmpty());
  }
  sub.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EngineDefaults, RegistryGuardRestoresTheFormerStateAlsoOnExceptions) {
  Engine engine;
  for (bool before : {false, true}) {
    // Setting the flag by hand stands for an outer guard that is already active. The inner one has
    // to report that, and must leave the flag set when it goes.
    if (before) engine.m_RequestFlags |= MAudioPluginBase::kRequestNoReinitialise;
    else engine.m_RequestFlags &= static_cast<uint8_t>(~MAudioPluginBase::kRequestNoReinitialise);
    try {
      MAudioPluginAvoidInitializeParameters avoid(engine);
      EXPECT_EQ(avoid.WasSuppressed(), before);
      EXPECT_NE(engine.m_RequestFlags & MAudioPluginBase::kRequestNoReinitialise, 0);
      // Leaves the scope by an exception, so the flag can only be restored by the guard's
      // destructor.
      throw MException("", "stop", 0);
    } catch (const MException&) {
    }
    EXPECT_EQ((engine.m_RequestFlags & MAudioPluginBase::kRequestNoReinitialise) != 0, before);
  }
}

TEST(EngineDefaults, TheToolbarSwitchGivesTheFeatureRecordsDefault) {
  for (bool collapsed : {true, false}) {
    // A static default that is read during construction, so it has to be set before the engine is
    // made. The loop ends with false, which is what later engines in this process get.
    MWindows::DefaultCollapsePluginToolbar = collapsed;
    Engine engine;
    EXPECT_EQ(engine.m_Features.m_ToolbarCollapsed, collapsed);
  }
}

TEST(EngineObject, ConstructionAndDestructionLeakNothing) {
  for (int i = 0; i < 1000; ++i) {
    Engine engine;
    // A latency together with four host channels, of which two are processed, makes the set-up
    // allocate pass-through and dry delay lines in every round.
    engine.m_Latency = 32;
    engine.m_Switches.m_Limiter = 1;
    engine.m_Switches.m_AGC = 1;
    Prepare(engine, 44100, 4, MChannelMode::kLeftRight);
    // The oversampler is created by a latency query (configuring it is the set-up's work,
    // tested above, and too slow for a thousand rounds).
    engine.m_OversamplingNormal->m_Value.m_Storage.Set(1);
    engine.UpdateOversamplingFactor();
    // Called for its side effect: the query creates the oversampler on demand, which the next line
    // relies on.
    engine.GetFull_Latency();
    ASSERT_NE(engine.GetOversampler(), nullptr);
    engine.DestroyPlugin();
  }
  // Runs after all the engines are gone, so any event still queued has outlived its sender.
  MEventProcessor::Global.ExecuteEvents();
}

// ---- Configuration files ----------------------------------------------------------------------

std::string CompanyConfigurationPath() {
  // This is the very file that the engine's constructor reads; the tests below delete and rewrite
  // it at that place.
  return Text(MModule::GetDataPath_File_User_RootLevel("MPluginConfiguration.xml", 0));
}

// Forgets the loaded switches and constructs once, so the file is read again.
void Reload() {
  // 255 means "not loaded yet". The constructor alone does the loading; InitializePlugin() is not
  // needed for it.
  MAudioPluginBase::AutomationCompatibilityMode.store(255);
  Engine engine;
}

TEST(EngineConfiguration, DefaultsWithoutAFileAndByteTruncation) {
  std::remove(CompanyConfigurationPath().c_str());
  Reload();
  EXPECT_EQ(MAudioPluginBase::AutomationCompatibilityMode.load(), 0);
  EXPECT_EQ(MAudioPlugin::SurroundActivated.load(), 0);
  EXPECT_EQ(MAudioPlugin::AmbisonicsActivated.load(), 0);
  EXPECT_EQ(MAudioPlugin::ConfirmationEnabled.load(), 1);
  EXPECT_EQ(MAudioPlugin::DefaultColorsByType.load(), 1);
  EXPECT_EQ(MAudioPlugin::AllowStyleChangeToFit.load(), 1);

  {
    std::ofstream file(CompanyConfigurationPath());
    // The value is cut to a byte, so 300 becomes 300 - 256 = 44. The root's name does not matter,
    // and attributes left out take their defaults. The inner block closes the file before it is
    // read.
    file << "<AnyRoot ACM=\"300\" Ambisonics=\"1\" AllowStyleChangeToFit=\"0\"/>";
  }
  Reload();
  EXPECT_EQ(MAudioPluginBase::AutomationCompatibilityMode.load(), 44);
  EXPECT_EQ(MAudioPlugin::AllowStyleChangeToFit.load(), 0);
  {
    // Ambisonics raises the limit of a surround-capable plug-in from 8 to 64, along with its
    // channel flags. A 2-channel plug-in is left alone.
    Engine wide(8), narrow(2);
    wide.InitializePlugin();
    narrow.InitializePlugin();
    EXPECT_EQ(wide.m_Features.m_MaxChannels, 64);
    EXPECT_EQ(wide.m_Surround.m_ChannelEnabled.GetCount(), 64);
    EXPECT_EQ(narrow.m_Features.m_MaxChannels, 2);
    EXPECT_FALSE(narrow.m_Features.m_SurroundCapable);
  }
  // Loaded: later constructions do not read the file again.
  std::remove(CompanyConfigurationPath().c_str());
  { Engine again; }
  EXPECT_EQ(MAudioPluginBase::AutomationCompatibilityMode.load(), 44);
  // With the file gone this brings back the defaults, so the following tests do not inherit 44 and
  // ambisonics.
  Reload();
  EXPECT_EQ(MAudioPlugin::AmbisonicsActivated.load(), 0);
}

TEST(EngineConfiguration, ConcurrentFirstConstructionsLoadOnce) {
  {
    std::ofstream file(CompanyConfigurationPath());
    file << "<Configuration ACM=\"7\" Surround=\"1\"/>";
  }
  MAudioPluginBase::AutomationCompatibilityMode.store(255);
  std::vector<std::thread> threads;
  // Each thread writes its own element, so no lock is needed; -1 would show a thread that never
  // wrote.
  std::vector<int> seen(8, -1);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &seen] {
      Engine engine;
      // Packs both switches into one number: 1 * 100 + 7 = 107. A thread that saw surround still
      // unset would give 7, and one that saw the unloaded marker would give 255 or 355.
      seen[t] = MAudioPlugin::SurroundActivated.load() * 100 + MAudioPluginBase::AutomationCompatibilityMode.load();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int value : seen) EXPECT_EQ(value, 107) << "every instance sees the loaded switches";
  std::remove(CompanyConfigurationPath().c_str());
  Reload();
}

TEST(EngineConfiguration, ProductConfigurationDropsBandDefaultsOnSave) {
  MModule module;
  module.SetModuleName("Product");
  Engine engine;
  MAudioPlugin plugin(MPluginCreateParams{&module, "Product", ""});
  std::remove(Text(plugin.GetGlobalConfigurationPath(0)).c_str());  // written by an earlier round
  MXmlItem missing;
  // A missing file is not an error: the item comes back with the root's name and no attributes.
  plugin.LoadGlobalConfiguration(missing, 0);
  EXPECT_EQ(Text(missing.m_Name), "Configuration");
  EXPECT_EQ(missing.GetAttributeCount(), 0);

  MXmlItem item;
  item.SetAttribute("GUI", MVariant(int32_t(3)));
  item.SetAttribute("Other", MVariant(int32_t(5)));
  // GetSubItem() creates the entry when there is none, so its result can be ignored here. The
  // checks after loading use GetExistingSubItem(), which creates nothing and can return null.
  item.GetSubItem("BandPluginDefaultSettings");
  item.GetSubItem("Keep");
  plugin.SaveGlobalConfiguration(item);
  MXmlItem loaded;
  plugin.LoadGlobalConfiguration(loaded, 0);
  EXPECT_EQ(Text(loaded.m_Name), "Configuration");
  ASSERT_NE(loaded.FindAttribute("GUI"), nullptr);
  EXPECT_EQ(loaded.FindAttribute("GUI")->m_Value.GetInt32(), 3);
  EXPECT_NE(loaded.FindAttribute("Other"), nullptr);
  EXPECT_EQ(loaded.GetExistingSubItem("BandPluginDefaultSettings"), nullptr);
  EXPECT_NE(loaded.GetExistingSubItem("Keep"), nullptr);
  // Written compressed: not readable as text.
  std::ifstream file(Text(plugin.GetGlobalConfigurationPath(0)), std::ios::binary);
  ASSERT_TRUE(file.good());
  // Plain XML would begin with '<', so the first byte is enough to tell the two forms apart.
  EXPECT_NE(file.get(), '<');
  // Hand-written text in its place is read as well.
  file.close();
  {
    std::ofstream text(Text(plugin.GetGlobalConfigurationPath(0)));
    text << "<Configuration GUI=\"2\"/>";
  }
  MXmlItem handWritten;
  plugin.LoadGlobalConfiguration(handWritten, 0);
  ASSERT_NE(handWritten.FindAttribute("GUI"), nullptr);
  // 2 differs from the 3 saved before, so the value can only come from the hand-written file.
  EXPECT_EQ(handWritten.FindAttribute("GUI")->m_Value.GetInt32(), 2);
}

}  // namespace
