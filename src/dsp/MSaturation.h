#pragma once
// The saturation stage's records as its block kernels read them.
//
// A stage bends each sample through one of seven curves (MSaturationMode), with a linear
// range below the curve, an optional fold instead of a clip, an even-order term and a wet
// mix; the block kernels (dsp/kernels/MSaturationKernels.h) read the twelve parameter fields
// at the start of MSaturationBase and never write them. The stage's owner keeps one
// MSaturationState per channel for the anti-aliased kernels.
#include <cstdint>

// Curve codes of a stage. The two folders reuse the Soft2 and Clip3 curves on a folded input.
struct MSaturationMode {
  enum Enum : int32_t {
    Soft1 = 0,
    Soft2 = 1,
    Soft3 = 2,
    Soft4 = 3,
    Clip1 = 4,
    Clip2 = 5,
    Clip3 = 6,
    Folder1 = 7,
    Folder2 = 8,
    Disabled = 9,
  };
  // Display names by code, "Disabled" last.
  static const char* const Names[10];
};

// The memory of the anti-aliased kernels for one channel; all zero is the rest state.
struct MSaturationState {
  double previousInput = 0.0;     // last scaled input u
  double previousIntegral = 0.0;  // the curve's antiderivative at u
  double previousOutput = 0.0;    // last curve value before gain (a difference quotient)
};

// The parameter fields shared by the stage and its kernels, in the order the kernels copy
// them (mix .. foldScale). Values as the stage sets them up with L = linearRange and the
// curve's constants ki, ko: inScale = ki/(1 − L), outScale = ko·(1 − L), foldScale =
// min(1/(1 − L), 100000) (1 − L taken as 1 for L <= 1e-8), gain = 1/(L + curveAtOne) (times
// outScale for the anti-aliased kernels), clipValue = 1.
struct MSaturationBase {
  float mix = 1.0f;          // out = x + mix·(shaped − x + even term)
  float linearRange = 0.0f;  // magnitudes below it pass linearly (times gain)
  float evenAmount = 0.0f;   // weight of the even-order term
  int32_t shapeType = -1;    // MSaturationMode code
  char antialiased = 1;
  char normalize = 1;
  float curveAtOne = 0.0f;   // the bare curve at 1 − L (set-up only; kernels do not read it)
  float gain = 1.0f;         // output gain of the curve
  float clipValue = 1.0f;    // output magnitude for |x| >= 1 in the clipping kernels
  float inScale = 1.0f;      // input scale of the curve
  float outScale = 1.0f;     // output scale of the curve
  float foldScale = 1.0f;    // scale of the excess above L before folding

  // [audio-thread, lock-free] One sample through the anti-aliased curve: the difference
  // quotient of the curve's antiderivative between the previous and this scaled input, times
  // gain, mixed with the even term; updates state. Where the scaled input moves by 1e-10 or
  // less the curve at the midpoint of the two inputs stands in for the quotient. The
  // anti-aliased block kernels compute exactly this, sample by sample.
  float ProcessSoft1AA(MSaturationState& state, float x) const;
  float ProcessSoft2AA(MSaturationState& state, float x) const;
  float ProcessSoft3AA(MSaturationState& state, float x) const;
  float ProcessSoft4AA(MSaturationState& state, float x) const;
  float ProcessClip1AA(MSaturationState& state, float x) const;
  float ProcessClip2AA(MSaturationState& state, float x) const;
  float ProcessClip3AA(MSaturationState& state, float x) const;
};

class MSaturation;

// A block kernel: count samples from in to out (in == out allowed, partial overlap not);
// count 0 or less writes nothing. Only the anti-aliased kernels touch the state.
using MSaturationProcessSamplesFn = void (*)(const MSaturation& sat, MSaturationState& state, const float* in,
                                             float* out, int count);
// A lane kernel: count values of one instant (one per channel) in place; plain curves only.
using MSaturationProcessLanesFn = void (*)(const MSaturation& sat, float* values, int count);
// A ramp kernel: count values in place, element i with its own mix and even amount; plain
// curves only.
using MSaturationProcessRampFn = void (*)(const MSaturation& sat, float* values, int count, const float* mix,
                                          const float* even);

// The memoryless waveshaper stage. Initialize picks the curve's constants and the functions
// that run it; the process calls then make one indirect call per block (constant mix) or per
// sample (ramps). Curves phi(v) of v = |x| - knee, K1 = inScale, K2 = outScale:
//   0 Soft1 K2 sin(K1 v)                 4 Clip1 K2 tanh(K1 v)
//   1 Soft2 K2 (t - 0.15 t^2 - 0.15 t^3)  5 Clip2 K2 t (t^2 + 27) / (9 t^2 + 27)
//   2 Soft3 K2 (1 - (K1 v - 1)^2)         6 Clip3 K2 atan(K1 v)
//   3 Soft4 v / (1 + (K1 v)^2)            7, 8: Soft2 and Clip3 folding back above 1
// (t = K1 v); any other type passes audio through. Normalised (the system always asks for
// it), every curve reaches 1 at input 1; inputs from 1 on give 1 (the folding types reflect
// instead). Below the knee the curve is linear. Per sample, with the curve value y:
// out = x + mix (y - x + even min(|y - x|, |y|)^2).
//
// Threads: [set-up] Initialize; [audio-thread, lock-free] the process calls (one state per
// channel, one thread per state).
class MSaturation : public MSaturationBase {
 public:
  // The block kernel chosen for the stage's shape and switches (null until set up).
  MSaturationProcessSamplesFn processSamples = nullptr;
  // The lane kernel of a plain stage (null for an anti-aliased or disabled one, or until set up).
  MSaturationProcessLanesFn processLanes = nullptr;
  // The ramp kernel of a plain stage (null for an anti-aliased or disabled one, or until set up).
  MSaturationProcessRampFn processRamp = nullptr;

  // One sample through the curve and the mix, with the stored mix and even amount.
  using SampleFn = float (*)(const MSaturation& sat, MSaturationState& state, float x);
  // The bare curve phi at v >= 0 (the plain curve, also for an anti-aliased stage).
  using CurveFn = float (*)(const MSaturationBase& sat, float v);
  SampleFn processSample = nullptr;
  CurveFn curve = nullptr;

  // [set-up] Sets the curve: type as above, knee in 0..1 (linear below it), normalise, and
  // the wish for anti-aliasing, granted only without knee, for types below 7 and while
  // MWindows::SaturationAntialiasing is on. Returns at once when nothing changed. A knee of 1
  // or more does not divide by zero.
  void Initialize(int type, double knee, char normalise, char antiAlias);
  // [audio-thread, lock-free] One channel. A mix step of (almost) 0 stores mix and runs the
  // block kernel; otherwise sample i runs with mix + i mixStep (a plain stage through its ramp
  // kernel, within 1.5e-6 of the per-sample form; mix is left at the last sample's). The even
  // amount stays as last stored.
  void ProcessSamples(MSaturationState& state, const float* input, float* output, int count, double mix,
                      double mixStep);
  // [audio-thread, lock-free] Several channels, each with its own state. perSample: sample i
  // uses mix + i mixStep, even + i evenStep and the input times gain + i gainStep, ramps
  // restarting for every channel (a plain stage through its ramp kernel, within 1.5e-6 of the
  // per-sample form; mix and even are left at the last sample's). Block mode stores mix and even (steps ignored), applies the
  // gain ramp or gain to each output and runs the kernel in place there.
  void ProcessChannels(MSaturationState* states, float** inputs, float** outputs, int count, int channels,
                       char perSample, double mix, double mixStep, double gain, double gainStep, double even,
                       double evenStep);

  // [audio-thread, lock-free] The values of several channels at one sample (count of them,
  // channel i with *states[i]) in place, with the stored mix and even amount: one call of the
  // lane kernel for a plain stage (vector lanes, within 1.5e-6 of processSample), processSample
  // value by value otherwise.
  void ProcessLanes(MSaturationState* const* states, float* values, int count) {
    if (processLanes != nullptr) {
      processLanes(*this, values, count);
    } else {
      for (int i = 0; i < count; ++i) values[i] = processSample(*this, *states[i], values[i]);
    }
  }

  bool IsAntialiased() const { return antialiased != 0; }

 private:
  void RunBlock(MSaturationState& state, const float* input, float* output, int count);
};
