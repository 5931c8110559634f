#pragma once
// The step-sequencer graph: a row of up to 32 step values between a minimum and a maximum,
// drawn as bars and edited with the mouse, in a graph editor.
//   MStepSequencerGraphBase           the data side: the values, the count, the oscillator
//                                     whose step shapes are edited, the selected shape
//   MBarGraph<MStepSequencerGraphBase> the bars: mouse editing and painting
//   MStepSequencerGraph               with an oscillator, paints its rendered step curve
//
// Editing: a press or drag sets the bar under the pointer to the value under it (snapped to
// `steps` levels when there are more than one). With the Command key the drag is the fine
// adjustment: the bar hit first stays locked, each pixel along the value axis moves it by
// 1/1000 of the range and the mouse pointer is held in place. The right button resets a
// bar or opens the small "Default value" / "Help" menu, as MWindows::RightClickDefault
// decides for every value control. Every changed bar raises m_OnItem with its index.
//
// Events come per contact (0 the mouse, touches 1 .. 15); events of another contact
// number are not consumed. The values and the count are borrowed from the owner, who
// keeps the count within 0 .. 32; values are written rounded to single precision.
//
// Threads: [main-thread], as MGraph; the oscillator is rendered under its own lock.
#include <cstdint>

#include "editors/MBarGraph.h"
#include "editors/MGraphWithRanges.h"
#include "graphics/MDrawer.h"
#include "kernel/MArray.h"
#include "kernel/MEvent.h"

class MOscillator;
class MOscillatorEditor;

class MStepSequencerGraphBase : public MGraphWithRanges<MGraphWithRangesBase> {
 public:
  static constexpr int kMaxSteps = 32;

  // Sets step index to value rounded to single precision; first, with an oscillator and a
  // selected shape (m_CurrentType >= 0), gives the step that shape and raises the
  // oscillator's step-type event with the index. An index outside 0 .. 31 is ignored.
  // Raises no item event of the graph.
  void SetItem(int index, double value);
  // The steps in use: the owner's count within 0 .. 32 (0 without one).
  int GetCount() const;

  MArray<double, kMaxSteps, 0>* m_Values = nullptr;  // borrowed
  int* m_Count = nullptr;                             // borrowed
  MOscillator* m_Oscillator = nullptr;                // borrowed; null: plain values
  MOscillatorEditor* m_OscillatorEditor = nullptr;    // borrowed; may be null
  int m_CurrentType = -1;                             // the shape the shape buttons chose; -1 none
};

// The step graph's bars: a specialisation of the bar-graph template of editors/MBarGraph.h
// with editing and painting of its own, so that code using both kinds of bars compiles.
template <>
class MBarGraph<MStepSequencerGraphBase> : public MStepSequencerGraphBase {
 public:
  using Base = MStepSequencerGraphBase;
  static constexpr int kPointers = 16;
  enum BarFlags : uint8_t {
    kBarsAlongX = 0x01,    // bars side by side along x, values along y; else stacked from the top
    kUniformAlpha = 0x02,  // every bar at the bar alpha; else every second bar lighter
  };
  // The menu entries of the right click.
  enum MenuResult : int { kMenuDefault = 1, kMenuHelp = 2 };

  // One contact's buttons and the bar its fine adjustment holds.
  struct PointerState {
    uint8_t m_Left = 0;
    uint8_t m_Right = 0;
    int32_t m_LockedBar = -1;
  };

  // [main-thread] Presses, drags, releases and the loss of focus (header comment); non-zero
  // when consumed. Nothing is consumed while the count is below 1.
  int Event(MGraphEditor& editor, const MSystemEventParams& params) override;
  // While the mouse holds a button on the graph: "hollow" with Command, "pen" without; else
  // "arrow".
  int GetCursor(MGraphEditor& editor, MVector2DT<int> position, MCursor** cursor) override;
  // [main-thread] Sets step index to the default value, raises the item event and repaints.
  void Default(MGraphEditor& editor, int index);
  // [main-thread] The bars in the style colour m_BarColor, growing from the default value's
  // level; nothing when a bar's slot would be narrower than a pixel.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;

  // The bar under a pixel position (control coordinates); -1 past the last one.
  int HitBar(MVector2DT<int> position) const;
  // The value under a pixel position, within the range and snapped to the steps.
  double AbsoluteValue(MVector2DT<int> position) const;

  double m_Minimum = 0;
  double m_Maximum = 1;
  double m_DefaultValue = 0;
  int m_Steps = 0;  // above 1: the values snap to that many levels
  int m_BarColor = 1;
  uint8_t m_BarAlpha = 255;
  PointerState m_Pointers[kPointers];
  MVector2DT<int> m_SavedPosition;  // pixels, where the fine adjustment holds the pointer
  MEvent<MOnItemParams<int>> m_OnItem;
  uint8_t m_BarFlags = kBarsAlongX | kUniformAlpha;

 private:
  // The bar changed by the graph: stored, announced, repainted.
  void Change(MGraphEditor& editor, int index, double value);
  int PointerMove(MGraphEditor& editor, PointerState& state, int contact, MVector2DT<int> position, uint8_t keys);
  int RightButton(MGraphEditor& editor, MVector2DT<int> position, uint8_t keys);

 protected:
  // The pixel extent of the graph's whole unit range along x and y under the zoom.
  void UnitPixels(double& left, double& right, double& top, double& bottom) const;
};

class MStepSequencerGraph : public MBarGraph<MStepSequencerGraphBase> {
 public:
  static constexpr int kRenderSize = 8192;

  // [main-thread] Without an oscillator the bars; with one its rendered step curve over the
  // graph, the area down to the zero line filled at a lighter alpha.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;

  float m_Rendered[kRenderSize] = {};
  MDrawer::FloatPolygon m_Curve;
};
