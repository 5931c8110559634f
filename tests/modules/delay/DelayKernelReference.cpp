#include "DelayKernelReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  l.position = Access::FractionalRead(line);
  l.glideStep = Access::GlideStep(line);
  l.fadeLength = line.m_CrossfadeLength;
  return l;
}

bool Line::Matches(MEchotrailMod<float>& line) const {
  if (Access::RingSize(line) != ringSize || Access::Delay(line) != delay || Access::Requested(line) != requested ||
      Access::Read(line) != read || Access::Write(line) != write || Access::Remaining(line) != remaining)
    return false;
  if (remaining > 0 && (Access::SecondRead(line) != second || Access::FractionalRead(line) != position)) return false;
  for (int i = 0; i < ringSize; ++i)
    if (std::memcmp(&ring[static_cast<size_t>(i)], &Access::Ring(line)[i], sizeof(float)) != 0) return false;
  return true;
}

Tap Tap::From(MEchotrailPlugin::MVoice& voice, int tap) {
  Tap t;
  for (int c = 0; c < voice.mainLines[tap].GetCount(); ++c) {
    t.lines.push_back(Line::From(voice.mainLines[tap][c]));
    t.shuffles.push_back(voice.shuffleActive[tap] ? Line::From(voice.shuffleLines[tap][c]) : Line());
  }
  t.shuffled = voice.shuffleActive[tap];
  t.freezeAmount = voice.freezeGain[tap];
  t.freezeStep = voice.freezeStep[tap];
  return t;
}

namespace {

float ReadTape(Line& l) {
  const int mask = l.ringSize - 1;
  if (l.remaining <= 0) {
    const int k = l.read & mask;
    l.read = (k + 1) & mask;
    return l.ring[static_cast<size_t>(k)];
  }
  const double p = l.position;
  const int k = static_cast<int>(p);
  const float f = static_cast<float>(p - k);
  const float a = l.ring[static_cast<size_t>(k)];
  const float b = l.ring[static_cast<size_t>((k + 1) & mask)];
  const float v = (b - a) * f + a;
  l.position = std::fmod(p + l.glideStep, static_cast<double>(l.ringSize));
  const int was = l.remaining;
  l.remaining -= 1;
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
  l.second = (l.write - n + l.ringSize) % l.ringSize;
  const int fade = std::max(l.fadeLength, 1);
  l.remaining = fade;
  l.position = 1.0 / fade;
  l.delay = l.requested = n;
}

void StepCrossFade(Line& l, int seen) {
  if (seen <= 0) return;
  l.remaining -= 1;
  if (seen == 1) {
    l.read = l.second;
    if (l.requested != l.delay) StartCrossFade(l, l.requested);
  }
}

}  // namespace

void Tap::Process(const MEchotrailPlugin::ProcessBlockState& state, int freeze, int silence, int algorithm,
                  int channels, float** in, float** out, int offset, int count) {
  if (count <= 0 || channels <= 0) return;
  const double fb = state.feedbackSquared;
  auto read = [&](Line& l, int& seen) {
    seen = l.remaining;
    return algorithm ? ReadModern(l) : ReadTape(l);
  };
  auto write = [&](Line& l, float v, int seen) {
    WriteSample(l, silence ? 0.0f : v);
    if (algorithm) StepCrossFade(l, seen);
  };
  auto feed = [&](float sum, float own, float a) -> float {
    if (freeze && !silence) {
      const float keep = 1.0f - a;
      const float held = own * a;
      return static_cast<float>(static_cast<double>(sum) * fb * static_cast<double>(keep) + static_cast<double>(held));
    }
    return static_cast<float>(static_cast<double>(sum) * fb);
  };
  auto advance = [&](float& a) {
    if (freeze && !silence) a = std::max(std::min(a + freezeStep, 1.0f), 0.0f);
  };
  if (channels == 2) {
    const double g = state.gainSquared + state.gainSquared;
    const double p = state.panorama;
    const float ll = static_cast<float>(p >= 0 ? (1 - p) * g : g);
    const float lr = static_cast<float>(p >= 0 ? p * g : 0.0);
    const float rr = static_cast<float>(p >= 0 ? g : (1 + p) * g);
    const float rl = static_cast<float>(p >= 0 ? 0.0 : -p * g);
    float a = freezeAmount;
    for (int i = offset; i < offset + count; ++i) {
      int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      const float L = read(lines[0], s0), R = read(lines[1], s1);
      float SL = 0, SR = 0;
      if (shuffled) {
        SL = read(shuffles[0], s2);
        SR = read(shuffles[1], s3);
      }
      const float inL = silence ? 0.0f : in[0][i];
      const float inR = silence ? 0.0f : in[1][i];
      if (shuffled) {
        write(lines[0], feed(inL + SL, L, a), s0);
        write(lines[1], feed(inR + SR, R, a), s1);
        write(shuffles[0], feed(L, SL, a), s2);
        write(shuffles[1], feed(R, SR, a), s3);
        out[0][i] += (L + SL) * ll + (R + SR) * rl;
        out[1][i] += (L + SL) * lr + (R + SR) * rr;
      } else {
        write(lines[0], feed(inL + L, L, a), s0);
        write(lines[1], feed(inR + R, R, a), s1);
        out[0][i] += L * ll + R * rl;
        out[1][i] += L * lr + R * rr;
      }
      advance(a);
    }
    freezeAmount = a;
    return;
  }
  const float stored = freezeAmount;
  float a = stored;
  for (int c = 0; c < channels; ++c) {
    a = stored;
    for (int i = offset; i < offset + count; ++i) {
      int s0 = 0, s1 = 0;
      const float X = read(lines[static_cast<size_t>(c)], s0);
      const float x = silence ? 0.0f : in[c][i];
      if (shuffled) {
        const float S = read(shuffles[static_cast<size_t>(c)], s1);
        write(lines[static_cast<size_t>(c)], feed(x + S, X, a), s0);
        write(shuffles[static_cast<size_t>(c)], feed(X, S, a), s1);
        out[c][i] += static_cast<float>(static_cast<double>(X + S) * state.gainSquared);
      } else {
        write(lines[static_cast<size_t>(c)], feed(x + X, X, a), s0);
        out[c][i] += static_cast<float>(static_cast<double>(X) * state.gainSquared);
      }
      advance(a);
    }
  }
  freezeAmount = a;
}

}  // namespace delay_reference
