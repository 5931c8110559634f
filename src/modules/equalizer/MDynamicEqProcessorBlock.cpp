// The block processing of the dynamic equaliser: the global high-pass and low-pass, then the
// band filters in list order, each dynamic one measured, linked across channels, followed,
// shaped into a gain in dB and run with that gain re-designing it at every sample.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "modules/equalizer/MDynamicEqProcessor.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/ipp/ipps.h"

namespace {

// The levels scaled by depth (each product rounded, as vDSP_vsmul), under a bound (below it
// with smallest, else above it) and then their extreme, in one pass: the values of
// ippsThreshold_LT_32f_I (or _GT_) over the products, and the smallest (or largest) one as
// ippsMinMax_32f then finds it: four lanes from the first value, each taking the strict steps
// of minps (maxps), the lanes met in order, the rest in order after them and a zero found again
// in order (equal zeros of both signs could tell the lanes' order).
template <bool smallest>
float ScaleThresholdExtreme(float* levels, int count, float depth, float bound) {
  if (count <= 0) return 0;
  const auto limit = [bound, depth](float v) {
    const float x = v * depth;
    return smallest ? (x < bound ? bound : x) : (x > bound ? bound : x);
  };
  const auto beyond = [](float x, float extreme) { return smallest ? x < extreme : x > extreme; };
  const auto inOrder = [&](float extreme, int from) {
    for (int i = from; i < count; ++i)
      if (beyond(levels[i], extreme)) extreme = levels[i];
    return extreme;
  };
  if (count < 8) {
    for (int i = 0; i < count; ++i) levels[i] = limit(levels[i]);
    return inOrder(levels[0], 1);
  }
  // maxps(bound, x) is bound > x ? bound : x, minps(bound, x) bound < x ? bound : x: limit's
  // own tests, a NaN kept.
  const __m128 b = _mm_set1_ps(bound);
  const __m128 d = _mm_set1_ps(depth);
  __m128 lanes = _mm_set1_ps(limit(levels[0]));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 x = _mm_mul_ps(_mm_loadu_ps(levels + i), d);
    const __m128 y = smallest ? _mm_max_ps(b, x) : _mm_min_ps(b, x);
    _mm_storeu_ps(levels + i, y);
    lanes = smallest ? _mm_min_ps(y, lanes) : _mm_max_ps(y, lanes);
  }
  alignas(16) float kept[4];
  _mm_store_ps(kept, lanes);
  float extreme = kept[0];
  for (int k = 1; k < 4; ++k)
    if (beyond(kept[k], extreme)) extreme = kept[k];
  for (; i < count; ++i) {
    levels[i] = limit(levels[i]);
    if (beyond(levels[i], extreme)) extreme = levels[i];
  }
  return extreme == 0 ? inOrder(levels[0], 1) : extreme;
}

constexpr int kStackSamples = 1024;
constexpr int kStackChannels = 2;

using Filter = MDynamicEqProcessorFilters::Filter;

// Scratch of `channels` buffers of count floats each: on the stack for blocks up to 1024
// samples and up to two channels, from MTemp otherwise.
template <int Channels>
class Scratch {
 public:
  float* Take(int count, int channels) {
    if (count <= kStackSamples && channels <= Channels) {
      stride = kStackSamples;
      base = stack;
    } else {
      stride = count;
      base = static_cast<float*>(temp.GetBuffer(static_cast<int>(sizeof(float)) * std::max(count * channels, 1)));
    }
    return base;
  }
  float* Channel(int c) const { return base + static_cast<size_t>(c) * stride; }

 private:
  alignas(32) float stack[kStackSamples * Channels];
  MTemp temp;
  float* base = nullptr;
  int stride = 0;
};

void Copy(const float* source, float* destination, int count) {
  if (source != destination && count > 0) std::memcpy(destination, source, sizeof(float) * count);
}

// sum[j] = (first[j] + second[j]) * scale (the sum rounded, then scaled), four at a time.
void SumScaled(float* sum, const float* first, const float* second, float scale, int count) {
  const __m128 w = _mm_set1_ps(scale);
  int j = 0;
  for (; j + 4 <= count; j += 4)
    _mm_storeu_ps(sum + j, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(first + j), _mm_loadu_ps(second + j)), w));
  for (; j < count; ++j) sum[j] = (first[j] + second[j]) * scale;
}

// sum[j] += other[j] * weight (the product rounded, then added), four at a time.
void AddWeightedTo(float* sum, const float* other, float weight, int count) {
  const __m128 w = _mm_set1_ps(weight);
  int j = 0;
  for (; j + 4 <= count; j += 4)
    _mm_storeu_ps(sum + j, _mm_add_ps(_mm_loadu_ps(sum + j), _mm_mul_ps(_mm_loadu_ps(other + j), w)));
  for (; j < count; ++j) sum[j] += other[j] * weight;
}

}  // namespace

float* MDynamicEqProcessor::PreProcessChannelForMeasurement(Filter& filter, State& channel, int filterIndex,
                                                            float* source, int count) {
  if (!filter.highPassOn && !filter.lowPassOn) return source;
  if (scratch.GetCount() < count) {
    scratch.AllocateUp(count);
    scratch.AddMultiple(count - scratch.GetCount(), 0.0f);
  }
  float* side = scratch.GetData();
  if (filter.highPassOn && filterIndex < channel.detectorHighPassStates.GetCount()) {
    MFilterProcessSamplesFloatPtr(filter.highPass, channel.detectorHighPassStates[filterIndex], source, side, count);
    source = side;
  }
  if (filter.lowPassOn && filterIndex < channel.detectorLowPassStates.GetCount()) {
    MFilterProcessSamplesFloatPtr(filter.lowPass, channel.detectorLowPassStates[filterIndex], source, side, count);
    source = side;
  }
  return source;
}

void MDynamicEqProcessor::MeasureChannel(Filter& filter, State& channel, int filterIndex, float* source, int count) {
  float* side = PreProcessChannelForMeasurement(filter, channel, filterIndex, source, count);
  float* detector = channel.detectorBuffer;
  if (filter.mode == MDynamicBandEqMode::EntireSpectrum) {
    vDSP_vsq(side, 1, detector, 1, count);
  } else {
    filter.detector.ProcessSamples<float>(channel.processorStates[filterIndex]->detectorBand, side, detector, count,
                                          nullptr, 0);
    vDSP_vsq(detector, 1, detector, 1, count);
  }
}

void MDynamicEqProcessor::MeasureChannelPair(Filter& filter, State& a, State& b, int filterIndex, float* sourceA,
                                             float* sourceB, int count) {
  // A detector band without sections leaves the detector buffer as it was (the single
  // channel's power is then the square of what the buffer held), so the measurement filters
  // must not run into it; one state for both channels runs its history through a, then b.
  if (&a == &b || (filter.mode != MDynamicBandEqMode::EntireSpectrum && filter.detector.GetCount() == 0)) {
    MeasureChannel(filter, a, filterIndex, sourceA, count);
    MeasureChannel(filter, b, filterIndex, sourceB, count);
    return;
  }
  // Each channel's measurement filters run into its own detector buffer, so the pair needs no
  // shared scratch; the kernels give the same bits in place as into another array.
  float* detectorA = a.detectorBuffer;
  float* detectorB = b.detectorBuffer;
  const float* sideA = sourceA;
  const float* sideB = sourceB;
  MDynamicEqProcessorFilters::PairRows* const rows = filter.GetPairRows();
  auto preFilter = [&](bool on, MFilter& section, MFilterPairKeptGroups* kept, MStaticList<MFilterState>& statesA,
                       MStaticList<MFilterState>& statesB) {
    const bool hasA = on && filterIndex < statesA.GetCount();
    const bool hasB = on && filterIndex < statesB.GetCount();
    if (hasA && hasB && kept) {
      MFilterProcessSamplesFloatPairKept(section, *kept, statesA[filterIndex], statesB[filterIndex], sideA, sideB,
                                         detectorA, detectorB, count);
    } else if (hasA && hasB) {
      MFilterProcessSamplesFloatPair(section, statesA[filterIndex], statesB[filterIndex], sideA, sideB, detectorA,
                                     detectorB, count);
    } else if (hasA) {
      MFilterProcessSamplesFloatPtr(section, statesA[filterIndex], sideA, detectorA, count);
    } else if (hasB) {
      MFilterProcessSamplesFloatPtr(section, statesB[filterIndex], sideB, detectorB, count);
    }
    if (hasA) sideA = detectorA;
    if (hasB) sideB = detectorB;
  };
  preFilter(filter.highPassOn, filter.highPass, rows ? &rows->highPass : nullptr, a.detectorHighPassStates,
            b.detectorHighPassStates);
  preFilter(filter.lowPassOn, filter.lowPass, rows ? &rows->lowPass : nullptr, a.detectorLowPassStates,
            b.detectorLowPassStates);
  if (filter.mode == MDynamicBandEqMode::EntireSpectrum) {
    vDSP_vsq(sideA, 1, detectorA, 1, count);
    vDSP_vsq(sideB, 1, detectorB, 1, count);
    return;
  }
  filter.detector.ProcessSamplesPair(a.processorStates[filterIndex]->detectorBand,
                                     b.processorStates[filterIndex]->detectorBand, sideA, sideB, detectorA, detectorB,
                                     count, rows ? rows->detector : nullptr, rows ? Filter::kDetectorRows : 0);
  vDSP_vsq(detectorA, 1, detectorA, 1, count);
  vDSP_vsq(detectorB, 1, detectorB, 1, count);
}

void MDynamicEqProcessor::PostProcessChannelLevels(State& channel, float* levels, int count, int filterIndex,
                                                   float& /*level*/, float& gainExtreme) {
  Filter& filter = *filters[filterIndex];
  MDynamicsProcessorState& s = *channel.processorStates[filterIndex];
  if (count <= 0) return;

  if (filter.detectorDelay > 0) {
    const int length = DetectorDelayLength(filter);
    if (length > 0) {
      s.delay.SetCountZeroIfChanged(length);
      s.delay.ProcessSamples(levels, count);
    }
  }

  Scratch<1> transientScratch;
  float* transient = nullptr;
  if (filter.transientOn) {
    transient = transientScratch.Take(count, 1);
    MTransientDetector& detector = s.transient;
    const MTransientDetector& setting = filter.transientDetector;
    detector.m_WindowTime = setting.m_WindowTime;
    detector.m_SampleRate = setting.m_SampleRate;
    detector.m_Scale = setting.m_Scale;
    detector.m_Limit = setting.m_Limit;
    // The windows follow the filter's lengths (a new length starts them silent).
    detector.m_ShortRMS.SetWindowSize(filter.transientShortWindow);
    detector.m_LongRMS.SetWindowSize(filter.transientLongWindow);
    detector.ProcessSamples<0, float>(levels, transient, count, 1);
  }

  processors[filterIndex]->ProcessFollower(s.follower, levels, count);

  if (filter.levelGainOn) vDSP_vsmul(levels, 1, &filter.levelGainFactor, levels, 1, count);
  if (filter.transientOn) {
    const float amount = filter.transientAmount;
    MArray_CombineI_FloatPtr(levels, transient, count, 1.0f - amount, amount);
  }

  const float threshold = filter.threshold;
  switch (filter.shape) {
    case MDynamicBandEqShape::Linear:
    case MDynamicBandEqShape::Squared:
      if (filter.shape == MDynamicBandEqShape::Squared) vvsqrtf(levels, levels, &count);
      if (threshold > 1e-5f) {
        const float minus = -threshold;
        vDSP_vsadd(levels, 1, &minus, levels, 1, count);
        ippsThreshold_LT_32f_I(levels, count, 0.0f);
      }
      break;
    case MDynamicBandEqShape::Logarithmic: {
      const float floor = 1e-15f;
      vDSP_vsadd(levels, 1, &floor, levels, 1, count);
      vvlogf(levels, levels, &count);
      MArray_AddThenMultiplyAndLimit_FloatPtr(levels, levels, count, -threshold, -1.0f / threshold, 0.0f, 1.0f);
      break;
    }
    default:
      break;
  }

  if (filter.gainShapeOn) filter.gainShape->computer.GetByIndices(levels, levels, count);

  const float depth = static_cast<float>(filter.dynamicGain);
  const float bound = static_cast<float>(filter.dynamicGainLimit);
  gainExtreme = filter.dynamicGain < 0 ? ScaleThresholdExtreme<true>(levels, count, depth, bound)
                                       : ScaleThresholdExtreme<false>(levels, count, depth, bound);
}

void MDynamicEqProcessor::ProcessChannels(State** channelStates, float** in, float** sideChain, float** out,
                                          int count, int channels) {
  MLockerT<0> locker(processingLock, true, 0);
  if (count < 0) count = 0;

  // Bands measuring the input must see it before the global stage and the earlier bands
  // change it, also when the block is processed in place.
  constexpr int kPointerChannels = 16;
  Scratch<kStackChannels> inputCopy;
  float* inputPointers[kPointerChannels];
  MTemp inputPointerTemp;
  float** input = in;
  if (channels > 0 && inputCopyNeeded && in[0] == out[0]) {
    input = inputPointers;
    if (channels > kPointerChannels)
      input = static_cast<float**>(inputPointerTemp.GetBuffer(static_cast<int>(sizeof(float*)) * channels));
    inputCopy.Take(count, channels);
    for (int c = 0; c < channels; ++c) {
      input[c] = inputCopy.Channel(c);
      Copy(in[c], input[c], count);
    }
  }

  for (int c = 0; c < channels; ++c) {
    State& state = *channelStates[c];
    float* source = input[c];
    float* destination = out[c];
    if (highPassActive) {
      MFilterMultiProcessSamplesPtr(highPassFilters, state.highPassStates, highPassCount, source, destination, count, 0);
      source = destination;
    }
    if (lowPassActive)
      MFilterMultiProcessSamplesPtr(lowPassFilters, state.lowPassStates, lowPassCount, source, destination, count, 0);
    else
      Copy(source, destination, count);
  }

  if (filterCount > 0 && channels > 0) {
    Scratch<1> controlScratch, multiplierScratch;
    float* control = controlScratch.Take(count, 1);
    float* multipliers = multiplierScratch.Take(count, 1);
    Scratch<kStackChannels> detectorScratch;
    detectorScratch.Take(count, channels);
    for (int c = 0; c < channels; ++c) {
      State& state = *channelStates[c];
      state.detectorBuffer = detectorScratch.Channel(c);
      // Bank states follow the filter list (storage kept when the count stays).
      if (state.bandStates.GetCount() < filterCount) state.bandStates.AddMultiple(filterCount - state.bandStates.GetCount(), MFilterBank::State());
      if (state.processorStates.GetCount() < processors.GetCount() ||
          state.detectorHighPassStates.GetCount() < filterCount || state.detectorLowPassStates.GetCount() < filterCount)
        PrepareState(state);
      // The states of filters that come back into use start from rest, as new ones would.
      for (int i = std::max<int>(state.filtersInUse, 0); i < filterCount; ++i) RestFilterState(state, i);
      state.filtersInUse = filterCount;
    }
    for (int i = 0; i < filterCount; ++i) ProcessFilter(i, channelStates, input, sideChain, out, count, channels,
                                                        control, multipliers);
  }
  if (filterCount <= 0)
    for (int c = 0; c < channels; ++c) channelStates[c]->filtersInUse = 0;
  perBandValuesValid = true;
}

void MDynamicEqProcessor::ProcessFilter(int i, State** channelStates, float** input, float** sideChain, float** out,
                                        int count, int channels, float* control, float* multipliers) {
  Filter& filter = *filters[i];
  if (filter.bankCount == 0) return;
  if (filter.listen || !filter.dynamic || i >= processors.GetCount()) {
    for (int c = 0; c < channels; ++c) {
      if (!filter.channelSwitches[c & 1]) continue;
      filter.banks[0].ProcessSamples<float>(channelStates[c]->bandStates[i], out[c], out[c], count, multipliers,
                                             filterSaturation);
    }
    return;
  }

  // Detector power per channel.
  float** source = out;
  if (filter.sideChain && sideChain)
    source = sideChain;
  else if (filter.inputMeasurement)
    source = input;
  int c = 0;
  for (; c + 1 < channels; c += 2)
    MeasureChannelPair(filter, *channelStates[c], *channelStates[c + 1], i, source[c], source[c + 1], count);
  if (c < channels) MeasureChannel(filter, *channelStates[c], i, source[c], count);

  const int n = channels;
  const double link = filter.linkChannels;
  const float staticGain = static_cast<float>(filter.gain);
  MStaticList<double, 2>* gains = i < perBandValues.GetCount() ? &perBandValues[i] : nullptr;
  auto storeGain = [&](int c, float extreme) {
    if (gains && c < gains->GetCount()) (*gains)[c] = extreme + filter.gain;
  };
  float level = 0, extreme = 0;

  if (n < 2 || (!filter.linkGridOn && std::fabs(link - 1) < 1e-10)) {
    // The channels summed in order and scaled; two channels in one pass.
    const float scale = static_cast<float>(2.0 / n);
    const float* first = channelStates[0]->detectorBuffer;
    if (n == 2) {
      SumScaled(control, first, channelStates[1]->detectorBuffer, scale, count);
    } else {
      Copy(first, control, count);
      for (int c = 1; c < n; ++c) vDSP_vadd(control, 1, channelStates[c]->detectorBuffer, 1, control, 1, count);
      vDSP_vsmul(control, 1, &scale, control, 1, count);
    }
    PostProcessChannelLevels(*channelStates[0], control, count, i, level, extreme);
    for (int c = 0; c < n; ++c) storeGain(c, extreme);
    vDSP_vsadd(control, 1, &staticGain, control, 1, count);

    constexpr int kPointerChannels = 16;
    MFilterBank::State* stackStates[kPointerChannels];
    float* stackIn[kPointerChannels];
    float* stackOut[kPointerChannels];
    MTemp pointerTemp;
    MFilterBank::State** states = stackStates;
    float** ins = stackIn;
    float** outs = stackOut;
    if (n > kPointerChannels) {
      void** block = static_cast<void**>(pointerTemp.GetBuffer(static_cast<int>(sizeof(void*)) * 3 * n));
      states = reinterpret_cast<MFilterBank::State**>(block);
      ins = reinterpret_cast<float**>(block + n);
      outs = reinterpret_cast<float**>(block + 2 * n);
    }
    int passed = 0;
    for (int c = 0; c < n; ++c) {
      if (n == 2 && !filter.channelSwitches[c]) continue;
      states[passed] = &channelStates[c]->bandStates[i];
      ins[passed] = out[c];
      outs[passed] = out[c];
      ++passed;
    }
    if (passed > 0)
      filter.banks[0].ProcessSamplesDynamic<float>(states, ins, outs, count, passed, control, multipliers,
                                                    filterSaturation);
    return;
  }

  const bool independent = std::fabs(link) < 1e-10;
  const float a = 2.0f * static_cast<float>((1 - link) + link / n);
  const float b = 2.0f * static_cast<float>(link / n);
  for (int c = 0; c < n; ++c) {
    if (n == 2 && !filter.channelSwitches[c]) continue;
    const float* own = channelStates[c]->detectorBuffer;
    if (independent) {
      const float two = 2.0f;
      vDSP_vsmul(own, 1, &two, control, 1, count);
    } else {
      const bool grid = filter.linkGridOn && c < filter.linkGrid.GetCount();
      auto weight = [&](int k) {
        const float g = grid && k < filter.linkGrid[c].GetCount() ? filter.linkGrid[c][k] : 1.0f;
        return g * g;
      };
      const float ownWeight = grid ? a * weight(c) : a;
      vDSP_vsmul(own, 1, &ownWeight, control, 1, count);
      for (int k = 0; k < n; ++k) {
        if (k == c) continue;
        const float otherWeight = grid ? b * weight(k) : b;
        AddWeightedTo(control, channelStates[k]->detectorBuffer, otherWeight, count);
      }
    }
    PostProcessChannelLevels(*channelStates[c], control, count, i, level, extreme);
    storeGain(c, extreme);
    vDSP_vsadd(control, 1, &staticGain, control, 1, count);
    MFilterBank& bank = filter.banks[std::min<int>(c, filter.bankCount - 1)];
    MFilterBank::State* state = &channelStates[c]->bandStates[i];
    float* channel = out[c];
    bank.ProcessSamplesDynamic<float>(&state, &channel, &channel, count, 1, control, multipliers, filterSaturation);
  }
}
