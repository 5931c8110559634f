#pragma once
// MFunctionGraphT<Base>: a graph that draws a function of x as a curve or as bars, over a
// graph base Base (an MGraph). The fields are the look its owner sets: line and fill
// opacity, line width, baseline, bars and the rainbow colouring. Painting is the base's;
// a base that supplies display values specialises Paint (the spectrum analyser's graphs,
// dsp/MSpectralAnalyzerGraphs.h).
//
// Threads: [main-thread], as MGraph.
#include <cstdint>

class MDrawer;
class MGraphEditor;

template <class Base>
class MFunctionGraphT : public Base {
 public:
  enum PaintFlags : uint8_t {
    kIntervalGraph = 0x1,  // fills between two curves instead of down to the baseline
    kAdjustColor = 0x2,    // passes the colour through the drawer's AdjustColor
  };

  float m_LineOpacity = 1;    // 0: no line
  int32_t m_LineWidth = 1;    // pixels
  float m_FillOpacity = 1;    // 0: no fill under the curve
  uint8_t m_PaintFlags = 0;
  double m_Baseline = 0;      // the value the fill and the bars start from
  int32_t m_BarCount = 0;     // 0: a curve
  char m_RainbowOn = 0;       // colours along the axis instead of one colour
  float m_RainbowOpacity = 1;

  // [main-thread] The base's painting unless specialised. A base nested in a template,
  // which cannot be named in a specialisation, draws the curve itself through
  // PaintFunctionGraph(graph, editor, drawer) with this graph's look.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override {
    if constexpr (requires(Base& base) { base.PaintFunctionGraph(*this, editor, drawer); })
      Base::PaintFunctionGraph(*this, editor, drawer);
    else
      Base::Paint(editor, drawer);
  }
};
