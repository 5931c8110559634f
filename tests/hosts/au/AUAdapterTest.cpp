// The Audio Unit adapter in-process, the test playing the host: the entries and factory
// records, the channel offers and Initialize's format checks, the properties the adapter
// answers itself, parameter publication and notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AUProbe.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "platform/appkit/Alert.h"
#include "plugin/MAudioPluginModular.h"

namespace {

using namespace autest;

// Answers 0 at once and shows nothing, so an alert raised by the code under test cannot stop the
// run to wait for a user.
int QuietAlert(const char*, const char*, int) { return 0; }

// Every test built on this fixture runs with the quiet alert hook in place and leaves an empty
// global event queue behind. The test framework makes a new fixture object for each test, so the
// saved hook belongs to one test alone.
class AUAdapter : public ::testing::Test {
 protected:
  void SetUp() override { m_PreviousAlert = PlatformSetAlertHook(&QuietAlert); }
  void TearDown() override {
    // The order matters: events still queued by the test body run while the quiet hook is
    // installed. Were the hook restored first, a late event could raise a real alert. Units local
    // to the body are already destroyed here, because TearDown runs after the body has returned.
    MEventProcessor::Global.ExecuteEvents();
    PlatformSetAlertHook(m_PreviousAlert);
  }
  PlatformAlertHook m_PreviousAlert = nullptr;
};

// Turns a small number into a distinct opaque handle. It points at no memory, so it may be
// compared, stored or used as a map key, but never dereferenced.
AudioComponentInstance FakeInstance(uintptr_t n) { return reinterpret_cast<AudioComponentInstance>(n); }

// Packs the arguments in the order given and counts them as it goes, so the five arguments of a
// property read leave count at 5. Pointers travel as intptr_t. The list must fit the params array,
// since the loop stores without checking a bound.
ComponentParameters Call(SInt16 what, std::initializer_list<intptr_t> arguments) {
  ComponentParameters params{};
  params.what = what;
  for (intptr_t argument : arguments) params.params[params.count++] = argument;
  return params;
}

// Fetches the adapter behind an opened record by way of its property entry. `self` is what the
// host would pass, the interface pointer and not the adapter, so a success also shows that the
// looked-up method finds its way from one to the other. `method` must not be null.
OSStatus GetAddress(AudioComponentMethod method, void* self, MAudioPluginAUAdapter*& address) {
  UInt32 size = sizeof(address);
  ComponentParameters params =
      Call(kAudioUnitGetPropertySelect, {MAudioPluginAUAdapter::kAdapterAddressProperty, kAudioUnitScope_Global, 0,
                                         reinterpret_cast<intptr_t>(&address), reinterpret_cast<intptr_t>(&size)});
  return method(self, &params);
}

// ---- Entries and factory records ----------------------------------------------------------------

TEST_F(AUAdapter, FactoryRecordsAndANewUnitsStartingState) {
  AudioComponentPlugInInterface* bare = MAUDispatchGetFactory();
  ASSERT_NE(bare, nullptr);
  // The interface pointer and its record share one address, so a cast leads from one to the other.
  // The null construct and destruct fields are what set this record apart from the product's
  // record below.
  auto* bareRecord = reinterpret_cast<AUFactoryRecord*>(bare);
  EXPECT_EQ(bareRecord->construct, nullptr);
  EXPECT_EQ(bareRecord->destruct, nullptr);
  EXPECT_NE(bare->Open, nullptr);
  EXPECT_NE(bare->Close, nullptr);
  EXPECT_NE(bare->Lookup, nullptr);
  EXPECT_EQ(bare->reserved, nullptr);
  // Without a construct function nothing can be opened; Close still frees the record.
  EXPECT_NE(bare->Open(bare, FakeInstance(7)), 0);
  EXPECT_EQ(bare->Close(bare), 0);

  AudioComponentPlugInInterface* full = MAudioPluginAUAdapterFactory(nullptr);
  ASSERT_NE(full, nullptr);
  auto* record = reinterpret_cast<AUFactoryRecord*>(full);
  EXPECT_NE(record->construct, nullptr);
  EXPECT_NE(record->destruct, nullptr);
  EXPECT_EQ(record->reserved[0], nullptr);
  EXPECT_EQ(record->reserved[1], nullptr);
  ASSERT_EQ(full->Open(full, FakeInstance(7)), 0);
  MAudioPluginAUAdapter* adapter = nullptr;
  ASSERT_EQ(GetAddress(full->Lookup(kAudioUnitGetPropertySelect), full, adapter), 0);
  ASSERT_NE(adapter, nullptr);
  // The adapter is built inside the record's own storage, not in an allocation of its own. Its
  // memory therefore ends with the record, and the pointer must not be used once Close has run.
  EXPECT_EQ(static_cast<void*>(adapter), static_cast<void*>(record->storage));
  EXPECT_EQ(Utf8(adapter->GetPresetName()), "Default");
  ASSERT_NE(adapter->GetPlugin(), nullptr);
  EXPECT_EQ(adapter->GetPlugin()->m_SampleRate, 44100);
  EXPECT_EQ(adapter->GetMIDIOutputCallback().midiOutputCallback, nullptr);
  EXPECT_FALSE(adapter->IsInPlace());
  EXPECT_EQ(adapter->GetComponentType(), FourCC('a', 'u', 'm', 'f'));
  EXPECT_EQ(adapter->GetComponentSubtype(), FourCC('G', 'l', 'a', 'V'));
  EXPECT_EQ(Utf8(adapter->m_HostInfo.m_FormatName), "AU");
  EXPECT_EQ(adapter->Version(), 0x00010200u);
  // The product's entries name the view.
  EXPECT_EQ(adapter->GetViewInfoFunction(), &MCreateAudioUnitCocoaViewInfo);
  // Lookup gives no method for the open selector: on this road a unit is opened through the
  // record's Open function.
  EXPECT_EQ(full->Lookup(kComponentOpenSelect), nullptr);
  EXPECT_EQ(full->Close(full), 0);
}

TEST_F(AUAdapter, DestroyInstanceRunsTheDestructorAndLeavesTheMemory) {
  const long objectsBefore = CFLiveObjectCount();
  const int usersBefore = MMainThread::GetUserCount();
  // aligned_alloc wants a size that is a multiple of the alignment, so the object size is rounded
  // up to the next 64: 1000 bytes would become (1000 + 63) / 64 * 64 = 1024.
  void* memory = std::aligned_alloc(64, (sizeof(MAudioPluginAUAdapter) + 63) / 64 * 64);
  ASSERT_NE(memory, nullptr);
  MAudioPluginAUAdapter* adapter =
      MAUDispatchCreateInstance(memory, FakeInstance(3), "Glarvex", "", 0, static_cast<int>(FourCC('G', 'l', 'a', 'V')), nullptr);
  ASSERT_EQ(static_cast<void*>(adapter), memory);
  EXPECT_GT(CFLiveObjectCount(), objectsBefore) << "the elements hold their names";
  // Each adapter counts as one user of the main thread object for as long as it lives. The
  // comparison is with the count from before, since other users may exist already.
  EXPECT_EQ(MMainThread::GetUserCount(), usersBefore + 1);
  MAUDispatchDestroyInstance(adapter);
  EXPECT_EQ(CFLiveObjectCount(), objectsBefore);
  EXPECT_EQ(MMainThread::GetUserCount(), usersBefore);
  // Still ours: writable, and freed exactly once here (the sanitizer build catches a double free).
  std::memset(memory, 0xA5, sizeof(MAudioPluginAUAdapter));
  std::free(memory);
  // The module reference taken at construction is kept for the process's life.
  EXPECT_NE(MGetModuleByID(MStringT<60>("Glarvex")), nullptr);
}

// Units opened through the component entry, by instance handle. The map does not own them: after
// the close call its pointers dangle, so the test empties it at the end.
std::map<AudioComponentInstance, void*> Storage;
// Has the shape of the SetComponentInstanceStorage hook, through which the open entry hands over
// the unit it has made.
void StoreInstance(AudioComponentInstance instance, void* storage) { Storage[instance] = storage; }

TEST_F(AUAdapter, ComponentManagerRoadOpensOnceAndRoutesOtherSelectorsWithoutEnteringTheRuntime) {
  // The hook has to be in place before the open call: that call is given a null storage pointer
  // and returns only a status, so the new unit can be learned only here. It is taken out again
  // right after, before any other selector is sent.
  SetComponentInstanceStorage = &StoreInstance;
  ComponentParameters open = Call(kComponentOpenSelect, {reinterpret_cast<intptr_t>(FakeInstance(11))});
  ASSERT_EQ(MAudioPluginAUAdapterEntry(&open, nullptr), 0);
  SetComponentInstanceStorage = nullptr;
  ASSERT_EQ(Storage.count(FakeInstance(11)), 1u);
  void* unit = Storage[FakeInstance(11)];

  // Another selector with an identity nobody entered: the call reaches the unit and no
  // module of that identity appears.
  MAudioPluginAUAdapter* address = nullptr;
  UInt32 size = sizeof(address);
  ComponentParameters get = Call(kAudioUnitGetPropertySelect,
                                 {MAudioPluginAUAdapter::kAdapterAddressProperty, kAudioUnitScope_Global, 0,
                                  reinterpret_cast<intptr_t>(&address), reinterpret_cast<intptr_t>(&size)});
  EXPECT_EQ(MAUDispatchComponentDispatch(&get, unit, "NeverEnteredIdentity", "", 0, 0, nullptr), 0);
  EXPECT_EQ(static_cast<void*>(address), unit);
  EXPECT_EQ(MGetModuleByID(MStringT<60>("NeverEnteredIdentity")), nullptr);

  ComponentParameters init = Call(kAudioUnitInitializeSelect, {});
  EXPECT_EQ(MAUDispatchComponentDispatch(&init, unit, "NeverEnteredIdentity", "", 0, 0, nullptr), 0);
  // Read through the address fetched earlier, so the test sees that Initialize reached that same
  // unit and did not merely answer 0.
  EXPECT_TRUE(address->IsInitialized());
  EXPECT_EQ(MGetModuleByID(MStringT<60>("NeverEnteredIdentity")), nullptr);

  // Counted while the unit is alive, so closing must bring the number down. From the close call
  // on, both `unit` and `address` are dangling.
  const long objects = CFLiveObjectCount();
  ComponentParameters close = Call(kComponentCloseSelect, {});
  EXPECT_EQ(MAudioPluginAUAdapterEntry(&close, unit), 0);
  EXPECT_LT(CFLiveObjectCount(), objects);
  Storage.clear();
}

TEST_F(AUAdapter, HundredOpenCloseCyclesLeaveNothingBehind) {
  // Warm-up: the first instance makes the module and the global state that stay.
  AudioComponentPlugInInterface* first = MAudioPluginAUAdapterFactory(nullptr);
  ASSERT_EQ(first->Open(first, FakeInstance(1)), 0);
  first->Close(first);
  const long objects = CFLiveObjectCount();
  const int users = MMainThread::GetUserCount();
  // The handles run from 100 to 199 and never repeat the warm-up's 1. ASSERT ends the test at the
  // first cycle that fails.
  for (int i = 0; i < 100; ++i) {
    AudioComponentPlugInInterface* record = MAudioPluginAUAdapterFactory(nullptr);
    ASSERT_EQ(record->Open(record, FakeInstance(100 + i)), 0);
    ASSERT_EQ(record->Close(record), 0);
  }
  // An exact comparison, not a limit: one object left behind per cycle would show up here as a
  // surplus of 100.
  EXPECT_EQ(CFLiveObjectCount(), objects);
  EXPECT_EQ(MMainThread::GetUserCount(), users);
}

// A unit made directly, outside the library's entries, while another instance keeps the
// message thread running: the plug-in's set-up takes longer than the interface's period,
// and no tick of the interface's timer reaches the plug-in while the unit is being made.
// The first set-up ends the making: once the constructor returns, the message thread,
// which waited for the main lock all along, may tick before this thread runs on.
class SlowSetupProbe : public Probe {
 public:
  // The flag is read once at entry, so the first call both sleeps and clears it, while later
  // set-ups run at normal speed. It is cleared only after the base set-up has finished, so a tick
  // arriving during that set-up still counts as early.
  void Setup() override {
    const bool making = m_Making.load();
    if (making) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Probe::Setup();
    if (making) m_Making.store(false);
  }
  // The timer walks the plug-in tree on every tick.
  void GetAudioPluginList(MPointerList<MAudioPlugin, 0>& list) override {
    // This may be called from other threads too, and only calls on the message thread count as
    // ticks. The flag chooses the counter: before the first set-up ends it is m_EarlyTicks,
    // afterwards m_Ticks. The base class still fills the list, so the walk itself is unchanged.
    if (MMainThread::IsMessageThread()) (m_Making.load() ? m_EarlyTicks : m_Ticks).fetch_add(1);
    Probe::GetAudioPluginList(list);
  }
  // Atomic because the thread making the unit clears it while the message thread may be reading
  // it. It starts true, before any set-up has run.
  std::atomic<bool> m_Making{true};
  std::atomic<int> m_EarlyTicks{0}, m_Ticks{0};
};

TEST_F(AUAdapter, NoTimerTickReachesAUnitMadeOutsideTheEntriesBeforeItIsMade) {
  // Plays the other instance: with this use held, the message thread runs before the unit exists,
  // so an early tick would be possible at all. The matching Release comes after the inner block,
  // when the unit is gone.
  MMainThread::Acquire();
  // Handed to the unit below. The test never deletes the probe itself and reads it only inside the
  // block in which the unit lives.
  auto* probe = new SlowSetupProbe();
  {
    Unit unit(probe);
    EXPECT_FALSE(probe->m_Making.load());
    // Waits for a real tick, for at most 5 seconds. Without one, a count of zero early ticks would
    // prove nothing, as it would also be zero with a timer that never ran.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (probe->m_Ticks.load() == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(probe->m_EarlyTicks.load(), 0);
    EXPECT_GT(probe->m_Ticks.load(), 0);
  }
  MMainThread::Release();
}

// ---- Channels and Initialize ------------------------------------------------------------------------

struct ChannelCase {
  // With 0 input buses the probe is a generator; the two limits bound the channels of a bus.
  int inputBuses, minChannels, maxChannels;
  // Expected (input, output) channel pairs. Their order counts too, because whole vectors are
  // compared.
  std::vector<std::pair<int, int>> offered;
};

TEST_F(AUAdapter, ChannelOffers) {
  // The rows follow one pattern: for each output count from the minimum to the maximum, every
  // input count from 1 up to that output count. A minimum of 2 therefore still offers mono in,
  // stereo out: {1, 2}, {2, 2}. Without an input bus a single pair remains, no input and the
  // maximum output: {0, 2}.
  const ChannelCase cases[] = {
      {1, 1, 2, {{1, 1}, {1, 2}, {2, 2}}},
      {1, 2, 2, {{1, 2}, {2, 2}}},
      {0, 1, 2, {{0, 2}}},
      {1, 1, 3, {{1, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {3, 3}}},
  };
  for (const ChannelCase& c : cases) {
    ProbeOptions options;
    options.inputBuses = c.inputBuses;
    options.minChannels = c.minChannels;
    options.maxChannels = c.maxChannels;
    Unit unit(options);
    // Read the way a host does it: first the size in bytes, then the data into a table of that
    // size. Three pairs give three times sizeof(AUChannelInfo), and the division turns this back
    // into 3 entries.
    UInt32 size = 0;
    ASSERT_EQ(unit->DispatchGetPropertyInfo(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, &size,
                                            nullptr),
              0);
    std::vector<AUChannelInfo> table(size / sizeof(AUChannelInfo));
    ASSERT_EQ(unit->DispatchGetProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                                        table.data(), &size),
              0);
    std::vector<std::pair<int, int>> offered;
    for (const AUChannelInfo& info : table) offered.emplace_back(info.inChannels, info.outChannels);
    EXPECT_EQ(offered, c.offered) << "inputs " << c.inputBuses << " min " << c.minChannels << " max " << c.maxChannels;
    // Built once: the same table again.
    const AUChannelInfo* again = nullptr;
    EXPECT_EQ(unit->SupportedNumChannels(&again), table.size());
  }
}

// Sets the format of element 0 and passes the status on unchecked, since callers expect refusals
// as well as successes.
OSStatus SetFormat(Unit& unit, AudioUnitScope scope, const AudioStreamBasicDescription& format) {
  return unit->DispatchSetProperty(kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof(format));
}

TEST_F(AUAdapter, InitializeChecksTheElementFormats) {
  // Each format below starts from a valid 32-bit float stereo one and differs from it in one
  // respect. In a non-interleaved format the bytes per frame cover a single channel, so 16-bit
  // samples need 2 and 64-bit samples 8.
  AudioStreamBasicDescription int16 = MakeCanonicalFormat(48000, 2);
  int16.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
  int16.mBitsPerChannel = 16;
  int16.mBytesPerFrame = int16.mBytesPerPacket = 2;
  AudioStreamBasicDescription float64 = MakeCanonicalFormat(48000, 2);
  float64.mBitsPerChannel = 64;
  float64.mBytesPerFrame = float64.mBytesPerPacket = 8;
  AudioStreamBasicDescription bigEndian = MakeCanonicalFormat(48000, 2);
  bigEndian.mFormatFlags |= kAudioFormatFlagIsBigEndian;
  AudioStreamBasicDescription interleaved = MakeCanonicalFormat(48000, 2);
  interleaved.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
  // Interleaved frames hold both channels: 2 channels of 4 bytes make 8. The 64-bit format above
  // has 8 as well, but for one channel, so the byte count alone does not tell the two apart.
  interleaved.mBytesPerFrame = interleaved.mBytesPerPacket = 8;
  AudioStreamBasicDescription tooMany = MakeCanonicalFormat(48000, 3);

  // The faulty format is on the output side and the input stays valid, so a refusal can be traced
  // to one cause. Stereo to mono is refused but mono to stereo accepted, which matches the channel
  // offers: the input is never wider than the output.
  struct Case {
    const char* name;
    AudioStreamBasicDescription input, output;
    OSStatus expected;
  } cases[] = {
      {"16-bit integer output", MakeCanonicalFormat(48000, 2), int16, kAudioUnitErr_FormatNotSupported},
      {"64-bit float output", MakeCanonicalFormat(48000, 2), float64, kAudioUnitErr_FormatNotSupported},
      {"big-endian float output", MakeCanonicalFormat(48000, 2), bigEndian, kAudioUnitErr_FormatNotSupported},
      {"output narrower than its input", MakeCanonicalFormat(48000, 2), MakeCanonicalFormat(48000, 1),
       kAudioUnitErr_FormatNotSupported},
      {"more channels than the plug-in's maximum", MakeCanonicalFormat(48000, 2), tooMany,
       kAudioUnitErr_FormatNotSupported},
      {"interleaved 32-bit float", MakeCanonicalFormat(48000, 2), interleaved, 0},
      {"mono in, stereo out", MakeCanonicalFormat(48000, 1), MakeCanonicalFormat(48000, 2), 0},
  };
  for (const Case& c : cases) {
    // A new unit for each case, because a successful Initialize fixes the formats and would block
    // the next case.
    Unit unit;
    // Setting must succeed even for the formats that are refused later. The check under test
    // belongs to Initialize, where input and output can be judged together.
    ASSERT_EQ(SetFormat(unit, kAudioUnitScope_Input, c.input), 0) << c.name;
    ASSERT_EQ(SetFormat(unit, kAudioUnitScope_Output, c.output), 0) << c.name;
    EXPECT_EQ(unit->DoInitialize(), c.expected) << c.name;
    // The state has to agree with the status: a refused Initialize leaves the unit uninitialised.
    EXPECT_EQ(unit->IsInitialized(), c.expected == 0) << c.name;
  }

  // 32-bit non-interleaved float: the engine takes the format's rate and channel counts, and
  // formats are fixed until Cleanup.
  Unit unit;
  ASSERT_EQ(SetFormat(unit, kAudioUnitScope_Input, MakeCanonicalFormat(96000, 1)), 0);
  ASSERT_EQ(SetFormat(unit, kAudioUnitScope_Output, MakeCanonicalFormat(96000, 2)), 0);
  ASSERT_EQ(unit->DoInitialize(), 0);
  EXPECT_EQ(unit.probe->m_SampleRate, 96000);
  // One channel in and two out, so a mix-up of the two counts would be noticed.
  EXPECT_EQ(unit->m_HostInputChannels, 1);
  EXPECT_EQ(unit->m_HostOutputChannels, 2);
  EXPECT_EQ(SetFormat(unit, kAudioUnitScope_Output, MakeCanonicalFormat(44100, 2)), kAudioUnitErr_PropertyNotWritable);
  unit->DoCleanup();
  EXPECT_EQ(SetFormat(unit, kAudioUnitScope_Output, MakeCanonicalFormat(44100, 2)), 0);
}

// The product behind a unit whose every element is mono: Initialize takes the layout, and
// a thousand one-channel blocks through the interface's audio entry (where a render hands
// the pulled buffers) come out finite. The arrays hold exactly one channel per bus, the
// side-chain bus unconnected.
TEST_F(AUAdapter, TheProductRunsWithMonoElements) {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  // Made by hand in two steps: the plug-in is asked for only after PostConstructor has run. The
  // test owns the adapter and deletes it at the end.
  auto* adapter = new MAudioPluginAUAdapter(params, 0, static_cast<int>(MAudioPluginAUAdapter::kProductCode), nullptr,
                                            nullptr);
  adapter->PostConstructor();
  MAudioPlugin* product = adapter->GetPlugin();
  ASSERT_NE(product, nullptr);
  // The pointer arrays below are written out for exactly two input buses of one channel each, so
  // any other count has to stop the test here.
  ASSERT_EQ(product->m_InputBusCount, 2);
  const AudioStreamBasicDescription mono = MakeCanonicalFormat(48000, 1);
  // The side-chain element is made mono as well, and all of this happens before DoInitialize,
  // after which formats can no longer be set.
  for (int element = 0; element < product->m_InputBusCount; ++element)
    ASSERT_EQ(adapter->DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, element, &mono,
                                           sizeof(mono)),
              0);
  ASSERT_EQ(adapter->DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &mono, sizeof(mono)),
            0);
  ASSERT_EQ(adapter->DoInitialize(), 0);
  EXPECT_EQ(adapter->m_HostInputChannels, 1);
  EXPECT_EQ(adapter->m_HostOutputChannels, 1);
  EXPECT_EQ(product->m_ChannelsPerBus, 1);
  constexpr int kBlock = 256;
  std::vector<float> input(kBlock), output(kBlock);
  double energy = 0;
  for (int block = 0; block < 1000; ++block) {
    // The phase runs on across blocks: the first sample of block 1 has index 256. Starting again
    // at 0 would put a jump at each block edge.
    for (int i = 0; i < kBlock; ++i) input[i] = 0.5f * std::sin(0.02f * static_cast<float>(block * kBlock + i));
    // Allocated anew at the exact size, so that in a sanitizer build a read of a second channel,
    // which a mono bus does not have, lands outside the allocation and is reported.
    auto ins = std::make_unique<float*[]>(2);
    auto outs = std::make_unique<float*[]>(1);
    ins[0] = input.data();
    ins[1] = nullptr;
    outs[0] = output.data();
    adapter->ProcessAudio(ins.get(), outs.get(), kBlock);
    for (float y : output) {
      ASSERT_TRUE(std::isfinite(y)) << block;
      energy += static_cast<double>(y) * y;
    }
  }
  // Silence is finite too and would pass the check in the loop, so the output must also carry some
  // energy.
  EXPECT_GT(energy, 1e-3);
  // Held while the adapter is deleted, so the message thread cannot be working on it during its
  // destruction.
  MMainLockGuard mainLock;
  delete adapter;
}

// Channel 0 of a mono signal through the product behind a unit of `channels` channels on
// every element (the side-chain bus unconnected), every input channel fed the signal; with
// `delays` false the chain's delay modules are switched off first. The caller holds the
// main lock, so the message thread runs nothing meanwhile.
std::vector<float> RenderProductLeft(const std::vector<float>& signal, int channels, bool delays) {
  constexpr int kBlock = 256;
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  auto* adapter = new MAudioPluginAUAdapter(params, 0, static_cast<int>(MAudioPluginAUAdapter::kProductCode), nullptr,
                                            nullptr);
  adapter->PostConstructor();
  MAudioPlugin* product = adapter->GetPlugin();
  const AudioStreamBasicDescription format = MakeCanonicalFormat(48000, channels);
  for (int element = 0; element < product->m_InputBusCount; ++element)
    EXPECT_EQ(adapter->DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, element, &format,
                                           sizeof(format)),
              0);
  EXPECT_EQ(
      adapter->DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof(format)),
      0);
  if (!delays) {
    // The cast to a reference throws when the product is not modular, so the test fails here
    // instead of rendering with the delays still on.
    auto& host = dynamic_cast<MAudioPluginModular&>(*product);
    for (int i = 0; i < host.GetSubPluginCount(); ++i) {
      MAudioPluginWithFX::MSubPlugin& slot = *host.GetSubPlugin(i);
      // strcmp gives 0 for equal texts, so every slot with another ID is skipped, and more than
      // one Delay slot would be switched off.
      if (std::strcmp(reinterpret_cast<const char*>(slot.m_ID.GetUTF8(1).m_Data), "Delay") != 0) continue;
      slot.m_Enabled.SetParameterEdited(0.0);
      slot.m_Enabled.NotifyChanged(0, 0, 0);
    }
    // Called once, after the loop has switched all the delay slots, and before DoInitialize
    // prepares the chain for rendering.
    host.ProcessGridAndUpdate();
  }
  EXPECT_EQ(adapter->DoInitialize(), 0);
  // Runs what the set-up has queued, on this thread and before the first block. The message thread
  // cannot do it while the caller holds the main lock, and both renders should start from the same
  // settled state.
  MEventProcessor::Global.ExecuteEvents();
  // One pointer per channel of every input bus: with two buses that is 2 for the mono unit and 4
  // for the stereo one.
  const size_t total = static_cast<size_t>(product->m_InputBusCount * channels);
  std::vector<std::vector<float>> ins(static_cast<size_t>(channels), std::vector<float>(kBlock)),
      outs(static_cast<size_t>(channels), std::vector<float>(kBlock));
  std::vector<float> left;
  // Whole blocks only; a remainder is dropped. A signal of 48000 samples gives 187 blocks, so
  // 47872 samples come back and the last 128 are not rendered.
  for (size_t at = 0; at + kBlock <= signal.size(); at += kBlock) {
    // Exactly the unit's buses, on the heap.
    auto inPointers = std::make_unique<float*[]>(total);
    auto outPointers = std::make_unique<float*[]>(static_cast<size_t>(channels));
    // The first `channels` pointers belong to the main bus and the others are null. In stereo,
    // entries 0 and 1 point to buffers while 2 and 3 stay unconnected.
    for (size_t c = 0; c < total; ++c) inPointers[c] = c < ins.size() ? ins[c].data() : nullptr;
    for (int c = 0; c < channels; ++c) {
      // Every channel gets its own fresh copy for each block, so processing that writes into its
      // input can neither change the signal nor affect the next block.
      std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(at), kBlock, ins[c].begin());
      outPointers[c] = outs[c].data();
    }
    adapter->ProcessAudio(inPointers.get(), outPointers.get(), kBlock);
    // Only channel 0 is kept. In the stereo render the second channel is computed and then
    // dropped.
    left.insert(left.end(), outs[0].begin(), outs[0].end());
  }
  delete adapter;
  return left;
}

// The chain treats its channels alike once its delay modules are off (their stereo path
// pans each tap at twice its gain): a mono unit then renders the stereo unit's left channel
// sample for sample.
TEST_F(AUAdapter, TheProductsMonoRenderIsTheStereoLeftChannelWithTheDelaysOff) {
  std::vector<float> signal(48000);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = 0.5f * std::sin(0.02f * static_cast<float>(i));
  // Taken before both renders, as RenderProductLeft requires; it also covers the deletion of each
  // adapter inside that function.
  MMainLockGuard mainLock;
  // Two separate adapters, one after the other, each starting from a new state with the same
  // signal. Nothing is carried over from the first render to the second.
  const std::vector<float> mono = RenderProductLeft(signal, 1, false), stereo = RenderProductLeft(signal, 2, false);
  ASSERT_EQ(mono.size(), stereo.size());
  // Two silent renders would match perfectly, so the mono one must be audible. The finite check
  // also has to come before the comparison, since a NaN never equals itself.
  double energy = 0;
  for (float y : mono) {
    ASSERT_TRUE(std::isfinite(y));
    energy += static_cast<double>(y) * y;
  }
  EXPECT_GT(energy, 1.0);
  // Counts the equal samples from the start. It reaches the size only when all match exactly, with
  // no tolerance; otherwise it stops at the first difference, and the failure shows one index
  // instead of thousands of lines.
  size_t first = 0;
  while (first < mono.size() && mono[first] == stereo[first]) ++first;
  EXPECT_EQ(first, mono.size()) << "first differing sample";
}

// ---- Properties ------------------------------------------------------------------------------------------

TEST_F(AUAdapter, UnknownPropertiesScopesAndShortData) {
  // The bypass property is answered in the global scope only. In another scope it gets the same
  // error as an id that does not exist at all.
  Unit unit;
  UInt32 size = 0;
  bool writable = false;
  UInt32 value = 1;
  EXPECT_EQ(unit->GetPropertyInfo(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Input, 0, size, writable),
            kAudioUnitErr_InvalidProperty);
  EXPECT_EQ(unit->GetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Output, 0, &value),
            kAudioUnitErr_InvalidProperty);
  EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Input, 0, &value, 4),
            kAudioUnitErr_InvalidProperty);
  EXPECT_EQ(unit->GetPropertyInfo(5555, kAudioUnitScope_Global, 0, size, writable), kAudioUnitErr_InvalidProperty);
  EXPECT_EQ(unit->GetProperty(5555, kAudioUnitScope_Global, 0, &value), kAudioUnitErr_InvalidProperty);
  EXPECT_EQ(unit->SetProperty(5555, kAudioUnitScope_Global, 0, &value, 4), kAudioUnitErr_InvalidProperty);
  // Writable only as a set: the host identifier and the MIDI callback have no information.
  EXPECT_EQ(unit->GetPropertyInfo(kAudioUnitProperty_AUHostIdentifier, kAudioUnitScope_Global, 0, size, writable),
            kAudioUnitErr_InvalidProperty);

  // Host data shorter than the property is refused before anything is read.
  unsigned char bytes[16] = {};
  // Each size is below what the property needs: 2 or 3 of the 4 bytes of a UInt32, 4 of an 8-byte
  // pointer, 12 or 8 of a 16-byte structure.
  struct Case {
    AudioUnitPropertyID id;
    UInt32 size;
  } shortCases[] = {
      {kAudioUnitProperty_BypassEffect, 3},        {kAudioUnitProperty_InPlaceProcessing, 2},
      {kAudioUnitProperty_ContextName, 4},         {kAudioUnitProperty_OfflineRender, 2},
      {kAudioUnitProperty_AUHostIdentifier, 12},   {kAudioUnitProperty_MIDIOutputCallback, 8},
  };
  for (const Case& c : shortCases)
    EXPECT_EQ(unit->SetProperty(c.id, kAudioUnitScope_Global, 0, bytes, c.size), kAudioUnitErr_InvalidPropertyValue)
        << c.id;
  // Here the size is right but there is no data, and the answer is the same error.
  EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, nullptr, 4),
            kAudioUnitErr_InvalidPropertyValue);
  // The refused calls must leave no trace: no offline state, no host change reported to the
  // plug-in and no host name.
  EXPECT_EQ(unit.probe->m_Offline, 0);
  EXPECT_EQ(unit.probe->m_HostInfoChanges, 0);
  EXPECT_TRUE(unit->m_HostInfo.m_HostName.IsEmpty());
}

TEST_F(AUAdapter, InPlaceOfflineInstrumentCountAndAddress) {
  Unit unit;
  // `value` starts at 7, which neither property reports, so a read that wrote nothing would be
  // noticed.
  UInt32 on = 1, value = 7;
  EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, &on, 4), 0);
  EXPECT_TRUE(unit->IsInPlace());
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, &value), 0);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, &on, 4), 0);
  EXPECT_EQ(unit.probe->m_Offline, 1);
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, &value), 0);
  EXPECT_EQ(value, 1u);
  // An effect has no instrument count.
  UInt32 size = 0;
  bool writable = true;
  EXPECT_EQ(unit->GetPropertyInfo(kMusicDeviceProperty_InstrumentCount, kAudioUnitScope_Global, 0, size, writable),
            kAudioUnitErr_InvalidProperty);
  ASSERT_EQ(unit->GetPropertyInfo(MAudioPluginAUAdapter::kAdapterAddressProperty, kAudioUnitScope_Global, 0, size, writable), 0);
  // The property holds one pointer, 8 bytes on a 64-bit platform. `writable` was set to true
  // beforehand, so false must have been written by the call.
  EXPECT_EQ(size, 8u);
  EXPECT_FALSE(writable);
  MAudioPluginAUAdapter* address = nullptr;
  ASSERT_EQ(unit->GetProperty(MAudioPluginAUAdapter::kAdapterAddressProperty, kAudioUnitScope_Global, 0, &address), 0);
  EXPECT_EQ(address, unit.adapter);

  // Without input busses: no in-place processing, one instrument.
  ProbeOptions generator;
  generator.inputBuses = 0;
  Unit source(generator);
  EXPECT_EQ(source->SetProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, &on, 4),
            kAudioUnitErr_InvalidPropertyValue);
  EXPECT_FALSE(source->IsInPlace());
  ASSERT_EQ(source->GetProperty(kMusicDeviceProperty_InstrumentCount, kAudioUnitScope_Global, 0, &value), 0);
  EXPECT_EQ(value, 1u);
}

TEST_F(AUAdapter, BypassChangesOnlyOnAChangeAndResetsAnInitialisedUnitFirst) {
  Unit unit;
  ASSERT_EQ(unit->DoInitialize(), 0);
  UInt32 off = 0, on = 1, value = 7;
  // The sample time serves as a marker. A reset sets it to -1, so a 512 that is still there means
  // no reset has happened.
  unit->CurrentRenderTime().mSampleTime = 512;
  EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &off, 4), 0);
  EXPECT_EQ(unit->CurrentRenderTime().mSampleTime, 512) << "an equal state changes nothing";
  EXPECT_FALSE(unit.probe->IsBypassed());
  EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, 4), 0);
  EXPECT_EQ(unit->CurrentRenderTime().mSampleTime, -1) << "reset before the change";
  EXPECT_TRUE(unit.probe->IsBypassed());
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &value), 0);
  EXPECT_EQ(value, 1u);
  // Uninitialised: no reset.
  unit->DoCleanup();
  // The marker is placed again after Cleanup. This time the bypass state does change, yet 256 must
  // survive, because only an initialised unit is reset.
  unit->CurrentRenderTime().mSampleTime = 256;
  EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &off, 4), 0);
  EXPECT_EQ(unit->CurrentRenderTime().mSampleTime, 256);
  EXPECT_FALSE(unit.probe->IsBypassed());
}

// Only its address matters to the test: it is compared with the stored callback, and its presence
// lets events be queued.
OSStatus FakeMIDIOutput(void*, const AudioTimeStamp*, UInt32, const MIDIPacketList*) { return 0; }

TEST_F(AUAdapter, MIDIOutputPropertiesOnlyWithTheFeature) {
  // The user data is a made-up pointer that is compared later and never followed.
  AUMIDIOutputCallbackStruct callback{&FakeMIDIOutput, reinterpret_cast<void*>(0x1234)};
  UInt32 size = 0;
  bool writable = true;
  // A note-on for key 60 with velocity 100. The first byte needs the cast because 0x90 is 144,
  // beyond the range of a signed char, and braces do not allow that narrowing.
  char bytes[4] = {char(0x90), 60, 100, 0};
  {
    Unit unit;
    EXPECT_EQ(unit->GetPropertyInfo(kAudioUnitProperty_MIDIOutputCallbackInfo, kAudioUnitScope_Global, 0, size, writable),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(unit->GetPropertyInfo(kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, size, writable),
              kAudioUnitErr_InvalidProperty);
    // Without the MIDI output feature the set still answers 0, but the callback is not kept, and
    // the event generated afterwards is not queued.
    EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &callback,
                                sizeof(callback)),
              0);
    EXPECT_EQ(unit->GetMIDIOutputCallback().midiOutputCallback, nullptr);
    unit->GenerateMIDIEvent(0, bytes);
    EXPECT_EQ(unit->GetQueuedMIDIOutputCount(), 0);
  }
  ProbeOptions options;
  options.sendsMIDI = true;
  Unit unit(options);
  ASSERT_EQ(unit->GetPropertyInfo(kAudioUnitProperty_MIDIOutputCallbackInfo, kAudioUnitScope_Global, 0, size, writable), 0);
  EXPECT_EQ(size, 8u);
  EXPECT_FALSE(writable);
  CFArrayRef names = nullptr;
  // The array belongs to the caller, who releases it below. The string inside is only borrowed
  // from the array, so it must be read before that release and not released itself.
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_MIDIOutputCallbackInfo, kAudioUnitScope_Global, 0, &names), 0);
  ASSERT_EQ(CFArrayGetCount(names), 1);
  EXPECT_EQ(Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(names, 0))), "MIDI Output");
  CFRelease(names);
  // Nothing is queued before the host gives a callback.
  unit->GenerateMIDIEvent(0, bytes);
  EXPECT_EQ(unit->GetQueuedMIDIOutputCount(), 0);
  ASSERT_EQ(unit->SetProperty(kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &callback, sizeof(callback)), 0);
  EXPECT_EQ(unit->GetMIDIOutputCallback().midiOutputCallback, &FakeMIDIOutput);
  EXPECT_EQ(unit->GetMIDIOutputCallback().userData, reinterpret_cast<void*>(0x1234));
  unit->GenerateMIDIEvent(5, bytes);
  // The count is 1 and not 2: the event generated before the callback arrived was dropped, not
  // held back for later.
  EXPECT_EQ(unit->GetQueuedMIDIOutputCount(), 1);
}

TEST_F(AUAdapter, HostIdentifierNamesTheHost) {
  // The number after the name is the top byte of the version: 0x0A000000 gives 10 and 0xFF000000
  // gives 255, so it is read as unsigned. When that byte is 0, as in 0x00030000, no number is
  // added. Known identifiers match regardless of case, and an unknown one serves as the name
  // itself.
  struct Case {
    const char* identifier;
    UInt32 version;
    const char* name;
  } cases[] = {
      {"com.presonus.auhost", 0x05000000, "Studio One 5"},
      {"com.apple.logic.pro", 0x0A000000, "Logic 10"},
      {"COM.APPLE.AUDIO.AULAB", 0x02010000, "AULab 2"},
      {"com.motu.DigitalPerformer", 0, "Digital Performer"},
      {"org.example.Unknown Host", 0x00030000, "org.example.Unknown Host"},
      {"org.example.Unknown Host", 0xFF000000, "org.example.Unknown Host 255"},
  };
  Unit unit;
  for (const Case& c : cases) {
    // The test owns this string and releases it at the end of each round, once the name has been
    // compared.
    AUHostVersionIdentifier identifier{CFStringCreateWithCString(nullptr, c.identifier, kCFStringEncodingUTF8), c.version};
    EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_AUHostIdentifier, kAudioUnitScope_Global, 0, &identifier,
                                sizeof(identifier)),
              0);
    EXPECT_EQ(Utf8(unit->m_HostInfo.m_HostName), c.name) << c.identifier;
    CFRelease(identifier.hostName);
  }
}

TEST_F(AUAdapter, ContextNameReachesThePlugInOnlyWhenItReallyChanges) {
  Unit unit;
  // A null text sends a null string reference, still through a valid pointer and with the full
  // size. The test's own reference is released as soon as the call returns.
  auto set = [&](const char* text) {
    CFStringRef name = text ? CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8) : nullptr;
    const OSStatus result =
        unit->DispatchSetProperty(kAudioUnitProperty_ContextName, kAudioUnitScope_Global, 0, &name, sizeof(name));
    if (name) CFRelease(name);
    return result;
  };
  ASSERT_EQ(set("Drums \xE2\x82\xAC"), 0);
  EXPECT_EQ(unit.probe->m_HostInfoChanges, 1);
  // Characters are counted, not bytes: "Drums " has 6 and the euro sign adds 1, although it takes
  // 3 bytes in UTF-8.
  EXPECT_EQ(unit->m_HostInfo.m_TrackName.GetLength(), 7);
  ASSERT_EQ(set("DRUMS \xE2\x82\xAC"), 0);
  EXPECT_EQ(unit.probe->m_HostInfoChanges, 1) << "a change of case alone does not count";
  // A null name is accepted with status 0 but is not treated as a change, so the plug-in hears
  // nothing.
  ASSERT_EQ(set(nullptr), 0);
  EXPECT_EQ(unit.probe->m_HostInfoChanges, 1);
  ASSERT_EQ(set("Bass"), 0);
  EXPECT_EQ(unit.probe->m_HostInfoChanges, 2);
  EXPECT_EQ(Utf8(unit->m_HostInfo.m_TrackName), "Bass");
  // The adapter's own case compares the same way.
  CFStringRef same = CFStringCreateWithCString(nullptr, "bass", kCFStringEncodingUTF8);
  EXPECT_EQ(unit->SetProperty(kAudioUnitProperty_ContextName, kAudioUnitScope_Global, 0, &same, sizeof(same)), 0);
  EXPECT_EQ(unit.probe->m_HostInfoChanges, 2);
  CFRelease(same);
}

// Counts into the int behind refCon, and only for latency in the global scope; notifications for
// other properties do not disturb the count.
void CountLatencyChange(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement) {
  if (id == kAudioUnitProperty_Latency && scope == kAudioUnitScope_Global) ++*static_cast<int*>(refCon);
}

TEST_F(AUAdapter, LatencyReportsTellTheHostToReadAgain) {
  Unit unit;
  int changes = 0;
  unit->AddPropertyListener(kAudioUnitProperty_Latency, &CountLatencyChange, &changes);
  unit->ReportLatency(441);
  // Read straight after the call, so the listener has to be called from within ReportLatency,
  // exactly once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(unit->m_ReportedLatency, 441);
}

// ---- Parameters ------------------------------------------------------------------------------------------

TEST_F(AUAdapter, ParameterListAndInformation) {
  Unit unit;
  UInt32 count = 0;
  // A null list asks only for the number of ids. The second call then fills a list of that size,
  // whose entries start at 99 so that each has to be overwritten.
  ASSERT_EQ(unit->GetParameterList(kAudioUnitScope_Global, nullptr, count), 0);
  ASSERT_EQ(count, 2u);
  std::vector<AudioUnitParameterID> ids(count, 99);
  ASSERT_EQ(unit->GetParameterList(kAudioUnitScope_Global, ids.data(), count), 0);
  EXPECT_EQ(ids, (std::vector<AudioUnitParameterID>{0, 1}));
  // Another scope is no error here: the call answers 0 and leaves the count as it was, so a caller
  // must set it beforehand.
  UInt32 untouched = 77;
  EXPECT_EQ(unit->GetParameterList(kAudioUnitScope_Input, ids.data(), untouched), 0);
  EXPECT_EQ(untouched, 77u);

  AudioUnitParameterInfo info{};
  ASSERT_EQ(unit->GetParameterInfo(kAudioUnitScope_Global, 0, info), 0);
  EXPECT_EQ(info.flags, 0xE8200010u);
  EXPECT_EQ(info.unit, kAudioUnitParameterUnit_CustomUnit);
  EXPECT_EQ(info.minValue, 0.0f);
  EXPECT_EQ(info.maxValue, 1.0f);
  EXPECT_STREQ(info.name, "Level");
  EXPECT_EQ(Text(info.cfNameString), "Level");
  EXPECT_EQ(Text(info.unitName), Utf8(unit.probe->m_Level.GetParameterUnitsName()));
  // Each successful GetParameterInfo hands over two strings that the caller has to release. `info`
  // is used again below, so this must happen before the next call overwrites the references.
  CFRelease(info.cfNameString);
  CFRelease(info.unitName);

  ASSERT_EQ(unit->GetParameterInfo(kAudioUnitScope_Global, 1, info), 0);
  EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Boolean);
  EXPECT_EQ(info.defaultValue, 1.0f) << "Boolean parameters report default 1";
  CFRelease(info.cfNameString);
  CFRelease(info.unitName);

  // Changed on a living unit: the switch is read when the information is asked for, and it adds a
  // single bit, which turns 0xE8200010 into 0xE8A00010.
  unit.probe->m_Switches.m_HighResolutionAutomation = 1;
  ASSERT_EQ(unit->GetParameterInfo(kAudioUnitScope_Global, 0, info), 0);
  EXPECT_EQ(info.flags, 0xE8200010u | 0x00800000u);
  CFRelease(info.cfNameString);
  CFRelease(info.unitName);

  // The table holds ids 0 and 1, so 2 is the first one outside it.
  EXPECT_EQ(unit->GetParameterInfo(kAudioUnitScope_Global, 2, info), kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(unit->GetParameterInfo(kAudioUnitScope_Input, 0, info), kAudioUnitErr_InvalidParameter);
  AudioUnitParameterValue value = 0;
  EXPECT_EQ(unit->GetParameter(2, kAudioUnitScope_Global, 0, value), kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(unit->GetParameter(0, kAudioUnitScope_Output, 0, value), kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(unit->SetParameter(2, kAudioUnitScope_Global, 0, 0.5f, 0), kAudioUnitErr_InvalidParameter);
  // As a signed int this id would be -1 and would pass a plain "less than the count" test, so it
  // has to be refused as well.
  EXPECT_EQ(unit->SetParameter(0xFFFFFFFFu, kAudioUnitScope_Global, 0, 0.5f, 0), kAudioUnitErr_InvalidParameter);
}

TEST_F(AUAdapter, SetParameterClampsAndAppliesAtItsBufferOffset) {
  Unit unit;
  ASSERT_EQ(unit->DoInitialize(), 0);
  // After a set-up points apply at once until a block has run: run one.
  std::vector<float> in0(64, 0.5f), in1(64, 0.5f), out0(64), out1(64);
  float* inputs[] = {in0.data(), in1.data()};
  float* outputs[] = {out0.data(), out1.data()};
  unit->ProcessAudio(inputs, outputs, 64);
  // Values are limited to 0..1 before they are applied: -0.2 becomes 0 and 1.5 becomes 1, while
  // 0.25 passes unchanged. The offsets lie inside a block of 64 and are not in rising order, so
  // each must come from its own call.
  struct Case {
    float value;
    UInt32 offset;
    double applied;
  } cases[] = {{-0.2f, 17, 0.0}, {1.5f, 40, 1.0}, {0.25f, 3, 0.25}};
  for (const Case& c : cases) {
    // The engine's editor updates wait in the main-thread queue; a full queue would keep
    // the point for the next block.
    MEventProcessor::Global.ExecuteEvents();
    // Emptied for each case, so entry 0 is the point of this call and a size of 1 means that
    // nothing else was applied.
    unit.probe->m_Scheduled.clear();
    ASSERT_EQ(unit->SetParameter(0, kAudioUnitScope_Global, 0, c.value, c.offset), 0);
    ASSERT_EQ(unit.probe->m_Scheduled.size(), 1u) << c.value;
    EXPECT_EQ(unit.probe->m_Scheduled[0].offset, static_cast<int>(c.offset));
    EXPECT_EQ(unit.probe->m_Scheduled[0].index, 0);
    EXPECT_DOUBLE_EQ(unit.probe->m_Scheduled[0].value, c.applied);
    // With the event lock held by the message thread's timers at that moment, the edited
    // value rides the host report queue and that thread sets it a moment later.
    AudioUnitParameterValue value = -1;
    // Polls for at most 5 seconds, as the value may arrive late. It starts at -1, outside the
    // range, and if the deadline passes, the check after the loop reports the last value read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      ASSERT_EQ(unit->GetParameter(0, kAudioUnitScope_Global, 0, value), 0);
      if (value == static_cast<float>(c.applied)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_FLOAT_EQ(value, static_cast<float>(c.applied));
  }
}

TEST_F(AUAdapter, BusyParameterLockGivesEmptyAnswersAtOnce) {
  Unit unit;
  const float half = 0.5f;
  AudioUnitParameterStringFromValue request{0, &half, nullptr};
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, &request), 0);
  const std::string shown = Text(request.outString);
  EXPECT_FALSE(shown.empty());
  CFRelease(request.outString);
  AudioUnitParameterIDName idName{0, 0, nullptr};
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_ParameterIDName, kAudioUnitScope_Global, 0, &idName), 0);
  EXPECT_EQ(Text(idName.outName), "Level");
  CFRelease(idName.outName);

  // `held` tells the test that the lock is taken, `done` tells the holder to let go. Without the
  // wait for `held`, the calls below could run before the lock is busy.
  std::atomic<bool> held{false}, done{false};
  // The lock is taken on a second thread so that the calls below find it held by someone else. It
  // is released on that same thread.
  std::thread holder([&] {
    unit.probe->m_ParameterLock.Enter(true, 1, false);
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    unit.probe->m_ParameterLock.Exit(1);
  });
  while (!held) std::this_thread::yield();
  request = {0, &half, nullptr};
  // A busy lock is no error: the status is 0 and the text is empty. It is still a string object
  // that the caller has to release.
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, &request), 0);
  EXPECT_EQ(Text(request.outString), "");
  CFRelease(request.outString);
  idName = {0, 0, nullptr};
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_ParameterIDName, kAudioUnitScope_Global, 0, &idName), 0);
  EXPECT_EQ(Text(idName.outName), "");
  CFRelease(idName.outName);
  AudioUnitParameterValue value = -1;
  EXPECT_EQ(unit->GetParameter(0, kAudioUnitScope_Global, 0, value), 0);
  // The variable went in as -1, so 0 has been written although the lock was busy.
  EXPECT_EQ(value, 0.0f);
  // Must be set before the join, or the holder would sleep in its loop for ever and the join would
  // never return.
  done = true;
  holder.join();

  // Ids outside the table give empty texts too.
  request = {7, nullptr, nullptr};
  // Id 7 lies beyond the two parameters and comes with a null value pointer, so the id has to be
  // checked before the value is read.
  ASSERT_EQ(unit->GetProperty(kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, &request), 0);
  EXPECT_EQ(Text(request.outString), "");
  CFRelease(request.outString);
}

TEST_F(AUAdapter, LatencyAndTail) {
  Unit endless;
  // With the probe's default options the tail is endless, which is reported as 1e10 seconds.
  EXPECT_EQ(endless->GetTailTime(), 1e10);
  EXPECT_TRUE(endless->SupportsTail());
  Float64 seconds = 0;
  UInt32 size = sizeof(seconds);
  ASSERT_EQ(endless->DispatchGetProperty(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &seconds, &size), 0);
  EXPECT_EQ(seconds, 1e10);
  ProbeOptions options;
  options.tailSamples = 4410;
  Unit finite(options);
  // 4410 samples at 44100 per second last 0.1 seconds. The comparison has a small tolerance
  // because 0.1 has no exact binary form.
  EXPECT_NEAR(finite->GetTailTime(), 0.1, 1e-12);
  EXPECT_EQ(finite->GetLatency(), 0.0);
}

// Filled by RecordEvent during the gesture test, which empties it before it starts listening.
std::vector<AudioUnitEvent> Events;
// Stores a copy, so the checks do not depend on the event still existing after the listener has
// returned.
void RecordEvent(void*, const AudioUnitEvent* event) { Events.push_back(*event); }

TEST_F(AUAdapter, GesturesBecomeParameterNotifications) {
  Unit unit;
  Events.clear();
  // Added once the unit exists and removed before the checks, so the list holds only what the four
  // calls between them send.
  AUEventListenerAdd(&RecordEvent, nullptr);
  unit->StartAutomation(1);
  unit->PerformAutomation(1, 0.75);
  // Both value calls give the same event type, a value change; only the start and the finish of
  // the automation mark a gesture.
  unit->ChangeParameterValue(1, 0.5);
  unit->FinishAutomation(1);
  AUEventListenerRemove(&RecordEvent, nullptr);
  // This has to stop the test on any other count, because the loop below uses the same index for
  // the four expected types.
  ASSERT_EQ(Events.size(), 4u);
  const UInt32 types[] = {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                          kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_EndParameterChangeGesture};
  for (size_t i = 0; i < Events.size(); ++i) {
    EXPECT_EQ(Events[i].mEventType, types[i]);
    EXPECT_EQ(Events[i].mArgument.mParameter.mParameterID, 1u);
    EXPECT_EQ(Events[i].mArgument.mParameter.mScope, kAudioUnitScope_Global);
    EXPECT_EQ(Events[i].mArgument.mParameter.mElement, 0u);
  }
}

}  // namespace
