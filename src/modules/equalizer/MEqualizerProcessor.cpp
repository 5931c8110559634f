/*
 * Turns the bands of the equaliser into a flat list of filter sections and runs that list over
 * audio blocks. Setup creates the section items, Initialize rewrites them from the front by way of
 * ProcessBand and AppendFilter, and filterCount tells how many are in use. ProcessSamples pairs
 * section i with entry i of the channel's state list, so it first brings that list to filterCount.
 * The sections then run in a chain or as a sum, and the high-pass and low-pass stages come last.
 * Setup and InitializeState have to come before the first block, because the room for sections and
 * states is made there.
 */
#include "modules/equalizer/MEqualizerProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/MTemp.h"
#include "dsp/kernels/MFilterKernels.h"

namespace {

// Bends a gain in dB so that 0 and ±24 dB stay: c > 0 towards l⁴, c < 0 towards the curve
// through the other side.
double BendGain(double gain, double c) {
  // Works on the share of 24 dB and restores the sign at the end, so cuts mirror boosts. For 12 dB
  // the share is 0.5: c = 1 gives 0.0625, or 1.5 dB, and c = -1 gives 0.9375, or 22.5 dB.
  const double l = std::fabs(gain) / 24;
  double y;
  if (c > 0) y = c * l * l * l * l + (1 - c) * l;
  else y = c * l * l * l * l - 4 * c * l * l * l + 6 * c * l * l + (1 - 3 * c) * l;
  return gain < 0 ? -24 * y : 24 * y;
}

// The complementary section type of a listened pass band.
MFilterType::Enum Complement(int type) {
  // A listened low-pass is heard through a high-pass at the same frequency, which passes what the
  // band removes. Types without a counterpart here come back unchanged, such as the band-pass that
  // the listening branch also sends.
  switch (type) {
    case MFilterType::LowPass: return MFilterType::HighPass;
    case MFilterType::HighPass: return MFilterType::LowPass;
    case MFilterType::LowPass6: return MFilterType::HighPass6;
    case MFilterType::HighPass6: return MFilterType::LowPass6;
    default: return static_cast<MFilterType::Enum>(type);
  }
}

}  // namespace

void MEqualizerProcessor<(char)0>::SetFilterCount(MList<MEqualizerProcessorFilter::Filter>& list, int count,
                                                   bool shrink) {
  while (list.GetCount() < count) list.Add(new MEqualizerProcessorFilter::Filter());
  if (shrink && list.GetCount() > count) list.DeleteAllFrom(std::max(count, 0));
}

void MEqualizerProcessor<(char)0>::Initialize() {
  if (sampleRate < 1) return;
  MLockerT<1> locker(processingLock, true, 1);
  MStaticEqualizerBase::Initialize();
  // Starting again from zero makes AppendFilter overwrite the existing items instead of adding
  // behind them.
  filterCount = 0;
  BandList& bands = GetBands();
  int first = 0;
  int last = std::min<int>(bandCount, bands.GetCount()) - 1;
  // Narrows the loop to the one listened band, with an index past the end taken as the last band.
  if (IsListeningToBand() && last >= 0) first = last = std::min<int>(MRelaxedLoad(autoListenBand), last);
  bool differ = false;
  // Listening to an area takes precedence over the bands: one band-pass replaces them all, on both
  // sides and with no owning band. Its frequency is capped just below half the sample rate, 23952
  // Hz at 48000.
  if (MRelaxedLoad(listenToArea)) {
    SetFilterCount(filters, 1, false);
    MEqualizerProcessorFilter::Filter& item = *filters[0];
    const double q = 20 - 19.95 * std::sqrt(std::sqrt(MRelaxedLoad(listenWidth)));
    item.filter.Initialize(MFilterType::BandPass, 0, std::min(MRelaxedLoad(listenFrequency), 0.499 * sampleRate), sampleRate, q);
    item.left = true;
    item.right = true;
    item.band = nullptr;
    filterCount = 1;
  } else if (depth > 1e-10) {
    for (int i = first; i <= last; ++i) {
      BandPoint& band = *bands[i];
      if (!MRelaxedLoad(band.enabled) || band.mute) continue;
      ProcessBand(band, filters, filterCount, 0, depth);
      // A band that leaves out the left or right side makes the channels' results differ, which
      // matters only with more than one channel.
      if (channelCount > 1 && (!band.left || !band.right)) differ = true;
    }
  }
  MRelaxedStore(updatePending, true);
  if (reportChannels) channelsDiffer = differ;
}

void MEqualizerProcessor<(char)0>::AppendFilter(MFilterType::Enum type, double gain, double frequency, double q,
                                                 BandPoint* band) {
  SetFilterCount(filters, filterCount + 1, false);
  MEqualizerProcessorFilter::Filter& item = *filters[filterCount];
  item.filter.Initialize(type, gain, frequency, sampleRate, q);
  item.left = band->left;
  item.right = band->right;
  item.band = band;
  ++filterCount;
}

void MEqualizerProcessor<(char)0>::ProcessBand(BandPoint& band, MList<MEqualizerProcessorFilter::Filter>& /*filters*/,
                                                int& /*filterCount*/, char, float bandDepth) {
  // The band parameters write these fields from other threads: read each once, relaxed.
  double f = MValueFrequencyLog::ToHertz(MRelaxedLoad(band.processingX)) * frequencyRatio;
  if (f > sampleRate / 2 - 1) f = sampleRate / 2 - 1;
  // The negated test also catches NaN, which becomes 20 Hz.
  if (!(f >= 20)) f = 20;
  double gain = MRelaxedLoad(band.processingY);
  // The fourth root maps a ratio of 0 to a Q of 20 and a ratio of 1 to 0.05; 0.0625 has the root
  // 0.5 and gives 10.025.
  const double q = 20 - 19.95 * std::sqrt(std::sqrt(MRelaxedLoad(band.processingQRatio)));
  if (gainCurvature != 0) gain = BendGain(gain, gainCurvature);
  const double harmonicsDepth = MRelaxedLoad(band.harmonicsDepth);
  const double semitones = MRelaxedLoad(band.harmonicsSemitones);

  const int type = MRelaxedLoad(band.type);
  // The order indexes the 16 harmonic switches: a larger stored order is used as 16.
  const int order = std::clamp<int>(band.order, 0, 16);
  // Counts the first section too, so order 3 gives up to four sections. A type in neither range
  // keeps 0 and adds nothing.
  int count = 0;
  if (type >= MFilterType::LowPass && type <= MFilterType::AllPass) count = order + 1;
  else if (type >= MFilterType::Peak && type <= MFilterType::HighShelf)
    count = std::clamp<int>(band.harmonicsMaxCount, 0, 16) + 1;
  // Depth scales the gain after the bend; scaling first would move it to another point of the
  // curve.
  gain *= bandDepth;

  if (IsListeningToBand()) {
    switch (type) {
      case MFilterType::Peak:
      case MFilterType::PeakAnalog:
      case MFilterType::LowShelf:
      case MFilterType::HighShelf:
      case MFilterType::Notch:
      case MFilterType::AllPass: {
        // H(z) - 1: only what the band adds, at the band's own amplitude.
        AppendFilter(static_cast<MFilterType::Enum>(type), std::fabs(20 * std::log10(std::pow(10, gain / 20) + 1)), f, q,
                     &band);
        MFilter& section = filters[filterCount - 1]->filter;
        // Subtracting 1 from H(z) takes the denominator from the numerator. The feedback terms are
        // stored with the sign that adds them to the output, hence the plus for fb1 and fb2.
        section.b0 -= 1;
        section.b1 += section.fb1;
        section.b2 += section.fb2;
        section.arraysDirty = 1;
        break;
      }
      case MFilterType::LowPass:
      case MFilterType::HighPass:
      case MFilterType::LowPass6:
      case MFilterType::HighPass6:
      case MFilterType::BandPass:
        for (int k = 0; k < count; ++k) AppendFilter(Complement(type), std::fabs(gain), f, q, &band);
        break;
      default: break;
    }
    return;
  }

  if (count == 0) return;
  AppendFilter(static_cast<MFilterType::Enum>(type), gain, f, q, &band);
  const bool harmonics = type <= MFilterType::HighShelf;
  const bool octaves = std::fabs(semitones - 12) < 1e-10;
  const bool folded = parallelAllowed && routingMode != 0;
  double g = gain;
  double u = f;
  double bandQ = q;
  // At most 16 rounds, so k stays within the switches. The first section, appended above, has no
  // switch.
  for (int k = 0; k <= count - 2; ++k) {
    if (harmonics) {
      g *= harmonicsDepth;
      // Each copy's gain is the previous one times the harmonics depth: 12 dB at depth 0.5 gives
      // 6, 3, 1.5. Once it falls below 0.001 dB the whole series ends.
      if (!(std::fabs(g) >= 0.001)) break;
      // With 12 semitones and f = 100 Hz, this branch doubles to 200, 400, 800, while the linear
      // one gives the multiples 200, 300, 400. The linear branch also narrows each copy, moving Q
      // towards 20: 1, 2.9, 4.61.
      if (!band.harmonicsLinear) {
        u = octaves ? 2 * u : u * std::pow(2, semitones / 12);
      } else {
        const double h = k + 2;
        u = octaves ? h * f : std::pow(h, std::pow(2, semitones / 12) / 2) * f;
        bandQ = 0.9 * bandQ + 2;
      }
      if (folded) {
        // Folds a high copy into 32 to 64 Hz, keeping its place within the octave: 25600 Hz
        // becomes 50 Hz. The next doubling would give 100 Hz, and if that is the band's own
        // frequency the series stops there.
        if (u >= 22050) {
          const double octave = std::log2(u);
          u = std::pow(2, 5 + (octave - std::floor(octave)));
        }
        if (std::fabs(u - f) < 10) break;
      } else if (!(u < sampleRate / 2)) {
        break;
      }
    }
    // A switched-off copy is only left out; gain, frequency and Q have already advanced for the
    // next one. Types without harmonics repeat the same section, which steepens them.
    if (band.harmonicSwitches[k])
      AppendFilter(static_cast<MFilterType::Enum>(type), harmonics ? g : gain, harmonics ? u : f, harmonics ? bandQ : q,
                   &band);
  }
}

int MEqualizerProcessor<(char)0>::GetMaxFilterCount() const {
  return std::max(1, std::max(bandCount, 0) * kMaxFiltersPerBand);
}

void MEqualizerProcessor<(char)0>::Setup(int channels, double rate) {
  MStaticEqualizerBase::Setup(channels, rate);
  // Every filter item a rebuild can use, so that rebuilding inside a block never allocates
  // (the items beyond filterCount wait unused).
  const int most = GetMaxFilterCount();
  filters.AllocateUp(most);
  SetFilterCount(filters, most, false);
}

void MEqualizerProcessor<(char)0>::InitializeState(State& state) {
  state.filterStates.AllocateUp(GetMaxFilterCount());
}

void MEqualizerProcessor<(char)0>::ProcessSamples(int channel, State& state, float* in, float* out, int n) {
  // The list follows the filter count within the room InitializeState made: neither growing
  // nor shrinking touches its storage. Dropped states are zeroed first.
  auto& states = state.filterStates;
  while (states.GetCount() < filterCount) states.Add(MFilterState{});
  while (states.GetCount() > filterCount) {
    const int last = states.GetCount() - 1;
    states[last] = MFilterState{};
    states.Delete(last);
  }
  if (n <= 0) return;

  const float* signal = in;
  if (filterCount > 0 && bandsActive) {
    const bool odd = (channel & 1) != 0;
    if (!parallelAllowed || routingMode == 0) {
      for (int i = 0; i < filterCount; ++i) {
        MEqualizerProcessorFilter::Filter& item = *filters[i];
        // Even channels follow the left flag, odd ones the right. After the first round signal is
        // out, so later sections work in place and a skipped one needs no copy.
        if (odd ? item.right : item.left) MFilterProcessSamplesFloatPtr(item.filter, states[i], signal, out, n);
        else if (signal != out) std::memcpy(out, signal, sizeof(float) * n);
        signal = out;
      }
    } else {
      // The sum is built in out, or beside the input when the two are one buffer. Sections
      // run two at a time over the input, each output added in the order of the list; a
      // filter that skips this channel adds the input itself.
      constexpr int kStackSamples = 1024;
      alignas(32) float stackScratch[kStackSamples];
      MTemp heapScratch;
      float* sum = out;
      // Every section in the sum reads the original input, so building the sum in a shared buffer
      // would overwrite samples still needed.
      if (in == out)
        sum = n > kStackSamples ? static_cast<float*>(heapScratch.GetBuffer(static_cast<int>(sizeof(float)) * n))
                                : stackScratch;
      const auto runs = [odd](const MEqualizerProcessorFilter::Filter& item) { return odd ? item.right : item.left; };
      for (int i = 0; i < filterCount;) {
        MEqualizerProcessorFilter::Filter& item = *filters[i];
        // The first contribution overwrites the sum, which is never cleared beforehand.
        const char assign = i == 0 ? 1 : 0;
        if (!runs(item)) {
          if (assign) std::memcpy(sum, in, sizeof(float) * n);
          else
            for (int j = 0; j < n; ++j) sum[j] += in[j];
          ++i;
        } else if (i + 1 < filterCount && runs(*filters[i + 1])) {
          MFilterSumSamplesFloatPtr(item.filter, states[i], &filters[i + 1]->filter, &states[i + 1], in, sum, n, assign);
          i += 2;
        } else {
          MFilterSumSamplesFloatPtr(item.filter, states[i], nullptr, nullptr, in, sum, n, assign);
          ++i;
        }
      }
      // Mode 1 averages: with four filters the sum is multiplied by 0.25. Skipped filters count as
      // well, since they added the input.
      if (routingMode == 1) {
        const float scale = static_cast<float>(1.0 / filterCount);
        for (int j = 0; j < n; ++j) sum[j] *= scale;
      }
      if (sum != out) std::memcpy(out, sum, sizeof(float) * n);
    }
    signal = out;
  }
  if (highPassActive) {
    MFilterMultiProcessSamplesPtr(highPassFilters, state.highPassStates, highPassCount, signal, out, n, 0);
    signal = out;
  }
  // The plain copy runs only when no earlier stage has written out and the buffers differ.
  if (lowPassActive) MFilterMultiProcessSamplesPtr(lowPassFilters, state.lowPassStates, lowPassCount, signal, out, n, 0);
  else if (signal != out) std::memcpy(out, signal, sizeof(float) * n);
}
