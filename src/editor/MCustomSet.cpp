/*
 * Turns a press on its area into a parameter change: loading stores a ratio and a text, and Event
 * picks one of them at the time of the press.
 */
#include "editor/MCustomSet.h"

#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MXmlItem.h"
#include "kernel/MStringScanner.h"
#include "params/MParameter.h"

MCustomSet::MCustomSet(MControl& parent, const MStringT<60>& name, MParameter& parameter)
    : MControl(&parent, name), m_Parameter(&parameter) {}

MCustomSet::~MCustomSet() = default;

void MCustomSet::LoadCustomDefinition(MXmlItem& item, MBitmapRepository* repository) {
  (void)repository;
  m_ValueText = item.GetExistingAttribute(MStringAndHashT<24>(MStringT<60>("value"))).GetString();
  // -1 marks the ratio as absent; the argument-free GetAttribute reads what HasAttribute has just
  // found.
  m_Ratio = item.HasAttribute(MStringAndHashT<24>(MStringT<60>("ratio"))) ? item.GetAttribute().GetDouble() : -1.0;
  m_Size = MParseIntPair(item.GetExistingAttribute(MStringAndHashT<24>(MStringT<60>("size"))).GetString());
}

int MCustomSet::Event(const MSystemEventParams& params) {
  if (params.m_Kind != MSystemEventParams::kButtonPress) return MControl::Event(params);
  // A ratio of 0 counts as given; only a negative one has the text parsed.
  const double ratio = m_Ratio >= 0 ? m_Ratio : m_Parameter->ParseParameterValueText(m_ValueText);
  // The order matters: store the edited ratio, take it over, then announce.
  m_Parameter->SetParameterEdited(ratio);
  m_Parameter->InitializeByEdited();
  m_Parameter->NotifyChanged(1, 0, 1);
  return 1;
}

int MCustomSet::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)position;
  (void)cursor;
  return MStdCursor::Link;
}

bool MCustomSet::PaintBackground(MDrawer& drawer) {
  (void)drawer;
  return false;
}
