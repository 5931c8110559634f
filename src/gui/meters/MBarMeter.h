#pragma once
// MBarMeter: a passive bar display. A horizontal or vertical bar over minimum .. maximum,
// painted solid or as a row of segments ("lines"), onto which range painters draw coloured
// stretches between two values, switching colour at one or two thresholds. It has no value
// and no timer of its own: the owner keeps the ranges, changes their values and invalidates
// the bar meter. An optional text button sits beside (right) or below the bar.
//
// Painting snapshots every enabled range first (PreparePaint) and then paints them in list
// order, so all ranges paint values taken at the same moment.
//
// Threads: [main-thread]. Range values may be bound to numbers another thread writes; they
// are read as relaxed atomics when painting starts.
#include <cstdint>

#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"
#include "gui/core/MControl.h"
#include "kernel/MList.h"
#include "params/MTypeStorage.h"

class MButton;
class MDrawer;

class MBarMeter : public MControl {
 public:
  // A painter of one stretch of the bar. Its two values are its own numbers or numbers of
  // the owner it is bound to (the sources); painting works on the snapshot.
  class RangeBase {
   public:
    RangeBase() = default;
    virtual ~RangeBase() = default;
    // [main-thread] Paints the snapshot into meter.
    virtual void PaintMeter(MBarMeter& meter, MDrawer& drawer) = 0;
    // Copies the two sources' current values into m_From and m_To.
    virtual void PreparePaint() {
      m_From = m_FromSource.Get();
      m_To = m_ToSource.Get();
    }
    // Write a value into its source only when it differs from the stored one.
    void SetFrom(double value) {
      if (m_FromSource.Get() != value) m_FromSource.Set(value);
    }
    void SetTo(double value) {
      if (m_ToSource.Get() != value) m_ToSource.Set(value);
    }

    bool m_Enabled = true;  // a disabled range is neither prepared nor painted
    double m_From = 0;
    double m_To = 0;
    MTypeStorage<double, double> m_FromSource{0.0};
    MTypeStorage<double, double> m_ToSource{0.0};

   protected:
    // The colour a band paints in: id "shape" is the style's bar meter colour, any other
    // id the drawer's standard colour; a modifier with alpha 0 leaves it, otherwise its red,
    // green and blue replace the colour's and its alpha scales the colour's alpha.
    static MColor BandColor(MBarMeter& meter, MDrawer& drawer, MStdColor::Enum id, MColor modifier);
  };

  // from .. min(threshold, to) in colour 1, the rest above the threshold in colour 2.
  class Range2Colors : public RangeBase {
   public:
    void PaintMeter(MBarMeter& meter, MDrawer& drawer) override;

    MStdColor::Enum m_Color1 = MStdColor::Shape;
    MStdColor::Enum m_Color2 = MStdColor::Red;
    MColor m_Modifier1{255, 255, 255, 0};  // alpha 0: no modification
    MColor m_Modifier2{255, 255, 255, 0};
    double m_Threshold = 0.5;
  };

  // Three bands split at threshold 1 and threshold 2.
  class Range3Colors : public RangeBase {
   public:
    void PaintMeter(MBarMeter& meter, MDrawer& drawer) override;

    MStdColor::Enum m_Color1 = MStdColor::Shape;
    MStdColor::Enum m_Color2 = MStdColor::Shape;
    MStdColor::Enum m_Color3 = MStdColor::Red;
    MColor m_Modifier1{255, 255, 255, 0};
    MColor m_Modifier2{255, 255, 255, 0};
    MColor m_Modifier3{255, 255, 255, 0};
    double m_Threshold1 = 1.0 / 3.0;
    double m_Threshold2 = 2.0 / 3.0;
  };

  // [main-thread] A bar meter below parent ("nobackground", no tab stop). With withText a
  // text button "text" showing " " in font, without background and with layout ratios 0:
  // at the right with the minimal client width textWidth (textAtRight), else below with
  // the minimal client height textHeight. Its clicks fire m_OnClick.
  MBarMeter(MControl& parent, const MStringT<60>& id, char withText = 0, char textAtRight = 0,
            MStdFont::Enum font = MStdFont::Normal, int textWidth = 0, int textHeight = 0);
  ~MBarMeter() override = default;

  void GetMinimalClientAreaSize(int& width, int& height) override { width = height = 10; }
  // Resizable in both directions.
  int DetectResizability() override { return 3; }
  // The background over the whole bar, then the enabled ranges (see the header comment).
  void Paint(MDrawer& drawer) override;

  // [main-thread] Paints from .. to of the bar in colour, whose alpha is adjusted in place by
  // the style's "BarMeterAlpha" (or, for solid bars, to about 78 %). Nothing is painted for
  // a reversed stretch (to below from by more than 1e-6), a stretch outside the bar, a bar
  // whose range is (nearly) empty, a stretch whose ends are not finite numbers, or one
  // longer than 9999 pixels.
  void PaintLines(MDrawer& drawer, double from, double to, MColor& colour);
  // Whether the bar runs horizontally: orientation 1, or 0 with a client area wider than
  // tall.
  bool IsHorizontal() const;
  // The segment pitch in pixels: 1 for a solid bar; at most 9999.
  int GetLinePitch(MDrawer& drawer) const;
  // The shaded partner of a segment colour: the largest component m moves to
  // min(m, 223) + 32 when below 128, else to max(m, 32) - 32, the others in proportion;
  // alpha kept.
  static MColor GetCompanionColor(MColor colour);

  MButton* GetTextButton() const { return m_TextButton; }

  // The painters, in painting order; borrowed: the owner keeps them alive.
  MPointerList<RangeBase> m_Ranges;
  // Fired (sender: the text button) when the text button is clicked.
  MEvent<MOnNotifyParams> m_OnClick;
  double m_Minimum = 0.0;
  double m_Maximum = 1.0;
  // Segment pitch in standard units; 0 or less takes the style's "BarMeterLineSize".
  int32_t m_LineSize = 0;
  // 0 automatic, 1 horizontal, any other value vertical.
  int32_t m_Orientation = 0;

 private:
  void OnTextClick(MOnClickParams& params);

  MButton* m_TextButton = nullptr;  // owned by the control tree; null without text
};
