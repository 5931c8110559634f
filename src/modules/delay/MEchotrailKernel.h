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
//   Predelay       an offset predelay line in front of one stereo input: ReadTape, then
//                  WriteSample of the input (it always glides, whatever the algorithm)
// Ramp routines recompute the pan gains every sample and advance panorama, gain and feedback
// by their steps after the sample's writes and outputs; the saturation amount advances in
// every Saturation routine.
// Feed value of a line: "Default" (input + echo) × feedback with the sum in single precision;
// "Classic" input + feedback × echo in double; "PingPong" (stereo) the single-precision panned
// input plus feedback × the other side's echo in double, its reads going to the outputs
// unscaled. The feedback stages then act on it in double precision: high-pass, low-pass (each
// clamped to -10 .. 10, NaN becoming +10), the saturator on the value rounded to single (the
// writes of a sample channel by channel, then the shuffle lines, in calls of
// MSaturation::ProcessLanes: one per sample; or, where the amount is constant and no read of
// a batch of kSaturationBatch samples waits for its writes, the values go into the rings at
// once and each line's stretch of its ring is shaped in place once per batch, see
// HeldWrites); the freeze mix follows and the result is rounded to single when stored.
// Arithmetic: sums and blends in single precision, products with the feedback and the
// freeze mix in double precision rounded to single when stored. This file is compiled with
// -ffp-contract=off so no multiply-add is fused behind the rules.
//
// Only the twelve instance files (MEchotrailKernel*.cpp, one per Ramp, Mode and LeftOffset)
// include it; everything else runs the routines through MEchotrailRoutineTable.
#include <emmintrin.h>

#include <algorithm>
#include <cassert>

#include "modules/delay/MEchotrailLineAccess.h"
#include "modules/delay/MEchotrailPlugin.h"

// The per-sample steps are small and run inside every routine's loop: they are always
// inlined, also where a file of many routines would exceed the compiler's inlining budget.
// Sanitizer builds check behaviour, not speed, and leave inlining to the compiler: forced
// inlining under their instrumentation costs several times the compile time and memory.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define M_ECHOTRAIL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(M_ECHOTRAIL_SANITIZED)
#define M_ECHOTRAIL_STEP inline
#define M_ECHOTRAIL_INLINE_LAMBDA
#else
#define M_ECHOTRAIL_STEP inline __attribute__((always_inline))
#define M_ECHOTRAIL_INLINE_LAMBDA __attribute__((always_inline))
#endif

namespace MEchotrailKernel {

using Line = MEchotrailMod<float>;
using Access = MEchotrailLineAccess;

// The contract the callers keep: a ring of a power of two of at least 2 samples.
M_ECHOTRAIL_STEP void AssertLine([[maybe_unused]] Line& line) {
  assert(Access::RingSize(line) >= 2 && Access::Ring(line) != nullptr);
}

// A predelay switched into a routine has a length of at least one sample (a line of length 0
// has no ring at all).
M_ECHOTRAIL_STEP void AssertPredelay([[maybe_unused]] Line& line) {
  assert(Access::Delay(line) >= 1);
  AssertLine(line);
}

M_ECHOTRAIL_STEP float ReadTape(Line& line) {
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
M_ECHOTRAIL_STEP float ReadModern(Line& line, int& remainingSeen) {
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

M_ECHOTRAIL_STEP void WriteSample(Line& line, float value) {
  const int mask = Access::RingSize(line) - 1;
  const int k = Access::Write(line) & mask;
  Access::Ring(line)[k] = value;
  Access::Write(line) = (k + 1) & mask;
}

// The pending length's ring was reserved when it was requested (MVoice::SetTapDelay), so
// starting it here allocates nothing.
M_ECHOTRAIL_STEP void StepCrossFade(Line& line, int remainingSeen) {
  if (remainingSeen <= 0) return;
  Access::Remaining(line) = remainingSeen - 1;
  if (remainingSeen != 1) return;
  Access::Read(line) = Access::SecondRead(line);
  if (Access::Requested(line) != Access::Delay(line)) line.SetCountB(Access::Requested(line));
}

// One input sample through an offset predelay: the delayed sample comes out, the new one goes in.
M_ECHOTRAIL_STEP float Predelay(Line& line, float input) {
  const float delayed = ReadTape(line);
  WriteSample(line, input);
  return delayed;
}

template <int Algorithm>
M_ECHOTRAIL_STEP float Read(Line& line, int& remainingSeen) {
  if constexpr (Algorithm == 1) return ReadModern(line, remainingSeen);
  else return ReadTape(line);
}

template <int Algorithm>
M_ECHOTRAIL_STEP void Write(Line& line, float value, int remainingSeen) {
  WriteSample(line, value);
  if constexpr (Algorithm == 1) StepCrossFade(line, remainingSeen);
}

// The written value of a line from its feed value x (a double): x itself rounded to single,
// or with the freeze mix x × (1 - a) + own × a; zero under Silence.
template <int Freeze, int Silence>
M_ECHOTRAIL_STEP float Written(double x, float own, float a) {
  if constexpr (Silence == 1) {
    return 0.0f;
  } else if constexpr (Freeze == 1) {
    const float keep = 1.0f - a;
    const float held = own * a;
    return static_cast<float>(x * static_cast<double>(keep) + static_cast<double>(held));
  } else {
    return static_cast<float>(x);
  }
}

// The feed value of a line from an input sample and the echo fed back into it: "Default"
// scales their single-precision sum, "Classic" and "PingPong" only the echo.
template <int Mode>
M_ECHOTRAIL_STEP double Mix(float input, float echo, double feedback) {
  if constexpr (Mode == 0) return static_cast<double>(input + echo) * feedback;
  else return static_cast<double>(input) + feedback * static_cast<double>(echo);
}

// The coefficients of one feedback filter, copied for the call so that they stay in
// registers across the saturator's indirect call and the stores into lines and memories.
struct Biquad {
  double b0, fb1, b1, fb2, b2;
  M_ECHOTRAIL_STEP explicit Biquad(const MFilter& f) : b0(f.b0), fb1(f.fb1), b1(f.b1), fb2(f.fb2), b2(f.b2) {}
};

// One second-order step of the feedback band-pass, clamped to -10 .. 10 (NaN becomes +10);
// the memory keeps the clamped output.
M_ECHOTRAIL_STEP double FilterStep(const Biquad& filter, MFilterState& memory, double x) {
  double y = filter.b0 * x + filter.fb1 * memory.y1 + filter.b1 * memory.x1 + filter.fb2 * memory.y2 +
             filter.b2 * memory.x2;
  y = y < 10 ? y : 10;
  y = y > -10 ? y : -10;
  memory.y2 = memory.y1;
  memory.x2 = memory.x1;
  memory.y1 = y;
  memory.x1 = x;
  return y;
}

// The feedback filter of two lines at once (left and right, or the two shuffle lines), one
// per lane of an SSE2 pair: FilterStep's arithmetic in its order on each lane, the clamps as
// minimum and maximum, which give the bound for NaN as FilterStep's comparisons do.
struct BiquadPair {
  __m128d b0, fb1, b1, fb2, b2;
  M_ECHOTRAIL_STEP explicit BiquadPair(const Biquad& f)
      : b0(_mm_set1_pd(f.b0)), fb1(_mm_set1_pd(f.fb1)), b1(_mm_set1_pd(f.b1)), fb2(_mm_set1_pd(f.fb2)),
        b2(_mm_set1_pd(f.b2)) {}
};

// The two lines' memories of one filter in registers for a routine's loop (On 1), or nothing
// (On 0, a routine without the filter); Store writes them back after the loop.
template <int On>
struct FilterPairMemory {
  M_ECHOTRAIL_STEP FilterPairMemory(MFilterState*, MFilterState*) {}
  M_ECHOTRAIL_STEP void Store() const {}
};
template <>
struct FilterPairMemory<1> {
  MFilterState* first;
  MFilterState* second;
  __m128d y1, x1, y2, x2;
  M_ECHOTRAIL_STEP FilterPairMemory(MFilterState* a, MFilterState* b)
      : first(a), second(b), y1(_mm_set_pd(b->y1, a->y1)), x1(_mm_set_pd(b->x1, a->x1)),
        y2(_mm_set_pd(b->y2, a->y2)), x2(_mm_set_pd(b->x2, a->x2)) {}
  M_ECHOTRAIL_STEP void Store() const {
    _mm_storel_pd(&first->y1, y1);
    _mm_storeh_pd(&second->y1, y1);
    _mm_storel_pd(&first->x1, x1);
    _mm_storeh_pd(&second->x1, x1);
    _mm_storel_pd(&first->y2, y2);
    _mm_storeh_pd(&second->y2, y2);
    _mm_storel_pd(&first->x2, x2);
    _mm_storeh_pd(&second->x2, x2);
  }
};

M_ECHOTRAIL_STEP __m128d FilterPairStep(const BiquadPair& f, FilterPairMemory<1>& m, __m128d x) {
  __m128d y = _mm_add_pd(_mm_mul_pd(f.b0, x), _mm_mul_pd(f.fb1, m.y1));
  y = _mm_add_pd(y, _mm_mul_pd(f.b1, m.x1));
  y = _mm_add_pd(y, _mm_mul_pd(f.fb2, m.y2));
  y = _mm_add_pd(y, _mm_mul_pd(f.b2, m.x2));
  y = _mm_min_pd(y, _mm_set1_pd(10.0));
  y = _mm_max_pd(y, _mm_set1_pd(-10.0));
  m.y2 = m.y1;
  m.x2 = m.x1;
  m.y1 = y;
  m.x1 = x;
  return y;
}

// The feedback stages of one write: high-pass, low-pass, then the saturator at the sample's
// amount. Each write brings its own memories.
struct Feedback {
  Biquad highPass, lowPass;
  MSaturation& saturator;
  explicit Feedback(MEchotrailPlugin::MVoice& voice)
      : highPass(voice.highPass), lowPass(voice.lowPass), saturator(voice.saturator) {}
};

// The two filters of two lines (x and y) with memories in registers, as Stages without the
// saturator on each.
template <int HighPass, int LowPass>
M_ECHOTRAIL_STEP void PairStages(const Feedback& voice, FilterPairMemory<HighPass>& high,
                                 FilterPairMemory<LowPass>& low, double& x, double& y) {
  if constexpr (HighPass == 1 || LowPass == 1) {
    __m128d v = _mm_set_pd(y, x);
    if constexpr (HighPass == 1) v = FilterPairStep(BiquadPair(voice.highPass), high, v);
    if constexpr (LowPass == 1) v = FilterPairStep(BiquadPair(voice.lowPass), low, v);
    x = _mm_cvtsd_f64(v);
    y = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
  }
}

template <int HighPass, int LowPass, int Saturation>
M_ECHOTRAIL_STEP double Stages(const Feedback& voice, MFilterState& highMemory, MFilterState& lowMemory,
                     MSaturationState& saturationState, float amount, double x) {
  if constexpr (HighPass == 1) x = FilterStep(voice.highPass, highMemory, x);
  if constexpr (LowPass == 1) x = FilterStep(voice.lowPass, lowMemory, x);
  if constexpr (Saturation == 1) {
    voice.saturator.mix = amount;
    x = static_cast<double>(voice.saturator.processSample(voice.saturator, saturationState, static_cast<float>(x)));
  }
  return x;
}

// The saturator on the values of one sample's writes (Count of them, each with its own
// memory) at the sample's amount, all in one call of its lane kernel; each value is rounded
// to single on the way in.
template <int Count>
M_ECHOTRAIL_STEP void Saturate(const Feedback& voice, float amount, MSaturationState* const (&states)[Count],
                               double* const (&x)[Count]) {
  float values[Count];
  for (int i = 0; i < Count; ++i) values[i] = static_cast<float>(*x[i]);
  voice.saturator.mix = amount;
  voice.saturator.ProcessLanes(states, values, Count);
  for (int i = 0; i < Count; ++i) *x[i] = static_cast<double>(values[i]);
}

// Samples whose saturation a Saturation routine may hold back for one lane-kernel call per
// line. Longer batches spend fewer calls but come in longer bursts beside the filters'
// chains: 32 ran ahead of both 16 and 64.
constexpr int kSaturationBatch = 32;

// Whether the saturation of kSaturationBatch samples' writes can wait for the reads in
// between: the line is outside a glide or cross-fade (its read advances by one sample, as its
// write does), its ring holds a whole batch, and its read is at its write or at least
// kSaturationBatch samples behind it, so no read of the batch reaches a position the batch
// has written.
M_ECHOTRAIL_STEP bool HoldsBatch(Line& line) {
  if (Access::Remaining(line) > 0 || Access::RingSize(line) < kSaturationBatch) return false;
  const int distance = (Access::Write(line) - Access::Read(line)) & (Access::RingSize(line) - 1);
  return distance == 0 || distance >= kSaturationBatch;
}

// The saturator on count values of one line in place, each in turn with the line's memory:
// the lane kernel of a plain stage, the per-sample form otherwise (MSaturation::ProcessLanes
// with every value on the same memory).
M_ECHOTRAIL_STEP void SaturateRun(MSaturation& saturator, MSaturationState& state, float* values, int count) {
  if (saturator.processLanes != nullptr) {
    saturator.processLanes(saturator, values, count);
  } else {
    for (int i = 0; i < count; ++i) values[i] = saturator.processSample(saturator, state, values[i]);
  }
}

// The writes of a Saturation routine's lines (Lanes of them, each with its saturator memory)
// for lines that hold a batch at a constant amount: each sample's feed values go into the
// rings at once, rounded to single, and every kSaturationBatch samples (and at the end of the
// block) the saturator shapes the held stretch of each ring in place, one call per line (two
// where the stretch wraps), followed by the freeze mix, or zeros under Silence. No read of
// the batch sees a held value (HoldsBatch), the lane kernel shapes each value alone and each
// line runs on its own memory in sample order, so the rings and memories come out as from
// per-sample calls. Outside a glide or cross-fade a write is WriteSample whatever the
// algorithm (the cross-fade step has nothing to count).
template <int Lanes, int Freeze, int Silence>
struct HeldWrites {
  static constexpr bool kMix = Freeze == 1 && Silence == 0;
  static constexpr int kCapacity = kMix ? Lanes * kSaturationBatch : 1;
  Line* lines[Lanes];
  MSaturationState* states[Lanes];
  float own[kCapacity];
  float amounts[kMix ? kSaturationBatch : 1];

  M_ECHOTRAIL_STEP HeldWrites(Line* const (&targets)[Lanes], MSaturationState* const (&memories)[Lanes]) {
    for (int k = 0; k < Lanes; ++k) {
      lines[k] = targets[k];
      states[k] = memories[k];
    }
  }
  // One sample's feed values x (rounded to single here) into the rings; held counts the
  // samples held so far, and a full batch is shaped. The lines' reads and the freeze amount a
  // are kept for the freeze mix.
  M_ECHOTRAIL_STEP void Hold(const Feedback& voice, float amount, int& held, const double (&x)[Lanes],
                             const float (&reads)[Lanes], float a) {
    for (int k = 0; k < Lanes; ++k) WriteSample(*lines[k], static_cast<float>(x[k]));
    if constexpr (kMix) {
      for (int k = 0; k < Lanes; ++k) own[held * Lanes + k] = reads[k];
      amounts[held] = a;
    }
    if (++held == kSaturationBatch) Flush(voice, amount, held);
  }
  // Shapes the held samples of every line and counts them off.
  M_ECHOTRAIL_STEP void Flush(const Feedback& voice, float amount, int& held) {
    const int n = held;
    held = 0;
    if (n == 0) return;
    voice.saturator.mix = amount;
    for (int k = 0; k < Lanes; ++k) {
      Line& line = *lines[k];
      float* ring = Access::Ring(line);
      const int size = Access::RingSize(line);
      const int mask = size - 1;
      const int first = (Access::Write(line) - n) & mask;
      const int before = std::min(n, size - first);
      SaturateRun(voice.saturator, *states[k], ring + first, before);
      if (before < n) SaturateRun(voice.saturator, *states[k], ring, n - before);
      if constexpr (Freeze == 1 || Silence == 1) {
        for (int j = 0; j < n; ++j) {
          float& value = ring[(first + j) & mask];
          if constexpr (kMix) value = Written<Freeze, Silence>(static_cast<double>(value), own[j * Lanes + k], amounts[j]);
          else value = 0.0f;
        }
      }
    }
  }
};

template <int Freeze, int Silence>
M_ECHOTRAIL_STEP void AdvanceFreeze(float& a, float step) {
  if constexpr (Freeze == 1 && Silence == 0) a = std::max(std::min(a + step, 1.0f), 0.0f);
}

// The four stereo pan gains from panorama and gain (G = 2 gain), rounded to single.
struct PanGains {
  float leftToLeft, rightToLeft, leftToRight, rightToRight;
  M_ECHOTRAIL_STEP PanGains(double panorama, double gain) {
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
  static_assert(Ramp >= 0 && Ramp <= 1 && LeftOffset >= 0 && LeftOffset <= 1 && RightOffset >= 0 && RightOffset <= 1,
                "Ramp and the offset switches are 0 or 1");
  static_assert(Mode >= 0 && Mode <= 2, "Mode is 0 Default, 1 Classic or 2 PingPong");
  using namespace MEchotrailKernel;
  // Under Silence the lines receive zeros; the input is read only to keep the feedback
  // stages' memories and the predelays running.
  constexpr bool kStages = HighPass == 1 || LowPass == 1 || Saturation == 1;
  constexpr bool kReadInput = Silence == 0 || kStages;
  const int channels = m_MainChannels;
  float amount = voice.freezeGain[tap];
  const float step = voice.freezeStep[tap];
  const bool shuffled = voice.shuffleActive[tap];
  MEchotrailLineList& lines = voice.mainLines[tap];
  MEchotrailLineList& seconds = voice.shuffleLines[tap];
  // The memories of the feedback stages, one per channel (Setup sizes the lists); a routine
  // touches only those of the stages it contains.
  MFilterState* highMain = voice.mainHighPassStates[tap].GetData();
  MFilterState* lowMain = voice.mainLowPassStates[tap].GetData();
  MFilterState* highShuffle = voice.shuffleHighPassStates[tap].GetData();
  MFilterState* lowShuffle = voice.shuffleLowPassStates[tap].GetData();
  // A tap that is not shuffled saturates its lines with the main states; a shuffled one its
  // lines with the shuffle states and its shuffle lines with the main states.
  MSaturationState* saturationLines =
      shuffled ? voice.shuffleSaturationStates[tap].GetData() : voice.mainSaturationStates[tap].GetData();
  MSaturationState* saturationSeconds = voice.mainSaturationStates[tap].GetData();
  const Feedback stages(voice);
  const int end = offset + count;
  if (count > 0 && channels == 2) {
    Line& left = lines[0];
    Line& right = lines[1];
    AssertLine(left);
    AssertLine(right);
    [[maybe_unused]] Line& leftDelay = voice.offsetLines[tap][0];
    [[maybe_unused]] Line& rightDelay = voice.offsetLines[tap][1];
    if constexpr (LeftOffset == 1) AssertPredelay(leftDelay);
    if constexpr (RightOffset == 1) AssertPredelay(rightDelay);
    // The running values; without Ramp they keep their block-start values.
    double feedback = state.feedbackSquared;
    double panorama = state.panorama;
    double gain = state.gainSquared;
    PanGains pan(panorama, gain);
    double saturation = state.saturation;
    // The sample's two input samples, through the predelays where they are switched in.
    // Both are read before anything is added to the outputs (in may be out).
    auto inputs = [&](int i, float& inL, float& inR) M_ECHOTRAIL_INLINE_LAMBDA {
      if constexpr (kReadInput || LeftOffset == 1) inL = in[0][i];
      if constexpr (kReadInput || RightOffset == 1) inR = in[1][i];
      if constexpr (LeftOffset == 1) inL = Predelay(leftDelay, inL);
      if constexpr (RightOffset == 1) inR = Predelay(rightDelay, inR);
    };
    auto advance = [&]() M_ECHOTRAIL_INLINE_LAMBDA {
      if constexpr (Ramp == 1) {
        feedback += state.feedbackSquaredStep;
        panorama += state.panoramaStep;
        gain += state.gainSquaredStep;
      }
    };
    // Saturation routines hold their writes for the lane kernel only with a constant amount.
    const bool constantAmount = state.saturationStep == 0;
    if (!shuffled) {
      [[maybe_unused]] HeldWrites<2, Freeze, Silence> writes({&left, &right},
                                                                        {&saturationLines[0], &saturationLines[1]});
      [[maybe_unused]] const bool batch = Saturation == 1 && constantAmount && HoldsBatch(left) && HoldsBatch(right);
      [[maybe_unused]] int held = 0;
      FilterPairMemory<HighPass> high(&highMain[0], &highMain[1]);
      FilterPairMemory<LowPass> low(&lowMain[0], &lowMain[1]);
      for (int i = offset; i < end; ++i) {
        if constexpr (Ramp == 1) pan = PanGains(panorama, gain);
        int seenL = 0, seenR = 0;
        const float l = Read<Algorithm>(left, seenL);
        const float r = Read<Algorithm>(right, seenR);
        float inL = 0.0f, inR = 0.0f;
        inputs(i, inL, inR);
        double xL = 0, xR = 0;
        if constexpr (kReadInput) {
          if constexpr (Mode == 2) {
            const float toL = pan.leftToLeft * inL + pan.rightToLeft * inR;
            const float toR = pan.leftToRight * inL + pan.rightToRight * inR;
            xL = Mix<2>(toL, r, feedback);
            xR = Mix<2>(toR, l, feedback);
          } else {
            xL = Mix<Mode>(inL, l, feedback);
            xR = Mix<Mode>(inR, r, feedback);
          }
          PairStages<HighPass, LowPass>(stages, high, low, xL, xR);
        }
        if (Saturation == 1 && batch) {
          writes.Hold(stages, static_cast<float>(saturation), held, {xL, xR}, {l, r}, amount);
        } else {
          if constexpr (Saturation == 1) {
            Saturate<2>(stages, static_cast<float>(saturation), {&saturationLines[0], &saturationLines[1]},
                        {&xL, &xR});
          }
          Write<Algorithm>(left, Written<Freeze, Silence>(xL, l, amount), seenL);
          Write<Algorithm>(right, Written<Freeze, Silence>(xR, r, amount), seenR);
        }
        if constexpr (Saturation == 1) saturation += state.saturationStep;
        AdvanceFreeze<Freeze, Silence>(amount, step);
        if constexpr (Mode == 2) {
          out[0][i] += l;
          out[1][i] += r;
        } else {
          out[0][i] += l * pan.leftToLeft + r * pan.rightToLeft;
          out[1][i] += l * pan.leftToRight + r * pan.rightToRight;
        }
        advance();
      }
      if constexpr (Saturation == 1) writes.Flush(stages, static_cast<float>(saturation), held);
      high.Store();
      low.Store();
    } else {
      Line& secondLeft = seconds[0];
      Line& secondRight = seconds[1];
      AssertLine(secondLeft);
      AssertLine(secondRight);
      [[maybe_unused]] HeldWrites<4, Freeze, Silence> writes(
          {&left, &right, &secondLeft, &secondRight},
          {&saturationLines[0], &saturationLines[1], &saturationSeconds[0], &saturationSeconds[1]});
      [[maybe_unused]] const bool batch = Saturation == 1 && constantAmount && HoldsBatch(left) && HoldsBatch(right) &&
                                          HoldsBatch(secondLeft) && HoldsBatch(secondRight);
      [[maybe_unused]] int held = 0;
      FilterPairMemory<HighPass> high(&highMain[0], &highMain[1]), highSecond(&highShuffle[0], &highShuffle[1]);
      FilterPairMemory<LowPass> low(&lowMain[0], &lowMain[1]), lowSecond(&lowShuffle[0], &lowShuffle[1]);
      for (int i = offset; i < end; ++i) {
        if constexpr (Ramp == 1) pan = PanGains(panorama, gain);
        int seenL = 0, seenR = 0, seenSL = 0, seenSR = 0;
        const float l = Read<Algorithm>(left, seenL);
        const float r = Read<Algorithm>(right, seenR);
        const float sl = Read<Algorithm>(secondLeft, seenSL);
        const float sr = Read<Algorithm>(secondRight, seenSR);
        float inL = 0.0f, inR = 0.0f;
        inputs(i, inL, inR);
        double xL = 0, xR = 0, xSL = 0, xSR = 0;
        if constexpr (kReadInput) {
          if constexpr (Mode == 2) {
            const float toL = pan.leftToLeft * inL + pan.rightToLeft * inR;
            const float toR = pan.leftToRight * inL + pan.rightToRight * inR;
            xL = Mix<2>(toL, sr, feedback);
            xR = Mix<2>(toR, sl, feedback);
            xSL = feedback * static_cast<double>(r);
            xSR = feedback * static_cast<double>(l);
          } else {
            xL = Mix<Mode>(inL, sl, feedback);
            xR = Mix<Mode>(inR, sr, feedback);
            xSL = static_cast<double>(l) * feedback;
            xSR = static_cast<double>(r) * feedback;
          }
          PairStages<HighPass, LowPass>(stages, high, low, xL, xR);
          PairStages<HighPass, LowPass>(stages, highSecond, lowSecond, xSL, xSR);
        }
        if (Saturation == 1 && batch) {
          writes.Hold(stages, static_cast<float>(saturation), held, {xL, xR, xSL, xSR}, {l, r, sl, sr}, amount);
        } else {
          if constexpr (Saturation == 1) {
            Saturate<4>(stages, static_cast<float>(saturation),
                        {&saturationLines[0], &saturationLines[1], &saturationSeconds[0], &saturationSeconds[1]},
                        {&xL, &xR, &xSL, &xSR});
          }
          Write<Algorithm>(left, Written<Freeze, Silence>(xL, l, amount), seenL);
          Write<Algorithm>(right, Written<Freeze, Silence>(xR, r, amount), seenR);
          Write<Algorithm>(secondLeft, Written<Freeze, Silence>(xSL, sl, amount), seenSL);
          Write<Algorithm>(secondRight, Written<Freeze, Silence>(xSR, sr, amount), seenSR);
        }
        if constexpr (Saturation == 1) saturation += state.saturationStep;
        AdvanceFreeze<Freeze, Silence>(amount, step);
        const float sumL = l + sl;
        const float sumR = r + sr;
        if constexpr (Mode == 2) {
          out[0][i] += sumL;
          out[1][i] += sumR;
        } else {
          out[0][i] += sumL * pan.leftToLeft + sumR * pan.rightToLeft;
          out[1][i] += sumL * pan.leftToRight + sumR * pan.rightToRight;
        }
        advance();
      }
      if constexpr (Saturation == 1) writes.Flush(stages, static_cast<float>(saturation), held);
      high.Store();
      low.Store();
      highSecond.Store();
      lowSecond.Store();
    }
  } else if (count > 0 && channels > 0) {
    // "PingPong" is "Classic" here: no pan gains and no crossing between channels; the
    // predelays are stereo only.
    constexpr int kMode = Mode == 0 ? 0 : 1;
    const float stored = amount;
    for (int c = 0; c < channels; ++c) {
      // Every channel runs the same ramps from the block-start values.
      amount = stored;
      double saturation = state.saturation;
      double feedback = state.feedbackSquared;
      double gain = state.gainSquared;
      auto advance = [&]() M_ECHOTRAIL_INLINE_LAMBDA {
        if constexpr (Ramp == 1) {
          feedback += state.feedbackSquaredStep;
          gain += state.gainSquaredStep;
        }
      };
      Line& line = lines[c];
      AssertLine(line);
      float* input = in[c];
      float* output = out[c];
      const bool constantAmount = state.saturationStep == 0;
      if (!shuffled) {
        [[maybe_unused]] HeldWrites<1, Freeze, Silence> writes({&line}, {&saturationLines[c]});
        [[maybe_unused]] const bool batch = Saturation == 1 && constantAmount && HoldsBatch(line);
        [[maybe_unused]] int held = 0;
        for (int i = offset; i < end; ++i) {
          int seen = 0;
          const float x = Read<Algorithm>(line, seen);
          double v = 0;
          if constexpr (kReadInput) {
            v = Mix<kMode>(input[i], x, feedback);
            v = Stages<HighPass, LowPass, 0>(stages, highMain[c], lowMain[c], saturationLines[c], 0.0f, v);
          }
          if (Saturation == 1 && batch) {
            writes.Hold(stages, static_cast<float>(saturation), held, {v}, {x}, amount);
          } else {
            if constexpr (Saturation == 1) Saturate<1>(stages, static_cast<float>(saturation), {&saturationLines[c]}, {&v});
            Write<Algorithm>(line, Written<Freeze, Silence>(v, x, amount), seen);
          }
          if constexpr (Saturation == 1) saturation += state.saturationStep;
          AdvanceFreeze<Freeze, Silence>(amount, step);
          output[i] += static_cast<float>(static_cast<double>(x) * gain);
          advance();
        }
        if constexpr (Saturation == 1) writes.Flush(stages, static_cast<float>(saturation), held);
      } else {
        Line& second = seconds[c];
        AssertLine(second);
        [[maybe_unused]] HeldWrites<2, Freeze, Silence> writes({&line, &second},
                                                                          {&saturationLines[c], &saturationSeconds[c]});
        [[maybe_unused]] const bool batch = Saturation == 1 && constantAmount && HoldsBatch(line) && HoldsBatch(second);
        [[maybe_unused]] int held = 0;
        for (int i = offset; i < end; ++i) {
          int seen = 0, seenS = 0;
          const float x = Read<Algorithm>(line, seen);
          const float s = Read<Algorithm>(second, seenS);
          double v = 0, vS = 0;
          if constexpr (kReadInput) {
            v = Mix<kMode>(input[i], s, feedback);
            vS = static_cast<double>(x) * feedback;
            v = Stages<HighPass, LowPass, 0>(stages, highMain[c], lowMain[c], saturationLines[c], 0.0f, v);
            vS = Stages<HighPass, LowPass, 0>(stages, highShuffle[c], lowShuffle[c], saturationSeconds[c], 0.0f, vS);
          }
          if (Saturation == 1 && batch) {
            writes.Hold(stages, static_cast<float>(saturation), held, {v, vS}, {x, s}, amount);
          } else {
            if constexpr (Saturation == 1) {
              Saturate<2>(stages, static_cast<float>(saturation), {&saturationLines[c], &saturationSeconds[c]},
                          {&v, &vS});
            }
            Write<Algorithm>(line, Written<Freeze, Silence>(v, x, amount), seen);
            Write<Algorithm>(second, Written<Freeze, Silence>(vS, s, amount), seenS);
          }
          if constexpr (Saturation == 1) saturation += state.saturationStep;
          AdvanceFreeze<Freeze, Silence>(amount, step);
          output[i] += static_cast<float>(static_cast<double>(x + s) * gain);
          advance();
        }
        if constexpr (Saturation == 1) writes.Flush(stages, static_cast<float>(saturation), held);
      }
    }
  }
  voice.freezeGain[tap] = amount;
}
