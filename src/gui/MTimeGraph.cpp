/*
 * Forwards reset and paint preparation to the meter source, if there is one, and keeps the graph's
 * visibility, alpha and colour. Store leaves out values equal to their defaults and reads a
 * missing attribute as the default, so the two directions must agree on the same m_Default
 * members. Changing a default therefore also changes what older stored items load as.
 */
#include "gui/MTimeGraph.h"

#include <cmath>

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
  const MAttribute* a = item.FindAttribute(visible);
  m_Visible = a ? a->m_Value.GetInt32() != 0 : m_DefaultVisible;
  a = item.FindAttribute(alpha);
  m_Alpha = a ? static_cast<float>(a->m_Value.GetDouble()) : m_DefaultAlpha;
  // Stored numbers are outside input: a NaN alpha would poison every colour painted with it.
  if (!(m_Alpha == m_Alpha)) m_Alpha = m_DefaultAlpha;
  // A colour that is not adjustable is neither written nor read, so m_Color keeps its current
  // value here even if the item has the attribute.
  if (m_ColorAdjustable) {
    a = item.FindAttribute(color);
    if (a) m_Color.ParseString(a->m_Value.GetString());
    else m_Color = m_DefaultColor;
  }
}
