#include "modules/equalizer/MDynamicEqProcessorFilters.h"

#include <algorithm>
#include <cmath>

#include "kernel/MVector2D.h"

namespace MDynamicEqProcessorFilters {

namespace {

constexpr double kMinFrequencyLog = 1.3010299956639813;  // 20 Hz
constexpr double kTransientWindowTime = 0.01;            // seconds

// The quality of a width value: Q 20 at 0 down to 0.05 at 1.
double QOfWidth(double width) { return 20 - 19.95 * std::sqrt(std::sqrt(std::max(width, 0.0))); }

// The normaliser of the transient detector for a window time t, in seconds.
double TransientNormaliser(double t) {
  return 0.010402976880000026 +
         t * (-0.354776623542 +
              t * (9.19609538838 + t * (-139.423931897 + t * (1110.73858786 + t * (-4340.17949486 + t * 6571.60321045)))));
}

}  // namespace

void Filter::SetBankCount(int count) {
  while (banks.GetCount() < count) banks.Add(MFilterBank());
  bankCount = count;
}

void Filter::SizeTransientWindows(double sampleRate) {
  const double t = kTransientWindowTime;
  transientShortWindow = std::max(t, 0.01) * sampleRate;
  transientLongWindow = t * sampleRate;
}

void GainShape::Reserve(int points) {
  points = std::max(points, 0);
  if (points <= room) return;
  shifted.AllocateUp(points);
  spares.AllocateUp(points);
  while (shifted.GetCount() + spares.GetCount() < points) spares.Add(new MEnvelopeItem());
  // The compiled lists: every point; a segment between every two points, the two outer
  // constants and one more for every smoothed corner (a smooth segment waits for its slopes
  // in its own placeholder there).
  computer.AllocateUp(points);
  computer.Segments.AllocateUp(2 * points + 2);
  room = points;
}

void Filter::Reserve(int channels, int sections, double sampleRate) {
  const int most = std::max(channels, 1);
  banks.AllocateUp(most);
  while (banks.GetCount() < most) banks.Add(MFilterBank());
  for (int b = 0; b < banks.GetCount(); ++b) banks[b].Reserve(sections);
  detector.Reserve(sections);
  SizeTransientWindows(sampleRate);
}

void Filter::LendBanks(int channels, MFilter* sections, MExtendedType<double>* weights, int stride) {
  const int most = std::max(channels, 1);
  banks.AllocateUp(most);
  while (banks.GetCount() < most) banks.Add(MFilterBank());
  for (int b = 0; b < most; ++b) banks[b].Lend(sections + b * stride, weights + b * stride, stride);
  // Banks of former channels leave the room: it may be about to go.
  for (int b = most; b < banks.GetCount(); ++b) banks[b].Lend(nullptr, nullptr, 0);
  detector.Lend(sections + most * stride, weights + most * stride, stride);
}

void Filter::Initialize(MEqualizerBandPointDynamicSettings& settings, FilterType::Enum type, double gainDb,
                        double dynamicDepth, double startGain, MStaticList<double, 2>* channelGains,
                        double frequency, int channels, double sampleRate, double q, double width, int order,
                        MArray<char, 2, 0>& switches, double detectorFrequency, double detectorQ,
                        double detectorWidth) {
  if (type < 0 || type >= FilterType::Count) type = FilterType::Peak;
  mode = settings.Mode;
  shape = settings.Shape;
  linkChannels = settings.LinkChannels;
  gain = gainDb;
  linkGridOn = settings.LinkGridEnabled;
  if (linkGridOn) linkGrid = settings.LinkGrid;
  channelSwitches[0] = switches[0];
  channelSwitches[1] = switches[1];
  separateChannels = std::fabs(settings.LinkChannels - 1) >= 1e-10 || settings.LinkGridEnabled;
  // Stored settings may hold any number: the delay stays a representable sample count.
  const double delay = settings.DetectorDelay * sampleRate;
  detectorDelay = delay > 0 ? static_cast<int32_t>(std::min(delay, 2147483647.0)) : 0;
  bandPoint = settings.bandPoint;

  const MFilterBankType::Enum bankType = FilterType::Filters[type];
  const bool hasGain = MFilterBankType::HasGain(bankType);
  dynamicGain = dynamicGainLimit = hasGain ? dynamicDepth : 0.0;
  dynamic = hasGain && std::fabs(dynamicDepth) >= 0.0001;
  if (!dynamic) {
    startGain = gainDb;
    channelGains = nullptr;
  }

  // The threshold in the scale the level meets it in.
  const float squared = static_cast<float>(settings.Threshold * settings.Threshold);
  switch (shape) {
    case MDynamicBandEqShape::Squared: threshold = std::sqrt(squared); break;
    case MDynamicBandEqShape::Logarithmic:
      threshold = std::log(std::clamp(squared, 1.000000013351432e-10f, 0.9999899864196777f));
      break;
    default: threshold = squared; break;
  }

  listen = false;
  sideChain = settings.SideChain;
  inputMeasurement = settings.InputMeasurement;

  const int bankCount = separateChannels ? std::max(channels, 1) : 1;
  SetBankCount(bankCount);
  banks[0].Initialize(bankType, startGain, frequency, sampleRate, q, width, order);
  for (int c = 1; c < bankCount; ++c) {
    // A channel at bank 0's gain gets the same bank: copying is cheaper than designing.
    if (dynamic && channelGains && c < channelGains->GetCount() && (*channelGains)[c] != startGain)
      banks[c].Initialize(bankType, (*channelGains)[c], frequency, sampleRate, q, width, order);
    else banks[c] = banks[0];
  }

  highPassOn = false;
  lowPassOn = false;
  transientOn = false;
  gainShapeOn = false;
  gainShapeBusy = false;
  levelGainOn = false;
  if (!dynamic) return;

  levelGainOn = std::fabs(settings.LevelGain) >= 1e-10;
  if (levelGainOn) levelGainFactor = static_cast<float>(std::pow(10.0, settings.LevelGain / 20));

  if (mode != MDynamicBandEqMode::EntireSpectrum) {
    detector.InitializeDifference(bankType, 0, detectorFrequency, sampleRate, detectorQ, detectorWidth, order, 0);
    if (mode == MDynamicBandEqMode::FilteredCompensated) {
      // A narrow detector hears less of the signal than the band moves: lift the depth.
      const double octave = std::log10(detectorFrequency);
      if (type == FilterType::Peak || type == FilterType::PeakAnalog)
        dynamicGain *= 2 * std::sqrt(std::max(detectorQ, 0.25));
      else if (FilterType::IsLow(type)) dynamicGain *= 2.290308998699194 - 0.3 * octave;
      else if (type == FilterType::HighShelfHO || type == FilterType::HighShelf || type == FilterType::HighSlope)
        dynamicGain *= 0.45 * octave + 0.4145365019512084;
    }
  }

  if (settings.BandPassEnabled) {
    // Sections above 0.499 times the sample rate are not designed: they stay off.
    const double highHz = std::pow(10.0, settings.HighPass);
    highPassOn = settings.HighPass > kMinFrequencyLog + 1e-10 && highHz <= 0.499 * sampleRate;
    if (highPassOn) {
      highPass.Initialize(MFilterType::HighPass, 0, highHz, sampleRate, QOfWidth(settings.HighPassQ));
      dynamicGain *= 0.45 * settings.HighPass + 0.4145365019512084;
    }
    const double lowHz = std::pow(10.0, settings.LowPass);
    lowPassOn = settings.LowPass < 4.301029995563981 && lowHz <= 0.499 * sampleRate;
    if (lowPassOn) {
      lowPass.Initialize(MFilterType::LowPass, 0, lowHz, sampleRate, QOfWidth(settings.LowPassQ));
      dynamicGain *= 2.290308998699194 - 0.3 * settings.LowPass;
    }
  }

  transientAmount = static_cast<float>(settings.Transient);
  transientOn = transientAmount >= 1e-8f;
  if (transientOn) {
    const double t = kTransientWindowTime;
    transientDetector.m_WindowTime = t;
    transientDetector.m_SampleRate = sampleRate;
    transientDetector.m_Scale = sampleRate * 2.2675736961451248e-05;  // rate / 44100
    SizeTransientWindows(sampleRate);
    transientDetector.m_Limit = TransientNormaliser(t);
  }

  gainShapeOn = settings.GainShapeEnabled && CompileGainShape(settings);
}

bool Filter::CompileGainShape(MEqualizerBandPointDynamicSettings& settings) {
  if (!gainShape) return false;
  GainShape& s = *gainShape;
  MEnvelope& shape = settings.GainShape;
  // An editor holding the shape's lock is changing its points: reading them now could meet
  // a half-made list, and waiting could stall the audio thread. The shape compiled before
  // from this band stays until a later rebuild gets the lock.
  MSynchronizer* lock = shape.Lock;
  if (lock && !lock->Enter(false, 1, false)) {
    gainShapeBusy = true;
    return s.source == &shape;
  }
  struct Leave {
    MSynchronizer* lock;
    ~Leave() {
      if (lock) lock->Exit(1);
    }
  } leave{lock};
  const int points = shape.GetCount();
  // Beyond the room: the shape compiled before from this band, until the room grows.
  if (points > s.room) return s.source == &shape;
  s.source = &shape;
  if (std::fabs(settings.GainShapeShift) >= 1e-10 || std::fabs(settings.GainShapeScale - 1) >= 1e-10) {
    shape.AdvanceChangeStamp();
    // The copy trades point objects with the spares, so that it neither allocates nor frees.
    while (s.shifted.GetCount() > points) {
      const int last = s.shifted.GetCount() - 1;
      MEnvelopeItem* point = &s.shifted.Point(last);
      s.shifted.Delete(last, 1);
      s.spares.Add(point);
    }
    while (s.shifted.GetCount() < points && s.spares.GetCount() > 0) {
      const int last = s.spares.GetCount() - 1;
      MEnvelopeItem* point = s.spares[last];
      s.spares.Delete(last, 1);
      s.shifted.Add(point);
    }
    s.shifted = shape;
    s.shifted.Move(MVector2DT<double>(0, settings.GainShapeShift), 0);
    s.shifted.MultiplyY(settings.GainShapeScale, 0);
    // Forced: the copy's stamp says nothing about its points (a copy drawn below -1 lands on
    // the same small stamps after the shift and scale every time), so an unforced compile
    // could keep the curve of an earlier shape.
    s.computer.Initialize(s.shifted, 0, 1);
  } else {
    s.computer.Initialize(shape, 0, 0);
  }
  return true;
}

void Filter::MakeStatic(double gainDb) {
  gain = gainDb;
  dynamicGain = 0;
  dynamicGainLimit = 0;
  linkChannels = 1.0;
  channelSwitches[0] = 1;
  channelSwitches[1] = 1;
  linkGridOn = false;
  inputMeasurement = false;
  dynamic = false;
  highPassOn = false;
  lowPassOn = false;
  gainShapeOn = false;
  transientOn = false;
  levelGainOn = false;
  separateChannels = false;
  detectorDelay = 0;
  SetBankCount(1);
}

void Filter::InitializeNormal(char sideChainOn, MFilterBankType::Enum type, double gainDb, double frequency,
                              double sampleRate, double q, double width, int order) {
  MakeStatic(gainDb);
  listen = false;
  sideChain = sideChainOn != 0;
  bandPoint = nullptr;
  banks[0].Initialize(type, gainDb, frequency, sampleRate, q, width, order);
  detector = banks[0];
}

void Filter::InitializeAutoListen(MEqualizerBandPointDynamicSettings& settings, FilterType::Enum type, double gainDb,
                                  double frequency, double sampleRate, double q, double width, int order) {
  if (type < 0 || type >= FilterType::Count) type = FilterType::Peak;
  MakeStatic(gainDb);
  listen = true;
  sideChain = settings.SideChain;
  bandPoint = settings.bandPoint;
  banks[0].InitializeDifference(FilterType::Filters[type], gainDb, frequency, sampleRate, q, width, order, 1);
  detector = banks[0];
}

}  // namespace MDynamicEqProcessorFilters
