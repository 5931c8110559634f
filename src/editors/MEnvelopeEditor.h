#pragma once
// The envelope editors: the embeddable control and the window.
//
// MEnvelopeEditorControl: a control that edits one envelope in place in its graph editor
// "EnvelopeEditorGraph", with percent labels on both axes and the envelope preset caption
// button. Every announced edit of the envelope is fired again as the control's change.
// Built without an envelope it shows an empty one of its own and stays disabled.
// MEnvelopeEditorControlEnabled is the form GUI definitions create: usable at once, on its
// own envelope, starting from a line rising from 0 to 1.
//
// MEnvelopeEditor: a window in which the user edits one envelope in a graph editor, with Ok
// and Cancel. The edits go straight into the envelope (its listeners follow them); Cancel
// puts back the copy taken when the window was built, presets loaded in the window
// included. Its presets are single envelopes ("menvelope" unless a subclass names its own
// database).
//
// MOscillatorEnvelopeEditor is the window for a shape generator's custom shape: its own
// name, caption, help and preset database, and for a low-frequency generator an X axis in
// beats of one bar.
//
// Threads: [main-thread] throughout; the envelope is changed under its own lock.
#include "dsp/MEnvelope.h"
#include "editors/MAxisRenderer.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MEnvelopePreset.h"
#include "editors/MGraphEditor.h"
#include "editors/MLineGraphIndicator.h"
#include "gui/core/MControl.h"

class MOscillator;

class MEnvelopeEditorControl : public MControl {
 public:
  // [main-thread] A control below parent (control type "display") editing envelope
  // (borrowed; it must outlive the control), or, when envelope is null, an empty envelope
  // of the graph's own with the control disabled. A caption that is not empty becomes the
  // control's. The graph editor "EnvelopeEditorGraph" is the client; with size > 0 its
  // minimal client size is size by size standard pixels, otherwise its own. The axes are
  // labelled in percent of the envelope's ranges every 20 % (0 to 100 without an
  // envelope). The presets button shows the preset name when captionButtonOption > 0.
  MEnvelopeEditorControl(MControl& parent, const MStringT<60>& name, MEnvelope* envelope, const MStringT<60>& caption,
                         int size, int captionButtonOption);
  // Takes the graph and the labels out of the graph editor, which outlives them as a child.
  ~MEnvelopeEditorControl() override;

  // An announced edit of the envelope: the control's change event fires at once.
  void OnEnvelopeChanged(MOnItemParams<int>& params);

  MGraphEditor* GetGraphEditor() const { return m_GraphEditor; }
  MEnvelopeGraph& GetGraph() { return m_Graph; }
  MEnvelopeGraphPresetManager& GetPresetManager() { return m_PresetManager; }
  MAxisRendererPercents& GetRendererX() { return m_RendererX; }
  MAxisRendererPercents& GetRendererY() { return m_RendererY; }

 private:
  // Shows envelope (null: an own empty one) in the graph, with the repaint and change
  // listeners and the control enabled exactly when an envelope was given.
  void BindEnvelope(MEnvelope* envelope);

  MEnvelopeGraph m_Graph;
  MGraphEditor* m_GraphEditor = nullptr;  // owned by the control tree
  MEnvelopeGraphPresetManager m_PresetManager;
  MAxisRendererPercents m_RendererX;
  MAxisRendererPercents m_RendererY;
};

class MEnvelopeEditorControlEnabled : public MEnvelopeEditorControl {
 public:
  // [main-thread] An enabled envelope editor on its own envelope, a line from (MinX, 0) to
  // (MaxX, 1); the caption is captionNumber in decimal (the loader passes 0, so "0" until
  // the definition sets another); size as for MEnvelopeEditorControl; the presets button
  // shows no name.
  MEnvelopeEditorControlEnabled(MControl& parent, const MStringT<60>& name, int captionNumber = 0, int size = 0);
  ~MEnvelopeEditorControlEnabled() override;
};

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
  MEnvelopeGraphPresetManager& GetPresetManager() { return m_PresetManager; }
  MAxisRendererPercents& GetRendererX() { return m_RendererX; }
  // A vertical marker over the envelope's X axis that the window does not show itself; an
  // owner may add it to the graph editor (and take it out again before the window goes).
  MLineGraphIndicatorVertical<1>& GetIndicator() { return m_Indicator; }

 protected:
  // Builds the children (the constructor's second half): the backup, the graph editor, Ok
  // and Cancel, and the preset caption buttons Presets, Previous, Next, Random, Copy and
  // Paste.
  void Init();

  MEnvelope& m_Envelope;  // borrowed
  MEnvelope m_Backup;
  MAxisRendererPercents m_RendererX;
  MAxisRendererPercents m_RendererY;
  MLineGraphIndicatorVertical<1> m_Indicator;
  MEnvelopeGraph m_Graph;
  MGraphEditor* m_GraphEditor = nullptr;  // owned by the control tree
  MEnvelopeGraphPresetManager m_PresetManager;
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
