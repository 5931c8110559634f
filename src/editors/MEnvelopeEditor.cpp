/*
 * Wires an envelope graph, a graph editor, two percent axes and a preset manager together, either
 * in an embeddable control or in a window with Ok and Cancel. Two events of the envelope carry the
 * flow: OnParameterEdit repaints the graph editor, and OnPointsChange reaches OnEnvelopeChanged,
 * which fires the owner's change event. The graph editor only borrows the graph and the axes from
 * its owner, so the destructors detach them through ReleaseGraphEditor while all of them still
 * exist. In the window, Init copies the envelope before the user can edit it, and OnCancel writes
 * that copy back.
 */
#include "editors/MEnvelopeEditor.h"

#include <cmath>

#include "gui/core/MContent.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/widgets/MButton.h"
#include "kernel/MLock.h"
#include "modulation/MOscillator.h"

namespace {

// A fraction in whole percent, within +-100000 % (NaN counts as 0). Stored ranges may be
// any finite number, whose conversion to int would be undefined; and the labels come one
// per percent, so the limit also keeps their number bounded.
int Percent(double fraction) {
  constexpr double kLimit = 1e5;
  // Rounding matters because products fall just short of whole numbers: 0.29 * 100 is
  // 28.999999999999996, which the cast alone would cut to 28.
  const double percent = std::rint(fraction * 100);
  // This test must precede the limits: comparisons with NaN are false, so a NaN would pass both
  // and reach the cast.
  if (std::isnan(percent)) return 0;
  // A range end of 5000.0 gives 500000 percent and is held at 100000; infinities end at the same
  // limits.
  return static_cast<int>(percent < -kLimit ? -kLimit : (percent > kLimit ? kLimit : percent));
}

// Percent labels over a range given in fractions, a label every 20 %.
void InitializePercents(MAxisRendererPercents& renderer, double minimum, double maximum) {
  renderer.Initialize(Percent(minimum), Percent(maximum), 20);
}

// The graph and the labels are members of the owner, the graph editor a child control that
// goes after them: nothing of theirs may stay in the editor.
void ReleaseGraphEditor(MGraphEditor* editor, MEnvelopeGraph& graph) {
  if (!editor) return;
  // The unit renderers and the paint lock are cleared only where they point into this graph, so a
  // pointer set by another owner stays. The two axis renderers below are dropped whatever they
  // point to.
  if (editor->m_XUnitRenderer == &graph.m_UnitsX) editor->m_XUnitRenderer = nullptr;
  if (editor->m_YUnitRenderer == &graph.m_UnitsY) editor->m_YUnitRenderer = nullptr;
  if (editor->m_PaintLock == &graph.m_OwnLock) editor->m_PaintLock = nullptr;
  editor->RemoveGraph(graph);
  editor->m_XRenderer = nullptr;
  editor->m_YRenderer = nullptr;
}

// The caption of a numbered editor.
MStringT<60> DecimalText(int value) {
  MStringT<60> text;
  text.InitializeInt(value, 10, 0, ' ');
  return text;
}

}  // namespace

// ---- The embeddable control ----------------------------------------------------------------------

MEnvelopeEditorControl::MEnvelopeEditorControl(MControl& parent, const MStringT<60>& name, MEnvelope* envelope,
                                               const MStringT<60>& caption, int size, int captionButtonOption)
    : MControl(parent, name) {
  m_ControlType = MControlType::Display;
  if (envelope) {
    InitializePercents(m_RendererX, envelope->MinX, envelope->MaxX);
    InitializePercents(m_RendererY, envelope->MinY, envelope->MaxY);
  } else {
    m_RendererX.Initialize(0, 100, 20);
    m_RendererY.Initialize(0, 100, 20);
  }
  if (!caption.IsEmpty()) SetCaption(caption);
  m_GraphEditor = new MGraphEditor(*this, MStringT<60>("EnvelopeEditorGraph"));
  m_GraphEditor->m_ControlType = MControlType::NoBackground;
  if (size > 0) m_GraphEditor->m_MinimalClientSize = MVector2DT<int>(size, size);
  if (envelope) {
    m_GraphEditor->m_XRenderer = &m_RendererX;
    m_GraphEditor->m_YRenderer = &m_RendererY;
  }
  SetClientLayout(m_GraphEditor);
  try {
    // Binding needs the graph editor created above, since it registers that editor as a listener.
    // It also comes before AddGraph, so the graph enters the editor with its envelope already
    // chosen.
    BindEnvelope(envelope);
    m_GraphEditor->AddGraph(m_Graph, 1);
    m_PresetManager.Initialize(m_Graph, this);
    m_PresetManager.CreateCaptionButton(*this, captionButtonOption, 0, 1, 1);
  } catch (...) {
    // No destructor runs for a control that was not finished: the editor child, which the
    // base part destroys, must not keep the members.
    ReleaseGraphEditor(m_GraphEditor, m_Graph);
    throw;
  }
}

// The destructor body runs before the members are destroyed and before the base part deletes its
// children, so both sides of each pointer are still valid here.
MEnvelopeEditorControl::~MEnvelopeEditorControl() { ReleaseGraphEditor(m_GraphEditor, m_Graph); }

void MEnvelopeEditorControl::BindEnvelope(MEnvelope* envelope) {
  MEnvelope* previous = m_Graph.m_Envelope;
  if (envelope != previous) {
    // A borrowed envelope lives on after the switch, so its listeners are removed first; otherwise
    // its later edits would still reach this control.
    if (previous) {
      previous->OnParameterEdit.Delete(m_GraphEditor);
      previous->OnPointsChange.Delete(this);
    }
    if (envelope) m_Graph.SetEnvelope(*envelope, 0);
    else m_Graph.CreateEnvelope();
    SetEnabled(envelope != nullptr);
  }
  // This runs even when the envelope did not change, so the duplicate check keeps a repeated
  // binding from repainting twice per edit.
  m_Graph.m_Envelope->OnParameterEdit.AddAvoidDuplicates(static_cast<MControl*>(m_GraphEditor),
                                                         &MControl::OnPerformInvalidate);
  if (envelope) envelope->OnPointsChange.AddAvoidDuplicates(this, &MEnvelopeEditorControl::OnEnvelopeChanged);
}

// No repaint is requested here; the graph editor listens to OnParameterEdit for that.
void MEnvelopeEditorControl::OnEnvelopeChanged(MOnItemParams<int>&) { ExecuteOnChangeImmediately(); }

MEnvelopeEditorControlEnabled::MEnvelopeEditorControlEnabled(MControl& parent, const MStringT<60>& name,
                                                             int captionNumber, int size)
    : MEnvelopeEditorControl(parent, name, nullptr, DecimalText(captionNumber), size, 0) {
  // The base constructor was given no envelope, a case that BindEnvelope shows as disabled, so the
  // control is enabled again here.
  SetEnabled(1);
  MEnvelope& own = GetGraph().GetEnvelope();
  MLockerT<1> lock(own.Lock);
  own.AddEnvelopePoints(0, 1);
}

MEnvelopeEditorControlEnabled::~MEnvelopeEditorControlEnabled() = default;

// ---- The window ------------------------------------------------------------------------------------

MEnvelopeEditor::MEnvelopeEditor(MControl& parent, const MStringT<60>& name, const MStringT<60>& title,
                                 MEnvelope& envelope)
    : MWindow(&MDialogRoot(parent), name), m_Envelope(envelope) {
  MakeWindow(&parent, title, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  InitializePercents(m_RendererX, envelope.MinX, envelope.MaxX);
  InitializePercents(m_RendererY, envelope.MinY, envelope.MaxY);
  m_Graph.SetEnvelope(envelope, 0);
  Init();
}

MEnvelopeEditor::~MEnvelopeEditor() { ReleaseGraphEditor(m_GraphEditor, m_Graph); }

// Expects the constructor to have bound the envelope to m_Graph and set up both percent axes,
// because the graph editor receives all three here.
void MEnvelopeEditor::Init() {
  SetCaptionType(MCaptionType::Normal);
  // Taken before any listener, graph editor or preset button exists, so that Cancel returns to the
  // state before the first edit.
  m_Backup = m_Envelope;
  m_Envelope.OnPointsChange.AddAvoidDuplicates(this, &MEnvelopeEditor::OnEnvelopeChanged);
  m_GraphEditor = new MGraphEditor(*this, MStringT<60>("EnvelopeEditorGraph"));
  m_GraphEditor->SetHelpMessage(MStringT<60>("<name>Graph editor</name> lets you edit the envelope graph."));
  m_GraphEditor->AddGraph(m_Graph, 1);
  m_GraphEditor->m_MinimalClientSize = MVector2DT<int>(400, 400);
  m_GraphEditor->m_XRenderer = &m_RendererX;
  m_GraphEditor->m_YRenderer = &m_RendererY;
  SetClientLayout(m_GraphEditor);
  m_Envelope.OnParameterEdit.AddAvoidDuplicates(static_cast<MControl*>(m_GraphEditor), &MControl::OnPerformInvalidate);
  MButton* ok = nullptr;
  MButton* cancel = CreateOkCancelButtons(0, &ok, MContent(), MContent());
  if (ok) ok->m_OnClick.Add(this, &MEnvelopeEditor::OnOk);
  if (cancel) cancel->m_OnClick.Add(this, &MEnvelopeEditor::OnCancel);
  m_PresetManager.Initialize(m_Graph, this);
  m_PresetManager.CreateCaptionButton(*this, 1, 0, 1, 1);
  m_PresetManager.CreateCaptionButtonsCopyPaste(*this);
}

void MEnvelopeEditor::OnEnvelopeChanged(MOnItemParams<int>&) {
  ExecuteOnChangeImmediately();
  // The listener is registered in Init before the graph editor is created, so the pointer can
  // still be null here.
  if (m_GraphEditor) m_GraphEditor->Invalidate();
}

void MEnvelopeEditor::OnOk(MOnClickParams&) {}

void MEnvelopeEditor::OnCancel(MOnClickParams&) {
  {
    // The inner block releases the lock before the change event fires, so listeners do not run
    // while it is held.
    MLockerT<1> locker(m_Envelope.Lock);
    m_Envelope = m_Backup;
    m_Envelope.RepairFull();
    m_Envelope.AdvanceChangeStamp();
  }
  ExecuteOnChangeImmediately();
}

MOscillatorEnvelopeEditor::MOscillatorEnvelopeEditor(MControl& parent, MOscillator& oscillator)
    : MEnvelopeEditor(parent, MStringT<60>("SignalGenerator_EnvelopeEditor"), MStringT<60>("Edit the signal shape"),
                      oscillator.m_Normal.m_Envelope),
      m_Oscillator(&oscillator),
      m_Musical(new MAxisRendererMusical()) {
  SetHelpMessage(MStringT<60>(
      "<name>Signal generator custom shape editor</name> controls the custom shape. You can edit virtually any shape "
      "that you can imagine and then blend it with the standard shapes, the step sequencer etc."));
  // Custom shapes keep a preset database of their own.
  m_PresetManager.Initialize(m_Graph, MStringT<60>("MOscillatorCustomShape"), this, MStringT<60>());
  // An audio-rate shape keeps the percent axis from the base window.
  if (!oscillator.m_AudioRate && m_GraphEditor) {
    // A low-frequency shape spans one bar: beats 1 to 5.
    m_GraphEditor->m_XRenderer = m_Musical;
    m_GraphEditor->SetXUnitCallback(MGraphEditor::NumberUnitNameCallback);
    // Four beats lie between 1 and 5, so the middle of the shape reads as beat 3.
    m_GraphEditor->m_XMin = 1.0;
    m_GraphEditor->m_XMax = 5.0;
  }
}

MOscillatorEnvelopeEditor::~MOscillatorEnvelopeEditor() {
  // This runs before the base destructor, so the editor drops the musical axis before it is
  // deleted. For an audio-rate generator it was never attached, and the comparison leaves the
  // percent axis in place.
  if (m_GraphEditor && m_GraphEditor->m_XRenderer == m_Musical) m_GraphEditor->m_XRenderer = nullptr;
  delete m_Musical;
}
