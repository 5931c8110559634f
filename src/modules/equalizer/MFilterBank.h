#pragma once
// The band shapes of the dynamic equaliser: what cascade of second-order sections one band
// becomes. What is here so far: the shapes themselves, which the band types map to and
// which decide how a band shows its width. Building the cascades comes with the filter bank.
#include <cstdint>

struct MFilterBankType {
  enum Enum : int32_t {
    Peak = 0,
    PeakAnalog = 1,
    BandShelfHO = 2,       // a raised band between two higher-order shelves, order from the width
    BandShelfOrderHO = 3,  // the same with the band's order
    LowShelfHO = 4,        // higher-order shelves, order from the width
    HighShelfHO = 5,
    LowSlope = 6,  // shelves one octave apart
    HighSlope = 7,
    LowPassHO = 8,  // higher-order passes, order from the width
    HighPassHO = 9,
    BandPassHO = 10,
    LowShelf = 11,  // single sections
    HighShelf = 12,
    LowPass = 13,  // Butterworth groups of the band's order
    HighPass = 14,
    BandPass = 15,
    Notch = 16,
    AllPass = 17,
  };
  static constexpr int Count = 18;
  // [any-thread] Whether a band of this shape shows its width as a percentage rather than a
  // Q: the higher-order shapes whose order follows the width (2 to 5 and 8 to 10). A value
  // outside the shapes counts as a Q.
  static constexpr bool IsWidthPercentual(int shape) {
    return shape >= 0 && shape < Count && ((0x3f8c3u >> shape) & 1u) == 0;
  }
};
