#include "editors/MEnvelopeEditor.h"

#include <cmath>

#include "gui/MButton.h"
#include "gui/MContent.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "kernel/MLock.h"
#include "modulation/MOscillator.h"

namespace {

// Percent labels over a range given in fractions, a label every 20 %.
void InitializePercents(MAxisRendererPercents& renderer, double minimum, double maximum) {
  renderer.Initialize(static_cast<int>(std::rint(minimum * 100)), static_cast<int>(std::rint(maximum * 100)), 20);
}

}  // namespace

MEnvelopeEditor::MEnvelopeEditor(MControl& parent, const MStringT<60>& name, const MStringT<60>& title,
                                 MEnvelope& envelope)
    : MWindow(&MDialogRoot(parent), name), m_Envelope(envelope) {
  MakeWindow(&parent, title, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  InitializePercents(m_RendererX, envelope.MinX, envelope.MaxX);
  InitializePercents(m_RendererY, envelope.MinY, envelope.MaxY);
  m_Graph.SetEnvelope(envelope, 0);
  Init();
}

MEnvelopeEditor::~MEnvelopeEditor() {
  // The graph and the renderers are members: the editor child, which outlives them, must
  // not reach them any more.
  if (m_GraphEditor) {
    m_GraphEditor->RemoveGraph(m_Graph);
    m_GraphEditor->m_XRenderer = nullptr;
    m_GraphEditor->m_YRenderer = nullptr;
  }
}

void MEnvelopeEditor::Init() {
  SetCaptionType(MCaptionType::Normal);
  m_Backup = m_Envelope;
  m_Envelope.OnPointsChange.AddAvoidDuplicates(this, &MEnvelopeEditor::OnEnvelopeChanged);
  m_GraphEditor = new MGraphEditor(*this, MStringT<60>("EnvelopeEditorGraph"));
  m_GraphEditor->SetHelpMessage(MStringT<60>("<name>Graph editor</name> lets you edit the envelope graph."));
  m_GraphEditor->AddGraph(m_Graph, 1);
  m_GraphEditor->m_MinimalClientSize = MVector2DT<int>(400, 400);
  m_GraphEditor->m_XRenderer = &m_RendererX;
  m_GraphEditor->m_YRenderer = &m_RendererY;
  SetClientLayout(m_GraphEditor);
  MButton* ok = nullptr;
  MButton* cancel = CreateOkCancelButtons(0, &ok, MContent(), MContent());
  if (ok) ok->m_OnClick.Add(this, &MEnvelopeEditor::OnOk);
  if (cancel) cancel->m_OnClick.Add(this, &MEnvelopeEditor::OnCancel);
  m_PresetManager.Initialize(m_Graph, MStringT<60>("menvelope"), this, MStringT<60>());
}

void MEnvelopeEditor::OnEnvelopeChanged(MOnItemParams<int>&) {
  ExecuteOnChangeImmediately();
  if (m_GraphEditor) m_GraphEditor->Invalidate();
}

void MEnvelopeEditor::OnOk(MOnClickParams&) {}

void MEnvelopeEditor::OnCancel(MOnClickParams&) {
  {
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
  if (!oscillator.m_AudioRate && m_GraphEditor) {
    // A low-frequency shape spans one bar: beats 1 to 5.
    m_GraphEditor->m_XRenderer = m_Musical;
    m_GraphEditor->SetXUnitCallback(MGraphEditor::NumberUnitNameCallback);
    m_GraphEditor->m_XMin = 1.0;
    m_GraphEditor->m_XMax = 5.0;
  }
}

MOscillatorEnvelopeEditor::~MOscillatorEnvelopeEditor() {
  if (m_GraphEditor && m_GraphEditor->m_XRenderer == m_Musical) m_GraphEditor->m_XRenderer = nullptr;
  delete m_Musical;
}
