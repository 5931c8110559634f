/*
 * Feeds meter histories into graph editor curves and controls how those curves look.
 * CreateTimeGraphs ties a graph to its history lists, and PreparePainting refreshes them: the
 * source prepares the requested width, the lists are filled, and the graph is pointed at the new
 * start index. SetGraphVisualProperties works on a separate path, copying visibility, opacities
 * and an adapted colour into the graph, so a changed setting reaches the graph only when it runs
 * again. The sweep marker paints at a column that SetPosition has worked out beforehand.
 */
#include "gui/meters/MTimeGraph.h"

#include <algorithm>
#include <cmath>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "io/MVariant.h"
#include "io/MXmlStore.h"

void MMeters::MTimeGraph::Reset() {
  if (m_Source) m_Source->ResetTimeGraph();
}

void MMeters::MTimeGraph::PreparePainting(int width) {
  if (m_Source) m_Source->PrepareTimeGraphs(width);
}

void MMeters::MTimeGraph::RestoreDefaults() {
  m_Visible = m_DefaultVisible;
  m_Alpha = m_DefaultAlpha;
  m_Color = m_DefaultColor;
}

void MMeters::MTimeGraph::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  const MStringAndHashT<24> visible{MStringT<60>("Visible")};
  const MStringAndHashT<24> alpha{MStringT<60>("Alpha")};
  const MStringAndHashT<24> color{MStringT<60>("Color")};
  if (store.IsSaving()) {
    if (m_Visible != m_DefaultVisible) item.SetAttribute(visible, MVariant(static_cast<int8_t>(m_Visible ? 1 : 0)));
    if (std::fabs(static_cast<double>(m_Alpha) - m_DefaultAlpha) >= 1e-10) item.SetAttribute(alpha, MVariant(m_Alpha));
    if (m_ColorAdjustable && m_Color.GetWord() != m_DefaultColor.GetWord())
      item.SetAttribute(color, MVariant(m_Color.GetString()));
    return;
  }
  // Saving leaves out values equal to their defaults, so a missing attribute must assign the
  // default here. Otherwise loading into an object with other settings would keep them.
  const MAttribute* a = item.FindAttribute(visible);
  m_Visible = a ? a->m_Value.GetInt32() != 0 : m_DefaultVisible;
  a = item.FindAttribute(alpha);
  m_Alpha = a ? static_cast<float>(a->m_Value.GetDouble()) : m_DefaultAlpha;
  // Stored numbers are outside input: a NaN alpha would poison every colour painted with it.
  if (!(m_Alpha == m_Alpha)) m_Alpha = m_DefaultAlpha;
  // A colour that is not adjustable stays as it is, even when the store holds one.
  if (m_ColorAdjustable) {
    a = item.FindAttribute(color);
    if (a) m_Color.ParseString(a->m_Value.GetString());
    else m_Color = m_DefaultColor;
  }
}

void MMeters::MTimeGraph::SetGraphVisualProperties(MArrayGraphFromListWithCopyT<float>& graph) {
  if (m_Owner && !m_Owner->m_Enabled) {
    graph.SetVisible(false);
    return;
  }
  // The scaling works on a copy, so m_Color keeps the chosen colour and repeated calls do not
  // scale it twice.
  MColor colour = m_Color;
  if (m_Owner && m_Owner->m_ColorControl) {
    const MColor background = m_Owner->m_ColorControl->GetColor(MStdColor::Shape);
    const int b = std::max({background.r, background.g, background.b});
    const int m = std::max({colour.r, colour.g, colour.b});
    // On a dark background a bright colour is toned down to at most 128.
    const int target = b >= 128 ? b : std::min(m, 128);
    // Black has no ratio to keep, and m would be a zero divisor below.
    if (m == 0) {
      colour.r = colour.g = colour.b = static_cast<uint8_t>(target);
    } else {
      // One ratio for all three components keeps the hue. (200, 100, 50) becomes (128, 64, 32)
      // when the background's largest component is 40, and (160, 80, 40) when it is 160. No result
      // exceeds target, so each fits a byte.
      colour.r = static_cast<uint8_t>(colour.r * target / m);
      colour.g = static_cast<uint8_t>(colour.g * target / m);
      colour.b = static_cast<uint8_t>(colour.b * target / m);
    }
  }
  graph.SetVisible(m_Visible && m_Available);
  graph.m_Alpha = m_Alpha;
  graph.m_Color = colour;
  graph.m_FillOpacity = m_FillAlpha;
  graph.m_LineOpacity = m_LineAlpha;
  graph.m_LineWidth = m_LineWidth;
  graph.m_MarkerOpacity = m_MarkerSize > 0 ? 1.0f : 0.0f;
  graph.m_MarkerSize = m_MarkerSize;
  graph.m_Baseline = m_Source ? m_Source->GetRestValue() : 0.0;
}

// ---- One curve --------------------------------------------------------------------------------

void MMeters::MTimeGraphSingle::CreateTimeGraphs(MGraphEditor* editor) {
  m_Graph.m_Sources[0] = {&m_History, 0};
  if (editor) editor->AddGraph(m_Graph, 1);
}

void MMeters::MTimeGraphSingle::PreparePainting(int width) {
  if (!m_Source) return;
  m_Source->PrepareTimeGraphs(width);
  m_Source->GetTimeBuffer(m_History, m_HistoryStart);
  // The start index is fetched together with the list, so the pair is written again after each
  // fetch.
  m_Graph.m_Sources[0] = {&m_History, m_HistoryStart};
  m_Graph.PreparePainting();
}

// ---- A band between two histories -----------------------------------------------------------

void MMeters::MTimeGraphInterval::CreateTimeGraphs(MGraphEditor* editor) {
  m_Graph.m_Sources[0] = {&m_Low, 0};
  m_Graph.m_Sources[1] = {&m_High, 0};
  m_Graph.m_PaintFlags |= MArrayGraphFromListWithCopyT<float>::kIntervalGraph;
  if (editor) editor->AddGraph(m_Graph, 1);
}

void MMeters::MTimeGraphInterval::PreparePainting(int width) {
  if (!m_Source) return;
  m_Source->PrepareTimeGraphs(width);
  // One preparation serves both channels. Each has its own start index, so the two lists need not
  // begin at the same element.
  m_Source->GetChannelTimeBuffer(0, m_Low, m_LowStart);
  m_Source->GetChannelTimeBuffer(1, m_High, m_HighStart);
  m_Graph.m_Sources[0] = {&m_Low, m_LowStart};
  m_Graph.m_Sources[1] = {&m_High, m_HighStart};
  m_Graph.PreparePainting();
}

// ---- The sweep marker -----------------------------------------------------------------------

void MMeters::TimeGraphPosGraphType::Paint(MGraphEditor& editor, MDrawer& drawer) {
  const int x = editor.m_FieldLeft + m_Position;
  const int w = drawer.ConvertStandardX(5);
  const MColor standard = drawer.GetColor(static_cast<MStdColor::Enum>(m_ColorIndex));
  const double a = standard.a;
  MColor first;
  // A zero alpha in m_Color selects the standard colour. Otherwise its own alpha is scaled by
  // m_Alpha and then by the standard alpha: 200 at m_Alpha 0.5 gives 100, and a standard alpha of
  // 128 turns that into 101 * 128 / 256 = 50.
  if (m_Color.a != 0) {
    first = m_Color;
    const int own = static_cast<int>(std::min(255.0, m_Color.a * static_cast<double>(m_Alpha)));
    first.a = static_cast<uint8_t>(std::clamp(static_cast<int>((own + 1) * a / 256), 0, 255));
  } else {
    first = standard;
    first.a = static_cast<uint8_t>(std::clamp(static_cast<int>(std::min(255.0, a * m_Alpha)), 0, 255));
  }
  if (first.a < 2) first.a = 1;
  MColor second = first;
  // The second colour has a little under half the first one's alpha: 255 gives 120, and 50 gives
  // 23.
  second.a = static_cast<uint8_t>(((first.a + 1) * 120 / 256) & 0x7F);
  drawer.FillRectangleGradient(MRectT<int>(x - w, editor.m_FieldTop, x, editor.m_FieldBottom), first, second,
                               MOrientation::Horizontal, MColorOp::AlphaBlend);
}

void MMeters::TimeGraphPosGraphType::SetPosition(int position, int length, int areaWidth) {
  if (length <= 0 || areaWidth <= 0) return;
  // A ring of 100 values over 300 columns has a step of 3, so element 10 lands on column 30. A
  // ring of 1000 over 300 shows 300 elements with a step of 1, and position 500 is held at column
  // 299.
  const int shown = std::min(length, areaWidth);
  const int element = std::clamp(position, 0, shown - 1);
  const double step = static_cast<double>(areaWidth) / shown;
  m_Position = static_cast<int32_t>(element * step);
}
