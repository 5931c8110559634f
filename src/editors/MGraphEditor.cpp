#include "editors/MGraphEditor.h"

#include <algorithm>
#include <cmath>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MLocale.h"
#include "kernel/MStringFormatter.h"

// ---- MZoomState ---------------------------------------------------------------------------

namespace {
// Largest start of a visible range: a window always keeps some width.
constexpr double kMaxStart = 0.9999999999;

void StoreDouble(MXmlStore& store, MXmlItem& item, const char* key, double& value, double standard) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (std::fabs(value - standard) >= 1e-10) item.SetAttribute(name, MVariant(value));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  value = attribute ? attribute->m_Value.GetDouble() : standard;
}

void StoreFlag(MXmlStore& store, MXmlItem& item, const char* key, char& value) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != 0) item.SetAttribute(name, MVariant(static_cast<int8_t>(value)));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  value = attribute ? static_cast<char>(attribute->m_Value.GetInt32()) : 0;
}

// A stored number that is no number at all (NaN) reads as the default.
double Limit(double value, double low, double high, double standard) {
  if (!(value == value)) return standard;
  return std::min(std::max(value, low), high);
}
}  // namespace

void MZoomState::Store(MXmlStore& store, const MStringT<60>& name) {
  MXmlItem* item = store.m_Item->GetSubItem(name);
  const bool loading = !store.IsSaving();
  StoreDouble(store, *item, "MinX", MinX, 0);
  MinX = std::min(loading ? Limit(MinX, 0, kMaxStart, 0) : MinX, kMaxStart);
  StoreDouble(store, *item, "MaxX", MaxX, 1);
  if (loading) MaxX = Limit(MaxX, MinX + 1e-10, 1, 1);
  StoreDouble(store, *item, "MinY", MinY, 0);
  MinY = std::min(loading ? Limit(MinY, 0, kMaxStart, 0) : MinY, kMaxStart);
  StoreDouble(store, *item, "MaxY", MaxY, 1);
  if (loading) MaxY = Limit(MaxY, MinY + 1e-10, 1, 1);
  StoreFlag(store, *item, "LX", LX);
  StoreFlag(store, *item, "LY", LY);
  if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
}

// ---- MGraph -------------------------------------------------------------------------------

MGraph::~MGraph() {
  if (m_Editor) m_Editor->RemoveGraph(*this);
}

// ---- MGraphEditor -------------------------------------------------------------------------

MGraphEditor::MGraphEditor() = default;

MGraphEditor::~MGraphEditor() {
  for (int i = 0; i < m_Graphs.GetCount(); ++i) m_Graphs[i]->m_Editor = nullptr;
  m_Graphs.Clear();
  Invalidate();
}

void MGraphEditor::AddGraph(MGraph& graph, char takeRanges) {
  m_Graphs.Add(&graph);
  graph.m_Editor = this;
  if (takeRanges && m_Graphs.GetCount() == 1) graph.GetRange(m_XMin, m_XMax, m_YMin, m_YMax);
  graph.Zoomed(*this);
  Invalidate();
}

void MGraphEditor::RemoveGraph(MGraph& graph) {
  for (int i = m_Graphs.GetCount() - 1; i >= 0; --i)
    if (m_Graphs[i] == &graph) m_Graphs.Delete(i);
  if (graph.m_Editor == this) graph.m_Editor = nullptr;
}

void MGraphEditor::SetZoomState(MZoomState& state) {
  auto bind = [](MTypeStorage<double, double>& storage, double& field) {
    if (storage.GetPointer() != &field) storage = MTypeStorage<double, double>(&field);
  };
  bind(m_MinX, state.MinX);
  bind(m_MaxX, state.MaxX);
  bind(m_MinY, state.MinY);
  bind(m_MaxY, state.MaxY);
  ActualiseState();
}

void MGraphEditor::ActualiseState() {
  for (int i = 0; i < m_Graphs.GetCount(); ++i) m_Graphs[i]->Zoomed(*this);
}

MStringT<60> MGraphEditor::PercentsUnitNameCallback(MGraphEditor*, double value) { return Locale.PercentsToString(value); }

MStringT<60> MGraphEditor::DefaultPositionNameCallback(MGraphEditor* editor, const MVector2DT<double>& position) {
  MStringT<60> text = editor->GetXUnitText(position.x);
  text << "\n";
  text << editor->GetYUnitText(position.y);
  return text;
}

MStringT<60> MGraphEditor::LogFrequencyUnitNameCallback(MGraphEditor*, double x) {
  return MFREQUENCYTOSTRING(std::pow(10.0, x));
}

MStringT<60> MGraphEditor::TimeMSUnitNameCallback(MGraphEditor*, double seconds) { return Locale.TimeToStringMS(seconds); }

MStringT<60> MGraphEditor::GainUnitNameCallback(MGraphEditor*, double dB) {
  return MStringT<60>::Format("{+0.2} dB").arg(dB);
}

MStringT<60> MGraphEditor::LogFrequencyWithNotePositionNameCallback(MGraphEditor* editor,
                                                                    const MVector2DT<double>& position) {
  const double frequency = std::pow(10.0, position.x);
  MStringT<60> text = MFREQUENCYTOSTRING(frequency);
  text << "\n";
  text << MFREQUENCYTOSTRINGASNOTEWITHCENTS(frequency);
  text << "\n";
  text << editor->GetYUnitText(position.y);
  return text;
}
