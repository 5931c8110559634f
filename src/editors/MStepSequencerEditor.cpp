#include "editors/MStepSequencerEditor.h"

#include "editors/MGraphEditor.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "modulation/MOscillator.h"

MStepSequencerEditor::MStepSequencerEditor(MControl& parent, const MStringT<60>& name, const MStringT<60>& caption,
                                           int& count, MArray<double, 32, 0>* values, MOscillator* oscillator,
                                           MOscillatorEditor* editor)
    : MWindow(&MDialogRoot(parent), name),
      m_Count(&count),
      m_Values(values),
      m_Oscillator(oscillator),
      m_OscillatorEditor(editor) {
  MakeWindow(&parent, caption, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  if (count < 2) count = 2;
  if (count > 32) count = 32;
  m_Graph.m_Values = values;
  m_Graph.m_Count = &count;
  m_Graph.m_Oscillator = oscillator;
  m_Graph.m_OscillatorEditor = editor;
  m_Graph.m_Minimum = -1;
  m_Graph.m_Maximum = 1;
  m_Graph.m_DefaultValue = 0;
  m_Graph.m_BarFlags = MStepSequencerGraph::kBarsAlongX | MStepSequencerGraph::kUniformAlpha;
  m_Graph.m_BarColor = 1;
  m_Graph.m_BarAlpha = 220;
  m_Graph.m_ColorIndex = 1;
  m_Graph.m_Alpha = 1;
  m_GraphEditor = new MGraphEditor(*this, MStringT<60>("StepSequencerGraph"));
  m_GraphEditor->AddGraph(m_Graph, 1);
  SetClientLayout(m_GraphEditor);
}

MStepSequencerEditor::~MStepSequencerEditor() {
  // The graph editor is a child that outlives the graph member.
  if (m_GraphEditor) m_GraphEditor->RemoveGraph(m_Graph);
}

void MStepSequencerEditor::FullUpdate() {
  if (m_Oscillator) {
    m_Oscillator->InitializeByEdited();
    m_Oscillator->Initialize();
    const int count = m_Graph.GetCount();
    for (int i = 0; i < count; ++i) {
      MOnNotifyParams params;
      params.m_Sender = m_Oscillator;
      params.m_Data = i;
      m_Oscillator->m_OnStepLevelChanged.ExecuteImmediately(params);
      m_Oscillator->m_OnStepTypeChanged.ExecuteImmediately(params);
    }
  }
  ExecuteOnChangeImmediately();
  if (m_GraphEditor) m_GraphEditor->Invalidate();
}
