// What a user hears follows where the product's controls stand, through the built library as
// a host drives it, in both formats: a control moved and put back sounds as before it moved,
// a saved state reopens as the instance that saved it sounded, and "Shift" moves a tone by
// the shift its target shows. The input: a 440 Hz sine at 0.25 with quiet noise on both main
// inputs, the side chain silent, 48 kHz in blocks of 256.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Render.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "product/MCustomPlugin.h"

namespace {

using namespace GlarvexHost;

constexpr double kRate = 48000;
constexpr int kBlock = 256;
constexpr double kPi = 3.14159265358979323846;

// Both main inputs: a sine of the given frequency and level with noise at -60 dBFS.
AudioData Signal(double seconds, double frequency, double level) {
  AudioData signal;
  signal.m_SampleRate = kRate;
  const size_t frames = static_cast<size_t>(seconds * kRate);
  std::mt19937 noise(440);
  std::uniform_real_distribution<float> quiet(-0.001f, 0.001f);
  signal.m_Channels.assign(2, std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i) {
    const float tone = static_cast<float>(level * std::sin(2 * kPi * frequency * static_cast<double>(i) / kRate));
    for (auto& channel : signal.m_Channels) channel[i] = tone + quiet(noise);
  }
  return signal;
}

int64_t Blocks(double seconds) { return std::llround(seconds * kRate / kBlock); }

// One instance playing the signal block by block from its start; inputs beyond the first two
// (the side chain) stay silent.
class Player {
 public:
  Player(const std::string& format, std::shared_ptr<PluginLibrary> library, const AudioData& signal)
      : m_Plugin(OpenPlugin(format, std::move(library))), m_Signal(signal) {
    const PluginInfo info = m_Plugin->GetInfo();
    m_In.assign(static_cast<size_t>(info.m_Inputs), std::vector<float>(kBlock, 0.0f));
    m_Out.assign(static_cast<size_t>(info.m_Outputs), std::vector<float>(kBlock, 0.0f));
    for (auto& c : m_In) m_InPointers.push_back(c.data());
    for (auto& c : m_Out) m_OutPointers.push_back(c.data());
  }
  ~Player() {
    if (m_Started) m_Plugin->Stop();
  }
  void Start() {
    ProcessSettings settings;
    settings.m_SampleRate = kRate;
    settings.m_BlockSize = kBlock;
    // As a host renders an export: what a change sets off on the library's own thread
    // (a bank load, a module switched on) comes with the blocks, not after the wall
    // clock's next tick, which a render faster than real time would outrun.
    settings.m_Offline = true;
    m_Plugin->Start(settings);
    m_Started = true;
    m_Position = 0;
  }
  void Stop() {
    m_Plugin->Stop();
    m_Started = false;
  }
  // Plays the next blocks of the signal (the seconds given, in whole blocks); m_Heard holds
  // what came out of them.
  void Play(double seconds) {
    const int64_t blocks = Blocks(seconds);
    m_Heard.assign(m_Out.size(), std::vector<float>());
    for (int64_t block = 0; block < blocks; ++block) {
      for (size_t c = 0; c < m_In.size(); ++c)
        if (c < 2) std::copy_n(m_Signal.m_Channels[c].begin() + m_Position, kBlock, m_In[c].begin());
      m_Plugin->Process(m_InPointers.data(), m_OutPointers.data(), kBlock, m_Position);
      for (size_t c = 0; c < m_Out.size(); ++c) m_Heard[c].insert(m_Heard[c].end(), m_Out[c].begin(), m_Out[c].end());
      m_Position += kBlock;
    }
  }
  PluginInstance* operator->() { return m_Plugin.get(); }
  int64_t GetPosition() const { return m_Position; }
  // Where the next block reads the signal; Start begins at its start.
  void SetPosition(int64_t position) { m_Position = position; }

  std::vector<std::vector<float>> m_Heard;

 private:
  std::unique_ptr<PluginInstance> m_Plugin;
  const AudioData& m_Signal;
  std::vector<std::vector<float>> m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  int64_t m_Position = 0;
  bool m_Started = false;
};

// The level of the difference of two outputs over every channel, in dBFS (-400 when equal).
double DifferenceDb(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
  EXPECT_EQ(a.size(), b.size());
  double sum = 0;
  size_t count = 0;
  for (size_t c = 0; c < std::min(a.size(), b.size()); ++c) {
    EXPECT_EQ(a[c].size(), b[c].size());
    for (size_t i = 0; i < std::min(a[c].size(), b[c].size()); ++i, ++count) {
      const double d = static_cast<double>(a[c][i]) - b[c][i];
      sum += d * d;
    }
  }
  if (count == 0 || sum == 0) return -400;
  return 10 * std::log10(sum / static_cast<double>(count));
}

// The published parameters a host moves: all but the "Random" commands, which draw new
// values for the others.
std::vector<int> MovableParameters(PluginInstance& plugin) {
  std::vector<int> indices;
  const PluginInfo info = plugin.GetInfo();
  for (int i = 0; i < static_cast<int>(info.m_Parameters.size()); ++i)
    if (info.m_Parameters[i].m_Name.rfind("Random", 0) != 0) indices.push_back(i);
  return indices;
}

struct ControlsSound : ::testing::TestWithParam<const char*> {
  static void SetUpTestSuite() {
    library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
    signal = new AudioData(Signal(12.0, 440.0, 0.25));  // the longest use: 6 holds and the tails
  }
  static void TearDownTestSuite() {
    library.reset();
    delete signal;
    signal = nullptr;
  }
  static std::shared_ptr<PluginLibrary> library;
  static AudioData* signal;
};
std::shared_ptr<PluginLibrary> ControlsSound::library;
AudioData* ControlsSound::signal = nullptr;

// Each control to its far end (0 or 1), to 0.5 and back where it stood, each held long
// enough for the control's glide; after 8 s of tails the next second sounds as that of an
// instance nobody touched (a glitch left running, a blend or a switch left elsewhere by
// the way back showed here).
TEST_P(ControlsSound, EveryControlPutBackSoundsAsBeforeItMoved) {
  constexpr double kHold = 0.3, kTails = 8.0, kHeard = 1.0;
  Player untouched(GetParam(), library, *signal);
  untouched.Start();
  for (int i = 0; i < 3; ++i) untouched.Play(kHold);
  untouched.Play(kTails);
  untouched.Play(kHeard);
  const std::vector<int> movable = MovableParameters(*untouched.operator->());
  ASSERT_GE(movable.size(), 45u);
  const PluginInfo info = untouched->GetInfo();
  for (int index : movable) {
    const std::string name = info.m_Parameters[index].m_Name;
    Player moved(GetParam(), library, *signal);
    moved.Start();
    const float stood = moved->GetParameter(index);
    for (float value : {stood > 0.5f ? 0.0f : 1.0f, 0.5f, stood}) {
      moved->SetParameter(index, value);
      moved.Play(kHold);
    }
    moved.Play(kTails);
    moved.Play(kHeard);
    const double difference = DifferenceDb(moved.m_Heard, untouched.m_Heard);
    EXPECT_LE(difference, -100.0) << name << " (" << index << ") put back at " << stood;
  }
}

// Random sequences of moves on a running instance, each held for the control's glide; its
// state then loads into a new one, which plays a while. Both then restart (a reset clears
// what either heard before) and play the same signal alike.
TEST_P(ControlsSound, AStateReopensAsTheInstanceThatSavedItSoundedAfterAnyMoves) {
  constexpr int kSequences = 100;
  constexpr double kHold = 0.25, kHeard = 0.5;
  std::mt19937 random(279);
  int failures = 0;
  std::vector<int> movable, errors;
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    Player saved(GetParam(), library, *signal);
    if (movable.empty()) {
      // Not "Bit Pattern", whose bank loads run on the library's event queue, not in the
      // block that set them. "Error" may move, but a sequence ends with it at 0: the glitch
      // draws its randomness anew every time (seeded by the clock), so two instances never
      // play it alike. The product's own test loads states after both at the level of
      // every parameter.
      movable = MovableParameters(*saved.operator->());
      const PluginInfo info = saved->GetInfo();
      movable.erase(std::remove_if(movable.begin(), movable.end(),
                                   [&](int i) { return info.m_Parameters[i].m_Name.rfind("Bit Pattern", 0) == 0; }),
                    movable.end());
      for (int i : movable)
        if (info.m_Parameters[i].m_Name.rfind("Error", 0) == 0) errors.push_back(i);
      ASSERT_EQ(errors.size(), 2u);
    }
    saved.Start();
    std::string moves;
    const int count = std::uniform_int_distribution<int>(1, 6)(random);
    for (int m = 0; m < count; ++m) {
      const int index = movable[std::uniform_int_distribution<size_t>(0, movable.size() - 1)(random)];
      const int kind = std::uniform_int_distribution<int>(0, 9)(random);
      float value = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
      if (kind < 3) value = 0.0f;
      else if (kind < 5) value = 1.0f;
      else if (kind < 7) value = 0.5f;
      saved->SetParameter(index, value);
      saved.Play(kHold);
      moves += " " + std::to_string(index) + "=" + std::to_string(value);
    }
    for (int index : errors)
      if (saved->GetParameter(index) != 0.0f) {
        saved->SetParameter(index, 0.0f);
        saved.Play(kHold);
        moves += " " + std::to_string(index) + "=0";
      }
    const std::vector<uint8_t> state = saved->SaveState();
    Player reopened(GetParam(), library, *signal);
    reopened->LoadState(state);
    reopened.Start();
    reopened.Play(kHold);
    for (Player* p : {&saved, &reopened}) {
      p->Stop();
      p->Start();
      p->Play(kHeard);
    }
    const double difference = DifferenceDb(saved.m_Heard, reopened.m_Heard);
    if (difference > -100.0) {
      ++failures;
      ADD_FAILURE() << "sequence " << sequence << ":" << moves << " reopens " << difference << " dBFS away";
    }
  }
  EXPECT_EQ(failures, 0) << "of " << kSequences;
}

// The energy of one frequency in a stretch of samples (Goertzel), relative.
double Energy(const std::vector<float>& samples, double frequency) {
  const double w = 2 * kPi * frequency / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : samples) {
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// What the frequency shifter of chain A shows at "Shift (A)" 0.8, in Hz, asked in this
// process of a product over the same embedded data.
double ShownShift() {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  MCustomPlugin product(params);
  product.InitializePlugin();
  MAudioPlugin::MMultiParameter& shift = *product.m_MultiParameters[30];
  shift.m_Parameter.SetParameterEdited(0.8);
  shift.m_Parameter.SetParameterProcessing(0.8);
  shift.Process(1, 1);
  const int index = product.GetParameterByIDIfExists(MStringT<60>("Shift A - Shift"));
  EXPECT_GE(index, 0);
  MBuffer bytes = product.GetAutomaton(index)->m_Parameter->GetParameterValueText().GetUTF8(0);
  const std::string text(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
  product.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
  const char* number = text.c_str();
  while (*number && !(*number >= '0' && *number <= '9') && *number != '-') ++number;
  const double hertz = std::strtod(number, nullptr);
  EXPECT_NE(text.find("Hz"), std::string::npos) << text;
  EXPECT_GT(hertz, 50.0) << text;
  return hertz;
}

// "Shift (A)" at 0.8 shifts upward: with the grid taking no bit of chain B, a 1 kHz sine
// comes out at 1 kHz plus the shown shift, far above what is left at 1 kHz.
TEST_P(ControlsSound, ShiftUpwardMovesATone) {
  const double shown = ShownShift();
  const AudioData tone = Signal(2.0, 1000.0, 0.25);
  Player player(GetParam(), library, tone);
  player.Start();
  const PluginInfo info = player->GetInfo();
  auto set = [&](const std::string& name, float value) {
    for (int i = 0; i < static_cast<int>(info.m_Parameters.size()); ++i)
      if (info.m_Parameters[i].m_Name == name) {
        player->SetParameter(i, value);
        return;
      }
    ADD_FAILURE() << name << " not published";
  };
  set("Mode (SWAP)", 1.0f);
  for (int bit = 1; bit <= 16; ++bit) set(std::string(bit < 10 ? "0" : "") + std::to_string(bit) + " (SWAP)", 0.0f);
  set("Shift (A)", 0.8f);
  player.Play(1.0);
  player.Play(0.5);
  const std::vector<float>& left = player.m_Heard[0];
  double best = 0, bestEnergy = -1;
  for (double f = 900; f <= 1600; f += 2) {
    const double e = Energy(left, f);
    if (e > bestEnergy) {
      bestEnergy = e;
      best = f;
    }
  }
  EXPECT_NEAR(best, 1000.0 + shown, 4.0) << "shown " << shown << " Hz";
  EXPECT_GT(Energy(left, 1000.0 + shown), 100 * Energy(left, 1000.0));
}

INSTANTIATE_TEST_SUITE_P(Formats, ControlsSound, ::testing::Values("vst2", "vst3"));

}  // namespace
