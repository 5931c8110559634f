// The gain, pan, mix, width and meter stages of MAudioPluginBase.
//
// Factors are computed in double and applied in float. Where a stage needs per-sample
// factor tables it fills them a fixed-size chunk at a time on the stack, so no block
// length the host picks can overflow the stack and nothing is allocated.
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "params/MParameterDouble.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/MEventGate.h"

namespace {

// Sets the size of the stack tables and the step of the chunk loops, so the two must stay the
// same. A block of 600 samples runs as 256, 256 and 88.
constexpr int kChunk = 256;

double Limit(double x, double low, double high) { return x < low ? low : (x > high ? high : x); }

// Processing in place is recognised by equal pointers and costs nothing.
void Copy(const float* src, float* dst, int n) {
  if (src != dst && n > 0) ippsCopy_32f(src, dst, n);
}

void Scale(const float* src, float* dst, int n, float g) {
  // The length becomes unsigned here, so a negative count would turn into a huge one. The test
  // keeps it out.
  if (n > 0) vDSP_vsmul(src, 1, &g, dst, 1, static_cast<vDSP_Length>(n));
}

// The inputs of a channel pair pass to the outputs: copied, or added when accumulating.
void PassThrough(float* src, float* dst, int n, char accumulate) {
  if (accumulate) MArray_MultiplyAdd_FloatPtr(dst, src, n, 1.0f);
  else Copy(src, dst, n);
}

// Pan start and per-block change of a moving pan: the start held to -1..1 and the change
// held so that the end stays there too.
void LimitPanMove(double& p0, double& d) {
  // The start is limited first because the room left for the change is measured from it. With p0
  // 0.8 and d 0.5 the change is cut to 0.2, so the move ends at 1. With p0 -0.8 and d -0.5 it
  // becomes -0.2.
  p0 = Limit(p0, -1, 1);
  if (d > 0) d = d < 1 - p0 ? d : 1 - p0;
  else d = d > -1 - p0 ? d : -1 - p0;
}

// The editor's update of a meter, through the gate. Out of line: the slots' meters update
// every block and most have no editor listening, so their update keeps no stack frame and
// saves no registers for the gate's calls.
[[gnu::noinline]] void PostActualise(MEvent<MOnNotifyParams>& actualise, void* meter) {
  MEventGate gate;
  // The gate is asked first, so the handler count is read only while it is open.
  if (gate.IsOpen() && actualise.GetHandlerCount() > 0)
    actualise.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, meter, 0});
}

template <class P>
void SetMeter(P& meter, double v) {
  auto& value = meter.m_Value;
  // From here on the limited value is used for both processing and storage, so a meter never
  // leaves its parameter's range by a reading above or below it.
  v = Limit(v, value.m_Minimum, value.m_Maximum);
  meter.SetProcessing(v);
  value.m_Storage.SetChanged(true);
  // An unchanged value is not stored again, though the changed mark above is set on every update.
  if (value.m_Storage.GetRaw() != v) value.m_Storage.SetQuietly(v);
  // A meter no editor ever listened to has no event: it skips the gate (a lock try on every
  // meter of every module, every block). The editor's update never waits for the event lock:
  // a refused one is left to the next block's reading, which sets the meter again.
  if (MEvent<MOnNotifyParams>* actualise = meter.m_OnActualise.Find()) PostActualise(*actualise, &meter);
}

}  // namespace

void MAudioPluginBase::CopySourceToDestination(float** src, float** dst, int n) {
  for (int c = 0; c < m_MainChannels; ++c) Copy(src[c], dst[c], n);
}

void MAudioPluginBase::ZeroDestination(float** dst, int n) {
  for (int c = 0; c < m_MainChannels; ++c)
    if (n > 0) vDSP_vclr(dst[c], 1, static_cast<vDSP_Length>(n));
}

// Works in place. The ramp is taken from the parameter once, before the channel loop, so all
// channels get the same start and step.
void MAudioPluginBase::ProcessGain(MParameterDoubleBase& gain, float** data, int n, double factor) {
  double start = 0, step = 0;
  gain.ProcessGainParameter(n, start, step, factor);
  const float s = static_cast<float>(start), k = static_cast<float>(step);
  for (int c = 0; c < m_MainChannels; ++c) {
    // A step below 1e-10 counts as a constant gain, and a constant gain of 1 leaves the data
    // untouched, so a settled gain at unity costs no pass over the samples.
    if (std::fabs(k) >= 1e-10) MArray_MultiplyIncreasing_FloatPtr(data[c], data[c], n, s, k);
    else if (std::fabs(s - 1.0) >= 1e-10) Scale(data[c], data[c], n, s);
  }
}

// Reads the gain once and hands the same ramp to each channel. Calling the overload that takes the
// parameter for each channel would instead query it again every time.
void MAudioPluginBase::ProcessGain(MParameterDoubleBase& gain, float** src, float** dst, int n, double factor,
                                   char accumulate) {
  double start = 0, step = 0;
  gain.ProcessGainParameter(n, start, step, factor);
  for (int c = 0; c < m_MainChannels; ++c) ProcessGainSingleChannel(src[c], dst[c], n, start, step, accumulate);
}

// The shortcuts differ by mode. When accumulating, a constant gain of 0 adds nothing and is
// skipped. When replacing, a gain of 0 still has to write silence, and a gain of 1 becomes a copy,
// which itself does nothing in place.
void MAudioPluginBase::ProcessGainSingleChannel(float* src, float* dst, int n, double start, double step,
                                                char accumulate) {
  const float s = static_cast<float>(start), k = static_cast<float>(step);
  const bool moving = std::fabs(k) >= 1e-10;
  if (accumulate) {
    if (moving) MArray_MultiplyAddIncreasing_FloatPtr(dst, src, n, s, k);
    else if (std::fabs(s) >= 1e-10) MArray_MultiplyAdd_FloatPtr(dst, src, n, s);
  } else {
    if (moving) MArray_MultiplyIncreasing_FloatPtr(dst, src, n, s, k);
    else if (std::fabs(s - 1.0) >= 1e-10) Scale(src, dst, n, s);
    else Copy(src, dst, n);
  }
}

void MAudioPluginBase::ProcessGainSingleChannel(MParameterDoubleBase& gain, float* src, float* dst, int n,
                                                double factor, char accumulate) {
  double start = 0, step = 0;
  gain.ProcessGainParameter(n, start, step, factor);
  ProcessGainSingleChannel(src, dst, n, start, step, accumulate);
}

void MAudioPluginBase::ProcessGainDryWet(MParameterDoubleBase& gain, float** data, int n, double factor,
                                         double exponent) {
  double start = 0, step = 0;
  if (gain.ProcessGainParameter(n, start, step, factor)) {
    // The exponent is applied to the two ends of the ramp, and the samples between run in a
    // straight line. From 0.25 to 1 with exponent 0.5 over 100 samples the ramp goes from 0.5 to 1
    // in steps of 0.005.
    const double end = start + step * n;
    // This is start to the power of exponent. A start of 0 gives a logarithm of minus infinity
    // and, with a positive exponent, a factor of 0.
    const double s = std::exp(std::log(start) * exponent);
    const double e = std::exp(std::log(end) * exponent);
    const double k = n > 0 ? (e - s) / n : 0.0;
    for (int c = 0; c < m_MainChannels; ++c) {
      if (std::fabs(static_cast<float>(k)) >= 1e-10)
        MArray_MultiplyIncreasing_FloatPtr(data[c], data[c], n, static_cast<float>(s), static_cast<float>(k));
      else if (std::fabs(static_cast<float>(s) - 1.0) >= 1e-10)
        Scale(data[c], data[c], n, static_cast<float>(s));
    }
  } else if (std::fabs(start - 1) >= 1e-10) {
    const float g = static_cast<float>(std::exp(std::log(start) * exponent));
    for (int c = 0; c < m_MainChannels; ++c) Scale(data[c], data[c], n, g);
  }
}

// Each path through this method takes the gain ramp exactly once, either here or inside
// ProcessGain. A new path has to do the same.
void MAudioPluginBase::ProcessGainPan(MParameterDoubleBase& gain, MParameterDoubleT<MValuePanorama, double>& pan,
                                      float** src, float** dst, int n, double factor, double panOffset,
                                      char accumulate) {
  // Panning is defined for a channel pair only. Any other channel count gets the gain alone.
  if (m_MainChannels != 2) {
    ProcessGain(gain, src, dst, n, factor, accumulate);
    return;
  }
  const double c = pan.GetProcessing(), q = pan.GetPrevious();
  double d = c - q;
  double start = 0, step = 0;
  if (std::fabs(d) >= 1e-10) {
    // The offset shifts the start but not the change, because d is a difference of two pan values
    // and the offset cancels out of it.
    double p0 = q + panOffset;
    // Marks the move as done, so the next block with the same pan takes the constant path below.
    pan.SetPrevious(c);
    LimitPanMove(p0, d);
    gain.ProcessGainParameter(n, start, step, factor);
    MArray_PanoramaIncreasing_FloatPtr(dst[0], dst[1], src[0], src[1], n, static_cast<float>(start),
                                       static_cast<float>(step), static_cast<float>(p0),
                                       static_cast<float>(n > 0 ? d / n : 0.0), accumulate, nullptr);
    return;
  }
  const double p = Limit(c + panOffset, -1, 1);
  // A settled pan in the centre needs no panorama kernel, so the cheaper gain path with its
  // shortcuts is used.
  if (std::fabs(p) < 1e-10) {
    ProcessGain(gain, src, dst, n, factor, accumulate);
    return;
  }
  const bool moving = gain.ProcessGainParameter(n, start, step, factor);
  // The pan stands still but the gain moves, so the ramping kernel runs with a pan step of 0.
  if (moving)
    MArray_PanoramaIncreasing_FloatPtr(dst[0], dst[1], src[0], src[1], n, static_cast<float>(start),
                                       static_cast<float>(step), static_cast<float>(p), 0.0f, accumulate, nullptr);
  else
    MArray_Panorama_FloatPtr(dst[0], dst[1], src[0], src[1], n, static_cast<float>(start), static_cast<float>(p),
                             accumulate, nullptr);
}

// Three cases: a moving pan is ramped across the block, a settled one off the centre uses constant
// factors, and a settled centre passes the pair through at unity gain.
void MAudioPluginBase::ProcessPan(MParameterDoubleT<MValuePanorama, double>& pan, float* inL, float* inR, float* outL,
                                  float* outR, int n, char accumulate) {
  const double c = pan.GetProcessing(), q = pan.GetPrevious();
  double d = c - q;
  if (std::fabs(d) >= 1e-10) {
    double p0 = q;
    pan.SetPrevious(c);
    LimitPanMove(p0, d);
    MArray_PanoramaIncreasing_FloatPtr(outL, outR, inL, inR, n, 1.0f, 0.0f, static_cast<float>(p0),
                                       static_cast<float>(n > 0 ? d / n : 0.0), accumulate, nullptr);
    return;
  }
  const double p = Limit(c, -1, 1);
  if (std::fabs(p) >= 1e-10) {
    MArray_Panorama_FloatPtr(outL, outR, inL, inR, n, 1.0f, static_cast<float>(p), accumulate, nullptr);
    return;
  }
  PassThrough(inL, outL, n, accumulate);
  PassThrough(inR, outR, n, accumulate);
}

void MAudioPluginBase::ProcessPan(MParameterDoubleT<MValuePanorama, double>& pan, MParameterGainT<MValueGainCO>& law,
                                  float* inL, float* inR, float* outL, float* outR, int n, char accumulate) {
  // Turns the law from decibels into a factor relative to 6 dB, since the constant is 6 * ln(10) /
  // 20. A law of 6 gives 1 and a law of 0 about 0.501.
  const double lambda = std::exp(law.GetProcessing() * std::log(10.0) / 20 - 0.6907755278982137);
  // At a factor of 1 the overload without a law does the work. It also updates the pan's previous
  // value, so this must be decided before that value is read or set here.
  if (std::fabs(lambda - 1) < 1e-5) {
    ProcessPan(pan, inL, inR, outL, outR, n, accumulate);
    return;
  }
  const double c = pan.GetProcessing(), q = pan.GetPrevious();
  double d = c - q;
  if (std::fabs(d) >= 1e-10) {
    double p0 = q;
    pan.SetPrevious(c);
    LimitPanMove(p0, d);
    MArray_PanoramaLawIncreasing_FloatPtr(outL, outR, inL, inR, n, 1.0f, 0.0f, static_cast<float>(p0),
                                          static_cast<float>(n > 0 ? d / n : 0.0), static_cast<float>(lambda), 0.0f,
                                          accumulate, nullptr);
    return;
  }
  const double p = Limit(c, -1, 1);
  if (std::fabs(p) >= 1e-10) {
    MArray_PanoramaLaw_FloatPtr(outL, outR, inL, inR, n, 1.0f, static_cast<float>(p), static_cast<float>(lambda),
                                accumulate, nullptr);
    return;
  }
  PassThrough(inL, outL, n, accumulate);
  PassThrough(inR, outR, n, accumulate);
}

// Each input has its own pan position and feeds both outputs. An input goes to both sides of the
// panorama kernel at gain 0.5, and the two results are summed.
void MAudioPluginBase::ProcessDualPanChannel(MParameterDoubleT<MValuePanorama, double>& panLeft,
                                             MParameterDoubleT<MValuePanorama, double>& panRight, float** src,
                                             float** dst, int n, char accumulate) {
  if (m_MainChannels != 2) {
    for (int c = 0; c < m_MainChannels; ++c) PassThrough(src[c], dst[c], n, accumulate);
    return;
  }
  // Returns whether the pan moved and gives its start and per-sample step. It updates the previous
  // value, so it is called once per pan and block, before the chunk loop.
  auto take = [n](MParameterDoubleT<MValuePanorama, double>& pan, double& start, double& step) {
    const double c = pan.GetProcessing(), q = pan.GetPrevious();
    if (std::fabs(c - q) >= 1e-10) {
      start = q;
      step = n > 0 ? (c - q) / n : 0.0;
      pan.SetPrevious(c);
      return true;
    }
    start = c;
    step = 0;
    return false;
  };
  double startL, stepL, startR, stepR;
  const bool movingL = take(panLeft, startL, stepL);
  const bool movingR = take(panRight, startR, stepR);
  // Left input fully left and right input fully right is the plain stereo picture, so the pair
  // passes straight through.
  if (!movingL && !movingR && std::fabs(startL + 1) < 1e-10 && std::fabs(startR - 1) < 1e-10) {
    PassThrough(src[0], dst[0], n, accumulate);
    PassThrough(src[1], dst[1], n, accumulate);
    return;
  }
  // The outputs may be the inputs: the right input is kept a chunk at a time before the
  // first call writes over it.
  float right[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    Copy(src[1] + done, right, m);
    float* outL = dst[0] + done;
    float* outR = dst[1] + done;
    const float* inL = src[0] + done;
    if (movingL || movingR) {
      // Each chunk continues the ramp where the last one ended. For a move from -1 to 0 over 512
      // samples the second chunk starts at -1 + 256/512 = -0.5.
      MArray_PanoramaIncreasing_FloatPtr(outL, outR, inL, inL, m, 0.5f, 0.0f, static_cast<float>(startL + done * stepL),
                                         static_cast<float>(stepL), accumulate, nullptr);
      // Always accumulates, whatever the caller asked for, because the left input's share is
      // already in the outputs. Only the first call follows the accumulate argument.
      MArray_PanoramaIncreasing_FloatPtr(outL, outR, right, right, m, 0.5f, 0.0f,
                                         static_cast<float>(startR + done * stepR), static_cast<float>(stepR), 1,
                                         nullptr);
    } else {
      MArray_Panorama_FloatPtr(outL, outR, inL, inL, m, 0.5f, static_cast<float>(startL), accumulate, nullptr);
      MArray_Panorama_FloatPtr(outL, outR, right, right, m, 0.5f, static_cast<float>(startR), 1, nullptr);
    }
  }
}

// The result replaces the wet buffers and the dry ones are the second input. A mix of 1 is all
// wet, 0 all dry.
void MAudioPluginBase::ProcessDryWet(MParameterDoubleT<MValuePercents, double>& mix, float** dry, float** wet, int n,
                                     char equalPower) {
  const double m = mix.GetProcessing(), q = mix.GetPrevious();
  if (std::fabs(m - q) < 1e-10) {
    // Fully wet and settled: the wet buffers already hold the result.
    if (std::fabs(m - 1) < 1e-10) return;
    // At a mix of 0.5 the equal-power factors are both about 0.707, the linear ones both 0.5. The
    // squares of the sine and cosine add up to 1 at every position.
    const float w = equalPower ? static_cast<float>(std::sin(m * M_PI / 2)) : static_cast<float>(m);
    const float y = equalPower ? static_cast<float>(std::cos(m * M_PI / 2)) : static_cast<float>(1 - m);
    for (int c = 0; c < m_MainChannels; ++c) MArray_CombineI_FloatPtr(wet[c], dry[c], n, w, y);
    return;
  }
  // Set before the loop, which is fine because the ramp is computed from the local q.
  mix.SetPrevious(m);
  const double step = n > 0 ? (m - q) / n : 0.0;
  float wetFactor[kChunk];
  float dryFactor[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int count = n - done < kChunk ? n - done : kChunk;
    if (equalPower) {
      // The angles go into the dry table, which the cosines then replace.
      for (int i = 0; i < count; ++i) dryFactor[i] = static_cast<float>((q + (done + i) * step) * M_PI / 2);
      // vvsincosf writes the sines to its first argument and the cosines to its second, so the wet
      // signal gets the sine. The count is passed by pointer.
      vvsincosf(wetFactor, dryFactor, dryFactor, &count);
    } else {
      for (int i = 0; i < count; ++i) {
        // Counted from the start of the block and not of the chunk, and computed by multiplication
        // in double, so no rounding error builds up over a long block.
        const double position = q + (done + i) * step;
        wetFactor[i] = static_cast<float>(position);
        dryFactor[i] = static_cast<float>(1 - position);
      }
    }
    // The tables are filled once per chunk and shared by all channels.
    for (int c = 0; c < m_MainChannels; ++c)
      MArray_CombineByArraysI_FloatPtr(wet[c] + done, dry[c] + done, count, wetFactor, dryFactor);
  }
}

void MAudioPluginBase::ProcessWidening(MParameterDoubleT<MValueWidening, double>& width, float** data, int n,
                                       char compensate) {
  // Width needs a pair. With more than two channels only the first two are processed.
  if (m_MainChannels < 2) return;
  const double w = width.GetProcessing(), q = width.GetPrevious();
  if (std::fabs(w - q) >= 1e-10) {
    width.SetPrevious(w);
    // The parameter is centred on 0 while the kernel takes a factor centred on 1, hence the added
    // 1. A settled width of 0 is neutral and leaves the data as it is.
    MArray_StereoControlInterpolated_FloatPtr(data[0], data[1], data[0], data[1], n, q + 1, n > 0 ? (w - q) / n : 0.0,
                                              compensate);
  } else if (std::fabs(w) >= 1e-10) {
    MArray_StereoControl_FloatPtr(data[0], data[1], data[0], data[1], n, static_cast<float>(w + 1), compensate);
  }
}

namespace {
// pow(release, n): every meter of a block decays over the same release and length, so the
// power is kept for the last pair this thread asked for (the same bits as the call).
struct ReleasePower {
  // The release is kept as its bit pattern, so only exactly the same value matches. The initial
  // fields are a valid entry too: 0 to the power of 0 is 1.
  uint64_t m_Release = 0;
  int m_Samples = 0;
  double m_Power = 1;
};
// One copy per thread, so no lock is needed. The constant initialisation also spares each access a
// check whether the variable has been set up.
constinit thread_local ReleasePower tReleasePower;

// A new pair: out of line, so the meters' updates that find their pair kept save fewer
// registers around it.
[[gnu::noinline]] double NewReleasePower(double release, int n) {
  ReleasePower& kept = tReleasePower;
  // All three fields change together. ReleaseOver trusts the power as soon as the other two match.
  kept.m_Power = std::pow(release, n);
  kept.m_Release = std::bit_cast<uint64_t>(release);
  kept.m_Samples = n;
  return kept.m_Power;
}

double ReleaseOver(double release, int n) {
  const ReleasePower& kept = tReleasePower;
  if (n != kept.m_Samples || std::bit_cast<uint64_t>(release) != kept.m_Release) return NewReleasePower(release, n);
  return kept.m_Power;
}
}  // namespace

void MAudioPluginBase::UpdateMeterParameter(MParameterVolumeSqrT<MValueVolumeSqr>& meter, double measured, int n) {
  // The last shown value decays by the release once per sample, and a higher reading takes over at
  // once. With 0.5 shown and a power of 0.9, a reading of 0.3 shows 0.45 and a reading of 0.8
  // shows 0.8.
  const double decayed = meter.GetEdited() * ReleaseOver(m_MeterRelease, n);
  SetMeter(meter, decayed > measured ? decayed : measured);
}

void MAudioPluginBase::UpdateMeterParameter(MParameterGainT<MValueGainCO>& meter, double measured, int n) {
  // This meter falls in a straight line: m_MeterAttack is the drop per sample here. At 0.01 per
  // sample a meter at -10 falls to -11 over 100 samples unless the reading is higher.
  const double fallen = meter.GetEdited() - n * m_MeterAttack;
  SetMeter(meter, fallen > measured ? fallen : measured);
}

void MAudioPluginBase::UpdateMeterGRParameter(MParameterGainT<MValueGainCO>& meter, double measured, int n) {
  // The meter holds decibels, but the decay acts on the linear reduction, 1 minus the gain. A
  // meter at about -6.02 means a reduction of 0.5, and a power of 0.8 leaves 0.4.
  const double held = ReleaseOver(m_MeterRelease, n) * (1 - std::pow(10.0, meter.GetEdited() / 20));
  // The measured value is a linear gain. The larger reduction wins, so the meter follows deeper
  // reduction at once and returns gradually.
  const double reduction = 1 - measured > held ? 1 - measured : held;
  // The floor keeps the logarithm finite when the signal is fully reduced: 1e-10 gives -200 dB,
  // which SetMeter then limits to the meter's range. A reduction of 0.4 leaves 0.6, about -4.44
  // dB.
  const double remaining = 1 - reduction > 1e-10 ? 1 - reduction : 1e-10;
  SetMeter(meter, 20 * std::log10(remaining));
}
