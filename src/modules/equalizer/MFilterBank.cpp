#include "modules/equalizer/MFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <emmintrin.h>

#include "dsp/MComplex.h"
#include "dsp/MSameBits.h"
#include "dsp/kernels/MFilterDesignKernels.h"
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"

namespace {

constexpr double kButterworthQ = 0.7071067811865476;

// A cascade order within 0 to 10 (NaN as 0): the largest group is the last table row.
double LimitOrder(double order) {
  if (!(order > 0)) return 0;
  return order < 10 ? order : 10;
}

// A table row within 0 to 9.
int LimitRow(int row) { return std::clamp(row, 0, 9); }

// A table row from a stored order: rounded to the nearest integer, within 0 to 9.
int RowOfOrder(double order) {
  if (!(order > 0)) return 0;
  if (order >= 9) return 9;
  return static_cast<int>(std::lround(order));
}

// The lower and upper edges of a band of the given width around frequency.
void BandEdges(double frequency, double width, double sampleRate, double& lower, double& upper) {
  const double k = std::exp(width * 2.0794415416798357) + 0.1;
  lower = std::min(frequency / k, sampleRate / 2 - 1);
  upper = std::min(sampleRate / 2 - 1, frequency * k);
}

// The order that a higher-order shelf or pass derives from the band width.
double OrderOfWidth(double width) { return 10 * (1 - width) * (1 - width); }

// Designs `section` as `first` (a second-order design of the same type, gain and frequency)
// with another Q: only alpha = sin ω / (2 q) changes, so the sine, cosine and gain factor of
// the first design are reused instead of computed again for every section of a group.
void DesignWithQ(MFilter& section, const MFilter& first, double q, double multiplier) {
  section.type = first.type;
  section.frequency = first.frequency;
  section.sampleRate = first.sampleRate;
  section.omega = first.omega;
  section.cosOmega = first.cosOmega;
  section.gainDb = first.gainDb;
  section.q = q;
  section.alpha = first.alpha * first.q / q;
  section.InitializeWithMultiplier(multiplier);
}

void ScaleNumerator(MFilter& section, double factor) {
  section.b0 *= factor;
  section.b1 *= factor;
  section.b2 *= factor;
  section.arraysDirty = 1;
}

}  // namespace

MFilter& MFilterBank::AppendSection(double weight) {
  if (count >= filters.GetCount()) filters.Add(MFilter());
  if (count >= weights.GetCount()) weights.Add(MExtendedType<double>(weight));
  else weights[count] = weight;
  return filters[count++];
}

void MFilterBank::States::TakeBack(int room) {
  MFilterState* from = lent;
  const int count = lentCount;
  lent = nullptr;
  lentRoom = 0;
  lentCount = 0;
  own.Clear(0, 0);
  own.AllocateUp(std::max(room, count));
  for (int i = 0; i < count; ++i) own.Add(from[i]);
}

void MFilterBank::States::GrowTo(int count) {
  if (lent && count > lentRoom) TakeBack(count);
  if (!lent) {
    if (own.GetCount() < count) own.AddMultiple(count - own.GetCount(), MFilterState{});
    return;
  }
  for (; lentCount < count; ++lentCount) lent[lentCount] = MFilterState{};
}

void MFilterBank::States::Reserve(int count) {
  if (lent && count > lentRoom) TakeBack(count);
  if (!lent) own.AllocateUp(count);
}

void MFilterBank::States::Lend(MFilterState* room, int size) {
  if (room == lent && size >= lentCount) {
    lentRoom = size;
    return;
  }
  const int count = GetCount();
  if (!room || size < count) {
    if (lent) TakeBack(count);
    return;
  }
  // The states move into the room, from their own storage or from the room lent before
  // (which the owner frees only after lending anew).
  for (int i = 0; i < count; ++i) room[i] = lent ? lent[i] : own[i];
  own.Clear(0, 1);
  lent = room;
  lentRoom = size;
  lentCount = count;
}

void MFilterBank::Reserve(int sections) {
  // Room only: AppendSection adds the sections a build needs within it, so the sections a
  // band never builds are never written and their pages stay out of the resident set.
  filters.AllocateUp(sections);
  weights.AllocateUp(sections);
}

int MFilterBank::MostSections(double sampleRate) {
  if (!(sampleRate > 0) || !std::isfinite(sampleRate)) return 0;
  // The answers for the last few rates are kept: instances set up at the same rate share
  // them, and a host that moves between a session's rate and an export's (or loads
  // instances at two rates) does not build them again at each change.
  struct Answer {
    double rate = 0;
    int most = 0;
  };
  static std::mutex cacheLock;
  static Answer answers[kRememberedRates];
  static int nextAnswer = 0;
  std::lock_guard<std::mutex> guard(cacheLock);
  for (const Answer& answer : answers)
    if (answer.most > 0 && answer.rate == sampleRate) return answer.most;
  // Built rather than worked out, so that it follows the shapes: orders at either end of the
  // table and a fraction below its top, widths across their range (the higher-order shapes
  // derive fractional orders from them), and the ends of the frequency range (the slopes
  // add sections towards them).
  const double orders[] = {0, 9.5, 10};
  const double frequencies[] = {10, std::max(20.0, sampleRate / 2 - 1)};
  constexpr int kWidthSteps = 64;
  MFilterBank bank;
  int most = 1;
  for (int type = 0; type < MFilterBankType::Count; ++type)
    for (double order : orders)
      for (int w = 0; w <= kWidthSteps; ++w)
        for (double frequency : frequencies)
          for (int form = 0; form < 3; ++form) {
            const auto shape = static_cast<MFilterBankType::Enum>(type);
            const double width = static_cast<double>(w) / kWidthSteps;
            if (form == 0) bank.Initialize(shape, 24, frequency, sampleRate, 20, width, order);
            else bank.InitializeDifference(shape, 24, frequency, sampleRate, 20, width, order, char(form - 1));
            most = std::max(most, bank.count);
          }
  answers[nextAnswer] = {sampleRate, most};
  nextAnswer = (nextAnswer + 1) % kRememberedRates;
  return most;
}

void MFilterBank::CopyFrom(const MFilterBank& other) {
  type = other.type;
  count = 0;
  for (int i = 0; i < other.count; ++i) AppendSection(other.weights[i]) = other.filters[i];
}

void MFilterBank::InitializeResonant(MFilterType::Enum sectionType, double gain, double frequency,
                                     double sampleRate, double q, double weight) {
  AppendSection(weight).Initialize(sectionType, gain, frequency, sampleRate, q);
}

void MFilterBank::InitializeFiltersNoGain(MFilterType::Enum sectionType, double gain, double frequency,
                                          double sampleRate, int row, double weight) {
  const int k = LimitRow(row);
  const MHigherOrderFilterDefinition& definition = MHigherOrderFilterDefinitions[k];
  const bool hasGain = MFilterType::HasGain(sectionType);
  const double share = 1.0 / (k + 1);
  const double sectionGain = hasGain ? gain * share : 0.0;
  const int firstIndex = count;
  AppendSection(hasGain ? weight * share : 0.0).Initialize(sectionType, sectionGain, frequency, sampleRate, definition.q[0]);
  const double multiplier = std::exp(sectionGain * 0.05756462732485114);  // 10^(gain/40)
  for (int i = 1; i <= k; ++i) {
    MFilter& section = AppendSection(0.0);
    DesignWithQ(section, filters[firstIndex], definition.q[i], multiplier);
  }
}

void MFilterBank::InitializeResonantWithOrder(MFilterType::Enum sectionType, double gain, double frequency,
                                              double sampleRate, double q, int row, double weight) {
  const int k = LimitRow(row);
  const MHigherOrderFilterDefinition& definition = MHigherOrderFilterDefinitions[k];
  // √2 to 14 decimals, so that q = 1/√2 keeps about the plain Butterworth Q.
  const int firstIndex = count;
  AppendSection(weight).Initialize(sectionType, gain, frequency, sampleRate, q * 1.41421356234619 * definition.q[0]);
  const double multiplier = std::exp(gain * 0.05756462732485114);  // 10^(gain/40)
  for (int i = 1; i <= k; ++i) {
    MFilter& section = AppendSection(0.0);
    DesignWithQ(section, filters[firstIndex], definition.q[i], multiplier);
  }
}

void MFilterBank::InitializeFilters(MFilterType::Enum sectionType, double gain, double frequency, double sampleRate,
                                    double order, double weight) {
  const double o = LimitOrder(order);
  const int n = static_cast<int>(o);
  const double fraction = o - n;
  if (n <= 0) {
    // 0.38 at order 0 up to 1/√2 at order 1.
    InitializeResonant(sectionType, gain, frequency, sampleRate, 0.38 + 0.32710678118654757 * fraction, weight);
    return;
  }
  if (MFilterType::HasGain(sectionType) && n <= 9 && std::fabs(o - std::round(o)) > 1e-5) {
    InitializeFiltersNoGain(sectionType, (1 - fraction) * gain, frequency, sampleRate, n - 1, (1 - fraction) * weight);
    InitializeFiltersNoGain(sectionType, fraction * gain, frequency, sampleRate, n, fraction * weight);
    return;
  }
  // Whole orders, and fractions within 1e-5 of one, keep the group of the lower order.
  InitializeFiltersNoGain(sectionType, gain, frequency, sampleRate, n - 1, weight);
}

void MFilterBank::InitializeHarmonics(MFilterType::Enum sectionType, double gain, double weight, double frequency,
                                      double sampleRate, int sections) {
  count = 0;
  double f = frequency;
  for (int i = 0; i < sections; ++i) {
    AppendSection(i == 0 ? weight : 0.0).Initialize(sectionType, gain, f, sampleRate, kButterworthQ);
    f *= 2;
    if (f >= sampleRate / 2) break;
  }
}

double MFilterBank::GetResponseDbAtOmega(double omega) const {
  // e^(-jω) and e^(-2jω)
  const MComplexT<double> z1(std::cos(omega), -std::sin(omega));
  const MComplexT<double> z2(std::cos(2 * omega), -std::sin(2 * omega));
  double magnitude = 1;
  for (int i = 0; i < count; ++i) {
    const MFilter& s = filters[i];
    const double nRe = s.b0 + s.b1 * z1.re + s.b2 * z2.re;
    const double nIm = s.b1 * z1.im + s.b2 * z2.im;
    const double dRe = 1 - s.fb1 * z1.re - s.fb2 * z2.re;
    const double dIm = -s.fb1 * z1.im - s.fb2 * z2.im;
    magnitude *= std::hypot(nRe, nIm) / std::hypot(dRe, dIm);
  }
  return std::log(magnitude) * 8.685889638065037;
}

double MFilterBank::GetResponseDb(double frequency, double sampleRate) const {
  return GetResponseDbAtOmega(2 * M_PI * frequency / sampleRate);
}

void MFilterBank::BuildSlope(bool low, double frequency, double gain, double sampleRate) {
  // Frequencies that are not finite and positive would never end the octave count.
  if (!(frequency > 0) || !std::isfinite(frequency) || !(sampleRate > 0) || !std::isfinite(sampleRate)) return;
  const MFilterType::Enum sectionType = low ? MFilterType::LowShelf : MFilterType::HighShelf;
  double start = frequency;
  int sections = 1;
  double omega;
  double s;
  if (low) {
    // Shelves an octave apart from at or below 10 Hz up to the band frequency.
    while (start > 10) {
      start *= 0.5;
      ++sections;
    }
    s = 1 / (std::log2(frequency) - 3.8219280948873626);  // log2(F / (10 √2))
    omega = 125.66370614359172 / sampleRate;              // 20 Hz
  } else {
    const double limit = std::min(sampleRate / 2, 44000.0);
    sections = 0;
    double f = frequency;
    do {
      f *= 2;
      ++sections;
    } while (f < limit);
    if (sections == 1) {
      InitializeResonant(sectionType, gain, frequency, sampleRate, kButterworthQ, 1);
      return;
    }
    s = 1 / (14.787712379549449 - std::log2(frequency));  // log2(20000 √2 / F)
    omega = 125663.70614359173 / sampleRate;              // 20 kHz
  }
  InitializeHarmonics(sectionType, gain * s, s, start, sampleRate, sections);
  const bool correct = low ? frequency < 40 : frequency > 10000;
  if (!correct) return;
  // Near the ends of the range the series falls short of its gain: scale every section so
  // that the response at 20 Hz (20 kHz) comes close to the band gain.
  const double w = GetResponseDbAtOmega(omega);
  if (std::fabs(w) >= 1e-10 && std::isfinite(w)) {
    const double weight = gain * s / w;
    InitializeHarmonics(sectionType, gain * weight, weight, start, sampleRate, sections);
  }
}

void MFilterBank::Initialize(MFilterBankType::Enum bankType, double gain, double frequency, double sampleRate,
                             double q, double width, double order) {
  count = 0;
  type = bankType;
  double lower = 0;
  double upper = 0;
  switch (bankType) {
    case MFilterBankType::Peak: InitializeResonant(MFilterType::Peak, gain, frequency, sampleRate, q, 1); break;
    case MFilterBankType::PeakAnalog:
      InitializeResonant(MFilterType::PeakAnalog, gain, frequency, sampleRate, q, 1);
      break;
    case MFilterBankType::BandShelfHO:
    case MFilterBankType::BandShelfOrderHO: {
      BandEdges(frequency, width, sampleRate, lower, upper);
      double o = order;
      if (bankType == MFilterBankType::BandShelfHO) {
        const double r = 1 - 0.7 * std::sqrt(std::max(width, 0.0));
        o = 10 * r * r;
      }
      InitializeFilters(MFilterType::HighShelf, gain, lower, sampleRate, o, 1);
      InitializeFilters(MFilterType::HighShelf, -gain, upper, sampleRate, o, -1);
      break;
    }
    case MFilterBankType::LowShelfHO:
      InitializeFilters(MFilterType::LowShelf, gain, frequency, sampleRate, OrderOfWidth(width), 1);
      break;
    case MFilterBankType::HighShelfHO:
      InitializeFilters(MFilterType::HighShelf, gain, frequency, sampleRate, OrderOfWidth(width), 1);
      break;
    case MFilterBankType::LowSlope: BuildSlope(true, frequency, gain, sampleRate); break;
    case MFilterBankType::HighSlope: BuildSlope(false, frequency, gain, sampleRate); break;
    case MFilterBankType::LowPassHO:
      InitializeFilters(MFilterType::LowPass, 0, frequency, sampleRate, OrderOfWidth(width), 1);
      break;
    case MFilterBankType::HighPassHO:
      InitializeFilters(MFilterType::HighPass, 0, frequency, sampleRate, OrderOfWidth(width), 1);
      break;
    case MFilterBankType::BandPassHO:
      BandEdges(frequency, width, sampleRate, lower, upper);
      InitializeFilters(MFilterType::HighPass, 0, lower, sampleRate, order, 1);
      InitializeFilters(MFilterType::LowPass, 0, upper, sampleRate, order, 1);
      break;
    case MFilterBankType::LowShelf:
      InitializeResonant(MFilterType::LowShelf, gain, frequency, sampleRate, q, 1);
      break;
    case MFilterBankType::HighShelf:
      InitializeResonant(MFilterType::HighShelf, gain, frequency, sampleRate, q, 1);
      break;
    case MFilterBankType::LowPass:
      InitializeResonantWithOrder(MFilterType::LowPass, gain, frequency, sampleRate, q, RowOfOrder(order), 1);
      break;
    case MFilterBankType::HighPass:
      InitializeResonantWithOrder(MFilterType::HighPass, gain, frequency, sampleRate, q, RowOfOrder(order), 1);
      break;
    case MFilterBankType::BandPass:
      InitializeResonant(MFilterType::BandPass, gain, frequency, sampleRate, q, 1);
      break;
    case MFilterBankType::Notch: InitializeResonant(MFilterType::Notch, gain, frequency, sampleRate, q, 1); break;
    case MFilterBankType::AllPass:
      InitializeResonantWithOrder(MFilterType::AllPass, gain, frequency, sampleRate, q, RowOfOrder(order), 1);
      break;
    default: return;
  }
  // The upper shelf of a band shelf starts with a negative weight; the dynamic gain still
  // grows the band, so the bank's first weight is positive.
  if (count > 0 && weights[0] < 0) weights[0] = 1.0;
}

void MFilterBank::InitializeDifference(MFilterBankType::Enum bankType, double gain, double frequency,
                                       double sampleRate, double q, double width, double order, char complement) {
  count = 0;
  type = bankType;
  const double linearGain = std::pow(10.0, gain / 20);
  double lower = 0;
  double upper = 0;
  switch (bankType) {
    case MFilterBankType::Peak:
    case MFilterBankType::PeakAnalog:
    case MFilterBankType::LowShelf:
    case MFilterBankType::HighShelf: {
      const MFilterType::Enum sectionType = bankType == MFilterBankType::Peak         ? MFilterType::Peak
                                            : bankType == MFilterBankType::PeakAnalog ? MFilterType::PeakAnalog
                                            : bankType == MFilterBankType::LowShelf   ? MFilterType::LowShelf
                                                                                      : MFilterType::HighShelf;
      // A section of gain 20 log10(A + 1) less the dry signal passes A at its centre.
      const double g = std::fabs(gain) < 1e-10 ? 6.02059991327 : 20 * std::log10(linearGain + 1);
      InitializeResonant(sectionType, g, frequency, sampleRate, q, 1);
      MFilter& section = filters[0];
      section.b0 -= 1;
      section.b1 += section.fb1;  // fb = -a
      section.b2 += section.fb2;
      section.arraysDirty = 1;
      break;
    }
    case MFilterBankType::BandShelfHO:
    case MFilterBankType::BandShelfOrderHO: {
      BandEdges(frequency, width, sampleRate, lower, upper);
      const double o = bankType == MFilterBankType::BandShelfHO ? OrderOfWidth(width) : order;
      InitializeFilters(MFilterType::HighPass, 0, lower, sampleRate, o, 1);
      InitializeFilters(MFilterType::LowPass, 0, upper, sampleRate, o, 1);
      ScaleNumerator(filters[0], linearGain);
      break;
    }
    case MFilterBankType::LowShelfHO:
    case MFilterBankType::HighShelfHO:
      InitializeFilters(bankType == MFilterBankType::LowShelfHO ? MFilterType::LowPass : MFilterType::HighPass, 0,
                        frequency, sampleRate, OrderOfWidth(width), 1);
      ScaleNumerator(filters[0], linearGain);
      break;
    case MFilterBankType::LowSlope:
      InitializeResonant(MFilterType::LowPass, 0, frequency, sampleRate, kButterworthQ, 1);
      break;
    case MFilterBankType::HighSlope:
      InitializeResonant(MFilterType::HighPass, 0, frequency, sampleRate, kButterworthQ, 1);
      break;
    case MFilterBankType::LowPassHO:
    case MFilterBankType::HighPassHO: {
      const bool low = (bankType == MFilterBankType::LowPassHO) != (complement != 0);
      Initialize(low ? MFilterBankType::LowPassHO : MFilterBankType::HighPassHO, 0, frequency, sampleRate, q, width,
                 order);
      break;
    }
    case MFilterBankType::LowPass:
    case MFilterBankType::HighPass: {
      const bool low = (bankType == MFilterBankType::LowPass) != (complement != 0);
      Initialize(low ? MFilterBankType::LowPass : MFilterBankType::HighPass, 0, frequency, sampleRate, q, width,
                 order);
      break;
    }
    default: Initialize(bankType, 0, frequency, sampleRate, q, width, order); break;
  }
}

// ---- Processing ------------------------------------------------------------------------------

namespace {

constexpr double kSaturationOn = 1e-8;
constexpr double kOutputLimit = 100000.0;
constexpr double kLn10Over20 = 0.11512925464970228;

struct Coefficients {
  double b0, fb1, b1, fb2, b2;
};

// One section step: the limited linear output for x; the history takes y, or with saturation
// y + (S(|y|) sign y - y) amount, S close to tanh below 2.65 and a shallow line above.
inline double Step(const Coefficients& c, MFilterState& s, double x, bool saturate, double amount) {
  double y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 + c.fb1 * s.y1 + c.fb2 * s.y2;
  y = y < kOutputLimit ? y : kOutputLimit;
  y = y > -kOutputLimit ? y : -kOutputLimit;
  double fed = y;
  if (saturate) {
    const double h = y < 0 ? -y : y;
    double sat;
    if (h >= 2.65) {
      sat = 0.016643047382363805 * h + 0.9461024711289657;
    } else {
      const double h2 = h * h, h3 = h2 * h;
      sat = 0.9987566805102688 * h + 0.04239076087833382 * h2 - 0.5168815521901706 * h3 +
            0.3059115174837643 * h2 * h2 - 0.07531478194505326 * h3 * h2 + 0.006991251452063807 * h3 * h3;
    }
    if (y < 0) sat = -sat;
    fed = y + (sat - y) * amount;
  }
  s.y2 = s.y1;
  s.x2 = s.x1;
  s.y1 = fed;
  s.x1 = x;
  return y;
}

}  // namespace

void MFilterBank::Prepare(State& state) const {
  if (state.states.GetCount() < count) state.states.GrowTo(count);
  if (state.prepared != count) {
    for (int i = 0; i < state.states.GetCount(); ++i) state.states[i] = MFilterState{};
    state.prepared = count;
  }
}

template <>
void MFilterBank::ProcessSamples<float>(State& state, float* in, float* out, int samples, float* /*scratch*/,
                                        double saturation) {
  Prepare(state);
  if (count == 0) return;
  if (saturation >= kSaturationOn) {
    const double amount = static_cast<float>(saturation);
    MFilterProcessSamplesFloatWithSaturationPtr(filters[0], state.states[0], in, out, samples, amount);
    for (int i = 1; i < count; ++i)
      MFilterProcessSamplesFloatWithSaturationPtr(filters[i], state.states[i], out, out, samples, amount);
  } else {
    MFilterProcessSamplesFloatPtr(filters[0], state.states[0], in, out, samples);
    for (int i = 1; i < count; ++i) MFilterProcessSamplesFloatPtr(filters[i], state.states[i], out, out, samples);
  }
}

void MFilterBank::ProcessSamplesPair(State& a, State& b, const float* inA, const float* inB, float* outA, float* outB,
                                     int samples, MFilterPairKeptGroups* rows, int rowCount) {
  Prepare(a);
  Prepare(b);
  for (int i = 0; i < count; ++i) {
    const float* fromA = i == 0 ? inA : outA;
    const float* fromB = i == 0 ? inB : outB;
    if (i < rowCount)
      MFilterProcessSamplesFloatPairKept(filters[i], rows[i], a.states[i], b.states[i], fromA, fromB, outA, outB,
                                         samples);
    else
      MFilterProcessSamplesFloatPair(filters[i], a.states[i], b.states[i], fromA, fromB, outA, outB, samples);
  }
}

namespace {

// Samples whose designs are formed at once: short runs, so that the divisions of the next
// run's designs proceed while the recursions step through the current one (measured best:
// 8 for one channel, 4 for two or more, whose recursions take as long as the divisions).
constexpr int kDesignRun = 8;

// The designs of one run, five doubles per sample.
struct DesignRun {
  alignas(32) double b0[kDesignRun];
  alignas(32) double fb1[kDesignRun];
  alignas(32) double b1[kDesignRun];
  alignas(32) double fb2[kDesignRun];
  alignas(32) double b2[kDesignRun];
};

bool Design(DesignRun& run, const MFilter& section, const float* multipliers, int n) {
  return MFilterDesign_GainSections_FloatPtr(run.b0, run.fb1, run.b1, run.fb2, run.b2, multipliers, n, section.type,
                                             section.alpha, section.cosOmega);
}

// How many multipliers from `from` on (up to `end`) hold the bits of the one before `from`:
// the design of the same input is the same design, so such samples repeat the last one.
int HeldFrom(const float* multipliers, int from, int end) {
  return MSameBitsEnd(multipliers, from, end, multipliers[from - 1]) - from;
}

// The coefficients of a recursion: sample j's of a designed run, or one design for every
// sample of a stretch whose gain is held.
struct RunCoefficients {
  const DesignRun& d;
  double B0(int j) const { return d.b0[j]; }
  double Fb1(int j) const { return d.fb1[j]; }
  double B1(int j) const { return d.b1[j]; }
  double Fb2(int j) const { return d.fb2[j]; }
  double B2(int j) const { return d.b2[j]; }
};
struct HeldCoefficients {
  Coefficients c;
  double B0(int) const { return c.b0; }
  double Fb1(int) const { return c.fb1; }
  double B1(int) const { return c.b1; }
  double Fb2(int) const { return c.fb2; }
  double B2(int) const { return c.b2; }
};
template <class Source>
Coefficients At(const Source& source, int j) {
  return Coefficients{source.B0(j), source.Fb1(j), source.B1(j), source.Fb2(j), source.B2(j)};
}

// One stretch of designs through the recursions of two channels, their memories held in
// locals (in registers through the stretch, not stored and loaded back at every sample).
template <bool saturate, class Source>
void StepPair(const Source& d, MFilterState& m0, MFilterState& m1, const float* x0, const float* x1, float* y0,
              float* y1, int n, double amount) {
  MFilterState s0 = m0, s1 = m1;
  for (int j = 0; j < n; ++j) {
    const Coefficients c = At(d, j);
    y0[j] = static_cast<float>(Step(c, s0, x0[j], saturate, amount));
    y1[j] = static_cast<float>(Step(c, s1, x1[j], saturate, amount));
  }
  m0 = s0;
  m1 = s1;
}

// The linear recursions of two channels side by side in the two lanes of a register (channel 0
// low): every lane takes Step's operations in Step's order, so each channel keeps its bits. The
// histories stay in the registers from one stretch to the next, written back once at the end
// of the block. The limits are applied only when a lane leaves them (or is not a number), as
// Step's comparisons do: below the limit y, else the limit.
struct PairLanes {
  __m128d y1, x1, y2, x2;

  PairLanes(const MFilterState& m0, const MFilterState& m1)
      : y1(_mm_set_pd(m1.y1, m0.y1)), x1(_mm_set_pd(m1.x1, m0.x1)), y2(_mm_set_pd(m1.y2, m0.y2)),
        x2(_mm_set_pd(m1.x2, m0.x2)) {}

  // Lane 0 back to channel 0's memory, lane 1 to channel 1's.
  void Store(MFilterState& m0, MFilterState& m1) const {
    const auto split = [](__m128d lanes, double& low, double& high) {
      _mm_storel_pd(&low, lanes);
      _mm_storeh_pd(&high, lanes);
    };
    split(y1, m0.y1, m1.y1);
    split(x1, m0.x1, m1.x1);
    split(y2, m0.y2, m1.y2);
    split(x2, m0.x2, m1.x2);
  }

  template <class Source>
  __attribute__((always_inline)) inline void Run(const Source& d, const float* x0, const float* x1s, float* y0,
                                                 float* y1s, int n) {
    const __m128d high = _mm_set1_pd(kOutputLimit);
    const __m128d low = _mm_set1_pd(-kOutputLimit);
    __m128d py1 = y1, px1 = x1, py2 = y2, px2 = x2;
    for (int j = 0; j < n; ++j) {
      const __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(x0 + j), _mm_load_ss(x1s + j)));
      __m128d y = _mm_mul_pd(_mm_set1_pd(d.B0(j)), x);
      y = _mm_add_pd(y, _mm_mul_pd(_mm_set1_pd(d.B1(j)), px1));
      y = _mm_add_pd(y, _mm_mul_pd(_mm_set1_pd(d.B2(j)), px2));
      y = _mm_add_pd(y, _mm_mul_pd(_mm_set1_pd(d.Fb1(j)), py1));
      y = _mm_add_pd(y, _mm_mul_pd(_mm_set1_pd(d.Fb2(j)), py2));
      const __m128d inside = _mm_and_pd(_mm_cmplt_pd(y, high), _mm_cmpgt_pd(y, low));
      // min(y, high) is y < high ? y : high and max(y, low) is y > low ? y : low, lane by lane.
      if (__builtin_expect(_mm_movemask_pd(inside) != 3, 0)) y = _mm_max_pd(_mm_min_pd(y, high), low);
      const __m128 f = _mm_cvtpd_ps(y);
      _mm_store_ss(y0 + j, f);
      _mm_store_ss(y1s + j, _mm_shuffle_ps(f, f, 1));
      py2 = py1;
      px2 = px1;
      py1 = y;
      px1 = x;
    }
    y1 = py1;
    x1 = px1;
    y2 = py2;
    x2 = px2;
  }
};

// The same for one channel.
template <bool saturate, class Source>
void StepOne(const Source& d, MFilterState& m, const float* x, float* y, int n, double amount) {
  MFilterState s = m;
  for (int j = 0; j < n; ++j) y[j] = static_cast<float>(Step(At(d, j), s, x[j], saturate, amount));
  m = s;
}

// The recursions of every channel over samples [start, start + n) through coefficients d.
template <class Source>
__attribute__((always_inline)) inline void StepChannels(const Source& d, PairLanes& pair, bool lanes,
                                                        MFilterBank::State** states, int i, float** in, float** out,
                                                        int start, int n, int channels, bool saturate, double amount) {
  if (lanes) {
    pair.Run(d, in[0] + start, in[1] + start, out[0] + start, out[1] + start, n);
  } else if (channels == 2) {
    MFilterState& s0 = states[0]->states[i];
    MFilterState& s1 = states[1]->states[i];
    const float* x0 = in[0] + start;
    const float* x1 = in[1] + start;
    float* y0 = out[0] + start;
    float* y1 = out[1] + start;
    if (saturate) StepPair<true>(d, s0, s1, x0, x1, y0, y1, n, amount);
    else StepPair<false>(d, s0, s1, x0, x1, y0, y1, n, amount);
  } else {
    for (int k = 0; k < channels; ++k) {
      MFilterState& s = states[k]->states[i];
      if (saturate) StepOne<true>(d, s, in[k] + start, out[k] + start, n, amount);
      else StepOne<false>(d, s, in[k] + start, out[k] + start, n, amount);
    }
  }
}

// How many multipliers from the first on have the bits of the multiplier the kept design was
// formed from, for a section with the inputs it was formed from: 0 when nothing fits.
int KeptFrom(const MFilterBank::KeptDesign* kept, const MFilter& section, const float* multipliers, int samples) {
  // The inputs by their bits: a zero of the other sign is another input to the design.
  if (kept == nullptr || kept->type != section.type || !MSameBits(kept->alpha, section.alpha) ||
      !MSameBits(kept->cosOmega, section.cosOmega))
    return 0;
  uint32_t bits;
  std::memcpy(&bits, multipliers, sizeof(bits));
  if (bits != kept->multiplier) return 0;
  return 1 + HeldFrom(multipliers, 1, samples);
}

// A gain section redesigned at every sample for multipliers, run over the channels: the
// designs are formed a run ahead of the recursions, in vector lanes by the design kernel
// (the bits of InitializeWithMultiplier), and the recursions step through them. Samples
// whose multiplier repeats the one before (gains held still, as below a threshold) take the
// design before them, held in registers through the stretch, instead of being designed
// again, and the block's first samples take the kept design (when there is one) of the last
// block's last multiplier while they repeat it. The section is left with the last sample's
// design, as the per-sample redesign leaves it, and that design is kept. False, with nothing
// done, for a type the kernel does not design.
bool RunDesigned(MFilter& section, MFilterBank::KeptDesign* kept, MFilterBank::State** states, int i, float** in,
                 float** out, int samples, int channels, const float* multipliers, bool saturate, double amount) {
  const int run = channels >= 2 ? 4 : kDesignRun;
  // Channels on one memory (the same state more than once) step through it run by run, every
  // run designed, so that the channels meet in it at the same samples.
  bool shared = false;
  for (int k = 1; k < channels && !shared; ++k)
    for (int l = 0; l < k && !shared; ++l) shared = &states[k]->states[i] == &states[l]->states[i];
  const int lead = shared ? 0 : KeptFrom(kept, section, multipliers, samples);
  DesignRun runs[2];
  if (lead < samples && !Design(runs[0], section, multipliers + lead, std::min(run, samples - lead))) return false;
  const bool lanes = channels == 2 && !saturate && !shared;
  const MFilterState rest{};
  PairLanes pair = lanes ? PairLanes(states[0]->states[i], states[1]->states[i]) : PairLanes(rest, rest);
  HeldCoefficients last{};
  if (lead > 0) {
    last = HeldCoefficients{{kept->b0, kept->fb1, kept->b1, kept->fb2, kept->b2}};
    StepChannels(last, pair, lanes, states, i, in, out, 0, lead, channels, saturate, amount);
  }
  // The run that designed the block's last sample, and that sample's place in it.
  const DesignRun* lastRun = nullptr;
  int lastIndex = 0;
  int current = 0;
  for (int start = lead; start < samples;) {
    const int n = std::min(run, samples - start);
    const int next = start + n;
    const DesignRun& d = runs[current];
    const int held = next < samples && !shared ? HeldFrom(multipliers, next, samples) : 0;
    const int after = next + held;
    if (after < samples) Design(runs[current ^ 1], section, multipliers + after, std::min(run, samples - after));
    StepChannels(RunCoefficients{d}, pair, lanes, states, i, in, out, start, n, channels, saturate, amount);
    if (held > 0) {
      const HeldCoefficients stretch{{d.b0[n - 1], d.fb1[n - 1], d.b1[n - 1], d.fb2[n - 1], d.b2[n - 1]}};
      StepChannels(stretch, pair, lanes, states, i, in, out, next, held, channels, saturate, amount);
    }
    lastRun = &d;
    lastIndex = n - 1;
    start = after;
    current ^= 1;
  }
  if (lastRun != nullptr)
    last = HeldCoefficients{{lastRun->b0[lastIndex], lastRun->fb1[lastIndex], lastRun->b1[lastIndex],
                             lastRun->fb2[lastIndex], lastRun->b2[lastIndex]}};
  const Coefficients& c = last.c;
  section.b0 = c.b0;
  section.fb1 = c.fb1;
  section.b1 = c.b1;
  section.fb2 = c.fb2;
  section.b2 = c.b2;
  section.arraysDirty = 1;
  if (kept != nullptr) {
    uint32_t bits;
    std::memcpy(&bits, multipliers + samples - 1, sizeof(bits));
    *kept = MFilterBank::KeptDesign{bits, section.type, section.alpha, section.cosOmega,
                                    c.b0, c.fb1, c.b1, c.fb2, c.b2};
  }
  if (lanes) pair.Store(states[0]->states[i], states[1]->states[i]);
  return true;
}

}  // namespace

template <>
void MFilterBank::ProcessSamplesDynamic<float>(State** states, float** in, float** out, int samples, int channels,
                                               float* control, float* multipliers, double saturation) {
  for (int k = 0; k < channels; ++k) Prepare(*states[k]);
  if (count == 0) return;
  const bool saturate = saturation >= kSaturationOn;
  const double amount = static_cast<float>(saturation);
  bool haveMultipliers = false;
  for (int i = 0; i < count; ++i) {
    MFilter& section = filters[i];
    if (!MFilterType::HasGain(section.type)) {
      for (int k = 0; k < channels; ++k)
        MFilterProcessSamplesFloatPtr(section, states[k]->states[i], in[k], out[k], samples);
    } else {
      const double weight = weights[i];
      if (weight != 0) {
        const float m = static_cast<float>(static_cast<float>(weight * 0.5) * kLn10Over20);
        MFilterDesign_GainMultipliers_FloatPtr(multipliers, control, samples, m);
        haveMultipliers = true;
      } else if (!haveMultipliers) {
        // No weighted section before this one: it stays flat.
        for (int j = 0; j < samples; ++j) multipliers[j] = 1.0f;
        haveMultipliers = true;
      }
      // The common types are designed a run at a time; the others redesign sample by sample.
      if (samples > 0 && RunDesigned(section, i < kKeptDesigns ? &keptDesigns[i] : nullptr, states, i, in, out, samples,
                                      channels, multipliers, saturate, amount)) {
      } else if (channels == 1) {
        MFilterState& s0 = states[0]->states[i];
        const float* x0 = in[0];
        float* y0 = out[0];
        for (int j = 0; j < samples; ++j) {
          section.InitializeWithMultiplier(multipliers[j]);
          const Coefficients c{section.b0, section.fb1, section.b1, section.fb2, section.b2};
          y0[j] = static_cast<float>(Step(c, s0, x0[j], saturate, amount));
        }
      } else if (channels == 2) {
        MFilterState& s0 = states[0]->states[i];
        MFilterState& s1 = states[1]->states[i];
        const float *x0 = in[0], *x1 = in[1];
        float *y0 = out[0], *y1 = out[1];
        for (int j = 0; j < samples; ++j) {
          section.InitializeWithMultiplier(multipliers[j]);
          const Coefficients c{section.b0, section.fb1, section.b1, section.fb2, section.b2};
          y0[j] = static_cast<float>(Step(c, s0, x0[j], saturate, amount));
          y1[j] = static_cast<float>(Step(c, s1, x1[j], saturate, amount));
        }
      } else {
        for (int j = 0; j < samples; ++j) {
          section.InitializeWithMultiplier(multipliers[j]);
          const Coefficients c{section.b0, section.fb1, section.b1, section.fb2, section.b2};
          for (int k = 0; k < channels; ++k)
            out[k][j] = static_cast<float>(Step(c, states[k]->states[i], in[k][j], saturate, amount));
        }
      }
    }
    for (int k = 0; k < channels; ++k) in[k] = out[k];
  }
}
