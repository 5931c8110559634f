// What a user hears follows what the product's controls say from a render's first sample to
// its last, through the built library as hosts drive it: a glitch frozen after the silence a
// host feeds before its transport rolls holds the signal that follows; a selector steps
// straight to its bank; a chain's controls moved while the chain is muted take effect when it
// is unmuted; a randomised instance put back sounds as one never touched; and a host that
// loads a state and sets a new rate before its first block renders as a fresh instance given
// that state. Main inputs and the side chain (VST3: its bus switched on) each take a signal
// of their own; 48 kHz in blocks of 256 unless a case says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Render.h"

namespace {

using namespace GlarvexHost;

using Channels = std::vector<std::vector<float>>;

constexpr double kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
// Levels below this count as silence (a filter's tail decays far below any float's use).
constexpr double kSilenceDb = -120;

// Stereo pink noise (Kellet's filter over white noise) at about -20 dBFS RMS.
Channels PinkNoise(double seconds, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> white(-1.0, 1.0);
  Channels channels(2, std::vector<float>(static_cast<size_t>(seconds * kRate)));
  for (auto& channel : channels) {
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& x : channel) {
      const double w = white(random);
      b0 = 0.99886 * b0 + w * 0.0555179;
      b1 = 0.99332 * b1 + w * 0.0750759;
      b2 = 0.96900 * b2 + w * 0.1538520;
      b3 = 0.86650 * b3 + w * 0.3104856;
      b4 = 0.55000 * b4 + w * 0.5329522;
      b5 = -0.7616 * b5 - w * 0.0168980;
      x = static_cast<float>(0.05 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362));
      b6 = w * 0.115926;
    }
  }
  return channels;
}

// A sine of 440 Hz at 0.25 on the left, 660 Hz on the right, with noise at -60 dBFS.
Channels Tones(double seconds) {
  std::mt19937 random(440);
  std::uniform_real_distribution<float> quiet(-0.001f, 0.001f);
  Channels channels(2, std::vector<float>(static_cast<size_t>(seconds * kRate)));
  for (size_t i = 0; i < channels[0].size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    channels[0][i] = static_cast<float>(0.25 * std::sin(2 * kPi * 440 * t)) + quiet(random);
    channels[1][i] = static_cast<float>(0.25 * std::sin(2 * kPi * 660 * t)) + quiet(random);
  }
  return channels;
}

// The signal delayed by seconds of silence.
Channels AfterSilence(const Channels& signal, double seconds) {
  const size_t lead = static_cast<size_t>(seconds * kRate);
  Channels channels(signal.size());
  for (size_t c = 0; c < signal.size(); ++c) {
    channels[c].assign(lead, 0.0f);
    channels[c].insert(channels[c].end(), signal[c].begin(), signal[c].end());
  }
  return channels;
}

// One instance fed block by block from the start of its signals (silence where a signal is
// missing or has ended); m_Heard gathers every block it played.
class Player {
 public:
  Player(const std::string& format, std::shared_ptr<PluginLibrary> library, int block = 256)
      : m_Format(format), m_Library(std::move(library)), m_Block(block) {
    Open();
  }
  ~Player() {
    if (m_Started) m_Plugin->Stop();
  }
  // A fresh instance in place of the one played so far (which is closed); m_Heard and the
  // signals' position go on.
  void Open() {
    if (m_Started) Stop();
    m_Plugin = OpenPlugin(m_Format, m_Library);
    m_Info = m_Plugin->GetInfo();
    // VST3: the main bus, then the side chain's two channels.
    const int inputs = m_Format == "vst3" ? m_Info.m_Inputs + 2 : m_Info.m_Inputs;
    m_In.assign(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(m_Block), 0.0f));
    m_Out.assign(static_cast<size_t>(m_Info.m_Outputs), std::vector<float>(static_cast<size_t>(m_Block), 0.0f));
    m_InPointers.clear();
    m_OutPointers.clear();
    for (auto& c : m_In) m_InPointers.push_back(c.data());
    for (auto& c : m_Out) m_OutPointers.push_back(c.data());
    m_Heard.resize(m_Out.size());
  }
  // Offline, as a host bouncing to a file (what a move sets off on the library's thread
  // comes with the blocks), unless told otherwise.
  void Start(bool offline = true, double rate = kRate) {
    ProcessSettings settings;
    settings.m_SampleRate = rate;
    settings.m_BlockSize = m_Block;
    settings.m_Offline = offline;
    settings.m_SideChain = true;
    m_Plugin->Start(settings);
    m_Started = true;
  }
  void Stop() {
    m_Plugin->Stop();
    m_Started = false;
  }
  int Index(const std::string& name) const {
    for (size_t i = 0; i < m_Info.m_Parameters.size(); ++i)
      if (m_Info.m_Parameters[i].m_Name == name) return static_cast<int>(i);
    ADD_FAILURE() << name << " not published";
    return 0;
  }
  void Set(const std::string& name, float value) { m_Plugin->SetParameter(Index(name), value); }
  // The next seconds of the signals, in whole blocks.
  void Play(double seconds, const Channels* main, const Channels* side = nullptr) {
    const int64_t blocks = std::llround(seconds * kRate / m_Block);
    for (int64_t b = 0; b < blocks; ++b) {
      for (size_t c = 0; c < m_In.size(); ++c) {
        const Channels* from = c < 2 ? main : side;
        for (int i = 0; i < m_Block; ++i) {
          const size_t at = static_cast<size_t>(m_Position + i);
          m_In[c][static_cast<size_t>(i)] = from && at < (*from)[c % 2].size() ? (*from)[c % 2][at] : 0.0f;
        }
      }
      m_Plugin->Process(m_InPointers.data(), m_OutPointers.data(), m_Block, m_Position);
      for (size_t c = 0; c < m_Out.size(); ++c) m_Heard[c].insert(m_Heard[c].end(), m_Out[c].begin(), m_Out[c].end());
      m_Position += m_Block;
    }
  }
  // Where the next block reads the signals.
  void Rewind() { m_Position = 0; }
  size_t HeardFrames() const { return m_Heard.empty() ? 0 : m_Heard[0].size(); }
  PluginInstance* operator->() { return m_Plugin.get(); }

  Channels m_Heard;
  PluginInfo m_Info;

 private:
  std::string m_Format;
  std::shared_ptr<PluginLibrary> m_Library;
  int m_Block;
  std::unique_ptr<PluginInstance> m_Plugin;
  Channels m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  int64_t m_Position = 0;
  bool m_Started = false;
};

// The RMS level of frames from..to of every channel, in dBFS (kSilenceDb at most down).
double LevelDb(const Channels& heard, size_t from, size_t to) {
  double sum = 0;
  size_t n = 0;
  for (const auto& c : heard)
    for (size_t i = from; i < std::min(to, c.size()); ++i, ++n) sum += static_cast<double>(c[i]) * c[i];
  return std::max(n && sum > 0 ? 10 * std::log10(sum / static_cast<double>(n)) : kSilenceDb, kSilenceDb);
}

// The level of the difference of two outputs from frame from on, in dBFS (-400 when equal).
double DifferenceDb(const Channels& a, const Channels& b, size_t from) {
  EXPECT_EQ(a.size(), b.size());
  double sum = 0;
  size_t n = 0;
  for (size_t c = 0; c < std::min(a.size(), b.size()); ++c) {
    EXPECT_EQ(a[c].size(), b[c].size());
    for (size_t i = from; i < std::min(a[c].size(), b[c].size()); ++i, ++n) {
      const double d = static_cast<double>(a[c][i]) - b[c][i];
      sum += d * d;
    }
  }
  return n && sum > 0 ? 10 * std::log10(sum / static_cast<double>(n)) : -400;
}

// Frames from..to of every channel.
Channels Stretch(const Channels& heard, size_t from, size_t to) {
  Channels part;
  for (const auto& c : heard) part.emplace_back(c.begin() + static_cast<long>(from), c.begin() + static_cast<long>(to));
  return part;
}

// Third-octave band levels (25 Hz to 16 kHz) of the stretch, in dB, over both channels: the
// squared magnitudes of a Hann-windowed DFT summed per band.
std::vector<double> ThirdOctaves(const Channels& heard) {
  const size_t n = 8192;
  std::vector<double> power(n / 2, 0.0);
  for (const auto& channel : heard) {
    if (channel.size() < n) continue;
    for (size_t start = 0; start + n <= channel.size(); start += n) {
      std::vector<double> x(n);
      for (size_t i = 0; i < n; ++i)
        x[i] = channel[start + i] * (0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n)));
      // The bins of the bands only (from 20 Hz up), by Goertzel's recurrence.
      for (size_t k = 3; k < n / 2; ++k) {
        const double c = 2 * std::cos(2 * kPi * static_cast<double>(k) / static_cast<double>(n));
        double s1 = 0, s2 = 0;
        for (double v : x) {
          const double s0 = v + c * s1 - s2;
          s2 = s1;
          s1 = s0;
        }
        power[k] += s1 * s1 + s2 * s2 - c * s1 * s2;
      }
    }
  }
  std::vector<double> bands;
  for (double centre = 25; centre <= 16000; centre *= std::pow(2.0, 1.0 / 3)) {
    const double low = centre / std::pow(2.0, 1.0 / 6), high = centre * std::pow(2.0, 1.0 / 6);
    double sum = 1e-30;
    for (size_t k = 0; k < power.size(); ++k) {
      const double f = static_cast<double>(k) * kRate / static_cast<double>(n);
      if (f >= low && f < high) sum += power[k];
    }
    bands.push_back(10 * std::log10(sum));
  }
  return bands;
}

std::shared_ptr<PluginLibrary> Library() {
  static std::shared_ptr<PluginLibrary> library = std::make_shared<PluginLibrary>(GLARVEX_LIBRARY);
  return library;
}

struct ControlsHeard : ::testing::TestWithParam<const char*> {};

// How a run restarts the plug-in while the host feeds silence.
enum class Restart { kSetUp, kReset, kReload };

// "Error" at 0.55 switches the glitch's first voice to freeze. Set while the host feeds
// silence (its transport stands), then a set-up, a reset or a reload, then more silence
// before pink noise: the glitch sounds as loud as in an instance whose noise comes right
// after the restart (a freeze that took its hold on the silence held it for good). Which
// grains a freeze holds is the glitch's random draw, so the levels are means over five
// instances, each over 2 s from a second into the noise.
TEST_P(ControlsHeard, AFreezeAfterSilenceHoldsTheSignalThatFollows) {
  const Channels noise = PinkNoise(3.0, 7);
  constexpr int kInstances = 5;
  auto level = [&](Restart restart, double silence, bool both) {
    const Channels signal = AfterSilence(noise, silence);
    double sum = 0;
    for (int k = 0; k < kInstances; ++k) {
      Player p(GetParam(), Library());
      p.Start(false);
      p.Set("Error (A)", 0.55f);
      if (both) p.Set("Error (B)", 0.55f);
      p.Play(0.5, nullptr);
      switch (restart) {
        case Restart::kSetUp:
          p->SetActive(false);
          p->SetActive(true);
          break;
        case Restart::kReset:
          p->SetProcessing(false);
          p->SetProcessing(true);
          break;
        case Restart::kReload: {
          const std::vector<uint8_t> state = p->SaveState();
          p.Open();
          p->LoadState(state);
          p.Start(false);
          break;
        }
      }
      const size_t from = p.HeardFrames() + static_cast<size_t>((silence + 1.0) * kRate);
      p.Rewind();
      p.Play(silence + 3.0, &signal);
      sum += LevelDb(p.m_Heard, from, from + static_cast<size_t>(2 * kRate));
    }
    return sum / kInstances;
  };
  const struct {
    Restart restart;
    const char* name;
  } kRestarts[] = {{Restart::kSetUp, "a set-up"}, {Restart::kReset, "a reset"}, {Restart::kReload, "a reload"}};
  const struct {
    double silence;
    bool both;
  } kLeads[] = {{0.1, true}, {3.0, true}, {3.0, false}};
  for (const auto& r : kRestarts)
    for (bool both : {true, false}) {
      const double atOnce = level(r.restart, 0.0, both);
      for (const auto& lead : kLeads) {
        if (lead.both != both) continue;
        const double late = level(r.restart, lead.silence, both);
        std::printf("%s, %s, \"Error\" %s: %.1f dBFS after %.1f s of silence, %.1f dBFS with the noise at once\n",
                    GetParam(), r.name, both ? "(A) and (B)" : "(A)", late, lead.silence, atOnce);
        EXPECT_NEAR(late, atOnce, 3.0) << r.name << ", " << lead.silence << " s of silence"
                                       << (both ? "" : ", \"Error (A)\" alone");
      }
    }
}

// A selector steps from one bank to the other: every block of the step lies between the
// levels that instances standing at either bank play in the same block (3 dB of room), as
// no bank in between is loaded or heard on the way. "Bit Pattern" from "Up # Serial" to
// "Down # Serial" (a glide loaded the four banks between, up to 18 dB louder), and "B Source"
// from "Invert" to "Sidechain" with "Morph" at 1, so that chain B is heard alone (a glide
// passed "Mute", chain B dropping to silence for 64 ms). The side chain gets noise of its
// own, the main inputs pink noise.
TEST_P(ControlsHeard, ASelectorStepsStraightToTheChosenBank) {
  const Channels main = PinkNoise(4.0, 7), side = PinkNoise(4.0, 11);
  const struct {
    const char* name;
    float from, to;
    std::vector<std::pair<const char*, float>> others;
  } kSteps[] = {{"Bit Pattern (SWAP)", 1.0f, 0.5f, {}}, {"B Source (SWAP)", 1 / 3.0f, 1.0f, {{"Morph (SWAP)", 1.0f}}}};
  constexpr double kHold = 2.0;
  for (const auto& step : kSteps) {
    // Block levels of the second stretch, after the selector went from first to second.
    auto render = [&](float first, float second) {
      Player p(GetParam(), Library());
      p.Start();
      for (const auto& other : step.others) p.Set(other.first, other.second);
      p.Set(step.name, first);
      p.Play(kHold, &main, &side);
      const size_t from = p.HeardFrames();
      p.Set(step.name, second);
      p.Play(kHold, &main, &side);
      std::vector<double> levels;
      for (size_t at = from; at + 256 <= p.HeardFrames(); at += 256) levels.push_back(LevelDb(p.m_Heard, at, at + 256));
      return levels;
    };
    const std::vector<double> moved = render(step.from, step.to), before = render(step.from, step.from),
                              after = render(step.to, step.to);
    ASSERT_EQ(moved.size(), before.size());
    ASSERT_EQ(moved.size(), after.size());
    int outside = 0;
    double worst = 0;
    for (size_t b = 0; b < moved.size(); ++b) {
      const double high = std::max(before[b], after[b]) + 3, low = std::min(before[b], after[b]) - 3;
      const double beyond = std::max(moved[b] - high, low - moved[b]);
      if (beyond > 0) ++outside;
      worst = std::max(worst, beyond);
    }
    std::printf("%s, %s %.3f to %.3f: %d blocks beyond the steady levels (the worst by %.1f dB)\n", GetParam(), step.name,
                step.from, step.to, outside, worst);
    EXPECT_EQ(outside, 0) << step.name << ", the worst block " << worst << " dB beyond the levels of either bank";
  }
}

// What a user does to chain B while "B Source" mutes it (its controls switched off), then
// unmutes it: chain B plays what its controls say, as an instance set alike (Invert
// throughout) does, after 7 s of tails. "Gain (B)" to 1 through the host's setParameter or
// its automation, or before the project is saved and reopened muted; "Error (B)", glitching
// before, to 0. "Morph" at 0.5 hears chain B's upper bits, at 1 chain B alone.
TEST_P(ControlsHeard, AChainsControlsMovedWhileItIsMutedTakeEffectWhenItIsUnmuted) {
  const Channels tones = Tones(12.0);
  enum class Move { kSet, kAutomated, kReopened, kGlitchOff };
  const struct {
    Move move;
    const char* name;
  } kMoves[] = {{Move::kSet, "\"Gain (B)\" set"},
                {Move::kAutomated, "\"Gain (B)\" automated"},
                {Move::kReopened, "\"Gain (B)\" set, then saved and reopened"},
                {Move::kGlitchOff, "\"Error (B)\" put to 0"}};
  constexpr double kTails = 7.0, kHeard = 1.0;
  for (float morph : {0.5f, 1.0f})
    for (const auto& m : kMoves) {
      const std::string control = m.move == Move::kGlitchOff ? "Error (B)" : "Gain (B)";
      const float value = m.move == Move::kGlitchOff ? 0.0f : 1.0f;
      Player moved(GetParam(), Library());
      moved.Start();
      moved.Set("Morph (SWAP)", morph);
      if (m.move == Move::kGlitchOff) moved.Set("Error (B)", 0.55f);
      moved.Play(1.0, &tones);
      moved.Set("B Source (SWAP)", 2 / 3.0f);  // "Mute"
      moved.Play(0.5, &tones);
      if (m.move == Move::kAutomated) moved->AutomateParameter(moved.Index(control), value);
      else moved.Set(control, value);
      moved.Play(0.5, &tones);
      if (m.move == Move::kReopened) {
        const std::vector<uint8_t> state = moved->SaveState();
        moved.Open();
        moved->LoadState(state);
        moved.Start();
        moved.Play(0.5, &tones);
      }
      moved.Set("B Source (SWAP)", 1 / 3.0f);  // "Invert"
      const size_t unmuted = moved.HeardFrames();
      moved.Play(kTails + kHeard, &tones);

      Player alike(GetParam(), Library());
      alike.Start();
      alike.Set("Morph (SWAP)", morph);
      alike.Set(control, value);
      alike.Play(static_cast<double>(unmuted) / kRate + kTails + kHeard, &tones);
      const size_t from = static_cast<size_t>(kTails * kRate);
      const double difference = DifferenceDb(Stretch(moved.m_Heard, unmuted + from, moved.HeardFrames()),
                                             Stretch(alike.m_Heard, unmuted + from, alike.HeardFrames()), 0);
      std::printf("%s, \"Morph\" %.1f, %s while muted: %.1f dBFS against an instance set alike\n", GetParam(), morph, m.name,
                  difference);
      EXPECT_LE(difference, -100.0) << m.name << " while muted, \"Morph\" " << morph;
    }
}

// "Random (Master)" draws every control it reaches; the host then puts every control back
// where it stood, all before one block, as an undo of the draw does. After 8 s of tails the
// next second sounds as an instance never touched, for 20 draws: within -100 dBFS, or, where
// the draw had a glitch or a frequency shift on, whose random grains and carrier phase leave
// what they played in the chain's tails, third-octave levels within 3 dB.
// A draw that switches a module on or off makes the main thread set the plug-in up again,
// and the values put back may still be on their way to the edited side then.
TEST_P(ControlsHeard, ARandomDrawPutBackInOneBlockSoundsAsUntouched) {
  const Channels tones = Tones(12.0);
  constexpr double kBefore = 0.5, kDrawn = 1.0, kTails = 8.0, kHeard = 1.0;
  Player untouched(GetParam(), Library());
  untouched.Start();
  untouched.Play(kBefore, &tones);
  untouched.Play(kDrawn, &tones);
  const size_t from = untouched.HeardFrames() + static_cast<size_t>(kTails * kRate);
  untouched.Play(kTails + kHeard, &tones);
  const std::vector<double> bands = ThirdOctaves(Stretch(untouched.m_Heard, from, untouched.HeardFrames()));
  int failures = 0;
  for (int draw = 0; draw < 20; ++draw) {
    Player p(GetParam(), Library());
    p.Start();
    p.Play(kBefore, &tones);
    std::vector<float> stood;
    for (int i = 0; i < static_cast<int>(p.m_Info.m_Parameters.size()); ++i) stood.push_back(p->GetParameter(i));
    p.Set("Random (Master)", 1.0f);
    p.Play(kDrawn, &tones);

    bool moving = false;
    for (const char* name : {"Error (A)", "Error (B)"}) moving |= p->GetParameter(p.Index(name)) > 0.0f;
    for (const char* name : {"Shift (A)", "Shift (B)"}) moving |= p->GetParameter(p.Index(name)) != 0.5f;
    for (int i = 0; i < static_cast<int>(stood.size()); ++i)
      if (p.m_Info.m_Parameters[static_cast<size_t>(i)].m_Name.rfind("Random", 0) != 0) p->SetParameter(i, stood[static_cast<size_t>(i)]);
    p.Play(kTails + kHeard, &tones);
    const double difference = DifferenceDb(p.m_Heard, untouched.m_Heard, from);
    double widest = 0;
    const std::vector<double> heard = ThirdOctaves(Stretch(p.m_Heard, from, p.HeardFrames()));
    for (size_t b = 0; b < bands.size(); ++b) widest = std::max(widest, std::fabs(heard[b] - bands[b]));
    const bool right = difference <= -100.0 || (moving && widest <= 3.0);
    std::printf("%s, draw %d: %.1f dBFS from untouched, third octaves within %.1f dB%s\n", GetParam(), draw, difference,
                widest, moving ? " (a glitch or a shift drawn)" : "");
    if (right) continue;
    ++failures;
    for (int i = 0; i < static_cast<int>(stood.size()); ++i)
      if (std::fabs(p->GetParameter(i) - stood[static_cast<size_t>(i)]) > 1e-6 &&
          p.m_Info.m_Parameters[static_cast<size_t>(i)].m_Name.rfind("Random", 0) != 0)
        std::printf("  %s reads %.3f, put back at %.3f\n", p.m_Info.m_Parameters[static_cast<size_t>(i)].m_Name.c_str(),
                    p->GetParameter(i), stood[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(failures, 0) << "of 20 draws put back";
}

// As Audacity applies an effect: the host's editor instance, started at 44.1 kHz, has a
// control moved by the user while no block runs; then it loads the same state, sets every
// published parameter to the value it reads back, and sets 48 kHz while switched on, and
// renders in 8192-frame blocks in real time. From sample 0 that render is the render of a
// fresh instance loaded with the state and started at 48 kHz (the moves glided on in the
// first blocks, peaking at -1 dBFS where the output peaks at -9). VST2, where Audacity loads
// plug-ins; moves of "Morph", "Heat", "Gain (A)" and "Out" both ways.
TEST(ControlsHeardVst2, AStateLoadAndANewRateBeforeTheFirstBlockRenderAsAFreshInstance) {
  const Channels tones = Tones(2.0);
  constexpr int kBlock = 8192;
  const struct {
    const char* name;
    float value;
  } kMoves[] = {{"Morph (SWAP)", 0.9f}, {"Morph (SWAP)", 0.0f},  {"Heat (Master)", 0.9f}, {"Heat (Master)", 0.0f},
                {"Gain (A)", 0.9f},     {"Gain (A)", 0.0f},      {"Out (Master)", 0.9f},  {"Out (Master)", 0.0f}};
  for (const auto& move : kMoves) {
    Player editor("vst2", Library(), kBlock);
    editor.Start(false, 44100);
    editor.Set(move.name, move.value);
    const std::vector<uint8_t> state = editor->SaveState();
    editor->LoadState(state);
    for (int i = 0; i < static_cast<int>(editor.m_Info.m_Parameters.size()); ++i) editor->SetParameter(i, editor->GetParameter(i));
    editor->SetSampleRate(48000);
    editor.Play(1.5, &tones);
    Player fresh("vst2", Library(), kBlock);
    fresh->LoadState(state);
    fresh.Start(false, 48000);
    fresh.Play(1.5, &tones);
    const double first = DifferenceDb(Stretch(editor.m_Heard, 0, 480), Stretch(fresh.m_Heard, 0, 480), 0);
    const double whole = DifferenceDb(editor.m_Heard, fresh.m_Heard, 0);
    std::printf("%s moved to %.1f: %.1f dBFS from a fresh instance (the first 10 ms %.1f dBFS)\n", move.name, move.value,
                whole, first);
    EXPECT_LE(whole, -100.0) << move.name << " moved to " << move.value;
  }
}


INSTANTIATE_TEST_SUITE_P(Formats, ControlsHeard, ::testing::Values("vst2", "vst3"));

}  // namespace
