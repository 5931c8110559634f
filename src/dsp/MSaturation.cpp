/*
 * Shapes audio through a knee, a curve or fold, an even-order term and a wet mix.
 * MSaturation::Initialize turns the type, knee and flags into float constants and function
 * pointers, and the process calls then choose between block kernel, ramp kernel and per-sample
 * function by which pointers are set and whether parameters ramp. Plain curves have no memory; the
 * anti-aliased ones carry the last scaled input, its integral and the last quotient in
 * MSaturationState, so a channel's samples must arrive in order with its own state. The mix and
 * evenAmount fields are working storage: process calls overwrite them, and the per-sample
 * functions read them back through the stage. Until Initialize has run, ProcessSamples copies its
 * input through.
 */
#include "dsp/MSaturation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MSaturationKernels.h"
#include "gui/core/MWindows.h"
#include "platform/accelerate/vDSP.h"

const char* const MSaturationMode::Names[10] = {"Soft 1",  "Soft 2",  "Soft 3",  "Soft 4",   "Clip 1",
                                                "Clip 2",  "Clip 3",  "Folder 1", "Folder 2", "Disabled"};

namespace {

// One anti-aliased step, shared by the curves: the difference quotient of the antiderivative,
// or the curve at the midpoint where the scaled input barely moved (a held input then gives
// the curve at that input instead of repeating a stale quotient). A NaN step keeps the old
// quotient. Rounds exactly as the plain (Default) block kernels do.
template <typename Integral, typename Curve>
float StepAA(const MSaturationBase& sat, MSaturationState& state, float x, double scale, Integral integral,
             Curve curve) {
  // The work is in double because the quotient subtracts two nearly equal integrals, and float
  // rounding error there would be magnified by a small step.
  const double wide = x;
  const double u = wide * scale;
  // The clip test uses the unscaled input, so |x| = 1 still takes the inner formula; both formulas
  // must agree there.
  const double f = integral(u, std::fabs(wide) > 1.0);
  const double step = u - state.previousInput;
  if (std::fabs(step) > 1e-10) {
    // The quotient is the mean of the curve between the two inputs. With Soft3 from rest and x =
    // 0.5, F = 0.25 - 0.041667 = 0.208333, and dividing by 0.5 gives 0.416667, while the curve at
    // 0.5 itself is 0.75.
    state.previousOutput = (f - state.previousIntegral) / step;
  } else if (std::fabs(step) <= 1e-10) {
    state.previousOutput = curve((u + state.previousInput) * 0.5);
  }
  // Stored only now, because the quotient and the midpoint above still need the previous sample's
  // values.
  state.previousInput = u;
  state.previousIntegral = f;
  const float y = float(state.previousOutput) * sat.gain;
  const float d = y - x;
  const float h = std::fabs(y) < std::fabs(d) ? std::fabs(y) : std::fabs(d);
  return (h * h * sat.evenAmount + d) * sat.mix + x;
}

// Gives magnitude the sign of v. Callers use it only at or beyond the clip point, so v is never
// zero there.
double Sign(double v, double magnitude) { return v < 0 ? -magnitude : magnitude; }

}  // namespace

// The curve is odd, so its antiderivative is even and the outer branch can work on |u|. The
// constant makes the two pieces meet at |x| = 1: 1 - cos(pi/2) = 1, and pi/2 - 0.570796 = 1. A
// jump there would be divided by the step and come out as a spike. The other curves' outer
// constants do the same job.
float MSaturationBase::ProcessSoft1AA(MSaturationState& state, float x) const {
  constexpr double k = 1.5707963267948966;
  return StepAA(
      *this, state, x, k,
      [](double u, bool outside) { return outside ? std::fabs(u) - 0.5707963267948966 : 1.0 - std::cos(u); },
      [](double u) { return std::fabs(u) >= k ? Sign(u, 1.0) : std::sin(u); });
}

float MSaturationBase::ProcessSoft2AA(MSaturationState& state, float x) const {
  // At this u the cubic's slope, 1 - 0.3u - 0.45u^2, reaches zero, so the curve runs into its flat
  // top without a corner. The peak below is the cubic's value at this point, and must change
  // together with it.
  constexpr double k = 1.1941918983186133;
  constexpr double peak = 0.7248232177119183;
  return StepAA(
      *this, state, x, k,
      [](double u, bool outside) {
        const double au = std::fabs(u);
        if (outside) return au * peak + -0.31394781631824953;
        const double u2 = u * u;
        return u2 * (au * -0.05 + (u2 * -0.0375 + 0.5));
      },
      [](double u) {
        if (std::fabs(u) >= k) return Sign(u, peak);
        return u - 0.15 * u * std::fabs(u) - 0.15 * u * u * u;
      });
}

float MSaturationBase::ProcessSoft3AA(MSaturationState& state, float x) const {
  return StepAA(
      *this, state, x, 1.0,
      [](double v, bool outside) {
        const double av = std::fabs(v);
        if (outside) return av - 0.33333333333333326;
        const double v2 = v * v;
        return (av * -0.3333333333333333) * v2 + v2;
      },
      [](double v) { return std::fabs(v) >= 1.0 ? Sign(v, 1.0) : 2.0 * v - v * std::fabs(v); });
}

// v / (1 + v^2) has its maximum of 0.5 at v = 1, hence the 0.5 in both outer branches. The
// integrals meet there at 0.5 ln 2 = 0.346574.
float MSaturationBase::ProcessSoft4AA(MSaturationState& state, float x) const {
  return StepAA(
      *this, state, x, 1.0,
      [](double v, bool outside) {
        if (outside) return 0.5 * std::fabs(v) + -0.15342640972002736;
        return 0.5 * std::log(v * v + 1.0);
      },
      [](double v) { return std::fabs(v) >= 1.0 ? Sign(v, 0.5) : v / (1.0 + v * v); });
}

float MSaturationBase::ProcessClip1AA(MSaturationState& state, float x) const {
  using I = MSaturationClipIntegrals;
  return StepAA(
      *this, state, x, I::kClip1Scale,
      [](double u, bool outside) {
        const double au = std::fabs(u);
        // tanh is not flat at the clip point, so the curve is held at its value there and the
        // integral goes on as a straight line.
        return outside ? au * I::kClip1Slope + -I::kClip1Offset : std::log(std::cosh(au));
      },
      [](double u) { return std::tanh(std::fabs(u) >= I::kClip1Scale ? Sign(u, I::kClip1Scale) : u); });
}

// The antiderivative is 0 at 0 (the exact (4/3)·ln 27 taken off): with a rounded constant the
// first quotient after a reset, F(u)/u, would carry the rounding error divided by a tiny u and
// come out with the wrong sign.
float MSaturationBase::ProcessClip2AA(MSaturationState& state, float x) const {
  using I = MSaturationClipIntegrals;
  return StepAA(
      *this, state, x, I::kClip2Scale,
      [](double u, bool outside) {
        if (outside) return std::fabs(u) - I::kClip2Offset;
        const double u2 = u * u;
        return I::kClip2LogFactor * std::log(u2 * 9.0 + 27.0) + (u2 * I::kClip2OneEighteenth + -I::kClip2Origin);
      },
      [](double u) {
        if (std::fabs(u) >= I::kClip2Scale) return Sign(u, 1.0);
        return u * (u * u + 27.0) / (9.0 * u * u + 27.0);
      });
}

float MSaturationBase::ProcessClip3AA(MSaturationState& state, float x) const {
  using I = MSaturationClipIntegrals;
  return StepAA(
      *this, state, x, I::kClip3Scale,
      [](double u, bool outside) {
        const double au = std::fabs(u);
        if (outside) return au * I::kClip3Slope + -I::kClip3Offset;
        return au * std::atan(au) + -0.5 * std::log(u * u + 1.0);
      },
      [](double u) { return std::atan(std::fabs(u) >= I::kClip3Scale ? Sign(u, I::kClip3Scale) : u); });
}

// ---- The stage ---------------------------------------------------------------------------

namespace {

// Ramped blocks run through the ramp kernel in runs of this many samples (their mix and even
// values on the stack).
constexpr int kRampRun = 64;

// values[j] = float(start + (first + j)·step) for j < n: the per-sample form's ramp, two
// lanes at a time with the same double operations (a multiply, then an add, each rounded),
// so every value has the per-sample form's bits.
void FillRamp(float* values, int first, int n, double start, double step) {
  const __m128d origin = _mm_set1_pd(start), slope = _mm_set1_pd(step), two = _mm_set1_pd(2.0);
  // Holds the sample index, not the ramp value: adding 2 to a whole number in double is exact, so
  // no error builds up along a run. first counts from the block's start, which lets the second run
  // of 64 carry on at index 64.
  __m128d index = _mm_set_pd(first + 1.0, first);
  int j = 0;
  for (; j + 2 <= n; j += 2) {
    _mm_storel_pi(reinterpret_cast<__m64*>(values + j),
                  _mm_cvtpd_ps(_mm_add_pd(origin, _mm_mul_pd(index, slope))));
    index = _mm_add_pd(index, two);
  }
  for (; j < n; ++j) values[j] = static_cast<float>(start + (first + j) * step);
}

// out[j] = float((gain + (first + j)·step)·in[j]) for j < n, the product formed in double as
// the per-sample form forms it; in may be out.
void ApplyGainRamp(float* out, const float* in, int first, int n, double gain, double step) {
  const __m128d origin = _mm_set1_pd(gain), slope = _mm_set1_pd(step), two = _mm_set1_pd(2.0);
  __m128d index = _mm_set_pd(first + 1.0, first);
  int j = 0;
  for (; j + 2 <= n; j += 2) {
    // Both floats are loaded before the store below, which is what lets in and out be the same
    // buffer.
    const __m128d x = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + j))));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + j),
                  _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(origin, _mm_mul_pd(index, slope)), x)));
    index = _mm_add_pd(index, two);
  }
  for (; j < n; ++j) out[j] = static_cast<float>((gain + (first + j) * step) * in[j]);
}

// The curves phi(v), v >= 0, in float.
struct Soft1Curve {
  static float Eval(const MSaturationBase& s, float v) { return s.outScale * std::sin(s.inScale * v); }
};
struct Soft2Curve {
  static float Eval(const MSaturationBase& s, float v) {
    const float t = s.inScale * v;
    return s.outScale * (t - 0.15f * t * t - 0.15f * t * t * t);
  }
};
struct Soft3Curve {
  static float Eval(const MSaturationBase& s, float v) {
    const float t = s.inScale * v - 1.0f;
    return s.outScale * (1.0f - t * t);
  }
};
// Does not read outScale: v itself already shrinks with the range above the knee. With a knee of
// 0.5, inScale is 2 and the value at v = 0.5 is 0.5 / (1 + 1) = 0.25.
struct Soft4Curve {
  static float Eval(const MSaturationBase& s, float v) {
    const float t = s.inScale * v;
    return v / (1.0f + t * t);
  }
};
struct Clip1Curve {
  static float Eval(const MSaturationBase& s, float v) { return s.outScale * std::tanh(s.inScale * v); }
};
struct Clip2Curve {
  static float Eval(const MSaturationBase& s, float v) {
    const float t = s.inScale * v;
    return s.outScale * t * (t * t + 27.0f) / (9.0f * t * t + 27.0f);
  }
};
struct Clip3Curve {
  static float Eval(const MSaturationBase& s, float v) { return s.outScale * std::atan(s.inScale * v); }
};

// The even term is zero where y is 0 or equals x, and has the same sign for both halves of the
// wave, which makes the shape lopsided. With mix and evenAmount 1, x = 0.5 and y = 0.8 give 0.8 +
// 0.09 = 0.89, while x = -0.5 and y = -0.8 give -0.71.
float Mix(const MSaturationBase& s, float x, float y) {
  const float d = y - x;
  const float h = std::fmin(std::fabs(d), std::fabs(y));
  return x + s.mix * (d + s.evenAmount * h * h);
}

// B: knee in use; C: folding. The anti-aliased forms are the MSaturationBase members.
template <int B, int C, typename Curve>
float ProcessSampleT(const MSaturation& s, MSaturationState&, float x) {
  // The shaping runs on the magnitude and the sign goes back on at the end, so the curves only
  // need to be right for v >= 0.
  const float u = std::fabs(x);
  const float knee = B ? s.linearRange : 0.0f;
  float f;
  if (B && u < knee) {
    f = s.gain * u;
  } else if (!C && u >= 1.0f) {
    f = s.clipValue;
  } else {
    float v = u - knee;
    if (C && u > 1.0f) {
      // A triangle of period 2 onto [0, 1]: the input folds back and forth across the curve.
      const float h = B ? (u - knee) * s.foldScale : u;
      const float phase = std::fmod(h, 2.0f);
      v = (phase <= 1.0f ? phase : 2.0f - phase) * (1.0f - knee);
    }
    f = s.gain * (Curve::Eval(s, v) + knee);
  }
  return Mix(s, x, std::signbit(x) ? -f : f);
}

// Wraps a member function in the SampleFn signature. Fn is a template argument, so a call through
// processSample stays a single indirect call.
template <MSaturationAAFn Fn>
float ProcessSampleAA(const MSaturation& s, MSaturationState& state, float x) {
  return (s.*Fn)(state, x);
}

float ProcessSampleDisabled(const MSaturation&, MSaturationState&, float x) { return x; }

void ProcessSamplesDisabled(const MSaturation&, MSaturationState&, const float* in, float* out, int count) {
  // The count test comes before the cast, since a negative count would become a huge size_t.
  if (in != out && count > 0) std::memmove(out, in, sizeof(float) * static_cast<size_t>(count));
}

struct Functions {
  MSaturation::SampleFn sample;
  MSaturation::CurveFn curve;
};

// The anti-aliased choice ignores knee and fold, which holds only because Initialize grants it
// without a knee and for types below 7. The curve returned is the plain one in every case, as
// Initialize measures the gain with it.
template <typename Curve, MSaturationAAFn AA>
Functions Select(bool antialiased, bool knee, bool fold) {
  if (antialiased) return {&ProcessSampleAA<AA>, &Curve::Eval};
  if (fold) return {knee ? &ProcessSampleT<1, 1, Curve> : &ProcessSampleT<0, 1, Curve>, &Curve::Eval};
  return {knee ? &ProcessSampleT<1, 0, Curve> : &ProcessSampleT<0, 0, Curve>, &Curve::Eval};
}

struct CurveConstants {
  double k1, k2;
};
// Indexed by curve code 0 to 6. k2 is chosen so that each curve leaves zero with slope 1, for
// example Soft3: slope 2 times 0.5. The curve therefore continues the knee's straight line without
// a corner.
constexpr CurveConstants kCurves[7] = {
    {1.5707963267948966, 0.6366197723675814},  // Soft1: pi/2, 2/pi
    {1.1941918983186133, 0.8373864},           // Soft2
    {1.0, 0.5},                                // Soft3
    {1.0, 1.0},                                // Soft4
    {3.141592653589793, 0.3183098861837907},   // Clip1: pi, 1/pi
    {3.0, 1.0 / 3.0},                          // Clip2
    {6.283185307179586, 0.15915494309189535},  // Clip3: 2 pi, 1/(2 pi)
};

}  // namespace

void MSaturation::Initialize(int type, double knee, char normalise, char antiAlias) {
  const bool aa = antiAlias && knee <= 0.00000001 && type < 7 && MWindows::SaturationAntialiasing;
  // The null test forces the first call through. A disabled stage sets processSample too, so it
  // can also return early.
  if (processSample != nullptr && type == shapeType && aa == (antialiased != 0) && (normalise != 0) == (normalize != 0) &&
      std::fabs(static_cast<double>(linearRange) - knee) < 0.0000000001) {
    return;
  }
  shapeType = type;
  linearRange = static_cast<float>(knee);
  antialiased = aa;
  normalize = normalise != 0;

  // The same threshold as in the anti-aliasing test, so a stage never has both a knee and
  // anti-aliasing.
  const bool useKnee = knee > 0.00000001;
  double d = 1.0, p = 1.0, fold = 1.0;
  if (useKnee) {
    p = 1.0 - knee;
    // For a knee of 0.5, p = 0.5 and d = 2. Close to 1 the reciprocal would blow up, so d becomes
    // 1; the cap on fold bounds it just short of that.
    d = knee >= 0.9999999999 ? 1.0 : 1.0 / p;
    fold = std::min(d, 100000.0);
  }
  foldScale = static_cast<float>(fold);

  const bool folding = type == 7 || type == 8;
  // The folders borrow the constants and curve of Soft2 and Clip3; the kernel lookups below still
  // receive the original type.
  const int base = type == 7 ? 1 : (type == 8 ? 6 : type);
  Functions functions;
  switch (base) {
    case 0: functions = Select<Soft1Curve, &MSaturationBase::ProcessSoft1AA>(aa, useKnee, folding); break;
    case 1: functions = Select<Soft2Curve, &MSaturationBase::ProcessSoft2AA>(aa, useKnee, folding); break;
    case 2: functions = Select<Soft3Curve, &MSaturationBase::ProcessSoft3AA>(aa, useKnee, folding); break;
    case 3: functions = Select<Soft4Curve, &MSaturationBase::ProcessSoft4AA>(aa, useKnee, folding); break;
    case 4: functions = Select<Clip1Curve, &MSaturationBase::ProcessClip1AA>(aa, useKnee, folding); break;
    case 5: functions = Select<Clip2Curve, &MSaturationBase::ProcessClip2AA>(aa, useKnee, folding); break;
    case 6: functions = Select<Clip3Curve, &MSaturationBase::ProcessClip3AA>(aa, useKnee, folding); break;
    default:
      processSample = &ProcessSampleDisabled;
      curve = nullptr;
      processSamples = &ProcessSamplesDisabled;
      processLanes = nullptr;
      processRamp = nullptr;
      curveAtOne = gain = clipValue = 1.0f;
      return;
  }
  processSample = functions.sample;
  curve = functions.curve;
  processSamples = MGetSaturationProcessSamplesFnPtr(aa, useKnee, folding, type);
  processLanes = aa ? nullptr : MGetSaturationProcessLanesFnPtr(useKnee, folding, type);
  processRamp = aa ? nullptr : MGetSaturationProcessRampFnPtr(useKnee, folding, type);

  // The default case has returned by now, so base is a valid index. d and p cancel in the product,
  // which keeps the slope of 1 at the knee for any knee up to the cut-off above.
  inScale = static_cast<float>(d * kCurves[base].k1);
  outScale = static_cast<float>(p * kCurves[base].k2);
  const float kneeValue = useKnee ? linearRange : 0.0f;
  // Must follow inScale and outScale, which the curve reads. Soft3 with a knee of 0.5 has inScale
  // 2 and outScale 0.25, so this is 0.25; normalised, the gain becomes 1 / 0.75 = 1.3333 and input
  // 1 gives 1.3333 * 0.75 = 1.
  curveAtOne = curve(*this, 1.0f - kneeValue);
  if (normalize) {
    gain = 1.0f / (kneeValue + curveAtOne);
    clipValue = 1.0f;
  } else {
    gain = 1.0f;
    // Equals the curve's output at input 1, so clipping begins without a step.
    clipValue = kneeValue + curveAtOne;
  }
  // The anti-aliased functions compute the curve without outScale, so the gain has to carry it. It
  // must come last, after gain has been set from the plain curve.
  if (aa) gain *= outScale;
}

void MSaturation::RunBlock(MSaturationState& state, const float* input, float* output, int count) {
  if (processSamples) processSamples(*this, state, input, output, count);
  else if (input != output && count > 0) std::memmove(output, input, sizeof(float) * static_cast<size_t>(count));
}

void MSaturation::ProcessSamples(MSaturationState& state, const float* input, float* output, int count, double newMix,
                                 double mixStep) {
  if (std::fabs(mixStep) < 0.0000000001 || processSample == nullptr) {
    mix = static_cast<float>(newMix);
    RunBlock(state, input, output, count);
    return;
  }
  if (processRamp != nullptr) {
    // The ramp kernel takes an even amount per sample, so the constant one is spread over an
    // array, filled once for all runs. A count of 150 goes in runs of 64, 64 and 22.
    alignas(32) float mixes[kRampRun], evens[kRampRun];
    std::fill(evens, evens + kRampRun, evenAmount);
    for (int start = 0; start < count; start += kRampRun) {
      const int n = std::min(count - start, kRampRun);
      FillRamp(mixes, start, n, newMix, mixStep);
      if (input != output) std::memmove(output + start, input + start, sizeof(float) * static_cast<size_t>(n));
      processRamp(*this, output + start, n, mixes, evens);
    }
    // The ramp kernel gets its mix from the array, so the field is set here to match the loop
    // below. An empty block leaves it alone.
    if (count > 0) mix = static_cast<float>(newMix + (count - 1) * mixStep);
    return;
  }
  // Reached by anti-aliased and disabled stages, which have no ramp kernel. The field must be
  // written before each call, because processSample reads the mix from the stage.
  for (int i = 0; i < count; ++i) {
    mix = static_cast<float>(newMix + i * mixStep);
    output[i] = processSample(*this, state, input[i]);
  }
}

void MSaturation::ProcessChannels(MSaturationState* states, float** inputs, float** outputs, int count, int channels,
                                  char perSample, double newMix, double mixStep, double inputGain, double gainStep,
                                  double even, double evenStep) {
  if (perSample && processRamp != nullptr) {
    // The ramps' values of a run once for every channel, then the curve over the run in
    // vector packs. A gain of exactly 1 without a step leaves every value as it is, as the
    // product in double would.
    alignas(32) float mixes[kRampRun], evens[kRampRun];
    const bool unity = inputGain == 1.0 && gainStep == 0.0;
    for (int start = 0; start < count; start += kRampRun) {
      const int n = std::min(count - start, kRampRun);
      FillRamp(mixes, start, n, newMix, mixStep);
      FillRamp(evens, start, n, even, evenStep);
      // Channels can be interleaved run by run because plain curves keep no state; states is not
      // used on this path.
      for (int c = 0; c < channels; ++c) {
        const float* in = inputs[c] + start;
        float* out = outputs[c] + start;
        if (!unity) ApplyGainRamp(out, in, start, n, inputGain, gainStep);
        else if (in != out) std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
        processRamp(*this, out, n, mixes, evens);
      }
    }
    // The fields as the per-sample form leaves them: at the block's last sample.
    if (channels > 0 && count > 0) {
      mix = static_cast<float>(newMix + (count - 1) * mixStep);
      evenAmount = static_cast<float>(even + (count - 1) * evenStep);
    }
    return;
  }
  if (perSample && processSample != nullptr) {
    // Each channel is run from start to end with its own state, and the ramps are computed from i,
    // so they restart for every channel.
    for (int c = 0; c < channels; ++c) {
      const float* in = inputs[c];
      float* out = outputs[c];
      for (int i = 0; i < count; ++i) {
        mix = static_cast<float>(newMix + i * mixStep);
        evenAmount = static_cast<float>(even + i * evenStep);
        const float x = static_cast<float>((inputGain + i * gainStep) * in[i]);
        out[i] = processSample(*this, states[c], x);
      }
    }
    return;
  }
  // Also reached with perSample set when the stage has not been set up; RunBlock then copies.
  mix = static_cast<float>(newMix);
  evenAmount = static_cast<float>(even);
  for (int c = 0; c < channels; ++c) {
    // A gain ramp takes precedence over a constant gain. A constant gain within 1e-10 of 1 becomes
    // a plain copy, or nothing when the buffers are the same.
    if (std::fabs(gainStep) >= 0.0000000001) {
      MArray_MultiplyIncreasing_FloatPtr(outputs[c], inputs[c], count, inputGain, gainStep);
    } else if (std::fabs(inputGain - 1.0) >= 0.0000000001) {
      const float factor = static_cast<float>(inputGain);
      // The length type is unsigned, so a negative count is turned into 0 first.
      vDSP_vsmul(inputs[c], 1, &factor, outputs[c], 1, static_cast<vDSP_Length>(count > 0 ? count : 0));
    } else if (inputs[c] != outputs[c] && count > 0) {
      std::memmove(outputs[c], inputs[c], sizeof(float) * static_cast<size_t>(count));
    }
    // Reads from outputs, not inputs, because the gain step has just left the scaled signal there.
    RunBlock(states[c], outputs[c], outputs[c], count);
  }
}
