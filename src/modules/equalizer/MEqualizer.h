#pragma once
// MEqualizerBase<A, B, Filter, FilterTypes>: the parametric equaliser in its two forms, which
// compile this one source:
//   static   MEqualizerBase<0, 0, MEqualizerProcessorFilter::Filter, MFilterType>
//   dynamic  MEqualizerBase<0, 1, MDynamicEqProcessorFilters::Filter, MDynamicEqProcessorFilters::FilterType>
// B tells the forms apart; FilterTypes is the form's type table, whose IsQPercentual says
// which band types show their width as a percentage.
//
// What is here so far: the band points with their stored form and texts, the band's response
// curve as the graph member it lives in, and the band Q value over which the Q parameter
// (MParameterDoubleT<...::MValueQ, double>) is built.
//
// Widths: every width of the equaliser is a ratio r from 0 to 1 with Q = 20 - 19.95 × r^(1/4)
// (r = 1: Q 0.05, the widest; r = 0: Q 20), so a control over r is fine at narrow bands. The
// default 0.8746168546108438 is Q = 1/√2. Q texts have two decimals.
#include <cmath>

#include "dsp/MFilter.h"
#include "editors/MFunctionGraph.h"
#include "editors/MGraph.h"
#include "io/MXmlStore.h"
#include "kernel/MArray.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MLocale.h"
#include "kernel/MStringFormatter.h"
#include "modules/equalizer/MDynamicEqProcessorFilters.h"
#include "modules/equalizer/MEqualizerBandPointDynamicSettings.h"
#include "modules/equalizer/MEqualizerStoreKeys.h"
#include "modules/equalizer/MPullPoint.h"
#include "params/MValue.h"

class MBitmap;

class MEqualizerProcessorFilter {
 public:
  // One band point of the equaliser: what its Q value reads.
  struct Filter {
    int m_Type = MFilterType::Peak;
  };
};

template <char A, char B, class Band, class FilterTypes>
class MEqualizerBase {
 public:
  static constexpr bool kDynamic = B != 0;
  // The width ratio of Q = 1/√2, every band's default.
  static constexpr double kDefaultQRatio = 0.8746168546108438;

  // The Q text of a ratio: 20 - 19.95 × r^(1/4) with two decimals.
  static MStringT<60> RatioToQText(double r) {
    MStringFormatter formatter{MStringT<60>("{0;.2}")};
    formatter.arg(20 - 19.95 * std::sqrt(std::sqrt(r)));
    return formatter.GetString();
  }

  // The keyword of a band type as the settings store and the "Type" parameter show it: the
  // ten static types, or the fifteen dynamic ones. Out of range: the first ("Peak").
  static const char* GetTypeText(int type) {
    if constexpr (kDynamic) return MKeywords::MDynamicEqProcessorFilters::FilterType::GetText(type);
    else return MKeywords::MFilterType::GetText(type);
  }
  // The band type of a stored keyword, ignoring case and diacritics; 0 (Peak) for an empty or
  // unknown text. "AllPass" is a type of the dynamic form only.
  static int ParseTypeText(const MStringT<60>& text) {
    if constexpr (kDynamic) return MKeywords::MDynamicEqProcessorFilters::FilterType::ParseString(text);
    else return MKeywords::MFilterType::ParseString(text);
  }

  class BandPoint;

  // The response curve of one band (and of the whole equaliser): a graph that knows the band
  // it draws. Its painting comes with the response graphs.
  class EqShapeGraph : public MGraph {
   public:
    BandPoint* band = nullptr;  // borrowed: the band drawn; null for the whole equaliser
  };

  // One band: a point of the band graph (x: log10 of the frequency in Hz, y: gain in dB) with
  // its width, type, order, harmonic copies, channel switches, mute switch and, in the dynamic
  // form, its dynamics settings.
  //
  // The processing copies are what the filters are built from; the band's host parameters
  // write them when automated, the editor and the store change the edited fields. The
  // constructor, Clear and every load make them equal to the edited fields again.
  class BandPoint : public MPullPoint {
   public:
    BandPoint() {
      shapeGraph.band = this;
      if constexpr (kDynamic) dynamics.Clear(kDefaultQRatio);
      TakeProcessingCopies();
    }
    BandPoint(const BandPoint&) = delete;
    BandPoint& operator=(const BandPoint&) = delete;
    ~BandPoint() override = default;

    // Everything but the selection, the position, the enabled switch and the image back to
    // the defaults; the processing copies follow.
    void Clear() {
      qRatio = kDefaultQRatio;
      type = 0;
      order = kDefaultOrder;
      left = true;
      right = true;
      mute = false;
      ClearHarmonics();
      shapeGraph.band = this;
      if constexpr (kDynamic) dynamics.Clear(kDefaultQRatio);
      TakeProcessingCopies();
    }
    // The harmonics settings back to their defaults: no copies, at most 16, an octave apart,
    // every switch on, geometric spacing.
    void ClearHarmonics() {
      harmonicsDepth = 0;
      harmonicsMaxCount = 16;
      harmonicsSemitones = 12;
      for (int k = 0; k < 16; ++k) harmonicSwitches[k] = 1;
      harmonicsLinear = false;
    }
    // The processing copies from the edited fields.
    void TakeProcessingCopies() {
      processingX = x;
      processingY = y;
      processingQRatio = qRatio;
      processingDepth = dynamics.Depth;
    }

    // Saves or loads the band on the store's current item. Writing leaves out every value at
    // its store default, so a default band writes only its position. Loading sets every field
    // from its attribute or its store default and takes the processing copies.
    // Stored trees are outside input: any text reads as some number, an unknown type as Peak;
    // "q" is held to the ratio range. Order and harmonics come back as stored: their users
    // limit them. Throws MException only for a "Harmonics" child whose switch item lacks
    // its "value", and for what the dynamics gain curve's store throws.
    void Store(MXmlStore& store) {
      using namespace MEqualizerStoreKeys;
      MPullPoint::Store(store);
      if (store.IsSaving()) {
        const double q = 20 - 19.95 * std::sqrt(std::sqrt(qRatio));
        // Q within 1e-5 of 1/√2 is the default.
        if (std::fabs(19.292893218813454 - 19.95 * std::sqrt(std::sqrt(qRatio))) > 1e-5)
          store.m_Item->SetAttribute("q", MVariant(q));
        if (type != 0) store.m_Item->SetAttribute("type", MVariant(GetTypeText(type)));
      } else {
        const MVariant* q = FindValue(store, "q");
        qRatio = q ? QToRatio(q->GetDouble()) : kDefaultQRatio;
        const MVariant* typeText = FindValue(store, "type");
        type = typeText ? ParseTypeText(typeText->GetString()) : 0;
      }
      StoreInt(store, "Order", order, kDefaultOrder);
      StoreDouble(store, "Harmonics.Depth", harmonicsDepth, 0);
      StoreInt(store, "Harmonics.MaxCount", harmonicsMaxCount, 16);
      StoreDouble(store, "Harmonics.Semitones", harmonicsSemitones, 12);
      StoreBool(store, "Harmonics.Linear", harmonicsLinear, false);
      StoreBool(store, "L", left, true);
      StoreBool(store, "R", right, true);
      StoreBool(store, "Mute", mute, false);
      if (store.IsSaving()) {
        MXmlItem* harmonics = store.m_Item->GetSubItem("Harmonics");
        MXmlStore child(store, harmonics);
        child.StoreArrayOfTypes(harmonicSwitches, "Item", 0, 1);
        DeleteIfEmpty(harmonics);
      } else if (store.m_Item->HasSubItem("Harmonics")) {
        MXmlStore child(store, store.m_Item->GetSubItem());
        child.StoreArrayOfTypes(harmonicSwitches, "Item", 0, 1);
      } else {
        for (int k = 0; k < 16; ++k) harmonicSwitches[k] = 1;
      }
      if constexpr (kDynamic) dynamics.Store(store, kDefaultQRatio);
      if (!store.IsSaving()) TakeProcessingCopies();
    }

    // The width for the editor's cursor text: "Q 0.71", or for a type whose width is a
    // percentage "Q 25.0%".
    MStringT<60> GetWidthText() const {
      MStringT<60> text("Q ");
      text << (FilterTypes::IsQPercentual(type) ? Locale.PercentsToString(qRatio) : RatioToQText(qRatio));
      return text;
    }
    // The dynamics depth for the editor's cursor text: "Dynamic gain +6.00 dB".
    MStringT<60> GetHeightText() const {
      MStringFormatter formatter{MStringT<60>("Dynamic gain {+0.2} dB")};
      formatter.arg(dynamics.Depth);
      return formatter.GetString();
    }

    // The ratio of a stored Q: ((Q - 20) / 19.95)^4 held to at most 1; a Q of 20 or more is
    // the narrowest ratio 0, a Q of 0.05 or less (or NaN) the widest, 1.
    static double QToRatio(double q) {
      if (q >= 20) return 0;
      const double x = (q - 20) / 19.95;
      const double r = x * x * x * x;
      return r < 1 ? r : 1;
    }

    static constexpr int32_t kDefaultOrder = kDynamic ? 5 : 0;

    double qRatio = kDefaultQRatio;
    int32_t type = 0;  // index into the form's type table
    int32_t order = kDefaultOrder;
    bool left = true;   // acts on the first channel
    bool right = true;  // acts on the second channel
    MBitmap* image = nullptr;  // borrowed: the band's slot in the equaliser's band images
    bool mute = false;
    MFunctionGraphT<EqShapeGraph> shapeGraph;  // the band's own response curve
    double processingX = 0;
    double processingY = 0;
    double processingQRatio = kDefaultQRatio;
    double processingDepth = 0;
    double harmonicsDepth = 0;  // gain factor from one harmonic copy to the next; 0: none
    int32_t harmonicsMaxCount = 16;
    double harmonicsSemitones = 12;  // spacing of the copies; 12 doubles the frequency
    MArray<char, 16, 0> harmonicSwitches = AllOn();
    bool harmonicsLinear = false;  // copies at 2, 3, 4 ... times the frequency
    MEqualizerBandPointDynamicSettings dynamics;

   private:
    static MArray<char, 16, 0> AllOn() {
      MArray<char, 16, 0> switches;
      for (int k = 0; k < 16; ++k) switches[k] = 1;
      return switches;
    }
  };

  class MValueQ : public MValueDouble {
   public:
    // band is borrowed and may be null (then type 0).
    explicit MValueQ(Band* band = nullptr) : m_Band(band) {}

    MStringT<60> GetRatioText(double r) const override {
      if (FilterTypes::IsQPercentual(Type())) return Locale.PercentsToString(r);
      return RatioToQText(r);
    }
    // Percentage types: the number × 0.01 held to 0..1. Others: the ratio of the typed Q,
    // ((Q - 20) / 19.95)^4 held to at most 1.
    double ParseRatioText(const MStringT<60>& text) const override {
      const double number = text.GetDouble();
      double r;
      if (FilterTypes::IsQPercentual(Type())) {
        r = number * 0.01;
        if (r < 0) r = 0;
      } else {
        const double x = number * 0.050125313283208024 - 1.0025062656641606;
        r = x * x * x * x;
      }
      if (!(r <= 1)) r = 1;
      return r;
    }

    Band* m_Band;

   private:
    int Type() const { return m_Band ? m_Band->m_Type : 0; }
  };
};
