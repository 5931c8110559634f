#include "gui/MControlValue.h"

#include "params/MValue.h"

MControlValue::MControlValue(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue)
    : MControlContent(parent, id, MContent()), m_Value(value), m_OwnsValue(ownsValue != 0) {}

MControlValue::~MControlValue() {
  if (m_OwnsValue) delete m_Value;
}

MKnob::MKnob(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue)
    : MControlValue(parent, id, value, ownsValue) {
  m_ControlType = MControlType::Knob;
  m_LayoutRatio = MVector2DT<int32_t>(100, 0);
}

void MKnob::SetLabelContent(const MContent& content) {
  {
    MLockerT<1> locker(m_ContentLock);
    m_LabelContent = content;
    InitContent(m_LabelContent);
    m_LabelContent.GetWritable().m_TextFlags = MSet<char>{0, 3, 4};
  }
  Invalidate();
}

MContent MKnob::GetLabelContent() {
  MLockerT<1> locker(m_ContentLock);
  return m_LabelContent;
}
