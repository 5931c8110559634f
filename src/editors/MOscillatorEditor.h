#pragma once
// MOscillatorEditor: the control that edits one shape generator (MOscillator). Two modes
// follow the generator's Mode:
//   normal     the shape knob with four quick-shape buttons, the custom-shape and
//              step-sequencer blends with their "Edit" buttons, the smoothing knob, the
//              "Advanced" button and a live preview (MOscillatorViewer) whose right click
//              opens the menu of the 16 basic shapes
//   harmonics  the harmonics count, the generator buttons and two bar graphs, the levels
//              and the phases of the harmonics, labelled with the harmonic numbers
// The mode buttons on the left switch between them; "ConvertToHarmonics" analyses the
// current shape into harmonics. The generator's presets come as caption buttons.
//
// The editor builds its own generator and owns it; its controls are built once by the
// constructor (CreateGeneratorEditor) and afterwards only shown, hidden, enabled and
// switched. Edits reach the generator in one of two ways: a generator with a parameter
// extension that is assignable is asked to render once per pass of the global event queue
// (however many edits asked), any other renders at once.
//
// Windows opened from the editor: the custom shape editor (made anew at each opening and
// deleted at each closing from its button) and the advanced, step sequencer and harmonic
// generator windows, which CreateWindow makes; the editor owns every window it made.
//
// Threads: [main-thread] throughout; the generator guards its tables itself.
#include <cstdint>
#include <memory>

#include "editors/MAxisRenderer.h"
#include "editors/MBarGraph.h"
#include "editors/MGraphEditor.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "gui/core/MControl.h"
#include "kernel/MLock.h"
#include "params/MValue.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"

class MButton;
class MDocumentationContext;
class MKnob;
class MMenu;
class MOscillator;
class MOscillatorViewer;
class MValueButton;

class MOscillatorEditor : public MControl {
 public:
  // The windows the editor opens.
  enum WindowKind : int {
    kAdvancedWindow = 0,
    kCustomShapeWindow,
    kStepWindow,
    kHarmonicsGeneratorWindow,
    kWindowCount
  };
  // The harmonics view: the level and phase bar graphs, the graph editors showing them
  // (owned by the control tree) and the harmonic-number labels both editors share.
  struct Harmonics {
    Harmonics();
    ~Harmonics();
    MHarmonicsBarGraph m_Magnitudes;
    MHarmonicsBarGraph m_Phases;
    MGraphEditor* m_MagnitudesEditor = nullptr;
    MGraphEditor* m_PhasesEditor = nullptr;
    MAxisRendererList m_Axis;
    MLock m_AxisLock;  // held while the labels are rebuilt or painted
  };

  // [main-thread] An editor below parent with a new generator of its own (type "display"),
  // its controls built by CreateGeneratorEditor(parent, false).
  MOscillatorEditor(MControl& parent, const MStringT<60>& id);
  // [main-thread] The same over an outside generator (borrowed; it must outlive the
  // editor), for owners that keep theirs, e.g. with a parameter extension.
  MOscillatorEditor(MControl& parent, const MStringT<60>& id, MOscillator& oscillator);
  // Deletes the windows, the menu, the menu pictures, then (with the members) the harmonics
  // view, the values and the generator.
  ~MOscillatorEditor() override;

  // [main-thread] Builds the controls (once; the constructor calls it). With flat the knobs
  // below the shape go straight into the "Trackers" panel, else into an inner panel there.
  void CreateGeneratorEditor(MControl& parent, char flat);

  int DetectResizability() override { return 3; }
  // The mode update, the preset name, the control's initialisation, then Actualise.
  void InitializeControl() override;
  // Repaints, lets the four knobs show the generator's values and runs the mode update.
  void Actualise() override;
  // The help text with the generator's documentation text appended, as "info".
  void GetHelpInfo(MXmlItem& item) override;
  bool HasHelpInfo() const override { return true; }
  // The control's preparation, then the generator at its defaults with 25 % custom and
  // step blends and 50 % smoothing, so that pictures show all three.
  void PrepareGenerateDoc() override;
  // Documents the harmonics panel (after converting the shape), then back to mode 0.
  bool ForwardGenerateDoc(MDocumentationContext& context) override;
  // The control's state; unless the editor is a window without "savesubcontrolstate",
  // the whole generator under "value". True.
  bool SaveState(MXmlItem& item) override;
  // The control's state; under the same condition the generator from "value" (a missing
  // item reads as empty: the generator's defaults), then rendered.
  void LoadState(MXmlItem& item) override;

  // [main-thread] One label per harmonic number 0 .. count at i / count, shared by both
  // graph editors.
  void ActualiseHarmonicsAxisRenderer();
  // [main-thread] Mode buttons, panels and the convert button follow the generator's Mode.
  void UpdateMode();

  // Event handlers (wiring in the .cpp).
  void OnPresetLoad(MOnNotifyParams& params);
  // The "Presets" and "Randomize" buttons: the generator's preset manager.
  void OnSelectPreset(MOnClickParams& params);
  void OnRandomizePreset(MOnClickParams& params);
  void OnModeChange(MOnNotifyParams& params);
  void OnConvertShapeToHarmonics(MOnClickParams& params);
  void OnMainShapeChange(MOnNotifyParams& params);
  void OnSetShape(MOnClickParams& params);
  void OnEditEnvelope(MOnClickParams& params);
  void OnEditStep(MOnClickParams& params);
  void OnAdvancedSettings(MOnClickParams& params);
  void OnAdvancedShapeChange(MOnNotifyParams& params);
  void OnHarmonicsRandomizer(MOnClickParams& params);
  void OnHarmonicsRandomizerRandom(MOnClickParams& params);
  void OnContextMenu(MOnClickParams& params);
  void OnContextMenuHandler(MOnNotifyParams& params);
  void OnHarmonicsCountChange(MOnNotifyParams& params);
  void OnHarmonicsChange(MOnItemParams<int>& params);
  // Documentation runs: a temporary window of the kind, documented and destroyed.
  void OnEditEnvelopeDocumentation(MOnItemParams<MDocumentationContext*>& params);
  void OnEditStepDocumentation(MOnItemParams<MDocumentationContext*>& params);
  void OnAdvancedSettingsDocumentation(MOnItemParams<MDocumentationContext*>& params);
  void OnHarmonicsRandomizerDocumentation(MOnItemParams<MDocumentationContext*>& params);
  // A curve of the generator changed: as the generator's own update events.
  void OnCurveChange(MOnItemParams<int>& params);

  MOscillator& GetOscillator() const { return *m_Oscillator; }
  MOscillatorViewer* GetViewer() const { return m_Viewer; }
  MMenu* GetShapeMenu() const { return m_ShapeMenu; }
  MControl* GetWindow(WindowKind kind) const { return m_Windows[kind]; }
  Harmonics& GetHarmonics() { return m_Harmonics; }
  MBitmap* GetMenuPicture(int shape) const { return m_MenuPictures[shape].get(); }
  MKnob* GetShapeKnob() const { return m_ShapeKnob; }
  MValueSignalGeneratorShape& GetShapeValue() { return m_ShapeValue; }
  MValueButton* GetHarmonicsCountButton() const { return m_HarmonicsCountButton; }

 protected:
  // [main-thread] A new window of kind over the generator (owned by the caller), or null
  // when the editor has none of that kind: the custom shape editor, the advanced settings,
  // the step sequencer and the harmonics generator here.
  virtual MControl* CreateWindow(WindowKind kind);

 private:
  // The generator renders the edited settings: once per queue pass (deferred) or now.
  void RefreshOscillator(bool deferred);
  bool EditsAreDeferred() const;
  // The menu picture of shape t, drawn on first use and kept.
  MBitmap& GetOrDrawMenuPicture(int shape);
  // Shows the window of kind, hides it, or makes it (toggle windows).
  void ToggleWindow(WindowKind kind);
  // Closes and deletes the window of kind when it is shown; otherwise makes a new one.
  void RecreateWindow(WindowKind kind);
  // A new window of kind (CreateWindow), its changes forwarded to the shape, shown; null
  // when there is none of that kind. A window that cannot be shown is deleted again.
  MControl* MakeWindow(WindowKind kind);
  void DocumentWindow(WindowKind kind, MOnItemParams<MDocumentationContext*>& params);
  // The buttons that edit the presets and randomise them ("Presets", "Randomize").
  void CreatePresetButtons(MControl& panel);
  // The ctrl modifier as the clicking control (or the editor) reports it.
  bool CtrlHeld(const MOnNotifyParams& params);
  // The value settings shared by both constructors.
  void InitializeValues();
  void SetupGraphEditor(MControl& panel, MGraphEditor*& editor, MHarmonicsBarGraph& graph, const char* name,
                        const char* help, const char* axisName, float* values);

  MControl* m_NormalPanel = nullptr;  // the tree owns the controls
  MControl* m_HarmonicsPanel = nullptr;
  MButton* m_NormalButton = nullptr;
  MButton* m_HarmonicsButton = nullptr;
  std::unique_ptr<MBitmap> m_MenuPictures[16];
  MControl* m_ConvertButton = nullptr;
  MOscillatorViewer* m_Viewer = nullptr;
  MAlphaMask m_ShapeIcons[4];  // sine, rectangle, triangle, saw
  MOscillator* m_Oscillator;   // the edited generator
  std::unique_ptr<MOscillator> m_OwnedOscillator;
  MKnob* m_ShapeKnob = nullptr;
  MKnob* m_CustomKnob = nullptr;
  MKnob* m_StepKnob = nullptr;
  MKnob* m_SmoothKnob = nullptr;
  MValueSignalGeneratorShape m_ShapeValue;
  MValuePercents m_CustomValue;
  MValuePercents m_StepValue;
  MValuePercents m_SmoothValue;
  MValueButton* m_HarmonicsCountButton = nullptr;
  Harmonics m_Harmonics;
  // Owned: the windows by kind, the last shape menu.
  MControl* m_Windows[kWindowCount] = {};
  MMenu* m_ShapeMenu = nullptr;
};
