#pragma once
// The delay's block kernel: MEchotrailPlugin::ProcessBlock and its per-sample line steps.
//
// Per sample, on a line (indices masked with ringSize - 1):
//   ReadTape       outside a glide the integer read; during a glide the linear read at the
//                  fractional position, which then advances by the glide step (wrapping by
//                  one subtraction: 0 <= position + step < 2 ringSize, so it equals fmod);
//                  the last glide sample sets the read index to the rounded position
//   ReadModern     outside a cross-fade the integer read; during one the blend
//                  (old - new) w + new with w = remaining x (1 / fade length) in single
//                  precision, both positions advancing
//   WriteSample    stores at the write index and advances it
//   StepCrossFade  after the line's write: counts the cross-fade down; its last sample hands
//                  the read over to the new position and starts a pending length
// Arithmetic: sums and blends in single precision, products with the feedback and the
// freeze mix in double precision rounded to single when stored. This file is compiled with
// -ffp-contract=off so no multiply-add is fused behind the rules.
//
// Only MEchotrailKernel.cpp includes it; everything else calls the instantiated routines.
#include <algorithm>
#include <cassert>

#include "modules/delay/MEchotrailLineAccess.h"
#include "modules/delay/MEchotrailPlugin.h"

namespace MEchotrailKernel {

using Line = MEchotrailMod<float>;
using Access = MEchotrailLineAccess;

// The contract the callers keep: a ring of a power of two of at least 2 samples.
inline void AssertLine([[maybe_unused]] Line& line) {
  assert(Access::RingSize(line) >= 2 && Access::Ring(line) != nullptr);
}

inline float ReadTape(Line& line) {
  float* ring = Access::Ring(line);
  const int ringSize = Access::RingSize(line);
  const int mask = ringSize - 1;
  int& remaining = Access::Remaining(line);
  if (remaining <= 0) {
    const int k = Access::Read(line) & mask;
    Access::Read(line) = (k + 1) & mask;
    return ring[k];
  }
  const double p = Access::FractionalRead(line);
  const int k = static_cast<int>(p);
  const float f = static_cast<float>(p - k);
  const float a = ring[k & mask];
  const float b = ring[(k + 1) & mask];
  const float value = (b - a) * f + a;
  double next = p + Access::GlideStep(line);
  if (next >= ringSize) next -= ringSize;
  Access::FractionalRead(line) = next;
  if (remaining-- == 1) Access::Read(line) = static_cast<int>(std::nearbyint(next)) & mask;
  return value;
}

// The read of the Modern algorithm; remainingSeen receives the count its StepCrossFade uses.
inline float ReadModern(Line& line, int& remainingSeen) {
  float* ring = Access::Ring(line);
  const int mask = Access::RingSize(line) - 1;
  const int remaining = Access::Remaining(line);
  remainingSeen = remaining;
  const int k = Access::Read(line) & mask;
  Access::Read(line) = (k + 1) & mask;
  if (remaining <= 0) return ring[k];
  const int m = Access::SecondRead(line) & mask;
  Access::SecondRead(line) = (m + 1) & mask;
  const float oldSample = ring[k];
  const float newSample = ring[m];
  const float w = static_cast<float>(remaining * Access::FractionalRead(line));
  return (oldSample - newSample) * w + newSample;
}

inline void WriteSample(Line& line, float value) {
  const int mask = Access::RingSize(line) - 1;
  const int k = Access::Write(line) & mask;
  Access::Ring(line)[k] = value;
  Access::Write(line) = (k + 1) & mask;
}

// The pending length's ring was reserved when it was requested (MVoice::SetTapDelay), so
// starting it here allocates nothing.
inline void StepCrossFade(Line& line, int remainingSeen) {
  if (remainingSeen <= 0) return;
  Access::Remaining(line) = remainingSeen - 1;
  if (remainingSeen != 1) return;
  Access::Read(line) = Access::SecondRead(line);
  if (Access::Requested(line) != Access::Delay(line)) line.SetCountB(Access::Requested(line));
}

template <int Algorithm>
inline float Read(Line& line, int& remainingSeen) {
  if constexpr (Algorithm == 1) return ReadModern(line, remainingSeen);
  else return ReadTape(line);
}

template <int Algorithm>
inline void Write(Line& line, float value, int remainingSeen) {
  WriteSample(line, value);
  if constexpr (Algorithm == 1) StepCrossFade(line, remainingSeen);
}

// What a line receives: v = sum × feedback, or with the freeze mix
// sum × feedback × (1 - a) + own × a; zero under Silence.
template <int Freeze, int Silence>
inline float Feed(float sum, double feedback, float own, float a) {
  if constexpr (Silence == 1) {
    return 0.0f;
  } else if constexpr (Freeze == 1) {
    const float keep = 1.0f - a;
    const float held = own * a;
    return static_cast<float>(static_cast<double>(sum) * feedback * static_cast<double>(keep) + static_cast<double>(held));
  } else {
    return static_cast<float>(static_cast<double>(sum) * feedback);
  }
}

template <int Freeze, int Silence>
inline void AdvanceFreeze(float& a, float step) {
  if constexpr (Freeze == 1 && Silence == 0) a = std::max(std::min(a + step, 1.0f), 0.0f);
}

// The four stereo pan gains from panorama and gain (G = 2 gain), rounded to single.
struct PanGains {
  float leftToLeft, rightToLeft, leftToRight, rightToRight;
  PanGains(double panorama, double gain) {
    const double g = gain + gain;
    if (panorama >= 0) {
      leftToLeft = static_cast<float>((1 - panorama) * g);
      leftToRight = static_cast<float>(panorama * g);
      rightToRight = static_cast<float>(g);
      rightToLeft = 0.0f;
    } else {
      leftToLeft = static_cast<float>(g);
      rightToLeft = static_cast<float>(-panorama * g);
      rightToRight = static_cast<float>((1 + panorama) * g);
      leftToRight = 0.0f;
    }
  }
};

}  // namespace MEchotrailKernel

template <int Ramp, int Mode, int LeftOffset, int RightOffset, int HighPass, int LowPass, int Saturation, int Freeze,
          int Silence, int Algorithm>
void MEchotrailPlugin::ProcessBlock(ProcessBlockState state, MVoice& voice, int tap, float** in, float** out, int offset,
                                    int count) {
  static_assert(Ramp == 0 && Mode == 0 && LeftOffset == 0 && RightOffset == 0 && HighPass == 0 && LowPass == 0 &&
                    Saturation == 0,
                "this stage of the delay kernel is not built yet");
  using namespace MEchotrailKernel;
  const int channels = m_MainChannels;
  float amount = voice.freezeGain[tap];
  const float step = voice.freezeStep[tap];
  const double feedback = state.feedbackSquared;
  const bool shuffled = voice.shuffleActive[tap];
  MEchotrailLineList& lines = voice.mainLines[tap];
  MEchotrailLineList& seconds = voice.shuffleLines[tap];
  const int end = offset + count;
  if (count > 0 && channels == 2) {
    Line& left = lines[0];
    Line& right = lines[1];
    AssertLine(left);
    AssertLine(right);
    const PanGains pan(state.panorama, state.gainSquared);
    if (!shuffled) {
      for (int i = offset; i < end; ++i) {
        int seenL = 0, seenR = 0;
        const float l = Read<Algorithm>(left, seenL);
        const float r = Read<Algorithm>(right, seenR);
        if constexpr (Silence == 1) {
          Write<Algorithm>(left, 0.0f, seenL);
          Write<Algorithm>(right, 0.0f, seenR);
        } else {
          const float inL = in[0][i];
          const float inR = in[1][i];
          Write<Algorithm>(left, Feed<Freeze, Silence>(inL + l, feedback, l, amount), seenL);
          Write<Algorithm>(right, Feed<Freeze, Silence>(inR + r, feedback, r, amount), seenR);
        }
        out[0][i] += l * pan.leftToLeft + r * pan.rightToLeft;
        out[1][i] += l * pan.leftToRight + r * pan.rightToRight;
        AdvanceFreeze<Freeze, Silence>(amount, step);
      }
    } else {
      Line& secondLeft = seconds[0];
      Line& secondRight = seconds[1];
      AssertLine(secondLeft);
      AssertLine(secondRight);
      for (int i = offset; i < end; ++i) {
        int seenL = 0, seenR = 0, seenSL = 0, seenSR = 0;
        const float l = Read<Algorithm>(left, seenL);
        const float r = Read<Algorithm>(right, seenR);
        const float sl = Read<Algorithm>(secondLeft, seenSL);
        const float sr = Read<Algorithm>(secondRight, seenSR);
        if constexpr (Silence == 1) {
          Write<Algorithm>(left, 0.0f, seenL);
          Write<Algorithm>(right, 0.0f, seenR);
          Write<Algorithm>(secondLeft, 0.0f, seenSL);
          Write<Algorithm>(secondRight, 0.0f, seenSR);
        } else {
          const float inL = in[0][i];
          const float inR = in[1][i];
          Write<Algorithm>(left, Feed<Freeze, Silence>(inL + sl, feedback, l, amount), seenL);
          Write<Algorithm>(right, Feed<Freeze, Silence>(inR + sr, feedback, r, amount), seenR);
          Write<Algorithm>(secondLeft, Feed<Freeze, Silence>(l, feedback, sl, amount), seenSL);
          Write<Algorithm>(secondRight, Feed<Freeze, Silence>(r, feedback, sr, amount), seenSR);
        }
        const float sumL = l + sl;
        const float sumR = r + sr;
        out[0][i] += sumL * pan.leftToLeft + sumR * pan.rightToLeft;
        out[1][i] += sumL * pan.leftToRight + sumR * pan.rightToRight;
        AdvanceFreeze<Freeze, Silence>(amount, step);
      }
    }
  } else if (count > 0 && channels > 0) {
    const double gain = state.gainSquared;
    const float stored = amount;
    for (int c = 0; c < channels; ++c) {
      amount = stored;
      Line& line = lines[c];
      AssertLine(line);
      float* input = in[c];
      float* output = out[c];
      if (!shuffled) {
        for (int i = offset; i < end; ++i) {
          int seen = 0;
          const float x = Read<Algorithm>(line, seen);
          if constexpr (Silence == 1) Write<Algorithm>(line, 0.0f, seen);
          else Write<Algorithm>(line, Feed<Freeze, Silence>(input[i] + x, feedback, x, amount), seen);
          output[i] += static_cast<float>(static_cast<double>(x) * gain);
          AdvanceFreeze<Freeze, Silence>(amount, step);
        }
      } else {
        Line& second = seconds[c];
        AssertLine(second);
        for (int i = offset; i < end; ++i) {
          int seen = 0, seenS = 0;
          const float x = Read<Algorithm>(line, seen);
          const float s = Read<Algorithm>(second, seenS);
          if constexpr (Silence == 1) {
            Write<Algorithm>(line, 0.0f, seen);
            Write<Algorithm>(second, 0.0f, seenS);
          } else {
            Write<Algorithm>(line, Feed<Freeze, Silence>(input[i] + s, feedback, x, amount), seen);
            Write<Algorithm>(second, Feed<Freeze, Silence>(x, feedback, s, amount), seenS);
          }
          output[i] += static_cast<float>(static_cast<double>(x + s) * gain);
          AdvanceFreeze<Freeze, Silence>(amount, step);
        }
      }
    }
  }
  voice.freezeGain[tap] = amount;
}
