#pragma once
// Bar graphs: one bar per value of an outside array, drawn and edited in a graph editor.
//   MBarGraphArrayWithCountBase<T>   the values (an array of T) and the number of bars (an
//                                    outside int read at every use), both borrowed
//   MBarGraphHarmonicsBaseT<Base>    bars that stand for harmonics: bar i is harmonic i + 1;
//                                    the octaves (harmonics 1, 2, 4, 8, ...) are shaded and
//                                    labelled "Fundamental", "+1 oct", "+2 oct", ...
//   MBarGraph<Base>                  painting and editing over such a base; Base names the
//                                    shaded columns (IsOctave) and their labels (GetBarLabel)
//
// Editing: the left button paints the bars the pointer passes over to its height (snapped
// to m_StepCount values when that is 2 or more); with Command the bar first touched is
// adjusted finely, by 0.001 of the range per pixel up, and the pointer is held in place. A
// right click resets the bar or offers the default menu, as the right-click default rule of
// the value controls says. Every change fires m_OnBarChange at once with the bar index.
//
// Pointer state is kept per input contact (16 of them, 0 the mouse); events of another
// contact number are not handled.
//
// Threads: [main-thread], as MGraph; the arrays belong to the caller, which changes them on
// the same thread.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "editors/MGraphWithRanges.h"
#include "graphics/MAlphaMask.h"
#include "kernel/MEvent.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

template <class T>
class MBarGraphArrayWithCountBase : public MGraphWithRangesBase {
 public:
  // The number of bars: the count, at most m_Capacity; 0 without a count or values.
  int GetBarCount() const { return m_Count && m_Values ? std::min(*m_Count, m_Capacity) : 0; }
  double GetBarValue(int bar) const { return static_cast<double>(m_Values[bar]); }
  void SetBarValue(int bar, double value) { m_Values[bar] = static_cast<T>(value); }

  T* m_Values = nullptr;       // borrowed: one value per bar
  int32_t* m_Count = nullptr;  // borrowed: the number of bars
  // The values the array holds: a count beyond it (a loaded or bound count) shows no
  // further bars, so nothing reads past the array.
  int32_t m_Capacity = INT32_MAX;
};

template <class Base>
class MBarGraphHarmonicsBaseT : public Base {
 public:
  // Harmonic bar + 1 is a power of two.
  static bool IsOctave(int bar) {
    const unsigned harmonic = static_cast<unsigned>(bar) + 1;
    return bar >= 0 && (harmonic & (harmonic - 1)) == 0;
  }
  // "Fundamental" for bar 0, "+k oct" for harmonic 2^k, empty for the others.
  static MStringT<60> GetBarLabel(int bar);
};

template <class Base>
class MBarGraph : public MGraphWithRanges<Base> {
 public:
  // A label rendered as a vertical coverage mask, with the text it shows.
  class AlphaMask : public MAlphaMask {
   public:
    MStringT<60> m_Text;
  };
  struct PointerState {
    bool m_Left = false;
    bool m_Right = false;
    int32_t m_LockedBar = -1;
  };
  static constexpr int kPointers = 16;
  enum Options : uint8_t {
    kVertical = 0x01,    // bar index along x, value along y
    kPlainColor = 0x02,  // bars in the bar colour, without the per-bar shading
  };

  // [main-thread] Sets values[bar] to the default value, fires m_OnBarChange with bar and
  // repaints the editor. A bar outside the count is ignored.
  void Default(MGraphEditor& editor, int bar);
  // [main-thread] Octave columns, bars and labels inside the editor's field; nothing
  // without bars or when a bar would be narrower than one pixel.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;
  // [main-thread] Presses, moves and releases of the left and right button (header
  // comment); a lost focus clears every pointer state. Non-zero when handled; nothing is
  // handled without bars or for a contact outside 0 .. 15.
  int Event(MGraphEditor& editor, const MSystemEventParams& params) override;
  // "arrow" while the mouse holds no button, "pen" while it does, "hollow" when the window
  // system reports Command as well.
  int GetCursor(MGraphEditor& editor, MVector2DT<int> position, MCursor** cursor) override;

  // Value range, the default (also where bars start) and the snapping grid.
  double m_Minimum = 0.0;
  double m_Maximum = 1.0;
  double m_DefaultValue = 0.0;
  int32_t m_StepCount = 1;
  MStdColor::Enum m_BarColor = MStdColor::Shape;
  MStdColor::Enum m_AccentColor = MStdColor::Blue;
  uint8_t m_BarAlpha = 220;
  // Rendered labels by bar index (owned).
  std::unordered_map<int, std::unique_ptr<AlphaMask>> m_LabelMasks;
  PointerState m_Pointers[kPointers];
  MVector2DT<int> m_LastPoint;
  MEvent<MOnItemParams<int>> m_OnBarChange;
  uint8_t m_Options = kVertical | kPlainColor;

 private:
  // The geometry of one paint or event, from the editor's field and zoom.
  struct Geometry {
    int left, top, right, bottom;  // the field's inclusive pixels
    double zoomX0, zoomY0;
    double pixelsX, pixelsY;  // pixels per whole axis
    double barWidth;
    int BarLeft(int bar) const;
    int BarRight(int bar) const;
  };
  Geometry GetGeometry(MGraphEditor& editor, int count) const;
  int ValueToY(const Geometry& g, double value) const;
  void SetValue(MGraphEditor& editor, int bar, double value);
  double Clamp(double value) const;
  // Handles a move with the left button held for contact.
  int LeftMove(MGraphEditor& editor, int contact, MVector2DT<int> point, int bar, bool fine);
  // A right press (or a move with the right button held) on bar.
  void RightClick(MGraphEditor& editor, const MSystemEventParams& params, int bar);
};

// The graph of the oscillator editor's harmonic levels and phases.
using MHarmonicsBarGraph = MBarGraph<MBarGraphHarmonicsBaseT<MBarGraphArrayWithCountBase<float>>>;
extern template class MBarGraph<MBarGraphHarmonicsBaseT<MBarGraphArrayWithCountBase<float>>>;
