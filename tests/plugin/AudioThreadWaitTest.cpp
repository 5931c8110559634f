// The audio thread never waits: for each lock another thread may hold (busy, processing,
// custom data, the interface's gesture lock, the parameter lock, the global event lock and
// the custom analyser's state lock) a holder keeps it while the road runs 50 blocks with a
// MIDI-learn controller, a note controller, a custom analyser that analyses a buffer every
// few blocks, host automation and a latency change. Every block returns while the lock is
// still held (the holder lets go only when the test says so after the 50th block, or after
// a 10 s safety wait that fails the test) and nothing is allocated. Once the holder let go,
// the work the audio thread handed over arrives, in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "kernel/MEvent.h"
#include "modulation/MArp.h"
#include "modulation/MController.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MCustomPluginData.h"
#include "plugin/MEventGate.h"

#include "support/CountingAllocator.h"

namespace {


using Percent = MParameterDoubleT<MValuePercents, double>;

class Module : public MAudioPlugin {
 public:
  Module()
      : MAudioPlugin(MPluginCreateParams{nullptr, "Waits", ""}),
        m_Gain(MTypeStorage<double, double>(0.0), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.0), 0.0, 1.0),
        m_Width(MTypeStorage<double, double>(0.0), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Width.SetD(this, "Width", "", "");
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_MIDIControllerCount = 2;
  }
  int GetLatency() override { return m_Latency; }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = inputs ? inputs[c][i] : 0.0f;
  }
  Percent m_Gain, m_Mix, m_Width;
  int m_Latency = 0;
};

class Host : public MAudioPluginInterface {
 public:
  Host() {
    m_Performed.reserve(1024);
    m_Latencies.reserve(16);
  }
  void StartAutomation(int) override {}
  void PerformAutomation(int index, double value) override { m_Performed.emplace_back(index, value); }
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
  void ReportLatency(int samples) override {
    MAudioPluginInterface::ReportLatency(samples);
    m_Latencies.push_back(samples);
  }
  std::vector<double> Reports(int index) const {
    std::vector<double> values;
    for (const auto& p : m_Performed)
      if (p.first == index) values.push_back(p.second);
    return values;
  }
  std::vector<std::pair<int, double>> m_Performed;
  std::vector<int> m_Latencies;
};

int IndexOf(MAudioPlugin& plugin, MParameter& parameter) {
  for (int i = 0; i < plugin.GetRegistryCount(); ++i)
    if (plugin.GetAutomaton(i)->m_Parameter == &parameter) return i;
  return -1;
}

enum class Held { kBusy, kProcessing, kCustomData, kInterface, kParameter, kEvent, kAnalyzerState };
const char* const kHeldNames[] = {"busy",      "processing",   "custom data",   "interface",
                                  "parameter", "global event", "analyser state"};

// A lock held by another thread until Release (or the safety wait runs out).
class Holder {
 public:
  explicit Holder(MSynchronizer& lock) : m_Thread([this, &lock] {
    lock.Enter(true, 1, false);
    m_Holding = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_Release && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_TimedOut = !m_Release;
    lock.Exit(1);
  }) {
    while (!m_Holding) std::this_thread::yield();
  }
  // True when the test let go in time.
  bool Release() {
    m_Release = true;
    m_Thread.join();
    return !m_TimedOut;
  }

 private:
  std::atomic<bool> m_Holding{false}, m_Release{false}, m_TimedOut{false};
  std::thread m_Thread;
};

// Stands for an editor control: counts the deferred updates it was sent.
class Listener : public MEventTarget {
 public:
  void OnUpdate(MOnNotifyParams&) { ++m_Runs; }
  int m_Runs = 0;
};

TEST(AudioThreadNeverWaits, EveryLockHeldElsewhere) {
  for (Held held : {Held::kBusy, Held::kProcessing, Held::kCustomData, Held::kInterface, Held::kParameter, Held::kEvent,
                    Held::kAnalyzerState}) {
    SCOPED_TRACE(kHeldNames[static_cast<int>(held)]);
    MGlobalsInitialized = 1;  // the event lock is in use
    Host host;
    Module* plugin = new Module();  // owned by the host face
    Module& p = *plugin;
    host.SetPlugin(p, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(2, 2);
    p.m_Switches.m_SleepOnSilence = 0;
    host.Setup(false);

    p.m_Switches.m_ControllersEnabled = 1;
    MAudioPlugin::MController& wheel = *p.m_Controllers[0];
    wheel.m_ParameterName = MStringT<60>("Gain");
    wheel.m_Enabled.m_Storage.SetQuietly(1);
    wheel.m_Controller.m_Value.m_Storage.SetQuietly(7);
    wheel.m_Interpolated = false;
    p.m_Switches.m_NoteControllersEnabled = 1;
    MAudioPlugin::MNoteController& key = *p.m_NoteControllers[0];
    key.m_ParameterName = MStringT<60>("Width");
    key.m_Enabled.m_Storage.SetQuietly(1);
    key.m_Mode = MNoteControllerMode::OnOff;
    key.m_Note = 60;
    key.m_Value.m_Value.m_Storage.SetQuietly(0.1);
    key.m_MaxValue.m_Value.m_Storage.SetQuietly(0.9);
    p.UpdatePluginParameterAssociations();
    const int gain = IndexOf(p, p.m_Gain), mix = IndexOf(p, p.m_Mix), width = IndexOf(p, p.m_Width);
    ASSERT_EQ(wheel.m_ParameterIndex, gain);
    ASSERT_EQ(key.m_ParameterIndex, width);
    ASSERT_LT(mix, p.GetParameterCount());

    p.InitFeedback();
    MPluginFeedbackState& feedback = *p.m_SharedProcessing->m_Feedback;
    std::vector<float> left(64, 0.25f), right(64, -0.25f);
    feedback.m_Buses[0].m_Channels.Add({left.data(), 0});
    feedback.m_Buses[0].m_Channels.Add({right.data(), 0});
    MAudioPlugin::MCustomPluginData& data = p.GetOrCreateCustomData();
    data.m_Analyzers[0] = std::make_unique<MSpectralAnalyzerAdvanced>();
    data.m_Analyzers[0]->m_EnableWhenHidden = 1;
    data.m_Analyzers[0]->m_FFTSizePow = 8;  // a buffer to analyse every four blocks
    data.m_Analyzers[0]->Initialize(48000, 1);
    data.m_AnalyzersRequested = true;

    std::vector<float> in0(64, 0.1f), in1(64, 0.1f), out0(64), out1(64);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    host.ProcessAudio(ins, outs, 64);  // the first block after set-up readies what it needs
    host.OnTimer();
    host.m_Performed.clear();
    host.m_Latencies.clear();

    MSynchronizer* lock = nullptr;
    switch (held) {
      case Held::kBusy: lock = &p.GetBusyLock(); break;
      case Held::kProcessing: lock = &p.GetProcessingLock(); break;
      case Held::kCustomData: lock = &data.m_Lock; break;
      case Held::kInterface: lock = &host.GetGestureLock(); break;
      case Held::kParameter: lock = &p.m_ParameterLock; break;
      case Held::kEvent: lock = &MGetEventLock(); break;
      case Held::kAnalyzerState: lock = &data.m_Analyzers[0]->GetState(0).m_Lock; break;
    }
    // The module's latency grows; the road is to pass the news on.
    p.m_Latency = 100;
    MOnNotifyParams change{nullptr, &p, 0};
    p.OnLatencyChangeHandler(change);
    Holder holder(*lock);
    long counted;
    AudioThreadGuard::Reset();
    {
      AudioThreadScope audio;
      Counting counting;
      for (int block = 0; block < 50; ++block) {
        char cc[4] = {char(0xB0), 7, char(2 * block + 2), 0};
        char note[4] = {char(block % 2 ? 0x80 : 0x90), 60, 100, 0};
        p.ScheduleMIDIEvent(0, cc);
        p.ScheduleMIDIEvent(8, note);
        p.ProcessHostAutomationRequest(16, mix, 0.01 * (block + 1));
        feedback.m_Buses[0].m_Pending = 64;
        host.ProcessAudio(ins, outs, 64);
      }
      counted = counting.Stop();
    }
    EXPECT_TRUE(holder.Release()) << "a block waited for the held lock";
    EXPECT_EQ(counted, 0) << "allocations on the audio path";
    EXPECT_EQ(AudioThreadGuard::Waits(), 0) << "blocking lock acquisitions on the audio path";

    // After the release: the main thread's timer passes on what the audio thread handed
    // over, and the next block runs the automation that waited.
    host.OnTimer();
    ASSERT_FALSE(host.m_Latencies.empty()) << "the latency change reached the host";
    EXPECT_EQ(host.m_Latencies.back(), 100);
    host.ProcessAudio(ins, outs, 64);
    const bool roadRan = held != Held::kBusy && held != Held::kProcessing;
    const std::vector<double> gains = host.Reports(gain), widths = host.Reports(width);
    if (roadRan) {
      ASSERT_EQ(gains.size(), 50u);
      for (size_t i = 1; i < gains.size(); ++i) EXPECT_LT(gains[i - 1], gains[i]) << "in the order of the controller's moves";
      ASSERT_EQ(widths.size(), 50u);
      for (size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], i % 2 ? 0.1 : 0.9, 1e-12);
      EXPECT_DOUBLE_EQ(p.m_Gain.GetParameterEdited(), gains.back());
      EXPECT_DOUBLE_EQ(p.m_Width.GetParameterEdited(), 0.1);
    } else {
      EXPECT_TRUE(gains.empty() && widths.empty()) << "bypassed blocks run no MIDI control";
    }
    // Host automation: the busy and parameter try-locks drop a request; otherwise the last
    // point is in effect once the blocks could run it.
    if (held != Held::kBusy && held != Held::kParameter) {
      host.ProcessAudio(ins, outs, 64);
      EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), 0.5, 1e-9);
      EXPECT_EQ(p.GetKeptAutomationPointCount(), 0);
    }
    EXPECT_EQ(p.GetKeptAutomationPointsDropped(), 0);
    EXPECT_EQ(p.GetHostReportsDropped(), 0);
    MEventProcessor::Global.ExecuteEvents();
    MGlobalsInitialized = 0;
  }
}


// Other updates, each of its own event run by editor, fill the main-thread queue up to count
// entries of its fixed part, or as many more as an earlier burst grew its storage by (the
// room the gate counts); they stay queued while the events live.
std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> FillEventQueue(int count, Listener& editor) {
  std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> others;
  while (MEventProcessor::Global.GetRoom() > MEventProcessor::kFixedEntries - count) {
    others.push_back(std::make_unique<MEvent<MOnNotifyParams>>());
    others.back()->Add(&editor, &Listener::OnUpdate);
    others.back()->ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, nullptr, 0});
  }
  return others;
}

// A module behind its host face, set up for 48 kHz stereo blocks that never sleep, with the
// event lock in use while the rig lives.
struct HandOffRig {
  HandOffRig() {
    MGlobalsInitialized = 1;
    m_Host.SetPlugin(m_Module, "VST");
    m_Host.SetSampleRate(48000);
    m_Host.SetChannels(2, 2);
    m_Module.m_Switches.m_SleepOnSilence = 0;
    m_Host.Setup(false);
  }
  ~HandOffRig() { MGlobalsInitialized = 0; }
  // One 64-sample block of a steady input.
  void Block() {
    float* ins[] = {m_In[0].data(), m_In[1].data()};
    float* outs[] = {m_Out[0].data(), m_Out[1].data()};
    m_Host.ProcessAudio(ins, outs, 64);
  }
  Host m_Host;
  Module& m_Module = *new Module();  // owned by the host face
  std::vector<float> m_In[2] = {std::vector<float>(64, 0.1f), std::vector<float>(64, 0.1f)};
  std::vector<float> m_Out[2] = {std::vector<float>(64), std::vector<float>(64)};
};

// Right after set-up a host value applies at once; when the main-thread queue is full, its
// editor update rides the host report queue with the value, for the timer to set again. A
// newer host value that arrives before the timer's next tick stays: the late step sets the
// handed-over value only when nothing came after it.
TEST(AudioThreadHandOff, AHandedOverValueNeverOverwritesANewerOne) {
  for (bool newer : {true, false}) {
    SCOPED_TRACE(newer ? "a newer host value" : "nothing newer");
    HandOffRig rig;
    Host& host = rig.m_Host;
    Module& p = rig.m_Module;
    const int mix = IndexOf(p, p.m_Mix);
    ASSERT_GE(mix, 0);
    MEventProcessor::Global.ExecuteEvents();

    Listener editor;
    p.m_Mix.m_OnActualise.Add(&editor, &Listener::OnUpdate);
    // Other updates fill the queue up to one short of the gate's limit: the request's own
    // edited change takes the last place, and its update finds the queue full.
    std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> others = FillEventQueue(MEventGate::kRoom - 1, editor);
    p.ProcessHostAutomationRequest(0, mix, 0.3);
    ASSERT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), 0.3);
    // The message thread runs its queue; the interface's timer has not ticked yet.
    MEventProcessor::Global.ExecuteEvents();
    others.clear();
    rig.Block();
    if (newer) {
      p.ProcessHostAutomationRequest(16, mix, 0.8);
      ASSERT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), 0.8);
    }
    const int runs = editor.m_Runs;
    host.OnTimer();
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), newer ? 0.8 : 0.3);
    if (!newer) {
      EXPECT_EQ(editor.m_Runs, runs + 1) << "the handed-over update reached the editor";
    }
    rig.Block();
    EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), newer ? 0.8 : 0.3, 1e-9);
    EXPECT_EQ(p.GetHostReportsDropped(), 0);
  }
}

// A set-up queues an entry for every object of a tree, more than the queue's fixed part
// holds. A host value that comes before the main thread has run them sets its edited value
// at once, in the room of the block that burst grew (a switch, whose state is its edited
// value, was heard only once the timer had set it); filled to that block's limit, the queue
// hands the next one over to the timer.
TEST(AudioThreadHandOff, AQueueGrownByABurstOfEntriesStillTakesTheAudioThreadsUpdates) {
  HandOffRig rig;
  Host& host = rig.m_Host;
  Module& p = rig.m_Module;
  const int mix = IndexOf(p, p.m_Mix);
  ASSERT_GE(mix, 0);
  MEventProcessor::Global.ExecuteEvents();

  Listener editor;
  std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> burst;
  while (MEventProcessor::Global.GetCount() < MEventProcessor::kFixedEntries + 8) {
    burst.push_back(std::make_unique<MEvent<MOnNotifyParams>>());
    burst.back()->Add(&editor, &Listener::OnUpdate);
    burst.back()->ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, nullptr, 0});
  }
  p.ProcessHostAutomationRequest(0, mix, 0.3);
  EXPECT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), 0.3) << "behind the burst";
  std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> others = FillEventQueue(MEventGate::kRoom, editor);
  p.ProcessHostAutomationRequest(0, mix, 0.8);
  EXPECT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), 0.3) << "at the grown storage's limit";
  rig.Block();
  EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), 0.8, 1e-9);
  host.OnTimer();
  EXPECT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), 0.8);
  EXPECT_EQ(p.GetHostReportsDropped(), 0);
  MEventProcessor::Global.ExecuteEvents();
}

// A host value that finds the main-thread queue full in the last block before the host
// stops processing: the processing side takes it in that block and the timer sets the
// edited value (what a saved state holds) without waiting for a block that never comes.
// The host's next value may equal the edited value not yet set: the processing side still
// follows it.
TEST(AudioThreadHandOff, AHostValueMeetingAFullQueueNeedsNoLaterBlock) {
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "then back to the edited value" : "alone");
    HandOffRig rig;
    Host& host = rig.m_Host;
    Module& p = rig.m_Module;
    const int mix = IndexOf(p, p.m_Mix);
    ASSERT_GE(mix, 0);
    rig.Block();
    host.OnTimer();
    MEventProcessor::Global.ExecuteEvents();

    Listener editor;
    std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> others = FillEventQueue(MEventGate::kRoom, editor);
    p.ProcessHostAutomationRequest(16, mix, 0.8);
    rig.Block();
    EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), 0.8, 1e-9) << "the block took the point";
    // The message thread runs its queue; the timer has not ticked yet.
    MEventProcessor::Global.ExecuteEvents();
    others.clear();
    if (back) {
      p.ProcessHostAutomationRequest(16, mix, 0.0);
      rig.Block();
      EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), 0.0, 1e-9);
    }
    // The host stops; the timer ticks.
    host.OnTimer();
    EXPECT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), back ? 0.0 : 0.8);
    EXPECT_EQ(p.GetKeptAutomationPointCount(), 0);
    EXPECT_EQ(p.GetHostReportsDropped(), 0);
    MEventProcessor::Global.ExecuteEvents();
  }
}

// A host value whose edited half still rides the host report queue when the host turns to
// the main thread before the timer has ticked: a state saved then holds it, a set-up (a
// host's resume, or one the plug-in starts itself, as a module switched on or off does)
// keeps it in effect, and a state loaded then is not overwritten by it.
TEST(AudioThreadHandOff, AHandedOverValueCountsBeforeTheTimerTicks) {
  enum class Then { kSave, kSetUp, kOwnSetUp, kLoad };
  for (Then then : {Then::kSave, Then::kSetUp, Then::kOwnSetUp, Then::kLoad}) {
    SCOPED_TRACE(static_cast<int>(then));
    HandOffRig rig;
    Host& host = rig.m_Host;
    Module& p = rig.m_Module;
    const int mix = IndexOf(p, p.m_Mix);
    ASSERT_GE(mix, 0);
    rig.Block();
    host.OnTimer();
    MEventProcessor::Global.ExecuteEvents();
    // A state with the mix at 0.2, for the load.
    p.m_Mix.SetParameterEdited(0.2);
    MEventProcessor::Global.ExecuteEvents();
    MMemoryStream earlier;
    host.SaveSettings(earlier);
    p.m_Mix.SetParameterEdited(0.0);
    MEventProcessor::Global.ExecuteEvents();

    Listener editor;
    std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> others = FillEventQueue(MEventGate::kRoom, editor);
    p.ProcessHostAutomationRequest(16, mix, 0.8);
    rig.Block();
    ASSERT_NEAR(p.m_Mix.GetParameterProcessing(), 0.8, 1e-9);
    MEventProcessor::Global.ExecuteEvents();
    others.clear();
    // The timer has not ticked.
    switch (then) {
      case Then::kSave: {
        MMemoryStream saved;
        host.SaveSettings(saved);
        HandOffRig other;
        MBuffer chunk;
        chunk.Attach(saved.m_Data, saved.m_Size);
        ASSERT_TRUE(other.m_Host.LoadSettings(chunk));
        MEventProcessor::Global.ExecuteEvents();
        EXPECT_DOUBLE_EQ(other.m_Module.m_Mix.GetParameterEdited(), 0.8) << "the saved state";
        break;
      }
      case Then::kSetUp:
        host.Setup(false);
        rig.Block();
        EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), 0.8, 1e-9) << "after the set-up";
        break;
      case Then::kOwnSetUp:
        p.Setup();
        EXPECT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), 0.8) << "the value the set-up took";
        rig.Block();
        EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), 0.8, 1e-9) << "after the plug-in's own set-up";
        break;
      case Then::kLoad: {
        MBuffer chunk;
        chunk.Attach(earlier.m_Data, earlier.m_Size);
        ASSERT_TRUE(host.LoadSettings(chunk));
        rig.Block();
        EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), 0.2, 1e-9) << "the loaded value";
        break;
      }
    }
    host.OnTimer();
    MEventProcessor::Global.ExecuteEvents();
    rig.Block();
    const double expected = then == Then::kLoad ? 0.2 : 0.8;
    EXPECT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), expected) << "once the timer ticked";
    EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), expected, 1e-9) << "once the timer ticked";
    EXPECT_EQ(p.GetHostReportsDropped(), 0);
    MEventProcessor::Global.ExecuteEvents();
  }
}

// A value the parameter holds changes nothing, however the main-thread queue stands: with
// the queue full or its lock held elsewhere a new value rides the host report queue and the
// processing side takes it at once, but one the parameter holds on both sides is dropped
// there too, so its processing (a macro control driving its targets) does not run for it.
// Host automation (in the first block after a set-up, which takes host values at once, and
// in a later one) and a MIDI controller alike; a new value runs it.
TEST(AudioThreadHandOff, AValueTheParameterHoldsRunsNothingWhereverTheQueueStands) {
  enum class Source { kFirstBlockAfterSetUp, kLaterBlock, kController };
  enum class Queue { kOpen, kFull, kLockHeld };
  const char* const sources[] = {"host automation after a set-up", "host automation later", "MIDI controller"};
  const char* const queues[] = {"queue open", "queue full", "event lock held"};
  for (const Source source : {Source::kFirstBlockAfterSetUp, Source::kLaterBlock, Source::kController})
    for (const Queue queue : {Queue::kOpen, Queue::kFull, Queue::kLockHeld}) {
      SCOPED_TRACE(std::string(sources[static_cast<int>(source)]) + ", " + queues[static_cast<int>(queue)]);
      HandOffRig rig;
      Module& p = rig.m_Module;
      p.m_Switches.m_ControllersEnabled = 1;
      MAudioPlugin::MController& wheel = *p.m_Controllers[0];
      wheel.m_ParameterName = MStringT<60>("Mix");
      wheel.m_Enabled.m_Storage.SetQuietly(1);
      wheel.m_Controller.m_Value.m_Storage.SetQuietly(7);
      wheel.m_Interpolated = false;
      p.UpdatePluginParameterAssociations();
      const int mix = IndexOf(p, p.m_Mix);
      ASSERT_EQ(wheel.m_ParameterIndex, mix);
      rig.Block();
      rig.m_Host.OnTimer();
      if (source == Source::kFirstBlockAfterSetUp) rig.m_Host.Setup(false);
      MEventProcessor::Global.ExecuteEvents();
      ASSERT_EQ(p.m_Mix.GetParameterEdited(), 0.0);
      // Controller 7 at 0 and at 127 stand for the ends of the mix's range.
      auto send = [&](double value) {
        if (source == Source::kController) {
          char cc[4] = {char(0xB0), 7, char(value > 0 ? 127 : 0), 0};
          p.ScheduleMIDIEvent(0, cc);
        } else {
          p.ProcessHostAutomationRequest(16, mix, value);
        }
        rig.Block();
      };

      Listener processing, editor;
      p.m_Mix.m_OnProcessing.Add(&processing, &Listener::OnUpdate);
      std::vector<std::unique_ptr<MEvent<MOnNotifyParams>>> others;
      std::unique_ptr<Holder> holder;
      if (queue == Queue::kFull) others = FillEventQueue(MEventGate::kRoom, editor);
      if (queue == Queue::kLockHeld) holder = std::make_unique<Holder>(MGetEventLock());
      send(0.0);
      EXPECT_EQ(processing.m_Runs, 0) << "the value the mix holds";
      send(1.0);
      EXPECT_GT(processing.m_Runs, 0) << "a new value";
      EXPECT_NEAR(p.m_Mix.GetParameterProcessing(), 1.0, 1e-9);
      if (holder) {
        EXPECT_TRUE(holder->Release());
      }
      others.clear();
      MEventProcessor::Global.ExecuteEvents();
      rig.m_Host.OnTimer();
      MEventProcessor::Global.ExecuteEvents();
      EXPECT_DOUBLE_EQ(p.m_Mix.GetParameterEdited(), 1.0);
      EXPECT_EQ(p.GetHostReportsDropped(), 0);
    }
}

}  // namespace

namespace {

// A module with the modulation sources at work: 40 targets an editor listens to (more
// than the main-thread queue's fixed room), three macro controls (a glide over all 40, a
// meter and one the host automates), an LFO whose shape changes re-render on the audio
// thread, and a stepping arpeggiator.
class Modulated : public MAudioPlugin {
 public:
  static constexpr int kTargets = 40;
  Modulated() : MAudioPlugin(MPluginCreateParams{nullptr, "Modulated", ""}), m_Arpeggiator(*this) {
    for (int i = 0; i < kTargets; ++i) {
      m_Targets.push_back(std::make_unique<Percent>(MTypeStorage<double, double>(0.0), 0.0, 1.0));
      char name[8];
      std::snprintf(name, sizeof(name), "T%d", i);
      m_Targets.back()->SetD(this, name, "", "");
    }
    m_Features.m_MultiParameterCount = 3;
    m_Features.m_LFOCount = 1;
    m_Features.m_MIDIControllerCount = 0;
    m_Arp = &m_Arpeggiator;
  }
  ~Modulated() override { m_Arp = nullptr; }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = inputs ? inputs[c][i] : 0.0f;
  }
  std::vector<std::unique_ptr<Percent>> m_Targets;
  MAudioPlugin::MArp m_Arpeggiator;
};

class TransportHost : public Host {
 public:
  MMIDIState& Transport() { return m_Transport; }
};

template <class Item>
Item* Aim(MAudioPlugin& plugin, const char* id) {
  auto* item = new Item(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  return item;
}

enum class ModulationHeld { kBusy, kProcessing, kParameter, kEvent, kMacroList, kLFOList };
const char* const kModulationHeldNames[] = {"busy", "processing", "parameter", "global event", "macro list", "LFO list"};

}  // namespace

// With the global state up, the modulation's block steps post many editor updates and try
// many locks. For each lock another thread may hold, 50 blocks run while it is held: each
// returns, the audio-thread guard counts no blocking acquisition and no allocation; after
// the release the work the blocks kept arrives: the targets' editors hear of their last
// values, the macro controls stand where the glide and the host put them, the meter, the
// arpeggiator's steps and the LFO's re-render reach their editors.
TEST(AudioThreadNeverWaits, ModulationWithTheGlobalStateUp) {
  for (ModulationHeld held : {ModulationHeld::kBusy, ModulationHeld::kProcessing, ModulationHeld::kParameter,
                              ModulationHeld::kEvent, ModulationHeld::kMacroList, ModulationHeld::kLFOList}) {
    SCOPED_TRACE(kModulationHeldNames[static_cast<int>(held)]);
    MGlobalsInitialized = 1;
    TransportHost host;
    Modulated* plugin = new Modulated();  // owned by the host face
    Modulated& p = *plugin;
    host.SetPlugin(p, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(2, 2);
    p.m_Switches.m_SleepOnSilence = 0;
    host.Setup(false);

    using Macro = MAudioPlugin::MMultiParameter;
    using MacroItem = MAudioPlugin::MMultiParameterItem;
    Macro& glide = *p.m_MultiParameters[0];
    Macro& meter = *p.m_MultiParameters[1];
    Macro& automated = *p.m_MultiParameters[2];
    std::vector<Listener> editors(Modulated::kTargets);
    for (int i = 0; i < Modulated::kTargets; ++i) {
      char id[8];
      std::snprintf(id, sizeof(id), "T%d", i);
      glide.AddItem(Aim<MacroItem>(p, id));
      p.m_Targets[i]->m_OnActualise.Add(&editors[i], &Listener::OnUpdate);
    }
    glide.GetSpeedParameter().m_Value.m_Storage.SetQuietly(0.05);
    glide.GetSpeedParameter().InitializeByEdited();
    meter.m_Mode = MMultiParameterMode::Meter;
    meter.AddItem(Aim<MacroItem>(p, "T0"));
    automated.AddItem(Aim<MacroItem>(p, "T39"));
    Listener meterEditor, macroEditor;
    meter.m_Parameter.m_OnEdited.Add(&meterEditor, &Listener::OnUpdate);
    automated.m_Parameter.m_OnEdited.Add(&macroEditor, &Listener::OnUpdate);

    MAudioPlugin::MLFO& lfo = *p.m_LFOs[0];
    lfo.AddItem(Aim<MAudioPlugin::MLFOParameter>(p, "T20"));
    lfo.m_Enabled.SetParameterEdited(1);
    lfo.m_Enabled.SetParameterProcessing(1);
    Listener rendered;
    lfo.m_Oscillator.m_OnRendered.Add(&rendered, &Listener::OnUpdate);

    MAudioPlugin::MArp& arp = p.m_Arpeggiator;
    arp.m_Enabled.m_Storage.SetQuietly(1);
    arp.m_Rate.m_Value.m_Storage.SetQuietly(9);
    arp.m_Tempo.m_Value.m_Storage.SetQuietly(400);
    Listener steps;
    arp.m_OnChange.Add(&steps, &Listener::OnUpdate);
    p.UpdateAnyLFOProcessing();
    p.UpdateAnyMultiParameterProcessing();
    const int macroIndex = IndexOf(p, automated.m_Parameter);
    ASSERT_GE(macroIndex, 0);

    MMIDIState& transport = host.Transport();
    transport.m_Tempo = 120;
    transport.m_Flags = MMIDIState::kPlaying;
    std::vector<float> in0(64, 0.1f), in1(64, 0.1f), out0(64), out1(64);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    auto block = [&] {
      host.ProcessAudio(ins, outs, 64);
      transport.m_PositionInBeats += 64 * 120.0 / (60.0 * 48000);
    };
    glide.m_Parameter.SetParameterProcessing(0.0);
    block();  // the first block after set-up readies what it needs
    char on[4] = {char(0x90), 60, 100, 0};
    p.ProcessMIDIEvent(0, on);  // a held note for the arpeggiator to step through
    host.OnTimer();
    MEventProcessor::Global.ExecuteEvents();
    glide.m_Parameter.SetParameterEdited(1.0);
    glide.m_Parameter.SetParameterProcessing(1.0);
    MEventProcessor::Global.ExecuteEvents();
    const int editorRuns = editors[5].m_Runs, meterRuns = meterEditor.m_Runs, macroRuns = macroEditor.m_Runs;
    const int renders = rendered.m_Runs, stepRuns = steps.m_Runs;

    MSynchronizer* lock = nullptr;
    switch (held) {
      case ModulationHeld::kBusy: lock = &p.GetBusyLock(); break;
      case ModulationHeld::kProcessing: lock = &p.GetProcessingLock(); break;
      case ModulationHeld::kParameter: lock = &p.m_ParameterLock; break;
      case ModulationHeld::kEvent: lock = &MGetEventLock(); break;
      case ModulationHeld::kMacroList: lock = &automated.m_ListLock; break;
      case ModulationHeld::kLFOList: lock = &lfo.m_ListLock; break;
    }
    Holder holder(*lock);
    long counted;
    AudioThreadGuard::Reset();
    {
      AudioThreadScope audio;
      Counting counting;
      for (int b = 0; b < 50; ++b) {
        if (b % 10 == 5) lfo.m_ShapeParameters.m_Smoothness.SetParameterProcessing(0.1 + 0.01 * b);
        p.ProcessHostAutomationRequest(16, macroIndex, 0.02 * (b + 1));
        block();
      }
      counted = counting.Stop();
    }
    EXPECT_TRUE(holder.Release()) << "a block waited for the held lock";
    EXPECT_EQ(counted, 0) << "allocations on the audio path";
    EXPECT_EQ(AudioThreadGuard::Waits(), 0) << "blocking lock acquisitions on the audio path";
    EXPECT_EQ(AudioThreadGuard::Allocations(), 0);

    // After the release: what the blocks kept runs in the next blocks, the main thread
    // passes it on.
    if (held == ModulationHeld::kBusy || held == ModulationHeld::kParameter)
      p.ProcessHostAutomationRequest(16, macroIndex, 1.0);  // those try-locks drop host points
    // The glide's full run (0.05 s) fits into the blocks after the release.
    for (int b = 0; b < 60; ++b) {
      block();
      host.OnTimer();
      MEventProcessor::Global.ExecuteEvents();
    }
    EXPECT_NEAR(automated.m_Parameter.GetProcessing(), 1.0, 1e-9) << "the host's last point is in effect";
    EXPECT_NEAR(p.m_Targets[39]->GetParameterEdited(), automated.GetValueAt(1.0), 1e-9) << "and drove its target";
    EXPECT_GT(macroEditor.m_Runs, macroRuns);
    EXPECT_GT(editors[5].m_Runs, editorRuns) << "the glide's targets reached their editors";
    EXPECT_NEAR(p.m_Targets[5]->GetParameterEdited(), p.m_Targets[5]->GetParameterProcessing(), 1e-9)
        << "the edited value caught up with the processing one";
    EXPECT_GT(meterEditor.m_Runs, meterRuns);
    EXPECT_GT(rendered.m_Runs, renders) << "the LFO's new shape was rendered and announced";
    EXPECT_GT(steps.m_Runs, stepRuns) << "the arpeggiator's steps were announced";
    EXPECT_EQ(p.GetHostReportsDropped(), 0);
    EXPECT_EQ(p.GetKeptAutomationPointsDropped(), 0);
    MEventProcessor::Global.ExecuteEvents();
    MGlobalsInitialized = 0;
  }
}

namespace {

// A module with one modulator per shape mode, each driving a target of its own.
class Shaped : public MAudioPlugin {
 public:
  Shaped() : MAudioPlugin(MPluginCreateParams{nullptr, "Shaped", ""}) {
    for (int i = 0; i < MOscillatorMode::Count; ++i) {
      m_Targets.push_back(std::make_unique<Percent>(MTypeStorage<double, double>(0.0), 0.0, 1.0));
      char name[8];
      std::snprintf(name, sizeof(name), "T%d", i);
      m_Targets.back()->SetD(this, name, "", "");
    }
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = MOscillatorMode::Count;
    m_Features.m_MIDIControllerCount = 0;
  }
  // A product that offers the modulators' shape controls to the host.
  void AddParameters() override {
    MAudioPlugin::AddParameters();
    for (int i = 0; i < m_LFOs.GetCount(); ++i) {
      MParameterExtOscillator& shape = m_LFOs[i]->m_ShapeParameters;
      shape.m_Shape.SetFlag(MParameter::kPublic, true);
      shape.m_Smoothness.SetFlag(MParameter::kPublic, true);
    }
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = inputs ? inputs[c][i] : 0.0f;
  }
  std::vector<std::unique_ptr<Percent>> m_Targets;
};

// An editor's thread: takes the class-wide transform and the transform scratch pool and,
// until released (or after a 10 s safety wait), renders previews of a Harmonics-mode
// generator of its own through them, as the shape editors and viewers do.
class Previewer {
 public:
  Previewer() {
    m_Preview.m_Mode = MOscillatorMode::Harmonics;
    m_Preview.m_Harmonics.m_HarmonicsCount = MOscillator::kHarmonicCount;
    for (int k = 0; k < MOscillator::kHarmonicCount; ++k) m_Preview.m_EditedHarmonics.m_Magnitudes[k] = 1.0f / (k + 1);
    m_Thread = std::thread([this] {
      std::vector<float> period(MOscillator::kTableSize);
      MLockerT<1> transform(MOscillator::FFTLock);
      MLockerT<1> pool(MOscillatorFFTTemp::Lock);
      m_Holding = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!m_Release && std::chrono::steady_clock::now() < until) {
        m_Preview.RenderEdited(period.data());
        m_Previews.fetch_add(1, std::memory_order_relaxed);
      }
      m_TimedOut = !m_Release;
    });
    // Holding the locks, and rendering through them.
    while (!m_Holding || m_Previews.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
  }
  // True when the test let go in time.
  bool Release() {
    m_Release = true;
    m_Thread.join();
    return !m_TimedOut;
  }

 private:
  MOscillator m_Preview;
  std::atomic<bool> m_Holding{false}, m_Release{false}, m_TimedOut{false};
  std::atomic<int> m_Previews{0};
  std::thread m_Thread;
};

}  // namespace

// A modulator in each shape mode (Normal, Harmonics) whose shape the host automates in every
// block, the Harmonics one also regenerating its harmonics now and then, re-renders its
// table on the audio thread while an editor's thread holds the shared transform and its
// scratch pool and renders previews through them: every block returns, the guard counts no
// blocking acquisition and no allocation. Once the editor lets go, each table is what its
// settings render and the renders reached the editors.
TEST(AudioThreadNeverWaits, ModulatorsOfEveryShapeModeWhileAnEditorHoldsTheTransform) {
  MGlobalsInitialized = 1;
  Host host;
  Shaped* plugin = new Shaped();  // owned by the host face
  Shaped& p = *plugin;
  host.SetPlugin(p, "VST3");
  host.SetSampleRate(48000);
  host.SetChannels(2, 2);
  p.m_Switches.m_SleepOnSilence = 0;
  host.Setup(false);

  std::vector<Listener> rendered(MOscillatorMode::Count);
  int shapeIndex[MOscillatorMode::Count], smoothnessIndex[MOscillatorMode::Count];
  for (int mode = 0; mode < MOscillatorMode::Count; ++mode) {
    SCOPED_TRACE(MOscillatorMode::Names[mode]);
    MAudioPlugin::MLFO& lfo = *p.m_LFOs[mode];
    char id[8];
    std::snprintf(id, sizeof(id), "T%d", mode);
    lfo.AddItem(Aim<MAudioPlugin::MLFOParameter>(p, id));
    lfo.m_Enabled.SetParameterEdited(1);
    lfo.m_Enabled.SetParameterProcessing(1);
    lfo.m_Oscillator.m_Mode = mode;
    lfo.m_Oscillator.m_Harmonics.m_HarmonicsCount = MOscillator::kHarmonicCount;
    lfo.m_Oscillator.m_OnRendered.Add(&rendered[mode], &Listener::OnUpdate);
    lfo.m_Oscillator.RequestUpdate();
    shapeIndex[mode] = IndexOf(p, lfo.m_ShapeParameters.m_Shape);
    smoothnessIndex[mode] = IndexOf(p, lfo.m_ShapeParameters.m_Smoothness);
    ASSERT_GE(shapeIndex[mode], 0);
    ASSERT_GE(smoothnessIndex[mode], 0);
    ASSERT_LT(std::max(shapeIndex[mode], smoothnessIndex[mode]), p.GetParameterCount()) << "published";
  }
  p.UpdateAnyLFOProcessing();
  MOscillator& harmonics = p.m_LFOs[MOscillatorMode::Harmonics]->m_Oscillator;

  std::vector<float> in0(64, 0.1f), in1(64, 0.1f), out0(64), out1(64);
  float* ins[] = {in0.data(), in1.data()};
  float* outs[] = {out0.data(), out1.data()};
  host.ProcessAudio(ins, outs, 64);  // the first block after set-up readies what it needs
  host.OnTimer();
  MEventProcessor::Global.ExecuteEvents();
  const std::vector<float> before(harmonics.m_Table, harmonics.m_Table + MOscillator::kTableSize);
  int renders[MOscillatorMode::Count];
  for (int mode = 0; mode < MOscillatorMode::Count; ++mode) renders[mode] = rendered[mode].m_Runs;

  Previewer editor;
  long counted;
  AudioThreadGuard::Reset();
  {
    AudioThreadScope audio;
    Counting counting;
    for (int b = 0; b < 50; ++b) {
      // A shape change asks for a plain render, so a block that regenerates has none.
      const bool regenerate = b % 10 == 5;
      for (int mode = 0; mode < MOscillatorMode::Count; ++mode) {
        if (regenerate && mode == MOscillatorMode::Harmonics) continue;
        p.ProcessHostAutomationRequest(0, shapeIndex[mode], (b % 16) / 15.0);
        p.ProcessHostAutomationRequest(16, smoothnessIndex[mode], 0.01 * (b + 1));
      }
      if (regenerate) harmonics.RequestRegeneration();
      host.ProcessAudio(ins, outs, 64);
    }
    counted = counting.Stop();
  }
  EXPECT_TRUE(editor.Release()) << "the editor's thread was let go in time";
  EXPECT_EQ(counted, 0) << "allocations on the audio path";
  EXPECT_EQ(AudioThreadGuard::Waits(), 0) << "blocking lock acquisitions on the audio path";
  EXPECT_EQ(AudioThreadGuard::Allocations(), 0);

  host.ProcessAudio(ins, outs, 64);
  host.OnTimer();
  MEventProcessor::Global.ExecuteEvents();
  for (int mode = 0; mode < MOscillatorMode::Count; ++mode) {
    SCOPED_TRACE(MOscillatorMode::Names[mode]);
    MOscillator& o = p.m_LFOs[mode]->m_Oscillator;
    EXPECT_FALSE(o.m_UpdatePending.load()) << "every request was rendered";
    EXPECT_GT(rendered[mode].m_Runs, renders[mode]) << "the renders reached the editors";
    EXPECT_NEAR(o.m_ProcessingNormal.m_Smoothness, 0.5, 1e-9) << "the host's last point is in effect";
  }
  // The table rendered in the generator's own room and transform equals what the shared
  // transform renders from the same settings.
  std::vector<float> expected(MOscillator::kTableSize);
  harmonics.RenderHarmonics(expected.data(), harmonics.m_ProcessingHarmonics, true);
  EXPECT_EQ(std::vector<float>(harmonics.m_Table, harmonics.m_Table + MOscillator::kTableSize), expected);
  EXPECT_NE(expected, before) << "the regenerated harmonics were rendered";
  MEventProcessor::Global.ExecuteEvents();
  MGlobalsInitialized = 0;
}
