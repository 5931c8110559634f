// Switching processing off and on again, as hosts do at every transport start and around a
// latency change, through the built libraries as a host loads them. The blocks run on a
// thread of their own, as a host's processing thread does; the switches a format puts on
// the host's main thread (VST3 setActive, VST2 effMainsChanged) run on the test's thread
// while the blocks wait.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostPlugin.h"

#include "support/AudioThread.h"
#include "support/CountingAllocator.h"
#include "support/ResidentPages.h"

namespace {

using namespace GlarvexHost;

constexpr int kBlock = 64;

long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// How a run switches the plug-in between its two stretches of blocks.
enum class Switch {
  kNone,
  // Processing off and on on the processing thread (VST3 setProcessing, VST2
  // effStopProcess and effStartProcess).
  kProcessing,
  // The format's restart for a latency change: processing off on the processing thread, the
  // plug-in off and on on the main thread, processing on on the processing thread.
  kRestart,
  // The first stretch rendered offline, the second in real time: the change meets the
  // plug-in in its next block (VST2 asks for the process level there).
  kOfflineToRealTime,
  // The plug-in off and on on the main thread alone (VST2 effMainsChanged, VST3 setActive),
  // as hosts suspend and resume.
  kActive,
  // The state saved (the host's chunk) and loaded into a fresh instance of the same
  // library, which plays the second stretch, as a project reopened.
  kReload,
  // A host that restarts on its processing thread: VST2 effStopProcess, effMainsChanged(0),
  // effMainsChanged(1) and effStartProcess there, between two blocks.
  kSuspendOnProcessingThread,
  // As that, with a new sample rate (Plan::rate) set on the main thread while switched off.
  kRateChangeWhileSuspended,
  // The stand-in product's latency changes in a block (its slot delay, Plan::delay); the host
  // answers the restart the message thread's report of it asks for inside that call
  // (ProcessSettings::m_RestartInPlace).
  kLatencyAnsweredInPlace,
};

struct Rendered {
  std::vector<float> output;  // the second stretch, channel after channel of each block
  std::vector<long> faults;   // each block's minor faults on the processing thread, both stretches
  std::vector<double> seconds;  // each block's time on the clock, both stretches (printed only)
  long waits = 0;             // the guard's counts over the switch and the second stretch
  long allocations = 0;
};

// Signals for the two stretches: stereo noise, or silence.
enum class Signal { kNoise, kSilence };

struct Plan {
  const char* library;
  const char* format;
  Switch change = Switch::kNone;
  int before = 0;  // blocks of noise before the switch
  int after = 0;   // blocks of the second signal after it
  Signal second = Signal::kNoise;
  // A note-on at this offset of the first block after the switch (-1: none).
  int noteAt = -1;
  bool guarded = false;
  // Published parameters set by name on the main thread before the first block.
  std::vector<std::pair<std::string, float>> values = {};
  // Values the host sends at the start of a block (counted over both stretches), as its
  // automation does.
  struct Send {
    int block;
    int index;
    float value;
  };
  std::vector<Send> sends = {};
  // Blocks of noise the second stretch starts with, whatever its signal.
  int burst = 0;
  // The rate of the start, and for kRateChangeWhileSuspended the one from the switch on.
  double startRate = 48000;
  double rate = 0;
  // kLatencyAnsweredInPlace: the slot delay's new value.
  float delay = 0;
  // A note-on at the first block, held over the switch (-1: none).
  int heldNoteAt = -1;
};

Rendered Render(const Plan& plan) {
  auto library = std::make_shared<PluginLibrary>(plan.library);
  auto plugin = OpenPlugin(plan.format, library);
  const PluginInfo info = plugin->GetInfo();
  ProcessSettings settings;
  settings.m_SampleRate = plan.startRate;
  settings.m_BlockSize = kBlock;
  settings.m_Offline = plan.change == Switch::kOfflineToRealTime;
  settings.m_RestartInPlace = plan.change == Switch::kLatencyAnsweredInPlace;
  plugin->Start(settings);
  for (const auto& value : plan.values) {
    const auto& parameters = info.m_Parameters;
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [&](const ParameterInfo& p) { return p.m_Name == value.first; });
    EXPECT_NE(found, parameters.end()) << value.first;
    if (found != parameters.end()) plugin->SetParameter(static_cast<int>(found - parameters.begin()), value.second);
  }

  const size_t ins = static_cast<size_t>(std::max(1, info.m_Inputs)), outs = static_cast<size_t>(std::max(1, info.m_Outputs));
  std::vector<std::vector<float>> inBuffers(ins, std::vector<float>(kBlock)), outBuffers(outs, std::vector<float>(kBlock));
  std::vector<float*> inPointers, outPointers;
  for (auto& channel : inBuffers) inPointers.push_back(channel.data());
  for (auto& channel : outBuffers) outPointers.push_back(channel.data());
  // Made here, before the processing thread starts: the host's own memory.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  const int blocks = plan.before + plan.after;
  std::vector<float> noise(static_cast<size_t>(blocks) * kBlock * 2);
  for (float& x : noise) x = uniform(random);
  Rendered run;
  run.output.reserve(static_cast<size_t>(plan.after) * kBlock * outs);
  run.faults.resize(static_cast<size_t>(blocks));
  run.seconds.resize(static_cast<size_t>(blocks));

  // The host's processing thread.
  AudioThread processing;
  auto play = [&](int first, int count, Signal signal) {
    for (int block = first; block < first + count; ++block) {
      for (size_t c = 0; c < ins; ++c)
        for (int s = 0; s < kBlock; ++s)
          inBuffers[c][static_cast<size_t>(s)] =
              signal == Signal::kNoise || block < plan.before + plan.burst
                  ? noise[(static_cast<size_t>(block) * kBlock + s) * 2 + c % 2]
                  : 0.0f;
      if (block == plan.before && plan.noteAt >= 0) plugin->SendMIDI(plan.noteAt, 0x90, 60, 127);
      for (const Plan::Send& send : plan.sends)
        if (send.block == block) plugin->SetParameterAt(send.index, send.value, 0);
      if (block == 0 && plan.heldNoteAt >= 0) plugin->SendMIDI(plan.heldNoteAt, 0x90, 60, 127);
      const long faults = ThreadMinorFaults();
      const auto start = std::chrono::steady_clock::now();
      plugin->Process(inPointers.data(), outPointers.data(), kBlock, static_cast<int64_t>(block) * kBlock);
      run.seconds[static_cast<size_t>(block)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      run.faults[static_cast<size_t>(block)] = ThreadMinorFaults() - faults;
      if (block >= plan.before)
        for (auto& channel : outBuffers) run.output.insert(run.output.end(), channel.begin(), channel.end());
    }
  };
  processing.Run([&] { play(0, plan.before, Signal::kNoise); });
  if (plan.guarded) AudioThreadGuard::Reset();
  // From the switch on, everything the processing thread calls is counted (the guarded
  // library marks only its own process entries).
  auto onProcessingThread = [&](const std::function<void()>& calls) {
    processing.Run([&] {
      if (!plan.guarded) return calls();
      AudioThreadScope audio;
      calls();
    });
  };
  switch (plan.change) {
    case Switch::kNone: break;
    case Switch::kProcessing:
      onProcessingThread([&] {
        plugin->SetProcessing(false);
        plugin->SetProcessing(true);
      });
      break;
    case Switch::kRestart:
      onProcessingThread([&] { plugin->SetProcessing(false); });
      plugin->SetActive(false);
      plugin->SetActive(true);
      onProcessingThread([&] { plugin->SetProcessing(true); });
      break;
    case Switch::kOfflineToRealTime: plugin->SetOfflineRendering(false); break;
    case Switch::kActive:
      plugin->SetActive(false);
      plugin->SetActive(true);
      break;
    case Switch::kReload: {
      const std::vector<uint8_t> state = plugin->SaveState();
      plugin->Stop();
      plugin = OpenPlugin(plan.format, library);
      plugin->Start(settings);
      plugin->LoadState(state);
      break;
    }
    case Switch::kSuspendOnProcessingThread:
      onProcessingThread([&] {
        plugin->SetProcessing(false);
        plugin->SetActive(false);
        plugin->SetActive(true);
        plugin->SetProcessing(true);
      });
      break;
    case Switch::kRateChangeWhileSuspended:
      onProcessingThread([&] {
        plugin->SetProcessing(false);
        plugin->SetActive(false);
      });
      plugin->SetSampleRate(plan.rate);
      onProcessingThread([&] {
        plugin->SetActive(true);
        plugin->SetProcessing(true);
      });
      break;
    case Switch::kLatencyAnsweredInPlace: {
      const size_t seen = plugin->GetNotices().size();
      plugin->SetParameter(1, plan.delay);
      // The block that takes the new delay (heard by nobody); the message thread's report
      // of it shows once the host has answered inside it.
      onProcessingThread([&] {
        plugin->Process(inPointers.data(), outPointers.data(), kBlock, static_cast<int64_t>(plan.before) * kBlock);
      });
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (plugin->GetNotices().size() == seen && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_GT(plugin->GetNotices().size(), seen) << "the host never heard of the new latency";
      break;
    }
  }
  onProcessingThread([&] { play(plan.before, plan.after, plan.second); });
  if (plan.guarded) {
    run.waits = AudioThreadGuard::Waits();
    run.allocations = AudioThreadGuard::Allocations();
  }
  plugin->Stop();
  return run;
}

double Energy(const std::vector<float>& samples) {
  double sum = 0;
  for (float x : samples) sum += static_cast<double>(x) * x;
  return sum;
}

std::string NameOf(Switch change) {
  switch (change) {
    case Switch::kNone: return "no switch";
    case Switch::kProcessing: return "processing off and on";
    case Switch::kRestart: return "the restart of a latency change";
    case Switch::kOfflineToRealTime: return "offline to real time";
    case Switch::kActive: return "off and on";
    case Switch::kReload: return "a reload";
    case Switch::kSuspendOnProcessingThread: return "a suspend and resume on the processing thread";
    case Switch::kRateChangeWhileSuspended: return "a rate change between them";
    case Switch::kLatencyAnsweredInPlace: return "a latency restart answered in place";
  }
  return "";
}

// A host's processing thread switches processing off and on between blocks, as hosts do at
// every transport start, or suspends and resumes a VST2 plug-in there: the blocks after it
// play the input at once (the blocks used to stay silent until the message thread's timer
// had set the plug-in up).
TEST(ProcessingSwitch, AfterASwitchOnTheProcessingThreadEveryBlockPlays) {
  const std::pair<const char*, Switch> switches[] = {
      {"vst3", Switch::kProcessing}, {"vst2", Switch::kProcessing}, {"vst2", Switch::kSuspendOnProcessingThread}};
  for (const auto& [format, change] : switches) {
    SCOPED_TRACE(std::string(format) + ", " + NameOf(change));
    const Rendered run = Render({GLARVEX_LIBRARY, format, change, 50, 20});
    for (int block = 0; block < 20; ++block) {
      const auto first = run.output.begin() + block * kBlock * 2;
      EXPECT_TRUE(std::any_of(first, first + kBlock * 2, [](float x) { return x != 0.0f; })) << "block " << block;
    }
  }
}

// A note that arrives with the first block after the switch sounds from its sample on in
// that very block (the stand-in product adds the velocity of a held note to its output).
TEST(ProcessingSwitch, ANoteOfTheFirstBlockAfterASwitchOnReachesTheMIDIProcessingInIt) {
  constexpr int kAt = 10;
  for (const char* format : {"vst3", "vst2"}) {
    SCOPED_TRACE(format);
    Plan plan{GLARVEX_TEST_PRODUCT, format, Switch::kProcessing, 50, 2};
    const Rendered plain = Render(plan);
    plan.noteAt = kAt;
    const Rendered noted = Render(plan);
    // The first block's first channel, then its second.
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kBlock; ++i) {
        const size_t k = static_cast<size_t>(c * kBlock + i);
        EXPECT_FLOAT_EQ(noted.output[k] - plain.output[k], i < kAt ? 0.0f : 1.0f) << "channel " << c << ", sample " << i;
      }
  }
}

// After the switches a host makes around a latency change (and a VST2 host's change from
// offline to real-time rendering), silence sounds as it does from a fresh instance: nothing
// of the noise before is heard. The product's own floor is what a fresh instance gives.
// The sequences that restart a plug-in: the switch on the processing thread and the latency
// change's restart through VST3, the restart and the change of rendering mode through VST2.
const struct Sequence {
  const char* format;
  Switch change;
} kRestarts[] = {{"vst3", Switch::kProcessing},
                 {"vst3", Switch::kRestart},
                 {"vst2", Switch::kRestart},
                 {"vst2", Switch::kOfflineToRealTime},
                 {"vst2", Switch::kSuspendOnProcessingThread}};

TEST(ProcessingSwitch, AfterARestartSilenceSoundsAsFromAFreshInstance) {
  for (const Sequence& c : kRestarts) {
    SCOPED_TRACE(std::string(c.format) + ", " + NameOf(c.change));
    Plan fresh{GLARVEX_LIBRARY, c.format};
    fresh.after = 400;
    fresh.second = Signal::kSilence;
    const Rendered clean = Render(fresh);
    const Rendered restarted = Render({GLARVEX_LIBRARY, c.format, c.change, 400, 400, Signal::kSilence});
    ASSERT_EQ(restarted.output.size(), clean.output.size());
    std::vector<float> difference(clean.output.size());
    for (size_t i = 0; i < difference.size(); ++i) difference[i] = restarted.output[i] - clean.output[i];
    std::printf("%s, %s: energy %g against a fresh instance's %g, difference %g\n", c.format, NameOf(c.change).c_str(),
                Energy(restarted.output), Energy(clean.output), Energy(difference));
    EXPECT_LE(Energy(difference), Energy(clean.output));
  }
}

// A value the host sends just before it switches processing off and on (or the plug-in off
// and on) gives the tail it gives when sent long before: with "Delay Time" 0.15 and "Feed"
// 0.95 of chain A, sent k blocks before each switch, a burst of noise after the switch
// echoes on into the silence after it. The same values sent again after the switch change
// nothing. Once a glide the switch cut short left the delay where it had got to, and a
// value still ramping in at the switch was lost: tails of 0.02 to 0.44 against 1.84.
TEST(ProcessingSwitch, AValueSentJustBeforeASwitchGivesTheTailItGivesSentLongBefore) {
  constexpr int kBefore = 500, kBurst = 20, kSilent = 300;
  int time = -1, feed = -1;
  {
    auto library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
    const PluginInfo info = OpenPlugin("vst3", library)->GetInfo();
    for (int i = 0; i < static_cast<int>(info.m_Parameters.size()); ++i) {
      if (info.m_Parameters[i].m_Name == "Delay Time (A)") time = i;
      if (info.m_Parameters[i].m_Name == "Feed (A)") feed = i;
    }
  }
  ASSERT_GE(time, 0);
  ASSERT_GE(feed, 0);
  const auto sentAt = [&](int block, std::vector<Plan::Send> sends = {}) {
    sends.push_back({block, time, 0.15f});
    sends.push_back({block, feed, 0.95f});
    return sends;
  };
  for (Switch change : {Switch::kProcessing, Switch::kRestart}) {
    SCOPED_TRACE(NameOf(change));
    Plan plan{GLARVEX_LIBRARY, "vst3", change, kBefore, kBurst + kSilent, Signal::kSilence};
    plan.burst = kBurst;
    const auto tailOf = [&](const Rendered& run) {
      return Energy(std::vector<float>(run.output.begin() + kBurst * kBlock * 2, run.output.end()));
    };
    plan.sends = sentAt(0);
    const double reference = tailOf(Render(plan));
    std::printf("%s: sent long before, tail %.4f\n", NameOf(change).c_str(), reference);
    for (int k : {1, 2, 5, 12, 20, 50, 100, 200}) {
      for (bool again : {false, true}) {
        plan.sends = sentAt(kBefore - k);
        if (again) plan.sends = sentAt(kBefore, plan.sends);
        const double tail = tailOf(Render(plan));
        std::printf("  k = %3d%s: tail %.4f\n", k, again ? ", sent again after" : "", tail);
        EXPECT_NEAR(tail, reference, 0.01 * reference) << "sent " << k << " blocks before" << (again ? ", again after" : "");
      }
    }
  }
}

// Page faults say what the code touched only without a sanitizer, whose shadow memory faults
// on its own.
constexpr bool kFaultsCountable = kHeapPagesCountable;

// Minor faults the processing thread may take in one block after the first: the host's own
// buffers and the odd page the C library's or the kernel's bookkeeping touches (as in
// PageFaultTest.cpp).
constexpr long kMostFaultsABlock = 8;

long WorstAfterFirst(const std::vector<long>& faults) {
  return faults.size() > 1 ? *std::max_element(faults.begin() + 1, faults.end()) : 0;
}

// Over each sequence the processing thread never waits for a lock and never allocates (the
// guarded copy of the library counts, from the switch on), and no block after the first
// takes more page faults than the same run without the switches does.
TEST(ProcessingSwitch, TheSwitchesNeitherWaitNorAllocateNorTouchFreshPagesOnTheProcessingThread) {
  for (const Sequence& c : kRestarts) {
    SCOPED_TRACE(std::string(c.format) + ", " + NameOf(c.change));
    Plan guarded{GLARVEX_GUARDED_LIBRARY, c.format, c.change, 200, 200};
    guarded.guarded = true;
    const Rendered counted = Render(guarded);
    EXPECT_EQ(counted.waits, 0) << "blocking lock acquisitions on the processing thread";
    EXPECT_EQ(counted.allocations, 0) << "allocations on the processing thread";
    if (!kFaultsCountable) continue;
    const Rendered switched = Render({GLARVEX_LIBRARY, c.format, c.change, 200, 200});
    const Rendered plain = Render({GLARVEX_LIBRARY, c.format, Switch::kNone, 200, 200});
    std::printf("%s, %s: worst block after the first %ld faults (the block after the switch %ld), without the switch "
                "%ld (that block %ld)\n",
                c.format, NameOf(c.change).c_str(), WorstAfterFirst(switched.faults), switched.faults[200],
                WorstAfterFirst(plain.faults), plain.faults[200]);
    EXPECT_LE(WorstAfterFirst(switched.faults), WorstAfterFirst(plain.faults) + kMostFaultsABlock);
  }
}

// With "Error" of both chains at 0.55 the glitch freezes what it recorded: a restart or a
// reload empties the recording, and the freeze takes its hold again from what comes in, so
// the glitch keeps sounding at the level of an instance never restarted (a freeze of the
// emptied recording held exact silence for good). Which grains a freeze holds is left to
// chance (the glitch seeds its choices from the clock), so the levels are means over a few
// instances.
TEST(ProcessingSwitch, AFreezeKeepsSoundingThroughEveryRestart) {
  const struct {
    const char* format;
    Switch change;
  } kCases[] = {{"vst2", Switch::kActive},  {"vst2", Switch::kReload},     {"vst3", Switch::kActive},
                {"vst3", Switch::kProcessing}, {"vst3", Switch::kRestart}, {"vst3", Switch::kReload}};
  constexpr int kBefore = 800, kAfter = 2000, kMeasured = 750;  // the last 1 s of the second stretch
  constexpr int kInstances = 6;
  auto level = [&](const char* format, Switch change) {
    double sum = 0;
    for (int k = 0; k < kInstances; ++k) {
      Plan plan{GLARVEX_LIBRARY, format, change, kBefore, kAfter};
      plan.values = {{"Error (A)", 0.55f}, {"Error (B)", 0.55f}};
      const Rendered run = Render(plan);
      const size_t from = run.output.size() - static_cast<size_t>(kMeasured) * kBlock * 2;
      const double energy = Energy(std::vector<float>(run.output.begin() + from, run.output.end()));
      sum += 10 * std::log10(energy / (static_cast<double>(kMeasured) * kBlock * 2) + 1e-30);
    }
    return sum / kInstances;
  };
  for (const char* format : {"vst2", "vst3"}) {
    const double untouched = level(format, Switch::kNone);
    for (const auto& c : kCases) {
      if (std::string(c.format) != format) continue;
      SCOPED_TRACE(std::string(c.format) + ", " + NameOf(c.change));
      const double restarted = level(c.format, c.change);
      std::printf("%s, %s: %.1f dB against %.1f dB never restarted\n", c.format, NameOf(c.change).c_str(), restarted,
                  untouched);
      EXPECT_NEAR(restarted, untouched, 3.0);
    }
  }
}

// The first processing reset after an activation, with the glitch playing ("Error" moves its
// pitches, so its players' silent grains are pitched) and with it bypassed ("Error" 0, as also
// when the host's first values reach it only after the reset), so that it recorded nothing: the
// block that resets touches no fresh page (the reset used to start every player of both
// glitches on a pitched silent grain in rows their blocks never wrote, and to clear the first
// sample of a grain the recording never reached), allocates nothing and waits for no lock.
TEST(ProcessingSwitch, TheFirstResetAfterAnActivationTouchesNoFreshPage) {
  constexpr int kBefore = 20;
  for (const float error : {0.0f, 0.55f, 1.0f}) {
    SCOPED_TRACE("Error " + std::to_string(error));
    Plan guarded{GLARVEX_GUARDED_LIBRARY, "vst3", Switch::kProcessing, kBefore, 1};
    guarded.values = {{"Error (A)", error}, {"Error (B)", error}};
    guarded.guarded = true;
    const Rendered counted = Render(guarded);
    EXPECT_EQ(counted.waits, 0);
    EXPECT_EQ(counted.allocations, 0);
    if (!kFaultsCountable) continue;
    Plan plan = guarded;
    plan.library = GLARVEX_LIBRARY;
    plan.guarded = false;
    plan.after = 20;
    const Rendered run = Render(plan);
    std::vector<double> others(run.seconds.begin() + 1, run.seconds.end());
    others.erase(others.begin() + (kBefore - 1));
    std::sort(others.begin(), others.end());
    std::printf("Error %.2f: the reset block %ld faults in %.3f ms, the median block %.3f ms\n", error,
                run.faults[kBefore], run.seconds[kBefore] * 1e3, others[others.size() / 2] * 1e3);
    EXPECT_EQ(run.faults[kBefore], 0);
  }
}

// A suspend and resume on the processing thread with a new rate set on the main thread in
// between: the plug-in plays as a fresh instance at that rate does, and the processing
// thread neither waits nor allocates.
TEST(ProcessingSwitch, ARateSetBetweenASuspendAndAResumeOnTheProcessingThreadIsSetUp) {
  Plan plan{GLARVEX_LIBRARY, "vst2", Switch::kRateChangeWhileSuspended, 200, 400, Signal::kSilence};
  plan.rate = 96000;
  const Rendered changed = Render(plan);
  Plan fresh{GLARVEX_LIBRARY, "vst2", Switch::kNone, 0, 400, Signal::kSilence};
  fresh.startRate = 96000;
  const Rendered clean = Render(fresh);
  Plan other = fresh;
  other.startRate = 48000;
  const Rendered atTheOldRate = Render(other);
  ASSERT_EQ(changed.output.size(), clean.output.size());
  std::vector<float> difference(clean.output.size()), rates(clean.output.size());
  for (size_t i = 0; i < difference.size(); ++i) {
    difference[i] = changed.output[i] - clean.output[i];
    rates[i] = atTheOldRate.output[i] - clean.output[i];
  }
  std::printf("a rate change on resume: difference %g to a fresh instance at the new rate (the rates differ by %g)\n",
              Energy(difference), Energy(rates));
  // The product's floor differs between the rates.
  ASSERT_GT(Energy(rates), 0.1 * Energy(clean.output)) << "the product sounds the same at both rates";
  EXPECT_LE(Energy(difference), 0.01 * Energy(rates));
  plan.library = GLARVEX_GUARDED_LIBRARY;
  plan.guarded = true;
  const Rendered counted = Render(plan);
  EXPECT_EQ(counted.waits, 0) << "blocking lock acquisitions on the processing thread";
  EXPECT_EQ(counted.allocations, 0) << "allocations on the processing thread";
}

// A latency change while a note is held, and a host that answers the restart inside the
// plug-in's report of it (processing and the plug-in off and on again, all in that call, on
// the thread that reports): the plug-in is then as a set-up leaves it, the note forgotten,
// and plays as the same run without the note does (the stand-in product adds a held note's
// velocity to every output sample).
TEST(ProcessingSwitch, ALatencyRestartAnsweredInsideTheReportSetsThePlugInUp) {
  Plan plan{GLARVEX_TEST_PRODUCT, "vst3", Switch::kLatencyAnsweredInPlace, 50, 50};
  plan.delay = 0.25f;
  const Rendered plain = Render(plan);
  plan.heldNoteAt = 0;
  const Rendered held = Render(plan);
  ASSERT_EQ(held.output.size(), plain.output.size());
  std::vector<float> difference(plain.output.size());
  for (size_t i = 0; i < difference.size(); ++i) difference[i] = held.output[i] - plain.output[i];
  std::printf("a latency restart answered in place: the note held over it leaves an energy of %g\n", Energy(difference));
  EXPECT_EQ(Energy(difference), 0.0);
}

}  // namespace
