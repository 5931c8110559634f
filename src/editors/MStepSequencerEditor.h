#pragma once
// MStepSequencerEditor: the window that edits a step sequence: a row of 2 .. 32 values in
// -1 .. 1, owned by the caller, drawn and edited in a step graph (editors/
// MStepSequencerGraph.h), optionally the step sequencer of an oscillator, whose step
// shapes the graph then edits too.
//
// This is the window's core: the graph editor with its step graph over the caller's count
// and values, and the full refresh after the whole sequence changed (FullUpdate).
//
// Threads: [main-thread].
#include "editors/MStepSequencerGraph.h"
#include "gui/MControl.h"

class MGraphEditor;
class MOscillator;
class MOscillatorEditor;

class MStepSequencerEditor : public MWindow {
 public:
  // [main-thread] The window name over parent titled caption, editing count (held within
  // 2 .. 32 at once) and values in place; oscillator and editor may be null. All borrowed:
  // they must outlive the window. The graph shows bars from -1 to 1 growing from 0, side by
  // side at one alpha (220 of the "shape" colour).
  MStepSequencerEditor(MControl& parent, const MStringT<60>& name, const MStringT<60>& caption, int& count,
                       MArray<double, 32, 0>* values, MOscillator* oscillator, MOscillatorEditor* editor);
  ~MStepSequencerEditor() override;

  // [main-thread] After a change of the whole sequence: with an oscillator, copies its
  // edited settings into the processing copy, renders it, and raises for every step in use
  // its step-value and then its step-type event; then the window's change notification at
  // once and a repaint of the graph.
  void FullUpdate();

  int* m_Count;                            // borrowed
  MArray<double, 32, 0>* m_Values;         // borrowed
  MOscillator* m_Oscillator;               // borrowed; may be null
  MOscillatorEditor* m_OscillatorEditor;   // borrowed; may be null
  MGraphEditor* m_GraphEditor = nullptr;   // owned by the control tree
  MStepSequencerGraph m_Graph;
};
