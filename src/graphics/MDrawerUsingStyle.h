#pragma once
// MDrawerUsingStyle<T>: a drawer of kind T (the forwarding MDrawer or a back end) that also
// answers the style lookups (standard icons, bitmaps, fonts, colours, metrics) for one
// control through the style object of the control's window. Painting hands each control
// such a drawer over the window's back end, moved to the control's position; measuring
// uses one without parent, for its lookups and control state only.
//
// Style is the style interface asked; it answers
//   GetIcon / GetBitmap / GetFont / GetColor (index, control, state),
//   AdjustColor(colour, control, state), GetMetrics(metric), ConvertStandardX/Y(value).
// Without a style the lookups answer null, 0, the colour unchanged or the value unchanged.
//
// Threads: a drawer belongs to the thread that paints (the main thread).
#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "styles/MStyle.h"

template <class T, class Style = MStyle>
class MDrawerUsingStyle : public T {
 public:
  using T::T;

  MAlphaMask* GetIcon(MStdIcon::Enum icon) override {
    return m_Style ? m_Style->GetIcon(icon, m_Control, m_ControlState) : nullptr;
  }
  MBitmap* GetBitmap(MStdBitmap::Enum bitmap) override {
    return m_Style ? m_Style->GetBitmap(bitmap, m_Control, m_ControlState) : nullptr;
  }
  // -1 is the control's own font, or font 0 without a control.
  MFont* GetFont(MStdFont::Enum font) override {
    if (font == MStdFont::Default) font = m_Control ? m_Control->m_ControlFont : MStdFont::Normal;
    return m_Style ? m_Style->GetFont(font, m_Control, m_ControlState) : nullptr;
  }
  MColor GetColor(MStdColor::Enum color) override {
    return m_Style ? m_Style->GetColor(color, m_Control, m_ControlState) : MColor();
  }
  MColor AdjustColor(MColor color) override {
    return m_Style ? m_Style->AdjustColor(color, m_Control, m_ControlState) : color;
  }
  int GetMetrics(MStyleMetrics::Enum metric) override { return m_Style ? m_Style->GetMetrics(metric) : 0; }
  int ConvertStandardX(int value) override { return m_Style ? m_Style->ConvertStandardX(value) : value; }
  int ConvertStandardY(int value) override { return m_Style ? m_Style->ConvertStandardY(value) : value; }
  MControlState::Set GetControlState() const override { return m_ControlState; }
  void SetControlState(MControlState::Set state) override { m_ControlState = state; }

  MControl* m_Control = nullptr;  // borrowed; may be null
  MControlState::Set m_ControlState;
  Style* m_Style = nullptr;  // borrowed: the style object of the control's window
};
