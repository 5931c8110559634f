// The factories of MControl for controls built in code: labels in front of controls and
// knobs with captions, placed in the control's last layout.
#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "gui/values/MControlValue.h"

// Builds knobs as children of this control and puts them, or label and control pairs, into
// layouts. The placing knob factories use the newest layout, or a new grid when there is none, so
// layouts must be created in the order they are to be filled. CreateKnob alone leaves placement to
// its caller.
MLayout& MControl::GetLastLayoutOrGrid() {
  if (m_Layouts.GetCount() == 0) return *new MLayoutGrid(*this, 2, 0);
  return *m_Layouts[m_Layouts.GetCount() - 1];
}

MStringT<60> MControl::MakeLabelID(const MControl& control) {
  MStringT<60> id(control.m_ID);
  id << "Label";
  return id;
}

void MControl::PlaceLabelAndControl(MLayout& layout, MControl& label, MControl& control) {
  // Ratios are set before each Add: 0 for the label, 100 across for the control.
  label.m_LayoutRatio = MVector2DT<int32_t>(0, 0);
  layout.Add(label);
  control.m_LayoutRatio.x = 100;
  control.m_LabelControl = &label;
  label.m_OnDestroy.Add(&control, &MControl::OnLabelDestroyed);
  layout.Add(control);
}

void MControl::OnLabelDestroyed(MOnNotifyParams& params) {
  // The comparison keeps a newer label when an earlier one is destroyed.
  if (m_LabelControl == params.m_Sender) m_LabelControl = nullptr;
}

MKnob* MControl::CreateLabelKnob(MContent labelContent, const MStringT<60>& id, MValue* value, char ownsValue) {
  auto* knob = new MKnob(*this, id, value, ownsValue);
  knob->SetLabelContent(labelContent);
  MLayout& layout = GetLastLayoutOrGrid();
  layout.Add(*knob);
  // Spans 2 cells across, matching the fallback grid's 2.
  layout.SetHSpan(*knob, 2, 1);
  return knob;
}

MKnob* MControl::CreateKnob(const MStringT<60>& label, const MStringT<60>& id, MValue* value, char ownsValue) {
  auto* knob = new MKnob(*this, id, value, ownsValue);
  knob->SetLabelContent(MContent(label, MSet<char>{3, 4}));
  return knob;
}

MKnob* MControl::CreateKnobAdd(const MStringT<60>& label, const MStringT<60>& id, MValue* value, char ownsValue) {
  MKnob* knob = CreateKnob(label, id, value, ownsValue);
  GetLastLayoutOrGrid().Add(*knob);
  return knob;
}
