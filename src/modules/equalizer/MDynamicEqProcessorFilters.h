#pragma once
// The band types of the dynamic equaliser and, later, its band filters. A band's `type` is an
// index into FilterType::Names; FilterType::Filters maps it to the band shape (MFilterBank.h)
// that builds its filters and decides whether its width shows as a Q or a percentage.
//
// What is here so far: the type table. The band filter item is a stand-in holding the band's
// type, as the static equaliser's filter item is, until the dynamic band processing comes.
//
// Threads: constant tables; any thread may read them.
#include <cstdint>

#include "kernel/MKeywordTables.h"
#include "modules/equalizer/MFilterBank.h"

namespace MDynamicEqProcessorFilters {

struct FilterType {
  enum Enum : int32_t {
    Peak = 0,
    PeakAnalog = 1,
    BandShelfHO = 2,
    BandShelfOrderHO = 3,
    LowShelfHO = 4,
    HighShelfHO = 5,
    LowShelf = 6,
    HighShelf = 7,
    LowSlope = 8,
    HighSlope = 9,
    BandPass = 10,
    Notch = 11,
    LowPass = 12,
    HighPass = 13,
    AllPass = 14,
  };
  static constexpr int Count = MKeywords::MDynamicEqProcessorFilters::FilterType::KeywordCount;
  // "Peak", "PeakAnalog", ... "AllPass", in type order: the stored texts and the "Type"
  // parameter's list.
  static constexpr const char* const (&Names)[Count] = MKeywords::MDynamicEqProcessorFilters::FilterType::Names;
  // The band shape of every type, in type order.
  static constexpr MFilterBankType::Enum Filters[Count] = {
      MFilterBankType::Peak,      MFilterBankType::PeakAnalog, MFilterBankType::BandShelfHO,
      MFilterBankType::BandShelfOrderHO, MFilterBankType::LowShelfHO, MFilterBankType::HighShelfHO,
      MFilterBankType::LowShelf,  MFilterBankType::HighShelf,  MFilterBankType::LowSlope,
      MFilterBankType::HighSlope, MFilterBankType::BandPass,   MFilterBankType::Notch,
      MFilterBankType::LowPass,   MFilterBankType::HighPass,   MFilterBankType::AllPass,
  };
  // [any-thread] Whether a band of this type shows its width as a percentage (the four
  // higher-order shelves); a type outside the table shows a Q.
  static constexpr bool IsQPercentual(int type) {
    return type >= 0 && type < Count && MFilterBankType::IsWidthPercentual(Filters[type]);
  }
};

// One band filter of the dynamic equaliser: what its Q value reads.
struct Filter {
  int m_Type = FilterType::Peak;
};

}  // namespace MDynamicEqProcessorFilters
