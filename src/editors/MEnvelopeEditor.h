#pragma once
// MEnvelopeEditor: a window in which the user edits one envelope in a graph editor, with Ok
// and Cancel. The edits go straight into the envelope (its listeners follow them); Cancel
// puts back the copy taken when the window was built. Its presets are single envelopes
// ("menvelope" unless a subclass names its own database).
//
// MOscillatorEnvelopeEditor is the window for a shape generator's custom shape: its own
// name, caption, help and preset database, and for a low-frequency generator an X axis in
// beats of one bar.
//
// Threads: [main-thread] throughout; the envelope is changed under its own lock.
#include "dsp/MEnvelope.h"
#include "editors/MAxisRenderer.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MGraphEditor.h"
#include "gui/MControl.h"
#include "presets/MPresetManager.h"

class MOscillator;

class MEnvelopeEditor : public MWindow {
 public:
  // [main-thread] A window over parent's window titled title, editing envelope (borrowed;
  // it must outlive the window). Axis labels in percent of the envelope's ranges; the graph
  // editor "EnvelopeEditorGraph" (at least 400 x 400) is the client; Ok and Cancel below.
  MEnvelopeEditor(MControl& parent, const MStringT<60>& name, const MStringT<60>& title, MEnvelope& envelope);
  ~MEnvelopeEditor() override;

  // An announced edit of the envelope: the window's change event fires and the graph
  // editor repaints.
  void OnEnvelopeChanged(MOnItemParams<int>& params);
  // Ok keeps the edits (they are in the envelope already).
  void OnOk(MOnClickParams& params);
  // Cancel: under the envelope's lock the envelope becomes the copy taken at construction,
  // repaired and with a new change stamp; then the window's change event fires at once.
  void OnCancel(MOnClickParams& params);

  MGraphEditor* GetGraphEditor() const { return m_GraphEditor; }
  MEnvelopeGraph& GetGraph() { return m_Graph; }
  MPresetManager& GetPresetManager() { return m_PresetManager; }
  MAxisRendererPercents& GetRendererX() { return m_RendererX; }

 protected:
  // Builds the children (the constructor's second half).
  void Init();

  MEnvelope& m_Envelope;  // borrowed
  MEnvelope m_Backup;
  MAxisRendererPercents m_RendererX;
  MAxisRendererPercents m_RendererY;
  MEnvelopeGraph m_Graph;
  MGraphEditor* m_GraphEditor = nullptr;  // owned by the control tree
  MPresetManager m_PresetManager;
};

class MOscillatorEnvelopeEditor : public MEnvelopeEditor {
 public:
  // [main-thread] The editor "SignalGenerator_EnvelopeEditor" over the generator's custom
  // shape (the generator is borrowed and must outlive the window).
  MOscillatorEnvelopeEditor(MControl& parent, MOscillator& oscillator);
  ~MOscillatorEnvelopeEditor() override;

  MOscillator& GetOscillator() const { return *m_Oscillator; }
  MAxisRendererMusical& GetMusicalRenderer() { return *m_Musical; }

 private:
  MOscillator* m_Oscillator;       // borrowed
  MAxisRendererMusical* m_Musical;  // owned
};
