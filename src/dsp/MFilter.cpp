/*
 * Turns a response kind, frequency, Q and gain into the five coefficients of a second-order
 * section, and joins two such sections into one of fourth order. Initialize solves the first-order
 * kinds itself; for the rest it stores the trigonometric terms and hands over to
 * InitializeWithMultiplier, which can later be called alone with a new gain. Designs and copies
 * raise arraysDirty, and InitializeFilterOrder4Optimization refills the fused coefficients when it
 * finds that flag on either section.
 */
#include "dsp/MFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/kernels/MFilterKernels.h"
#include "kernel/MException.h"

MFilter::MFilter() = default;

// order4 keeps its null initialiser, so the copy builds its own fused section and two destructors
// never delete the same one.
MFilter::MFilter(const MFilter& other) { CopyDesign(other); }

MFilter& MFilter::operator=(const MFilter& other) {
  if (this != &other) CopyDesign(other);
  return *this;
}

MFilter::~MFilter() { delete order4; }

void MFilter::CopyDesign(const MFilter& other) {
  gainDb = other.gainDb;
  frequency = other.frequency;
  sampleRate = other.sampleRate;
  q = other.q;
  b0 = other.b0;
  fb1 = other.fb1;
  b1 = other.b1;
  fb2 = other.fb2;
  b2 = other.b2;
  order4Allowed = other.order4Allowed;
  type = other.type;
  // InitializeWithMultiplier works from these three, so a copy can take a new gain without another
  // Initialize.
  cosOmega = other.cosOmega;
  alpha = other.alpha;
  omega = other.omega;
  // A fused section of ours is refilled on its next use.
  arraysDirty = 1;
}

MFilterOrder4* MFilter::InitializeFilterOrder4Optimization(MFilter& second, MFilterState* firstState,
                                                           MFilterState* secondState) {
  if (order4 != nullptr && !arraysDirty && !second.arraysDirty) return order4;
  if (order4 == nullptr) {
    // Allocated before the states are cleared, so a throwing new leaves both histories as they
    // were.
    order4 = new MFilterOrder4();
    // The two states will hold the fused history from now on.
    if (firstState != nullptr) *firstState = MFilterState{};
    if (secondState != nullptr) *secondState = MFilterState{};
  }
  MFilterUpdateArraysPtr(*this);
  MFilterUpdateArraysPtr(second);
  MFilterOrder4InitializePtr(*order4, *this, second);
  return order4;
}

// ---- Types -------------------------------------------------------------------------------

const char* const MFilterType::Names[12] = {"Peak",      "PeakAnalog", "LowShelf", "HighShelf",
                                            "LowPass",   "HighPass",   "LowPass6", "HighPass6",
                                            "BandPass",  "Notch",      "AllPass",  "AllPass"};

namespace {
constexpr bool kHasGain[MFilterType::Count] = {true,  true,  true,  true,  false, false, false, false,
                                               false, false, false, false, false, false, false, false};
constexpr bool kIsQPercentual[MFilterType::Count] = {};

[[noreturn]] void ThrowInvalidType() { throw MException("", "Invalid filter type.", 2); }
}  // namespace

bool MFilterType::HasGain(int type) { return type >= 0 && type < Count && kHasGain[type]; }

bool MFilterType::IsQPercentual(int type) { return type >= 0 && type < Count && kIsQPercentual[type]; }

int MFilterType::ParseString(const MStringT<60>& text) {
  for (int i = 0; i < 12; ++i) {
    if (MStringT<60>::CompareStrings(text, 0, MStringT<60>(Names[i]), 0, 2147483647) == 0) return i;
  }
  return -1;
}

// The Q values of a record multiply to 0.7071, the cascade's gain at its cut-off. Order 4, for
// example, sits at index 1: 1.3066 · 0.5412 = 0.7071.
const MHigherOrderFilterDefinition MHigherOrderFilterDefinitions[10] = {
    {1, {0.7071067812}},
    {2, {1.3065629649, 0.5411961001}},
    {3, {1.9318516526, 0.7071067812, 0.5176380902}},
    {4, {2.5629154477, 0.8999762231, 0.6013448869, 0.5097955791}},
    {5, {3.1962266107, 1.1013446323, 0.7071067812, 0.5611631188, 0.5062325629}},
    {6, {3.8306487878, 1.3065629649, 0.8213398159, 0.6302362070, 0.5411961001, 0.5043144803}},
    {7, {4.4657021352, 1.5138713215, 0.9397929600, 0.7071067812, 0.5905110548, 0.5297264863, 0.5031637883}},
    {8, {5.1011486187, 1.7224470982, 1.0606776860, 0.7881546235, 0.6468217834, 0.5669440348, 0.5224986149, 0.5024192862}},
    {9, {5.7368566228, 1.9318516526, 1.1831007916, 0.8717233978, 0.7071067812, 0.6103872944, 0.5516889595, 0.5176380902, 0.5019099188}},
    {10, {6.3727474216, 2.1418287849, 1.3065629649, 0.9569404277, 0.7698845216, 0.6575434999, 0.5864138483, 0.5411961001, 0.5142075968, 0.5015460992}},
};

// ---- Design ------------------------------------------------------------------------------

void MFilter::Initialize(MFilterType::Enum newType, double gain, double newFrequency, double newSampleRate,
                         double newQ) {
  type = newType;
  frequency = newFrequency;
  sampleRate = newSampleRate;
  q = newQ;
  omega = 2.0 * M_PI * newFrequency / newSampleRate;
  arraysDirty = 1;
  // The pole of the exponential first-order kinds. 1000 Hz at 48000 Hz gives omega = 0.1309 and p
  // = 0.8773, so LowPass6 gets b0 = 0.1227 and a DC gain of b0 / (1 - p) = 1.
  const double p = std::exp(-omega);
  switch (newType) {
    case MFilterType::LowPass6:
      b0 = 1.0 - p;
      b1 = 0.0;
      fb1 = p;
      break;
    case MFilterType::HighPass6:
      // Scaled for unity gain at Nyquist, (b0 - b1) / (1 + p) = 1, while b0 + b1 = 0 blocks DC.
      b0 = (1.0 + p) / 2.0;
      b1 = -b0;
      fb1 = p;
      break;
    case MFilterType::AllPass6:
      // The numerator p - z^-1 mirrors the denominator 1 - p z^-1, so the magnitude is 1 at every
      // frequency; the sign is inverted at DC and kept at Nyquist.
      b0 = p;
      b1 = -1.0;
      fb1 = p;
      break;
    case MFilterType::LowPass6Zero:
    case MFilterType::HighPass6Zero: {
      // A zero at -0.1302 with unity DC gain: c (1 + 0.1302) = 1.
      constexpr double c = 0.8848307453347383;
      const double lowB0 = c * (1.0 - p);
      const double lowB1 = 0.13015964383300485 * lowB0;
      if (newType == MFilterType::LowPass6Zero) {
        b0 = lowB0;
        b1 = lowB1;
      } else {
        // One minus the low pass: (1 - p z^-1 - lowB0 - lowB1 z^-1) over the same pole.
        b0 = 0.11516925466526173 + c * p;
        b1 = -(lowB1 + p);
      }
      fb1 = p;
      break;
    }
    case MFilterType::LowPass6Bilinear:
    case MFilterType::HighPass6Bilinear: {
      const double s = std::sin(omega);
      const double c = std::cos(omega);
      const double d = 1.0 + s + c;
      // Equals t / (1 + t) with t = tan(omega / 2). At a quarter of the sample rate s = 1 and c =
      // 0: the low pass becomes 0.5, 0.5 without feedback, the high pass 0.5, -0.5.
      const double lowB0 = s / d;
      fb1 = (1.0 - s + c) / d;
      if (newType == MFilterType::LowPass6Bilinear) {
        b0 = b1 = lowB0;
      } else {
        b0 = 1.0 - lowB0;
        b1 = -(fb1 + lowB0);
      }
      break;
    }
    default:
      cosOmega = std::cos(omega);
      alpha = std::sin(omega) / (2.0 * newQ);
      gainDb = gain;
      // 10^(gain/40) as exp(gain ln10/40).
      InitializeWithMultiplier(std::exp(gain * 0.05756462732485114));
      // Leaves before the zeroing below, which would wipe the second-order terms just designed.
      return;
  }
  // An earlier second-order design may have left values here, and the section sums all five terms.
  b2 = 0.0;
  fb2 = 0.0;
}

namespace {
// NaN fails the comparison as well and gives 0.
double RootOrZero(double v) { return v > 0.0 ? std::sqrt(v) : 0.0; }
}  // namespace

// The multiplier is the square root of the linear gain: 6 dB gives a = 1.4125 and a² = 1.995.
// gainDb is not touched and keeps the value of the last Initialize. Coefficients are written only
// at the end, so a throw leaves the previous ones in place.
void MFilter::InitializeWithMultiplier(double a) {
  arraysDirty = 1;
  const double c = cosOmega;
  double nb0, nb1, nb2, a0, a1, a2;
  int design = type;
  // At a = 1 the analogue-matched formulas degenerate to 0/0, whereas Peak has equal numerator and
  // denominator there. Only the local copy changes, so the next call with a larger gain uses
  // PeakAnalog again.
  if (design == MFilterType::PeakAnalog && std::fabs(a - 1.0) <= 0.00001) design = MFilterType::Peak;
  switch (design) {
    case MFilterType::Peak:
      // The gain at the centre is (nb0 - nb2) / (a0 - a2) = a²; at DC and Nyquist numerator and
      // denominator agree, giving 1.
      nb0 = 1.0 + alpha * a;
      nb1 = -2.0 * c;
      nb2 = 1.0 - alpha * a;
      a0 = 1.0 + alpha / a;
      a1 = -2.0 * c;
      a2 = 1.0 - alpha / a;
      break;
    case MFilterType::PeakAnalog: {
      // Peaking equaliser whose Nyquist gain matches the analogue prototype (reference gain 1).
      const double g = a * a;
      const double w = omega;
      const double pi2 = 9.869604401089358;
      const double qq = q * q;
      const double p = (w * w - pi2) * (w * w - pi2);
      // Squared magnitude of the analogue peak at pi radians per sample, the value the digital
      // design has to meet at Nyquist.
      const double g1sq = (p + pi2 * w * w * g / qq) / (p + pi2 * w * w / (qq * g));
      const double g1 = RootOrZero(g1sq);
      const double gb = std::max(g * g1, 0.0);
      const double sq = std::max(g1sq, 0.0);
      // Keeps the divisors g00, f11 and f above zero when two of the squared gains coincide.
      const double e = 0.00000001;
      const double g2 = g * g;
      const double g00 = std::fabs(g2 - 1.0) + e, g11 = std::fabs(g2 - sq) + e, g01 = std::fabs(g2 - g1) + e;
      const double f00 = std::fabs(gb - 1.0) + e, f11 = std::fabs(gb - sq) + e, f01 = std::fabs(gb - g1) + e;
      const double f = std::fabs(g2 - gb) + e;
      const double t = std::tan(w / 2.0);
      const double w2 = RootOrZero(g11 / g00) * t * t;
      const double dw = (1.0 + RootOrZero(f00 / f11) * w2) * std::tan(RootOrZero((gb - g2) / (1.0 - gb)) * w / (2.0 * q * a));
      const double cc = f11 * dw * dw - 2.0 * w2 * (f01 - RootOrZero(f00 * f11));
      const double dd = 2.0 * w2 * (g01 - RootOrZero(g00 * g11));
      const double aq = RootOrZero((cc + dd) / f);
      const double bq = RootOrZero((g2 * cc + gb * dd) / f);
      // The w2 and g1 terms fix the ends of the response: at DC both sums are 4·w2, so the gain is
      // 1, and at Nyquist the alternating sums are 4·g1 and 4, so it is g1. aq and bq cancel in
      // both and shape only the peak.
      nb0 = g1 + w2 + bq;
      nb1 = -2.0 * (g1 - w2);
      nb2 = g1 + w2 - bq;
      a0 = 1.0 + w2 + aq;
      a1 = -2.0 * (1.0 - w2);
      a2 = 1.0 + w2 - aq;
      break;
    }
    case MFilterType::LowShelf: {
      // The shelf gain a² appears at DC, 4a²(1 - c) / (4(1 - c)), and Nyquist stays at 1.
      // HighShelf flips the signs of the cosine terms and so swaps the two ends.
      const double s = 2.0 * std::sqrt(a) * alpha;
      nb0 = a * ((a + 1.0) - (a - 1.0) * c + s);
      nb1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
      nb2 = a * ((a + 1.0) - (a - 1.0) * c - s);
      a0 = (a + 1.0) + (a - 1.0) * c + s;
      a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
      a2 = (a + 1.0) + (a - 1.0) * c - s;
      break;
    }
    case MFilterType::HighShelf: {
      const double s = 2.0 * std::sqrt(a) * alpha;
      nb0 = a * ((a + 1.0) + (a - 1.0) * c + s);
      nb1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
      nb2 = a * ((a + 1.0) + (a - 1.0) * c - s);
      a0 = (a + 1.0) - (a - 1.0) * c + s;
      a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
      a2 = (a + 1.0) - (a - 1.0) * c - s;
      break;
    }
    case MFilterType::LowPass:
    case MFilterType::HighPass:
    case MFilterType::BandPass:
    case MFilterType::Notch:
    case MFilterType::AllPass:
      // These five kinds share one denominator and never read the multiplier, so a gain change
      // leaves their response alone.
      a0 = 1.0 + alpha;
      a1 = -2.0 * c;
      a2 = 1.0 - alpha;
      if (design == MFilterType::LowPass) {
        nb0 = nb2 = (1.0 - c) / 2.0;
        nb1 = 1.0 - c;
      } else if (design == MFilterType::HighPass) {
        nb0 = nb2 = (1.0 + c) / 2.0;
        nb1 = -(1.0 + c);
      } else if (design == MFilterType::BandPass) {
        nb0 = alpha;
        nb1 = 0.0;
        nb2 = -alpha;
      } else if (design == MFilterType::Notch) {
        nb0 = nb2 = 1.0;
        nb1 = -2.0 * c;
      } else {
        // The denominator's coefficients in reverse order, which holds the magnitude at 1 and
        // changes only the phase.
        nb0 = 1.0 - alpha;
        nb1 = -2.0 * c;
        nb2 = 1.0 + alpha;
      }
      break;
    default:
      ThrowInvalidType();
  }
  b0 = nb0 / a0;
  b1 = nb1 / a0;
  b2 = nb2 / a0;
  fb1 = -a1 / a0;
  fb2 = -a2 / a0;
}
