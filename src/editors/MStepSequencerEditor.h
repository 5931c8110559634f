#pragma once
// MStepSequencerEditor: the window that edits a step sequence: a row of 2 .. 32 values in
// -1 .. 1, owned by the caller, drawn and edited in a step graph (editors/
// MStepSequencerGraph.h), optionally the step sequencer of an oscillator, whose step
// shapes the window then edits too.
//
// The window: the graph editor "graph" as its client; below it the knob "Count" (number of
// steps) and, with an oscillator, the knob "Quantization" (the value grid, 1 = "Off") and
// the buttons "RandomValues" and "RandomShapes"; with an oscillator also the panel "Types"
// of the 37 step-shape buttons on the left and the caption button "StepBaseLowest"
// ("Base on 0%"); "Ok" and "Cancel"; the preset caption buttons (presets "MStepSequence").
// Every edit goes into the caller's data at once; Cancel puts back the count, the values
// and the shapes the window found when it opened (not the quantisation or the base).
//
// MOscillatorStepSequencerEditor is the window the oscillator editor opens over its
// generator's step sequencer.
//
// Presets hold "Count", "Quantization" (only when not "Off"), "Item0" .. "Item31" and, with
// an oscillator, "Types<i>" for every used step whose shape is not 0. Loading limits the
// count to 2 .. 32 and the quantisation to 1 .. 100 (a pasted preset may carry anything,
// and the Y axis gets one label per level), and reads a shape outside 0 .. 36 as 0.
//
// Threads: [main-thread].
#include <memory>

#include "editors/MAxisRenderer.h"
#include "editors/MStepSequencerGraph.h"
#include "editors/MValueIntWithSpecialValue0.h"
#include "graphics/MBitmap.h"
#include "gui/core/MControl.h"
#include "params/MValue.h"
#include "presets/MPresetManager.h"

class MButton;
class MCaptionButton;
class MGraphEditor;
class MKnob;
class MOscillator;
class MOscillatorEditor;

class MStepSequencerEditor : public MWindow {
 public:
  static constexpr int kShapeCount = 37;
  static constexpr int kIconSize = 32;  // pixels of a step-shape icon
  static constexpr int kMostQuantization = 100;

  // [main-thread] The window name over parent titled caption, editing count (held within
  // 2 .. 32 at once) and values in place; oscillator and editor may be null. All borrowed:
  // they must outlive the window. The graph shows bars from -1 to 1 growing from 0, side by
  // side at one alpha (220 of the "shape" colour).
  MStepSequencerEditor(MControl& parent, const MStringT<60>& name, const MStringT<60>& caption, int& count,
                       MArray<double, 32, 0>* values, MOscillator* oscillator, MOscillatorEditor* editor);
  ~MStepSequencerEditor() override;
  // [main-thread] The plain window (no oscillator) that builds an envelope from steps: the
  // envelope menu's step-sequencer tool, which this code puts into the menu's slot when it
  // is linked in. Its graph spans minimum .. maximum with bars from defaultValue; the caller
  // runs it modally and owns it.
  static MControl* CreateEnvelopeWindow(MControl& owner, int& count, MArray<double, 32, 0>& values, double minimum,
                                        double maximum, double defaultValue);

  // [main-thread] After a change of the whole sequence: with an oscillator, copies its
  // edited settings into the processing copy, renders it, and raises for every step in use
  // its step-value and then its step-type event; then the window's change notification at
  // once and a repaint of the graph.
  void FullUpdate();
  // [main-thread] X labels "1" .. count and an empty one at the end; Y labels "0" .. q-1 for
  // a quantisation q above 1, else percents of the value range, -100 .. 100 for -1 .. 1
  // (from 0 with an oscillator based on its lowest level); the graph snaps to the
  // quantisation.
  void ActualiseAxisRenderer();

  // Presets: the base's naming first (false when refused), then the table of the header.
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override;
  // Reads the table (a sub-item "Item<i>" with "value" takes the attribute's place; one
  // without it throws MException), then the full refresh and the axes. True.
  bool LoadPreset(MXmlItem& item, MControl* control) override;

  // Handlers.
  // A bar edited in the graph: the oscillator's step-value event (the step's index), then
  // the window's change at once.
  void OnGraphItem(MOnItemParams<int>& params);
  void OnStepBaseLowest(MOnItemParams<MCaptionButton*>& params);
  void OnTypeClick(MOnClickParams& params);
  void OnCountChange(MOnNotifyParams& params);
  void OnQuantizationChange(MOnNotifyParams& params);
  // Every used step gets one draw of the global generator: one of the q levels spread over
  // -1 .. 1, or with "Off" anything in -1 .. 1 (1 excluded); shapes stay.
  void OnRandomValues(MOnClickParams& params);
  // With an oscillator every used step gets the shape (draw mod 37); values stay.
  void OnRandomTypes(MOnClickParams& params);
  void OnCancel(MOnClickParams& params);

  // The quantisation in effect: the oscillator's or the window's own, below 1 read as 1.
  int GetQuantization() const;
  // Draws shape's icon (kIconSize square) into bitmap in colour; see the .cpp.
  static void DrawShapeIcon(MBitmap& bitmap, int shape, MColor colour);
  // A colour that stands out on colour: dark ones brightened to a full channel, bright ones
  // black, black white; alpha kept.
  static MColor ContrastColor(MColor colour);

  int* m_Count;                            // borrowed
  MArray<double, 32, 0>* m_Values;         // borrowed
  MOscillator* m_Oscillator;               // borrowed; may be null
  MOscillatorEditor* m_OscillatorEditor;   // borrowed; may be null
  MGraphEditor* m_GraphEditor = nullptr;   // owned by the control tree
  MStepSequencerGraph m_Graph;
  MPresetManager m_PresetManager;
  MKnob* m_CountKnob = nullptr;         // owned by the control tree
  MKnob* m_QuantizationKnob = nullptr;  // owned by the control tree; null without oscillator
  MValueNumber<int, int, 1, 0> m_CountValue;
  MAxisRendererIntegersLastOneEmpty m_RendererX;
  MAxisRendererPercents m_RendererY;
  MAxisRendererList m_RendererList;
  std::unique_ptr<MBitmap> m_Icons[kShapeCount];
  int m_OwnQuantization = 1;  // the quantisation without an oscillator
  std::unique_ptr<MValueIntWithSpecialValue0> m_QuantizationValue;
  // What Cancel puts back.
  int m_BackupCount = 0;
  MArray<double, 32, 0> m_BackupValues{};
  MArray<int32_t, 32> m_BackupTypes{};
};

class MOscillatorStepSequencerEditor : public MStepSequencerEditor {
 public:
  // [main-thread] "SignalGenerator_StepSequencer" over the generator of editor (both
  // borrowed; they must outlive the window).
  explicit MOscillatorStepSequencerEditor(MOscillatorEditor& editor);
};
