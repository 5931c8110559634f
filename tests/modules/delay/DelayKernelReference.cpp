/*
 * Snapshots one delay tap of a voice into plain vectors and then computes that tap sample by
 * sample, so a test can compare outputs and end states with the real routines. From takes the
 * copy, Process advances it, and Matches compares a line afterwards; the copy has to be taken
 * before the voice renders, since rendering moves the same state on. Within a sample all lines are
 * read first, then the feed values are mixed, filtered and saturated, and last they are written.
 * Filter coefficients and the saturator are still reached through the voice pointer, while the
 * memories belong to the model.
 */
#include "DelayKernelReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "modules/delay/MEchotrailLineAccess.h"

namespace delay_reference {

using Access = MEchotrailLineAccess;

Line Line::From(MEchotrailMod<float>& line) {
  Line l;
  l.ringSize = Access::RingSize(line);
  l.ring.assign(Access::Ring(line), Access::Ring(line) + l.ringSize);
  l.delay = Access::Delay(line);
  l.requested = Access::Requested(line);
  l.read = Access::Read(line);
  l.write = Access::Write(line);
  l.second = Access::SecondRead(line);
  l.remaining = Access::Remaining(line);
  // One field with two uses: the fractional read index during a glide, and the weight step per
  // sample during a cross-fade.
  l.position = Access::FractionalRead(line);
  l.glideStep = Access::GlideStep(line);
  l.fadeLength = line.m_CrossfadeLength;
  return l;
}

bool Line::Matches(MEchotrailMod<float>& line) const {
  if (Access::RingSize(line) != ringSize || Access::Delay(line) != delay || Access::Requested(line) != requested ||
      Access::Read(line) != read || Access::Write(line) != write || Access::Remaining(line) != remaining)
    return false;
  // The second index and the position mean something only while a transition runs, so values left
  // over from a finished one are not a difference. The size check above must stay first, because
  // the loop below indexes both rings with it.
  if (remaining > 0 && (Access::SecondRead(line) != second || Access::FractionalRead(line) != position)) return false;
  for (int i = 0; i < ringSize; ++i)
    if (std::memcmp(&ring[static_cast<size_t>(i)], &Access::Ring(line)[i], sizeof(float)) != 0) return false;
  return true;
}

Tap Tap::From(MEchotrailPlugin::MVoice& voice, int tap) {
  Tap t;
  for (int c = 0; c < voice.mainLines[tap].GetCount(); ++c) {
    t.lines.push_back(Line::From(voice.mainLines[tap][c]));
    // An empty Line keeps shuffles[c] aligned with channel c when the tap is not shuffled; its
    // ring size is 0, so it must not be read.
    t.shuffles.push_back(voice.shuffleActive[tap] ? Line::From(voice.shuffleLines[tap][c]) : Line());
  }
  for (int side = 0; side < 2; ++side)
    if (Access::RingSize(voice.offsetLines[tap][side]) > 0) t.predelays[side] = Line::From(voice.offsetLines[tap][side]);
  t.shuffled = voice.shuffleActive[tap];
  t.freezeAmount = voice.freezeGain[tap];
  t.freezeStep = voice.freezeStep[tap];
  auto copy = [](auto& list) {
    using Item = std::remove_reference_t<decltype(list[0])>;
    return std::vector<Item>(list.GetData(), list.GetData() + list.GetCount());
  };
  t.highMain = copy(voice.mainHighPassStates[tap]);
  t.lowMain = copy(voice.mainLowPassStates[tap]);
  t.highShuffle = copy(voice.shuffleHighPassStates[tap]);
  t.lowShuffle = copy(voice.shuffleLowPassStates[tap]);
  t.saturationMain = copy(voice.mainSaturationStates[tap]);
  t.saturationShuffle = copy(voice.shuffleSaturationStates[tap]);
  // Borrowed, not owned: the voice must outlive the Tap, and Process writes the mix of its
  // saturator.
  t.voice = &voice;
  return t;
}

namespace {

float ReadTape(Line& l) {
  // Wrapping by mask needs a ring size that is a power of two: size 8 gives mask 7, and index 8
  // becomes 0.
  const int mask = l.ringSize - 1;
  if (l.remaining <= 0) {
    const int k = l.read & mask;
    l.read = (k + 1) & mask;
    return l.ring[static_cast<size_t>(k)];
  }
  // Linear interpolation between two neighbours: at position 5.25 with ring[5] = 1 and ring[6] = 3
  // the result is 1.5. Only the second index is masked, so the position itself must already lie
  // inside the ring.
  const double p = l.position;
  const int k = static_cast<int>(p);
  const float f = static_cast<float>(p - k);
  const float a = l.ring[static_cast<size_t>(k)];
  const float b = l.ring[static_cast<size_t>((k + 1) & mask)];
  const float v = (b - a) * f + a;
  l.position = std::fmod(p + l.glideStep, static_cast<double>(l.ringSize));
  const int was = l.remaining;
  l.remaining -= 1;
  // The last glide sample hands over to the integer index. The mask is needed because rounding can
  // reach the ring size: 7.6 in a ring of 8 rounds to 8 and becomes 0.
  if (was == 1) l.read = static_cast<int>(std::nearbyint(l.position)) & mask;
  return v;
}

float ReadModern(Line& l) {
  const int mask = l.ringSize - 1;
  const int k = l.read & mask;
  if (l.remaining <= 0) {
    l.read = (k + 1) & mask;
    return l.ring[static_cast<size_t>(k)];
  }
  const int m = l.second & mask;
  const float o = l.ring[static_cast<size_t>(k)];
  const float n = l.ring[static_cast<size_t>(m)];
  // The old read starts at full weight: with a fade of 4 and a step of 0.25 the weights are 1,
  // 0.75, 0.5, 0.25. The count is not lowered here; StepCrossFade does that after the write.
  const float w = static_cast<float>(l.remaining * l.position);
  l.read = (k + 1) & mask;
  l.second = (m + 1) & mask;
  return (o - n) * w + n;
}

void WriteSample(Line& l, float v) {
  const int mask = l.ringSize - 1;
  const int k = l.write & mask;
  l.ring[static_cast<size_t>(k)] = v;
  l.write = (k + 1) & mask;
}

// A new cross-fade to n within the ring (the fixtures keep pending lengths below it).
void StartCrossFade(Line& l, int n) {
  // Runs after the write index has advanced, so this is the place the next read needs: write 2, n
  // 5, ring 8 gives 5.
  l.second = (l.write - n + l.ringSize) % l.ringSize;
  // At least 1, so the step below never divides by zero.
  const int fade = std::max(l.fadeLength, 1);
  l.remaining = fade;
  l.position = 1.0 / fade;
  l.delay = l.requested = n;
}

void StepCrossFade(Line& l, int seen) {
  if (seen <= 0) return;
  // Lowered before a pending fade may start, since StartCrossFade sets a fresh count that must not
  // lose a sample.
  l.remaining -= 1;
  if (seen == 1) {
    l.read = l.second;
    if (l.requested != l.delay) StartCrossFade(l, l.requested);
  }
}

}  // namespace

void Tap::Process(const MEchotrailPlugin::ProcessBlockState& state, int freeze, int silence, int algorithm,
                  int channels, float** in, float** out, int offset, int count) {
  Switches s;
  s.freeze = freeze;
  s.silence = silence;
  s.algorithm = algorithm;
  Process(state, s, channels, in, out, offset, count);
}

namespace {

double Biquad(const MFilter& f, MFilterState& m, double x) {
  double y = f.b0 * x;
  y = y + f.fb1 * m.y1;
  y = y + f.b1 * m.x1;
  y = y + f.fb2 * m.y2;
  y = y + f.b2 * m.x2;
  // Must precede the clamp, which would let NaN through. The raw input still enters the memory, so
  // a single NaN input yields 10 for three samples in a row: its own, then through x1, then
  // through x2.
  if (std::isnan(y)) y = 10;
  y = std::clamp(y, -10.0, 10.0);
  m = MFilterState{y, x, m.y1, m.x1};
  return y;
}

}  // namespace

void Tap::Process(const MEchotrailPlugin::ProcessBlockState& state, const Switches& sw, int channels, float** in,
                  float** out, int offset, int count) {
  if (count <= 0 || channels <= 0) return;
  const int algorithm = sw.algorithm;
  const bool silence = sw.silence != 0, freeze = sw.freeze != 0;
  auto read = [&](Line& l, int& seen) {
    // Taken before the read, because ReadTape lowers the count itself and StepCrossFade needs the
    // earlier value.
    seen = l.remaining;
    return algorithm ? ReadModern(l) : ReadTape(l);
  };
  // What a line receives from its processed feed value x and its own read.
  auto written = [&](double x, float own, float a) -> float {
    // Silence wins over freeze. Under freeze the line takes back part of its own read: x = 1, own
    // = 0.5, a = 0.6 gives 0.4 + 0.3 = 0.7.
    if (silence) return 0.0f;
    if (freeze) return static_cast<float>(x * static_cast<double>(1.0f - a) + static_cast<double>(own * a));
    return static_cast<float>(x);
  };
  auto write = [&](Line& l, float v, int seen) {
    WriteSample(l, v);
    if (algorithm) StepCrossFade(l, seen);
  };
  auto stages = [&](double x, MFilterState& high, MFilterState& low) {
    if (sw.highPass) x = Biquad(voice->highPass, high, x);
    if (sw.lowPass) x = Biquad(voice->lowPass, low, x);
    return x;
  };
  // The saturator on all the writes of one sample together, in the order given.
  auto saturate = [&](std::initializer_list<std::pair<double*, MSaturationState*>> writes, double amount) {
    if (!sw.saturation) return;
    // Room for the largest batch: two main and two shuffle writes.
    float values[4];
    MSaturationState* memories[4];
    int n = 0;
    for (const auto& [x, memory] : writes) {
      values[n] = static_cast<float>(*x);
      memories[n++] = memory;
    }
    voice->saturator.mix = static_cast<float>(amount);
    voice->saturator.ProcessLanes(memories, values, n);
    n = 0;
    for (const auto& write : writes) *write.first = static_cast<double>(values[n++]);
  };
  // The feed value of a main line: Default scales the single-precision sum, the other modes
  // only the echo.
  auto mix = [&](int mode, float input, float echo, double fb) -> double {
    // With input 1, echo 0.5 and fb 0.5 this gives 0.75, and the line below gives 1.25.
    if (mode == 0) return static_cast<double>(input + echo) * fb;
    return static_cast<double>(input) + fb * static_cast<double>(echo);
  };
  auto advance = [&](float& a) {
    if (freeze && !silence) a = std::max(std::min(a + freezeStep, 1.0f), 0.0f);
  };
  const bool stagesOn = sw.highPass || sw.lowPass || sw.saturation;
  // Under Silence the stages still run on real input to keep their memories moving, though zeros
  // are written.
  const bool readInput = !silence || stagesOn;
  // Shuffled taps saturate their lines with the shuffle states, their shuffle lines with the
  // main ones.
  auto& satLines = shuffled ? saturationShuffle : saturationMain;
  if (channels == 2) {
    // Local copies: ramps start again from the state's values at each call, while the freeze
    // amount carries over.
    double fb = state.feedbackSquared, p = state.panorama, gain = state.gainSquared;
    const bool pingPong = sw.mode == 2;
    float a = freezeAmount;
    double amount = state.saturation;
    for (int i = offset; i < offset + count; ++i) {
      // The pan law, every sample (constant without ramps).
      const double g = gain + gain;
      // Gain 0.25 makes g 0.5. At p = 0.5 the left input then gives 0.25 to each side and the
      // right keeps 0.5; at p = -1 both inputs go left with 0.5.
      const float ll = static_cast<float>(p >= 0 ? (1 - p) * g : g);
      const float lr = static_cast<float>(p >= 0 ? p * g : 0.0);
      const float rr = static_cast<float>(p >= 0 ? g : (1 + p) * g);
      const float rl = static_cast<float>(p >= 0 ? 0.0 : -p * g);
      int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      const float L = read(lines[0], s0), R = read(lines[1], s1);
      float SL = 0, SR = 0;
      if (shuffled) {
        SL = read(shuffles[0], s2);
        SR = read(shuffles[1], s3);
      }
      // A predelay takes its input even under Silence, so its ring stays current.
      float inL = readInput || sw.leftOffset ? in[0][i] : 0.0f;
      float inR = readInput || sw.rightOffset ? in[1][i] : 0.0f;
      if (sw.leftOffset) {
        const float delayed = ReadTape(predelays[0]);
        WriteSample(predelays[0], inL);
        inL = delayed;
      }
      if (sw.rightOffset) {
        const float delayed = ReadTape(predelays[1]);
        WriteSample(predelays[1], inR);
        inR = delayed;
      }
      // Echo fed into each line: own side (Default, Classic) or the other side (PingPong);
      // from the shuffle lines when the tap is shuffled.
      const float echoL = shuffled ? (pingPong ? SR : SL) : (pingPong ? R : L);
      const float echoR = shuffled ? (pingPong ? SL : SR) : (pingPong ? L : R);
      const float enterL = pingPong ? ll * inL + rl * inR : inL;
      const float enterR = pingPong ? lr * inL + rr * inR : inR;
      double xL = mix(sw.mode, enterL, echoL, fb), xR = mix(sw.mode, enterR, echoR, fb);
      // Shuffle lines get no input, only the scaled main read, so a full feedback round passes
      // both lines and is scaled twice.
      double xSL = fb * static_cast<double>(pingPong ? R : L), xSR = fb * static_cast<double>(pingPong ? L : R);
      if (readInput) {
        xL = stages(xL, highMain[0], lowMain[0]);
        xR = stages(xR, highMain[1], lowMain[1]);
        if (shuffled) {
          xSL = stages(xSL, highShuffle[0], lowShuffle[0]);
          xSR = stages(xSR, highShuffle[1], lowShuffle[1]);
          saturate({{&xL, &satLines[0]}, {&xR, &satLines[1]}, {&xSL, &saturationMain[0]}, {&xSR, &saturationMain[1]}},
                   amount);
        } else {
          saturate({{&xL, &satLines[0]}, {&xR, &satLines[1]}}, amount);
        }
      }
      write(lines[0], written(xL, L, a), s0);
      write(lines[1], written(xR, R, a), s1);
      if (shuffled) {
        write(shuffles[0], written(xSL, SL, a), s2);
        write(shuffles[1], written(xSR, SR, a), s3);
      }
      // Moved after use, so the first sample has the start value, and independent of the ramp
      // switch.
      if (sw.saturation) amount += state.saturationStep;
      advance(a);
      // PingPong applied pan and gain on the way in, so its reads are added as they are.
      if (pingPong) {
        out[0][i] += shuffled ? SL + L : L;
        out[1][i] += shuffled ? SR + R : R;
      } else {
        out[0][i] += (L + SL) * ll + (R + SR) * rl;
        out[1][i] += (L + SL) * lr + (R + SR) * rr;
      }
      if (sw.ramp) {
        fb += state.feedbackSquaredStep;
        p += state.panoramaStep;
        gain += state.gainSquaredStep;
      }
    }
    freezeAmount = a;
    return;
  }
  // Without exactly two channels there is no opposite side, so PingPong becomes Classic.
  const int mode = sw.mode == 0 ? 0 : 1;
  const float stored = freezeAmount;
  float a = stored;
  for (int c = 0; c < channels; ++c) {
    const auto k = static_cast<size_t>(c);
    // Each channel replays the same freeze and ramp course from the start; the value stored at the
    // end is therefore the same whichever channel ran last.
    a = stored;
    double amount = state.saturation, fb = state.feedbackSquared, gain = state.gainSquared;
    for (int i = offset; i < offset + count; ++i) {
      int s0 = 0, s1 = 0;
      const float X = read(lines[k], s0);
      const float S = shuffled ? read(shuffles[k], s1) : 0.0f;
      const float x = readInput ? in[c][i] : 0.0f;
      double v = mix(mode, x, shuffled ? S : X, fb);
      double vS = static_cast<double>(X) * fb;
      if (readInput) {
        v = stages(v, highMain[k], lowMain[k]);
        if (shuffled) {
          vS = stages(vS, highShuffle[k], lowShuffle[k]);
          saturate({{&v, &satLines[k]}, {&vS, &saturationMain[k]}}, amount);
        } else {
          saturate({{&v, &satLines[k]}}, amount);
        }
      }
      write(lines[k], written(v, X, a), s0);
      if (shuffled) write(shuffles[k], written(vS, S, a), s1);
      if (sw.saturation) amount += state.saturationStep;
      advance(a);
      out[c][i] += static_cast<float>(static_cast<double>(shuffled ? X + S : X) * gain);
      if (sw.ramp) {
        fb += state.feedbackSquaredStep;
        gain += state.gainSquaredStep;
      }
    }
  }
  freezeAmount = a;
}

}  // namespace delay_reference
