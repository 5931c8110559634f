// The modular host's voices: the block layout (table, records, alignment), creation and
// the per-module voice selection, stale voices after a re-analysis, busy modules skipped,
// the grid run for one voice with pass-through for modules without a voice, and the
// host-hook defaults of the modular host and the engine's editor hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModularTestModules.h"
#include "gui/core/MContent.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "gui/lists/MListBox.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MModulationProcessor.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/MPluginWindow.h"

namespace {

using namespace modular_test;
using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;
using Samples = std::vector<float>;

// Counts what reaches it per voice: out = in x m_Factor.
struct GainRecord : MVoiceData {
  // Kept in the record rather than in the module, so a test can tell which voice was processed,
  // not just that the module ran.
  int m_Processed = 0;
  bool m_Released = false;
};

// Voice-capable module: AllocateVoice builds a GainRecord in the host's memory, ProcessVoice
// multiplies by m_Factor, and the counters show which calls the host let through. Calls are
// counted on the module, processing and release on the record.
class VoiceModule : public TestModule {
 public:
  explicit VoiceModule(const MPluginCreateParams& params) : TestModule(params, "Voice") {}
  int AllocateVoice(MVoiceData* data) override {
    // A null data asks for the size alone; otherwise the record is constructed in place in memory
    // the caller owns. Both calls must answer the same size, because the block is laid out from
    // the first and filled by the second.
    if (data) new (data) GainRecord();
    return static_cast<int>(sizeof(GainRecord));
  }
  bool CreateVoice(const MVoiceInfo&, MVoiceData*) override {
    ++m_Creates;
    return m_CreateAnswer;
  }
  void ReleaseVoice(const MVoiceInfo&, MVoiceData* data) override {
    ++m_Releases;
    static_cast<GainRecord*>(data)->m_Released = true;
  }
  void ProcessVoicesBefore(int samples) override {
    ++m_Befores;
    TestModule::ProcessVoicesBefore(samples);
  }
  // A null input counts as silence, so the output is written in full either way. The answer 0
  // means processed; the tests see 3 where a grid cannot run the voice.
  int ProcessVoice(const MVoiceInfo&, MVoiceData* data, float** in, float** out, int n, char) override {
    ++static_cast<GainRecord*>(data)->m_Processed;
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) out[c][i] = (in ? in[c][i] : 0.0f) * m_Factor;
    return 0;
  }
  // Any value other than the host's own -1 would do: the defaults test checks that the module's
  // tail does not show through the host.
  int GetTailSamples() override { return 4800; }
  float m_Factor = 2.0f;
  // With false the module still counts the call in m_Creates but refuses the voice.
  bool m_CreateAnswer = true;
  int m_Creates = 0;
  int m_Releases = 0;
  int m_Befores = 0;
};

// A record of 40 bytes (8-byte alignment), and one that needs the widest alignment.
struct NarrowRecord : MVoiceData {
  // A non-zero start value shows that the constructor ran and that no neighbouring record has
  // overwritten it.
  int32_t m_Value = 7;
};
// Were the size a multiple of the widest alignment, records packed back to back would be aligned
// by chance and the alignment test would prove nothing.
static_assert(sizeof(NarrowRecord) % alignof(std::max_align_t) != 0, "the narrow record must not be a multiple");
struct alignas(std::max_align_t) WideRecord : MVoiceData {
  long double m_Wide = 1.5L;
};

// Voice module with a record type of choice, which must derive from MVoiceData and be default
// constructible. It copies input to output and ignores m_Factor, so a chain of these leaves the
// signal unchanged.
template <class Record>
class RecordModule : public VoiceModule {
 public:
  explicit RecordModule(const MPluginCreateParams& params) : VoiceModule(params) {}
  int AllocateVoice(MVoiceData* data) override {
    if (data) new (data) Record();
    return static_cast<int>(sizeof(Record));
  }
  int ProcessVoice(const MVoiceInfo&, MVoiceData* data, float** in, float** out, int n, char) override {
    // The address is kept so that a test can compare it with the record the host laid out for this
    // module.
    m_Seen.push_back(data);
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) out[c][i] = in[c][i];
    return 0;
  }
  std::vector<MVoiceData*> m_Seen;
};

// AllocateVoice(null) answers fewer bytes than a plain MVoiceData.
class TinyModule : public VoiceModule {
 public:
  explicit TinyModule(const MPluginCreateParams& params) : VoiceModule(params) {}
  // Nothing is constructed even when data is given, so a usable record can come only from the
  // host.
  int AllocateVoice(MVoiceData*) override { return 4; }
  int ProcessVoice(const MVoiceInfo&, MVoiceData* data, float** in, float** out, int n, char) override {
    m_Seen = data;
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) out[c][i] = in[c][i] * m_Factor;
    return 0;
  }
  MVoiceData* m_Seen = nullptr;
};

MAudioPlugin& CreateVoiceModule(MPluginCreateParams& params) { return *new VoiceModule(params); }
MAudioPlugin& CreateNarrow(MPluginCreateParams& params) { return *new RecordModule<NarrowRecord>(params); }
MAudioPlugin& CreateWide(MPluginCreateParams& params) { return *new RecordModule<WideRecord>(params); }
MAudioPlugin& CreateTiny(MPluginCreateParams& params) { return *new TinyModule(params); }

// A voice block as an engine holds one: sized by AllocateVoice(null), aligned as new gives
// it, the voice built, and Release and the destructor at the end.
class VoiceBlock {
 public:
  // The size is rounded up to whole max_align_t units: with 32-byte units, 100 bytes become (100 +
  // 31) / 32 = 4 units, or 128 bytes. The voice is built for the grid as it is now, so create the
  // block after the last Put.
  explicit VoiceBlock(MAudioPlugin& host) {
    m_Size = host.AllocateVoice(nullptr);
    m_Memory.reset(new std::max_align_t[(static_cast<size_t>(m_Size) + sizeof(std::max_align_t) - 1) /
                                        sizeof(std::max_align_t)]);
    m_Built = host.AllocateVoice(Data());
  }
  // The voice was made by placement new, so its destructor must be called by hand, after Release.
  // The memory goes afterwards, when m_Memory is destroyed. Tests declare the host before the
  // block, so the host still exists here.
  ~VoiceBlock() {
    Data()->Release();
    Data()->~MVoiceData();
  }
  MVoiceData* Data() { return reinterpret_cast<MVoiceData*>(m_Memory.get()); }
  MAudioPluginModular::MModularVoice& Voice() { return *static_cast<MAudioPluginModular::MModularVoice*>(Data()); }
  // The bytes the host asked for, without the rounding of the allocation.
  int m_Size = 0;
  int m_Built = 0;

 private:
  std::unique_ptr<std::max_align_t[]> m_Memory;
};

// Modular host with a catalogue of test modules, ready to run at 48000 Hz in stereo. Put fills the
// grid, At reaches a module, and Run sends a voice through the grid and keeps the buffers for
// checking.
struct VoiceHost : MAudioPluginModular {
  VoiceHost() : MAudioPluginModular(MPluginCreateParams{nullptr, "VoiceHost", ""}) {
    Descriptors.Add(new MPluginDescriptor("Voice", "", "", "Utility", CreateVoiceModule, 1, 1, 0));
    Descriptors.Add(NewGainDescriptor());
    Descriptors.Add(new MPluginDescriptor("Narrow", "", "", "Utility", CreateNarrow, 1, 1, 0));
    Descriptors.Add(new MPluginDescriptor("Wide", "", "", "Utility", CreateWide, 1, 1, 0));
    Descriptors.Add(new MPluginDescriptor("Tiny", "", "", "Utility", CreateTiny, 1, 1, 0));
    m_Switches.m_SleepOnSilence = 0;
    Prepare(*this);
  }
  // Both calls run before the base class is destroyed, so events still queued in the global
  // processor are executed while the host's members exist.
  ~VoiceHost() override {
    DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  // Places a module and analyses the grid at once, which makes voice blocks built earlier stale.
  // The id must be in the catalogue, as the descriptor is dereferenced without a check.
  MModularSubPlugin& Put(int lane, int row, const char* id) {
    MModularSubPlugin& slot = *PutPlugin(MVector2DT<int>(lane, row), *GetPluginDescriptorByID(id), 0);
    ProcessGridAndUpdate();
    return slot;
  }
  // The cast is unchecked: name the module type for anything that is not a VoiceModule, and use
  // only cells that hold a plug-in.
  template <class Module = VoiceModule>
  Module& At(int lane, int row) {
    return static_cast<Module&>(*GetPluginAt(lane, row)->m_Plugin);
  }
  // One stereo voice block of n samples of input; the answer, outputs in m_Out.
  int Run(VoiceBlock& block, const MVoiceInfo& info, const Samples& input, char ownBuffers = 0) {
    m_In = {input, input};
    // -9 occurs neither in the ramp nor in silence, so a sample the host leaves unwritten fails
    // the comparison.
    m_Out.assign(2, Samples(input.size(), -9.0f));
    float* ins[] = {m_In[0].data(), m_In[1].data()};
    float* outs[] = {m_Out[0].data(), m_Out[1].data()};
    return ProcessVoice(info, block.Data(), ins, outs, static_cast<int>(input.size()), ownBuffers);
  }
  std::vector<Samples> m_In, m_Out;
};

// Rises from 0.01 without a zero, for example 0.01, 0.02, 0.03 for n = 3, so silent, shifted or
// repeated output differs from the input.
Samples Ramp(int n) {
  Samples s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = 0.01f * static_cast<float>(i + 1);
  return s;
}

Samples Times(const Samples& s, float k) {
  Samples r(s);
  for (float& x : r) x *= k;
  return r;
}

bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t) == 0; }

TEST(ModularVoices, AnEmptyGridAnswersTheVoiceAloneCreatesAndCopiesInputsToOutputs) {
  VoiceHost host;
  VoiceBlock block(host);
  // Without processors there is no record table either, so the size is exactly that of the voice
  // object.
  EXPECT_EQ(block.m_Size, static_cast<int>(sizeof(MAudioPluginModular::MModularVoice)));
  EXPECT_EQ(block.m_Built, block.m_Size);
  EXPECT_EQ(block.Voice().m_Owner, &host);
  EXPECT_EQ(block.Voice().m_RecordCount, 0);
  EXPECT_EQ(block.Voice().m_Buffers, nullptr) << "an empty grid needs no lane buffers";
  MVoiceInfo info;
  EXPECT_TRUE(host.CreateVoice(info, block.Data()));
  const Samples in = Ramp(64);
  // Both values of ownBuffers must give the same result; the other tests that loop over own do so
  // for the same reason.
  for (char own : {0, 1}) {
    EXPECT_EQ(host.Run(block, info, in, own), 0);
    EXPECT_EQ(host.m_Out[0], in);
    EXPECT_EQ(host.m_Out[1], in);
  }
}

TEST(ModularVoices, EachModuleProcessesItsOwnRecordAlongTheGrid) {
  VoiceHost host;
  host.Put(0, 0, "Voice");
  host.Put(0, 1, "Voice");
  // Factors 2 and 3 differ, so the product 6 appears only if both modules ran in series.
  host.At(0, 1).m_Factor = 3.0f;
  ASSERT_EQ(host.GetProcessorCount(), 2);
  VoiceBlock block(host);
  auto& voice = block.Voice();
  ASSERT_EQ(voice.m_RecordCount, 2);
  for (int i = 0; i < 2; ++i) {
    // Record i belongs to processor i; the host pairs them by index, so the two orders must agree.
    EXPECT_EQ(voice.GetRecord(i)->m_Owner, host.Processors[i]->m_SubPlugin->m_Plugin);
    EXPECT_TRUE(Aligned(voice.GetRecord(i)));
  }
  MVoiceInfo info;
  ASSERT_TRUE(host.CreateVoice(info, block.Data()));
  const Samples in = Ramp(64);
  for (char own : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(own));
    ASSERT_EQ(host.Run(block, info, in, own), 0);
    // Exact comparison works because doubling a float is exact: times 2 and then times 3 rounds
    // once, just like times 6. Other pairs of factors, such as 3 and 3, may differ in the last
    // bit.
    EXPECT_EQ(host.m_Out[0], Times(in, 6.0f));
    EXPECT_EQ(host.m_Out[1], Times(in, 6.0f));
  }
  // One call for each of the two runs above, read before the long block adds more.
  EXPECT_EQ(static_cast<GainRecord*>(voice.GetRecord(0))->m_Processed, 2);
  EXPECT_EQ(static_cast<GainRecord*>(voice.GetRecord(1))->m_Processed, 2);
  // A block longer than the set-up prepared for runs in pieces.
  const Samples longIn = Ramp(host.m_PreparedSamples + 100);
  ASSERT_EQ(host.Run(block, info, longIn, 1), 0);
  EXPECT_EQ(host.m_Out[0], Times(longIn, 6.0f));

  // Called directly, as Run does not call it: the hook belongs to the block, not to a voice, and a
  // count of 1 also shows that no run above triggered it.
  host.ProcessVoicesBefore(64);
  EXPECT_EQ(host.At(0, 0).m_Befores, 1);
  EXPECT_EQ(host.At(0, 1).m_Befores, 1);
  host.ReleaseVoice(info, block.Data());
  EXPECT_TRUE(static_cast<GainRecord*>(voice.GetRecord(0))->m_Released);
  EXPECT_TRUE(static_cast<GainRecord*>(voice.GetRecord(1))->m_Released);
}

TEST(ModularVoices, AfterAReanalysisAnOldVoiceAnswers3AndItsReleaseDoesNothing) {
  VoiceHost host;
  host.Put(0, 0, "Voice");
  VoiceBlock block(host);
  MVoiceInfo info;
  ASSERT_TRUE(host.CreateVoice(info, block.Data()));
  ASSERT_EQ(host.Run(block, info, Ramp(16)), 0);
  // The grid is unchanged, yet the analysis alone ends the voice: its records are tied to the
  // analysis it was built under.
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.Run(block, info, Ramp(16)), 3);
  host.ReleaseVoice(info, block.Data());
  host.KillVoice(info, block.Data());
  EXPECT_EQ(host.At(0, 0).m_Releases, 0);
  // A stale block cannot be revived by creating the voice again; it has to be built anew with
  // AllocateVoice.
  EXPECT_FALSE(host.CreateVoice(info, block.Data()));

  // Taking a module out of the grid without an analysis also ends the voices.
  VoiceBlock second(host);
  // PutPlugin is called directly because Put would analyse the grid, and then the analysis, not
  // the replaced module, could be what ended the voice.
  host.PutPlugin(MVector2DT<int>(0, 0), *host.GetPluginDescriptorByID("Voice"), 0);
  EXPECT_EQ(host.Run(second, info, Ramp(16)), 3);
}

// Holds a module's busy lock on another thread until released.
class BusyHolder {
 public:
  explicit BusyHolder(MAudioPlugin& module)
      : m_Thread([this, &module] {
          // Taken and given back on the same thread, which is not the test's, so the host's calls
          // on the test thread find the lock held by another thread. The constructor waits for
          // m_Held, so the module is busy as soon as the holder exists.
          module.GetBusyLock().Enter(true, 1, false);
          m_Held = true;
          while (!m_Stop) std::this_thread::yield();
          module.GetBusyLock().Exit(1);
        }) {
    while (!m_Held) std::this_thread::yield();
  }
  // The join makes sure the lock is free again when the scope ends; destroying a joinable
  // std::thread would also terminate the program.
  ~BusyHolder() {
    m_Stop = true;
    m_Thread.join();
  }

 private:
  // The flags must stay declared before m_Thread: members are initialised in that order, and the
  // thread uses both as soon as it starts.
  std::atomic<bool> m_Held{false};
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

TEST(ModularVoices, AModuleBusyOnAnotherThreadIsSkippedWithoutWaiting) {
  VoiceHost host;
  host.Put(0, 0, "Voice");
  host.Put(1, 0, "Voice");
  VoiceBlock block(host);
  MVoiceInfo info;
  ASSERT_TRUE(host.CreateVoice(info, block.Data()));
  {
    BusyHolder busy(host.At(1, 0));
    // Creation fails at the busy module; the others' operations go on without it.
    EXPECT_FALSE(host.CreateVoice(info, block.Data()));
    // Lane 0 keeps the record created before the lock was taken, so its release arrives, while the
    // one for lane 1 is left out.
    host.ReleaseVoice(info, block.Data());
    EXPECT_EQ(host.At(0, 0).m_Releases, 1);
    EXPECT_EQ(host.At(1, 0).m_Releases, 0);
    // A voice built while a module is busy is stale from the start.
    VoiceBlock stale(host);
    // Only the free module gets a record. The generation one below the grid's marks the voice as
    // out of date, so it is refused instead of running with a module missing.
    EXPECT_EQ(stale.Voice().m_RecordCount, 1);
    EXPECT_EQ(stale.Voice().m_Generation, host.GridGeneration.load() - 1);
    EXPECT_EQ(host.Run(stale, info, Ramp(16)), 3);
  }
  // With the lock free, the record of lane 1 is still marked as created and its release now gets
  // through.
  host.ReleaseVoice(info, block.Data());
  EXPECT_EQ(host.At(1, 0).m_Releases, 1);
}

// A grid of one voice module at lane 0, row 0, set up per case; a voice on (channel, note,
// velocity) either gets the module's voice (output x 2) or passes through.
TEST(ModularVoices, TheSlotsMIDISettingsChooseWhichModulesGetTheVoice) {
  struct Case {
    const char* what;
    // The slot's channel counts from 1 with 0 for all, whereas the voice's channel below counts
    // from 0: setting 3 matches index 2.
    int midiChannel, noteMin, noteMax, velocityMin;
    bool bypassed, pedalDown, sustainDownVoices;
    int channel, note;
    // Runs from 0 to 1, while velocityMin is on the MIDI scale: 0.4 is about 51 there, below a
    // minimum of 64.
    double velocity;
    bool created;
  };
  const Case cases[] = {
      {"channel 3 takes channel index 2", 3, 0, 127, 0, false, false, true, 2, 60, 1.0, true},
      {"channel 3 refuses channel index 0", 3, 0, 127, 0, false, false, true, 0, 60, 1.0, false},
      {"channel 0 takes every channel", 0, 0, 127, 0, false, false, true, 15, 60, 1.0, true},
      {"note below NoteMin", 0, 48, 72, 0, false, false, true, 0, 47, 1.0, false},
      {"note at NoteMax", 0, 48, 72, 0, false, false, true, 0, 72, 1.0, true},
      {"note above NoteMax", 0, 48, 72, 0, false, false, true, 0, 73, 1.0, false},
      {"velocity below the voice range", 0, 0, 127, 64, false, false, true, 0, 60, 0.4, false},
      {"pedal down, voices while it is down", 0, 0, 127, 0, false, true, true, 0, 60, 1.0, true},
      {"pedal down, no voices while it is down", 0, 0, 127, 0, false, true, false, 0, 60, 1.0, false},
      {"bypassed module", 0, 0, 127, 0, true, false, true, 0, 60, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host for each case, so counters start at 0 and no setting or pedal state carries over.
    VoiceHost host;
    MModularSubPlugin& slot = host.Put(0, 0, "Voice");
    slot.MIDIChannel = c.midiChannel;
    slot.NoteMin = c.noteMin;
    slot.NoteMax = c.noteMax;
    slot.m_VoiceVelocityMin = c.velocityMin;
    slot.m_Plugin->SetBypass(c.bypassed ? 1 : 0);
    slot.m_VoiceSustainDown = c.sustainDownVoices ? 1 : 0;
    // The pedal has to be down before CreateVoice, where the choice of modules is made.
    if (c.pedalDown) host.ProcessSustain(0, 0, 0, 1, 1.0);
    ASSERT_EQ(host.IsSustainDown(), c.pedalDown);
    VoiceBlock block(host);
    MVoiceInfo info;
    info.m_Channel = c.channel;
    info.m_Note = c.note;
    info.m_Velocity = c.velocity;
    // Succeeds even when no module takes the voice: the grid still has to pass the input on.
    ASSERT_TRUE(host.CreateVoice(info, block.Data()));
    EXPECT_EQ(block.Voice().GetRecord(0)->m_Created, c.created ? 1 : 0);
    // A voice the slot's settings exclude does not reach the module's CreateVoice at all, unlike
    // one the module itself refuses.
    EXPECT_EQ(host.At(0, 0).m_Creates, c.created ? 1 : 0);
    const Samples in = Ramp(32);
    EXPECT_EQ(host.Run(block, info, in), 0);
    EXPECT_EQ(host.m_Out[0], c.created ? Times(in, 2.0f) : in);
    // Only a created record reaches the module's release.
    host.ReleaseVoice(info, block.Data());
    EXPECT_EQ(host.At(0, 0).m_Releases, c.created ? 1 : 0);
  }
}

TEST(ModularVoices, AModuleThatRefusesTheVoiceLeavesItsRecordUncreated) {
  VoiceHost host;
  host.Put(0, 0, "Voice");
  host.At(0, 0).m_CreateAnswer = false;
  VoiceBlock block(host);
  MVoiceInfo info;
  EXPECT_TRUE(host.CreateVoice(info, block.Data()));
  // The refusal stays with the record: the host's voice is created, and this module's place in the
  // lane passes its input through.
  EXPECT_EQ(block.Voice().GetRecord(0)->m_Created, 0);
  const Samples in = Ramp(8);
  EXPECT_EQ(host.Run(block, info, in), 0);
  EXPECT_EQ(host.m_Out[0], in);
}

TEST(ModularVoices, AModuleWithoutVoiceSupportMakesTheGridAnswer3) {
  VoiceHost host;
  host.Put(0, 0, "Voice");
  host.Put(0, 1, "Gain");
  VoiceBlock block(host);
  MVoiceInfo info;
  ASSERT_TRUE(host.CreateVoice(info, block.Data()));
  // Creation succeeds and the lack of support shows only in processing, so a caller must check the
  // answer of ProcessVoice too.
  EXPECT_EQ(host.Run(block, info, Ramp(8)), 3);
}

TEST(ModularVoices, MutedAndBypassedModulesPassOrSilenceTheirLaneForTheVoice) {
  VoiceHost host;
  MModularSubPlugin& slot = host.Put(0, 0, "Voice");
  VoiceBlock block(host);
  MVoiceInfo info;
  ASSERT_TRUE(host.CreateVoice(info, block.Data()));
  const Samples in = Ramp(32);

  // Bypassed after the voice was made: the created voice passes through.
  slot.m_Plugin->SetBypass(1);
  EXPECT_EQ(host.Run(block, info, in), 0);
  EXPECT_EQ(host.m_Out[0], in);

  // "DWB": the lane passes as on the block road, and the processor answers 1.
  slot.DWB = 1;
  EXPECT_EQ(host.Run(block, info, in), 0);
  EXPECT_EQ(host.m_Out[0], in);
  host.m_In = {in, in};
  // Filled anew, since the last run already left the expected samples here and would hide a
  // processor that writes nothing.
  host.m_Out.assign(2, Samples(in.size(), -9.0f));
  float* ins[] = {host.m_In[0].data(), host.m_In[1].data()};
  float* outs[] = {host.m_Out[0].data(), host.m_Out[1].data()};
  MAudioPluginModular::ProcessingParams params;
  params.m_Owner = &host;
  params.m_In = ins;
  params.m_Out = outs;
  params.m_Samples = static_cast<int32_t>(in.size());
  params.m_Channels = 2;
  params.m_Stride = host.m_FullChannels;
  params.m_Buffers = &host.TempBuffers;
  // Called on the processor itself, because its answer 1 does not show through the grid, which
  // answered 0 above.
  EXPECT_EQ(host.Processors[0]->ProcessVoice(info, block.Voice().GetRecord(0), params, 0), 1);
  EXPECT_EQ(host.m_Out[0], in);

  // Muted: silence, bypassed or not.
  slot.Mute = 1;
  for (char bypass : {1, 0}) {
    slot.m_Plugin->SetBypass(bypass);
    EXPECT_EQ(host.Run(block, info, in), 0);
    EXPECT_EQ(host.m_Out[0], Samples(in.size(), 0.0f));
  }
}

TEST(ModularVoices, ModulesWithoutVoiceDataGetAPlainRecord) {
  VoiceHost host;
  host.Put(0, 0, "Tiny");
  VoiceBlock block(host);
  const size_t header = sizeof(MAudioPluginModular::MModularVoice);
  const size_t align = alignof(std::max_align_t);
  // One 4-byte table entry plus the padding that aligns the first record. With a header of 100 and
  // an alignment of 16, (100 + 4 + 15) / 16 * 16 = 112, which leaves 12 bytes after the header.
  const size_t table = (header + 4 + align - 1) / align * align - header;
  // Rounded up so that a following record would be aligned too: 40 bytes become 48 at an alignment
  // of 16.
  const size_t record = (sizeof(MVoiceData) + align - 1) / align * align;
  EXPECT_EQ(block.m_Size, static_cast<int>(header + table + record));
  MVoiceData* plain = block.Voice().GetRecord(0);
  EXPECT_EQ(plain->m_Owner, &host.At<TinyModule>(0, 0));
  // TinyModule writes nothing into its record, so the zeros come from the host's own construction.
  EXPECT_EQ(plain->m_Words[0], 0u);
  EXPECT_EQ(plain->m_Words[1], 0u);
  MVoiceInfo info;
  ASSERT_TRUE(host.CreateVoice(info, block.Data()));
  EXPECT_EQ(plain->m_Created, 1);
  const Samples in = Ramp(8);
  EXPECT_EQ(host.Run(block, info, in), 0);
  EXPECT_EQ(host.At<TinyModule>(0, 0).m_Seen, plain);
  EXPECT_EQ(host.m_Out[0], Times(in, 2.0f));
}

// Records of odd sizes and counts: each sits at the widest alignment (the sanitizer build
// checks the accesses too).
TEST(ModularVoices, RecordsOfOneTwoAndThreeModulesAreAligned) {
  // The orders matter: a wide record after a narrow one needs padding before it, and narrow
  // records after a wide one must not run into it.
  const std::vector<std::vector<const char*>> grids = {
      {"Wide"}, {"Narrow", "Wide"}, {"Narrow", "Tiny", "Wide"}, {"Wide", "Narrow", "Narrow"}};
  for (const auto& grid : grids) {
    SCOPED_TRACE(grid.size());
    VoiceHost host;
    for (size_t row = 0; row < grid.size(); ++row) host.Put(0, static_cast<int>(row), grid[row]);
    VoiceBlock block(host);
    auto& voice = block.Voice();
    ASSERT_EQ(voice.m_RecordCount, static_cast<int>(grid.size()));
    MVoiceInfo info;
    ASSERT_TRUE(host.CreateVoice(info, block.Data()));
    const Samples in = Ramp(16);
    ASSERT_EQ(host.Run(block, info, in), 0);
    bool tiny = false;
    for (const char* id : grid) tiny = tiny || std::string(id) == "Tiny";
    // Only TinyModule scales, by its factor 2; the record modules copy.
    EXPECT_EQ(host.m_Out[0], tiny ? Times(in, 2.0f) : in);
    for (int i = 0; i < voice.m_RecordCount; ++i) {
      MVoiceData* record = voice.GetRecord(i);
      EXPECT_TRUE(Aligned(record)) << i;
      EXPECT_LE(reinterpret_cast<char*>(record) - reinterpret_cast<char*>(block.Data()), block.m_Size);
      if (std::string(grid[static_cast<size_t>(i)]) == "Wide") {
        auto* wide = static_cast<WideRecord*>(record);
        EXPECT_EQ(wide->m_Wide, 1.5L);
        // Writing as well as reading makes the record's memory be used at its full width and
        // alignment.
        wide->m_Wide = 2.5L;
        // Index i also serves as the row, since the modules all sit in lane 0 from row 0 down
        // without gaps.
        EXPECT_EQ(host.At<RecordModule<WideRecord>>(0, i).m_Seen.back(), record);
      } else if (std::string(grid[static_cast<size_t>(i)]) == "Narrow") {
        EXPECT_EQ(static_cast<NarrowRecord*>(record)->m_Value, 7);
      }
    }
  }
}

TEST(ModularVoices, AVoiceBuiltIntoABlockSizedForASmallerGridGetsNoRecords) {
  VoiceHost host;
  host.Put(0, 0, "Voice");
  const int small = host.AllocateVoice(nullptr);
  host.Put(0, 1, "Voice");
  // The block sized before the grid grew; the size is not asked again.
  std::unique_ptr<std::max_align_t[]> memory(new std::max_align_t[static_cast<size_t>(small) / sizeof(std::max_align_t) + 1]);
  auto* data = reinterpret_cast<MVoiceData*>(memory.get());
  // The answer is the size needed now, by which a caller can tell that its block is too small.
  EXPECT_GT(host.AllocateVoice(data), small);
  auto* voice = static_cast<MAudioPluginModular::MModularVoice*>(data);
  EXPECT_EQ(voice->m_RecordCount, 0);
  MVoiceInfo info;
  EXPECT_FALSE(host.CreateVoice(info, data));
  // The voice object itself was built even without records, so it needs the same ending as in
  // VoiceBlock.
  data->Release();
  data->~MVoiceData();
}

TEST(ModularVoices, AGridSlotLetsThroughEveryEventItDoesNotGate) {
  VoiceHost host;
  // Bound as the base class, so the calls below go through the filter interface on a slot with
  // default settings.
  MMIDIFilter& filter = host.Put(0, 0, "Voice");
  MMIDINoteParams note;
  EXPECT_TRUE(filter.ProcessSostenuto(0, 0, 0, 1, 1));
  EXPECT_TRUE(filter.ProcessStop(0, 0, 0));
  EXPECT_TRUE(filter.ProcessAftertouch(note));
  EXPECT_TRUE(filter.ProcessProgramChange(0, 0, 0, 5));
  EXPECT_TRUE(filter.ProcessVolume(0, 0, 0, 0.5));
  EXPECT_TRUE(filter.ProcessPanorama(0, 0, 0, 0.5));
  EXPECT_TRUE(filter.ProcessPitchBend(0, 0, 0, 0.5));
}

// ---- Host hook defaults ------------------------------------------------------------------------------

TEST(ModularHostDefaults, TheModularHostAnswersItsOwnHooksWhateverItsModulesDo) {
  VoiceHost host;
  EXPECT_EQ(host.GetTailSamples(), -1);
  EXPECT_EQ(host.GetProcessorCount(), 0);
  host.Put(0, 0, "Voice");
  host.Put(1, 0, "Gain");
  // Set after Put has analysed the grid, so a second analysis is needed before the host's latency
  // can include it.
  static_cast<GainModule&>(*host.GetPluginAt(1, 0)->m_Plugin).m_Latency = 32;
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.At(0, 0).GetTailSamples(), 4800);
  EXPECT_EQ(host.GetTailSamples(), -1) << "endless, whatever the modules hold";
  // The lanes have latencies 0 and 32, and the host reports the larger.
  EXPECT_EQ(host.GetLatency(), 32);
  EXPECT_EQ(host.GetLatency(), host.GridLatency);
  ASSERT_EQ(host.GetProcessorCount(), 2);
  EXPECT_EQ(host.GetProcessor(0), host.GetPluginAt(0, 0));
  EXPECT_EQ(host.GetProcessor(1), host.GetPluginAt(1, 0));
  // The sub-plug-in host's empty hooks change nothing.
  host.ProcessSpace(1);
  host.Setup_AfterSubPlugins();
  EXPECT_EQ(host.GetProcessorCount(), 2);
}

TEST(EditorHooks, InvalidateAndInitializeReachTheEditorOnlyWhileItIsDisplayed) {
  VoiceHost host;
  MControl parent, editor;
  MAudioPlugin::MPluginWindow window(parent, "Window", host);
  host.m_SharedWindow->m_WindowDisplayed = 0;
  host.InvalidateEditor();
  host.InitializeEditor();
  host.m_PluginWindow = &window;
  host.m_EditorControl = &editor;
  // Present but hidden: nothing.
  host.InvalidateEditor();
  host.InitializeEditor();
  EXPECT_EQ(window.GetInvalidateCount(), 0);
  EXPECT_EQ(window.GetInitializeCount(), 0);
  // Displayed: the plug-in window first, else the editor control.
  // (An initialisation repaints as well, so the repaint is counted first.)
  host.m_SharedWindow->m_WindowDisplayed = 1;
  host.InvalidateEditor();
  EXPECT_EQ(window.GetInvalidateCount(), 1);
  host.InitializeEditor();
  EXPECT_EQ(window.GetInitializeCount(), 1);
  // While a plug-in window is set, the editor control gets neither call, even though both are
  // present.
  EXPECT_EQ(editor.GetInvalidateCount(), 0);
  EXPECT_EQ(editor.GetInitializeCount(), 0);
  host.m_PluginWindow = nullptr;
  host.InvalidateEditor();
  EXPECT_EQ(editor.GetInvalidateCount(), 1);
  host.InitializeEditor();
  EXPECT_EQ(editor.GetInitializeCount(), 1);
  // The host is declared first and so destroyed last; clearing the pointers keeps it from holding
  // controls that are already gone. The call after this also covers a displayed state with nothing
  // to repaint.
  host.m_EditorControl = nullptr;
  host.InvalidateEditor();
  host.m_SharedWindow->m_WindowDisplayed = 0;
}

TEST(EditorHooks, APluginsListItemShowsItsVisualNameAndBypassState) {
  VoiceHost host;
  host.SetVisualName(MStringT<60>("Shown Name"));
  MListBox list(nullptr, MStringT<60>("Plugins"));
  for (bool bypassed : {false, true}) {
    host.SetBypass(bypassed ? 1 : 0);
    MContent content = host.GetContent(list, MListItemState::Set());
    EXPECT_EQ(MStringT<60>::CompareStrings(content.GetText(), 0, MStringT<60>("Shown Name"), 0, 2147483647), 0);
    EXPECT_EQ(content.GetOptions().GetBits(), MContent::kValueOptions.GetBits());
    ASSERT_NE(content.GetData(), nullptr);
    // The content is fetched anew for each state, so the item has to follow the plug-in's current
    // bypass.
    EXPECT_EQ(content.GetData()->m_State, bypassed ? MContentData::kStateSwitchedOff : MContentData::kStateNormal);
  }
}

TEST(EditorHooks, AListOfPluginsShowsABypassedOneDisabledAndARightClickTogglesItsBypass) {
  VoiceHost first, second;
  first.SetVisualName(MStringT<60>("First"));
  second.SetVisualName(MStringT<60>("Second"));
  second.SetBypass(1);
  MPointerList<MAudioPlugin, 0> plugins;
  plugins.Add(&first);
  plugins.Add(&second);
  // Records what each row shows and whether it is painted enabled.
  struct PluginList : MListBox {
    using MListBox::MListBox;
    // Takes the place of the drawing, so painting leaves a list of strings to compare. State bit 0
    // is read as enabled.
    void PaintItemContent(MDrawer&, MContent& content, MRectT<int>, MControlState::Set state, int) override {
      MBuffer bytes = content.GetText().GetUTF8(0);
      // The length is passed explicitly, so the text does not depend on a terminating zero in the
      // buffer.
      shown.push_back(std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size)) +
                      (state.Has(0) ? "" : " (disabled)"));
    }
    std::vector<std::string> shown;
  } list(nullptr, MStringT<60>("Plugins"));
  list.SetProvider(new MListBoxItemProvider_FromList<MPointerList<MAudioPlugin, 0>>(&plugins, false));
  list.m_Switches |= MListBoxBase::kItemHeightInPixels;
  // Rows of 20 pixels in a client area from y = 0 to 39 give two full rows, 0 to 19 and 20 to 39;
  // the click positions below depend on this.
  list.m_FixedItemHeight = 20;
  list.m_ClientRect = MRectT<int>(0, 0, 199, 39);
  list.Actualise();
  // A clip area far larger than the list keeps rows from being left out as invisible.
  struct Unclipped : MDrawer {
    MRectT<int> GetClipRect() const override { return {0, 0, 9999, 9999}; }
  } drawer;
  const auto paint = [&] {
    list.shown.clear();
    list.Paint(drawer);
    return list.shown;
  };
  EXPECT_EQ(paint(), (std::vector<std::string>{"First", "Second (disabled)"}));

  MSystemEventParams click;
  click.m_Kind = MSystemEventParams::kRightButtonDown;
  click.m_X = 50;
  // 30 / 20 = 1, the second row; the later click at y = 10 falls in row 0.
  click.m_Y = 30;
  EXPECT_EQ(list.Event(click), 1);
  EXPECT_FALSE(second.IsBypassed()) << "a right click on the row toggles Bypass";
  EXPECT_EQ(paint(), (std::vector<std::string>{"First", "Second"}));
  click.m_Y = 10;
  list.Event(click);
  EXPECT_TRUE(first.IsBypassed());
  // Each click changes its own row: the second plug-in stays enabled while the first is switched
  // off.
  EXPECT_EQ(paint(), (std::vector<std::string>{"First (disabled)", "Second"}));
}

}  // namespace
