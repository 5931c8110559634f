// The Audio Unit render in-process, the test playing the host: input sources and the
// pointer tables the plug-in gets, the host's transport, MIDI and notes in, MIDI packets
// out, and a render road that neither allocates nor waits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "AUProbe.h"
#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"
#include "platform/appkit/Alert.h"
#include "support/CountingAllocator.h"

namespace {

using namespace autest;

// Stands in for the platform's alert while a test runs: it shows nothing and answers 0, so no test
// can stop on a dialog.
int QuietAlert(const char*, const char*, int) { return 0; }

// A host source: fills channel c of its element with value + c, or fails.
struct Source {
  float value = 0;
  // Any value but 0 makes FillInput return it before it touches a buffer, so one field turns a
  // working source into a failing one, also between two renders.
  OSStatus answer = 0;
  // Counts every pull, failing ones included.
  int calls = 0;
};

// refCon is the Source that Connect registered. It is read anew at each pull, so a test may change
// value or answer between renders, and the Source must live as long as the unit renders.
OSStatus FillInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                   AudioBufferList* data) {
  auto* source = static_cast<Source*>(refCon);
  ++source->calls;
  if (source->answer != 0) return source->answer;
  // Non-interleaved audio has one buffer per channel, so a stereo pull with value 0.25 fills
  // channel 0 with 0.25 and channel 1 with 1.25. The whole number added tells the channels apart,
  // the fraction tells the sources apart.
  for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
    auto* samples = static_cast<float*>(data->mBuffers[b].mData);
    for (UInt32 i = 0; i < frames; ++i) samples[i] = source->value + static_cast<float>(b);
  }
  return 0;
}

// What the host's MIDI output callback received: per packet the offsets between packets,
// the time stamp, the length and the four bytes.
struct Packet {
  uint64_t time;
  // The length the packet itself states; the copy into bytes takes four bytes whatever it says.
  uint16_t length;
  uint8_t bytes[4];
};
// Fixed room, so that storing packets allocates nothing while the last test counts allocations.
// The room must hold at least kMIDIQueueCapacity packets, as the full-queue test expects that many
// from one render.
struct MIDISink {
  static constexpr int kRoom = 2048;
  Packet packets[kRoom];
  // Grows over all renders until a test sets it back to 0; once it reaches kRoom, further packets
  // are dropped.
  int count = 0;
  // Counts packet lists, not packets, which is how a test sees that a whole block left in one
  // call.
  int calls = 0;
  long lastStride = 0;
};

// Runs inside the unit's Render, on the thread that renders, and copies what the tests compare,
// since the list belongs to the caller.
OSStatus ReceiveMIDI(void* user, const AudioTimeStamp*, UInt32 index, const MIDIPacketList* list) {
  auto* sink = static_cast<MIDISink*>(user);
  ++sink->calls;
  EXPECT_EQ(index, 0u);
  const MIDIPacket* packet = &list->packet[0];
  for (UInt32 i = 0; i < list->numPackets && sink->count < MIDISink::kRoom; ++i) {
    Packet& p = sink->packets[sink->count++];
    p.time = packet->timeStamp;
    p.length = packet->length;
    std::memcpy(p.bytes, packet->data, 4);
    if (i + 1 < list->numPackets) {
      // A MIDIPacket with its full 256 data bytes takes 8 + 2 + 256 bytes, padded to 268. The walk
      // uses this fixed step and not MIDIPacketNext, which steps by each packet's own length.
      const MIDIPacket* next = reinterpret_cast<const MIDIPacket*>(reinterpret_cast<const char*>(packet) + 268);
      sink->lastStride = reinterpret_cast<const char*>(next) - reinterpret_cast<const char*>(packet);
      packet = next;
    }
  }
  return 0;
}

// Keeps alerts quiet around each test and plays the host's part: it sets formats, connects
// sources, renders and reads back what the probe and the output buffers hold.
class AURender : public ::testing::Test {
 protected:
  void SetUp() override { m_PreviousAlert = PlatformSetAlertHook(&QuietAlert); }
  void TearDown() override {
    // The units of the test body are gone by now, but events may still be queued. They run before
    // the old hook returns, so an alert raised by one of them still meets QuietAlert.
    MEventProcessor::Global.ExecuteEvents();
    PlatformSetAlertHook(m_PreviousAlert);
  }

  // A failed ASSERT leaves just this helper: the failure is recorded, but the calling test goes
  // on. The same holds for Connect.
  static void SetFormat(Unit& unit, AudioUnitScope scope, int element, const AudioStreamBasicDescription& format) {
    ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_StreamFormat, scope, element, &format, sizeof(format)), 0);
  }
  // Hands the adapter the address of source, not a value, so the Source must stay in place while
  // the unit can still render.
  static void Connect(Unit& unit, int element, Source& source) {
    AURenderCallbackStruct callback{&FillInput, &source};
    ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, element,
                                        &callback, sizeof(callback)),
              0);
  }
  // Renders one block with an all-zero time stamp. With flagsOut the flags go in and come back
  // through it; without it the block starts with no flags and the result is dropped.
  static OSStatus Render(Unit& unit, UInt32 frames = 64, AudioUnitRenderActionFlags* flagsOut = nullptr) {
    AudioUnitRenderActionFlags flags = flagsOut ? *flagsOut : 0;
    AudioTimeStamp time{};
    const OSStatus result = unit->Render(flags, time, frames);
    if (flagsOut) *flagsOut = flags;
    return result;
  }
  // Slots run bus by bus, then channel by channel, so two stereo buses give {bus 0 left, bus 0
  // right, bus 1 left, bus 1 right}. The probe starts over with each process call, so this shows
  // the last one.
  static std::vector<float> FirstInputs(const Probe& probe) {
    return std::vector<float>(probe.m_FirstInputs, probe.m_FirstInputs + probe.m_InputSlots);
  }
  // Reads the first sample straight from output 0's buffer list, so it has a meaning after a
  // render that succeeded.
  static float OutputSample(Unit& unit, int channel) {
    return static_cast<float*>(unit->GetOutput(0)->GetBufferList().mBuffers[channel].mData)[0];
  }

  PlatformAlertHook m_PreviousAlert = nullptr;
};

// ---- Inputs and the pointer tables ------------------------------------------------------------------

TEST_F(AURender, InputZeroWithoutASourceOrAnUninitialisedUnitProcessesNothing) {
  Unit unit;
  Source source{0.25f};
  // Not initialised for its layout yet.
  Connect(unit, 0, source);
  // The source is connected, yet the answer is the one for a missing connection, because
  // DoInitialize has not run.
  EXPECT_EQ(Render(unit), kAudioUnitErr_NoConnection);
  ASSERT_EQ(unit->DoInitialize(), 0);

  // The opposite case: initialised, but with nothing connected to input 0.
  Unit bare;
  ASSERT_EQ(bare->DoInitialize(), 0);
  EXPECT_EQ(Render(bare), kAudioUnitErr_NoConnection);
  EXPECT_EQ(bare.probe->m_Processed, 0);

  // A failing pull of input 0 is the host's answer.
  source.answer = -1234;
  EXPECT_EQ(Render(unit), -1234);
  EXPECT_EQ(unit.probe->m_Processed, 0);
  source.answer = 0;
  // The same unit renders again as soon as its source does; a failed pull leaves nothing to be
  // reset.
  EXPECT_EQ(Render(unit), 0);
  EXPECT_GT(unit.probe->m_Processed, 0);
  EXPECT_FLOAT_EQ(OutputSample(unit, 0), 0.25f);
  EXPECT_FLOAT_EQ(OutputSample(unit, 1), 1.25f);
}

TEST_F(AURender, ABusWithoutADeliveringSourceCarriesInputZero) {
  struct Case {
    const char* name;
    bool connectSecond;
    OSStatus secondAnswer;
  };
  const Case cases[] = {{"no source", false, 0}, {"failing source", true, -50}};
  for (const Case& c : cases) {
    Unit unit(ProbeOptions{.inputBuses = 2});
    // If bus 1 used its own source, its slots would show 0.5 and 1.5. Both cases expect input 0's
    // 0.25 and 1.25 there instead.
    Source first{0.25f}, second{0.5f, c.secondAnswer};
    Connect(unit, 0, first);
    if (c.connectSecond) Connect(unit, 1, second);
    ASSERT_EQ(unit->DoInitialize(), 0) << c.name;
    // A failing second source does not fail the render, unlike a failing input 0, whose answer
    // goes back to the host.
    ASSERT_EQ(Render(unit), 0) << c.name;
    EXPECT_EQ(FirstInputs(*unit.probe), (std::vector<float>{0.25f, 1.25f, 0.25f, 1.25f})) << c.name;
  }
}

TEST_F(AURender, AMonoElementOnAStereoBusFillsOneSlot) {
  Unit unit(ProbeOptions{.inputBuses = 2});
  // Set before DoInitialize, so the unit is initialised with one channel on element 1 while its
  // buses stay stereo.
  SetFormat(unit, kAudioUnitScope_Input, 1, MakeCanonicalFormat(44100, 1));
  Source first{0.25f}, second{0.5f};
  Connect(unit, 0, first);
  Connect(unit, 1, second);
  ASSERT_EQ(unit->DoInitialize(), 0);
  ASSERT_EQ(Render(unit), 0);
  // The one pointer of bus 1 and a null slot, which the engine reads as that channel again.
  EXPECT_EQ(FirstInputs(*unit.probe), (std::vector<float>{0.25f, 1.25f, 0.5f, 0.5f}));

  // A single bus renders through its own road: a mono input feeds both channels.
  Unit single;
  SetFormat(single, kAudioUnitScope_Input, 0, MakeCanonicalFormat(44100, 1));
  Connect(single, 0, first);
  ASSERT_EQ(single->DoInitialize(), 0);
  ASSERT_EQ(Render(single), 0);
  EXPECT_FLOAT_EQ(OutputSample(single, 0), 0.25f);
  // 0.25 and not 1.25: the mono pull fills one buffer, and the right output repeats it.
  EXPECT_FLOAT_EQ(OutputSample(single, 1), 0.25f);
}

// The output's list is kept between renders of one length: every length still finds it
// sized for its block, pointing at the output's own room and holding that block, also
// after Initialize made the room again for longer slices.
TEST_F(AURender, TheOutputListFollowsEachBlockLength) {
  Unit unit;
  Source source;
  Connect(unit, 0, source);
  ASSERT_EQ(unit->DoInitialize(), 0);
  const auto renderAndCheck = [&](UInt32 frames, const char* step) {
    // The sample value is the block length, so samples left from a block of another length show
    // up: after 64 frames a block of 32 must hold 32 and 33, not 64 and 65.
    source.value = static_cast<float>(frames);
    ASSERT_EQ(Render(unit, frames), 0) << step << " " << frames;
    const AudioBufferList& output = unit->GetOutput(0)->GetBufferList();
    const AudioBufferList& input = unit->GetInput(0)->GetBufferList();
    ASSERT_EQ(output.mNumberBuffers, 2u) << step << " " << frames;
    for (UInt32 c = 0; c < 2; ++c) {
      EXPECT_EQ(output.mBuffers[c].mDataByteSize, frames * sizeof(float)) << step << " " << frames;
      // In-place processing is off here, so the output must not point at the input's buffers.
      EXPECT_NE(output.mBuffers[c].mData, input.mBuffers[c].mData) << step << " " << frames;
      // Looks at the last frame, which shows that the block was filled to its full length.
      EXPECT_FLOAT_EQ(static_cast<const float*>(output.mBuffers[c].mData)[frames - 1], frames + c)
          << step << " " << frames;
    }
  };
  // 64 twice is the case where the list is kept; the others shrink it to a single frame, grow it
  // and come back to a length used before.
  for (UInt32 frames : {64u, 64u, 32u, 1u, 1156u, 64u}) renderAndCheck(frames, "one room");
  // The maximum is changed between DoCleanup and DoInitialize, so the second initialisation is the
  // one that makes room for 4096 frames.
  unit->DoCleanup();
  const UInt32 maximum = 4096;
  ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &maximum,
                                      sizeof(maximum)),
            0);
  ASSERT_EQ(unit->DoInitialize(), 0);
  for (UInt32 frames : {64u, 4096u, 4096u}) renderAndCheck(frames, "new room");
}

// The other kind of source: an output of another unit of the process, rendered through
// its handle.
TEST_F(AURender, AConnectedInputPullsTheSourceUnitsOutput) {
  // The handle is a made-up number that points at no object. It serves as the identity by which
  // the connection finds this unit. The unit is declared first so that it outlives the one that
  // pulls from it.
  Unit upstream(new Probe(), reinterpret_cast<AudioComponentInstance>(uintptr_t(0xC0DE)));
  Source source{0.25f};
  Connect(upstream, 0, source);
  ASSERT_EQ(upstream->DoInitialize(), 0);
  Unit unit;
  // Output 0 of the source unit goes to input 0 of this one.
  AudioUnitConnection connection{reinterpret_cast<AudioComponentInstance>(uintptr_t(0xC0DE)), 0, 0};
  ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &connection,
                                      sizeof(connection)),
            0);
  ASSERT_EQ(unit->DoInitialize(), 0);
  ASSERT_EQ(Render(unit), 0);
  // One render downstream causes exactly one upstream, where the probe passes its input through.
  EXPECT_EQ(upstream.probe->m_Processed, 1);
  EXPECT_EQ(FirstInputs(*unit.probe), (std::vector<float>{0.25f, 1.25f}));

  // A connection to a handle of no unit fails its pull, which is the host's answer.
  connection.sourceAudioUnit = reinterpret_cast<AudioComponentInstance>(uintptr_t(0xDEAD));
  // Replaces the working connection on an initialised unit; the call itself succeeds, and the bad
  // handle shows at the next render.
  ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &connection,
                                      sizeof(connection)),
            0);
  EXPECT_EQ(Render(unit), kAudio_ParamError);
}

TEST_F(AURender, InPlaceOutputsRenderIntoTheInputsBuffers) {
  Unit unit;
  Source source{0.25f};
  Connect(unit, 0, source);
  const UInt32 on = 1;
  ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, &on, sizeof(on)),
            0);
  ASSERT_EQ(unit->DoInitialize(), 0);
  ASSERT_EQ(Render(unit), 0);
  AudioBufferList& input = unit->GetInput(0)->GetBufferList();
  AudioBufferList& output = unit->GetOutput(0)->GetBufferList();
  ASSERT_EQ(output.mNumberBuffers, 2u);
  // Same addresses, not just same samples: the probe reads and writes one buffer per channel, and
  // the input values survive its copy.
  EXPECT_EQ(output.mBuffers[0].mData, input.mBuffers[0].mData);
  EXPECT_EQ(output.mBuffers[1].mData, input.mBuffers[1].mData);
  EXPECT_FLOAT_EQ(OutputSample(unit, 1), 1.25f);
  // Off again: the output renders into its own room.
  const UInt32 off = 0;
  // Switched while the unit stays initialised; the next render already follows it.
  ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, &off, sizeof(off)),
            0);
  ASSERT_EQ(Render(unit), 0);
  EXPECT_NE(unit->GetOutput(0)->GetBufferList().mBuffers[0].mData, unit->GetInput(0)->GetBufferList().mBuffers[0].mData);
  EXPECT_FLOAT_EQ(OutputSample(unit, 0), 0.25f);
}

TEST_F(AURender, ElementsMustBeNonInterleaved) {
  Unit unit;
  AudioStreamBasicDescription interleaved = MakeCanonicalFormat(44100, 2);
  interleaved.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
  // Two channels of 4-byte floats share one frame, hence 8 bytes.
  interleaved.mBytesPerFrame = interleaved.mBytesPerPacket = 8;
  SetFormat(unit, kAudioUnitScope_Input, 0, interleaved);
  Source source{0.25f};
  Connect(unit, 0, source);
  ASSERT_EQ(unit->DoInitialize(), 0);
  // Setting the format and initialising both succeed with interleaved data; the refusal comes at
  // the render, before the plug-in is called.
  EXPECT_EQ(Render(unit), kAudioUnitErr_FormatNotSupported);
  EXPECT_EQ(unit.probe->m_Processed, 0);
}

TEST_F(AURender, BlocksBeyondTheMaximumSliceAreRefused) {
  Unit unit;
  Source source{0.25f};
  Connect(unit, 0, source);
  const UInt32 maximum = 128;
  ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &maximum,
                                      sizeof(maximum)),
            0);
  ASSERT_EQ(unit->DoInitialize(), 0);
  // The maximum itself is still allowed: 128 frames pass, 129 do not.
  EXPECT_EQ(Render(unit, 128), 0);
  // A baseline taken after the good block, to show that the refused one never reached the probe.
  const int processed = unit.probe->m_Processed;
  EXPECT_EQ(Render(unit, 129), kAudioUnitErr_TooManyFramesToProcess);
  EXPECT_EQ(unit.probe->m_Processed, processed);
}

TEST_F(AURender, TheOutputIsSilenceFlagIsClearedAfterARender) {
  Unit unit;
  Source source{0.0f};
  Connect(unit, 0, source);
  ASSERT_EQ(unit->DoInitialize(), 0);
  // A second bit goes in with the silence flag, to show that the render clears that flag alone and
  // leaves the rest as the host set it.
  AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_OutputIsSilence | 1u;
  ASSERT_EQ(Render(unit, 64, &flags), 0);
  EXPECT_EQ(flags, 1u);
}

// ---- Transport ---------------------------------------------------------------------------------------

struct HostTime {
  // These three choose which callbacks are installed; the fields below are what the callbacks
  // report. The tests fill the struct by position, so the order of the fields matters.
  bool beat = false, location = false, transport = false;
  // Returned by all three callbacks after they have written their values, so a refusing host still
  // leaves plausible numbers that the adapter must not take.
  OSStatus answer = 0;
  Float64 currentBeat = 0, tempo = 0;
  float numerator = 4;
  UInt32 denominator = 4;
  Boolean playing = 0, changed = 0, cycling = 0;
  Float64 sample = 0, cycleStart = 0, cycleEnd = 0;
};

OSStatus BeatAndTempo(void* user, Float64* beat, Float64* tempo) {
  auto* t = static_cast<HostTime*>(user);
  *beat = t->currentBeat;
  *tempo = t->tempo;
  return t->answer;
}
// The offset to the next beat and the measure's downbeat are left unwritten, so the bar start the
// tests expect has to come from the signature and the beat position.
OSStatus Location(void* user, UInt32*, float* numerator, UInt32* denominator, Float64*) {
  auto* t = static_cast<HostTime*>(user);
  *numerator = t->numerator;
  *denominator = t->denominator;
  return t->answer;
}
OSStatus Transport(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling, Float64* start,
                   Float64* end) {
  auto* t = static_cast<HostTime*>(user);
  *playing = t->playing;
  *changed = t->changed;
  *sample = t->sample;
  *cycling = t->cycling;
  *start = t->cycleStart;
  *end = t->cycleEnd;
  return t->answer;
}

TEST_F(AURender, TransportFromTheHostsCallbacks) {
  struct Expected {
    // -1 stands for a value the host did not give.
    double tempo, position, bar, sample, loopStart, loopEnd;
    int numerator, denominator;
    uint32_t flags;
  };
  struct Case {
    const char* name;
    HostTime host;
    Expected expected;
  };
  // At beat 9.5 in 3/4 three whole bars of 3 beats have passed, so the bar starts at 9. Sample
  // 1000.6 is expected as 1001, rounded and not cut.
  HostTime full{true, true, true, 0, 9.5, 120, 3, 4, 1, 1, 1, 1000.6, 4, 8};
  HostTime eighths = full;
  // 6.9 is cut to 6, and 6/8 makes a bar of 6 * 4 / 8 = 3 beats, so the bar start stays at 9.
  eighths.numerator = 6.9f;
  eighths.denominator = 8;
  HostTime noSignature = full;
  // Counted as 4/4, the bar holds 4 beats and starts at 8, where the 3/4 of the full case gives 9.
  noSignature.numerator = 0;
  noSignature.denominator = 0;
  HostTime shortCycle = full;
  // A cycle of 1e-11 beats is under the limit of 1e-10, so both loop ends stay at -1 although the
  // host says it is cycling.
  shortCycle.cycleEnd = 4 + 1e-11;
  HostTime noTempo = full;
  // The beat comes from the same callback and is still taken; the tempo alone stays at -1.
  noTempo.tempo = 0;
  HostTime refused = full;
  // All three callbacks refuse, so the result equals that of a host with no callbacks, signature
  // 4/4 and flags 0 included.
  refused.answer = -1;
  HostTime otherError = full;
  otherError.answer = -10863;
  const uint32_t both = MMIDIState::kPlaying | MMIDIState::kTransportChanged;
  const Case cases[] = {
      {"no callbacks", HostTime{}, {-1, -1, -1, -1, -1, -1, 4, 4, 0}},
      {"everything", full, {120, 9.5, 9, 1001, 4, 8, 3, 4, both}},
      {"6/8 (numerator truncated)", eighths, {120, 9.5, 9, 1001, 4, 8, 6, 8, both}},
      {"0/0 counts as 4/4", noSignature, {120, 9.5, 8, 1001, 4, 8, 4, 4, both}},
      {"cycle not longer than 1e-10", shortCycle, {120, 9.5, 9, 1001, -1, -1, 3, 4, both}},
      {"tempo 0 is not taken", noTempo, {-1, 9.5, 9, 1001, 4, 8, 3, 4, both}},
      {"answers of -1 are not taken", refused, {-1, -1, -1, -1, -1, -1, 4, 4, 0}},
      {"other answers count", otherError, {120, 9.5, 9, 1001, 4, 8, 3, 4, both}},
  };
  for (const Case& c : cases) {
    // A new unit per case, so that no value taken in one case can stand in for a missing one in
    // the next.
    Unit unit;
    Source source{0.0f};
    Connect(unit, 0, source);
    // The callbacks get a pointer to this copy, which therefore has to live until the render is
    // done.
    HostTime host = c.host;
    HostCallbackInfo info{&host, host.beat ? &BeatAndTempo : nullptr, host.location ? &Location : nullptr,
                          host.transport ? &Transport : nullptr};
    ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info,
                                        sizeof(info)),
              0);
    ASSERT_EQ(unit->DoInitialize(), 0);
    // Flags of an earlier block never stay.
    unit->m_Transport.m_Flags = MMIDIState::kPlaying | MMIDIState::kPositionJump | MMIDIState::kTransportChanged;
    ASSERT_EQ(Render(unit), 0) << c.name;
    const MMIDIState& t = unit->m_Transport;
    EXPECT_EQ(t.m_Tempo, c.expected.tempo) << c.name;
    EXPECT_EQ(t.m_PositionInBeats, c.expected.position) << c.name;
    EXPECT_EQ(t.m_BarStartInBeats, c.expected.bar) << c.name;
    EXPECT_EQ(t.m_SamplePosition, c.expected.sample) << c.name;
    EXPECT_EQ(t.m_LoopStart, c.expected.loopStart) << c.name;
    EXPECT_EQ(t.m_LoopEnd, c.expected.loopEnd) << c.name;
    EXPECT_EQ(t.m_Numerator, c.expected.numerator) << c.name;
    EXPECT_EQ(t.m_Denominator, c.expected.denominator) << c.name;
    EXPECT_EQ(t.m_Flags, c.expected.flags) << c.name;
  }
}

// One unit through changing signatures and positions: each block's bar start follows the
// signature of that block, never one seen before.
TEST_F(AURender, BarStartFollowsEachBlocksSignature) {
  struct Case {
    float numerator;
    UInt32 denominator;
    Float64 beat;
    double bar;
  };
  // A bar has numerator * 4 / denominator beats and starts at the last multiple of that at or
  // before the beat. 7/8 gives 3.5 beats: 9.5 lies in the bar from 7, and 10.5 starts one itself.
  // Rounding goes down, not towards zero: beat -0.5 in 4/4 belongs to the bar from -4.
  const Case cases[] = {
      {4, 4, 9.5, 8},    {3, 4, 9.5, 9},    {7, 8, 9.5, 7},     {7, 8, 10.5, 10.5}, {4, 4, 10.5, 8},
      {4, 4, -0.5, -4},  {2, 4, 3.99, 2},   {6, 16, 3.1, 3},    {5, 4, 1e9, 1e9},   {4, 4, 12, 12},
  };
  Unit unit;
  Source source{0.0f};
  Connect(unit, 0, source);
  HostTime host{true, true, false, 0, 0, 120};
  HostCallbackInfo info{&host, &BeatAndTempo, &Location, nullptr};
  ASSERT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info, sizeof(info)),
            0);
  ASSERT_EQ(unit->DoInitialize(), 0);
  for (const Case& c : cases) {
    // Changes the struct the callbacks already point at, so the unit sees a new signature with no
    // property set again.
    host.numerator = c.numerator;
    host.denominator = c.denominator;
    host.currentBeat = c.beat;
    ASSERT_EQ(Render(unit), 0);
    EXPECT_EQ(unit->m_Transport.m_BarStartInBeats, c.bar) << c.numerator << "/" << c.denominator << " at " << c.beat;
  }
}

// ---- MIDI in and out -----------------------------------------------------------------------------------

struct MIDIUnit {
  // A unit whose probe takes MIDI and sends it on, ready to render. The adapter holds the
  // addresses of source and sink, so the object must stay where it was made. Checks here are
  // EXPECT because a gtest ASSERT cannot be used in a constructor.
  MIDIUnit() : unit(ProbeOptions{.sendsMIDI = true, .midiThrough = true}) {
    Source* s = &source;
    AURenderCallbackStruct callback{&FillInput, s};
    EXPECT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                        sizeof(callback)),
              0);
    EXPECT_EQ(unit->DoInitialize(), 0);
  }
  // Kept out of the constructor so that a test can also run the unit without a MIDI output
  // callback.
  void ListenForMIDI() {
    AUMIDIOutputCallbackStruct callback{&ReceiveMIDI, &sink};
    EXPECT_EQ(unit->DispatchSetProperty(kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &callback,
                                        sizeof(callback)),
              0);
  }
  OSStatus Render(UInt32 frames = 64) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp time{};
    return unit->Render(flags, time, frames);
  }
  Unit unit;
  Source source{0.0f};
  MIDISink sink;
};

TEST_F(AURender, NotesAndEventsReachThePluginInTheNextRenderInArrivalOrder) {
  MIDIUnit m;
  m.ListenForMIDI();
  NoteInstanceID id = 0;
  // Two arguments, pitch and velocity. The fractions are cut: 60.7 becomes key 60 and 100.9
  // velocity 100, as the packet below shows.
  MusicDeviceNoteParams note{2, 60.7, 100.9};
  EXPECT_EQ(m.unit->StartNote(0, 0, &id, 5, note), 0);
  // The instance id is the key number, which is why StopNote below is given 60.
  EXPECT_EQ(id, 60u);
  EXPECT_EQ(m.unit->MIDIEvent(0xB0, 7, 100, 17), 0);
  EXPECT_EQ(m.unit->StopNote(0, 60, 30), 0);
  // Nothing before the render.
  EXPECT_TRUE(m.unit.probe->m_Notes.empty());
  EXPECT_EQ(m.unit->GetQueuedNoteCount(), 3);
  ASSERT_EQ(m.Render(), 0);
  EXPECT_EQ(m.unit->GetQueuedNoteCount(), 0);
  // Two notes from three events: the controller message goes through the queue and out again but
  // is no note.
  EXPECT_EQ(m.unit.probe->m_Notes, (std::vector<ProbeNote>{{5, 60, true}, {30, 60, false}}));
  // The probe passes what it was scheduled on as it came, bytes and offsets untouched.
  struct Want {
    uint64_t time;
    uint8_t bytes[4];
  };
  // StopNote turns into a note-off with velocity 0; 0x3C is key 60.
  const Want want[] = {{5, {0x90, 60, 100, 0}}, {17, {0xB0, 7, 100, 0}}, {30, {0x80, 0x3C, 0, 0}}};
  ASSERT_EQ(m.sink.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.sink.packets[i].time, want[i].time) << i;
    // Four bytes even for these three-byte messages; the last one is 0.
    EXPECT_EQ(m.sink.packets[i].length, 4) << i;
    EXPECT_EQ(std::memcmp(m.sink.packets[i].bytes, want[i].bytes, 4), 0) << i;
  }
  // A note the host gives without an instance pointer still sounds.
  EXPECT_EQ(m.unit->StartNote(0, 0, nullptr, 0, note), 0);
  ASSERT_EQ(m.Render(), 0);
  EXPECT_EQ(m.unit.probe->m_Notes.size(), 3u);
}

TEST_F(AURender, MIDIOutLeavesAsOnePacketListPerRender) {
  MIDIUnit m;
  m.ListenForMIDI();
  // Offset and controller number both equal the index, so a lost, doubled or swapped packet shows
  // in either of them.
  for (int i = 0; i < 40; ++i) m.unit->MIDIEvent(0xB0, static_cast<UInt32>(i), 1, static_cast<UInt32>(i));
  ASSERT_EQ(m.Render(), 0);
  EXPECT_EQ(m.sink.calls, 1);
  ASSERT_EQ(m.sink.count, 40);
  EXPECT_EQ(m.sink.lastStride, 268);
  // Also proves the spacing: packets laid out at another step would be read from the wrong place
  // and give other times and bytes.
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(m.sink.packets[i].time, static_cast<uint64_t>(i));
    EXPECT_EQ(m.sink.packets[i].bytes[1], i);
  }
  // Sending empties the output queue, so nothing goes out a second time with the next block.
  EXPECT_EQ(m.unit->GetQueuedMIDIOutputCount(), 0);
  // Nothing queued: no call.
  ASSERT_EQ(m.Render(), 0);
  EXPECT_EQ(m.sink.calls, 1);
}

TEST_F(AURender, WithoutAMIDIOutputCallbackNothingIsQueuedOrSent) {
  MIDIUnit m;
  m.unit->MIDIEvent(0x90, 60, 100, 3);
  ASSERT_EQ(m.Render(), 0);
  // The input side does not depend on the callback: the probe still gets its note.
  EXPECT_EQ(m.unit.probe->m_Notes.size(), 1u);
  EXPECT_EQ(m.unit->GetQueuedMIDIOutputCount(), 0);
  EXPECT_EQ(m.sink.calls, 0);
}

TEST_F(AURender, AFullNoteQueueDropsTheRest) {
  MIDIUnit m;
  m.ListenForMIDI();
  // 100 events more than the queue can hold.
  const int total = static_cast<int>(MAudioPluginAUAdapter::kMIDIQueueCapacity) + 100;
  for (int i = 0; i < total; ++i) m.unit->MIDIEvent(0xB0, static_cast<UInt32>(i % 128), 1, 0);
  EXPECT_EQ(m.unit->GetQueuedNoteCount(), static_cast<int>(MAudioPluginAUAdapter::kMIDIQueueCapacity));
  ASSERT_EQ(m.Render(), 0);
  ASSERT_EQ(m.sink.count, static_cast<int>(MAudioPluginAUAdapter::kMIDIQueueCapacity));
  // The oldest events stay and the newest are dropped. Were the oldest overwritten instead, the
  // first packet would carry 100 and not 0.
  for (int i = 0; i < m.sink.count; ++i) ASSERT_EQ(m.sink.packets[i].bytes[1], i % 128) << i;
  // The room is whole again for the next block.
  for (int i = 0; i < total; ++i) m.unit->MIDIEvent(0xB0, 1, 1, 0);
  EXPECT_EQ(m.unit->GetQueuedNoteCount(), static_cast<int>(MAudioPluginAUAdapter::kMIDIQueueCapacity));
}

// Host MIDI threads append while the audio thread renders: every event arrives once, in
// the order its thread sent it.
TEST_F(AURender, NotesFromAnotherThreadWhileRendering) {
  // The unit enters the probe's module, which raises the global state for the process (the
  // module stays), so the host thread's posts and the renders take the event lock as in a host;
  // the state stays up for the tests after this one.
  {
    MIDIUnit m;
    m.ListenForMIDI();
    constexpr int kEvents = 3000;
    std::thread host([&] {
      // The sender holds back at 512 queued events, because a full queue drops what comes and this
      // test needs every event to arrive.
      for (int i = 0; i < kEvents; ++i) {
        while (m.unit->GetQueuedNoteCount() >= 512) std::this_thread::yield();
        // Splits the running number into two 7-bit data bytes: event 2999 goes out as 55 and 23,
        // since 23 * 128 + 55 = 2999.
        m.unit->MIDIEvent(0xB0, static_cast<UInt32>(i % 128), static_cast<UInt32>(i / 128), 0);
      }
    });
    int received = 0;
    bool ordered = true;
    while (received < kEvents) {
      // Emptied before each block, as the 3000 events together would not fit into the sink's room.
      m.sink.count = 0;
      ASSERT_EQ(m.Render(), 0);
      for (int k = 0; k < m.sink.count; ++k, ++received) {
        const int value = m.sink.packets[k].bytes[1] + 128 * m.sink.packets[k].bytes[2];
        // Each number must equal the count of events before it, so a gap, a repeat or a swap all
        // break the order.
        ordered &= value == received;
      }
    }
    host.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, kEvents);
  }
}

// ---- The audio road ----------------------------------------------------------------------------------

TEST_F(AURender, RendersWithNotesInAndOutNeitherAllocateNorWait) {
  MIDIUnit m;
  m.ListenForMIDI();
  // Recording notes grows a vector, which would allocate inside the render and spoil the count.
  m.unit.probe->m_RecordNotes = false;
  // Warm-up blocks, so that whatever is allocated on first use is over before the counting starts.
  for (int i = 0; i < 8; ++i) {
    m.unit->MIDIEvent(0x90, 60, 100, 1);
    ASSERT_EQ(m.Render(), 0);
  }
  // Clears what the guard counted up to now, the warm-up included.
  AudioThreadGuard::Reset();
  long allocations = 0;
  {
    Counting counting;
    for (int block = 0; block < 200; ++block) {
      m.unit->MIDIEvent(0x90, 60 + block % 12, 100, static_cast<UInt32>(block % 64));
      // 63 is the last frame of the 64-frame block, so each note ends inside the block it began
      // in.
      m.unit->MIDIEvent(0x80, 60 + block % 12, 0, 63);
      // Opened after the two MIDIEvent calls, so the guard sees the render as audio-thread work
      // and not the host's posting. The allocation count around the loop covers both.
      AudioThreadScope audio;
      m.sink.count = 0;
      ASSERT_EQ(m.Render(), 0);
    }
    // Stopped before the checks, so that nothing gtest allocates is counted.
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(AudioThreadGuard::Allocations(), 0);
  EXPECT_EQ(AudioThreadGuard::Waits(), 0);
  // 8 warm-up blocks and 200 counted ones, one list each: MIDI output really ran in the blocks
  // that were measured.
  EXPECT_EQ(m.sink.calls, 208);
}

}  // namespace
