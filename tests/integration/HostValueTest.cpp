// A host's parameter changes as it sees them through the built library: for every published
// parameter, in both formats, it reads back what it set, at once and after a block, from
// its main thread and from its audio thread; a change set between two blocks is heard
// from the next block on; and a state moved to a new instance reads back there. In-process, with the library's message thread kept from running
// by holding the main lock, both still hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Render.h"
#include "support/AudioThread.h"
#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "plugin/MMainThread.h"

namespace {

using namespace GlarvexHost;

constexpr int kBlock = 64;

// Blocks of the test signal through one instance, kBlock samples each.
class Blocks {
 public:
  Blocks(PluginInstance& plugin, const PluginInfo& info)
      : m_Plugin(plugin), m_Input(GenerateTestSignal(48000, 2.0, 2)),
        m_In(info.m_Inputs, std::vector<float>(kBlock)), m_Out(info.m_Outputs, std::vector<float>(kBlock)) {
    for (auto& c : m_In) m_InPointers.push_back(c.data());
    for (auto& c : m_Out) m_OutPointers.push_back(c.data());
  }
  void Process() {
    const int64_t at = m_Position % (m_Input.GetFrames() - kBlock);
    for (size_t c = 0; c < m_In.size(); ++c)
      std::copy_n(m_Input.m_Channels[c % 2].begin() + at, kBlock, m_In[c].begin());
    m_Plugin.Process(m_InPointers.data(), m_OutPointers.data(), kBlock, m_Position);
    m_Position += kBlock;
  }

 private:
  PluginInstance& m_Plugin;
  AudioData m_Input;
  std::vector<std::vector<float>> m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  int64_t m_Position = 0;
};

// How far an answer may lie from the value set: a stepped parameter answers its nearest step.
float Tolerance(int steps) { return steps > 0 ? 0.5f / static_cast<float>(steps) + 1e-6f : 1e-6f; }

// The published parameters' step counts, as the VST3 face tells them (the same parameters
// as the VST2 face's, without the bypass).
std::vector<int> StepCounts(std::shared_ptr<PluginLibrary> library, size_t published) {
  auto plugin = OpenPlugin("vst3", library);
  std::vector<int> steps;
  for (const ParameterInfo& p : plugin->GetInfo().m_Parameters) steps.push_back(p.m_Steps);
  steps.resize(published);
  return steps;
}

TEST(HostValues, EveryParameterReadsBackWhatTheHostSetFromEitherThread) {
  auto library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
  size_t published = 0;
  {
    auto probe = OpenPlugin("vst2", library);
    published = probe->GetInfo().m_Parameters.size();
  }
  ASSERT_GT(published, 20u);
  const std::vector<int> steps = StepCounts(library, published);
  for (const char* format : {"vst2", "vst3"}) {
    SCOPED_TRACE(format);
    const bool queueOnly = std::string(format) == "vst3";
    auto plugin = OpenPlugin(format, library);
    const PluginInfo info = plugin->GetInfo();
    AudioThread audio;
    Blocks blocks(*plugin, info);
    ProcessSettings settings;
    settings.m_BlockSize = kBlock;
    plugin->Start(settings);
    for (int i = 0; i < 4; ++i) audio.Run([&] { blocks.Process(); });
    auto expectOnBothThreads = [&](int index, float value, const char* when) {
      const float tolerance = Tolerance(steps[index]);
      EXPECT_NEAR(plugin->GetParameter(index), value, tolerance)
          << info.m_Parameters[index].m_Name << ", main thread, " << when;
      float onAudio = -1;
      audio.Run([&] { onAudio = plugin->GetParameter(index); });
      EXPECT_NEAR(onAudio, value, tolerance) << info.m_Parameters[index].m_Name << ", audio thread, " << when;
    };
    for (int index = 0; index < static_cast<int>(published); ++index) {
      // Far from the current value and from each other, near the ends, so the nearest step
      // of a two-state parameter tells the values apart.
      const float first = plugin->GetParameter(index) > 0.5f ? 0.1f : 0.9f;
      const float second = 1.0f - first;
      plugin->SetParameter(index, first);
      expectOnBothThreads(index, first, "at once");
      audio.Run([&] { blocks.Process(); });
      expectOnBothThreads(index, first, "after a block");

      float atOnce = -1;
      audio.Run([&] {
        plugin->AutomateParameter(index, second);
        atOnce = plugin->GetParameter(index);
      });
      // A VST3 host's queue reaches the plug-in only with the block.
      if (!queueOnly) {
        EXPECT_NEAR(atOnce, second, Tolerance(steps[index])) << info.m_Parameters[index].m_Name;
      }
      audio.Run([&] { blocks.Process(); });
      expectOnBothThreads(index, second, "after the audio thread's change and a block");
    }
    plugin->Stop();
  }
}

// The first frame where two renders differ in any channel; -1 when identical.
int64_t FirstDifference(const AudioData& a, const AudioData& b) {
  for (int64_t i = 0; i < a.GetFrames(); ++i)
    for (size_t c = 0; c < a.m_Channels.size(); ++c)
      if (a.m_Channels[c][i] != b.m_Channels[c][i]) return i;
  return -1;
}

// "Gain (A)" and "Out (Master)" move the output level; "Heat (Master)" colours it. Each
// render with the change set between two blocks departs from the one without it inside the
// block right after the change.
TEST(HostValues, AChangeBetweenTwoBlocksIsHeardFromTheNextBlock) {
  auto library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
  const AudioData input = GenerateTestSignal(48000, 0.3, 2);
  constexpr int64_t kAt = 100 * kBlock;
  for (const char* format : {"vst2", "vst3"}) {
    for (int index : {21, 45, 50}) {
      SCOPED_TRACE(std::string(format) + " parameter " + std::to_string(index));
      auto changed = OpenPlugin(format, library);
      auto plain = OpenPlugin(format, library);
      RenderOptions options;
      options.m_Settings.m_BlockSize = kBlock;
      const AudioData without = Render(*plain, input, options);
      const float value = changed->GetParameter(index) > 0.5f ? 0.1f : 0.9f;
      options.m_Automation.push_back({kAt, index, value});
      const AudioData with = Render(*changed, input, options);
      const int64_t first = FirstDifference(with, without);
      EXPECT_GE(first, kAt);
      EXPECT_LT(first, kAt + kBlock);
      // Once the library's message thread has handed everything over, the answer stays.
      EXPECT_NEAR(changed->GetParameter(index), value, 1e-6);
    }
  }
}

// A state moved from one instance to a new one, as a host reopens a project: A takes
// changes through the host's automation (VST3: the processor's queue only) and runs ten
// blocks; B loads A's state (VST3: the component, then the controller) and answers A's
// values for every published parameter at once, and after its first block.
// A state moved from one instance to a new one, as a host reopens a project: A takes the
// host's changes (VST3: through the processor's queue only) and runs ten blocks; B loads
// A's state (VST3: the component, then the controller) and answers A's values for every
// published parameter at once, and again after its first block. In even rounds B loads
// before it is switched on, in odd ones while it runs. Once failed two ways: A's values
// that waited for the message thread (handed over, or kept while it exchanged the modules
// a change switched) were lost or missing from A's state; and B answered 0 while the
// message thread held its parameter lock after the load.
TEST(HostValues, AStateMovedToANewInstanceReadsBackAtOnceAndAfterABlock) {
  auto library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
  constexpr int kRounds = 50;
  size_t count = 0;
  {
    auto probe = OpenPlugin("vst2", library);
    count = probe->GetInfo().m_Parameters.size();
  }
  const std::vector<int> steps = StepCounts(library, count);
  const int published = static_cast<int>(steps.size());
  ProcessSettings settings;
  settings.m_BlockSize = kBlock;
  for (const char* format : {"vst2", "vst3"}) {
    SCOPED_TRACE(format);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      auto a = OpenPlugin(format, library);
      const PluginInfo info = a->GetInfo();
      a->Start(settings);
      Blocks blocksA(*a, info);
      // Every parameter away from where it starts (a stepped one to its far end), the first
      // to 0.8; each round a little elsewhere. The "Random" ones are commands: set, they
      // draw new values for the others.
      const float shift = 0.003f * static_cast<float>(round % 10);
      for (int index = 0; index < published; ++index) {
        if (info.m_Parameters[index].m_Name.find("Random") != std::string::npos) continue;
        const bool high = info.m_Parameters[index].m_Value > 0.5f;
        float value = high ? 0.05f + shift : 0.95f - shift;
        if (steps[index] > 0) value = high ? 0.0f : 1.0f;
        a->AutomateParameter(index, index == 0 ? 0.8f : value);
      }
      for (int block = 0; block < 10; ++block) blocksA.Process();
      std::vector<float> expected(static_cast<size_t>(published));
      for (int index = 0; index < published; ++index) expected[index] = a->GetParameter(index);
      ASSERT_NEAR(expected[0], 0.8f, 1e-6f);
      const std::vector<uint8_t> state = a->SaveState();

      auto b = OpenPlugin(format, library);
      const bool loadWhileRunning = round % 2 == 1;
      if (loadWhileRunning) b->Start(settings);
      b->LoadState(state);
      int wrong = 0;
      auto expectValues = [&](const char* when) {
        for (int index = 0; index < published && wrong < 8; ++index) {
          const float answer = b->GetParameter(index);
          if (std::fabs(answer - expected[index]) <= 1e-6f) continue;
          ++wrong;
          ADD_FAILURE() << info.m_Parameters[index].m_Name << " " << when << ": " << answer << " where A reads "
                        << expected[index];
        }
      };
      expectValues("at once");
      if (!loadWhileRunning) b->Start(settings);
      Blocks blocksB(*b, info);
      blocksB.Process();
      expectValues("after a block");
      if (wrong > 0) return;
    }
  }
}

// The loudest sample of the difference of two renders from frame `from` on, in dBFS (-inf
// when they agree there), and the difference's RMS level there.
double DifferenceFrom(const AudioData& a, const AudioData& b, int64_t from) {
  float peak = 0;
  for (size_t c = 0; c < a.m_Channels.size(); ++c)
    for (int64_t i = from; i < a.GetFrames(); ++i) peak = std::max(peak, std::fabs(a.m_Channels[c][i] - b.m_Channels[c][i]));
  return 20.0 * std::log10(static_cast<double>(peak));
}
double DifferenceLevelFrom(const AudioData& a, const AudioData& b, int64_t from) {
  double sum = 0;
  int64_t count = 0;
  for (size_t c = 0; c < a.m_Channels.size(); ++c)
    for (int64_t i = from; i < a.GetFrames(); ++i, ++count) {
      const double d = a.m_Channels[c][i] - b.m_Channels[c][i];
      sum += d * d;
    }
  return 10.0 * std::log10(sum / static_cast<double>(std::max<int64_t>(count, 1)));
}

// A VST2 host restores a project's values with setParameter before it first switches the
// plug-in on: each public parameter, set to its far end so, plays as the same value set
// just after the switch-on does, once both have settled (8 s). Once half of them played
// their default for good. The "Random" trigger is a command, not a value; "Bit Pattern"
// loads a bank on the main thread, whose timing against a render at full speed nothing
// sets. The value set after the switch-on glides there from the default; the one set
// before is there at once. "Rate", "Error" and "Shift" keep that path in their sound for
// good (the rate reduction's sample clock, the glitches' random draws, the shifter's phase,
// which a glide of its frequency moves): for them the value set
// before is to move the sound away from the default's as far as the one set after does
// (the RMS levels of the differences within 6 dB; the glitches' level varies by a few dB
// from render to render). The renders are offline, so that the main
// thread's work elsewhere has its turn where the blocks wait for it.
TEST(HostValues, AValueSetBeforeTheFirstSwitchOnIsHeardAsOneSetAfterIt) {
  auto library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
  const AudioData input = GenerateTestSignal(48000, 8.5, 2);
  constexpr int64_t kSettled = 8 * 48000;
  RenderOptions options;
  options.m_Settings.m_BlockSize = 512;
  options.m_Settings.m_Offline = true;
  const PluginInfo info = OpenPlugin("vst2", library)->GetInfo();
  const AudioData plain = Render(*OpenPlugin("vst2", library), input, options);
  int wrong = 0;
  for (int index = 0; index < static_cast<int>(info.m_Parameters.size()); ++index) {
    const ParameterInfo& parameter = info.m_Parameters[index];
    const std::string& name = parameter.m_Name;
    if (name.find("Random") != std::string::npos || name.find("Bit Pattern") == 0) continue;
    const float value = parameter.m_Value > 0.5f ? 0.0f : 1.0f;
    auto before = OpenPlugin("vst2", library);
    before->SetParameter(index, value);
    const AudioData early = Render(*before, input, options);
    auto after = OpenPlugin("vst2", library);
    RenderOptions late = options;
    late.m_Automation.push_back({0, index, value});
    const AudioData reference = Render(*after, input, late);
    bool right;
    if (name.find("Rate (") == 0 || name.find("Error (") == 0 || name.find("Shift (") == 0) {
      const double moved = DifferenceLevelFrom(early, plain, kSettled);
      const double expected = DifferenceLevelFrom(reference, plain, kSettled);
      std::printf("%-24s %g: away from the default %.1f dB, set after the switch-on %.1f dB\n", name.c_str(), value,
                  moved, expected);
      right = std::fabs(moved - expected) <= 6.0;
    } else {
      const double difference = DifferenceFrom(early, reference, kSettled);
      std::printf("%-24s %g: difference %.1f dBFS\n", name.c_str(), value, difference);
      right = difference <= -100.0;
    }
    EXPECT_TRUE(right) << name << " set to " << value << " before the switch-on";
    if (!right) ++wrong;
  }
  std::printf("%d parameters differ\n", wrong);
}

// ---- In-process: the library's message thread held off --------------------------------------

Vst2::VstIntPtr Callback(Vst2::AEffect*, int32_t opcode, int32_t, Vst2::VstIntPtr, void*, float) {
  return opcode == Vst2::audioMasterVersion ? 2400 : 0;
}

struct Effect {
  Effect() {
    Vst2::AudioEffect* made =
        MVST2DispatchCreateInstance("Glarvex", "", Vst2::MAudioPluginVSTAdapter::kUniqueID, &Callback);
    effect = made ? made->getAeffect() : nullptr;
    if (!effect) return;
    Dispatch(Vst2::effOpen);
    Dispatch(Vst2::effSetSampleRate, 0, 0, 48000.0f);
    Dispatch(Vst2::effSetBlockSize, kBlock);
    Dispatch(Vst2::effMainsChanged, 1);
    in.assign(static_cast<size_t>(effect->numInputs), std::vector<float>(kBlock));
    out.assign(static_cast<size_t>(effect->numOutputs), std::vector<float>(kBlock));
    for (auto& c : in) inPointers.push_back(c.data());
    for (auto& c : out) outPointers.push_back(c.data());
  }
  ~Effect() {
    if (!effect) return;
    Dispatch(Vst2::effMainsChanged, 0);
    Dispatch(Vst2::effClose);
  }
  void Dispatch(int32_t opcode, Vst2::VstIntPtr value = 0, int32_t index = 0, float opt = 0) {
    effect->dispatcher(effect, opcode, index, value, nullptr, opt);
  }
  // One block of the signal from frame at; its output frames appended to rendered.
  void Process(const AudioData& signal, int64_t at) {
    for (size_t c = 0; c < in.size(); ++c) std::copy_n(signal.m_Channels[c % 2].begin() + at, kBlock, in[c].begin());
    effect->processReplacing(effect, inPointers.data(), outPointers.data(), kBlock);
    for (int i = 0; i < kBlock; ++i) rendered.push_back(out[0][i] + 3.0f * out[1][i]);
  }
  Vst2::AEffect* effect = nullptr;
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPointers, outPointers;
  std::vector<float> rendered;
};

TEST(HostValuesInProcess, WithoutTheMessageThreadTheHostReadsItsValueAndHearsItAtTheNextBlock) {
  const AudioData signal = GenerateTestSignal(48000, 0.5, 2);
  constexpr int kGain = 21;
  constexpr int kChangeBlock = 40;
  MMainLockGuard mainLock;
  Effect changed, plain;
  ASSERT_TRUE(changed.effect && plain.effect);
  ASSERT_TRUE(MMainThread::IsRunning());
  const uint64_t passes = MMainThread::GetPassCount();
  const float value = changed.effect->getParameter(changed.effect, kGain) > 0.5f ? 0.1f : 0.9f;
  for (int block = 0; block < 60; ++block) {
    if (block == kChangeBlock) {
      changed.effect->setParameter(changed.effect, kGain, value);
      EXPECT_FLOAT_EQ(changed.effect->getParameter(changed.effect, kGain), value);
    }
    changed.Process(signal, block * kBlock);
    plain.Process(signal, block * kBlock);
    if (block >= kChangeBlock) {
      EXPECT_FLOAT_EQ(changed.effect->getParameter(changed.effect, kGain), value) << block;
    }
  }
  EXPECT_EQ(MMainThread::GetPassCount(), passes) << "the message thread ran a pass";
  int64_t first = -1;
  for (size_t i = 0; i < changed.rendered.size() && first < 0; ++i)
    if (changed.rendered[i] != plain.rendered[i]) first = static_cast<int64_t>(i);
  EXPECT_GE(first, kChangeBlock * kBlock);
  EXPECT_LT(first, (kChangeBlock + 1) * kBlock);
}

}  // namespace
