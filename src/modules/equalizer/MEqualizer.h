#pragma once
// MEqualizerBase<A, B, Filter, FilterTypes>: the parametric equaliser in its two forms, which
// compile this one source:
//   static   MEqualizerBase<0, 0, MEqualizerProcessorFilter::Filter, MFilterType>
//   dynamic  MEqualizerBase<0, 1, MDynamicEqProcessorFilters::Filter, MDynamicEqProcessorFilters::FilterType>
// B tells the forms apart; FilterTypes is the form's type table, whose IsQPercentual says
// which band types show their width as a percentage.
//
// The base owns the band points (in its band graph), the whole-equaliser high-pass and
// low-pass, the auto-listen state, the members of its graphs and the settings store of all of
// it; a derived processor (MEqualizerProcessor<0>, MEqualizerProcessor.h; the dynamic form's
// MDynamicEqProcessor, MDynamicEqProcessor.h) turns the bands into running filters. Its
// parameter extension (MParameterExtEQ, MParameterExtEQ.h) shows each band to the host as a
// group of parameters bound to the band's fields. Its graphs (the band editor graph, the
// response curves and the auto-listen graph) paint and edit through the members here.
//
// Life: construct, Create (bands and parameters), Setup with the host format, InitializeState
// for every channel's state, then the processor's Initialize before the first block and after
// every change that sets needsInitialize.
//
// Widths: every width of the equaliser is a ratio r from 0 to 1 with Q = 20 - 19.95 × r^(1/4)
// (r = 1: Q 0.05, the widest; r = 0: Q 20), so a control over r is fine at narrow bands. The
// default 0.8746168546108438 is Q = 1/√2. Q texts have two decimals.
#include <memory>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "dsp/MComplex.h"
#include "dsp/MFilter.h"
#include "editors/MAreasGraph.h"
#include "editors/MAxisRenderer.h"
#include "editors/MFunctionGraph.h"
#include "editors/MGraphColors.h"
#include "graphics/MDrawer.h"
#include "editors/MGraph.h"
#include "editors/MGraphEditor.h"
#include "editors/MLineGraph.h"
#include "graphics/MBitmap.h"
#include "gui/core/MControl.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MXmlStore.h"
#include "kernel/MArray.h"
#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MKeywordResolver.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MLocale.h"
#include "kernel/MLock.h"
#include "kernel/MModule.h"
#include "kernel/MStringFormatter.h"
#include "modules/equalizer/MDynamicEqProcessorFilters.h"
#include "modules/equalizer/MEqualizerBandPointDynamicSettings.h"
#include "modules/equalizer/MEqualizerStoreKeys.h"
#include "modules/equalizer/MParameterExtEQ.h"
#include "modules/equalizer/MPullPoint.h"
#include "params/MParameterDouble.h"
#include "params/MTypeStorage.h"
#include "plugin/MEventGate.h"
#include "params/MParameterEnum.h"
#include "params/MParameterFrequency.h"
#include "params/MValue.h"
#include "params/MValueFrequency.h"
#include "params/MValueScale.h"

class MEqualizerProcessorFilter {
 public:
  // One running filter of the static equaliser: a section built from a band, the channels it
  // acts on and the band that made it.
  struct Filter {
    MFilter filter;
    bool left = false;   // runs on even channels
    bool right = false;  // runs on odd channels
    MPullPoint* band = nullptr;  // borrowed: the band point built from; null for a listened area
  };
};

namespace MEqualizerPrivate {
// The band colours: hue, saturation and value on 0 to 255, hue in six sectors of the circle,
// opaque.
inline MColor ColorFromHSV(int hue, int saturation, int value) {
  if (saturation == 0) return MColor(uint8_t(value), uint8_t(value), uint8_t(value), 255);
  const int region = hue / 43;
  const int remainder = (hue - region * 43) * 6;
  const uint8_t p = uint8_t((value * (255 - saturation)) >> 8);
  const uint8_t q = uint8_t((value * (255 - ((saturation * remainder) >> 8))) >> 8);
  const uint8_t t = uint8_t((value * (255 - ((saturation * (255 - remainder)) >> 8))) >> 8);
  const uint8_t v = uint8_t(value);
  switch (region) {
    case 0: return MColor(v, t, p, 255);
    case 1: return MColor(q, v, p, 255);
    case 2: return MColor(p, v, t, 255);
    case 3: return MColor(p, q, v, 255);
    case 4: return MColor(t, p, v, 255);
    default: return MColor(v, p, q, 255);
  }
}
}  // namespace MEqualizerPrivate

template <char A, char B, class Band, class FilterTypes>
class MEqualizerBase : public MEventTarget {
 public:
  static constexpr bool kDynamic = B != 0;
  // The band frequency range, 20 Hz to 20 kHz, as log10 of hertz.
  static constexpr double MINEQFREQUENCYLOG = 1.3010299956639813;
  static constexpr double MAXEQFREQUENCYLOG = 4.301029995663981;
  static constexpr int kMaxPassFilters = 10;
  static constexpr int kBandImageCount = 32;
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

  // The response curve of one band (and of the whole equaliser). Each paint first copies the
  // equaliser's filters under its processing lock; GetValue then evaluates the copies alone.
  //
  // Threads: [main-thread] (the editor's paints); the copy takes the processing lock.
  class EqShapeGraph : public MGraph {
   public:
    // One copied band filter: its channel switches, the band it belongs to and the section
    // (static form) or the bank of the curve's channel (dynamic form), without running state.
    struct FilterCopy {
      bool left = false;
      bool right = false;
      MPullPoint* band = nullptr;
      MFilter section;
      MFilterBank bank;
    };

    MEqualizerBase* equalizer = nullptr;  // borrowed: the equaliser drawn from
    int32_t channel = 0;                  // whose channel switches select the filters
    double sampleRate = 0;
    double nyquistLog = 0;                // log10 of half the sample rate
    std::vector<FilterCopy> filters;      // the first filterCount are valid; kept for reuse
    BandPoint* band = nullptr;  // borrowed: the band drawn; null for the whole equaliser
    int32_t filterCount = 0;
    int32_t routingMode = 0;
    bool highPassOn = false;
    bool lowPassOn = false;
    bool globalFiltersOn = false;
    MFilter highPass[kMaxPassFilters];
    int32_t highPassCount = 0;
    MFilter lowPass[kMaxPassFilters];
    int32_t lowPassCount = 0;
    // The mapping of the last paint (Actualise) and the outlines, kept between paints.
    double xMin = MINEQFREQUENCYLOG, xMax = MAXEQFREQUENCYLOG, yMin = -24, yMax = 24;
    double visibleStartX = 0, visibleStartY = 0, unitsPerPixelX = 0, pixelsPerUnitY = 0;
    int fieldLeft = 0, fieldBottom = 0;
    MDrawer::FloatPolygon upper, lower;

    // The copying step; draws nothing. Without a sample rate (below 1 Hz) or when the lock is
    // refused, the copies stay as they were.
    void Paint(MGraphEditor& /*editor*/, MDrawer& /*drawer*/) override {
      if (!equalizer) return;
      try {
        CopyFilters(*equalizer);
      } catch (MException&) {
      } catch (...) {
        MFATALEXCEPTION(MSystemExceptionText("EqShapeGraph::Paint"));
      }
    }

    // The drawing of the curve (MFunctionGraphT<EqShapeGraph>::Paint ends here, graph being
    // that curve with its look): clipped to the editor's field (nothing, not even the copy,
    // when nothing of it is visible), the copying step, then one response per pixel column
    // held to the display range, filled towards the baseline and outlined.
    template <class G>
    void PaintFunctionGraph(G& graph, MGraphEditor& editor, MDrawer& drawer) {
      MClipRect clip(drawer, MRectT<int>(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom),
                     true);
      if (clip.IsEmpty()) return;
      const MRectT<int> area = drawer.GetClipRect();
      EqShapeGraph::Paint(editor, drawer);
      Actualise(editor);
      MColor colour = this->GetColorValue(editor, drawer);
      if (graph.m_PaintFlags & G::kAdjustColor) colour = drawer.AdjustColor(colour);
      const bool split = (graph.m_PaintFlags & G::kIntervalGraph) != 0;
      upper.Clear();
      lower.Clear();
      for (int p = area.left; p <= area.right; ++p) {
        const double v = GetValue((p - fieldLeft) * unitsPerPixelX + visibleStartX);
        if (split) {
          upper.Add(MVector2DT<double>(p, PixelY(std::max(v, 0.0))));
          lower.Add(MVector2DT<double>(p, PixelY(std::min(v, 0.0))));
        } else {
          upper.Add(MVector2DT<double>(p, PixelY(v)));
        }
      }
      const MVector2DT<int> origin(0, 0);
      if (graph.m_FillOpacity > 1e-10f) {
        MColor fill = colour;
        fill.a = uint8_t(std::clamp(double(graph.m_FillOpacity) * colour.a, 0.0, 255.0));
        if (split) {
          drawer.PaintHorizontalIntervalGraph(upper, lower, fill, MColorOp::AlphaBlend, origin);
        } else {
          MGraphColorsConstant colours(fill, fill);
          const int base = int(std::floor(PixelY(graph.m_Baseline) + 0.5));
          drawer.PaintHorizontalGraph(upper, base, colours, MColorOp::AlphaBlend, origin);
        }
      }
      if (graph.m_LineOpacity > 1e-10f) {
        MLineParams line;
        line.m_Color = colour;
        line.m_Color.a = uint8_t(std::clamp(double(graph.m_LineOpacity) * colour.a, 0.0, 255.0));
        line.m_Width = graph.m_LineWidth >= 2 ? drawer.ConvertStandardX(graph.m_LineWidth) : graph.m_LineWidth;
        line.m_Op = MColorOp::AlphaBlend;
        drawer.PaintHorizontalPolyLine(upper, line, origin);
      }
    }

    // The value-to-pixel mapping: X over 20 Hz .. 20 kHz, Y over the equaliser's display
    // range, each under the editor's zoom window when the graph follows it.
    void Actualise(MGraphEditor& editor) {
      xMin = MINEQFREQUENCYLOG;
      xMax = MAXEQFREQUENCYLOG;
      if (equalizer) equalizer->GetDisplayRange(yMin, yMax);
      const bool zoomX = (this->m_Flags & MGraph::kZoomX) != 0, zoomY = (this->m_Flags & MGraph::kZoomY) != 0;
      const double zx0 = zoomX ? editor.GetZoomMinX() : 0, zx1 = zoomX ? editor.GetZoomMaxX() : 1;
      const double zy0 = zoomY ? editor.GetZoomMinY() : 0, zy1 = zoomY ? editor.GetZoomMaxY() : 1;
      const double width = double(editor.m_FieldRight) - editor.m_FieldLeft;
      const double height = double(editor.m_FieldTop) - editor.m_FieldBottom;
      const double spanX = (xMax - xMin) * (zx1 - zx0), spanY = (yMax - yMin) * (zy1 - zy0);
      visibleStartX = xMin + (xMax - xMin) * zx0;
      visibleStartY = yMin + (yMax - yMin) * zy0;
      unitsPerPixelX = width != 0 ? spanX / width : 0;
      pixelsPerUnitY = spanY != 0 ? height / spanY : 0;
      fieldLeft = editor.m_FieldLeft;
      fieldBottom = editor.m_FieldBottom;
    }
    void Zoomed(MGraphEditor& editor) override { Actualise(editor); }
    // The pixel row of a value held to the full display range.
    double PixelY(double v) const {
      v = std::min(std::max(v, yMin), yMax);
      return (v - visibleStartY) * pixelsPerUnitY + fieldBottom;
    }

    // The response in dB at x = log10 of the frequency in Hz, floored at -200 dB; -200 dB
    // from half the sample rate on. A band curve without filters is flat at 0 dB.
    double GetValue(double x) const {
      if (band && filterCount == 0) return 0;
      if (x >= nyquistLog) return -200;
      const double f = std::exp(x * 2.302585092994046);
      double a = 1;
      if (filterCount > 0 || globalFiltersOn) {
        const double omega = 2 * M_PI * f / sampleRate;
        MComplexT<double> z1(1, 0);
        z1 /= MComplexT<double>(std::cos(omega), std::sin(omega));
        MComplexT<double> z2 = z1;
        z2 /= MComplexT<double>(std::cos(omega), std::sin(omega));
        const int side = channel % 2;
        if constexpr (kDynamic) {
          for (int i = 0; i < filterCount; ++i) {
            const FilterCopy& copy = filters[size_t(i)];
            if (side == 0 ? copy.left : copy.right)
              a *= std::pow(10.0, copy.bank.GetResponseDbAtOmega(omega) / 20);
          }
        } else if (equalizer && equalizer->parallelAllowed && routingMode != 0) {
          MComplexT<double> sum;
          for (int i = 0; i < filterCount; ++i) {
            const FilterCopy& copy = filters[size_t(i)];
            const MComplexT<double> h =
                (side == 0 ? copy.left : copy.right) ? Response(copy.section, z1, z2) : MComplexT<double>(1, 0);
            sum.re += h.re;
            sum.im += h.im;
          }
          a = std::hypot(sum.re, sum.im);
          if (routingMode != 2 && filterCount > 0) a /= filterCount;
        } else {
          for (int i = 0; i < filterCount; ++i) {
            const FilterCopy& copy = filters[size_t(i)];
            if (side == 0 ? copy.left : copy.right) a *= Magnitude(Response(copy.section, z1, z2));
          }
        }
        if (highPassOn) a *= ChainMagnitude(highPass, highPassCount, z1, z2);
        if (lowPassOn) a *= ChainMagnitude(lowPass, lowPassCount, z1, z2);
      }
      return std::log(std::max(a, 1e-10)) * 8.685889638065037;
    }

   private:
    // H = (b0 + b1 z1 + b2 z2) / (1 + a1 z1 + a2 z2); the section keeps -a1 and -a2.
    static MComplexT<double> Response(const MFilter& s, const MComplexT<double>& z1, const MComplexT<double>& z2) {
      MComplexT<double> h(s.b0 + s.b1 * z1.re + s.b2 * z2.re, s.b1 * z1.im + s.b2 * z2.im);
      const MComplexT<double> denominator(1 - s.fb1 * z1.re - s.fb2 * z2.re, -s.fb1 * z1.im - s.fb2 * z2.im);
      // A pole on the unit circle (or a section of NaNs) answers with the largest gain the
      // curve can show instead of the division's exception.
      if (!(std::fabs(denominator.re) + std::fabs(denominator.im) > 1e-150)) return MComplexT<double>(1e10, 0);
      h /= denominator;
      return h;
    }
    static double Magnitude(const MComplexT<double>& h) { return std::hypot(h.re, h.im); }
    static double ChainMagnitude(const MFilter* sections, int count, const MComplexT<double>& z1,
                                 const MComplexT<double>& z2) {
      MComplexT<double> product(1, 0);
      for (int i = 0; i < count; ++i) {
        const MComplexT<double> h = Response(sections[i], z1, z2);
        product = MComplexT<double>(product.re * h.re - product.im * h.im, product.re * h.im + product.im * h.re);
      }
      return Magnitude(product);
    }

    void CopyFilters(MEqualizerBase& e) {
      sampleRate = e.sampleRate;
      if (sampleRate < 1) return;
      MSynchronizer* lock = e.processingLock;
      if (lock && !lock->Enter(true, 1, false)) throw MException("", "Could not acquire lock.", 0);
      struct Leave {
        MSynchronizer* lock;
        ~Leave() {
          if (lock) lock->Exit(1);
        }
      } leave{lock};
      if (e.needsInitialize.exchange(false)) e.Initialize();
      nyquistLog = std::log10(sampleRate * 0.5);
      if (filters.size() < size_t(std::max(e.filterCount, 0))) filters.resize(size_t(e.filterCount));
      int c = 0;
      for (int i = 0; i < e.filterCount; ++i) {
        const Band& source = *e.filters[i];
        MPullPoint* owner;
        if constexpr (kDynamic) owner = source.bandPoint;
        else owner = source.band;
        if (band) {
          if (owner != band || !band->enabled || band->mute) continue;
        } else {
          if (!owner || static_cast<BandPoint*>(owner)->mute) continue;
        }
        if (filters.size() <= size_t(c)) filters.resize(size_t(c) + 1);
        FilterCopy& copy = filters[size_t(c++)];
        copy.band = owner;
        if constexpr (kDynamic) {
          copy.left = source.channelSwitches[0] != 0;
          copy.right = source.channelSwitches[1] != 0;
          const int index = source.separateChannels && channel < source.bankCount ? channel : 0;
          if (source.bankCount > 0) copy.bank = source.banks[index];
          else copy.bank = MFilterBank();
        } else {
          copy.left = source.left;
          copy.right = source.right;
          copy.section = source.filter;
        }
      }
      filterCount = c;
      if (e.parallelAllowed) routingMode = e.routingMode;
      highPassOn = lowPassOn = false;
      if (!band) {
        highPassOn = e.highPassActive;
        if (highPassOn) {
          for (int i = 0; i < kMaxPassFilters; ++i) highPass[i] = e.highPassFilters[i];
          highPassCount = e.highPassCount;
        }
        lowPassOn = e.lowPassActive;
        if (lowPassOn) {
          for (int i = 0; i < kMaxPassFilters; ++i) lowPass[i] = e.lowPassFilters[i];
          lowPassCount = e.lowPassCount;
        }
      }
      globalFiltersOn = highPassOn || lowPassOn;
    }
  };

  // Listening to a region of the spectrum by dragging over the graph: x picks the frequency
  // (20 Hz to 20 kHz over the visible part), y the width ratio (0 at the bottom, 1 at the
  // top). It draws nothing but the listened frequency as the editor's cursor text.
  //
  // Threads: [main-thread]; the listening fields it writes are read by processing set-up.
  class MAutoListenGraph : public MGraph {
   public:
    MEqualizerBase* equalizer = nullptr;  // borrowed: the equaliser listened through

    // 1 when the event was handled: a left press inside the field (with AutoListenEnabled on
    // or Shift held) starts listening, moves while listening update it, and the release ends
    // it and rebuilds the normal filters at once.
    int Event(MGraphEditor& editor, const MSystemEventParams& params) override {
      using E = MSystemEventParams;
      if (!equalizer) return 0;
      MEqualizerBase& e = *equalizer;
      const MVector2DT<int> pointer = MVector2DT<int>(params.m_X, params.m_Y) - editor.m_TotalPosition;
      switch (params.m_Kind) {
        case E::kButtonPress: {
          const bool inside = pointer.x >= editor.m_FieldLeft && pointer.x <= editor.m_FieldRight &&
                              pointer.y >= editor.m_FieldTop && pointer.y <= editor.m_FieldBottom;
          if (!inside || !(MRelaxedLoad(e.autoListenEnabled) || (params.m_KeyState & E::kShiftKey) != 0)) return 0;
          return Listen(editor, pointer);
        }
        case E::kPointerMove:
          if (!MRelaxedLoad(e.listenToArea)) return 0;
          return Listen(editor, pointer);
        case E::kButtonRelease:
          if (!MRelaxedLoad(e.listenToArea)) return 0;
          MRelaxedStore(e.listenToArea, false);
          e.Initialize();
          editor.Invalidate();
          return 1;
        default:
          return 0;
      }
    }

    // Rubber-band selection on the band graph only while AutoListenEnabled is off (a press
    // on empty space listens then); while listening, the frequency and its note as the
    // editor's cursor text.
    void Paint(MGraphEditor& editor, MDrawer& drawer) override {
      if (!equalizer) return;
      MEqualizerBase& e = *equalizer;
      auto& graph = e.bandGraph;
      if (MRelaxedLoad(e.autoListenEnabled)) graph.flags = uint16_t(graph.flags & ~BandGraphType::RectangleSelection);
      else graph.flags = uint16_t(graph.flags | BandGraphType::RectangleSelection);
      if (!MRelaxedLoad(e.listenToArea)) return;
      const double frequency = MRelaxedLoad(e.listenFrequency);
      MStringT<60> text = MFREQUENCYTOSTRING(frequency);
      text << MStringT<60>("\n") << MFREQUENCYTOSTRINGASNOTEWITHCENTS(frequency);
      editor.PaintCursorText(drawer, text, MColor(0, 0, 0, 0));
    }

   private:
    int Listen(MGraphEditor& editor, MVector2DT<int> pointer) {
      MEqualizerBase& e = *equalizer;
      MRelaxedStore(e.listenToArea, true);
      const double width = double(editor.m_FieldRight) - editor.m_FieldLeft;
      const double height = double(editor.m_FieldBottom) - editor.m_FieldTop;
      const double zx0 = editor.GetZoomMinX(), zx1 = editor.GetZoomMaxX();
      const double zy0 = editor.GetZoomMinY(), zy1 = editor.GetZoomMaxY();
      double t = width > 0 ? (pointer.x - editor.m_FieldLeft) * (zx1 - zx0) / width + zx0 : zx0;
      t = std::min(std::max(t, 0.0), 1.0);
      MRelaxedStore(e.listenFrequency, std::exp(t * 6.9077552789821368 + 2.9957322735539909));
      double w = height > 0 ? (editor.m_FieldBottom - pointer.y) * (zy1 - zy0) / height + zy0 : zy0;
      MRelaxedStore(e.listenWidth, std::min(std::max(w, 0.0), 1.0));
      e.needsInitialize = true;
      editor.Invalidate();
      return 1;
    }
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
      shapeGraph.m_LineWidth = 2;
      shapeGraph.m_FillOpacity = 0.3f;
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
    // The processing copies from the edited fields. The band parameters write both sides
    // from the host's audio thread and the GUI thread while the processor reads them, so
    // the copies go through relaxed atomics.
    void TakeProcessingCopies() {
      MRelaxedStore(processingX, MRelaxedLoad(x));
      MRelaxedStore(processingY, MRelaxedLoad(y));
      MRelaxedStore(processingQRatio, MRelaxedLoad(qRatio));
      MRelaxedStore(processingDepth, MRelaxedLoad(dynamics.Depth));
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

    // Whether the band's type shows a width handle, and whether it has a gain (so that a
    // depth handle is possible).
    bool HasWidthHandle() const {
      const int t = MRelaxedLoad(type);
      if constexpr (kDynamic)
        return t != MDynamicEqProcessorFilters::FilterType::LowSlope && t != MDynamicEqProcessorFilters::FilterType::HighSlope;
      else return t != MFilterType::LowPass6 && t != MFilterType::HighPass6 && t != 11;
    }
    bool HasGain() const {
      const int t = MRelaxedLoad(type);
      if constexpr (kDynamic) return t >= 0 && t < 10;
      else return MFilterType::HasGain(t);
    }

    // The width for the editor's cursor text: "Q 0.71", or for a type whose width is a
    // percentage "Q 25.0%".
    MStringT<60> GetWidthText() const {
      MStringT<60> text("Q ");
      const double r = MRelaxedLoad(qRatio);
      text << (FilterTypes::IsQPercentual(MRelaxedLoad(type)) ? Locale.PercentsToString(r) : RatioToQText(r));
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

  // The value of a band's "Q" parameter: the width ratio 0 to 1 (range 0 to 1, default and
  // value kDefaultQRatio, steps 0.00025 and 0.0025), shown and typed as a Q from 20 down to
  // 0.05, or as a percentage for the band types whose width is not a Q. The form follows
  // the type of the band point the value is bound to, read at every call, so changing the
  // type switches the text of the same stored ratio; an unbound value reads as type 0 (a Q).
  // Typed and host text is outside input: any text reads as some ratio within 0 to 1.
  class MValueQ : public MValueDouble {
   public:
    // band is borrowed and may be null (then type 0).
    explicit MValueQ(BandPoint* band = nullptr)
        : MValueDouble(MTypeStorage<double, double>(kDefaultQRatio), 0.0, 1.0), m_Band(band) {}

    MStringT<60> GetText_() const override { return GetRatioText(GetRatio()); }
    // The typed ratio (ParseRatioText) becomes the value; true when it moved by 1e-10 or more.
    bool SetText_(const MStringT<60>& text) override {
      const double before = m_Storage.GetRaw();
      const double r = ParseRatioText(text);
      m_Storage.Set(r);
      return !(std::fabs(r - before) < 1e-10);
    }
    MStringT<60> GetRatioText(double r) const override {
      if (FilterTypes::IsQPercentual(Type())) return Locale.PercentsToString(r);
      return RatioToQText(r);
    }
    // The text's leading number x (a comma reads as a decimal point). Percentage types:
    // x × 0.01 held to 0..1. Others: ((20 - x) / 19.95)^4 held to at most 1, so a Q of 20 or
    // more is the narrowest ratio 0 and a Q of 0.05 or less the widest, 1.
    double ParseRatioText(const MStringT<60>& text) const override {
      const double number = text.GetDouble();
      if (FilterTypes::IsQPercentual(Type())) {
        double r = number * 0.01;
        if (r < 0) r = 0;
        if (!(r <= 1)) r = 1;
        return r;
      }
      return BandPoint::QToRatio(number);
    }

    BandPoint* m_Band;  // borrowed; set when the band parameters are bound

   private:
    int Type() const { return m_Band ? MRelaxedLoad(m_Band->type) : 0; }
  };

  // The names a band's "Type" parameter offers: the first ten static types ("AllPass" is not
  // offered), or the fifteen dynamic ones.
  using TypeParameterTable = FilterTypes;
  static constexpr int kTypeParameterCount = kDynamic ? FilterTypes::Count : 10;

  // The host parameters of the bands (MParameterExtEQ.h).
  using MParameterExtEQ = MParameterExtEQT<MEqualizerBase>;

  // The colours of the band slots, opaque; band i takes colour i mod 10.
  static inline const MColor MEqualizerBandColors[10] = {
      MEqualizerPrivate::ColorFromHSV(192, 255, 120), MEqualizerPrivate::ColorFromHSV(160, 255, 60),
      MEqualizerPrivate::ColorFromHSV(128, 255, 120), MEqualizerPrivate::ColorFromHSV(96, 255, 60),
      MEqualizerPrivate::ColorFromHSV(64, 255, 120),  MEqualizerPrivate::ColorFromHSV(32, 255, 60),
      MEqualizerPrivate::ColorFromHSV(255, 255, 120), MEqualizerPrivate::ColorFromHSV(224, 255, 60),
      MEqualizerPrivate::ColorFromHSV(192, 255, 120), MEqualizerPrivate::ColorFromHSV(160, 255, 60)};

  using BandList = MPullPointList<BandPoint>;

  // The band-point editor graph; it owns the band list. Its help adds the type menu. Its
  // point lock is the equaliser's processing lock, taken up afresh before every paint and
  // event, since the owner gives the equaliser its lock only when its processor is set up.
  // Loaded editor state goes into the existing bands, which then feed processing again.
  class BandGraphType : public MPullPointGraph<BandList> {
   public:
    using Base = MPullPointGraph<BandList>;
    void GetHelpInfo(MXmlItem& item) override {
      Base::GetHelpInfo(item);
      this->AddHelpItem(item, "<control>Right mouse button</control> can be used to change filter type of a band.");
    }
    void Paint(MGraphEditor& editor, MDrawer& drawer) override {
      TakeLock();
      Base::Paint(editor, drawer);
    }
    int Event(MGraphEditor& editor, const MSystemEventParams& params) override {
      TakeLock();
      return Base::Event(editor, params);
    }

    MEqualizerBase* equalizer = nullptr;  // borrowed: the owner

   protected:
    void PointsLoaded() override {
      if (!equalizer) return;
      BandList& points = this->m_Points;
      for (int i = 0; i < points.GetCount(); ++i) points[i]->TakeProcessingCopies();
      equalizer->parameterExtension.UpdateParameterAssociations();
      equalizer->needsInitialize = true;
    }

   private:
    void TakeLock() {
      if (equalizer) this->pointLock = equalizer->processingLock;
    }
  };

  // Filter states of one channel, owned by the user of the equaliser: one per entry of
  // `filters` (same index), and those of the whole-equaliser high-pass and low-pass. The
  // processor's InitializeState makes room in the list at set-up.
  struct State {
    MListT<MFilterState, 1, 0, 4> filterStates;
    MFilterState highPassStates[kMaxPassFilters] = {};
    MFilterState lowPassStates[kMaxPassFilters] = {};
  };

  // An empty equaliser: no bands until Create, needsInitialize set.
  MEqualizerBase() {
    bandGraph.equalizer = this;
    bandGraph.widthListenTarget = &autoListenActive;
    bandGraph.editedPointTarget = &autoListenBand;
    bandGraph.pointColors = MEqualizerBandColors;
    bandGraph.pointColorCount = 10;
    bandGraph.flags = kDynamic ? 0x7B7F : 0x7B7E;
    bandGraph.m_Points.xMin = MINEQFREQUENCYLOG;
    bandGraph.m_Points.xMax = MAXEQFREQUENCYLOG;
    bandGraph.m_Points.yMin = -24;
    bandGraph.m_Points.yMax = 24;
    autoListenGraph.equalizer = this;
    for (int i = 0; i < 2; ++i) {
      responseGraphs[i].equalizer = this;
      responseGraphs[i].channel = i;
      responseGraphs[i].m_LineWidth = 2;
      responseGraphs[i].m_FillOpacity = 0.4f;
    }
  }
  MEqualizerBase(const MEqualizerBase&) = delete;
  MEqualizerBase& operator=(const MEqualizerBase&) = delete;
  // Deletes the whole-equaliser parameters, the filters and the band points.
  ~MEqualizerBase() override {
    highPassLine.m_Value = nullptr;
    lowPassLine.m_Value = nullptr;
    delete highPassFrequency;
    delete lowPassFrequency;
    delete highPassType;
    delete lowPassType;
  }

  // [main-thread] Second-stage set-up: remembers module, the band count and whether the
  // processor may run its filters side by side, builds the band parameters and lays out
  // the default bands. A negative count counts as 0.
  void Create(MModule& owner, int bands, char parallel) { Create(&owner, bands, parallel); }
  // The same for an owner that may have no module (a plug-in created without one).
  void Create(MModule* owner, int bands, char parallel) {
    module = owner;
    bandCount = std::max(bands, 0);
    parallelAllowed = parallel;
    parameterExtension.Create(*this, MStringT<60>());
    InitEqualizerGraph(0);
    for (int i = 0; i < perBandValues.GetCount(); ++i)
      for (int j = 0; j < perBandValues[i].GetCount(); ++j) perBandValues[i][j] = 0;
    perBandValuesValid = false;
  }

  // [main-thread] Makes the band list hold bandCount bands and, when it had to change them
  // (or force is set), lays them out: three bands as a low shelf at 200 Hz, a peak at 1414 Hz
  // and a high shelf at 10 kHz (all disabled, -3, +3, -3 dB); any other count spread evenly
  // over the frequency range without touching its ends, every band back to its defaults,
  // only the middle one enabled, the first a low shelf and the last a high shelf (a single
  // band ends as an enabled high shelf). Then every band's processing copies.
  void InitEqualizerGraph(char force) {
    BandList& points = bandGraph.m_Points;
    if (force || points.GetCount() != bandCount) {
      while (points.GetCount() < bandCount) {
        auto* band = new BandPoint();
        band->shapeGraph.equalizer = this;
        const int slot = points.GetCount();
        band->image = slot < kBandImageCount ? &bandImages.m_Elements[slot] : nullptr;
        points.Add(band);
      }
      points.DeleteAllFrom(bandCount);
      LayOutBands();
    }
    for (int i = 0; i < points.GetCount(); ++i) points[i]->TakeProcessingCopies();
    parameterExtension.UpdateParameterAssociations();
  }

  // [set-up] Takes the processing format; every band's processing copies; needsInitialize.
  // The dynamic form sizes every band's channel link grid to the channel count, at least 2.
  virtual void Setup(int channels, double rate) {
    channelCount = channels;
    sampleRate = rate;
    BandList& points = bandGraph.m_Points;
    for (int i = 0; i < points.GetCount(); ++i) {
      points[i]->TakeProcessingCopies();
      if constexpr (kDynamic) {
        const int size = std::max(2, channels);
        points[i]->dynamics.LinkGrid.SetCount(size, size);
      }
    }
    needsInitialize = true;
  }

  // [set-up, under the processing lock] Builds the whole-equaliser high-pass and low-pass
  // from their parameters (none while the user listens to a band or an area) and posts
  // `changed`. The processors call it first from their own Initialize.
  virtual void Initialize() {
    highPassActive = false;
    lowPassActive = false;
    if (!IsListening()) {
      // The limits at 21 Hz and 19999 Hz are compared as logarithms, as the parameters hold
      // them, so that a pass set to exactly such a frequency is on the side it was set to.
      if (highPassFrequency) {
        const double value = highPassFrequency->m_Value.GetValue();
        const double f = MValueFrequencyLog::ToHertz(value);
        if (value >= std::log10(21.0) && f <= 0.499 * sampleRate && TypeIndex(highPassType) != 0) {
          highPassActive = true;
          highPassCount = BuildPass(highPassFilters, TypeIndex(highPassType), f, MFilterType::HighPass6, MFilterType::HighPass);
        }
      }
      if (lowPassFrequency) {
        const double value = lowPassFrequency->m_Value.GetValue();
        const double f = MValueFrequencyLog::ToHertz(value);
        if (!(value > std::log10(19999.0))) {
          lowPassActive = f <= 0.499 * sampleRate && TypeIndex(lowPassType) != 0;
          if (lowPassActive)
            lowPassCount = BuildPass(lowPassFilters, TypeIndex(lowPassType), f, MFilterType::LowPass6, MFilterType::LowPass);
        }
      }
    }
    // A refused post (the audio thread never waits for the event lock) asks for the next
    // block's rebuild, which posts again.
    MOnNotifyParams params;
    params.m_Sender = this;
    if (!MEventGate::Post(changed, params)) needsInitialize.store(true);
  }
  // [set-up] Gives the equaliser its whole-equaliser high-pass (ActivateHP) or low-pass
  // (ActivateLP) for plugin: a frequency parameter "High-pass" ("Low-pass"), ID "High-pass"
  // ("Low-pass") followed by suffix, over log10 of 20 Hz to 20 kHz showing "Off" at 20 Hz
  // (20 kHz), its default, and a slope parameter "High-pass type" ("Low-pass type"), ID
  // "HPType" ("LPType") followed by suffix, over the twelve slope names, default "HP 12"
  // ("LP 12"), stored by the equaliser rather than by itself. A processing change of either
  // marks the equaliser for rebuilding; the graph's line shows the frequency. Replaces
  // parameters given before.
  void ActivateHP(MPlugin* plugin, const MStringT<60>& suffix) { ActivatePass(plugin, suffix, true); }
  void ActivateLP(MPlugin* plugin, const MStringT<60>& suffix) { ActivatePass(plugin, suffix, false); }
  // [any-thread] A parameter's processing value changed: the filters need rebuilding.
  void OnSetChanged(MOnNotifyParams&) { needsInitialize = true; }
  // [main-thread] The high-pass (low-pass) line moved: its frequency parameter carries the
  // new edited value to processing, the host and the controls.
  void OnHPChange(MOnNotifyParams&) {
    if (highPassFrequency) highPassFrequency->NotifyChanged(1, 0, 1);
  }
  void OnLPChange(MOnNotifyParams&) {
    if (lowPassFrequency) lowPassFrequency->NotifyChanged(1, 0, 1);
  }
  virtual void InitializeState(State& /*state*/) {}
  // [audio-thread, lock-free] Zeroes every filter state (the count stays) and the high-pass
  // and low-pass states.
  virtual void ResetState(State& state) {
    for (int i = 0; i < state.filterStates.GetCount(); ++i) state.filterStates[i] = MFilterState{};
    for (int i = 0; i < kMaxPassFilters; ++i) {
      state.highPassStates[i] = MFilterState{};
      state.lowPassStates[i] = MFilterState{};
    }
  }
  // [main-thread] From the owner's editor refresh: repaints the attached editor once after
  // the processor rebuilt its filters.
  virtual void ProcessUpdate() {
    if (!MRelaxedLoad(updatePending)) return;
    MRelaxedStore(updatePending, false);
    if (attachedEditor) attachedEditor->Invalidate();
  }

  // Saves or loads the whole equaliser on the store's item: the bands in "Graph", the areas
  // in "Areas", "AutoListenEnabled", and once the high-pass (low-pass) is given, "HighPassF"
  // ("LowPassF", log10 Hz, written when away from 20 Hz (20 kHz)) and "HighPassType"
  // ("LowPassType", always written by name). Loading first lays the bands out anew and
  // switches every band off, so bands the tree does not mention stay off; a type name that
  // is empty or unknown sets the 12 dB/oct type, a missing one keeps the type. Loading marks
  // the equaliser for rebuilding (needsInitialize).
  // Stored trees are outside input (see the band, list and areas stores); throws what they
  // throw (MException).
  void Store(MXmlStore& store) {
    using namespace MEqualizerStoreKeys;
    const bool loading = !store.IsSaving();
    BandList& points = bandGraph.m_Points;
    if (loading) {
      InitEqualizerGraph(1);
      for (int i = 0; i < points.GetCount(); ++i) points[i]->enabled = false;
    }
    {
      MXmlStore graph(store, store.m_Item->GetSubItem("Graph"));
      points.StoreConstantCount(graph);
    }
    {
      MXmlStore areaStore(store, store.m_Item->GetSubItem("Areas"));
      areas.Store(areaStore);
    }
    InitEqualizerGraph(0);
    StoreBool(store, "AutoListenEnabled", autoListenEnabled, false);
    StorePass(store, highPassLine, highPassType, "HighPassF", "HighPassType", MINEQFREQUENCYLOG,
              MKeywords::MHighPassType::Names);
    StorePass(store, lowPassLine, lowPassType, "LowPassF", "LowPassType", MAXEQFREQUENCYLOG,
              MKeywords::MLowPassType::Names);
    if (loading) {
      for (int i = 0; i < points.GetCount(); ++i) points[i]->TakeProcessingCopies();
      // The filters still hold the bands from before: the next block rebuilds them.
      needsInitialize = true;
    }
  }

  // The bands, in the band graph.
  BandList& GetBands() { return bandGraph.m_Points; }
  // Whether the user listens to one band (not to an area).
  // The listening fields are written by the editor and read by processing set-up, each as
  // one relaxed number.
  bool IsListeningToBand() const {
    return (MRelaxedLoad(autoListenEnabled) || MRelaxedLoad(autoListenActive)) && MRelaxedLoad(autoListenBand) >= 0;
  }
  bool IsListening() const { return IsListeningToBand() || MRelaxedLoad(listenToArea); }
  // The gain range the response graphs show: plus or minus the attached range value (24 dB
  // without one) when symmetric, else the two numbers.
  void GetDisplayRange(double& low, double& high) const {
    if (displayRangeSymmetric) {
      const double r = displayRangeValue ? *displayRangeValue : 24.0;
      low = -r;
      high = r;
    } else {
      low = displayRangeMin;
      high = displayRangeMax;
    }
  }

  // ---- Members (the processors and graphs read them) -------------------------------------
  int32_t bandCount = 0;
  char parallelAllowed = 0;  // the processor may run its filters side by side
  MPrivate::MArrayBase<MBitmap, kBandImageCount> bandImages;  // band point i shows image i
  MEvent<MOnNotifyParams> changed;  // posted to the global queue at the end of every Initialize
  MControl* attachedEditor = nullptr;  // borrowed: repainted by ProcessUpdate
  // [main-thread] The graphs' axes, made at the first call: their labels (some 30 KB an
  // equaliser) are read only by an editor's graph, so an instance that never shows one
  // never makes them.
  MAxisRendererFrequencyLn& FrequencyAxis() {
    if (!madeFrequencyAxis) madeFrequencyAxis = std::make_unique<MAxisRendererFrequencyLn>(20, 20000);
    return *madeFrequencyAxis;
  }
  MAxisRendererVolumedBValues& GainAxis() {
    if (!madeGainAxis) madeGainAxis = std::make_unique<MAxisRendererVolumedBValues>(-24, 24, 6, MStringT<60>("dB"));
    return *madeGainAxis;
  }
  std::unique_ptr<MAxisRendererFrequencyLn> madeFrequencyAxis;
  std::unique_ptr<MAxisRendererVolumedBValues> madeGainAxis;
  bool updatePending = false;  // set by the processor after it rebuilt its filters
  BandGraphType bandGraph;     // owns the band points
  MAreasGraphT<MValueFrequencyLog> areas;
  bool autoListenEnabled = false;
  bool autoListenActive = false;  // the user holds a band to listen to it
  int32_t autoListenBand = -1;
  bool listenToArea = false;
  double listenFrequency = 0;  // Hz
  double listenWidth = 0;      // Q ratio
  // Gain range of the response graphs: with the flag, plus or minus the attached value (24 dB
  // without one); without it the two numbers.
  bool displayRangeSymmetric = true;
  int32_t displayRangeMin = -60;
  int32_t displayRangeMax = 20;
  double* displayRangeValue = nullptr;  // borrowed
  double frequencyRatio = 1.0;  // multiplies every band frequency
  MSynchronizer* processingLock = nullptr;  // borrowed; the processor's Initialize holds it
  bool bandsActive = true;
  double sampleRate = 0;
  int32_t channelCount = 1;
  MList<Band> filters;  // owned; the first filterCount are valid
  int32_t filterCount = 0;
  MStaticList2<double, 10, 2> perBandValues;
  bool perBandValuesValid = false;
  int32_t routingMode = 0;  // 0 series; side by side: 1 averaged, 2 summed
  float depth = 1.0f;       // multiplies every band gain in dB
  float gainCurvature = 0;  // bends band gains, -1 to 1
  bool highPassActive = false;
  bool lowPassActive = false;
  MFilter highPassFilters[kMaxPassFilters];
  int32_t highPassCount = 0;
  MFilter lowPassFilters[kMaxPassFilters];
  int32_t lowPassCount = 0;
  void* attachedDisplays[2] = {nullptr, nullptr};  // borrowed (dynamic form)
  MControl* attachedDisplayControl = nullptr;      // borrowed (dynamic form)
  double attachedDisplayRate = 0;
  MFunctionGraphT<EqShapeGraph> responseGraphs[2];
  MAutoListenGraph autoListenGraph;
  bool reportChannels = true;
  bool channelsDiffer = false;  // an enabled band acts on one channel only
  MParameterExtEQ parameterExtension;
  MModule* module = nullptr;  // borrowed
  // Set by every change that needs the filters rebuilt (the band parameters set it from any
  // thread); whoever finds it set clears it and runs the processor's Initialize.
  std::atomic<bool> needsInitialize{true};
  // Whole-equaliser high-pass and low-pass (dynamic form): owned, null until given.
  MParameterDoubleT<MValueMinOffT<MValueFrequencyLog>, double>* highPassFrequency = nullptr;
  MParameterDoubleT<MValueMaxOffT<MValueFrequencyLog>, double>* lowPassFrequency = nullptr;
  MParameterEnumBaseT<MValueStaticStringList>* highPassType = nullptr;
  MParameterEnumBaseT<MValueStaticStringList>* lowPassType = nullptr;
  MLineGraphVerticalLogFrequency highPassLine;  // shows the high-pass frequency once given
  MLineGraphVerticalLogFrequency lowPassLine;

 private:
  void LayOutBands() {
    BandList& points = bandGraph.m_Points;
    const int n = points.GetCount();
    constexpr int lowShelf = kDynamic ? int(MDynamicEqProcessorFilters::FilterType::LowShelfHO) : int(MFilterType::LowShelf);
    constexpr int highShelf = kDynamic ? int(MDynamicEqProcessorFilters::FilterType::HighShelfHO) : int(MFilterType::HighShelf);
    if (n == 3) {
      const double x0 = 2.3010299956639813;
      const double xs[3] = {x0, x0 * 0.5 + 2, 4.0};
      const double ys[3] = {-3, 3, -3};
      const int types[3] = {lowShelf, 0, highShelf};
      for (int j = 0; j < 3; ++j) {
        BandPoint& band = *points[j];
        band.x = xs[j];
        band.y = ys[j];
        band.qRatio = 0.9;
        band.type = types[j];
        band.enabled = false;
      }
      return;
    }
    for (int j = 0; j < n; ++j) {
      BandPoint& band = *points[j];
      band.qRatio = kDefaultQRatio;
      band.type = 0;
      band.order = BandPoint::kDefaultOrder;
      band.ClearHarmonics();
      band.left = true;
      band.right = true;
      band.mute = false;
      band.enabled = j == n / 2;
      band.y = 0;
      band.x = (j + 1) * (MAXEQFREQUENCYLOG - MINEQFREQUENCYLOG) / (n + 1) + MINEQFREQUENCYLOG;
      if constexpr (kDynamic) band.dynamics.Clear(kDefaultQRatio);
    }
    if (n > 0) {
      points[0]->type = lowShelf;
      points[n - 1]->type = highShelf;
    }
  }

  // The type index of a pass's type parameter, within the twelve types.
  static int TypeIndex(MParameterEnumBaseT<MValueStaticStringList>* type) {
    if (!type) return 0;
    const int index = type->m_Value.m_Storage.GetRaw();
    return std::clamp(index, 0, 11);
  }

  // Builds a pass cascade of type index 1 (one first-order section) or 2 to 11 (the
  // Butterworth row of index - 2); returns the number of sections (0 for "Off").
  int BuildPass(MFilter* cascade, int type, double frequency, MFilterType::Enum firstOrder,
                MFilterType::Enum secondOrder) {
    if (type <= 0) return 0;
    if (type == 1) {
      cascade[0].Initialize(firstOrder, 0, frequency, sampleRate, 0.7071067811865476);
      return 1;
    }
    const MHigherOrderFilterDefinition& row = MHigherOrderFilterDefinitions[type - 2];
    for (int i = 0; i < row.count; ++i) cascade[i].Initialize(secondOrder, 0, frequency, sampleRate, row.q[i]);
    return row.count;
  }

  // The type of a stored pass type name, -1 when it names none.
  template <class Frequency, class Slope>
  static void SetUpPass(MPlugin* plugin, Frequency& frequency, Slope& slope, bool high, const MStringT<60>& suffix) {
    const double off = high ? MValueFrequencyLog::kLog20 : MValueFrequencyLog::kLog20000;
    frequency.m_Value.m_Minimum = MValueFrequencyLog::kLog20;
    frequency.m_Value.m_Maximum = MValueFrequencyLog::kLog20000;
    frequency.m_Value.m_Step = 0.00075;
    frequency.m_Value.m_MaximumStep = 0.0075;
    frequency.m_Value.m_Default = off;
    frequency.m_Value.m_Storage.Set(off);
    if (!high) frequency.m_Value.m_Origin = 1;
    MStringT<60> id(high ? "High-pass" : "Low-pass");
    id << suffix;
    frequency.SetD(plugin, high ? "High-pass" : "Low-pass", MStringT<4>(id),
                   high ? "<name>High-pass</name> controls the high-pass filter frequency. Specify 20Hz to disable it."
                        : "<name>Low-pass</name> controls the low-pass filter frequency. Specify 20kHz to disable it.");
    frequency.SetGuiFlag(1, true);
    frequency.SetFlag(MParameter::kModuleFlag80, false);
    frequency.SetFlag(MParameter::kAutomationEvent, true);
    frequency.SetFlag(MParameter::kAnyChangeNotification, false);

    MStringT<60> slopeId(high ? "HPType" : "LPType");
    slopeId << suffix;
    slope.SetE(plugin, high ? "High-pass type" : "Low-pass type", MStringT<4>(slopeId),
               high ? "<name>High-pass type</name> controls the slope of the high-pass filter."
                    : "<name>Low-pass type</name> controls the slope of the low-pass filter.",
               2);
    slope.SetGuiFlag(1, true);
    slope.SetFlag(MParameter::kModuleFlag80, false);
    slope.SetFlag(MParameter::kAnyChangeNotification, false);
    slope.SetFlag(MParameter::kStored, false);
    slope.m_RegistrationNumber = 140200;
  }

  void ActivatePass(MPlugin* plugin, const MStringT<60>& suffix, bool high) {
    if (high) {
      auto* frequency =
          new MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueMinOffT<MValueFrequencyLog>, double> >();
      auto* slope = new MParameterEnumT<MKeywords::MHighPassType>(12);
      highPassLine.m_Value = nullptr;
      delete highPassFrequency;
      delete highPassType;
      highPassFrequency = frequency;
      highPassType = slope;
      SetUpPass(plugin, *frequency, *slope, true, suffix);
      frequency->m_OnProcessing.Add(this, &MEqualizerBase::OnSetChanged);
      slope->m_OnProcessing.Add(this, &MEqualizerBase::OnSetChanged);
      BindPassLine(highPassLine, frequency->m_Value, "HP", 1);
      highPassLine.m_OnChange.Add(this, &MEqualizerBase::OnHPChange);
    } else {
      auto* frequency =
          new MParameterFrequency_GetSetLogT<MParameterDoubleT<MValueMaxOffT<MValueFrequencyLog>, double> >();
      auto* slope = new MParameterEnumT<MKeywords::MLowPassType>(12);
      lowPassLine.m_Value = nullptr;
      delete lowPassFrequency;
      delete lowPassType;
      lowPassFrequency = frequency;
      lowPassType = slope;
      SetUpPass(plugin, *frequency, *slope, false, suffix);
      frequency->m_OnProcessing.Add(this, &MEqualizerBase::OnSetChanged);
      slope->m_OnProcessing.Add(this, &MEqualizerBase::OnSetChanged);
      BindPassLine(lowPassLine, frequency->m_Value, "LP", -1);
      lowPassLine.m_OnChange.Add(this, &MEqualizerBase::OnLPChange);
    }
  }
  // The pass's line shows value: a bold dark red line labelled at its top end on the given
  // side, painted over the curves. The handler of the parameter it showed before goes, so
  // that a drag reaches the new parameter once.
  void BindPassLine(MLineGraphVerticalLogFrequency& line, MValueDouble& value, const char* label, int side) {
    line.m_OnChange.Delete(this);
    line.m_Value = &value;
    line.m_Name = MStringT<60>(label);
    line.m_LabelSide = static_cast<int8_t>(side);
    line.m_LabelPosition = 0.0;
    line.m_Color = MColor(128, 0, 0, 255);
    line.m_Bold = true;
    line.m_Flags |= MGraph::kOnTop;
  }

  static int ResolvePassType(bool highPass, const MStringT<60>& text) {
    static MKeywordResolver<12, 2, int> highPassTypes(MKeywords::MHighPassType::Names);
    static MKeywordResolver<12, 2, int> lowPassTypes(MKeywords::MLowPassType::Names);
    return highPass ? highPassTypes.Get(text) : lowPassTypes.Get(text);
  }

  void StorePass(MXmlStore& store, MLineGraphVerticalLogFrequency& line, MParameterEnumBaseT<MValueStaticStringList>* type,
                 const char* frequencyKey, const char* typeKey, double frequencyDefault,
                 const char* const (&names)[12]) {
    if (!line.m_Value) return;
    double frequency = line.m_Value->GetValue();
    MEqualizerStoreKeys::StoreDouble(store, frequencyKey, frequency, frequencyDefault);
    if (!store.IsSaving()) {
      line.m_Value->SetValue(frequency);
      line.m_Value->EnsureRange();
    }
    if (!type) return;
    if (store.IsSaving()) {
      store.m_Item->SetAttribute(MStringAndHashT<24>(MStringT<60>(typeKey)), MVariant(MKeywordText(names, TypeIndex(type))));
      return;
    }
    const MVariant* text = MEqualizerStoreKeys::FindValue(store, typeKey);
    if (!text) return;
    const int index = ResolvePassType(&names[0] == &MKeywords::MHighPassType::Names[0], text->GetString());
    type->m_Value.m_Storage.Set(index < 0 ? 2 : index);
    type->m_Value.EnsureRange();
  }
};
