// MIDI through the modular host's slots: the forwarding to the modules behind their
// channel masks, filters and MIDI switches, and the slot's own gate (note, note-off,
// pedal and controller triggers, velocities, probability).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ModularTestModules.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MRand.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "plugin/MAudioPluginModular.h"

namespace {

using namespace modular_test;
using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;
using Strings = std::vector<std::string>;
using Rand = MRandT<MRandBase, unsigned int>;

// Each test builds its own host with a single catalogue entry, so every slot holds the same
// recording gain module and differs only in the gate settings the test gives it.
struct MIDIHost : MAudioPluginModular {
  MIDIHost() : MAudioPluginModular(MPluginCreateParams{nullptr, "MIDIHost", ""}) {
    // A module that takes MIDI: the analysis switches the MIDI input of the others off.
    Descriptors.Add(new MPluginDescriptor("Gain", "", "", "Utility", CreateGain, 1, 1, 1));
    Prepare(*this);
  }
  ~MIDIHost() override {
    DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  // Always row 0, so modules in different lanes stand side by side and none feeds another. Notify
  // is 1, so the grid is analysed at once and the slot's MIDI settings have reached the module
  // before the first event.
  MModularSubPlugin& Put(int lane) { return *PutPlugin(MVector2DT<int>(lane, 0), *Descriptors[0], 1); }
  TestModule& ModuleOf(MModularSubPlugin& slot) { return static_cast<TestModule&>(*slot.m_Plugin); }
  // Takes a raw MIDI message. The low four bits of the status are the channel counted from 0, so
  // 0x93 is a note-on in channel 3.
  void Send(int status, int data1, int data2) {
    char bytes[3] = {static_cast<char>(status), static_cast<char>(data1), static_cast<char>(data2)};
    ProcessMIDIEvent(0, bytes);
  }
};

// Refuses every event.
struct Refuser : MMIDIFilter {
  // Returning false stops the event. Nothing is overridden for panic, which the forwarding test
  // expects to arrive even behind this filter.
  bool ProcessNote(MMIDINoteParams&) override { return false; }
  bool ProcessMIDIController(int, double, char, char, double) override { return false; }
  bool ProcessSustain(int, double, char, char, double) override { return false; }
  bool ProcessSostenuto(int, double, char, char, double) override { return false; }
  bool ProcessStop(int, double, char) override { return false; }
  bool ProcessAftertouch(MMIDINoteParams&) override { return false; }
  bool ProcessProgramChange(int, double, char, char) override { return false; }
  bool ProcessVolume(int, double, char, double) override { return false; }
  bool ProcessPanorama(int, double, char, double) override { return false; }
  bool ProcessPitchBend(int, double, char, double) override { return false; }
};

double g_Now = 1000.0;
CFAbsoluteTime TestClock() { return g_Now; }
// Restores the platform clock in its destructor, so an ASSERT that leaves the test early cannot
// leave later tests on the frozen time.
struct ClockOverride {
  ClockOverride() { PlatformSetAbsoluteTimeSource(TestClock); }
  ~ClockOverride() { PlatformSetAbsoluteTimeSource(nullptr); }
};

// The generator state whose next step is next.
uint64_t StateBefore(uint64_t next) {
  // One step computes next = state x a + 11, kept to 48 bits. Undoing it means subtracting 11 and
  // multiplying by the inverse of a.
  const uint64_t a = 25214903917ull;
  uint64_t inverse = a;  // Newton's iteration for the inverse modulo 2^64 (a is odd)
  // An odd number is its own inverse modulo 8, so the start has 3 correct bits and each round
  // doubles them: 6, 12, 24, 48, 96. Six rounds are more than 64 bits need.
  for (int i = 0; i < 6; ++i) inverse *= 2 - a * inverse;
  // For next below 11 the subtraction wraps round. That does no harm, since unsigned arithmetic
  // modulo 2^64 stays exact when cut to 48 bits.
  return ((next - 11) * inverse) & ((1ull << 48) - 1);
}

TEST(ModularMIDIForwarding, StopAndPanicReachOnlyTheModulesTheirGatesLetThrough) {
  MIDIHost host;
  MModularSubPlugin& maskless = host.Put(0);
  MModularSubPlugin& refused = host.Put(1);
  MModularSubPlugin& open = host.Put(2);
  MModularSubPlugin& switchedOff = host.Put(3);
  // The mask has one bit per channel counted from 0. Only channel 3, the one this test sends in,
  // is closed.
  host.ModuleOf(maskless).m_MIDIChannelMask &= ~(1u << 3);
  Refuser refuser;
  host.ModuleOf(refused).m_MIDIFilter = &refuser;
  host.ModuleOf(switchedOff).m_MIDIEnabled = false;

  host.Send(0x93, 60, 100);
  EXPECT_EQ(host.GetChannelNoteCount(3), 1);
  EXPECT_EQ(host.ModuleOf(open).m_MIDI, Strings{"on60"});
  for (MModularSubPlugin* slot : {&maskless, &refused, &switchedOff}) EXPECT_TRUE(host.ModuleOf(*slot).m_MIDI.empty());

  host.ModuleOf(open).m_MIDI.clear();
  host.ProcessStop(0, 0, 3);
  EXPECT_EQ(host.ModuleOf(open).m_MIDI, (Strings{"stop", "off60"}));
  for (MModularSubPlugin* slot : {&maskless, &refused, &switchedOff}) EXPECT_TRUE(host.ModuleOf(*slot).m_MIDI.empty());
  EXPECT_EQ(host.GetChannelNoteCount(3), 0) << "the host's own notes end all the same";

  host.ProcessPanic();
  for (MModularSubPlugin* slot : {&maskless, &refused, &open})
    EXPECT_EQ(host.ModuleOf(*slot).m_MIDI.back(), "panic") << "panic passes masks and filters";
  EXPECT_TRUE(host.ModuleOf(switchedOff).m_MIDI.empty()) << "a switched-off module hears nothing";
}

TEST(ModularMIDIGate, ControllerAndPedalTriggersPlayNote60AndLetTheEventThrough) {
  const struct {
    uint8_t on, off;
    Strings want;
  } cases[] = {
      {1, 0, {"cc66", "on60", "cc66", "cc66", "off60", "cc66"}},
      {0, 1, {"cc66", "off60", "cc66", "cc66", "on60", "cc66"}},
  };
  for (const auto& c : cases) {
    MIDIHost host;
    MModularSubPlugin& slot = host.Put(0);
    TestModule& module = host.ModuleOf(slot);
    module.m_SostenutoEnabled = false;  // 66 is also the sostenuto pedal
    EXPECT_EQ(slot.TCC, 66);
    slot.TCCOn = c.on;
    slot.TCCOff = c.off;
    // 0.2 is low, 0.7 crosses to on, 0.8 stays on and 0.3 crosses back. Only the two crossings
    // trigger a note, and it comes before the controller event that caused it.
    for (double value : {0.2, 0.7, 0.8, 0.3}) host.ProcessMIDIController(0, 0, 0, 66, value);
    EXPECT_EQ(module.m_MIDI, c.want);
    for (const MMIDINoteParams& note : module.m_Notes) EXPECT_DOUBLE_EQ(note.m_Velocity, 1.0);
  }
  MIDIHost host;
  MModularSubPlugin& slot = host.Put(0);
  TestModule& module = host.ModuleOf(slot);
  slot.TSustainOn = 1;
  // The pedal has the opposite order: the module hears the controller first and then the note,
  // which keeps the pedal's channel.
  host.ProcessMIDIController(0, 0, 2, 64, 1.0);
  EXPECT_EQ(module.m_MIDI, (Strings{"cc64", "on60"}));
  EXPECT_EQ(module.m_Notes.back().m_Channel, 2);
  host.ProcessMIDIController(0, 0, 2, 64, 0.0);
  EXPECT_EQ(module.m_MIDI.back(), "off60");
}

TEST(ModularMIDIGate, AReleasePlaysANoteOfItsOwnForOneSecond) {
  ClockOverride clock;
  const double own = 64 / 127.0;
  // By length, the expected velocity fits 1 - seconds / 10 with a floor of 0: 2.5 s gives 0.75,
  // and 12 s would give -0.2 and so gives 0.
  const struct {
    int by;
    uint8_t override;
    int releaseVelocity;
    double heldSeconds, want;
  } cases[] = {
      {MModularSubPlugin::kVelocityConstant, 0, 0, 1, 1.0},
      {MModularSubPlugin::kVelocityNoteOn, 0, 0, 1, 100 / 127.0},
      {MModularSubPlugin::kVelocityLength, 0, 0, 2.5, 0.75},
      {MModularSubPlugin::kVelocityLength, 0, 0, 12, 0.0},
      {MModularSubPlugin::kVelocityConstant, 0, 64, 1, own},  // the release's own velocity
      {MModularSubPlugin::kVelocityConstant, 1, 64, 1, 1.0},  // unless overridden
  };
  for (const auto& c : cases) {
    MIDIHost host;
    MModularSubPlugin& slot = host.Put(0);
    TestModule& module = host.ModuleOf(slot);
    slot.TNoteOn = 0;
    slot.TNoteOff = 1;
    slot.TVOBy = c.by;
    slot.TVOOverride = c.override;
    g_Now = 1000.0;
    host.Send(0x92, 64, 100);
    EXPECT_TRUE(module.m_MIDI.empty()) << "nothing while the key is held";
    // The host notes the key's velocity although the module hears nothing. The note-on case
    // expects this value back at the release.
    EXPECT_FLOAT_EQ(host.m_NoteVelocity[64], 100 / 127.0f);
    // The clock moves only here, so the held time is exactly the case's number.
    g_Now = 1000.0 + c.heldSeconds;
    module.m_MIDIEvents.clear();
    host.Send(0x82, 64, c.releaseVelocity);
    ASSERT_EQ(module.m_MIDI, Strings{"on64"}) << c.by;
    EXPECT_EQ(module.m_Notes[0].m_Channel, 2);
    EXPECT_NEAR(module.m_Notes[0].m_Velocity, c.want, 1e-6) << c.by << " " << c.heldSeconds;
    // The note still sounds after the key's release; its end is the event scheduled below.
    EXPECT_EQ(module.GetActiveCount(2, 64), 1);
    ASSERT_EQ(module.m_MIDIEvents.size(), 1u);
    const auto& off = module.m_MIDIEvents[0];
    EXPECT_EQ(off.m_Offset, 48000) << "one second at the module's rate";
    EXPECT_EQ(off.m_Bytes[0], 0x82);
    EXPECT_EQ(off.m_Bytes[1], 64);
    // The scheduled note-off carries the same velocity as a MIDI byte, so 0.75 becomes 95.25 and
    // is rounded to 95.
    EXPECT_EQ(off.m_Bytes[2], std::lround(c.want * 127));
    EXPECT_EQ(off.m_Bytes[3], 1);
  }
}

TEST(ModularMIDIGate, ProbabilityDrawsOnlyBelowOneAndPassesADrawOfZero) {
  MIDIHost host;
  MModularSubPlugin& slot = host.Put(0);
  TestModule& module = host.ModuleOf(slot);
  Rand& global = Rand::Global;
  // The generator is shared by the whole process, so its state is put back at the end.
  const uint64_t saved = global.m_State.load();

  global.Seed(12345);
  host.Send(0x90, 60, 100);
  host.Send(0x80, 60, 0);
  EXPECT_EQ(global.m_State.load(), 12345u) << "probability 1 draws nothing";
  EXPECT_EQ(module.m_MIDI, (Strings{"on60", "off60"}));

  // Probability 0: only a draw of 0 passes; the all-ones draw counts as 0.
  slot.TProbability = 0.0;
  const struct {
    // The state after the draw. The draw is its upper 32 bits, hence the shifts by 16.
    uint64_t next;
    bool passes;
  } draws[] = {{0, true}, {0xFFFFFFFFull << 16, true}, {1ull << 16, false}, {0x80000000ull << 16, false}};
  for (const auto& d : draws) {
    module.m_MIDI.clear();
    const uint64_t state = StateBefore(d.next);
    ASSERT_EQ(Rand::Step(state), d.next);
    global.Seed(state);
    // A note-off with no key held is still one note event, so it costs one draw and is blocked or
    // passed like a note-on.
    host.Send(0x80, 61, 0);
    EXPECT_EQ(global.m_State.load(), d.next) << "one draw per note event";
    EXPECT_EQ(module.m_MIDI.size(), d.passes ? 1u : 0u) << std::hex << d.next;
  }
  // Half: the draw decides against u = r x (2^32 + 1) / 2^64.
  slot.TProbability = 0.5;
  // The two draws lie closely around the limit: 0x7FFFFFFF gives u just under 0.5 and 0x80000001
  // just over it.
  for (auto [r, passes] : {std::pair{0x7FFFFFFFull, true}, std::pair{0x80000001ull, false}}) {
    module.m_MIDI.clear();
    global.Seed(StateBefore(r << 16));
    host.Send(0x90, 62, 90);
    EXPECT_EQ(module.m_MIDI.size(), passes ? 1u : 0u) << std::hex << r;
  }

  // A note outside the tables passes untouched: no draw, no trigger, no table entry.
  slot.TProbability = 0.0;
  // With probability 0 and the release trigger on, an ordinary note-off would nearly always be
  // blocked, or else play a note. The range check therefore has to come before both.
  slot.TNoteOff = 1;
  global.Seed(777);
  MMIDINoteParams strange;
  strange.m_Note = -3;
  strange.m_Kind = MMIDINoteParams::kNoteOff;
  EXPECT_TRUE(slot.ProcessNote(strange));
  EXPECT_EQ(global.m_State.load(), 777u);
  global.m_State.store(saved);
}

}  // namespace
